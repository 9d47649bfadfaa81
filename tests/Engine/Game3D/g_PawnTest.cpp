// The pawn kind on the world harness: creation from the prototype (tags, pivot, skins, physics, default behaviour),
// the class's aliases and tags, the body's steps (part 0 only, not while attached), the pivot kept in the body's
// frame by moves and steps, kill and release, the scripted behaviour started at spawn, and a pawn dropped onto a
// plane against a twin box in a world of Bullet's own.
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_Transform.h"

#include "BulletTwinSupport.h"
#include "KindTestSupport.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>

#include <cmath>

namespace pawn_test {

using game3d::Actor;
using game3d::ActorList;
using game3d::Pawn;
using game3d::PhysicalRepresentation;
using Lines = std::vector<std::string>;

// A box body of half extent 0.5 without gravity, the actor a pivot of (0, 1, 0) above it.
constexpr const char* Still = R"(actor { class = "Pawn" subclass = "still" pivot { x = 0 y = 1 z = 0 }
    physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } } })";

Vector3 part_position(const Actor& actor, u32 part) {
    Matrix4 m;
    actor.physical_representation()->part_matrix(part, m);
    return m.translation();
}

void expect_near(const Vector3& actual, const Vector3& expected, f32 tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The rotation by 90 degrees about x (y goes to z) at the translation.
Matrix4 turned_about_x(const Vector3& at) {
    const f32 c = std::cos(1.5707963f), s = std::sin(1.5707963f);
    return Matrix4(1, 0, 0, at.x, 0, c, -s, at.y, 0, s, c, at.z, 0, 0, 0, 1);
}

Matrix4 moved_to(const Vector3& at) {
    Matrix4 m;
    m.set_column(3, at);
    return m;
}

class PawnTest : public kind_test::KindHarness {
protected:
    // Replaces ScriptedBehaviour by a recorder of "<uid> <name>" lines.
    void record_behaviours() {
        ASSERT_EQ(lua("calls = {} ScriptedBehaviour = { CreateByDesc = function(uid, name) calls[#calls + 1] = "
                      "tostring(uid) .. ' ' .. name end, Delete = function(uid) end } return 0"),
                  "0");
    }
    std::string behaviours() { return lua("return table.concat(calls, '; ')"); }
};

// ---- creation and the class ----

TEST_F(PawnTest, CreationTakesTagsPivotSkinPhysicsAndBehaviourFromThePrototype) {
    load_program_package("hero.tp25");
    ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "hero" tags = "heavy" default_visual_skin = "RED"
        default_behaviour = "guard" pivot { x = 0.25 y = 0.5 z = -1 }
        visual { part { type = MultiMesh rc_name = "hero/body" } }
        physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } } })"));
    Actor* pawn = spawn("Pawn", "hero", moved_to(Vector3(1, 2, 3)), Actor::NoBehaviour);
    ASSERT_NE(pawn, nullptr);
    EXPECT_EQ(pawn->class_id(), Pawn::ClassName.hash());
    EXPECT_STREQ(pawn->subclass_name().text(), "hero");
    EXPECT_TRUE(pawn->has_tag(Actor::tag_mask("heavy")));
    EXPECT_EQ(pawn->pivot(), Vector3(0.25f, 0.5f, -1.0f));
    EXPECT_EQ(pawn->current_skin(), 1u) << "the default skin, named in another case";
    EXPECT_STREQ(pawn->default_behaviour(), "guard");
    const PhysicalRepresentation* physical = pawn->physical_representation();
    ASSERT_NE(physical, nullptr);
    ASSERT_EQ(physical->part_count(), 1u);
    EXPECT_EQ(physical->part_object(0)->usertype(), Actor::CollisionUserType);
    EXPECT_EQ(physical->part_object(0)->owner(), static_cast<void*>(pawn));
    EXPECT_EQ(physical->step_hook(), static_cast<Pawn*>(pawn));
    expect_near(part_position(*pawn, 0), Vector3(0.75f, 1.5f, 4.0f), 1e-6f, "part 0 a pivot below");
    EXPECT_EQ(lines("warning", "Pawn"), Lines{});
}

TEST_F(PawnTest, AnUnknownDefaultSkinWarnsOnPawnAndKeepsTheMeshsSkin) {
    load_program_package("hero.tp25");
    ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "gilded" default_visual_skin = "gold"
        visual { part { type = MultiMesh rc_name = "hero/body" } } })"));
    Actor* pawn = spawn("Pawn", "gilded");
    ASSERT_NE(pawn, nullptr);
    EXPECT_EQ(pawn->current_skin(), 0u);
    EXPECT_EQ(lines("warning", "Pawn"), Lines{"ignoring unknown skin \"gold\"\n"});
    EXPECT_EQ(lines("warning", "Item"), Lines{});
}

TEST_F(PawnTest, AnUnknownSubclassLogsOnPawnAndTheClassAnswersTagsAndAliasesByThePrototype) {
    EXPECT_EQ(Actor::spawn_at("Pawn", "nope", 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(lines("error", "Pawn"), Lines{"can't create Pawn of unknown sub-class \"nope\"\n"});
    EXPECT_EQ(ActorList::live().count(), 0u);

    ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "aliased" tags = "heavy,loot" animation_alias {
        entry { alias = "run" name = "sprint" } entry { alias = "walk" name = "stroll" }
        entry { alias = "run" name = "dash" } } })"));
    EXPECT_EQ(Actor::prototype_tags("Pawn", "aliased"), Actor::tag_mask("heavy,loot"));
    EXPECT_NE(Actor::prototype_tags("Pawn", "aliased"), 0u);
    EXPECT_EQ(Actor::prototype_tags("Pawn", "nope"), 0u);
    game3d::ActorClass& pawns = Pawn::actor_class();
    const u32 aliased = StringUtil::hash("aliased");
    EXPECT_STREQ(pawns.resolve_alias(aliased, "run"), "sprint") << "the first pair wins";
    EXPECT_STREQ(pawns.resolve_alias(aliased, "walk"), "stroll");
    for (const char* name : {"sprint", "RUN", "Walk", "jump"})
        EXPECT_EQ(pawns.resolve_alias(aliased, name), name) << name;
    const char* run = "run";
    EXPECT_EQ(pawns.resolve_alias(StringUtil::hash("nope"), run), run);
}

TEST_F(PawnTest, OnSpawnedStartsTheNamedOrTheDefaultBehaviourWhichThePawnKeepsAsItsOwnCopy) {
    record_behaviours();
    ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "sentry" default_behaviour = "guard" })"));
    Actor* named = spawn("Pawn", "sentry", Matrix4(), "patrol");
    Actor* plain = spawn("Pawn", "sentry");
    Actor* none = spawn("Pawn", "sentry", Matrix4(), Actor::NoBehaviour);
    ASSERT_TRUE(named && plain && none);
    const std::string a = std::to_string(named->uid()), b = std::to_string(plain->uid());
    EXPECT_EQ(behaviours(), a + " patrol; " + b + " guard");
    // The description changes and the table grows: the pawns keep the name they were given.
    ASSERT_TRUE(redescribe(R"(actor { class = "Pawn" subclass = "sentry" default_behaviour = "roam" })"));
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(describe("actor { class = \"Pawn\" subclass = \"filler" + std::to_string(i) + "\" }"));
    EXPECT_STREQ(plain->default_behaviour(), "guard");
    plain->start_scripted_behaviour(nullptr);
    EXPECT_EQ(behaviours(), a + " patrol; " + b + " guard; " + b + " guard");
    for (Actor* actor : {named, plain, none})
        game3d::ScriptedBehaviour::remove_if_any(actor->uid());
}

// ---- the body's steps ----

TEST_F(PawnTest, ThePivotStaysInTheBodysFrameThroughMovesAndAStillStep) {
    ASSERT_TRUE(describe(Still));
    const struct {
        const char* name;
        std::function<void(Actor&)> move;
        Vector3 part;
    } cases[] = {
        {"a transform at (5, 0, 0)", [](Actor& a) { a.set_world_matrix(moved_to(Vector3(5, 0, 0)), false); },
         Vector3(5, -1, 0)},
        {"the same turned 90 degrees about x",
         [](Actor& a) { a.set_world_matrix(turned_about_x(Vector3(5, 0, 0)), false); }, Vector3(5, 0, -1)},
        {"a position with the body unturned", [](Actor& a) { a.set_position(5, 0, 0); }, Vector3(5, -1, 0)},
        {"a position with the body turned",
         [](Actor& a) {
             a.set_world_matrix(turned_about_x(Vector3(0, 0, 0)), true);
             a.set_position(5, 0, 0);
         },
         Vector3(5, 0, -1)},
    };
    for (const auto& c : cases) {
        Actor* pawn = spawn("Pawn", "still", moved_to(Vector3(-3, 7, 2)));
        ASSERT_NE(pawn, nullptr);
        c.move(*pawn);
        expect_near(part_position(*pawn, 0), c.part, 1e-5f, c.name);
        step();
        expect_near(pawn->local_xform().translation(), Vector3(5, 0, 0), 1e-5f, c.name);
        expect_near(part_position(*pawn, 0), c.part, 1e-5f, std::string(c.name) + ", still");
        Actor::kill(pawn);
    }
}

TEST_F(PawnTest, OnlyPartZeroIsPushedAndFollowed) {
    ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "pair" physics {
        part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } }
        part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } } })"));
    Actor* pawn = spawn("Pawn", "pair", moved_to(Vector3(5, 0, 0)));
    ASSERT_NE(pawn, nullptr);
    pawn->set_waypoint(5, 0, 20, 0.1f);
    step(10);
    const PhysicalRepresentation* physical = pawn->physical_representation();
    EXPECT_GT(physical->part_linear_velocity(0).z, 1.0f) << "the waypoint pushes part 0";
    EXPECT_EQ(physical->part_linear_velocity(1), Vector3(0, 0, 0));
    expect_near(pawn->local_xform().translation(), part_position(*pawn, 0), 1e-6f, "the pawn on part 0");
    EXPECT_EQ(pawn->linear_velocity(), physical->part_linear_velocity(0));
    EXPECT_EQ(part_position(*pawn, 1), Vector3(0, 0, 0));
}

TEST_F(PawnTest, AnAttachedPawnIsNotMovedByItsBody) {
    load_program_package("hero.tp25");
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "host" visual { part { type = MultiMesh
        rc_name = "hero/body" } } })"));
    ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "falling" physics { part { collision {
        shape { type = "Box" } } } } })"));
    Actor* host = spawn("Item", "host", moved_to(Vector3(20, 0, 0)));
    Actor* carried = spawn("Pawn", "falling", moved_to(Vector3(0, 5, 0)));
    Actor* loose = spawn("Pawn", "falling", moved_to(Vector3(-20, 5, 0)));
    ASSERT_TRUE(host && carried && loose);
    Actor::attach(host, carried);
    ASSERT_EQ(carried->parent_actor(), host);
    const Matrix4 before = carried->local_xform();
    step(40);
    EXPECT_LT(part_position(*carried, 0).y, 4.0f) << "the body falls";
    EXPECT_EQ(carried->local_xform(), before);
    EXPECT_EQ(carried->linear_velocity(), Vector3(0, 0, 0));
    EXPECT_LT(loose->local_xform().translation().y, 4.0f) << "a loose pawn follows its body";
}

// ---- kill and release ----

TEST_F(PawnTest, KillTakesTheBodiesOutAtOnceAndTheListMaintenanceDeletesTheRepresentation) {
    ASSERT_TRUE(describe(Still));
    Actor* pawn = spawn("Pawn", "still");
    ASSERT_NE(pawn, nullptr);
    btDiscreteDynamicsWorld* library = PhysWorld::Instance()->collision_world();
    const int objects = library->getNumCollisionObjects();
    const u32 bodies = RigidBody::body_count();
    RigidBody* body = pawn->physical_representation()->part_rigid_body(0);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->body()->isInWorld());
    Actor::kill(pawn);
    EXPECT_EQ(library->getNumCollisionObjects(), objects - 1);
    EXPECT_FALSE(body->body()->isInWorld());
    EXPECT_NE(pawn->physical_representation(), nullptr) << "kept until the release";
    EXPECT_EQ(RigidBody::body_count(), bodies);
    step();
    EXPECT_EQ(RigidBody::body_count(), bodies - 1);
    EXPECT_EQ(ActorList::live().count(), 0u);
    EXPECT_EQ(ActorList::dead().count(), 0u);
    EXPECT_EQ(library->getNumCollisionObjects(), objects - 1);
}

// ---- against the library ----

TEST_F(PawnTest, ADroppedPawnFollowsATwinBoxOfTheLibraryWithThePivotInItsFrame) {
    // The engine's ground: a static plane y = 0 in the default static filter.
    CollisionShape* plane = CollisionShape::create(CollisionShape::typePlane, 0.0f, 1.0f, 0.0f);
    ASSERT_NE(plane, nullptr);
    CollisionObject* ground = CollisionObject::create(plane, 0, 0);
    ASSERT_NE(ground, nullptr);
    ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "drop" pivot { x = 0 y = 0.5 z = 0 }
        physics { part { collision { shape { type = "Box" } } } } })"));
    // The body's centre starts 2 m above the plane, the pawn a pivot above it.
    Actor* pawn = spawn("Pawn", "drop", moved_to(Vector3(0, 2.5f, 0)));
    ASSERT_NE(pawn, nullptr);

    // The twin: the same box with the descriptor's defaults (mass 1, damping 0.1 and 0.1, friction 0.1,
    // restitution 0.5), its gravity of 10 given as a force before each frame, over the same plane and filters.
    world_test::BulletTwinWorld twin;
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btStaticPlaneShape floor(btVector3(0, 1, 0), 0);
    twin.add_object(&floor, btVector3(0, 0, 0), CollisionObject::defaultStaticGroup,
                    CollisionObject::defaultStaticMask);
    btRigidBody* reference = twin.add_body(&box, 1.0f, btVector3(0, 2, 0));
    reference->setDamping(0.1f, 0.1f);
    reference->setFriction(0.1f);
    reference->setRestitution(0.5f);
    const btVector3 pivot(0, 0.5f, 0);
    f32 lowest = 2.0f;
    for (int n = 1; n <= 120; ++n) {
        step();
        reference->applyCentralForce(btVector3(0, -10, 0));
        twin.frame(16.0f);
        btTransform t;
        reference->getMotionState()->getWorldTransform(t);
        const btVector3 expected = t * pivot;
        const std::string frame = "frame " + std::to_string(n);
        expect_near(pawn->local_xform().translation(), Vector3(expected.x(), expected.y(), expected.z()), 1e-5f, frame);
        const btVector3 v = reference->getLinearVelocity();
        expect_near(pawn->linear_velocity(), Vector3(v.x(), v.y(), v.z()), 1e-5f, frame);
        lowest = std::min(lowest, t.getOrigin().y());
        if (HasFailure())
            break;
    }
    // It fell onto the plane and rests there.
    EXPECT_LT(lowest, 0.6f);
    EXPECT_NEAR(pawn->local_xform().translation().y, 1.0f, 0.05f);
    Actor::kill(pawn);
    step();
    CollisionObject::destroy(ground);
    CollisionShape::destroy(plane);
}

} // namespace pawn_test
