// MiniMap: the mission HUD's level map, a square window in the bottom-left corner of the screen showing the
// level's top view scrolled so that the player stays at the window's centre, with a frame image around the
// window and a player marker at its centre. It shows no other markers.
//
// The map texture is a top view of the level's bounding square: world +x to the right, world +z towards the
// image's top edge, the level's centre at the image's centre, the image's side the larger of the level's x and
// z extents; the world's y plays no part. Whatever the screen size, the map is drawn 700 pixels square, so the
// larger half extent of the level covers 350 pixels.
//
// The mission drives it: load once at its initialisation, then at each level start set_player_position,
// set_level and set_visible(true); set_player_position every update and draw inside the HUD's 2D pass.
// set_level builds the frame and marker images from the configured names, so it must follow load; a later
// load does not rebuild them. draw allocates nothing. Main thread only.
#pragma once

#include "Core/math/AABB.h"
#include "Driver/video/video_TextureImage.h"
#include "Game/Hud/kt_MiniMapConfig.h"

class Render2D;

namespace ktw1 {

class MiniMap {
public:
    // The map's side on the screen in pixels, and the layers of the map, the frame and the marker (a smaller
    // layer lies nearer).
    static constexpr f32 MapSide = 700.0f;
    static constexpr u32 MapLayer = 10, FrameLayer = 5, MarkerLayer = 4;
    static constexpr const char* Channel = "MiniMap";

    // Hidden, bounds and player position zero, no images, no configuration read yet (empty image names).
    MiniMap() = default;

    // Resets the configuration to its defaults and reads the file (kt_MiniMapConfig::load).
    bool load(const char* file_name = kt_MiniMapConfig::FileName);

    // Stores the bounds and rebuilds the three images: the map from the texture of that name (the null
    // texture for a null or empty name, or a name no texture has, which leaves the whole minimap undrawn), the
    // frame and the marker from the configured image names (TextureImage::construct, with its warnings).
    // Bounds whose larger half extent along x and z is not positive, or whose scale is not finite, give the
    // warning "bounds ... give no map scale, the minimap draws nothing" once here, and no drawing.
    void set_level(const char* texture_name, const AABB& bounds);
    void set_visible(bool visible) { _visible = visible; }
    bool is_visible() const { return _visible; }
    // World units; y is kept but moves nothing.
    void set_player_position(f32 x, f32 y, f32 z) { _player[0] = x, _player[1] = y, _player[2] = z; }

    // Queues the minimap inside render's 2D pass, in pixels of the main window's client area (Core's window 1):
    // the map clipped to the window (layer 10, 85 % opaque), the frame when its texture resolves (layer 5), and
    // the marker image scaled to its configured side when its texture resolves, else a white disc of radius 3
    // (layer 4), all alpha-blended. Nothing while hidden, without a map texture or without a map scale. An
    // empty frame or marker image logs TextureImage's "invalid frame requested" warning at each draw.
    void draw(Render2D* render) const;

    const kt_MiniMapConfig& config() const { return _config; }
    const AABB& bounds() const { return _bounds; }
    const TextureImage& level_image() const { return _level; }
    const TextureImage& panel_image() const { return _panel; }
    const TextureImage& marker_image() const { return _marker; }

    // Pixels per world unit of the bounds: 350 over the larger half extent along x and z; 0 when that gives no
    // positive, finite scale.
    static f32 map_scale(const AABB& bounds);

private:
    kt_MiniMapConfig _config;
    AABB _bounds;
    bool _visible = false;
    f32 _player[3] = {};
    TextureImage _level;
    TextureImage _panel;
    TextureImage _marker;
};

} // namespace ktw1
