// DataParser's XML reader: a small subset of XML (elements, attributes, comments; no text content,
// entities or other markup) read line by line by a character state machine. Elements become nodes and
// attributes typed attributes; the tree keeps what was added before an error.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstring>

namespace {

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

} // namespace

class DataParser::XMLParser {
public:
    static constexpr u32 MaxDepth = 256;

    explicit XMLParser(FixedString<256>* error) : _error(error) {}

    static void* operator new(size_t size) { return MemoryManager::alloc(u32(size)); }
    static void operator delete(void* block) { MemoryManager::free(block); }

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

// Reads up to the next line end (not stored; "\r\n" counts as one); a line longer than MaxLine continues
// in the next call. False at the end of the stream.
bool DataParser::XMLParser::read_line(InStream* stream, char* line) {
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

bool DataParser::XMLParser::parse(InStream* stream, const char* name, DataTree* tree) {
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

bool DataParser::XMLParser::scan_line(const char* line) {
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

bool DataParser::XMLParser::open_element() {
    if (_depth >= MaxDepth)
        return report("%s:%i  elements nested deeper than %u\n", _name, _line, MaxDepth);
    const i32 id = _tree->add_node(u32(current()), _element.text);
    if (id < 0)
        return false;
    _stack[_depth++] = id;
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
