// The text rows of the comics' remarks and dialog lines, and the fades both draw with. A text is cut into rows at its
// row separators ('|' always, '_' too where asked): the separators are dropped, the text after the last one is the
// last row (possibly empty), at most MaxRows rows are kept and each row keeps at most MaxRowLength characters. There
// is no automatic wrapping.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/str/FixedString.h"

namespace ktw1 {

struct ComicsRows {
    static constexpr u32 MaxRows = 8;
    static constexpr u32 MaxRowLength = 123;
    using Row = FixedWString<256>;

    // Replaces the rows by those of the text (null reads as the empty text, which is one empty row).
    void split(const char16_t* text, bool at_underscore);

    u32 count() const { return rows.count(); }
    const char16_t* row(u32 i) const { return i < rows.count() ? rows[i].text() : u""; }

    CArray<Row, MaxRows> rows;
};

// s^2 (3 - 2s): 0 at 0, 1 at 1, flat at both ends.
inline f32 comics_smooth(f32 s) {
    return s * s * (3.0f - 2.0f * s);
}

// A colour component as the comics clamp it: at or below -0.001 it counts as 0, at or above 1.001 as 1, anything
// between stays as it is.
inline f32 comics_clamp(f32 value) {
    if (value <= -0.001f)
        return 0.0f;
    if (value >= 1.001f)
        return 1.0f;
    return value;
}

} // namespace ktw1
