// DataParser's XML reader: a small subset of XML (elements, attributes, comments; no text content,
// entities or other markup) read line by line by a character state machine. Elements become nodes and
// attributes typed attributes; the tree keeps what was added before an error.
//
// The document is read a chunk at a time into memory and cut into lines there. Whole tags of the common
// forms ("<name", attributes name="value", ">", "/>", "</name>", whitespace and line ends between them)
// are taken at once, their names copied and hashed once per document and their values typed as they are
// read; where the bytes are those met at the same place last time (an opening tag at its depth, an
// attribute's name in its element's tag) they are taken as what they were. Anything else (comments,
// tokens broken across lines, overlong lines, every error) goes through the state machine a character
// at a time, which gives the same tree, messages, positions and stream position.
//
// Sections: character classes and scanning helpers; the reader; lines and chunks; whole tags at once; the
// character state machine; entry point.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_ReaderSupport.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"

#include <cstdarg>
#include <cstring>
#include <emmintrin.h>

namespace {
// ---- character classes and scanning helpers ----

const char* const XmlChannel = "DataParser::XMLParser";
constexpr u32 MaxLine = 2047;
constexpr u32 MaxText = 63;
// Readable bytes behind the document's end, so that words and blocks may be read past any position.
constexpr u32 Padding = 64;
// A chunk holds at least a whole line, its line end and the byte after it.
constexpr u32 MinChunk = MaxLine + 64;

enum : u8 {
    classLetter = 1,
    className = 2,         // letters, digits, '-', ':' and '_'
    classWhite = 4,        // tab, line feed, space
    classSpace = 8,        // tab, space
    classLineEnd = 16,     // line feed, carriage return
    classNumberStart = 32, // digits, '+', '-', '.'
};

constexpr u8 char_class(int c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    u8 k = 0;
    if (letter)
        k |= classLetter;
    if (letter || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_')
        k |= className;
    if (c == '\t' || c == '\n' || c == ' ')
        k |= classWhite;
    if (c == '\t' || c == ' ')
        k |= classSpace;
    if (c == '\n' || c == '\r')
        k |= classLineEnd;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
        k |= classNumberStart;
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

inline bool is_letter(char c) {
    return Classes.of[u8(c)] & classLetter;
}
inline bool is_name_char(char c) {
    return Classes.of[u8(c)] & className;
}
inline bool is_white(char c) {
    return Classes.of[u8(c)] & classWhite;
}

// Whether a comment marker ("<!--" or "-->") starts at p.
inline bool opens_comment(const char* p) {
    return p[0] == '<' && p[1] == '!' && p[2] == '-' && p[3] == '-';
}
inline bool closes_comment(const char* p) {
    return p[0] == '-' && p[1] == '-' && p[2] == '>';
}

inline __m128i bytes_at(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The bytes of v from lo to hi (hi - lo below 128), as a byte compare's result.
inline __m128i bytes_within(__m128i v, u8 lo, u8 hi) {
    return _mm_cmplt_epi8(_mm_sub_epi8(v, _mm_set1_epi8(char(lo + 0x80))), _mm_set1_epi8(char(hi - lo + 1 - 0x80)));
}

// The bits of the bytes of the block at p that are no name characters.
inline u32 name_stops(const char* p) {
    const __m128i v = bytes_at(p);
    const __m128i name = _mm_or_si128(
        _mm_or_si128(bytes_within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'), bytes_within(v, '0', ':')),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))));
    return ~u32(_mm_movemask_epi8(name)) & 0xFFFFu;
}

// The end of a run of name characters from p (a letter), or null when it is longer than MaxText or a
// "-->" starts within it (which needs "--" at its end and a '>' behind it). Sixteen bytes are read
// from p on at a time.
inline const char* name_end(const char* p) {
    const char* q = p;
    u32 stops;
    while (!(stops = name_stops(q)))
        if ((q += 16) - p > MaxText)
            return nullptr;
    q += __builtin_ctz(stops);
    if (u32(q - p) > MaxText || (*q == '>' && q[-1] == '-' && q[-2] == '-'))
        return nullptr;
    return q;
}

// The end of an attribute value from p (behind its opening quote): its closing quote, or null when the
// value runs into a line end or a terminator, is longer than MaxText characters, or may hold a comment
// marker (either marker holds "--").
inline const char* value_end(const char* p) {
    const char* q = p;
    u32 dash_before = 0;
    for (;;) {
        const __m128i v = bytes_at(q);
        const u32 stops = u32(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_setzero_si128())),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))))));
        const u32 dashes = u32(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('-'))));
        const u32 within = stops ? (1u << __builtin_ctz(stops)) - 1 : 0xFFFFu;
        // The second dash of each pair, the first one possibly in the block before.
        if (dashes & ((dashes << 1) | dash_before) & within)
            return nullptr;
        if (stops) {
            q += __builtin_ctz(stops);
            return *q == '"' && u32(q - p) <= MaxText ? q : nullptr;
        }
        dash_before = dashes >> 15;
        if ((q += 16) - p > MaxText)
            return nullptr;
    }
}

inline const char* skip_white(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

bool equal_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        if (x != *b)
            return false;
    }
    return *a == 0 && *b == 0;
}

struct Text {
    char text[MaxText + 1] = {};
    u32 length = 0;
    void reset() {
        length = 0;
        text[0] = 0;
    }
    bool append(char c) {
        if (length >= MaxText)
            return false;
        text[length++] = c;
        text[length] = 0;
        return true;
    }
};

// The first line feed or carriage return from pos on before limit, else limit.
u32 line_end(const u8* data, u32 pos, u32 limit) {
    for (; pos + 16 <= limit; pos += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const u32 ends = u32(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
        if (ends)
            return pos + u32(__builtin_ctz(ends));
    }
    while (pos < limit && data[pos] != '\n' && data[pos] != '\r')
        ++pos;
    return pos;
}

} // namespace

// ---- the reader ----

class DataParser::XMLParser {
public:
    static constexpr u32 MaxDepth = 256;

    explicit XMLParser(FixedString<256>* error) : _error(error) {}

    static void* operator new(size_t size) { return MemoryManager::alloc(u32(size)); }
    static void operator delete(void* block) { MemoryManager::free(block); }

    bool parse(InStream* stream, const char* name, DataTree* tree);

private:
    // What an opening tag was followed by.
    enum Kind : u8 { kindContent, kindAttributes, kindEmpty };
    // What followed a place the last time: the bytes from it up to a value's opening quote (an
    // attribute's name), or through an opening tag's name and what ends it.
    struct Expected {
        u8 text[32];
        u32 length; // 0 while nothing is expected
        u32 mask;   // the bits of the first length bytes in a byte compare's result
        const char* pooled;
        u32 hash;
        u32 name_length;
        Kind kind;

        // Whether the 32 bytes from p begin with the text.
        [[gnu::always_inline]] bool matches(const char* p) const {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            const u32 equal =
                u32(_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text))))) |
                u32(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16)))))
                    << 16;
            return length && (equal & mask) == mask;
        }
        // Expects the n bytes from p (at most 32; more are not kept).
        void expect(const char* p, u32 n, const char* pooled_, u32 hash_, Kind kind_, u32 name_length_) {
            if (n > sizeof(text)) {
                length = 0;
                return;
            }
            std::memcpy(text, p, sizeof(text));
            length = n;
            mask = n >= 32 ? ~0u : (1u << n) - 1;
            pooled = pooled_;
            hash = hash_;
            kind = kind_;
            name_length = name_length_;
        }
    };
    static constexpr u32 ExpectedDepths = 16;
    static constexpr u32 ShapeAttributes = 16;
    static constexpr u32 Shapes = 16;
    // The attributes expected in the tags of one element name.
    struct Shape {
        const char* element;
        Expected attributes[ShapeAttributes];
    };
    // An open element and the length of its name.
    struct Open {
        DataTree::Node* node;
        u32 length;
    };

    bool parse_lines();
    void refill(u32 keep);
    void start_line(u32 pos);
    u32 next_line(u32 end) const;
    bool scan_line(const char* line, const char* p);
    const char* skip_space(const char* p);
    const char* run(const char* p);
    const char* open_tag(const char* p, bool& in_tag, Expected* e);
    const char* close_tag(const char* p);
    const char* attribute_name(const char* p, const char*& pooled, u32& hash);
    Shape* shape_of(const char* pooled);
    bool add_attribute(const char* pooled, u32 hash, const char* value, u32 length);
    bool push(const char* pooled, u32 length);
    bool step(char c);
    bool store_attribute();
    bool open_element();
    bool close_element();
    bool report(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    bool unexpected(char c) { return report("%s:%i  unexpected character '%c'\n", _name, _line, c); }
    bool too_long() { return report("%s:%i  name or value longer than %u characters\n", _name, _line, MaxText); }
    i32 current() const { return _stack[_depth - 1].node->id(); }
    const u8* readable_end() const { return reinterpret_cast<const u8*>(_data + _size + Padding); }

    FixedString<256>* _error;
    i32 _line = 0;
    const char* _name = "";
    i32 _state = 0;
    Text _element, _attr_name, _attr_value;
    bool _attribute_list = false;
    bool _opening = true;
    bool _in_comment = false;
    DataTree* _tree = nullptr;
    // The open elements, the root at the bottom.
    Open _stack[MaxDepth] = {};
    u32 _depth = 0;
    // A chunk of the document in memory (the bytes up to _size), followed by Padding zero bytes; the
    // lines read so far end at _pos. The current line starts at _line_start and ends at _cut at the
    // latest (MaxLine characters on, or the chunk's end).
    char* _data = nullptr;
    u32 _size = 0;
    u32 _pos = 0;
    InStream* _stream = nullptr;
    u32 _chunk = 0;
    bool _more = false; // the stream holds bytes behind the buffer's
    u32 _line_start = 0;
    u32 _cut = 0;
    char _held = 0;
    dataread::NameCache _names;
    // By depth, the opening tag expected there; by element name, the attributes expected.
    Expected _opens[ExpectedDepths] = {};
    Shape _shapes[Shapes] = {};
};

// ---- lines and chunks ----

bool DataParser::XMLParser::report(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, sizeof(text), format, args);
    va_end(args);
    _error->assign(text);
    Log::error(XmlChannel, "%s", text);
    return false;
}

// A line starts at pos: the line count moves on. Where the line is cut after MaxLine characters,
// the byte there is held and replaced by a terminator while the line is read, so that nothing reads
// across the cut.
inline void DataParser::XMLParser::start_line(u32 pos) {
    if (_cut < _size)
        _data[_cut] = _held;
    ++_line;
    _line_start = pos;
    _cut = _size - pos > MaxLine ? pos + MaxLine : _size;
    if (_cut < _size) {
        _held = _data[_cut];
        _data[_cut] = 0;
    }
}

// Where the next line starts after the current one, which ends at end: behind its line end ("\r\n"
// counts as one), or at end itself when the line ends there without one (MaxLine characters or the
// document's end).
inline u32 DataParser::XMLParser::next_line(u32 end) const {
    if (end == _size || end - _line_start == MaxLine)
        return end;
    return end + (_data[end] == '\r' && end + 1 < _size && _data[end + 1] == '\n' ? 2 : 1);
}

bool DataParser::XMLParser::parse(InStream* stream, const char* name, DataTree* tree) {
    _name = name ? name : "";
    Allocator* tmp = MemoryManager::tmp_allocator();
    _chunk = DataParser::_xml_chunk_size > MinChunk ? DataParser::_xml_chunk_size : MinChunk;
    _data = static_cast<char*>(tmp->alloc(_chunk + Padding));
    if (!_data) {
        report("out of memory for the XML reader\n");
        return false;
    }
    _stream = stream;
    _size = 0;
    _more = true;
    _cut = 0;
    refill(0);
    _tree = tree;
    const bool ok = parse_lines();
    // The stream stays behind the last line read.
    if (_pos < _size)
        stream->back(_size - _pos);
    tmp->free(_data);
    _data = nullptr;
    return ok;
}

// Keeps the bytes from keep on at the start of the buffer and reads the stream behind them.
void DataParser::XMLParser::refill(u32 keep) {
    if (_cut < _size)
        _data[_cut] = _held;
    const u32 kept = _size - keep;
    std::memmove(_data, _data + keep, kept);
    const u32 got = _stream->read(_chunk - kept, _data + kept);
    _size = kept + got;
    // A stream that gives nothing more ends the document there.
    _more = got > 0 && _stream->remaining() > 0;
    std::memset(_data + _size, 0, Padding);
}

// The first line is the declaration; each further line is read by run, across lines while it can,
// and the rest of a line by scan_line, with the line terminated in place. The document is read a
// chunk at a time; a line is read once it lies in the buffer whole (with the byte after a carriage
// return that ends it), and the lines before it make room for the next chunk.
bool DataParser::XMLParser::parse_lines() {
    _line = 0;
    _pos = 0;
    _cut = _size;
    bool declared = false;
    if (_size > 0) {
        start_line(0);
        const u32 end = line_end(reinterpret_cast<const u8*>(_data), 0, _cut);
        _pos = next_line(end);
        const char held = _data[end];
        _data[end] = 0;
        const char* close = std::strstr(_data, "?>");
        const char* version = std::strstr(_data, "version=\"1.0\" ");
        declared = close && std::strncmp(_data, "<?xml ", 6) == 0 && version && version < close;
        _data[end] = held;
    }
    if (!declared) {
        report("\"%s\" is not a valid XML file, aborting parsing\n", _name);
        return false;
    }
    _tree->clear();
    _tree->create_root();
    _names.reset();
    for (Expected& e : _opens)
        e.length = 0;
    for (Shape& shape : _shapes)
        shape.element = nullptr;
    _stack[0] = Open{_tree->node(u32(_tree->root())), 1};
    if (!_stack[0].node)
        return report("internal error\n");
    _depth = 1;
    _state = 0;
    _opening = true;
    _attribute_list = false;
    _in_comment = false;
    // Where reading goes on in the open line, or null before a line is started.
    const char* p = nullptr;
    for (;;) {
        if (!p) {
            if (_pos >= _size && _more) {
                refill(_pos);
                _pos = 0;
            }
            if (_pos >= _size)
                return true;
            start_line(_pos);
            p = _data + _pos;
        }
        if (!_in_comment && (_state == 0 || _state == 3))
            p = run(p);
        const u32 at = u32(p - _data);
        const u32 end = line_end(reinterpret_cast<const u8*>(_data), at, _cut);
        if (_more && ((end == _size && end - _line_start < MaxLine) || (end + 1 == _size && _data[end] == '\r'))) {
            // The line goes on in the next chunk.
            const u32 keep = _line_start;
            refill(keep);
            p -= keep;
            _line_start -= keep;
            _cut = _size - _line_start > MaxLine ? _line_start + MaxLine : _size;
            if (_cut < _size) {
                _held = _data[_cut];
                _data[_cut] = 0;
            }
            continue;
        }
        _pos = next_line(end);
        if (at < end) {
            const char held = _data[end];
            _data[end] = 0;
            const bool ok = scan_line(_data + _line_start, p);
            _data[end] = held;
            if (!ok)
                return false;
        }
        p = nullptr;
    }
}

// The rest of the line from p. Comment markers are recognised everywhere; every other character
// outside a comment goes to the state machine, or many of them at once to run.
bool DataParser::XMLParser::scan_line(const char* line, const char* p) {
    for (;;) {
        if (!_in_comment && (_state == 0 || _state == 3))
            p = run(p);
        const char c = *p;
        if (!c)
            return true;
        const i32 column = i32(p - line) + 1;
        if (c == '<' && opens_comment(p)) {
            _in_comment = true;
            p += 4;
        } else if (c == '-' && closes_comment(p)) {
            if (!_in_comment)
                return report("%s:%i,%i closing comment without opening one, parsing aborted\n", _name, _line, column);
            _in_comment = false;
            p += 3;
        } else if (_in_comment) {
            // Up to the next character that may start a marker.
            for (++p; *p && *p != '<' && *p != '-'; ++p) {
            }
        } else {
            if (!step(c))
                return report("%s:%i,%i  parsing aborted\n", _name, _line, column);
            ++p;
        }
    }
}

// Whitespace and line ends from p, which are nothing between tags and between attributes; the lines
// passed are counted.
[[gnu::always_inline]] inline const char* DataParser::XMLParser::skip_space(const char* p) {
    for (;; ++p) {
        const u8 k = Classes.of[u8(*p)];
        if (!(k & (classSpace | classLineEnd)))
            return p;
        if (k & classLineEnd) {
            const u32 end = u32(p - _data);
            // Whether a line feed follows shows in the next chunk.
            if (_more && end + 1 >= _size)
                return p;
            start_line(next_line(end));
            p = _data + _line_start - 1;
        }
    }
}

// ---- whole tags at once ----

// From p in state 0 or 3, outside a comment: takes whitespace, whole tags of the common forms and the
// attributes of an open tag as the state machine would, and returns where it stopped, the state set
// as the state machine would have it there. It stops before anything else.
//
// What follows a place is expected to be what followed it the last time: the bytes of an opening tag
// at each depth, and those from the end of each attribute of an element (or of its name) to the next
// value's opening quote. Bytes that match are taken as the names they were, unread.
const char* DataParser::XMLParser::run(const char* p) {
    bool in_tag = _state == 3;
    // The expected attributes of the open tag (none when it was opened elsewhere), and the index of
    // the next attribute.
    Shape* shape = nullptr;
    u32 index = 0;
    for (;;) {
        if (!in_tag) {
            p = skip_space(p);
            if (*p != '<')
                return p;
            if (p[1] == '/') {
                const char* q = close_tag(p);
                if (q == p)
                    return p;
                p = q;
                continue;
            }
            Expected* e = _depth < ExpectedDepths ? &_opens[_depth] : nullptr;
            const char* q;
            if (e && e->matches(p)) {
                if (!push(e->pooled, e->name_length))
                    return p;
                q = p + e->length;
                in_tag = e->kind == kindAttributes;
                if (e->kind == kindEmpty)
                    --_depth;
            } else {
                q = open_tag(p, in_tag, e);
                if (q == p)
                    return p;
            }
            p = q;
            if (!in_tag)
                continue;
            _state = 3;
            _attribute_list = true;
            shape = shape_of(_stack[_depth - 1].node->name());
            index = 0;
            continue;
        }
        // The attribute list of an open tag, from just behind the tag's name or the last value.
        Expected* e = shape ? &shape->attributes[index] : nullptr;
        if (++index == ShapeAttributes)
            shape = nullptr;
        const char* at = p;
        const char* value;
        const char* pooled;
        u32 hash;
        if (e && e->matches(p)) {
            value = p + e->length;
            pooled = e->pooled;
            hash = e->hash;
        } else {
            const i32 line = _line;
            const char* from = p;
            p = skip_space(p);
            at = p;
            if (!is_letter(*p)) {
                if (*p == '/' && p[1] == '>' && _depth > 1) {
                    --_depth;
                    p += 2;
                } else if (*p == '>') {
                    ++p;
                } else {
                    return p;
                }
                in_tag = false;
                _state = 0;
                _attribute_list = false;
                continue;
            }
            value = attribute_name(p, pooled, hash);
            if (!value)
                return p;
            if (e && line == _line)
                e->expect(from, u32(value - from), pooled, hash, kindContent, 0);
        }
        const char* end = value_end(value);
        if (!end || !add_attribute(pooled, hash, value, u32(end - value)))
            return at;
        p = end + 1;
    }
}

// A child of the current element with the name (a copy in the tree), made the current element.
[[gnu::always_inline]] inline bool DataParser::XMLParser::push(const char* pooled, u32 length) {
    if (_depth >= MaxDepth)
        return false;
    const i32 id = _tree->append_node(u32(current()), pooled);
    if (id < 0)
        return false;
    _stack[_depth++] = Open{_tree->_nodes[u32(id)], length};
    return true;
}

// "<name" followed by whitespace (the attribute list follows: in_tag), ">" or "/>", at p; what it was
// is expected at its place next time.
[[gnu::always_inline]] inline const char* DataParser::XMLParser::open_tag(const char* p, bool& in_tag, Expected* e) {
    const char* name = p + 1;
    in_tag = false;
    if (!is_letter(*name))
        return p;
    const char* q = name_end(name);
    if (!q)
        return p;
    const char c = *q;
    const bool white = c == ' ' || c == '\t';
    const bool empty = c == '/' && q[1] == '>';
    const char* pooled;
    u32 hash;
    const u32 length = u32(q - name);
    if ((!white && !empty && c != '>') ||
        !_names.intern(_tree->_strings, reinterpret_cast<const u8*>(name), length, readable_end(), pooled, hash) ||
        !push(pooled, length))
        return p;
    const char* end = q + (empty ? 2 : 1);
    if (e)
        e->expect(p, u32(end - p), pooled, hash, white ? kindAttributes : empty ? kindEmpty : kindContent, length);
    in_tag = white;
    if (empty)
        --_depth;
    return end;
}

// "</name>" closing the current element, at p.
[[gnu::always_inline]] inline const char* DataParser::XMLParser::close_tag(const char* p) {
    if (_depth <= 1)
        return p;
    const Open& open = _stack[_depth - 1];
    const char* name = p + 2;
    const char* text = open.node->name();
    const u32 n = open.length;
    // Pooled texts may be read in whole words up to their terminator.
    for (u32 i = 0; i < n; i += 8) {
        u64 a, b;
        std::memcpy(&a, name + i, 8);
        std::memcpy(&b, text + i, 8);
        const u64 mask = n - i >= 8 ? ~0ull : (u64(1) << (8 * (n - i))) - 1;
        if ((a ^ b) & mask)
            return p;
    }
    // The name's own end is the '>'; a name ending in "--" would make "-->" of it.
    if (name[n] != '>' || (n >= 2 && name[n - 1] == '-' && name[n - 2] == '-'))
        return p;
    --_depth;
    return name + n + 1;
}

// The name of an attribute at p (a letter) with whitespace around its '=': the position behind the
// value's opening quote, and the name's copy and hash; null when the attribute does not take this form.
[[gnu::always_inline]] inline const char* DataParser::XMLParser::attribute_name(const char* p, const char*& pooled,
                                                                                u32& hash) {
    const char* q = name_end(p);
    if (!q)
        return nullptr;
    const u32 length = u32(q - p);
    q = skip_white(q);
    if (*q != '=')
        return nullptr;
    q = skip_white(q + 1);
    if (*q != '"')
        return nullptr;
    if (!_names.intern(_tree->_strings, reinterpret_cast<const u8*>(p), length, readable_end(), pooled, hash))
        return nullptr;
    return q + 1;
}

// The expected attributes of the elements of the name (a copy in the tree), the slot's expectations
// dropped when it held another name.
[[gnu::always_inline]] inline DataParser::XMLParser::Shape* DataParser::XMLParser::shape_of(const char* pooled) {
    Shape& s = _shapes[(uintptr_t(pooled) >> 3) % Shapes];
    if (s.element != pooled) {
        s.element = pooled;
        for (Expected& e : s.attributes)
            e.length = 0;
    }
    return &s;
}

// An attribute of the current element, typed by its value text as store_attribute types it.
[[gnu::always_inline]] inline bool DataParser::XMLParser::add_attribute(const char* pooled, u32 hash, const char* value,
                                                                        u32 length) {
    const u8* readable_end = this->readable_end();
    i32 type = DataTree::typeString;
    DataTree::Attribute::Value v;
    v.all = 0;
    // Only a sign, a digit or a dot can begin a number (an empty value is followed by its quote).
    if (Classes.of[u8(*value)] & classNumberStart) {
        const bool negative = *value == '-';
        const u32 sign = negative || *value == '+' ? 1 : 0;
        const char* digits = value + sign;
        const u32 m = length - sign;
        if (m - 1 < 8) {
            // Up to eight digits with at most one dot, told apart at once; below 10^8, so in range.
            u64 word;
            std::memcpy(&word, digits, 8);
            u32 whole = 0, dot_at = 0;
            const u32 form = dataread::short_number(word, m, whole, dot_at);
            if (form) {
                const f64 magnitude = dataread::short_decimal_value(whole, form == 2 ? m - dot_at - 1 : 0, false);
                type = DataTree::typeNumber;
                v.number = f32(negative ? -magnitude : magnitude);
            }
        } else if (m) {
            u32 dots = 0, others = 0;
            StringUtil::Mantissa mantissa(10, StringUtil::Mantissa::DecimalLimit);
            for (u32 i = 0; i < m && !others; ++i) {
                if (digits[i] >= '0' && digits[i] <= '9')
                    mantissa.add(u32(digits[i] - '0'), dots != 0);
                else if (digits[i] == '.')
                    ++dots;
                else
                    ++others;
            }
            if (mantissa.any && others == 0 && dots <= 1) {
                const f64 magnitude = dataread::decimal_value(mantissa, false);
                type = DataTree::typeNumber;
                v.number = StringUtil::to_f32(negative ? -magnitude : magnitude);
            }
        }
    } else {
        const i32 truth = dataread::truth_value(value, length, readable_end);
        if (truth >= 0) {
            type = DataTree::typeBool;
            v.flag = u8(truth);
        }
    }
    if (type == DataTree::typeString) {
        v.text = dataread::store_text(_tree->_strings, value, length, readable_end);
        if (!v.text)
            return false;
    }
    return _tree->append_typed(_stack[_depth - 1].node, pooled, hash, type, v) != nullptr;
}

// ---- the character state machine ----

bool DataParser::XMLParser::open_element() {
    if (_depth >= MaxDepth)
        return report("%s:%i  elements nested deeper than %u\n", _name, _line, MaxDepth);
    const i32 id = _tree->add_node(u32(current()), _element.text);
    if (id < 0)
        return false;
    _stack[_depth++] = Open{_tree->node(u32(id)), _element.length};
    return true;
}

bool DataParser::XMLParser::close_element() {
    if (_depth <= 1)
        return report("internal error\n");
    --_depth;
    return true;
}

bool DataParser::XMLParser::step(char c) {
    switch (_state) {
    case 0:
        if (is_white(c))
            return true;
        if (c != '<')
            return unexpected(c);
        _state = 2;
        _element.reset();
        return true;
    case 2:
        if (_element.length == 0 && _opening) {
            if (c == '/') {
                _opening = false;
                return true;
            }
            if (!is_letter(c))
                return report("%s:%i  node name cannot start with '%c'\n", _name, _line, c);
            return _element.append(c) || too_long();
        }
        if (_element.length == 0 && !is_letter(c))
            return report("%s:%i  node name cannot start with '%c'\n", _name, _line, c);
        if (is_name_char(c))
            return _element.append(c) || too_long();
        if (is_white(c) || c == '>') {
            if (_opening) {
                if (!open_element())
                    return false;
                _element.reset();
                _state = c == '>' ? 0 : 3;
                _attribute_list = c != '>';
                return true;
            }
            _state = 0;
            _opening = true;
            if (_depth <= 1)
                return report("internal error\n");
            const DataTree::Node* node = _stack[_depth - 1].node;
            if (std::strcmp(node->name(), _element.text) != 0)
                return report("opening/closing node mismatch: \"%s\"/\"%s\"\n", node->name(), _element.text);
            --_depth;
            return true;
        }
        if (c == '/') {
            if (!_opening)
                return false;
            if (!open_element())
                return false;
            _opening = false;
            return true;
        }
        return unexpected(c);
    case 3:
        if (is_white(c))
            return true;
        if (is_letter(c)) {
            _attr_name.reset();
            _attr_name.append(c);
            _state = 4;
            return true;
        }
        if (c == '/') {
            _state = 1;
            return true;
        }
        if (c == '>') {
            _state = 0;
            _attribute_list = false;
            return true;
        }
        return unexpected(c);
    case 4:
        if (is_name_char(c))
            return _attr_name.append(c) || too_long();
        if (is_white(c)) {
            _state = 5;
            return true;
        }
        if (c == '=') {
            _state = 6;
            return true;
        }
        return unexpected(c);
    case 5:
        if (is_white(c))
            return true;
        if (c == '=') {
            _state = 6;
            return true;
        }
        return unexpected(c);
    case 6:
        if (is_white(c))
            return true;
        if (c == '"') {
            _attr_value.reset();
            _state = 7;
            return true;
        }
        return unexpected(c);
    case 7:
        if (c == '"') {
            _state = 3;
            return store_attribute();
        }
        return _attr_value.append(c) || too_long();
    case 1:
        if (c != '>')
            return unexpected(c);
        _state = 0;
        _attribute_list = false;
        return close_element();
    default:
        return false;
    }
}

bool DataParser::XMLParser::store_attribute() {
    DataTree::Attribute* attr = _tree->add_attribute(u32(current()), _attr_name.text);
    if (!attr)
        return false;
    const char* v = _attr_value.text;
    if (!*v)
        return attr->set_string(_tree, "");
    if (equal_nocase(v, "true") || equal_nocase(v, "yes")) {
        attr->set_bool(true);
        return true;
    }
    if (equal_nocase(v, "false") || equal_nocase(v, "no")) {
        attr->set_bool(false);
        return true;
    }
    const char* p = v + ((*v == '-' || *v == '+') ? 1 : 0);
    u32 digits = 0, dots = 0, others = 0;
    for (const char* q = p; *q; ++q) {
        if (*q >= '0' && *q <= '9')
            ++digits;
        else if (*q == '.')
            ++dots;
        else
            ++others;
    }
    if (digits > 0 && others == 0 && dots <= 1) {
        // The sign is read by hand: parse_float sees digits and at most one '.' only.
        const f64 magnitude = StringUtil::parse_float(p);
        attr->set_number(StringUtil::to_f32(*v == '-' ? -magnitude : magnitude));
        return true;
    }
    return attr->set_string(_tree, v);
}

// ---- entry point ----

bool DataParser::read_xml(InStream* stream, const char* name, DataTree* tree) {
    XMLParser* parser = new XMLParser(&_error);
    if (!parser) {
        _error.assign("out of memory for the XML reader\n");
        return false;
    }
    const bool ok = parser->parse(stream, name, tree);
    delete parser;
    return ok;
}
