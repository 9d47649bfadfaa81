// The mission stage over the program's own world, for the stage's test fixtures: the program's data folder as the
// working folder, its world configuration, the collision groups of its physics configuration, the hero's package,
// the game module, a default profile and the level groups, with Forest Path as the adventure level; the mission made
// and registered beside the stages a fixture counts, and everything the stage may have left frozen, scaled, locked
// or playing put back at the end.
#pragma once

#include "Core/app/Updatable.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Game3D/WorldHarness.h"
#include "Engine/Render2D/GameUI.h"
#include "Game/App/kt_App.h"
#include "Game/App/kt_Mission.h"
#include "Game/Common/kt_Achievements.h"
#include "Game/Control/kt_CharPlayerController.h"
#include "Game/Rules/kt_Game.h"
#include "Platform/steam/steam_Control.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include <unistd.h>

namespace mission_world {

class MissionWorld : public world_test::WorldHarness {
protected:
    using Mission = ktw1::Kitewing01App::Mission;

    // Everything up to the mission; a fixture then sets its difficulties and settings and calls add_mission.
    void set_up_program_world() {
        WorldHarness::SetUp();
        ASSERT_NE(getcwd(previous_dir, sizeof(previous_dir)), nullptr);
        // The level file, the game's world configuration and the prototypes are the program's own.
        ASSERT_EQ(chdir(TARVOS_PROGRAM_DATA_DIR), 0);
        ASSERT_TRUE(world->process_config("config/world.tc"));
        // The collision groups of the program's physics configuration (Kitewing01-app.tc), in its order: the
        // ground collides in "world", the hero in "player", the triggers see "player".
        if (!TagSet::is_registered("CollisionGroup"))
            TagSet::register_type("CollisionGroup");
        for (const char* group :
             {"static", "dynamic", "character", "trigger", "world", "player", "grabbable", "enemy", "aoe"})
            if (!TagSet::is_tag_registered("CollisionGroup", group))
                TagSet::register_tag("CollisionGroup", group);
        // The hero's model and clips, and the other kinds' bodies over its skeleton.
        load_program_package("hero.tp25");
        load_program_package("KT-Characters.tp25");
        game = ktw1::Game::Instance();
        game->activate();
        ASSERT_TRUE(game->initialize(nullptr));
        app.create_default_profile();
        // The level groups give Forest Path's uid 1010 (levelgroup-1000.tcb beside the level file).
        app.load_level_groups();
        app._game_mode = 1;
        app._adventure_level.assign("level-Forest01.tc");
    }

    // The mission, registered as the application's with the other stages under their ids, and initialised.
    void add_mission(std::initializer_list<std::pair<Stage*, u32>> others) {
        mission = new Mission();
        app._mission = mission;
        app.add_stage(mission, ktw1::Kitewing01App::StageMission);
        for (const auto& [stage, id] : others)
            app.add_stage(stage, id);
        mission->initialize();
    }

    void tear_down_program_world() {
        TimeLine::Instance()->freeze(false);
        Updatable::set_time_scale(1.0f);
        ktw1::CharPlayerController::lock_controls_all(false);
        if (app.current_stage() == mission)
            app.switch_to(ktw1::Kitewing01App::StageMissionFinished);
        // The world keeps its variables from case to case; a level completed into a fixture's stand-in of the finished
        // stage keeps "MissionComplete", which the application's finished stage takes back, so the next case's level
        // would end at its first check.
        game3d::World::set_boolean_var("MissionComplete", false);
        if (mission)
            mission->uninitialize();
        delete mission;
        mission = nullptr;
        app._mission = nullptr;
        if (game && game->is_initialized())
            game->uninitialize();
        game3d::Actor::kill_all();
        game3d::ActorList::update_list();
        GameUI::reset();
        // The interface sounds played (the pause menu's) go before the harness's audio device.
        std::destroy_at(&app._ui_sounds);
        std::construct_at(&app._ui_sounds);
        // The achievements a case started (and what its frames unlocked) are forgotten, as by a process that has
        // not started the API.
        ktw1::AchievementsTestAccess::reset();
        steam::reset();
        EXPECT_EQ(chdir(previous_dir), 0);
        WorldHarness::TearDown();
    }

    char previous_dir[4096] = {};
    ktw1::Game* game = nullptr;
    ktw1::Kitewing01App app;
    Mission* mission = nullptr;
};

} // namespace mission_world
