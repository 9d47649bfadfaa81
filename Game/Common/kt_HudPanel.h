// HudPanel: the mission's health display, a framed bar in the top-left corner of the window. The mission loads
// its images with the level, resets it when a level starts, feeds it every frame with the hero's health, the
// poisoned state, the gold with the level's maximum and the blue shards, and lets it draw the bar.
//
// The frame is drawn 0.14 of the window's height tall at a margin of 2 % of the height, the "ui.hp_bar_weak"
// picture while the hero is poisoned, else "ui.hp_bar"; the bar's box lies at (125, 17) with a size of 140 x 29
// in the picture's pixels, black on layer 12 behind the orange health run (FFCC4400) on layer 11, both behind the
// frame on layer 10. On a race the run's clock, the level time as minutes and seconds ("m:ss"), is drawn in
// "font'hud" in white, centred across the top of the window, its line's top at the margin.
// Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Render2D/Font.h"

class Render2D;

namespace ktw1 {

class HudPanel {
public:
    static constexpr u32 MaxGold = 10000;
    static constexpr u32 MaxShards = 5;
    static constexpr u32 FrameLayer = 10;
    static constexpr u32 HealthLayer = 11;
    static constexpr u32 BoxLayer = 12;
    static constexpr u32 BoxColour = 0xFF000000u;
    static constexpr u32 HealthColour = 0xFFCC4400u;
    static constexpr u32 ClockLayer = 10;
    static constexpr u32 ClockColour = 0xFFFFFFFFu;

    // The bar's box in pixels of the window.
    struct Box {
        i32 x, y, width, height;
    };

    // No images, health 1, everything else 0.
    HudPanel() = default;
    HudPanel(const HudPanel&) = delete;
    HudPanel& operator=(const HudPanel&) = delete;

    // The font "font'hud" and the pictures of the atlas "ui" (corner2, hp_bar, hp_bar_weak, crystal_empty,
    // crystal_solid, shard1-5, coin, in-progress-stamp, beta-testing); a missing one is reported by the font
    // list or the image and stays empty.
    void load_images();
    // Health 1, no shards, no gold, not poisoned, no clock.
    void reset();

    // Mathf::clamp to [0, 1]: a value less than 0.001 outside the range is kept.
    void set_health(f32 fraction);
    // Each capped at MaxGold.
    void set_gold(u32 gold, u32 max_gold);
    // Capped at MaxShards.
    void set_shards(u32 count);
    void set_poisoned(bool poisoned) { _poisoned = poisoned ? 1 : 0; }
    // The run's clock: shown with the minutes and seconds given (seconds above 59 are kept as 59), or hidden.
    void set_clock(bool shown, u32 minutes, u32 seconds);

    // Queues the frame, the box and the health run, and the clock while it is shown, for the window's client size
    // (Core's window 1).
    void draw(Render2D& r);

    // The geometry draw uses for a window height and a frame height in pixels: the margin, the scale of the
    // frame and the bar's box.
    static i32 margin_of(u32 window_height);
    static f32 scale_of(f32 frame_height, u32 window_height);
    static Box box_of(f32 scale, i32 margin);

    f32 health() const { return _health; }
    u32 shards() const { return _shards; }
    u32 gold() const { return _gold; }
    u32 max_gold() const { return _max_gold; }
    bool poisoned() const { return _poisoned != 0; }
    bool clock_shown() const { return _clock_shown != 0; }
    u32 clock_minutes() const { return _clock_minutes; }
    u32 clock_seconds() const { return _clock_seconds; }
    Font2D font() const { return _font; }
    const TextureImage& hp_bar() const { return _hp_bar; }
    const TextureImage& hp_bar_weak() const { return _hp_bar_weak; }

private:
    Font2D _font;
    TextureImage _corner;
    TextureImage _hp_bar;
    TextureImage _hp_bar_weak;
    TextureImage _crystal_empty;
    TextureImage _crystal_solid;
    TextureImage _shard[MaxShards];
    TextureImage _coin;
    TextureImage _in_progress_stamp;
    TextureImage _beta_testing;
    f32 _health = 1.0f;
    u32 _shards = 0;
    u32 _gold = 0;
    u32 _max_gold = 0;
    u8 _poisoned = 0;
    u8 _clock_shown = 0;
    u32 _clock_minutes = 0;
    u32 _clock_seconds = 0;
};

} // namespace ktw1
