#include "Game/Comics/kt_ComicsDialogPlayer.h"

#include "Core/app/Core.h"
#include "Core/app/Localization.h"
#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Driver/input/input_System.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Render2D/Render2D.h"
#include "Game/Comics/kt_Comics.h"

#include <cmath>

namespace ktw1 {

namespace {

constexpr const char* Channel = "kt.Comics";
constexpr u32 ExpandedText = Localization::MaxUtf8Source; // 511 characters and the terminator
constexpr u32 PortraitLayer = 10, PreviousPortraitLayer = 11, BackgroundLayer = 11, BorderLayer = 9;
constexpr u32 RowLayer = 7, DebugBoxLayer = 13, DebugTextLayer = 7;

// The picture of the name; an empty name (the configuration's default) leaves no frames, without the warning an
// image name without an atlas part gets.
void build(TextureImage& image, const char* name) {
    if (name && *name) {
        image.construct(name);
        return;
    }
    static const TextureImage s_none;
    image.copy_frames(s_none);
}

bool resolves(const TextureImage::Frame& frame) {
    return Handle::get(frame.texture.handle) != nullptr;
}

// The box and portrait placement for a client area of w x h pixels.
struct Layout {
    explicit Layout(f32 w, f32 h)
        : thickness(0.06f * w * 0.33f), bw(0.8f * w), bh(0.4f * h), bx((w - 0.8f * w) * 0.5f),
          by(0.32f * h + 0.09f * h + 0.07f * h), margin(0.02f * w), pitch(0.1f * h), size(0.32f * h), py(0.09f * h) {}
    f32 thickness, bw, bh, bx, by, margin, pitch, size, py;
};

} // namespace

ComicsDialogPlayer::ComicsDialogPlayer(Comics& comics) : _comics(comics) {
    set_priority(0);
    set_enabled(false);
    set_run_when_frozen(true);
}

ComicsDialogPlayer::~ComicsDialogPlayer() {
    if (running())
        listen(false);
    for (Speaker* speaker : _speakers)
        delete speaker;
}

void ComicsDialogPlayer::build_images(const kt_ComicsConfig& config) {
    const kt_ComicsConfig::TextArea& area = config.text_area;
    build(_corner, area.frame.corner.text());
    build(_htile, area.frame.htile.text());
    build(_vtile, area.frame.vtile.text());
    build(_background, area.bg_image.text());
    build(_click_icon, area.click_icon.text());
}

const ComicsDialogPlayer::Speaker* ComicsDialogPlayer::find_speaker(u32 hash) const {
    for (const Speaker* speaker : _speakers)
        if (speaker->character.hash() == hash)
            return speaker;
    return nullptr;
}

ComicsDialogPlayer::Speaker* ComicsDialogPlayer::speaker_for(const ShortName& character, bool& added) {
    added = false;
    if (const Speaker* found = find_speaker(character.hash()))
        return const_cast<Speaker*>(found);
    auto* speaker = new Speaker;
    if (!speaker)
        return nullptr;
    speaker->character = character;
    _comics.find_emotion_image(character, ShortName("default"), speaker->last_portrait);
    if (_speakers.push_back(speaker) == Array<Speaker*>::npos) {
        Log::error(Channel, "no room for the speaker \"%s\"\n", character.text());
        delete speaker;
        return nullptr;
    }
    added = true;
    return speaker;
}

void ComicsDialogPlayer::listen(bool on) {
    InputSystem* input = InputSystem::Instance();
    Keyboard* keyboard = input->keyboard();
    Mouse* mouse = input->mouse(0);
    Gamepad* pad = input->gamepad(0);
    if (on) {
        if (mouse)
            mouse->listeners().add(this);
        if (keyboard)
            keyboard->listeners().add(this);
        if (pad)
            pad->listeners().add(this);
        return;
    }
    if (mouse)
        mouse->listeners().remove(this);
    if (keyboard)
        keyboard->listeners().remove(this);
    if (pad)
        pad->listeners().remove(this);
}

void ComicsDialogPlayer::start(const kt_ComicsDialogConfig& dialog) {
    listen(true);
    if (&dialog != &_dialog)
        _dialog = dialog;
    _font = FontList::get_font(_comics.config().font.text());
    _line = -1;
    _state = stateRevealing;
    _click_time = 0;
    set_enabled(true);
    next_line();
}

void ComicsDialogPlayer::next_line() {
    if (_line >= 0 && u32(_line) < _dialog.line.count()) {
        bool added = false;
        Speaker* speaker = speaker_for(_dialog.line[u32(_line)].character, added);
        if (speaker && !added)
            speaker->last_portrait.copy_frames(_portrait);
    }
    ++_line;
    if (u32(_line) >= _dialog.line.count()) {
        finish();
        return;
    }
    prepare_line();
    _state = stateRevealing;
    _revealed_row = 0;
    _row_timer = _row_count ? _row_times[0] : 0.0f;
    _blend_time = 0;
    const kt_ComicsDialogConfig::Line& line = _dialog.line[u32(_line)];
    _comics.play_emotion_sound(line.character, line.emotion);
}

void ComicsDialogPlayer::prepare_line() {
    const kt_ComicsDialogConfig::Line& line = _dialog.line[u32(_line)];
    bool added = false;
    if (Speaker* speaker = speaker_for(line.character, added))
        _previous_portrait.copy_frames(speaker->last_portrait);
    _comics.find_emotion_image(line.character, line.emotion, _portrait);
    if (const kt_ComicsConfig::Character* character = _comics.find_character(line.character.hash())) {
        const u32 c = character->text_color;
        _color[0] = f32((c >> 16) & 0xFF) / 255.0f;
        _color[1] = f32((c >> 8) & 0xFF) / 255.0f;
        _color[2] = f32(c & 0xFF) / 255.0f;
        _color[3] = f32(c >> 24) / 255.0f;
    } else {
        Log::error(Channel, "character \"%s\" not found\n", line.character.text());
    }
    _position = line.position.value();

    static char16_t localized[ExpandedText], expanded[ExpandedText];
    const Localization* strings = Localization::Instance();
    strings->expand_utf8(line.text.text(), localized, ExpandedText);
    strings->expand(localized, expanded, ExpandedText);
    _text_key.assign(line.text.text());
    _rows.split(expanded, false);

    Render2D* render = Render2D::Instance();
    _text_width = 0;
    _row_height = 0;
    _row_count = _rows.count();
    for (u32 i = 0; i < _row_count; ++i) {
        const Vector2 size = render->text_size_w(_font, _rows.row(i));
        _text_width = size.x > _text_width ? size.x : _text_width;
        _row_height = size.y > _row_height ? size.y : _row_height;
        _row_times[i] = f32(_rows.rows[i].length()) * RevealPerCharacter;
    }
}

void ComicsDialogPlayer::finish() {
    listen(false);
    _state = stateIdle;
    _dialog.line.clear();
    set_enabled(false);
    game3d::Event event;
    event.id = StringUtil::hash(FinishedEvent);
    game3d::World::Instance()->post_event(event);
}

void ComicsDialogPlayer::update(f32 dt_ms) {
    const f32 dt = 0.001f * dt_ms;
    if (_state == stateRevealing) {
        _row_timer -= dt;
        if (_row_timer < 0.0f) {
            ++_revealed_row;
            if (_revealed_row < _row_count) {
                _row_timer = _row_times[_revealed_row];
            } else {
                _state = stateWaiting;
                _revealed_row = _row_count ? _row_count - 1 : 0;
            }
        }
    }
    _click_time += dt;
    _blend_time += dt;
}

void ComicsDialogPlayer::on__mouse_button_released(int) {
    if (_state == stateWaiting)
        next_line();
}
void ComicsDialogPlayer::on__keyboard_key_pressed(int) {
    if (_state == stateWaiting)
        next_line();
}
void ComicsDialogPlayer::on__gamepad_button_pressed(int, int) {
    if (_state == stateWaiting)
        next_line();
}

void ComicsDialogPlayer::draw(Render2D& render, bool debug) const {
    if (_state == stateIdle || _line < 0 || u32(_line) >= _dialog.line.count())
        return;
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const f32 w = f32(width), h = f32(height);
    const Layout b(w, h);

    f32 px = 0;
    switch (_position) {
    case kt_ComicsDialogConfig::positionLeft:
        px = b.bx - 0.12f * h;
        break;
    case kt_ComicsDialogConfig::positionCenter:
        px = (w - b.size) * 0.5f;
        break;
    case kt_ComicsDialogConfig::positionRight:
        px = b.bx + b.bw - b.size + 0.12f * h;
        break;
    default:
        break;
    }
    draw_portrait(render, px, b.py, b.size,
                  _position == kt_ComicsDialogConfig::positionRight ? mirrorHorizontal : mirrorNone);

    if (debug) {
        render.rect(b.bx + b.margin, b.by - b.pitch, b.bx + b.bw - b.margin, b.by - 0.1f * b.pitch, DebugBoxLayer,
                    0x7F000000u, true, blendAlpha);
        render.print_in_box(_font, b.bx + b.margin, b.by - b.pitch, DebugTextLayer, b.bw - 2.0f * b.margin,
                            0.9f * b.pitch, 0xFFFF00FFu, halignCentre, valignCentre, "%s", _text_key.text());
    }

    const TextureImage::Frame& background = _background.frame(0);
    if (resolves(background))
        render.tiled_image(background, Rect2D{b.by, b.bx, b.bx + b.bw, b.by + b.bh}, BackgroundLayer,
                           Color4(0.5f, 0.5f, 0.5f, 1.0f), blendAlpha, mirrorNone);
    const TextureImage::Frame& corner = _corner.frame(0);
    const TextureImage::Frame& htile = _htile.frame(0);
    const TextureImage::Frame& vtile = _vtile.frame(0);
    if (resolves(corner) && resolves(htile) && resolves(vtile))
        render.frame(
            corner, htile, vtile,
            Rect2D{b.by - b.thickness, b.bx - b.thickness, b.bx + b.bw + b.thickness, b.by + b.bh + b.thickness},
            b.thickness, BorderLayer, Color4(1, 1, 1, 1), blendAlpha);

    const f32 box_width = b.bw - 2.0f * b.margin, box_height = 0.9f * b.pitch;
    for (u32 i = 0; i < _row_count && i <= _revealed_row; ++i) {
        f32 alpha = 1.0f;
        if (i == _revealed_row && _row_times[i] > 0.0f) {
            f32 s = (1.0f - _row_timer / _row_times[i]) / RowFadeShare;
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
            alpha = comics_smooth(s);
        }
        const u32 colour = Render2D::pack_colour(_color[0], _color[1], _color[2], alpha);
        render.text_in_box(_font, b.bx + b.margin, b.by + b.margin + f32(i) * b.pitch, RowLayer, box_width, box_height,
                           colour, halignLeft, valignTop, _rows.row(i));
    }
    if (_state == stateWaiting)
        draw_click_icon(render, b.bx + b.bw - b.margin, b.by + b.bh - b.margin, b.pitch);
}

void ComicsDialogPlayer::draw_portrait(Render2D& render, f32 px, f32 py, f32 size, u32 mirror) const {
    // A blend time of 0 (or less) shows the new portrait alone from the line's start.
    const f32 duration = _comics.config().emotion_blend_duration;
    const f32 g = duration > 0.0f ? comics_clamp(_blend_time / duration) : 1.0f;
    const TextureImage::Frame& current = _portrait.frame(0);
    if (g < 1.0f) {
        const TextureImage::Frame& previous = _previous_portrait.frame(0);
        if (resolves(previous))
            render.image(previous, px, py, size, size, PreviousPortraitLayer, Color4(1, 1, 1, comics_clamp(1.0f - g)),
                         blendAlpha, mirror);
        if (resolves(current))
            render.image(current, px, py, size, size, PortraitLayer, Color4(1, 1, 1, g), blendAlpha, mirror);
        return;
    }
    if (resolves(current))
        render.image(current, px, py, size, size, PortraitLayer, Color4(1, 1, 1, 1), blendAlpha, mirror);
}

void ComicsDialogPlayer::draw_click_icon(Render2D& render, f32 right, f32 bottom, f32 pitch) const {
    const TextureImage::Frame& icon = _click_icon.frame(0);
    const Vector2 pixels = icon.pixel_size();
    // An icon without height has no width to derive.
    if (!(pixels.y > 0.0f) || !resolves(icon))
        return;
    const f32 aspect = pixels.x / pixels.y;
    const f32 hs = 1.5f * pitch, ws = hs * aspect;
    const f32 tt = _click_time - ClickPeriod * std::trunc(_click_time / ClickPeriod);
    f32 a = 0;
    if (tt < ClickRise) {
        const f32 r = tt / ClickRise;
        a = r * r;
    } else {
        a = 1.0f - comics_smooth((tt - ClickRise) / ClickFall);
    }
    const f32 amp = 0.08f * pitch * a, dx = amp * aspect;
    render.image(icon, right - ws - dx, bottom - hs - amp, ws + 2.0f * dx, hs + 2.0f * amp, RowLayer,
                 Color4(1, 1, 1, comics_clamp(a)), blendAlpha, mirrorNone);
}

} // namespace ktw1
