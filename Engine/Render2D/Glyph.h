// Glyph: one character of a bitmap font, a rectangle of a glyph page drawn as one textured quad.
//
// The offsets lead from the pen, on the baseline, to the quad's top-left corner; the advance is how far
// the pen moves after the glyph. All three are font pixels. The colour is a scratch value the font
// renderer sets right before each draw (main thread only).
#pragma once

#include "Core/math/Matrix3.h"
#include "Driver/video/video_TextureImage.h"

// Where glyph quads go: the 2D renderer's transformed image quads, or a recorder. image_rect draws the
// frame's quad, corners (-0.5, -0.5) and (W - 0.5, H - 0.5) for a frame of W x H texels, under the
// transform, at the layer, in the colour (A8R8G8B8) with the blend mode.
// One glyph quad of a run: the frame under the translation (x, y), in the colour (A8R8G8B8).
struct GlyphPlacement {
    const TextureImage::Frame* frame;
    f32 x, y;
    u32 colour;
};

class GlyphTarget {
public:
    virtual ~GlyphTarget() = default;
    virtual void image_rect(const TextureImage::Frame& frame, const Matrix3& transform, u32 layer, u32 colour,
                            u32 blend) = 0;
    // image_rect under the transform that only translates by (x, y): rows (1, -0, x) and (0, 1, y), as the
    // layout builds it for scale 1 and angle 0. A target may draw the same quad without the matrix.
    virtual void image_at(const TextureImage::Frame& frame, f32 x, f32 y, u32 layer, u32 colour, u32 blend) {
        image_rect(frame, Matrix3(1.0f, -0.0f, x, 0.0f, 1.0f, y, 0.0f, 0.0f, 1.0f), layer, colour, blend);
    }
    // image_at for each placement in turn, at the layer with the blend mode.
    virtual void image_run(const GlyphPlacement* placements, u32 count, u32 layer, u32 blend) {
        for (u32 i = 0; i < count; ++i)
            image_at(*placements[i].frame, placements[i].x, placements[i].y, layer, placements[i].colour, blend);
    }
};

class Glyph {
public:
    // The blend mode glyphs draw with: source alpha over inverse source alpha.
    static constexpr u32 BlendAlpha = 2;
    static constexpr u32 DefaultColour = 0x0FFFFFFF;

    // A glyph of the code on the texture; a null texture is the assertion "_tex".
    Glyph(u16 code, Texture_ref texture);

    // The texture rectangle; the image becomes its single frame, not rotated.
    void set_rect(f32 ua, f32 va, f32 ub, f32 vb);
    // One quad through the target's image_rect, in the glyph's colour, alpha-blended. An image without a
    // frame draws TextureImage's frame of zeros (with its warning).
    void draw(const Matrix3& transform, u8 layer, GlyphTarget& target) const;
    // draw under the transform that only translates by (x, y), through the target's image_at.
    void draw_at(f32 x, f32 y, u8 layer, GlyphTarget& target) const {
        target.image_at(_image.frame(0), x, y, layer, _colour, BlendAlpha);
    }
    // The placement draw_at would draw, for a run given to the target's image_run.
    GlyphPlacement placement(f32 x, f32 y) const { return {_framed ? &_frame : &_image.frame(0), x, y, _colour}; }

    u32 code() const { return _code; }
    Texture_ref texture() const { return _tex; }
    const TextureImage& image() const { return _image; }

    u32 _colour = DefaultColour;
    i32 _x_offset = 0;
    i32 _y_offset = 0;
    i32 _advance = 0;
    f32 _ua = 0, _va = 0, _ub = 0, _vb = 0;

private:
    u32 _code;
    Texture_ref _tex;
    TextureImage _image;
    // The image's frame as set_rect made it, kept beside the glyph's metrics for the layout.
    TextureImage::Frame _frame;
    bool _framed = false;
};
