// Popup: the level scripts' message box, up to four lines of text centred on the screen in a box for three
// seconds. The game module owns one, configures its font, colour, background and margin once, shows it for the
// scripts (set_text, then set_active(true)) and draws it in the HUD pass while it is active. When the display
// time runs out the popup hides and fires its timeout event, whose handlers (the game's, which gives control
// back after a modal popup) are called once; hiding it with set_active(false) fires nothing.
//
// The popup counts down in the frame's update pass while it is shown, also while the TimeLine is frozen, in
// scaled time. Messages go to the channel "Popup". Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Event.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Render2D/Font.h"

class Render2D;

namespace ktw1 {

class Popup : public Updatable, public Event {
public:
    static constexpr u32 MaxLines = 4;
    static constexpr u32 TextSize = 236;  // the longest text kept is TextSize - 1 characters
    static constexpr f32 Duration = 3.0f; // seconds shown at each activation
    static constexpr u32 BoxLayer = 3, TextLayer = 1;
    static constexpr const char* Channel = "Popup";

    // Hidden, not updated until shown (but updated while the TimeLine is frozen once shown); no lines, no
    // font, colour (1, 0.8, 0.4, 1), no background, margin 30.
    Popup();
    ~Popup() override = default;

    bool is_active() const { return _active; }
    // On: shown, updated, and the full display time ahead (again when already shown). Off: hidden and no
    // longer updated; the timeout event does not fire. Returns on.
    bool set_active(bool on);

    // Splits the text at line feeds into at most four lines, kept in the popup's own copy: leading blanks of a
    // line and empty lines vanish, blanks inside a line stay, and what follows the fourth line is not shown.
    // Null or "" gives no lines. A text of TextSize characters or more is cut to TextSize - 1 with a warning.
    // Does not show the popup; a shown popup draws the new lines from the next frame on.
    void set_text(const char* text);
    // The font of the font list's name (FontList::get_font, with its warnings for an unknown one).
    void set_font(const char* name);
    void set_color(f32 red, f32 green, f32 blue, f32 alpha);
    // A texture name or "atlas.image" (TextureImage::construct, with its warnings).
    void set_background(const char* name);
    // Pixels between the text block and the box's edges.
    void set_margin(f32 margin) { _margin = margin; }

    // dt in milliseconds: counts the display time down; once it is below zero the popup hides and the
    // timeout event fires.
    void update(f32 dt) override;

    // Queues the box and the lines inside render's 2D pass, centred in the main window's client area (Core's
    // window 1): the background's first frame (layer 3, 80 % opaque) or, without one, a black rectangle of alpha
    // 63, and each line centred in a box as wide as the widest line and as high as the tallest (layer 1), one
    // step of about 2.1 times that height below the previous one. Lines are printed as they are, never read as a
    // format. Without a font that resolves only the box is drawn (sized for lines 10 pixels high), with one
    // warning per draw. Nothing while hidden.
    void draw(Render2D* render) const;

    u32 line_count() const { return _line_count; }
    // Line i, or null past the count.
    const char* line(u32 i) const { return i < _line_count ? _lines[i] : nullptr; }
    f32 time_left() const { return _time_left; }
    Font2D font() const { return _font; }
    f32 margin() const { return _margin; }
    // Red, green, blue and alpha.
    const f32* color() const { return _color; }
    const TextureImage& background() const { return _background; }

private:
    Font2D _font;
    u32 _line_count = 0;
    char* _lines[MaxLines] = {};
    char _text[TextSize] = {};
    f32 _color[4] = {1.0f, 0.8f, 0.4f, 1.0f};
    TextureImage _background;
    f32 _margin = 30.0f;
    bool _active = false;
    f32 _duration = Duration;
    f32 _time_left = 0.0f;
};

} // namespace ktw1
