#include "Game/Hud/kt_MiniMap.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Core/math/Matrix3.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Render2D/Render2D.h"

#include <cmath>

namespace ktw1 {

namespace {

// The window keeps this fraction of the screen height from the left and bottom edges.
constexpr f32 EdgeGap = 0.04f;
constexpr f32 HalfMapSide = MiniMap::MapSide * 0.5f;
constexpr f32 MapAlpha = 0.85f;
constexpr f32 DiscRadius = 3.0f;
constexpr u32 White = 0xFFFFFFFFu;

bool resolves(const TextureImage::Frame& frame) {
    return Handle::get(frame.texture.handle) != nullptr;
}

} // namespace

bool MiniMap::load(const char* file_name) {
    return _config.load(file_name);
}

f32 MiniMap::map_scale(const AABB& bounds) {
    const f32 half_x = (bounds.max_pt.x - bounds.min_pt.x) * 0.5f;
    const f32 half_z = (bounds.max_pt.z - bounds.min_pt.z) * 0.5f;
    const f32 half = half_x > half_z ? half_x : half_z;
    if (!(half > 0.0f))
        return 0.0f;
    const f32 k = HalfMapSide / half;
    return std::isfinite(k) ? k : 0.0f;
}

void MiniMap::set_level(const char* texture_name, const AABB& bounds) {
    _bounds = bounds;
    const Texture_ref map =
        texture_name && *texture_name ? VideoSystem::Instance()->get_texture(texture_name) : Texture_ref{};
    _level.set_uv(map, 0.0f, 0.0f, 1.0f, 1.0f, false);
    _panel.construct(_config.panel.image.text());
    _marker.construct(_config.player_marker.image.text());
    if (map_scale(_bounds) == 0.0f)
        Log::warning(Channel, "bounds (%g %g %g)-(%g %g %g) give no map scale, the minimap draws nothing\n",
                     f64(bounds.min_pt.x), f64(bounds.min_pt.y), f64(bounds.min_pt.z), f64(bounds.max_pt.x),
                     f64(bounds.max_pt.y), f64(bounds.max_pt.z));
}

void MiniMap::draw(Render2D* render) const {
    if (!_visible || !render)
        return;
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const f32 h = f32(height);
    const f32 r = _config.panel.size * h;
    const f32 cx = r + EdgeGap * h, cy = h - r - EdgeGap * h;
    const f32 k = map_scale(_bounds);
    if (k == 0.0f)
        return; // reported by set_level
    // The player's offset from the level's centre in map pixels; the map's +z runs up the screen.
    const f32 dx = (_player[0] - (_bounds.min_pt.x + (_bounds.max_pt.x - _bounds.min_pt.x) * 0.5f)) * k;
    const f32 dz = (_player[2] - (_bounds.min_pt.z + (_bounds.max_pt.z - _bounds.min_pt.z) * 0.5f)) * k;

    const TextureImage::Frame& level = _level.frame(0);
    if (!resolves(level))
        return;
    const TextureImage::Frame& panel = _panel.frame(0);
    const TextureImage::Frame& marker = _marker.frame(0);
    const f32 side = _config.player_marker.size * h;

    const Rect2D window{cy - r, cx - r, cx + r, cy + r};
    render->image_clipped(level, cx - HalfMapSide - dx, cy - HalfMapSide + dz, MapSide, MapSide, window, MapLayer,
                          Color4(1, 1, 1, MapAlpha), blendAlpha, mirrorNone);

    if (resolves(panel)) {
        const f32 outer = r + _config.panel.margin;
        render->image(panel, cx - outer, cy - outer, 2.0f * outer, 2.0f * outer, FrameLayer, Color4(1, 1, 1, 1),
                      blendAlpha, mirrorNone);
    }

    const Vector2 size = resolves(marker) ? marker.pixel_size() : Vector2(0, 0);
    if (size.x > 0.0f && size.y > 0.0f) {
        // The marker's frame moved to its centre, scaled to side x side and moved onto the window's centre. The
        // transformed image takes its frame's pixel centres to screen pixel centres, which lie half a pixel
        // before the positions the placed images take; the half-pixel shifts around the transform make the
        // marker cover side x side pixels centred on the same point as the map's player pixel.
        Matrix3 transform(1, 0, 0.5f, 0, 1, 0.5f, 0, 0, 1);
        transform *= Matrix3(1, 0, -size.x * 0.5f, 0, 1, -size.y * 0.5f, 0, 0, 1);
        transform *= Matrix3(side / size.x, 0, 0, 0, side / size.y, 0, 0, 0, 1);
        transform *= Matrix3(1, 0, cx - 0.5f, 0, 1, cy - 0.5f, 0, 0, 1);
        render->image_rect(marker, transform, MarkerLayer, White, blendAlpha);
    } else {
        render->circle(Vector2(cx, cy), MarkerLayer, DiscRadius, White, true, blendAlpha);
    }
}

} // namespace ktw1
