// The JSON grammar, read once by one scanner for both outputs: the nodes of json_parse and the tokens of
// DataParser's reader. The scanner decides everything (errors, end positions, values); an output only
// records what it is given.
#include "Core/da/da_Json.h"

#include "Core/base/Debug.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/da/da_ReaderSupport.h"
#include "Core/mem/Allocator.h"
#include "Core/str/StringUtil.h"

#include <cstring>
#include <emmintrin.h>

namespace {

constexpr u64 NanBase = 0x7FF8000000000000ULL;

// Byte classes of the scanner.
enum : u8 {
    classSpace = 1,     // space, tab, line feed, vertical tab, form feed, carriage return
    classDelimiter = 2, // may follow a scalar: NUL, the spaces, ',', ':', ']' and '}'
};

struct ClassTable {
    u8 of[256];
    constexpr ClassTable() : of() {
        for (int c = 0; c < 256; ++c) {
            const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
            of[c] = u8((space ? classSpace : 0) |
                       (space || c == 0 || c == ',' || c == ':' || c == ']' || c == '}' ? classDelimiter : 0));
        }
    }
};
constexpr ClassTable Classes;

inline bool is_space(char c) {
    return Classes.of[u8(c)] & classSpace;
}

inline bool is_delimiter(char c) {
    return Classes.of[u8(c)] & classDelimiter;
}

// A decoded string: its text (terminated in place) and its length up to the first NUL.
struct Text {
    char* text;
    u32 length;
};

// Decodes the escapes of the string from out on, where p (at or behind out) has reached the first
// backslash; *p ends after the closing quote. False with p where the failure was found.
bool decode_escaped(char*& p, char* out, Text& s) {
    char* first_nul = nullptr;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            ++p;
            *out = 0;
            s.length = u32((first_nul ? first_nul : out) - s.text);
            return true;
        }
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c != '\\') {
            *out++ = *p++;
            continue;
        }
        ++p;
        const char e = *p++;
        switch (e) {
        case '"':
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            break;
        case '/':
            *out++ = '/';
            break;
        case 'b':
            *out++ = '\b';
            break;
        case 'f':
            *out++ = '\f';
            break;
        case 'n':
            *out++ = '\n';
            break;
        case 'r':
            *out++ = '\r';
            break;
        case 't':
            *out++ = '\t';
            break;
        case 'u': {
            u32 cp = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = StringUtil::hex_digit(p[i]);
                if (h < 0)
                    return false;
                cp = cp << 4 | u32(h);
            }
            p += 4;
            // At most as many bytes as the six-character escape they replace.
            if (cp < 0x80) {
                if (cp == 0 && !first_nul)
                    first_nul = out;
                *out++ = char(cp);
            } else if (cp < 0x800) {
                *out++ = char(0xC0 | cp >> 6);
                *out++ = char(0x80 | (cp & 0x3F));
            } else {
                *out++ = char(0xE0 | cp >> 12);
                *out++ = char(0x80 | ((cp >> 6) & 0x3F));
                *out++ = char(0x80 | (cp & 0x3F));
            }
            break;
        }
        default:
            return false;
        }
    }
}

// The bytes of a block that end a run of plain string characters: '"', '\\', 0x00-0x1F and 0x7F.
inline u32 string_stops(__m128i v) {
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
    return u32(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, quote), _mm_or_si128(backslash, del))));
}

// Decodes the string that starts after the opening quote in place; *p ends after the closing quote.
// Padded: sixteen bytes may be read from any position up to the text's terminator.
template <bool Padded> bool decode_string(char*& p, Text& s) {
    s.text = p;
    if constexpr (Padded) {
        for (;;) {
            const u32 stops = string_stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            if (stops) {
                p += __builtin_ctz(stops);
                break;
            }
            p += 16;
        }
    } else {
        for (;;) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F)
                break;
            ++p;
        }
    }
    if (*p == '"') {
        // Nothing to decode: the text stays where it is.
        *p = 0;
        s.length = u32(p - s.text);
        ++p;
        return true;
    }
    return decode_escaped(p, p, s);
}

// Reads the number at p (a digit, or a '-' followed by a digit or '.') as StringUtil::parse_float
// does; *after is where parse_float's number ends (p itself when it found none). Up to nine digits
// and one '.', with no exponent, are read here; anything else by parse_float.
inline f64 read_number(const char* p, const char** after) {
    const char* q = p + (*p == '-' ? 1 : 0);
    u32 whole = 0, count = 0;
    const char* dot = nullptr;
    const char* r = q;
    for (;; ++r) {
        const u32 d = u32(u8(*r)) - '0';
        if (d < 10) {
            whole = whole * 10 + d;
            if (++count > 9)
                break;
        } else if (*r == '.' && !dot) {
            dot = r;
        } else {
            break;
        }
    }
    const char x = char(*r | 0x20);
    if (count == 0 || count > 9 || x == 'e' || x == 'x')
        return StringUtil::parse_float(p, after);
    *after = r;
    const bool negative = p != q;
    if (!dot)
        return whole == 0 ? 0.0 : negative ? 0.0 - f64(whole) : f64(whole);
    const u32 k = u32(r - dot - 1);
    if (k <= 7)
        return dataread::short_decimal_value(whole, k, negative);
    StringUtil::Mantissa digits(10, StringUtil::Mantissa::DecimalLimit);
    digits.a = whole;
    digits.exponent = -i64(k);
    return dataread::decimal_value(digits, negative);
}

// One scanned value as the scanner hands it to an output.
struct Scalar {
    JsonTag tag;
    Text string;
    f64 number;
};

// The whole grammar. Out receives: open(object) when a container opens, close(object) when it closes
// (it gives the container's value), scalar(s) for a string, number or literal (it gives the value),
// and then, for each complete value v: top(v) at the top level, key(v) for a member's key (a string),
// member(v) for an element or a member's value.
template <bool Padded, class Out> i32 scan(char* text, char** end, Out& out) {
    struct Frame {
        bool object;
        bool key; // a key waits for its value
    };
    Frame stack[JsonMaxDepth];
    u32 depth = 0;
    char* p = text;
    // What precedes the current position inside a container: 0 a value, else '[', '{', ':' or ','.
    char previous = 0;
    auto fail = [&](i32 code) {
        if (end)
            *end = p;
        return code;
    };
    for (;;) {
        while (is_space(*p))
            ++p;
        typename Out::Value v;
        bool is_string = false;
        switch (*p) {
        case 0:
            return fail(JSON_UNKNOWN_ERROR);
        case '"': {
            ++p;
            Scalar s{JSON_STRING, {}, 0.0};
            if (!decode_string<Padded>(p, s.string) || !is_delimiter(*p))
                return fail(JSON_BAD_STRING);
            v = out.scalar(s);
            is_string = true;
            break;
        }
        case '-':
            if (!(p[1] == '.' || (p[1] >= '0' && p[1] <= '9')))
                return fail(JSON_BAD_NUMBER);
            [[fallthrough]];
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            const char* after = p;
            const f64 d = read_number(p, &after);
            if (after == p || !is_delimiter(*after))
                return fail(JSON_BAD_NUMBER);
            p = const_cast<char*>(after);
            v = out.scalar(Scalar{JSON_NUMBER, {}, d});
            break;
        }
        case 't':
        case 'f':
        case 'n': {
            const char c = *p;
            const char* word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            const size_t n = c == 'f' ? 5 : 4;
            if (std::strncmp(p, word, n) != 0 || !is_delimiter(p[n]))
                return fail(JSON_BAD_IDENTIFIER);
            p += n;
            v = out.scalar(Scalar{c == 't' ? JSON_TRUE : c == 'f' ? JSON_FALSE : JSON_NULL, {}, 0.0});
            break;
        }
        case '[':
        case '{': {
            if (depth == JsonMaxDepth)
                return fail(JSON_STACK_OVERFLOW);
            const bool object = *p == '{';
            if (!out.open(object))
                return fail(JSON_ALLOCATION_FAILURE);
            stack[depth++] = Frame{object, false};
            previous = *p++;
            continue;
        }
        case ']':
        case '}': {
            if (depth == 0)
                return fail(JSON_STACK_UNDERFLOW);
            const Frame& f = stack[depth - 1];
            if (f.object != (*p == '}'))
                return fail(JSON_MISMATCH_BRACKET);
            if (f.object && f.key)
                return fail(JSON_UNEXPECTED_CHARACTER);
            if (!out.close(f.object, v))
                return fail(JSON_ALLOCATION_FAILURE);
            ++p;
            --depth;
            break;
        }
        case ',':
        case ':': {
            if (depth == 0 || previous != 0)
                return fail(JSON_UNEXPECTED_CHARACTER);
            const Frame& f = stack[depth - 1];
            if (*p == ',' ? f.key : !f.key)
                return fail(JSON_UNEXPECTED_CHARACTER);
            previous = *p++;
            continue;
        }
        default:
            return fail(JSON_UNEXPECTED_CHARACTER);
        }

        // A complete value.
        previous = 0;
        if (depth == 0) {
            out.top(v);
            if (end)
                *end = p;
            return JSON_OK;
        }
        Frame& f = stack[depth - 1];
        if (f.object && !f.key) {
            if (!is_string)
                return fail(JSON_UNQUOTED_KEY);
            if (!out.key(v))
                return fail(JSON_ALLOCATION_FAILURE);
            f.key = true;
            continue;
        }
        f.key = false;
        if (!out.member(v))
            return fail(JSON_ALLOCATION_FAILURE);
    }
}

// json_parse's output: the nodes of each open container, linked as they come, from the allocator.
class NodeOut {
public:
    using Value = JsonValue;
    explicit NodeOut(Allocator* allocator) : _allocator(allocator) {}

    JsonValue scalar(const Scalar& s) {
        if (s.tag == JSON_NUMBER)
            return JsonValue(s.number);
        return JsonValue(s.tag, s.tag == JSON_STRING ? s.string.text : nullptr);
    }
    bool open(bool) {
        _open[_depth++] = Open{nullptr, nullptr, nullptr};
        return true;
    }
    bool close(bool object, JsonValue& v) {
        v = JsonValue(object ? JSON_OBJECT : JSON_ARRAY, _open[--_depth].first);
        return true;
    }
    void top(const JsonValue& v) { _top = v; }
    bool key(const JsonValue& v) {
        _open[_depth - 1].key = const_cast<char*>(v.to_string());
        return true;
    }
    bool member(const JsonValue& v) {
        Open& f = _open[_depth - 1];
        JsonNode* node = static_cast<JsonNode*>(_allocator->alloc(sizeof(JsonNode)));
        if (!node)
            return false;
        node->value = v;
        node->next = nullptr;
        node->key = f.key;
        f.key = nullptr;
        if (f.last)
            f.last->next = node;
        else
            f.first = node;
        f.last = node;
        return true;
    }
    const JsonValue& result() const { return _top; }

private:
    struct Open {
        JsonNode* first;
        JsonNode* last;
        char* key;
    };
    Allocator* _allocator;
    Open _open[JsonMaxDepth];
    u32 _depth = 0;
    JsonValue _top;
};

// json_parse_tokens' output: a token for each scalar, key and container start and end, as they come.
class TokenOut {
public:
    // What becomes of a value: scalars are added when they complete (as a key or a value), containers
    // when they open and close.
    struct Value {
        const Scalar* scalar = nullptr;
    };
    explicit TokenOut(JsonTokens* tokens) : _tokens(tokens) {}

    Value scalar(const Scalar& s) {
        _scalar = s;
        return Value{&_scalar};
    }
    bool open(bool object) { return add(object ? JsonToken::tokenObject : JsonToken::tokenArray); }
    bool close(bool, Value& v) {
        v.scalar = nullptr;
        return add(JsonToken::tokenEnd);
    }
    void top(const Value& v) { member(v); }
    bool key(const Value& v) {
        JsonToken* t = _tokens->add();
        if (!t)
            return false;
        t->kind = JsonToken::tokenKey;
        t->length = v.scalar->string.length;
        t->text = v.scalar->string.text;
        return true;
    }
    bool member(const Value& v) {
        if (!v.scalar)
            return true;
        JsonToken* t = _tokens->add();
        if (!t)
            return false;
        const Scalar& s = *v.scalar;
        t->length = 0;
        switch (s.tag) {
        case JSON_STRING:
            t->kind = JsonToken::tokenString;
            t->length = s.string.length;
            t->text = s.string.text;
            break;
        case JSON_NUMBER:
            t->kind = JsonToken::tokenNumber;
            t->number = s.number;
            break;
        case JSON_TRUE:
            t->kind = JsonToken::tokenTrue;
            t->text = nullptr;
            break;
        case JSON_FALSE:
            t->kind = JsonToken::tokenFalse;
            t->text = nullptr;
            break;
        default:
            t->kind = JsonToken::tokenNull;
            t->text = nullptr;
            break;
        }
        return true;
    }

private:
    bool add(u32 kind) {
        JsonToken* t = _tokens->add();
        if (!t)
            return false;
        t->kind = kind;
        t->length = 0;
        t->text = nullptr;
        return true;
    }
    JsonTokens* _tokens;
    Scalar _scalar{};
};

} // namespace

const char* json_error_text(i32 code) {
    static const char* const texts[] = {"OK",
                                        "bad number",
                                        "bad string",
                                        "bad identifier",
                                        "stack overflow",
                                        "stack underflow",
                                        "mismatch bracket",
                                        "unexpected character",
                                        "unquoted key",
                                        "unknown error",
                                        "allocation failuer"};
    return code >= 0 && code <= JSON_ALLOCATION_FAILURE ? texts[code] : "unknown error";
}

JsonValue::JsonValue(f64 number) {
    std::memcpy(&_bits, &number, sizeof(_bits));
    // Any NaN is stored as the one NaN that reads back as a number.
    if (!is_double())
        _bits = NanBase;
}

JsonValue::JsonValue(JsonTag tag, void* payload) {
    ASSERT_TEXT(uintptr_t(payload) <= 0x00007FFFFFFFFFFFULL, "(uintptr_t)payload <= 0x00007FFFFFFFFFFFULL");
    _bits = NanBase + (u64(tag) << 47) + (u64(uintptr_t(payload)) & 0x00007FFFFFFFFFFFULL);
}

bool JsonValue::is_double() const {
    return i32(u32(_bits >> 32)) < 0x7FF80000 || _bits == NanBase;
}

f64 JsonValue::to_number() const {
    if (!ASSERT(is_double()))
        return 0.0;
    f64 d;
    std::memcpy(&d, &_bits, sizeof(d));
    return d;
}

const char* JsonValue::to_string() const {
    if (!ASSERT_TEXT(!is_double(), "!is_double ()") || !ASSERT_TEXT(tag() == JSON_STRING, "tag () == JSON_STRING"))
        return nullptr;
    return static_cast<const char*>(payload());
}

JsonNode* JsonValue::to_node() const {
    const JsonTag t = tag();
    if (t != JSON_ARRAY && t != JSON_OBJECT)
        return nullptr;
    return static_cast<JsonNode*>(payload());
}

i32 json_parse(char* text, char** end, JsonValue* value, Allocator* allocator) {
    if (!text || !value || !allocator) {
        if (end)
            *end = text;
        return JSON_UNKNOWN_ERROR;
    }
    NodeOut out(allocator);
    const i32 code = scan<false>(text, end, out);
    if (code == JSON_OK)
        *value = out.result();
    return code;
}

// ---- Tokens ----

struct JsonTokens::Block {
    Block* next;
    JsonToken* end;
    JsonToken tokens[1];
};

namespace {
constexpr u32 TokensPerBlock = 4096;
}

JsonTokens::~JsonTokens() {
    for (Block* b = _first; b;) {
        Block* next = b->next;
        _allocator->free(b);
        b = next;
    }
}

bool JsonTokens::grow() {
    Block* b =
        static_cast<Block*>(_allocator->alloc(u32(offsetof(Block, tokens) + TokensPerBlock * sizeof(JsonToken))));
    if (!b)
        return false;
    b->next = nullptr;
    b->end = b->tokens;
    if (_last) {
        _last->end = _next;
        _last->next = b;
    } else {
        _first = b;
    }
    _last = b;
    _next = b->tokens;
    _end = b->tokens + TokensPerBlock;
    return true;
}

JsonTokens::Reader::Reader(const JsonTokens& tokens)
    : _block(tokens._first), _last(nullptr), _last_next(nullptr), _at(nullptr), _end(nullptr) {
    if (_block) {
        // The last block's end is where the next token would go.
        _last_next = tokens._next;
        _last = tokens._last;
        _at = _block->tokens;
        _end = _block == _last ? _last_next : _block->end;
    }
}

bool JsonTokens::Reader::advance() {
    if (!_block || _block == _last)
        return false;
    _block = _block->next;
    _at = _block->tokens;
    _end = _block == _last ? _last_next : _block->end;
    return _at != _end;
}

i32 json_parse_tokens(char* text, char** end, JsonTokens* tokens) {
    if (!text || !tokens) {
        if (end)
            *end = text;
        return JSON_UNKNOWN_ERROR;
    }
    TokenOut out(tokens);
    return scan<true>(text, end, out);
}
