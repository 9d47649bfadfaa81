#include "Game/App/kt_MenuSkin.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/math/Color4.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix3.h"
#include "Core/str/StringUtil.h"
#include "Engine/Render2D/Render2D.h"
#include "Game/App/kt_App.h"
#include "Game/Config/kt_Param.h"

#include <cstdio>

namespace ktw1 {

namespace {

constexpr const char* ImageNames[MenuSkin::ImageCount] = {
    "ui.cursor_move", "bg.bg_black2_1",   "bg.bg_black1",      "ui.menu_button", "ui.menu_button_over",
    "ui.checkbox",    "ui.checkbox_over", "ui.checkbox_check", "ui.arrow",       "ui.arrow_over",
    "ui.slider",      "ui.slider_over",   "ui.line_selection", "ui.star_dark",   "ui.star"};

// The button inset and the bar's inset, in display-height units.
constexpr f32 Inset = 0.02f;
// The sizer's inset of its default background.
constexpr f32 SizerInset = 0.002f;
// How much farther than its item's layer a sizer's background lies: behind the item pictures (one farther) and
// the texts of its level.
constexpr u32 BackgroundDepth = 2;
// The pointer's hot spot in the cursor picture's pixels, and the display height it is drawn 1:1 at.
constexpr f32 HotSpotX = 23.0f, HotSpotY = 22.0f, NativeHeight = 1080.0f;
constexpr u32 TextCapacity = 512;

MenuSkin* s_skin = nullptr;

f32 clamp01(f32 v) {
    return Mathf::clamp(v, 0.0f, 1.0f);
}

MenuSkin::TextStyle style_of(const ktw1_Param::Style& style) {
    return {FontList::get_font(style.font.text()), style.margin_top, style.margin_bottom};
}

bool is_checkbox(u32 style) {
    return style == MenuSkin::style_checkbox_checked() || style == MenuSkin::style_checkbox_unchecked();
}

} // namespace

u32 MenuSkin::style_checkbox_checked() {
    static const u32 s_hash = StringUtil::hash("checkbox-checked");
    return s_hash;
}

u32 MenuSkin::style_checkbox_unchecked() {
    static const u32 s_hash = StringUtil::hash("checkbox-unchecked");
    return s_hash;
}

void MenuSkin::draw_ui(Kitewing01App* app, f32 opacity) {
    if (!s_skin)
        s_skin = new MenuSkin(app);
    // One skin serves the process; it serves the caller's application (tests make several in one process).
    if (app)
        s_skin->_owner = app;
    const u32 device = s_skin->_owner ? s_skin->_owner->last_input_device_class() : Application::inputKeyboard;
    s_skin->pointer_mode = device == Application::inputKeyboard || device == Application::inputMouse;
    s_skin->opacity = opacity;
    GameUI::draw(*s_skin);
}

MenuSkin* MenuSkin::instance() {
    return s_skin;
}

void MenuSkin::release(const Kitewing01App* owner) {
    if (!s_skin || !owner || s_skin->_owner != owner)
        return;
    delete s_skin;
    s_skin = nullptr;
}

u32 MenuSkin::layer_of(i32 level) {
    if (level >= 100) {
        ASSERT_TEXT(level < 100, "level<100");
        level = 99;
    }
    if (level < 0)
        level = 0;
    return u32(220 - 2 * level);
}

MenuSkin::MenuSkin(Kitewing01App* owner) : _owner(owner) {}

MenuSkin::~MenuSkin() = default;

void MenuSkin::load_assets() {
    if (!_assets_pending)
        return;
    const ktw1_Param::Ui& ui = ktw1_Param::instance().ui;
    _style_default = style_of(ui.style_default);
    _style_comics = style_of(ui.style_comics);
    _style_info = style_of(ui.style_info);
    for (u32 i = 0; i < ImageCount; ++i)
        _images[i].construct(ImageNames[i]);
    for (u32 i = 0; i < GaugeCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "ui.gauge_%02u", i + 1);
        _gauges[i].construct(name);
    }
    _assets_pending = false;
}

void MenuSkin::draw_image(Image i, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 alpha, u32 mirror) {
    Render2D::Instance()->image(_images[i].frame(0), x, y, w, h, layer, Color4(1.0f, 1.0f, 1.0f, clamp01(alpha)),
                                blendAlpha, mirror);
}

void MenuSkin::draw_text(const TextStyle& style, const char* text, i32 left, i32 top, i32 right, i32 bottom, u32 layer,
                         u32 colour, u32 halign) {
    if (!text)
        return;
    char16_t wide[TextCapacity];
    StringUtil::utf8_to_utf16(text, TextCapacity, wide);
    const f32 height = f32(bottom - top);
    TextStyle2D s;
    s.font = style.font;
    s.x = f32(left);
    s.y = f32(top) + style.margin_top * height;
    s.width = f32(right - left);
    s.height = height - (style.margin_top + style.margin_bottom) * height;
    s.angle = 0.0f;
    s.layer = layer;
    s.colour = colour;
    s.halign = halign;
    s.valign = valignCentre;
    Render2D::Instance()->text(s, wide);
}

void MenuSkin::draw_pointer(int x, int y) {
    if (!pointer_mode)
        return;
    load_assets();
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const f32 s = f32(height) / NativeHeight;
    // Translate the hot spot to the origin, scale, and move it onto the pointer.
    const Matrix3 m(s, 0.0f, f32(x) - HotSpotX * s, 0.0f, s, f32(y) - HotSpotY * s, 0.0f, 0.0f, 1.0f);
    Render2D::Instance()->image_rect(_images[imgCursorMove].frame(0), m, PointerLayer, 0xFFFFFFFFu, blendAlpha);
}

void MenuSkin::draw_sizer(const GameUI::DrawItem& item, bool selected) {
    load_assets();
    // A row's background lies behind what the row holds: GameUI gives every item one level, and on one layer the
    // batches draw by texture, so the background would cover its own texts and pictures.
    const u32 layer = layer_of(item.level) + BackgroundDepth;
    const f32 line_alpha = clamp01((selected ? 1.0f : 0.3f) * opacity);
    const f32 x = f32(item.left), y = f32(item.top);
    const f32 w = f32(item.right - item.left), h = f32(item.bottom - item.top);
    switch (item.style) {
    case styleStarDark:
        draw_image(imgStarDark, x, y, w, h, layer, 1.0f);
        return;
    case styleStar:
        draw_image(imgStar, x, y, w, h, layer, 1.0f);
        return;
    case styleMenuRow:
        draw_image(imgBgBlack1, x, y, w, h, layer, selected ? 1.0f : 0.7f);
        // The selected row wears the selection line, so that the row the keys act on shows without the pointer.
        if (selected)
            draw_image(imgLineSelection, x, y, w, h, layer - 1, line_alpha);
        return;
    default:
        break;
    }
    const f32 i = f32(GameUI::to_pixels(SizerInset));
    draw_image(imgBgBlack2, x + i, y + i, w - 2.0f * i, h - 2.0f * i, layer, selected ? 1.0f : 0.7f);
    if (item.style == styleSelectableLine && selected)
        draw_image(imgLineSelection, x + i, y + i, w - 2.0f * i, h - 2.0f * i, layer - 1, line_alpha);
}

void MenuSkin::draw_button(const GameUI::DrawItem& item, const char* text, bool focused) {
    load_assets();
    const u32 layer = layer_of(item.level);
    const i32 full = GameUI::to_pixels(Inset);
    const i32 m = focused ? full / 2 : full;
    const i32 left = item.left + m, top = item.top + m, right = item.right - m, bottom = item.bottom - m;
    const f32 x = f32(left), y = f32(top), w = f32(right - left), h = f32(bottom - top);
    const bool arrow = item.style == styleArrowLeft || item.style == styleArrowRight;
    if (is_checkbox(item.style)) {
        if (item.style == style_checkbox_checked())
            draw_image(imgCheckboxCheck, x, y, w, h, layer, opacity);
        draw_image(focused ? imgCheckboxOver : imgCheckbox, x, y, w, h, layer + 1, opacity);
    } else if (arrow) {
        draw_image(focused ? imgArrowOver : imgArrow, x, y, w, h, layer + 1, opacity,
                   item.style == styleArrowRight ? mirrorHorizontal : mirrorNone);
    } else {
        const Color4 c = focused ? Color4(1.0f, 0.6f, 0.0f, 1.0f) : Color4(1.0f, 1.0f, 1.0f, 1.0f);
        draw_text(_style_default, text, left, top, right, bottom, layer,
                  Render2D::pack_colour(c.r, c.g, c.b, clamp01(c.a * opacity)), halignCentre);
        draw_image(focused ? imgMenuButtonOver : imgMenuButton, x, y, w, h, layer + 1, opacity);
    }
    if (item.flags & GameUI::DrawItem::flagFocusArrived) {
        if (_owner)
            _owner->play_ui_sound("ui--activate", arrow ? 0.15f : 0.3f);
    }
}

void MenuSkin::draw_label(const GameUI::DrawItem& item, const char* text) {
    load_assets();
    const TextStyle* style = &_style_default;
    f32 r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    switch (item.style) {
    case styleCreditsHeading:
        style = &_style_comics, r = g = b = 0.5f;
        break;
    case styleCreditsName:
        style = &_style_comics, r = 1.0f, g = 0.6f, b = 0.0f;
        break;
    case styleInfo:
        style = &_style_info, r = 208.0f / 255.0f, g = 188.0f / 255.0f, b = 163.0f / 255.0f, a = 0.85f;
        break;
    default:
        break;
    }
    // The label's alignment (0 left, 1 centred, 2 right) in the text's codes.
    const u32 halign = item.align == 1 ? halignCentre : item.align == 2 ? halignRight : halignLeft;
    draw_text(*style, text, item.left, item.top, item.right, item.bottom, layer_of(item.level),
              Render2D::pack_colour(r, g, b, clamp01(a * opacity)), halign);
}

void MenuSkin::draw_bar(const GameUI::DrawItem& item, float value) {
    load_assets();
    const u32 layer = layer_of(item.level);
    const i32 m = GameUI::to_pixels(Inset);
    const f32 left = f32(item.left + m), top = f32(item.top + m);
    const f32 w = f32(item.right - item.left - 2 * m), h = f32(item.bottom - item.top - 2 * m);
    const f32 p = w / 10.0f;
    const Color4 white(1.0f, 1.0f, 1.0f, clamp01(opacity));
    for (u32 i = 1; i <= GaugeCount; ++i) {
        const f32 step = f32(i) / 10.0f;
        if (!(value > step))
            continue;
        Render2D::Instance()->image(_gauges[i - 1].frame(0), left + step * w + 0.07f * p, top, 0.86f * p, h, layer,
                                    white, blendAlpha, mirrorNone);
    }
}

} // namespace ktw1
