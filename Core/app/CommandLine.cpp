#include "Core/app/CommandLine.h"

#include "Core/io/io_FileReader.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

Allocator* strings() {
    return MemoryManager::string_allocator();
}

char* copy_text(const char* text, size_t length) {
    char* copy = static_cast<char*>(strings()->alloc(u32(length + 1)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* copy_text(const char* text) {
    return text ? copy_text(text, std::strlen(text)) : nullptr;
}

// A text that grows in steps of 128 characters on StrMem.
class TextBuilder {
public:
    ~TextBuilder() { strings()->free(_data); }

    // Room for count more characters and the terminator; false when no memory could be had.
    bool reserve(u64 count) {
        const u64 need = u64(_used) + count + 1;
        if (need <= _capacity)
            return true;
        const u64 capacity = (need + 127) / 128 * 128;
        if (capacity > 0xFFFFFFFFull)
            return false;
        void* data = strings()->realloc(_data, u32(capacity));
        if (!data)
            return false;
        _data = static_cast<char*>(data);
        _capacity = u32(capacity);
        return true;
    }
    void append(const char* text, u32 count) {
        if (!reserve(count))
            return;
        std::memcpy(_data + _used, text, count);
        _used += count;
    }
    // Appends up to count bytes read from the stream.
    void append(InStream& stream, u32 count) {
        if (!reserve(count))
            return;
        _used += stream.read(count, _data + _used);
    }
    // The terminated text, handed to the caller (StrMem); null when nothing could be allocated.
    char* release() {
        if (!reserve(0))
            return nullptr;
        _data[_used] = 0;
        char* text = _data;
        _data = nullptr;
        _used = _capacity = 0;
        return text;
    }

private:
    char* _data = nullptr;
    u32 _used = 0;
    u32 _capacity = 0;
};

// The characters up to a stop character, at most MaxPartLength of them kept; further ones are dropped.
struct Part {
    char text[CommandLine::MaxPartLength + 1];
    u32 length = 0;
    void add(char c) {
        if (length < CommandLine::MaxPartLength)
            text[length++] = c;
    }
    const char* terminated() {
        text[length] = 0;
        return text;
    }
};

void push_copy(Array<char*>& array, const char* text) {
    if (char* copy = copy_text(text))
        if (array.push_back(copy) == Array<char*>::npos)
            strings()->free(copy);
}

} // namespace

CommandLine::CommandLine(const char* text) : _text(copy_text(text)) {}

CommandLine::CommandLine(int argc, const char* const* argv) {
    TextBuilder text;
    for (int i = 1; i < argc && argv; ++i) {
        if (!argv[i])
            continue;
        if (i > 1)
            text.append(" ", 1);
        for (const char* p = argv[i]; *p; ++p) {
            if (std::isspace(static_cast<unsigned char>(*p))) {
                const char quoted[3] = {'"', *p, '"'};
                text.append(quoted, 3);
            } else {
                text.append(p, 1);
            }
        }
    }
    _text = text.release();
}

CommandLine::CommandLine(const CommandLine& other) {
    other.parse();
    _text = copy_text(other._text);
    for (char* name : other._option_name)
        push_copy(_option_name, name);
    for (char* value : other._option_value)
        push_copy(_option_value, value);
    for (char* argument : other._argument)
        push_copy(_argument, argument);
    _parsed = true;
}

CommandLine::~CommandLine() {
    free_all();
}

void CommandLine::free_all() {
    strings()->free(_text);
    _text = nullptr;
    for (Array<char*>* array : {&_option_name, &_option_value, &_argument}) {
        for (char* text : *array)
            strings()->free(text);
        array->clear();
    }
}

bool CommandLine::has_option(const char* name) const {
    parse();
    if (!name)
        return false;
    for (const char* known : _option_name)
        if (strcasecmp(known, name) == 0)
            return true;
    return false;
}

const char* CommandLine::option(const char* name) const {
    parse();
    if (!ASSERT(_option_name.count() == _option_value.count()) || !name)
        return nullptr;
    for (u32 i = 0; i < _option_name.count(); ++i)
        if (strcasecmp(_option_name[i], name) == 0)
            return _option_value[i];
    return nullptr;
}

void CommandLine::parse() const {
    if (_parsed)
        return;
    _parsed = true;
    if (!_text)
        return;

    // Words of the text, with response files put in place of their "@path".
    char* words_text = copy_text(_text, strnlen(_text, MaxTextLength));
    if (!words_text)
        return;
    Array<char*> words;
    StringUtil::split(words_text, " \t\n\r", &words);
    TextBuilder expanded;
    for (char* word : words) {
        if (word[0] == '@') {
            FileReader* files = FileReader::Instance();
            if (InStream* file = files->open(word + 1)) {
                expanded.append(*file, file->size());
                files->close(file);
                continue;
            }
        }
        expanded.append(word, u32(std::strlen(word)));
        expanded.append(" ", 1);
    }
    strings()->free(words_text);
    char* text = expanded.release();
    if (!text)
        return;
    strings()->free(_text);
    _text = text;

    size_t length = std::strlen(_text);
    for (size_t i = 0; i < length; ++i)
        if (_text[i] == '\t' || _text[i] == '\n' || _text[i] == '\r')
            _text[i] = ' ';
    while (length > 0 && _text[length - 1] == ' ')
        _text[--length] = 0;

    const char* p = _text;
    while (*p) {
        if (*p == '-' || *p == '/') {
            Part name, value;
            for (++p; *p && *p != ':' && *p != '=' && *p != ' '; ++p)
                name.add(*p);
            if (*p == ':' || *p == '=') {
                bool quoted = false;
                for (++p; *p && (quoted || *p != ' '); ++p) {
                    if (*p == '"')
                        quoted = !quoted;
                    else
                        value.add(*p);
                }
            } else {
                for (const char* t = "true"; *t; ++t)
                    value.add(*t);
            }
            if (*p)
                ++p;
            if (name.length > 0) {
                // Names and values stay pairs: both are stored or neither.
                char* name_copy = copy_text(name.terminated());
                char* value_copy = copy_text(value.terminated());
                if (name_copy && value_copy && _option_name.push_back(name_copy) != Array<char*>::npos) {
                    if (_option_value.push_back(value_copy) == Array<char*>::npos) {
                        _option_name.erase(_option_name.last());
                        strings()->free(name_copy);
                        strings()->free(value_copy);
                    }
                } else {
                    strings()->free(name_copy);
                    strings()->free(value_copy);
                }
            }
        } else if (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        } else {
            Part argument;
            for (; *p && *p != ' '; ++p)
                argument.add(*p);
            push_copy(_argument, argument.terminated());
        }
    }
}

u32 CommandLine::option_count() const {
    parse();
    return _option_name.count();
}

const char* CommandLine::option_name(u32 i) const {
    parse();
    return i < _option_name.count() ? _option_name[i] : nullptr;
}

const char* CommandLine::option_value(u32 i) const {
    parse();
    return i < _option_value.count() ? _option_value[i] : nullptr;
}

u32 CommandLine::argument_count() const {
    parse();
    return _argument.count();
}

const char* CommandLine::argument(u32 i) const {
    parse();
    return i < _argument.count() ? _argument[i] : nullptr;
}
