// The mission's pause and death menus, the retry at the last checkpoint with its re-spawn, and the keys, in the world
// fixture (the headless world harness) with the program's own content: Forest Path's level with its checkpoint
// triggers and kill zone, the game module over the program's world configuration, and scripted keyboard and mouse
// devices for the menus. Frames run as the main loop runs them: the per-frame pass, then the stage's update unless
// the time line is frozen. Expected figures come from mission_menus_ref.py (the retry's rules over the program's
// level data).
#include "Engine/Game3D/WorldHarness.h"
#include "MissionWorld.h"
#include "Engine/DebugDraw/dbg_MessageBoard.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Render2D/GameUI.h"
#include "Engine/Render2D/GuiTestSupport.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_Mission.h"
#include "Game/Common/kt_SegmentTimer.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Hud/kt_Notification.h"
#include "Game/Rules/kt_Game.h"
#include "Driver/input/input_GamepadDX7.h"
#include "Driver/input/input_System.h"
#include "Platform/dinput/DInputTestSupport.h"

#include "ReferenceScript.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mission_menus_test {

using game3d::Actor;
using game3d::SharedData;
using ktw1::Kitewing01App;
using Mission = Kitewing01App::Mission;

constexpr int KeyEnter = 13, KeyShift = 0x10, KeyControl = 0x11, KeyEscape = 27, KeyUp = 38, KeyDown = 40;
constexpr int KeyF1 = 0x70, KeyF5 = 0x74, KeyF7 = 0x76, KeyF8 = 0x77, KeyMinus = 189, KeyEquals = 187, KeyTab = 9;

std::vector<std::string> ref_lines(const std::string& name) {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_MISSION_MENUS_REF);
    std::vector<std::string> out;
    std::istringstream in(sections.count(name) ? sections.at(name) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    EXPECT_FALSE(out.empty()) << name;
    return out;
}

struct CountedStage : Stage {
    void enter() override { ++entered; }
    int entered = 0;
};

std::string utf8(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text < 128 ? *text : '?');
    return out;
}

TEST(MissionMenuRules, RetryHealthAttemptsNotificationAndGameSpeedAreTheModels) {
    for (const std::string& line : ref_lines("health")) {
        f32 cur = 0, max = 0, expected = 0;
        int boss = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%f %f %d %f", &cur, &max, &boss, &expected), 4) << line;
        EXPECT_FLOAT_EQ(Mission::respawn_health(cur, max, boss != 0), expected) << line;
    }
    for (const std::string& line : ref_lines("attempts")) {
        unsigned max_retry = 0, expected = 0;
        f32 count = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%u %f %u", &max_retry, &count, &expected), 3) << line;
        EXPECT_EQ(Mission::attempts_left(max_retry, count), expected) << line;
    }
    for (const std::string& line : ref_lines("notification")) {
        unsigned max_retry = 0;
        f32 count = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%u %f", &max_retry, &count), 2) << line;
        char16_t text[Mission::AttemptsTextSize];
        Mission::respawn_notification_text(max_retry, count, text);
        EXPECT_EQ(utf8(text), line.substr(line.find('|') + 1)) << line;
    }
    for (const std::string& line : ref_lines("timescale")) {
        f32 start = 0;
        char key = 0;
        unsigned presses = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%f %c %u", &start, &key, &presses), 3) << line;
        std::istringstream values(line.substr(line.find('|') + 1));
        f32 scale = start;
        for (unsigned k = 0; k < presses; ++k) {
            f32 expected = 0;
            values >> expected;
            scale = Mission::stepped_time_scale(scale, key == '+');
            ASSERT_NEAR(scale, expected, 1e-6f) << line << " press " << k + 1;
        }
    }
    for (const std::string& line : ref_lines("opacity")) {
        f32 seconds = 0, expected = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%f %f", &seconds, &expected), 2) << line;
        EXPECT_NEAR(Mission::menu_opacity(true, seconds), expected, 1e-6f) << line;
    }
    EXPECT_EQ(Mission::menu_opacity(false, 0.0f), 1.0f);
}

class MissionMenus : public mission_world::MissionWorld {
protected:
    void SetUp() override {
        set_up_program_world();
        game->set_services(app.game_services());
        // Normal difficulty: three retries, and a regeneration too slow to show in the health figures.
        for (u32 d = 0; d < 3; ++d)
            app._difficulty_params[d] = {1e9f, 3};
        app.set_difficulty(1);
        app._settings.reset();
        app._settings.escape_menu = 1;
        add_mission({{&main_menu, Kitewing01App::StageMainMenu},
                     {&world_map, Kitewing01App::StageWorldMap},
                     {&finished, Kitewing01App::StageMissionFinished}});
        GameUI::reset();
        log.clear();
    }
    void TearDown() override { tear_down_program_world(); }

    // One frame as the main loop runs it: one of Core's frames around the per-frame pass (the menus among it),
    // then the stage unless frozen.
    void frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            Core::Instance()->begin_frame();
            step(1, 16.0f);
            if (app.current_stage() == mission && !TimeLine::Instance()->is_frozen())
                mission->update(16);
            Core::Instance()->end_frame(false);
        }
    }
    void play() {
        app.switch_to(Kitewing01App::StageMission);
        ASSERT_EQ(app.current_stage(), mission);
        frames(32);
        ASSERT_FALSE(mission->fading_in());
    }
    // A key tapped on the scripted keyboard that the menus read, with frames between its press and its release.
    void tap(int vk) {
        devices.keyboard->press(vk);
        frames(2);
        devices.keyboard->release(vk);
        frames(2);
    }
    // The stage's own key events, with the modifiers pressed around them.
    void key(int vk, std::initializer_list<int> modifiers = {}) {
        for (int m : modifiers)
            mission->on__keyboard_key_pressed(m);
        mission->on__keyboard_key_pressed(vk);
        mission->on__keyboard_key_released(vk);
        for (int m : modifiers)
            mission->on__keyboard_key_released(m);
    }
    // The texts of the last completed GUI frame's items of a kind.
    std::vector<std::string> texts(i32 kind) {
        std::vector<std::string> out;
        if (const GameUI::Frame* f = GameUI::previous_frame())
            for (const GameUI::Item& item : f->items)
                if (item.kind == kind && item.text)
                    out.push_back(item.text);
        return out;
    }
    u32 focus_id() {
        const GameUI::Frame* f = GameUI::previous_frame();
        return f ? f->focus_id : 0;
    }
    // Enter until the menu has acted (at most 8 taps).
    template <class Done> void confirm(Done done) {
        for (u32 i = 0; i < 8 && !done(); ++i)
            tap(KeyEnter);
        EXPECT_TRUE(done());
    }
    // The hero falls into the kill zone (after passing the second checkpoint) and the death menu opens.
    void fall(Actor* hero) {
        hero->set_position(-10.0f, 0.5f, 14.0f);
        frames(3);
        hero->set_position(-10.0f, -2.0f, 0.0f);
        for (u32 i = 0; i < 10 && !mission->death_menu(); ++i)
            frames(1);
        ASSERT_TRUE(mission->death_menu());
    }
    f32 hp(Actor* a) { return SharedData::actors().number_var(a->uid(), "cur_hp"); }
    // The level's last live enemy (Forest Path's skeletons), or null.
    static Actor* enemy() {
        Actor* found = nullptr;
        for (Actor* actor : game3d::ActorList::live())
            if (actor && actor->has_tag(Actor::tag_mask("Enemy")))
                found = actor;
        return found;
    }
    bool logged_raw(const std::string& text) { return log.raw_text().find(text) != std::string::npos; }

    CountedStage main_menu, world_map, finished;
    test::GuiDevices devices{{}};
};

TEST_F(MissionMenus, EscapeFreezesTheWorldWhileThePauseMenuMovesItsFocusAndItsButtonsResumeOrLeave) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    // Up in the air, so that a running world would let it fall.
    hero->set_position(-10.0f, 6.0f, -30.0f);
    key(KeyEscape);
    ASSERT_TRUE(mission->pause_menu_active());
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked());
    const Vector3 before = hero->world_position();
    frames(3);
    EXPECT_EQ(texts(GameUI::itemLabel), (std::vector<std::string>{"$IDS_GAME_PAUSED"}));
    EXPECT_EQ(texts(GameUI::itemButton), (std::vector<std::string>{"$IDS_RETURN_TO_GAME", "$IDS_RETURN_TO_MAIN_MENU"}));
    EXPECT_EQ(focus_id(), StringUtil::hash("$IDS_RETURN_TO_GAME"));
    tap(KeyDown);
    frames(54);
    EXPECT_EQ(focus_id(), StringUtil::hash("$IDS_RETURN_TO_MAIN_MENU")) << "the menu runs while frozen";
    const Vector3 after = hero->world_position();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y) << "60 frozen steps";
    EXPECT_EQ(after.z, before.z);
    tap(KeyUp);
    confirm([&] { return !mission->pause_menu_active(); });
    EXPECT_FALSE(TimeLine::Instance()->is_frozen()) << "Return to game";
    EXPECT_FALSE(ktw1::CharPlayerController::controls_locked());
    EXPECT_EQ(main_menu.entered, 0);

    // Escape again closes it the same way; the main menu button leaves for stage 1.
    key(KeyEscape);
    key(KeyEscape);
    EXPECT_FALSE(mission->pause_menu_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    key(KeyEscape);
    frames(2);
    tap(KeyDown);
    confirm([&] { return main_menu.entered == 1; });
    EXPECT_FALSE(mission->pause_menu_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
}

TEST_F(MissionMenus, AfterTheMapWasLeftWithEnterTheFirstEnterConfirmsThePauseAndTheDeathMenu) {
    // Enter took the world map's "play" and is still held when the mission starts (its start resets the menus).
    auto play_entered_with_enter = [&] {
        devices.keyboard->press(KeyEnter);
        play();
        devices.keyboard->release(KeyEnter);
        frames(2);
    };
    play_entered_with_enter();
    key(KeyEscape);
    frames(2);
    tap(KeyDown);
    EXPECT_EQ(focus_id(), StringUtil::hash("$IDS_RETURN_TO_MAIN_MENU"));
    tap(KeyEnter);
    EXPECT_EQ(main_menu.entered, 1) << "one Enter";
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());

    play_entered_with_enter();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    fall(hero);
    frames(2);
    tap(KeyEnter);
    EXPECT_FALSE(mission->death_menu()) << "one Enter";
    EXPECT_TRUE(mission->respawning());
}

TEST_F(MissionMenus, WithoutTheEscapeMenuEscapeQuitsOrLeavesForTheMainMenuAndThePauseButtonDoesNothing) {
    play();
    app._settings.escape_menu = 0;
    mission->on__gamepad_button_pressed(0, 11);
    EXPECT_FALSE(mission->pause_menu_active());
    key(KeyEscape);
    EXPECT_FALSE(mission->pause_menu_active());
    EXPECT_FALSE(app.is_quit());
    frames(2);
    EXPECT_EQ(main_menu.entered, 1);
    app.switch_to(Kitewing01App::StageMission);
    frames(1);
    app._settings.bypass_menu = 1;
    key(KeyEscape);
    EXPECT_TRUE(app.is_quit());
    EXPECT_FALSE(mission->pause_menu_active());
}

TEST_F(MissionMenus, ADialogEndingOrThePopupClosingWhilePausedLeavesTheWorldFrozen) {
    play();
    key(KeyEscape);
    ASSERT_TRUE(TimeLine::Instance()->is_frozen());
    mission->on_dialog_finished();
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked());
    // The game module's popup closing by itself asks the application first.
    game->on__event();
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    key(KeyEscape);
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    // Without the menu both unfreeze as before.
    TimeLine::Instance()->freeze(true);
    mission->on_dialog_finished();
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    TimeLine::Instance()->freeze(true);
    game->on__event();
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
}

TEST_F(MissionMenus, AFallOpensTheDeathMenuAndRetryPutsTheHeroBackAtTheCheckpointWithLessHealth) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    SharedData::actors().set_number_var(hero->uid(), "max_hp", 100.0f);
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 5.0f);
    log.clear();
    fall(hero);
    EXPECT_EQ(game3d::World::number_var("LastCheckpoint"), 1.0f) << "the second checkpoint's trigger";
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("Falling")));
    // The death is written as the menu opens, stamped with the segment's clock of that moment.
    const std::string at_fall = log.raw_text();
    const size_t fell = at_fall.find("player death by \"Fall\"\n");
    ASSERT_NE(fell, std::string::npos) << at_fall;
    const f32 fall_clock = ktw1::segment_elapsed();
    char fall_stamp[32];
    std::snprintf(fall_stamp, sizeof(fall_stamp), "{1010} %02d:%02d'%02d  ", int(fall_clock) / 60, int(fall_clock) % 60,
                  int((fall_clock - std::floor(fall_clock)) * 10.0f));
    EXPECT_EQ(at_fall.rfind(fall_stamp, fell), at_fall.rfind('\n', fell) + 1) << at_fall;
    frames(2);
    EXPECT_EQ(texts(GameUI::itemLabel), (std::vector<std::string>{"$IDS_YOU_DIED", "$IDS_ATTEMPTS_LEFT : 3"}));
    EXPECT_EQ(texts(GameUI::itemButton),
              (std::vector<std::string>{"$IDS_RETRY_CHECKPOINT", "$IDS_RETURN_TO_WORLDMAP"}));
    EXPECT_GT(mission->death_menu_time(), 0.0f);
    // The player waits a second in the menu before Retry.
    frames(63);

    log.clear();
    confirm([&] { return !mission->death_menu(); });
    EXPECT_TRUE(mission->fading_out());
    EXPECT_TRUE(mission->respawning());
    EXPECT_EQ(game3d::World::number_var("RespawnCount"), 1.0f);
    EXPECT_FLOAT_EQ(hp(hero), 10.0f) << "5 of 100 after the fall";
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("Respawning")));
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked());
    // The retry: no second death line; the re-spawn under the level's id, then the stop and a new segment.
    const std::string text = log.raw_text();
    const size_t stop = text.find("stop segment \"mission\"");
    const size_t respawn = text.find("re-spawning at checkpoint 1\n");
    const size_t start = text.find("{1010} start segment \"mission\"\n");
    ASSERT_NE(respawn, std::string::npos) << text;
    EXPECT_EQ(text.find("player death by"), std::string::npos) << text;
    EXPECT_EQ(text.find("{4294967295}"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("{1010} ", respawn), text.rfind('\n', respawn) + 1) << "under the level's id";
    EXPECT_LT(respawn, stop);
    EXPECT_LT(stop, start);

    // The place: the checkpoint marker over the ground of the model, lifted by 0.04 and the hero's radius.
    std::string expected_place;
    for (const std::string& line : ref_lines("checkpoints"))
        if (line.rfind("level-Forest01.tc 1 ", 0) == 0)
            expected_place = line;
    f32 x = 0, ground = 0, z = 0;
    ASSERT_EQ(sscanf(expected_place.c_str(), "level-Forest01.tc 1 %f %f %f", &x, &ground, &z), 3) << expected_place;
    BoundingSphere sphere;
    hero->center(sphere);
    const Vector3 place = mission->respawn_xform().translation();
    EXPECT_NEAR(place.x, x, 1e-5f);
    EXPECT_NEAR(place.z, z, 1e-5f);
    EXPECT_NEAR(place.y, ground + 0.04f + sphere.radius, 1e-4f);

    // 1.5 s to black (the fade began in the frame the menu took Enter), then the re-spawn and 1.5 s back.
    EXPECT_EQ(mission->fade().duration(), 1.5f);
    const u32 left = u32(std::floor((1.5f - mission->fade().elapsed()) / 0.016f));
    frames(left - 1);
    EXPECT_TRUE(mission->fading_out());
    frames(2);
    EXPECT_FALSE(mission->fading_out());
    EXPECT_TRUE(mission->fading_in());
    EXPECT_NEAR(mission->fade().opacity(), 1.0f, 1e-6f);
    EXPECT_NEAR(hero->world_position().x, x, 1e-4f);
    EXPECT_NEAR(hero->world_position().z, z, 1e-4f);
    EXPECT_NEAR(hero->world_position().y, ground, 0.5f) << "on the ground by the checkpoint";
    EXPECT_FALSE(hero->has_tag(Actor::tag_mask("Falling")));
    // The cure of a hero who was never poisoned touches no effect part.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("unknown part-uid"), std::string::npos) << line;
    bool shown = false;
    for (u32 i = 0; i < ktw1::Notification::message_count(); ++i)
        shown = shown || utf8(ktw1::Notification::message(i)->text.text()) == "$IDS_ATTEMPTS_LEFT : 3";
    std::string expected_text;
    for (const std::string& line : ref_lines("notification"))
        if (line.rfind("3 1|", 0) == 0)
            expected_text = line.substr(4);
    EXPECT_EQ(expected_text, "$IDS_ATTEMPTS_LEFT : 3");
    EXPECT_TRUE(shown);
    frames(93);
    EXPECT_TRUE(mission->fading_in());
    frames(2);
    EXPECT_FALSE(mission->fading_in());
    EXPECT_FALSE(mission->respawning());
    EXPECT_FALSE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    EXPECT_FALSE(hero->has_tag(Actor::tag_mask("Respawning")));
    EXPECT_FALSE(ktw1::CharPlayerController::controls_locked());

    // With 50 points the next fall leaves 40.
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 50.0f);
    fall(hero);
    frames(2);
    confirm([&] { return !mission->death_menu(); });
    EXPECT_FLOAT_EQ(hp(hero), 40.0f);
}

// Off the ground's edge as the player leaves it, standing: the hero falls freely into the kill zone, so that the death
// menu opens within the time of a free fall to it (the model's, plus 0.15 s: the frames the hero stands
// still in, the trigger's contact pass and the frame the script's posted event waits for); the
// menu then waits while he falls out of sight, and Retry still brings him back at the checkpoint, in
// the physics world again and standing on the ground.
TEST_F(MissionMenus, AHeroOffTheEdgeFallsIntoTheDeathMenuInTheFallsTimeAndARetryAfterAWaitBringsHimBack) {
    // The characters' actions, as the application's start loads them: the hero walks by his walk's clip.
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    const u32 uid = hero->uid();
    f32 fall_time = 0.0f;
    for (const std::string& line : ref_lines("fall"))
        if (line.rfind("level-Forest01.tc ", 0) == 0)
            fall_time = std::stof(line.substr(18));
    ASSERT_GT(fall_time, 0.1f);
    hero->set_position(-41.0f, 0.0f, -20.0f);
    u32 n = 0;
    while (n < 2000 && !mission->death_menu()) {
        frames(1);
        ++n;
    }
    ASSERT_TRUE(mission->death_menu());
    EXPECT_LE(f32(n) * 0.016f, fall_time + 0.15f) << n << " frames";
    EXPECT_GE(f32(n) * 0.016f, fall_time - 0.016f) << n << " frames";

    // As a walk he was on would: it carries him on at 3 units a second towards the side of the level's area
    // (x = -60) and holds his fall back, while the menu waits twenty seconds.
    game3d::PhysicalRepresentation* physical = hero->physical_representation();
    ASSERT_NE(physical, nullptr);
    game3d::Character* walker = game3d::Character::find_live(uid);
    ASSERT_NE(walker, nullptr);
    walker->set_primary_action("walk", 1.0f);
    for (u32 i = 0; i < u32(20.0f / 0.016f); ++i) {
        if (!physical->part_rigid_body(0)->is_removed())
            physical->set_linear_velocity(Vector3(-3.0f, -0.2f, 0.0f));
        frames(1);
        ASSERT_EQ(mission->player_actor(0), hero) << "still there behind the menu, frame " << i;
    }
    log.clear();
    confirm([&] { return !mission->death_menu(); });
    for (u32 i = 0; i < 400 && (mission->respawning() || mission->fading_in()); ++i)
        frames(1);
    EXPECT_FALSE(mission->respawning());
    ASSERT_EQ(mission->player_actor(0), hero);
    EXPECT_EQ(hero->uid(), uid);
    EXPECT_NE(log.raw_text().find("re-spawning at checkpoint 0\n"), std::string::npos) << log.raw_text();
    std::string checkpoint;
    for (const std::string& line : ref_lines("checkpoints"))
        if (line.rfind("level-Forest01.tc 0 ", 0) == 0)
            checkpoint = line;
    f32 x = 0, ground = 0, z = 0;
    ASSERT_EQ(sscanf(checkpoint.c_str(), "level-Forest01.tc 0 %f %f %f", &x, &ground, &z), 3) << checkpoint;
    ASSERT_NE(hero->physical_representation(), nullptr);
    EXPECT_FALSE(hero->physical_representation()->part_rigid_body(0)->is_removed()) << "back in the physics world";
    frames(60);
    EXPECT_NEAR(hero->world_position().x, x, 0.3f);
    EXPECT_NEAR(hero->world_position().z, z, 0.3f);
    EXPECT_NEAR(hero->world_position().y, ground, 0.05f) << "standing on the ground by the checkpoint";
    EXPECT_FALSE(mission->death_menu());
    EXPECT_FALSE(mission->fading_out()) << "the level goes on";
    EXPECT_GT(SharedData::actors().number_var(uid, "cur_hp"), 0.0f);
    EXPECT_FALSE(game3d::World::boolean_var("MissionComplete"));
}

// Every demo level is bounded: off any side of its ground the hero drops into the kill zone under it within the time
// of that fall, the death menu opens, and the retry stands him on the ground again.
TEST_F(MissionMenus, OffEverySideOfEachDemoLevelsGroundTheHeroDiesOfTheFallAndTheRetryStandsHimOnItAgain) {
    // The characters' actions, as the application's start loads them.
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    struct Case {
        const char* level;
        Vector3 off; // beyond the rim of the ground (80 x 80 units about the origin) by more than the body's radius
        bool race;   // the race's controller, which steers the hero along its path, let go of him
    };
    const Case cases[] = {{"level-Forest01.tc", {-10.0f, 0.0f, 41.0f}, false},
                          {"level-Forest02.tc", {41.0f, 0.0f, 10.0f}, false},
                          {"level-Race01.tc", {-5.0f, 0.0f, -41.0f}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        f32 fall_time = 0.0f;
        for (const std::string& line : ref_lines("fall"))
            if (line.rfind(std::string(c.level) + " ", 0) == 0)
                fall_time = std::stof(line.substr(strlen(c.level) + 1));
        ASSERT_GT(fall_time, 0.1f);
        EXPECT_LT(fall_time, 0.5f) << "the bound lies just under the ground";
        app._adventure_level.assign(c.level);
        play();
        Actor* hero = mission->player_actor(0);
        ASSERT_NE(hero, nullptr);
        if (c.race && mission->player_controller(0))
            mission->player_controller(0)->set_active(false);
        hero->set_position(c.off.x, c.off.y, c.off.z);
        u32 n = 0;
        while (n < 300 && !mission->death_menu()) {
            frames(1);
            ++n;
        }
        ASSERT_TRUE(mission->death_menu());
        EXPECT_LE(f32(n) * 0.016f, fall_time + 0.15f) << n << " frames";
        frames(60);
        confirm([&] { return !mission->death_menu(); });
        for (u32 i = 0; i < 400 && (mission->respawning() || mission->fading_in()); ++i)
            frames(1);
        frames(30);
        ASSERT_EQ(mission->player_actor(0), hero);
        const Vector3 at = hero->world_position();
        EXPECT_LT(std::fabs(at.x), 40.0f);
        EXPECT_LT(std::fabs(at.z), 40.0f);
        EXPECT_NEAR(at.y, 0.0f, 0.05f) << "on the ground";
        EXPECT_FALSE(mission->death_menu());
        app.switch_to(Kitewing01App::StageMissionFinished);
        frames(1);
    }
}

// Each death is written once: a skeleton's blow names the skeleton when it strikes, and the retry after it adds no
// fall; a fall into the kill zone is written by the retry.
TEST_F(MissionMenus, EachDeathIsLoggedOnceByWhatCausedIt) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    Actor* skeleton = enemy();
    ASSERT_NE(skeleton, nullptr);
    const auto deaths = [&] {
        std::vector<std::string> out;
        const std::string text = log.raw_text();
        for (size_t at = text.find("player death by "); at != std::string::npos;
             at = text.find("player death by ", at + 1))
            out.push_back(text.substr(at, text.find('\n', at) - at));
        return out;
    };
    struct Case {
        const char* what;
        bool by_skeleton;
        std::string expected;
    };
    const Case cases[] = {
        {"a skeleton's blow", true, "player death by \"" + std::string(skeleton->subclass_name().text()) + "\""},
        {"a fall", false, "player death by \"Fall\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        if (c.by_skeleton) {
            SharedData::actors().set_number_var(hero->uid(), "cur_hp", 5.0f);
            game->apply_damage(skeleton, hero, 10.0f);
            for (u32 i = 0; i < 10 && !mission->death_menu(); ++i)
                frames(1);
            ASSERT_TRUE(mission->death_menu());
        } else {
            fall(hero);
        }
        frames(2);
        confirm([&] { return !mission->death_menu(); });
        for (u32 i = 0; i < 400 && (mission->respawning() || mission->fading_in()); ++i)
            frames(1);
        EXPECT_EQ(deaths(), std::vector<std::string>{c.expected}) << log.raw_text();
    }
}

// The menus' pointer follows a mouse that reports only its motion: pushed far out of the window in the level and
// again in the death menu, it stops at the window's edge, so the motion back puts it on the menu's buttons at once.
TEST_F(MissionMenus, APointerPushedFarOutOfTheWindowInTheLevelOrTheDeathMenuComesBackAtOnce) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    test::ScriptedMouse& mouse = *devices.mouse;
    mouse.set_mode(Mouse::modeRelative);
    mouse.move_by(-3000.0f, -3000.0f);
    frames(2);
    mouse.move_by(10.0f, 20.0f);
    frames(2);
    EXPECT_FLOAT_EQ(GuiInput::instance().pointer().x, 10.0f);
    EXPECT_FLOAT_EQ(GuiInput::instance().pointer().y, 20.0f);
    fall(hero);
    frames(60);
    ASSERT_TRUE(mission->death_menu());
    EXPECT_EQ(focus_id(), StringUtil::hash("$IDS_RETRY_CHECKPOINT"));
    const GameUI::Item* leave = nullptr;
    for (const GameUI::Item& item : GameUI::previous_frame()->items)
        if (item.kind == GameUI::itemButton && item.text && std::strcmp(item.text, "$IDS_RETURN_TO_WORLDMAP") == 0)
            leave = &item;
    ASSERT_NE(leave, nullptr);
    const GameUI::Rect r = GameUI::item_rect(*leave);
    const f32 cx = f32(r.left + r.right) / 2, cy = f32(r.top + r.bottom) / 2;
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    // Far past the bottom-right corner, then back by the way from that corner to the button's centre.
    mouse.move_by(5000.0f, 5000.0f);
    frames(2);
    mouse.move_by(cx - f32(width - 1), cy - f32(height - 1));
    frames(2);
    EXPECT_EQ(focus_id(), StringUtil::hash("$IDS_RETURN_TO_WORLDMAP"));
    EXPECT_TRUE(mission->death_menu());
}

// The player strikes a skeleton with clicks until its blow kills the hero: the clicks of the fight, the last one
// still going down or up as the menu opens, and a click that goes on into the menu while it fades in (its first
// second, drawn at less than half its opacity), choose nothing in the death menu, whose first button is Retry or,
// with the attempts spent, Restart; it waits, and a click of the player's own in it takes that button.
TEST_F(MissionMenus, ClicksOfTheFightInWhichTheHeroDiesChooseNothingInTheDeathMenu) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    Actor* skeleton = enemy();
    ASSERT_NE(skeleton, nullptr);
    test::ScriptedMouse& mouse = *devices.mouse;
    struct Case {
        const char* what;
        bool held;           // the last click's button is still down as the blow lands, and let go in the menu
        f32 respawns_before; // 3: the attempts are spent
    };
    const Case cases[] = {{"the last click ended before the blow", false, 0.0f},
                          {"the button held through the blow", true, 1.0f},
                          {"with the attempts spent", false, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedData::world().set_number_var(game3d::World::VarOwner, "RespawnCount", c.respawns_before);
        SharedData::world().set_number_var(game3d::World::VarOwner, "Gold", 7.0f);
        // Five strikes, a click every eighth of a second; the blow lands in the frame of the last.
        for (u32 k = 0; k < 5; ++k) {
            frames(6);
            mouse.press(0);
            if (k < 4 || !c.held)
                mouse.release(0);
            frames(1);
        }
        SharedData::actors().set_number_var(hero->uid(), "cur_hp", 5.0f);
        game->apply_damage(skeleton, hero, 10.0f);
        for (u32 i = 0; i < 10 && !mission->death_menu(); ++i)
            frames(1);
        ASSERT_TRUE(mission->death_menu());
        frames(3);
        if (c.held)
            mouse.release(0);
        // A click that goes on from the fight into the menu's first second, while it is still faint, takes nothing.
        frames(10);
        mouse.press(0);
        frames(2);
        mouse.release(0);
        frames(2);
        ASSERT_TRUE(mission->death_menu()) << "a click into the faint menu";
        log.clear();
        frames(50);
        ASSERT_TRUE(mission->death_menu()) << "the menu waits for the player's choice";
        const char* first = c.respawns_before < 3.0f ? "$IDS_RETRY_CHECKPOINT" : "$IDS_RESTART_LEVEL";
        EXPECT_EQ(texts(GameUI::itemButton), (std::vector<std::string>{first, "$IDS_RETURN_TO_WORLDMAP"}));
        EXPECT_EQ(focus_id(), StringUtil::hash(first));
        EXPECT_FALSE(mission->fading_out());
        EXPECT_FALSE(logged_raw("start segment")) << log.raw_text();
        EXPECT_EQ(game3d::World::number_var("Gold"), 7.0f);
        // The player's own click on the focused button.
        mouse.press(0);
        frames(2);
        mouse.release(0);
        frames(2);
        EXPECT_FALSE(mission->death_menu());
        if (c.respawns_before < 3.0f) {
            EXPECT_TRUE(mission->respawning());
            EXPECT_EQ(game3d::World::number_var("RespawnCount"), c.respawns_before + 1.0f);
            for (u32 i = 0; i < 400 && (mission->respawning() || mission->fading_in()); ++i)
                frames(1);
        } else {
            EXPECT_TRUE(logged_raw("{1010} start segment \"mission\"\n")) << "the level starts again";
            EXPECT_EQ(game3d::World::number_var("RespawnCount"), 0.0f);
            frames(32);
        }
        hero = mission->player_actor(0);
        ASSERT_NE(hero, nullptr);
    }
}

TEST_F(MissionMenus, AfterTheLastRetryOrOnABossLevelTheDeathMenuOffersTheRestartAndTheWorldMapLeaves) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    SharedData::world().set_number_var(game3d::World::VarOwner, "RespawnCount", 3.0f);
    fall(hero);
    frames(2);
    EXPECT_EQ(texts(GameUI::itemLabel), (std::vector<std::string>{"$IDS_YOU_DIED", "$IDS_ATTEMPTS_LEFT : 0"}));
    EXPECT_EQ(texts(GameUI::itemButton), (std::vector<std::string>{"$IDS_RESTART_LEVEL", "$IDS_RETURN_TO_WORLDMAP"}));
    // The restart starts the level again.
    log.clear();
    confirm([&] { return !mission->death_menu(); });
    EXPECT_TRUE(logged_raw("{1010} start segment \"mission\"\n"));
    EXPECT_TRUE(mission->fading_in());
    EXPECT_EQ(game3d::World::number_var("RespawnCount"), 0.0f);

    frames(32);
    hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    game3d::World::set_boolean_var("BossLevel", true);
    fall(hero);
    frames(2);
    EXPECT_EQ(texts(GameUI::itemLabel), (std::vector<std::string>{"$IDS_YOU_DIED"})) << "no attempts on a boss level";
    EXPECT_EQ(texts(GameUI::itemButton), (std::vector<std::string>{"$IDS_RESTART_LEVEL", "$IDS_RETURN_TO_WORLDMAP"}));
    tap(KeyDown);
    confirm([&] { return world_map.entered == 1; });
    EXPECT_FALSE(mission->death_menu());
}

// The boss falls as the hero dies: the level ends while the death menu is shown. The stage after it must get the
// input, so no menu of the mission may run once the mission is left.
TEST_F(MissionMenus, ALevelThatEndsWhileTheDeathMenuIsShownLeavesNoMenuRunningUnderTheNextStage) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    fall(hero);
    frames(2);
    game3d::World::set_boolean_var("MissionComplete", true);
    for (u32 i = 0; i < 400 && !finished.entered; ++i)
        frames(1);
    ASSERT_EQ(finished.entered, 1) << "the level's end";
    EXPECT_FALSE(mission->death_menu());
    GameUI::reset();
    frames(4);
    EXPECT_EQ(GameUI::previous_frame(), nullptr) << "a menu ran under the next stage";
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
}

TEST_F(MissionMenus, EachCheckpointOfBothForestLevelsRecordsItsIndexAndTheRetryReturnsThere) {
    for (const char* level : {"level-Forest01.tc", "level-Forest02.tc"}) {
        app._adventure_level.assign(level);
        play();
        Actor* hero = mission->player_actor(0);
        ASSERT_NE(hero, nullptr);
        f32 x = 0, ground = 0, z = 0;
        u32 count = 0;
        for (const std::string& line : ref_lines("checkpoints")) {
            if (line.rfind(std::string(level) + " ", 0) != 0)
                continue;
            unsigned i = 0;
            ASSERT_EQ(sscanf(line.c_str() + strlen(level), " %u %f %f %f", &i, &x, &ground, &z), 4) << line;
            hero->set_position(x, ground + 0.5f, z);
            frames(3);
            EXPECT_EQ(game3d::World::number_var("LastCheckpoint"), f32(i)) << line;
            // Away from the triggers again.
            hero->set_position(x + 20.0f, ground + 0.5f, z);
            frames(2);
            ++count;
        }
        EXPECT_EQ(count, game->checkpoint_info().count()) << level;
        hero->set_position(-10.0f, -2.0f, 0.0f);
        for (u32 i = 0; i < 10 && !mission->death_menu(); ++i)
            frames(1);
        ASSERT_TRUE(mission->death_menu()) << level;
        frames(2);
        confirm([&] { return !mission->death_menu(); });
        EXPECT_NEAR(mission->respawn_xform().translation().x, x, 1e-5f) << level;
        EXPECT_NEAR(mission->respawn_xform().translation().z, z, 1e-5f) << level;
        app.switch_to(Kitewing01App::StageMissionFinished);
        frames(1);
    }
}

// A scripted DirectInput pad whose map puts the pause button (logical button 11) on the device button 7.
TEST_F(MissionMenus, TheButtonThePadMapsToTheLogicalPauseButtonOpensAndClosesThePauseMenu) {
    constexpr int PauseCode = 7;
    dinput::select_source(dinput::sourceScripted);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = test::dinput_window_proc;
    wc.lpszClassName = "Tarvos mission pad";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    HWND window = CreateWindowExA(0, "Tarvos mission pad", "pad", WS_CAPTION | WS_VISIBLE, 0, 0, 160, 120,
                                  GetDesktopWindow(), nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Core::Instance()->set_window(window, 0);
    dinput::script::Pad pad;
    pad.axes = dinput::axis_bit(dinput::axisX) | dinput::axis_bit(dinput::axisY);
    pad.buttons = 12;
    dinput::script::attach(pad);
    DataTree tree;
    tree.create_root();
    const i32 node = tree.add_node(0, "InputSystem");
    const i32 map_node = tree.add_node(u32(node), "gamepad_button_map");
    const i32 child = tree.add_node(u32(map_node), "button");
    tree.add_attribute(u32(child), "vb")->set_string(&tree, "vb_PS_Start");
    tree.add_attribute(u32(child), "id")->set_number(f32(PauseCode));
    InputSystem* input = InputSystem::Instance();
    if (input->is_initialized())
        input->uninitialize();
    ASSERT_TRUE(input->initialize(tree.node(u32(node))));

    play();
    Gamepad* gamepad = input->gamepad(0);
    ASSERT_NE(gamepad, nullptr);
    ASSERT_EQ(gamepad->button_of(Gamepad::vb_PS_Start), PauseCode);
    mission->on__gamepad_button_pressed(0, 3);
    EXPECT_FALSE(mission->pause_menu_active()) << "another button";
    mission->on__gamepad_button_pressed(1, PauseCode);
    EXPECT_FALSE(mission->pause_menu_active()) << "a pad that is not there";
    mission->on__gamepad_button_pressed(0, PauseCode);
    EXPECT_TRUE(mission->pause_menu_active());
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    mission->on__gamepad_button_pressed(0, PauseCode);
    EXPECT_FALSE(mission->pause_menu_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    app._settings.escape_menu = 0;
    mission->on__gamepad_button_pressed(0, PauseCode);
    EXPECT_FALSE(mission->pause_menu_active()) << "escape_menu off";

    // The stage lets go of the devices before they go.
    app.switch_to(Kitewing01App::StageMissionFinished);
    input->uninitialize();
    GamepadDX7::clear_button_map();
    Core::Instance()->set_window(nullptr, 0);
    DestroyWindow(window);
    dinput::script::reset();
    dinput::select_source(dinput::sourceSdl);
    input->initialize(nullptr);
}

// ---- the keys ----

// What the keys can change, to compare before and after.
struct KeyState {
    bool quit, aim, dashboard, debug_hud, pause, minimap, hud, screen_log, locked;
    u8 post, dialogs, draw_visual, draw_debug, draw_clipping;
    f32 scale, hero_y;
    u32 hero_uid, board_lines;
    bool operator==(const KeyState&) const = default;
};

TEST_F(MissionMenus, RetailModeLeavesOnlyAimingEscapeAndThePauseButtonAndDeveloperModeActsOnEachKey) {
    play();
    const auto state = [&] {
        Actor* hero = mission->player_actor(0);
        return KeyState{app.is_quit(),
                        mission->keyboard_aim(),
                        mission->dashboard().is_active(),
                        mission->debug_hud().is_enabled(),
                        mission->pause_menu_active(),
                        mission->minimap().is_visible(),
                        mission->hud_visible(),
                        mission->screen_log_visible(),
                        ktw1::CharPlayerController::controls_locked(),
                        app._settings.posteffect.enabled,
                        app._settings.dont_show_dialogs,
                        app._settings.draw_visual,
                        app._settings.draw_debug,
                        app._settings.draw_clipping,
                        mission->time_scale(),
                        hero ? hero->world_position().y : 0.0f,
                        hero ? hero->uid() : 0u,
                        game3d::MessageBoard::Instance() ? game3d::MessageBoard::Instance()->count() : 0u};
    };
    if (game3d::MessageBoard* b = game3d::MessageBoard::Instance())
        b->add_line("a line");

    app.set_retail(true);
    const KeyState retail = state();
    for (int k : std::initializer_list<int>{'Q', 'R',   '1',  '8',  'X',      KeyTab,    'M',   'G',   'L',
                                            'H', KeyF1, 0x71, 0x72, 0x73,     'P',       KeyF8, KeyF7, KeyF5,
                                            'T', 'Z',   'A',  '2',  KeyMinus, KeyEquals, 192})
        key(k);
    key(KeyF1, {KeyControl});
    key(KeyF7, {KeyControl});
    key('Z', {KeyShift});
    EXPECT_TRUE(state() == retail) << "no developer key acts in retail mode";
    mission->on__keyboard_key_released('K');
    EXPECT_EQ(app._settings.dont_show_dialogs, retail.dialogs);
    key('J');
    EXPECT_TRUE(mission->keyboard_aim());
    key(KeyEscape);
    EXPECT_TRUE(mission->pause_menu_active()) << "Escape also in retail mode";
    key(KeyEscape);
    app.set_retail(false);

    // F1 opens the dashboard; the next closes it and switches the debug HUD.
    key(KeyF1);
    EXPECT_TRUE(mission->dashboard().is_active());
    EXPECT_FALSE(mission->debug_hud().is_enabled());
    key(KeyF1);
    EXPECT_FALSE(mission->dashboard().is_active());
    EXPECT_TRUE(mission->debug_hud().is_enabled());
    // Ctrl+F1 clears the board and leaves the dashboard shut.
    ASSERT_NE(game3d::MessageBoard::Instance(), nullptr);
    ASSERT_GT(game3d::MessageBoard::Instance()->count(), 0u);
    key(KeyF1, {KeyControl});
    EXPECT_FALSE(mission->dashboard().is_active());
    EXPECT_EQ(game3d::MessageBoard::Instance()->count(), 0u);
    EXPECT_TRUE(mission->debug_hud().is_enabled());

    // The game speed stays within [0.1, 10].
    for (u32 i = 0; i < 12; ++i)
        key(KeyMinus);
    EXPECT_NEAR(mission->time_scale(), 0.1f, 1e-6f);
    EXPECT_NEAR(Updatable::time_scale(), 0.1f, 1e-6f);
    EXPECT_TRUE(logged_raw("time-scale = 0.10\n"));
    for (u32 i = 0; i < 120; ++i)
        key(KeyEquals);
    EXPECT_NEAR(mission->time_scale(), 10.0f, 1e-6f);
    key(KeyEquals);
    EXPECT_NEAR(mission->time_scale(), 10.0f, 1e-6f);
    Updatable::set_time_scale(1.0f);

    // F8 damages the neutral companion, not the hero.
    Actor* hero = mission->player_actor(0);
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(panda, nullptr);
    for (Actor* a : {hero, panda}) {
        SharedData::actors().set_number_var(a->uid(), "max_hp", 50.0f);
        SharedData::actors().set_number_var(a->uid(), "cur_hp", 50.0f);
    }
    key(KeyF8);
    EXPECT_LT(hp(panda), 1e-6f);
    EXPECT_FLOAT_EQ(hp(hero), 50.0f);
    EXPECT_TRUE(logged_raw("all enemies killed\n"));

    // Ctrl+F7 saves the place, F7 returns to it, and the settings file keeps it.
    hero->set_position(-12.0f, 3.0f, -25.0f);
    key(KeyF7, {KeyControl});
    EXPECT_TRUE(logged_raw("dbg-pos set to {-12.000 3.000 -25.000}\n"));
    hero->set_position(0.0f, 9.0f, 0.0f);
    key(KeyF7);
    EXPECT_NEAR(hero->world_position().x, -12.0f, 1e-4f);
    EXPECT_NEAR(hero->world_position().y, 3.0f, 1e-4f);
    EXPECT_NEAR(hero->world_position().z, -25.0f, 1e-4f);
    const std::string settings = std::filesystem::temp_directory_path() / "menus-kitewing01.tc";
    ASSERT_TRUE(app._settings.save_file(settings.c_str()));
    ktw1::ktw1_Game read;
    read.reset();
    ASSERT_TRUE(read.load_file(settings.c_str()));
    EXPECT_FLOAT_EQ(read.dbg_pos.x, -12.0f);
    EXPECT_FLOAT_EQ(read.dbg_pos.y, 3.0f);
    EXPECT_FLOAT_EQ(read.dbg_pos.z, -25.0f);
    std::filesystem::remove(settings);

    // Z lifts by 2, by 10 with Shift.
    key('Z');
    EXPECT_NEAR(hero->world_position().y, 5.0f, 1e-4f);
    key('Z', {KeyShift});
    EXPECT_NEAR(hero->world_position().y, 15.0f, 1e-4f);

    // Tab with Shift flies the free-look camera and keeps the hero controllable; Tab again returns.
    key(KeyTab, {KeyShift});
    EXPECT_TRUE(mission->free_look().active());
    EXPECT_FALSE(mission->camera_controller()->active());
    EXPECT_FALSE(ktw1::CharPlayerController::controls_locked());
    key(KeyTab);
    EXPECT_FALSE(mission->free_look().active());
    EXPECT_TRUE(mission->camera_controller()->active());
    key(KeyTab);
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked()) << "without Shift the controls lock";
    key(KeyTab);

    // F5 restarts the level with a new hero.
    const u32 old_uid = hero->uid();
    log.clear();
    key(KeyF5);
    EXPECT_TRUE(logged_raw("{1010} start segment \"mission\"\n"));
    ASSERT_NE(mission->player_actor(0), nullptr);
    EXPECT_NE(mission->player_actor(0)->uid(), old_uid);
}

} // namespace mission_menus_test
