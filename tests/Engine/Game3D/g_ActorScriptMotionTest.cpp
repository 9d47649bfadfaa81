// The script class "Actor" steering actors and driving their representations, through the world harness's Lua:
// waypoints and targeting, velocities, body types, collision switches and filters on Bullet bodies, turning toward
// a direction, ground snapping on the level's clip mesh, representation parts (emitter properties, sound ranges,
// switches, aliased part animations), representation and generic animations, and what every function answers for
// an actor that does not exist. Expected values are the documented texts, hand arithmetic (noted where used), Python
// for float narrowing, and Bullet's own answers read from the library objects.
#include "ActorScriptSupport.h"
#include "RepTestSupport.h"

#include "Core/app/ValueAnimation.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Driver/audio/audio_Source.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Rep/g_RepAni.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace game3d;

namespace {

using Lines = std::vector<std::string>;
using world_test::ActorScript;
using world_test::BodyProbe;

class ActorScriptMotion : public ActorScript {
protected:
    static btRigidBody* bt(BodyProbe* probe) { return probe->rep.part_rigid_body(0)->body(); }
};

TEST_F(ActorScriptMotion, EveryFunctionAnswersAMissingActorWithItsDefaultAndMessage) {
    // error: "actor with uid %u not found, ignoring <name>"; warning: "actor with UID %u not found, ignoring <name>".
    struct Case {
        const char* call;
        const char* result;
        bool warning;
        const char* name;
    };
    const Case cases[] = {
        {"return Actor.HasActiveWaypoint(999)", "false", false, "HasActiveWaypoint"},
        {"local p = Actor.ActiveWaypoint(999) return p.x .. ',' .. p.y .. ',' .. p.z", "0,0,0", false,
         "ActiveWaypoint"},
        {"return Actor.LastWaypointIsReached(999)", "false", false, "LasWaypointIsReached"},
        {"return Actor.ClearWaypoints(999)", "nil", false, "ClearWaypoints"},
        {"return Actor.SetWaypoint(999, {x = 1, y = 0, z = 2}, 0.5)", "nil", false, "SetWaypoint"},
        {"return Actor.AddWaypoint(999, {x = 1, y = 0, z = 2}, 0.5)", "nil", false, "AddWaypoint"},
        {"return Actor.SetWaypointActor(999, 1, 0.5)", "nil", false, "SetWaypointActor"},
        {"return Actor.SetWaypointMotiveForce(999, 10)", "nil", false, "SetWaypointMotiveForce"},
        {"return Actor.LimitWaypointMotiveForceByDirection(999, true)", "nil", false,
         "LimitWaypointMotiveForceByDirection"},
        {"return Actor.IgnoreWaypointY(999, true)", "nil", false, "IgnoreWaypointY"},
        {"return Actor.AddDynResponceImpulse(999, {x = 1, y = 0, z = 0})", "nil", false, "AddDynResponceImpulse"},
        {"return Actor.LimitLinearVelocity(999, 3)", "nil", false, "LimitLinearVelocity"},
        {"return Actor.SetTargetPoint(999, {x = 1, y = 0, z = 0})", "nil", false, "SetTargetPoint"},
        {"return Actor.SetTargetActor(999, 1)", "nil", false, "SetTargetActor"},
        {"return Actor.SetTargettingTorque(999, 5)", "nil", false, "SetTargettingTorque"},
        {"return Actor.SetTargettingVelocity(999, 90)", "nil", false, "SetTargettingVelocity"},
        {"return Actor.LockOnTarget(999, true)", "nil", false, "LockOnTarget"},
        {"return Actor.TargettingIsActive(999)", "false", false, "TargettingIsActive"},
        {"return Actor.LockZ(999, true, 1)", "nil", false, "LockZ"},
        {"return Actor.RotateToDirection(999, {x = 1, y = 0, z = 0})", "nil", false, "RotateToDirection"},
        {"return Actor.SnapToGround(999)", "nil", false, "SnapToGround"},
        {"return Actor.AutoSnapToGround(999, true)", "nil", false, "AutoSnapToGround"},
        {"return Actor.SetBodyKinematicType(999)", "nil", false, "SetBodyKinematicType"},
        {"return Actor.RestoreBodyType(999)", "nil", false, "RestoreBodyType"},
        {"return Actor.SetVisualSkin(999, 'base')", "nil", false, "SetVisualSkin"},
        {"return Actor.Hide(999, true)", "nil", false, "Hide"},
        {"return Actor.ActivateRepresentationPart(999, 0, true)", "nil", false, "ActivateRepresentationPart"},
        {"return Actor.HideRepresentationPart(999, 0, true)", "nil", false, "HideRepresentationPart"},
        {"return Actor.DeactivateRepresentationPartDelayed(999, 0, 1)", "nil", false,
         "DeactivateRepresentationPartDelayed"},
        {"return Actor.SetRepresentationPartRanges(999, 0, 1, 2)", "nil", false, "SetRepresentationPartRanges"},
        {"return Actor.SetRepresentationPartEmitterFloatProp(999, 0, 'rate', 1)", "false", false,
         "SetRepresentationPartEmitterFloatProp"},
        {"return Actor.SetRepresentationPartEmitterColorProp(999, 0, 'color', {r = 1, g = 1, b = 1, a = 1})", "false",
         false, "SetRepresentationPartEmitterColorProp"},
        {"return Actor.SetRepresentationPartEmitterBoolProp(999, 0, 'loop', true)", "false", false,
         "SetRepresentationPartEmitterBoolProp"},
        {"return Actor.StartRepresentationPartAnimation(999, 0, 'clip')", "nil", false,
         "StartRepresentationPartAnimation"},
        {"return Actor.StartRepresentationPartAnimationLooped(999, 0, 'clip')", "nil", false,
         "StartRepresentationPartAnimationLooped"},
        {"return Actor.StopRepresentationPartAnimation(999, 0)", "nil", false, "StopRepresentationPartAnimation"},
        {"return Actor.StartRepresentationAnimation(999, 'ramp')", "nil", false, "StartRepresentationAnimation"},
        {"return Actor.StartRepresentationAnimationLooped(999, 'ramp')", "nil", false,
         "StartRepresentationAnimationLooped"},
        {"return Actor.StopRepresentationAnimation(999, 'ramp')", "nil", false, "StopRepresentationAnimation"},
        {"return Actor.StartAnimation(999, 'slide')", "nil", false, "StartAnimation"},
        {"return Actor.StartAnimationLooped(999, 'slide')", "nil", false, "StartAnimationLooped"},
        {"return Actor.StopAnimation(999, 'slide')", "nil", false, "StopAnimation"},
        {"return Actor.AnimationIsComplete(999, 'slide')", "true", false, "AnimationIsComplete"},
        {"return Actor.SetLinearVelocityMagnitude(999, 2)", "nil", true, "SetLinearVelocityMagnitude"},
        // Both switches name ActivateCollision.
        {"return Actor.ActivateCollision(999)", "nil", true, "ActivateCollision"},
        {"return Actor.DeactivateCollision(999)", "nil", true, "ActivateCollision"},
        {"return Actor.SetCollisionMask(999, 'A')", "nil", true, "SetCollisionMask"},
        {"return Actor.AddCollisionMask(999, 'A')", "nil", true, "AddCollisionMask"},
        {"return Actor.RemoveCollisionMask(999, 'A')", "nil", true, "RemoveCollisionMask"},
        {"return Actor.SetCollisionGroup(999, 'A')", "nil", true, "SetCollisionGroup"},
        {"return Actor.AddCollisionGroup(999, 'A')", "nil", true, "AddCollisionGroup"},
        {"return Actor.RemoveCollisionGroup(999, 'A')", "nil", true, "RemoveCollisionGroup"},
        {"return Actor.DisablePhysics(999)", "nil", true, "DisablePhysics"},
        {"return Actor.EnableWorldBouncing(999, true)", "nil", true, "EnableWorldBouncing"},
    };
    spawn(0, 0, 0);
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(lua(c.call), c.result) << c.call;
        const Lines message{std::string(c.warning ? "actor with UID 999" : "actor with uid 999") +
                            " not found, ignoring " + c.name + "\n"};
        EXPECT_EQ(lines("error", "game3d::Actor"), c.warning ? Lines{} : message) << c.call;
        EXPECT_EQ(lines("warning", "game3d::Actor"), c.warning ? message : Lines{}) << c.call;
        EXPECT_EQ(lines("error", "ScriptStack"), Lines{}) << c.call;
    }
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ActorScriptMotion, AWaypointAddedBehindAnotherKeepsThePathButOneOnAnEmptyListRestartsIt) {
    Actor* a = spawn(0, 0, 0);
    const std::string u = uid(a);
    const Actor::WaypointControl& w = a->waypoint_control();
    lua("Actor.SetWaypoint(" + u + ", {x = 1, y = 0, z = 2}, 0.5)");
    EXPECT_TRUE(w.path_changed);
    // The waypoint step takes the change in (the point lies sqrt(5) away: not reached).
    step();
    ASSERT_FALSE(w.path_changed);
    lua("Actor.AddWaypoint(" + u + ", {x = 3, y = 0, z = 4}, 0.25)");
    EXPECT_EQ(w.waypoints.count(), 2u);
    EXPECT_EQ(vector("Actor.ActiveWaypoint(" + u + ")"), "1,0,2");
    EXPECT_FALSE(w.path_changed);
    EXPECT_EQ(w.threshold, 0.25f);

    lua("Actor.ClearWaypoints(" + u + ")");
    EXPECT_EQ(vector("Actor.ActiveWaypoint(" + u + ")"), "0,0,0");
    EXPECT_EQ(lua("return Actor.HasActiveWaypoint(" + u + ")"), "false");
    step();
    a->waypoint_control().path_changed = false;
    lua("Actor.AddWaypoint(" + u + ", {x = 3, y = 0, z = 4}, 0.5)");
    EXPECT_TRUE(w.path_changed);
    EXPECT_EQ(lua("return Actor.HasActiveWaypoint(" + u + ")"), "true");
    EXPECT_EQ(vector("Actor.ActiveWaypoint(" + u + ")"), "3,0,4");
    EXPECT_EQ(lua("return Actor.LastWaypointIsReached(" + u + ")"), "false");
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(ActorScriptMotion, AFollowedActorTakesTheFirstPointInThreeDimensions) {
    Actor* a = spawn(0, 0, 0);
    Actor* leader = spawn(5, 1, 0);
    const std::string u = uid(a), follow = "Actor.SetWaypointActor(" + u + ", " + uid(leader) + ", 0.2)";
    const Actor::WaypointControl& w = a->waypoint_control();

    // An empty list holds where the leader stands now until the next step; ignore-Y goes off.
    lua("Actor.IgnoreWaypointY(" + u + ", true) " + follow);
    EXPECT_FALSE(w.ignore_y);
    EXPECT_EQ(w.follow_uid, leader->uid());
    EXPECT_EQ(w.threshold, 0.2f);
    EXPECT_TRUE(w.path_changed);
    EXPECT_EQ(vector("Actor.ActiveWaypoint(" + u + ")"), "5,1,0");

    // A longer list keeps its first point, untouched, until the step replaces it.
    lua("Actor.SetWaypoint(" + u + ", {x = 1, y = 0, z = 2}, 0.5) Actor.AddWaypoint(" + u +
        ", {x = 3, y = 0, z = 4}, 0.5) " + follow);
    ASSERT_EQ(w.waypoints.count(), 1u);
    EXPECT_EQ(w.waypoints[0], Vector3(1, 0, 2));
    step();
    EXPECT_EQ(vector("Actor.ActiveWaypoint(" + u + ")"), "5,1,0");

    // A leader nobody has gives (0, 0, 0); the step then ends the control.
    lua("Actor.ClearWaypoints(" + u + ") Actor.SetWaypointActor(" + u + ", 12345, 0.2)");
    EXPECT_EQ(lua("return Actor.HasActiveWaypoint(" + u + ")"), "true");
    EXPECT_EQ(vector("Actor.ActiveWaypoint(" + u + ")"), "0,0,0");
    step();
    EXPECT_EQ(lua("return Actor.HasActiveWaypoint(" + u + ")"), "false");
}

TEST_F(ActorScriptMotion, SettersStoreTheirValuesOnTheActor) {
    Actor* a = spawn(0, 0, 0);
    const std::string u = uid(a);
    struct Case {
        std::string call;
        std::function<bool(const Actor&)> holds;
    };
    const Case cases[] = {
        {"SetWaypointMotiveForce(" + u + ", 75)",
         [](const Actor& x) { return x.waypoint_control().motive_force == 75.0f; }},
        {"LimitWaypointMotiveForceByDirection(" + u + ", true)",
         [](const Actor& x) { return x.waypoint_control().force_along_body_axis; }},
        {"IgnoreWaypointY(" + u + ", false)", [](const Actor& x) { return !x.waypoint_control().ignore_y; }},
        {"AddDynResponceImpulse(" + u + ", {x = 1, y = 2, z = 3})",
         [](const Actor& x) {
             return x.dyn_response().impulse == Vector3(1, 2, 3) && x.dyn_response().impulse_hold == 1.0f;
         }},
        {"LimitLinearVelocity(" + u + ", 3)",
         [](const Actor& x) { return (x.state_flags() & Actor::stateVelocityLimit) != 0; }},
        {"LockZ(" + u + ", true, 3)", [](const Actor& x) { return x.z_locked(); }},
        {"LockZ(" + u + ", false, 3)", [](const Actor& x) { return !x.z_locked(); }},
        {"AutoSnapToGround(" + u + ", true)", [](const Actor& x) { return x.auto_snaps_to_ground(); }},
        {"AutoSnapToGround(" + u + ", false)", [](const Actor& x) { return !x.auto_snaps_to_ground(); }},
        {"SetTargetPoint(" + u + ", {x = 1, y = 2, z = 3})",
         [](const Actor& x) {
             return x.targeting_control().target_point == Vector3(1, 2, 3) && x.targeting_control().target_uid == 0;
         }},
        {"EnableWorldBouncing(" + u + ", false)",
         [](const Actor& x) { return !x.bounce_control().enabled && x.bounce_control().params[3] == 0.0f; }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lua("return Actor." + c.call), "nil") << c.call;
        EXPECT_TRUE(c.holds(*a)) << c.call;
    }
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(ActorScriptMotion, TargetingTakesDegreesStoresATooSmallTorqueAndALockAnswersUntilTheNextUpdate) {
    Actor* a = spawn(0, 0, 0);
    Actor* target = spawn(7, 8, 9);
    const std::string u = uid(a);
    const Actor::TargetingControl& t = a->targeting_control();

    lua("Actor.SetTargettingVelocity(" + u + ", 90)");
    // Python: f = lambda x: struct.unpack('f', struct.pack('f', x))[0]; f(f(90.0) * f(0.017453289)).
    EXPECT_EQ(t.yaw_rate, 1.570796012878418f);
    EXPECT_EQ(t.flags & Actor::TargetingControl::targetTorqueMode, 0);
    EXPECT_EQ(asserts.count(), 0u);
    lua("Actor.SetTargettingTorque(" + u + ", 0)");
    EXPECT_TRUE(asserts.fired("torque > Mathf::Epsilon"));
    EXPECT_EQ(t.torque, 0.0f);
    EXPECT_NE(t.flags & Actor::TargetingControl::targetTorqueMode, 0);

    lua("Actor.SetTargetActor(" + u + ", " + uid(target) + ")");
    EXPECT_EQ(t.target_point, Vector3(7, 8, 9));
    lua("Actor.SetTargetPoint(" + u + ", {x = 0, y = 0, z = 5}) Actor.SetTargetActor(" + u + ", 12345)");
    EXPECT_EQ(t.target_uid, 12345u);
    EXPECT_EQ(t.target_point, Vector3(0, 0, 5)) << "a missing target keeps the point";

    const std::string active = "return Actor.TargettingIsActive(" + u + ")";
    EXPECT_EQ(lua(active), "false");
    lua("Actor.LockOnTarget(" + u + ", true)");
    EXPECT_EQ(lua(active), "true");
    // The next targeting update: the actor already faces the point, so it commands no torque.
    a->targeting_control().update(a->world_position(), a->world_orientation());
    EXPECT_EQ(lua(active), "false");
}

TEST_F(ActorScriptMotion, BodyTypeSwitchesRestoreTheTypeSavedByTheLastKinematicSwitch) {
    struct Case {
        const char* subclass;
        std::vector<const char*> calls;
        bool kinematic;
    };
    const Case cases[] = {
        {"plain", {"SetBodyKinematicType"}, true},
        {"plain", {"SetBodyKinematicType", "RestoreBodyType"}, false},
        // The second switch saves the kinematic type.
        {"plain", {"SetBodyKinematicType", "SetBodyKinematicType", "RestoreBodyType"}, true},
        // A body without mass saved as static asks for type 1, which the bodies do not switch to.
        {"static", {"SetBodyKinematicType", "RestoreBodyType"}, true},
        {"plain", {"RestoreBodyType"}, false},
    };
    for (const Case& c : cases) {
        BodyProbe* b = spawn_body(0, 0, 0, c.subclass);
        std::string script, trace = c.subclass;
        for (const char* call : c.calls) {
            script += "Actor." + std::string(call) + "(" + uid(b) + ") ";
            trace += std::string(" ") + call;
        }
        lua(script);
        EXPECT_EQ(bt(b)->isKinematicObject(), c.kinematic) << trace;
    }
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(ActorScriptMotion, DisablePhysicsStopsTheBodiesAndTakesThemOutOfTheWorld) {
    BodyProbe* b = spawn_body(0, 0, 0);
    b->rep.set_linear_velocity(Vector3(1, 2, 3));
    b->rep.set_angular_velocity(Vector3(0, 1, 0));
    ASSERT_NE(bt(b)->getBroadphaseHandle(), nullptr);
    lua("Actor.DisablePhysics(" + uid(b) + ")");
    EXPECT_EQ(bt(b)->getLinearVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(bt(b)->getAngularVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(bt(b)->getBroadphaseHandle(), nullptr);
    EXPECT_FALSE(bt(b)->isStaticOrKinematicObject()) << "the body keeps its type";

    // Without a physical representation both velocity functions warn.
    Actor* plain = spawn(0, 0, 0);
    lua("Actor.DisablePhysics(" + uid(plain) + ") Actor.SetLinearVelocityMagnitude(" + uid(plain) + ", 2)");
    EXPECT_EQ(lines("warning", "game3d::Actor"),
              (Lines{"actor {" + uid(plain) + "} has no rigid-body, ignoring DisablePhysics\n",
                     "actor {" + uid(plain) + "} has no rigid-body, ignoring SetLinearVelocityMagnitude\n"}));
}

TEST_F(ActorScriptMotion, SetLinearVelocityMagnitudeScalesTheUnnormalisedForwardColumn) {
    BodyProbe* b = spawn_body(0, 0, 0);
    // Turned so that its Z axis lies along +X, scaled by 2: the velocity is (2, 0, 0) x 3.
    Matrix4 m;
    m.set_column(0, Vector3(0, 0, -2));
    m.set_column(1, Vector3(0, 2, 0));
    m.set_column(2, Vector3(2, 0, 0));
    b->set_world_matrix(m, false);
    lua("Actor.SetLinearVelocityMagnitude(" + uid(b) + ", 3)");
    ASSERT_EQ(phys::world_scale(), 1.0f);
    EXPECT_EQ(bt(b)->getLinearVelocity(), btVector3(6, 0, 0));
}

TEST_F(ActorScriptMotion, DeactivateCollisionHidesTheBodyFromRaysUntilActivateCollision) {
    Actor* a = spawn(-10, 1, 0, nullptr, "BodyProbe");
    BodyProbe* between = spawn_body(-7, 1, 0);
    Actor* b = spawn(-4, 1, 0, nullptr, "BodyProbe");
    const std::string hit = "return Actor.HitTestActor(" + uid(a) + ", " + uid(b) + ")";
    EXPECT_EQ(lua(hit + " == Actor.hitActor"), "true");
    between->calls.clear();
    lua("Actor.DeactivateCollision(" + uid(between) + ")");
    EXPECT_EQ(bt(between)->getBroadphaseHandle()->m_collisionFilterMask, 0);
    EXPECT_EQ(lua(hit + " == Actor.hitNone"), "true");
    lua("Actor.ActivateCollision(" + uid(between) + ")");
    EXPECT_EQ(bt(between)->getBroadphaseHandle()->m_collisionFilterMask, between->rep.part_object(0)->mask());
    EXPECT_EQ(lua(hit + " == Actor.hitActor"), "true");
    EXPECT_EQ(between->calls, (Lines{"on_collision_activated 0", "on_collision_activated 1"}));
}

TEST_F(ActorScriptMotion, CollisionFilterFunctionsWorkOnPartZeroAndAddCollisionGroupAddsToItsMask) {
    assign_level();
    const i32 A = i32(TagSet::mask_from_names("CollisionGroup", "A"));
    const i32 B = i32(TagSet::mask_from_names("CollisionGroup", "B"));
    ASSERT_NE(A, 0);
    ASSERT_NE(B, 0);
    BodyProbe* b = spawn_body(0, 0, 0);
    const CollisionObject* part0 = b->rep.part_object(0);
    const std::string u = uid(b);
    struct Case {
        std::string call;
        i32 group, mask;
    };
    const Case steps[] = {
        {"SetCollisionGroup(" + u + ", 'A')", A, part0->mask()}, {"SetCollisionMask(" + u + ", 'B')", A, B},
        {"AddCollisionMask(" + u + ", 'A')", A, A | B},          {"RemoveCollisionMask(" + u + ", 'B')", A, A},
        {"AddCollisionGroup(" + u + ", 'B')", A, A | B},         {"RemoveCollisionGroup(" + u + ", 'A;B')", 0, A | B},
    };
    for (const Case& s : steps) {
        lua("Actor." + s.call);
        EXPECT_EQ(part0->group(), s.group) << s.call;
        EXPECT_EQ(part0->mask(), s.mask) << s.call;
    }
    // Without a physical representation nothing happens, without a message.
    lua("Actor.SetCollisionMask(" + uid(spawn(0, 0, 0)) + ", 'A')");
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(ActorScriptMotion, RotateToDirectionFacesTheLevelDirectionWithoutScale) {
    Actor* a = spawn(0, 0, 0);
    Matrix4 scaled;
    for (u32 c = 0; c < 3; ++c)
        scaled.set_column(c, Vector3(c == 0 ? 3.0f : 0.0f, c == 1 ? 3.0f : 0.0f, c == 2 ? 3.0f : 0.0f));
    scaled.set_column(3, Vector3(5, 6, 7));
    a->set_world_matrix(scaled, false);
    auto columns = [a] {
        const Matrix4& m = a->world_xform();
        std::string s;
        for (u32 c = 0; c < 4; ++c) {
            const Vector3 v = m.column(c);
            char text[80];
            std::snprintf(text, sizeof(text), "%s(%.6g %.6g %.6g)", c ? " " : "", v.x + 0.0f, v.y + 0.0f, v.z + 0.0f);
            s += text;
        }
        return s;
    };
    // By hand: (3, 0, 4) / 5 = (0.6, 0, 0.8) forward; right = (0, 1, 0) x forward = (0.8, 0, -0.6); up (0, 1, 0).
    lua("Actor.RotateToDirection(" + uid(a) + ", {x = 3, y = 5, z = 4})");
    EXPECT_EQ(columns(), "(0.8 0 -0.6) (0 1 0) (0.6 0 0.8) (5 6 7)");
    EXPECT_EQ(lua("local p = Actor.ForwardDirection(" + uid(a) +
                  ") return math.abs(p.x - 0.6) < 1e-6 and math.abs(p.y) < 1e-6 and math.abs(p.z - 0.8) < 1e-6"),
              "true");
    // Straight up leaves no horizontal part: the zero vector with the automatic up (0, 1, 1) gives zero axes.
    lua("Actor.RotateToDirection(" + uid(a) + ", {x = 0, y = 1, z = 0})");
    EXPECT_EQ(columns(), "(0 0 0) (0 0 0) (0 0 0) (5 6 7)");
    EXPECT_EQ(static_cast<world_test::ProbeActor*>(a)->calls.back(), "place 5 6 7");
}

// Bullet's own answers: the height of the first surface of the level's clip mesh below (x, 50, z), and the bottom
// of the body's box.
f32 surface_below(f32 x, f32 z) {
    const btCollisionObject* level = PhysWorld::Instance()->clipmesh()->collision_object()->bt_object();
    btCollisionWorld::AllHitsRayResultCallback ray(btVector3(x, 50, z), btVector3(x, -50, z));
    PhysWorld::Instance()->collision_world()->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    f32 y = -1000.0f;
    for (int i = 0; i < ray.m_collisionObjects.size(); ++i)
        if (ray.m_collisionObjects[i] == level)
            y = std::max(y, f32(ray.m_hitPointWorld[i].y()));
    EXPECT_GT(y, -1000.0f) << "no surface below";
    return y;
}
f32 box_bottom(btRigidBody* body) {
    btVector3 lo, hi;
    body->getCollisionShape()->getAabb(body->getWorldTransform(), lo, hi);
    return lo.y();
}

TEST_F(ActorScriptMotion, SnapToGroundRestsTheBottomOfPartZerosBoxOnTheClipMesh) {
    assign_level();
    ASSERT_EQ(phys::world_scale(), 1.0f);
    // Sunk into the ground and well above it; the level's ground lies at y = 0 there.
    for (f32 y : {0.3f, 3.0f}) {
        BodyProbe* b = spawn_body(-5, y, 2);
        lua("Actor.SnapToGround(" + uid(b) + ")");
        EXPECT_NEAR(box_bottom(bt(b)), surface_below(-5, 2), 1e-4f) << y;
        EXPECT_EQ(b->world_position().x, -5.0f);
        EXPECT_EQ(b->world_position().z, 2.0f);
        // Standing on it, it stays.
        const f32 rested = b->world_position().y;
        lua("Actor.SnapToGround(" + uid(b) + ")");
        EXPECT_NEAR(b->world_position().y, rested, 1e-6f);
    }
    // With auto-snap on, the step snaps.
    BodyProbe* automatic = spawn_body(-8, 2, -3);
    lua("Actor.AutoSnapToGround(" + uid(automatic) + ", true)");
    step();
    EXPECT_NEAR(box_bottom(bt(automatic)), surface_below(-8, -3), 1e-4f);

    // Nothing without a physical representation, nor without a clip mesh.
    Actor* plain = spawn(-5, 3, 2);
    lua("Actor.SnapToGround(" + uid(plain) + ")");
    EXPECT_EQ(plain->world_position().y, 3.0f);
    PhysWorld::Instance()->release_clipmesh();
    BodyProbe* floating = spawn_body(-5, 3, 2);
    lua("Actor.SnapToGround(" + uid(floating) + ")");
    EXPECT_EQ(floating->world_position().y, 3.0f);
    EXPECT_EQ(problems(), Lines{});
}

// ---- the representations and animations ----

// A particle system that records the emitter settings it is given and answers with answer.
class RecordingFx : public ps::OmniColor3 {
public:
    bool set_emitter_number(const char* path, f32 value) override { return record("number %s %g", path, value); }
    bool set_emitter_bool(const char* path, bool value) override { return record("bool %s %d", path, int(value)); }
    bool set_emitter_color(const char* path, f32 r, f32 g, f32 b, f32 a) override {
        return record("color %s %g %g %g %g", path, r, g, b, a);
    }
    static Lines& calls() {
        static Lines list;
        return list;
    }
    static bool answer;

private:
    template <class... A> bool record(const char* format, A... args) {
        char line[160];
        std::snprintf(line, sizeof(line), format, args...);
        calls().push_back(line);
        return answer;
    }
};
bool RecordingFx::answer = true;

// The class "AliasProbe": its subclasses call the clip "clip/raise" "lift".
class AliasProbeClass : public world_test::ProbeClass {
public:
    AliasProbeClass() : ProbeClass("AliasProbe") {}
    const char* resolve_alias(u32 subclass_hash, const char* name) override {
        (void)subclass_hash;
        return std::strcmp(name, "lift") == 0 ? "clip/raise" : name;
    }
};

class ActorScriptRep : public ActorScript {
protected:
    void SetUp() override {
        ActorScript::SetUp();
        ASSERT_TRUE(load_package("hands", rep_test::hands_package(root)));
        tp25::Package clips;
        clips.add("Animation2", "clip/raise", 7, rep_test::raise_clip());
        ASSERT_TRUE(load_package("clips", clips));
        rep_test::register_particle_class(
            "probe_fx", []() -> vfx::ParticleSystem* { return new RecordingFx(); }, root);
        MaterialEnums::register_enums();
        ValueAnimation::register_types();
        RepAni::reset_registry();
        files.bind("", root.c_str(), ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, &files);
        Actor::register_class(&aliases);
        VisualRepresentation::Descriptor::set_defaults(desc);
        RecordingFx::calls().clear();
        RecordingFx::answer = true;
        log.clear();
    }
    void TearDown() override {
        Actor::kill_all();
        ActorList::update_list();
        RepAni::reset_registry();
        FileSystem::set_slot(3, previous);
        Actor::unregister_class(&aliases);
        ActorScript::TearDown();
    }
    void add(const char* type, const char* rc_name = "", const char* part_uid = "") {
        desc.part.set_count(desc.part.count() + 1);
        VisualRepresentation::DescriptorPart& p = desc.part[desc.part.count() - 1];
        p.type.assign(type);
        p.rc_name.assign(rc_name);
        p.uid.assign(part_uid);
    }
    // An actor of the class with the representation of the parts added so far; what building it logs (parts
    // without textures) is dropped.
    world_test::ProbeActor* spawn_shown(const char* cls = "Probe") {
        auto* actor = static_cast<world_test::ProbeActor*>(spawn(0, 0, 0, nullptr, cls));
        EXPECT_TRUE(actor->build_visual_representation(desc));
        log.clear();
        return actor;
    }
    template <class T> static T* part(Actor* actor, u32 i) {
        return static_cast<T*>(actor->visual_representation()->part(i)->object);
    }

    AliasProbeClass aliases;
    VisualRepresentation::Descriptor desc;
    ArchiveFS files;
    FileSystem* previous = nullptr;
};

TEST_F(ActorScriptRep, EmitterPropertiesReachParticleSystemPartsOnlyWithColourComponentsLimited) {
    add("ParticleSystem", "probe_fx");
    add("Billboard");
    const std::string u = uid(spawn_shown());
    struct Case {
        std::string call;
        const char* result;
        const char* recorded; // null: the system is not asked
    };
    const Case cases[] = {
        // At or below -0.001 gives 0, at or above 1.001 gives 1; 1.0005 passes as it is.
        {"SetRepresentationPartEmitterColorProp(" + u + ", 0, 'color.start', {r = 1.0005, g = -0.5, b = 2, a = 0.5})",
         "true", "color color.start 1.0005 0 1 0.5"},
        {"SetRepresentationPartEmitterFloatProp(" + u + ", 0, 'rate', 2.5)", "true", "number rate 2.5"},
        {"SetRepresentationPartEmitterBoolProp(" + u + ", 0, 'loop', true)", "true", "bool loop 1"},
        {"SetRepresentationPartEmitterFloatProp(" + u + ", 1, 'rate', 2.5)", "false", nullptr},
        {"SetRepresentationPartEmitterColorProp(" + u + ", 1, 'color', {r = 1, g = 1, b = 1, a = 1})", "false",
         nullptr},
        {"SetRepresentationPartEmitterBoolProp(" + u + ", 2, 'loop', true)", "false", nullptr},
        {"SetRepresentationPartEmitterFloatProp(" + u + ", -1, 'rate', 2.5)", "false", nullptr},
    };
    for (const Case& c : cases) {
        RecordingFx::calls().clear();
        EXPECT_EQ(lua("return Actor." + c.call), c.result) << c.call;
        EXPECT_EQ(RecordingFx::calls(), c.recorded ? Lines{c.recorded} : Lines{}) << c.call;
    }
    // The system's own answer comes back.
    RecordingFx::answer = false;
    EXPECT_EQ(lua("return Actor.SetRepresentationPartEmitterFloatProp(" + u + ", 0, 'nosuch', 1)"), "false");
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(ActorScriptRep, SoundRangesReachTheSound3DPartAndItsVoiceClampsThem) {
    add("Sound3D", "snd/mono");
    add("Billboard");
    Actor* a = spawn_shown();
    const std::string u = uid(a);
    Sound3D* sound = part<Sound3D>(a, 0);
    EXPECT_EQ(sound->reference_distance(), 1.0f);
    EXPECT_EQ(sound->max_distance(), 2000.0f);
    lua("Actor.SetRepresentationPartRanges(" + u + ", 0, 5, 3000) Actor.SetRepresentationPartRanges(" + u +
        ", 1, 7, 8)");
    EXPECT_EQ(sound->reference_distance(), 5.0f);
    EXPECT_EQ(sound->max_distance(), 3000.0f);
    // Played again, the voice has them as OpenAL reports them, the maximum clamped to 2000.
    lua("Actor.ActivateRepresentationPart(" + u + ", 0, false) Actor.ActivateRepresentationPart(" + u + ", 0, true)");
    ASSERT_NE(sound->source(), nullptr);
    EXPECT_EQ(sound->source()->reference_distance(), 5.0f);
    EXPECT_EQ(sound->source()->max_distance(), 2000.0f);
}

TEST_F(ActorScriptRep, PartSwitchesAndHideReachTheRepresentationAndNeedOne) {
    add("Billboard");
    add("Billboard");
    Actor* a = spawn_shown();
    const std::string u = uid(a);
    const VisualRepresentation* visual = a->visual_representation();
    lua("Actor.ActivateRepresentationPart(" + u + ", 0, false) Actor.HideRepresentationPart(" + u + ", 1, true)");
    EXPECT_FALSE(visual->part_is_active(0));
    EXPECT_TRUE(part<Node3D>(a, 1)->hidden());
    lua("Actor.ActivateRepresentationPart(" + u + ", 0, true) Actor.HideRepresentationPart(" + u + ", 1, false)");
    EXPECT_TRUE(visual->part_is_active(0));
    EXPECT_FALSE(part<Node3D>(a, 1)->hidden());
    lua("Actor.DeactivateRepresentationPartDelayed(" + u + ", 1, 0.5)");
    EXPECT_NE(visual->part(1)->flags & VisualRepresentation::partDeactivating, 0);
    EXPECT_EQ(visual->part(1)->delay, 0.5f);
    lua("Actor.Hide(" + u + ", true) Actor.SetVisualSkin(" + u + ", 'base')");
    EXPECT_TRUE(a->hidden());
    // Without a visual representation, nothing.
    Actor* plain = spawn(0, 0, 0);
    lua("Actor.Hide(" + uid(plain) + ", true) Actor.ActivateRepresentationPart(" + uid(plain) + ", 0, false)");
    EXPECT_FALSE(plain->hidden());
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(ActorScriptRep, APartAnimationStartedUnderAnAliasPlaysTheAliasedClip) {
    add("MultiMesh", "mm/hands");
    Actor* a = spawn_shown("AliasProbe");
    const MeshSkeleton* skeleton = part<VisualMultiMesh>(a, 0)->skeleton();
    ASSERT_NE(skeleton, nullptr);
    lua("Actor.StartRepresentationPartAnimation(" + uid(a) + ", 0, 'lift')");
    // By hand: "arm" halfway from y = 2 to y = 4.
    a->update(500.0f);
    EXPECT_NEAR(skeleton->part_local_xform(3).translation().y, 3.0f, 1e-4f);
    lua("Actor.StopRepresentationPartAnimation(" + uid(a) + ", 0)");
    a->update(250.0f);
    EXPECT_NEAR(skeleton->part_local_xform(3).translation().y, 3.0f, 1e-4f);
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(ActorScriptRep, ARepresentationAnimationStartsByNameAndAStopKeepsItsLastState) {
    add("Billboard", "", "flame");
    Actor* a = spawn_shown();
    const std::string u = uid(a);
    file("ramp.tc", rep_test::channel_set(rep_test::channel("flame'opacity", {{0, 0}, {10, 1}})));
    BasePrototype prototype{};
    prototype.representation_animation.track.set_count(1);
    prototype.representation_animation.track[0].rc_name.assign("ramp.tc");
    prototype.representation_animation.track[0].auto_start = 0;
    prototype.representation_animation.track[0].looped = 0;
    prototype.representation_animation.track[0].random_start_time = 0;
    a->bind_rep_animations(prototype);
    const RepAniSet::Slot* slot = a->rep_animations().slot(0);
    ASSERT_NE(slot->animation, nullptr);
    const DynamicBillboard* flame = part<DynamicBillboard>(a, 0);

    lua("Actor.StartRepresentationAnimation(" + u + ", 'ramp.tc')");
    EXPECT_TRUE(slot->playing);
    EXPECT_FALSE(slot->animation->looping());
    a->update(4000.0f);
    EXPECT_NEAR(flame->opacity(), 0.4f, 1e-5f);
    lua("Actor.StopRepresentationAnimation(" + u + ", 'ramp.tc')");
    EXPECT_FALSE(slot->playing);
    a->update(2000.0f);
    EXPECT_NEAR(flame->opacity(), 0.4f, 1e-5f) << "the parts keep the last evaluated state";
    lua("Actor.StartRepresentationAnimationLooped(" + u + ", 'ramp.tc')");
    EXPECT_TRUE(slot->animation->looping());
    EXPECT_EQ(flame->opacity(), 0.0f) << "started again from time 0";

    lua("Actor.StartRepresentationAnimation(" + u + ", 'nosuch') Actor.StopRepresentationAnimation(" + u +
        ", 'nosuch')");
    EXPECT_EQ(lines("warning", "game3d::Actor"),
              (Lines{"{" + u + "} has no representation-animation named \"nosuch\", ignoring start\n",
                     "{" + u + "} has no representation-animation named \"nosuch\", ignoring stop\n"}));
}

TEST_F(ActorScriptRep, AGenericAnimationMovesTheActorFromWhereItStartsAndCompletesOnceStopped) {
    // "slide" moves 4 along x over 2 s, "rise" 2 along y over 2 s.
    file("script_slide.tc", R"(channel_set { uid = "slide"
    channel { name = "pos_x"  data_type = "float1"  interp_type = "linear"
              key { type = "linear"  time = 0  val_0 = 0 }
              key { type = "linear"  time = 2  val_0 = 4 } }
})");
    file("script_rise.tc", R"(channel_set { uid = "rise"
    channel { name = "pos_y"  data_type = "float1"  interp_type = "linear"
              key { type = "linear"  time = 0  val_0 = 0 }
              key { type = "linear"  time = 2  val_0 = 2 } }
})");
    BasePrototype prototype{};
    auto& tracks = prototype.actor_animation.track;
    tracks.set_count(2);
    for (u32 i = 0; i < 2; ++i) {
        tracks[i].rc_name.assign(i == 0 ? "script_slide.tc" : "script_rise.tc");
        tracks[i].auto_start = 0;
        tracks[i].looped = 0;
        tracks[i].random_start_time = 0;
    }
    Actor* a = spawn(10, 1, -2);
    a->bind_generic_animations(prototype);
    ASSERT_NE(a->generic_animations().slot(1)->animation, nullptr);
    const std::string u = uid(a), complete = "return Actor.AnimationIsComplete(" + u + ", 'slide')";

    // Moved after its spawn, it plays from where it stands: by hand 20 + 4 x 0.5 s / 2 s.
    a->set_position(20, 1, -2);
    lua("Actor.StartAnimation(" + u + ", 'slide')");
    EXPECT_EQ(lua(complete), "false");
    a->update(1000.0f);
    EXPECT_NEAR(a->world_position().x, 22.0f, 1e-5f);
    a->update(1001.0f);
    EXPECT_EQ(lua(complete), "true") << "a once-through animation past its end";

    // A second start while one plays is reported, and both play.
    lua("Actor.StartAnimationLooped(" + u + ", 'slide')");
    EXPECT_EQ(asserts.count(), 0u);
    lua("Actor.StartAnimation(" + u + ", 'rise')");
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_TRUE(asserts.fired("!a->is_playing"));
    EXPECT_TRUE(a->generic_animations().slot(0)->playing);
    EXPECT_TRUE(a->generic_animations().slot(1)->playing);
    EXPECT_TRUE(a->generic_animations().slot(0)->animation->looped());
    lua("Actor.StopAnimation(" + u + ", 'slide')");
    EXPECT_EQ(lua(complete), "true");

    log.clear();
    EXPECT_EQ(lua("Actor.StartAnimation(" + u + ", 'nosuch') Actor.StopAnimation(" + u +
                  ", 'nosuch') return Actor.AnimationIsComplete(" + u + ", 'nosuch')"),
              "true");
    EXPECT_EQ(lines("warning", "game3d::Actor"),
              (Lines{"{" + u + "} has no animation named \"nosuch\", ignoring start\n",
                     "{" + u + "} has no animation named \"nosuch\", ignoring stop\n",
                     "{" + u + "} has no animation named \"nosuch\", returning 'true' for complete\n"}));
}

} // namespace
