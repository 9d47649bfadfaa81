// MenuSkin: the game's GameUI drawer, through which every menu of the game gets its look: a fixed set of
// pictures of the atlases "ui" and "bg", the three text styles of the UI parameters (ktw1_Param: style_default,
// style_comics, style_info) and each item's look chosen by its style word. Focus arriving on a button plays
// "ui--activate". Stages draw their GUI with MenuSkin::draw_ui between Render2D's begin and end.
//
// One skin exists, made by the first draw_ui and kept until the process ends; its pictures and fonts are looked
// up by the first item it draws and kept by handle. Items lie on the Render2D layer 220 - 2 x their nesting
// level (deeper items in front), a sizer's background two layers farther, behind the items of its level; the
// pointer lies on layer 0, in front of everything, and is drawn only while the latest input came from the keyboard
// or the mouse. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Render2D/Font.h"
#include "Engine/Render2D/GameUI.h"

class Render2D;

namespace ktw1 {

class Kitewing01App;

class MenuSkin : public GameUI::Drawer {
public:
    // The style words the skin tells apart (GameUI::set_next_style); any other word is the kind's default look.
    static constexpr u32 styleMenuRow = 0x6226F73Bu;        // sizer: darkened row
    static constexpr u32 styleSelectableLine = 0x3B0D82A0u; // sizer: selection line when selected
    static constexpr u32 styleStarDark = 0x942A49D3u;       // sizer: "ui.star_dark"
    static constexpr u32 styleStar = 0x607F9583u;           // sizer: "ui.star"
    static constexpr u32 styleArrowLeft = 0xF69F1A56u;      // button: arrow
    static constexpr u32 styleArrowRight = 0xFD6A5613u;     // button: arrow mirrored
    static constexpr u32 styleCreditsHeading = 0x46D0F820u; // label: grey, style_comics
    static constexpr u32 styleCreditsName = 0x0895A2BFu;    // label: orange, style_comics
    static constexpr u32 styleInfo = 0x02774514u;           // label: beige, style_info
    // The checkbox styles are the hashes of "checkbox-checked" and "checkbox-unchecked".
    static u32 style_checkbox_checked();
    static u32 style_checkbox_unchecked();

    static constexpr u32 PointerLayer = 0;
    static constexpr u32 GaugeCount = 9;

    // The pictures, in the order they are loaded.
    enum Image : u32 {
        imgCursorMove,
        imgBgBlack2,
        imgBgBlack1,
        imgMenuButton,
        imgMenuButtonOver,
        imgCheckbox,
        imgCheckboxOver,
        imgCheckboxCheck,
        imgArrow,
        imgArrowOver,
        imgSlider,
        imgSliderOver,
        imgLineSelection,
        imgStarDark,
        imgStar,
        ImageCount
    };
    struct TextStyle {
        Font2D font;
        f32 margin_top = 0.0f;
        f32 margin_bottom = 0.0f;
    };

    // Draws the last completed GameUI frame with the process's skin (made at the first call, its owner the
    // application given, or the one of the call before when null), with the pointer shown unless the application's
    // latest input came from a gamepad, and every alpha times the opacity.
    static void draw_ui(Kitewing01App* app, f32 opacity);
    // The process's skin; null before the first draw_ui and after its owner ended it.
    static MenuSkin* instance();
    // Ends the process's skin when the application is its owner (an application ending), so that no skin serves an
    // application that is gone; the next draw_ui makes a new one.
    static void release(const Kitewing01App* owner);

    // The Render2D layer of a nesting level: 220 - 2 x level. A level of 100 or more is a programming error
    // (asserted "level<100") and lies on the front-most item layer, 22; a negative level lies on 220.
    static u32 layer_of(i32 level);

    explicit MenuSkin(Kitewing01App* owner);
    ~MenuSkin() override;

    // Looks the fonts, pictures and gauges up once, while they are pending.
    void load_assets();

    // ---- GameUI::Drawer ----
    // The cursor picture's point (23, 22) on the pointer, scaled by the display height over 1080.
    void draw_pointer(int x, int y) override;
    void draw_sizer(const GameUI::DrawItem& item, bool selected) override;
    void draw_button(const GameUI::DrawItem& item, const char* text, bool focused) override;
    void draw_label(const GameUI::DrawItem& item, const char* text) override;
    // The ten-step gauge: segment i (1 to 9) lit while the value exceeds i / 10.
    void draw_bar(const GameUI::DrawItem& item, float value) override;

    bool pointer_mode = true;
    f32 opacity = 1.0f;

    bool assets_pending() const { return _assets_pending; }
    const TextureImage& image(Image i) const { return _images[u32(i) < ImageCount ? u32(i) : 0u]; }
    const TextureImage& gauge(u32 i) const { return _gauges[i < GaugeCount ? i : 0]; }
    const TextStyle& style_default() const { return _style_default; }
    const TextStyle& style_comics() const { return _style_comics; }
    const TextStyle& style_info() const { return _style_info; }

private:
    // The text in the box of the rectangle less the style's margins, vertically centred.
    void draw_text(const TextStyle& style, const char* text, i32 left, i32 top, i32 right, i32 bottom, u32 layer,
                   u32 colour, u32 halign);
    void draw_image(Image i, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 alpha, u32 mirror = 0);

    Kitewing01App* _owner;
    bool _assets_pending = true;
    TextureImage _images[ImageCount];
    TextureImage _gauges[GaugeCount];
    TextStyle _style_default, _style_comics, _style_info;
};

} // namespace ktw1
