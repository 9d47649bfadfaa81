// The character's physics step on the world harness, over a clip mesh the ClipMesh2 writer makes (flat ground and an
// upright wall): the ground and wall decision from the ground phantom's contacts, gravity by state, the drive forces
// of the Primary action, root motion, the node copy with the pivot, skidding, placement, a hinge link and the contact
// hook. The drive forces and the skidding velocities come from charphys_ref.py (the rules in 32-bit floats); the fall
// and the landing frame from a twin sphere in a world of Bullet's own.
#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_RigidBody.h"

#include "BulletTwinSupport.h"
#include "MissileTestSupport.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <sstream>

#include <sys/stat.h>

namespace character_physics_test {

using game3d::Actor;
using game3d::Character;
using game3d::PhysicalRepresentation;
using missile_test::expect_near;
using missile_test::moved_to;
using Lines = std::vector<std::string>;

// A sphere of radius 0.5 standing on its lowest point (the pivot), upright, without bounce, in the group "player",
// of mass 2 under a gravity force of 20.
constexpr const char* Ball = R"(actor { class = "Character" subclass = "ball" pivot { y = -0.5 }
    physics { part { collision { group = "player" shape { type = "Sphere" extent { x = 0.5 } } }
        rigid_body { mass = 2 gravity = 20 friction = 0.5 restitution = 0 angular_factor { x = 0 y = 0 z = 0 } } } } })";
// The same without gravity, pressed down by 3 while grounded.
constexpr const char* Floater = R"(actor { class = "Character" subclass = "floater" pivot { y = -0.5 }
    physics { part { collision { group = "player" shape { type = "Sphere" extent { x = 0.5 } } }
        rigid_body { mass = 2 gravity = 0 friction = 0.5 restitution = 0 angular_factor { x = 0 y = 0 z = 0 } } } }
    char_physics { landing { grounded_gravity = 3 } } })";
// A kinematic part 0 with an airborne gravity of its own.
constexpr const char* Kinematic = R"(actor { class = "Character" subclass = "kin" pivot { y = -0.5 }
    physics { part { collision { group = "player" shape { type = "Sphere" extent { x = 0.5 } } }
        rigid_body { type = "bodyKinematic" } } }
    char_physics { landing { airborn_gravity = 7 } } })";
// The hero's skeleton and clips on a floating sphere, skidding with k = 0.5; its visual lies 0.25 below and turned.
constexpr const char* Walker = R"(actor { class = "Character" subclass = "walker" pivot { y = -0.5 }
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" offset { y = -0.25 } rotation { y = 90 } } }
    physics { part { collision { group = "player" shape { type = "Sphere" extent { x = 0.5 } } }
        rigid_body { gravity = 0 restitution = 0 angular_factor { x = 0 y = 0 z = 0 } } } }
    char_physics { skidding_damping { enabled = yes k = 0.5 } }
    action_map { entry { alias = "idle" name = "p_idle" } entry { alias = "walk" name = "p_walk" }
                 entry { alias = "drive" name = "p_drive" } } })";
// The same turning all of its velocity forward (k = 1) above 0.5.
constexpr const char* Snapper = R"(actor { class = "Character" subclass = "snapper" pivot { y = -0.5 }
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { group = "player" shape { type = "Sphere" extent { x = 0.5 } } }
        rigid_body { gravity = 0 angular_factor { x = 0 y = 0 z = 0 } } } }
    char_physics { skidding_damping { enabled = yes k = 1 velocity_threshold = 0.5 } }
    action_map { entry { alias = "idle" name = "p_idle" } entry { alias = "walk" name = "p_walk" } } })";

const std::map<std::string, std::string>& reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_CHARPHYS_REF_SCRIPT);
    return sections;
}
std::vector<std::vector<f32>> ref_rows(const std::string& key) {
    std::vector<std::vector<f32>> rows;
    std::istringstream in(reference().at(key));
    for (std::string line; std::getline(in, line);) {
        std::istringstream numbers(line);
        std::vector<f32> row;
        for (f32 v; numbers >> v;)
            row.push_back(v);
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

Vector3 library_vector(const btVector3& v) {
    return Vector3(v.x(), v.y(), v.z());
}

// A rotation given row by row, at a place.
Matrix4 rotated(const f32 r[9], const Vector3& at) {
    return Matrix4(r[0], r[1], r[2], at.x, r[3], r[4], r[5], at.y, r[6], r[7], r[8], at.z, 0, 0, 0, 1);
}

class CharacterPhysicsTest : public kind_test::KindHarness {
protected:
    void SetUp() override {
        KindHarness::SetUp();
        Character::actor_class().prototypes().clear();
        // The groups "static", "player" and "world" (values 1, 2 and 4).
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"static\" } "
                                        "group { name = \"player\" } group { name = \"world\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        // The ground y = 0 over x and z in [-20, 20] and the wall x = 3 over z in [-20, 20], y in [0, 3].
        decal_test::LevelObj obj;
        obj.quad({-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20});
        obj.quad({3, 0, -20}, {3, 3, -20}, {3, 3, 20}, {3, 0, 20});
        std::vector<u8> payload;
        std::string error;
        ASSERT_TRUE(tp25::clipmesh2_payload("ClipMesh2 { mesh = \"level.obj\" material { name = \"ground\" } }",
                                            obj.text.str(), payload, error))
            << error;
        tp25::Package package;
        package.add("ClipMesh2", "phys-level", 1, payload);
        ASSERT_TRUE(load_package("phys-level", package));
        ASSERT_TRUE(PhysWorld::Instance()->assign_clipmesh("phys-level", "world", 20));

        // The actions, from files of the temporary folder.
        mkdir((root + "/config").c_str(), 0755);
        ASSERT_EQ(mkdir((root + "/config/action").c_str(), 0755), 0);
        content = new ArchiveFS();
        content->bind("", root.c_str(), ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, content);
        load_program_package("hero.tp25");
        ASSERT_TRUE(
            action("p_idle", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/idle\" } }"));
        ASSERT_TRUE(action("p_walk", "is_continuous = yes is_locomotion = yes "
                                     "motion { type = Animation node { rc_name = \"hero/walk\" } }"));
        ASSERT_TRUE(action("p_drive",
                           "is_continuous = yes motion { type = Animation node { rc_name = \"hero/walk\" } } "
                           "physics { forward_force = 120 backward_force = 60 left_force = 30 "
                           "right_force = 45 up_force = 15 down_force = 9 }"));
        for (const char* description : {Ball, Floater, Kinematic, Walker, Snapper})
            ASSERT_TRUE(describe(description));
        log.clear();
    }
    void TearDown() override {
        Actor::kill_all();
        step();
        PhysWorld::Instance()->release_clipmesh();
        delete FileSystem::set_slot(3, previous);
        KindHarness::TearDown();
    }

    bool action(const std::string& name, const std::string& body) {
        const std::string path = "config/action/" + name + ".tc";
        file(path, "cfg_CharacterAction {\n    name = \"" + name + "\"\n    " + body + "\n}\n");
        return game3d::CharacterActions::load_file(path.c_str());
    }
    Character* make(const char* subclass, const Vector3& at) {
        Actor* actor = spawn("Character", subclass, moved_to(at), Actor::NoBehaviour);
        EXPECT_NE(actor, nullptr) << subclass;
        return actor && actor->class_id() == Character::ClassName.hash() ? static_cast<Character*>(actor) : nullptr;
    }
    static RigidBody* body(const Character* c) { return c->physical_representation()->part_rigid_body(0); }
    static bool grounded(const Character* c) { return c->ground_state() & Character::groundGrounded; }
    // The ground phantom's contacts with the clip mesh, as the last contact pass found them.
    static PhantomPoints clip_points(const Character* c) { return c->ground_phantom()->contact_point_with(20, -1); }
    static PhantomPoints clip_normals(const Character* c) { return c->ground_phantom()->contact_normal_with(20, -1); }

    ArchiveFS* content = nullptr;
    FileSystem* previous = nullptr;
};

// ---- the ground and the walls ----

TEST_F(CharacterPhysicsTest, AKinematicPartZeroHasNoPhantomAndAlwaysTakesTheAirborneGravity) {
    Character* c = make("kin", Vector3(0, 0, 0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ground_phantom(), nullptr);
    for (int n = 0; n < 5; ++n) {
        step();
        EXPECT_FALSE(grounded(c)) << "standing on the ground, frame " << n;
        EXPECT_EQ(body(c)->force_vector(), Vector3(0, -7, 0)) << n;
    }
}

TEST_F(CharacterPhysicsTest, ARisingUndrivenCharacterIsAirborneAndADrivenOneStaysGrounded) {
    Character* still = make("ball", Vector3(-5, 0, 0));
    Character* driven = make("ball", Vector3(-8, 0, 0));
    ASSERT_TRUE(still && driven);
    step(30);
    ASSERT_TRUE(grounded(still));
    ASSERT_TRUE(grounded(driven));
    EXPECT_EQ(body(still)->force_vector(), Vector3(0, 0, 0)) << "the grounded gravity";
    driven->set_waypoint(-8, 0, 15, 0.1f);
    for (Character* c : {still, driven})
        c->physical_representation()->set_linear_velocity(Vector3(0, 2, 0));
    step();
    step();
    ASSERT_GT(clip_points(still).count, 0u) << "still touching the ground";
    EXPECT_FALSE(grounded(still));
    EXPECT_EQ(body(still)->force_vector(), Vector3(0, -20, 0)) << "the airborne gravity";
    EXPECT_TRUE(grounded(driven));
    EXPECT_GT(driven->linear_velocity().y, 0.0001f);
}

TEST_F(CharacterPhysicsTest, AWallContactOverSeveralStepsKeepsTheFirstStepsNormalAndPoint) {
    // Floating beside the wall: its phantom (radius 0.54) reaches the wall, the body (0.5) does not.
    Character* c = make("floater", Vector3(2.48f, 1, 0));
    ASSERT_NE(c, nullptr);
    c->set_enabled(false); // no step consumes the bits
    step();
    EXPECT_FALSE(c->ground_state() & Character::groundWallHit) << "the phantom joins the pass after this frame";
    c->physical_representation()->set_linear_velocity(Vector3(0.5f, 0, 0));
    step();
    ASSERT_TRUE(c->ground_state() & Character::groundWallHit);
    EXPECT_TRUE(c->ground_state() & Character::groundWall);
    EXPECT_FALSE(grounded(c)) << "the wall's points lie far above the feet";
    const PhantomPoints points = clip_points(c), normals = clip_normals(c);
    ASSERT_GT(normals.count, 0u);
    EXPECT_EQ(c->wall_normal(), normals.data[0]);
    EXPECT_EQ(c->wall_point(), points.data[0]);
    expect_near(c->wall_normal(), Vector3(-1, 0, 0), 1e-3f, "facing the character");
    EXPECT_NEAR(c->wall_point().x, 3.0f, 0.05f);
    EXPECT_NEAR(c->velocity_before_wall().x, 0.0f, 1e-6f) << "the velocity of the frame before";
    const Vector3 first_normal = c->wall_normal(), first_point = c->wall_point();

    // Sliding along the wall: the contact moves, the stored one stays.
    c->physical_representation()->set_linear_velocity(Vector3(0.5f, 0, 2));
    for (int n = 0; n < 10; ++n) {
        step();
        EXPECT_TRUE(c->ground_state() & Character::groundWall) << n;
    }
    ASSERT_GT(clip_points(c).count, 0u);
    EXPECT_GT(clip_points(c).data[0].z, first_point.z + 0.2f) << "the contact moved";
    EXPECT_EQ(c->wall_normal(), first_normal);
    EXPECT_EQ(c->wall_point(), first_point);
}

TEST_F(CharacterPhysicsTest, SeveralContactPointsFindGroundWhenAnyLiesWithinTheLandingHeight) {
    // In the corner of the ground and the wall: one point on each, the wall's half a metre above the feet.
    Character* c = make("floater", Vector3(2.49f, 0, 0));
    ASSERT_NE(c, nullptr);
    step(3);
    const PhantomPoints points = clip_points(c);
    ASSERT_GE(points.count, 2u);
    const f32 feet = c->world_position().y;
    u32 near = 0;
    for (u32 i = 0; i < points.count; ++i)
        near += std::fabs(points.data[i].y - feet) < 0.2f ? 1u : 0u;
    EXPECT_GE(near, 1u);
    EXPECT_LT(near, points.count) << "some point lies above the landing height";
    EXPECT_TRUE(grounded(c));
    EXPECT_TRUE(c->ground_state() & Character::groundWall);
    EXPECT_EQ(body(c)->force_vector(), Vector3(0, -3, 0)) << "the grounded gravity";
}

// ---- the fall against the library ----

TEST_F(CharacterPhysicsTest, ACharacterDroppedFromTwoMetresLandsAtTheFrameATwinSphereGives) {
    Character* c = make("ball", Vector3(0, 2, 0));
    ASSERT_NE(c, nullptr);
    c->set_enabled(false); // no step consumes the landed bit

    // The twin: the same sphere, mass, damping, friction and restitution over the same two ground triangles, its
    // gravity force given before each frame. It counts as landed in the frame after one that ends with it within
    // the phantom's reach (0.54 above the ground), whether or not the library's contact is pushing a sphere that
    // sank into the ground back out.
    world_test::BulletTwinWorld twin;
    btTriangleMesh triangles;
    triangles.addTriangle(btVector3(-20, 0, -20), btVector3(-20, 0, 20), btVector3(20, 0, 20));
    triangles.addTriangle(btVector3(-20, 0, -20), btVector3(20, 0, 20), btVector3(20, 0, -20));
    btBvhTriangleMeshShape ground(&triangles, true);
    btSphereShape sphere(0.5f);
    twin.add_object(&ground, btVector3(0, 0, 0), CollisionObject::defaultStaticGroup,
                    CollisionObject::defaultStaticMask);
    btRigidBody* reference = twin.add_body(&sphere, 2.0f, btVector3(0, 2.5f, 0));
    reference->setDamping(0.1f, 0.1f);
    reference->setFriction(0.5f);
    reference->setRestitution(0.0f);
    reference->setAngularFactor(0.0f);

    int twin_landing = 0, landing = 0, landings = 0;
    bool was = false, twin_ready = false;
    for (int n = 1; n <= 120; ++n) {
        if (!twin_landing && twin_ready)
            twin_landing = n;
        step();
        reference->applyCentralForce(btVector3(0, -20, 0));
        twin.frame(16.0f);
        btTransform t;
        reference->getMotionState()->getWorldTransform(t);
        const std::string what = "frame " + std::to_string(n);
        if (grounded(c) && !was) {
            landing = n;
            ++landings;
            EXPECT_TRUE(c->ground_state() & Character::groundLanded) << what;
            EXPECT_LT(c->airborne_velocity().y, 0.01f) << "the velocity of the last airborne step";
        }
        if (!landing) {
            // Until then both fall alike, the node on the sphere's lowest point.
            expect_near(c->local_xform().translation(), library_vector(t.getOrigin()) - Vector3(0, 0.5f, 0), 1e-5f,
                        what);
            expect_near(c->linear_velocity(), library_vector(reference->getLinearVelocity()), 1e-5f, what);
            EXPECT_EQ(body(c)->force_vector(), Vector3(0, -20, 0)) << what;
        }
        twin_ready = t.getOrigin().y() <= 0.54f;
        if (!landing) {
            EXPECT_FALSE(c->ground_state() & Character::groundLanded) << what;
        }
        EXPECT_FALSE(c->ground_state() & Character::groundChanged) << "cleared at the end, " << what;
        was = grounded(c);
        if (HasFailure())
            break;
    }
    ASSERT_GT(twin_landing, 10);
    EXPECT_NEAR(landing, twin_landing, 1);
    EXPECT_EQ(landings, 1);
    EXPECT_NEAR(c->world_position().y, 0.0f, 0.05f) << "standing";
    EXPECT_EQ(body(c)->force_vector(), Vector3(0, 0, 0)) << "the grounded gravity";
}

// The program's hero body (its capsule, mass, gravity force, damping and pivot at the feet) dropped onto the ground
// from several heights, beside a twin capsule in a world of Bullet's own: each drop raises one "CharacterLanded" and
// one "ActorLanded" within a frame or two of the frame the twin first touches the ground, and the body then rests on
// the ground as the twin does (the library's push out of the ground neither lifts it off again nor delays the landing;
// "within a frame or two": the ground phantom, a little larger than the body, finds the ground a frame or two early).
TEST_F(CharacterPhysicsTest, TheHerosBodyDroppedOntoTheGroundLandsOnceInTheFrameATwinTouchesIt) {
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "lander" pivot { y = -0.9 }
        physics { part { collision { group = "player" shape { type = CapsuleY extent { x = 0.3 y = 1.2 z = 0.3 } } }
            rigid_body { mass = 70 gravity = 700 friction = 0.5 restitution = 0 angular_damping = 0.95
                         angular_factor { x = 0 y = 1 z = 0 } } } }
        char_physics { landing { event { enabled = true  tag_mask = "world" } } } })"));
    btTriangleMesh triangles;
    triangles.addTriangle(btVector3(-20, 0, -20), btVector3(-20, 0, 20), btVector3(20, 0, 20));
    triangles.addTriangle(btVector3(-20, 0, -20), btVector3(20, 0, 20), btVector3(20, 0, -20));
    btBvhTriangleMeshShape ground(&triangles, true);
    btCapsuleShape capsule(0.3f, 1.2f);
    for (const f32 height : {0.5f, 2.0f, 5.0f}) {
        const std::string what = "from " + std::to_string(height) + " m";
        Character* c = make("lander", Vector3(0, height, 0));
        ASSERT_NE(c, nullptr);
        world_test::BulletTwinWorld twin;
        twin.add_object(&ground, btVector3(0, 0, 0), CollisionObject::defaultStaticGroup,
                        CollisionObject::defaultStaticMask);
        btRigidBody* reference = twin.add_body(&capsule, 70.0f, btVector3(0, height + 0.9f, 0));
        reference->setDamping(0.1f, 0.95f);
        reference->setFriction(0.5f);
        reference->setRestitution(0.0f);
        reference->setAngularFactor(btVector3(0, 1, 0));
        listener.lines.clear();
        const u32 first = frame + 1;
        u32 touch = 0;
        for (u32 n = 0; n < 150; ++n) {
            const u32 now = frame;
            step();
            reference->applyCentralForce(btVector3(0, -700, 0));
            twin.frame(16.0f);
            for (int m = 0; m < twin.dispatcher->getNumManifolds() && !touch; ++m) {
                const btPersistentManifold* manifold = twin.dispatcher->getManifoldByIndexInternal(m);
                for (int k = 0; k < manifold->getNumContacts() && !touch; ++k)
                    if (manifold->getContactPoint(k).getDistance() <= 0.0f)
                        touch = now;
            }
        }
        ASSERT_GT(touch, first) << what;
        u32 character_landed = 0, actor_landed = 0;
        for (const std::string& line : listener.lines) {
            const u32 at = u32(std::stoul(line));
            const std::string name =
                line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1);
            if (name != "CharacterLanded" && name != "ActorLanded")
                continue;
            (name == "CharacterLanded" ? character_landed : actor_landed) += 1;
            EXPECT_LE(at, touch + 2) << what << ": " << line;
            EXPECT_GE(at + 2, touch) << what << ": " << line;
        }
        EXPECT_EQ(character_landed, 1u) << what;
        EXPECT_EQ(actor_landed, 1u) << what;
        btTransform t;
        reference->getMotionState()->getWorldTransform(t);
        // Grounded where its phantom found the ground: at most the phantom's margin above it.
        EXPECT_NEAR(c->world_position().y, t.getOrigin().y() - 0.9f, Character::PhantomMargin * 0.9f)
            << what << ": resting as the twin";
        EXPECT_TRUE(grounded(c)) << what;
        Actor::kill(c);
        step();
    }
}

// ---- the drive ----

TEST_F(CharacterPhysicsTest, TheDriveForceIsTheActionsProfileWeightedByTheParametersAlongTheSlots) {
    Character* c = make("walker", Vector3(0, 5, 0));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->set_primary_action("drive"));
    RigidBody* b = body(c);
    const std::vector<std::vector<f32>> cases = ref_rows("drive");
    ASSERT_EQ(cases.size(), 8u);
    for (size_t k = 0; k < cases.size(); ++k) {
        const std::vector<f32>& row = cases[k];
        ASSERT_EQ(row.size(), 42u);
        b->set_matrix(rotated(&row[0], Vector3(0, 5.5f, 0)));
        for (u32 i = 0; i < 6; ++i)
            c->set_action_param(i, row[9 + i]);
        for (u32 s = 0; s < 6; ++s) {
            const f32* slot = &row[15 + 4 * s];
            if (slot[0] != 0.0f)
                c->apply_force(s, slot[1], slot[2], slot[3]);
            else
                c->clear_force(s);
        }
        b->body()->clearForces();
        c->pre_step(0, b);
        const Vector3 expected(row[39], row[40], row[41]);
        expect_near(library_vector(b->body()->getTotalForce()), expected, 2e-3f, "case " + std::to_string(k));
        if (expected == Vector3(0, 0, 0)) {
            EXPECT_EQ(library_vector(b->body()->getTotalForce()), Vector3(0, 0, 0)) << "case " << k;
        }
    }

    // Without an active Primary action of that type, or under auto-deactivation, nothing drives.
    c->set_action_param(0, 1.0f);
    c->clear_force(0);
    c->set_primary_action_auto_deactivation("drive", true);
    b->body()->clearForces();
    c->pre_step(0, b);
    EXPECT_EQ(library_vector(b->body()->getTotalForce()), Vector3(0, 0, 0));
}

// ---- after the step ----

TEST_F(CharacterPhysicsTest, RootMotionMovesTheBodyThroughBothFramesAndStopsIt) {
    Character* c = make("walker", Vector3(0, 5, 0));
    ASSERT_NE(c, nullptr);
    const Matrix4 frame = c->root_motion_frame();
    ASSERT_GT(frame.translation().length(), 0.2f) << "the visual's offset";
    const f32 yaw[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}; // the body's Z axis along world X
    RigidBody* b = body(c);
    b->set_matrix(rotated(yaw, Vector3(1, 5.5f, 2)));
    b->set_linear_velocity(1, 0, 0);
    c->add_root_motion(Vector3(0.1f, 0, 0.3f) - c->root_motion());
    const Vector3 d = frame.transform_vector(Vector3(0.1f, 0, 0.3f));
    const Vector3 world(d.z, d.y, -d.x);
    c->post_step(0, b, 0.016f);
    Matrix4 m;
    b->matrix(m);
    expect_near(m.translation(), Vector3(1, 5.5f, 2) + world, 1e-5f, "the frame's rotation, not its offset");
    EXPECT_EQ(b->linear_velocity(), Vector3(0, 0, 0));
    EXPECT_EQ(c->linear_velocity(), Vector3(0, 0, 0));
    EXPECT_EQ(c->root_motion(), Vector3(0, 0, 0));
    expect_near(c->local_xform().translation(), m.translation() + Vector3(0, -0.5f, 0), 1e-6f, "pivot unrotated");
    EXPECT_EQ(c->local_xform().column(2), m.column(2));
}

TEST_F(CharacterPhysicsTest, TheActionsRootMotionSwitchesPickTheComponentsOfTheClipsTravelThatMoveTheBody) {
    // "hero/walk" carries its root 1.4 m along glTF's -Z a cycle of 1 s (data/hero/make_hero.py), level; glTF's -Z
    // is the engine's +Z (tools/gltf_clip_converter.h), so half a second of it is (0, 0, 0.7) in the clip's frame.
    const struct {
        const char* name;
        const char* switches;
        Vector3 travel;
    } cases[] = {
        {"p_rm_default", "", Vector3(0, 0, 0.7f)},
        {"p_rm_none", "ani_root_motion_x = no  ani_root_motion_z = no", Vector3(0, 0, 0)},
        {"p_rm_x", "ani_root_motion_z = no", Vector3(0, 0, 0)},
        {"p_rm_all", "ani_root_motion_y = yes", Vector3(0, 0, 0.7f)},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(action(k.name, std::string("is_continuous = yes motion { type = Animation ") + k.switches +
                                       " node { rc_name = \"hero/walk\" } }"));
        Character* c = make("walker", Vector3(0, 5, 0));
        ASSERT_NE(c, nullptr);
        c->force_primary_action(k.name);
        c->add_root_motion(-c->root_motion());
        for (int n = 0; n < 30; ++n)
            c->step(1.0f / 60.0f);
        expect_near(c->root_motion(), k.travel, 2e-3f, k.name);
        Actor::kill(c);
        step();
    }
}

TEST_F(CharacterPhysicsTest, SkiddingDampsALocomotionActionsVelocityByTheReferenceSteps) {
    Character* c = make("walker", Vector3(0, 5, 0));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->set_primary_action("walk"));
    RigidBody* b = body(c);
    for (const char* key : {"skid_side", "skid_oblique"}) {
        const std::vector<std::vector<f32>> rows = ref_rows(key);
        const Vector3 start = std::string(key) == "skid_side" ? Vector3(2, 0, 0) : Vector3(3, 0, 4);
        b->set_matrix(moved_to(Vector3(0, 5.5f, 0)));
        b->set_linear_velocity(start.x, start.y, start.z);
        for (size_t n = 0; n < rows.size(); ++n) {
            c->add_root_motion(-c->root_motion());
            c->post_step(0, b, 0.01f);
            const Vector3 expected(rows[n][0], rows[n][1], rows[n][2]);
            expect_near(b->linear_velocity(), expected, 1e-5f, std::string(key) + " step " + std::to_string(n));
            expect_near(c->linear_velocity(), expected, 1e-5f, key);
        }
    }
    EXPECT_NEAR(ref_rows("skid_side")[0][0] / 2.0f, 0.99309f, 1e-5f);

    // An action that is no locomotion leaves the velocity.
    ASSERT_TRUE(c->set_primary_action("drive"));
    b->set_linear_velocity(2, 0, 0);
    c->post_step(0, b, 0.01f);
    EXPECT_EQ(b->linear_velocity(), Vector3(2, 0, 0));
}

TEST_F(CharacterPhysicsTest, WithKOneTheVelocityTurnsForwardAboveTheThresholdAlongSlotZeroTheWaypointOrTheNode) {
    Character* c = make("snapper", Vector3(0, 5, 0));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->set_primary_action("walk"));
    RigidBody* b = body(c);
    const auto skid = [&](const Vector3& v) {
        b->set_linear_velocity(v.x, v.y, v.z);
        c->add_root_motion(-c->root_motion());
        c->post_step(0, b, 0.01f);
        return b->linear_velocity();
    };
    EXPECT_EQ(skid(Vector3(0.3f, 0, 0)), Vector3(0.3f, 0, 0)) << "below the threshold";
    expect_near(skid(Vector3(2, 0, 0)), Vector3(0, 0, 2), 1e-6f, "the default forward");
    c->apply_force(0, 3, 0, 4);
    expect_near(skid(Vector3(0, 0, 5)), Vector3(3, 0, 4), 1e-5f, "slot 0's direction");

    // A zero slot 0: towards the waypoint, else along the node's forward axis.
    c->apply_force(0, 0, 0, 0);
    const Vector3 feet = Vector3(0, 5, 0);
    c->set_waypoint(feet.x - 3, feet.y, feet.z + 4, 0.1f);
    expect_near(skid(Vector3(2, 0, 0)), Vector3(-1.2f, 0, 1.6f), 1e-5f, "the waypoint's direction");
    c->clear_waypoints();
    const f32 yaw[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    b->set_matrix(rotated(yaw, Vector3(0, 5.5f, 0)));
    expect_near(skid(Vector3(0, 0, 2)), Vector3(2, 0, 0), 1e-5f, "the node's Z axis");
}

// ---- placement ----

TEST_F(CharacterPhysicsTest, PlacingLeavesTheGroundAndOneStepReadsThePlaceBack) {
    Character* c = make("floater", Vector3(-5, 0, 0));
    ASSERT_NE(c, nullptr);
    step(3);
    ASSERT_TRUE(grounded(c));
    EXPECT_EQ(body(c)->force_vector(), Vector3(0, -3, 0));
    c->set_position(1, 2, -3);
    EXPECT_FALSE(grounded(c));
    EXPECT_EQ(body(c)->force_vector(), Vector3(0, 0, 0)) << "the airborne gravity";
    step();
    expect_near(c->local_xform().translation(), Vector3(1, 2, -3), 1e-5f, "place_at");
    EXPECT_FALSE(grounded(c));

    // Back onto the ground, then away with a turn.
    c->set_position(-5, 0, 0);
    step(2);
    ASSERT_TRUE(grounded(c));
    const f32 yaw[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    const Matrix4 placed = rotated(yaw, Vector3(-2, 4, 1));
    c->set_world_matrix(placed, true);
    EXPECT_FALSE(grounded(c));
    Matrix4 m;
    body(c)->matrix(m);
    expect_near(m.translation(), Vector3(-2, 4.5f, 1), 1e-6f, "the body a pivot above");
    step();
    for (u32 r = 0; r < 4; ++r)
        for (u32 k = 0; k < 4; ++k)
            EXPECT_NEAR(c->local_xform()(r, k), placed(r, k), 1e-5f) << r << " " << k;
}

// ---- a hinge link ----

TEST_F(CharacterPhysicsTest, AHingeLinkedCharacterKeepsItsLastGravity) {
    Character* linked = make("floater", Vector3(-5, 0, 0));
    Character* other = make("floater", Vector3(-5, 0, 2));
    Character* free = make("floater", Vector3(-9, 0, 0));
    ASSERT_TRUE(linked && other && free);
    step(3);
    ASSERT_TRUE(PhysicalRepresentation::LinkHinge(
        linked->physical_representation(), other->physical_representation(),
        PhysicalRepresentation::Hinge{Vector3(-5, 0.5f, 1), Vector3(1, 0, 0), -0.5f, 0.5f}));
    for (Character* c : {linked, free})
        c->physical_representation()->set_part_force(0, Vector3(0, -42, 0));
    step(3);
    EXPECT_EQ(body(linked)->force_vector(), Vector3(0, -42, 0));
    EXPECT_EQ(body(free)->force_vector(), Vector3(0, -3, 0));
    PhysicalRepresentation::UnLink(linked->physical_representation());
    step();
    EXPECT_EQ(body(linked)->force_vector(), Vector3(0, -3, 0));
}

// ---- the contact hook ----

TEST_F(CharacterPhysicsTest, AProbeEnteringTheGroundPhantomRaisesOneCharacterTouchedActor) {
    game3d::EventRegistry::world().register_event("CharacterTouchedActor");
    Character* c = make("floater", Vector3(0, 0, 0));
    ASSERT_NE(c, nullptr);
    step(3);
    // A probe's box in the group "world" just above the body (its top at 1.0), inside the phantom's reach (1.04).
    world_test::ProbeActor probe;
    PhysicalRepresentation rep;
    PhysicalRepresentation::Descriptor d;
    d.set_defaults();
    const auto tree = test::parse("physics { part { collision { group = \"world\" mask = \"player\" "
                                  "shape { type = \"Box\" extent { x = 0.2 y = 0.2 z = 0.2 } } } "
                                  "rigid_body { is_used = no } } }");
    ASSERT_TRUE(PhysicalRepresentation::Descriptor::attribute_table().load(tree->get_node("/physics"), &d));
    ASSERT_TRUE(rep.build(d, Actor::CollisionUserType, static_cast<Actor*>(&probe)));
    rep.set_part_position(0, 0, 1.22f, 0);
    listener.lines.clear();
    Actor* touched = nullptr;
    listener.then = [&](const game3d::Event& e) { touched = e.get_actor(StringUtil::hash("actor")); };
    step(5);
    EXPECT_EQ(listener.lines,
              Lines{std::to_string(frame - 4) + " CharacterTouchedActor character=<actor> actor=<actor>"});
    EXPECT_EQ(touched, static_cast<Actor*>(&probe));
    listener.then = nullptr;
    rep.clear();
}

} // namespace character_physics_test
