// Render2DGlyphs: the glyph target that queues glyph quads in Render2D's image batches, placed as the
// 2D primitives place a transformed image: the frame's quad, corners (-0.5, -0.5) and (W - 0.5, H - 0.5)
// for W x H texels of its texture (exchanged for a rotated frame), under the transform, whose translation
// is floored while Render2D snaps to whole pixels, stored as (X, -Y) at the layer's depth. Outside a 2D
// frame nothing is queued.
#pragma once

#include "Engine/Render2D/Glyph.h"
#include "Engine/Render2D/Render2D.h"

class Render2DGlyphs : public GlyphTarget {
public:
    explicit Render2DGlyphs(Render2D* r2d) : _r2d(r2d) {}
    void image_rect(const TextureImage::Frame& frame, const Matrix3& transform, u32 layer, u32 colour,
                    u32 blend) override;
    // The same quad as image_rect under the translation, its corners added to (x, y) without the matrix.
    void image_at(const TextureImage::Frame& frame, f32 x, f32 y, u32 layer, u32 colour, u32 blend) override;
    // Room in the batch of (layer, texture, blend) for as many quads as it has space left; none outside a
    // 2D frame, for a texture that is not loaded or when the batch is refused. close_quads queues the quads written
    // there.
    GlyphQuadRoom open_quads(Texture_ref texture, u32 layer, u32 blend) override;
    void close_quads(u32 written) override;

private:
    // The texel size of the texture, taken from the texture once per 2D frame and texture.
    void texture_size(Texture_ref texture, f32& width, f32& height);

    Render2D* _r2d;
    Render2D::ImageBatch* _open = nullptr; // the batch of the room open, if any
    u32 _sized_texture = 0;                // the handle's value; 0 for none
    u32 _sized_frame = 0;
    f32 _width = 0.0f, _height = 0.0f;
};
