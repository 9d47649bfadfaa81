// The mission stage's rules and its start over the program's own content: the segment, the players and the
// treasures it starts, the fades, regeneration, the end trigger and the race; expected figures from mission_ref.py.
#include "MissionTestSupport.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Game/App/kt_MainMenu.h"
#include "tools/clipmesh2_writer.h"
#include "tools/level_logic_writer.h"
#include "tools/package_builder.h"

namespace {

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
    // Forest Path: six silver coins of 2 and two gold ones of 10 in its rows beside the path and the cup of 20; Old
    // Grove 50; the wizard's lair its silver coin of 2; the race five silver coins and two gold ones of 10 in its rows
    // beside the path.
    EXPECT_EQ(
        counted,
        (std::map<std::string, u32>{
            {"level-Forest01.tc", 52}, {"level-Forest02.tc", 50}, {"level-Forest04.tc", 2}, {"level-Race01.tc", 32}}));
}

} // namespace
