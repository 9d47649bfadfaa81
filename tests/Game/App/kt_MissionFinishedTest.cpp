// The mission finished stage against finished_ref.py, which models the scoring with its log text and writes the
// save file a completed Forest Path leaves (profile_ref.py's model over savedata_ref.py's writer): the scoring
// table and 1,000 random result sets, the progress and the save file, the level's achievements in the store
// front's stand-in, a level ended by health alone, the results panel's draw list and the switch rules. The world's
// results are set as the mission leaves them.
#include "Game/App/kt_MissionFinished.h"

#include "Game/App/kt_MenuSkin.h"

#include "Core/app/Localization.h"
#include "Core/io/io_MemStream.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Render2D/GameUI.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Config/kt_Param.h"
#include "Game/GameHarness.h"
#include "Platform/steam/steam_Control.h"

#include "Engine/Render2D/GuiTestSupport.h"
#include "Engine/Render2D/Render2DGLSupport.h"
#include "Game/App/AppUiSupport.h"
#include "ReferenceScript.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace finished_test {

using ktw1::Kitewing01App;
using Finished = Kitewing01App::MissionFinished;

// The world's results as the mission leaves them.
void set_results(f32 minutes, f32 seconds, f32 gold, f32 max_gold, f32 respawns, bool complete) {
    game3d::SharedData& vars = game3d::SharedData::world();
    const u32 owner = game3d::World::VarOwner;
    vars.set_number_var(owner, "LevelTime_Minutes", minutes);
    vars.set_number_var(owner, "LevelTime_Seconds", seconds);
    vars.set_number_var(owner, "Gold", gold);
    vars.set_number_var(owner, "MaxGold", max_gold);
    vars.set_number_var(owner, "RespawnCount", respawns);
    vars.set_boolean_var(owner, "MissionComplete", complete);
}

// The raw text a step logs.
std::string raw_text(test::LogSession& log) {
    std::string out;
    for (const std::string& line : log.lines())
        if (line.rfind("raw|", 0) == 0)
            out += line.substr(4);
    return out;
}

// A stage that counts its visits.
struct CountingStage : Stage {
    void enter() override { ++entered; }
    int entered = 0;
};

// What the skin would draw: the styles of the decorated sizers and the labels' texts.
struct RecordingDrawer : GameUI::Drawer {
    void draw_sizer(const GameUI::DrawItem& item, bool) override { sizers.push_back(item.style); }
    void draw_label(const GameUI::DrawItem&, const char* text) override { labels.push_back(text ? text : ""); }
    std::vector<u32> sizers;
    std::vector<std::string> labels;
};

// The application over the reference's level groups with a first profile "Tester" on Forest Path, the stand-in's
// achievements up with none unlocked, and the stages 1, 5 and 8 in its table.
class FinishedTest : public test::GameHarness {
protected:
    void SetUp() override {
        GameHarness::SetUp();
        ASSERT_EQ(system(("/usr/bin/python3 '" TARVOS_FINISHED_REF "' '" + work_dir() + "'").c_str()), 0);
        app._adventure_level_group = 1000;
        app._level_groups.load("levelgroup-*.tc");
        ASSERT_EQ(app._level_groups.count(), 2u);
        app.create_default_profile();
        app.current_profile()->name.assign(u"Tester");
        app.select_profile(0);
        app.set_retail(true);
        app.add_stage(&menu, Kitewing01App::StageMainMenu);
        app.add_stage(&map, Kitewing01App::StageWorldMap);
        app.add_stage(&finished, Kitewing01App::StageMissionFinished);

        steam::reset();
        ktw1::AchievementsTestAccess::reset();
        std::filesystem::copy_file(TARVOS_PROGRAM_DATA_DIR "/steam-standin.tc", "steam-standin.tc");
        ktw1::init_achievements();
        ASSERT_TRUE(ktw1::achievements_up());
        ktw1::reset_achievements();
    }
    void TearDown() override {
        if (app.current_stage() == &finished)
            app.switch_to(Kitewing01App::StageMainMenu);
        steam::reset();
        ktw1::AchievementsTestAccess::reset();
        GameHarness::TearDown();
    }
    void enter() {
        app.switch_to(Kitewing01App::StageMissionFinished);
        ASSERT_EQ(app.current_stage(), &finished);
    }
    std::string ref(const char* name) { return test::read_file(work_dir() + "/" + name); }
    std::vector<std::string> unlock_lines() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("note|steam|unlocked", 0) == 0)
                out.push_back(line);
        return out;
    }

    test::LogSession log;
    // The GUI reads these scripted devices, never ones an earlier case of the process left.
    test::GuiDevices devices{{}};
    Kitewing01App app;
    CountingStage menu, map;
    Finished finished;
};

TEST(MissionFinishedScoring, TheTableAndRandomResultsGiveTheModelsRankAndLogText) {
    char pattern[] = "/tmp/kt-finished-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(system(("/usr/bin/python3 '" TARVOS_FINISHED_REF "' '" + dir + "'").c_str()), 0);
    std::istringstream in(test::read_file(dir + "/cases.txt"));
    std::filesystem::remove_all(dir);
    u32 n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        const std::vector<std::string> f = test::split_tabs(line);
        ASSERT_EQ(f.size(), 8u) << line;
        Finished::Results r;
        r.minutes = u32(std::stoul(f[0]));
        r.seconds = u32(std::stoul(f[1]));
        r.gold = u32(std::stoul(f[2]));
        r.max_gold = u32(std::stoul(f[3]));
        r.respawns = u32(std::stoul(f[4]));
        std::string expected = f[7];
        for (char& c : expected)
            if (c == '|')
                c = '\n';
        test::LogSession log;
        EXPECT_EQ(Finished::score(r, u32(std::stoul(f[5]))), u32(std::stoul(f[6]))) << line;
        EXPECT_EQ(raw_text(log), expected) << line;
    }
    EXPECT_EQ(n, 1006u);
}

TEST(MissionFinishedScoring, WorldNumbersBecomeWholeCountsAndBadOnesCountAsZero) {
    set_results(2.9f, -3.0f, NAN, 1e12f, 7.0f, false);
    const Finished::Results r = Finished::read_results();
    EXPECT_EQ(r.minutes, 2u);
    EXPECT_EQ(r.seconds, 0u);
    EXPECT_EQ(r.gold, 0u);
    EXPECT_EQ(r.max_gold, 0xFFFFFFFFu);
    EXPECT_EQ(r.respawns, 7u);
}

TEST(MissionFinishedScoring, NextWinsOverBackAndNeitherSwitchesNowhere) {
    EXPECT_EQ(Finished::target_stage(true, true), Kitewing01App::StageWorldMap);
    EXPECT_EQ(Finished::target_stage(false, true), Kitewing01App::StageWorldMap);
    EXPECT_EQ(Finished::target_stage(true, false), Kitewing01App::StageMainMenu);
    EXPECT_EQ(Finished::target_stage(false, false), 0u);
}

TEST(MissionFinishedTexts, EveryInterfaceTableLoadsCleanlyWithThePanelsFourTexts) {
    for (const char* language : {"EN", "RU", "DE", "ES", "FR"}) {
        SCOPED_TRACE(language);
        test::LogSession log;
        Localization tables;
        ASSERT_TRUE(tables.load_strings(
            language, (std::string(TARVOS_PROGRAM_DATA_DIR) + "/text/GUI-" + language + ".inf").c_str()));
        tables.select_locale(language, nullptr);
        for (const std::string& line : log.lines())
            EXPECT_TRUE(line.rfind("warning|", 0) != 0 && line.rfind("error|", 0) != 0) << line;
        for (const char* id : {"IDS_GOLD", "IDS_TIME", "IDS_ATTEMPTS", "IDS_NEXT", "IDS_BACK"}) {
            const char16_t* text = tables.find(id);
            EXPECT_TRUE(text && *text) << id;
        }
    }
}

TEST_F(FinishedTest, ACompletedForestPathRecordsSavesAsTheModelAndOpensOldGrove) {
    ASSERT_STREQ(app._adventure_level.text(), "level-Forest01.tc");
    set_results(3, 10, 30, 32, 1, true);
    // The mission's level goes before this stage comes; the world keeps its variables.
    ktw1::Game::Instance()->unload_level();
    log.clear();
    enter();
    EXPECT_EQ(finished.rank(), 3u);
    EXPECT_EQ(finished.results().gold, 30u);
    EXPECT_EQ(finished.results().max_gold, 32u);
    EXPECT_EQ(test::read_file(save_path()), ref("forest-path.bin"));
    EXPECT_STREQ(app._adventure_level.text(), "level-Forest02.tc");
    EXPECT_TRUE(app.is_level_unlocked(1020));
    EXPECT_EQ(unlock_lines(), std::vector<std::string>(
                                  {"note|steam|unlocked achievement \"" + std::string(ktw1::trophy_name(2)) + "\"\n"}));
    EXPECT_EQ(ktw1::segment_id(), Finished::SegmentId);
    EXPECT_EQ(game3d::World::Instance()->listener(0), static_cast<game3d::EventListener*>(&finished));
    EXPECT_FALSE(game3d::World::boolean_var("MissionComplete")) << "the completion counts once";
    app.switch_to(Kitewing01App::StageWorldMap);
    EXPECT_EQ(ktw1::segment_id(), ktw1::NoSegment);
    EXPECT_EQ(game3d::World::Instance()->listener(0), nullptr);
}

TEST_F(FinishedTest, ALevelEndedByHealthShowsItsResultsAndChangesNothingStored) {
    app.write_save_data();
    const std::string before = test::read_file(save_path());
    ASSERT_EQ(before, ref("before.bin"));
    set_results(1, 59, 20, 20, 0, false);
    log.clear();
    enter();
    EXPECT_EQ(finished.rank(), 5u) << "the results are scored and shown";
    EXPECT_NE(raw_text(log).find("rank = 5\n"), std::string::npos);
    EXPECT_EQ(test::read_file(save_path()), before);
    EXPECT_STREQ(app._adventure_level.text(), "level-Forest01.tc");
    EXPECT_FALSE(app.is_level_unlocked(1020));
    EXPECT_TRUE(unlock_lines().empty());
}

TEST_F(FinishedTest, RankFourUnlocksTheFinishOnlyAndALaterRankFiveAddsThePerfectOneAlone) {
    // The ids the store front's stand-in holds unlocked.
    const auto unlocked = [] {
        std::vector<std::string> out;
        ISteamUserStats* stats = SteamUserStats();
        for (u32 i = 0; stats && i < stats->GetNumAchievements(); ++i) {
            bool achieved = false;
            if (stats->GetAchievement(stats->GetAchievementName(i), &achieved) && achieved)
                out.push_back(stats->GetAchievementName(i));
        }
        return out;
    };
    ASSERT_TRUE(unlocked().empty());
    Finished::unlock_level_achievements(1010, 4);
    EXPECT_EQ(unlock_lines(),
              std::vector<std::string>({"note|steam|unlocked achievement \"TROPHY__FOREST1_FINISHED\"\n"}));
    EXPECT_EQ(unlocked(), std::vector<std::string>({"TROPHY__FOREST1_FINISHED"}));
    log.clear();
    Finished::unlock_level_achievements(1010, 5);
    EXPECT_EQ(unlock_lines(),
              std::vector<std::string>({"note|steam|unlocked achievement \"TROPHY__FOREST1_COMPLETED\"\n"}));
    std::vector<std::string> both = unlocked();
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, std::vector<std::string>({"TROPHY__FOREST1_COMPLETED", "TROPHY__FOREST1_FINISHED"}));
    log.clear();
    Finished::unlock_level_achievements(1015, 5);
    Finished::unlock_level_achievements(-1, 5);
    EXPECT_TRUE(log.lines().empty()) << log.raw_text();
    EXPECT_EQ(unlocked().size(), 2u) << "a level outside the table unlocks nothing";
}

TEST_F(FinishedTest, ThePanelShowsRankManyLitStarsAndTheRows) {
    set_results(2, 5, 11, 20, 2, false);
    enter();
    // Forest Path's target of 4:00 adds the time bonus to the half-gold one.
    ASSERT_EQ(finished.rank(), 2u);
    finished.update(16);
    finished.update(16);
    RecordingDrawer drawer;
    GameUI::draw(drawer);
    std::vector<u32> stars;
    for (u32 style : drawer.sizers)
        if (style == ktw1::MenuSkin::styleStar || style == ktw1::MenuSkin::styleStarDark)
            stars.push_back(style);
    EXPECT_EQ(stars,
              std::vector<u32>({ktw1::MenuSkin::styleStar, ktw1::MenuSkin::styleStar, ktw1::MenuSkin::styleStarDark,
                                ktw1::MenuSkin::styleStarDark, ktw1::MenuSkin::styleStarDark}));
    EXPECT_EQ(drawer.labels,
              std::vector<std::string>({"$IDS_GOLD", "11 / 20", "$IDS_TIME", "2 : 05", "$IDS_ATTEMPTS", "3"}));
}

TEST_F(FinishedTest, ABackClickAloneGoesToTheMenuOnceTheResultsHaveShownASecond) {
    set_results(2, 5, 11, 20, 2, false);
    enter();
    finished.update(16);
    const GameUI::Frame* f = GameUI::previous_frame();
    ASSERT_NE(f, nullptr);
    f32 x = -1, y = -1;
    for (u32 i = 0; i < f->items.count(); ++i)
        if (f->items[i].id == StringUtil::hash("fin.back")) {
            const GameUI::Rect r = GameUI::item_rect(f->items[i]);
            x = 0.5f * f32(r.left + r.right);
            y = 0.5f * f32(r.top + r.bottom);
        }
    ASSERT_GE(x, 0.0f);
    devices.mouse->move_to(x, y);
    const auto click = [&] {
        finished.update(16);
        devices.mouse->press(0);
        finished.update(16);
        devices.mouse->release(0);
        for (u32 i = 0; i < 3 && app.current_stage() == &finished; ++i)
            finished.update(16);
    };
    // A click in the results' first second goes on from the level's last fight: it takes nothing.
    click();
    EXPECT_EQ(app.current_stage(), &finished);
    for (u32 i = 0; i < 60; ++i)
        finished.update(16);
    click();
    EXPECT_EQ(app.current_stage(), &menu);
    EXPECT_EQ(map.entered, 0);
}

TEST_F(FinishedTest, EnterOnTheFocusedNextGoesToTheMapAndQDoesNothingInRetailMode) {
    set_results(2, 5, 11, 20, 2, false);
    enter();
    finished.on__keyboard_key_pressed('Q');
    EXPECT_FALSE(app.is_quit());
    finished.update(16);
    devices.keyboard->press(13);
    for (u32 i = 0; i < 3 && app.current_stage() == &finished; ++i)
        finished.update(16);
    devices.keyboard->release(13);
    EXPECT_EQ(app.current_stage(), &map);
    app.set_retail(false);
    finished.on__keyboard_key_pressed('Q');
    EXPECT_TRUE(app.is_quit());
}

// After the game's last level (the mission has completed the game) the focused Next leads to the main menu, which
// opens with the credits, never to the map; the level's completion is counted as any level's.
TEST_F(FinishedTest, AfterTheGamesLastLevelNextGoesToTheMenuForTheCredits) {
    set_results(1, 10, 2, 2, 0, true);
    app._game_completed = 1;
    enter();
    EXPECT_EQ(finished.rank(), 5u) << "all of the gold, a time within the target, no re-spawn";
    finished.update(16);
    devices.keyboard->press(13);
    for (u32 i = 0; i < 3 && app.current_stage() == &finished; ++i)
        finished.update(16);
    devices.keyboard->release(13);
    EXPECT_EQ(app.current_stage(), &menu);
    EXPECT_EQ(map.entered, 0);
    EXPECT_EQ(app._game_completed, 1u) << "the menu reads it for its credits";
}

// Frames of the built KT-UI at 640 x 360 on llvmpipe, with no finish scene: the panel for 16 of 20 gold with no
// re-spawn (rank 3). Each star's middle shows the lit or the dark star's colour of the interface's pictures, as
// worldmap_ref.py reads them.
struct FinishedGL : testing::Test {
    static constexpr u32 Width = 640, Height = 360;
    FinishedGL()
        : window(d3d9_test::make_gl_window(int(Width), int(Height))),
          owned(std::make_unique<r2d_test::Rig>(Width, Height, d3d9::backendOpenGL, window, &win32::client_size)),
          rig(*owned) {}
    // The rig goes before the windows.
    ~FinishedGL() override {
        owned.reset();
        win32::shutdown();
    }
    void SetUp() override {
        ASSERT_TRUE(window && rig.ready()) << rig.log.raw_text();
        ASSERT_TRUE(app_test::read_ui(rig.cache)) << rig.log.raw_text();
        app_test::use_program_styles();
        // The UI parameters' default button height, which the program's config/param.tc keeps.
        previous_height = ktw1::ktw1_Param::instance().ui.button_height;
        ktw1::ktw1_Param::instance().ui.button_height = 0.1f;
        app.create_default_profile();
        app.set_retail(true);
        app.add_stage(&menu, Kitewing01App::StageMainMenu);
        app.add_stage(&finished, Kitewing01App::StageMissionFinished);
        set_results(2, 5, 16, 20, 0, false);
        app.switch_to(Kitewing01App::StageMissionFinished);
        ASSERT_EQ(finished.rank(), 3u);
    }
    void TearDown() override {
        app.switch_to(Kitewing01App::StageMainMenu);
        ktw1::ktw1_Param::instance().ui.button_height = previous_height;
    }
    // The colour of a picture as the reference reads it.
    static std::vector<int> ref_colour(const std::string& name) {
        const auto sections = test::script_sections(TARVOS_WORLDMAP_REF "' '" TARVOS_WORLDMAP_PICTURES);
        std::istringstream in(sections.count("colours") ? sections.at("colours") : "");
        for (std::string line; std::getline(in, line);)
            if (const auto row = test::split_tabs(line); row.size() == 4 && row[0] == name)
                return {std::stoi(row[1]), std::stoi(row[2]), std::stoi(row[3])};
        ADD_FAILURE() << name;
        return {0, 0, 0};
    }

    HWND window;
    std::unique_ptr<r2d_test::Rig> owned;
    r2d_test::Rig& rig;
    test::GuiDevices devices{{}};
    f32 previous_height = 0.0f;
    Kitewing01App app;
    CountingStage menu;
    Finished finished;
};

TEST_F(FinishedGL, TheFrameShowsRankManyLitStarsAndTheRestDark) {
    // Frames enough for the focus to have settled on Next: the drawn frame plays no focus sound, which the
    // process's skin would play through the application it was made with.
    for (u32 i = 0; i < 4; ++i)
        finished.update(16);
    finished.draw();
    const test::Image image = d3d9_test::read_back_colour(rig.render->d3d_device());
    const std::vector<int> lit = ref_colour("star"), dark = ref_colour("star_dark");
    const GameUI::Frame* f = GameUI::previous_frame();
    ASSERT_NE(f, nullptr);
    std::string seen;
    for (u32 i = 0; i < f->items.count(); ++i) {
        const GameUI::Item& item = f->items[i];
        if (item.style != ktw1::MenuSkin::styleStar && item.style != ktw1::MenuSkin::styleStarDark)
            continue;
        const GameUI::Rect r = GameUI::item_rect(item);
        const u8* p = image.at(u32(r.left + r.right) / 2, u32(r.top + r.bottom) / 2);
        const auto near = [p](const std::vector<int>& c) {
            return std::abs(p[0] - c[0]) <= 2 && std::abs(p[1] - c[1]) <= 2 && std::abs(p[2] - c[2]) <= 2;
        };
        seen += near(lit) ? "*" : near(dark) ? "." : "?";
    }
    EXPECT_EQ(seen, "***..");
    if (HasFailure())
        test::write_png("finished-frame.png", image);
}

} // namespace finished_test
