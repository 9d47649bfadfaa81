#include "Core/da/da_Attribute.h"

#include "Core/base/Debug.h"
#include "Core/da/da_Tree.h"
#include "Core/str/StringUtil.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

// ---- Tree attribute values ----

f32 DataTree::Attribute::get_number() const {
    ASSERT(_type == typeNumber || _type == typeBinaryFloat);
    return _value.number;
}

bool DataTree::Attribute::get_bool() const {
    ASSERT(_type == typeBool);
    return _value.flag != 0;
}

const char* DataTree::Attribute::get_string() const {
    // A text pointer is only read back from a text value; any other value gives "".
    if (!ASSERT(_type == typeString))
        return "";
    return _value.text ? _value.text : "";
}

u32 DataTree::Attribute::get_color() const {
    ASSERT(_type == typeColor);
    return _value.word;
}

const char16_t* DataTree::Attribute::get_wstring() const {
    if (!ASSERT(_type == typeUTF16String))
        return u"";
    return _value.wtext ? _value.wtext : u"";
}

Date DataTree::Attribute::get_date() const {
    ASSERT(_type == typeDate || _type == typeTimespan);
    return Date(_value.time.low, _value.time.high);
}

Timespan DataTree::Attribute::get_timespan() const {
    ASSERT(_type == typeDate || _type == typeTimespan);
    return Timespan(_value.time.low, _value.time.high);
}

bool DataTree::Attribute::set_number(f32 value, bool binary) {
    if (_validator) {
        char message[256];
        if (!_validator->check_number(value, sizeof(message), message))
            return false;
    }
    _value.all = 0;
    _value.number = value;
    _type = binary ? typeBinaryFloat : typeNumber;
    _source = nullptr;
    return true;
}

bool DataTree::Attribute::set_string(DataTree* tree, const char* text) {
    if (!tree)
        return false;
    char* copy = tree->store_string(text ? text : "");
    if (!copy)
        return false;
    if (_validator) {
        char message[256];
        if (!_validator->check_text(copy, sizeof(message), message))
            return false;
    }
    _value.all = 0;
    _value.text = copy;
    _type = typeString;
    _source = nullptr;
    return true;
}

void DataTree::Attribute::set_bool(bool value) {
    _value.all = 0;
    _value.flag = value ? 1 : 0;
    _type = typeBool;
    _source = nullptr;
}

void DataTree::Attribute::set_color(u32 argb) {
    _value.all = 0;
    _value.word = argb;
    _type = typeColor;
    _source = nullptr;
}

void DataTree::Attribute::set_date(const Date& date) {
    _value.time.low = date.low();
    _value.time.high = date.high();
    _type = typeDate;
    _source = nullptr;
}

void DataTree::Attribute::set_timespan(const Timespan& span) {
    _value.time.low = span.low();
    _value.time.high = span.high();
    _type = typeTimespan;
    _source = nullptr;
}

bool DataTree::Attribute::set_source_text(DataTree* tree, const char* text) {
    if (!text) {
        _source = nullptr;
        return true;
    }
    if (!tree)
        return false;
    char* copy = tree->store_string(text);
    if (!copy)
        return false;
    _source = copy;
    return true;
}

bool DataTree::Attribute::set_wstring(DataTree* tree, const char16_t* text) {
    if (!tree)
        return false;
    char16_t* copy = tree->store_wstring(text ? text : u"");
    if (!copy)
        return false;
    _value.all = 0;
    _value.wtext = copy;
    _type = typeUTF16String;
    return true;
}

// ---- AttributeValidator ----

namespace {

// Appends formatted text at the end of what the message holds, within its capacity.
class MessageWriter {
public:
    MessageWriter(char* buffer, u32 capacity) : _buffer(buffer), _capacity(buffer ? capacity : 0) {
        if (_capacity)
            _buffer[0] = 0;
    }
    void add(const char* format, ...) TV_PRINTF_FORMAT(2, 3) {
        if (_length + 1 >= _capacity)
            return;
        va_list args;
        va_start(args, format);
        const int n = StringUtil::vformat(_buffer + _length, _capacity - _length, format, args);
        va_end(args);
        if (n > 0)
            _length += u32(std::strlen(_buffer + _length));
    }

private:
    char* _buffer;
    u32 _capacity;
    u32 _length = 0;
};

} // namespace

void AttributeValidator::set_range(f32 min, f32 max) {
    _mode = modeRange;
    _count = 2;
    _values[0].number = min;
    _values[1].number = max;
}

void AttributeValidator::set_numbers(const f32* values, u32 count) {
    _mode = modeOneOf;
    _count = values ? (count < MaxValues ? count : MaxValues) : 0;
    for (u32 i = 0; i < _count; ++i)
        _values[i].number = values[i];
}

void AttributeValidator::set_texts(const char* const* texts, u32 count) {
    _mode = modeOneOf;
    _count = texts ? (count < MaxValues ? count : MaxValues) : 0;
    for (u32 i = 0; i < _count; ++i)
        _values[i].text = texts[i];
}

bool AttributeValidator::check_number(f32 value, u32 capacity, char* message) const {
    if (_mode == modeRange) {
        if (!ASSERT(_count == 2))
            return true;
        const f32 min = _values[0].number, max = _values[1].number;
        if (!(value < min) && !(value > max))
            return true;
        MessageWriter(message, capacity).add("out of range %f - %f (%f)", f64(min), f64(max), f64(value));
        return false;
    }
    if (_mode == modeOneOf) {
        for (u32 i = 0; i < _count; ++i)
            if (std::fabs(value - _values[i].number) < 1e-6f)
                return true;
        MessageWriter out(message, capacity);
        out.add("out of range, must be one of:\n");
        for (u32 i = 0; i < _count; ++i)
            out.add("%f\n", f64(_values[i].number));
        return false;
    }
    return true;
}

bool AttributeValidator::check_text(const char* text, u32 capacity, char* message) const {
    if (_mode == modeOneOf) {
        for (u32 i = 0; i < _count; ++i)
            if (text && _values[i].text && std::strcmp(text, _values[i].text) == 0)
                return true;
        MessageWriter out(message, capacity);
        out.add("out of range, must be one of:\n");
        for (u32 i = 0; i < _count; ++i)
            out.add("%s\n", _values[i].text ? _values[i].text : "");
        return false;
    }
    if (_mode == modeRange) {
        MessageWriter(message, capacity).add("out of range, a number is expected");
        return false;
    }
    return true;
}
