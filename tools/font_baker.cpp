#include "tools/font_baker.h"

#include "Core/io/io_DdsLayout.h"
#include "tools/texture_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_TRUETYPE_TABLES_H
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace tp25 {

namespace {

// A rendered glyph before packing: its coverage, row by row.
struct Bitmap {
    u32 font = 0, glyph = 0; // indices in the list's fonts and that font's glyphs
    u32 width = 0, rows = 0;
    std::vector<u8> coverage;
    std::vector<u8> grey; // per pixel, for outlined glyphs; empty: white
    u32 page = 0, x = 0, y = 0;
};

struct Library {
    FT_Library ft = nullptr;
    Library() {
        if (FT_Init_FreeType(&ft))
            ft = nullptr;
    }
    ~Library() {
        if (ft)
            FT_Done_FreeType(ft);
    }
};

struct Face {
    FT_Face face = nullptr;
    ~Face() {
        if (face)
            FT_Done_Face(face);
    }
};

i32 whole_pixels(FT_Pos value) {
    return i32((value + 32) >> 6);
}

// The glyph slot's bitmap as one coverage byte per pixel (grey as it is, one-bit pixels as 0 or 255).
void copy_coverage(const FT_Bitmap& bitmap, Bitmap& out) {
    out.width = bitmap.width;
    out.rows = bitmap.rows;
    out.coverage.assign(size_t(out.width) * out.rows, 0);
    for (u32 y = 0; y < out.rows; ++y) {
        const u8* row = bitmap.buffer + i64(y) * bitmap.pitch;
        for (u32 x = 0; x < out.width; ++x) {
            u8 value = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                value = bitmap.num_grays == 256 ? row[x] : u8(row[x] * 255 / (bitmap.num_grays - 1));
            out.coverage[size_t(y) * out.width + x] = value;
        }
    }
}

struct Stroker {
    FT_Stroker stroker = nullptr;
    ~Stroker() {
        if (stroker)
            FT_Stroker_Done(stroker);
    }
};

struct GlyphObject {
    FT_Glyph glyph = nullptr;
    ~GlyphObject() {
        if (glyph)
            FT_Done_Glyph(glyph);
    }
};

// The loaded glyph (an outline, not yet rendered) as its outside border in black with its own coverage in white
// over it: coverage and grey per pixel, offset from the pen by the border's bearings. False when the glyph is not
// an outline or FreeType fails.
bool outlined_glyph(FT_GlyphSlot slot, FT_Stroker stroker, Bitmap& out, i32& left, i32& top) {
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    GlyphObject border;
    if (FT_Get_Glyph(slot, &border.glyph) || FT_Glyph_StrokeBorder(&border.glyph, stroker, 0, 1) ||
        FT_Glyph_To_Bitmap(&border.glyph, FT_RENDER_MODE_NORMAL, nullptr, 1))
        return false;
    const FT_BitmapGlyph b = reinterpret_cast<FT_BitmapGlyph>(border.glyph);
    copy_coverage(b->bitmap, out);
    left = b->left;
    top = b->top;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
        return false;
    Bitmap fill;
    copy_coverage(slot->bitmap, fill);
    const i32 dx = slot->bitmap_left - left, dy = top - slot->bitmap_top;
    out.grey.assign(out.coverage.size(), 0);
    for (u32 y = 0; y < out.rows; ++y)
        for (u32 x = 0; x < out.width; ++x) {
            const i32 fx = i32(x) - dx, fy = i32(y) - dy;
            const bool inside = fx >= 0 && fy >= 0 && fx < i32(fill.width) && fy < i32(fill.rows);
            const u32 f = inside ? fill.coverage[size_t(fy) * fill.width + u32(fx)] : 0;
            const u32 bc = out.coverage[size_t(y) * out.width + x];
            // In 255ths: alpha = f + (255 - f) b / 255, grey = f / alpha.
            const u32 alpha = f + ((255 - f) * bc + 127) / 255;
            out.coverage[size_t(y) * out.width + x] = u8(alpha);
            out.grey[size_t(y) * out.width + x] = u8(alpha ? (f * 255 + alpha / 2) / alpha : 0);
        }
    return true;
}

// One font: metrics, glyphs (their bitmaps appended to bitmaps) and kerning.
// The glyph-index pairs (positions in indices) that may have a kerning amount, found once per file and
// glyph set, so that each size asks FT_Get_Kerning only about these: the pairs a TrueType 'kern' table
// lists (the table FreeType's kerning reads), or, for fonts without one that FreeType reads, every pair
// whose amount in the font's units is not 0 (an amount of 0 stays 0 at every size).
using KernedPairs = std::map<std::pair<std::string, std::vector<FT_UInt>>, std::vector<std::pair<u32, u32>>>;

u32 be16(const std::vector<FT_Byte>& t, size_t at) {
    return at + 2 <= t.size() ? u32(t[at]) << 8 | t[at + 1] : 0;
}

// The pairs of the font's 'kern' table (version 0, format 0 subtables) in pairs; false when the font has no
// such table.
bool kern_table_pairs(FT_Face face, std::vector<std::pair<u32, u32>>& pairs) {
    const FT_ULong tag = FT_MAKE_TAG('k', 'e', 'r', 'n');
    FT_ULong length = 0;
    if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) || length < 4)
        return false;
    std::vector<FT_Byte> t(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, t.data(), &length) || be16(t, 0) != 0)
        return false;
    size_t at = 4;
    for (u32 table = 0, tables = be16(t, 2); table < tables && at + 6 <= t.size(); ++table) {
        const u32 size = be16(t, at + 2), coverage = be16(t, at + 4);
        if ((coverage >> 8) == 0 && at + 14 <= t.size())
            for (u32 i = 0, n = be16(t, at + 6); i < n && at + 14 + 6 * (i + 1) <= t.size(); ++i)
                if (be16(t, at + 14 + 6 * i + 4) != 0)
                    pairs.emplace_back(be16(t, at + 14 + 6 * i), be16(t, at + 14 + 6 * i + 2));
        if (size < 6)
            break;
        at += size;
    }
    return true;
}

const std::vector<std::pair<u32, u32>>& kerned_pairs(FT_Face face, const std::string& file,
                                                     const std::vector<FT_UInt>& indices, KernedPairs& known) {
    auto [at, added] = known.try_emplace({file, indices});
    if (!added)
        return at->second;
    std::vector<std::pair<u32, u32>> listed;
    if (kern_table_pairs(face, listed)) {
        std::multimap<u32, u32> positions;
        for (u32 i = 0; i < indices.size(); ++i)
            positions.emplace(indices[i], i);
        for (const auto& [left, right] : listed)
            for (auto [a, a_end] = positions.equal_range(left); a != a_end; ++a)
                for (auto [b, b_end] = positions.equal_range(right); b != b_end; ++b)
                    at->second.emplace_back(a->second, b->second);
        std::sort(at->second.begin(), at->second.end());
        at->second.erase(std::unique(at->second.begin(), at->second.end()), at->second.end());
        return at->second;
    }
    for (u32 a = 0; a < indices.size(); ++a)
        for (u32 b = 0; b < indices.size(); ++b) {
            FT_Vector kern;
            if (!FT_Get_Kerning(face, indices[a], indices[b], FT_KERNING_UNSCALED, &kern) && kern.x != 0)
                at->second.emplace_back(a, b);
        }
    return at->second;
}

bool bake_font(FT_Library ft, const FontSpec& spec, u32 font_index, FontRecord& record, std::vector<Bitmap>& bitmaps,
               KernedPairs& known, std::string& error) {
    Face face;
    if (FT_New_Face(ft, spec.file.c_str(), 0, &face.face)) {
        error = "cannot open the font file \"" + spec.file + "\"";
        return false;
    }
    if (FT_Set_Pixel_Sizes(face.face, 0, spec.pixel_size)) {
        error = "\"" + spec.file + "\" has no size of " + std::to_string(spec.pixel_size) + " pixels";
        return false;
    }
    const FT_Size_Metrics& m = face.face->size->metrics;
    const i32 ascent = whole_pixels(m.ascender), descent = -whole_pixels(m.descender);
    const i32 height = whole_pixels(m.height);
    Stroker stroker;
    if (spec.stroke) {
        if (FT_Stroker_New(ft, &stroker.stroker)) {
            error = "FreeType has no stroker";
            return false;
        }
        FT_Stroker_Set(stroker.stroker, FT_Fixed(spec.stroke) * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND,
                       0);
    }
    std::vector<FT_UInt> indices;
    i32 largest_advance = 0;
    for (const auto& [first, last] : spec.ranges) {
        if (first > last || last > 0xFFFF) {
            error = "character range " + std::to_string(first) + "-" + std::to_string(last) + " (codes up to 65535)";
            return false;
        }
        for (u32 code = first; code <= last; ++code) {
            const FT_UInt index = FT_Get_Char_Index(face.face, code);
            if (index == 0 || FT_Load_Glyph(face.face, index, spec.stroke ? FT_LOAD_DEFAULT : FT_LOAD_RENDER))
                continue;
            const FT_GlyphSlot slot = face.face->glyph;
            FontGlyphRecord glyph;
            glyph.code = u16(code);
            glyph.advance = i32(slot->advance.x >> 6);
            Bitmap bitmap;
            bitmap.font = font_index;
            bitmap.glyph = u32(record.glyphs.size());
            if (spec.stroke) {
                i32 left = 0, top = 0;
                if (!outlined_glyph(slot, stroker.stroker, bitmap, left, top)) {
                    error = "\"" + spec.file + "\" cannot be outlined at code " + std::to_string(code) +
                            " (outline fonts only)";
                    return false;
                }
                glyph.x_offset = left;
                glyph.y_offset = -top;
            } else {
                glyph.x_offset = slot->bitmap_left;
                glyph.y_offset = -slot->bitmap_top;
                copy_coverage(slot->bitmap, bitmap);
            }
            largest_advance = std::max(largest_advance, glyph.advance);
            bitmaps.push_back(std::move(bitmap));
            record.glyphs.push_back(glyph);
            indices.push_back(index);
        }
    }
    const i32 metrics[7] = {i32(spec.pixel_size), largest_advance, 0, 0, ascent, descent, height - ascent - descent};
    std::copy(metrics, metrics + 7, record.metrics);
    if (FT_HAS_KERNING(face.face)) {
        for (const auto& [a, b] : kerned_pairs(face.face, spec.file, indices, known)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face.face, indices[a], indices[b], FT_KERNING_DEFAULT, &kern) || kern.x == 0)
                continue;
            const i32 amount = whole_pixels(kern.x);
            if (amount != 0)
                record.kerning.push_back({record.glyphs[a].code, record.glyphs[b].code, amount});
        }
    }
    return true;
}

// Places every bitmap on a page (one texel to the right and below each), opening pages as they fill.
bool pack(std::vector<Bitmap>& bitmaps, u32 page_size, u32& pages, std::string& error) {
    std::vector<stbrp_rect> rects;
    for (u32 i = 0; i < bitmaps.size(); ++i) {
        const Bitmap& b = bitmaps[i];
        if (b.width + 1 > page_size || b.rows + 1 > page_size) {
            error = "a glyph of " + std::to_string(b.width) + " x " + std::to_string(b.rows) +
                    " pixels does not fit a page of " + std::to_string(page_size);
            return false;
        }
        const bool empty = b.width == 0 || b.rows == 0;
        rects.push_back({int(i), empty ? 0 : int(b.width + 1), empty ? 0 : int(b.rows + 1), 0, 0, 0});
    }
    std::vector<stbrp_node> nodes(page_size);
    pages = 0;
    while (!rects.empty()) {
        stbrp_context context;
        stbrp_init_target(&context, int(page_size), int(page_size), nodes.data(), int(nodes.size()));
        stbrp_pack_rects(&context, rects.data(), int(rects.size()));
        std::vector<stbrp_rect> left;
        for (const stbrp_rect& r : rects) {
            if (!r.was_packed) {
                left.push_back(r);
                continue;
            }
            Bitmap& b = bitmaps[size_t(r.id)];
            b.page = pages;
            b.x = u32(r.x);
            b.y = u32(r.y);
        }
        ++pages;
        rects.swap(left);
    }
    pages = std::max(pages, 1u);
    return true;
}

} // namespace

bool bake_fonts(const FontBakeOptions& options, BakedFontList& out, std::string& error) {
    // The pages' storage is kept for the next bake into the same list.
    std::vector<GlyphPage> kept_pages = std::move(out.pages);
    out = BakedFontList();
    if (options.fonts.empty() || options.list.empty()) {
        error = "a font list needs a name and at least one font";
        return false;
    }
    if (options.page_size < 2 || options.page_size > 4096) {
        error = "page size " + std::to_string(options.page_size) + " (2 to 4096)";
        return false;
    }
    Library library;
    if (!library.ft) {
        error = "FreeType does not start";
        return false;
    }
    std::vector<Bitmap> bitmaps;
    KernedPairs known;
    for (u32 i = 0; i < options.fonts.size(); ++i) {
        out.list.names.push_back(options.list + "." + options.fonts[i].name);
        FontRecord record;
        record.name = i;
        if (!bake_font(library.ft, options.fonts[i], i, record, bitmaps, known, error))
            return false;
        out.list.fonts.push_back(std::move(record));
    }
    u32 pages = 0;
    if (!pack(bitmaps, options.page_size, pages, error))
        return false;
    // Each page as high as the smallest power of two that holds its glyphs.
    std::vector<u32> heights(pages, 1);
    for (const Bitmap& b : bitmaps)
        while (heights[b.page] < std::min(b.y + b.rows + 1, options.page_size))
            heights[b.page] *= 2;
    const u32 first_page_name = u32(out.list.names.size());
    for (u32 p = 0; p < pages; ++p) {
        GlyphPage page = p < kept_pages.size() ? std::move(kept_pages[p]) : GlyphPage();
        page.name = options.list + "/page" + std::to_string(p);
        page.width = options.page_size;
        page.height = std::min(heights[p], options.page_size);
        page.bgra.resize(size_t(page.width) * page.height * 4);
        for (size_t t = 0; t < page.bgra.size(); t += 4)
            page.bgra[t] = page.bgra[t + 1] = page.bgra[t + 2] = 255, page.bgra[t + 3] = 0;
        out.list.names.push_back(page.name);
        out.pages.push_back(std::move(page));
    }
    for (const Bitmap& b : bitmaps) {
        GlyphPage& page = out.pages[b.page];
        for (u32 y = 0; y < b.rows; ++y)
            for (u32 x = 0; x < b.width; ++x) {
                u8* texel = &page.bgra[(size_t(b.y + y) * page.width + b.x + x) * 4];
                texel[3] = b.coverage[size_t(y) * b.width + x];
                if (!b.grey.empty())
                    texel[0] = texel[1] = texel[2] = b.grey[size_t(y) * b.width + x];
            }
        FontGlyphRecord& glyph = out.list.fonts[b.font].glyphs[b.glyph];
        glyph.texture = first_page_name + b.page;
        glyph.ua = f32(b.x) / f32(page.width);
        glyph.va = f32(b.y) / f32(page.height);
        glyph.ub = f32(b.x + b.width) / f32(page.width);
        glyph.vb = f32(b.y + b.rows) / f32(page.height);
    }
    return true;
}

bool bake_fixed_cells(const FixedCellOptions& options, GlyphPage& out, std::string& error) {
    constexpr u32 First = 33, Last = 126;
    const u32 size = options.texture_size, w = options.cell_width, h = options.cell_height;
    const u32 per_row = options.cells_per_row;
    const u32 rows = per_row ? (Last - First + per_row) / per_row : 0;
    if (w == 0 || h == 0 || per_row == 0 || per_row * w > size || rows * h > size) {
        error = "the cells do not fit the texture";
        return false;
    }
    Library library;
    Face face;
    if (!library.ft || FT_New_Face(library.ft, options.file.c_str(), 0, &face.face)) {
        error = "cannot open the font file \"" + options.file + "\"";
        return false;
    }
    if (FT_Set_Pixel_Sizes(face.face, 0, options.pixel_size)) {
        error = "\"" + options.file + "\" has no size of " + std::to_string(options.pixel_size) + " pixels";
        return false;
    }
    const i32 ascent = whole_pixels(face.face->size->metrics.ascender);
    out.width = out.height = size;
    out.bgra.assign(size_t(size) * size * 4, 0);
    for (size_t i = 0; i < out.bgra.size(); i += 4)
        out.bgra[i] = out.bgra[i + 1] = out.bgra[i + 2] = 255;
    const i32 blank_left = i32(size - w), blank_top = i32(size - h);
    for (u32 code = First; code <= Last; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face.face, code);
        if (index == 0 || FT_Load_Glyph(face.face, index, FT_LOAD_RENDER))
            continue;
        Bitmap bitmap;
        copy_coverage(face.face->glyph->bitmap, bitmap);
        const u32 g = code - First;
        const i32 cell_x = i32((g % per_row) * w), cell_y = i32((g / per_row) * h);
        const i32 left = face.face->glyph->bitmap_left;
        const i32 top = i32(options.glyph_top) + ascent - face.face->glyph->bitmap_top;
        for (u32 y = 0; y < bitmap.rows; ++y) {
            for (u32 x = 0; x < bitmap.width; ++x) {
                const i32 cx = left + i32(x), cy = top + i32(y);
                if (cx < 0 || cy < 0 || cx >= i32(w) || cy >= i32(h) || bitmap.coverage[y * bitmap.width + x] < 128)
                    continue;
                const i32 tx = cell_x + cx, ty = cell_y + cy;
                if (tx >= blank_left && ty >= blank_top) {
                    error = "glyph " + std::to_string(code) + " reaches the blank cell";
                    return false;
                }
                out.bgra[(size_t(ty) * size + size_t(tx)) * 4 + 3] = 255;
            }
        }
    }
    return true;
}

std::vector<u8> page_dds(const GlyphPage& page) {
    using namespace dds;
    std::vector<u8> file(FileHeaderSize + page.bgra.size(), 0);
    // A header field, at its offset behind the magic.
    auto put = [&file](u32 field, u32 v) {
        for (u32 i = 0; i < 4; ++i)
            file[MagicSize + field + i] = u8(v >> (8 * i));
    };
    std::memcpy(file.data(), Magic, MagicSize);
    put(offSize, HeaderSize);
    put(offFlags, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT);
    put(offHeight, page.height);
    put(offWidth, page.width);
    put(offPitch, page.width * 4);
    put(offPfSize, PixelFormatSize);
    put(offPfFlags, DDPF_RGB | DDPF_ALPHAPIXELS);
    put(offBitCount, 32);
    put(offRedMask, 0x00FF0000);
    put(offGreenMask, 0x0000FF00);
    put(offBlueMask, 0x000000FF);
    put(offAlphaMask, 0xFF000000);
    put(offCaps, DDSCAPS_TEXTURE);
    if (!page.bgra.empty())
        std::memcpy(file.data() + FileHeaderSize, page.bgra.data(), page.bgra.size());
    return file;
}

bool add_baked_fonts(const BakedFontList& baked, const std::string& list_name, Package& package, std::string& error) {
    TextureSampler sampler;
    sampler.address_u = sampler.address_v = 3; // D3DTADDRESS_CLAMP
    for (const GlyphPage& page : baked.pages) {
        std::vector<u8> payload;
        if (!texture_payload(page_dds(page), sampler, payload, error))
            return false;
        package.add("Texture", page.name, 16, std::move(payload), methodLZ4);
    }
    package.add("Font10", list_name, FontListVersion, font_list_payload(baked.list), methodLZ4);
    return true;
}

bool parse_ranges(const std::string& text, std::vector<std::pair<u32, u32>>& out) {
    out.clear();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, comma - start);
        char* end = nullptr;
        const unsigned long first = std::strtoul(part.c_str(), &end, 10);
        unsigned long last = first;
        if (end == part.c_str())
            return false;
        if (*end == '-') {
            const char* second = end + 1;
            last = std::strtoul(second, &end, 10);
            if (end == second)
                return false;
        }
        if (*end != 0 || first > last || last > 0xFFFF)
            return false;
        out.emplace_back(u32(first), u32(last));
        start = comma + 1;
    }
    return !out.empty();
}

} // namespace tp25
