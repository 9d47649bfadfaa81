// Kitewing01App::MainMenu: the main menu, the game's first stage (stage id 1).
//
// Each visit loads the small level "level-MainMenu.tc" of the working directory as a live backdrop, stands the
// player's hero in place of the level's "HumanControlled" placeholder, looks through the level's marker "camera"
// and draws one menu screen over it with the menu skin: the screen on top of a stack of screen operations, run
// every frame between GameUI's begin_frame and end_frame. The first start (new save data) shows the language list
// alone; otherwise the main menu (play, settings, credits, quit). After the game is completed the stage opens on
// the credits roll, which any key, gamepad button or mouse button ends.
//
// Outside retail mode it also offers its debug dashboard (grave accent or F1 without modifiers, released): one
// entry per "level-*.tc" file of the disk file system, which starts the mission on that level, and the developer
// unlock commands; Tab hands the camera to free look for the rest of the process, C rolls the credits, Q quits,
// R resets and saves the profile and U hides the menus; on release C swaps the hero between "CinderBoy" and
// "CinderGal", D and T start the mission on the default and the test level, and X plays or stops the intro comics.
//
// The world's events reach it through the world's listener slots while it is current; it ignores them. Main
// thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"
#include "Engine/Camera/Control/cam_FreeLook.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/dbg_Dashboard.h"
#include "Engine/Game3D/World/g_Location.h"
#include "Engine/Render2D/Font.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_Stage.h"
#include "Game/Comics/kt_ComicsPlayer.h"

namespace ktw1 {

class Kitewing01App::MainMenu : public GameStage {
public:
    using ScreenFunc = void (MainMenu::*)(f32 dt);

    static constexpr const char* LevelFile = "level-MainMenu.tc";
    // The interface package the menus draw from.
    static constexpr const char* UiPackage = "KT-UI";
    static constexpr const char* LevelPattern = "level-*.tc";
    static constexpr const char* TestLevel = "level-Test.tc";
    static constexpr const char* BuildTag = "KTW1R-STEAM";
    // The maker's notice line under the main menu and the language list.
    static constexpr const char* NoticeLine = "Lanterns Burn Low - a small game made with the Tarvos engine";
    static constexpr u32 LevelSlots = 64;
    // The longest level file name a slot keeps; a longer one gets no slot.
    static constexpr u32 LevelNameLength = 27;
    static constexpr u32 MaxLanguages = 8;
    static constexpr u32 SegmentId = 111;
    static constexpr u32 TrophyCurious = 27;
    static constexpr u32 TrophyPatient = 28;
    static constexpr f32 CameraFov = 85.0f;

    struct LevelSlot {
        u32 id = 0; // 0: empty
        FixedString<LevelNameLength + 1> file;
    };

    // One text box of the credits roll: where it lies, its size, its colour (ARGB) and its key ("" for none).
    struct RollBox {
        f32 y, width, height;
        u32 colour;
        const char* key;
    };
    static constexpr u32 RollEntryCount = 12;
    static constexpr u32 MaxRollBoxes = 64;
    // The roll's boxes of one frame for a client area of W x H: from the start position while scrolling, else
    // the frozen position. When the roll's last line has risen above mid-screen while scrolling, frozen receives
    // the start position and scrolling is cleared. Returns the box count.
    static u32 credits_roll(f32 elapsed, bool& scrolling, f32& frozen, f32 w, f32 h, RollBox* boxes, u32 capacity);

    MainMenu();
    ~MainMenu() override;

    void initialize() override;
    void uninitialize() override;
    void enter() override;
    void leave() override;
    void update(u32 dt_ms) override;
    void draw() override;
    void on__keyboard_key_pressed(int key) override;
    void on__keyboard_key_released(int key) override;
    void on__gamepad_button_pressed(int pad, int button) override;
    void on__mouse_button_pressed(int button) override;
    void on__debug_command(u32 dashboard, u32 entry) override;

    // ---- screens (kt_MainMenu_screens.cpp) ----
    void main_menu_screen(f32 dt);
    void settings_screen(f32 dt);
    void credits_screen(f32 dt);
    void language_screen(f32 dt);
    // Removes the top screen; nothing when there is none.
    void pop_screen();
    void push_screen(ScreenFunc screen);
    // The stack becomes exactly that screen.
    void set_screen(ScreenFunc screen);
    ScreenFunc top_screen() const;
    u32 screen_count() const { return _ui_func.count(); }

    // ---- the settings steps, on the current profile, applied at once ----
    void set_screen_mode(i32 requested);
    void previous_resolution();
    void next_resolution();
    void add_mouse_sensitivity(f32 delta);
    void add_gamepad_dead_zone(f32 delta);
    void add_sfx_volume(f32 delta);
    void add_music_volume(f32 delta);
    // One step through the locale list with wrap-around (down: -1, up: +1), the language selected and stored.
    void step_locale(i32 step);

    // ---- credits roll ----
    void start_credits_roll();
    void end_credits_roll();
    bool credits_rolling() const { return _rolling; }
    bool credits_scrolling() const { return _scrolling; }
    // The roll of this frame through Render2D with the roll font.
    void draw_credits_roll();

    // Replaces the "HumanControlled" placeholder by the profile's character, dressed in its items.
    void spawn_avatar();

    // What tests look at.
    const LevelSlot* level_slot(u32 id) const;
    DbgDashboard& dashboard() { return _dashboard; }
    ComicsPlayer& comics() { return _comics; }
    bool ui_visible() const { return _ui_visible; }
    bool free_look_on() const { return _free_look_on; }
    f32 roll_elapsed() const { return _roll_elapsed; }
    const cam::Camera& camera() const { return _camera; }
    const game3d::Location& level() const { return _level; }

private:
    Kitewing01App* app() const;
    // Stores the level under its id in the first free or matching slot in search order; false when full.
    bool store_level(u32 id, const char* file);
    void start_mission(const char* level);
    // A settings row up to its value item: id, label text and the left arrow's id (null: its text); returns the
    // step asked for: -1 or 1 by the row's keys, -2 by the left arrow, 0 for none.
    i32 settings_row(const char* row_id, const char* text, const char* left_id, f32 rh, f32 lw);
    void back_row(f32 height);

    Array<ScreenFunc> _ui_func;
    DbgDashboard _dashboard;
    LevelSlot _levels[LevelSlots];
    cam::Camera _camera;
    cam::FreeLook _free_look;
    ComicsPlayer _comics;
    game3d::Location _level;
    bool _level_loaded = false;
    bool _ui_package = false;
    f32 _roll_elapsed = 0.0f;
    f32 _roll_frozen = 0.0f;
    bool _rolling = false;
    bool _scrolling = false;
    Font2D _roll_font;
    Font2D _info_font;
    bool _ui_visible = true;
    bool _free_look_on = false;
    // Shift, Ctrl and Alt (bits 1, 2, 4) as the stage's own key events left them.
    u32 _modifiers = 0;
    bool modifier_held() const;
    // PLAY was activated in this frame.
    bool _play_pending = false;
    // The language names, cached while the locale count stays.
    char16_t _loc_name[MaxLanguages][64] = {};
    u32 _loc_count = 0;
};

} // namespace ktw1
