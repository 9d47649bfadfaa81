#include "Game/Hud/kt_Popup.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Engine/Render2D/Render2D.h"

#include <cstring>

namespace ktw1 {

namespace {

// The least width and height the lines are measured at, in pixels.
constexpr i32 LeastLineSize = 10;
constexpr u32 BackgroundColourAlpha = 63;

} // namespace

Popup::Popup() {
    set_enabled(false);
    set_run_when_frozen(true);
}

bool Popup::set_active(bool on) {
    _active = on;
    set_enabled(on);
    if (on)
        _time_left = _duration;
    return on;
}

void Popup::set_text(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length >= TextSize)
        Log::warning(Channel, "a text of %u characters is cut to %u\n", u32(length), TextSize - 1);
    // The tokenizer keeps at most TextSize - 1 characters of the copy.
    StringUtil::tokenize(text, "\n", TextSize, _text, MaxLines, _lines, &_line_count);
}

void Popup::set_font(const char* name) {
    _font = FontList::get_font(name);
}

void Popup::set_color(f32 red, f32 green, f32 blue, f32 alpha) {
    _color[0] = red, _color[1] = green, _color[2] = blue, _color[3] = alpha;
}

void Popup::set_background(const char* name) {
    _background.construct(name);
}

void Popup::update(f32 dt) {
    _time_left -= dt * 0.001f;
    if (_time_left < 0.0f) {
        _active = false;
        set_enabled(false);
        fire();
    }
}

void Popup::draw(Render2D* render) const {
    if (!_active || !render)
        return;
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const bool has_font = Font::resolve(_font) != nullptr;
    if (!has_font)
        Log::warning(Channel, "no font, drawing the box without its %u line(s)\n", _line_count);

    i32 w_max = LeastLineSize, h_max = LeastLineSize;
    for (u32 i = 0; has_font && i < _line_count; ++i) {
        const Vector2 size = render->text_size(_font, _lines[i]);
        if (size.x > f32(w_max))
            w_max = i32(size.x);
        if (size.y > f32(h_max))
            h_max = i32(size.y);
    }
    const i32 step = h_max + i32(1.1f * f32(h_max));
    const i32 x = i32((f32(width) - f32(w_max)) * 0.5f);
    const i32 total = i32(_line_count) * step;
    const i32 y = i32((f32(height) - f32(total)) * 0.5f);

    const f32 m = _margin;
    const f32 left = f32(x) - m, top = f32(y) - m;
    if (_background.frame_count() > 0)
        render->image(_background.frame(0), left, top, f32(w_max) + 2.0f * m, f32(total) + 2.0f * m, BoxLayer,
                      Color4(1, 1, 1, 0.8f), blendAlpha, mirrorNone);
    else
        render->rect(left, top, f32(x + w_max) + m, f32(y + total) + m, BoxLayer, BackgroundColourAlpha << 24, true,
                     blendAlpha);

    if (!has_font)
        return;
    const u32 colour = Render2D::pack_colour(_color[0], _color[1], _color[2], _color[3]);
    const Vector2 box{f32(w_max), f32(h_max)};
    for (u32 i = 0; i < _line_count; ++i)
        render->print(_font, f32(x), f32(y + i32(i) * step), TextLayer, box, colour, halignCentre, valignCentre, "%s",
                      _lines[i]);
}

} // namespace ktw1
