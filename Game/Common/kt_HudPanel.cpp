#include "Game/Common/kt_HudPanel.h"

#include "Core/app/Core.h"
#include "Core/math/Color4.h"
#include "Core/math/Math.h"
#include "Engine/Render2D/Render2D.h"

#include <cstdio>

namespace ktw1 {

void HudPanel::load_images() {
    _font = FontList::get_font("font'hud");
    _corner.construct("ui.corner2");
    _hp_bar.construct("ui.hp_bar");
    _hp_bar_weak.construct("ui.hp_bar_weak");
    _crystal_empty.construct("ui.crystal_empty");
    _crystal_solid.construct("ui.crystal_solid");
    for (u32 i = 0; i < MaxShards; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "ui.shard%u", i + 1);
        _shard[i].construct(name);
    }
    _coin.construct("ui.coin");
    _in_progress_stamp.construct("ui.in-progress-stamp");
    _beta_testing.construct("ui.beta-testing");
}

void HudPanel::reset() {
    _health = 1.0f;
    _shards = 0;
    _gold = 0;
    _max_gold = 0;
    _poisoned = 0;
    _clock_shown = 0;
    _clock_minutes = 0;
    _clock_seconds = 0;
}

void HudPanel::set_clock(bool shown, u32 minutes, u32 seconds) {
    _clock_shown = shown ? 1 : 0;
    _clock_minutes = minutes;
    _clock_seconds = seconds < 59 ? seconds : 59;
}

void HudPanel::set_health(f32 fraction) {
    _health = Mathf::clamp(fraction, 0.0f, 1.0f);
}

void HudPanel::set_gold(u32 gold, u32 max_gold) {
    _gold = gold < MaxGold ? gold : MaxGold;
    _max_gold = max_gold < MaxGold ? max_gold : MaxGold;
}

void HudPanel::set_shards(u32 count) {
    _shards = count < MaxShards ? count : MaxShards;
}

i32 HudPanel::margin_of(u32 window_height) {
    return Mathf::truncate_to_int(f32(window_height) * 0.02f);
}

f32 HudPanel::scale_of(f32 frame_height, u32 window_height) {
    // A frame without size (a picture that did not load) is drawn at no size rather than divided by.
    if (!(frame_height > 0.0f) || window_height == 0)
        return 0.0f;
    return 0.14f / (frame_height / f32(window_height));
}

HudPanel::Box HudPanel::box_of(f32 k, i32 m) {
    return {Mathf::truncate_to_int(125.0f * k + f32(m)), Mathf::truncate_to_int(17.0f * k + f32(m)),
            Mathf::truncate_to_int(140.0f * k), Mathf::truncate_to_int(29.0f * k)};
}

void HudPanel::draw(Render2D& r) {
    const TextureImage::Frame& frame = _poisoned ? _hp_bar_weak.frame(0) : _hp_bar.frame(0);
    u32 w = 0, h = 0;
    Core::Instance()->window_size(1, w, h);
    const i32 m = margin_of(h);
    const Vector2 size = frame.pixel_size();
    const f32 k = scale_of(size.y, h);
    r.image(frame, f32(m), f32(m), size.x * k, size.y * k, FrameLayer, Color4(1.0f, 1.0f, 1.0f, 1.0f), blendAlpha,
            mirrorNone);
    const Box b = box_of(k, m);
    const f32 x = f32(b.x), y = f32(b.y);
    r.rect(x, y, x + f32(b.width), y + f32(b.height), BoxLayer, BoxColour, true, blendAlpha);
    r.rect(x, y, x + f32(b.width) * _health, y + f32(b.height), HealthLayer, HealthColour, true, blendAlpha);
    if (_clock_shown && !_font.is_null())
        r.print(_font, 0.0f, f32(m), ClockLayer, Vector2(f32(w), f32(h)), ClockColour, halignCentre, valignTop,
                "%u:%02u", _clock_minutes, _clock_seconds);
}

} // namespace ktw1
