// The mission stage in the world fixture (the headless world harness) with the program's own content: the game
// module over the program's world configuration, the packages the build writes and Forest Path's level file. Each
// case enters the stage as the application does and runs frames of 16 ms: the world's pass, then the stage's update.
// Expected figures come from mission_ref.py (the level rules over the program's sources).
#include "Engine/Game3D/WorldHarness.h"
#include "Engine/Visual/MeshSkeleton.h"
#include <set>
#include <filesystem>
#include <iterator>
#include <regex>
#include "MissionWorld.h"
#include "Platform/d3d9/d3d9_NullBackend.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/Logic/g_Trigger.h"
#include "Engine/Game3D/Kinds/g_Weapon.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Core/app/Core.h"
#include "Core/script/script_ScriptEnv.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_MainMenu.h"
#include "Game/App/kt_Mission.h"
#include "Game/Comics/kt_ComicsDialogPlayer.h"
#include "Driver/input/input_System.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Game/Rules/kt_Game.h"
#include "Game/Particles/kt_ParticlePreset.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Game/Control/kt_PlayerController.h"
#include "Game/Hud/kt_Notification.h"
#include "Core/app/Updatable.h"
#include "Core/math/BoundingSphere.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"

#include "CrtAllocationCount.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "ReferenceScript.h"
#include "tools/clipmesh2_writer.h"
#include "tools/level_logic_writer.h"
#include "tools/package_builder.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Game3D/Rep/g_DynamicDecalSet.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Visual/v_World3D.h"
#include "Game/Common/kt_Achievements.h"
#include "Platform/steam/steam_Control.h"

#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <map>
#include <memory>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using game3d::Actor;
using game3d::SharedData;
using ktw1::Kitewing01App;
using Mission = Kitewing01App::Mission;

const std::map<std::string, std::string>& mission_reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_MISSION_REF);
    return sections;
}
std::vector<std::string> mission_lines(const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(mission_reference().count(name) ? mission_reference().at(name) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    EXPECT_FALSE(out.empty()) << name;
    return out;
}
// The mission's treasure records as the reference writes them: kind, gold, index, icon and position.
std::vector<std::string> treasure_lines(const Mission& mission) {
    std::vector<std::string> out;
    for (const Mission::TreasureRecord& t : mission.treasures()) {
        char line[128];
        snprintf(line, sizeof(line), "%u %d %u %d %g %g %g", t.kind, t.gold, t.index, t.icon_i, t.position.x,
                 t.position.y, t.position.z);
        out.push_back(line);
    }
    return out;
}

// A stage that counts its visits.
struct VisitedStage : Stage {
    void enter() override { ++entered; }
    int entered = 0;
};

TEST(MissionRules, TreasureKindsRegenerationAndStartCommandsAreTheModels) {
    for (const std::string& line : mission_lines("kinds")) {
        int gold = 0;
        unsigned kind = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%d %u", &gold, &kind), 2) << line;
        EXPECT_EQ(Mission::treasure_kind(gold), kind) << gold;
    }
    // A period of 0 or less regenerates nothing; the maximum caps the health.
    EXPECT_FLOAT_EQ(Mission::regenerated_health(10.0f, 100.0f, 1.0f, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(Mission::regenerated_health(10.0f, 100.0f, 1.0f, -5.0f), 10.0f);
    EXPECT_FLOAT_EQ(Mission::regenerated_health(99.0f, 100.0f, 1.0f, 10.0f), 100.0f);
    u32 i = 0;
    for (const std::string& line : mission_lines("commands")) {
        const std::string name = "m" + std::to_string(i);
        const Mission::StartCommand command = Mission::start_command(i, name.c_str());
        EXPECT_EQ(std::string(command.name.text()) + "|" + command.caption.text() + "|" + char(command.key), line);
        ++i;
    }
    // A marker without a name keeps the number alone.
    EXPECT_STREQ(Mission::start_command(0, nullptr).caption.text(), "01 ");
}

TEST(MissionRules, SpawnGroupListsAreSplitCutAndSortedByteWise) {
    const auto parts = [](const char* list) {
        Array<FixedString<64>> out;
        Mission::spawn_group_parts(list, out);
        std::vector<std::string> texts;
        for (const FixedString<64>& part : out)
            texts.push_back(part.text());
        return texts;
    };
    EXPECT_EQ(parts("b;a,c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(parts("a; B,, c"), (std::vector<std::string>{"B", "a", "c"})) << "upper case first, no empty parts";
    const std::string long_part(70, 'x');
    EXPECT_EQ(parts(("z," + long_part).c_str()), (std::vector<std::string>{std::string(59, 'x'), "z"}));
    test::AssertRecorder asserts;
    EXPECT_TRUE(parts(std::string(800, 'a').c_str()).empty()) << "a list beyond the work buffer";
    EXPECT_TRUE(parts(nullptr).empty());
}

class MissionTest : public mission_world::MissionWorld {
protected:
    void SetUp() override {
        set_up_program_world();
        for (u32 d = 0; d < 3; ++d)
            app._difficulty_params[d] = {20.0f, 3};
        add_mission({{&main_menu, Kitewing01App::StageMainMenu}, {&finished, Kitewing01App::StageMissionFinished}});
        log.clear();
    }
    void TearDown() override { tear_down_program_world(); }

    void enter() {
        app.switch_to(Kitewing01App::StageMission);
        ASSERT_EQ(app.current_stage(), mission);
    }
    // Frames of 16 ms: the world's pass, then the stage's rules.
    void frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            step(1, 16.0f);
            if (app.current_stage() == mission)
                mission->update(16);
        }
    }
    // Enters and runs the level-start fade to its end.
    void play() {
        enter();
        frames(32);
        ASSERT_FALSE(mission->fading_in());
    }
    // A dying character's death reaches its "ActorDied" within two seconds; the rules then fade its ghost for 6 s
    // and it goes.
    void expect_ghost_fade(u32 uid) {
        bool fading = false;
        for (u32 i = 0; i < 120 && !fading; ++i) {
            frames(1);
            for (const ktw1::Game::DyingEntry& entry : game->dying())
                fading = fading || (entry.uid == uid && entry.fading);
        }
        EXPECT_TRUE(fading) << "\"ActorDied\" at the death's end";
        frames(370);
        EXPECT_NE(Actor::find_by_uid(uid), nullptr) << "5.9 s";
        frames(10);
        game3d::ActorList::update_list();
        EXPECT_EQ(Actor::find_by_uid(uid), nullptr) << "after 6 s";
    }
    bool logged_raw(const std::string& text) { return log.raw_text().find(text) != std::string::npos; }
    bool logged_line(const std::string& line) {
        for (const std::string& l : log.lines())
            if (l == line)
                return true;
        return false;
    }

    VisitedStage main_menu;
    VisitedStage finished;
};

TEST_F(MissionTest, PlayStartsTheSegmentThePlayersAndTheTreasuresAndFadesInOverHalfASecond) {
    enter();
    EXPECT_TRUE(logged_raw("{1010} start segment \"mission\"\n"));
    const std::vector<std::string> start = mission_lines("start");
    ASSERT_EQ(start.size(), 3u);
    f32 sx, sy, sz, qx, qy, qz, qw, cx, cz, fx, fz;
    ASSERT_EQ(sscanf(start[0].c_str(), "%f %f %f %f %f %f %f", &sx, &sy, &sz, &qx, &qy, &qz, &qw), 7);
    ASSERT_EQ(sscanf(start[1].c_str(), "%f %f", &cx, &cz), 2);
    ASSERT_EQ(sscanf(start[2].c_str(), "%f %f", &fx, &fz), 2);

    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    EXPECT_STREQ(hero->subclass_name().text(), "CinderBoy");
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("HumanControlled")));
    EXPECT_FLOAT_EQ(SharedData::actors().number_var(hero->uid(), "player_i"), 0.0f);
    const Vector3 at = hero->world_position();
    EXPECT_NEAR(at.x, sx, 1e-4f);
    EXPECT_NEAR(at.z, sz, 1e-4f);
    EXPECT_EQ(mission->player_count(), 1u);

    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(panda, nullptr);
    EXPECT_STREQ(panda->subclass_name().text(), "Panda");
    const Matrix4& p = panda->world_xform();
    EXPECT_NEAR(p.m[3], cx, 1e-4f);
    EXPECT_NEAR(p.m[11], cz, 1e-4f);
    EXPECT_NEAR(p.m[2], fx, 1e-4f);
    EXPECT_NEAR(p.m[10], fz, 1e-4f);

    // The level's treasures, by the level's spawn points and prototypes.
    EXPECT_EQ(treasure_lines(*mission), mission_lines("treasures"));
    const u32* counts = mission->treasure_kind_count();
    EXPECT_EQ(std::to_string(counts[0]) + " " + std::to_string(counts[1]) + " " + std::to_string(counts[2]),
              mission_lines("counts")[0]);
    // The start marker's dashboard command.
    ASSERT_EQ(mission->start_commands().count(), 1u);
    EXPECT_STREQ(mission->start_commands()[0].caption.text(), "01 Meadow");
    const DbgDashboard::Entry* command = mission->dashboard().find_entry("start-00");
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->text(), "01 Meadow");
    EXPECT_STREQ(command->group.text(), "start");
    EXPECT_STREQ(command->user.text(), "start-marke");
    EXPECT_EQ(command->shortcut_key, '1');

    // Black at first; the fade ends after 0.5 s and the segment clock runs only from then.
    EXPECT_TRUE(mission->fading_in());
    EXPECT_NEAR(mission->fade().opacity(), 1.0f, 1e-6f);
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked()) << "the controls are locked while the level fades in";
    frames(31);
    EXPECT_TRUE(mission->fading_in()) << "0.496 s";
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked());
    frames(1);
    EXPECT_FALSE(mission->fading_in()) << "0.512 s";
    EXPECT_FALSE(ktw1::CharPlayerController::controls_locked()) << "the fade's end unlocks them";
    EXPECT_NEAR(mission->fade().opacity(), 0.0f, 1e-6f);
    ASSERT_NE(mission->camera_controller(), nullptr);
    EXPECT_TRUE(mission->camera_controller()->active());
}

TEST_F(MissionTest, OldGroveStartsAtItsOwnMarkerUnderItsOwnUid) {
    app._adventure_level.assign("level-Forest02.tc");
    enter();
    EXPECT_TRUE(logged_raw("{1020} start segment \"mission\"\n"));
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    EXPECT_NEAR(hero->world_position().x, -32.0f, 1e-4f);
    EXPECT_NEAR(hero->world_position().z, -34.0f, 1e-4f);
    ASSERT_EQ(mission->start_commands().count(), 1u);
    EXPECT_STREQ(mission->start_commands()[0].caption.text(), "01 Grove Gate");
}

TEST_F(MissionTest, ASecondMouseJoinsBesideTheFirstHeroInSkinOneAndLaterJoinsDoNothing) {
    play();
    Actor* first = mission->player_actor(0);
    ASSERT_NE(first, nullptr);
    const Vector3 camera = mission->camera().position();
    const Vector3 at = first->world_position();

    // The mouse the first player uses does not add anyone.
    mission->join(u32(mission->player_controller_index(0)));
    EXPECT_EQ(mission->player_count(), 1u);

    mission->join(1);
    ASSERT_EQ(mission->player_count(), 2u);
    Actor* second = mission->player_actor(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(mission->player_controller_index(1), 1);
    EXPECT_NEAR(second->world_xform().m[3], at.x + 2.0f, 1e-4f);
    EXPECT_NEAR(second->world_xform().m[11], at.z, 1e-4f);
    EXPECT_EQ(second->current_skin(), 1u);
    EXPECT_FLOAT_EQ(SharedData::actors().number_var(second->uid(), "player_i"), 1.0f);
    EXPECT_NE(mission->companion_actor(1), nullptr);
    const Vector3 after = mission->camera().position();
    EXPECT_EQ(after.x, camera.x);
    EXPECT_EQ(after.y, camera.y);
    EXPECT_EQ(after.z, camera.z);

    // A third mouse finds both slots taken.
    mission->join(2);
    EXPECT_EQ(mission->player_count(), 2u);

    // Spawning into a used slot removes the hero that was there.
    const u32 old_uid = first->uid();
    ASSERT_TRUE(mission->spawn_player(0, at, Quaternion(0.0f, 0.0f, 0.0f, 1.0f), "CinderBoy", false));
    game3d::ActorList::update_list();
    EXPECT_EQ(game3d::ActorList::find_by_uid(old_uid), nullptr);
    EXPECT_NE(mission->player_actor(0), nullptr);
    // An unknown hero is refused with an error and leaves the slot empty.
    EXPECT_FALSE(mission->spawn_player(0, at, Quaternion(0.0f, 0.0f, 0.0f, 1.0f), "NoSuchHero", false));
    EXPECT_EQ(mission->player_actor(0), nullptr);
}

// The profile's sensitivity is the mouse device's (the application hands it over, times 2, for the menus and the
// level alike): the hero's cursor moves by what the device reports, as the menus' pointer does, at any setting.
TEST_F(MissionTest, ASpawnedHerosCursorMovesAsTheMouseReportsLikeTheMenusPointer) {
    play();
    auto* profile = app.current_profile();
    ASSERT_NE(profile, nullptr);
    ktw1::CharPlayerController control;
    ASSERT_FLOAT_EQ(control.config().mouse.sensitivity, 1.0f);
    mission->set_character_controller(0, &control);
    for (const f32 setting : {0.5f, 0.7f, 1.0f}) {
        SCOPED_TRACE(setting);
        profile->settings.input.mouse_sensitivity = setting;
        Actor* hero = mission->player_actor(0);
        ASSERT_NE(hero, nullptr);
        ASSERT_TRUE(
            mission->spawn_player(0, hero->world_position(), Quaternion(0.0f, 0.0f, 0.0f, 1.0f), "CinderBoy", false));
        EXPECT_EQ(mission->player_controller(0), &control);
        ktw1::CharPlayerController::lock_controls_all(false);
        control.set_cursor(100, 100);
        control.on__mouse_moved(40, -25, 0);
        EXPECT_FLOAT_EQ(control.cursor_position().x, 140.0f);
        EXPECT_FLOAT_EQ(control.cursor_position().y, 75.0f);
    }
    mission->set_character_controller(0, nullptr);
}

TEST_F(MissionTest, RegenerationFollowsTheDifficultysPeriodAndSkipsAPoisonedHero) {
    for (const std::string& line : mission_lines("regen")) {
        unsigned difficulty = 0;
        f32 period = 0.0f, expected = 0.0f;
        ASSERT_EQ(sscanf(line.c_str(), "%u %f %f", &difficulty, &period, &expected), 3) << line;
        app._difficulty_params[difficulty].health_regeneration_period = period;
        app.set_difficulty(i32(difficulty));
        play();
        Actor* hero = mission->player_actor(0);
        ASSERT_NE(hero, nullptr);
        SharedData::actors().set_number_var(hero->uid(), "max_hp", 100.0f);
        SharedData::actors().set_number_var(hero->uid(), "cur_hp", 10.0f);
        frames(60);
        EXPECT_FLOAT_EQ(SharedData::actors().number_var(hero->uid(), "cur_hp"), expected) << line;
        // Poisoned for longer than the frames below, by a poison that does no damage.
        SharedData::actors().set_number_var(hero->uid(), "poison_speed", 0.0f);
        SharedData::actors().set_number_var(hero->uid(), "poison_ttw", 100.0f);
        hero->set_tag(Actor::tag_mask("Poisoned"));
        frames(10);
        EXPECT_FLOAT_EQ(SharedData::actors().number_var(hero->uid(), "cur_hp"), expected) << "poisoned";
        app.switch_to(Kitewing01App::StageMissionFinished);
    }
}

TEST_F(MissionTest, TheEndTriggerOrAHeroWithoutHealthFadesOutOverTwoSecondsIntoTheNextStage) {
    // The hero walks into the end trigger: the level's world boolean ends the level.
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    hero->set_position(-10.0f, 0.0f, 30.0f);
    frames(5);
    EXPECT_FLOAT_EQ(Sound3D::gain_boost(), 5.0f) << "the level's 3D sounds are boosted";
    EXPECT_TRUE(game3d::World::boolean_var("MissionComplete"));
    EXPECT_TRUE(mission->fading_out());
    EXPECT_TRUE(mission->level_ending());
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked()) << "the level's end locks the controls";
    frames(120);
    EXPECT_EQ(finished.entered, 0) << "1.9 s into the fade";
    frames(6);
    EXPECT_EQ(finished.entered, 1);
    EXPECT_EQ(app.current_stage(), &finished);
    EXPECT_TRUE(logged_raw("stop segment \"mission\""));
    EXPECT_FLOAT_EQ(Sound3D::gain_boost(), 0.0f) << "the next stage's 3D sounds at their own gains";

    // A hero without health ends the level the same way.
    play();
    hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    EXPECT_FALSE(game3d::World::boolean_var("MissionComplete")) << "the level starts it cleared";
    SharedData::actors().set_number_var(hero->uid(), "max_hp", 100.0f);
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 0.0f);
    frames(1);
    EXPECT_TRUE(mission->level_ending());
    frames(130);
    EXPECT_EQ(finished.entered, 2);

    // The boss level's completion is finished as any level's, with the game completed for the menu's credits.
    play();
    game3d::World::set_boolean_var("MissionComplete", true);
    game3d::World::set_boolean_var("BossLevel", true);
    frames(131);
    EXPECT_EQ(finished.entered, 3);
    EXPECT_EQ(main_menu.entered, 0);
    EXPECT_EQ(app._game_completed, 1u);
}

// Each level's end is the hero's: another character that walks or is pushed into the end's box (a skeleton after
// him, or standing where his fall left it while the death menu waits) neither completes the level nor ends it.
// The box is read from the level's own trigger file.
TEST_F(MissionTest, OnlyTheHeroInTheEndTriggerCompletesTheLevel) {
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    for (const char* level : {"level-Forest01.tc", "level-Forest02.tc", "level-Race01.tc"}) {
        SCOPED_TRACE(level);
        std::ifstream level_in(level);
        const std::string level_text((std::istreambuf_iterator<char>(level_in)), std::istreambuf_iterator<char>());
        std::smatch found;
        ASSERT_TRUE(std::regex_search(level_text, found, std::regex("triggers = \"([^\"]+)\"")));
        std::ifstream triggers_in(found[1].str() + ".tc");
        const std::string triggers((std::istreambuf_iterator<char>(triggers_in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(std::regex_search(triggers, found, std::regex("name = \"end\"  shape = \"Box\"  position = "
                                                                  "\"(\\S+) (\\S+) (\\S+)\"")));
        const Vector3 end(std::stof(found[1].str()), std::stof(found[2].str()), std::stof(found[3].str()));

        app._adventure_level.assign(level);
        play();
        Actor* hero = mission->player_actor(0);
        ASSERT_NE(hero, nullptr);
        // A skeleton standing in it, and the hero's shot flying through it.
        Matrix4 at;
        at.set_column(3, Vector3(end.x, 0.5f, end.z));
        const game3d::ActorCreateDesc skeleton = game3d::ActorCreateDesc::make("Character", "Skeleton", at, nullptr);
        ASSERT_NE(Actor::create(&skeleton), nullptr);
        at.set_column(3, Vector3(end.x, 1.0f, end.z - 3.0f));
        const game3d::ActorCreateDesc shot = game3d::ActorCreateDesc::make("Projectile", "Fireball-Hero", at, nullptr);
        ASSERT_NE(Actor::create(&shot), nullptr);
        for (u32 i = 0; i < 30; ++i) {
            frames(1);
            EXPECT_FALSE(game3d::World::boolean_var("MissionComplete")) << "frame " << i;
            EXPECT_FALSE(mission->level_ending()) << "frame " << i;
        }

        hero->set_position(end.x, 0.5f, end.z);
        frames(5);
        EXPECT_TRUE(game3d::World::boolean_var("MissionComplete"));
        EXPECT_TRUE(mission->level_ending());
        frames(130);
        EXPECT_EQ(app.current_stage(), &finished);
        game3d::World::set_boolean_var("MissionComplete", false);
    }
}

TEST_F(MissionTest, OnARaceLevelBothSlotsTakeTheRaceControllersOnItsPathAndTheVehicleCamera) {
    const auto read_text = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const auto payload = [](bool (*writer)(const std::vector<u8>&, std::vector<u8>&, std::string&),
                            const std::string& text) {
        std::vector<u8> out;
        std::string error;
        EXPECT_TRUE(writer(std::vector<u8>(text.begin(), text.end()), out, error)) << error;
        return out;
    };
    const std::string dir = std::string(TARVOS_MISSION_RACE_LEVEL_DIR) + "/";
    tp25::Package package;
    package.add(l3d::MarkerSet::ClassName, "race/markers", tp25::MarkerSetVersion,
                payload(tp25::marker_set_payload, read_text(dir + "markers.tc")));
    package.add(l3d::GraphSet::ClassName, "race/graphs", tp25::GraphSetVersion,
                payload(tp25::graph_set_payload, read_text(dir + "graphs.tc")));
    std::vector<u8> ground;
    std::string error;
    ASSERT_TRUE(tp25::clipmesh2_payload("ClipMesh2 { mesh = \"ground.obj\" material { name = \"ground\" } }",
                                        "v -50 0 -50\nv -50 0 100\nv 50 0 100\nv 50 0 -50\nf 1 2 3\nf 1 3 4\n", ground,
                                        error))
        << error;
    package.add("ClipMesh2", "race/ground", 1, ground);
    ASSERT_TRUE(load_package("race-level", package));
    app._adventure_level.assign(file("level-Race.tc", read_text(dir + "level-Race.tc")).c_str());

    play();
    ASSERT_EQ(game->level_type(), u32(ktw1::Game::levelRace));
    ASSERT_NE(game->path(), nullptr);
    EXPECT_NE(dynamic_cast<cam::Vehicle*>(mission->camera_controller()), nullptr);
    for (u32 slot = 0; slot < Mission::MaxPlayerCount; ++slot) {
        EXPECT_EQ(mission->player_controller(slot), &mission->race_controller(slot)) << slot;
        EXPECT_EQ(mission->race_controller(slot).graph(), game->path()) << slot;
    }
    // The first slot's race controller drives the hero.
    EXPECT_EQ(mission->race_controller(0).actor(), mission->player_actor(0));
    EXPECT_TRUE(mission->race_controller(0).is_active());
}

// The game's own race, Forest Run: its uid from the level groups, the vehicle camera of its level block, the companion
// waiting beside the start, and CinderBoy running the path at the controller's plain speed (no key held) into the
// finish, which ends the level.
TEST_F(MissionTest, ForestRunIsARaceWhoseHeroRunsItsPathIntoTheFinishAndEndsTheLevel) {
    // The hero's actions, as the program's start-up loads them.
    ASSERT_TRUE(game3d::Character::load_actions("config/action/*.tc"));
    app._adventure_level.assign("level-Race01.tc");
    enter();
    EXPECT_TRUE(logged_raw("{1030} start segment \"mission\"\n"));
    ASSERT_EQ(game->level_type(), u32(ktw1::Game::levelRace));
    const l3d::Graph* path = game->path();
    ASSERT_NE(path, nullptr);
    const auto* vehicle = dynamic_cast<cam::Vehicle*>(mission->camera_controller());
    ASSERT_NE(vehicle, nullptr);
    EXPECT_FLOAT_EQ(vehicle->config().distance, 6.0f);
    EXPECT_FLOAT_EQ(vehicle->config().height, 2.5f);
    EXPECT_FLOAT_EQ(vehicle->config().lookahead_distance, 10.0f);
    EXPECT_FLOAT_EQ(vehicle->config().fullslerp_time, 400.0f);
    EXPECT_TRUE(vehicle->config().lock_orientation_horizontal);
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(mission->race_controller(0).actor(), hero);
    const Vector3 start = path->node_position(0);
    EXPECT_NEAR(hero->world_position().x, start.x, 1e-3f);
    EXPECT_NEAR(hero->world_position().z, start.z, 1e-3f);
    // The horizontal distance of a point from the path's straight edges.
    const auto off_path = [path](const Vector3& p) {
        f32 best = 1e9f;
        for (u32 i = 0; i < path->edge_count(); ++i) {
            const Vector3 a = path->node_position(i), b = path->node_position(i + 1);
            const f32 ex = b.x - a.x, ez = b.z - a.z;
            const f32 u = std::clamp(((p.x - a.x) * ex + (p.z - a.z) * ez) / (ex * ex + ez * ez), 0.0f, 1.0f);
            best = std::min(best, std::hypot(p.x - (a.x + ex * u), p.z - (a.z + ez * u)));
        }
        return best;
    };
    Actor* companion = mission->companion_actor(0);
    ASSERT_NE(companion, nullptr);
    EXPECT_GT(off_path(companion->world_position()), 3.0f) << "the companion waits off the run";
    frames(32);
    EXPECT_FALSE(game3d::World::boolean_var("MissionComplete"));

    f32 worst = 0;
    u32 n = 0;
    for (; n < 2 * 60 * 60 && !game3d::World::boolean_var("MissionComplete"); ++n) {
        frames(1);
        worst = std::max(worst, off_path(hero->world_position()));
    }
    const Vector3 end = path->node_position(path->edge_count());
    EXPECT_TRUE(game3d::World::boolean_var("MissionComplete"))
        << "the hero at " << hero->world_position().x << " " << hero->world_position().z << " after " << n;
    // The end trigger's box begins 3 m before the path's end; the hero's capsule enters it first.
    EXPECT_LT(std::hypot(hero->world_position().x - end.x, hero->world_position().z - end.z), 4.0f);
    EXPECT_LE(worst, 3.0f) << "within 3 m of the path all the way";
    EXPECT_TRUE(mission->level_ending());
    frames(130);
    EXPECT_EQ(finished.entered, 1);
}

// A retry in the race: the hero falls off the ground far along the path (as a player holding D does) and is put
// back at the level's checkpoint 0 (data/forest/markers-race01.tc), on the path's third edge, behind the edge the
// controller found last; he runs on along the path from there.
TEST_F(MissionTest, ARetryInTheRaceRunsTheHeroOnFromTheCheckpointBehindHim) {
    ASSERT_TRUE(game3d::Character::load_actions("config/action/*.tc"));
    app._adventure_level.assign("level-Race01.tc");
    enter();
    ASSERT_EQ(game->level_type(), u32(ktw1::Game::levelRace));
    const l3d::Graph* path = game->path();
    ASSERT_NE(path, nullptr);
    ASSERT_FALSE(game->checkpoint_info().empty());
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    frames(32);
    // On the last edge, 2 m along it: the controller finds it.
    const Vector3 a = path->node_position(path->edge_count() - 1);
    Matrix4 at;
    at.set_column(3, Vector3(a.x, a.y + 0.05f, a.z + 2.0f));
    hero->set_world_matrix(at, true);
    frames(5);
    EXPECT_EQ(mission->race_controller(0).current_edge(), path->edge_count() - 1);

    EXPECT_EQ(game3d::World::number_var("LastCheckpoint"), 0.0f) << "no checkpoint trigger on the way";
    mission->retry_at_checkpoint();
    for (u32 n = 0; n < 600 && mission->respawning(); ++n)
        frames(1);
    ASSERT_FALSE(mission->respawning());
    // The fade back in has run: he has run on from the checkpoint north along the third edge, which the
    // controller searches again.
    frames(30);
    const Vector3 checkpoint = game->checkpoint_info()[0].marker->position;
    const Vector3 to = hero->world_position();
    EXPECT_GT(to.z, checkpoint.z + 2.0f) << "he runs on from the checkpoint: " << to.x << " " << to.z;
    EXPECT_LT(std::fabs(to.x - checkpoint.x), 1.5f) << "along the path's third edge";
    EXPECT_LT(mission->race_controller(0).current_edge(), path->edge_count() - 1);
}

// A hero the rules have let fall keeps the health he fell with behind the death menu: his bar does not refill.
TEST_F(MissionTest, AFallenHeroRegeneratesNothingBehindTheDeathMenu) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    game->inflict_damage(hero->uid(), 1000.0f, 0);
    ASSERT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    const f32 fallen = SharedData::actors().number_var(hero->uid(), "cur_hp");
    frames(120);
    EXPECT_FLOAT_EQ(SharedData::actors().number_var(hero->uid(), "cur_hp"), fallen);
}

// The gold each level of the forest offers: the game's count at the level start against mission_ref.py's count over
// the level's spawn-point sources, and those counts against the figures the levels are made to.
TEST_F(MissionTest, EachForestLevelCountsTheGoldItsSourcesCarry) {
    std::map<std::string, u32> counted;
    for (const std::string& row : mission_lines("max-gold")) {
        std::istringstream in(row);
        u32 uid = 0, gold = 0;
        std::string level;
        ASSERT_TRUE(in >> uid >> level >> gold) << row;
        app._adventure_level.assign(level.c_str());
        enter();
        EXPECT_TRUE(logged_raw("{" + std::to_string(uid) + "} start segment \"mission\"\n")) << level;
        EXPECT_EQ(game3d::World::number_var("MaxGold"), f32(gold)) << level;
        EXPECT_EQ(game3d::World::number_var("Gold"), 0.0f) << level;
        app.switch_to(Kitewing01App::StageMainMenu);
        counted[level] = gold;
    }
    // Forest Path: six silver coins of 2 and the cup of 20; Old Grove 50; the wizard's lair its silver coin of 2; the
    // race five silver coins and two gold ones of 10 in its rows beside the path.
    EXPECT_EQ(
        counted,
        (std::map<std::string, u32>{
            {"level-Forest01.tc", 32}, {"level-Forest02.tc", 50}, {"level-Forest04.tc", 2}, {"level-Race01.tc", 32}}));
}

} // namespace

// ---- world events ----

namespace {

std::vector<std::string> events_lines(const std::string& name) {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_MISSION_EVENTS_REF);
    std::vector<std::string> out;
    std::istringstream in(sections.count(name) ? sections.at(name) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    EXPECT_FALSE(out.empty()) << name;
    return out;
}

game3d::Event named_event(const char* name) {
    game3d::Event event;
    event.id = StringUtil::hash(name);
    return event;
}

std::string rounded(const std::vector<f32>& values) {
    std::string out;
    for (f32 v : values) {
        char text[32];
        snprintf(text, sizeof(text), "%.5f", std::fabs(v) < 5e-6f ? 0.0f : v);
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

// The shake's vector (its direction times its strength), duration and period, or "none".
std::string last_shake(cam::CameraController& controller, u32 before) {
    const cam::CameraShake& shake = controller.shake();
    if (shake.count() == before)
        return "none";
    const cam::ShakeOscillator& s = shake[shake.count() - 1];
    return rounded(
        {s.direction.x * s.strength, s.direction.y * s.strength, s.direction.z * s.strength, s.duration, s.period});
}

} // namespace

TEST_F(MissionTest, UnknownEventsAreReportedOnlyWithTheFlagAndActorLandedIsConsumed) {
    play();
    game3d::EventRegistry::world().register_event("SomeOtherEvent");
    log.clear();
    mission->on_event(named_event("SomeOtherEvent"));
    mission->on_event(named_event("NeverRegistered"));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("ignoring unknown event"), std::string::npos) << line;
    mission->set_report_unknown_events(true);
    mission->on_event(named_event("SomeOtherEvent"));
    mission->on_event(named_event("NeverRegistered"));
    char expected[128];
    snprintf(expected, sizeof(expected), "warning|EventHandlerImpl|ignoring unknown event \"SomeOtherEvent\" [%08X]\n",
             StringUtil::hash("SomeOtherEvent"));
    EXPECT_TRUE(logged_line(expected));
    snprintf(expected, sizeof(expected), "warning|EventHandlerImpl|ignoring unknown event \"<unknown-event>\" [%08X]\n",
             StringUtil::hash("NeverRegistered"));
    EXPECT_TRUE(logged_line(expected));
    log.clear();
    mission->on_event(named_event("ActorLanded"));
    EXPECT_TRUE(log.lines().empty()) << "consumed before the table";
}

TEST_F(MissionTest, HardLandingsOfTheHeroAndWallHitsShakeTheCameraAsTheModels) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    cam::CameraController& cam = mission->scenic_camera();
    for (const std::string& line : events_lines("landed")) {
        f32 vy = 0.0f;
        ASSERT_EQ(sscanf(line.c_str(), "%f", &vy), 1);
        const std::string expected = line.substr(line.find(' ') + 1);
        cam.shake().remove_inactive();
        while (cam.shake().count())
            cam.shake().advance(100.0f), cam.shake().remove_inactive();
        game3d::Event event = named_event("CharacterLanded");
        event.set_actor(StringUtil::hash("actor"), "actor", hero);
        event.set_vector3f("linear_velocity", 0.0f, vy, 0.0f);
        mission->on_event(event);
        std::string got = last_shake(cam, 0);
        if (expected != "none") {
            f32 oy, d, p;
            ASSERT_EQ(sscanf(expected.c_str(), "%f %f %f", &oy, &d, &p), 3);
            EXPECT_EQ(got, rounded({0.0f, oy, 0.0f, d, p})) << vy;
        } else {
            EXPECT_EQ(got, "none") << vy;
        }
    }
    // Another actor's landing shakes nothing.
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(panda, nullptr);
    game3d::Event other = named_event("CharacterLanded");
    other.set_actor(StringUtil::hash("actor"), "actor", panda);
    other.set_vector3f("linear_velocity", 0.0f, -30.0f, 0.0f);
    const u32 before = cam.shake().count();
    mission->on_event(other);
    EXPECT_EQ(cam.shake().count(), before);

    // Wall hits: from above the contact point, with the cooldown run out.
    const Vector3 at = hero->world_position();
    for (const std::string& line : events_lines("wall")) {
        f32 v[3], n[3];
        ASSERT_EQ(sscanf(line.c_str(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &n[0], &n[1], &n[2]), 6);
        std::string expected;
        {
            std::istringstream in(line);
            std::string word;
            for (int i = 0; i < 6; ++i)
                in >> word;
            std::getline(in, expected);
            expected.erase(0, expected.find_first_not_of(' '));
        }
        while (cam.shake().count())
            cam.shake().advance(100.0f), cam.shake().remove_inactive();
        mission->set_shake_cooldown(-0.01f);
        game3d::Event event = named_event("CharacterHitWall");
        event.set_actor(StringUtil::hash("actor"), "actor", panda);
        event.set_vector3f("point", at.x, at.y - 1.0f, at.z);
        event.set_vector3f("normal", n[0], n[1], n[2]);
        event.set_vector3f("linear_velocity", v[0], v[1], v[2]);
        mission->on_event(event);
        const std::string got = last_shake(cam, 0);
        if (expected == "none") {
            EXPECT_EQ(got, "none") << line;
            continue;
        }
        f32 e[5];
        ASSERT_EQ(sscanf(expected.c_str(), "%f %f %f %f %f", &e[0], &e[1], &e[2], &e[3], &e[4]), 5);
        if (std::fabs(e[0]) + std::fabs(e[1]) + std::fabs(e[2]) < 1e-6f)
            EXPECT_NEAR(cam.shake()[0].strength, 0.0f, 1e-6f) << line;
        else
            EXPECT_EQ(got, rounded({e[0], e[1], e[2], e[3], e[4]})) << line;
        EXPECT_FLOAT_EQ(mission->shake_cooldown(), 0.5f);
    }
    // A cooldown of exactly 0, a second hit within the cooldown and a hit from below shake nothing.
    const auto hit = [&](f32 point_y) {
        game3d::Event event = named_event("CharacterHitWall");
        event.set_actor(StringUtil::hash("actor"), "actor", hero);
        event.set_vector3f("point", at.x, point_y, at.z);
        event.set_vector3f("normal", 1.0f, 0.0f, 0.0f);
        event.set_vector3f("linear_velocity", -3.0f, 0.0f, 0.0f);
        mission->on_event(event);
    };
    while (cam.shake().count())
        cam.shake().advance(100.0f), cam.shake().remove_inactive();
    mission->set_shake_cooldown(0.0f);
    hit(at.y - 1.0f);
    EXPECT_EQ(cam.shake().count(), 0u) << "cooldown exactly 0";
    mission->set_shake_cooldown(-0.01f);
    hit(at.y + 1.0f);
    EXPECT_EQ(cam.shake().count(), 0u) << "from below the contact point";
    hit(at.y - 1.0f);
    EXPECT_EQ(cam.shake().count(), 1u);
    frames(19); // 0.304 s: the cooldown still runs
    hit(at.y - 1.0f);
    EXPECT_EQ(cam.shake().count(), 1u) << "0.3 s later";
}

TEST_F(MissionTest, TreasuresAreTakenByTheirHorizontalPlaceOnceEach) {
    play();
    ASSERT_GT(mission->treasures().count(), 0u);
    const Vector3 p = mission->treasures()[0].position;
    u32 same_place = 0;
    for (const Mission::TreasureRecord& t : mission->treasures())
        if (std::fabs(t.position.x - p.x) < 0.01f && std::fabs(t.position.z - p.z) < 0.01f)
            ++same_place;
    const auto collected = [&] {
        u32 n = 0;
        for (const Mission::TreasureRecord& t : mission->treasures())
            n += (t.flags & Mission::TreasureRecord::flagCollected) ? 1u : 0u;
        return n;
    };
    game3d::Event far = named_event("TreasureCollected");
    far.set_vector3f("position", p.x + 0.5f, p.y, p.z);
    mission->on_event(far);
    EXPECT_EQ(collected(), 0u) << "no treasure within 0.01";
    game3d::Event above = named_event("TreasureCollected");
    above.set_vector3f("position", p.x, p.y + 5.0f, p.z);
    mission->on_event(above);
    EXPECT_EQ(collected(), 1u);
    EXPECT_TRUE(mission->treasures()[0].flags & Mission::TreasureRecord::flagCollected);
    mission->on_event(above);
    EXPECT_EQ(collected(), std::min(2u, same_place)) << "the next uncollected one at the place, if any";
}

TEST_F(MissionTest, NavigationEventsFollowThePauseMenu) {
    play();
    mission->on_event(named_event("Nav_Continue"));
    EXPECT_FALSE(mission->pause_menu_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    mission->set_pause_menu(true);
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    mission->on_event(named_event("Nav_Continue"));
    EXPECT_FALSE(mission->pause_menu_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    mission->on_event(named_event("Nav_MainMenu"));
    EXPECT_EQ(main_menu.entered, 1) << "with the menu closed";
    EXPECT_EQ(app.current_stage(), &main_menu);
}

TEST_F(MissionTest, DyingAndDeadActorsGoToTheGameModuleAndTheDeathMenuOpensOutsideTheFade) {
    play();
    Actor* hero = mission->player_actor(0);
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(panda, nullptr);
    game3d::Event died = named_event("ActorDied");
    died.set_actor(StringUtil::hash("actor"), "actor", panda);
    mission->on_event(died);
    bool fading = false;
    for (const ktw1::Game::DyingEntry& entry : game->dying())
        if (entry.uid == panda->uid() && entry.fading)
            fading = std::fabs(entry.fade_time - 6.0f) < 1e-6f;
    EXPECT_TRUE(fading) << "a 6 s ghost fade";

    // A decoration or pawn is left alone: it stays, and no death of it is queued; any other kind goes at once.
    const struct {
        const char* class_name;
        const char* subclass;
    } kept[] = {{"Decoration", "CoinGold"}, {"Pawn", "Forest'DestructibleStump1"}};
    for (const auto& k : kept) {
        SCOPED_TRACE(k.class_name);
        Actor* actor = Actor::spawn_at(k.class_name, k.subclass, 3.0f, 0.5f, 3.0f, nullptr);
        ASSERT_NE(actor, nullptr) << k.subclass;
        const u32 uid = actor->uid();
        game3d::Event dying = named_event("ActorStartDying");
        dying.set_actor(StringUtil::hash("actor"), "actor", actor);
        mission->on_event(dying);
        game3d::ActorList::update_list();
        EXPECT_NE(Actor::find_by_uid(uid), nullptr);
        for (const ktw1::Game::DyingEntry& entry : game->dying())
            EXPECT_NE(entry.uid, uid);
    }

    game3d::Event retry = named_event("PlayerDeathAndRetry");
    mission->on_event(retry);
    EXPECT_TRUE(mission->death_menu());
}

TEST_F(MissionTest, AMeleeHitGoesToTheDamageRuleWithTheNormalisedDirection) {
    play();
    Actor* hero = mission->player_actor(0);
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(panda, nullptr);
    ASSERT_EQ(lua("function KTW1_HandleMeleeDamage(a, p, d, t, s) seen = string.format('%s %g %g %g %.4f %.4f "
                  "%.4f %d %d', a, p.x, p.y, p.z, d.x, d.y, d.z, t, s) end return 1"),
              "1");
    ScriptEnv::Instance()->refresh_functions();
    game3d::Event hit = named_event("ActorHitsActor");
    hit.set_actor(StringUtil::hash("source"), "source", hero);
    hit.set_actor(StringUtil::hash("target"), "target", panda);
    hit.set_vector3f("pos", 1.0f, 2.0f, 3.0f);
    hit.set_string("action", "hero_melee");
    mission->on_event(hit);
    const Vector3 a = hero->world_position(), b = panda->world_position();
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    ASSERT_GT(len, 1e-3);
    char expected[160];
    snprintf(expected, sizeof(expected), "hero_melee 1 2 3 %.4f %.4f %.4f %u %u", dx / len, dy / len, dz / len,
             panda->uid(), hero->uid());
    EXPECT_EQ(lua("return seen"), expected);
    // Without its target the hit is ignored with a warning.
    lua("seen = nil");
    game3d::Event half = named_event("ActorHitsActor");
    half.set_actor(StringUtil::hash("source"), "source", hero);
    mission->on_event(half);
    EXPECT_EQ(lua("return tostring(seen)"), "nil");
}

TEST_F(MissionTest, ADialogIsQueuedOnceAfterHalfASecondAndNeverWhileTheHeroIsDying) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    std::vector<u8> payload;
    std::string error;
    const std::string source = R"(TriggerSet2 { trigger { name = "talk" scale = "1 1 1"
        var { name = "dlg" string = "dlg-forest-hello" } } })";
    ASSERT_TRUE(tp25::trigger_set_payload(std::vector<u8>(source.begin(), source.end()), payload, error)) << error;
    tp25::Package package;
    package.add("TriggerSet2", "talk", tp25::TriggerSetVersion, payload);
    ASSERT_TRUE(load_package("triggers-talk", package));
    const u32 before = game3d::Trigger::count();
    ASSERT_GT(game3d::Trigger::create_from_set("talk"), 0u);
    const u32 trigger = game3d::Trigger::get(before)->id();

    game3d::Event show = named_event("ShowDialog");
    show.set_int("trigger", i32(trigger));
    // While the hero is dying nothing is queued.
    SharedData::actors().set_boolean_var(hero->uid(), "is_dying", true);
    mission->on_event(show);
    EXPECT_STREQ(mission->pending_dialog(), "");
    SharedData::actors().set_boolean_var(hero->uid(), "is_dying", false);
    mission->on_event(show);
    EXPECT_STREQ(mission->pending_dialog(), "dlg-forest-hello");
    EXPECT_FLOAT_EQ(mission->pending_delay(), 0.5f);
    frames(32);
    EXPECT_STREQ(mission->pending_dialog(), "") << "taken after 0.5 s";
    ASSERT_EQ(mission->shown_dialogs().count(), 1u);
    mission->on_event(show);
    EXPECT_STREQ(mission->pending_dialog(), "") << "shown once";
}

TEST_F(MissionTest, ActorStartDyingQueuesACharactersDeathAndRemovesAnItemAtOnce) {
    play();
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(panda, nullptr);
    SharedData::actors().set_number_var(panda->uid(), "cur_hp", 0.0f);
    game3d::Event dying = named_event("ActorStartDying");
    dying.set_actor(StringUtil::hash("actor"), "actor", panda);
    mission->on_event(dying);
    bool queued = false;
    for (const ktw1::Game::DyingEntry& entry : game->dying())
        queued = queued || (entry.uid == panda->uid() && entry.death_pending);
    EXPECT_TRUE(queued);
    Actor* gun = Actor::spawn_at("Weapon", "blaster", 0.0f, 0.0f, 0.0f, nullptr);
    if (!gun) {
        ADD_FAILURE() << "no blaster prototype";
        return;
    }
    const u32 uid = gun->uid();
    dying.set_actor(StringUtil::hash("actor"), "actor", gun);
    mission->on_event(dying);
    game3d::ActorList::update_list();
    EXPECT_EQ(Actor::find_by_uid(uid), nullptr);
}

TEST_F(MissionTest, TriggerEventsReachEveryWeaponAtTheSlotAndAnActorWithoutItemsIsAnAssertion) {
    play();
    Actor* panda = mission->player_actor(0); // the hero's skeleton has the locators "weapon1" and "weapon2"
    ASSERT_NE(panda, nullptr);
    u32 before = 0;
    panda->attached_actors(before);
    Actor* first = Actor::spawn_at("Weapon", "blaster", 0.0f, 0.0f, 0.0f, nullptr);
    Actor* second = Actor::spawn_at("Weapon", "blaster", 0.0f, 0.0f, 0.0f, nullptr);
    ASSERT_TRUE(first && second);
    Actor::attach_to_locator(panda, first, "weapon1");
    Actor::attach_to_locator(panda, second, "weapon2");
    u32 after = 0;
    panda->attached_actors(after);
    ASSERT_EQ(after, before + 2);
    game3d::Event pull = named_event("ActorPullTrigger1");
    pull.set_actor(StringUtil::hash("actor"), "actor", panda);
    mission->on_event(pull);
    // A single shot starts the weapon's interval.
    EXPECT_GT(static_cast<game3d::Weapon*>(first)->timer(), 0.0f);
    EXPECT_EQ(static_cast<game3d::Weapon*>(second)->timer(), 0.0f);
    test::AssertRecorder asserts;
    game3d::Event bare = named_event("ActorPullTrigger2");
    bare.set_actor(StringUtil::hash("actor"), "actor", first);
    mission->on_event(bare);
    ASSERT_EQ(asserts.count(), 1u);
}

TEST_F(MissionTest, ALevelMapUnlocksItsLevelWithABannerAndIsRemovedAndTheBossesDeathIsRecorded) {
    play();
    Actor* map = Actor::spawn_at("Decoration", "CoinGold", 0.0f, 0.0f, 0.0f, nullptr);
    Actor* blank = Actor::spawn_at("Decoration", "CoinGold", 1.0f, 0.0f, 0.0f, nullptr);
    ASSERT_TRUE(map && blank);
    const u32 map_uid = map->uid(), blank_uid = blank->uid();
    SharedData::actors().set_number_var(map_uid, "level_uid", 1020.0f);
    ASSERT_FALSE(app.is_level_unlocked(1020));
    const u32 banners = ktw1::Notification::banner_count();
    game3d::Event taken = named_event("LevelMapTaken");
    taken.set_actor(StringUtil::hash("decor"), "decor", map);
    mission->on_event(taken);
    EXPECT_TRUE(app.is_level_unlocked(1020));
    EXPECT_EQ(ktw1::Notification::banner_count(), banners + 1);
    // Without the level variable nothing is unlocked, but the map still goes.
    taken.set_actor(StringUtil::hash("decor"), "decor", blank);
    mission->on_event(taken);
    EXPECT_EQ(ktw1::Notification::banner_count(), banners + 1);
    game3d::ActorList::update_list();
    EXPECT_EQ(Actor::find_by_uid(map_uid), nullptr);
    EXPECT_EQ(Actor::find_by_uid(blank_uid), nullptr);

    EXPECT_FALSE(game3d::World::boolean_var("FinalBossDefeated"));
    mission->on_event(named_event("WizardDied"));
    EXPECT_TRUE(game3d::World::boolean_var("FinalBossDefeated"));
}

// ---- the interaction prompts ----

// A player controller whose targets and holding the case sets.
class TargetController : public ktw1::PlayerController {
public:
    bool has_target() const override { return false; }
    bool target_is_enemy() const override { return false; }
    i32 target_kind() const override { return targetNone; }
    bool is_grabbing() const override { return holding; }
    Vector2 cursor_position() const override { return {0, 0}; }
    f32 target_distance() const override { return NoTargetDistance; }
    u32 interactive_in_reach() const override { return target; }
    u32 grabbable_in_reach() const override { return grab; }
    bool walk_button_held() const override { return false; }
    bool walking_to_destination() const override { return false; }
    bool guide_active() const override { return false; }
    Vector3 destination() const override { return {0, 0, 0}; }
    Vector3 pick_normal() const override { return {0, 1, 0}; }
    f32 walk_time() const override { return 0; }

    u32 target = 0, grab = 0;
    bool holding = false;

protected:
    void on_attach() override {}
    void on_detach() override {}
    void do_reset_input() override {}
    void on_activate() override {}
    void on_deactivate() override {}
    void control(f32) override {}
};

class MissionPromptTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        for (const char* tag : {"Grabbable", "Pickup"})
            if (!TagSet::is_tag_registered(Actor::TagTypeName, tag))
                TagSet::register_tag(Actor::TagTypeName, tag);
    }
    void TearDown() override {
        if (mission) {
            mission->set_character_controller(0, nullptr);
            mission->set_character_controller(1, nullptr);
        }
        MissionTest::TearDown();
    }
    // A decoration at x along the hero's start, named for the case.
    Actor* spawn(const std::string& name, f32 x) {
        Actor* a = Actor::spawn_at("Decoration", "CoinGold", x, 1.0f, 0.0f, nullptr);
        if (a)
            actors[name] = a->uid();
        return a;
    }
    std::string name_of(u32 uid) const {
        for (const auto& [name, id] : actors)
            if (id == uid)
                return name;
        return "?";
    }
    f32 window_height() const {
        u32 w = 0, h = 0;
        Core::Instance()->window_size(1, w, h);
        return f32(h);
    }
    const Mission::InteractionPrompt* prompt_of(const std::string& name) const {
        for (const Mission::InteractionPrompt& p : mission->prompts())
            if (p.actor == actors.at(name))
                return &p;
        return nullptr;
    }
    std::map<std::string, u32> actors;
    TargetController slot[2];
};

TEST_F(MissionPromptTest, APromptsTextAndWidthFollowItsActorsTagAndMessage) {
    play();
    mission->set_character_controller(0, &slot[0]);
    slot[0].set_active(true);
    Actor* plain = spawn("plain", 0.0f);
    Actor* crate = spawn("grab", 2.0f);
    ASSERT_TRUE(plain && crate);
    crate->set_tag(Actor::tag_mask("Grabbable"));
    const f32 h = window_height();
    ASSERT_GT(h, 0.0f);
    for (const std::vector<std::string>& row : [] {
             std::vector<std::vector<std::string>> rows;
             std::istringstream in(test::script_sections(TARVOS_MISSION_DRAW_REF).at("prompt-words"));
             for (std::string line; std::getline(in, line);) {
                 std::istringstream f(line);
                 std::string c, w;
                 f >> c >> w;
                 std::string text;
                 std::getline(f >> std::ws, text);
                 rows.push_back({c, w, text});
             }
             return rows;
         }()) {
        const std::string& which = row[0];
        Actor* actor = which.rfind("grab", 0) == 0 ? crate : plain;
        if (which.find("message") != std::string::npos)
            SharedData::actors().set_string_var(actor->uid(), "message", "Read me");
        slot[0].target = which.rfind("grab", 0) == 0 ? 0 : actor->uid();
        slot[0].grab = which.rfind("grab", 0) == 0 ? actor->uid() : 0;
        mission->update_prompts(0.0625f);
        const Mission::InteractionPrompt* p = prompt_of(which.rfind("grab", 0) == 0 ? "grab" : "plain");
        ASSERT_NE(p, nullptr) << which;
        EXPECT_STREQ(p->text.text(), row[2].c_str()) << which;
        EXPECT_NEAR(p->height, 0.06f * h, 1e-4f) << which;
        EXPECT_NEAR(p->width, std::stod(row[1]) * h, 1e-3f) << which;
    }
    // The anchor is the actor's screen point, raised by its "offset".
    const Mission::InteractionPrompt* p = prompt_of("grab");
    ASSERT_NE(p, nullptr);
    Vector2 at;
    mission->camera().world_to_screen(2.0f, 1.0f, 0.0f, at);
    EXPECT_NEAR(p->x, at.x, 1e-3f);
    EXPECT_NEAR(p->y, at.y, 1e-3f);
    SharedData::actors().set_number_var(crate->uid(), "offset", 1.5f);
    mission->update_prompts(0.0625f);
    p = prompt_of("grab");
    ASSERT_NE(p, nullptr);
    mission->camera().world_to_screen(2.0f, 2.5f, 0.0f, at);
    EXPECT_NEAR(p->y, at.y, 1e-3f);
}

// The script of frames from mission_draw_ref.py: appearing, showing and fading, a target that returns while its
// prompt fades, dropped targets, the two-player flicker and an actor that goes.
TEST_F(MissionPromptTest, PromptsRunTheModelsScriptOfFrames) {
    play();
    mission->join(1);
    ASSERT_NE(mission->player_actor(1), nullptr);
    mission->set_character_controller(0, &slot[0]);
    mission->set_character_controller(1, &slot[1]);
    Actor* busy = spawn("D", 4.0f);
    Actor* pickup = spawn("E", 5.0f);
    ASSERT_TRUE(spawn("A", 0.0f) && spawn("B", 1.0f) && spawn("C", 2.0f) && busy && pickup);
    SharedData::actors().set_boolean_var(busy->uid(), "in_progress", true);
    pickup->set_tag(Actor::tag_mask("Pickup"));
    Actor::find_by_uid(actors["C"])->set_tag(Actor::tag_mask("Grabbable"));

    std::istringstream in(test::script_sections(TARVOS_MISSION_DRAW_REF).at("prompt-run"));
    u32 frame = 0;
    for (std::string line; std::getline(in, line); ++frame) {
        std::istringstream f(line);
        std::string q[2], t[2], g[2], kill, bar;
        f >> q[0] >> t[0] >> g[0] >> q[1] >> t[1] >> g[1] >> kill >> bar;
        std::string want;
        std::getline(f >> std::ws, want);
        if (kill != "-") {
            Actor::kill(Actor::find_by_uid(actors[kill]));
            game3d::ActorList::update_list();
        }
        for (u32 s = 0; s < 2; ++s) {
            slot[s].holding = g[s] == "!";
            slot[s].target = t[s] == "-" ? 0 : t[s] == "!" ? actors[frame % 2 ? "E" : "D"] : actors[t[s]];
            slot[s].grab = g[s] == "-" ? 0 : g[s] == "!" ? actors["C"] : actors[g[s]];
            slot[s].set_active(q[s] == "1");
        }
        mission->update_prompts(0.0625f);
        std::string got;
        for (const Mission::InteractionPrompt& p : mission->prompts()) {
            char item[48];
            snprintf(item, sizeof(item), "%s%s:%u:%.4f", got.empty() ? "" : " ", name_of(p.actor).c_str(), p.state,
                     p.time);
            got += item;
        }
        EXPECT_EQ(got, want) << "frame " << frame << ": " << line;
    }
    EXPECT_EQ(frame, 41u);
}

// Forest Path's signpost: spawned by the start with its "message", its prompt reads it, 1.6 units up.
TEST_F(MissionPromptTest, ForestPathsSignpostCarriesItsMessageIntoThePrompt) {
    std::istringstream in(test::script_sections(TARVOS_MISSION_DRAW_REF).at("signpost"));
    f32 x = 0, y = 0, z = 0, offset = 0;
    double width = 0;
    std::string text;
    in >> x >> y >> z >> offset >> width;
    std::getline(in >> std::ws, text);
    play();
    Actor* sign = nullptr;
    for (Actor* a : game3d::ActorList::live())
        if (!sign && a && std::strcmp(a->subclass_name().text(), "Signpost") == 0)
            sign = a;
    ASSERT_NE(sign, nullptr);
    EXPECT_NEAR(sign->world_position().x, x, 1e-3f);
    EXPECT_NEAR(sign->world_position().z, z, 1e-3f);
    mission->set_character_controller(0, &slot[0]);
    slot[0].set_active(true);
    slot[0].target = sign->uid();
    actors["sign"] = sign->uid();
    mission->update_prompts(0.0625f);
    const Mission::InteractionPrompt* p = prompt_of("sign");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->text.text(), text);
    EXPECT_NEAR(p->width, width * window_height(), 1e-3f);
    Vector2 at;
    const Vector3 base = sign->world_position();
    mission->camera().world_to_screen(base.x, base.y + offset, base.z, at);
    EXPECT_NEAR(p->y, at.y, 1e-3f);
}

// What one mission frame recorded: the device's scenes ("B" begin, "C" clear, "d" one or more draws, "E" end, "P"
// present) and the 2D batches of the frame by their sort keys.
struct RecordedFrame {
    std::string scenes;
    u32 clear_colour = 0;
    std::vector<u32> batches;
    bool has(u32 layer, u8 slot) const {
        for (u32 key : batches)
            if (255u - (key >> 24) == layer && (key & 0xFFu) == slot)
                return true;
        return false;
    }
    bool has_layer(u32 layer) const {
        for (u32 key : batches)
            if (255u - (key >> 24) == layer)
                return true;
        return false;
    }
};

RecordedFrame record_frame(Mission& mission) {
    RecordedFrame out;
    d3d9::NullBackend* null = d3d9::NullBackend::of(VideoSystem::Instance()->render()->d3d_device());
    if (!null) {
        ADD_FAILURE() << "no null backend";
        return out;
    }
    null->clear_calls();
    Render2D::Instance()->clear();
    mission.draw();
    for (u32 i = 0; i < null->call_count(); ++i) {
        const std::string text = null->call_text(i);
        const auto starts = [&text](const char* name) { return text.rfind(name, 0) == 0; };
        char token = 0;
        if (starts("BeginScene"))
            token = 'B';
        else if (starts("Clear(")) {
            token = 'C';
            out.clear_colour = u32(null->call(i).args[3].value);
        } else if (starts("Draw"))
            token = 'd';
        else if (starts("EndScene"))
            token = 'E';
        else if (starts("Present"))
            token = 'P';
        if (token && !(token == 'd' && !out.scenes.empty() && out.scenes.back() == 'd'))
            out.scenes += token;
    }
    Render2D* r = Render2D::Instance();
    for (u32 i = 0; i < r->draw_list_count(); ++i)
        out.batches.push_back(r->draw_list_entry(i)->hash());
    return out;
}

// The frame's order over a table of settings, on the null device with Forest Path loaded and a prompt over an actor:
// the world scene (with its draws only under draw_visual), the post effect's scene, the 2D scene, the present; in the
// 2D pass the treasure panel and the minimap only under draw_hud and without a comics dialog, the prompts and the
// cursor unless the pause menu or a dialog shows.
TEST_F(MissionPromptTest, AFramesScenesAndTwoDimensionalPartsFollowTheSettings) {
    play();
    mission->set_character_controller(0, &slot[0]);
    slot[0].set_active(true);
    Actor* a = spawn("A", -10.0f);
    ASSERT_NE(a, nullptr);
    slot[0].target = a->uid();
    mission->update_prompts(0.3f);
    ASSERT_EQ(mission->prompts().count(), 1u);
    TextureImage bg, pointer;
    bg.construct("ui.bg_black");
    pointer.construct("ui.cursor-default");
    ASSERT_TRUE(bg.frame_count() && pointer.frame_count());
    Render2D* r = Render2D::Instance();
    const u8 bg_slot = r->texture_slot(bg.frame(0).texture), pointer_slot = r->texture_slot(pointer.frame(0).texture);
    ASSERT_TRUE(app._settings.posteffect.enabled);

    struct Case {
        const char* name;
        bool visual, hud, comics, pause;
        const char* scenes;
        bool panel, minimap, prompt, cursor;
    };
    const Case cases[] = {
        {"all on", true, true, false, false, "BCdEBEBdEP", true, true, true, true},
        {"draw_visual off", false, true, false, false, "BCEBEBdEP", true, true, true, true},
        {"draw_hud off", true, false, false, false, "BCdEBEBdEP", false, false, true, true},
        {"pause menu", true, true, false, true, "BCdEBEBdEP", true, true, false, false},
        {"comics dialog", true, true, true, false, "BCdEBEBdEP", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app._settings.draw_visual = c.visual;
        app._settings.draw_hud = c.hud;
        if (c.comics) {
            app._comics.load_config();
            app._comics.load_dialogs();
            ASSERT_TRUE(app._comics.show_dialog("forest-intro"));
            ASSERT_TRUE(app._comics.is_active());
        }
        if (c.pause)
            mission->set_pause_menu(true);
        const RecordedFrame f = record_frame(*mission);
        EXPECT_EQ(f.scenes, c.scenes);
        EXPECT_EQ(f.clear_colour, 0xFF8C99E5u);
        EXPECT_EQ(f.has(12, bg_slot), c.panel) << "the treasure panel's background";
        EXPECT_EQ(f.has_layer(5) && f.has_layer(4), c.minimap) << "the minimap's frame and marker";
        EXPECT_EQ(f.has(11, bg_slot), c.prompt) << "the prompt's background";
        EXPECT_EQ(f.has(0, pointer_slot), c.cursor) << "the cursor";
        if (c.pause)
            mission->set_pause_menu(false);
    }
    app._settings.draw_visual = app._settings.draw_hud = 1;
    // The dialog's emotion sounds go before the harness's audio device.
    std::destroy_at(&app._comics);
    std::construct_at(&app._comics);
}

// The treasure panel on Forest Path: a level whose world boolean "BossLevel" is true shows none; a treasure collected
// while the HUD is off gets no flight and lights at once (collected, no flight, no pulse) when the HUD returns.
TEST_F(MissionPromptTest, ABossLevelShowsNoPanelAndATreasureTakenWithoutTheHudLightsAtOnce) {
    play();
    TextureImage bg;
    bg.construct("ui.bg_black");
    ASSERT_EQ(bg.frame_count(), 1u);
    const u8 bg_slot = Render2D::Instance()->texture_slot(bg.frame(0).texture);
    EXPECT_TRUE(record_frame(*mission).has(12, bg_slot));
    Array<Mission::TreasureRecord>& treasures = mission->treasure_list();
    ASSERT_GT(treasures.count(), 0u);
    EXPECT_TRUE(treasures[0].flags & Mission::TreasureRecord::flagUiRectValid) << "the first frame placed the cells";

    app._settings.draw_hud = 0;
    treasures[0].flags |= Mission::TreasureRecord::flagCollected;
    mission->start_treasure_flight(0);
    EXPECT_EQ(treasures[0].flight_slot, -1);
    for (u32 i = 0; i < Mission::TreasureFlightCount; ++i)
        EXPECT_FALSE(mission->treasure_flight(i).flags & Mission::TreasureFlight::flagFlying) << i;
    app._settings.draw_hud = 1;
    mission->update_treasure_flights(0.0625f);
    EXPECT_EQ(treasures[0].flight_slot, -1);
    EXPECT_FALSE(treasures[0].flags & Mission::TreasureRecord::flagPulsing);
    // With the HUD the next one flies.
    treasures[1].flags |= Mission::TreasureRecord::flagCollected;
    mission->start_treasure_flight(1);
    EXPECT_EQ(treasures[1].flight_slot, 0);

    game3d::World::set_boolean_var("BossLevel", true);
    EXPECT_FALSE(record_frame(*mission).has(12, bg_slot));
    game3d::World::set_boolean_var("BossLevel", false);
}

TEST_F(MissionTest, TheStagesCharacterControllerWalksTheHeroUnderTheKeys) {
    // The hero's actions, as the application's start loads them.
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    ktw1::PlayerController* controller = mission->player_controller(0);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->is_active());
    EXPECT_EQ(controller->actor(), hero);
    EXPECT_NE(dynamic_cast<ktw1::CharPlayerController*>(controller), nullptr);
    EXPECT_NE(mission->player_controller(1), nullptr) << "one for each player";

    // W through SDL and the window messages, as the game's main window receives it.
    const auto key = [this](bool pressed) { sdl_key(SDL_SCANCODE_W, pressed); };
    const Vector3 from = hero->world_position();
    key(true);
    frames(60);
    const game3d::Character* character = game3d::Character::find_live(hero->uid());
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(character->primary_action_active("walk"));
    const Vector3 d = hero->world_position() - from;
    EXPECT_GT(std::hypot(d.x, d.z), 0.5f) << "a second of walking";
    key(false);
    frames(30);
    EXPECT_TRUE(character->primary_action_active("idle")) << "standing again";
}
// ---- the debug dashboard ----

namespace {

std::map<std::string, std::string> script_sections_with(const char* script, const std::string& args) {
    std::map<std::string, std::string> out;
    FILE* pipe = popen((std::string("/usr/bin/python3 '") + script + "' " + args).c_str(), "r");
    EXPECT_NE(pipe, nullptr) << script;
    if (!pipe)
        return out;
    std::string text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        text.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << script;
    std::istringstream in(text);
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.rfind("@@ ", 0) == 0)
            name = line.substr(3);
        else
            out[name] += line + "\n";
    }
    return out;
}

std::vector<std::string> section_lines(const std::map<std::string, std::string>& sections, const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(sections.count(name) ? sections.at(name) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

const std::map<std::string, std::string>& dashboard_reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_DASHBOARD_REF);
    return sections;
}

// The mission on the dashboard fixture's level (dashboard/: twelve start markers and a checkpoint on a ground square
// inside a plateau), its commands sent as the dashboard sends them.
class MissionDashboardTest : public MissionTest {
protected:
    void TearDown() override {
        // The comics' pooled sounds go before the harness's audio device.
        if (app.current_stage() == mission)
            app.switch_to(Kitewing01App::StageMissionFinished);
        std::destroy_at(&app._comics);
        std::construct_at(&app._comics);
        TimeLine::Instance()->freeze(false);
        MissionTest::TearDown();
    }
    void load_fixture_level() {
        const auto read_text = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        };
        const std::string dir = std::string(TARVOS_DASHBOARD_LEVEL_DIR) + "/";
        std::vector<u8> markers, ground;
        std::string error;
        const std::string marker_text = read_text(dir + "markers.tc");
        ASSERT_TRUE(tp25::marker_set_payload(std::vector<u8>(marker_text.begin(), marker_text.end()), markers, error))
            << error;
        ASSERT_TRUE(tp25::clipmesh2_payload("ClipMesh2 { mesh = \"ground.obj\" material { name = \"ground\" } }",
                                            read_text(dir + "ground.obj"), ground, error))
            << error;
        tp25::Package package;
        package.add(l3d::MarkerSet::ClassName, "dashboard/markers", tp25::MarkerSetVersion, markers);
        package.add("ClipMesh2", "dashboard/ground", 1, ground);
        ASSERT_TRUE(load_package("dashboard-level", package));
        app._adventure_level.assign(file("level-Dashboard.tc", read_text(dir + "level-Dashboard.tc")).c_str());
    }
    void command(const char* key) { mission->on__debug_command(mission->dashboard().id(), StringUtil::hash(key)); }
    void toggle(const char* key, bool on) {
        mission->dashboard().entry(StringUtil::hash(key))->set_toggle(on);
        mission->on__debug_toggle(mission->dashboard().id(), StringUtil::hash(key), on);
    }
    // Picks the item of the choice entry as the dashboard does, then reports it.
    void choose(const char* key, const char* item) {
        DbgDashboard::Entry* entry = mission->dashboard().entry(StringUtil::hash(key));
        ASSERT_EQ(entry->kind, i32(DbgDashboard::kindChoice)) << key;
        i32 index = -1;
        for (u32 i = 0; i < entry->items.count(); ++i)
            if (strcmp(entry->items[i].text(), item) == 0)
                index = i32(i);
        ASSERT_GE(index, 0) << key << " " << item;
        entry->value = index;
        mission->on__debug_choice(mission->dashboard().id(), StringUtil::hash(key));
    }
    // The same with the item of that text, written over the first item when the choice has none (the formations the
    // choices do not offer).
    void choose_text(const char* key, const char* text) {
        DbgDashboard::Entry* entry = mission->dashboard().entry(StringUtil::hash(key));
        bool offered = false;
        for (const FixedString<64>& item : entry->items)
            offered = offered || strcmp(item.text(), text) == 0;
        if (!offered && entry->items.count())
            entry->items[0].assign(text);
        choose(key, text);
    }
    // The task names of the actor's behaviour on the script side, sorted and joined by ",", or "none".
    std::string behaviour_tasks(u32 uid) {
        lua_State* L = ScriptEnv::Instance()->context();
        std::vector<std::string> names;
        lua_getglobal(L, "ScriptedBehaviour");
        lua_getfield(L, -1, "_ActorBhv");
        lua_rawgeti(L, -1, lua_Integer(uid));
        if (!lua_istable(L, -1)) {
            lua_pop(L, 3);
            return "none";
        }
        lua_getfield(L, -1, "_task");
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pop(L, 1);
            names.push_back(lua_tostring(L, -1));
        }
        lua_pop(L, 4);
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names)
            out += (out.empty() ? "" : ",") + name;
        return out;
    }
    f32 var(Actor* actor, const char* name) { return SharedData::actors().number_var(actor->uid(), name); }
    std::vector<Actor*> live(const char* subclass) {
        std::vector<Actor*> out;
        for (Actor* actor : game3d::ActorList::live())
            if (actor && strcmp(actor->subclass_name().text(), subclass) == 0)
                out.push_back(actor);
        return out;
    }
    // The actor's forward axis points at the place (in the horizontal plane, within a degree).
    void expect_facing(Actor* actor, const Vector3& place) {
        const Matrix4& xf = actor->world_xform();
        const Vector3 at = actor->world_position();
        const f32 fx = xf.m[2], fz = xf.m[10], tx = place.x - at.x, tz = place.z - at.z;
        const f32 cosine = (fx * tx + fz * tz) / std::sqrt((fx * fx + fz * fz) * (tx * tx + tz * tz));
        EXPECT_GT(cosine, 0.9998f) << actor->subclass_name().text();
    }
};

TEST_F(MissionDashboardTest, EntriesAfterInitializeAreTheModelsListGroupByGroup) {
    const DbgDashboard& d = mission->dashboard();
    const std::vector<std::string> lines = section_lines(dashboard_reference(), "entries");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(d.entry_count(), lines.size());
    for (u32 i = 0; i < lines.size() && i < d.entry_count(); ++i) {
        const std::vector<std::string> f = test::split_tabs(lines[i]);
        ASSERT_EQ(f.size(), 8u) << lines[i];
        const DbgDashboard::Entry& e = d.entry_at(i);
        std::string items;
        for (const FixedString<64>& item : e.items)
            items += (items.empty() ? "" : "|") + std::string(item.text());
        EXPECT_EQ(std::string(e.group.text()), f[0]) << lines[i];
        EXPECT_EQ(e.kind, std::stoi(f[1])) << lines[i];
        EXPECT_EQ(e.label.hash(), StringUtil::hash(f[2].c_str())) << lines[i];
        if (e.kind != DbgDashboard::kindSeparator) {
            EXPECT_EQ(std::string(e.text()), f[3]) << lines[i];
        }
        EXPECT_EQ(e.shortcut_key, std::stoi(f[4])) << lines[i];
        EXPECT_EQ(e.value, std::stoi(f[5])) << lines[i];
        EXPECT_EQ(items, f[6]) << lines[i];
        EXPECT_EQ(std::string(e.user.text()), f[7]) << lines[i];
    }
    // Arrow keys and Enter.
    EXPECT_EQ(d.key(DbgDashboard::keyUp1), 38);
    EXPECT_EQ(d.key(DbgDashboard::keyDown1), 40);
    EXPECT_EQ(d.key(DbgDashboard::keyActivate1), 13);
}

TEST_F(MissionDashboardTest, TheCommandTableActsOnTheHeroTheWorldAndTheProfile) {
    load_fixture_level();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    const u32 other = mission->dashboard().id() + 1;

    command("mega-life");
    EXPECT_FLOAT_EQ(var(hero, "max_hp"), 10000.0f);
    EXPECT_FLOAT_EQ(var(hero, "cur_hp"), 10000.0f);
    // Another dashboard's reports are ignored.
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 50.0f);
    mission->on__debug_command(other, StringUtil::hash("mega-life"));
    mission->on__debug_toggle(other, StringUtil::hash("mega-damage"), true);
    EXPECT_FLOAT_EQ(var(hero, "cur_hp"), 50.0f);
    EXPECT_FALSE(mission->mega_damage());
    toggle("mega-damage", true);
    EXPECT_TRUE(mission->mega_damage());
    toggle("mega-damage", false);

    command("player0-take-damage");
    EXPECT_FLOAT_EQ(var(hero, "cur_hp"), 40.0f);

    SharedData::world().set_number_var(game3d::World::VarOwner, "NeededBlueShardCount", 7.0f);
    command("all-shards");
    EXPECT_FLOAT_EQ(game3d::World::number_var("BlueShardCount"), 7.0f);

    const char* const levels[3][2] = {{"set-easy-diff", "dbg: 'easy' difficulty set\n"},
                                      {"set-normal-diff", "dbg: 'normal' difficulty set\n"},
                                      {"set-hard-diff", "dbg: 'hard' difficulty set\n"}};
    for (u32 i : {2u, 0u, 1u}) {
        log.clear();
        command(levels[i][0]);
        EXPECT_TRUE(logged_raw(levels[i][1])) << levels[i][0];
        EXPECT_EQ(app.current_profile()->cur_difficulty, i32(i));
    }

    // No enemy yet: the behaviour command only says so.
    log.clear();
    command("bhv-passive");
    EXPECT_TRUE(logged_raw("no actors tagged \"Enemy\" found, ignoring attack-in=-place behaviour seting\n"));

    // Test spawns at the target point (five units ahead of the hero without a character controller), facing it.
    mission->set_character_controller(0, nullptr);
    const Vector3 at = hero->world_position();
    choose("spawn-bhv", "passive");
    command("spawn-skeleton");
    std::vector<Actor*> skeletons = live("Skeleton");
    ASSERT_EQ(skeletons.size(), 1u);
    const Vector3 target = mission->target_point();
    EXPECT_NEAR(skeletons[0]->world_position().x, target.x, 1e-3f);
    EXPECT_NEAR(skeletons[0]->world_position().z, target.z, 1e-3f);
    EXPECT_NEAR(std::hypot(target.x - at.x, target.z - at.z), 5.0f, 1e-3f);
    expect_facing(skeletons[0], at);
    EXPECT_EQ(behaviour_tasks(skeletons[0]->uid()), "stand") << "the passive training behaviour";
    choose("spawn-bhv", "default");
    EXPECT_TRUE(mission->spawn_default_bhv());
    EXPECT_FALSE(mission->spawn_passive());
    EXPECT_EQ(mission->test_spawn_behaviour(), nullptr) << "the class's default";
    choose("spawn-bhv", "none");
    EXPECT_EQ(mission->test_spawn_behaviour(), Actor::NoBehaviour);

    command("spawn-coin");
    std::vector<Actor*> coins = live("CoinSilver");
    EXPECT_EQ(coins.size(), 1u);

    // Every character row of the training group spawns the kind it names.
    for (const auto& [key, subclass] :
         std::vector<std::pair<const char*, const char*>>{{"spawn-smallrabbit", "SmallRabbit"},
                                                          {"spawn-smallrabbit-armed", "SmallRabbit-Armed"},
                                                          {"spawn-smallrabbit-gunner", "SmallRabbit-Gunner"},
                                                          {"spawn-bigrabbit", "BigRabbit"},
                                                          {"spawn-bigrabbitfat", "BigRabbit-Fat"},
                                                          {"spawn-smallrat", "SmallRat"},
                                                          {"spawn-skeletonshooter", "Skeleton-Shooter"},
                                                          {"spawn-bat", "Bat"},
                                                          {"spawn-scarytree", "ScaryTree"},
                                                          {"spawn-wizard", "Wizard"}}) {
        command(key);
        EXPECT_EQ(live(subclass).size(), 1u) << key;
    }

    // With an enemy the training behaviours replace its behaviour.
    log.clear();
    command("bhv-attackinplace");
    EXPECT_FALSE(logged_raw("no actors tagged"));
    EXPECT_EQ(behaviour_tasks(skeletons[0]->uid()), "attack");

    // The look-at test: a tracker on the enemy's spine with the chosen axis, limited to 45 degrees; then removed.
    game3d::Character* enemy = game3d::Character::find_live(skeletons[0]->uid());
    ASSERT_NE(enemy, nullptr);
    choose("lookat-axis", "Y");
    log.clear();
    command("lookat-add");
    EXPECT_TRUE(logged_raw("{" + std::to_string(skeletons[0]->uid()) + "} look-at added\n"));
    EXPECT_TRUE(mission->lookat_test());
    ASSERT_GE(enemy->tracker(0).index, 0);
    EXPECT_NE(enemy->tracker(0).flags & game3d::Character::TrackerSlot::flagLimited, 0u);
    frames(2);
    command("lookat-clear");
    EXPECT_FALSE(mission->lookat_test());
    EXPECT_EQ(enemy->tracker(0).index, -1);

    // Three notices, numbered from where the process's count stands, each with its second line.
    const u32 banners = ktw1::Notification::banner_count();
    for (u32 i = 0; i < 3; ++i)
        command("show-notice");
    ASSERT_EQ(ktw1::Notification::banner_count(), banners + 3);
    const auto narrow = [](const char16_t* text) {
        std::string out;
        for (; text && *text; ++text)
            out += char(*text);
        return out;
    };
    unsigned first = 0;
    ASSERT_EQ(sscanf(narrow(ktw1::Notification::banner(banners)->text.text()).c_str(), "notice %u", &first), 1);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(narrow(ktw1::Notification::banner(banners + i)->text.text()),
                  "notice " + std::to_string(first + i) + "\nsecond line");

    // The hero wins: the level ends by its own rule into the finished stage.
    command("player0-win");
    EXPECT_TRUE(game3d::World::boolean_var("MissionComplete"));
    frames(140);
    EXPECT_EQ(app.current_stage(), &finished);
}

// Each kind of spawning row places what it names by its rule: a pawn or character 5 units ahead of the hero and a
// sub-group's "class.subclass" at the target point, each facing the hero. The content has a prototype of every name
// the rows give (the mirror, the totem, the panda; the coins, the bronze crown, the forest's and the ruins' pawns and
// the butterfly), so each appears; a name without one would be refused by the factory with a logged error.
TEST_F(MissionDashboardTest, EverySpawningRowKindPlacesWhatItNamesFacingTheHero) {
    load_fixture_level();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    mission->set_character_controller(0, nullptr);
    const Vector3 at = hero->world_position();
    const Matrix4& xf = hero->world_xform();
    const f32 fl = std::hypot(xf.m[2], xf.m[10]);
    const Vector3 ahead(at.x + 5.0f * xf.m[2] / fl, at.y, at.z + 5.0f * xf.m[10] / fl);
    const Vector3 target = mission->target_point();
    // The one new actor of the subclass, or null with the factory's error.
    const auto spawned = [&](const char* subclass, auto&& run) -> Actor* {
        const std::vector<Actor*> before = live(subclass);
        log.clear();
        run();
        std::vector<Actor*> after = live(subclass);
        for (Actor* a : before)
            after.erase(std::remove(after.begin(), after.end(), a), after.end());
        EXPECT_LE(after.size(), 1u) << subclass;
        if (after.empty()) {
            const std::string refusal = std::string("unknown sub-class \"") + subclass + "\"";
            bool said = false;
            for (const std::string& line : log.lines())
                said = said || (line.rfind("error|", 0) == 0 && line.find(refusal) != std::string::npos);
            EXPECT_TRUE(said) << subclass << ": refused without a word";
        }
        return after.empty() ? nullptr : after[0];
    };
    struct InFront {
        const char* key;
        const char* subclass;
    };
    for (const InFront& row : {InFront{"spawn-panda", "Panda"}, InFront{"spawn-magicmirror", "MagicMirror1"},
                               InFront{"spawn-totem", "Totem1"}}) {
        Actor* actor = spawned(row.subclass, [&] { command(row.key); });
        EXPECT_NE(actor, nullptr) << row.subclass;
        if (!actor)
            continue;
        EXPECT_NEAR(actor->world_position().x, ahead.x, 1e-3f) << row.key;
        EXPECT_NEAR(actor->world_position().z, ahead.z, 1e-3f) << row.key;
        expect_facing(actor, at);
    }
    const std::vector<std::string> existing = {"CoinSilver",
                                               "CoinGold",
                                               "Treasure-CrownBronze",
                                               "Forest'DestructibleStump1",
                                               "Forest'DestructibleStump2",
                                               "Forest'GrabbableLog1",
                                               "Forest'GrabbableStone1",
                                               "Ruins'GrabbableStone1",
                                               "Ruins'GrabbableLog1",
                                               "Ruins'Brick1",
                                               "Ruins'Vase1",
                                               "ButterflyA"};
    std::vector<std::string> seen;
    const DbgDashboard& d = mission->dashboard();
    for (u32 i = 0; i < d.entry_count(); ++i) {
        const DbgDashboard::Entry& e = d.entry_at(i);
        if (e.kind != DbgDashboard::kindCommand || std::string(e.user.text()) != Mission::EventSpawnActor)
            continue;
        const std::string caption = e.text();
        const size_t dot = caption.find('.');
        ASSERT_NE(dot, std::string::npos) << caption;
        const std::string subclass = caption.substr(dot + 1);
        const u32 key = e.label.hash();
        Actor* actor = spawned(subclass.c_str(), [&] { mission->on__debug_command(d.id(), key); });
        if (std::find(existing.begin(), existing.end(), subclass) != existing.end()) {
            EXPECT_NE(actor, nullptr) << caption;
            seen.push_back(subclass);
        }
        if (!actor)
            continue;
        EXPECT_EQ(std::string(actor->actor_class_name().text()), caption.substr(0, dot)) << caption;
        EXPECT_NEAR(actor->world_position().x, target.x, 1e-3f) << caption;
        EXPECT_NEAR(actor->world_position().z, target.z, 1e-3f) << caption;
        expect_facing(actor, at);
    }
    EXPECT_EQ(seen.size(), existing.size()) << "every sub-group row of the content's prototypes";
}

// The frame's debug views on the null device. With draw_debug the game's markers (mode 2) put the fixture's
// checkpoint at (4, 0, 4) into the world's line batch as a wire box of half size 1 in 7FFFFFFF, and the audio
// world's view the stage's idle 3D sounds as range spheres in FF00007F; without it neither is drawn, the markers'
// visual pass (mode 1) drawing nothing.
TEST_F(MissionDashboardTest, TheDebugViewDrawsTheCheckpointBoxAndTheSoundsOnlyWithDrawDebug) {
    load_fixture_level();
    play();
    RenderDX9* render = VideoSystem::Instance()->render();
    ASSERT_NE(render, nullptr);
    // Fresh buffers: nothing of an earlier frame is left in them.
    DbgDraw::uninitialize();
    DbgDraw::initialize(render);
    struct PC {
        f32 x, y, z;
        u32 colour;
    };
    // The world line vertices of the colour in the frame just drawn (the batch's other buffer after its render).
    const auto drawn = [&](u32 colour) {
        std::vector<Vector3> out;
        const DbgDraw::BatchView b = DbgDraw::batch_view(DbgDraw::batchLine3D);
        VertexBufferDX9* buffer = b.buffers[b.current ^ 1u];
        u32 size = 0;
        const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
        for (u32 at = 0; bytes && at + sizeof(PC) <= size; at += sizeof(PC)) {
            PC v;
            memcpy(&v, bytes + at, sizeof(PC));
            if (v.colour == colour)
                out.push_back(Vector3(v.x, v.y, v.z));
        }
        return out;
    };
    app._settings.draw_visual = 1;
    app._settings.draw_debug = 0;
    mission->draw();
    EXPECT_TRUE(drawn(0x7FFFFFFFu).empty()) << "no markers in the visual pass";
    EXPECT_TRUE(drawn(Sound3D::ColourRangeIdle).empty());

    // The physics world's view comes first and overflows the batch's first buffers: the frames after their growth
    // hold everything.
    app._settings.draw_debug = 1;
    for (u32 i = 0; i < 12 && (i < 2 || DbgDraw::batch_view(DbgDraw::batchLine3D).growth_pending); ++i)
        mission->draw();
    ASSERT_FALSE(DbgDraw::batch_view(DbgDraw::batchLine3D).growth_pending);
    mission->draw();
    const std::vector<Vector3> box = drawn(0x7FFFFFFFu);
    u32 corners = 0;
    bool seen[8] = {};
    for (const Vector3& v : box) {
        const int ix = std::fabs(v.x - 3.0f) < 1e-4f ? 0 : std::fabs(v.x - 5.0f) < 1e-4f ? 1 : -1;
        const int iy = std::fabs(v.y + 1.0f) < 1e-4f ? 0 : std::fabs(v.y - 1.0f) < 1e-4f ? 1 : -1;
        const int iz = std::fabs(v.z - 3.0f) < 1e-4f ? 0 : std::fabs(v.z - 5.0f) < 1e-4f ? 1 : -1;
        if (ix < 0 || iy < 0 || iz < 0)
            continue;
        ++corners;
        seen[ix * 4 + iy * 2 + iz] = true;
    }
    EXPECT_EQ(corners, 24u) << "twelve edges of the checkpoint's box";
    EXPECT_EQ(std::count(seen, seen + 8, true), 8);
    EXPECT_FALSE(drawn(Sound3D::ColourRangeIdle).empty()) << "the 3D sounds' ranges";
    app._settings.draw_debug = 0;
}

// The frame makes the level's first visual scene current: Forest Path's scene "level" gives the world its ambient
// (0.35, 0.35, 0.4) (data/level/level.tc) in place of the frame's own 0.25.
// The particles face the camera of the stage's last draw; a mission left or destroyed takes its camera from them, so
// that no later simulation reads a camera that has gone.
TEST_F(MissionTest, TheParticlesForgetTheCameraOfAMissionLeftOrDestroyed) {
    play();
    mission->draw();
    ASSERT_EQ(ps_Render::camera(), &mission->camera());
    app.switch_to(Kitewing01App::StageMainMenu);
    EXPECT_NE(ps_Render::camera(), &mission->camera());
    {
        Mission destroyed;
        ps_Render::set_camera(&destroyed.camera());
    }
    EXPECT_EQ(ps_Render::camera(), nullptr);
}

TEST_F(MissionTest, TheFrameSelectsTheLevelsFirstScene) {
    play();
    mission->draw();
    const f32* ambient = VisualWorld3D::Instance()->ambient();
    EXPECT_NEAR(ambient[0], 0.35f, 1e-5f);
    EXPECT_NEAR(ambient[1], 0.35f, 1e-5f);
    EXPECT_NEAR(ambient[2], 0.4f, 1e-5f);
}

// The frame turns and colours the sun of the world it draws, which need not be the process's first light: here the
// visual world has been made anew, as a later world of the process is, and no light that is gone is addressed.
TEST_F(MissionTest, TheFrameSetsTheSunOfItsOwnWorld) {
    VisualWorld3D* world = VisualWorld3D::Instance();
    const u32 first_sun = world->sun_light_id();
    ASSERT_TRUE(world->uninitialize());
    ASSERT_TRUE(world->initialize(nullptr));
    ASSERT_NE(world->sun_light_id(), first_sun);
    play();
    log.clear();
    mission->draw();
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("invalid light ID"), std::string::npos) << line;
    EXPECT_NE(world->sun_light(), nullptr);
}

TEST_F(MissionDashboardTest, TheHeroDiesFromTheDieCommandAndRespawnsAtTheNearestCheckpoint) {
    load_fixture_level();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    SharedData::actors().set_number_var(hero->uid(), "max_hp", 100.0f);
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 100.0f);
    command("player0-resp-cp");
    EXPECT_TRUE(mission->fading_out());
    EXPECT_TRUE(mission->respawning());
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    // The checkpoint at (4, 0, 4), lifted onto the ground by the hero's radius and 0.04.
    BoundingSphere sphere;
    hero->center(sphere);
    EXPECT_NEAR(mission->respawn_xform().m[3], 4.0f, 1e-4f);
    EXPECT_NEAR(mission->respawn_xform().m[7], 0.04f + sphere.radius, 1e-3f);
    EXPECT_NEAR(mission->respawn_xform().m[11], 4.0f, 1e-4f);
    hero->clear_tag(Actor::tag_mask("NonAttackable"));

    // The damage rule's death of a hero: it falls down, kept at one hit point and out of reach.
    log.clear();
    command("player0-die");
    EXPECT_FLOAT_EQ(var(hero, "cur_hp"), 1.0f);
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    EXPECT_TRUE(logged_raw("player death by"));
}

TEST_F(MissionDashboardTest, TheTwelfthStartMarkersEntryTeleportsThereAndTheLastThreeShareTheKeyZero) {
    load_fixture_level();
    play();
    const std::vector<std::string> lines = section_lines(dashboard_reference(), "start");
    ASSERT_EQ(lines.size(), 12u);
    ASSERT_EQ(game->start_markers().count(), 12u);
    for (u32 i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> f = test::split_tabs(lines[i]);
        const DbgDashboard::Entry* entry =
            mission->dashboard().find_entry(("start-" + std::string(i < 10 ? "0" : "") + std::to_string(i)).c_str());
        ASSERT_EQ(entry->kind, i32(DbgDashboard::kindCommand)) << lines[i];
        EXPECT_EQ(std::string(entry->text()), f[1]);
        EXPECT_EQ(entry->shortcut_key, std::stoi(f[2]));
        EXPECT_STREQ(entry->group.text(), "start");
    }
    mission->dashboard().set_active(true);
    command("start-11");
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    const Vector3& twelfth = game->start_markers()[11]->position;
    EXPECT_NEAR(hero->world_position().x, twelfth.x, 1e-4f);
    EXPECT_NEAR(hero->world_position().z, twelfth.z, 1e-4f);
    EXPECT_FALSE(mission->dashboard().is_active());
    // A number beyond the markers does nothing.
    DbgDashboard::Entry* first = mission->dashboard().find_entry("start-00");
    first->set_text("13 beyond");
    command("start-00");
    EXPECT_NEAR(hero->world_position().x, twelfth.x, 1e-4f);
}

TEST_F(MissionDashboardTest, MassSpawnRingsFollowTheModelAndGiveUpAfterTenEmptyRings) {
    for (const std::string& line : section_lines(dashboard_reference(), "steps")) {
        const std::vector<std::string> f = test::split_tabs(line);
        ASSERT_EQ(f.size(), 4u) << line;
        f32 a0 = 0.0f, a1 = 0.0f;
        Mission::mass_spawn_arc(f[0].c_str(), a0, a1);
        const f32 step = Mission::mass_spawn_step(3.0f);
        u32 n = 0;
        for (f32 theta = a0; theta < a1; theta += step)
            ++n;
        EXPECT_EQ(n, u32(std::stoul(f[1]))) << line;
        EXPECT_NEAR(step, std::stof(f[2]), 1e-5f);
        EXPECT_NEAR(Mission::mass_spawn_step(6.5f), std::stof(f[3]), 1e-5f);
    }
    EXPECT_FLOAT_EQ(Mission::mass_spawn_step(1.0f), 3.141592f) << "two points cannot be that far apart";
    EXPECT_FLOAT_EQ(Mission::mass_spawn_step(0.0f), 3.141592f);

    load_fixture_level();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    ASSERT_LT(std::fabs(hero->world_position().y), 1.0f) << "the ground square is in the hero's band";
    char y[32];
    snprintf(y, sizeof(y), "massspawn %.6f", hero->world_position().y);
    const std::map<std::string, std::string> cases = script_sections_with(TARVOS_DASHBOARD_REF, y);
    ASSERT_EQ(cases.size(), 5u);
    for (const auto& [name, text] : cases) {
        char formation[32] = {};
        f32 distance = 0.0f;
        u32 count = 0;
        ASSERT_EQ(sscanf(name.c_str(), "case %31s %f %u", formation, &distance, &count), 3) << name;
        char text_distance[16];
        snprintf(text_distance, sizeof(text_distance), "%g", distance);
        choose_text("massspawn-formation", formation);
        choose_text("massspawn-count", std::to_string(count).c_str());
        choose_text("massspawn-distance", text_distance);
        ASSERT_STREQ(mission->massspawn_formation(), formation);
        ASSERT_EQ(mission->massspawn_count(), count);
        ASSERT_FLOAT_EQ(mission->massspawn_distance(), distance);

        const u32 before = game3d::ActorList::live().count();
        const u32 made = mission->mass_spawn("Skeleton");
        std::vector<std::string> expected = section_lines(cases, name);
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ("n " + std::to_string(made), expected[0]) << name;
        expected.erase(expected.begin());
        const Array<Actor*>& all = game3d::ActorList::live();
        ASSERT_EQ(all.count(), before + made) << name;
        for (u32 i = 0; i < made && i < expected.size(); ++i) {
            f32 x, y, z;
            ASSERT_EQ(sscanf(expected[i].c_str(), "%f %f %f", &x, &y, &z), 3);
            Actor* enemy = all[before + i];
            EXPECT_STREQ(enemy->subclass_name().text(), "Skeleton");
            EXPECT_NEAR(enemy->world_position().x, x, 1e-3f) << name << " #" << i;
            EXPECT_NEAR(enemy->world_position().y, y, 1e-3f) << name << " #" << i;
            EXPECT_NEAR(enemy->world_position().z, z, 1e-3f) << name << " #" << i;
            expect_facing(enemy, hero->world_position());
            EXPECT_FALSE(game3d::ScriptedBehaviour::exists(enemy->uid())) << "no behaviour without the toggle";
        }
        bool gave_up = false;
        for (const std::string& l : log.lines())
            gave_up =
                gave_up || l.find("mass spawn: no place in 10 rings, " + std::to_string(made)) != std::string::npos;
        EXPECT_EQ(gave_up, made < count) << name;
        log.clear();
        for (u32 i = 0; i < made; ++i)
            Actor::kill(all[before]);
        game3d::ActorList::update_list();
    }
}

TEST_F(MissionDashboardTest, ADialogFreezesTimeAndLocksControlsUnlessDialogsAreSuppressed) {
    load_fixture_level();
    play();
    app._comics.load_config();
    app._comics.load_dialogs();
    mission->dashboard().set_active(true);
    app._settings.dont_show_dialogs = 1;
    const bool locked = ktw1::CharPlayerController::controls_locked();
    log.clear();
    mission->activate_dialog("forest-intro");
    EXPECT_TRUE(logged_raw("activate_dialog supressed\n"));
    EXPECT_TRUE(mission->dashboard().is_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    EXPECT_EQ(ktw1::CharPlayerController::controls_locked(), locked);

    app._settings.dont_show_dialogs = 0;
    // A dialog the comics do not know changes nothing.
    mission->activate_dialog("no-such-dialog");
    EXPECT_TRUE(mission->dashboard().is_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());

    mission->activate_dialog("forest-intro");
    EXPECT_TRUE(app._comics.is_active());
    EXPECT_FALSE(mission->dashboard().is_active());
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked());
    // The dialog's end gives the time, the controls and the dashboard back.
    mission->on_dialog_finished();
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    EXPECT_FALSE(ktw1::CharPlayerController::controls_locked());
    EXPECT_TRUE(mission->dashboard().is_active());

    // The dashboard's test dialogs are the program's own (config/dialog-test.tc): its group's commands and
    // "show-dialog" open them after loading the comics afresh.
    for (const char* key : {"Test-a", "Test-b", "Test-c", "show-dialog"}) {
        log.clear();
        command(key);
        EXPECT_FALSE(logged_raw("not found")) << key;
        EXPECT_TRUE(app._comics.is_active()) << key;
        EXPECT_TRUE(TimeLine::Instance()->is_frozen()) << key;
        mission->on_dialog_finished();
    }
    ASSERT_NE(app._comics.find_dialog("Ep01'Forest01.test"), nullptr);
    mission->dashboard().set_active(false);
}

// The dashboard's episode dialogs ("Ep01-<level>.dN"): those of the forest's levels that exist (the levels of
// levelgroup-1000.tc, Forest01 its first) open their dialog; those of the levels that do not, the forest's fifth and
// sixth and every one of the ruins, are refused by the comics with their logged reason, the dashboard staying open
// and the time running.
TEST_F(MissionDashboardTest, EpisodeDialogRowsOpenTheLevelsThatExistAndTheOthersAreRefused) {
    load_fixture_level();
    play();
    std::ifstream in("levelgroup-1000.tc");
    std::stringstream group;
    group << in.rdbuf();
    const std::string source = group.str();
    u32 levels = 0;
    for (size_t at = source.find("config = \"level-"); at != std::string::npos;
         at = source.find("config = \"level-", at + 1))
        ++levels;
    ASSERT_EQ(levels, 4u) << "the forest's level group";
    const DbgDashboard& d = mission->dashboard();
    u32 opened = 0, refused = 0;
    for (u32 i = 0; i < d.entry_count(); ++i) {
        const DbgDashboard::Entry& e = d.entry_at(i);
        const std::string caption = e.text();
        if (e.kind != DbgDashboard::kindCommand || std::string(e.user.text()) != Mission::EventShowDialog ||
            caption.rfind("Ep01-", 0) != 0)
            continue;
        unsigned number = 0;
        const bool forest = sscanf(caption.c_str(), "Ep01-Forest%02u.", &number) == 1;
        const bool exists = forest && number >= 1 && number <= levels;
        mission->dashboard().set_active(true);
        log.clear();
        mission->on__debug_command(d.id(), e.label.hash());
        bool said = false;
        for (const std::string& line : log.lines())
            said = said || line == "error|kt.Comics|dialog \"" + caption + "\" not found, ignoring\n";
        if (exists) {
            EXPECT_FALSE(said) << caption;
            EXPECT_TRUE(app._comics.is_active()) << caption;
            EXPECT_TRUE(TimeLine::Instance()->is_frozen()) << caption;
            mission->on_dialog_finished();
            ++opened;
        } else {
            EXPECT_TRUE(said) << caption << ": refused without its reason";
            EXPECT_TRUE(mission->dashboard().is_active()) << caption;
            EXPECT_FALSE(TimeLine::Instance()->is_frozen()) << caption;
            ++refused;
        }
    }
    // The Parts' counts: 5, 6, 5 and 6 dialogs for the four forest levels; 4 and 6 for the forest's missing two and
    // 6, 4, 5, 4, 5, 6 for the ruins.
    EXPECT_EQ(opened, 22u);
    EXPECT_EQ(refused, 40u);
    mission->dashboard().set_active(false);
}

// The main menu's backdrop: the profile's hero takes the placeholder's place and runs the behaviour "Cinder'Idle",
// whose one task keeps it in its idle.
TEST_F(MissionDashboardTest, TheMenusHeroTakesThePlaceholdersPlaceAndRunsCinderIdle) {
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    Actor* placeholder = Actor::spawn_at("Character", "menu-placeholder", 3.0f, 0.0f, 4.0f, nullptr);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_TRUE(placeholder->has_tag(Actor::tag_mask("HumanControlled")));
    Kitewing01App::MainMenu menu;
    menu.spawn_avatar();
    game3d::ActorList::update_list();
    const std::vector<Actor*> heroes = live("CinderBoy");
    ASSERT_EQ(heroes.size(), 1u);
    EXPECT_NEAR(heroes[0]->world_position().x, 3.0f, 1e-4f);
    EXPECT_NEAR(heroes[0]->world_position().z, 4.0f, 1e-4f);
    EXPECT_EQ(behaviour_tasks(heroes[0]->uid()), "idle");
    frames(40);
    game3d::Character* hero = game3d::Character::find_live(heroes[0]->uid());
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->primary_action_active("idle"));
}

TEST_F(MissionDashboardTest, TheAttackActionIsAScriptGlobalAndTheItemChoicesDressTheHero) {
    load_fixture_level();
    play();
    choose("attack-action", "ranged-attack1");
    lua_State* L = ScriptEnv::Instance()->context();
    ASSERT_NE(L, nullptr);
    lua_getglobal(L, "Training_AttackAction");
    EXPECT_STREQ(lua_tostring(L, -1), "ranged-attack1");
    lua_pop(L, 1);

    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    const auto worn = [&](const char* subclass) {
        u32 n = 0;
        for (Actor* actor : live(subclass))
            if (actor->parent_actor() == hero)
                ++n;
        return n;
    };
    choose("item-shirt", "cinder--shirt1-2");
    EXPECT_EQ(worn("CinderBoy-Shirt01"), 1u);
    choose("item-shirt", "base");
    game3d::ActorList::update_list();
    EXPECT_EQ(worn("CinderBoy-Shirt01"), 1u) << "the slot holds one shirt";
    choose("item-shorts", "base");
    EXPECT_EQ(worn("CinderBoy-Shorts01"), 1u);
    choose("item-shirt", "<none>");
    game3d::ActorList::update_list();
    EXPECT_EQ(worn("CinderBoy-Shirt01"), 0u);
    EXPECT_EQ(worn("CinderBoy-Shorts01"), 1u);
}

} // namespace
// ---- footsteps, hits, the boss ----

namespace {

// The Python-built floor of five tagged squares ("FootStep" 1 to 4 and none, "Ground", "DecalType") one unit below
// the origin, the wood square under it, as the world's clip mesh, and the probes of clipmesh2_ref.py: x z triangle
// object FootStep Ground DecalType.
std::vector<std::string> assign_footstep_floor() {
    std::string script = TARVOS_MISSION_REF;
    script = script.substr(0, script.rfind("/Game/App/")) + "/Engine/Physics20/clipmesh2_ref.py";
    const std::string bin = testing::TempDir() + "footstep-floor.bin", txt = testing::TempDir() + "floor.txt";
    const std::string probes = testing::TempDir() + "floor-probes.txt";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " footstep-under " + bin + " " + txt).c_str()), 0);
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " --probes footstep-under " + probes).c_str()), 0);
    const std::string bytes = test::read_file(bin);
    tp25::Package package;
    package.add("ClipMesh2", "footstep-floor", 1, std::vector<u8>(bytes.begin(), bytes.end()));
    std::vector<u8> out;
    std::string error;
    EXPECT_TRUE(tp25::write(package, out, error)) << error;
    InMemStream stream(out.data(), u32(out.size()));
    EXPECT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "FootstepFloor"));
    EXPECT_TRUE(PhysWorld::Instance()->assign_clipmesh("footstep-floor", "world", 7));
    std::vector<std::string> lines;
    std::istringstream in(test::read_file(probes));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

game3d::Event actor_event(const char* name, Actor* actor) {
    game3d::Event event = named_event(name);
    event.set_actor(StringUtil::hash("actor"), "actor", actor);
    return event;
}

u32 playing(const Mission::FootstepSet& set) {
    u32 n = 0;
    for (const Sound3D* node : set.nodes)
        n += node && node->is_playing() ? 1u : 0u;
    return n;
}

} // namespace

TEST_F(MissionTest, FootstepsAlternateVariantZeroWithAnotherAndTakeTheSetOfTheSurfaceTag) {
    load_program_package("KT-FX.tp25");
    play();
    // The sets as created.
    const Mission::FootstepSet& fallback = mission->footstep_default();
    EXPECT_STREQ(fallback.effect.text(), "FootStep.default");
    EXPECT_STREQ(fallback.sounds[0].text(), "footstep--default-1");
    EXPECT_STREQ(fallback.sounds[4].text(), "footstep--default-5");
    EXPECT_FLOAT_EQ(fallback.gain, 1.0f);
    EXPECT_EQ(fallback.node_count, 8u);
    ASSERT_EQ(mission->footstep_sets().count(), 4u);
    const char* const effects[] = {"FootStep.grass", "FootStep.grass-dark", "FootStep.default", "FootStep.default"};
    const char* const last_sounds[] = {"footstep'small-grass-05", "footstep'small-grass-05", "footstep'small-wood-05",
                                       "footstep'small-stone-05"};
    for (u32 i = 0; i < 4; ++i) {
        const Mission::FootstepSet& set = mission->footstep_sets()[i];
        EXPECT_EQ(set.surface, i + 1);
        EXPECT_EQ(set.enabled, 1u);
        EXPECT_STREQ(set.effect.text(), effects[i]);
        EXPECT_STREQ(set.sounds[4].text(), last_sounds[i]);
        EXPECT_FLOAT_EQ(set.gain, 0.35f);
        EXPECT_EQ(set.last_variant, -1);
        EXPECT_EQ(set.node_count, 8u);
    }

    // Forest Path's ground is grass ("FootStep" 1) under a probe from above.
    u32 surface = 0;
    EXPECT_NEAR(Mission::probe_footstep_surface(-10.0f, 20.0f, 0.0f, surface).y, 0.0f, 0.05f);
    EXPECT_EQ(surface, 1u);

    // Without a clip mesh: the ground at the foot's height and the default set, variant 0 then another, on the free
    // nodes.
    PhysWorld::Instance()->release_clipmesh();
    u32 none = 7;
    EXPECT_EQ(Mission::probe_footstep_surface(1.0f, 2.0f, 3.0f, none), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(none, 7u);
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    std::vector<i32> variants;
    for (u32 step = 0; step < 8; ++step) {
        mission->on_event(actor_event(step % 2 ? "ActorRFootStep" : "ActorLFootStep", hero));
        variants.push_back(fallback.last_variant);
    }
    for (u32 step = 0; step < 8; ++step) {
        if (step % 2 == 0)
            EXPECT_EQ(variants[step], 0) << step;
        else
            EXPECT_TRUE(variants[step] >= 1 && variants[step] <= 3) << step << ": " << variants[step];
    }
    EXPECT_EQ(playing(fallback), 8u);
    // Every node busy: the ninth step is silent.
    mission->on_event(actor_event("ActorLFootStep", hero));
    EXPECT_EQ(fallback.last_variant, variants.back());
    // Another kind of actor makes no step.
    Actor* coin = Actor::spawn_at("Decoration", "CoinGold", 0.0f, 0.0f, 0.0f, nullptr);
    ASSERT_NE(coin, nullptr);
    mission->on_event(actor_event("ActorLFootStep", coin));
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(mission->footstep_sets()[i].last_variant, -1) << i;

    // The footstep probe on the tagged floor answers as the Python floor; the step takes the set of the tag.
    const std::vector<std::string> probes = assign_footstep_floor();
    ASSERT_EQ(probes.size(), 7u);
    for (const std::string& line : probes) {
        f32 x = 0, z = 0;
        int triangle = 0, object = 0;
        unsigned values[3] = {};
        ASSERT_EQ(sscanf(line.c_str(), "%f %f %d %d %u %u %u", &x, &z, &triangle, &object, &values[0], &values[1],
                         &values[2]),
                  7);
        u32 surface = 99;
        const Vector3 ground = Mission::probe_footstep_surface(x, 10.0f, z, surface);
        EXPECT_NEAR(ground.y, triangle < 0 ? 10.0f : -1.0f, 1e-4f) << line;
        EXPECT_EQ(surface, triangle < 0 ? 99u : values[0]) << line;
    }
    // The hero stands with its left foot ("l_foot", the skeleton's other name of foot_l) over the wood square's
    // probe point.
    const Vector3 foot = static_cast<game3d::Character*>(hero)->bone_transform("l_foot").translation();
    const Vector3 at = hero->world_position();
    hero->set_position(at.x - foot.x, at.y, at.z - 0.7f - foot.z);
    mission->on_event(actor_event("ActorLFootStep", hero));
    EXPECT_EQ(mission->footstep_sets()[2].last_variant, 0) << "the wood set of FootStep 3";
    EXPECT_EQ(playing(mission->footstep_sets()[2]), 1u);
}

// Every kind of character whose walk or run is the hero's clip, whose steps raise the footstep events, has the feet
// the mission looks up for them ("l_foot" and "r_foot"): both are found, apart and low by the ground.
TEST_F(MissionTest, EveryCharacterThatWalksTheHerosStepsHasTheFeetTheStepsNameAtTheGround) {
    play();
    std::vector<std::string> kinds;
    for (const std::filesystem::directory_entry& file : std::filesystem::directory_iterator("config/actor")) {
        std::ifstream in(file.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch subclass;
        if (text.find("class = \"Character\"") != std::string::npos &&
            std::regex_search(text, std::regex("name = \"hero_(walk|run)\"")) &&
            std::regex_search(text, subclass, std::regex("subclass = \"([^\"]+)\"")))
            kinds.push_back(subclass[1].str());
    }
    ASSERT_GE(kinds.size(), 5u);
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        Actor* actor = Actor::spawn_at("Character", kind.c_str(), 0.0f, 0.0f, 0.0f, nullptr);
        ASSERT_NE(actor, nullptr);
        frames(2);
        // A missing bone reads as the character's own place: the feet stand apart, by the ground.
        game3d::Character* character = static_cast<game3d::Character*>(actor);
        const Vector3 left = character->bone_transform("l_foot").translation();
        const Vector3 right = character->bone_transform("r_foot").translation();
        EXPECT_GT(std::fabs(left.x - right.x) + std::fabs(left.z - right.z), 0.1f);
        EXPECT_LT(left.y - actor->world_position().y, 0.4f);
        EXPECT_LT(right.y - actor->world_position().y, 0.4f);
        Actor::kill(actor);
        frames(1);
    }
}

TEST_F(MissionTest, TrashPushesAndAreaPushesFollowTheirModels) {
    for (const std::string& line : events_lines("trash")) {
        f32 i, offset, radius, push;
        ASSERT_EQ(sscanf(line.c_str(), "%f %f %f %f", &i, &offset, &radius, &push), 4);
        EXPECT_NEAR(Mission::trash_impulse(i, offset, radius), push, 1e-3f) << line;
    }
    for (const std::string& line : events_lines("area")) {
        f32 e, k;
        ASSERT_EQ(sscanf(line.c_str(), "%f %f", &e, &k), 2);
        EXPECT_NEAR(Mission::area_push_scale(e), k, 1e-6f) << line;
    }
}

TEST_F(MissionTest, ProjectilesBreakDestructiblesPushTheDyingAndGoMissilesShakeAndExplode) {
    play();
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(panda, nullptr);
    const auto projectile_at = [&](f32 x, f32 z) {
        Actor* p = Actor::spawn_at("Decoration", "CoinSilver", x, 1.0f, z, nullptr);
        EXPECT_NE(p, nullptr);
        return p;
    };
    const auto count_of = [](const char* subclass) {
        u32 n = 0;
        Array<Actor*> all;
        game3d::ActorList::collect_tagged(0xFFFFFFFFu, all);
        for (Actor* a : all)
            n += strcmp(a->subclass_name().text(), subclass) == 0 ? 1u : 0u;
        return n;
    };
    // A dying character is still pushed by 5000 (the projectile has no "impulse") along the horizontal direction
    // from the projectile to the hit; the projectile goes.
    SharedData::actors().set_boolean_var(panda->uid(), "is_dying", true);
    const Vector3 at = panda->world_position();
    Actor* shot = projectile_at(at.x - 3.0f, at.z);
    const u32 shot_uid = shot->uid();
    panda->clear_dyn_response();
    game3d::Event hit = actor_event("ProjectileHitObject", panda);
    hit.set_actor(StringUtil::hash("prj"), "prj", shot);
    hit.set_vector3f("pos", at.x, at.y + 0.5f, at.z);
    mission->on_event(hit);
    EXPECT_NEAR(panda->dyn_response().impulse.x, 5000.0f, 1e-2f);
    EXPECT_NEAR(panda->dyn_response().impulse.z, 0.0f, 1e-2f);
    game3d::ActorList::update_list();
    EXPECT_EQ(Actor::find_by_uid(shot_uid), nullptr);

    // Destructibles: gold 10 drops a gold coin, gold 5 nothing; both are ignored targets from then on.
    for (const f32 gold : {5.0f, 10.0f}) {
        Actor* crate = Actor::spawn_at("Decoration", "CoinGold", 20.0f, 0.0f, 20.0f, nullptr);
        ASSERT_NE(crate, nullptr);
        crate->set_tag(Actor::tag_mask("Destructible"));
        SharedData::actors().set_number_var(crate->uid(), "gold", gold);
        game3d::ActorList::update_list();
        const u32 before = count_of("CoinGold");
        game3d::Event broke = actor_event("ProjectileHitObject", crate);
        broke.set_actor(StringUtil::hash("prj"), "prj", projectile_at(18.0f, 20.0f));
        broke.set_vector3f("pos", 20.0f, 0.5f, 20.0f);
        mission->on_event(broke);
        game3d::ActorList::update_list();
        EXPECT_EQ(count_of("CoinGold"), before + (gold == 10.0f ? 1u : 0u)) << gold;
        EXPECT_TRUE(SharedData::actors().boolean_var(crate->uid(), "ignored_target")) << gold;
    }

    // "MissileHitObject" shakes the player camera by the missile's three values and makes no decal.
    Actor* missile = projectile_at(0.0f, 0.0f);
    SharedData::actors().set_number_var(missile->uid(), "cam_shake_offset", 0.4f);
    SharedData::actors().set_number_var(missile->uid(), "cam_shake_duration", 0.6f);
    SharedData::actors().set_number_var(missile->uid(), "cam_shake_period", 0.2f);
    SharedData::actors().set_number_var(missile->uid(), "decal_size", 1.0f);
    cam::CameraController* camera = mission->camera_controller();
    ASSERT_NE(camera, nullptr);
    const u32 shakes = camera->shake().count();
    game3d::Event boom = actor_event("MissileHitObject", panda);
    boom.set_actor(StringUtil::hash("missile"), "missile", missile);
    boom.set_vector3f("pos", 0.0f, 1.0f, 0.0f);
    boom.set_vector3f("dir", 0.0f, 0.0f, 1.0f);
    mission->on_event(boom);
    EXPECT_EQ(last_shake(*camera, shakes), rounded({0.0f, 0.4f, 0.0f, 0.6f, 0.2f}));
    game3d::ActorList::update_list();
    EXPECT_NE(Actor::find_by_uid(missile->uid()), nullptr) << "the missile stays";
}

// The lair's cannon ball as its source describes it: dropped over the hero it meets the hero or the ground, shakes the
// player camera by its three "cam_shake_" numbers (read here from config/actor/cannonball.tc) and leaves the area
// "CannonBallExplosion" where it struck.
TEST_F(MissionTest, TheLairsCannonBallShakesThePlayerCameraAndLeavesItsBlast) {
    app._adventure_level.assign("level-Forest04.tc");
    play();
    EXPECT_TRUE(logged_raw("{1040} start segment \"mission\"\n"));
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    std::ifstream in(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/actor/cannonball.tc");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto source = [&text](const char* name) {
        const size_t at = text.find(std::string("name = \"") + name + "\"");
        const size_t value = at == std::string::npos ? at : text.find("value = ", at);
        return value == std::string::npos ? -1.0f : std::stof(text.substr(value + 8));
    };
    cam::CameraController* camera = mission->camera_controller();
    ASSERT_NE(camera, nullptr);
    const u32 shakes = camera->shake().count();
    const Vector3 at = hero->world_position();
    Actor* ball = Actor::spawn_at("Missile", "CannonBall", at.x + 0.5f, at.y + 6.0f, at.z, nullptr);
    ASSERT_NE(ball, nullptr);
    const u32 uid = ball->uid();
    bool gone = false;
    for (u32 i = 0; i < 120 && !gone; ++i) {
        frames(1);
        gone = Actor::find_by_uid(uid) == nullptr;
    }
    ASSERT_TRUE(gone) << "the ball meets something within two seconds";
    EXPECT_EQ(last_shake(*camera, shakes), rounded({0.0f, source("cam_shake_offset"), 0.0f,
                                                    source("cam_shake_duration"), source("cam_shake_period")}));
    Array<Actor*> all;
    game3d::ActorList::collect_tagged(0xFFFFFFFFu, all);
    u32 blasts = 0;
    for (Actor* a : all)
        blasts += strcmp(a->subclass_name().text(), "CannonBallExplosion") == 0 ? 1u : 0u;
    EXPECT_EQ(blasts, 1u);
}

TEST_F(MissionTest, SummonsRaiseTheCountAtFreeSpawnPointsAndNobodyForZero) {
    play();
    Actor* wizard = mission->companion_actor(0);
    ASSERT_NE(wizard, nullptr);
    const u32 points = game->enemy_spawn_info().count();
    ASSERT_GT(points, 0u);
    // Each enemy raised spawns its effect "SpawnEnemyFromGround" at its point.
    const auto raised = [&](u32 before) { return game3d::Effect::effect_count() - before; };
    SharedData::actors().set_number_var(wizard->uid(), "SummonCount", 0.0f);
    u32 before = game3d::Effect::effect_count();
    mission->on_event(actor_event("WizardSummon", wizard));
    EXPECT_EQ(raised(before), 0u);
    SharedData::actors().set_number_var(wizard->uid(), "SummonCount", f32(points + 3));
    before = game3d::Effect::effect_count();
    mission->on_event(actor_event("WizardSummon", wizard));
    EXPECT_EQ(raised(before), std::min(points, 8u)) << "stops once every point is used";
}

TEST_F(MissionTest, ADeathFallStopsTheHerosPhysicsOrKeepsItFalling) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->physical_representation(), nullptr);
    hero->set_tag(Actor::tag_mask("Falling"));
    mission->on_event(named_event("PlayerDeathAndRetry"));
    EXPECT_TRUE(mission->death_menu());
    const Vector3 v = hero->physical_representation()->part_linear_velocity(0);
    EXPECT_NEAR(v.y, -1.0f, 1e-5f);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_FALSE(hero->has_active_waypoint());
}

// The pickup gallery of the test level holds one of every kind of the icon table, in its order: the treasure list
// takes each with its table icon and gold (mission_ref.py over the gallery's spawn points). Every one is collected as
// a player gets it, the destructibles broken by a shot first and their dropped coin taken, the others by a touch
// (the gold cup as on Forest Path): a touch of several frames adds the pickup's gold to the world's "Gold" once and
// collects its record, whose icon then flies, and the panel shows every icon of the table.
TEST_F(MissionPromptTest, EveryPickupKindOfTheIconTableIsCollectedAddingItsGoldOnceAndItsIconShown) {
    app._adventure_level.assign("level-Test.tc");
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    mission->set_character_controller(0, nullptr);
    const std::vector<std::string> rows = treasure_lines(*mission);
    ASSERT_EQ(rows, mission_lines("gallery-treasures"));
    ASSERT_EQ(rows.size(), u32(Mission::PickupIconCount));
    // The first frame places the cells; the flights start from there.
    record_frame(*mission);
    const auto pawn_at = [](const Vector3& p) -> Actor* {
        Array<Actor*> all;
        game3d::ActorList::collect_tagged(Actor::tag_mask("Destructible"), all);
        for (Actor* a : all)
            if (std::fabs(a->world_position().x - p.x) < 1e-3f && std::fabs(a->world_position().z - p.z) < 1e-3f)
                return a;
        return nullptr;
    };
    for (u32 i = 0; i < mission->treasures().count(); ++i) {
        const Mission::TreasureRecord& t = mission->treasures()[i];
        SCOPED_TRACE(mission->pickup_icon(u32(t.icon_i)).subclass.text());
        if (Actor* pawn = pawn_at(t.position)) {
            Actor* shot = Actor::spawn_at("Decoration", "CoinSilver", t.position.x, 1.0f, t.position.z + 1.0f, nullptr);
            ASSERT_NE(shot, nullptr);
            game3d::Event hit = actor_event("ProjectileHitObject", pawn);
            hit.set_actor(StringUtil::hash("prj"), "prj", shot);
            hit.set_vector3f("pos", t.position.x, t.position.y, t.position.z);
            mission->on_event(hit);
            // The broken remains go, so that the hero can stand where the coin fell.
            Actor::kill(pawn);
            game3d::ActorList::update_list();
        }
        const f32 gold = game3d::World::number_var("Gold");
        hero->set_position(t.position.x, t.position.y + 0.5f, t.position.z);
        frames(10);
        EXPECT_FLOAT_EQ(game3d::World::number_var("Gold"), gold + f32(t.gold));
        EXPECT_TRUE(t.flags & Mission::TreasureRecord::flagCollected);
        EXPECT_GE(t.flight_slot, 0) << "its icon flies to the panel";
        hero->set_position(t.position.x, 1.0f, t.position.z + 3.0f);
        for (u32 k = 0; k < 40 && t.flight_slot >= 0; ++k)
            mission->update_treasure_flights(0.0625f);
        EXPECT_LT(t.flight_slot, 0) << "and lands";
    }
    // Every icon of the table is drawn in the panel.
    const RecordedFrame frame = record_frame(*mission);
    for (u32 i = 0; i < Mission::PickupIconCount; ++i) {
        const TextureImage& icon = mission->pickup_icon(i).icon;
        ASSERT_EQ(icon.frame_count(), 1u) << i;
        EXPECT_TRUE(frame.has(10, Render2D::Instance()->texture_slot(icon.frame(0).texture))) << i;
    }
}

// The character controller's cursor attacks what its ray meets in the collision groups "enemy" and
// "destructible": a ray at the chest of each of Forest Path's skeletons picks that skeleton.
TEST_F(MissionTest, TheCursorsRayPicksForestPathsSkeletonsAsEnemies) {
    play();
    const u32 hit_groups = TagSet::mask_from_names("CollisionGroup", "enemy,destructible");
    ASSERT_NE(hit_groups, 0u);
    Array<Actor*> all;
    game3d::ActorList::collect_tagged(0xFFFFFFFFu, all);
    u32 skeletons = 0;
    for (Actor* a : all) {
        if (strcmp(a->subclass_name().text(), "Skeleton") != 0)
            continue;
        ++skeletons;
        const Vector3 at = a->world_position();
        Vector3 hit(0, 0, 0);
        EXPECT_EQ(Actor::ray_pick(Vector3(at.x, at.y + 0.5f, at.z - 4.0f), Vector3(0, 0, 1), hit_groups, &hit), a)
            << a->uid();
    }
    EXPECT_GT(skeletons, 0u);
}

TEST_F(MissionTest, FourHeroHitsTakeASkeletonFromAHundredToItsDeathGhostFadeAndKill) {
    // The characters' actions, as the application's start loads them: the skeleton's death among them.
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    steam::reset();
    ktw1::AchievementsTestAccess::reset();
    ktw1::init_achievements();
    ASSERT_TRUE(ktw1::achievements_up());
    ktw1::reset_achievements();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    Actor* skeleton = nullptr;
    Array<Actor*> all;
    game3d::ActorList::collect_tagged(0xFFFFFFFFu, all);
    for (Actor* a : all)
        if (strcmp(a->subclass_name().text(), "Skeleton") == 0)
            skeleton = a;
    ASSERT_NE(skeleton, nullptr);
    const u32 uid = skeleton->uid();
    SharedData::actors().set_number_var(uid, "max_hp", 100.0f);
    SharedData::actors().set_number_var(uid, "cur_hp", 100.0f);
    log.clear();
    for (u32 i = 0; i < 4; ++i) {
        game3d::Event hit = named_event("ActorHitsActor");
        hit.set_actor(StringUtil::hash("source"), "source", hero);
        hit.set_actor(StringUtil::hash("target"), "target", skeleton);
        hit.set_vector3f("pos", skeleton->world_position().x, 1.0f, skeleton->world_position().z);
        hit.set_string("action", "hero_melee");
        mission->on_event(hit);
        EXPECT_FLOAT_EQ(SharedData::actors().number_var(uid, "cur_hp"), 75.0f - 25.0f * f32(i)) << i;
    }
    EXPECT_TRUE(SharedData::actors().boolean_var(uid, "is_dying"));
    bool queued = false;
    for (const ktw1::Game::DyingEntry& entry : game->dying())
        queued = queued || entry.uid == uid;
    EXPECT_TRUE(queued) << "\"ActorStartDying\" queued its death";
    EXPECT_TRUE(logged_line("note|steam|unlocked achievement \"TROPHY__FIRST_MONSTER\"\n"));
    frames(1);
    // Its death ("death1") starts with the next frame; its end raises the world's "ActorDied", and it fades out as a
    // ghost over 6 s, then it goes.
    bool started = false;
    for (const ktw1::Game::DyingEntry& entry : game->dying())
        started = started || (entry.uid == uid && !entry.death_pending);
    EXPECT_TRUE(started);
    expect_ghost_fade(uid);
}

TEST_F(MissionTest, DeveloperEventsReachTheFirstSlotsCharacterControllerOnlyWithAHero) {
    // Before any hero: nothing, not even the log line.
    ktw1::CharPlayerController controller;
    mission->set_character_controller(0, &controller);
    mission->on_event(named_event("DBG_EnableControllerScripting"));
    EXPECT_FALSE(controller.scripted_mode());
    play();
    ASSERT_NE(mission->player_actor(0), nullptr);
    log.clear();
    mission->on_event(named_event("DBG_EnableControllerScripting"));
    EXPECT_TRUE(controller.scripted_mode());
    EXPECT_TRUE(logged_raw("player-controller scripted-mode enabled\n"));
    game3d::Event shoot = named_event("DBG_ShootToActor");
    shoot.set_int("target_uid", 4242);
    mission->on_event(shoot);
    EXPECT_TRUE(logged_raw("shoot to {4242}\n"));
    mission->set_character_controller(0, nullptr);
}

namespace {

u32 decal_count(const game3d::DynDecalSet& set) {
    u32 n = 0;
    for (const game3d::DynDecalSet::Cluster* cluster : set.clusters())
        n += cluster ? cluster->decals().count() : 0u;
    return n;
}

// A decal request as the hit rules must hand it over, field by field.
struct WantedDecal {
    Vector3 position, direction;
    f32 size, reach, max_angle;
    u32 tag_mask;
    f32 fade_in, fade_out, life;
    u8 flags;
};

void expect_request(const game3d::DecalRequest& r, const WantedDecal& w) {
    EXPECT_NEAR(r.position.x, w.position.x, 1e-5f) << "centre";
    EXPECT_NEAR(r.position.y, w.position.y, 1e-5f) << "centre";
    EXPECT_NEAR(r.position.z, w.position.z, 1e-5f) << "centre";
    EXPECT_NEAR(r.direction.x, w.direction.x, 1e-6f) << "direction";
    EXPECT_NEAR(r.direction.y, w.direction.y, 1e-6f) << "direction";
    EXPECT_NEAR(r.direction.z, w.direction.z, 1e-6f) << "direction";
    EXPECT_NEAR(r.size, w.size, 1e-6f) << "size";
    EXPECT_NEAR(r.reach, w.reach, 1e-6f) << "depth";
    EXPECT_NEAR(r.max_angle, w.max_angle, 1e-6f) << "angle";
    EXPECT_EQ(r.tag_mask, w.tag_mask) << "tag mask";
    EXPECT_NEAR(r.fade_in, w.fade_in, 1e-6f) << "fade in";
    EXPECT_NEAR(r.fade_out, w.fade_out, 1e-6f) << "fade out";
    EXPECT_NEAR(r.life, w.life, 1e-6f) << "life";
    EXPECT_EQ(u32(r.flags), u32(w.flags)) << "flags";
}

} // namespace

TEST_F(MissionTest, ScorchMarksFollowTheGroundsTagsAndOnlyAMissileHittingTheWorldLeavesOne) {
    load_program_package("KT-FX.tp25");
    play();
    ClipMesh* ground = PhysWorld::Instance()->clipmesh();
    ASSERT_NE(ground, nullptr);
    f32 distance = 0.0f;
    const Vector3 above(-10.0f, 20.0f, 0.0f);
    const i32 face = ground->ray_test(above, Vector3(0.0f, -1.0f, 0.0f), distance);
    ASSERT_GE(face, 0);
    const Vector3 at(above.x, above.y - distance, above.z);
    const auto shot = [&](f32 decal_size) {
        Actor* p = Actor::spawn_at("Decoration", "CoinSilver", at.x, at.y + 3.0f, at.z, nullptr);
        EXPECT_NE(p, nullptr);
        if (decal_size >= 0.0f)
            SharedData::actors().set_number_var(p->uid(), "decal_size", decal_size);
        return p;
    };
    const auto hit_world = [&](Actor* p, i32 triangle, const Vector3& pos) {
        game3d::Event hit = named_event("ProjectileHitWorld");
        hit.set_actor(StringUtil::hash("prj"), "prj", p);
        hit.set_int("face", triangle);
        hit.set_vector3f("pos", pos.x, pos.y, pos.z);
        hit.set_vector3f("normal", 0.0f, 1.0f, 0.0f);
        mission->on_event(hit);
    };
    // The grass is "Ground" with "DecalType" 0: a projectile with a "decal_size" scorches it; one without does not.
    const u32 before = decal_count(game->decals());
    hit_world(shot(-1.0f), face, at);
    EXPECT_EQ(decal_count(game->decals()), before);
    hit_world(shot(0.5f), face, at);
    EXPECT_EQ(decal_count(game->decals()), before + 1);
    // Centre 0.1 + s along the normal, projected back along it, s wide and 2 s deep, no angle or tag test; in over
    // 0.1 s, out over 1 s after 15 s (fade-in and temporary: bits 2 and 3).
    expect_request(game->decals().last_request(), {at + Vector3(0.0f, 0.6f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), 0.5f,
                                                   1.0f, 0.0f, 0xFFFFFFFFu, 0.1f, 1.0f, 15.0f, 0x0C});
    const u32 requests = game->decals().request_count();

    // A missile: on an object no mark, on the world one.
    const auto missile_hit = [&](const char* name, Actor* target) {
        Actor* m = shot(1.0f);
        game3d::Event boom = named_event(name);
        boom.set_actor(StringUtil::hash("missile"), "missile", m);
        if (target)
            boom.set_actor(StringUtil::hash("actor"), "actor", target);
        // The mark is laid from above along the reversed "dir", which points off the ground here.
        boom.set_vector3f("pos", at.x + 4.0f, at.y + 0.1f, at.z);
        boom.set_vector3f("dir", 0.0f, 1.0f, 0.0f);
        mission->on_event(boom);
    };
    missile_hit("MissileHitObject", mission->companion_actor(0));
    EXPECT_EQ(decal_count(game->decals()), before + 1);
    EXPECT_EQ(game->decals().request_count(), requests);
    missile_hit("MissileHitWorld", nullptr);
    EXPECT_EQ(decal_count(game->decals()), before + 2);
    // Size 3 whatever the missile's "decal_size" (1 here), 2 s deep, within 30 degrees of facing the reversed
    // direction on the "ground" triangles (the facing and tag tests: bits 0 and 1); in and out over 0.1 s, 1000 s.
    EXPECT_EQ(game->decals().request_count(), requests + 1);
    expect_request(game->decals().last_request(),
                   {Vector3(at.x + 4.0f, at.y + 0.1f + 1.1f, at.z), Vector3(0.0f, -1.0f, 0.0f), 3.0f, 2.0f,
                    f32(30.0 * 3.14159265358979 / 180.0), ground->tag_mask("ground"), 0.1f, 0.1f, 1000.0f, 0x03});

    // On the Python floor, a "Ground" square of "DecalType" 2 takes no mark, though the hit's effects play.
    const std::vector<std::string> probes = assign_footstep_floor();
    ClipMesh* floor = PhysWorld::Instance()->clipmesh();
    ASSERT_NE(floor, nullptr);
    const i32 rock = floor->ray_test(Vector3(4.5f, 10.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), distance);
    ASSERT_GE(rock, 0);
    EXPECT_EQ(floor->object_tag_value(floor->triangle_material(u32(rock)), floor->tag_by_name("DecalType")), 2u);
    const u32 effects = game3d::Effect::effect_count();
    hit_world(shot(0.5f), rock, Vector3(4.5f, -1.0f, 0.0f));
    EXPECT_EQ(decal_count(game->decals()), before + 2);
    EXPECT_EQ(game3d::Effect::effect_count(), effects + 2) << "\"Hit.Fireball\" and \"Burn.Fire1\"";
}

TEST_F(MissionTest, ASummonOnALevelWithoutEnemySpawnPointsRaisesNobody) {
    app._adventure_level.assign("level-Test.tc");
    play();
    ASSERT_EQ(game->enemy_spawn_info().count(), 0u);
    Actor* wizard = mission->companion_actor(0);
    ASSERT_NE(wizard, nullptr);
    SharedData::actors().set_number_var(wizard->uid(), "SummonCount", 3.0f);
    const u32 before = game3d::Effect::effect_count();
    mission->on_event(actor_event("WizardSummon", wizard));
    EXPECT_EQ(game3d::Effect::effect_count(), before);
}

// The pickup gallery sets none of the world variables the frame reads for the panel and the level's end: each is
// reported the first time it is read, not every frame; a restart of the level reports it again, once.
TEST_F(MissionTest, AWorldVariableTheFrameReadsAndTheGalleryLacksIsReportedOnce) {
    app._adventure_level.assign("level-Test.tc");
    const auto reports = [&](const char* name) {
        const std::string quoted = std::string("\"") + name + "\"";
        u32 n = 0;
        for (const std::string& line : log.lines())
            n += line.rfind("error|", 0) == 0 && line.find("unknown variable") != std::string::npos &&
                 line.find(quoted) != std::string::npos;
        return n;
    };
    // World variables are never removed: a level played before in the same process leaves them set.
    if (SharedData::world().has_number_var(game3d::World::VarOwner, "Gold") ||
        SharedData::world().has_boolean_var(game3d::World::VarOwner, "MissionComplete"))
        GTEST_SKIP() << "an earlier level of this process set the gallery's missing world variables";
    play();
    frames(90);
    for (const char* name : {"Gold", "BlueShardCount", "MissionComplete"})
        EXPECT_EQ(reports(name), 1u) << name;
    log.clear();
    mission->unload_level();
    mission->start_level();
    frames(40);
    for (const char* name : {"Gold", "BlueShardCount", "MissionComplete"})
        EXPECT_EQ(reports(name), 1u) << name << " after the restart";
}

// The talk before the gate is the hero's: another character in the triggers' sight walking into it uses nothing
// up, and the hero after it is told.
TEST_F(MissionTest, AnotherCharacterBeforeTheGateStartsNoDialogAndTheHeroAfterItIsTold) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    // The demo's character: in the hero's collision group, but no player's.
    hero->set_position(-7.0f, 0.5f, 1.0f);
    Actor* other = Actor::spawn_at("Character", "hero", -7.0f, 0.5f, 5.0f, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(other->has_tag(Actor::tag_mask("HumanControlled")));
    frames(40);
    EXPECT_STREQ(mission->pending_dialog(), "");
    EXPECT_EQ(mission->shown_dialogs().count(), 0u);
    Actor::kill(other);
    hero->set_position(-7.0f, 0.5f, 5.0f);
    frames(3);
    EXPECT_STREQ(mission->pending_dialog(), "forest-gate");
}

TEST_F(MissionTest, TheHeroBeforeTheGateIsToldOnceAboutIt) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    hero->set_position(-7.0f, 0.5f, 5.0f);
    frames(3);
    EXPECT_STREQ(mission->pending_dialog(), "forest-gate");
    frames(40);
    ASSERT_EQ(mission->shown_dialogs().count(), 1u);
    EXPECT_EQ(mission->shown_dialogs()[0], StringUtil::hash("forest-gate"));
}

// The gate's talk as the game shows it: with the comics loaded as the application's start loads them, the hero walks
// into the trigger, and half a second later its dialog "forest-gate" runs in the comics with the world frozen and the
// controls locked; each of its two lines (config/dialog-forest.tc) takes a key once it shows, and its end gives the
// world and the controls back. Walking in again shows nothing.
// The lever the gate's dialog asks for: the hero beside it takes hold of nothing and pulls it with Enter, and the gate
// beside the path swings open (it turns a quarter round) as the world's "GateOpen" is set.
TEST_F(MissionTest, TheLeverBesideTheGateOpensItWhenTheHeroPullsIt) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    Actor *lever = nullptr, *gate = nullptr;
    for (Actor* actor : game3d::ActorList::live()) {
        if (actor && strcmp(actor->subclass_name().text(), "Lever") == 0)
            lever = actor;
        if (actor && strcmp(actor->subclass_name().text(), "Gate") == 0)
            gate = actor;
    }
    ASSERT_NE(lever, nullptr);
    ASSERT_NE(gate, nullptr);
    const Vector3 shut = Actor::forward_direction(gate->uid());
    const Vector3 at = lever->world_position();
    hero->set_position(at.x - 0.8f, 0.0f, at.z);
    frames(10);
    auto* controller = dynamic_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(game3d::World::boolean_var("GateOpen"));
    controller->on__keyboard_key_pressed(13);
    controller->on__keyboard_key_released(13);
    frames(5);
    EXPECT_TRUE(game3d::World::boolean_var("GateOpen"));
    const Vector3 open = Actor::forward_direction(gate->uid());
    EXPECT_NEAR(shut.x * open.x + shut.y * open.y + shut.z * open.z, 0.0f, 0.05f) << "a quarter round";
}

TEST_F(MissionTest, TheGateDialogRunsInTheComicsAndItsEndGivesTheWorldAndTheControlsBack) {
    app._comics.load_config();
    app._comics.load_dialogs();
    ASSERT_NE(app._comics.find_dialog("forest-gate"), nullptr);
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    // A key going down, as the keyboard hands it to its listeners.
    ASSERT_NE(InputSystem::Instance()->keyboard(), nullptr);
    const auto press = [] {
        InputSystem::Instance()->keyboard()->listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, 13);
    };
    const ktw1::ComicsDialogPlayer& player = app._comics.player();
    hero->set_position(-7.0f, 0.5f, 5.0f);
    frames(3);
    EXPECT_STREQ(mission->pending_dialog(), "forest-gate");
    EXPECT_FALSE(app._comics.is_active()) << "not before half a second";
    frames(30);
    ASSERT_TRUE(app._comics.is_active());
    EXPECT_STREQ(player.dialog().uid.text(), "forest-gate");
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked());
    for (i32 line = 0; line < 2; ++line) {
        for (u32 i = 0; i < 300 && player.state() != ktw1::ComicsDialogPlayer::stateWaiting; ++i)
            frames(1);
        ASSERT_EQ(player.state(), ktw1::ComicsDialogPlayer::stateWaiting) << line;
        EXPECT_EQ(player.line(), line);
        press();
        frames(1);
    }
    frames(2);
    EXPECT_FALSE(app._comics.is_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen()) << "\"Nav_DialogFinished\"";
    EXPECT_FALSE(ktw1::CharPlayerController::controls_locked());

    hero->set_position(-7.0f, 0.5f, 12.0f);
    frames(5);
    hero->set_position(-7.0f, 0.5f, 5.0f);
    frames(40);
    EXPECT_FALSE(app._comics.is_active()) << "once a level";
    EXPECT_EQ(mission->shown_dialogs().count(), 1u);
    // The emotion sounds the dialog played go before the harness's audio device.
    std::destroy_at(&app._comics);
    std::construct_at(&app._comics);
}

// ---- the skeletons ----

// The skeleton's fight against skeleton_ref.py (its behaviour's numbers, the damage table, the hit points and the
// enemy path from the program's sources). Each case gives the hero's place with his controller taken away, so that
// the skeletons' behaviour (config/scripts/skeleton.lua) and the game's rules alone act, and no health regenerates.
class SkeletonTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        if (HasFatalFailure())
            return;
        // The characters' actions, as the application's start loads them.
        ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
        for (u32 d = 0; d < 3; ++d)
            app._difficulty_params[d].health_regeneration_period = 0.0f;
        const std::map<std::string, std::string> sections = test::script_sections(TARVOS_SKELETON_REF);
        for (const auto& [name, text] : sections) {
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);)
                ref[name].push_back(split(line));
        }
        ASSERT_EQ(ref["behaviour"].size(), 1u);
        reach = std::stof(ref["behaviour"][0][1]);
        ASSERT_EQ(ref["fight"].size(), 1u);
    }
    static std::vector<std::string> split(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> out;
        for (std::string w; in >> w;)
            out.push_back(w);
        return out;
    }
    f32 fight(u32 i) const { return std::stof(ref.at("fight")[0][i]); }
    // The level's skeleton that the spawn point of that name brought.
    game3d::Character* skeleton(const std::string& name) {
        for (const std::vector<std::string>& row : ref["spawns"]) {
            if (row[0] != name)
                continue;
            const Vector3 at(std::stof(row[1]), std::stof(row[2]), std::stof(row[3]));
            for (const auto& entry : game3d::Character::live_table())
                if (entry.value && strcmp(entry.value->subclass_name().text(), "Skeleton") == 0 &&
                    std::hypot(entry.value->world_position().x - at.x, entry.value->world_position().z - at.z) < 0.1f)
                    return entry.value;
        }
        return nullptr;
    }
    // Plays the level and stands the hero at the place, on his own.
    Actor* hero_at(const Vector3& at) {
        play();
        Actor* hero = mission->player_actor(0);
        if (!hero)
            return nullptr;
        if (ktw1::PlayerController* controller = mission->player_controller(0))
            controller->set_active(false);
        hero->set_position(at.x, at.y, at.z);
        return hero;
    }
    static f32 ground_distance(Actor* a, Actor* b) {
        return std::hypot(a->world_position().x - b->world_position().x, a->world_position().z - b->world_position().z);
    }
    static f32 hp(const Actor* a) { return SharedData::actors().number_var(a->uid(), "cur_hp"); }
    // Frames until the skeleton stands within reach of the hero (at most n); false when it never does.
    bool close_in(game3d::Character* s, Actor* hero, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            frames(1);
            if (ground_distance(s, hero) <= reach + 0.05f && !s->primary_action_active("walk"))
                return true;
        }
        return false;
    }
    // Plays the level with the hero at the fight's place (the second step) on his own and frames until the step's
    // skeleton stands within his reach: the hero, the skeleton and the hero's character.
    void face_off(Actor*& hero, game3d::Character*& s, game3d::Character*& fighter) {
        const std::vector<std::string>& row = ref["steps"][1];
        hero = hero_at(Vector3(std::stof(row[1]), std::stof(row[2]), std::stof(row[3])));
        ASSERT_NE(hero, nullptr);
        s = skeleton(row[0]);
        ASSERT_NE(s, nullptr);
        fighter = game3d::Character::find_live(hero->uid());
        ASSERT_NE(fighter, nullptr);
        ASSERT_TRUE(close_in(s, hero, 900));
    }

    std::map<std::string, std::vector<std::vector<std::string>>> ref;
    f32 reach = 0.0f;
};

TEST_F(SkeletonTest, ItWalksTheEnemyPathTowardsTheHeroWhereThePathLeadsThere) {
    ASSERT_EQ(ref["steps"].size(), 2u);
    const std::vector<std::string>& row = ref["steps"][0];
    Actor* hero = hero_at(Vector3(std::stof(row[1]), std::stof(row[2]), std::stof(row[3])));
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    const Vector3 step(std::stof(row[4]), std::stof(row[5]), std::stof(row[6]));
    const Vector3 start = s->world_position();
    // The enemy path's far node, not the hero, is its step: it heads there once it has turned.
    frames(30);
    const Vector3 a = s->world_position();
    frames(60);
    EXPECT_TRUE(s->primary_action_active("walk"));
    const Vector3 b = s->world_position();
    const f32 heading = std::atan2(b.x - a.x, b.z - a.z);
    EXPECT_NEAR(heading, std::atan2(step.x - start.x, step.z - start.z), 0.08f) << b.x << " " << b.z;
    EXPECT_GT(std::fabs(heading - std::atan2(hero->world_position().x - start.x, hero->world_position().z - start.z)),
              0.25f)
        << "not straight at the hero";
    EXPECT_GT(std::hypot(b.x - a.x, b.z - a.z), 1.0f) << "a second of walking";
}

TEST_F(SkeletonTest, ItWalksUpToTheHeroSlashesInReachAndStopsWhenHeIsDown) {
    ASSERT_EQ(ref["steps"].size(), 2u);
    const std::vector<std::string>& row = ref["steps"][1];
    const Vector3 at(std::stof(row[1]), std::stof(row[2]), std::stof(row[3]));
    Actor* hero = hero_at(at);
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    // Where the path has no better step the hero himself is its goal.
    EXPECT_EQ(Vector3(std::stof(row[4]), std::stof(row[5]), std::stof(row[6])), at);
    const f32 start_distance = ground_distance(s, hero);
    ASSERT_TRUE(close_in(s, hero, 900)) << ground_distance(s, hero);
    EXPECT_GT(ground_distance(s, hero), 0.4f) << "the bodies keep apart";
    EXPECT_FLOAT_EQ(hp(hero), fight(0)) << "no slash before it stands";

    // It slashes after its wind-up; the slash takes the damage of "skeleton_slash", once.
    bool slashed = false;
    f32 before = hp(hero);
    for (u32 i = 0; i < 90 && hp(hero) == before; ++i) {
        frames(1);
        slashed = slashed || s->primary_attack_action_active();
    }
    EXPECT_TRUE(slashed);
    EXPECT_STREQ(s->layer(0)->current_action(), "skeleton_slash");
    EXPECT_FLOAT_EQ(before - hp(hero), fight(2));
    before = hp(hero);
    frames(20);
    EXPECT_FLOAT_EQ(hp(hero), before) << "one hit a slash";
    EXPECT_GT(start_distance, reach);

    // Its next slash fells him (the rules keep him at one point and tag him "NonAttackable"); it slashes no more.
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 0.5f * fight(2));
    for (u32 i = 0; i < 200 && !hero->has_tag(Actor::tag_mask("NonAttackable")); ++i)
        frames(1);
    ASSERT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    frames(60);
    const f32 down = hp(hero);
    bool again = false;
    for (u32 i = 0; i < 240; ++i) {
        frames(1);
        again = again || s->primary_attack_action_active();
    }
    EXPECT_FALSE(again);
    EXPECT_FLOAT_EQ(hp(hero), down);
    EXPECT_TRUE(s->primary_action_active("idle"));
}

// A skeleton that the hero's swing has brought down takes no more hits: the swings that follow while it dies land
// nothing, raise no hit for it and log nothing about it.
TEST_F(SkeletonTest, SwingsAtADyingSkeletonHitNothingAndLogNothing) {
    Actor* hero = nullptr;
    game3d::Character *s = nullptr, *fighter = nullptr;
    ASSERT_NO_FATAL_FAILURE(face_off(hero, s, fighter));
    const u32 uid = s->uid();
    SharedData::actors().set_number_var(uid, "cur_hp", 1.0f);
    u32 swings = 0;
    const auto swing = [&] {
        const Vector3 d = s->world_position() - hero->world_position();
        Actor::rotate_to_direction(hero->uid(), d.x, 0.0f, d.z);
        ASSERT_TRUE(fighter->set_primary_action("melee", 1.0f));
        ++swings;
        frames(50);
    };
    while (swings < 4 && !SharedData::actors().boolean_var(uid, "is_dying"))
        swing();
    ASSERT_TRUE(SharedData::actors().boolean_var(uid, "is_dying"));
    log.clear();
    listener.lines.clear();
    for (u32 k = 0; k < 3; ++k)
        swing();
    EXPECT_EQ(log.raw_text().find("not exists"), std::string::npos) << log.raw_text();
    for (const std::string& line : listener.lines)
        EXPECT_EQ(line.find("HeroHit"), std::string::npos) << line;
    EXPECT_EQ(hp(s), 0.0f);
}

TEST_F(SkeletonTest, AHeroWhoKeepsStrikingWinsWithHealthToSpareAndTheSkeletonDiesAndFades) {
    Actor* hero = nullptr;
    game3d::Character *s = nullptr, *fighter = nullptr;
    ASSERT_NO_FATAL_FAILURE(face_off(hero, s, fighter));
    const u32 uid = s->uid();
    EXPECT_FLOAT_EQ(hp(s), fight(1));

    // He swings every 0.8 s, turned to it, until it starts dying.
    u32 swings = 0;
    std::vector<f32> health;
    while (swings < 8 && !SharedData::actors().boolean_var(uid, "is_dying")) {
        const Vector3 d = s->world_position() - hero->world_position();
        Actor::rotate_to_direction(hero->uid(), d.x, 0.0f, d.z);
        ASSERT_TRUE(fighter->set_primary_action("melee", 1.0f)) << swings;
        ++swings;
        for (u32 i = 0; i < 50 && !SharedData::actors().boolean_var(uid, "is_dying"); ++i)
            frames(1);
        health.push_back(hp(s));
    }
    EXPECT_EQ(swings, u32(fight(4)));
    for (size_t i = 0; i < health.size(); ++i)
        EXPECT_FLOAT_EQ(health[i], std::max(0.0f, fight(1) - fight(3) * f32(i + 1))) << i;
    EXPECT_GE(hp(hero), fight(6)) << "at most " << fight(5) << " slashes landed";

    // Its death plays, its end hands it to the 6 s ghost fade, and then it goes.
    frames(2);
    EXPECT_STREQ(s->layer(0)->current_action(), "skeleton_death1");
    expect_ghost_fade(uid);
}

// The mouse's strike at a skeleton that stands at the edge of its reach, straight ahead or to the hero's side, after
// the cursor crossed the ground away from it, at the frame length of a fast machine and of slow ones: through the
// whole swing the hero stays locked on it and is turned towards it with the targeting torque the rule gives for his
// heading (computed here), and the strike lands.
class SkeletonStrikeTest : public SkeletonTest, public ::testing::WithParamInterface<std::tuple<f32, f32>> {
protected:
    // The torque command of the targeting rule for an actor facing `facing` with its target along `to` (both
    // horizontal units) and the torque magnitude.
    static f32 targeting_torque(const Vector3& facing, const Vector3& to, f32 torque) {
        f32 c = facing.dot(to);
        if (c >= 0.999f)
            return 0.0f;
        c = c < 0.0f ? 0.0f : c;
        const f32 s = 0.5f - c >= 0.001f ? 0.5f : 1.0f - c;
        const f32 side = to.x * facing.z - facing.x * to.z;
        return (side >= 1e-6f ? 1.0f : -1.0f) * (1.0f - (1.0f - s) * (1.0f - s)) * torque;
    }
    static Vector3 flat(const Vector3& v) { return Vector3(v.x, 0.0f, v.z).safe_normalized(); }
};

TEST_P(SkeletonStrikeTest, TheHeroTurnsToASkeletonAtTheEdgeOfHisReachAndHisStrikeLands) {
    const auto [ms, degrees] = GetParam();
    Actor* hero = nullptr;
    game3d::Character *s = nullptr, *fighter = nullptr;
    ASSERT_NO_FATAL_FAILURE(face_off(hero, s, fighter));
    const f32 at = reach - 0.01f;
    const Vector3 h = hero->world_position();
    const Vector3 d = flat(s->world_position() - h);
    s->set_position(h.x + d.x * at, s->world_position().y, h.z + d.z * at);
    Actor::rotate_to_direction(s->uid(), -d.x, 0.0f, -d.z);
    const f32 a = degrees * 0.017453289f;
    Actor::rotate_to_direction(hero->uid(), d.x * std::cos(a) + d.z * std::sin(a), 0.0f,
                               d.z * std::cos(a) - d.x * std::sin(a));
    SharedData::actors().set_number_var(s->uid(), "cur_hp", fight(1));
    frames(1);
    ASSERT_NEAR(ground_distance(s, hero), at, 0.02f);

    auto* controller = static_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    controller->set_active(true);
    // As the mouse does it: the cursor crosses the ground to the hero's other side, comes to rest on the skeleton's
    // chest and clicks there.
    const auto point_at = [&](const Vector3& p) {
        Vector2 pixel;
        mission->camera().world_to_screen(p.x, p.y, p.z, pixel);
        controller->set_cursor(pixel.x, pixel.y);
        step(1, ms);
        mission->update(u32(ms));
    };
    const Vector3 aside(h.x + (d.x * std::cos(-a) + d.z * std::sin(-a)) * 1.5f, h.y,
                        h.z + (d.z * std::cos(-a) - d.x * std::sin(-a)) * 1.5f);
    point_at(degrees > 0.0f ? aside : Vector3(h.x - d.z * 1.5f, h.y, h.z + d.x * 1.5f));
    const Vector3 ground = controller->approach_point();
    point_at(s->world_position() + Vector3(0.0f, 1.1f, 0.0f));
    ASSERT_EQ(controller->target_uid(), s->uid()) << "the cursor rests on the skeleton";
    ASSERT_NEAR((controller->approach_point() - ground).length(), 0.0f, 1e-4f) << "the ground point it crossed";
    controller->on__mouse_button_pressed(0);
    const f32 torque = controller->config().melee_attack.targetting_torque;
    using Targeting = Actor::TargetingControl;
    u32 swing_frames = 0, stepped = 0, looked = 0;
    for (f32 t = 0.0f; t < 1000.0f; t += ms) {
        step(1, ms);
        mission->update(u32(ms));
        if (!fighter->primary_attack_action_active()) {
            // After the swing, while the click's look lasts, he still turns to the skeleton, not to the ground the
            // cursor crossed before it.
            const Targeting& tc = fighter->targeting_control();
            if (swing_frames == 0 || !controller->looking_at() || !(tc.flags & Targeting::targetLocked))
                continue;
            ++looked;
            const Vector3 to = flat(s->world_position() - fighter->world_position());
            EXPECT_GT(flat(tc.target_point - fighter->world_position()).dot(to), 0.999f)
                << "looked at after the swing at " << t << " ms in frames of " << ms;
            continue;
        }
        ++swing_frames;
        const Targeting& tc = fighter->targeting_control();
        ASSERT_TRUE(tc.flags & Targeting::targetLocked) << "locked on at " << t << " ms in frames of " << ms;
        // A frame whose character ran no step of its own keeps the command of the one before.
        if (tc.flags & Targeting::targetLockChanged)
            continue;
        ++stepped;
        const Vector3 facing = flat(fighter->world_xform().column(2));
        const Vector3 to = flat(s->world_position() - fighter->world_position());
        EXPECT_NEAR(tc.torque_command, targeting_torque(facing, to, torque), 0.02f * torque)
            << "at " << t << " ms in frames of " << ms;
    }
    EXPECT_GT(swing_frames, u32(400.0f / ms)) << "the swing ran";
    EXPECT_GT(stepped, swing_frames / 2) << "the frames of the swing that turned the hero";
    EXPECT_GT(looked, 0u) << "the frames of the look after the swing";
    EXPECT_FLOAT_EQ(hp(s), fight(1) - fight(3))
        << degrees << " degrees away at " << at << " in frames of " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, SkeletonStrikeTest,
                         ::testing::Combine(::testing::Values(16.0f, 33.0f, 50.0f), ::testing::Values(0.0f, 60.0f)));

// A skeleton that walks up to a hero standing on his own, at the frame length of a fast machine and of slow ones
// (down to 11 frames a second): its body never enters his (their centres stay the sum of their capsules' radii
// apart, skeleton_ref.py, within the physics' contact margin), its slash lands, and the cursor resting on it there
// picks it and a click lands the hero's strike.
class SkeletonBodyTest : public SkeletonTest, public ::testing::WithParamInterface<f32> {};

TEST_P(SkeletonBodyTest, ItStopsOutsideTheHerosBodyStrikesHimAndAClickOnItStrikesBack) {
    const f32 ms = GetParam();
    ASSERT_EQ(ref["bodies"].size(), 1u);
    const f32 bodies = std::stof(ref["bodies"][0][0]) + std::stof(ref["bodies"][0][1]);
    const std::vector<std::string>& row = ref["steps"][1];
    Actor* hero = hero_at(Vector3(std::stof(row[1]), std::stof(row[2]), std::stof(row[3])));
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    f32 least = ground_distance(s, hero);
    const auto frame = [&] {
        step(1, ms);
        mission->update(u32(ms));
        least = std::min(least, ground_distance(s, hero));
    };
    // Its first slash lands within 20 s of game time.
    for (f32 t = 0.0f; t < 20000.0f && hp(hero) == fight(0); t += ms)
        frame();
    EXPECT_FLOAT_EQ(hp(hero), fight(0) - fight(2)) << "its slash lands in frames of " << ms << " ms";
    EXPECT_GE(least, bodies - 0.005f) << "the bodies keep apart in frames of " << ms << " ms";

    auto* controller = static_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    ASSERT_NE(controller, nullptr);
    controller->set_active(true);
    const f32 before = hp(s);
    bool picked = false;
    for (f32 t = 0.0f; t < 1500.0f; t += ms) {
        Vector2 pixel;
        const Vector3 chest = s->world_position() + Vector3(0.0f, 1.1f, 0.0f);
        mission->camera().world_to_screen(chest.x, chest.y, chest.z, pixel);
        controller->set_cursor(pixel.x, pixel.y);
        frame();
        if (!picked && controller->target_uid() == s->uid()) {
            picked = true;
            controller->on__mouse_button_pressed(0);
        }
    }
    EXPECT_TRUE(picked) << "the cursor on its chest picks it in frames of " << ms << " ms";
    EXPECT_FLOAT_EQ(hp(s), before - fight(3)) << "the click's strike lands in frames of " << ms << " ms";
    EXPECT_GE(least, bodies - 0.005f) << "the bodies keep apart in frames of " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, SkeletonBodyTest, ::testing::Values(16.0f, 50.0f, 90.0f));

// The behaviours' tasks see where this frame's physics step left the actors, whatever the update list held when the
// level's characters sorted it: a task on the skeleton walking up to the hero reads, in each frame, the place that
// frame ends with, in a process whose list holds none to seven more objects than the game's own.
class SkeletonListTest : public SkeletonTest, public ::testing::WithParamInterface<u32> {};

TEST_P(SkeletonListTest, ATaskReadsWhereThisFramesPhysicsLeftTheSkeleton) {
    struct Idle : Updatable {
        void update(f32) override {}
    };
    std::vector<std::unique_ptr<Idle>> idle;
    for (u32 i = 0; i < GetParam(); ++i)
        idle.push_back(std::make_unique<Idle>());
    const std::vector<std::string>& row = ref["steps"][1];
    Actor* hero = hero_at(Vector3(std::stof(row[1]), std::stof(row[2]), std::stof(row[3])));
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(lua("seen = {} probe = Task.NewByFunc(function(task) local p = Actor.Position(" +
                  std::to_string(s->uid()) + ") seen[#seen + 1] = {CurTime(), p.x, p.z} end, 'probe', " +
                  std::to_string(s->uid()) + ") probe:enable(true) return probe ~= nil"),
              "true");
    std::map<u32, Vector3> ended;
    for (u32 i = 0; i < 30; ++i) {
        const u32 at = Core::Instance()->time();
        frames(1);
        ended[at] = s->world_position();
    }
    const u32 count = u32(std::stoul(lua("return #seen")));
    ASSERT_GT(count, 20u);
    u32 compared = 0;
    for (u32 i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        const u32 at = u32(std::stoul(lua("return seen[" + n + "][1]")));
        if (!ended.count(at))
            continue;
        ++compared;
        EXPECT_NEAR(std::stof(lua("return seen[" + n + "][2]")), ended[at].x, 1e-5f) << "at " << at << " ms";
        EXPECT_NEAR(std::stof(lua("return seen[" + n + "][3]")), ended[at].z, 1e-5f) << "at " << at << " ms";
    }
    EXPECT_GT(compared, 20u);
    EXPECT_GT((ended.rbegin()->second - ended.begin()->second).length(), 0.1f) << "the skeleton walked";
    lua("Task.Delete(probe)");
}

INSTANTIATE_TEST_SUITE_P(ListSizes, SkeletonListTest, ::testing::Range(0u, 8u));

// A hero who walks on away from a skeleton that stands at him, at the frame length of a fast machine and of slow ones:
// it runs after him and slashes him again and again, never sooner than its wind-up, slash and pause allow
// (skeleton_ref.py's chase), until the rules fell him within the chase's time; a hero who turns on it instead and
// clicks on it strikes it down with his hits.
class SkeletonChaseTest : public SkeletonTest, public ::testing::WithParamInterface<f32> {
protected:
    f32 chase(u32 i) const { return std::stof(ref.at("chase")[0][i]); }
    // The skeleton stands at the hero; he turns away from it.
    void start() {
        ASSERT_EQ(ref["chase"].size(), 1u);
        ASSERT_NO_FATAL_FAILURE(face_off(hero, s, fighter));
        const Vector3 d = s->world_position() - hero->world_position();
        away = Vector3(-d.x, 0.0f, -d.z).safe_normalized();
        start_at = Vector3(hero->world_position().x, 0.0f, hero->world_position().z);
        Actor::rotate_to_direction(hero->uid(), away.x, 0.0f, away.z);
    }
    // He walks on at his walk's pace (the controller's top speed), round a long narrow loop on the open ground where
    // it stood: 12 units away from it, 1.5 across, back past it and across again.
    void walk_on(f32 ms) {
        const Vector3 side(-away.z, 0.0f, away.x);
        const Vector3 corners[4] = {start_at + away * 12.0f, start_at + away * 12.0f + side * 1.5f,
                                    start_at + side * 1.5f, start_at};
        f32 left = chase(0) * ms / 1000.0f;
        Vector3 p = hero->world_position();
        p.y = 0.0f;
        while (left > 0.0f) {
            const Vector3 to = corners[corner] - p;
            const f32 n = std::hypot(to.x, to.z);
            if (n <= left) {
                p = corners[corner];
                left -= n;
                corner = (corner + 1) % 4;
                continue;
            }
            p = p + to * (left / n);
            left = 0.0f;
        }
        hero->set_position(p.x, hero->world_position().y, p.z);
    }
    // A frame of game time; the times its slashes took his health.
    void frame(f32 ms) {
        const f32 before = hp(hero);
        step(1, ms);
        mission->update(u32(ms));
        t += ms;
        if (hp(hero) < before)
            slashes.push_back(t);
    }

    Actor* hero = nullptr;
    game3d::Character *s = nullptr, *fighter = nullptr;
    Vector3 away, start_at;
    u32 corner = 0;
    f32 t = 0.0f;
    std::vector<f32> slashes;
};

TEST_P(SkeletonChaseTest, AHeroWhoWalksOnIsSlashedAgainAndAgainUntilHeFalls) {
    const f32 ms = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    while (t < 1000.0f * chase(2) && !hero->has_tag(Actor::tag_mask("NonAttackable"))) {
        walk_on(ms);
        frame(ms);
        ASSERT_EQ(mission->player_actor(0), hero) << "at " << t << " ms in frames of " << ms;
    }
    std::string times;
    for (f32 at : slashes)
        times += " " + std::to_string(at / 1000.0f);
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")))
        << "felled within " << chase(2) << " s in frames of " << ms << " ms, at " << hp(hero) << "; slashes at"
        << times;
    EXPECT_GE(slashes.size(), size_t(chase(1))) << "in frames of " << ms << " ms";
    for (size_t i = 1; i < slashes.size(); ++i)
        EXPECT_GE(slashes[i] - slashes[i - 1], 1000.0f * chase(3) - 2.0f * ms) << i << " in frames of " << ms;
}

TEST_P(SkeletonChaseTest, AHeroWhoTurnsOnItAndStrikesKillsIt) {
    const f32 ms = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    // He walks on until its first slash lands, then turns on it and clicks on its chest whenever he is not swinging.
    while (t < 1000.0f * chase(2) && slashes.empty()) {
        walk_on(ms);
        frame(ms);
    }
    ASSERT_EQ(slashes.size(), 1u) << "in frames of " << ms << " ms";
    auto* controller = static_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    ASSERT_NE(controller, nullptr);
    controller->set_active(true);
    const u32 uid = s->uid();
    u32 clicks = 0;
    for (const f32 end = t + 8000.0f; t < end && !SharedData::actors().boolean_var(uid, "is_dying");) {
        Vector2 pixel;
        const Vector3 chest = s->world_position() + Vector3(0.0f, 1.1f, 0.0f);
        mission->camera().world_to_screen(chest.x, chest.y, chest.z, pixel);
        controller->set_cursor(pixel.x, pixel.y);
        frame(ms);
        if (controller->target_uid() == uid && !fighter->primary_attack_action_active()) {
            controller->on__mouse_button_pressed(0);
            controller->on__mouse_button_released(0);
            ++clicks;
        }
    }
    EXPECT_TRUE(SharedData::actors().boolean_var(uid, "is_dying")) << clicks << " clicks in frames of " << ms;
    EXPECT_FALSE(hero->has_tag(Actor::tag_mask("NonAttackable"))) << "in frames of " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, SkeletonChaseTest, ::testing::Values(16.0f, 50.0f, 90.0f));

// A steady frame of Forest Path, the level's scripts, the stage's rules and its draw included, takes nothing from an
// engine allocator or the C runtime's heap; nor does the hero starting an action once it has played it before.
class SteadyFrameTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        if (HasFatalFailure())
            return;
        // The characters' actions, as the application's start loads them.
        ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
        // The level's music streams, which play on a worker of their own with their own cases, are left out: the
        // game makes none while the worker is stopped.
        MusicStreamOGG::suspend();
    }
    void TearDown() override {
        MissionTest::TearDown();
        MusicStreamOGG::resume();
    }
};

TEST_F(SteadyFrameTest, ASteadyFrameAndAnActionsStartAllocateNothing) {
    play();
    d3d9::NullBackend* null = d3d9::NullBackend::of(VideoSystem::Instance()->render()->d3d_device());
    ASSERT_NE(null, nullptr);
    const auto frame = [&] {
        frames(1);
        null->clear_calls();
        mission->draw();
    };
    for (u32 i = 0; i < 120; ++i)
        frame();
    // The collector's share of a frame is a span of the clock, and a cycle's end cuts each script thread's stack to
    // what it holds at that moment: a slow or busy machine ends its cycles at waits a quick one passed over, and a
    // stack cut at a new depth is a first block of its size. Here a cycle ends after each of 120 frames, so that every
    // thread's stack has been cut at each wait it passes before the frames are counted.
    lua_State* L = ScriptEnv::Instance()->context();
    ASSERT_NE(L, nullptr);
    for (u32 i = 0; i < 120; ++i) {
        frame();
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    for (u32 i = 0; i < 60; ++i)
        frame();
    const i64 engine_before = test::allocation_calls();
    const test::AllocationReading reading_before;
    crt_count::start();
    for (u32 i = 0; i < 300; ++i)
        frame();
    const u64 crt = crt_count::stop();
    const test::AllocationReading reading_after;
    EXPECT_EQ(test::allocation_calls() - engine_before, 0)
        << "engine allocations in 300 frames: " << reading_after.changed_since(reading_before);
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations in 300 frames";
    }

    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    game3d::Character* character = game3d::Character::find_live(hero->uid());
    ASSERT_NE(character, nullptr);
    // The first swing may make what the action keeps; it ends within 60 frames.
    ASSERT_TRUE(character->set_primary_action("melee", 1.0f));
    for (u32 i = 0; i < 60; ++i)
        frame();
    const i64 swing_before = test::allocation_calls();
    const test::AllocationReading swing_reading;
    crt_count::start();
    ASSERT_TRUE(character->set_primary_action("melee", 1.0f));
    const u64 swing_crt = crt_count::stop();
    const test::AllocationReading swing_after;
    EXPECT_EQ(test::allocation_calls() - swing_before, 0)
        << "engine allocations of an action's start: " << swing_after.changed_since(swing_reading);
    if (crt_count::available()) {
        EXPECT_EQ(swing_crt, 0u) << "C runtime allocations of an action's start";
    }
}

// A footstep's sound and a turn of the hero, once each has happened before, take nothing from an engine allocator or
// the C runtime's heap: the step's sound finds its buffer by the name its set keeps, and the hero's phantom, which
// follows him, takes its new bounds on the handle it has. (Blocks the audio library takes inside its own calls are
// its own.)
TEST_F(SteadyFrameTest, AFootstepAndATurnOfTheHeroAllocateNothing) {
    load_program_package("KT-FX.tp25");
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    const auto step_event = [&](u32 i) {
        mission->on_event(actor_event(i % 2 ? "ActorRFootStep" : "ActorLFootStep", hero));
    };
    const auto sounding = [&] {
        u32 n = playing(mission->footstep_default());
        for (const Mission::FootstepSet& set : mission->footstep_sets())
            n += playing(set);
        return n;
    };
    // Three steps and two turns make what they keep, and the steps' dust ends; three more steps and four turns are
    // counted.
    for (u32 i = 0; i < 3; ++i)
        step_event(i);
    const auto turn = [&](u32 i) {
        const f32 a = 0.5f * f32(i + 1);
        Actor::rotate_to_direction(hero->uid(), std::sin(a), 0.0f, std::cos(a));
    };
    for (u32 i = 0; i < 2; ++i)
        turn(i);
    frames(200);
    const u32 before = sounding();
    i64 engine = test::allocation_calls();
    crt_count::start();
    for (u32 i = 3; i < 6; ++i)
        step_event(i);
    u64 crt = crt_count::stop();
    engine = test::allocation_calls() - engine;
    EXPECT_EQ(sounding(), before + 3) << "three more steps sound";
    EXPECT_EQ(engine, 0) << "engine allocations of three footsteps";
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations of three footsteps";
    }

    const Vector3 facing = hero->world_xform().column(2);
    engine = test::allocation_calls();
    crt_count::start();
    for (u32 i = 2; i < 6; ++i)
        turn(i);
    crt = crt_count::stop();
    engine = test::allocation_calls() - engine;
    EXPECT_LT(hero->world_xform().column(2).dot(facing), 0.99f) << "the hero turned";
    EXPECT_EQ(engine, 0) << "engine allocations of four turns";
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations of four turns";
    }
}

// The hero's hit reactions on the Additive layer, started again once each has played, take nothing from an engine
// allocator or the C runtime's heap: the layer's clip player binds the new clip in the storage the last one used.
TEST_F(SteadyFrameTest, TheHerosHitReactionsStartedAgainAllocateNothing) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    game3d::Character* character = game3d::Character::find_live(hero->uid());
    ASSERT_NE(character, nullptr);
    const char* const reactions[] = {"take-damage1", "take-damage2"};
    // Each reaction plays twice first, so that both of the player's sets of entries have bound each clip.
    for (u32 i = 0; i < 4; ++i) {
        ASSERT_TRUE(character->set_additive_action(reactions[i % 2], 1.0f)) << i;
        frames(10);
    }
    for (u32 i = 0; i < 6; ++i) {
        const i64 engine = test::allocation_calls();
        const test::AllocationReading reading;
        crt_count::start();
        ASSERT_TRUE(character->set_additive_action(reactions[i % 2], 1.0f)) << i;
        const u64 crt = crt_count::stop();
        const test::AllocationReading after;
        EXPECT_EQ(test::allocation_calls() - engine, 0)
            << "engine allocations of \"" << reactions[i % 2] << "\": " << after.changed_since(reading);
        if (crt_count::available()) {
            EXPECT_EQ(crt, 0u) << "C runtime allocations of \"" << reactions[i % 2] << "\"";
        }
        frames(10);
    }
}

// A walk through Forest Path as a player walks it with the keys, the scenic camera following and the skeletons chasing
// him: W held up the path to a few metres short of its end, S held back down to the start, and so on, two minutes of
// game time in frames of 16 ms with the stage's draw, after a warm-up that walks the same way. Once the warm-up has
// made what the walk keeps, the walk takes nothing from an engine allocator or the C runtime's heap.
TEST_F(SteadyFrameTest, TwoMinutesOfAWalkThroughForestPathAllocateNothing) {
    load_program_package("KT-FX.tp25");
    play();
    d3d9::NullBackend* null = d3d9::NullBackend::of(VideoSystem::Instance()->render()->d3d_device());
    ASSERT_NE(null, nullptr);
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    lua_State* L = ScriptEnv::Instance()->context();
    ASSERT_NE(L, nullptr);
    // The harness's record of the world's events (a line for each footstep) is the test's own, not the game's.
    world->remove_listener(&listener);
    // The path runs north along x = -10 from the start (z -30) to the end trigger (z 27 and beyond).
    const f32 south = -26.0f, north = 22.0f;
    // The skeletons run after a hero who walks on and slash him as they follow: he has the health to take their
    // blows for the whole walk, so that their hunts, slashes and his hit reactions are frames of it too.
    SharedData::actors().set_number_var(hero->uid(), "max_hp", 1.0e6f);
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 1.0e6f);
    bool up = true;
    sdl_key(SDL_SCANCODE_W, true);
    u32 turns = 0;
    const auto frame = [&] {
        const f32 z = hero->world_position().z;
        if (up ? z >= north : z <= south) {
            sdl_key(up ? SDL_SCANCODE_W : SDL_SCANCODE_S, false);
            up = !up;
            sdl_key(up ? SDL_SCANCODE_W : SDL_SCANCODE_S, true);
            ++turns;
        }
        frames(1);
        null->clear_calls();
        mission->draw();
    };
    // The warm-up: a walk up and back at the collector's own pace, a walk up with a cycle of the collector ended
    // after each frame (see the steady frame's case above), and a walk back at its own pace again. A walk along the
    // path takes well under a minute of 16 ms frames; a hero held up for longer fails the case instead of hanging it.
    const u32 walk_frames = 60 * 1000 / 16;
    u32 walked = 0;
    while (turns < 2 && walked++ < 2 * walk_frames)
        frame();
    while (turns < 3 && walked++ < 3 * walk_frames) {
        frame();
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    while (turns < 4 && walked++ < 4 * walk_frames)
        frame();
    ASSERT_EQ(turns, 4u) << "the warm-up walked up and down the path twice";
    // The vectors the scripts make each frame (an actor's position, a step on the path) are garbage until a cycle of
    // the collector ends, and how many frames a cycle spans follows the clock: a slow or busy machine's cycle spans
    // more of them than a quick one's, and its garbage takes a block more than the quick one ever kept. At its
    // slowest, with only the steps its own debt asks for (a pause of 50, the step multiplier's 200 %), a cycle's
    // garbage comes to about the live heap: a heap twice the live one in vectors is made and collected here, once.
    ASSERT_EQ(luaL_dostring(L,
                            "local made, live = {}, collectgarbage('count')\n"
                            "while collectgarbage('count') < 2 * live do made[#made + 1] = {x = 0, y = 0, z = 0} end\n"
                            "made = nil\n"
                            "collectgarbage()\n"),
              0);
    // The harness's record of the log is the test's own too: a skeleton that reaches the hero logs its hit.
    Log::enable_output(test::RecordingLogOutput::type_id_of(), false);
    const i64 engine_before = test::allocation_calls();
    const test::AllocationReading reading_before;
    const u32 counted = 120 * 1000 / 16;
    crt_count::start();
    for (u32 i = 0; i < counted; ++i)
        frame();
    const u64 crt = crt_count::stop();
    const test::AllocationReading reading_after;
    Log::enable_output(test::RecordingLogOutput::type_id_of(), true);
    sdl_key(up ? SDL_SCANCODE_W : SDL_SCANCODE_S, false);
    EXPECT_EQ(test::allocation_calls() - engine_before, 0)
        << "engine allocations in two minutes of walking: " << reading_after.changed_since(reading_before);
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations in two minutes of walking";
    }
    EXPECT_GE(turns, 6u) << "the counted walk went up and down the path";
    EXPECT_GT(SharedData::actors().number_var(hero->uid(), "cur_hp"), 0.0f) << "the hero lives";
    EXPECT_FALSE(mission->level_ending());
}

// ---- the hero's strikes with his controller ----

// The skeletons' fight with the hero's controller on: his head and neck trackers look at the enemy before him, and
// his strikes come from a scripted five-axis gamepad of 8 buttons (attached before the input system starts), the
// plain melee button pressed as a player presses it.
class SkeletonTrackerStrikeTest : public SkeletonTest {
protected:
    void SetUp() override {
        ASSERT_NE(world_test::attach_five_axis_pad(), 0u);
        SkeletonTest::SetUp();
    }
};

// A hero who faces the skeleton standing within its reach lands every strike (skeleton_ref.py's hits), his trackers
// nodding towards it at its feet all the while: they bend no bone that carries his swinging arm.
TEST_F(SkeletonTrackerStrikeTest, AHeroFacingASkeletonInReachLandsEveryStrikeWhileHisTrackersLookAtIt) {
    const std::vector<std::string>& row = ref["steps"][1];
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    auto* controller = dynamic_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->is_active());
    ASSERT_GT(controller->tracker_count(), 0u);
    Gamepad* pad = InputSystem::Instance()->gamepad(0);
    ASSERT_NE(pad, nullptr) << "the fixture scripts gamepad 0";
    hero->set_position(std::stof(row[1]), std::stof(row[2]), std::stof(row[3]));
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    const u32 uid = s->uid();
    ASSERT_TRUE(close_in(s, hero, 900)) << ground_distance(s, hero);
    const auto face = [&] {
        const Vector3 d = s->world_position() - hero->world_position();
        Actor::rotate_to_direction(hero->uid(), d.x, 0.0f, d.z);
    };
    // The cursor up in the sky, where it picks nothing: the trackers look at the nearest enemy in front.
    controller->on__mouse_moved(0.0f, -10000.0f, 0);
    face();
    frames(10);
    face();
    EXPECT_LT((controller->look_point() - s->world_position()).length(), 1e-4f) << "the trackers look at its feet";

    // The attacking hand's part, in the hero's frame, where the swing's clip puts the hand (skeleton_ref.py) through
    // the swing's hit range.
    game3d::Character* fighter = game3d::Character::find_live(hero->uid());
    ASSERT_NE(fighter, nullptr);
    i32 hand = -1;
    for (u32 i = 0; i < fighter->collision_part_count(); ++i)
        if (strcmp(fighter->collision_description()->part[i].bone_name.text(), "hand_r") == 0)
            hand = i32(i);
    ASSERT_GE(hand, 0);
    const std::vector<std::vector<std::string>>& path = ref["swing"];
    ASSERT_GT(path.size(), 2u);
    const auto expected_hand = [&](f32 u) {
        const f32 at = u * f32(path.size() - 1);
        const size_t k = std::min(size_t(at), path.size() - 2);
        const f32 w = at - f32(k);
        const auto coordinate = [&](u32 c) {
            return (1.0f - w) * std::stof(path[k][c + 1]) + w * std::stof(path[k + 1][c + 1]);
        };
        return Vector3(coordinate(0), coordinate(1), coordinate(2));
    };
    u32 checked = 0;
    const auto check_hand = [&] {
        const f32 u = fighter->layer(0)->state.normalised_time();
        if (!fighter->primary_attack_action_active() || u < 0.3f || u > 0.75f)
            return;
        // A slash of the skeleton's that lands meanwhile plays a hit reaction on top of the swing, which bends the
        // arm's chain as it should: the hand follows the swing's clip alone only while none plays.
        const game3d::Character::ActionLayer* reaction = fighter->layer(2);
        if (reaction && reaction->is_active())
            return;
        const Matrix4& w = hero->world_xform();
        const Vector3 d = fighter->part_transform(u32(hand))->translation() - w.translation();
        const Vector3 at(d.dot(w.column(0)), d.dot(w.column(1)), d.dot(w.column(2)));
        const Vector3 want = expected_hand(u);
        EXPECT_LT((at - want).length(), 0.002f) << u << ": " << at.x << " " << at.y << " " << at.z << " against "
                                                << want.x << " " << want.y << " " << want.z;
        ++checked;
    };

    u32 swings = 0;
    std::vector<f32> health;
    while (swings < 8 && !SharedData::actors().boolean_var(uid, "is_dying")) {
        face();
        controller->on__gamepad_button_pressed(pad->button_of(1), 0);
        ASSERT_TRUE(fighter->primary_attack_action_active()) << swings;
        ++swings;
        for (u32 i = 0; i < 50 && !SharedData::actors().boolean_var(uid, "is_dying"); ++i) {
            frames(1);
            check_hand();
        }
        health.push_back(hp(s));
    }
    EXPECT_GT(checked, 10u);
    EXPECT_EQ(swings, u32(fight(4)));
    for (size_t i = 0; i < health.size(); ++i)
        EXPECT_FLOAT_EQ(health[i], std::max(0.0f, fight(1) - fight(3) * f32(i + 1))) << i;
}

// ---- the wizard's lair ----

// The Wizard's Lair (level-Forest04.tc) with the hero's controller on and a scripted gamepad, no health regenerating.
// The expectations come from the sources: the wizard's hit points (config/actor/wizard.tc), the hero's swing's damage
// (scripts/ktw1-rules.lua), the wizard's death action (its action map's "death1" and that action's clip).
// The music streams' worker stopped for a case's life: it plays on a thread of its own, whose blocks its own cases
// count, and the game makes no stream while it is stopped.
struct MusicWorkerStopped {
    MusicWorkerStopped() { MusicStreamOGG::suspend(); }
    ~MusicWorkerStopped() { MusicStreamOGG::resume(); }
};

class WizardTest : public MissionTest {
protected:
    void SetUp() override {
        ASSERT_NE(world_test::attach_five_axis_pad(), 0u);
        MissionTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
        for (u32 d = 0; d < 3; ++d)
            app._difficulty_params[d].health_regeneration_period = 0.0f;
        app._adventure_level.assign("level-Forest04.tc");
    }
    // The lair's mission script makes the world's level the boss level: the later cases of the process start clean.
    void TearDown() override {
        game3d::World::set_boolean_var("BossLevel", false);
        game3d::World::set_boolean_var("FinalBossDefeated", false);
        MissionTest::TearDown();
    }
    static std::string source(const char* path) {
        return test::read_file(std::string(TARVOS_PROGRAM_DATA_DIR) + "/" + path);
    }
    static f32 source_number(const char* path, const std::string& pattern) {
        std::smatch m;
        const std::string text = source(path);
        EXPECT_TRUE(std::regex_search(text, m, std::regex(pattern))) << path << ": " << pattern;
        return m.size() > 1 ? std::stof(m[1].str()) : 0.0f;
    }
    // The lair entered and its start's fade run: the hero, his controller, the first pad and the wizard, each there.
    struct Fight {
        Actor* hero = nullptr;
        ktw1::CharPlayerController* controller = nullptr;
        Gamepad* pad = nullptr;
        game3d::Character* wizard = nullptr;
        game3d::Character* fighter = nullptr; // the hero's character
    };
    void enter_fight(Fight& f) {
        play();
        f.hero = mission->player_actor(0);
        ASSERT_NE(f.hero, nullptr);
        f.controller = dynamic_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
        ASSERT_NE(f.controller, nullptr);
        f.pad = InputSystem::Instance()->gamepad(0);
        ASSERT_NE(f.pad, nullptr);
        f.wizard = wizard();
        ASSERT_NE(f.wizard, nullptr);
        f.fighter = game3d::Character::find_live(f.hero->uid());
        ASSERT_NE(f.fighter, nullptr);
    }
    static game3d::Character* wizard() {
        for (const auto& entry : game3d::Character::live_table())
            if (entry.value && strcmp(entry.value->subclass_name().text(), "Wizard") == 0)
                return entry.value;
        return nullptr;
    }
    static f32 hp(const Actor* a) { return SharedData::actors().number_var(a->uid(), "cur_hp"); }
    static u32 summons_alive() {
        u32 n = 0;
        for (const auto& entry : game3d::Character::live_table())
            if (entry.value && entry.value->has_tag(Actor::tag_mask("Gang2")) &&
                !SharedData::actors().boolean_var(entry.value->uid(), "is_dying"))
                ++n;
        return n;
    }
};

// The hero's plain strikes from the gamepad hurt the wizard as they hurt a skeleton, from where the hero who walks into
// him stands (the bodies' anti-collision cylinders keep them about 1.05 m apart, farther than a skeleton's slashing
// reach of config/scripts/skeleton.lua): each strike takes the swing's damage off his health until he dies, and he
// plays his death ("death1" of his action map) and stays for his ghost's fade.
TEST_F(WizardTest, TheHerosStrikesHurtTheWizardUntilHeDiesAndPlaysHisDeath) {
    const f32 full = source_number("config/actor/wizard.tc", "name = \"max_hp\"\\s+value = ([0-9.]+)");
    const f32 swing = source_number("scripts/ktw1-rules.lua", "hero_melee = ([0-9.]+)");
    constexpr f32 Apart = 1.05f;
    ASSERT_GT(swing, 0.0f);
    const u32 strikes = u32(std::ceil(full / swing));
    Fight fight;
    ASSERT_NO_FATAL_FAILURE(enter_fight(fight));
    Actor* hero = fight.hero;
    ktw1::CharPlayerController* controller = fight.controller;
    Gamepad* pad = fight.pad;
    game3d::Character* w = fight.wizard;
    const u32 uid = w->uid();
    EXPECT_FLOAT_EQ(hp(w), full);
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    std::vector<f32> health{full};
    u32 swings = 0;
    for (; swings < 3 * strikes && !SharedData::actors().boolean_var(uid, "is_dying"); ++swings) {
        const Vector3 at = w->world_position();
        hero->set_position(at.x, 0.0f, at.z - Apart);
        Actor::rotate_to_direction(hero->uid(), 0.0f, 0.0f, 1.0f);
        controller->on__mouse_moved(0.0f, -10000.0f, 0);
        frames(2);
        controller->on__gamepad_button_pressed(pad->button_of(1), 0);
        for (u32 i = 0; i < 50 && !SharedData::actors().boolean_var(uid, "is_dying"); ++i)
            frames(1);
        if (hp(w) != health.back())
            health.push_back(hp(w));
    }
    ASSERT_TRUE(SharedData::actors().boolean_var(uid, "is_dying")) << swings << " swings";
    EXPECT_FALSE(logged_raw("has no event named")) << "his behaviour takes the swing's event";
    ASSERT_EQ(health.size(), size_t(strikes + 1)) << "one strike for every " << swing << " of his " << full;
    for (size_t i = 1; i < health.size(); ++i)
        EXPECT_FLOAT_EQ(health[i], std::max(0.0f, full - swing * f32(i))) << i;
    // His death plays as his action map names it, and he stays through his ghost's fade.
    frames(3);
    EXPECT_TRUE(w->primary_action_active("death1"));
    frames(90);
    EXPECT_TRUE(game3d::World::boolean_var("FinalBossDefeated"));
    EXPECT_NE(Actor::find_by_uid(uid), nullptr) << "1.5 s after the killing strike";
}

// The wizard's behaviour summons only while fewer than a few of its summons fight: a minute of his spells leaves at
// most that few plus one summons' count standing, each summons still raising its "SummonCount".
TEST_F(WizardTest, TheSummonsStopWhileAFewOfThemStand) {
    const u32 count = u32(source_number("config/actor/wizard.tc", "name = \"SummonCount\"\\s+value = ([0-9]+)"));
    const u32 few = u32(source_number("config/scripts/wizard.lua", "local MaxSummoned = ([0-9]+)"));
    ASSERT_GT(count, 0u);
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    if (ktw1::PlayerController* controller = mission->player_controller(0))
        controller->set_active(false);
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    u32 most = 0;
    u32 seen = 0;
    std::set<u32> uids;
    for (u32 i = 0; i < 3750; ++i) {
        frames(1);
        SharedData::actors().set_number_var(hero->uid(), "cur_hp", 100.0f);
        most = std::max(most, summons_alive());
        for (const auto& entry : game3d::Character::live_table())
            if (entry.value && entry.value->has_tag(Actor::tag_mask("Gang2")))
                uids.insert(entry.value->uid());
    }
    seen = u32(uids.size());
    EXPECT_GE(seen, count) << "he summons";
    EXPECT_LE(most, few - 1 + count) << seen << " summoned in a minute";
}

// The hero's strikes from the gamepad in the middle of the lair's fight, the wizard and his summons about him: once the
// first has been struck, a press of the strike's button takes nothing from an engine allocator or the C runtime's heap
// (the enemies in reach are gathered where the controller keeps them).
TEST_F(WizardTest, TheHerosStrikesFromTheGamepadAllocateNothingOnceTheFirstIsStruck) {
    // The lair's music plays on a worker of its own, whose blocks its own cases count: it is left out here.
    const MusicWorkerStopped music;
    Fight fight;
    ASSERT_NO_FATAL_FAILURE(enter_fight(fight));
    Actor* hero = fight.hero;
    ktw1::CharPlayerController* controller = fight.controller;
    Gamepad* pad = fight.pad;
    game3d::Character* w = fight.wizard;
    game3d::Character* fighter = fight.fighter;
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    SharedData::actors().set_boolean_var(w->uid(), "is_invincible", true);
    const auto strike = [&](bool counted) {
        const Vector3 at = w->world_position();
        hero->set_position(at.x, 0.0f, at.z - 1.05f);
        Actor::rotate_to_direction(hero->uid(), 0.0f, 0.0f, 1.0f);
        controller->on__mouse_moved(0.0f, -10000.0f, 0);
        frames(2);
        const i64 engine = test::allocation_calls();
        const test::AllocationReading reading;
        crt_count::start();
        controller->on__gamepad_button_pressed(pad->button_of(1), 0);
        const u64 crt = crt_count::stop();
        const test::AllocationReading after;
        EXPECT_TRUE(fighter->primary_action_active("melee") || fighter->primary_attack_action_active())
            << "the strike started";
        if (counted) {
            EXPECT_EQ(test::allocation_calls() - engine, 0)
                << "engine allocations of a strike's press: " << after.changed_since(reading);
            if (crt_count::available()) {
                EXPECT_EQ(crt, 0u) << "C runtime allocations of a strike's press";
            }
        }
        frames(50);
    };
    // A few seconds of the fight first, so that his summons stand about the hero.
    frames(300);
    strike(false);
    strike(false);
    for (u32 i = 0; i < 4; ++i)
        strike(true);
}
// Two minutes of the lair's fight as a player fights it, in frames of 16 ms with the stage's draw: the wizard goes
// round his spells (the push, his summons, the fireballs, the shock wave, the cannon balls), and the hero takes on
// what is near him, a strike from the gamepad at a summons within his reach, else a click of the mouse on the nearest
// summons' chest or, with none standing, on the wizard's, each shot a fireball of his own. The two of them cannot
// fall, so the fight goes on; the summons can, and are summoned again. Once a warm-up of the same fight has made
// what it keeps (summons raised and fallen and faded, every spell and shot with its particles, hit reactions on
// both sides), the fight takes nothing from an engine allocator or the C runtime's heap but the actors' variable
// store's growth: that store keeps the variables of every actor the fight makes, since nothing is ever removed from
// it, and each of its tables doubles as they pile up (a block of "TmpMem" each time, further apart each time).
TEST_F(WizardTest, TwoMinutesOfTheLairsFightAllocateNothing) {
    const MusicWorkerStopped music;
    load_program_package("KT-FX.tp25");
    ktw1::ParticlePreset::register_all();
    Fight fight;
    ASSERT_NO_FATAL_FAILURE(enter_fight(fight));
    Actor* hero = fight.hero;
    ktw1::CharPlayerController* controller = fight.controller;
    Gamepad* pad = fight.pad;
    game3d::Character* w = fight.wizard;
    game3d::Character* fighter = fight.fighter;
    d3d9::NullBackend* null = d3d9::NullBackend::of(VideoSystem::Instance()->render()->d3d_device());
    ASSERT_NE(null, nullptr);
    lua_State* L = ScriptEnv::Instance()->context();
    ASSERT_NE(L, nullptr);
    world->remove_listener(&listener);
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    SharedData::actors().set_boolean_var(w->uid(), "is_invincible", true);
    // The hero stands before the wizard, within his sight.
    const Vector3 stand = w->world_position() - Vector3(0.0f, w->world_position().y, 6.0f);
    hero->set_position(stand.x, 0.0f, stand.z);
    // What the fight has seen: summons raised and fallen, strikes and shots (in storage made before the count).
    std::vector<u32> raised, fell;
    raised.reserve(512);
    fell.reserve(512);
    const auto note = [](std::vector<u32>& seen, u32 uid) {
        if (std::find(seen.begin(), seen.end(), uid) == seen.end() && seen.size() < seen.capacity())
            seen.push_back(uid);
    };
    u32 strikes = 0, shots = 0;
    u32 rest = 0, aimed = 0, far = 0;
    const auto fighting = [](const Actor* a) {
        return !SharedData::actors().boolean_var(a->uid(), "is_dying") &&
               !SharedData::actors().boolean_var(a->uid(), "is_dead");
    };
    const auto frame = [&] {
        // The nearest summons that still fights about the lair (one that has fallen out of it is left).
        game3d::Character* nearest = nullptr;
        f32 best = 1e9f;
        for (const auto& entry : game3d::Character::live_table()) {
            game3d::Character* c = entry.value;
            if (!c || !c->has_tag(Actor::tag_mask("Gang2")))
                continue;
            note(raised, c->uid());
            if (!fighting(c)) {
                note(fell, c->uid());
                continue;
            }
            const Vector3 at = c->world_position();
            if ((at - w->world_position()).length() > 40.0f || at.y < -2.0f)
                continue;
            const f32 d = (c->world_position() - hero->world_position()).length();
            if (d < best) {
                best = d;
                nearest = c;
            }
        }
        // A summons that keeps away for two seconds is gone up to, as a player walks up to one; with none about, a
        // hero taken far from his place goes back to it.
        far = nearest && best > 6.0f ? far + 1 : 0;
        if (far > 120 && !fighter->primary_attack_action_active()) {
            const Vector3 at = nearest->world_position();
            const Vector3 away = Vector3(hero->world_position().x - at.x, 0.0f, hero->world_position().z - at.z)
                                     .safe_normalized();
            hero->set_position(at.x + 1.2f * away.x, 0.0f, at.z + 1.2f * away.z);
            far = 0;
        } else if (!nearest && (hero->world_position() - stand).length() > 8.0f &&
                   !fighter->primary_attack_action_active()) {
            hero->set_position(stand.x, 0.0f, stand.z);
        }
        if (rest > 0) {
            --rest;
        } else if (!fighter->primary_attack_action_active()) {
            // A summons the cursor does not pick for half a second gives way to the wizard for a shot.
            game3d::Character* target = nearest && aimed < 30 ? nearest : w;
            if (aimed >= 60)
                aimed = 0;
            const Vector3 d = target->world_position() - hero->world_position();
            if (nearest && best < 1.6f) {
                Actor::rotate_to_direction(hero->uid(), d.x, 0.0f, d.z);
                controller->on__mouse_moved(0.0f, -10000.0f, 0);
                controller->on__gamepad_button_pressed(pad->button_of(1), 0);
                ++strikes;
                rest = 20;
            } else {
                const Vector3 chest = target->world_position() + Vector3(0.0f, 1.1f, 0.0f);
                Vector2 pixel;
                if (mission->camera().world_to_screen(chest.x, chest.y, chest.z, pixel)) {
                    controller->set_cursor(pixel.x, pixel.y);
                    ++aimed;
                    if (controller->target_uid() == target->uid()) {
                        aimed = 0;
                        controller->on__mouse_button_pressed(0);
                        controller->on__mouse_button_released(0);
                        ++shots;
                        rest = 40;
                    }
                }
            }
        }
        frames(1);
        null->clear_calls();
        mission->draw();
    };
    const u32 minute = 60 * 1000 / 16;
    // The warm-up: a minute at the collector's own pace, half a minute with a cycle of the collector ended after each
    // frame (see the steady frame's cases), and another minute at its own pace. Then what the collector's timed pace
    // may leave untaken at once, ahead of the count: twice the live memory in small tables, and sixteen threads with
    // grown stacks (a fallen summons' thread is ended by resuming it, its stack grows once more for the ending, and
    // the ended thread keeps that block until the collector takes it).
    for (u32 i = 0; i < minute; ++i)
        frame();
    for (u32 i = 0; i < minute / 2; ++i) {
        frame();
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    for (u32 i = 0; i < minute; ++i)
        frame();
    ASSERT_EQ(luaL_dostring(L,
                            "local made, live = {}, collectgarbage('count')\n"
                            "while collectgarbage('count') < 2 * live do made[#made + 1] = {x = 0, y = 0, z = 0} end\n"
                            "made = nil\n"
                            "local function dive(n) if n == 0 then coroutine.yield() else dive(n - 1) end end\n"
                            "for i = 1, 16 do local t = coroutine.create(dive) coroutine.resume(t, 40) end\n"
                            "collectgarbage()\n"),
              0);
    ASSERT_EQ(app.current_stage(), mission) << "the fight goes on";
    const size_t warm_raised = raised.size(), warm_fallen = fell.size();
    const u32 warm_strikes = strikes, warm_shots = shots;
    EXPECT_GT(warm_fallen, 0u) << "summons fell in the warm-up";
    Log::enable_output(test::RecordingLogOutput::type_id_of(), false);
    // The doublings of the actors' store's tables so far.
    const auto store_doublings = [] {
        const SharedData& store = SharedData::actors();
        return u32(std::countr_zero(store.number_capacity()) + std::countr_zero(store.boolean_capacity()) +
                   std::countr_zero(store.string_capacity()));
    };
    const u32 store_before = store_doublings();
    const i64 engine_before = test::allocation_calls();
    const test::AllocationReading reading_before;
    crt_count::start();
    for (u32 i = 0; i < 2 * minute; ++i)
        frame();
    const u64 crt = crt_count::stop();
    const test::AllocationReading reading_after;
    Log::enable_output(test::RecordingLogOutput::type_id_of(), true);
    const u32 grown = store_doublings() - store_before;
    EXPECT_EQ(test::allocation_calls() - engine_before, i64(grown))
        << "engine allocations in two minutes of the fight, the actors' store doubled " << grown
        << " times: " << reading_after.changed_since(reading_before);
    EXPECT_EQ(reading_after.changed_since(reading_before), grown ? "TmpMem +" + std::to_string(grown) : "");
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations in two minutes of the fight";
    }
    EXPECT_GT(raised.size(), warm_raised) << "summons were raised in the counted fight";
    EXPECT_GT(fell.size(), warm_fallen) << "summons fell in the counted fight";
    EXPECT_GT(strikes, warm_strikes);
    EXPECT_GT(shots, warm_shots);
    EXPECT_EQ(app.current_stage(), mission);
    EXPECT_FALSE(mission->level_ending());
}
// The hero's shot as the mouse fires it: the cursor on the wizard's chest from farther than a strike reaches, a click,
// and the ranged attack's fireball (config/actor/fireball-hero.tc) flies from his hand and takes its "damage" off the
// wizard's health, once for each click, and he flinches.
TEST_F(WizardTest, TheHerosShotsFromTheMouseHurtTheWizard) {
    const f32 full = source_number("config/actor/wizard.tc", "name = \"max_hp\"\\s+value = ([0-9.]+)");
    const f32 damage = source_number("config/actor/fireball-hero.tc", "name = \"damage\"\\s+value = ([0-9.]+)");
    ASSERT_GT(damage, 0.0f) << "the shot's damage";
    constexpr f32 Apart = 6.0f;
    Fight fight;
    ASSERT_NO_FATAL_FAILURE(enter_fight(fight));
    Actor* hero = fight.hero;
    ktw1::CharPlayerController* controller = fight.controller;
    game3d::Character* w = fight.wizard;
    game3d::ScriptedBehaviour::remove_if_any(w->uid()); // he stands and casts nothing
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    EXPECT_FLOAT_EQ(hp(w), full);
    std::vector<f32> health;
    for (u32 shot = 0; shot < 2; ++shot) {
        const Vector3 at = w->world_position();
        hero->set_position(at.x, 0.0f, at.z - Apart);
        Actor::rotate_to_direction(hero->uid(), 0.0f, 0.0f, 1.0f);
        frames(2);
        const Vector3 chest = w->world_position() + Vector3(0.0f, 1.1f, 0.0f);
        Vector2 pixel;
        ASSERT_TRUE(mission->camera().world_to_screen(chest.x, chest.y, chest.z, pixel));
        controller->set_cursor(pixel.x, pixel.y);
        frames(1);
        ASSERT_EQ(controller->target_uid(), w->uid()) << "the cursor rests on the wizard, shot " << shot;
        const f32 before = hp(w);
        controller->on__mouse_button_pressed(0);
        for (u32 i = 0; i < 120 && hp(w) == before; ++i)
            frames(1);
        health.push_back(hp(w));
        frames(30);
    }
    ASSERT_EQ(health.size(), 2u);
    EXPECT_FLOAT_EQ(health[0], full - damage);
    EXPECT_FLOAT_EQ(health[1], full - 2.0f * damage);
    EXPECT_FALSE(SharedData::actors().boolean_var(w->uid(), "is_dying"));
    // Each hit plays one of the two hit reactions the rules choose from on his Additive layer.
    for (const std::string& line : log.lines())
        EXPECT_TRUE(line.find("ignoring unknown action") == std::string::npos &&
                    line.find("layer/action type mismatch") == std::string::npos)
            << line;
}

// The wizard's death as his killing hit starts it, in frames of 16 ms: through the first 1.4 s he stays in sight,
// playing "death1" (config/action/wizard_death1.tc over the clip "hero/fall_down", whose length data/hero/make_hero.py
// gives) to its end; its "ActorDied", at its fraction of the clip, hands him to the mission's ghost fade of 6 s, and
// he goes when that fade has run out or the level his defeat finishes has ended, not before.
TEST_F(WizardTest, HisDeathPlaysInSightAndHisGhostStaysUntilItsFadeOrTheLevelEnds) {
    constexpr f32 Frame = 0.016f;
    constexpr f32 GhostFade = 6.0f;
    const f32 full = source_number("config/actor/wizard.tc", "name = \"max_hp\"\\s+value = ([0-9.]+)");
    const f32 clip = source_number("hero/make_hero.py", "def fall_down\\(\\):\\s+d = ([0-9.]+)");
    const f32 died = source_number("config/action/wizard_death1.tc", "\"ActorDied\"\\s+time = ([0-9.]+)");
    ASSERT_GT(clip, 0.0f);
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    game3d::Character* w = wizard();
    ASSERT_NE(w, nullptr);
    const u32 uid = w->uid();
    const auto fading = [&] {
        for (const ktw1::Game::DyingEntry& entry : game->dying())
            if (entry.uid == uid && entry.fading)
                return true;
        return false;
    };
    const auto shown = [&] {
        const game3d::VisualRepresentation* visual = w->visual_representation();
        const game3d::VisualRepresentation::Part* body = visual ? visual->part(0) : nullptr;
        return body && body->object && !static_cast<const Node3D*>(body->object)->hidden();
    };
    game->inflict_damage(uid, full, hero->uid());
    ASSERT_TRUE(SharedData::actors().boolean_var(uid, "is_dying"));
    const u32 sight = u32(std::ceil(1.4f / Frame));
    const u32 handed = u32(std::ceil(died * clip / Frame));
    const u32 played = u32(clip / Frame);
    u32 frame = 0, fade_from = 0;
    for (; frame < sight; ++frame) {
        frames(1);
        ASSERT_EQ(Actor::find_by_uid(uid), w) << "frame " << frame;
        EXPECT_TRUE(shown()) << "frame " << frame;
        EXPECT_TRUE(frame < 2 || frame + 2 >= played || w->primary_action_active("death1")) << "frame " << frame;
        if (!fade_from && fading())
            fade_from = frame;
    }
    EXPECT_GE(fade_from + 2, handed) << "the ghost fade begins at the death's \"ActorDied\"";
    EXPECT_LE(fade_from, handed + 2);
    // His defeat finishes the level, whose end may come before his fade's: until then he stays.
    const u32 gone = fade_from + u32(std::ceil(GhostFade / Frame));
    for (; frame + 2 < gone && app.current_stage() == mission; ++frame) {
        frames(1);
        ASSERT_TRUE(app.current_stage() != mission || Actor::find_by_uid(uid))
            << "frame " << frame << ", his fade began at " << fade_from;
    }
    if (app.current_stage() != mission)
        return;
    for (u32 i = 0; i < 4 && Actor::find_by_uid(uid); ++i)
        frames(1);
    EXPECT_EQ(Actor::find_by_uid(uid), nullptr) << "after his fade";
}

// A fireball the hero escapes (thrown from the wizard's palm straight away from him) is pushed round by its forward
// force towards the hero it homes on until it meets the ground by him, and ends there: the missile goes and its
// particle system with it. The bound comes from the sources (config/actor/fireball-evil.tc: its launch speed, its
// forward force, its body's mass of 1 when none is given; config/particles/FireBall--evil.tc: its particles' longest
// life): the time the force takes to turn the launch round, then to carry it back over the way it went out and the
// way from the palm to the ground at the hero's feet, then the last particles' life.
TEST_F(WizardTest, AFireballTheHeroEscapesTurnsBackAndEndsWithItsParticles) {
    const char* fireball = "config/actor/fireball-evil.tc";
    const f32 v0 = source_number(fireball, "name = \"initial_velocity\"\\s+value = ([0-9.]+)");
    const f32 force = source_number(fireball, "name = \"force_forward\"\\s+value = ([0-9.]+)");
    const f32 life = source_number("config/particles/FireBall--evil.tc", "particle_life_time \\{[^}]*max = ([0-9.]+)");
    ASSERT_GT(force, 0.0f) << "a homing missile is steered by its forward force";
    const f32 a = force / 1.0f;
    ktw1::ParticlePreset::register_all();
    ASSERT_NE(ps_Container::memory(), nullptr);
    const auto used = [] { return ps_Container::memory_size() - ps_Container::memory()->free_bytes(); };
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    if (ktw1::PlayerController* controller = mission->player_controller(0))
        controller->set_active(false);
    SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
    game3d::Character* w = wizard();
    ASSERT_NE(w, nullptr);
    game3d::ScriptedBehaviour::remove_if_any(w->uid()); // he casts nothing else meanwhile
    // The splash of its end, an effect the world keeps for its next spawn, has been seen once.
    game3d::Effect::spawn_at("Hit.EvilFireball", 0.0f, 0.0f, 0.0f);
    frames(150);
    const u32 before = used();
    const Vector3 from = w->bone_transform("r_palm").translation();
    const Vector3 h = hero->world_position();
    const Vector3 away = Vector3(from.x - h.x, 0.0f, from.z - h.z).safe_normalized();
    Matrix4 at = Matrix4::from_direction(away, Vector3(0.0f, 1.0f, 0.0f));
    at.set_column(3, from);
    Actor* missile = game3d::Actor::spawn("Missile", "Fireball-Evil", &at, nullptr);
    ASSERT_NE(missile, nullptr);
    const u32 uid = missile->uid();
    const f32 out = v0 * v0 / (2.0f * a);
    const f32 back = out + (from - h).length();
    const f32 seconds = v0 / a + std::sqrt(2.0f * back / a);
    const u32 flight = u32(std::ceil(seconds / 0.016f));
    u32 flown = 0;
    while (Actor::find_by_uid(uid) && flown <= flight) {
        frames(1);
        ++flown;
    }
    EXPECT_EQ(Actor::find_by_uid(uid), nullptr) << "still flying after " << flown << " frames";
    frames(u32(std::ceil(life / 0.016f)) + 2);
    EXPECT_EQ(used(), before) << "its particles' memory, " << flown << " frames after the throw";
}

// The lair fought five times in one process, as a player goes back to it from the map: each visit's effects (the
// falling leaves, the wizard's spells, the summons' rising) take particle memory while they play and give all of it
// back once the level has gone and their last particles have died, so the fifth visit spawns as the first did.
TEST_F(WizardTest, FiveLairFightsInOneProcessGiveTheirParticleMemoryBack) {
    ktw1::ParticlePreset::register_all(); // every effect by name, as the program registers them at start-up
    ASSERT_NE(ps_Container::memory(), nullptr);
    const auto used = [] { return ps_Container::memory_size() - ps_Container::memory()->free_bytes(); };
    const u32 start = used();
    // The leaves' capacity, from their source.
    std::ifstream in(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/particles/Env--leaves.tc");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t at = text.find("max_particle_count = ");
    ASSERT_NE(at, std::string::npos);
    const u32 leaves = u32(std::stoul(text.substr(at + 21))) * u32(sizeof(ps_Particle));
    u32 first_resting = 0;
    for (u32 visit = 1; visit <= 5; ++visit) {
        log.clear();
        play();
        ASSERT_TRUE(logged_raw("{1040} start segment \"mission\"\n")) << visit;
        vfx::ParticleSystem* env = game->env_particles();
        ASSERT_NE(env, nullptr) << visit;
        EXPECT_TRUE(env->container().has_memory()) << "the leaves fall on visit " << visit;
        EXPECT_GE(used(), start + leaves) << visit;
        const u32 resting = used(); // the leaves, the campfire and the lair's other standing effects
        if (visit == 1)
            first_resting = resting;
        EXPECT_EQ(resting, first_resting) << "the lair stands as on the first visit, visit " << visit;
        Actor* hero = mission->player_actor(0);
        ASSERT_NE(hero, nullptr);
        SharedData::actors().set_boolean_var(hero->uid(), "is_invincible", true);
        // A minute of the fight: the wizard goes round his spells at the hero standing in his lair.
        u32 peak = 0;
        for (u32 i = 0; i < 3750; ++i) {
            frames(1);
            SharedData::actors().set_number_var(hero->uid(), "cur_hp", 100.0f);
            peak = std::max(peak, used());
        }
        EXPECT_GT(peak, resting) << "the spells' effects took memory on visit " << visit;
        EXPECT_FALSE(logged_raw("failed to allocate memory for particles")) << visit;
        // Back to the map; what still flies dies within its life.
        app.switch_to(Kitewing01App::StageMainMenu);
        frames(250);
        EXPECT_EQ(used(), start) << "after visit " << visit;
    }
}

// A hit reaction plays over the pose on the Additive layer, which composes its clip's transforms before the pose's:
// the body keeps together through it (every bone as far from its parent as at rest), the hero, the skeleton and the
// wizard (his skeleton the hero's with one joint more) alike, and the reaction ends with its clip.
TEST_F(WizardTest, TheHitReactionsBendTheBodyAndKeepItWhole) {
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    play();
    for (const char* kind : {"hero", "Skeleton", "Wizard"}) {
        for (const char* reaction : {"take-damage1", "take-damage2"}) {
            SCOPED_TRACE(std::string(kind) + " " + reaction);
            auto* c = static_cast<game3d::Character*>(Actor::spawn_at("Character", kind, 20.0f, 0.0f, 20.0f, nullptr));
            ASSERT_NE(c, nullptr);
            SharedData::actors().set_boolean_var(c->uid(), "is_invincible", true);
            frames(10);
            MeshSkeleton* skeleton = c->skeleton();
            ASSERT_NE(skeleton, nullptr);
            const auto length = [&](u32 i) {
                Vector3 at, parent;
                skeleton->bone_position(&at, i32(i));
                skeleton->bone_position(&parent, skeleton->part_parent(i));
                return (at - parent).length();
            };
            std::vector<f32> rest;
            for (u32 i = 0; i < skeleton->part_count(); ++i)
                rest.push_back(length(i));
            const i32 head = skeleton->find_part("head");
            ASSERT_GE(head, 0);
            Vector3 head_rest, head_now;
            skeleton->bone_position(&head_rest, head);
            f32 bent = 0.0f;
            ASSERT_TRUE(c->set_additive_action(reaction, 1.0f));
            f32 worst = 0.0f;
            std::string where;
            u32 n = 0;
            for (; n < 60 && c->layer(2)->is_active(); ++n) {
                frames(1);
                skeleton->bone_position(&head_now, head);
                bent = std::max(bent, (head_now - head_rest).length());
                for (u32 i = 0; i < rest.size(); ++i)
                    if (std::fabs(length(i) - rest[i]) > worst) {
                        worst = std::fabs(length(i) - rest[i]);
                        where = skeleton->bone_name(i);
                    }
            }
            EXPECT_LT(worst, 0.002f) << where;
            EXPECT_GT(bent, 0.02f) << "the head moves with the reaction";
            EXPECT_LT(bent, 0.5f);
            EXPECT_LT(n, 30u) << "the reaction ends with its clip";
            Actor::kill(c);
            frames(1);
        }
    }
}
