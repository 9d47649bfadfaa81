// Render2D's text operations: formatting, UTF-16 conversion, localization keys, colour tags and fitting a
// text into its box, over the module's font renderer.
#include "Engine/Render2D/GlyphQuads.h"
#include "Engine/Render2D/Render2D.h"

#include "Core/app/Localization.h"
#include "Core/base/Debug.h"
#include "Core/math/Vector3.h"
#include "Core/str/StringUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// The formatting buffer of the UTF-8 operations, in bytes.
constexpr u32 CharBufferSize = 2048;
// The UTF-16 buffers (terminator included) of text, text_w and text_in_box.
constexpr u32 TextBuffer = 512;
constexpr u32 TextWBuffer = 256;
constexpr u32 BoxBuffer = 1024;
constexpr f32 DegreesToRadians = 0.0174533f;
// The width that does not limit the scale of a text fitted by its height only.
constexpr f32 UnlimitedWidth = 10000.0f;

constexpr char16_t Open = '<', Close = '>', Slash = '/', Space = ' ';

// The program's colour tags, in the order they were added.
Array<ColorTag2D>& color_tags() {
    static Array<ColorTag2D> tags;
    return tags;
}

// Each parsing operation's scratch ranges, emptied by every parse.
struct Scratch {
    Array<ColorRange2D> text, text_w, text_in_box;
};
Scratch& scratch() {
    static Scratch s;
    return s;
}

// The first tag whose name is the n units at name; null when none is.
const ColorTag2D* find_tag(const char16_t* name, u32 n) {
    const Array<ColorTag2D>& tags = color_tags();
    for (const ColorTag2D& tag : tags)
        if (tag.length == n && std::equal(name, name + n, tag.name))
            return &tag;
    return nullptr;
}

// A layer as the font renderer takes it: one past the farthest stays refused.
u8 layer_byte(u32 layer) {
    return u8(std::min<u32>(layer, 255));
}

// The formatted text in the module's formatting buffer (cut at its size), or null when it cannot be formatted.
const char* formatted(const char* format, va_list args) {
    static char buffer[CharBufferSize];
    return StringUtil::vformat(buffer, CharBufferSize, format, args) < 0 ? nullptr : buffer;
}

// While snapping, a text's origin moves down to whole pixels.
void snap_origin(bool snapping, f32& x, f32& y) {
    if (snapping) {
        x = std::floor(x);
        y = std::floor(y);
    }
}

// The style of a text fitted into a box, unrotated.
TextStyle2D box_style(Font2D font, f32 x, f32 y, u32 layer, f32 box_width, f32 box_height, u32 colour, u32 halign,
                      u32 valign) {
    TextStyle2D style;
    style.font = font, style.x = x, style.y = y, style.width = box_width, style.height = box_height;
    style.layer = layer, style.colour = colour, style.halign = halign, style.valign = valign;
    return style;
}

// The text with its localization keys expanded into expanded and its colour tags parsed into parsed (capacity
// units each, so a long expansion is cut there); parsed.
const char16_t* prepared(const char16_t* text, char16_t* expanded, char16_t* parsed, u32 capacity,
                         Array<ColorRange2D>& ranges) {
    Localization::Instance()->expand(text, expanded, capacity);
    Render2D::parse_color_tags(expanded, parsed, capacity, ranges);
    return parsed;
}

class TextRenderer2D : public FontRenderer {
public:
    explicit TextRenderer2D(Render2D* r2d) : FontRenderer(nullptr), _glyphs(r2d) { set_target(&_glyphs); }

private:
    Render2DGlyphs _glyphs;
};

} // namespace

void Render2D::destroy_text_renderer(FontRenderer* renderer) {
    delete renderer;
}

FontRenderer* Render2D::text_renderer(Font2D font) {
    if (!_text_renderer)
        _text_renderer = new TextRenderer2D(this);
    _text_renderer->set_font(font);
    return _text_renderer;
}

void Render2D::clear_color_tags() {
    color_tags().clear();
}

void Render2D::add_color_tag(const char* name, f32 red, f32 green, f32 blue, f32 alpha) {
    ColorTag2D tag = {};
    u32 bytes = 0;
    tag.length = u16(StringUtil::utf8_to_utf16(name, ColorTag2D::NameSize, tag.name, &bytes));
    tag.bytes = u16(bytes);
    tag.red = red, tag.green = green, tag.blue = blue, tag.alpha = alpha;
    Array<ColorTag2D>& tags = color_tags();
    tags.insert_raw(tags.count(), 1, &tag, 8);
}

u32 Render2D::parse_color_tags(const char16_t* input, char16_t* output, u32 capacity, Array<ColorRange2D>& ranges) {
    ranges.clear();
    if (!output || capacity == 0)
        return 0;
    u32 out = 0;
    auto emit = [&](char16_t c) {
        if (out + 1 < capacity)
            output[out++] = c;
    };
    // The range started and not yet closed, and whether it still takes the characters copied.
    u32 open = Array<ColorRange2D>::npos;
    bool growing = false;
    auto copy = [&](char16_t c) {
        const u32 before = out;
        emit(c);
        if (growing && out > before)
            ++ranges[open].last;
    };
    for (u32 i = 0; input && input[i];) {
        const char16_t c = input[i];
        if (c == Open && input[i + 1] == Slash && open != Array<ColorRange2D>::npos) {
            ColorRange2D& range = ranges[open];
            if (range.last == range.first)
                ranges.erase(&range);
            else
                --range.last;
            open = Array<ColorRange2D>::npos;
            growing = false;
            i += input[i + 2] ? 3 : 2; // a text may end inside the closing tag
            continue;
        }
        if (c == Open && input[i + 1] == Space) {
            growing = false;
            copy(c);
            ++i;
            continue;
        }
        if (c == Open) {
            u32 end = i + 1;
            while (input[end] && input[end] != Close)
                ++end;
            if (!input[end]) {
                copy(c);
                ++i;
                continue;
            }
            const u32 n = std::min<u32>(end - i - 1, ColorTag2D::NameSize);
            if (const ColorTag2D* tag = find_tag(input + i + 1, n)) {
                const ColorRange2D range = {out, out, pack_colour(tag->red, tag->green, tag->blue, tag->alpha)};
                open = ranges.push_back(range);
                growing = open != Array<ColorRange2D>::npos;
            } else {
                for (u32 k = i; k <= end; ++k)
                    emit(input[k]);
                growing = false;
            }
            i = end + 1;
            continue;
        }
        copy(c);
        ++i;
    }
    output[out] = 0;
    return out;
}

void Render2D::draw_fitted(const TextStyle2D& s, const char16_t* text, const Array<ColorRange2D>* ranges) {
    if (!Font::resolve(s.font))
        return; // the lookup that gave the handle has logged the missing font
    FontRenderer* renderer = text_renderer(s.font);
    const f32 w = f32(renderer->text_width(text)), h = f32(renderer->text_height(text));
    const bool height_only = (s.flags & TextStyle2D::FitHeightOnly) != 0;
    const f32 box_w = height_only ? UnlimitedWidth : s.width;
    f32 k = 1.0f;
    if (!(box_w >= w && s.height >= h))
        k = w / h > box_w / s.height ? box_w / w : s.height / h;
    if (!(k > 0.0f) || !std::isfinite(k))
        return; // an empty box holds nothing
    const f32 free_w = s.width - (height_only ? w : k * w), free_h = s.height - k * h;
    const f32 ox = s.halign == halignRight ? free_w : s.halign == halignCentre ? free_w / 2 : 0.0f;
    const f32 oy = s.valign == valignBottom ? free_h : s.valign == valignCentre ? free_h / 2 : 0.0f;
    f32 x = s.x, y = s.y;
    snap_origin(_pixel_snapping, x, y);
    renderer->draw_text(x + ox, y + oy, layer_byte(s.layer), k, k, s.angle * DegreesToRadians, k * w, k * h, text,
                        s.colour, ranges ? ranges->data() : nullptr, ranges ? ranges->count() : 0, s.halign, s.valign,
                        _pixel_snapping);
}

void Render2D::text(const TextStyle2D& style, const char16_t* text) {
    if (!_render_in_progress)
        return;
    static char16_t expanded[TextBuffer], parsed[TextBuffer];
    draw_fitted(style, prepared(text, expanded, parsed, TextBuffer, scratch().text), &scratch().text);
}

void Render2D::text_printf(const TextStyle2D& style, const char* format, ...) {
    if (!_render_in_progress)
        return;
    va_list args;
    va_start(args, format);
    const char* text8 = formatted(format, args);
    va_end(args);
    static char16_t wide[CharBufferSize];
    if (!text8)
        return;
    StringUtil::utf8_to_utf16(text8, CharBufferSize, wide);
    text(style, wide);
}

void Render2D::print(Font2D font, f32 x, f32 y, u32 layer, const Vector2& box, u32 colour, u32 halign, u32 valign,
                     const char* format, ...) {
    if (!_render_in_progress)
        return;
    va_list args;
    va_start(args, format);
    const char* text8 = formatted(format, args);
    va_end(args);
    if (!text8 || !Font::resolve(font))
        return;
    snap_origin(_pixel_snapping, x, y);
    text_renderer(font)->print(x, y, layer_byte(layer), box.x, box.y, text8, colour, halign, valign);
}

void Render2D::text_w(Font2D font, f32 x, f32 y, u32 layer, const Vector2& box, u32 colour, u32 halign, u32 valign,
                      const char16_t* text) {
    if (!_render_in_progress || !Font::resolve(font))
        return;
    FontRenderer* renderer = text_renderer(font);
    static char16_t expanded[TextWBuffer], parsed[TextWBuffer];
    Array<ColorRange2D>& ranges = scratch().text_w;
    prepared(text, expanded, parsed, TextWBuffer, ranges);
    snap_origin(_pixel_snapping, x, y);
    renderer->draw_glyphs(x, y, layer_byte(layer), 1.0f, 1.0f, 0.0f, box.x, box.y, parsed, colour, ranges.data(),
                          ranges.count(), halign, valign);
}

void Render2D::print_in_box(Font2D font, f32 x, f32 y, u32 layer, f32 box_width, f32 box_height, u32 colour, u32 halign,
                            u32 valign, const char* format, ...) {
    if (!_render_in_progress)
        return;
    va_list args;
    va_start(args, format);
    const char* text8 = formatted(format, args);
    va_end(args);
    static char16_t wide[FontRenderer::MaxPrint + 1];
    if (!text8)
        return;
    StringUtil::utf8_to_utf16(text8, FontRenderer::MaxPrint + 1, wide);
    draw_fitted(box_style(font, x, y, layer, box_width, box_height, colour, halign, valign), wide, nullptr);
}

void Render2D::text_in_box(Font2D font, f32 x, f32 y, u32 layer, f32 box_width, f32 box_height, u32 colour, u32 halign,
                           u32 valign, const char16_t* text) {
    if (!_render_in_progress)
        return;
    const bool wide_enough = ASSERT_TEXT(box_width > 0, "size.x > 0");
    const bool high_enough = ASSERT_TEXT(box_height > 0, "size.y > 0");
    if (!wide_enough || !high_enough)
        return;
    static char16_t expanded[BoxBuffer], parsed[BoxBuffer];
    draw_fitted(box_style(font, x, y, layer, box_width, box_height, colour, halign, valign),
                prepared(text, expanded, parsed, BoxBuffer, scratch().text_in_box), &scratch().text_in_box);
}

Vector2 Render2D::text_size_w(Font2D font, const char16_t* text) {
    const FontRenderer* renderer = text_renderer(font);
    return Vector2(f32(renderer->text_width(text)), f32(renderer->text_height(text)));
}

Vector2 Render2D::text_size(Font2D font, const char* text) {
    if (!text)
        text = "";
    ASSERT_TEXT(std::strlen(text) < CharBufferSize, "strlen(text) < CharBufferSize");
    char16_t wide[FontRenderer::MaxPrint + 1];
    StringUtil::utf8_to_utf16(text, FontRenderer::MaxPrint + 1, wide);
    return text_size_w(font, wide);
}
