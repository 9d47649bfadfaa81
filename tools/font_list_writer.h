// The payload of a compiled "Font10" resource (a font list), version 7, little-endian:
//   the names as a stored NameTable (u32 text bytes, u32 count, the padded names): the fonts' full names
//       ("list.font") and the names of the textures their glyphs use
//   u32 F, then F fonts, each:
//     u32 name index; 7 x i32 metrics (pixel size, largest advance, 0, 0, ascent, descent, line gap)
//     u32 G, then G glyphs of 34 bytes: u16 code, u32 texture name index, i32 x offset, i32 y offset,
//         i32 advance, f32 ua, va, ub, vb
//     u32 K, then K pairs of 8 bytes: u16 first code, u16 second code, i32 amount
// The writer writes what it is given: indices are not checked against the names, and the counts it
// writes may be set apart from the entries that follow, so that tests can make damaged lists.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

constexpr u8 FontListVersion = 7;

struct FontGlyphRecord {
    u16 code = 0;
    u32 texture = 0; // index in the names
    i32 x_offset = 0, y_offset = 0, advance = 0;
    f32 ua = 0, va = 0, ub = 0, vb = 0;
};

struct FontKerningRecord {
    u16 first = 0, second = 0;
    i32 amount = 0;
};

struct FontRecord {
    u32 name = 0; // index in the names
    i32 metrics[7] = {};
    std::vector<FontGlyphRecord> glyphs;
    std::vector<FontKerningRecord> kerning;
    // The counts written in front of the glyphs and the pairs; -1 writes the true ones.
    i64 glyph_count = -1, pair_count = -1;
};

struct FontListRecord {
    std::vector<std::string> names;
    std::vector<FontRecord> fonts;
    i64 font_count = -1; // as above
};

// The payload bytes of the list.
std::vector<u8> font_list_payload(const FontListRecord& list);

} // namespace tp25
