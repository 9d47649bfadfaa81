// The main menu stage in the game fixture with scripted GUI input: the first start's language list and its choice
// (the save file), the main menu's buttons, the settings steps against mainmenu_ref.py (bar clamps, the screen-mode
// rule, the locale wrap) and the rows shown, the credits screen's achievement, the credits roll's boxes and alphas
// against the script's model and its end, and the developer keys and dashboard.
#include "Core/app/Localization.h"
#include "Core/base/Log.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/GuiTestSupport.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_MainMenu.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Config/kt_Param.h"
#include "Game/GameHarness.h"
#include "Platform/steam/steam_Control.h"

#include "ReferenceScript.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using ktw1::Kitewing01App;
using MainMenu = Kitewing01App::MainMenu;

const std::string MenuDataDir = TARVOS_PROGRAM_DATA_DIR;
constexpr int VkReturn = 13;
constexpr int VkShift = 16;
constexpr int VkF1 = 112;
constexpr int VkGrave = 192;

std::map<std::string, std::string>& menu_reference() {
    static std::map<std::string, std::string> sections = test::script_sections(TARVOS_MAINMENU_REF);
    return sections;
}

std::vector<std::vector<std::string>> menu_rows(const std::string& section) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(menu_reference()[section]);
    for (std::string line; std::getline(in, line);)
        rows.push_back(test::split_tabs(line));
    return rows;
}

std::string menu_read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MainMenuTest : public test::GameHarness {
protected:
    MainMenuTest() : devices(test::GuiDevices::Choice{}) {}

    void SetUp() override {
        test::GameHarness::SetUp();
        const std::string command = "cp -R '" + MenuDataDir + "/text' '" + MenuDataDir + "/steam-standin.tc' '" +
                                    work_dir() + "/' && touch '" + work_dir() + "/level-Forest01.tc' '" + work_dir() +
                                    "/level-A-name-far-too-long-for-it.tc'";
        ASSERT_EQ(system(command.c_str()), 0);
        ktw1::ktw1_Param::instance().reset();
        steam::reset();
        ktw1::AchievementsTestAccess::reset();
        ktw1::init_achievements();
        app.load_save_data();
        app.load_string_tables(nullptr);
        app.create_stages();
        menu = static_cast<MainMenu*>(app._main_menu);
        devices.mouse->move_to(1, 1);
        GameUI::reset();
    }
    void TearDown() override {
        app.on_uninitialize();
        ktw1::AchievementsTestAccess::reset();
        steam::reset();
        test::GameHarness::TearDown();
    }

    // Initialises the stage and enters it (at once: no main loop runs).
    void start(bool retail = true) {
        app.set_retail(retail);
        menu->initialize();
        app.switch_to(Kitewing01App::StageMainMenu);
        ASSERT_EQ(app.current_stage(), menu);
    }
    void frames(u32 n = 1) {
        for (u32 i = 0; i < n; ++i)
            menu->update(16);
    }
    // The items of the last completed frame of a kind.
    static u32 count(i32 kind) {
        u32 n = 0;
        for (const GameUI::Item& item : GameUI::previous_frame()->items)
            n += item.kind == kind;
        return n;
    }
    static const GameUI::Item* find(const char* name) {
        const u32 id = StringUtil::hash(name);
        for (const GameUI::Item& item : GameUI::previous_frame()->items)
            if (item.id == id)
                return &item;
        return nullptr;
    }
    // Clicks the item of the last completed frame: the pointer onto it, the left button down and up.
    void click(const char* name) {
        const GameUI::Item* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        const GameUI::Rect r = GameUI::item_rect(*item);
        devices.mouse->move_to(f32(r.left + r.right) / 2, f32(r.top + r.bottom) / 2);
        frames(2);
        devices.mouse->press(0);
        frames(2);
        devices.mouse->release(0);
        frames(2);
    }
    bool unlocked(const char* trophy) {
        const std::string state = menu_read_text(std::string(getenv("XDG_DATA_HOME")) +
                                                 "/Brightfold/steam-standin/Kitewing01/achievements.txt");
        return state.find(trophy) != std::string::npos;
    }

    test::GuiDevices devices;
    Kitewing01App app;
    MainMenu* menu = nullptr;
};

TEST_F(MainMenuTest, AFirstStartShowsTheLanguagesAloneAndChoosingEnglishSavesAndOpensTheMainMenu) {
    ASSERT_TRUE(app._new_save_data);
    // A profile in German, so that the choice shows in the file.
    app.current_profile()->settings.language.assign("DE");
    app._locale_i = 2;
    start();
    EXPECT_EQ(menu->screen_count(), 1u);
    EXPECT_TRUE(menu->top_screen() == &MainMenu::language_screen);
    frames(2);
    EXPECT_EQ(count(GameUI::itemButton), 5u);
    // The buttons carry each language's own name, in the locale list's order; the locale stays.
    const char* names[] = {"English", "Español", "Deutsch", "Français", "Русский"};
    for (const char* name : names)
        EXPECT_NE(find(name), nullptr) << name;
    EXPECT_STREQ(Localization::Instance()->current_locale().language, "EN");

    click("English");
    EXPECT_FALSE(app._new_save_data);
    EXPECT_EQ(app._locale_i, 0);
    EXPECT_TRUE(menu->top_screen() == &MainMenu::main_menu_screen);
    EXPECT_EQ(menu->screen_count(), 1u);
    const std::string save = menu_read_text(save_path());
    EXPECT_NE(save.find("language:s = \"EN\""), std::string::npos) << save;
    EXPECT_EQ(save.find("language:s = \"DE\""), std::string::npos);
    frames(2);
    EXPECT_EQ(count(GameUI::itemButton), 4u);
    for (const char* text : {"$IDS_MAINMENU_PLAY", "$IDS_MAINMENU_SETTINGS", "$IDS_MENU_CREDITS", "$IDS_MAINMENU_QUIT"})
        EXPECT_NE(find(text), nullptr) << text;
}

// A Return held for one frame chooses the focused language and nothing more: the main menu that opens does not take
// the same press for its focused PLAY, whether the key comes up in the frame after the press or later.
TEST_F(MainMenuTest, AReturnThatChoosesTheLanguageDoesNotPressPlayOnTheMainMenu) {
    start();
    for (const u32 held : {1u, 2u, 5u}) {
        SCOPED_TRACE(held);
        app._new_save_data = true;
        if (app.current_stage() != menu)
            app.switch_to(Kitewing01App::StageMainMenu);
        menu->set_screen(&MainMenu::language_screen);
        GameUI::reset();
        frames(3);
        ASSERT_TRUE(menu->top_screen() == &MainMenu::language_screen);
        devices.keyboard->press(VkReturn);
        frames(held);
        devices.keyboard->release(VkReturn);
        frames(6);
        EXPECT_FALSE(app._new_save_data) << "the language was chosen";
        EXPECT_TRUE(menu->top_screen() == &MainMenu::main_menu_screen);
        EXPECT_EQ(app.current_stage(), menu) << "PLAY was not pressed";
        // The next press is the main menu's own.
        devices.keyboard->press(VkReturn);
        frames(1);
        devices.keyboard->release(VkReturn);
        frames(2);
        EXPECT_EQ(app.current_stage(), app._world_map) << "a press of its own plays";
    }
}

TEST_F(MainMenuTest, PlayLogsTheProfileResetsTheGuiAndEntersTheWorldMapAndQuitEndsTheProgram) {
    app._new_save_data = false;
    start();
    frames(2);
    test::LogSession log;
    click("$IDS_MAINMENU_PLAY");
    EXPECT_EQ(app.current_stage(), app._world_map);
    EXPECT_EQ(GameUI::previous_frame(), nullptr) << "the GUI starts afresh";
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "raw|profile\n"), 1);
    EXPECT_TRUE(menu->top_screen() == &MainMenu::main_menu_screen) << "the stack stays";

    app.switch_to(Kitewing01App::StageMainMenu);
    frames(2);
    log.clear();
    click("$IDS_MAINMENU_QUIT");
    EXPECT_TRUE(app.is_quit());
    bool segment_line = false;
    for (const std::string& line : log.lines())
        segment_line |= line.rfind("raw|{111} ", 0) == 0 && line.find("  quit to OS\n") != std::string::npos;
    EXPECT_TRUE(segment_line) << log.raw_text();
}

TEST_F(MainMenuTest, TheSettingsStepsFollowTheirRules) {
    app._new_save_data = false;
    start();
    ktw1::ktw1_SaveData::Profile* profile = app.current_profile();
    ASSERT_NE(profile, nullptr);

    // Bars: each press value + delta, clamped to [0, 1] with its tolerance.
    for (const auto& row : menu_rows("bars")) {
        SCOPED_TRACE(row[0] + " " + row[1] + " x" + row[2]);
        const f32 start = std::stof(row[0]), delta = std::stof(row[1]), expected = std::stof(row[3]);
        struct Bar {
            f32* value;
            void (MainMenu::*add)(f32);
        } bars[] = {{&profile->settings.input.mouse_sensitivity, &MainMenu::add_mouse_sensitivity},
                    {&profile->settings.input.gamepad_dead_zone, &MainMenu::add_gamepad_dead_zone},
                    {&profile->settings.audio.sfx_volume, &MainMenu::add_sfx_volume},
                    {&profile->settings.audio.music_volume, &MainMenu::add_music_volume}};
        for (Bar& bar : bars) {
            const f32 others = 0.25f;
            for (Bar& other : bars)
                *other.value = others;
            *bar.value = start;
            for (int i = 0; i < std::stoi(row[2]); ++i)
                (menu->*bar.add)(delta);
            EXPECT_NEAR(*bar.value, expected, 1e-6f);
            for (Bar& other : bars) {
                if (&other != &bar) {
                    EXPECT_EQ(*other.value, others) << "a bar's step moves no other value";
                }
            }
        }
    }

    // The screen mode over three display modes: 0 -> 1 takes the mode below the current index.
    app._display_modes.clear();
    for (auto [w, h] : {std::pair{800u, 600u}, {1024u, 768u}, {1280u, 720u}})
        app._display_modes.push_back(DisplayMode{w, h, 22, 60});
    for (const auto& row : menu_rows("modes")) {
        SCOPED_TRACE(row[0] + " -> " + row[1] + " at " + row[2]);
        profile->settings.display.mode = std::stoi(row[0]);
        profile->settings.display.width = 640;
        profile->settings.display.height = 480;
        app._display_mode_i = std::stoi(row[2]);
        replace_window(320, 240);
        menu->set_screen_mode(std::stoi(row[1]));
        EXPECT_EQ(profile->settings.display.mode, std::stoi(row[3]));
        EXPECT_EQ(app._display_mode_i, std::stoi(row[4]));
        int w = 0, h = 0;
        client_size(w, h);
        const bool applied = !(w == 320 && h == 240);
        EXPECT_EQ(applied, row[5] == "1") << w << " x " << h;
        if (row[0] == "0" && row[3] == "1") {
            const DisplayMode& mode = app._display_modes[u32(app._display_mode_i)];
            EXPECT_EQ(profile->settings.display.width, i32(mode.width));
            EXPECT_EQ(w, i32(mode.width));
        }
    }

    // The language arrows wrap both ways and store the locale in the profile.
    for (const auto& row : menu_rows("locales")) {
        SCOPED_TRACE(row[0] + " " + row[1]);
        app._locale_i = std::stoi(row[0]);
        menu->step_locale(std::stoi(row[1]));
        const i32 expected = std::stoi(row[2]);
        EXPECT_EQ(app._locale_i, expected);
        EXPECT_STREQ(profile->settings.language.text(), app._locales[u32(expected)].name);
        EXPECT_STREQ(Localization::Instance()->current_locale().language, app._locales[u32(expected)].name);
    }
}

TEST_F(MainMenuTest, TheSettingsScreenHidesTheResolutionInMode0AndTheDeadZoneWithoutAGamepad) {
    app._new_save_data = false;
    start();
    frames(2);
    click("$IDS_MAINMENU_SETTINGS");
    ASSERT_TRUE(menu->top_screen() == &MainMenu::settings_screen);
    EXPECT_EQ(menu->screen_count(), 2u);
    for (i32 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        app.current_profile()->settings.display.mode = mode;
        frames(2);
        EXPECT_EQ(find("s.sr") != nullptr, mode != 0);
        EXPECT_EQ(find("s.gp"), nullptr);
        for (const char* row : {"s.sm", "s.ms", "s.psvol", "s.pmvol", "s.plng", "cr.back"})
            EXPECT_NE(find(row), nullptr) << row;
    }
    // The music bar's right arrow: one step up.
    app.current_profile()->settings.audio.music_volume = 0.5f;
    click("vm>");
    EXPECT_NEAR(app.current_profile()->settings.audio.music_volume, 0.6f, 1e-6f);
    click("cr.back");
    EXPECT_TRUE(menu->top_screen() == &MainMenu::main_menu_screen);
    EXPECT_EQ(menu->screen_count(), 1u);
}

TEST_F(MainMenuTest, TheCreditsScreenUnlocksCuriousAndTheRollMatchesTheModel) {
    app._new_save_data = false;
    start();
    frames(2);
    EXPECT_FALSE(unlocked("TROPHY__CURIOUS"));
    click("$IDS_MENU_CREDITS");
    EXPECT_TRUE(menu->top_screen() == &MainMenu::credits_screen);
    EXPECT_TRUE(unlocked("TROPHY__CURIOUS"));
    // Every heading and name lies inside the panel, 0.06 display heights from either side of the screen.
    frames(2);
    const f32 height = f32(GameUI::to_pixels(1.0f)), width = GameUI::aspect_ratio() * height;
    for (const char* key : {"$CRED__IDEA", "$CRED__IDEA_1", "$CRED__ART", "$CRED__ART_1", "$CRED__ART_2", "$CRED__TECH",
                            "$CRED__TECH_1", "$CRED__TECH_2", "$CRED__AUDIO", "$CRED__AUDIO_1"}) {
        const GameUI::Item* label = find(key);
        ASSERT_NE(label, nullptr) << key;
        const GameUI::Rect r = GameUI::item_rect(*label);
        EXPECT_GE(f32(r.left), 0.06f * height - 1.0f) << key;
        EXPECT_LE(f32(r.right), width - 0.06f * height + 1.0f) << key;
    }

    const f32 w = 320, h = 240;
    auto compare = [&](const std::string& section, const MainMenu::RollBox* boxes, u32 n) {
        const auto rows = menu_rows(section);
        ASSERT_EQ(n, rows.size());
        for (u32 i = 0; i < n; ++i) {
            SCOPED_TRACE(section + " box " + std::to_string(i));
            EXPECT_NEAR(boxes[i].y, std::stof(rows[i][0]), 2e-3f);
            EXPECT_NEAR(boxes[i].height, std::stof(rows[i][1]), 1e-4f);
            EXPECT_EQ(boxes[i].width, w);
            EXPECT_NEAR(f32(boxes[i].colour >> 24), std::stof(rows[i][2]), 1.0f);
            EXPECT_EQ(boxes[i].key, rows[i][3]);
        }
    };
    MainMenu::RollBox boxes[MainMenu::MaxRollBoxes];
    for (int t : {0, 1, 5}) {
        bool scrolling = true;
        f32 frozen = 0;
        const u32 n = MainMenu::credits_roll(f32(t), scrolling, frozen, w, h, boxes, MainMenu::MaxRollBoxes);
        EXPECT_TRUE(scrolling);
        compare("roll " + std::to_string(t), boxes, n);
    }
    // Stepping 0.1 s a frame until the roll rests.
    const auto rest = menu_rows("rest");
    f32 elapsed = 0, frozen = 0;
    bool scrolling = true;
    int frame = 0;
    while (scrolling && frame < 10000) {
        MainMenu::credits_roll(elapsed, scrolling, frozen, w, h, boxes, MainMenu::MaxRollBoxes);
        if (scrolling) {
            elapsed += 0.1f;
            ++frame;
        }
    }
    EXPECT_EQ(frame, std::stoi(rest[0][1]));
    EXPECT_NEAR(frozen, std::stof(rest[0][0]), 0.01f);
    const u32 n = MainMenu::credits_roll(elapsed + 100, scrolling, frozen, w, h, boxes, MainMenu::MaxRollBoxes);
    EXPECT_FALSE(scrolling);
    compare("roll rest", boxes, n);
}

TEST_F(MainMenuTest, AKeyEndsTheRollAndOnlyARestingRollEarnsPatience) {
    // A completed game opens on the roll over the stack as it was; a game that began in a level (the menu never
    // shown, its stack empty) has the main menu waiting under the roll, so that the roll's end leads somewhere.
    app._new_save_data = false;
    app._game_completed = 1;
    start();
    EXPECT_TRUE(menu->credits_rolling());
    EXPECT_EQ(app._game_completed, 0);
    EXPECT_EQ(menu->screen_count(), 1u) << "the main menu under the roll";
    menu->update(1000);
    menu->on__keyboard_key_pressed('A');
    EXPECT_FALSE(menu->credits_rolling());
    EXPECT_FALSE(unlocked("TROPHY__PATIENT"));
    EXPECT_EQ(menu->screen_count(), 1u);
    EXPECT_TRUE(menu->top_screen() == &MainMenu::main_menu_screen);

    // Developer C rolls them again; after the roll rests any button ends it with the achievement.
    app.set_retail(false);
    menu->push_screen(&MainMenu::settings_screen);
    menu->on__keyboard_key_pressed('C');
    ASSERT_TRUE(menu->credits_rolling());
    for (int i = 0; i < 80 && menu->credits_scrolling(); ++i) {
        menu->update(1000);
        menu->draw_credits_roll();
    }
    EXPECT_FALSE(menu->credits_scrolling());
    menu->on__mouse_button_pressed(0);
    EXPECT_FALSE(menu->credits_rolling());
    EXPECT_TRUE(unlocked("TROPHY__PATIENT"));
    EXPECT_EQ(menu->screen_count(), 1u) << "the main menu alone";
}

TEST_F(MainMenuTest, TheDeveloperKeysAndDashboard) {
    app._new_save_data = false;
    start(false);
    // Every level file gets an entry; a name too long for a slot gets none, with a warning.
    const DbgDashboard::Entry* forest = menu->dashboard().entry(StringUtil::hash("Forest01"));
    EXPECT_EQ(forest->kind, DbgDashboard::kindCommand);
    ASSERT_NE(menu->level_slot(StringUtil::hash("Forest01")), nullptr);
    EXPECT_STREQ(menu->level_slot(StringUtil::hash("Forest01"))->file.text(), "level-Forest01.tc");
    EXPECT_EQ(menu->dashboard().entry(StringUtil::hash("A-name-far-too-long-for-it"))->kind, DbgDashboard::kindCommand);
    EXPECT_EQ(menu->level_slot(StringUtil::hash("A-name-far-too-long-for-it")), nullptr);
    for (const Kitewing01App::UnlockCommand& command : Kitewing01App::UnlockCommands)
        EXPECT_EQ(menu->dashboard().entry(StringUtil::hash(command.name))->shortcut_key, command.key);

    // Shift with F1 toggles nothing; F1 alone opens the dashboard, and then released keys do nothing.
    menu->on__keyboard_key_pressed(VkShift);
    menu->on__keyboard_key_released(VkF1);
    EXPECT_FALSE(menu->dashboard().is_active());
    menu->on__keyboard_key_released(VkShift);
    menu->on__keyboard_key_released(VkF1);
    EXPECT_TRUE(menu->dashboard().is_active());
    ktw1::ktw1_SaveData::Profile* profile = app.current_profile();
    profile->character.subcls.assign("CinderBoy");
    menu->on__keyboard_key_released('C');
    EXPECT_STREQ(profile->character.subcls.text(), "CinderBoy");
    menu->on__keyboard_key_pressed('U'); // key presses still act
    EXPECT_FALSE(menu->ui_visible());
    menu->on__keyboard_key_released(VkGrave);
    EXPECT_FALSE(menu->dashboard().is_active());

    // C swaps the two heroes and leaves any other name.
    menu->on__keyboard_key_released('C');
    EXPECT_STREQ(profile->character.subcls.text(), "CinderGal");
    menu->on__keyboard_key_released('C');
    EXPECT_STREQ(profile->character.subcls.text(), "CinderBoy");
    profile->character.subcls.assign("Other");
    menu->on__keyboard_key_released('C');
    EXPECT_STREQ(profile->character.subcls.text(), "Other");

    // R resets the profile and saves it.
    profile->gold.collected = 77;
    std::remove(save_path().c_str());
    menu->on__keyboard_key_pressed('R');
    EXPECT_EQ(app.current_profile()->gold.collected, 0);
    EXPECT_TRUE(exists(save_path()));

    // Tab hands the camera to free look once, with its log line; X plays the intro comics and stops them again.
    {
        test::LogSession log;
        menu->on__keyboard_key_pressed(9);
        menu->on__keyboard_key_pressed(9);
        EXPECT_TRUE(menu->free_look_on());
        EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(),
                             "raw|ktw1_MainMenu:1156 ktw1::Kitewing01App::MainMenu::on__keyboard_key_pressed\n"),
                  1);
    }
    menu->on__keyboard_key_released('X');
    EXPECT_TRUE(menu->comics().is_playing());
    EXPECT_STREQ(menu->comics().package(), "KT-Comics");
    menu->on__keyboard_key_released('X');
    EXPECT_FALSE(menu->comics().is_playing());

    // A dashboard level entry starts the mission on its file.
    menu->on__debug_command(menu->dashboard().id(), StringUtil::hash("Forest01"));
    EXPECT_EQ(app.current_stage(), app._mission);
    EXPECT_STREQ(app._adventure_level.text(), "level-Forest01.tc");
    EXPECT_EQ(app._game_mode, 1);
}

TEST_F(MainMenuTest, ALevelStartedFromTheDashboardLeavesItClosedAndTheKeysToTheMission) {
    app._new_save_data = false;
    start(false);
    menu->on__keyboard_key_released(VkF1);
    ASSERT_TRUE(menu->dashboard().is_active());
    menu->on__debug_command(menu->dashboard().id(), StringUtil::hash("Forest01"));
    ASSERT_EQ(app.current_stage(), app._mission);
    EXPECT_FALSE(menu->dashboard().is_active());
}

TEST_F(MainMenuTest, RetailOffersNoDeveloperKeys) {
    app._new_save_data = false;
    start(true);
    ktw1::ktw1_SaveData::Profile* profile = app.current_profile();
    profile->character.subcls.assign("CinderBoy");
    menu->on__keyboard_key_released(VkF1);
    EXPECT_FALSE(menu->dashboard().is_active());
    for (int key : {9, int('C'), int('Q'), int('R'), int('U')})
        menu->on__keyboard_key_pressed(key);
    for (int key : {int('C'), int('D'), int('T'), int('X')})
        menu->on__keyboard_key_released(key);
    EXPECT_FALSE(menu->credits_rolling());
    EXPECT_FALSE(app.is_quit());
    EXPECT_TRUE(menu->ui_visible());
    EXPECT_FALSE(menu->free_look_on());
    EXPECT_FALSE(menu->comics().is_playing());
    EXPECT_STREQ(profile->character.subcls.text(), "CinderBoy");
    EXPECT_EQ(app.current_stage(), menu);
}

} // namespace
