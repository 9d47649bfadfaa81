#include "Engine/Render2D/GlyphQuads.h"

#include "Core/ct/Handle.h"
#include "Driver/video/video_TextureDX9.h"
#include "Engine/Render2D/Render2D.h"

#include <cmath>
#include <utility>

void Render2DGlyphs::image_rect(const TextureImage::Frame& frame, const Matrix3& transform, u32 layer, u32 colour,
                                u32 blend) {
    if (!_r2d || !_r2d->in_frame())
        return;
    const auto* texture = static_cast<const TextureDX9*>(static_cast<Texture*>(Handle::get(frame.texture.handle)));
    f32 w = texture ? (frame.ub - frame.ua) * f32(texture->width()) : 0.0f;
    f32 h = texture ? (frame.vb - frame.va) * f32(texture->height()) : 0.0f;
    if (frame.rotated)
        std::swap(w, h);
    Matrix3 m = transform;
    if (_r2d->_pixel_snapping) {
        m.m[2] = std::floor(m.m[2]);
        m.m[5] = std::floor(m.m[5]);
    }
    Render2D::ImageBatch* batch = _r2d->insert_drawable(layer, frame.texture, blend);
    Vertex2D* v = batch ? batch->add_triangles(2) : nullptr;
    if (!v)
        return;
    const f32 z = Render2D::layer_depth(layer);
    auto corner = [&](f32 x, f32 y, f32 u, f32 t) {
        return Vertex2D{m.m[0] * x + m.m[1] * y + m.m[2], -(m.m[3] * x + m.m[4] * y + m.m[5]), z, u, t, colour};
    };
    const bool r = frame.rotated;
    const Vertex2D tl = corner(-0.5f, -0.5f, r ? frame.ub : frame.ua, frame.va);
    const Vertex2D tr = corner(w - 0.5f, -0.5f, frame.ub, r ? frame.vb : frame.va);
    const Vertex2D br = corner(w - 0.5f, h - 0.5f, r ? frame.ua : frame.ub, frame.vb);
    const Vertex2D bl = corner(-0.5f, h - 0.5f, frame.ua, r ? frame.va : frame.vb);
    v[0] = tl, v[1] = br, v[2] = bl, v[3] = tl, v[4] = tr, v[5] = br;
    _r2d->register_drawable(batch);
}

void Render2DGlyphs::texture_size(Texture_ref texture, f32& width, f32& height) {
    if (texture.handle.is_null() || texture.handle.value() != _sized_texture || _r2d->frame_number() != _sized_frame) {
        const auto* t = static_cast<const TextureDX9*>(static_cast<Texture*>(Handle::get(texture.handle)));
        _sized_texture = t ? texture.handle.value() : 0;
        _sized_frame = _r2d->frame_number();
        _width = t ? f32(t->width()) : 0.0f;
        _height = t ? f32(t->height()) : 0.0f;
        if (!t) {
            width = height = -1.0f; // no texture: no size
            return;
        }
    }
    width = _width, height = _height;
}

void Render2DGlyphs::image_at(const TextureImage::Frame& frame, f32 x, f32 y, u32 layer, u32 colour, u32 blend) {
    if (!_r2d || !_r2d->in_frame())
        return;
    Render2D::ImageBatch* batch = _r2d->insert_drawable(layer, frame.texture, blend);
    Vertex2D* v = batch ? batch->add_triangles(2) : nullptr;
    if (!v)
        return;
    f32 texture_w, texture_h;
    texture_size(frame.texture, texture_w, texture_h);
    const f32 w = texture_w >= 0.0f ? (frame.ub - frame.ua) * texture_w : 0.0f;
    const f32 h = texture_h >= 0.0f ? (frame.vb - frame.va) * texture_h : 0.0f;
    write_translated_quad(v, frame, x, y, w, h, Render2D::layer_depth(layer), colour, _r2d->_pixel_snapping);
    _r2d->register_drawable(batch);
}

GlyphQuadRoom Render2DGlyphs::open_quads(Texture_ref texture, u32 layer, u32 blend) {
    GlyphQuadRoom room;
    _open = nullptr;
    if (!_r2d || !_r2d->in_frame())
        return room;
    texture_size(texture, room.texture_w, room.texture_h);
    _open = room.texture_w >= 0.0f ? _r2d->insert_drawable(layer, texture, blend) : nullptr;
    if (!_open)
        return room;
    room.vertices = _open->room(room.quads);
    room.quads /= 2;
    room.z = Render2D::layer_depth(layer);
    room.snap = _r2d->_pixel_snapping;
    return room;
}

void Render2DGlyphs::close_quads(u32 written) {
    if (_open && written && _open->add_triangles(2 * written))
        _r2d->register_drawable(_open);
    _open = nullptr;
}
