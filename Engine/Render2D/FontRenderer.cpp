#include "Engine/Render2D/FontRenderer.h"

#include "Core/base/Debug.h"
#include "Core/str/StringUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

constexpr char16_t LineFeed = 10;
constexpr char16_t Space = 32;

// What a space advances: the glyph for 32's advance, or half a line height without one.
i64 space_advance(const Font& font) {
    const Glyph* space = font.find_glyph(Space);
    return space ? space->_advance : font.line_height() / 2;
}

// A unit of a text as the layout reads it: UTF-16 units, or the bytes of an ASCII text.
template <class C> u16 unit(C c) {
    return u16(std::make_unsigned_t<C>(c));
}

// The widest the line that starts at text reaches, up to its line feed or the end, with what a space advances;
// kerning starts from no previous character. The codes below the font's dense codes are read from its layout cells
// and dense kerning.
template <class C> i64 line_width(const Font& font, const C* text, i64 space) {
    const Font::LayoutCell* cells = font.layout_cells();
    const i16* dense = font.dense_kerning();
    i64 widest = 0, width = 0;
    u16 prev = 0;
    for (;; ++text) {
        const u16 c = unit(*text);
        if (c < Font::DenseCodes && !cells[c].texture.handle.is_null()) {
            // One unsigned test for a previous dense code (the kerning from none is 0).
            if (u16(prev - 1) < Font::DenseCodes - 1)
                width += dense[prev * Font::DenseCodes + c];
            else if (prev)
                width += font.kerning(prev, c);
            width += cells[c].advance;
            prev = c;
        } else if (!c || c == LineFeed) {
            break;
        } else if (c == Space) {
            width += space;
            prev = 0;
        } else if (const Glyph* glyph = font.find_glyph(c)) {
            width += (prev ? font.kerning(prev, c) : 0) + glyph->_advance;
            prev = c;
        }
        widest = std::max(widest, width);
    }
    return widest;
}

// The width of the line at text where the alignment needs it (right or centred); left needs none.
template <class C> i64 aligned_line_width(const Font& font, const C* text, u32 align, i64 space) {
    return align == halignRight || align == halignCentre ? line_width(font, text, space) : 0;
}

// A float truncated to a whole number: NaN gives 0, values past what 32 bits hold are clamped.
i64 whole_of(f32 value) {
    return value == value ? i64(std::clamp(value, -2147483648.0f, 2147483520.0f)) : 0;
}

i32 clamped(i64 value) {
    return i32(std::clamp<i64>(value, INT32_MIN, INT32_MAX));
}

// The glyph of c with the kerning from the previous character in k; c becomes the previous character.
// Null, with the previous character kept, when the font has no glyph for c.
template <class F> auto* kerned_glyph(F& font, char16_t c, u16& prev, i32& k) {
    auto* glyph = font.find_glyph(c);
    if (!glyph)
        return glyph;
    k = prev ? font.kerning(prev, c) : 0;
    prev = c;
    return glyph;
}

template <class C> u32 line_count(const C* text) {
    u32 lines = 1;
    for (; *text; ++text)
        lines += unit(*text) == LineFeed;
    return lines;
}

// The alpha byte of a fraction: clamped to 0 to 1, with 0.001 of slack against rounding down.
u32 alpha_byte(f32 alpha) {
    return u32(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.001f) & 0xFF;
}

// The colour of the character at index: the first range's that covers it, else the call's; alpha is
// the call's, times the range's own when range_alpha.
u32 colour_at(u32 index, u32 colour, const ColorRange2D* ranges, u32 count, bool range_alpha) {
    for (u32 r = 0; ranges && r < count; ++r) {
        if (ranges[r].first > index || index > ranges[r].last)
            continue;
        f32 alpha = f32(colour >> 24) / 255.0f;
        if (range_alpha)
            alpha *= f32(ranges[r].colour >> 24) / 255.0f;
        return alpha_byte(alpha) << 24 | (ranges[r].colour & 0x00FFFFFF);
    }
    return colour;
}

// The start of a line of the width in a box of the width B: left, right or centred.
template <class T> T aligned(T origin, T width, T box, u32 align) {
    const T used = std::min(width, box);
    if (align == halignRight)
        return origin + box - used;
    if (align == halignCentre)
        return origin + (box - used) / 2;
    return origin;
}

// Scale by (sx, sy), translate by (dx, dy) when translate_first is false (else translate, then scale),
// rotate by the angle, translate by (x, y).
Matrix3 glyph_transform(f32 x, f32 y, f32 sx, f32 sy, f32 cosine, f32 sine, f32 dx, f32 dy, bool translate_first) {
    const f32 tx = translate_first ? sx * dx : dx, ty = translate_first ? sy * dy : dy;
    return Matrix3(cosine * sx, -sine * sy, cosine * tx - sine * ty + x, sine * sx, cosine * sy,
                   sine * tx + cosine * ty + y, 0.0f, 0.0f, 1.0f);
}

} // namespace

Font* FontRenderer::resolve_for_drawing() const {
    Font* font = Font::resolve(_font);
    if (!ASSERT_TEXT(font != nullptr, "_font"))
        return nullptr;
    if (!ASSERT(_target))
        return nullptr;
    return font;
}

i32 FontRenderer::text_width(const char16_t* text) const {
    const Font* font = Font::resolve(_font);
    if (!font || !text)
        return 0;
    i64 widest = 0, width = 0;
    u16 prev = 0;
    for (; *text; ++text) {
        const char16_t c = *text;
        if (c == LineFeed) {
            width = 0; // the previous character stays for the kerning
            continue;
        }
        if (c == Space) {
            width += space_advance(*font);
            prev = 0;
        } else if (const Glyph* glyph = font->find_glyph(c)) {
            width += (prev ? font->kerning(prev, c) : 0) + glyph->_advance;
            prev = c;
        }
        widest = std::max(widest, width);
    }
    return clamped(widest);
}

i32 FontRenderer::text_height(const char16_t* text) const {
    const Font* font = Font::resolve(_font);
    if (!font || !text)
        return 0;
    return clamped(i64(font->line_height()) * line_count(text));
}

void FontRenderer::print_wide(f32 x, f32 y, u8 layer, f32 box_width, f32 box_height, const char16_t* text, u32 colour,
                              u32 halign, u32 valign) {
    draw_glyphs(x, y, layer, 1.0f, 1.0f, 0.0f, box_width, box_height, text, colour, nullptr, 0, halign, valign);
}

namespace {

// The room a glyph target opened for translated quads, as the layout fills it: the room, its texture (the
// handle's value), where the next quad goes and where the room ends (out is end without room open or any to be
// had), and whether the target opens rooms at all.
struct RoomFill {
    GlyphQuadRoom room;
    u32 texture = 0;
    Vertex2D *out = nullptr, *end = nullptr;
    bool rooms = true;
};

// A translated quad of the frame (du x dv texture units) at (px, py) when the room open is not for its texture or
// is full: into a new room, else through image_at.
[[gnu::noinline]] void place_in_new_room(RoomFill& f, GlyphTarget& target, const TextureImage::Frame& frame, f32 du,
                                         f32 dv, f32 px, f32 py, u8 layer, u32 colour) {
    if (!f.rooms) {
        target.image_at(frame, px, py, layer, colour, Glyph::BlendAlpha);
        return;
    }
    if (f.room.vertices)
        target.close_quads(u32(f.out - f.room.vertices) / 6);
    f.room = target.open_quads(frame.texture, layer, Glyph::BlendAlpha);
    f.texture = frame.texture.handle.value();
    f.out = f.room.vertices, f.end = f.room.vertices + 6 * f.room.quads;
    if (f.out != f.end) {
        write_translated_quad(f.out, frame, px, py, du * f.room.texture_w, dv * f.room.texture_h, f.room.z, colour,
                              f.room.snap);
        f.out += 6;
        return;
    }
    // A full batch takes the quad through image_at (which reports it); a target that opens no room takes every quad
    // of the text that way.
    f.rooms = f.room.vertices != nullptr;
    if (f.room.vertices)
        target.close_quads(0);
    f.room = GlyphQuadRoom();
    f.out = f.end = nullptr;
    target.image_at(frame, px, py, layer, colour, Glyph::BlendAlpha);
}

// What the whole-pixel layout keeps along a text: the origin, the font's line metrics and what a space advances,
// the box and the alignment, and the first baseline.
struct Layout {
    const Font& font;
    f32 x, y;
    i64 h, below, space, box_w, box_h;
    u32 halign;
    f32 first_y;
};

// The pen of the whole-pixel layout: the start of its line, its whole-pixel place, the line's row offset and the
// right limit of its glyphs' ends (below every end when the line's bottom lies outside the box).
struct Pen {
    f32 line_x;
    i64 x, y;
    f32 row, right_limit;

    // The pen at the start of the line at text, on the baseline.
    template <class C> void start_line(const Layout& l, const C* text, i64 baseline) {
        line_x = l.x + f32(aligned(i64(0), aligned_line_width(l.font, text, l.halign, l.space), l.box_w, l.halign));
        x = whole_of(line_x), y = baseline;
        row = f32(y) - l.y;
        right_limit = f32(y + l.below) <= l.first_y + f32(l.box_h) ? line_x + f32(l.box_w) : -INFINITY;
    }
};

// The translated layout in the call's colour, the common case: codes below the font's dense codes are read from its
// layout cells and dense kerning; the others, line feeds, spaces and the end take the general steps. The room's
// state stays in locals while the quads go into it.
template <class C>
void lay_out_translated(const Layout& l, Pen pen, const C* text, GlyphTarget& target, u8 layer, u32 colour,
                        RoomFill& fill) {
    const Font::LayoutCell* cells = l.font.layout_cells();
    const i16* dense = l.font.dense_kerning();
    const f32 x = l.x, y = l.y;
    Vertex2D *out = fill.out, *end = fill.end;
    u32 texture = fill.texture;
    f32 texture_w = fill.room.texture_w, texture_h = fill.room.texture_h, z = fill.room.z;
    bool snap = fill.room.snap;
    // Through a new room: the locals hand the room over and take the new one.
    auto place_apart = [&](const TextureImage::Frame& frame, f32 du, f32 dv, f32 px, f32 py) {
        fill.out = out;
        place_in_new_room(fill, target, frame, du, dv, px, py, layer, colour);
        out = fill.out, end = fill.end, texture = fill.texture;
        texture_w = fill.room.texture_w, texture_h = fill.room.texture_h, z = fill.room.z, snap = fill.room.snap;
    };
    u16 prev = 0;
    for (const C* p = text;; ++p) {
        const u16 c = unit(*p);
        i32 k = 0;
        if (c < Font::DenseCodes && !cells[c].texture.handle.is_null()) {
            const Font::LayoutCell& g = cells[c];
            // One unsigned test for a previous dense code (the kerning from none is 0).
            if (u16(prev - 1) < Font::DenseCodes - 1)
                k = dense[prev * Font::DenseCodes + c];
            else if (prev)
                k = l.font.kerning(prev, c);
            prev = c;
            const i64 glyph_end = pen.x + k + g.advance;
            if (f32(glyph_end) <= pen.right_limit) {
                f32 px = (f32(pen.x + k) - x + g.x_offset) + x, py = (pen.row + g.y_offset) + y;
                const f32 du = g.ub - g.ua, dv = g.vb - g.va;
                if (g.texture.handle.value() == texture && out != end) {
                    if (snap) {
                        px = std::floor(px);
                        py = std::floor(py);
                    }
                    write_upright_quad(out, g.ua, g.va, g.ub, g.vb, px, py, du * texture_w, dv * texture_h, z, colour);
                    out += 6;
                } else {
                    TextureImage::Frame frame;
                    frame.texture = g.texture, frame.ua = g.ua, frame.va = g.va, frame.ub = g.ub, frame.vb = g.vb;
                    place_apart(frame, du, dv, px, py);
                }
            }
            pen.x = std::max(pen.x, glyph_end);
        } else if (!c) {
            break;
        } else if (c == LineFeed) {
            pen.start_line(l, p + 1, pen.y + l.h);
        } else if (c == Space) {
            pen.x += l.space;
            prev = 0;
        } else if (const Glyph* glyph = kerned_glyph(l.font, c, prev, k)) {
            const i64 glyph_end = pen.x + k + glyph->_advance;
            if (f32(glyph_end) <= pen.right_limit) {
                const TextureImage::Frame& frame = glyph->frame();
                const f32 du = frame.ub - frame.ua, dv = frame.vb - frame.va;
                const f32 px = (f32(pen.x + k) - x + f32(glyph->_x_offset)) + x;
                const f32 py = (pen.row + f32(glyph->_y_offset)) + y;
                if (frame.texture.handle.value() == texture && out != end) {
                    write_translated_quad(out, frame, px, py, du * texture_w, dv * texture_h, z, colour, snap);
                    out += 6;
                } else {
                    place_apart(frame, du, dv, px, py);
                }
            }
            pen.x = std::max(pen.x, glyph_end);
        }
    }
    fill.out = out;
}

// draw_glyphs of a text of UTF-16 units, or of the bytes of an ASCII text (unscaled, unrotated, without colour
// ranges), in the font to the target.
template <class C>
void draw_whole_pixels(Font& font, GlyphTarget& target, f32 x, f32 y, u8 layer, f32 scale_x, f32 scale_y, f32 angle,
                       f32 box_width, f32 box_height, const C* text, u32 colour, const ColorRange2D* ranges,
                       u32 range_count, u32 halign, u32 valign) {
    const i64 h = font.line_height(), box_w = whole_of(box_width), box_h = whole_of(box_height);
    // Only bottom and centred alignment need the text's height.
    const i64 text_h = valign == valignBottom || valign == valignCentre ? h * line_count(text) : 0;
    const i64 used_h = std::min(text_h, box_h);
    const f32 first_y = f32(font.ascent()) + y +
                        f32(valign == valignBottom   ? box_h - used_h
                            : valign == valignCentre ? (box_h - used_h) / 2
                                                     : 0);
    const Layout l{font, x, y, h, font.descent() + font.line_gap(), space_advance(font), box_w, box_h, halign, first_y};
    Pen pen;
    pen.start_line(l, text, whole_of(first_y));
    // Scale 1 at angle 0 (with a finite origin) makes the transform a translation: the glyphs' quads are written
    // straight into the room the target opens for each stretch of glyphs on one texture, or go through image_at
    // when it opens none.
    const bool translation =
        scale_x == 1.0f && scale_y == 1.0f && angle == 0.0f && std::isfinite(x) && std::isfinite(y);
    RoomFill fill;
    if (translation && !range_count) {
        lay_out_translated(l, pen, text, target, layer, colour, fill);
    } else if constexpr (std::is_same_v<C, char16_t>) {
        const f32 cosine = std::cos(angle), sine = std::sin(angle);
        u16 prev = 0;
        for (u32 i = 0; text[i]; ++i) {
            const char16_t c = text[i];
            i32 k = 0;
            if (c == LineFeed) {
                pen.start_line(l, text + i + 1, pen.y + h);
                continue;
            }
            if (c == Space) {
                pen.x += l.space;
                prev = 0;
                continue;
            }
            Glyph* glyph = kerned_glyph(font, c, prev, k);
            if (!glyph)
                continue;
            const i64 end = pen.x + k + glyph->_advance;
            if (f32(end) <= pen.right_limit) {
                const u32 glyph_colour = colour_at(i, colour, ranges, range_count, false);
                const f32 dx = f32(pen.x + k) - x + f32(glyph->_x_offset), dy = pen.row + f32(glyph->_y_offset);
                if (!translation) {
                    glyph->_colour = glyph_colour;
                    glyph->draw(glyph_transform(x, y, scale_x, scale_y, cosine, sine, dx, dy, true), layer, target);
                } else {
                    const TextureImage::Frame& frame = glyph->frame();
                    const f32 du = frame.ub - frame.ua, dv = frame.vb - frame.va;
                    if (frame.texture.handle.value() == fill.texture && fill.out != fill.end) {
                        write_translated_quad(fill.out, frame, dx + x, dy + y, du * fill.room.texture_w,
                                              dv * fill.room.texture_h, fill.room.z, glyph_colour, fill.room.snap);
                        fill.out += 6;
                    } else {
                        place_in_new_room(fill, target, frame, du, dv, dx + x, dy + y, layer, glyph_colour);
                    }
                }
            }
            pen.x = std::max(pen.x, end);
        }
    }
    if (fill.room.vertices)
        target.close_quads(u32(fill.out - fill.room.vertices) / 6);
}

} // namespace

void FontRenderer::draw_glyphs(f32 x, f32 y, u8 layer, f32 scale_x, f32 scale_y, f32 angle, f32 box_width,
                               f32 box_height, const char16_t* text, u32 colour, const ColorRange2D* ranges,
                               u32 range_count, u32 halign, u32 valign) {
    Font* font = resolve_for_drawing();
    if (!font || !text)
        return;
    draw_whole_pixels(*font, *_target, x, y, layer, scale_x, scale_y, angle, box_width, box_height, text, colour,
                      ranges, range_count, halign, valign);
}

void FontRenderer::print(f32 x, f32 y, u8 layer, f32 box_width, f32 box_height, const char* text, u32 colour,
                         u32 halign, u32 valign) {
    if (!text || !*text)
        return;
    // ASCII bytes are the UTF-16 units the UTF-8 decoding gives them: a whole ASCII text is laid out from its bytes,
    // one past MaxPrint bytes widened unit for unit, a text with any other byte goes through the decoding.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t n = strnlen(text, MaxPrint + 1), cut = std::min<size_t>(n, MaxPrint);
    u64 high = 0;
    size_t i = 0;
    for (; i + 8 <= cut; i += 8) {
        u64 word;
        std::memcpy(&word, bytes + i, 8);
        high |= word;
    }
    for (; i < cut; ++i)
        high |= bytes[i];
    const bool ascii = !(high & 0x8080808080808080ull);
    if (ascii && n <= MaxPrint) {
        if (Font* font = resolve_for_drawing())
            draw_whole_pixels(*font, *_target, x, y, layer, 1.0f, 1.0f, 0.0f, box_width, box_height, text, colour,
                              nullptr, 0, halign, valign);
        return;
    }
    char16_t wide[MaxPrint + 1];
    if (ascii) {
        for (i = 0; i < cut; ++i)
            wide[i] = char16_t(bytes[i]);
        wide[cut] = 0;
    } else {
        StringUtil::utf8_to_utf16(text, MaxPrint + 1, wide);
    }
    print_wide(x, y, layer, box_width, box_height, wide, colour, halign, valign);
}

void FontRenderer::draw_text(f32 x, f32 y, u8 layer, f32 scale_x, f32 scale_y, f32 angle, f32 box_width, f32 box_height,
                             const char16_t* text, u32 colour, const ColorRange2D* ranges, u32 range_count, u32 halign,
                             u32 valign, bool snap) {
    Font* font = resolve_for_drawing();
    if (!font || !text)
        return;
    const i64 space_units = space_advance(*font);
    const f32 hs = f32(font->line_height()) * scale_y, ascent = f32(font->ascent()) * scale_y;
    const f32 text_h = f32(font->line_height()) * f32(line_count(text)) * scale_y;
    f32 line_x = aligned(x, f32(aligned_line_width(*font, text, halign, space_units)) * scale_x, box_width, halign);
    const f32 used_h = std::min(text_h, box_height);
    const f32 first_y = y + ascent +
                        (valign == valignBottom   ? box_height - used_h
                         : valign == valignCentre ? (box_height - used_h) / 2
                                                  : 0);
    f32 pen_x = line_x, pen_y = first_y;
    const f32 cosine = std::cos(angle), sine = std::sin(angle);
    const Glyph* space = font->find_glyph(Space);
    const f32 space_x = f32(space ? space->_advance : whole_of(hs / 2)) * scale_x;
    auto whole = [](f32 v) { return std::trunc(v); };
    u16 prev = 0;
    for (u32 i = 0; text[i]; ++i) {
        const char16_t c = text[i];
        if (c == LineFeed) {
            line_x = aligned(x, f32(aligned_line_width(*font, text + i + 1, halign, space_units)) * scale_x, box_width,
                             halign);
            pen_x = line_x;
            pen_y += hs;
            continue;
        }
        if (c == Space) {
            pen_x += space_x;
            prev = 0;
            continue;
        }
        i32 k = 0;
        Glyph* glyph = kerned_glyph(*font, c, prev, k);
        if (!glyph)
            continue;
        const f32 p = pen_x + f32(k) * scale_x;
        if (p <= line_x + box_width && pen_y <= first_y + box_height) {
            glyph->_colour = colour_at(i, colour, ranges, range_count, true);
            f32 ox = scale_x * f32(glyph->_x_offset), oy = scale_y * f32(glyph->_y_offset);
            f32 dx = p - x + ox, dy = pen_y - y + oy;
            if (snap) {
                dx = whole(p) - whole(x) + whole(ox);
                dy = whole(pen_y) - whole(y) + whole(oy);
            }
            glyph->draw(glyph_transform(x, y, scale_x, scale_y, cosine, sine, dx, dy, false), layer, *_target);
        }
        const f32 end = whole(p + f32(glyph->_advance) * scale_x);
        pen_x = std::max(snap ? whole(pen_x) : pen_x, end);
    }
}
