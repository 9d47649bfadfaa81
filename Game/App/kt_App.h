// Kitewing01App: the game's application, the one object through which the shell runs the game.
//
// The shell gets it from Instance (the game's application factory). Its pre-initialisation registers the engine
// modules with Core in the game's order (ScriptEnv, InputSystem, VideoSystem, GameUI, Render2D, VisualWorld3D,
// AudioSystem, AudioWorld3D, PhysWorld, Logic3D, VisualFX, Animation, the game world and last the game module
// "kt.Game", which gets the application's services; the audio system and the world run while the time line is
// frozen), shows the loading indicator, opens the save folder "KTW1R-steam",
// loads the save data and sizes the main window (Core's slot 1) from the current profile's display settings, or,
// when the developer file "Kitewing01-dev.tc" exists, from "/config/video" of the application configuration. Its
// paint draws the splash, a JPEG the program carries, scaled to the client height and centred on black.
//
// Its initialisation is the game's start-up (kt_App_startup.cpp): the build line "KTW1R-STEAM build#517" and the
// caption "Lanterns Burn Low - build#517", the host line, the game's section "/config/kitewing01" of the application
// configuration, the store front, the game settings ("kitewing01.tc") and the UI parameters, developer mode when
// "Kitewing01-dev.tc" exists (retail otherwise), the display modes, the packages "KT-Render", "KT-Characters",
// "KT-Items", "KT-FX" and "Forest", the post effect, the particle presets, the four stages (registered under 2, 1,
// 8 and 5), the comics, the string
// tables of "text/" with the locales and the button texts, the level groups, the text icons and the first stage;
// the log then reads "app initialized". At shutdown it writes the save data and the game settings and deletes its
// stages.
//
// The save-data file "savedata.bin" (SaveDataWin32) is the text block "ktw1_SaveData" in the text configuration
// format, the header's two lines and the closing brace ending in CR LF. It is read whole, up to 1 MiB, so that no
// stored progress is lost. A file that does not parse or lacks the block is kept as "savedata.bin.broken" before
// the defaults are used, so that the next write never destroys it. A stored cur_profile_i outside the profiles
// selects profile 0 with a warning. A settings file "kitewing01.tc" that does not load is kept the same way, as
// "kitewing01.tc.broken", before the defaults are written over it. Messages go to the channel "KTW1". Main thread
// only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/da/da_Tree.h"
#include "Core/str/FixedString.h"
#include "Driver/video/video_Types.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_LoadingIndicator.h"
#include "Engine/Shell/g_StatsOverlay.h"
#include "Engine/Visual/pe_Default.h"
#include "Game/App/kt_UiSounds.h"
#include "Game/Comics/kt_Comics.h"
#include "Game/Common/kt_RandomAdditive.h"
#include "Game/Config/kt_Game.h"
#include "Game/Config/kt_LevelGroups.h"
#include "Game/Config/kt_SaveData.h"
#include "Game/Rules/kt_Game.h"

class Gamepad;
class RenderDX9;
struct Vector2;
struct Vector3;
struct Quaternion;

namespace ktw1 {

// The build number of the log, the window caption and the bug reports: 517.
u32 build_number();

class Kitewing01App : public Application {
public:
    // The stage ids.
    static constexpr u32 StageMainMenu = 1;
    static constexpr u32 StageMission = 2;
    static constexpr u32 StageWorldMap = 5;
    static constexpr u32 StageMissionFinished = 8;

    static constexpr const char* SaveFolder = "KTW1R-steam";
    static constexpr const char* DeveloperFile = "Kitewing01-dev.tc";
    static constexpr const char* AppConfigFile = "Kitewing01-app.tcb";
    static constexpr const char* BrokenSuffix = ".broken";
    // The most of the save file that is read.
    static constexpr u32 MaxSaveDataSize = 1u << 20;
    static constexpr u32 DifficultyHard = 2;

    struct LocaleEntry {
        u32 name_hash;
        char name[12];
    };
    struct PlayerLevelEntry {
        u32 unused;
        u32 star_count;
        FixedString<32> title; // at most 27 characters
    };
    struct DifficultyParam {
        f32 health_regeneration_period;
        u32 max_retry_count;
    };

    // The single application, constructed on the first call (the shell's factory).
    static Kitewing01App* Instance();

    // The four stages (kt_Mission.h, kt_MainMenu.h, kt_MissionFinished.h, kt_WorldMap.h).
    class Mission;
    class MainMenu;
    class MissionFinished;
    class WorldMap;

    Kitewing01App();
    // The stages are gone by then (on_uninitialize deletes them); the game module forgets the application's
    // services.
    ~Kitewing01App() override;

    // Draws the splash; 1, so that the shell draws nothing of its own.
    int on_paint() override;
    void on_pre_initialize() override;
    void on_initialize() override;
    // Writes the save data and the game settings, releases the post effect and deletes the stages.
    void on_uninitialize() override;

    // ---- save data ----
    // Fills the save data from the file, or with the defaults and a first profile (named after the user,
    // language "EN"), which sets the new-save flag.
    void load_save_data();
    // Writes the whole save data to the file (a temporary file renamed into place).
    void write_save_data();
    // The save data's text as write_save_data writes it; false when a member could not be written.
    bool write_save_data(OutStream* stream) const;
    // store_settings, write_save_data, then the game settings.
    void write_settings_and_save_data();
    // The first profile: count 1, current 0, profile 0 at its defaults but for its name (the user's, else
    // "<dev>") and its language "EN".
    void create_default_profile();
    // The current profile, or null.
    ktw1_SaveData::Profile* current_profile();

    // ---- window and splash ----
    // Sizes the main window and sets the video driver's default display mode (see above).
    void size_window();
    // Paints the JPEG into the main window's client area; nothing when it does not decode.
    static void draw_splash(const void* jpeg, u32 size);

    // ---- start-up (kt_App_startup.cpp) ----
    // Reads the keys of "/config/kitewing01" in their order. A missing adventure_level_group, arena_level_group
    // or difficulty_level_param, a difficulty level without one of its two keys and a difficulty list of another
    // length than three are assertions; what they would set keeps its value (group uids 0, each difficulty
    // {30 s, 3 retries}). A health-regeneration period that is not above 0 is refused with an error and keeps the
    // value. A player level without star_count or title keeps 0 or the empty title, with a warning.
    void read_game_config(const DataTree::Node* node);
    // Says once, at the start, what of the game's content is missing: the files it reads from its working folder
    // (its data folder) in one error naming that folder, and the interface package beside the program.
    static void report_missing_data();
    // Fills _display_modes from the offered list (sorted) for the client size: every mode narrower than 800 or
    // lower than 600 removed, _display_mode_i the position the client size's mode had when it was met (0 when
    // none is), or -1 when no mode is left.
    void list_display_modes(const Array<DisplayMode>& offered, u32 client_width, u32 client_height);
    // The string tables of "text/": the interface and dialog texts of the five languages, the locales (EN
    // selected), the gamepad's button texts under "gp" when there is a gamepad (X360 for layout kind 2, else
    // DualShock, asked per language) and the keyboard's under "kb".
    void load_string_tables(Gamepad* gamepad);
    // Loads, logs and checks the level groups of the disk file system ("levelgroup-*.tcb").
    void load_level_groups();
    // Replaces Render2D's text icons by the game's 13.
    static void register_text_icons();
    // Constructs the four stages and registers them (see above).
    void create_stages();
    // The Mission with the default level as the adventure level when bypass_menu is set, else stage 1.
    void choose_first_stage();

    // ---- services to the stages and the game module ----
    // The retries the current level allows: the difficulty's max_retry_count (a difficulty above 2 is taken
    // as 2 after the assertion), 0 on a level whose world boolean "BossLevel" is true.
    u32 max_retry_count();
    // Asks the mission stage to spawn the player's hero; false without a mission stage.
    bool respawn_player(u32 player, const Vector3& position, const Quaternion& orientation);
    // Forwarded to the mission stage; nothing without one.
    void activate_player_controller(u32 player, bool active);
    // Locks or unlocks the player controllers' controls; nothing until the mission's controllers exist.
    void lock_player_controls(bool locked);
    void post_effect_begin(RenderDX9& render) { _post_effect.begin(render); }
    void post_effect_end(RenderDX9& render) { _post_effect.end(render); }
    void post_effect_render(RenderDX9& render) { _post_effect.render(render); }
    // Plays a short interface sound by buffer name at the gain (UiSounds).
    void play_ui_sound(const char* name, f32 gain) { _ui_sounds.play(name, gain); }
    // The services the application gives the game module.
    GameServices* game_services() { return &_game_services; }

    // ---- profiles and progress (kt_App_profiles.cpp) ----
    // The profile operations work on the current profile. Texts found by a level's configuration file compare
    // as paths ('\\' and '/' alike, case and one trailing separator ignored). Lists never grow past their
    // capacities (level_info 128, level_group_info 16, unlocked_item 32): an append to a full list is refused after
    // the assertion "_size < MaxSize". Unlocks are logged raw: "unlocked level {%u} \"%s\"\n".
    //
    // Makes profile_i current (one not below the count asserts and selects 0) and applies it: a profile without a
    // level group takes the adventure group and its first level; the adventure group is opened and the current
    // adventure level unlocked; the current levels, the locale (the profile's language when _locales holds it),
    // the volumes, the mouse's sensitivity and the hero's items follow; "selected profile [%u] \"%s\"\n" is
    // logged on the channel "ktx1" at debug level.
    void select_profile(u32 profile_i);
    // The current profile back to its defaults (language "RU", lists empty, no level group), then its items
    // within the star budget, and selected again.
    void reset_current_profile();
    // The running language, display mode size (kept with no mode, index -1), volumes and mouse sensitivity into
    // the current profile; its display mode and dead zone stay.
    void store_settings();
    // The window's style and size and the device's back buffer from the current profile's display settings
    // (mode 0: the desktop, frameless; 1: captioned, windowed; 2: full screen) and the post effect rebuilt.
    void apply_display_settings();
    // The locale's button texts for the input device used last ("gp" for a gamepad, "kb" for the keyboard; the
    // mouse keeps them), selected only when the class changed.
    void select_input_text_variant();
    // The current profile's difficulty, clamped to 0 (easy) to 2 (hard).
    void set_difficulty(i32 level);
    // The health-regeneration period of the current difficulty (a stored difficulty above 2 counts as 2).
    f32 difficulty_factor();
    // The level groups' answers: 0, "", -1 or (0, 0) when nothing matches.
    u32 level_count(i32 group_uid) const;
    const char* level_config(i32 group_uid, u32 index) const;
    const char16_t* level_name(i32 group_uid, u32 index) const;
    i32 level_uid(i32 group_uid, u32 index) const;
    const char16_t* level_name_by_uid(i32 level_uid) const;
    Vector2 level_map_position(i32 level_uid) const;
    u32 level_best_time(i32 level_uid) const;
    i32 level_uid_by_config(const char* path) const;
    bool is_level_unlocked(i32 level_uid);
    // Appends the level's record to the current profile unless it has one.
    void unlock_level(i32 level_uid);
    // The current profile's record of the current adventure or arena level, appended when missing; null when the
    // level is not one of the level groups'.
    ktw1_SaveData::LevelInfo* adventure_level_record();
    ktw1_SaveData::LevelInfo* arena_level_record();
    // A level's result in the current mode's record: more gold than its best replaces it and adds the difference
    // to the profile's gold (gained, when given, receives it; else 0); a higher rank replaces the best.
    void record_gold(u32 available, u32 collected, u32* gained = nullptr);
    void record_rank(u32 rank);
    // After an adventure level of the profile's group: the next level unlocked and made the adventure level, or
    // after the group's last one the next group opened with its first level; nothing after the last group's.
    void advance_to_next_level();
    // The configuration files of the current profile's adventure and arena levels, when the groups have them.
    void set_current_levels();

    // ---- the player's items and the developer unlock commands (kt_App_items.cpp) ----
    // The hero's character subclass for item look-ups.
    static constexpr const char* HeroSubclass = "CinderBoy";
    // Unlocks every item of the hero whose unlock cost is within the current profile's collected stars, logging
    // "unlocked item [%u] \"%s\"\n" for each.
    void unlock_items_within_stars();
    // Detaches and kills every actor on the hero (the first "HumanControlled" actor) whose string variable
    // "item_type" matches one of the wildcards (at most 4, separated by ",", ";" or blanks); no hero: nothing.
    void remove_player_items(const char* patterns);
    // Dresses the hero in the current profile's equipped items: each item's type removed, its decoration spawned
    // with "item_guid" and its skin, and attached.
    void equip_player_items();
    // The same for one item given by its texts; an empty decoration only empties the slot.
    void give_player_item(const char* item_type, const char* decor_subclass, const char* skin_name);
    // The main menu's developer commands (name, label, key code), run by their name hash: unlock every level,
    // every item, a pseudo-random choice of the items, and add gold. Each logs what it did.
    struct UnlockCommand {
        const char* name;
        const char* label;
        int key;
    };
    static constexpr u32 UnlockCommandCount = 4;
    static const UnlockCommand UnlockCommands[UnlockCommandCount];
    // True when the hash names one of the commands (which then ran).
    bool run_unlock_command(u32 name_hash);
    void dbg_unlock_all_levels();
    void dbg_unlock_all_items();
    void dbg_unlock_random_items();
    void dbg_add_gold(u32 gold);

    // The stages (null until the start-up creates them).
    Stage* _mission = nullptr;
    Stage* _main_menu = nullptr;
    Stage* _mission_finished = nullptr;
    Stage* _world_map = nullptr;

    ktw1_Game _settings;
    FixedString<252> _default_level;
    FixedString<252> _adventure_level;
    FixedString<252> _arena_level;
    i32 _game_mode = 1;
    u32 _adventure_level_group = 0;
    u32 _arena_level_group = 0;
    f32 _music_volume_scale = 0.3f;
    f32 _mouse_sensitivity_scale = 2.0f;
    Array<DisplayMode> _display_modes;
    i32 _display_mode_i = 0;
    pe_Default _post_effect;
    Array<LocaleEntry> _locales;
    i32 _locale_i = 0;
    ktw1_SaveData _savedata;
    bool _new_save_data = false;
    LoadingIndicator _loading_indicator;
    // The statistics overlay (Shift+F11), drawn by the stage that shows it.
    AppStatsOverlay _overlay;
    Array<PlayerLevelEntry> _player_levels;
    DifficultyParam _difficulty_params[3] = {{30.0f, 3}, {30.0f, 3}, {30.0f, 3}};
    LevelGroups _level_groups;
    // The comics' configuration and dialogs, loaded at start-up.
    Comics _comics;
    u8 _game_completed = 0;
    // The folder of the application configuration that developer mode reads; null: the executable's.
    const char* _app_config_dir = nullptr;
    UiSounds _ui_sounds;

    // The random-items command's generator, for the whole run.
    RandomAdditive _unlock_random;
    // The input-device class whose button texts are selected; none (~0) until the first choice.
    u32 _input_text_class = ~0u;

private:
    // The application's services to the game module, installed when the module is registered.
    class GameLink : public GameServices {
    public:
        explicit GameLink(Kitewing01App& app) : _app(app) {}
        bool respawn_player(u32 player, const Vector3& position, const Quaternion& orientation) override;
        void activate_player_controller(u32 player, bool active) override;
        u32 max_retry_count() override;
        void lock_player_controls(bool locked) override;
        // The mission's pause menu is open (kt_Mission_menus.cpp).
        bool game_paused() override;
        bool is_retail() override { return _app.is_retail(); }

    private:
        Kitewing01App& _app;
    };
    GameLink _game_services{*this};

    // Reads the file's bytes and loads them; false (the defaults untouched) when there is nothing to read or
    // the text is broken (then kept aside).
    bool read_save_file();
    // The window's shape for a style and client size, the splash painted.
    static void place_window(u32 style, u32 width, u32 height);
    // Developer mode: the size from "/config/video".
    void size_window_from_config(u32& width, u32& height);
};

} // namespace ktw1
