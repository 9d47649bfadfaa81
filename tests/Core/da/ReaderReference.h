// The JSON and XML readers as they were before they were rewritten for speed, kept for the tests only:
// the new readers must read every document exactly as these do (tree, hashes, value bits, results,
// error texts, log lines and the stream's position). Everything here is the old code, unchanged but for
// its names (namespace reference instead of DataParser's members).
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Json.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/RegionAllocator.h"
#include "Core/str/FixedString.h"
#include "Core/str/StringUtil.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace reference {

// ---- json_parse ----

namespace detail {

constexpr u64 NanBase = 0x7FF8000000000000ULL;

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_delimiter(char c) {
    return c == 0 || is_space(c) || c == ',' || c == ':' || c == ']' || c == '}';
}

// Decodes the string that starts after the opening quote in place; *p ends after the closing quote.
inline bool decode_string(char*& p, char*& text) {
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

} // namespace detail

inline i32 json_parse(char* text, char** end, JsonValue* value, Allocator* allocator) {
    using namespace detail;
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

// ---- The JSON reader ----

namespace detail {

// Out-of-range magnitudes become infinities, as the IEEE conversion gives them.
inline f32 to_f32(f64 v) { return StringUtil::to_f32(v); }
constexpr u32 RegionBlockSize = 4096;
} // namespace detail

inline void json_to_tree(const char* name, const JsonValue& value, DataTree* tree, i32 parent) {
    if (!ASSERT(tree) || parent < 0)
        return;
    const char* attr_name = name ? name : "";
    const JsonTag tag = value.tag();
    if (tag == JSON_ARRAY || tag == JSON_OBJECT) {
        JsonNode* node = value.to_node();
        if (!node)
            return;
        const i32 id = name ? tree->add_node(u32(parent), name) : parent;
        if (id < 0)
            return;
        char index[16];
        for (u32 i = 0; node; node = node->next, ++i) {
            const char* child = node->key;
            if (tag == JSON_ARRAY) {
                StringUtil::format(index, sizeof(index), "%u", i);
                child = index;
            }
            json_to_tree(child ? child : "", node->value, tree, id);
        }
        return;
    }
    DataTree::Attribute* attr = tree->add_attribute(u32(parent), attr_name);
    if (!attr)
        return;
    switch (tag) {
    case JSON_NUMBER:
        attr->set_number(detail::to_f32(value.to_number()));
        break;
    case JSON_STRING:
        attr->set_string(tree, value.to_string());
        break;
    case JSON_TRUE:
    case JSON_FALSE:
        attr->set_bool(tag == JSON_TRUE);
        break;
    default:
        attr->set_string(tree, "null");
        break;
    }
}

inline bool read_json(InStream* stream, DataTree* tree, FixedString<256>& error) {
    i32 code = JSON_UNKNOWN_ERROR;
    const u32 size = stream->remaining();
    if (size > 0 && size < 0xFFFFFFFFu) {
        Allocator* tmp = MemoryManager::tmp_allocator();
        char* text = static_cast<char*>(tmp->alloc(size + 1));
        RegionAllocator* region =
            text ? RegionAllocator::create(detail::RegionBlockSize, detail::RegionBlockSize) : nullptr;
        if (!text || !region) {
            code = JSON_ALLOCATION_FAILURE;
        } else {
            const u32 got = stream->read(size, text);
            text[got] = 0;
            JsonValue value;
            char* end = nullptr;
            code = reference::json_parse(text, &end, &value, region);
            if (code == JSON_OK && tree) {
                tree->clear();
                tree->create_root();
                json_to_tree(nullptr, value, tree, tree->root());
            }
        }
        delete region;
        tmp->free(text);
    }
    if (code == JSON_OK)
        return true;
    char message[256];
    StringUtil::format(message, sizeof(message), "Json error: %s", json_error_text(code));
    error.assign(message);
    return false;
}

// ---- The XML reader ----

namespace xml {

// Out-of-range magnitudes become infinities, as the IEEE conversion gives them.
inline f32 to_f32(f64 v) { return StringUtil::to_f32(v); }

const char* const XmlChannel = "DataParser::XMLParser";
constexpr u32 MaxLine = 2047;
constexpr u32 MaxText = 63;

inline bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_name_char(char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}
inline bool is_white(char c) {
    return c == '\t' || c == '\n' || c == ' ';
}

inline bool equal_nocase(const char* a, const char* b) {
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

class XmlReader {
public:
    static constexpr u32 MaxDepth = 256;

    explicit XmlReader(FixedString<256>* error) : _error(error) {}

    bool parse(InStream* stream, const char* name, DataTree* tree);

private:
    bool read_line(InStream* stream, char* line);
    bool scan_line(const char* line);
    bool step(char c);
    bool store_attribute();
    bool open_element();
    bool close_element();
    bool report(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    bool unexpected(char c) { return report("%s:%i  unexpected character '%c'\n", _name, _line, c); }
    bool too_long() { return report("%s:%i  name or value longer than %u characters\n", _name, _line, MaxText); }
    i32 current() const { return _stack[_depth - 1]; }

    FixedString<256>* _error;
    i32 _line = 0;
    const char* _name = "";
    i32 _state = 0;
    Text _element, _attr_name, _attr_value;
    bool _attribute_list = false;
    bool _opening = true;
    bool _in_comment = false;
    DataTree* _tree = nullptr;
    i32 _stack[MaxDepth] = {};
    u32 _depth = 0;
};

inline bool XmlReader::report(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, sizeof(text), format, args);
    va_end(args);
    _error->assign(text);
    Log::error(XmlChannel, "%s", text);
    return false;
}

// Reads up to the next line end (not stored; "\r\n" counts as one); a line longer than MaxLine continues
// in the next call. False at the end of the stream.
inline bool XmlReader::read_line(InStream* stream, char* line) {
    if (stream->eof())
        return false;
    u32 n = 0;
    while (n < MaxLine && !stream->eof()) {
        const char c = char(stream->read_uint8());
        if (c == '\n')
            break;
        if (c == '\r') {
            if (!stream->eof() && char(stream->read_uint8()) != '\n')
                stream->back(1);
            break;
        }
        line[n++] = c;
    }
    line[n] = 0;
    return true;
}

inline bool XmlReader::parse(InStream* stream, const char* name, DataTree* tree) {
    _name = name ? name : "";
    char line[MaxLine + 1];
    const char* close = nullptr;
    const char* version = nullptr;
    if (read_line(stream, line)) {
        close = std::strstr(line, "?>");
        version = std::strstr(line, "version=\"1.0\" ");
    }
    if (!close || std::strncmp(line, "<?xml ", 6) != 0 || !version || version > close) {
        report("\"%s\" is not a valid XML file, aborting parsing\n", _name);
        return false;
    }
    _tree = tree;
    tree->clear();
    tree->create_root();
    _stack[0] = tree->root();
    _depth = 1;
    _state = 0;
    _opening = true;
    _attribute_list = false;
    _in_comment = false;
    _line = 1;
    while (read_line(stream, line)) {
        ++_line;
        if (line[0] && !scan_line(line))
            return false;
    }
    return true;
}

inline bool XmlReader::scan_line(const char* line) {
    for (i32 column = 1; line[column - 1];) {
        const char* p = line + column - 1;
        if (std::strncmp(p, "<!--", 4) == 0) {
            _in_comment = true;
            column += 4;
        } else if (std::strncmp(p, "-->", 3) == 0) {
            if (!_in_comment)
                return report("%s:%i,%i closing comment without opening one, parsing aborted\n", _name, _line, column);
            _in_comment = false;
            column += 3;
        } else {
            if (!_in_comment && !step(*p))
                return report("%s:%i,%i  parsing aborted\n", _name, _line, column);
            ++column;
        }
    }
    return true;
}

inline bool XmlReader::open_element() {
    if (_depth >= MaxDepth)
        return report("%s:%i  elements nested deeper than %u\n", _name, _line, MaxDepth);
    const i32 id = _tree->add_node(u32(current()), _element.text);
    if (id < 0)
        return false;
    _stack[_depth++] = id;
    return true;
}

inline bool XmlReader::close_element() {
    if (_depth <= 1)
        return report("internal error\n");
    --_depth;
    return true;
}

inline bool XmlReader::step(char c) {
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
            const DataTree::Node* node = _tree->node(u32(current()));
            if (!node || std::strcmp(node->name(), _element.text) != 0)
                return report("opening/closing node mismatch: \"%s\"/\"%s\"\n", node ? node->name() : "",
                              _element.text);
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

inline bool XmlReader::store_attribute() {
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
        attr->set_number(to_f32(*v == '-' ? -magnitude : magnitude));
        return true;
    }
    return attr->set_string(_tree, v);
}

inline bool read_xml(InStream* stream, const char* name, DataTree* tree, FixedString<256>& error) {
    XmlReader* parser = new XmlReader(&error);
    const bool ok = parser->parse(stream, name, tree);
    delete parser;
    return ok;
}

} // namespace xml

using xml::read_xml;

} // namespace reference
