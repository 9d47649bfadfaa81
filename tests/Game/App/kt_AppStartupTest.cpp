// The game's start-up: the whole sequence's log against a golden list built from Python's host and user names and
// the program's own data, the game's configuration section (the program's own and faulty ones), the first stage,
// the display-mode list, the button texts per gamepad layout and the text icons against the colour table.
#include "Core/app/Core.h"
#include "Core/app/Localization.h"
#include "Core/diag/BugreportScope.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_Gamepad.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Render2D/Render2D.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_MainMenu.h"
#include "Game/App/kt_Mission.h"
#include "Game/App/kt_MissionFinished.h"
#include "Game/App/kt_WorldMap.h"
#include "Game/GameHarness.h"

#include "ConfigTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ktw1::Kitewing01App;

const std::string DataDir = TARVOS_PROGRAM_DATA_DIR;

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A gamepad that reports a layout kind and counts the questions.
class LayoutPad : public Gamepad {
public:
    explicit LayoutPad(int kind) : _kind(kind) {}
    int pad_kind() override {
        ++asked;
        return _kind;
    }
    bool initialize(unsigned) override { return true; }
    void uninitialize() override {}
    void update(float) override {}
    bool begin_force_feedback() override { return false; }
    bool end_force_feedback() override { return false; }
    ForceFeedbackEffect* create_effect(unsigned) override { return nullptr; }
    int asked = 0;

private:
    int _kind;
};

class StartupTest : public test::GameHarness {
protected:
    // The program's data the start-up reads from its working folder.
    void copy_program_data() {
        const std::string command = "cp -R '" + DataDir + "/text' '" + DataDir + "/config' '" + DataDir +
                                    "/steam-standin.tc' '" + DataDir + "/levelgroup-1000.tcb' '" + work_dir() + "/'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    static std::string text_of(const char* id) {
        const char16_t* text = Localization::Instance()->find(id);
        std::string out;
        for (; text && *text; ++text)
            out += char(*text);
        return out;
    }
};

// The whole start-up on the program's own data and application configuration, retail as `make run` is: what it
// writes raw and on the game's and the store front's channels (notes), in order.
TEST_F(StartupTest, TheStartUpLogsTheGoldenListAndEntersTheMainMenu) {
    copy_program_data();
    Kitewing01App app;
    app._app_config_dir = TARVOS_PROGRAM_DIR; // the program's Kitewing01-app.tcb beside it
    app.on_pre_initialize();
    Core::Instance()->set_window(_window, 0); // the shell's caption window
    WindowServices services;
    services.client_size = win32::client_size;
    services.set_text = [](void* window, const char* text) {
        DefWindowProcA(static_cast<HWND>(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    };
    Core::Instance()->set_window_services(services);
    // The adapter offers no display mode, as the offscreen driver's does not.
    d3d9::inject_failure(d3d9::methodEnumAdapterModes, 1000, E_FAIL);
    Core::Instance()->initialize_modules(nullptr, nullptr);
    d3d9::clear_failures();

    test::LogSession log;
    app.on_initialize();

    const std::string host =
        run("/usr/bin/python3 -c 'import socket; print(socket.gethostname()[:15].lstrip(\"/\\\\\"), end=\"\")'");
    const std::string user =
        run("/usr/bin/python3 -c 'import os, pwd; print(pwd.getpwuid(os.geteuid()).pw_name, end=\"\")'");
    std::vector<std::string> expected = {"KTW1R-STEAM build#517\n", "running on \"" + host + "\" as \"" + user + "\"\n",
                                         "API inited\n", "achievements (29) :\n"};
    // The store front's stand-in lists the achievements of its settings file, none unlocked yet.
    std::ifstream standin(DataDir + "/steam-standin.tc");
    const std::regex id_line("^\\s*id = \"([A-Z0-9_]+)\"");
    for (std::string line; std::getline(standin, line);) {
        std::smatch m;
        if (std::regex_search(line, m, id_line))
            expected.push_back(m[1].str() + "  (locked)\n");
    }
    ASSERT_EQ(expected.size(), 4u + 29u);
    for (const char* line : {"1 level-groups found:\n", "  {1000} \"Forest\"  4 levels\n",
                             "    [00]  {1010} \"Forest Path\"\n", "    [01]  {1020} \"Old Grove\"\n",
                             "    [02]  {1030} \"Forest Run\"\n", "    [03]  {1040} \"Wizard's Lair\"\n",
                             "unlocked level {1010} \"Forest Path\"\n",
                             // The first stage, the main menu, is entered at once and starts its segment.
                             "{111} start segment \"main-menu\"\n", "app initialized\n"})
        expected.push_back(line);

    std::vector<std::string> seen;
    for (const std::string& line : log.lines()) {
        if (line.rfind("raw|", 0) == 0)
            seen.push_back(line.substr(4));
        else if (line.rfind("note|KTW1|", 0) == 0 || line.rfind("note|steam|", 0) == 0)
            seen.push_back(line.substr(line.find('|', 5) + 1));
    }
    // The post effect tells the size of its main buffer in its own raw line.
    std::erase_if(seen, [](const std::string& line) { return line.find("post-effect main-buf") != std::string::npos; });
    EXPECT_EQ(seen, expected);
    // The preset table registered every effect (its lines are debug messages, below this level) and the
    // pre-allocation told its two classes; nothing on the particle channels warned or failed.
    std::vector<std::string> particle_notes;
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.rfind("warning|ParticleSystem|", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("error|ParticleSystem|", 0), std::string::npos) << line;
        if (line.rfind("note|ParticleSystem|", 0) == 0)
            particle_notes.push_back(line.substr(std::string("note|ParticleSystem|").size()));
    }
    std::istringstream preallocated(run("/usr/bin/python3 '" TARVOS_PRESET_TABLE_REF_SCRIPT "' preallocate"));
    std::vector<std::string> expected_notes;
    for (std::string line; std::getline(preallocated, line);)
        expected_notes.push_back(line + "\n");
    ASSERT_EQ(expected_notes.size(), 2u);
    EXPECT_EQ(particle_notes, expected_notes);
    EXPECT_EQ(ps_Manager::Instance()->pool_count(), 24u);
    EXPECT_EQ(ps_Manager::Instance()->free_count(StringUtil::hash("ktw1'HitSplash")), 5u);
    EXPECT_EQ(ps_Manager::Instance()->free_count(StringUtil::hash("ktw1'FireBall")), 5u);

    EXPECT_STREQ(SDL_GetWindowTitle(win32::sdl_window(_window)), "Lanterns Burn Low - build#517");
    EXPECT_TRUE(app.is_retail()); // no developer file
    EXPECT_FALSE(app._settings.dev_mode) << "a retail build runs without the developer mode";
    // The program's section of the application configuration.
    EXPECT_STREQ(app._default_level.text(), "level-Forest01.tc");
    EXPECT_EQ(app._adventure_level_group, 1000u);
    EXPECT_EQ(app._arena_level_group, 1000u);
    ASSERT_EQ(app._player_levels.count(), 4u);
    const u32 stars[] = {0, 5, 10, 20};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(app._player_levels[i].star_count, stars[i]) << i;
    const f32 periods[] = {40, 60, 90};
    const u32 retries[] = {5, 3, 1};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(app._difficulty_params[i].health_regeneration_period, periods[i]) << i;
        EXPECT_EQ(app._difficulty_params[i].max_retry_count, retries[i]) << i;
    }
    // No display mode offered: no index.
    EXPECT_EQ(app._display_modes.count(), 0u);
    EXPECT_EQ(app._display_mode_i, -1);
    // The stages under their ids; the first stage is the main menu, id 1.
    EXPECT_EQ(app.find_stage(2), app._mission);
    EXPECT_EQ(app.find_stage(1), app._main_menu);
    EXPECT_EQ(app.find_stage(8), app._mission_finished);
    EXPECT_EQ(app.find_stage(5), app._world_map);
    EXPECT_NE(dynamic_cast<Kitewing01App::MainMenu*>(app._main_menu), nullptr);
    EXPECT_EQ(app.current_stage(), app._main_menu);
    EXPECT_EQ(app._level_groups.count(), 1u);
    EXPECT_EQ(app._locale_i, 0);
    ASSERT_EQ(app._locales.count(), 5u);
    EXPECT_STREQ(Localization::Instance()->current_locale().language, "EN");
    EXPECT_EQ(text_of("dlg-forest-end-1"), "You made it! The grove is lit again.");
    EXPECT_EQ(Render2D::Instance()->text_icon_count(), 13u);

    BugreportScope::leave();
    app.on_uninitialize();
    Core::Instance()->uninitialize_modules();
    // The settings written at the end of the first retail start say so.
    std::ifstream settings(work_dir() + "/kitewing01.tc");
    std::vector<std::string> dev_lines;
    for (std::string line; std::getline(settings, line);)
        if (line.find("dev_mode") != std::string::npos)
            dev_lines.push_back(line);
    EXPECT_EQ(dev_lines, std::vector<std::string>{"    dev_mode:b = false"});
}

TEST_F(StartupTest, TheGameSectionFillsTheFieldsAndMissingKeysAssertAndKeepTheirValues) {
    struct Row {
        const char* name;
        const char* section;
        std::vector<std::string> asserts;
        u32 adventure, arena;
        f32 periods[3];
        u32 retries[3];
    };
    const std::string count_text =
        "param.count()==(sizeof(_difficulty_level_param)/sizeof(_difficulty_level_param[0]))";
    const Row rows[] = {
        {"nothing", "kitewing01 { }", {"adventure_lg", "arena_lg", "diff_param"}, 0, 0, {30, 30, 30}, {3, 3, 3}},
        {"two levels, one short of a key",
         "kitewing01 { adventure_level_group = 7.9 arena_level_group = 2 difficulty_level_param {"
         " level { health_regeneration_period = 12 } level { max_retry_count = 9 } } }",
         {count_text, "mr", "hrp"},
         7,
         2,
         {12, 30, 30},
         {3, 9, 3}},
        {"four levels, a zero period refused",
         "kitewing01 { adventure_level_group = -4 arena_level_group = 1 difficulty_level_param {"
         " level { health_regeneration_period = 0 max_retry_count = 2 }"
         " level { health_regeneration_period = 5 max_retry_count = 4 }"
         " level { health_regeneration_period = 6 max_retry_count = 6 }"
         " level { health_regeneration_period = 7 max_retry_count = 7 } } }",
         {count_text},
         0,
         1,
         {30, 5, 6},
         {2, 4, 6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto tree = test::parse(row.section);
        Kitewing01App app;
        test::AssertRecorder asserts;
        app.read_game_config(tree->node(u32(tree->root()))->find_child("kitewing01"));
        std::vector<std::string> fired;
        for (const auto& f : asserts.failures())
            fired.push_back(f.expression);
        EXPECT_EQ(fired, row.asserts);
        EXPECT_EQ(app._adventure_level_group, row.adventure);
        EXPECT_EQ(app._arena_level_group, row.arena);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(app._difficulty_params[i].health_regeneration_period, row.periods[i]) << i;
            EXPECT_EQ(app._difficulty_params[i].max_retry_count, row.retries[i]) << i;
        }
        EXPECT_TRUE(app._default_level.empty());
        EXPECT_EQ(app._player_levels.count(), 0u);
    }

    // The player levels: each entry takes what it has; a missing key keeps 0 or the empty title, with a warning.
    auto tree = test::parse("kitewing01 { default_level = \"level-A.tc\" adventure_level_group = 1 "
                            "arena_level_group = 1 player_level_list { level { star_count = 3 } level { title = "
                            "\"A title longer than twenty-seven characters\" } other { star_count = 9 } } "
                            "difficulty_level_param { level { health_regeneration_period = 1 max_retry_count = 1 } "
                            "level { health_regeneration_period = 1 max_retry_count = 1 } level { "
                            "health_regeneration_period = 1 max_retry_count = 1 } } }");
    Kitewing01App app;
    test::AssertRecorder asserts;
    test::LogSession log;
    app.read_game_config(tree->node(u32(tree->root()))->find_child("kitewing01"));
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_STREQ(app._default_level.text(), "level-A.tc");
    ASSERT_EQ(app._player_levels.count(), 2u);
    EXPECT_EQ(app._player_levels[0].star_count, 3u);
    EXPECT_STREQ(app._player_levels[0].title.text(), "");
    EXPECT_EQ(app._player_levels[1].star_count, 0u);
    EXPECT_STREQ(app._player_levels[1].title.text(), "A title longer than twenty-");
    u32 warnings = 0;
    for (const std::string& line : log.lines())
        warnings += line.rfind("warning|KTW1|player level", 0) == 0;
    EXPECT_EQ(warnings, 2u);
}

// The mission_script key goes to the game module as its override, at most 59 characters of it.
TEST_F(StartupTest, StartedOutsideItsDataFolderTheProgramSaysOnceWhereItLookedAndWhatIsMissing) {
    auto own_errors = [](test::LogSession& log) {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("error|KTW1|", 0) == 0)
                out.push_back(line.substr(std::strlen("error|KTW1|")));
        return out;
    };
    {
        test::LogSession log;
        Kitewing01App::report_missing_data();
        const std::string here = std::filesystem::current_path().string();
        const std::vector<std::string> expected = {
            "no game data in the working folder \"" + here +
                "\" (\"Kitewing01-Game.tcb\", \"config/param.tc\", \"level-MainMenu.tc\", "
                "\"text/GUI-buttons-keyboard.inf\" not found): the program reads its content from the folder it is "
                "started in; start it in its data folder\n",
            // The program's folder, here the working folder too.
            "no package \"KT-UI\" beside the program in \".\"\n"};
        EXPECT_EQ(own_errors(log), expected);
    }
    // In the data folder (the program's own, copied), nothing is said.
    copy_program_data();
    for (const char* file : {"Kitewing01-Game.tcb", "level-MainMenu.tc"})
        std::filesystem::copy_file(DataDir + "/" + file, work_dir() + "/" + file);
    std::filesystem::copy_file(TARVOS_PROGRAM_DIR "/KT-UI.tp25", work_dir() + "/KT-UI.tp25");
    test::LogSession log;
    Kitewing01App::report_missing_data();
    EXPECT_EQ(own_errors(log), std::vector<std::string>{});
}

TEST_F(StartupTest, TheMissionScriptKeyBecomesTheGameModulesOverride) {
    const std::string name = "Mission_" + std::string(60, 'x');
    auto tree =
        test::parse("kitewing01 { mission_script = \"" + name +
                    "\" adventure_level_group = 1 "
                    "arena_level_group = 1 difficulty_level_param { level { health_regeneration_period = 1 "
                    "max_retry_count = 1 } level { health_regeneration_period = 1 max_retry_count = 1 } level { "
                    "health_regeneration_period = 1 max_retry_count = 1 } } }");
    Kitewing01App app;
    test::LogSession log;
    app.read_game_config(tree->node(u32(tree->root()))->find_child("kitewing01"));
    EXPECT_EQ(std::string(ktw1::Game::Instance()->mission_script_override()), name.substr(0, 59));
    bool noted = false;
    for (const std::string& line : log.lines())
        noted = noted || line == "note|ktw1::Game|mission-script override set to \"" + name + "\"\n";
    EXPECT_TRUE(noted);
}

TEST_F(StartupTest, BypassingTheMenuEntersTheMissionWithTheDefaultLevel) {
    for (bool bypass : {true, false}) {
        SCOPED_TRACE(bypass);
        Kitewing01App app;
        app.create_stages();
        app._default_level.assign("level-Forest01.tc");
        app._game_mode = 7;
        app._settings.bypass_menu = bypass;
        app.choose_first_stage();
        if (bypass) {
            EXPECT_EQ(app.current_stage(), app._mission);
            EXPECT_STREQ(app._adventure_level.text(), "level-Forest01.tc");
            EXPECT_EQ(app._game_mode, 1);
        } else {
            EXPECT_EQ(app.current_stage(), app.find_stage(Kitewing01App::StageMainMenu));
            EXPECT_TRUE(app._adventure_level.empty());
        }
        app.on_uninitialize();
    }
}

TEST_F(StartupTest, DisplayModesBelow800x600GoAndTheClientSizeGivesTheIndex) {
    using Modes = std::vector<std::pair<u32, u32>>;
    struct Row {
        const char* name;
        Modes offered;
        u32 client_width, client_height;
        Modes kept;
        i32 index;
    };
    const Modes four = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
    const Row rows[] = {
        {"client 1024x768", four, 1024, 768, {{800, 600}, {1024, 768}, {1280, 720}}, 1},
        {"client 640x480: the entry moved into its place", four, 640, 480, {{800, 600}, {1024, 768}, {1280, 720}}, 0},
        {"client matching none", four, 1920, 1080, {{800, 600}, {1024, 768}, {1280, 720}}, 0},
        {"no modes", {}, 1024, 768, {}, -1},
        {"every mode too small", {{640, 480}, {1024, 480}}, 640, 480, {}, -1},
        {"the last mode, too small, was the client's", {{800, 600}, {640, 480}}, 640, 480, {{800, 600}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Array<DisplayMode> offered;
        for (const auto& [w, h] : row.offered)
            offered.push_back(DisplayMode{w, h, 22, 60});
        Kitewing01App app;
        app.list_display_modes(offered, row.client_width, row.client_height);
        Modes kept;
        for (const DisplayMode& m : app._display_modes) {
            kept.emplace_back(m.width, m.height);
            EXPECT_EQ(m.format, 22u);
            EXPECT_EQ(m.refresh_rate, 60u);
        }
        EXPECT_EQ(kept, row.kept);
        EXPECT_EQ(app._display_mode_i, row.index);
    }
}

TEST_F(StartupTest, TheGamepadsLayoutChoosesItsButtonTextsInEveryLanguage) {
    copy_program_data();
    const char* languages[] = {"EN", "RU", "ES", "FR", "DE"};
    Localization* strings = Localization::Instance();
    Kitewing01App app;

    // No gamepad: only the keyboard's texts.
    app.load_string_tables(nullptr);
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        strings->select_locale(language, nullptr);
        strings->select_locale(language, "gp"); // unknown: the selection stays
        EXPECT_STREQ(strings->current_locale().language, language);
        EXPECT_STREQ(strings->current_locale().variant, "");
        strings->select_locale(language, "kb");
        EXPECT_STREQ(strings->current_locale().variant, "kb");
        EXPECT_EQ(text_of("btn.confirm"), "Enter");
    }
    // The locale after the tables is EN, the first of EN, ES, DE, FR, RU.
    ASSERT_EQ(app._locales.count(), 5u);
    const char* order[] = {"EN", "ES", "DE", "FR", "RU"};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_STREQ(app._locales[i].name, order[i]);
        EXPECT_EQ(app._locales[i].name_hash, StringUtil::hash(order[i]));
    }

    struct Row {
        int kind;
        const char* confirm;
    };
    for (const Row& row :
         {Row{Gamepad::padDualShock4, "Cross"}, Row{Gamepad::padOther, "Cross"}, Row{Gamepad::padFiveAxis, "A"}}) {
        SCOPED_TRACE(row.kind);
        LayoutPad pad(row.kind);
        app.load_string_tables(&pad);
        EXPECT_EQ(pad.asked, 5); // once per language
        EXPECT_STREQ(strings->current_locale().language, "EN");
        for (const char* language : languages) {
            SCOPED_TRACE(language);
            strings->select_locale(language, "gp");
            EXPECT_STREQ(strings->current_locale().variant, "gp");
            EXPECT_EQ(text_of("btn.confirm"), row.confirm);
        }
    }
}

TEST_F(StartupTest, TheThirteenTextIconsCarryTheTablesColours) {
    const char* table[][2] = {
        {"BUTTON-KB", "FFFFFF"},    {"BUTTON-PSV", "FFFFFF"}, {"NONE", "404040"},      {"DS-DEFAULT", "FFFFFF"},
        {"DS-CROSS", "7EDFFF"},     {"DS-CIRCLE", "E6043D"},  {"DS-SQUARE", "F538A3"}, {"DS-TRIANGLE", "1DDE37"},
        {"X360-DEFAULT", "FFFFFF"}, {"X360-A", "57D630"},     {"X360-B", "E63100"},    {"X360-X", "1033B6"},
        {"X360-Y", "FFC905"},
    };
    Render2D* render2d = Render2D::Instance();
    render2d->add_text_icon("OLD", 1, 1, 1, 1); // replaced
    Kitewing01App::register_text_icons();
    ASSERT_EQ(render2d->text_icon_count(), 13u);
    for (u32 i = 0; i < 13; ++i) {
        SCOPED_TRACE(table[i][0]);
        const Render2D::TextIcon* icon = render2d->text_icon(i);
        ASSERT_NE(icon, nullptr);
        EXPECT_STREQ(icon->tag, table[i][0]);
        const long rgb = std::strtol(table[i][1], nullptr, 16);
        EXPECT_NEAR(icon->colour.r, f32((rgb >> 16) & 0xFF) / 255.0f, 1e-6f);
        EXPECT_NEAR(icon->colour.g, f32((rgb >> 8) & 0xFF) / 255.0f, 1e-6f);
        EXPECT_NEAR(icon->colour.b, f32(rgb & 0xFF) / 255.0f, 1e-6f);
        EXPECT_EQ(icon->colour.a, 1.0f);
    }
    const Render2D::TextIcon* circle = render2d->text_icon(5);
    EXPECT_NEAR(circle->colour.r, 0.902f, 5e-4f);
    EXPECT_NEAR(circle->colour.g, 0.016f, 5e-4f);
    EXPECT_NEAR(circle->colour.b, 0.239f, 5e-4f);
    EXPECT_EQ(render2d->text_icon(13), nullptr);

    // The table's limits: a tag of 1 to 60 characters, at most 32 icons.
    test::LogSession log;
    EXPECT_FALSE(render2d->add_text_icon("", 1, 1, 1, 1));
    EXPECT_FALSE(render2d->add_text_icon(nullptr, 1, 1, 1, 1));
    EXPECT_FALSE(render2d->add_text_icon(std::string(61, 'T').c_str(), 1, 1, 1, 1));
    EXPECT_TRUE(render2d->add_text_icon(std::string(60, 'T').c_str(), 2, -1, 0.5f, 1));
    EXPECT_EQ(render2d->text_icon(13)->colour.r, 1.0f);
    EXPECT_EQ(render2d->text_icon(13)->colour.g, 0.0f);
    while (render2d->text_icon_count() < Render2D::MaxTextIcons)
        ASSERT_TRUE(render2d->add_text_icon("MORE", 1, 1, 1, 1));
    EXPECT_FALSE(render2d->add_text_icon("FULL", 1, 1, 1, 1));
    EXPECT_EQ(render2d->text_icon_count(), Render2D::MaxTextIcons);
    render2d->clear_text_icons();
    EXPECT_EQ(render2d->text_icon_count(), 0u);
}

} // namespace
