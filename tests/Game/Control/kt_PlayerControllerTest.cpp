// The player controller base on the world harness, through a controller that records every call the base makes:
// activation in both directions, the timed lock, attaching and detaching around a probe actor and a camera, and an
// actor that dies or a camera that goes away.
#include "Game/Control/kt_PlayerController.h"

#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/ProbeClass.h"

#include <memory>

namespace {

using game3d::Actor;
using Lines = std::vector<std::string>;

// Records the base's calls as lines ("attach 7", "control 3", ...); the queries answer nothing in particular.
class RecordingController : public ktw1::PlayerController {
public:
    bool has_target() const override { return false; }
    bool target_is_enemy() const override { return false; }
    i32 target_kind() const override { return targetNone; }
    bool is_grabbing() const override { return false; }
    Vector2 cursor_position() const override { return {0, 0}; }
    f32 target_distance() const override { return NoTargetDistance; }
    u32 interactive_in_reach() const override { return 0; }
    bool walk_button_held() const override { return false; }
    bool walking_to_destination() const override { return false; }
    bool guide_active() const override { return false; }
    Vector3 destination() const override { return {0, 0, 0}; }
    Vector3 pick_normal() const override { return {0, 1, 0}; }
    f32 walk_time() const override { return 0; }

    Lines calls;

protected:
    void on_attach() override { calls.push_back("attach " + std::to_string(actor_uid()) + camera_text()); }
    void on_detach() override {
        calls.push_back("detach " + std::to_string(actor_uid()) + camera_text() + (actor() ? " alive" : " gone"));
    }
    void do_reset_input() override { calls.push_back("reset_input"); }
    void do_lock_controls(bool locked) override { calls.push_back(locked ? "lock" : "unlock"); }
    void on_activate() override { calls.push_back("activate"); }
    void on_deactivate() override { calls.push_back("deactivate"); }
    void control(f32 dt) override { calls.push_back("control " + std::to_string(int(dt))); }

private:
    std::string camera_text() const { return camera() ? " cam" : " no-cam"; }
};

class PlayerControllerTest : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        Actor::register_class(&probes);
        log.clear();
    }
    void TearDown() override {
        Actor::kill_all();
        game3d::ActorList::update_list();
        Actor::unregister_class(&probes);
        WorldHarness::TearDown();
    }
    Actor* spawn() {
        Actor* actor = Actor::spawn_at("Probe", "plain", 0, 0, 0, nullptr);
        EXPECT_NE(actor, nullptr);
        return actor;
    }

    world_test::ProbeClass probes;
    cam::Camera camera;
    RecordingController controller;
};

TEST_F(PlayerControllerTest, ActivationCallsEachSideOnceAndUpdatesFollowIt) {
    EXPECT_FALSE(controller.enabled()) << "a new controller is not updated";
    controller.set_active(false);
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_FALSE(controller.enabled());
    step();
    EXPECT_TRUE(controller.calls.empty());

    controller.set_active(true);
    controller.set_active(true);
    EXPECT_EQ(controller.calls, Lines{"activate"});
    EXPECT_TRUE(controller.is_active() && controller.enabled());
    step(2, 16);
    EXPECT_EQ(controller.calls, (Lines{"activate", "control 16", "control 16"}));

    controller.calls.clear();
    controller.set_active(false);
    controller.set_active(false);
    step();
    EXPECT_EQ(controller.calls, Lines{"deactivate"});
    EXPECT_FALSE(controller.enabled());

    controller.calls.clear();
    controller.reset_input();
    controller.lock_controls(true);
    controller.lock_controls(false);
    EXPECT_EQ(controller.calls, (Lines{"reset_input", "lock", "unlock"}));
}

TEST_F(PlayerControllerTest, TheTimedLockHoldsControlUntilItRunsOutAndThenControlRunsInTheSameUpdate) {
    controller.set_active(true);
    controller.calls.clear();
    controller.arm_timed_lock(5);
    controller.update(3);
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_TRUE(controller.timed_lock_armed());
    EXPECT_FLOAT_EQ(controller.lock_time(), 2.0f);
    controller.update(3);
    EXPECT_EQ(controller.calls, Lines{"control 3"});
    EXPECT_FALSE(controller.timed_lock_armed());

    // Through the update pass: a knock-back of 40 ms holds two frames of 16 ms and lets the third through.
    controller.calls.clear();
    controller.arm_timed_lock(40);
    step(3, 16);
    EXPECT_EQ(controller.calls, Lines{"control 16"});

    // Switching on disarms it, as does cancelling; a time that is no time arms nothing.
    const struct {
        f32 ms;
        bool armed;
    } arms[] = {{1e-3f, true}, {0.0f, false}, {-5.0f, false}, {NAN, false}, {INFINITY, false}};
    for (const auto& a : arms) {
        controller.arm_timed_lock(a.ms);
        EXPECT_EQ(controller.timed_lock_armed(), a.armed) << a.ms;
    }
    controller.arm_timed_lock(100);
    controller.cancel_timed_lock();
    EXPECT_FALSE(controller.timed_lock_armed());
    controller.set_active(false);
    controller.arm_timed_lock(100);
    controller.set_active(true);
    EXPECT_FALSE(controller.timed_lock_armed());
    // A lock left below 1e-6 counts as run out.
    controller.calls.clear();
    controller.arm_timed_lock(1.0f);
    controller.update(1.0f - 1e-7f);
    EXPECT_EQ(controller.calls, Lines{"control 0"});
}

TEST_F(PlayerControllerTest, DetachSeesTheActorAndCameraThenBothAreForgotten) {
    Actor* hero = spawn();
    const std::string uid = std::to_string(hero->uid());
    controller.attach(hero, &camera);
    EXPECT_EQ(controller.actor(), hero);
    EXPECT_EQ(controller.camera(), &camera);
    controller.detach();
    EXPECT_EQ(controller.calls, (Lines{"attach " + uid + " cam", "detach " + uid + " cam alive"}));
    EXPECT_EQ(controller.actor_uid(), 0u);
    EXPECT_EQ(controller.actor(), nullptr);
    EXPECT_EQ(controller.camera(), nullptr);

    // Without an actor or a camera nothing is attached.
    controller.calls.clear();
    asserts.clear();
    controller.attach(nullptr, &camera);
    controller.attach(hero, nullptr);
    controller.attach(nullptr, nullptr);
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_EQ(controller.actor_uid(), 0u);
    ASSERT_EQ(asserts.count(), 4u);
    EXPECT_EQ(asserts.failures()[0].expression, "a");
    EXPECT_EQ(asserts.failures()[1].expression, "cam");
    EXPECT_NE(asserts.failures()[0].file.find("kt_PlayerController"), std::string::npos);

    // The index and the input mode are plain stores.
    controller.set_player_index(1);
    controller.set_input_mode(ktw1::PlayerController::inputGamepad);
    EXPECT_EQ(controller.player_index(), 1u);
    EXPECT_EQ(controller.input_mode(), 1);
}

TEST_F(PlayerControllerTest, AnActorThatDiesAndACameraThatGoesReadAsNull) {
    Actor* hero = spawn();
    const u32 uid = hero->uid();
    auto passing = std::make_unique<cam::Camera>();
    controller.attach(hero, passing.get());
    Actor::kill(hero);
    EXPECT_EQ(controller.actor(), nullptr);
    EXPECT_EQ(controller.actor_uid(), uid) << "the UID is kept until detach";
    step(); // the dead actor is deleted
    EXPECT_EQ(controller.actor(), nullptr);
    passing.reset();
    EXPECT_EQ(controller.camera(), nullptr);
    controller.detach();
    EXPECT_EQ(controller.calls.back(), "detach " + std::to_string(uid) + " no-cam gone");
    // A later actor never takes the old UID.
    EXPECT_NE(spawn()->uid(), uid);
    EXPECT_EQ(controller.actor(), nullptr);
}

} // namespace
