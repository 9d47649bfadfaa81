// The configuration parser and its text reader.
//
// Sections:
//   1. DataParser: format detection and dispatch
//   2. Text reader: input buffer and error reporting
//   3. Text reader: lexical layer (comments, directives, lines and columns)
//   4. Text reader: statements and values
//   5. Text reader: storing a value (macro and expression expansion, typing)
//   6. Text reader: defines
//   7. Text reader: includes
#include "Core/da_Parser.h"

#include "Core/Array.h"
#include "Core/Debug.h"
#include "Core/Log.h"
#include "Core/MemoryManager.h"
#include "Core/StringUtil.h"
#include "Core/da_FileSource.h"
#include "Core/da_Pool.h"
#include "Core/da_Tree.h"
#include "Core/io_Stream.h"
#include "Core/script_ExpressionEvaluator.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>

namespace {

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

// A relative path climbs out of the directory it is resolved against when a ".." segment goes above
// its start.
bool climbs_out(const char* path) {
    int depth = 0;
    const char* p = path;
    while (*p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        const size_t n = size_t(end - p);
        if (n == 2 && p[0] == '.' && p[1] == '.') {
            if (--depth < 0)
                return true;
        } else if (n > 0 && !(n == 1 && p[0] == '.')) {
            ++depth;
        }
        p = *end ? end + 1 : end;
    }
    return false;
}

// A finite number beyond the range of f32 does not fit.
bool fits_f32(f64 v) {
    return !std::isfinite(v) || std::fabs(v) <= f64(FLT_MAX);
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

    // The bytes of one file, read through the stream in chunks.
    struct Input {
        InStream* stream = nullptr;
        u8* data = nullptr;
        u32 pos = 0;
        u32 len = 0;

        bool open(InStream* s) {
            stream = s;
            data = static_cast<u8*>(MemoryManager::tmp_allocator()->alloc(ChunkSize));
            return data != nullptr;
        }
        ~Input() {
            if (data)
                MemoryManager::tmp_allocator()->free(data);
        }
        // Keeps bytes from keep on and reads more behind them.
        void refill(u32 keep) {
            const u32 kept = len - keep;
            if (keep && kept)
                std::memmove(data, data + keep, kept);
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
    void report(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    void report_at(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    bool statement(int c);
    bool value_char(int c);
    bool close_block();
    bool store_value();
    bool add_typed(char letter, const char* text, bool wide);
    bool add_untyped(const char* text, bool wide);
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
    char _value[MaxValue + 1] = {};
    u32 _value_length = 0;
    i32 _depth = 0;
    Array<Define> _defines;
    Array<const char*> _define_names;
    DataPool _pool{512, 256};
    Array<const char*> _open_files;
    const char* _source_text = nullptr;
    bool _define_errors = false;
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
    _failed = false;
    if (tree->root() < 0 || _nodes.push_back(tree->root()) == Array<i32>::npos) {
        report("internal error\n");
        return false;
    }
    const bool ok = read_file(stream, name);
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
    for (int c; ok && (c = in.get()) >= 0;) {
        if (block_comment) {
            if (c == '*' && in.peek() == '/') {
                in.get();
                block_comment = false;
                continue;
            }
            ++_column;
            if (c == '\n') {
                ++_line;
                _column = 0;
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
    _nodes.erase(_nodes.last());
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
        return c == '"' && !(n >= 3 && _value[n - 1] == '\\') ? complete() : true;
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
    u32 lo = 0, hi = _defines.count();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        const u32 h = _defines[mid].hash;
        if (h == hash)
            return &_defines[mid];
        if (h < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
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
            fits = put("\r\n", 2);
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
    if (n >= 4 && v[0] == '[' && v[1] == '[' && v[n - 2] == ']' && v[n - 1] == ']') {
        v += 2;
        n -= 4;
        v[n] = 0;
        wide = true;
    } else if (n >= 3 && v[0] == '"' && v[n - 1] == '"') {
        ++v;
        n -= 2;
        v[n] = 0;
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
    return add_untyped(text, wide);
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
            report("%s(%u): error: invalid boolean value specification (\"%s\")\n", _file, _line, text);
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
        if (!fits_f32(number)) {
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
        a->_value.number = f32(number);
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

bool DataParser::CFGParser::add_untyped(const char* text, bool wide) {
    DataTree::Attribute* a = _tree->add_attribute(u32(*_nodes.last()), _name, _source_text);
    if (!a) {
        report("internal error\n");
        return false;
    }
    a->_value.all = 0;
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
        return true;
    }
    i32 integer = 0;
    switch (parse_integer(text, integer)) {
    case Integer::yes:
        a->_type = DataTree::typeNumber;
        a->_value.number = f32(integer);
        return true;
    case Integer::overflow:
        report("%s(%u): error: number out of range (\"%s\")\n", _file, _line, text);
        return false;
    case Integer::no:
        break;
    }
    if (is_decimal(text)) {
        const f64 number = StringUtil::parse_float(text);
        if (!fits_f32(number)) {
            report("%s(%u): error: number out of range (\"%s\")\n", _file, _line, text);
            return false;
        }
        a->_type = DataTree::typeNumber;
        a->_value.number = f32(number);
        return true;
    }
    f32 rgba[4];
    if (text[0] == '#' && StringUtil::parse_color(text, rgba)) {
        a->_type = DataTree::typeColor;
        a->_value.word = color_word(rgba);
        return true;
    }
    char unescaped[MaxExpanded + 2];
    unescape_value(text, sizeof(unescaped), unescaped);
    a->_type = DataTree::typeString;
    a->_value.text = _tree->store_string(unescaped);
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
                    evaluator.set_variable(name, fits_f32(v) ? f32(v) : v > 0 ? HUGE_VALF : -HUGE_VALF);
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
    if (!absolute && climbs_out(name)) {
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
