// The main menu's screens (main menu, settings, credits, language list), its settings steps and the credits roll.
#include "Core/app/Core.h"
#include "Core/app/Localization.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/Math.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_Volume.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_System.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/Render2D.h"
#include "Game/App/kt_MainMenu.h"
#include "Game/App/kt_MenuSkin.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Config/kt_Param.h"

namespace ktw1 {

namespace {

using Profile = ktw1_SaveData::Profile;

constexpr i32 KeyEscape = 27;
constexpr i32 KeyLeft = 37;
constexpr i32 KeyRight = 39;
constexpr i32 PadCircle = 3;
constexpr i32 PadLeft = 6;
constexpr i32 PadRight = 7;
constexpr u32 RollLayer = 10;

constexpr const char* ScreenModeNames[3] = {"$IDS_SCREENMODE_WINDOWEDFULLSCREEN", "$IDS_SCREENMODE_WINDOW",
                                            "$IDS_SCREENMODE_FULLSCREEN"};

f32 button_height() {
    return ktw1_Param::instance().ui.button_height;
}

f32 clamp01(f32 v) {
    return Mathf::clamp(v, 0.0f, 1.0f);
}

// The roll's table.
struct RollEntry {
    u32 heading_rgb, lines_rgb;
    const char* heading;
    u32 count;
    const char* lines[4];
};
constexpr u32 Grey = 0x808080u, Orange = 0xFF9900u, Light = 0xCCCCCCu;
constexpr RollEntry Roll[Kitewing01App::MainMenu::RollEntryCount] = {
    {Orange, Grey, "$CRED__LBL_TM", 1, {"$CRED__DEVELOPED_BY_BF"}},
    {Grey, Grey, "", 1, {""}},
    {Grey, Orange, "$CRED__IDEA", 1, {"$CRED__IDEA_1"}},
    {Grey, Orange, "$CRED__ART", 2, {"$CRED__ART_1", "$CRED__ART_2"}},
    {Grey, Orange, "$CRED__TECH", 2, {"$CRED__TECH_1", "$CRED__TECH_2"}},
    {Grey, Orange, "$CRED__AUDIO", 1, {"$CRED__AUDIO_1"}},
    {Grey, Orange, "$CRED_SP_THANKS", 2, {"$CRED_SP_THANKS_1", "$CRED_SP_THANKS_2"}},
    {Grey, Grey, "", 1, {""}},
    {Light, Light, "$CRED__POWERED_BY_TARVOS", 1, {"$CRED__BF_11_17"}},
    {Grey, Grey, "", 1, {""}},
    {Grey, Grey, "", 1, {""}},
    {Orange, Grey, "$CRED__LBL_TM", 2, {"$CRED__BF_17", "$CRED_THANKS"}},
};

// The credits screen's groups: heading and names.
struct CreditGroup {
    const char* heading;
    u32 count;
    const char* names[2];
};
constexpr CreditGroup CreditGroups[] = {
    {"$CRED__IDEA", 1, {"$CRED__IDEA_1"}},
    {"$CRED__ART", 2, {"$CRED__ART_1", "$CRED__ART_2"}},
    {"$CRED__TECH", 2, {"$CRED__TECH_1", "$CRED__TECH_2"}},
    {"$CRED__AUDIO", 1, {"$CRED__AUDIO_1"}},
};

// The colour's RGB with the opacity as its alpha byte.
u32 with_alpha(u32 rgb, f32 s) {
    return u32(s * 255.0f) << 24 | (rgb & 0xFFFFFFu);
}

} // namespace

// ---- the stack ----

void Kitewing01App::MainMenu::pop_screen() {
    if (_ui_func.count())
        _ui_func.pop_back();
}

void Kitewing01App::MainMenu::push_screen(ScreenFunc screen) {
    if (_ui_func.push_back(screen) == Array<ScreenFunc>::npos)
        Log::error("KTW1", "no room for another menu screen\n");
}

void Kitewing01App::MainMenu::set_screen(ScreenFunc screen) {
    _ui_func.clear();
    push_screen(screen);
}

Kitewing01App::MainMenu::ScreenFunc Kitewing01App::MainMenu::top_screen() const {
    return _ui_func.count() ? _ui_func[_ui_func.count() - 1] : nullptr;
}

// ---- main menu ----

void Kitewing01App::MainMenu::main_menu_screen(f32 dt) {
    (void)dt;
    Kitewing01App* application = app();
    const f32 bh = button_height();
    const f32 aspect = GameUI::aspect_ratio();
    bool play = false;
    GameUI::begin_sizer(GameUI::orientVertical, 0, 0, 0);
    GameUI::begin_sizer(GameUI::orientHorizontal, 0, 0, 0);
    GameUI::spacer(0.5f * aspect, 0);
    GameUI::begin_sizer(GameUI::orientVertical, 0, 0, 0);
    GameUI::spacer(0, 2.0f * bh);
    GameUI::begin_sel_group(false);
    GameUI::focus_first();
    if (GameUI::button("$IDS_MAINMENU_PLAY", 0, bh)) {
        if (application)
            application->play_ui_sound("ui--click", 1.0f);
        Log::write("profile\n");
        play = true;
    }
    if (GameUI::button("$IDS_MAINMENU_SETTINGS", 0, bh)) {
        push_screen(&MainMenu::settings_screen);
        if (application)
            application->play_ui_sound("ui--click", 1.0f);
        Log::write("help-n-options\n");
    }
    if (GameUI::button("$IDS_MENU_CREDITS", 0, bh)) {
        push_screen(&MainMenu::credits_screen);
        if (application)
            application->play_ui_sound("ui--click", 1.0f);
        unlock_achievement(TrophyCurious);
        Log::write("credits\n");
    }
    GameUI::spacer(0, 0.4f * bh);
    if (GameUI::button("$IDS_MAINMENU_QUIT", 0, bh)) {
        log_segment("quit to OS");
        if (application) {
            application->play_ui_sound("ui--click", 1.0f);
            application->quit();
        }
    }
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::spacer(0.1f, 0);
    GameUI::end_sizer();
    GameUI::set_next_style(MenuSkin::styleInfo);
    GameUI::label(NoticeLine, 1, 0, 0.05f);
    GameUI::spacer(0, 0.01f);
    GameUI::end_sizer();
    // The GUI starts afresh at the end of this frame and the world map follows; the stack stays for the next visit.
    if (play)
        _play_pending = true;
}

// ---- settings ----

i32 Kitewing01App::MainMenu::settings_row(const char* row_id, const char* text, const char* left_id, f32 rh, f32 lw) {
    Kitewing01App* application = app();
    i32 step = 0;
    GameUI::set_next_id(row_id);
    GameUI::set_next_style(MenuSkin::styleMenuRow);
    if (GameUI::begin_sizer(GameUI::orientHorizontal, 0, rh, GameUI::sizerSelectable)) {
        if (GameUI::key_pressed(KeyLeft) || GameUI::pad_button_pressed(PadLeft))
            step = -1;
        else if (GameUI::key_pressed(KeyRight) || GameUI::pad_button_pressed(PadRight))
            step = 1;
    }
    GameUI::spacer(0.03f, 0);
    GameUI::label(text, 0, lw, rh);
    GameUI::spacer(0.03f, 0);
    GameUI::set_next_style(MenuSkin::styleArrowLeft);
    if (left_id)
        GameUI::set_next_id(left_id);
    if (GameUI::button("<", rh, rh)) {
        if (application)
            application->play_ui_sound("ui--click", 0.3f);
        step = -2;
    }
    return step;
}

void Kitewing01App::MainMenu::back_row(f32 height) {
    Kitewing01App* application = app();
    GameUI::begin_sizer(GameUI::orientHorizontal, 0, height, GameUI::sizerPlain);
    GameUI::spacer(0.06f, 0);
    GameUI::set_next_style(MenuSkin::styleMenuRow);
    GameUI::begin_sizer(GameUI::orientHorizontal, 0, height, GameUI::sizerPanel);
    GameUI::spacer(0, 0);
    GameUI::begin_sel_group(false);
    GameUI::focus_first();
    GameUI::set_next_id("cr.back");
    bool back = GameUI::button("$IDS_BACK", 0.36f * GameUI::unit_scale(), height);
    GameUI::end_sel_group();
    GameUI::spacer(0.0001f, 0);
    GameUI::end_sizer();
    GameUI::spacer(0.06f, 0);
    GameUI::end_sizer();
    if (back) {
        if (application)
            application->play_ui_sound("ui--back", 1.0f);
        pop_screen();
    }
}

void Kitewing01App::MainMenu::settings_screen(f32 dt) {
    (void)dt;
    Kitewing01App* application = app();
    Profile* profile = application ? application->current_profile() : nullptr;
    const f32 bh = button_height();
    const f32 rh = 0.85f * bh;
    const f32 lw = 0.4f * GameUI::aspect_ratio();
    // The arrows' own answer: -2 (left) or 2 (right) after their click; the row's keys: -1 or 1.
    auto right_arrow = [&](const char* id, i32& step) {
        GameUI::set_next_style(MenuSkin::styleArrowRight);
        if (id)
            GameUI::set_next_id(id);
        if (GameUI::button(">", rh, rh)) {
            if (application)
                application->play_ui_sound("ui--click", 0.3f);
            step = 2;
        }
        GameUI::end_sizer();
    };
    auto bar_row = [&](const char* row_id, const char* text, const char* left, const char* right, f32 value,
                       void (MainMenu::*add)(f32)) {
        i32 step = settings_row(row_id, text, left, rh, lw);
        GameUI::bar(value, 0, rh);
        right_arrow(right, step);
        if (step)
            (this->*add)(step < 0 ? -0.1f : 0.1f);
    };

    GameUI::begin_sizer(GameUI::orientVertical, 0, 0, 0);
    GameUI::spacer(0, 0.06f);
    GameUI::begin_sizer(GameUI::orientHorizontal, 0, 0, 0);
    GameUI::spacer(0.06f, 0);
    GameUI::begin_sizer(GameUI::orientVertical, 0, 0, 0);
    GameUI::begin_psel_group(true);
    GameUI::focus_first();

    const i32 mode = profile ? profile->settings.display.mode : 0;
    {
        i32 step = settings_row("s.sm", "$IDS_SCREEN_MODE", "sm<", rh, lw);
        GameUI::label(ScreenModeNames[mode >= 0 && mode <= 2 ? mode : 0], 1, 0, rh);
        right_arrow("sm>", step);
        if (step)
            set_screen_mode(step < 0 ? mode - 1 : mode + 1);
    }
    if (profile && profile->settings.display.mode != 0) {
        char size[32];
        StringUtil::format(size, sizeof(size), "%u x %u", u32(profile->settings.display.width),
                           u32(profile->settings.display.height));
        i32 step = settings_row("s.sr", "$IDS_RESOLUTION", "sr<", rh, lw);
        GameUI::label(size, 1, 0, rh);
        right_arrow("sr>", step);
        if (step < 0)
            previous_resolution();
        else if (step > 0)
            next_resolution();
    }
    bar_row("s.ms", "$IDS_MOUSE_SENSITIVITY", "ms<", "ms>", profile ? profile->settings.input.mouse_sensitivity : 0,
            &MainMenu::add_mouse_sensitivity);
    GameUI::spacer(0, 0.1f * rh);
    if (InputSystem::Instance()->gamepad(0)) {
        bar_row("s.gp", "Gamepad Dead-Zone", "gp<", "gp>", profile ? profile->settings.input.gamepad_dead_zone : 0,
                &MainMenu::add_gamepad_dead_zone);
        GameUI::spacer(0, 0.1f * rh);
    }
    bar_row("s.psvol", "$IDS_VOLUME_SFX", "vf<", "vf>", profile ? profile->settings.audio.sfx_volume : 0,
            &MainMenu::add_sfx_volume);
    GameUI::spacer(0, 0.1f * rh);
    bar_row("s.pmvol", "$IDS_VOLUME_MUSIC", "vm<", "vm>", profile ? profile->settings.audio.music_volume : 0,
            &MainMenu::add_music_volume);
    GameUI::spacer(0, 0.1f * rh);
    {
        i32 step = settings_row("s.plng", "$IDS_LANGUAGE", nullptr, rh, lw);
        GameUI::label("$IDS_LANGUAGE_NAME", 1, 0, rh);
        right_arrow(nullptr, step);
        if (step)
            step_locale(step < 0 ? -1 : 1);
    }

    GameUI::end_psel_group();
    GameUI::spacer(0, 0);
    GameUI::end_sizer();
    GameUI::spacer(0.06f, 0);
    GameUI::end_sizer();
    back_row(bh);
    GameUI::spacer(0, 0.03f);
    GameUI::end_sizer();
    if (GameUI::key_pressed(KeyEscape) || GameUI::pad_button_pressed(PadCircle))
        pop_screen();
}

void Kitewing01App::MainMenu::set_screen_mode(i32 requested) {
    Kitewing01App* application = app();
    Profile* profile = application ? application->current_profile() : nullptr;
    if (!profile)
        return;
    const i32 old_mode = profile->settings.display.mode;
    const i32 mode = requested < 0 ? 0 : requested > 2 ? 2 : requested;
    if (old_mode == 0 && mode == 1 && application->_display_modes.count()) {
        i32& index = application->_display_mode_i;
        if (index > 0)
            --index;
        if (index < 0 || u32(index) >= application->_display_modes.count())
            index = 0;
        profile->settings.display.width = i32(application->_display_modes[u32(index)].width);
        profile->settings.display.height = i32(application->_display_modes[u32(index)].height);
    }
    profile->settings.display.mode = mode;
    if (mode != old_mode)
        application->apply_display_settings();
}

void Kitewing01App::MainMenu::previous_resolution() {
    Kitewing01App* application = app();
    Profile* profile = application ? application->current_profile() : nullptr;
    if (!profile || application->_display_modes.count() == 0)
        return;
    i32& index = application->_display_mode_i;
    if (index > 0)
        --index;
    if (index < 0 || u32(index) >= application->_display_modes.count())
        index = 0;
    profile->settings.display.width = i32(application->_display_modes[u32(index)].width);
    profile->settings.display.height = i32(application->_display_modes[u32(index)].height);
    application->apply_display_settings();
}

void Kitewing01App::MainMenu::next_resolution() {
    Kitewing01App* application = app();
    Profile* profile = application ? application->current_profile() : nullptr;
    if (!profile || application->_display_modes.count() == 0)
        return;
    i32& index = application->_display_mode_i;
    const i32 last = i32(application->_display_modes.count()) - 1;
    index = index < 0 ? 0 : index + 1 > last ? last : index + 1;
    profile->settings.display.width = i32(application->_display_modes[u32(index)].width);
    profile->settings.display.height = i32(application->_display_modes[u32(index)].height);
    application->apply_display_settings();
}

void Kitewing01App::MainMenu::add_mouse_sensitivity(f32 delta) {
    Kitewing01App* application = app();
    Profile* profile = application ? application->current_profile() : nullptr;
    if (!profile)
        return;
    f32& value = profile->settings.input.mouse_sensitivity;
    value = clamp01(value + delta);
    if (Mouse* mouse = InputSystem::Instance()->mouse(0))
        mouse->set_sensitivity(value * application->_mouse_sensitivity_scale);
}

void Kitewing01App::MainMenu::add_gamepad_dead_zone(f32 delta) {
    Kitewing01App* application = app();
    if (Profile* profile = application ? application->current_profile() : nullptr)
        profile->settings.input.gamepad_dead_zone = clamp01(profile->settings.input.gamepad_dead_zone + delta);
}

void Kitewing01App::MainMenu::add_sfx_volume(f32 delta) {
    Kitewing01App* application = app();
    Profile* profile = application ? application->current_profile() : nullptr;
    if (!profile)
        return;
    f32& value = profile->settings.audio.sfx_volume;
    value = clamp01(value + delta);
    Audio::set_sfx_volume(value);
}

void Kitewing01App::MainMenu::add_music_volume(f32 delta) {
    Kitewing01App* application = app();
    Profile* profile = application ? application->current_profile() : nullptr;
    if (!profile)
        return;
    f32& value = profile->settings.audio.music_volume;
    value = clamp01(value + delta);
    Audio::set_music_volume(value * application->_music_volume_scale);
}

void Kitewing01App::MainMenu::step_locale(i32 step) {
    Kitewing01App* application = app();
    if (!application || application->_locales.count() == 0)
        return;
    const i32 count = i32(application->_locales.count());
    i32 i = application->_locale_i + (step < 0 ? -1 : 1);
    if (i < 0)
        i = count - 1;
    else if (i >= count)
        i = 0;
    application->_locale_i = i;
    Localization::Instance()->select_locale(application->_locales[u32(i)].name, nullptr);
    application->store_settings();
}

// ---- credits ----

void Kitewing01App::MainMenu::credits_screen(f32 dt) {
    (void)dt;
    const f32 bh = button_height();
    const f32 lh = 0.55f * bh;
    // The two columns share the panel: the screen less its two margins of 0.06 and the 0.06 between them (at
    // 0.55 x aspect each they would run past the panel's right edge).
    const f32 cw = 0.5f * (GameUI::aspect_ratio() - 3.0f * 0.06f);
    const f32 gap = 0.25f * lh;
    const f32 d = 0.85f * bh;
    GameUI::begin_sizer(GameUI::orientVertical, 0, 0, 0);
    GameUI::spacer(0, 0.06f);
    GameUI::begin_sizer(GameUI::orientHorizontal, 0, 0, 0);
    GameUI::spacer(0.06f, 0);
    GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPanel);
    GameUI::spacer(0, 0);
    for (u32 g = 0; g < sizeof(CreditGroups) / sizeof(CreditGroups[0]); ++g) {
        const CreditGroup& group = CreditGroups[g];
        if (g)
            GameUI::spacer(0, gap);
        for (u32 n = 0; n < group.count; ++n) {
            GameUI::begin_sizer(GameUI::orientHorizontal, 0, lh, GameUI::sizerPlain);
            if (n == 0) {
                GameUI::set_next_style(MenuSkin::styleCreditsHeading);
                GameUI::label(group.heading, 2, cw, lh);
            } else {
                GameUI::spacer(cw, lh);
            }
            GameUI::spacer(0.06f, 0);
            GameUI::set_next_style(MenuSkin::styleCreditsName);
            GameUI::label(group.names[n], 0, cw, lh);
            GameUI::end_sizer();
        }
    }
    GameUI::spacer(0, 0);
    GameUI::end_sizer();
    GameUI::spacer(0.06f, 0);
    GameUI::end_sizer();
    GameUI::spacer(0, 0.06f);
    back_row(d);
    GameUI::end_sizer();
    if (GameUI::key_pressed(KeyEscape) || GameUI::pad_button_pressed(PadCircle))
        pop_screen();
}

// ---- language list ----

void Kitewing01App::MainMenu::language_screen(f32 dt) {
    (void)dt;
    Kitewing01App* application = app();
    if (!application)
        return;
    Localization* strings = Localization::Instance();
    const u32 locale_count = application->_locales.count();
    if (locale_count != _loc_count) {
        const Localization::LocaleId saved = strings->current_locale();
        _loc_count = 0;
        for (u32 i = 0; i < locale_count && i < MaxLanguages; ++i) {
            strings->select_locale(application->_locales[i].name, nullptr);
            const char16_t* name = strings->find("IDS_LANGUAGE_NAME");
            StringUtil::copy_wstring(name ? name : u"", 64, _loc_name[i]);
            ++_loc_count;
        }
        strings->select_locale(saved.language, saved.variant[0] ? saved.variant : nullptr);
        // The cache stands for the whole list (a longer one shows its first eight).
        _loc_count = locale_count;
    }
    const f32 bh = button_height();
    i32 chosen = -1;
    GameUI::begin_sizer(GameUI::orientVertical, 0, 0, 0);
    GameUI::begin_sizer(GameUI::orientHorizontal, 0, 0, 0);
    GameUI::spacer(0.6f * GameUI::aspect_ratio(), 0);
    GameUI::begin_sizer(GameUI::orientVertical, 0, 0, 0);
    GameUI::spacer(0, bh);
    GameUI::begin_sel_group(false);
    GameUI::focus_first();
    for (u32 i = 0; i < _loc_count && i < MaxLanguages; ++i) {
        char name[64];
        StringUtil::utf16_to_utf8(_loc_name[i], sizeof(name), name);
        if (GameUI::button(name, 0, bh)) {
            chosen = i32(i);
            application->_locale_i = i32(i);
            application->_new_save_data = false;
            strings->select_locale(application->_locales[i].name, nullptr);
            application->play_ui_sound("ui--click", 1.0f);
        }
    }
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::spacer(0.2f, 0);
    GameUI::end_sizer();
    GameUI::set_next_style(MenuSkin::styleInfo);
    GameUI::label(NoticeLine, 1, 0, 0.05f);
    GameUI::spacer(0, 0.01f);
    GameUI::end_sizer();
    if (chosen >= 0) {
        GameUI::reset();
        application->write_settings_and_save_data();
        if (_ui_func.count())
            _ui_func[_ui_func.count() - 1] = &MainMenu::main_menu_screen;
    }
}

// ---- credits roll ----

void Kitewing01App::MainMenu::start_credits_roll() {
    _roll_elapsed = 0.0f;
    _rolling = true;
    _scrolling = true;
}

void Kitewing01App::MainMenu::end_credits_roll() {
    _rolling = false;
    set_screen(&MainMenu::main_menu_screen);
    GameUI::reset();
    if (!_scrolling)
        unlock_achievement(TrophyPatient);
}

u32 Kitewing01App::MainMenu::credits_roll(f32 elapsed, bool& scrolling, f32& frozen, f32 w, f32 h, RollBox* boxes,
                                          u32 capacity) {
    const f32 top = 0.1f * h, bottom = 0.9f * h, hh = 0.06f * h, lh = 0.05f * h;
    const f32 start = scrolling ? h - hh - lh - elapsed * hh : frozen;
    f32 y = start;
    u32 count = 0;
    auto add = [&](f32 box_h, u32 rgb, f32 s, const char* key) {
        if (count < capacity && boxes)
            boxes[count] = RollBox{y, w, box_h, with_alpha(rgb, s), key};
        ++count;
    };
    for (const RollEntry& entry : Roll) {
        const f32 band = f32(entry.count) * lh + hh;
        f32 a = 0.0f;
        if (y < top)
            a = 1.0f - clamp01((top - y) / band);
        else if (y < bottom)
            a = clamp01((bottom - y) / band);
        const f32 s = clamp01((3.0f - 2.0f * a) * a * a);
        add(hh, entry.heading_rgb, s, entry.heading);
        y += hh;
        for (u32 i = 0; i < entry.count; ++i) {
            add(lh, entry.lines_rgb, s, entry.lines[i]);
            y += lh;
        }
        y += top;
    }
    if (scrolling && h / 2.0f > y - lh - top) {
        frozen = start;
        scrolling = false;
    }
    return count < capacity ? count : capacity;
}

void Kitewing01App::MainMenu::draw_credits_roll() {
    u32 w = 0, h = 0;
    Core::Instance()->window_size(1, w, h);
    RollBox boxes[MaxRollBoxes];
    const u32 count = credits_roll(_roll_elapsed, _scrolling, _roll_frozen, f32(w), f32(h), boxes, MaxRollBoxes);
    Render2D* render2d = Render2D::Instance();
    Localization* strings = Localization::Instance();
    for (u32 i = 0; i < count; ++i) {
        const RollBox& box = boxes[i];
        // Keys are "$" and the table's id; an empty key draws an empty box.
        const char16_t* text = box.key[0] == '$' ? strings->find(box.key + 1) : nullptr;
        render2d->text_in_box(_roll_font, 0.0f, box.y, RollLayer, box.width, box.height, box.colour, 2, 2,
                              text ? text : u"");
    }
}

} // namespace ktw1
