// Glyph: one character of a bitmap font, a rectangle of a glyph page drawn as one textured quad.
//
// The offsets lead from the pen, on the baseline, to the quad's top-left corner; the advance is how far
// the pen moves after the glyph. All three are font pixels. The colour is a scratch value the font
// renderer sets right before each draw (main thread only).
#pragma once

#include "Core/math/Matrix3.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Render2D/Drawable2D.h"

#include <cmath>
#include <utility>

// Room a glyph target opens for glyph quads of one texture, written in place by the layout: quads quads of six
// vertices each from vertices, for frames of that texture, whose texel size is texture_w x texture_h, at depth z,
// snapped to whole pixels when snap.
struct GlyphQuadRoom {
    Vertex2D* vertices = nullptr;
    u32 quads = 0;
    f32 texture_w = 0.0f, texture_h = 0.0f;
    f32 z = 0.0f;
    bool snap = false;
};

// Where glyph quads go: the 2D renderer's transformed image quads, or a recorder. image_rect draws the
// frame's quad, corners (-0.5, -0.5) and (W - 0.5, H - 0.5) for a frame of W x H texels, under the
// transform, at the layer, in the colour (A8R8G8B8) with the blend mode.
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
    // A target that queues vertices may open room for translated quads of a loaded texture at the layer with
    // the blend mode, which the layout fills through write_translated_quad and then closes with the count it
    // wrote (no other quad goes to the target in between). Room for no quads (the default) means each quad
    // goes through image_at instead.
    virtual GlyphQuadRoom open_quads(Texture_ref, u32, u32) { return {}; }
    virtual void close_quads(u32) {}
};

// The six vertices of write_translated_quad for a frame that is not rotated, of the texture rectangle (ua, va) to
// (ub, vb), at the translation (x, y) as it stands (after any flooring).
[[gnu::always_inline]] inline void write_upright_quad(Vertex2D* v, f32 ua, f32 va, f32 ub, f32 vb, f32 x, f32 y, f32 w,
                                                      f32 h, f32 z, u32 colour) {
    const f32 left = -0.5f + x, right = (w - 0.5f) + x;
    const f32 top = -(-0.5f + y), bottom = -((h - 0.5f) + y);
    const Vertex2D tl{left, top, z, ua, va, colour};
    const Vertex2D tr{right, top, z, ub, va, colour};
    const Vertex2D br{right, bottom, z, ub, vb, colour};
    const Vertex2D bl{left, bottom, z, ua, vb, colour};
    v[0] = tl, v[1] = br, v[2] = bl, v[3] = tl, v[4] = tr, v[5] = br;
}

// image_at's six vertices for the frame of w x h texels (before the exchange of a rotated frame's sides) under the
// translation (x, y), stored as (X, -Y) at depth z: the corners (-0.5, -0.5) and (W - 0.5, H - 0.5), the
// translation floored when snap, triangles top-left, bottom-right, bottom-left and top-left, top-right,
// bottom-right.
[[gnu::always_inline]] inline void write_translated_quad(Vertex2D* v, const TextureImage::Frame& frame, f32 x, f32 y,
                                                         f32 w, f32 h, f32 z, u32 colour, bool snap) {
    if (snap) {
        x = std::floor(x);
        y = std::floor(y);
    }
    if (!frame.rotated) {
        write_upright_quad(v, frame.ua, frame.va, frame.ub, frame.vb, x, y, w, h, z, colour);
        return;
    }
    const f32 left = -0.5f + x, right = (h - 0.5f) + x;
    const f32 top = -(-0.5f + y), bottom = -((w - 0.5f) + y);
    const Vertex2D tl{left, top, z, frame.ub, frame.va, colour};
    const Vertex2D tr{right, top, z, frame.ub, frame.vb, colour};
    const Vertex2D br{right, bottom, z, frame.ua, frame.vb, colour};
    const Vertex2D bl{left, bottom, z, frame.ua, frame.va, colour};
    v[0] = tl, v[1] = br, v[2] = bl, v[3] = tl, v[4] = tr, v[5] = br;
}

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
    // The frame draw and draw_at draw, as the glyph keeps it beside its metrics.
    const TextureImage::Frame& frame() const { return _framed ? _frame : _image.frame(0); }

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
