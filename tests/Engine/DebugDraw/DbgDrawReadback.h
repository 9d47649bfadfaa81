// What DbgDraw wrote into the null backend's buffers, read back for the overlays' tests: the vertices of a batch,
// the filled rectangles of the 2D triangles, the outline segments and the small-font texts.
#pragma once

#include "Driver/video/video_BuffersDX9.h"
#include "Core/math/Matrix4.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace dd_readback {

struct DrawnPC {
    f32 x, y, z;
    u32 colour;
};
struct DrawnPTC {
    f32 x, y, z, u, v;
    u32 colour;
};

// A rectangle or a segment in pixels (y downwards).
struct Box {
    int x0, y0, x1, y1;
    u32 colour;
    bool operator==(const Box&) const = default;
};

struct Line {
    int x, y;
    std::string text;
    u32 colour;
};

// The vertices of the batch as the view saw it (its current buffer and count).
template <typename V> std::vector<V> read_view(const DbgDraw::BatchView& batch) {
    std::vector<V> out;
    u32 size = 0;
    VertexBufferDX9* buffer = batch.buffers[batch.current];
    const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
    if (bytes && batch.count != 0 && batch.count * sizeof(V) <= size) {
        out.resize(batch.count);
        memcpy(out.data(), bytes, batch.count * sizeof(V));
    }
    return out;
}

template <typename V> std::vector<V> read_batch(DbgDraw::BatchId id) {
    return read_view<V>(DbgDraw::batch_view(id));
}

// Draws and renders frames until a frame fits in every batch (an overflow grows a batch's buffers a few renders
// later), so that the next draw is whole.
template <typename Draw> void settle(RenderDX9* render, Draw draw) {
    for (int i = 0; i < 16; ++i) {
        draw();
        bool pending = false;
        for (u32 b = 0; b < DbgDraw::batchCount; ++b)
            pending = pending || DbgDraw::batch_view(DbgDraw::BatchId(b)).growth_pending;
        DbgDraw::render(render, Matrix4(), Matrix4());
        if (!pending)
            return;
    }
}

// The fills: fill_rect_2d writes (left, bottom), (left, top), (right, bottom), (left, top), (right, top),
// (right, bottom), y negated.
inline std::vector<Box> fills(const std::vector<DrawnPC>& tris) {
    std::vector<Box> out;
    for (size_t i = 0; i + 6 <= tris.size(); i += 6) {
        const DrawnPC* v = &tris[i];
        out.push_back({int(v[1].x), int(-v[1].y), int(v[4].x), int(-v[0].y), v[0].colour});
    }
    return out;
}

inline std::vector<Box> segments(const std::vector<DrawnPC>& lines) {
    std::vector<Box> out;
    for (size_t i = 0; i + 2 <= lines.size(); i += 2)
        out.push_back({int(lines[i].x), int(-lines[i].y), int(lines[i + 1].x), int(-lines[i + 1].y), lines[i].colour});
    return out;
}

// The small-font texts: one line per run of glyph quads on a row, decoded from the font page's 12 x 9 grid of
// 5 x 11 cells (codes 33 to 126; the blank cell for the others).
inline std::vector<Line> small_texts(const std::vector<DrawnPTC>& glyphs) {
    std::vector<Line> out;
    for (size_t i = 0; i + 6 <= glyphs.size(); i += 6) {
        const DrawnPTC& corner = glyphs[i + 1];
        const int x = int(std::lround(corner.x - 0.5f)), y = int(std::lround(0.5f - corner.y));
        const int column = int(std::lround(corner.u * 128.0f / 5.0f));
        const int row = int(std::lround(corner.v * 128.0f / 11.0f));
        const char c = column >= 12 ? ' ' : char(33 + row * 12 + column);
        if (!out.empty() && out.back().y == y && out.back().colour == corner.colour &&
            out.back().x + 5 * int(out.back().text.size()) == x)
            out.back().text += c;
        else
            out.push_back({x, y, std::string(1, c), corner.colour});
    }
    return out;
}

} // namespace dd_readback
