// The debug drawing of a graph: its curves, and with a camera a label at every node.
#include "Engine/Logic3D/l3d_Graph.h"

#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/dbg_Draw.h"

#include <cstdio>
#include <cstring>

namespace l3d {

namespace {

// value x 255 truncated, kept inside a byte.
u32 channel_byte(f32 value) {
    const f32 v = value * 255.0f;
    return v <= 0.0f ? 0u : v >= 255.0f ? 255u : u32(v);
}

u32 argb(u32 alpha, f32 red, f32 green, f32 blue) {
    return alpha << 24 | channel_byte(red) << 16 | channel_byte(green) << 8 | channel_byte(blue);
}

// 0 below -0.001, 1 above 1.001, otherwise the value.
f32 clamp_unit(f32 v) {
    return v <= -0.001f ? 0.0f : v - 1.0f >= 0.001f ? 1.0f : v;
}

} // namespace

void Graph::debug_draw(cam::Camera* camera, f32 red, f32 green, f32 blue, f32 alpha) const {
    const u32 colour = channel_byte(alpha) << 24 | argb(0, red, green, blue);
    for (const Edge& e : _edges)
        DbgDraw::curve(*e.curve, colour, 1.0f);
    if (!camera)
        return;
    const f32 r = clamp_unit(red), g = clamp_unit(green), b = clamp_unit(blue);
    DbgDraw::select_small_font();
    const f32 base = 0.299f * r + 0.587f * g + 0.114f * b;
    const f32 dr = 0.701f * r - 0.587f * g - 0.114f * b;
    const f32 dg = -0.299f * r + 0.413f * g - 0.114f * b;
    const f32 db = -0.3f * r - 0.588f * g + 0.886f * b;
    const u32 box = argb(0x72, 0.5f * base + 0.15f * dr, 0.5f * base + 0.15f * dg, 0.5f * base + 0.15f * db);
    const u32 text = argb(0xff, base + dr, base + dg, base + db);
    for (u32 i = 0; i < _nodes.count(); ++i) {
        const Vector3 p = node_position(i);
        Vector2 screen;
        if (!camera->world_to_screen(p.x, p.y, p.z, screen))
            continue;
        const int x = int(screen.x), y = int(screen.y);
        char label[16];
        std::snprintf(label, sizeof(label), "%u", i);
        const int length = int(std::strlen(label));
        DbgDraw::fill_rect_2d(x - 2, y - 2, x + 17, y + 13, box);
        DbgDraw::text(x + (15 - 5 * length) / 2, y, text, "%s", label);
    }
}

} // namespace l3d
