// The actors' motion controls on the world harness: a Probe actor on a real Bullet body runs the controls from its
// own rigid-body hooks in the documented order (waypoint and targeting updates, targeting torque and yaw rate,
// waypoint force, bounce, dynamic response before the step; yaw-rate removal and the motion constraints after it).
// Motion is compared with a twin body in a world of the library's own, driven directly; the targeting commands
// come from motion_ref.py, a Python model of the targeting rule.
#include "Core/da/da_AttributeTable.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Platform/d3d9/d3d9_NullBackend.h"
#include "tools/level_logic_writer.h"

#include "BulletTwinSupport.h"
#include "ConfigTestSupport.h"
#include "WorldHarness.h"
#include "WorldRefSupport.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <cstring>
#include <sstream>

// A named namespace: the test programs build as unity sources.
namespace actor_motion_test {

using game3d::Actor;
using game3d::PhysicalRepresentation;
using Targeting = Actor::TargetingControl;

constexpr f32 FrameMs = 16.0f; // the harness's frame

// A Probe whose node follows its rigid body (part 0) and whose hooks run the motion steps in the documented order;
// on_pre and on_post see the body after them.
class MotionProbe : public world_test::ProbeActor, public PhysicalRepresentation::StepHook {
public:
    MotionProbe() {
        set_physical_representation(&rep);
        rep.set_step_hook(this);
    }
    ~MotionProbe() override { rep.clear(); }

    void pre_step(u32 part, RigidBody* body) override {
        if (part != 0)
            return;
        follow(*body);
        const Vector3 p = world_position();
        waypoint_control().update(p);
        targeting_control().update(p, world_orientation());
        bounce_control().update(p);
        targeting_control().apply_torque(*body);
        targeting_control().apply_velocity(*body);
        waypoint_control().apply(*body);
        bounce_control().apply(body);
        dyn_response().apply(*body);
        if (on_pre)
            on_pre(*body);
    }
    void post_step(u32 part, RigidBody* body, f32 dt) override {
        if (part != 0)
            return;
        targeting_control().remove_yaw_rate(*body);
        follow(*body);
        apply_motion_constraints(*body);
        follow(*body);
        dyn_response().count_down(dt);
        if (on_post)
            on_post(*body);
    }
    void follow(RigidBody& body) {
        Matrix4 m;
        body.matrix(m);
        set_local_xform(m);
    }
    RigidBody& body() { return *rep.part_rigid_body(0); }

    PhysicalRepresentation rep;
    std::function<void(RigidBody&)> on_pre;
    std::function<void(RigidBody&)> on_post;
};

// The twin: a box of half extent 0.5 and mass 1 without gravity or damping, in a world of the library's own built and
// stepped as the physics world builds and steps its own.
struct RawBody {
    RawBody() : body(twin.add_body(&box, 1.0f, btVector3(0, 0, 0))) {}
    void place(const Vector3& p) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(p.x, p.y, p.z));
        body->setCenterOfMassTransform(t);
        body->getMotionState()->setWorldTransform(t);
    }
    void frame() { twin.frame(FrameMs); }
    Vector3 position() const {
        btTransform t;
        body->getMotionState()->getWorldTransform(t);
        return {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()};
    }

    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    world_test::BulletTwinWorld twin;
    btRigidBody* body = nullptr;
};

Vector3 position_of(const RigidBody& body) {
    Matrix4 m;
    body.matrix(m);
    return m.translation();
}

// The body's X, Y or Z axis (the orientation query gives the basis row by row).
Vector3 axis_of(const RigidBody& body, u32 axis) {
    f32 r[9] = {};
    body.orientation(r);
    return {r[axis], r[3 + axis], r[6 + axis]};
}

void expect_near(const Vector3& actual, const Vector3& expected, f32 tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

struct ActorMotion : world_test::WorldHarness {
    void SetUp() override {
        WorldHarness::SetUp();
        s_alive = nullptr;
        saved_lookup = Actor::find_by_uid;
        Actor::find_by_uid = [](u32 uid) -> Actor* { return s_alive && s_alive->uid() == uid ? s_alive : nullptr; };
    }
    void TearDown() override {
        Actor::find_by_uid = saved_lookup;
        WorldHarness::TearDown();
    }
    // A box of half extent 0.5, mass 1, without gravity and damping, at p.
    void build(MotionProbe& probe, const Vector3& p) {
        PhysicalRepresentation::Descriptor d;
        d.set_defaults();
        std::unique_ptr<DataTree> tree =
            test::parse("physics {\npart { collision { shape { type = \"Box\" } } rigid_body { gravity = 0 "
                        "linear_damping = 0 angular_damping = 0 } }\n}\n");
        ASSERT_TRUE(tree);
        ASSERT_TRUE(PhysicalRepresentation::Descriptor::attribute_table().load(tree->get_node("/physics"), &d));
        ASSERT_TRUE(probe.rep.build(d, 10, &probe));
        probe.rep.set_part_position(0, p.x, p.y, p.z);
        probe.follow(probe.body());
    }
    std::vector<std::string> errors() { return lines("error", "game3d::Actor"); }

    static Actor* s_alive;
    Actor* (*saved_lookup)(u32) = nullptr;
};
Actor* ActorMotion::s_alive = nullptr;

// ---- the waypoint control ----

TEST_F(ActorMotion, OneWaypointAheadIsReachedKeptAndNoLongerATarget) {
    MotionProbe probe;
    build(probe, {0, 0, 0});
    RawBody twin;
    // Y is ignored: the point lies 2 above the body's path.
    probe.set_waypoint(0.0f, 2.0f, 3.0f, 0.1f);
    EXPECT_TRUE(probe.waypoint_control().ignore_y);
    bool pushed = false;
    probe.on_pre = [&](RigidBody&) { pushed = probe.waypoint_control().is_active(); };
    int frames = 0;
    while (probe.has_active_waypoint() && frames < 200) {
        step();
        ++frames;
        // The twin gets the motive force along +Z in the frames the control pushed.
        if (pushed)
            twin.body->applyCentralForce(btVector3(0, 0, 200));
        twin.frame();
        expect_near(position_of(probe.body()), twin.position(), 1e-4f, "frame " + std::to_string(frames));
    }
    ASSERT_FALSE(probe.has_active_waypoint());
    const Actor::WaypointControl& w = probe.waypoint_control();
    EXPECT_TRUE(w.last_reached);
    ASSERT_EQ(w.waypoints.count(), 1u);
    EXPECT_EQ(w.waypoints[0], Vector3(0, 2, 3));
    EXPECT_EQ(w.target_point(), Vector3(0, 0, 0));
    EXPECT_FALSE(w.apply(probe.body()));
    // Reached either within the threshold or by passing the point.
    EXPECT_GT(position_of(probe.body()).z, 2.9f);
}

TEST_F(ActorMotion, AReachedFirstWaypointGoesAndTheDirectionAimsAtTheSecondIn3D) {
    MotionProbe probe;
    build(probe, {0, 0, 0});
    probe.set_waypoint(0.0f, 0.0f, 1.0f, 0.1f);
    probe.add_waypoint(0.0f, 4.0f, 6.0f, 0.25f);
    EXPECT_EQ(probe.waypoint_control().threshold, 0.25f);
    struct Seen {
        u32 count;
        Vector3 direction, position;
    };
    std::vector<Seen> seen;
    probe.on_pre = [&](RigidBody&) {
        seen.push_back(
            {probe.waypoint_control().waypoints.count(), probe.waypoint_control().direction, probe.world_position()});
    };
    for (int i = 0; i < 100 && (seen.empty() || seen.back().count == 2); ++i)
        step();
    ASSERT_GE(seen.size(), 2u);
    const Seen& frame = seen.back();
    ASSERT_EQ(frame.count, 1u);
    EXPECT_EQ(probe.waypoint_control().waypoints[0], Vector3(0, 4, 6));
    // The frame that dropped the first point aims at the second with its height.
    const Vector3 d = Vector3(0, 4, 6) - frame.position;
    expect_near(frame.direction, d / d.length(), 1e-6f, "3-D direction");
    EXPECT_GT(frame.direction.y, 0.5f);
    // The next frame flattens again.
    step();
    EXPECT_EQ(seen.back().direction.y, 0.0f);
    EXPECT_NEAR(seen.back().direction.z, 1.0f, 1e-6f);
}

TEST_F(ActorMotion, AFollowedActorLeadsWaypointZeroUntilItDiesAndATargetActorLeadsTheTargetPoint) {
    MotionProbe probe;
    build(probe, {0, 0, 0});
    world_test::ProbeActor leader;
    leader.set_local_xform([] {
        Matrix4 m;
        m.set_column(3, Vector3(5, 1, 0));
        return m;
    }());
    s_alive = &leader;
    probe.set_waypoint_actor(leader.uid(), 0.1f);
    probe.set_target_actor(leader.uid());
    probe.set_targetting_velocity(1.0f);
    probe.lock_on_target(true);
    EXPECT_FALSE(probe.waypoint_control().ignore_y);
    EXPECT_EQ(probe.waypoint_control().follow_uid, leader.uid());
    step();
    EXPECT_EQ(probe.waypoint_control().waypoints[0], Vector3(5, 1, 0));
    // Not flattened: the leader stands 1 above.
    EXPECT_GT(probe.waypoint_control().direction.y, 0.1f);

    Matrix4 moved;
    moved.set_column(3, Vector3(2, 0, 7));
    leader.set_local_xform(moved);
    step();
    EXPECT_EQ(probe.waypoint_control().waypoints[0], Vector3(2, 0, 7));
    EXPECT_EQ(probe.targeting_control().target_point, Vector3(2, 0, 7));
    EXPECT_TRUE(probe.has_active_waypoint());

    // The leader dies: the control goes off silently, the last target point stays.
    s_alive = nullptr;
    log.clear();
    step();
    EXPECT_FALSE(probe.has_active_waypoint());
    EXPECT_FALSE(probe.waypoint_control().last_reached);
    EXPECT_EQ(probe.targeting_control().target_point, Vector3(2, 0, 7));
    EXPECT_TRUE(lines("error", "game3d::Actor").empty());
    EXPECT_TRUE(lines("warning", "game3d::Actor").empty());
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ActorMotion, TheForceAlongTheBodyAxisAndAnActiveBounceForcePushTheBody) {
    MotionProbe probe;
    build(probe, {0, 0, 0});
    RawBody twin;
    // The body faces +X; the waypoint lies ahead on +Z, but the force follows the body's Z axis.
    Matrix4 facing_x;
    facing_x.set_column(0, Vector3(0, 0, -1));
    facing_x.set_column(2, Vector3(1, 0, 0));
    probe.body().set_matrix(facing_x);
    probe.set_waypoint(0.0f, 0.0f, 50.0f, 0.1f);
    probe.limit_waypoint_motive_force_by_direction(true);
    probe.bounce_control().active = true;
    probe.bounce_control().force = Vector3(0, 3, 0);
    for (int i = 0; i < 3; ++i) {
        step();
        twin.body->applyCentralForce(btVector3(200, 3, 0));
        twin.frame();
        const btVector3 v = twin.body->getLinearVelocity();
        expect_near(probe.body().linear_velocity(), Vector3(v.x(), v.y(), v.z()), 1e-4f, "frame " + std::to_string(i));
    }
    EXPECT_GT(probe.body().linear_velocity().x, 1.0f);
    // A null body is the assertion "body" and nothing else.
    probe.bounce_control().apply(nullptr);
    EXPECT_TRUE(asserts.fired("body"));
}

// ---- the targeting control ----

TEST(ActorTargeting, CommandsFollowThePythonModel) {
    std::istringstream in(world_test::script_output(TARVOS_MOTION_REF_SCRIPT));
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream v(line);
        unsigned flags_in = 0, flags_out = 0;
        f32 prev = 0, torque = 0, rate = 0, torque_in = 0, yaw_cmd = 0, torque_cmd = 0;
        Vector3 facing, target;
        v >> flags_in >> prev >> facing.x >> facing.y >> facing.z >> target.x >> target.y >> target.z >> torque >>
            rate >> torque_in >> yaw_cmd >> flags_out >> torque_cmd;
        ASSERT_FALSE(v.fail()) << line;
        Targeting t;
        t.flags = u8(flags_in);
        t.yaw_rate_command = prev;
        t.torque = torque;
        t.yaw_rate = rate;
        t.torque_command = torque_in;
        t.target_point = target;
        // Only the rotation's Z column is read.
        Matrix3 r;
        r(0, 2) = facing.x;
        r(1, 2) = facing.y;
        r(2, 2) = facing.z;
        t.update(Vector3(0, 0, 0), r);
        EXPECT_NEAR(t.yaw_rate_command, yaw_cmd, 1e-6f) << line;
        EXPECT_NEAR(t.torque_command, torque_cmd, 1e-5f) << line;
        EXPECT_EQ(unsigned(t.flags), flags_out) << line;
        ++cases;
    }
    EXPECT_EQ(cases, 31);
}

TEST_F(ActorMotion, TheYawRateCommandTurnsTheBodyForOneStepAndASignFlipStopsIt) {
    MotionProbe probe;
    build(probe, {0, 0, 0});
    RawBody twin;
    probe.body().set_angular_velocity(0.0f, 0.5f, 0.0f);
    twin.body->setAngularVelocity(btVector3(0, 0.5f, 0));
    probe.set_targetting_velocity(3.141592f);
    probe.lock_on_target(true);
    // 90 degrees to the left of +Z, as the side rule counts it: +yaw rate.
    probe.set_target_point(Vector3(50, 0, 0));
    f32 pre_w = 0, post_w = 0, command = 0;
    probe.on_pre = [&](RigidBody& b) {
        pre_w = b.angular_velocity().y;
        command = probe.targeting_control().yaw_rate_command;
    };
    probe.on_post = [&](RigidBody& b) { post_w = b.angular_velocity().y; };
    for (int i = 0; i < 4; ++i) {
        step();
        EXPECT_GT(command, 1.0f);
        EXPECT_NEAR(pre_w, 0.5f + command, 1e-5f);
        // The twin turns at the same spin over the step; its command is taken off again afterwards.
        twin.body->setAngularVelocity(btVector3(0, 0.5f + command, 0));
        twin.frame();
        btTransform twin_t;
        twin.body->getMotionState()->getWorldTransform(twin_t);
        const btVector3 twin_z = twin_t.getBasis().getColumn(2);
        expect_near(axis_of(probe.body(), 2), Vector3(twin_z.x(), twin_z.y(), twin_z.z()), 1e-5f,
                    "frame " + std::to_string(i));
        EXPECT_NEAR(post_w, twin.body->getAngularVelocity().y() - command, 1e-5f);
        EXPECT_NEAR(post_w, 0.5f, 1e-5f);
        twin.body->setAngularVelocity(btVector3(0, 0.5f, 0));
    }
    EXPECT_TRUE(probe.targeting_control().flags & Targeting::targetYawRateApplied);
    // The target moves to the other side: the update stops, and the same pre-step zeroes the body's yaw rate.
    probe.set_target_point(Vector3(-50, 0, 0));
    step();
    EXPECT_EQ(command, 0.0f);
    EXPECT_EQ(pre_w, 0.0f);
    EXPECT_EQ(post_w, 0.0f);
    EXPECT_FALSE(probe.targeting_control().flags & (Targeting::targetYawRateApplied | Targeting::targetStopRequested));
}

TEST_F(ActorMotion, TorqueModeTurnsTheBodyAboutItsYAxisAsTheLibraryDoes) {
    MotionProbe probe;
    build(probe, {0, 0, 0});
    RawBody twin;
    probe.set_targetting_torque(10.0f);
    probe.set_target_point(Vector3(0, 0, -50));
    // Unlocked: no torque.
    step();
    twin.frame();
    EXPECT_EQ(probe.body().angular_velocity(), Vector3(0, 0, 0));
    probe.lock_on_target(true);
    for (int i = 0; i < 3; ++i) {
        step();
        // Straight behind: -0.75 x torque about the body's Y axis (world Y for the upright twin).
        twin.body->applyTorque(btVector3(0, -7.5f, 0));
        twin.frame();
        EXPECT_NEAR(probe.body().angular_velocity().y, twin.body->getAngularVelocity().y(), 1e-5f) << i;
    }
    EXPECT_LT(probe.body().angular_velocity().y, -0.1f);
}

TEST(ActorMotionReset, ResetsKeepTheWaypointListAndTheTargetingModeAndTorque) {
    Actor::WaypointControl w;
    w.waypoints.push_back(Vector3(1, 2, 3));
    w.follow_uid = 7;
    w.motive_force = 5.0f;
    w.threshold = 2.0f;
    w.active = w.last_reached = w.force_along_body_axis = true;
    w.path_changed = w.ignore_y = false;
    w.reset();
    EXPECT_EQ(w.waypoints.count(), 1u);
    EXPECT_EQ(w.follow_uid, 0u);
    EXPECT_EQ(w.motive_force, 200.0f);
    EXPECT_EQ(w.threshold, 0.1f);
    EXPECT_FALSE(w.active || w.last_reached || w.force_along_body_axis);
    EXPECT_TRUE(w.path_changed && w.ignore_y);

    Targeting t;
    t.target_point = Vector3(1, 1, 1);
    t.target_uid = 3;
    t.torque = 9.0f;
    t.torque_command = 4.0f;
    t.yaw_rate = 1.0f;
    t.yaw_rate_command = 2.0f;
    t.flags = 0xFF;
    t.reset();
    EXPECT_EQ(t.target_point, Vector3(0, 0, 0));
    EXPECT_EQ(t.target_uid, 0u);
    EXPECT_EQ(t.torque, 9.0f);
    EXPECT_EQ(t.torque_command, 0.0f);
    EXPECT_EQ(t.yaw_rate, 3.141592f);
    EXPECT_EQ(t.yaw_rate_command, 0.0f);
    // Bits 1, 3 and 4 cleared; the mode bit, bit 2 and the unused bits stay.
    EXPECT_EQ(unsigned(t.flags), 0xE5u);
}

// ---- the dynamic response ----

TEST_F(ActorMotion, QueuedForcesActEveryStepAndAnImpulseOnce) {
    MotionProbe probe;
    build(probe, {0, 0, 0});
    RawBody twin;
    for (int i = 0; i < 8; ++i)
        probe.add_dyn_response_force(0.5f, 0.0f, 0.0f, 10.0f);
    Actor::DynResponse before = probe.dyn_response();
    probe.add_dyn_response_force(100.0f, 100.0f, 100.0f, 10.0f);
    EXPECT_EQ(probe.dyn_response().force_count, 8u);
    EXPECT_EQ(std::memcmp(probe.dyn_response().forces, before.forces, sizeof(before.forces)), 0);
    probe.add_dyn_response_impulse(0.0f, 0.0f, 1.5f);
    probe.add_dyn_response_impulse(0.0f, 0.5f, 0.5f);
    EXPECT_TRUE(probe.has_dyn_response());
    for (int i = 0; i < 5; ++i) {
        step();
        twin.body->applyCentralForce(btVector3(4, 0, 0));
        if (i == 0)
            twin.body->applyImpulse(btVector3(0, 0.5f, 2), btVector3(0, 0, 0));
        twin.frame();
        const btVector3 v = twin.body->getLinearVelocity();
        expect_near(probe.body().linear_velocity(), Vector3(v.x(), v.y(), v.z()), 1e-5f, "frame " + std::to_string(i));
        EXPECT_EQ(probe.dyn_response().impulse, Vector3(0, 0, 0));
    }
    EXPECT_NEAR(probe.body().linear_velocity().z, 2.0f, 1e-5f);
    EXPECT_TRUE(probe.dyn_response().forces_pending);
}

TEST_F(ActorMotion, TimersDropExpiredForcesInOrderAndHasResponseFollowsTheHoldTime) {
    Actor::DynResponse r;
    const f32 times[] = {0.0005f, 1.0f, 0.3f, 0.6f, 2.0f, 2.0f, 0.2500005f, 2.0f};
    for (u32 i = 0; i < 8; ++i)
        r.forces[r.force_count++] = Actor::Force{f32(i), 0.0f, 0.0f, times[i]};
    struct Step {
        u32 count;
        f32 first_x[3];
    };
    // dt 0.25: the 0.0005 s force goes at once and so does the one left with 5e-7 s (below 1e-6), 0.3 s after two
    // steps, 0.6 s after three, 1.0 s after four (0 left).
    const Step steps[] = {{6, {1, 2, 3}}, {5, {1, 3, 4}}, {4, {1, 4, 5}}, {3, {4, 5, 7}}};
    for (const Step& s : steps) {
        r.count_down(0.25f);
        ASSERT_EQ(r.force_count, s.count);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(r.forces[i].x, s.first_x[i]) << s.count;
        EXPECT_TRUE(r.forces_pending);
    }
    r.count_down(10.0f);
    EXPECT_EQ(r.force_count, 0u);
    EXPECT_FALSE(r.forces_pending);

    // has-response through the actor: the hold time of an impulse request, counted down by the per-frame timers.
    world_test::ProbeActor actor;
    EXPECT_FALSE(actor.has_dyn_response());
    actor.add_dyn_response_impulse(1, 0, 0);
    const f32 holds[] = {0.5f, 0.4999f, 0.0001f};
    const bool expected[] = {true, true, false};
    for (u32 i = 0; i < 3; ++i) {
        actor.dyn_response().count_down(holds[i]);
        EXPECT_EQ(actor.has_dyn_response(), expected[i]) << i;
    }
    // A full queue takes a new force again once one has expired.
    for (int i = 0; i < 8; ++i)
        actor.add_dyn_response_force(1, 0, 0, i == 0 ? 0.1f : 5.0f);
    actor.add_dyn_response_force(9, 0, 0, 5.0f);
    EXPECT_EQ(actor.dyn_response().force_count, 8u);
    actor.dyn_response().count_down(0.2f);
    actor.add_dyn_response_force(9, 0, 0, 5.0f);
    ASSERT_EQ(actor.dyn_response().force_count, 8u);
    EXPECT_EQ(actor.dyn_response().forces[7].x, 9.0f);
    EXPECT_TRUE(actor.has_dyn_response());
}

// ---- the motion constraints ----

TEST_F(ActorMotion, AHeadingSetsTheUprightBasisAndBadSlotsAreSkippedWithAnError) {
    MotionProbe probe;
    build(probe, {1, 2, 3});
    EXPECT_FALSE(probe.set_motion_constraint(0, Actor::mcHeading, Vector3(0, 5, 0), nullptr));
    EXPECT_FALSE(probe.set_motion_constraint(1, Actor::mcPath, Vector3(0, 0, 0), nullptr));
    EXPECT_TRUE(probe.set_motion_constraint(2, Actor::mcHeading, Vector3(1, 0, 0), nullptr));
    EXPECT_FALSE(probe.set_motion_constraint(4, Actor::mcHeading, Vector3(1, 0, 0), nullptr));
    EXPECT_FALSE(probe.set_motion_constraint(3, 7, Vector3(1, 0, 0), nullptr));
    EXPECT_EQ(probe.motion_constraint(3).type, u32(Actor::mcNone));
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"motion constraint 0: heading without a horizontal direction has no effect\n",
                                        "motion constraint 1: path without a graph has no effect\n",
                                        "motion constraint 4 of type 1 is out of range, ignoring it\n",
                                        "motion constraint 3 of type 7 is out of range, ignoring it\n"}));
    step();
    expect_near(axis_of(probe.body(), 0), Vector3(0, 0, -1), 1e-6f, "X axis");
    expect_near(axis_of(probe.body(), 1), Vector3(0, 1, 0), 1e-6f, "Y axis");
    expect_near(axis_of(probe.body(), 2), Vector3(1, 0, 0), 1e-6f, "Z axis");
    expect_near(position_of(probe.body()), Vector3(1, 2, 3), 1e-6f, "position");
    EXPECT_EQ(asserts.count(), 0u);

    // A heading of (3, 9, -4) faces (0.6, 0, -0.8).
    probe.clear_motion_constraints();
    EXPECT_TRUE(probe.set_motion_constraint(0, Actor::mcHeading, Vector3(3, 9, -4), nullptr));
    step();
    expect_near(axis_of(probe.body(), 0), Vector3(-0.8f, 0, -0.6f), 1e-6f, "X axis");
    expect_near(axis_of(probe.body(), 2), Vector3(0.6f, 0, -0.8f), 1e-6f, "Z axis");
}

TEST_F(ActorMotion, APathKeepsTheBodyOnTheEdgeAndAPathVelocityOnlyAlignsTheVelocity) {
    std::vector<u8> payload;
    std::string error;
    const std::string source =
        "GraphSet2 { graph { name = \"line\" edge { from = 0 to = 1 points = \"-20 0 0  20 0 0\" "
        "} } }\n";
    ASSERT_TRUE(tp25::graph_set_payload(std::vector<u8>(source.begin(), source.end()), payload, error)) << error;
    std::vector<u8> bytes(ResourceHeader::Size);
    ResourceHeader header;
    header.record_size = u32(payload.size()) + ResourceHeader::CountedSize;
    header.version = tp25::GraphSetVersion;
    header.payload_size = u32(payload.size());
    header.encode(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    l3d::GraphSet set("motion");
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(static_cast<Resource&>(set).load(stream));
    ASSERT_EQ(set.count(), 1u);
    const l3d::Graph* graph = &set.graph(0);

    for (const u32 type : {u32(Actor::mcPath), u32(Actor::mcPathVelocity)}) {
        SCOPED_TRACE(type);
        MotionProbe probe;
        build(probe, {0, 0, 0.5f});
        ASSERT_TRUE(probe.set_motion_constraint(0, type, Vector3(0, 0, 0), graph));
        probe.body().set_linear_velocity(3.0f, 0.0f, 1.0f);
        // Pushed sideways at every step.
        probe.on_pre = [](RigidBody& b) { b.apply_central_force(0.0f, 0.0f, 5.0f); };
        f32 widest = 0.0f;
        for (int i = 0; i < 60; ++i) {
            step();
            const Vector3 v = probe.body().linear_velocity();
            EXPECT_NEAR(v.y, 0.0f, 1e-6f) << i;
            EXPECT_NEAR(v.z, 0.0f, 1e-6f) << i;
            const Vector3 p = position_of(probe.body());
            EXPECT_NEAR(p.y, 0.0f, 1e-6f) << i;
            widest = std::max(widest, Mathf::abs(p.z));
        }
        EXPECT_GT(position_of(probe.body()).x, 2.5f);
        EXPECT_GT(probe.body().linear_velocity().x, 2.9f);
        if (type == Actor::mcPath)
            EXPECT_LE(widest, 0.01f);
        else
            EXPECT_GT(position_of(probe.body()).z, 0.5f);
    }
}

// ---- the debug drawing ----

struct LineVertex {
    f32 x, y, z;
    u32 colour;
};

TEST_F(ActorMotion, TheControlsDrawTheirArrowsAndSpheresInTheirColours) {
    RenderDX9* render = VideoSystem::Instance()->render();
    ASSERT_NE(render, nullptr);
    DbgDraw::initialize(render);
    ASSERT_TRUE(DbgDraw::is_initialized());
    // The vertices queued since the last render.
    const auto drawn = [render] {
        const DbgDraw::BatchView batch = DbgDraw::batch_view(DbgDraw::batchLine3D);
        VertexBufferDX9* buffer = batch.buffers[batch.current];
        DbgDraw::render(render, Matrix4(), Matrix4());
        std::vector<LineVertex> out;
        u32 size = 0;
        const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
        if (bytes && batch.count != 0 && batch.count * sizeof(LineVertex) <= size) {
            out.resize(batch.count);
            std::memcpy(out.data(), bytes, batch.count * sizeof(LineVertex));
        }
        return out;
    };
    drawn();

    world_test::ProbeActor probe;
    Matrix4 at;
    at.set_column(3, Vector3(1, 0, 0));
    probe.set_local_xform(at);
    probe.set_waypoint(1.0f, 0.0f, 4.0f, 0.1f);
    probe.add_waypoint(3.0f, 2.0f, 4.0f, 0.1f);
    probe.waypoint_control().update(probe.world_position());
    probe.set_target_point(Vector3(1, 0, 2));
    probe.lock_on_target(true);
    probe.bounce_control().active = true;
    probe.bounce_control().force = Vector3(0, 0, -3);
    probe.draw_motion_controls();
    const std::vector<LineVertex> v = drawn();

    // Arrows take 10 vertices (from, to, then the head's lines), spheres 1,800 (the first on top).
    const u32 Arrow = 10, Sphere = 1800;
    ASSERT_EQ(v.size(), size_t(4 * Arrow + 2 * Sphere));
    const struct {
        u32 at;
        Vector3 from, to;
        u32 colour;
    } arrows[] = {{0, {1, 0, 0}, {1, 0, 4}, 0xFFFF7F3Fu},
                  {Arrow + Sphere, {1, 0, 4}, {3, 2, 4}, 0xFFFF7F3Fu},
                  // The target offset (0, 0, 2) scaled by its own length.
                  {2 * Arrow + 2 * Sphere, {1, 0, 0}, {1, 0, 4}, 0xFFFF7FCCu},
                  {3 * Arrow + 2 * Sphere, {1, 0, 0}, {1, 0, -2}, 0xFFFF7F7Fu}};
    for (const auto& a : arrows) {
        const std::string what = "arrow at " + std::to_string(a.at);
        expect_near({v[a.at].x, v[a.at].y, v[a.at].z}, a.from, 1e-6f, what);
        expect_near({v[a.at + 1].x, v[a.at + 1].y, v[a.at + 1].z}, a.to, 1e-6f, what);
        EXPECT_EQ(v[a.at].colour, a.colour) << what;
        EXPECT_EQ(v[a.at + 1].colour, a.colour) << what;
    }
    const struct {
        u32 at;
        Vector3 centre;
    } spheres[] = {{Arrow, {1, 0, 4}}, {2 * Arrow + Sphere, {3, 2, 4}}};
    for (const auto& s : spheres) {
        expect_near({v[s.at].x, v[s.at].y, v[s.at].z}, s.centre + Vector3(0, 0.15f, 0), 1e-5f, "sphere top");
        for (u32 k = 0; k < Sphere; ++k)
            ASSERT_EQ(v[s.at + k].colour, 0xFFFF7F3Fu) << k;
    }

    // Inactive controls draw nothing.
    probe.clear_waypoints();
    probe.lock_on_target(false);
    probe.bounce_control().active = false;
    probe.draw_motion_controls();
    EXPECT_TRUE(drawn().empty());
    DbgDraw::uninitialize();
}

} // namespace actor_motion_test
