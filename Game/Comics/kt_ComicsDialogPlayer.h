// ComicsDialogPlayer: runs one dialog of the comics line by line. Each line shows its speaker's portrait for the
// line's emotion, cross-fading from the picture that speaker showed last (its "default" picture the first time it
// speaks, also across dialogs), plays one of the emotion's sounds, and fades its text in row by row in a bordered box
// in the lower half of the screen (a row of n characters takes n x RevealPerCharacter seconds and reaches full opacity
// after RowFadeShare of that). Once the whole line shows, a click icon pulses in the box's corner and any key, mouse
// button release or gamepad button press moves on; input during the reveal is ignored. After the last line the
// player removes its listeners and posts the world event "Nav_DialogFinished".
//
// While a dialog runs the player listens to the keyboard, mouse 0 and gamepad 0 (each when it exists) with priority
// 1000 and is updated in the frame's update pass, also while the TimeLine is frozen; idle, it is neither. The running
// dialog is the player's own copy of its record, so reloading the dialogs meanwhile does not disturb it. Starting a
// dialog while one runs replaces it without finishing it (no event for the old one). Messages go to the channel
// "kt.Comics". Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Driver/input/input_Listeners.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Render2D/FontRenderer.h"
#include "Game/Comics/kt_ComicsConfig.h"
#include "Game/Comics/kt_ComicsDialogConfig.h"
#include "Game/Comics/kt_ComicsText.h"

class Render2D;

namespace ktw1 {

class Comics;

class ComicsDialogPlayer : public Updatable, public MouseListener, public KeyboardListener, public GamepadListener {
public:
    enum State : u32 { stateIdle = 0, stateRevealing = 1, stateWaiting = 2 };
    static constexpr f32 RevealPerCharacter = 0.02f; // seconds
    static constexpr f32 RowFadeShare = 0.3f;
    static constexpr f32 ClickPeriod = 1.93f, ClickRise = 0.23f, ClickFall = 1.7f; // seconds
    static constexpr const char* FinishedEvent = "Nav_DialogFinished";

    // A character that has spoken and the picture it showed last.
    struct Speaker {
        ShortName character;
        TextureImage last_portrait;
    };

    // Idle, disabled, run while frozen; the comics give it their configuration and pictures.
    explicit ComicsDialogPlayer(Comics& comics);
    ~ComicsDialogPlayer() override;
    ComicsDialogPlayer(const ComicsDialogPlayer&) = delete;
    ComicsDialogPlayer& operator=(const ComicsDialogPlayer&) = delete;

    // The box's border, background and click icon from the configuration's text area (TextureImage::construct).
    void build_images(const kt_ComicsConfig& config);

    // Runs a copy of the dialog from its first line (a dialog without lines finishes at once).
    void start(const kt_ComicsDialogConfig& dialog);
    // dt in milliseconds: reveals the rows, advances the click pulse and the portrait's blend.
    void update(f32 dt) override;
    // Queues the portrait(s), the box and the revealed rows (and, waiting, the click icon) for the main window's
    // client size inside render's 2D pass; nothing while idle.
    void draw(Render2D& render, bool debug) const;

    void on__mouse_button_released(int button) override;
    void on__keyboard_key_pressed(int vk) override;
    void on__gamepad_button_pressed(int button, int pad) override;

    State state() const { return _state; }
    bool running() const { return _state != stateIdle; }
    const kt_ComicsDialogConfig& dialog() const { return _dialog; }
    i32 line() const { return _line; }
    const ComicsRows& rows() const { return _rows; }
    f32 row_time(u32 i) const { return i < _row_count ? _row_times[i] : 0.0f; }
    u32 revealed_row() const { return _revealed_row; }
    f32 row_timer() const { return _row_timer; }
    f32 blend_time() const { return _blend_time; }
    f32 click_time() const { return _click_time; }
    u32 position() const { return _position; }
    const f32* color() const { return _color; }
    const char* text_key() const { return _text_key.text(); }
    f32 text_width() const { return _text_width; }
    f32 row_height() const { return _row_height; }
    const TextureImage& portrait() const { return _portrait; }
    const TextureImage& previous_portrait() const { return _previous_portrait; }
    u32 speaker_count() const { return _speakers.count(); }
    // The speaker of the character's name hash, or null.
    const Speaker* find_speaker(u32 hash) const;

private:
    void next_line();
    void prepare_line();
    void finish();
    void listen(bool on);
    // The speaker of the character, appended with its "default" picture when it has not spoken yet; null when
    // it cannot be stored.
    Speaker* speaker_for(const ShortName& character, bool& added);
    void draw_portrait(Render2D& render, f32 px, f32 py, f32 size, u32 mirror) const;
    void draw_click_icon(Render2D& render, f32 right, f32 bottom, f32 pitch) const;

    Comics& _comics;
    State _state = stateIdle;
    kt_ComicsDialogConfig _dialog;
    Font2D _font;
    TextureImage _corner, _htile, _vtile, _background, _click_icon;
    i32 _line = -1;
    TextureImage _portrait;
    Array<Speaker*> _speakers;
    TextureImage _previous_portrait;
    f32 _color[4] = {1, 1, 1, 1};
    u32 _position = kt_ComicsDialogConfig::positionLeft;
    ComicsRows _rows;
    f32 _row_times[ComicsRows::MaxRows] = {};
    u32 _row_count = 0;
    f32 _text_width = 0, _row_height = 0;
    FixedString<64> _text_key;
    u32 _revealed_row = 0;
    f32 _row_timer = 0;
    f32 _click_time = 0;
    f32 _blend_time = 0;
};

} // namespace ktw1
