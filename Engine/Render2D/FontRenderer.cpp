#include "Engine/Render2D/FontRenderer.h"

#include "Core/base/Debug.h"
#include "Core/str/StringUtil.h"

#include <algorithm>
#include <bit>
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

// The widest the line that starts at text reaches, up to its line feed or the end, with what a space advances;
// kerning starts from no previous character.
i64 line_width(const Font& font, const char16_t* text, i64 space) {
    i64 widest = 0, width = 0;
    u16 prev = 0;
    for (; *text && *text != LineFeed; ++text) {
        if (*text == Space) {
            width += space;
            prev = 0;
        } else if (const Glyph* glyph = font.find_glyph(*text)) {
            width += (prev ? font.kerning(prev, *text) : 0) + glyph->_advance;
            prev = *text;
        }
        widest = std::max(widest, width);
    }
    return widest;
}

// The width of the line at text where the alignment needs it (right or centred); left needs none.
i64 aligned_line_width(const Font& font, const char16_t* text, u32 align, i64 space) {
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
Glyph* kerned_glyph(Font& font, char16_t c, u16& prev, i32& k) {
    Glyph* glyph = font.find_glyph(c);
    if (!glyph)
        return nullptr;
    k = prev ? font.kerning(prev, c) : 0;
    prev = c;
    return glyph;
}

u32 line_count(const char16_t* text) {
    u32 lines = 1;
    for (; *text; ++text)
        lines += *text == LineFeed;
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

void FontRenderer::print(f32 x, f32 y, u8 layer, f32 box_width, f32 box_height, const char* text, u32 colour,
                         u32 halign, u32 valign) {
    if (!text || !*text)
        return;
    char16_t wide[MaxPrint + 1];
    // ASCII widens unit for unit, as the UTF-8 decoding gives it; a text with any other byte goes through the
    // decoding.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t n = strnlen(text, MaxPrint);
    u64 high = 0;
    size_t i = 0;
    // Eight bytes at a time: each byte spread into the low half of a 16-bit unit (little-endian units).
    static_assert(std::endian::native == std::endian::little, "UTF-16 units are stored little-endian");
    auto spread = [](u64 v) {
        v = (v | v << 16) & 0x0000FFFF0000FFFFull;
        return (v | v << 8) & 0x00FF00FF00FF00FFull;
    };
    for (; i + 8 <= n; i += 8) {
        u64 word;
        std::memcpy(&word, bytes + i, 8);
        high |= word;
        const u64 low_units = spread(word & 0xFFFFFFFFull), high_units = spread(word >> 32);
        std::memcpy(wide + i, &low_units, 8);
        std::memcpy(wide + i + 4, &high_units, 8);
    }
    for (; i < n; ++i) {
        wide[i] = char16_t(bytes[i]);
        high |= bytes[i];
    }
    if (!(high & 0x8080808080808080ull))
        wide[n] = 0;
    else
        StringUtil::utf8_to_utf16(text, MaxPrint + 1, wide);
    print_wide(x, y, layer, box_width, box_height, wide, colour, halign, valign);
}

void FontRenderer::print_wide(f32 x, f32 y, u8 layer, f32 box_width, f32 box_height, const char16_t* text, u32 colour,
                              u32 halign, u32 valign) {
    draw_glyphs(x, y, layer, 1.0f, 1.0f, 0.0f, box_width, box_height, text, colour, nullptr, 0, halign, valign);
}

void FontRenderer::draw_glyphs(f32 x, f32 y, u8 layer, f32 scale_x, f32 scale_y, f32 angle, f32 box_width,
                               f32 box_height, const char16_t* text, u32 colour, const ColorRange2D* ranges,
                               u32 range_count, u32 halign, u32 valign) {
    Font* font = resolve_for_drawing();
    if (!font || !text)
        return;
    const i64 h = font->line_height(), below = font->descent() + font->line_gap();
    const i64 box_w = whole_of(box_width), box_h = whole_of(box_height);
    const i64 space = space_advance(*font);
    // Only bottom and centred alignment need the text's height.
    const i64 text_h = valign == valignBottom || valign == valignCentre ? h * line_count(text) : 0;
    f32 line_x = x + f32(aligned(i64(0), aligned_line_width(*font, text, halign, space), box_w, halign));
    const i64 used_h = std::min(text_h, box_h);
    const f32 first_y = f32(font->ascent()) + y +
                        f32(valign == valignBottom   ? box_h - used_h
                            : valign == valignCentre ? (box_h - used_h) / 2
                                                     : 0);
    i64 pen_x = whole_of(line_x), pen_y = whole_of(first_y);
    const f32 cosine = std::cos(angle), sine = std::sin(angle);
    // Scale 1 at angle 0 (with a finite origin) makes the transform a translation: the glyphs' quads are written
    // straight into the room the target opens for each stretch of glyphs on one texture, or go through image_at
    // when it opens none.
    const bool translation =
        scale_x == 1.0f && scale_y == 1.0f && angle == 0.0f && std::isfinite(x) && std::isfinite(y);
    bool rooms = translation;
    // The room open: its texture (the handle's value), where the next quad goes and where the room ends.
    GlyphQuadRoom room;
    u32 room_texture = 0;
    Vertex2D *out = nullptr, *room_end = nullptr;
    // What stays the same along a line: its row offset and the right limit of its glyphs' ends, below every end
    // when the line's bottom lies outside the box.
    auto right_limit_of = [&] { return f32(pen_y + below) <= first_y + f32(box_h) ? line_x + f32(box_w) : -INFINITY; };
    f32 right_limit = right_limit_of();
    f32 row = f32(pen_y) - y;
    auto lay_out = [&](auto plain) {
        u16 prev = 0;
        for (u32 i = 0; text[i]; ++i) {
            const char16_t c = text[i];
            if (c == LineFeed) {
                line_x =
                    x + f32(aligned(i64(0), aligned_line_width(*font, text + i + 1, halign, space), box_w, halign));
                pen_x = whole_of(line_x);
                pen_y += h;
                right_limit = right_limit_of();
                row = f32(pen_y) - y;
                continue;
            }
            if (c == Space) {
                pen_x += space;
                prev = 0;
                continue;
            }
            i32 k = 0;
            Glyph* glyph = kerned_glyph(*font, c, prev, k);
            if (!glyph)
                continue;
            const i64 end = pen_x + k + glyph->_advance;
            if (f32(end) <= right_limit) {
                const u32 glyph_colour =
                    plain || !range_count ? colour : colour_at(i, colour, ranges, range_count, false);
                const f32 dx = f32(pen_x + k) - x + f32(glyph->_x_offset), dy = row + f32(glyph->_y_offset);
                if (!(plain || translation)) {
                    glyph->_colour = glyph_colour;
                    glyph->draw(glyph_transform(x, y, scale_x, scale_y, cosine, sine, dx, dy, true), layer, *_target);
                } else {
                    const TextureImage::Frame& frame = glyph->frame();
                    // Without room open (or any to be had) out is room_end.
                    if (frame.texture.handle.value() == room_texture && out != room_end) {
                        write_translated_quad(out, frame, dx + x, dy + y, (frame.ub - frame.ua) * room.texture_w,
                                              (frame.vb - frame.va) * room.texture_h, room.z, glyph_colour, room.snap);
                        out += 6;
                    } else if (rooms) {
                        if (room.vertices)
                            _target->close_quads(u32(out - room.vertices) / 6);
                        room = _target->open_quads(frame.texture, layer, Glyph::BlendAlpha);
                        room_texture = frame.texture.handle.value();
                        out = room.vertices, room_end = room.vertices + 6 * room.quads;
                        if (out != room_end) {
                            write_translated_quad(out, frame, dx + x, dy + y, (frame.ub - frame.ua) * room.texture_w,
                                                  (frame.vb - frame.va) * room.texture_h, room.z, glyph_colour,
                                                  room.snap);
                            out += 6;
                        } else {
                            // A full batch takes the quad through image_at (which reports it); a target that opens no
                            // room takes every quad of the text that way.
                            rooms = room.vertices != nullptr;
                            if (room.vertices)
                                _target->close_quads(0);
                            room = GlyphQuadRoom();
                            out = room_end = nullptr;
                            _target->image_at(frame, dx + x, dy + y, layer, glyph_colour, Glyph::BlendAlpha);
                        }
                    } else {
                        _target->image_at(frame, dx + x, dy + y, layer, glyph_colour, Glyph::BlendAlpha);
                    }
                }
            }
            pen_x = std::max(pen_x, end);
        }
    };
    // Translated glyphs in the call's colour, the common case, take a loop of their own.
    if (translation && !range_count)
        lay_out(std::true_type());
    else
        lay_out(std::false_type());
    if (room.vertices)
        _target->close_quads(u32(out - room.vertices) / 6);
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
