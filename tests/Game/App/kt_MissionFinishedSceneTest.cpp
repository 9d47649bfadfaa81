// The mission finished stage's finish scene in the world fixture (the headless world harness) with the program's
// own content: data/level-Finish.tc over the packages "demo-level" and "Finish" the build writes and the world
// configuration's actor descriptors. A visit loads it through the game module, looks through its "camera" marker and
// spawns the hero on the podium; leaving unloads it and removes every actor. The world's results outlive the level.
#include "Engine/Game3D/WorldHarness.h"

#include "Core/app/Core.h"
#include "Core/math/Vector3.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Game/App/kt_MissionFinished.h"

#include <cmath>
#include <unistd.h>

namespace finished_scene_test {

using game3d::Actor;
using ktw1::Kitewing01App;

struct MenuStage : Stage {};

class FinishedSceneTest : public world_test::WorldHarness {
protected:
    void SetUp() override {
        // A display mode or full screen that an earlier application of the process chose would shape the harness's
        // device.
        RenderDX9::clear_default_display_mode();
        Core::Instance()->set_fullscreen(false);
        WorldHarness::SetUp();
        // The placeholder's tag, known before its descriptor is read.
        const auto tags = test::parse("tag-list { tag { name = \"HumanControlled\" } }");
        Actor::register_tags(tags->node(u32(tags->root()))->find_child("tag-list"));
        ASSERT_TRUE(process_program_world_config());
        load_program_package("demo-level.tp25");
        load_program_package("Finish.tp25");
        char here[4096] = {};
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        previous = here;
        // The stage reads its level from the working directory, as the program does from its data folder.
        ASSERT_EQ(chdir(TARVOS_PROGRAM_DATA_DIR), 0);
        app.create_default_profile();
        app.add_stage(&menu, Kitewing01App::StageMainMenu);
        app.add_stage(&finished, Kitewing01App::StageMissionFinished);
    }
    void TearDown() override {
        if (app.current_stage() == &finished)
            app.switch_to(Kitewing01App::StageMainMenu);
        EXPECT_EQ(chdir(previous.c_str()), 0);
        WorldHarness::TearDown();
    }
    static u32 humans() {
        Array<Actor*> found;
        return game3d::ActorList::collect_tagged(Actor::tag_mask("HumanControlled"), found);
    }

    std::string previous;
    Kitewing01App app;
    MenuStage menu;
    Kitewing01App::MissionFinished finished;
};

TEST_F(FinishedSceneTest, AVisitShowsTheSceneThroughItsCameraMarkerAndLeavingClearsIt) {
    game3d::SharedData::world().set_number_var(game3d::World::VarOwner, "Gold", 7.0f);
    game3d::SharedData::world().set_number_var(game3d::World::VarOwner, "MaxGold", 9.0f);
    app.switch_to(Kitewing01App::StageMissionFinished);
    ASSERT_EQ(app.current_stage(), &finished);
    ASSERT_TRUE(finished.level_loaded()) << log.raw_text();
    EXPECT_EQ(finished.results().gold, 7u);
    EXPECT_EQ(finished.results().max_gold, 9u) << "read before the finish scene counts its own gold";
    ASSERT_NE(ktw1::Game::Instance()->camera_marker(), nullptr);
    EXPECT_EQ(ktw1::Game::Instance()->start_markers().count(), 1u);
    // The marker at (3, 1.6, -7.5), turned 10 degrees down about x: the view along (0, -sin 10, cos 10).
    const Vector3& p = finished.camera().position();
    EXPECT_NEAR(p.x, 3.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.6f, 1e-5f);
    EXPECT_NEAR(p.z, -7.5f, 1e-5f);
    const Vector3& d = finished.camera().direction();
    const f32 a = 10.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(d.x, 0.0f, 1e-5f);
    EXPECT_NEAR(d.y, -std::sin(a), 1e-5f);
    EXPECT_NEAR(d.z, std::cos(a), 1e-5f);
    EXPECT_EQ(humans(), 1u) << "the hero on the podium";

    app.switch_to(Kitewing01App::StageMainMenu);
    EXPECT_FALSE(finished.level_loaded());
    EXPECT_EQ(ktw1::Game::Instance()->camera_marker(), nullptr);
    EXPECT_EQ(humans(), 0u);
    EXPECT_EQ(game3d::World::number_var("Gold"), 7.0f) << "the world keeps its variables";
}

} // namespace finished_scene_test
