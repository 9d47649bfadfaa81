// FontRenderer: measures text in a font and lays it out as glyph quads: line breaks at line feeds,
// kerning, horizontal and vertical alignment in a box, clipping at the box, scaling, rotation about the
// box's origin and per-character colour ranges. Texts are UTF-16 (char16_t) and end at a 0 unit.
//
// Every call first needs a font (set_font); with a handle that does not resolve, drawing is the
// assertion "_font" and draws nothing, and measuring gives 0. The quads go to the target's image_rect; unscaled
// and unrotated ones are written into the room the target opens, or go through its image_at when it opens none.
// Main thread only (the glyphs' colours are shared scratch values).
#pragma once

#include "Engine/Render2D/Font.h"

// A colour for the characters first to last (inclusive, UTF-16 indices of the text drawn).
struct ColorRange2D {
    u32 first;
    u32 last;
    u32 colour; // A8R8G8B8
};

enum HAlign2D : u32 { halignLeft = 0, halignRight = 1, halignCentre = 2 };
enum VAlign2D : u32 { valignTop = 0, valignBottom = 1, valignCentre = 2 };

class FontRenderer {
public:
    // The most UTF-16 units print converts.
    static constexpr u32 MaxPrint = 1023;

    explicit FontRenderer(GlyphTarget* target) : _target(target) {}
    virtual ~FontRenderer() = default;

    void set_font(Font2D font) { _font = font; }
    Font2D font() const { return _font; }
    void set_target(GlyphTarget* target) { _target = target; }

    // The widest line: per line the advances (a space the glyph for 32's, or half a line height without
    // one) and the kerning between neighbours; characters without a glyph add nothing.
    i32 text_width(const char16_t* text) const;
    // The line height times the number of lines.
    i32 text_height(const char16_t* text) const;

    // At most MaxPrint characters of the UTF-8 text, laid out as print_wide lays out their UTF-16 form (through
    // print_wide, except a text of at most MaxPrint ASCII bytes, laid out from its bytes); a null or empty text draws
    // nothing.
    void print(f32 x, f32 y, u8 layer, f32 box_width, f32 box_height, const char* text, u32 colour, u32 halign,
               u32 valign);
    // draw_glyphs at scale 1, angle 0, without colour ranges.
    virtual void print_wide(f32 x, f32 y, u8 layer, f32 box_width, f32 box_height, const char16_t* text, u32 colour,
                            u32 halign, u32 valign);
    // Whole-pixel layout in the box at (x, y): a glyph is drawn when it ends inside the box and its line's
    // bottom lies inside the box height measured from the first baseline; the pen never moves left within
    // a line, though a glyph is drawn at its kerned place. Scale and rotation (radians) apply about (x, y).
    virtual void draw_glyphs(f32 x, f32 y, u8 layer, f32 scale_x, f32 scale_y, f32 angle, f32 box_width, f32 box_height,
                             const char16_t* text, u32 colour, const ColorRange2D* ranges, u32 range_count, u32 halign,
                             u32 valign);
    // The same layout in scaled units: metrics and advances times the scales, positions fractional (with
    // snap, truncated to whole pixels); a glyph is drawn when its start and its baseline lie inside the box.
    void draw_text(f32 x, f32 y, u8 layer, f32 scale_x, f32 scale_y, f32 angle, f32 box_width, f32 box_height,
                   const char16_t* text, u32 colour, const ColorRange2D* ranges, u32 range_count, u32 halign,
                   u32 valign, bool snap);

private:
    Font* resolve_for_drawing() const;

    Font2D _font;
    GlyphTarget* _target;
};
