// AttributeValidator: a restriction on the value of an attribute, either a numeric range or a list of
// allowed values. Attribute records embed one and data-tree attributes may refer to one; setters that
// consult it refuse a value it rejects. The reason is written into a caller's buffer, and only when
// the value is rejected.
#pragma once

#include "Core/base/Types.h"

class AttributeValidator {
public:
    static constexpr u32 MaxValues = 64;
    enum Mode : u32 { modeNone = 0, modeRange = 1, modeOneOf = 2 };

    // A validator that accepts everything (mode 0, count 0).
    AttributeValidator() = default;

    // Mode 1 with min and max (count 2).
    void set_range(f32 min, f32 max);
    // Mode 2 over count numbers (at most MaxValues are kept).
    void set_numbers(const f32* values, u32 count);
    // Mode 2 over count texts; the texts are not copied and must outlive the validator.
    void set_texts(const char* const* texts, u32 count);

    // Mode 0 accepts. A range accepts min <= value <= max, else writes "out of range %f - %f (%f)".
    // A list accepts a value within 1e-6 of one of its numbers, else writes
    // "out of range, must be one of:\n" and "%f\n" per allowed value. The message is cut at capacity.
    bool check_number(f32 value, u32 capacity, char* message) const;
    // Mode 0 accepts. A list accepts an exact (case-sensitive) match of one of its texts, else writes
    // "out of range, must be one of:\n" and "%s\n" per allowed text. A range accepts no text and says
    // that the attribute takes a number.
    bool check_text(const char* text, u32 capacity, char* message) const;

    u32 mode() const { return _mode; }
    u32 count() const { return _count; }

private:
    u32 _mode = modeNone;
    u32 _count = 0;
    union Value {
        f32 number;
        const char* text;
    } _values[MaxValues] = {};
};
