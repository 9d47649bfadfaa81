// The font baker: glyph bitmaps of font files (anything FreeType opens: TrueType, the misc-fixed PCF
// fonts) packed into glyph pages, and the font list that places them.
//
// Every font of a list is a font file at a pixel size over ranges of character codes; codes the file
// has no glyph for are left out. Glyphs are rendered hinted (FreeType's default load, anti-aliased grey
// or one bit per pixel as the font gives) and packed with stb_rect_pack with one texel between them
// into pages of the page size in width (as high as the smallest power of two that holds their glyphs),
// which every font of the list shares. A page is a 32-bit texture, white, with the
// coverage as alpha. The list keeps per font: the metrics (pixel size, largest advance, 0, 0, then the
// ascent, descent and line gap in whole pixels from FreeType's size metrics, gap = height - ascent -
// descent), per glyph the hinted advance and the offset from the pen on the baseline to the bitmap's
// top-left (left bearing, minus the top bearing), and every non-zero kerning amount FreeType's
// FT_Get_Kerning gives (default mode, whole pixels) between two baked codes.
#pragma once

#include "tools/font_list_writer.h"
#include "tools/package_builder.h"

#include <string>
#include <vector>

namespace tp25 {

struct FontSpec {
    std::string name; // the font's own name; the list's name and a dot come in front
    std::string file;
    u32 pixel_size = 16;
    std::vector<std::pair<u32, u32>> ranges = {{32, 126}}; // inclusive, codes below 65,536
    // The outline's width in pixels, 0 for none. An outlined font's glyphs are FreeType's outside border of the
    // glyph at this radius (FT_Glyph_StrokeBorder, round caps and joins) in black with the glyph's own coverage
    // over it in white: a texel's alpha is f + (1 - f) b and its grey f / alpha for the glyph's coverage f and
    // the border's b. The bitmap's offset is the border's; advances, metrics and kerning stay the glyph's, so
    // a text laid out in the outlined font lines up with the plain one. Outline fonts only.
    u32 stroke = 0;
};

struct FontBakeOptions {
    std::string list; // the list's name (the resource name)
    std::vector<FontSpec> fonts;
    u32 page_size = 256;
};

// One glyph page: width x height texels, B, G, R, A bytes per texel.
struct GlyphPage {
    std::string name;
    u32 width = 0, height = 0;
    std::vector<u8> bgra;
};

struct BakedFontList {
    FontListRecord list;
    std::vector<GlyphPage> pages;
};

// Bakes the fonts into out (whose page storage is reused); false with the reason in error for a file FreeType cannot
// open or size, an empty list, a code past 65,535, or a glyph larger than a page.
bool bake_fonts(const FontBakeOptions& options, BakedFontList& out, std::string& error);

// The page as a DDS file (uncompressed A8R8G8B8, one level).
std::vector<u8> page_dds(const GlyphPage& page);

// Appends the pages as "Texture" resources (clamped, linear filter) and then the list as a "Font10"
// resource to the package, so that the pages load first.
bool add_baked_fonts(const BakedFontList& baked, const std::string& list_name, Package& package, std::string& error);

// Fixed-cell mode: the glyphs of the codes 33 to 126 of one font file, each in a cell of its own, in rows of
// cells_per_row in code order from the top-left of a texture of texture_size x texture_size texels. A glyph sits in
// its cell with its baseline at glyph_top + the font's ascent (FreeType's size metrics) rows below the cell top and
// its left bearing from the cell's left edge; pixels outside the cell are cut. Texels are white with alpha 255
// where the coverage is at least half, 0 elsewhere. The cell at the bottom-right corner must stay empty (every code
// outside the range is drawn with it): false when a glyph reaches it, when the cells do not fit, or for a file
// FreeType cannot open or size.
struct FixedCellOptions {
    std::string file;
    u32 pixel_size = 13;
    u32 cell_width = 7, cell_height = 13;
    u32 glyph_top = 0;
    u32 texture_size = 128;
    u32 cells_per_row = 12;
};
bool bake_fixed_cells(const FixedCellOptions& options, GlyphPage& out, std::string& error);

// Parses "32-126,160-255" (single codes allowed); false for anything else.
bool parse_ranges(const std::string& text, std::vector<std::pair<u32, u32>>& out);

} // namespace tp25
