// The game's start-up: the application's initialisation, step by step in the game's order.
#include "Game/App/kt_App.h"

#include "Core/app/Core.h"
#include "Core/app/Localization.h"
#include "Core/app/SystemInfo.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/Platform.h"
#include "Core/diag/BugreportScope.h"
#include "Core/io/io_FileSystem.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_Volume.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Shell/g_ShellConfig.h"
#include "Engine/Shell/g_WinMain.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_Scene.h"
#include "Game/App/kt_MainMenu.h"
#include "Game/App/kt_Mission.h"
#include "Game/App/kt_MissionFinished.h"
#include "Game/App/kt_WorldMap.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Config/kt_Param.h"
#include "Game/Config/kt_RecordClasses.h"
#include "Game/Hud/kt_HudRecordClasses.h"
#include "Game/Music/kt_MusicRecordClasses.h"
#include "Game/Particles/kt_ParticlePreset.h"
#include "Platform/win32/win32_User.h"

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";
constexpr const char* BuildTag = "KTW1R-STEAM";
constexpr const char* Caption = "Lanterns Burn Low - build#%u";
constexpr u32 MinModeWidth = 800;
constexpr u32 MinModeHeight = 600;

// The game's record classes: Config's list (with the comics' family in its slot), then the folders above it.
void register_game_record_classes() {
    u32 count = 0;
    const AttributeTable* const* comics = comics_record_tables(count);
    set_record_family(familyComics, comics, count);
    register_record_classes();
    register_music_record_classes();
    register_hud_record_classes();
}

// A configuration number truncated to an unsigned integer (negative and not-a-number give 0).
u32 to_u32(f32 value) {
    if (!(value > 0.0f))
        return 0;
    return value < 4294967295.0f ? u32(value) : 0xFFFFFFFFu;
}

const DataTree::Attribute* attribute(const DataTree::Node* node, const char* key) {
    return node ? node->find_attribute(key) : nullptr;
}

// The string tables, in their loading order: (language, file).
struct StringTable {
    const char* language;
    const char* file;
};
constexpr StringTable InterfaceTables[] = {
    {"EN", "text/GUI-EN.inf"}, {"RU", "text/GUI-RU.inf"}, {"ES", "text/GUI-ES.inf"},
    {"DE", "text/GUI-DE.inf"}, {"FR", "text/GUI-FR.inf"},
};
constexpr StringTable DialogTables[] = {
    {"EN", "text/EN-dialogs.inf"}, {"RU", "text/RU-dialogs.inf"}, {"ES", "text/ES-dialogs.inf"},
    {"FR", "text/FR-dialogs.inf"}, {"DE", "text/DE-dialogs.inf"},
};
constexpr const char* Locales[] = {"EN", "ES", "DE", "FR", "RU"};
constexpr const char* GamepadButtonLanguages[] = {"RU", "EN", "ES", "FR", "DE"};
constexpr const char* KeyboardButtonLanguages[] = {"RU", "EN", "FR", "DE", "ES"};
constexpr const char* X360Buttons = "text/GUI-buttons-X360.inf";
constexpr const char* DualShockButtons = "text/GUI-buttons-DualShock.inf";
constexpr const char* KeyboardButtons = "text/GUI-buttons-keyboard.inf";

struct TextIconEntry {
    const char* tag;
    const char* colour;
};
constexpr TextIconEntry TextIcons[] = {
    {"BUTTON-KB", "#FFFFFF"},    {"BUTTON-PSV", "#FFFFFF"}, {"NONE", "#404040"},      {"DS-DEFAULT", "#FFFFFF"},
    {"DS-CROSS", "#7EDFFF"},     {"DS-CIRCLE", "#E6043D"},  {"DS-SQUARE", "#F538A3"}, {"DS-TRIANGLE", "#1DDE37"},
    {"X360-DEFAULT", "#FFFFFF"}, {"X360-A", "#57D630"},     {"X360-B", "#E63100"},    {"X360-X", "#1033B6"},
    {"X360-Y", "#FFC905"},
};

constexpr const char* Packages[] = {"KT-Characters", "KT-Items", "KT-FX", "Forest"};

void log_build() {
    Log::write("%s build#%u\n", BuildTag, build_number());
    Core::Instance()->set_window_title(Caption, build_number());
}

void log_host() {
    char computer[16] = {};
    Platform::computer_name(computer, sizeof(computer));
    const char* shown = computer;
    while (*shown == '/' || *shown == '\\')
        ++shown;
    char user[256] = {};
    DWORD size = sizeof(user);
    if (!GetUserNameA(user, &size))
        user[0] = 0;
    Log::write("running on \"%s\" as \"%s\"\n", shown, user);
}

// Retail unless the developer file exists; retail builds report their bugs under the build's code version and
// run without the developer mode, whatever the settings file holds (so the file they write says so too).
void choose_retail(Kitewing01App& app) {
    if (FileSystem::Instance(0)->exists(Kitewing01App::DeveloperFile)) {
        Debug::set_debug_output(Debug::DebugOutput::shown);
        app.set_retail(false);
        if (app._new_save_data)
            reset_achievements();
        return;
    }
    // A player's terminal shows no debugger output: the platform shows it only under a debugger.
    Debug::set_debug_output(Debug::DebugOutput::hidden);
    app.set_retail(true);
    app._settings.dev_mode = 0;
    SystemInfo::set_code_version(BuildTag, int(build_number()));
    if (!BugreportScope::entered())
        BugreportScope::enter();
}

void set_up_post_effect(pe_Default& effect, RenderDX9* render) {
    effect.blur_size = 512;
    if (render)
        effect.create_resources(*render);
    DynamicBillboard::set_pbs_enabled(true);
    DynamicBillboard::set_pbs_params(0.8f, 0.1f);
}

// Every effect by name, then the systems the game spawns most kept ready.
void register_particle_presets() {
    ParticlePreset::register_all();
    ps_Manager::Instance()->preallocate("ktw1'HitSplash", 5);
    ps_Manager::Instance()->preallocate("ktw1'FireBall", 5);
}

// Loads the game settings; a settings file on the disk that does not load is kept aside first, so that the
// defaults written back at exit never destroy it.
void load_settings(ktw1_Game& settings) {
    const char* name = ktw1_Game::FileName;
    // A first start has no settings file: that is no failed open.
    FileSystem* disk = FileSystem::Instance(0);
    if (!disk || !disk->exists(name)) {
        Log::warning(Channel, "no game settings in \"%s\", the defaults stay\n", name);
        return;
    }
    if (settings.load_file(name))
        return;
    char broken[256];
    const int n = StringUtil::format(broken, sizeof(broken), "%s%s", name, Kitewing01App::BrokenSuffix);
    if (n < 0 || u32(n) >= sizeof(broken) || !disk->move_file(name, broken)) {
        Log::error(Channel, "the unreadable game settings \"%s\" could not be kept aside\n", name);
        return;
    }
    Log::warning(Channel, "the game settings \"%s\" are unreadable, kept as \"%s\"; the defaults stay\n", name, broken);
}

} // namespace

void Kitewing01App::on_initialize() {
    register_game_record_classes();
    log_build();
    log_host();

    DataTree tree;
    const char* dir = _app_config_dir ? _app_config_dir : shell::executable_dir();
    if (shell::read_app_config(dir, AppConfigFile, tree))
        read_game_config(shell::find_section(tree, "/config/kitewing01"));

    init_achievements();
    load_settings(_settings);
    ktw1_Param::bind();
    choose_retail(*this);

    RenderDX9* render = VideoSystem::Instance()->render();
    u32 client_width = 0, client_height = 0;
    Core::Instance()->window_size(1, client_width, client_height);
    Array<DisplayMode> offered(MemoryManager::tmp_allocator());
    if (render)
        render->display_modes(offered);
    list_display_modes(offered, client_width, client_height);

    ResourceCache::Instance()->load_package("KT-Render");
    set_up_post_effect(_post_effect, render);
    Audio::set_sfx_volume(0.7f);
    Audio::set_music_volume(_music_volume_scale * 0.1f);
    for (const char* package : Packages)
        ResourceCache::Instance()->load_package(package);
    game3d::Character::load_actions("config/action/*.tc");
    register_particle_presets();
    create_stages();
    _overlay.set_sampling(false);
    _overlay.add_dashboard_pages();
    _overlay.set_limit(0, 50000);
    _overlay.set_limit(1, 67108864);
    _comics.load_config();
    _comics.load_dialogs();
    VisualWorld3D::Scene::set_default_cull_param(60.0f);
    game3d::Actor::set_scene_cull_param(100.0f);

    InputSystem* input = InputSystem::Instance();
    load_string_tables(input->gamepad_count() > 0 ? input->gamepad(0) : nullptr);
    load_level_groups();
    select_profile(u32(_savedata.cur_profile_i));
    if (render)
        DbgDraw::initialize(render);
    register_text_icons();
    GameUI::enable_stick_navigation(true);
    _game_completed = 0;
    choose_first_stage();
    if (Mouse* mouse = input->mouse(0))
        mouse->set_mode(0);
    input->show_cursor(false);
    _loading_indicator.hide();
    Log::note(Channel, "app initialized\n");
}

void Kitewing01App::read_game_config(const DataTree::Node* node) {
    if (!node)
        return;
    if (const DataTree::Attribute* a = attribute(node, "default_level"))
        _default_level.assign(a->get_string());
    if (const DataTree::Attribute* a = attribute(node, "mission_script"))
        Game::Instance()->set_mission_script_override(a->get_string());
    const DataTree::Attribute* adventure = attribute(node, "adventure_level_group");
    if (ASSERT_TEXT(adventure, "adventure_lg"))
        _adventure_level_group = to_u32(adventure->get_number());
    const DataTree::Attribute* arena = attribute(node, "arena_level_group");
    if (ASSERT_TEXT(arena, "arena_lg"))
        _arena_level_group = to_u32(arena->get_number());

    Array<DataTree::Node*> levels(MemoryManager::tmp_allocator());
    if (const DataTree::Node* list = node->find_child("player_level_list")) {
        list->find_children("level", levels);
        _player_levels.clear();
        if (!_player_levels.resize(levels.count())) {
            Log::error(Channel, "no room for %u player levels\n", levels.count());
            _player_levels.clear();
        }
        for (u32 i = 0; i < _player_levels.count(); ++i) {
            PlayerLevelEntry& entry = _player_levels[i];
            entry.unused = 0;
            entry.star_count = 0;
            entry.title.assign("");
            const DataTree::Attribute* stars = attribute(levels[i], "star_count");
            const DataTree::Attribute* title = attribute(levels[i], "title");
            if (stars)
                entry.star_count = to_u32(stars->get_number());
            if (title)
                entry.title.assign(title->get_string());
            if (!stars || !title)
                Log::warning(Channel, "player level %u lacks its star_count or title\n", i);
        }
    }

    const DataTree::Node* difficulty = node->find_child("difficulty_level_param");
    if (!ASSERT_TEXT(difficulty, "diff_param"))
        return;
    constexpr u32 Count = sizeof(_difficulty_params) / sizeof(_difficulty_params[0]);
    difficulty->find_children("level", levels);
    ASSERT_TEXT(levels.count() == Count,
                "param.count()==(sizeof(_difficulty_level_param)/sizeof(_difficulty_level_param[0]))");
    for (u32 i = 0; i < levels.count() && i < Count; ++i) {
        const DataTree::Attribute* period = attribute(levels[i], "health_regeneration_period");
        const DataTree::Attribute* retries = attribute(levels[i], "max_retry_count");
        if (ASSERT_TEXT(period, "hrp")) {
            const f32 seconds = period->get_number();
            if (seconds > 0.0f)
                _difficulty_params[i].health_regeneration_period = seconds;
            else
                Log::error(Channel, "difficulty %u: health_regeneration_period %g is not above 0, keeping %g\n", i,
                           f64(seconds), f64(_difficulty_params[i].health_regeneration_period));
        }
        if (ASSERT_TEXT(retries, "mr"))
            _difficulty_params[i].max_retry_count = to_u32(retries->get_number());
    }
}

void Kitewing01App::list_display_modes(const Array<DisplayMode>& offered, u32 client_width, u32 client_height) {
    _display_modes.clear();
    _display_mode_i = 0;
    for (const DisplayMode& mode : offered) {
        if (mode.width == client_width && mode.height == client_height)
            _display_mode_i = i32(_display_modes.count());
        if (mode.width < MinModeWidth || mode.height < MinModeHeight)
            continue;
        if (_display_modes.push_back(mode) == Array<DisplayMode>::npos) {
            Log::error(Channel, "no room for the display modes\n");
            break;
        }
    }
    // No mode left: no index, rather than one into an empty list.
    if (_display_modes.count() == 0)
        _display_mode_i = -1;
    else if (_display_mode_i >= i32(_display_modes.count()))
        _display_mode_i = i32(_display_modes.count()) - 1;
}

void Kitewing01App::load_string_tables(Gamepad* gamepad) {
    Localization* strings = Localization::Instance();
    for (const StringTable& table : InterfaceTables)
        strings->load_strings(table.language, table.file);
    for (const StringTable& table : DialogTables)
        strings->load_strings(table.language, table.file);

    _locales.clear();
    for (const char* name : Locales) {
        LocaleEntry entry{};
        entry.name_hash = StringUtil::hash(name);
        StringUtil::format(entry.name, sizeof(entry.name), "%s", name);
        if (_locales.push_back(entry) == Array<LocaleEntry>::npos)
            Log::error(Channel, "no room for the locale \"%s\"\n", name);
    }
    _locale_i = 0;
    strings->select_locale(_locales.count() ? _locales[0].name : "EN", nullptr);

    if (gamepad) {
        for (const char* language : GamepadButtonLanguages) {
            const char* file = gamepad->pad_kind() == Gamepad::padFiveAxis ? X360Buttons : DualShockButtons;
            strings->load_strings(language, "gp", file);
        }
    }
    for (const char* language : KeyboardButtonLanguages)
        strings->load_strings(language, "kb", KeyboardButtons);
}

void Kitewing01App::load_level_groups() {
    _level_groups.load(LevelGroups::FilePattern);
}

void Kitewing01App::register_text_icons() {
    Render2D* render2d = Render2D::Instance();
    render2d->clear_text_icons();
    for (const TextIconEntry& icon : TextIcons) {
        f32 rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        StringUtil::parse_color(icon.colour, rgba);
        render2d->add_text_icon(icon.tag, rgba[0], rgba[1], rgba[2], 1.0f);
    }
}

void Kitewing01App::create_stages() {
    _mission = new Mission();
    _main_menu = new MainMenu();
    _mission_finished = new MissionFinished();
    _world_map = new WorldMap();
    add_stage(_mission, StageMission);
    add_stage(_main_menu, StageMainMenu);
    add_stage(_mission_finished, StageMissionFinished);
    add_stage(_world_map, StageWorldMap);
}

void Kitewing01App::choose_first_stage() {
    if (_settings.bypass_menu) {
        _game_mode = 1;
        _adventure_level = _default_level;
        switch_to(StageMission);
        return;
    }
    switch_to(StageMainMenu);
}

} // namespace ktw1
