#include "Core/da/da_Json.h"

#include "Core/base/Debug.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/mem/Allocator.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

constexpr u64 NanBase = 0x7FF8000000000000ULL;

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_delimiter(char c) {
    return c == 0 || is_space(c) || c == ',' || c == ':' || c == ']' || c == '}';
}

// Decodes the string that starts after the opening quote in place; *p ends after the closing quote.
bool decode_string(char*& p, char*& text) {
    text = p;
    char* out = p;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            ++p;
            *out = 0;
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

struct Frame {
    bool object;
    JsonNode* first;
    JsonNode* last;
    char* key; // a key waiting for its value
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
    TV_CHECK_TEXT(uintptr_t(payload) <= 0x00007FFFFFFFFFFFULL, "(uintptr_t)payload <= 0x00007FFFFFFFFFFFULL");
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
    if (!TV_CHECK_TEXT(!is_double(), "!is_double ()") || !TV_CHECK_TEXT(tag() == JSON_STRING, "tag () == JSON_STRING"))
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
    if (!text || !value || !allocator)
        return fail(JSON_UNKNOWN_ERROR);
    for (;;) {
        while (is_space(*p))
            ++p;
        if (*p == 0)
            return fail(JSON_UNKNOWN_ERROR);
        JsonValue v;
        const char c = *p;
        if (c == '"') {
            ++p;
            char* s = nullptr;
            if (!decode_string(p, s) || !is_delimiter(*p))
                return fail(JSON_BAD_STRING);
            v = JsonValue(JSON_STRING, s);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            if (c == '-' && !(p[1] == '.' || (p[1] >= '0' && p[1] <= '9')))
                return fail(JSON_BAD_NUMBER);
            const char* after = p;
            const f64 d = StringUtil::parse_float(p, &after);
            if (after == p || !is_delimiter(*after))
                return fail(JSON_BAD_NUMBER);
            p = const_cast<char*>(after);
            v = JsonValue(d);
        } else if (c == 't' || c == 'f' || c == 'n') {
            const char* word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            const size_t n = std::strlen(word);
            if (std::strncmp(p, word, n) != 0 || !is_delimiter(p[n]))
                return fail(JSON_BAD_IDENTIFIER);
            p += n;
            v = JsonValue(c == 't' ? JSON_TRUE : c == 'f' ? JSON_FALSE : JSON_NULL, nullptr);
        } else if (c == '[' || c == '{') {
            if (depth == JsonMaxDepth)
                return fail(JSON_STACK_OVERFLOW);
            stack[depth++] = Frame{c == '{', nullptr, nullptr, nullptr};
            previous = c;
            ++p;
            continue;
        } else if (c == ']' || c == '}') {
            if (depth == 0)
                return fail(JSON_STACK_UNDERFLOW);
            Frame& f = stack[depth - 1];
            if (f.object != (c == '}'))
                return fail(JSON_MISMATCH_BRACKET);
            if (f.object && f.key)
                return fail(JSON_UNEXPECTED_CHARACTER);
            ++p;
            --depth;
            v = JsonValue(f.object ? JSON_OBJECT : JSON_ARRAY, f.first);
        } else if (c == ',' || c == ':') {
            if (depth == 0 || previous != 0)
                return fail(JSON_UNEXPECTED_CHARACTER);
            Frame& f = stack[depth - 1];
            if (c == ',' ? f.key != nullptr : f.key == nullptr)
                return fail(JSON_UNEXPECTED_CHARACTER);
            previous = c;
            ++p;
            continue;
        } else {
            return fail(JSON_UNEXPECTED_CHARACTER);
        }

        // A complete value.
        previous = 0;
        if (depth == 0) {
            *value = v;
            if (end)
                *end = p;
            return JSON_OK;
        }
        Frame& f = stack[depth - 1];
        if (f.object && !f.key) {
            if (v.is_double() || v.tag() != JSON_STRING)
                return fail(JSON_UNQUOTED_KEY);
            f.key = const_cast<char*>(v.to_string());
            continue;
        }
        JsonNode* node = static_cast<JsonNode*>(allocator->alloc(sizeof(JsonNode)));
        if (!node)
            return fail(JSON_ALLOCATION_FAILURE);
        node->value = v;
        node->next = nullptr;
        node->key = f.key;
        f.key = nullptr;
        if (f.last)
            f.last->next = node;
        else
            f.first = node;
        f.last = node;
    }
}
