// The configuration parser and its text reader.
//
// Sections:
//   1. DataParser: format detection and dispatch
//   2. Text reader: input buffer and error reporting
//   3. Text reader: lexical layer (comments, directives, lines and columns)
//   4. Text reader: statements and values
//   5. Text reader: storing a value (macro and expression expansion, typing)
//   5b. Text reader: whole statements at a time (the common forms, read in place)
//   6. Text reader: defines
//   7. Text reader: includes
#include "Core/da/da_Parser.h"

#include "Core/ct/Array.h"
#include "Core/ct/Sort.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Core/da/da_FileSource.h"
#include "Core/da/da_Pool.h"
#include "Core/da/da_ReaderSupport.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "Core/da/script_ExpressionEvaluator.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <strings.h>

namespace {

using dataread::decimal_value;
using dataread::short_decimal_value;
using dataread::short_number;

const char* const ParserChannel = "DataParser";
const char* const TextChannel = "DataParser::CFGParser";

constexpr u32 MaxName = 63;
constexpr u32 MaxValue = 4095;
constexpr u32 MaxDirective = 255;
constexpr u32 MaxExpanded = 1023;
constexpr u32 MaxReference = 127;
constexpr u32 MaxIncludePath = 507;
// Every define expansion ends within this many replacements, or it is reported as endless.
constexpr u32 MaxDefineSteps = 64;
constexpr u32 ChunkSize = 64 * 1024;

inline bool is_blank(int c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

inline bool is_plain_char(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '$' ||
           c == '(' || c == ')' || c == ',' || c == '-' || c == '.' || c == '_';
}

// A character that the statement reader appends to a name and that the lexical layer passes unchanged.
inline bool is_name_run_char(int c) {
    return !is_blank(c) && c != '=' && c != '{' && c != '}' && c != '/' && c != '*';
}

// Character classes of the statement reader's fast path.
enum : u8 {
    classBlank = 1,    // NUL, tab, line feed, carriage return, space
    className = 2,     // appended to a name, and passed unchanged by the lexical layer
    classPlain = 4,    // appended to a plain value, except '$', which may start a reference
    classQuoted = 8,   // appended to a quoted value with nothing else to look at
    classBetween = 16, // skipped between statements: blanks and ';'
    classDollar = 32,  // '$'
    classValueEnd = 64 // may follow a plain value: blanks, ';' and '}'
};

constexpr u8 char_class(int c) {
    u8 k = 0;
    const bool blank = c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ';
    if (blank)
        k |= classBlank | classBetween;
    if (c == ';')
        k |= classBetween;
    if (!blank && c != '=' && c != '{' && c != '}' && c != '/' && c != '*')
        k |= className;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '(' ||
        c == ')' || c == ',' || c == '-' || c == '.' || c == '_')
        k |= classPlain;
    if (c != '"' && c != '*' && c != '\r' && c != 0 && c != '\\' && c != '\n' && c != '$')
        k |= classQuoted;
    if (c == '$')
        k |= classDollar;
    if (blank || c == ';' || c == '}')
        k |= classValueEnd;
    return k;
}

struct ClassTable {
    u8 of[256];
    constexpr ClassTable() : of() {
        for (int c = 0; c < 256; ++c)
            of[c] = char_class(c);
    }
};
constexpr ClassTable Classes;

inline u8 class_of(u8 c) {
    return Classes.of[c];
}

// Scanners of the fast path over [p, end): each returns the first index whose byte leaves the run,
// or end.

// Spaces from p, eight at a time while eight bytes remain: the first index that is no space, or where
// fewer than eight bytes remain.
inline u32 skip_spaces(const u8* data, u32 p, u32 end) {
    for (; p + 8 <= end; p += 8) {
        u64 word;
        std::memcpy(&word, data + p, 8);
        word ^= 0x2020202020202020ull;
        if (word)
            return p + u32(__builtin_ctzll(word)) / 8;
    }
    return p;
}

// Blanks, and ';' as well when semicolons; line feeds advance line and move anchor onto them.
inline u32 skip_blanks(const u8* data, u32 p, u32 end, bool semicolons, u32& line, i64& anchor) {
    const u8 mask = semicolons ? classBetween : classBlank;
    if (p < end && !(class_of(data[p]) & mask))
        return p;
    // The common run: a line feed and the next line's indentation.
    if (p + 9 <= end && data[p] == '\n') {
        ++line;
        anchor = p;
        p = skip_spaces(data, p + 1, end);
        if (p < end && !(class_of(data[p]) & mask))
            return p;
    }
    while (p < end) {
        const u8 c = data[p++];
        if (c == ' ') {
            p = skip_spaces(data, p, end);
            continue;
        }
        if (!(class_of(c) & mask))
            return p - 1;
        if (c == '\n') {
            ++line;
            anchor = p - 1;
        }
    }
    return p;
}

// The sixteen bytes at p.
inline __m128i bytes_at(const u8* data, u32 p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
}

// The run of bytes of the class from p: sixteen at a time, candidates(v) flags the bytes of a block
// that may end the run, and each is confirmed with the class table (one of the class continues the
// scan behind it).
template <class Candidates>
[[gnu::always_inline]] inline u32 scan_run(const u8* data, u32 p, u32 end, u8 run_class, Candidates candidates) {
    while (p + 16 <= end) {
        const u32 bits = u32(_mm_movemask_epi8(candidates(bytes_at(data, p))));
        if (!bits) {
            p += 16;
            continue;
        }
        const u32 at = p + u32(__builtin_ctz(bits));
        if (!(class_of(data[at]) & run_class))
            return at;
        p = at + 1;
    }
    while (p < end && (class_of(data[p]) & run_class))
        ++p;
    return p;
}

// Name characters. Candidates for the end are the bytes below '0' (the blanks, '/' and '*' among them,
// and, as signed bytes, those from 0x80 on), '=' and the bytes from '{' to 0x7F ('{' and '}' among them).
inline u32 scan_name(const u8* data, u32 p, u32 end) {
    return scan_run(data, p, end, className, [](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8('0')), _mm_cmpgt_epi8(v, _mm_set1_epi8('z'))),
                            _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
    });
}

// The bytes of v that may end a plain value: those up to a blank, ';' and '}'.
inline u32 plain_end_marks(__m128i v) {
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);
    return u32(_mm_movemask_epi8(
        _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))))));
}

// The end of a plain value: the first byte up to a blank, ';' or '}'.
inline u32 scan_plain_end(const u8* data, u32 p, u32 end) {
    while (p + 16 <= end) {
        const u32 bits = plain_end_marks(bytes_at(data, p));
        if (bits)
            return p + u32(__builtin_ctz(bits));
        p += 16;
    }
    while (p < end && data[p] > ' ' && data[p] != ';' && data[p] != '}')
        ++p;
    return p;
}

// Quoted value characters that need no further look.
inline u32 scan_quoted(const u8* data, u32 p, u32 end) {
    return scan_run(data, p, end, classQuoted, [](__m128i v) {
        const __m128i a = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('*')));
        const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
        const __m128i c = _mm_or_si128(
            _mm_cmpeq_epi8(v, _mm_setzero_si128()),
            _mm_cmplt_epi8(_mm_sub_epi8(v, _mm_set1_epi8(char('\n' + 0x80))), _mm_set1_epi8(char(4 - 0x80))));
        return _mm_or_si128(_mm_or_si128(a, b), c);
    });
}

// Hexadecimal digit values, and 0x10 for every other byte.
struct HexTable {
    u8 of[256];
    constexpr HexTable() : of() {
        for (int c = 0; c < 256; ++c)
            of[c] = c >= '0' && c <= '9'   ? u8(c - '0')
                    : c >= 'a' && c <= 'f' ? u8(c - 'a' + 10)
                    : c >= 'A' && c <= 'F' ? u8(c - 'A' + 10)
                                           : u8(0x10);
    }
};
constexpr HexTable Hex;

bool equal_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *a == *b;
}

// A number that rounds beyond the largest f32 is out of range for the text reader.
bool beyond_f32(f64 v) {
    return std::isinf(StringUtil::to_f32(v));
}

// True when the text is one that StringUtil::parse_float reads as an infinity by name ("inf",
// "infinity"): the ":n" conversion keeps such a value.
bool names_infinity(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '+' || *text == '-')
        ++text;
    return strncasecmp(text, "inf", 3) == 0;
}

// Lexical normal form of a path for comparing open files.
void normal_path(const char* path, char* out, u32 size) {
    StringUtil::format(out, size, "%s", path);
    StringUtil::set_path_delimiter(out, '/', size);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// 2. Text reader: the state it keeps
// ---------------------------------------------------------------------------------------------------------------

class DataParser::CFGParser {
public:
    explicit CFGParser(FixedString<256>* error) : _error(error) {}
    ~CFGParser() = default;

    static void* operator new(size_t size) { return MemoryManager::alloc(u32(size)); }
    static void operator delete(void* block) { MemoryManager::free(block); }

    bool read_document(InStream* stream, const char* name, DataTree* tree);

    bool use_archive = false;

private:
    struct Define {
        u32 hash;
        const char* value;
    };

    // The bytes of one file. A stream that holds its bytes in memory lends them in place; any other
    // stream is read in chunks. A window that is used up (or a look-ahead past its end) continues in
    // the chunk buffer.
    struct Input {
        InStream* stream = nullptr;
        u8* data = nullptr;
        u32 pos = 0;
        u32 len = 0;
        u8* buffer = nullptr;
        bool borrowed = false;

        bool open(InStream* s) {
            stream = s;
            buffer = static_cast<u8*>(MemoryManager::tmp_allocator()->alloc(ChunkSize));
            if (!buffer)
                return false;
            data = buffer;
            const u32 n = s->remaining();
            // peek promises n - 1 bytes in place; the last one comes through the buffer.
            if (n > 1) {
                if (const u8* window = s->peek(n - 1)) {
                    data = const_cast<u8*>(window);
                    len = n - 1;
                    borrowed = true;
                }
            }
            return true;
        }
        ~Input() {
            if (buffer)
                MemoryManager::tmp_allocator()->free(buffer);
        }
        // Keeps bytes from keep on and reads more behind them.
        void refill(u32 keep) {
            const u32 kept = len - keep;
            if (borrowed) {
                // The lent bytes are done with before the stream moves past them.
                if (kept)
                    std::memcpy(buffer, data + keep, kept);
                stream->skip(len);
                data = buffer;
                borrowed = false;
            } else if (keep && kept) {
                std::memmove(data, data + keep, kept);
            }
            pos -= keep;
            len = kept;
            len += stream->read(ChunkSize - len, data + len);
        }
        int get() {
            if (pos == len) {
                refill(pos);
                if (pos == len)
                    return -1;
            }
            return data[pos++];
        }
        int peek() {
            if (pos == len) {
                refill(pos);
                if (pos == len)
                    return -1;
            }
            return data[pos];
        }
        // At least count bytes from position at on in the buffer, unless the stream ends first.
        void ensure(u32 at, u32 count) {
            if (len - at < count)
                refill(at);
        }
    };

    // What an include saves of the including file.
    struct Saved {
        const char* file;
        const char* base;
        u32 line, column;
        i32 state;
        char name[MaxName + 1];
        u32 name_length;
        u32 value_length;
        i32 depth;
        bool again;
    };

    bool read_file(InStream* stream, const char* name);
    bool run_statements(Input& in);
    // What became of a statement the statement reader stored: stored, an error (reported), or left to
    // the character reader.
    enum class Stored { ok, failed, leave };
    // A statement as the statement reader met it at one place of a block, which it expects at the same
    // place of the next block of that depth: the bytes from the last one of the statement before (a
    // value's terminator or closing quote, a '{' or a '}') through the blanks and "name = " up to the
    // value, and what the name is in the tree; or through the blanks and a block's "name {".
    struct Expected {
        u8 text[32];
        u32 length;      // of text, at most 32; 0 for nothing expected
        u32 mask;        // the bits of the first length bytes, as byte compares' masks give them
        u32 name_at;     // where the name begins in text
        u32 name_length; // and its length
        u32 lines;       // line feeds in text behind its first byte
        u32 line_at;     // where the last of them is in text
        u32 hash;
        const char* pooled; // the name in the tree; null for a block's "name {"
        bool last;          // past the places kept: nothing is expected or kept here
    };
    static constexpr u32 NoLead = ~0u;
    static constexpr u32 ExpectedDepths = 8;
    static constexpr u32 ExpectedPlaces = 32;
    // The row of expected statements of a depth, and where the statement reader goes on in a block of
    // the depth and where it left one.
    Expected* expected_row(u32 depth) { return _expected[depth < ExpectedDepths ? depth : ExpectedDepths]; }
    Expected* resume_place(u32 depth) { return depth < ExpectedDepths ? _place[depth] : expected_row(depth); }
    void keep_place(u32 depth, Expected* place) {
        if (depth < ExpectedDepths)
            _place[depth] = place;
    }
    // Where the statement reader stands: the last byte of the statement before (NoLead when that is not
    // known), the index it goes on from, its line, the index of the last line feed before it (the
    // column of index x is x - anchor), its place in its block, the innermost open node and that
    // node's depth (the root's is 0).
    struct Cursor {
        u32 lead;
        u32 pos;
        u32 line;
        i64 anchor;
        Expected* place;
        DataTree::Node* parent;
        u32 depth;
    };
    bool run_expected(const u8* data, u32 end, Cursor& at);
    static void expect(Expected* place, const u8* data, u32 end, u32 lead, u32 name, u32 name_length, u32 until,
                       const char* pooled, u32 hash);
    bool open_block(const char* name, u32 name_length, const u8* window_end, DataTree::Node*& parent, u32& depth,
                    Expected*& place);
    void close_open_block(DataTree::Node*& parent, u32& depth, Expected*& place);

    Stored store_scanned(DataTree::Node* parent, const u8* name, u32 name_length, const u8* value, u32 value_length,
                         bool quoted, bool escaped, bool dollar, const u8* window_end, u32 column, const char*& pooled,
                         u32& hash);
    Stored add_plain(DataTree::Node* parent, const u8* name, u32 name_length, const char* pooled, u32 hash,
                     const char* text, u32 n, bool quoted, bool escaped, const u8* window_end, u32 line, u32 column,
                     bool leave_rare = false);
    bool store_buffered(const u8* name, u32 name_length, const u8* value, u32 value_length, u32 column);
    Stored out_of_range(DataTree::Node* parent, const char* pooled, u32 hash, const char* text, u32 n, u32 line);
    char* store_text(const char* text, u32 n, const u8* window_end);
    bool intern(const u8* name, u32 length, const u8* window_end, const char*& text, u32& hash);
    void report(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    void report_at(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    bool statement(int c);
    bool value_char(int c);
    bool close_block();
    bool store_value();
    bool add_typed(char letter, const char* text, bool wide);
    // quoted: the value was written in quotes; typed otherwise than as a text, it keeps that text as its source.
    bool add_untyped(const char* text, bool wide, bool quoted);
    bool expand_macros(const char* in, char* out);
    bool expand_expressions(const char* in, char* out);
    bool directive(Input& in);
    u32 define(const char* line);
    bool expand_define(char* text, u32 steps_left, u32& steps);
    u32 include(const char* line);
    const Define* find_define(u32 hash) const;

    FixedString<256>* _error;
    bool _failed = false;
    bool _again = false;
    const char* _base = ".";
    const char* _file = "stream";
    u32 _line = 1;
    u32 _column = 0;
    DataTree* _tree = nullptr;
    Array<i32> _nodes;
    i32 _state = 0;
    char _name[MaxName + 1] = {};
    u32 _name_length = 0;
    // Read only below _value_length, which each statement sets to 0 first: not cleared beforehand.
    char _value[MaxValue + 1];
    u32 _value_length = 0;
    i32 _depth = 0;
    Array<Define> _defines;
    Array<const char*> _define_names;
    DataPool _pool{512, 256};
    Array<const char*> _open_files;
    const char* _source_text = nullptr;
    bool _define_errors = false;
    // Attribute names already copied into the tree during this document, with their hashes.
    dataread::NameCache _names;
    // By depth, the statements met at each place of the last block, each row ending in a last place;
    // deeper blocks share the last row, which has last places only. By depth, the place of the next
    // statement. Both are set up by read_document before each document.
    Expected _expected[ExpectedDepths + 1][ExpectedPlaces + 1];
    Expected* _place[ExpectedDepths];
};

// ---------------------------------------------------------------------------------------------------------------
// 1. DataParser
// ---------------------------------------------------------------------------------------------------------------

DataParser::DataParser() : _text(new CFGParser(&_error)) {}

DataParser::~DataParser() {
    delete _text;
}

void DataParser::use_archive(bool archive) {
    _use_archive = archive;
    if (_text)
        _text->use_archive = archive;
}

bool DataParser::parse_file(const char* name, DataTree* tree, i32 format) {
    DataFileSource* files =
        DataFileSource::Instance(_use_archive ? DataFileSource::ArchiveSlot : DataFileSource::DiskSlot);
    InStream* stream = name ? files->open(name) : nullptr;
    if (!stream) {
        char text[1024];
        StringUtil::format(text, sizeof(text), "failed to open config file \"%s\" for reading\n", name ? name : "");
        _error.assign(text);
        Log::error(ParserChannel, "%s", _error.text());
        return false;
    }
    const bool ok = parse_named(stream, name, tree, format);
    files->close(stream);
    return ok;
}

bool DataParser::parse(InStream* stream, DataTree* tree, i32 format) {
    return parse_named(stream, "stream", tree, format);
}

bool DataParser::parse_named(InStream* stream, const char* name, DataTree* tree, i32 format) {
    if (!ASSERT(stream) || !ASSERT(tree) || !_text)
        return false;
    if (format == formatDetect) {
        u8 head[4] = {};
        const u32 n = stream->remaining() < 4 ? stream->remaining() : 4;
        for (u32 i = 0; i < n; ++i)
            head[i] = stream->read_uint8();
        stream->back(n);
        if (head[0] == '<' && head[1] == '?')
            format = formatXML;
        else if (std::memcmp(head, "TCB3", 4) == 0)
            format = formatBinary;
        else if (head[0] == '[' || head[0] == '{')
            format = formatJSON;
        else
            format = formatText;
    }
    switch (format) {
    case formatText:
        return _text->read_document(stream, name, tree);
    case formatXML:
        return read_xml(stream, name, tree);
    case formatBinary:
        return read_binary(stream, name, tree);
    case formatJSON:
        return read_json(stream, tree);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// 2. Text reader: documents, files and error reporting
// ---------------------------------------------------------------------------------------------------------------

void DataParser::CFGParser::report(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, sizeof(text), format, args);
    va_end(args);
    _error->assign(text);
    Log::error(TextChannel, "%s", _error->text());
    if (!_define_errors)
        _failed = true;
}

bool DataParser::CFGParser::read_document(InStream* stream, const char* name, DataTree* tree) {
    _tree = tree;
    tree->clear();
    tree->create_root();
    _nodes.clear();
    _defines.clear();
    _define_names.clear();
    _open_files.clear();
    _pool.reset();
    _names.reset();
    std::memset(_expected, 0, sizeof(_expected));
    for (u32 depth = 0; depth <= ExpectedDepths; ++depth)
        for (u32 place = depth < ExpectedDepths ? ExpectedPlaces : 0; place <= ExpectedPlaces; ++place)
            _expected[depth][place].last = true;
    for (u32 depth = 0; depth < ExpectedDepths; ++depth)
        _place[depth] = _expected[depth];
    _failed = false;
    if (tree->root() < 0 || _nodes.push_back(tree->root()) == Array<i32>::npos) {
        report("internal error\n");
        return false;
    }
    bool ok = read_file(stream, name);
    // A document cut short leaves blocks open: what it holds is not the whole of what was written.
    if (ok && !_failed && _nodes.count() > 1) {
        const DataTree::Node* open = tree->node(u32(*_nodes.last()));
        report("%s(%u): error: the input ends inside the block \"%s\"\n", _file, _line,
               open && open->name() ? open->name() : "");
        ok = false;
    }
    return ok && !_failed;
}

bool DataParser::CFGParser::read_file(InStream* stream, const char* name) {
    Input in;
    if (!in.open(stream)) {
        report("internal error\n");
        return false;
    }
    // Base directory: the directory part of the name, "." without one, and a '/'.
    const char* slash = nullptr;
    for (const char* p = name + 1; *name && *p; ++p)
        if (*p == '/' || *p == '\\')
            slash = p;
    char base[MaxIncludePath + 2];
    if (slash)
        StringUtil::format(base, sizeof(base), "%.*s/", int(slash - name), name);
    else
        StringUtil::format(base, sizeof(base), "./");
    _base = _pool.store(base);
    _file = _pool.store(name);
    if (!_base || !_file || _open_files.push_back(_file) == Array<const char*>::npos) {
        report("internal error\n");
        return false;
    }
    _line = 1;
    _column = 0;
    _state = 0;
    _name_length = 0;
    _value_length = 0;
    _again = false;

    // ---- 3. Lexical layer ----
    bool block_comment = false, line_comment = false;
    u32 comment_line = 0, comment_column = 0;
    bool ok = true;
    for (int c; ok;) {
        if (DataParser::_statement_reader && _state == 0 && !block_comment && !line_comment && in.pos < in.len &&
            !run_statements(in)) {
            ok = false;
            break;
        }
        if ((c = in.get()) < 0)
            break;
        if (block_comment) {
            if (c == '*' && in.peek() == '/') {
                in.get();
                _column += 2;
                block_comment = false;
                continue;
            }
            ++_column;
            if (c == '\n') {
                ++_line;
                _column = 0;
            }
            // The rest of the comment up to its next '*' is taken whole.
            while (in.pos < in.len && in.data[in.pos] != '*') {
                const int d = in.data[in.pos++];
                ++_column;
                if (d == '\n') {
                    ++_line;
                    _column = 0;
                }
            }
            continue;
        }
        ++_column;
        if (c == '*' && in.peek() == '/') {
            report("%s(%u:%u): error: expected an expression\n", _file, _line, _column);
            ok = false;
            break;
        }
        if (line_comment) {
            if (c == '\n') {
                line_comment = false;
                ++_line;
                _column = 0;
                continue;
            }
            // The rest of the line up to its end or a '*' (which may end a comment by mistake) is taken whole.
            while (in.pos < in.len && in.data[in.pos] != '\n' && in.data[in.pos] != '*') {
                ++in.pos;
                ++_column;
            }
            continue;
        }
        const bool quoted = _state == 4 && _value_length > 0 && _value[0] == '"';
        if (c == '/' && !quoted) {
            const int next = in.peek();
            if (next == '/' || next == '*') {
                in.get();
                if (next == '*') {
                    block_comment = true;
                    comment_line = _line;
                    comment_column = _column;
                } else {
                    line_comment = true;
                }
                ++_column;
                continue;
            }
        }
        if (c == '#' && _state == 0) {
            ok = directive(in);
            continue;
        }
        // Runs of ordinary name and value characters, and of blanks between tokens, are taken whole;
        // they hold no comment marker and end no token, so the statement reader would only append
        // or skip them one by one.
        if (_state == 1 && is_name_run_char(c)) {
            if (_name_length >= MaxName) {
                ok = statement(c);
                continue;
            }
            _name[_name_length++] = char(c);
            while (in.pos < in.len && _name_length < MaxName && is_name_run_char(in.data[in.pos])) {
                _name[_name_length++] = char(in.data[in.pos++]);
                ++_column;
            }
            continue;
        }
        if (_state == 4 && _value_length > 0 && _value[0] != '"' && _value[0] != '[' && _value[0] != '$' &&
            is_plain_char(c) && c != '(' && c != ')' && _value_length < MaxValue) {
            _value[_value_length++] = char(c);
            while (in.pos < in.len && _value_length < MaxValue) {
                const int d = in.data[in.pos];
                if (!is_plain_char(d) || d == '(' || d == ')')
                    break;
                _value[_value_length++] = char(d);
                ++in.pos;
                ++_column;
            }
            continue;
        }
        if (_state == 4 && _value_length > 0 && _value[0] == '"' && c != '"' && c != '*' && c != '\n' && c != '\r' &&
            _value_length < MaxValue) {
            _value[_value_length++] = char(c);
            while (in.pos < in.len && _value_length < MaxValue) {
                const int d = in.data[in.pos];
                if (d == '"' || d == '*' || d == '\n' || d == '\r')
                    break;
                _value[_value_length++] = char(d);
                ++in.pos;
                ++_column;
            }
            continue;
        }
        if ((c == ' ' || c == '\t' || c == '\n' || c == '\r') && (_state == 0 || _state == 2 || _state == 3)) {
            if (c == '\n') {
                ++_line;
                _column = 0;
            }
            while (in.pos < in.len) {
                const int d = in.data[in.pos];
                if (d == ' ' || d == '\t' || d == '\r') {
                    ++_column;
                } else if (d == '\n') {
                    ++_line;
                    _column = 0;
                } else {
                    break;
                }
                ++in.pos;
            }
            continue;
        }
        ok = statement(c == '\r' ? '\n' : c);
        if (c == '\n') {
            ++_line;
            _column = 0;
        }
    }
    if (ok && block_comment) {
        report("%s(%u:%u): error: unclosed multi-line comment\n", _file, comment_line, comment_column);
        ok = false;
    }
    _open_files.erase(_open_files.last());
    return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// 4. Text reader: statements and values
// ---------------------------------------------------------------------------------------------------------------

bool DataParser::CFGParser::close_block() {
    _name_length = 0;
    _state = 0;
    if (_nodes.count() <= 1) {
        report("%s(%u:%u): error: unexpected '}' with no block open\n", _file, _line, _column);
        return false;
    }
    _nodes.pop_back();
    return true;
}

bool DataParser::CFGParser::statement(int c) {
    for (;;) {
        switch (_state) {
        case 0:
            if (is_blank(c) || c == ';')
                return true;
            _state = 1;
            continue;
        case 1:
            if (is_blank(c)) {
                _state = 2;
                return true;
            }
            if (c == '=' || c == '{') {
                _state = 2;
                continue;
            }
            if (c == '}')
                return close_block();
            if (_name_length >= MaxName) {
                report("%s(%u:%u): error: name longer than %u characters\n", _file, _line, _column, MaxName);
                return false;
            }
            _name[_name_length++] = char(c);
            return true;
        case 2:
            if (is_blank(c) || c == ';')
                return true;
            if (c == '=') {
                _state = 3;
                _value_length = 0;
                return true;
            }
            if (c == '{') {
                _name[_name_length] = 0;
                const i32 id = _tree->add_node(u32(*_nodes.last()), _name);
                if (id < 0 || _nodes.push_back(id) == Array<i32>::npos) {
                    report("internal error\n");
                    return false;
                }
                _state = 0;
                _name_length = 0;
                return true;
            }
            if (c == '}')
                return close_block();
            report("%s(%u:%u): error: expected '{' or '=', got '%c' (0x%02X)\n", _file, _line, _column, c, unsigned(c));
            return false;
        case 3:
            if (is_blank(c))
                return true;
            _state = 4;
            _value_length = 0;
            _depth = 0;
            continue;
        case 4:
            return value_char(c);
        default: // 5: the rest of a line after an over-long value
            if (c == '\n')
                _state = 0;
            return true;
        }
    }
}

bool DataParser::CFGParser::value_char(int c) {
    const u32 n = _value_length;
    if (n >= MaxValue) {
        report("max value length (%d) reached. Ignoring the rest of the line.\n", int(MaxValue + 1));
        _name_length = 0;
        _value_length = 0;
        _state = c == '\n' ? 0 : 5;
        return true;
    }
    auto append = [&] { _value[_value_length++] = char(c); };
    auto complete = [&] {
        _value[_value_length] = 0;
        const bool ok = store_value();
        _state = 0;
        _name_length = 0;
        return ok;
    };
    if (n >= 2 && _value[0] == '[' && _value[1] == '[') {
        append();
        return c == ']' && n > 2 && _value[n - 1] == ']' ? complete() : true;
    }
    if (c == '[' && (n == 0 || (n == 1 && _value[0] == '['))) {
        append();
        return true;
    }
    if (n > 0 && _value[0] == '"') {
        append();
        if (c != '"')
            return true;
        // A quote behind an odd run of backslashes is escaped; behind an even run (escaped backslashes) it closes.
        u32 backslashes = 0;
        while (backslashes + 1 < n && _value[n - 1 - backslashes] == '\\')
            ++backslashes;
        return backslashes % 2 == 0 ? complete() : true;
    }
    if (n == 0 && c == '"') {
        append();
        return true;
    }
    if (n >= 6 && std::memcmp(_value, "$(eval", 6) == 0) {
        append();
        if (c == '(')
            ++_depth;
        else if (c == ')' && --_depth == 0)
            return complete();
        return true;
    }
    if (is_blank(c) || c == ';')
        return complete();
    if (c == '}') {
        if (!complete())
            return false;
        return statement(c);
    }
    if (!is_plain_char(c)) {
        report("%s(%u:%u): error: unexpected character ('%c')\n", _file, _line, _column, c);
        return false;
    }
    if (c == '(')
        ++_depth;
    else if (c == ')')
        --_depth;
    append();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// 5. Text reader: storing a value
// ---------------------------------------------------------------------------------------------------------------

const DataParser::CFGParser::Define* DataParser::CFGParser::find_define(u32 hash) const {
    const u32 at =
        containers::lower_bound(_defines.data(), _defines.count(), [hash](const Define& d) { return d.hash < hash; });
    return at < _defines.count() && _defines[at].hash == hash ? &_defines[at] : nullptr;
}

// Output of the expansions: at most MaxExpanded characters; a longer result is refused.
namespace {
struct Expansion {
    char* out;
    u32 length = 0;
    bool overflow = false;
    explicit Expansion(char* buffer) : out(buffer) { out[0] = 0; }
    void put(const char* text, u32 n) {
        if (overflow || length + n > MaxExpanded) {
            overflow = true;
            return;
        }
        std::memcpy(out + length, text, n);
        length += n;
        out[length] = 0;
    }
};
} // namespace

bool DataParser::CFGParser::expand_macros(const char* in, char* buffer) {
    Expansion out(buffer);
    for (const char* p = in; *p && !out.overflow;) {
        if (p[0] == '$' && p[1] == '(' && p[2] && std::strncmp(p + 2, "eval", 4) != 0) {
            const char* close = std::strchr(p + 2, ')');
            if (!close)
                break;
            const u32 n = u32(close - (p + 2));
            if (n > MaxReference) {
                report("%s(%u:%u): error: define name longer than %u characters\n", _file, _line, _column,
                       MaxReference);
                return false;
            }
            char name[MaxReference + 1];
            std::memcpy(name, p + 2, n);
            name[n] = 0;
            if (const Define* d = find_define(StringUtil::hash(name))) {
                const u32 len = u32(std::strlen(d->value));
                if (len > 2 && d->value[0] == '"' && d->value[len - 1] == '"')
                    out.put(d->value + 1, len - 2);
                else
                    out.put(d->value, len);
            }
            p = close + 1;
            continue;
        }
        out.put(p, 1);
        ++p;
    }
    if (out.overflow) {
        report("%s(%u:%u): error: value longer than %u characters\n", _file, _line, _column, MaxExpanded);
        return false;
    }
    return true;
}

bool DataParser::CFGParser::expand_expressions(const char* in, char* buffer) {
    Expansion out(buffer);
    for (const char* p = in; *p && !out.overflow;) {
        if (std::strncmp(p, "$(eval", 6) == 0 && p[6]) {
            const char* close = p + 2;
            for (int depth = 1; *close; ++close) {
                if (*close == '(')
                    ++depth;
                else if (*close == ')' && --depth == 0)
                    break;
            }
            if (!*close)
                break;
            const u32 n = u32(close - (p + 6));
            if (n > MaxReference) {
                report("%s(%u:%u): error: expression longer than %u characters\n", _file, _line, _column, MaxReference);
                return false;
            }
            char expression[MaxReference + 1];
            std::memcpy(expression, p + 6, n);
            expression[n] = 0;
            ExpressionEvaluator evaluator;
            f32 result = 0;
            if (n > 0 && evaluator.evaluate(expression, &result)) {
                char number[64];
                StringUtil::format(number, sizeof(number), "%f", f64(result));
                out.put(number, u32(std::strlen(number)));
            }
            p = close + 1;
            continue;
        }
        out.put(p, 1);
        ++p;
    }
    if (out.overflow) {
        report("%s(%u:%u): error: value longer than %u characters\n", _file, _line, _column, MaxExpanded);
        return false;
    }
    return true;
}

namespace {

enum class Integer { no, yes, overflow };

// An optional sign followed only by digits (or by nothing), as a 32-bit signed integer.
Integer parse_integer(const char* text, i32& value) {
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    i64 v = 0;
    bool overflow = false;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return Integer::no;
        v = v * 10 + (*p - '0');
        if (v > 2147483648LL)
            overflow = true, v = 2147483648LL;
    }
    if (overflow || (!negative && v > 2147483647LL))
        return Integer::overflow;
    value = i32(negative ? -v : v);
    return Integer::yes;
}

// An optional sign, at least one digit and exactly one '.'.
bool is_decimal(const char* text) {
    const char* p = text;
    if (*p == '-' || *p == '+')
        ++p;
    u32 digits = 0, dots = 0;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            ++digits;
        else if (*p == '.')
            ++dots;
        else
            return false;
    }
    return digits > 0 && dots == 1;
}

u32 color_word(const f32* rgba) {
    auto byte = [](f32 v) { return u32(std::lrint(f64(v) * 255.0)) & 0xFFu; };
    return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

// StringUtil::unescape with one more sequence: two backslashes stand for one, so that a text's own
// backslash before 'n', a quote or the closing quote survives the writer's output.
void unescape_value(const char* src, u32 size, char* dst) {
    u32 length = 0;
    auto put = [&](const char* piece, u32 n) {
        if (length + n > size - 2)
            return false;
        std::memcpy(dst + length, piece, n);
        length += n;
        return true;
    };
    for (const char* p = src; *p; ++p) {
        bool fits;
        if (p[0] == '\\' && p[1] == '\\') {
            fits = put("\\", 1);
            ++p;
        } else if (p[0] == '\\' && p[1] == 'n') {
            fits = put("\n", 1);
            ++p;
        } else if (p[0] == '\\' && p[1] == '"') {
            fits = put("\"", 1);
            ++p;
        } else {
            fits = put(p, 1);
        }
        if (!fits)
            break;
    }
    dst[length] = 0;
}

u32 parse_color_word(const char* text) {
    f32 rgba[4];
    return StringUtil::parse_color(text, rgba) ? color_word(rgba) : 0xFFFFFFFFu;
}

} // namespace

bool DataParser::CFGParser::store_value() {
    char* v = _value;
    u32 n = _value_length;
    bool wide = false;
    bool quoted = false;
    if (n >= 4 && v[0] == '[' && v[1] == '[' && v[n - 2] == ']' && v[n - 1] == ']') {
        v += 2;
        n -= 4;
        v[n] = 0;
        wide = true;
    } else if (n >= 3 && v[0] == '"' && v[n - 1] == '"') {
        ++v;
        n -= 2;
        v[n] = 0;
        quoted = true;
    }
    const char* source = std::strstr(v, "$(") ? v : nullptr;
    char macros[MaxExpanded + 1];
    char expanded[MaxExpanded + 1];
    const char* text = v;
    if (source) {
        if (!expand_macros(v, macros) || !expand_expressions(macros, expanded))
            return false;
        text = expanded;
    } else if (n > MaxExpanded) {
        report("%s(%u:%u): error: value longer than %u characters\n", _file, _line, _column, MaxExpanded);
        return false;
    }
    _name[_name_length] = 0;
    if (_name_length >= 3 && _name[_name_length - 2] == ':') {
        const char letter = _name[_name_length - 1];
        _name[_name_length - 2] = 0;
        _source_text = source;
        return add_typed(letter, text, wide);
    }
    _source_text = source;
    return add_untyped(text, wide, quoted);
}

bool DataParser::CFGParser::add_typed(char letter, const char* text, bool wide) {
    (void)wide;
    auto add = [&]() -> DataTree::Attribute* {
        DataTree::Attribute* a = _tree->add_attribute(u32(*_nodes.last()), _name, _source_text);
        if (!a)
            report("internal error\n");
        return a;
    };
    DataTree::Attribute* a = nullptr;
    switch (letter) {
    case 'b': {
        u8 flag;
        if (equal_nocase(text, "true") || equal_nocase(text, "yes") || equal_nocase(text, "on"))
            flag = 1;
        else if (equal_nocase(text, "false") || equal_nocase(text, "no") || equal_nocase(text, "off"))
            flag = 0;
        else {
            report("%s(%u): error: invalid boolean value given (\"%s\")\n", _file, _line, text);
            return false;
        }
        if (!(a = add()))
            return false;
        a->_type = DataTree::typeBool;
        a->_value.all = 0;
        a->_value.flag = flag;
        return true;
    }
    case 'c':
    case 'd':
    case 'f':
    case 'n':
    case 's':
    case 't':
    case 'w':
        break;
    default:
        report("%s(%u): error: invalid type specifier '%c'\n", _file, _line, letter);
        return false;
    }
    f64 number = 0;
    if (letter == 'n') {
        number = StringUtil::parse_float(text);
        if (beyond_f32(number) && !names_infinity(text)) {
            report("%s(%u): error: number out of range (\"%s\")\n", _file, _line, text);
            return false;
        }
    }
    if (!(a = add()))
        return false;
    a->_value.all = 0;
    switch (letter) {
    case 'c':
        a->_type = DataTree::typeColor;
        a->_value.word = parse_color_word(text);
        break;
    case 'd': {
        Date date(0u, 0u);
        date.parse(text);
        a->_type = DataTree::typeDate;
        a->_value.time.low = date.low();
        a->_value.time.high = date.high();
        break;
    }
    case 'f': {
        u32 bits = 0;
        bool ok = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        u32 digits = 0;
        for (const char* p = text + 2; ok && *p; ++p, ++digits) {
            const char c = *p;
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0 || digits >= 8)
                ok = false;
            else
                bits = bits << 4 | u32(d);
        }
        a->_type = DataTree::typeBinaryFloat;
        a->_value.word = ok ? bits : 0;
        break;
    }
    case 'n':
        a->_type = DataTree::typeNumber;
        a->_value.number = StringUtil::to_f32(number);
        break;
    case 's': {
        char unescaped[MaxExpanded + 2];
        if (std::strcmp(text, "\"\"") == 0)
            unescaped[0] = 0;
        else
            unescape_value(text, sizeof(unescaped), unescaped);
        a->_type = DataTree::typeString;
        a->_value.text = _tree->store_string(unescaped);
        break;
    }
    case 't': {
        Timespan span;
        span.parse(text);
        a->_type = DataTree::typeTimespan;
        a->_value.time.low = span.low();
        a->_value.time.high = span.high();
        break;
    }
    default: // 'w'
        a->_type = DataTree::typeUTF16String;
        a->_value.wtext = _tree->store_wstring_from_utf8(text);
        break;
    }
    return true;
}

bool DataParser::CFGParser::add_untyped(const char* text, bool wide, bool quoted) {
    DataTree::Attribute* a = _tree->add_attribute(u32(*_nodes.last()), _name, _source_text);
    if (!a) {
        report("internal error\n");
        return false;
    }
    a->_value.all = 0;
    // A quoted value typed otherwise than as a text keeps the text it was written as, for a member that takes text.
    const auto keep_text = [&]() {
        if (quoted && !_source_text)
            a->_source = _tree->store_string(text);
    };
    if (text[0] == 0 || std::strcmp(text, "\"\"") == 0) {
        a->_type = DataTree::typeString;
        a->_value.text = _tree->store_string("");
        return true;
    }
    if (wide) {
        a->_type = DataTree::typeUTF16String;
        a->_value.wtext = _tree->store_wstring_from_utf8(text);
        return true;
    }
    if (equal_nocase(text, "true") || equal_nocase(text, "yes") || equal_nocase(text, "false") ||
        equal_nocase(text, "no")) {
        a->_type = DataTree::typeBool;
        a->_value.flag = equal_nocase(text, "true") || equal_nocase(text, "yes") ? 1 : 0;
        keep_text();
        return true;
    }
    i32 integer = 0;
    switch (parse_integer(text, integer)) {
    case Integer::yes:
        a->_type = DataTree::typeNumber;
        a->_value.number = f32(integer);
        keep_text();
        return true;
    case Integer::overflow:
        report("%s(%u): error: number out of range (\"%s\")\n", _file, _line, text);
        return false;
    case Integer::no:
        break;
    }
    if (is_decimal(text)) {
        const f64 number = StringUtil::parse_float(text);
        if (beyond_f32(number)) {
            report("%s(%u): error: number out of range (\"%s\")\n", _file, _line, text);
            return false;
        }
        a->_type = DataTree::typeNumber;
        a->_value.number = StringUtil::to_f32(number);
        keep_text();
        return true;
    }
    f32 rgba[4];
    if (text[0] == '#' && StringUtil::parse_color(text, rgba)) {
        a->_type = DataTree::typeColor;
        a->_value.word = color_word(rgba);
        keep_text();
        return true;
    }
    char unescaped[MaxExpanded + 2];
    unescape_value(text, sizeof(unescaped), unescaped);
    a->_type = DataTree::typeString;
    a->_value.text = _tree->store_string(unescaped);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// 5b. Text reader: whole statements at a time
// ---------------------------------------------------------------------------------------------------------------

// A copy of n characters of the window in the tree's string pool.
[[gnu::always_inline]] inline char* DataParser::CFGParser::store_text(const char* text, u32 n, const u8* window_end) {
    return dataread::store_text(_tree->_strings, text, n, window_end);
}

// A name of the current document in the tree's string pool, with its hash, copied and hashed once.
[[gnu::always_inline]] inline bool DataParser::CFGParser::intern(const u8* name, u32 length, const u8* window_end,
                                                                 const char*& text, u32& hash) {
    return _names.intern(_tree->_strings, name, length, window_end, text, hash);
}

// Hands a statement to the buffers of the character reader and store_value, at the column given (that
// of the value's last character): the values with a type suffix or a reference.
bool DataParser::CFGParser::store_buffered(const u8* name, u32 name_length, const u8* value, u32 value_length,
                                           u32 column) {
    _column = column;
    std::memcpy(_name, name, name_length);
    _name_length = name_length;
    std::memcpy(_value, value, value_length);
    _value_length = value_length;
    _value[value_length] = 0;
    return store_value();
}

// The bytes of v from lo to hi (hi - lo below 128), as a byte compare's result.
inline __m128i bytes_within(__m128i v, u8 lo, u8 hi) {
    return _mm_cmplt_epi8(_mm_sub_epi8(v, _mm_set1_epi8(char(lo + 0x80))), _mm_set1_epi8(char(hi - lo + 1 - 0x80)));
}

// Whether the n characters of a plain value all belong to it; dollar tells whether a '$' was among them.
// Up to sixteen of them are looked at together when the window holds sixteen bytes from text.
[[gnu::always_inline]] inline bool plain_run(const char* text, u32 n, bool& dollar, const u8* window_end) {
    if (n <= 16 && reinterpret_cast<const u8*>(text) + 16 <= window_end) {
        const __m128i v = bytes_at(reinterpret_cast<const u8*>(text), 0);
        // Letters, digits, "#$", "()", ",-." and '_'.
        const __m128i plain = _mm_or_si128(
            _mm_or_si128(bytes_within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'), bytes_within(v, '0', '9')),
            _mm_or_si128(_mm_or_si128(bytes_within(v, '#', '$'), bytes_within(v, '(', ')')),
                         _mm_or_si128(bytes_within(v, ',', '.'), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')))));
        const u32 need = n == 16 ? 0xFFFFu : (1u << n) - 1;
        dollar |= (u32(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('$')))) & need) != 0;
        return (u32(_mm_movemask_epi8(plain)) & need) == need;
    }
    for (u32 i = 0; i < n; ++i) {
        const u8 k = class_of(u8(text[i]));
        dollar |= (k & classDollar) != 0;
        if (!(k & (classPlain | classDollar)))
            return false;
    }
    return true;
}

// Stores a value scanned in place. A plain value arrives with its terminator checked but not its
// characters: the typing looks at them anyway, and only what ends as a text is checked here. The
// common case (no type suffix, no reference) is typed here; the others go through store_buffered.
[[gnu::always_inline]] inline DataParser::CFGParser::Stored
DataParser::CFGParser::store_scanned(DataTree::Node* parent, const u8* name, u32 name_length, const u8* value,
                                     u32 value_length, bool quoted, bool escaped, bool dollar, const u8* window_end,
                                     u32 column, const char*& pooled, u32& hash) {
    pooled = nullptr;
    const bool typed = name_length >= 3 && name[name_length - 2] == ':';
    if (typed || dollar) [[unlikely]] {
        if (!quoted && !plain_run(reinterpret_cast<const char*>(value), value_length, dollar, window_end))
            return Stored::leave;
        return store_buffered(name, name_length, value, value_length, column) ? Stored::ok : Stored::failed;
    }
    if (!intern(name, name_length, window_end, pooled, hash)) {
        report("internal error\n");
        return Stored::failed;
    }
    const char* text = reinterpret_cast<const char*>(quoted ? value + 1 : value);
    const u32 n = quoted ? value_length - 2 : value_length;
    return add_plain(parent, name, name_length, pooled, hash, text, n, quoted, escaped, window_end, _line, column);
}

// A number beyond the range of its type, which the statement reader met: stored, untyped, as the
// character reader stores it, before the error is reported.
[[gnu::cold, gnu::noinline]] DataParser::CFGParser::Stored
DataParser::CFGParser::out_of_range(DataTree::Node* parent, const char* pooled, u32 hash, const char* text, u32 n,
                                    u32 line) {
    _line = line;
    char copy[MaxExpanded + 1];
    std::memcpy(copy, text, n);
    copy[n] = 0;
    if (!_tree->append_attribute(parent, pooled, hash, nullptr))
        report("internal error\n");
    else
        report("%s(%u): error: number out of range (\"%s\")\n", _file, _line, copy);
    return Stored::failed;
}

// The typing rules of add_untyped for a text of n characters without a terminator, a NUL or "$(". With
// leave_rare, a number out of range and a text with a reference are left to the character reader, and
// name, name_length, line and column are not looked at.
[[gnu::always_inline]] inline DataParser::CFGParser::Stored
DataParser::CFGParser::add_plain(DataTree::Node* parent, const u8* name, u32 name_length, const char* pooled, u32 hash,
                                 const char* text, u32 n, bool quoted, bool escaped, const u8* window_end, u32 line,
                                 u32 column, bool leave_rare) {
    i32 type = DataTree::typeString;
    DataTree::Attribute::Value value;
    value.all = 0;
    const char* const end = text + n;
    const u8 lead = u8(text[0]);
    // Only a sign, a digit or a dot can begin a number, only '#' a colour, and only these letters a
    // truth value.
    const bool numeric = lead - u32('0') < 10u || lead == '-' || lead == '+' || lead == '.';
    if (!numeric && lead != '#') {
        const i32 truth = dataread::truth_value(text, n, window_end);
        if (truth >= 0) {
            type = DataTree::typeBool;
            value.flag = u8(truth);
            goto store;
        }
    }
    if (numeric) {
        // '+' is no plain character: a plain value holding one is the character reader's.
        if (lead == '+' && !quoted)
            return Stored::leave;
        const char* p = text;
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+'))
            negative = *p++ == '-';
        const char* digits = p;
        // Up to eight characters: their digits and dot are told apart and gathered eight at a time.
        const u32 m = u32(end - digits);
        if (m - 1 < 8 && reinterpret_cast<const u8*>(digits) + 8 <= window_end) {
            u64 word;
            std::memcpy(&word, digits, 8);
            u32 whole, dot_at;
            const u32 form = short_number(word, m, whole, dot_at);
            if (form == 1) {
                type = DataTree::typeNumber;
                value.number = f32(i32(negative ? -i64(whole) : i64(whole)));
                goto store;
            }
            if (form == 2) {
                // Below 10^8 whatever the scale: always in range.
                const f64 number = short_decimal_value(whole, m - dot_at - 1, negative);
                type = DataTree::typeNumber;
                value.number = f32(number);
                goto store;
            }
        }
        // Up to nine digits all fit the first accumulator and no integer overflows: one pass.
        // A second dot ends the run: such a text is no number.
        u64 short_value = 0;
        const char* dot = nullptr;
        for (; p < end; ++p) {
            const u32 d = u32(u8(*p)) - '0';
            if (d < 10)
                short_value = short_value * 10 + d;
            else if (*p == '.' && !dot)
                dot = p;
            else
                break;
        }
        const u32 count = u32(p - digits) - (dot ? 1 : 0);
        if (p == end && count <= 9) {
            if (!dot) {
                type = DataTree::typeNumber;
                value.number = f32(i32(negative ? -i64(short_value) : i64(short_value)));
                goto store;
            }
            if (u32(end - digits) > 1) {
                StringUtil::Mantissa decimal(10, StringUtil::Mantissa::DecimalLimit);
                decimal.a = u32(short_value);
                decimal.exponent = -i64(end - dot - 1);
                const f64 number = decimal_value(decimal, negative);
                if (beyond_f32(number))
                    return leave_rare ? Stored::leave : out_of_range(parent, pooled, hash, text, n, line);
                type = DataTree::typeNumber;
                value.number = StringUtil::to_f32(number);
                goto store;
            }
        }
        // Only a run of digits and dots to the end can be a number; the longer ones are gathered again.
        const bool candidate = p == end;
        p = candidate ? digits : end;
        u32 dots = 0;
        i64 v = 0;
        bool overflow = false;
        StringUtil::Mantissa decimal(10, StringUtil::Mantissa::DecimalLimit);
        for (; p < end; ++p) {
            if (*p >= '0' && *p <= '9') {
                v = v * 10 + (*p - '0');
                if (v > 2147483648LL)
                    overflow = true, v = 2147483648LL;
                decimal.add(u32(*p - '0'), dots != 0);
            } else if (*p == '.') {
                ++dots;
            } else {
                break;
            }
        }
        if (candidate && dots == 0) {
            if (overflow || (!negative && v > 2147483647LL))
                return leave_rare ? Stored::leave : out_of_range(parent, pooled, hash, text, n, line);
            type = DataTree::typeNumber;
            value.number = f32(i32(negative ? -v : v));
            goto store;
        }
        if (candidate && p == end && dots == 1 && u32(end - digits) > 1) {
            const f64 number = decimal_value(decimal, negative);
            if (beyond_f32(number))
                return leave_rare ? Stored::leave : out_of_range(parent, pooled, hash, text, n, line);
            type = DataTree::typeNumber;
            value.number = StringUtil::to_f32(number);
            goto store;
        }
    }
    if (text[0] == '#' && (n == 7 || n == 9)) {
        // Each channel byte is the two digits' value: color_word of x / 255 gives x back for every
        // byte x, and a missing alpha is 1.0, which gives 255.
        u32 bytes[4] = {0, 0, 0, 255};
        u32 bad = 0;
        for (u32 i = 0; i < (n - 1) / 2; ++i) {
            const u32 high = Hex.of[u8(text[1 + 2 * i])], low = Hex.of[u8(text[2 + 2 * i])];
            bad |= (high | low) & 0x10u;
            bytes[i] = high << 4 | (low & 0x0Fu);
        }
        if (!bad) {
            type = DataTree::typeColor;
            value.word = bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
            goto store;
        }
    }
    {
        // A text: a plain one must hold plain characters only, and one with a reference is expanded.
        bool dollar = false;
        if (!quoted && !plain_run(text, n, dollar, window_end))
            return Stored::leave;
        if (dollar) {
            if (leave_rare)
                return Stored::leave;
            _line = line;
            return store_buffered(name, name_length, reinterpret_cast<const u8*>(text), n, column) ? Stored::ok
                                                                                                   : Stored::failed;
        }
        if (escaped) {
            char copy[MaxExpanded + 1];
            std::memcpy(copy, text, n);
            copy[n] = 0;
            char unescaped[MaxExpanded + 2];
            unescape_value(copy, sizeof(unescaped), unescaped);
            value.text = _tree->store_string(unescaped);
        } else {
            value.text = store_text(text, n, window_end);
        }
    }
store:
    DataTree::Attribute* a = _tree->append_typed(parent, pooled, hash, type, value);
    if (!a) {
        report("internal error\n");
        return Stored::failed;
    }
    // A quoted value typed otherwise keeps the text it was written as, for a member that takes text.
    if (quoted && type != DataTree::typeString)
        a->_source = store_text(text, n, window_end);
    return Stored::ok;
}

// Records what the next block of the depth may hold at the place: the bytes [lead, until) of a
// statement read with the common spacing (up to its value, or through its '{'), the name beginning at
// name; pooled is null for a block. Nothing is recorded at a last place, without a lead, or when the
// bytes do not fit the text or the window's end is within 32 bytes of the lead.
void DataParser::CFGParser::expect(Expected* place, const u8* data, u32 end, u32 lead, u32 name, u32 name_length,
                                   u32 until, const char* pooled, u32 hash) {
    if (place->last || lead == NoLead || until - lead > sizeof(place->text) || end - lead < sizeof(place->text))
        return;
    std::memcpy(place->text, data + lead, sizeof(place->text));
    place->length = until - lead;
    place->mask = place->length == 32 ? ~0u : (1u << place->length) - 1;
    place->name_at = name - lead;
    place->name_length = name_length;
    place->lines = 0;
    place->line_at = 0;
    for (u32 i = 1; i < place->name_at; ++i)
        if (place->text[i] == '\n') {
            ++place->lines;
            place->line_at = i;
        }
    place->pooled = pooled;
    place->hash = hash;
}

// A block of the name (a window's characters) as the innermost open node: the statements of the new
// block are expected from the first place of the depth's row. False when no memory could be had.
[[gnu::always_inline]] inline bool DataParser::CFGParser::open_block(const char* name, u32 name_length,
                                                                     const u8* window_end, DataTree::Node*& parent,
                                                                     u32& depth, Expected*& place) {
    const char* copy = store_text(name, name_length, window_end);
    const i32 id = copy ? _tree->append_node(u32(parent->id()), copy) : -1;
    if (id < 0 || _nodes.push_back(id) == Array<i32>::npos)
        return false;
    parent = _tree->_nodes[u32(id)];
    // The statement after the block has a place of its own.
    keep_place(depth, place->last ? place : place + 1);
    place = expected_row(++depth);
    return true;
}

// Closes the innermost block, which is not the root; its parent's statements go on where they were.
[[gnu::always_inline]] inline void DataParser::CFGParser::close_open_block(DataTree::Node*& parent, u32& depth,
                                                                           Expected*& place) {
    // What close_block does when a block is open.
    _name_length = 0;
    _state = 0;
    _nodes.pop_back();
    parent = _tree->_nodes[u32(*_nodes.last())];
    place = resume_place(--depth);
}

// From the last byte of a statement (at.lead), the statements that follow as the last block of the
// depth had them at their places, each read in a loop of its own: the same bytes up to the value, then
// a plain value or a quoted one without escapes, references or line feeds; the same bytes through a
// block's '{'; and a value's terminating '}', which closes the block. It stops before the first other
// statement, with at set as run_statements goes on from it (at.pos is at.lead + 1 when nothing was
// taken); false after an error (reported).
[[gnu::noinline]] bool DataParser::CFGParser::run_expected(const u8* data, u32 end, Cursor& at) {
    // The loop holds the lead, line, place and parent; the anchor and depth stay in at, and the index
    // to go on from is the lead's next until the loop ends.
    const u32 first = at.lead;
    u32 lead = first, line = at.line;
    Expected* place = at.place;
    DataTree::Node* parent = at.parent;
    bool ok = true, closing = false;
    while (place->length && end - lead > 32) {
        const Expected& e = *place;
        u32 same = u32(_mm_movemask_epi8(
            _mm_cmpeq_epi8(bytes_at(data, lead), _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.text)))));
        if (e.length > 16)
            same |= u32(_mm_movemask_epi8(_mm_cmpeq_epi8(
                        bytes_at(data, lead + 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.text + 16)))))
                    << 16;
        if ((same & e.mask) != e.mask)
            break;
        if (!e.pooled) [[unlikely]] {
            // A block of the expected name.
            const u32 brace = lead + e.length - 1;
            line += e.lines;
            if (e.lines)
                at.anchor = i64(lead + e.line_at);
            if (!open_block(reinterpret_cast<const char*>(data + lead + e.name_at), e.name_length, data + end, parent,
                            at.depth, place)) {
                _line = line;
                _column = u32(i64(brace) - at.anchor);
                report("internal error\n");
                ok = false;
                break;
            }
            lead = brace;
            continue;
        }
        const u32 value_start = lead + e.length;
        if (class_of(data[value_start]) & classBlank)
            break;
        u32 last = value_start;
        const bool quoted = data[last] == '"';
        if (quoted) {
            last = scan_quoted(data, last + 1, end);
            if (last == end || data[last] != '"' || last - value_start - 1 > MaxExpanded || last - value_start == 1)
                break;
        } else {
            // Most values end within sixteen bytes: one look, then the bounded scan. One with a reference
            // ('$' among its characters) the typing leaves to the character reader.
            const u32 bits = end - last >= 16 ? plain_end_marks(bytes_at(data, last)) : 0;
            if (bits) {
                last += u32(__builtin_ctz(bits));
            } else {
                const u32 limit = end - last > MaxExpanded + 1 ? last + MaxExpanded + 1 : end;
                last = scan_plain_end(data, last, limit);
                if (last == limit)
                    break;
            }
            if (!(class_of(data[last]) & classValueEnd))
                break;
        }
        const char* text = reinterpret_cast<const char*>(data + value_start + (quoted ? 1 : 0));
        const u32 n = quoted ? last - value_start - 1 : last - value_start;
        const Stored stored =
            add_plain(parent, nullptr, 0, e.pooled, e.hash, text, n, quoted, false, data + end, 0, 0, true);
        if (stored != Stored::ok) {
            ok = stored == Stored::leave;
            _line = line + e.lines;
            break;
        }
        line += e.lines;
        if (e.lines)
            at.anchor = i64(lead + e.line_at);
        ++place; // a place with an expectation is never a last one
        lead = last;
        if (quoted)
            continue;
        if (data[last] == '\n') {
            ++line;
            at.anchor = last;
        } else if (data[last] == '}') [[unlikely]] {
            if (_nodes.count() <= 1) {
                closing = true; // the character reader reports it
                break;
            }
            close_open_block(parent, at.depth, place);
        }
    }
    if (lead != first) {
        _state = 0;
        _name_length = 0;
    }
    at.lead = closing ? NoLead : lead;
    at.pos = closing ? lead : lead + 1;
    at.line = line;
    at.place = place;
    at.parent = parent;
    return ok;
}

// Between statements, reads the common statement forms whole from the window: "name = value" with a
// plain or quoted value, "name {", and "}". Anything else (directives, comments, other value kinds,
// the window's end and every error but those of storing a value) leaves the statement untouched at
// its first character for the character-at-a-time reader, which then reads it with the same result.
// Lines and columns follow the character reader's: the column of index x is x - anchor.
bool DataParser::CFGParser::run_statements(Input& in) {
    const u8* const data = in.data;
    const u32 end = in.len;
    u32 pos = in.pos;
    u32 line = _line;
    i64 anchor = i64(pos) - 1 - i64(_column);
    auto sync = [&](u32 at) {
        _line = line;
        _column = u32(i64(at) - anchor);
    };
    // The innermost open node; every '{' and '}' read here moves it.
    DataTree::Node* parent = _tree->_nodes[u32(*_nodes.last())];
    // The depth of that node, the root's being 0, and the place of the next statement in it.
    u32 depth = _nodes.count() - 1;
    Expected* place = resume_place(depth);
    auto close = [&] {
        if (_nodes.count() <= 1)
            return close_block(); // reports the error
        close_open_block(parent, depth, place);
        return true;
    };
    // The last byte of the statement before, when it is known: what follows it, as far as the last
    // block of the depth had the same, is read by run_expected.
    u32 lead = NoLead;
    auto follow = [&] {
        if (lead == NoLead || !place->length)
            return true;
        Cursor at{lead, pos, line, anchor, place, parent, depth};
        if (!run_expected(data, end, at))
            return false;
        lead = at.lead;
        pos = at.pos;
        line = at.line;
        anchor = at.anchor;
        place = at.place;
        parent = at.parent;
        depth = at.depth;
        return true;
    };
    for (;;) {
        pos = skip_blanks(data, pos, end, true, line, anchor);
        if (pos == end)
            break;
        const u32 start = pos;
        const u32 start_line = line;
        const i64 start_anchor = anchor;
        auto leave = [&] {
            pos = start;
            line = start_line;
            anchor = start_anchor;
        };
        if (data[pos] == '#')
            break;
        if (data[pos] == '}') {
            if (_nodes.count() <= 1)
                sync(pos); // for the error
            if (!close())
                return false;
            lead = pos++;
            if (!follow())
                return false;
            continue;
        }
        const u8* const name = data + pos;
        u32 p, name_length;
        bool common = false; // "name = value", the common spacing
        p = scan_name(data, pos, end);
        name_length = p - pos;
        if (p == end || name_length > MaxName) {
            leave();
            break;
        }
        // The common spacing, in one look.
        u32 spacing = 0;
        if (p + 4 <= end)
            std::memcpy(&spacing, data + p, 4);
        common = (spacing & 0xFFFFFFu) == 0x203D20u && !(class_of(u8(spacing >> 24)) & classBlank);
        if (common) {
            p += 3;
        } else {
            if (data[p] == ' ' && p + 1 < end && (data[p + 1] == '=' || data[p + 1] == '{')) {
                ++p; // one space before '=' or '{'
            } else if (class_of(data[p]) & classBlank) {
                p = skip_blanks(data, p, end, true, line, anchor);
                if (p == end) {
                    leave();
                    break;
                }
            }
            const u8 after_name = data[p];
            if (after_name == '}' || after_name == '{') {
                if (after_name == '}') {
                    sync(p);
                    if (!close())
                        return false;
                } else {
                    // What the next block of this depth may hold at this place: "name {" or "name{".
                    const u32 name_end = start + name_length;
                    if (p == name_end || (p == name_end + 1 && data[name_end] == ' '))
                        expect(place, data, end, lead, start, name_length, p + 1, nullptr, 0);
                    if (!open_block(reinterpret_cast<const char*>(name), name_length, data + end, parent, depth,
                                    place)) {
                        sync(p);
                        report("internal error\n");
                        return false;
                    }
                }
                lead = p;
                pos = p + 1;
                if (!follow())
                    return false;
                continue;
            }
            if (after_name != '=') {
                leave();
                break;
            }
            if (p + 2 < end && data[p + 1] == ' ' && !(class_of(data[p + 2]) & classBlank))
                p += 2;
            else
                p = skip_blanks(data, p + 1, end, false, line, anchor);
            if (p == end) {
                leave();
                break;
            }
        }
        const u32 value_start = p;
        bool dollar = false, escaped = false, quoted = false;
        u32 last; // index of the character that completes the value
        if (data[p] == '"') {
            quoted = true;
            ++p;
            for (;;) {
                p = scan_quoted(data, p, end);
                if (p == end)
                    break;
                const u8 c = data[p];
                if (c == '"') {
                    // Escaped behind an odd run of backslashes, as the character reader takes it.
                    u32 backslashes = 0;
                    while (p - backslashes - 1 > value_start && data[p - backslashes - 1] == '\\')
                        ++backslashes;
                    if (backslashes % 2 == 1) {
                        ++p;
                        continue;
                    }
                    break;
                }
                if (c == '\n') {
                    ++line;
                    anchor = p;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '$') {
                    dollar = true;
                } else if (c != '*' || p + 1 == end || data[p + 1] == '/') {
                    break; // a carriage return or NUL, "*/", or a '*' at the window's end
                }
                ++p;
            }
            if (p == end || data[p] != '"' || p - value_start - 1 > MaxExpanded || p - value_start == 1) {
                leave();
                break;
            }
            last = p;
        } else {
            // Up to the terminator; the characters before it are checked as the value is stored.
            const u32 limit = end - p > MaxExpanded + 1 ? p + MaxExpanded + 1 : end;
            if (data[p] != '$')
                p = scan_plain_end(data, p, limit);
            if (p == limit || p == value_start || !(class_of(data[p]) & classValueEnd)) {
                leave();
                break;
            }
            last = p;
        }
        // The line of the value's last character; its column only matters to the buffers' path.
        _line = line;
        const u32 value_length = quoted ? last + 1 - value_start : last - value_start;
        const char* pooled;
        u32 hash;
        const Stored stored = store_scanned(parent, name, name_length, data + value_start, value_length, quoted,
                                            escaped, dollar, data + end, u32(i64(last) - anchor), pooled, hash);
        if (stored == Stored::failed)
            return false;
        if (stored == Stored::leave) {
            leave();
            break;
        }
        if (!place->last) {
            // What the next block of this depth may hold at this place.
            if (common && pooled)
                expect(place, data, end, lead, start, name_length, value_start, pooled, hash);
            ++place;
        }
        _state = 0;
        _name_length = 0;
        if (!quoted && data[last] == '}') {
            lead = NoLead;
            pos = last; // it closes the block next
            continue;
        }
        lead = last;
        pos = last + 1;
        if (!quoted && data[last] == '\n') {
            ++line;
            anchor = last;
        }
        if (!follow())
            return false;
        if (lead != NoLead && pos == lead + 1 && data[lead] == '\n')
            pos = skip_spaces(data, pos, end); // the next line's indentation
    }
    keep_place(depth, place);
    in.pos = pos;
    _line = line;
    _column = u32(i64(pos) - 1 - anchor);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// 6. Text reader: directives and defines
// ---------------------------------------------------------------------------------------------------------------

bool DataParser::CFGParser::directive(Input& in) {
    // The '#' was just read: take the rest of its line from the buffer.
    const u32 start = in.pos - 1;
    in.ensure(start, MaxDirective + 2);
    const u32 at = in.pos - 1; // the buffer may have moved
    char line[MaxDirective + 1];
    u32 n = 0;
    while (at + n < in.len && n < MaxDirective && in.data[at + n] != '\r' && in.data[at + n] != '\n') {
        line[n] = char(in.data[at + n]);
        ++n;
    }
    line[n] = 0;
    if (n == MaxDirective && at + n < in.len && in.data[at + n] != '\r' && in.data[at + n] != '\n') {
        report("%s(%u:%u): error: directive line longer than %u characters\n", _file, _line, _column, MaxDirective);
        return false;
    }
    u32 used = 0;
    if (std::strncmp(line, "#include", 8) == 0) {
        used = include(line);
    } else if (std::strncmp(line, "#define", 7) == 0) {
        used = define(line);
    }
    if (used == 0)
        return false;
    in.pos = at + used;
    return true;
}

u32 DataParser::CFGParser::define(const char* line) {
    // Name and value tokens; the value runs to the first blank outside parentheses.
    const char* p = line + 7;
    while (*p && is_blank(*p))
        ++p;
    const char* name = p;
    while (*p && !is_blank(*p))
        ++p;
    const u32 name_length = u32(p - name);
    if (name_length == 0) {
        report("%s(%u:%u): error: #define without a name\n", _file, _line, _column);
        return 0;
    }
    while (*p && is_blank(*p))
        ++p;
    const char* value = p;
    for (int depth = 0; *p && (depth > 0 || !is_blank(*p)); ++p) {
        if (*p == '(')
            ++depth;
        else if (*p == ')' && depth > 0)
            --depth;
    }
    const u32 value_length = u32(p - value);
    const u32 used = u32(p - line) + (*p ? 1 : 0);

    char define_name[MaxDirective + 1];
    std::memcpy(define_name, name, name_length);
    define_name[name_length] = 0;
    char written[MaxDirective + 1];
    std::memcpy(written, value, value_length);
    written[value_length] = 0;
    char text[MaxExpanded + 1];
    std::memcpy(text, written, value_length + 1);
    // Errors in a define are reported but do not fail the document.
    u32 steps = 0;
    _define_errors = true;
    expand_define(text, MaxDefineSteps, steps);
    _define_errors = false;

    const u32 hash = StringUtil::hash(define_name);
    u32 at = 0;
    while (at < _defines.count() && _defines[at].hash < hash)
        ++at;
    const char* stored = _pool.store(text);
    if (!stored) {
        report("internal error\n");
        return 0;
    }
    if (at < _defines.count() && _defines[at].hash == hash) {
        Log::warning(TextChannel, "%s(%u:%u): warning: %s redifinition\n", _file, _line, _column, define_name);
        _defines[at].value = stored;
        return used;
    }
    const char* stored_name = _pool.store(define_name);
    const Define entry{hash, stored};
    if (!stored_name || _define_names.push_back(stored_name) == Array<const char*>::npos ||
        _defines.insert_raw(at, 1, &entry) == Array<Define>::npos) {
        report("internal error\n");
        return 0;
    }
    _tree->add_macro(define_name, written);
    return used;
}

// Expands the references of a define value in place. Errors are reported but do not stop the parse;
// the text then keeps what was expanded so far.
bool DataParser::CFGParser::expand_define(char* text, u32 steps_left, u32& steps) {
    for (;;) {
        char* dollar = std::strchr(text, '$');
        if (!dollar || dollar[1] != '(')
            return true;
        if (++steps > steps_left) {
            report("%s(%u:%u): error: define reference %s does not resolve within %u steps\n", _file, _line, _column,
                   text, steps_left);
            return false;
        }
        char* close = dollar + 2;
        for (int depth = 1; *close; ++close) {
            if (*close == '(')
                ++depth;
            else if (*close == ')' && --depth == 0)
                break;
        }
        if (!*close) {
            report("%s(%u:%u): error: incorrect define reference %s\n", _file, _line, _column, text);
            return false;
        }
        close[1] = 0;
        // References nested inside this one first.
        for (char* inner = std::strstr(dollar + 2, "$("); inner; inner = std::strstr(inner + 1, "$(")) {
            char piece[MaxExpanded + 1];
            const char* inner_close = inner + 2;
            for (int depth = 1; *inner_close; ++inner_close) {
                if (*inner_close == '(')
                    ++depth;
                else if (*inner_close == ')' && --depth == 0)
                    break;
            }
            if (!*inner_close || inner_close >= close)
                break;
            const u32 len = u32(inner_close - inner + 1);
            std::memcpy(piece, inner, len);
            piece[len] = 0;
            if (!expand_define(piece, steps_left, steps))
                return false;
            const u32 tail = u32(std::strlen(inner_close + 1));
            const u32 head = u32(inner - text);
            const u32 plen = u32(std::strlen(piece));
            if (head + plen + tail > MaxExpanded) {
                report("%s(%u:%u): error: value longer than %u characters\n", _file, _line, _column, MaxExpanded);
                return false;
            }
            std::memmove(inner + plen, inner_close + 1, tail + 1);
            std::memcpy(inner, piece, plen);
            close = text + std::strlen(text) - 1;
            inner += plen ? plen - 1 : 0;
        }
        char replacement[MaxExpanded + 1];
        const char* body = dollar + 2;
        if (std::strncmp(body, "eval", 4) == 0 && (is_blank(body[4]) || body[4] == ')')) {
            const u32 n = u32(close - (body + 4));
            char expression[MaxExpanded + 1];
            std::memcpy(expression, body + 4, n);
            expression[n] = 0;
            ExpressionEvaluator evaluator;
            for (const char* name : _define_names) {
                const Define* d = find_define(StringUtil::hash(name));
                if (d) {
                    const f64 v = StringUtil::parse_float(d->value);
                    evaluator.set_variable(name, StringUtil::to_f32(v));
                }
            }
            f32 result = 0;
            bool blank = true;
            for (const char* q = expression; *q; ++q)
                blank = blank && is_blank(*q);
            if (blank || !evaluator.evaluate(expression, &result)) {
                report("%s(%u:%u): error: cannot evaluate expression\n", _file, _line, _column);
                char description[2048];
                if (evaluator.error_text(description, sizeof(description)))
                    Log::error(TextChannel, "%s\n", description);
                return false;
            }
            StringUtil::format(replacement, sizeof(replacement), "%f", f64(result));
        } else {
            const char* end = std::strchr(body, ')');
            if (!end) {
                report("%s(%u:%u): error: unclosed define reference %s\n", _file, _line, _column, text);
                return false;
            }
            char name[MaxExpanded + 1];
            const u32 n = u32(end - body);
            std::memcpy(name, body, n);
            name[n] = 0;
            const Define* d = find_define(StringUtil::hash(name));
            if (!d) {
                report("%s(%u:%u): error: unknown identifier %s\n", _file, _line, _column, name);
                return false;
            }
            StringUtil::format(replacement, sizeof(replacement), "%s", d->value);
        }
        const u32 head = u32(dollar - text);
        const u32 len = u32(std::strlen(replacement));
        if (head + len > MaxExpanded) {
            report("%s(%u:%u): error: value longer than %u characters\n", _file, _line, _column, MaxExpanded);
            return false;
        }
        std::memcpy(dollar, replacement, len + 1);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// 7. Text reader: includes
// ---------------------------------------------------------------------------------------------------------------

u32 DataParser::CFGParser::include(const char* line) {
    const char* p = line + 8;
    while (*p && is_blank(*p))
        ++p;
    char closing;
    if (*p == '<')
        closing = '>';
    else if (*p == '"')
        closing = '"';
    else
        return 0;
    const char* name_start = ++p;
    const char* end = std::strchr(name_start, closing);
    if (!end)
        return 0;
    const u32 used = u32(end - line) + 1;
    char name[MaxDirective + 1];
    const u32 n = u32(end - name_start);
    std::memcpy(name, name_start, n);
    name[n] = 0;

    const bool absolute = StringUtil::is_absolute_path(name);
    if (!absolute && !StringUtil::path_stays_inside(name)) {
        report("%s(%u:%u): error: include path %s leaves its directory\n", _file, _line, _column, name);
        return 0;
    }
    if (_open_files.count() > DataParser::MaxIncludeDepth) {
        report("%s(%u:%u): error: includes nested deeper than %u levels at %s\n", _file, _line, _column,
               DataParser::MaxIncludeDepth, name);
        return 0;
    }
    DataFileSource* files =
        DataFileSource::Instance(use_archive ? DataFileSource::ArchiveSlot : DataFileSource::DiskSlot);
    char path[MaxIncludePath + 1];
    if (files->exists(name)) {
        StringUtil::format(path, sizeof(path), "%s", name);
    } else {
        bool found = false;
        if (!absolute) {
            const int length = StringUtil::format(path, sizeof(path), "%s%s", _base, name);
            found = length >= 0 && u32(length) < sizeof(path) - 1 && files->exists(path);
        }
        if (!found) {
            report("%s(%u:%u): error: can`t find include file %s\n", _file, _line, _column, name);
            return 0;
        }
    }
    char wanted[MaxIncludePath + 1];
    normal_path(path, wanted, sizeof(wanted));
    for (const char* open : _open_files) {
        char known[MaxIncludePath + 1];
        normal_path(open, known, sizeof(known));
        if (StringUtil::path_equal(known, wanted)) {
            report("%s(%u:%u): error: recursive include of %s\n", _file, _line, _column, name);
            return 0;
        }
    }
    InStream* stream = files->open(path);
    if (!stream) {
        report("%s(%u:%u): error: can`t open include file %s\n", _file, _line, _column, name);
        return 0;
    }

    Saved saved;
    saved.file = _file;
    saved.base = _base;
    saved.line = _line;
    saved.column = _column;
    saved.state = _state;
    std::memcpy(saved.name, _name, sizeof(saved.name));
    saved.name_length = _name_length;
    saved.value_length = _value_length;
    saved.depth = _depth;
    saved.again = _again;

    const bool ok = read_file(stream, path);
    const u32 failed_line = _line, failed_column = _column;
    const char* failed_file = _file;

    _file = saved.file;
    _base = saved.base;
    _line = saved.line;
    _column = saved.column;
    _state = saved.state;
    std::memcpy(_name, saved.name, sizeof(saved.name));
    _name_length = saved.name_length;
    _value_length = saved.value_length;
    _depth = saved.depth;
    _again = saved.again;
    files->close(stream);
    if (!ok) {
        report("%s(%u:%u): error: can`t parse include file %s\n", failed_file, failed_line, failed_column, name);
        return 0;
    }
    return used;
}
