// The batches of the 2D draw list and the vertices they send to the device as stored.
//
// Coordinates: x is the pixel column, y the negated pixel row (10 pixels below the top of the window is
// y = -10), z = 0.5 + layer / 510 (Render2D::layer_depth). Colours are A8R8G8B8 (alpha in the top byte).
#pragma once

#include "Core/base/Types.h"
#include "Driver/video/video_Types.h"

// The layer range of 2D drawing: layer 0 draws over every other, layer 254 under every other.
struct Node2D {
    static constexpr u32 layerNearest = 0;
    static constexpr u32 layerFarthest = 254;
};

// How a batch's pixels meet the frame; any other value leaves the blend state as the previous batch set it.
enum BlendMode2D : u32 {
    blendOpaque = 1,   // blending off
    blendAlpha = 2,    // source alpha, inverse source alpha
    blendAdditive = 4, // one, one
};

// The image vertex, declaration "VDecl/r2d.xyzuvc": 24 bytes.
struct Vertex2D {
    f32 x, y, z;
    f32 u, v;
    u32 colour;
};
static_assert(sizeof(Vertex2D) == 24, "the 2D image vertex is 24 bytes");

// The line vertex, the driver's default layout: 16 bytes.
struct LineVertex2D {
    f32 x, y, z;
    u32 colour;
};
static_assert(sizeof(LineVertex2D) == 16, "the 2D line vertex is 16 bytes");

// A batch: the primitives of one (layer, kind, blend mode, texture) combination, drawn with one call.
class Drawable2D {
public:
    enum Kind : u32 { Image = 1, Line = 2 };

    explicit Drawable2D(u32 kind) : _kind(kind) {}
    virtual ~Drawable2D() = default;
    Drawable2D(const Drawable2D&) = delete;
    Drawable2D& operator=(const Drawable2D&) = delete;

    u32 type() const { return _kind; }

    // The batch's texture; the null handle when it has none.
    virtual Texture_ref texture() const = 0;
    virtual u32 blend_mode() const = 0;
    // Triangles (image batch) or lines (line batch) queued this frame.
    virtual u32 primitive_count() const = 0;
    // The first vertex queued this frame; null when there is none.
    virtual const void* vertices() const = 0;
    // Whether the batch was ever given primitives.
    virtual bool has_content() const = 0;
    // The sort key: ((255 - layer) << 24) | (kind << 16) | ((blend & 0xFF) << 8) | texture slot (0xFF for none).
    virtual u32 hash() const = 0;
    // Called by the flush once the batch was considered: this frame's primitives are emptied, the storage kept.
    virtual void after_draw() = 0;

    static constexpr u32 key_of(u32 layer, u32 kind, u32 blend, u32 slot) {
        return ((255u - layer) << 24) | (kind << 16) | ((blend & 0xFFu) << 8) | (slot & 0xFFu);
    }

private:
    u32 _kind;
};
