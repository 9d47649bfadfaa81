// The character controller on the world harness with the demo hero's skeleton: the dead zone, the instance list and
// the global lock (natively and from Lua), activation with its devices, world slot and probe capsule; picking under
// the cursor against body probes and a small clip mesh (floor, a plain wall, a shoot-through wall); the candidates
// within reach; the aim searches and the trackers' look point; and 200 random scenes each of the aim searches and of
// the slide-point choice against charctl_ref.py, a Python model of the rules.
#include "Game/Control/kt_CharPlayerController.h"

#include "Core/da/da_TagSet.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_MemStream.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_Mouse.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Kinds/g_CharacterAction.h"
#include "Engine/Game3D/Rep/g_PhysLink.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Core/app/ValueAnimation.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "ConfigTestSupport.h"
#include "ControllerWorld.h"
#include "Engine/Game3D/BulletTwinSupport.h"
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include "Engine/Game3D/ProbeClass.h"
#include "Engine/Physics20/phys_Units.h"
#include "ReferenceScript.h"
#include "tools/clipmesh2_writer.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace char_controller_test {

using game3d::Actor;
using game3d::Character;
using ktw1::CharPlayerController;
using ktw1::ControllerQueries;

constexpr const char* Hero = R"(actor { class = "Character" subclass = "t_ctl"
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } } })";

// A floor (tag "ground") from z = -10 to 30, a plain wall and a shoot-through wall across the view at z = 3 (x below
// and above 0), and a slanted plain wall from (10, 8) to (16, 5) in x and z.
constexpr const char* LevelDescription = R"(ClipMesh2 { mesh = "level.obj"
    tag { name = "ground" mask = "0x1" } tag { name = "ShootTru" mask = "0x2" }
    material { name = "floor" tags = "0x1" } material { name = "wall" tags = "0x0" }
    material { name = "glass" tags = "0x2" } })";
constexpr const char* LevelObj =
    "v -20 0 -10\nv 20 0 -10\nv 20 0 30\nv -20 0 30\n"
    "v -6 0 3\nv 0 0 3\nv 0 5 3\nv -6 5 3\n"
    "v 0 0 3\nv 6 0 3\nv 6 5 3\nv 0 5 3\n"
    "v 10 0 8\nv 16 0 5\nv 16 5 5\nv 10 5 8\n"
    "usemtl floor\nf 1 4 3 2\nusemtl wall\nf 5 6 7 8\nusemtl glass\nf 9 10 11 12\nusemtl wall\nf 13 14 15 16\n";

void expect_near(const Vector3& a, const Vector3& b, f32 tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

class CharControllerTest : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        controller_world::configure();
        Actor::register_class(&bodies);
        Actor::register_class(&boxes);
        boxes.half_extent = Vector3(0.25f, 0.25f, 0.25f);
        load_program_package("hero.tp25");
        ASSERT_TRUE(describe(Hero));
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 1.5f, -5));
        log.clear();
    }
    void TearDown() override {
        CharPlayerController::lock_controls_all(false);
        Actor::kill_all();
        step();
        if (PhysWorld::Instance()->clipmesh())
            PhysWorld::Instance()->release_clipmesh();
        if (level_loaded)
            ResourceCache::Instance()->unload_package("ctl-level");
        Actor::unregister_class(&boxes);
        Actor::unregister_class(&bodies);
        WorldHarness::TearDown();
    }

    bool describe(const std::string& text) {
        const std::unique_ptr<DataTree> tree = test::parse(text);
        return Actor::add_prototype(tree->get_node("/actor"));
    }
    Actor* spawn(const char* cls, const char* subclass, const Matrix4& world, const char* behaviour) {
        Actor::CreateDesc desc = Actor::CreateDesc::make(cls, subclass, world, nullptr);
        desc.behaviour = behaviour;
        return Actor::create(&desc);
    }
    Character* hero(const Vector3& at = Vector3(2, 0, 0)) {
        Matrix4 world;
        world.set_column(3, at);
        Actor* actor = spawn("Character", "t_ctl", world, Actor::NoBehaviour);
        return actor && actor->class_id() == Character::ClassName.hash() ? static_cast<Character*>(actor) : nullptr;
    }
    // A body probe in the collision group, with the actor tags.
    Actor* body(const Vector3& at, const char* group, const char* tags) {
        Actor* a = Actor::spawn_at("BodyProbe", "plain", at.x, at.y, at.z, nullptr);
        EXPECT_NE(a, nullptr);
        if (!a)
            return nullptr;
        CollisionObject* object = static_cast<world_test::BodyProbe*>(a)->rep.part_object(0);
        object->set_collision_groups(group, "*");
        // A rigid body in the world takes the stored filter again.
        object->set_collision_active(true);
        a->set_tag(Actor::tag_mask(tags));
        return a;
    }
    // A box probe of half extent 0.25 with the tags.
    Actor* box(const Vector3& at, const char* tags) {
        Actor* a = Actor::spawn_at("Probe", "plain", at.x, at.y, at.z, nullptr);
        EXPECT_NE(a, nullptr);
        if (a)
            a->set_tag(Actor::tag_mask(tags));
        return a;
    }
    void load_level() {
        std::vector<u8> payload;
        std::string error;
        ASSERT_TRUE(tp25::clipmesh2_payload(LevelDescription, LevelObj, payload, error)) << error;
        tp25::Package package;
        package.add("ClipMesh2", "ctl-level", 1, payload);
        ASSERT_TRUE(tp25::write(package, level_bytes, error)) << error;
        InMemStream stream(level_bytes.data(), u32(level_bytes.size()));
        ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "ctl-level"));
        level_loaded = true;
        ASSERT_TRUE(PhysWorld::Instance()->assign_clipmesh("ctl-level", "world", 20));
    }
    // Attached to the hero and the camera, active; the cursor over the world point.
    void start(CharPlayerController& c, Character* h) {
        c.attach(h, &camera);
        c.set_active(true);
        step();
    }
    void aim_cursor_at(CharPlayerController& c, const Vector3& p) {
        Vector2 pixel;
        camera.world_to_screen(p.x, p.y, p.z, pixel);
        c.set_cursor(pixel.x, pixel.y);
    }

    world_test::BodyProbeClass bodies;
    world_test::ProbeClass boxes;
    cam::Camera camera;
    std::vector<u8> level_bytes;
    bool level_loaded = false;
};

// ---- the object ----

TEST_F(CharControllerTest, DeadZoneIsClampedWithinAThousandth) {
    CharPlayerController c;
    EXPECT_FLOAT_EQ(c.gamepad_dead_zone(), 0.3f);
    const struct {
        f32 in, out;
    } cases[] = {{0.0f, 0.01f}, {1.0f, 0.99f}, {0.5f, 0.5f}, {0.0095f, 0.0095f}, {0.9905f, 0.9905f}, {-3.0f, 0.01f}};
    for (const auto& k : cases) {
        c.set_gamepad_dead_zone(k.in);
        EXPECT_FLOAT_EQ(c.gamepad_dead_zone(), k.out) << k.in;
    }
    c.set_mouse_sensitivity(0.25f);
    EXPECT_FLOAT_EQ(c.config().mouse.sensitivity, 0.25f);
    c.set_mouse_sensitivity(std::nanf(""));
    EXPECT_FLOAT_EQ(c.config().mouse.sensitivity, 0.25f) << "a value that is no number is refused";
}

TEST_F(CharControllerTest, TheGlobalLockOutlivesTheInstancesAndTheListKeepsItsOrder) {
    EXPECT_EQ(CharPlayerController::instance_count(), 0u);
    CharPlayerController::lock_controls_all(true);
    EXPECT_TRUE(CharPlayerController::controls_locked());
    auto first = std::make_unique<CharPlayerController>();
    CharPlayerController second;
    EXPECT_TRUE(CharPlayerController::controls_locked()) << "a controller made later sees the flag";
    ASSERT_EQ(CharPlayerController::instance_count(), 2u);
    EXPECT_EQ(CharPlayerController::instance(0), first.get());
    first.reset();
    ASSERT_EQ(CharPlayerController::instance_count(), 1u);
    EXPECT_EQ(CharPlayerController::instance(0), &second);
    EXPECT_EQ(CharPlayerController::instance(1), nullptr);
}

TEST_F(CharControllerTest, LuaLocksEveryControllerAndAnArgumentThatIsNoBooleanIsReported) {
    Character* h1 = hero(Vector3(2, 0, 0));
    Character* h2 = hero(Vector3(-2, 0, 0));
    ASSERT_TRUE(h1 && h2);
    CharPlayerController c1, c2;
    c1.attach(h1, &camera);
    c2.attach(h2, &camera);
    h1->add_waypoint(5, 0, 5, 0.5f);
    h2->add_waypoint(5, 0, 5, 0.5f);
    EXPECT_EQ(lua("CharPlayerController.LockControls(true)"), "nil");
    EXPECT_TRUE(CharPlayerController::controls_locked());
    EXPECT_EQ(h1->waypoint_control().waypoints.count(), 0u) << "locking clears the heroes' waypoints";
    EXPECT_EQ(h2->waypoint_control().waypoints.count(), 0u);

    lua("CharPlayerController.LockControls(false)");
    EXPECT_FALSE(CharPlayerController::controls_locked());
    log.clear();
    lua("CharPlayerController.LockControls()");
    EXPECT_FALSE(CharPlayerController::controls_locked()) << "no argument does nothing";
    EXPECT_FALSE(log.lines().empty()) << "and is reported";
    log.clear();
    lua("CharPlayerController.LockControls(1)");
    EXPECT_TRUE(CharPlayerController::controls_locked()) << "a number counts by its truth";
    EXPECT_EQ(lines("error", "ScriptStack").size(), 1u);
}

TEST_F(CharControllerTest, ActivationTakesDevicesSlotAndOneProbeCapsuleAndDeactivationGivesThemBack) {
    Character* h = hero();
    ASSERT_NE(h, nullptr);
    InputSystem* input = InputSystem::Instance();
    Mouse* mouse = input->mouse(0);
    Keyboard* keyboard = input->keyboard();
    ASSERT_TRUE(mouse && keyboard);
    Gamepad* pad = input->gamepad(0);
    const u32 mice = mouse->listeners().count();
    const u32 keys = keyboard->listeners().count();
    const u32 pads = pad ? pad->listeners().count() : 0;
    u32 slots_before = 0;
    for (u32 i = 0; i < game3d::World::MaxListeners; ++i)
        slots_before += game3d::World::Instance()->listener(i) ? 1 : 0;

    CharPlayerController c;
    c.attach(h, &camera);
    EXPECT_EQ(c.device_index(), -1);
    c.set_active(true);
    const CollisionShape* shape = c.probe_shape();
    c.set_active(true);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(c.probe_shape(), shape) << "a second activation makes no second capsule";
    EXPECT_EQ(c.device_index(), 0);
    EXPECT_EQ(mouse->listeners().count(), mice + 1);
    EXPECT_EQ(keyboard->listeners().count(), keys + 1);
    if (pad) {
        EXPECT_EQ(pad->listeners().count(), pads + 1);
    }
    u32 slots = 0;
    for (u32 i = 0; i < game3d::World::MaxListeners; ++i)
        slots += game3d::World::Instance()->listener(i) == &c ? 1 : 0;
    EXPECT_EQ(slots, 1u);

    AABB bounds;
    h->aabb(bounds);
    const Vector3 e = bounds.extent();
    const f32 r = std::fmax(e.x, e.z);
    EXPECT_EQ(shape->kind(), u32(CollisionShape::typeCapsuleY));
    EXPECT_FLOAT_EQ(shape->a(), r);
    EXPECT_FLOAT_EQ(shape->b(), 1.2f * e.y - 2.0f * r);
    EXPECT_FLOAT_EQ(c.probe_height(), 1.4f * e.y);
    EXPECT_EQ(c.probe_object()->group(), i32(TagSet::mask_from_names("CollisionGroup", "player")));
    EXPECT_EQ(c.hit_groups(), TagSet::mask_from_names("CollisionGroup", "enemy,destructible,trash"));
    Vector2 centre = c.cursor_position();
    EXPECT_FLOAT_EQ(centre.x, 160.0f);
    EXPECT_FLOAT_EQ(centre.y, 100.0f);
    EXPECT_EQ(c.tracker_count(), c.config().tracker.count()) << "one tracker slot per configured tracker";

    c.set_active(false);
    EXPECT_EQ(c.probe_shape(), nullptr);
    EXPECT_EQ(c.probe_object(), nullptr);
    EXPECT_EQ(c.device_index(), -1);
    EXPECT_EQ(mouse->listeners().count(), mice);
    EXPECT_EQ(keyboard->listeners().count(), keys);
    if (pad) {
        EXPECT_EQ(pad->listeners().count(), pads);
    }
    u32 slots_after = 0;
    for (u32 i = 0; i < game3d::World::MaxListeners; ++i)
        slots_after += game3d::World::Instance()->listener(i) ? 1 : 0;
    EXPECT_EQ(slots_after, slots_before);
}

TEST_F(CharControllerTest, ShootingAtNoLiveActorChangesNothingAndShootingAtOneTargetsItAndQueriesAnswerWithoutAHero) {
    CharPlayerController c;
    EXPECT_FLOAT_EQ(c.target_distance(), ControllerQueries::NoTargetDistance);
    Character* h = hero();
    ASSERT_NE(h, nullptr);
    c.attach(h, &camera);
    const Vector3 aim = c.aim_point();
    expect_near(aim, Vector3(0, 1.5f, 95), 1e-4f, "the aim point starts 100 ahead of the camera");
    c.shoot_to(987654);
    EXPECT_EQ(c.target_uid(), 0u);
    expect_near(c.aim_point(), aim, 0.0f, "no live actor");
    Actor* enemy = body(Vector3(2, 0, 5), "enemy", "Enemy");
    ASSERT_NE(enemy, nullptr);
    step();
    c.shoot_to(enemy->uid());
    EXPECT_EQ(c.target_uid(), enemy->uid());
    EXPECT_EQ(c.target_kind(), ControllerQueries::targetActor) << "the shot's target is an actor";
    expect_near(c.aim_point(), enemy->world_position() + Vector3(0, 0.3f, 0), 1e-5f, "aimed above the actor");
    // The press it runs takes the actor as its target: the hero looks at it and a ranged shot locks on.
    EXPECT_TRUE(c.looking_at());
    EXPECT_TRUE(c.ranged_locked());
}

// ---- picking ----

TEST_F(CharControllerTest, TheSkyWithoutClipMeshIsGroundKindAThousandMetresOutAtEyeHeight) {
    Character* h = hero();
    ASSERT_NE(h, nullptr);
    CharPlayerController c;
    start(c, h);
    c.pick_under_cursor();
    EXPECT_EQ(c.target_kind(), ControllerQueries::targetGround);
    EXPECT_EQ(c.target_uid(), 0u);
    EXPECT_FLOAT_EQ(c.aim_point().y, 1.5f);
    EXPECT_NEAR(std::hypot(c.aim_point().x, c.aim_point().z + 5.0f), 1000.0f, 0.01f);
    expect_near(c.pick_normal(), Vector3(0, 1, 0), 0.0f, "no ground");
}

TEST_F(CharControllerTest, AWallHidesAnEnemyFromTheHeroUnlessShotsGoThroughIt) {
    load_level();
    Character* h = hero(Vector3(0, 0, -2));
    ASSERT_NE(h, nullptr);
    // Behind the plain wall (x < 0) and behind the glass (x > 0), both in the hero's line past the wall.
    Actor* hidden = body(Vector3(-2, 1, 6), "enemy", "Enemy");
    Actor* seen = body(Vector3(2, 1, 6), "enemy", "Enemy");
    ASSERT_TRUE(hidden && seen);
    camera.set_axes(Vector3(0, -0.3f, 1).safe_normalized(), Vector3(0, 1, 0.3f).safe_normalized(), Vector3(1, 0, 0),
                    Vector3(0, 4, -6));
    CharPlayerController c;
    start(c, h);

    aim_cursor_at(c, seen->world_position());
    c.pick_under_cursor();
    EXPECT_EQ(c.target_kind(), ControllerQueries::targetActor);
    EXPECT_EQ(c.target_uid(), seen->uid());
    EXPECT_TRUE(c.target_is_enemy());

    aim_cursor_at(c, hidden->world_position());
    c.pick_under_cursor();
    EXPECT_EQ(c.target_uid(), 0u) << "a plain wall nearer than the actor hides it";
    EXPECT_EQ(c.target_kind(), ControllerQueries::targetGround);
    EXPECT_FALSE(c.target_is_enemy());
    EXPECT_NEAR(c.aim_point().y, 0.0f, 1e-4f) << "the aim falls on the floor behind";
    expect_near(c.pick_normal(), Vector3(0, 1, 0), 1e-5f, "the floor's normal");
}

TEST_F(CharControllerTest, GrabbablesAndInteractivesHaveKindsOfTheirOwnAndAStandPoint) {
    load_level();
    Character* h = hero(Vector3(0, 0, -2));
    ASSERT_NE(h, nullptr);
    Actor* crate = body(Vector3(-1, 0.5f, 1), "grabbable", "Grabbable");
    Actor* lever = body(Vector3(1, 0.5f, 1), "interactive", "Interactive");
    ASSERT_TRUE(crate && lever);
    game3d::SharedData::actors().set_number_var(lever->uid(), "interaction_distance", 1.5f);
    camera.set_axes(Vector3(0, -0.3f, 1).safe_normalized(), Vector3(0, 1, 0.3f).safe_normalized(), Vector3(1, 0, 0),
                    Vector3(0, 4, -6));
    CharPlayerController c;
    start(c, h);

    aim_cursor_at(c, crate->world_position());
    c.pick_under_cursor();
    EXPECT_EQ(c.target_kind(), ControllerQueries::targetGrabbable);
    EXPECT_EQ(c.target_uid(), crate->uid());

    aim_cursor_at(c, lever->world_position());
    c.pick_under_cursor();
    EXPECT_EQ(c.target_kind(), ControllerQueries::targetInteractive);
    EXPECT_EQ(c.cursor_interactive_uid(), lever->uid());
    EXPECT_FLOAT_EQ(c.approach_distance(), 1.5f);
    // The stand point: back from the lever towards the hero by both radii, on the floor.
    const Vector3 from = h->world_position();
    const Vector3 to = lever->world_position();
    Vector3 dir(to.x - from.x, 0, to.z - from.z);
    dir = dir.safe_normalized();
    AABB a, b;
    lever->aabb(a);
    h->aabb(b);
    const f32 radii = std::fmax(a.extent().x, a.extent().z) + std::fmax(b.extent().x, b.extent().z);
    EXPECT_NEAR(c.approach_point().x, to.x - dir.x * radii, 1e-4f);
    EXPECT_NEAR(c.approach_point().z, to.z - dir.z * radii, 1e-4f);
    EXPECT_NEAR(c.approach_point().y, 0.0f, 1e-3f);
}

TEST_F(CharControllerTest, TheNearestInteractiveThatIsNotPassiveIsTheCandidate) {
    Character* h = hero(Vector3(0, 0, 0));
    ASSERT_NE(h, nullptr);
    Actor* passive = box(Vector3(1, 0, 0), "Interactive,Passive");
    Actor* active = box(Vector3(3, 0, 0), "Interactive");
    Actor* grabbable = box(Vector3(0, 0, 2), "Grabbable");
    ASSERT_TRUE(passive && active && grabbable);
    CharPlayerController c;
    start(c, h);
    c.scan_candidates();
    EXPECT_EQ(c.near_interactive_uid(), active->uid());
    EXPECT_EQ(c.near_grabbable_uid(), grabbable->uid());
    EXPECT_EQ(c.interactive_in_reach(), 0u) << "3 m away is out of reach";
    Actor::kill_all();
}

// ---- aiming ----

TEST_F(CharControllerTest, TheKeysFindTheCrateWithinItsConeWhileTheEnemyIsOutOfRange) {
    Character* h = hero(Vector3(0, 0, 0));
    ASSERT_NE(h, nullptr);
    CharPlayerController c;
    start(c, h);
    box(Vector3(0, 0, 16), "Enemy");
    // A crate 5 m ahead, 20 degrees off the aim (inside the destructibles' 25) and one 30 degrees off.
    const f32 a20 = 20.0f * 0.017453289f;
    const f32 a30 = 30.0f * 0.017453289f;
    Actor* crate = box(Vector3(5 * std::sin(a20), 0, 5 * std::cos(a20)), "Destructible");
    step();
    Vector3 out;
    // Camera forward +z, right +x: aim y = -1 is "forward".
    ASSERT_TRUE(c.find_aim_target_keys(Vector3(0, 0, 0), 0.0f, -1.0f, out));
    expect_near(out, crate->world_position(), 1e-5f, "the crate's box centre");
    Actor::kill(crate);
    box(Vector3(5 * std::sin(a30), 0, 5 * std::cos(a30)), "Destructible");
    box(Vector3(5 * std::sin(a20), 0, 5 * std::cos(a20)), "Trash");
    step();
    EXPECT_FALSE(c.find_aim_target_keys(Vector3(0, 0, 0), 0.0f, -1.0f, out))
        << "outside 25 degrees for a crate, outside 15 for trash, and the enemy beyond 15 m";
}

TEST_F(CharControllerTest, TheStickPrefersAnyEnemyInItsConeAndSkipsIgnoredTargets) {
    Character* h = hero(Vector3(0, 0, 0));
    ASSERT_NE(h, nullptr);
    CharPlayerController c;
    start(c, h);
    Actor* crate = box(Vector3(0, 0, 2), "Destructible");
    Actor* enemy = box(Vector3(1, 0, 6), "Enemy");
    Actor* ignored = box(Vector3(0, 0, 4), "Enemy");
    ASSERT_TRUE(crate && enemy && ignored);
    game3d::SharedData::actors().set_boolean_var(ignored->uid(), "ignored_target", true);
    step();
    c.find_aim_target_stick(Vector3(0, 0, 1));
    expect_near(c.lock_point(), enemy->world_position(), 1e-5f, "the enemy over the nearer crate and the ignored one");
    c.find_aim_target_stick(Vector3(-1, 0, 0));
    expect_near(c.lock_point(), Vector3(-10, 0, 0), 1e-5f, "nothing that way: 10 m along the aim");
}

TEST_F(CharControllerTest, TrackersLookAtTheEnemyOverATreasureAndFollowTheAimForObjects) {
    Character* h = hero(Vector3(0, 0, 0));
    ASSERT_NE(h, nullptr);
    CharPlayerController c;
    start(c, h);
    const Vector3 forward = h->world_xform().column(2);
    c.update_trackers();
    expect_near(c.look_point(), h->world_position() + forward * 20.0f, 1e-4f, "straight ahead without anything");

    Actor* treasure = box(forward * 4.0f + Vector3(0.5f, 0, 0), "Treasure");
    step();
    c.update_trackers();
    expect_near(c.look_point(), treasure->world_position(), 1e-5f, "a treasure in view");
    Actor* enemy = box(forward * 8.0f, "Enemy");
    box(forward * -3.0f, "Enemy");
    step();
    c.update_trackers();
    expect_near(c.look_point(), enemy->world_position(), 1e-5f, "the enemy in front wins over the treasure");

    Actor* crate = body(forward * 3.0f + Vector3(-1, 0.5f, 0), "grabbable", "Grabbable");
    ASSERT_NE(crate, nullptr);
    step();
    aim_cursor_at(c, crate->world_position());
    c.pick_under_cursor();
    ASSERT_EQ(c.target_kind(), ControllerQueries::targetGrabbable);
    c.update_trackers();
    expect_near(c.look_point(), c.aim_point(), 0.0f, "kinds 3 to 5 follow the aim point");
}

// ---- the way ahead ----

TEST_F(CharControllerTest, ProbingTheWayAgainstASlantedWallGivesTheLibrarysSweepNormal) {
    load_level();
    Character* h = hero(Vector3(13, 0, 0));
    ASSERT_NE(h, nullptr);
    CharPlayerController c;
    start(c, h);
    ASSERT_NE(c.probe_shape(), nullptr);
    const f32 r = c.probe_shape()->a();
    const f32 b = c.probe_shape()->b();
    ASSERT_GT(r, 0.0f);
    // Just short of the wall's face along its normal, moving straight along z into it.
    const Vector3 n = Vector3(0.5f, 0, 1).safe_normalized();
    const Vector3 at = Vector3(13, 0, 6.5f) - n * (r + 0.05f) - Vector3(0, c.probe_height(), 0);
    h->set_position(at.x, at.y, at.z);
    Vector3 normal(0, 0, 0);
    EXPECT_FALSE(c.probe_way(Vector3(0, 0, 2), normal)) << "the wall blocks the way";

    // The same sweep in the library's own world.
    const f32 s = phys::world_scale();
    btTriangleMesh mesh;
    mesh.addTriangle(btVector3(10, 0, 8) * s, btVector3(16, 0, 5) * s, btVector3(16, 5, 5) * s);
    mesh.addTriangle(btVector3(10, 0, 8) * s, btVector3(16, 5, 5) * s, btVector3(10, 5, 8) * s);
    btBvhTriangleMeshShape wall(&mesh, true);
    world_test::BulletTwinWorld twin; // deletes the object, before the shape goes
    btCollisionObject* object = new btCollisionObject();
    object->setCollisionShape(&wall);
    twin.world->addCollisionObject(object);
    btCapsuleShape capsule(r * s, b * s);
    const Vector3 from = h->world_position() + Vector3(0, c.probe_height(), 0);
    const Vector3 to = from + Vector3(0, 0, 0.3f * r);
    btTransform tf, tt;
    tf.setIdentity();
    tt.setIdentity();
    tf.setOrigin(btVector3(from.x, from.y, from.z) * s);
    tt.setOrigin(btVector3(to.x, to.y, to.z) * s);
    btCollisionWorld::ClosestConvexResultCallback cb(tf.getOrigin(), tt.getOrigin());
    twin.world->convexSweepTest(&capsule, tf, tt, cb, 0.0f);
    ASSERT_TRUE(cb.hasHit());
    Vector3 expected(cb.m_hitNormalWorld.x(), 0, cb.m_hitNormalWorld.z());
    expected = expected.safe_normalized();
    expect_near(normal, expected, 1e-4f, "the flattened hit normal");
    EXPECT_NEAR(std::fabs(normal.dot(n)), 1.0f, 1e-3f) << "the wall's own normal, not a default";

    Vector3 free(0, 0, 0);
    EXPECT_TRUE(c.probe_way(Vector3(0, 0, -1), free)) << "away from the wall the way is free";
}

// ---- the Python model ----

TEST_F(CharControllerTest, AimSearchesOnRandomScenesEqualTheModel) {
    Character* h = hero(Vector3(0, 0, 0));
    ASSERT_NE(h, nullptr);
    CharPlayerController c;
    start(c, h);
    const std::map<std::string, std::string> sections = test::script_sections(TARVOS_CHARCTL_REF);
    ASSERT_TRUE(sections.count("scenes"));
    std::istringstream lines(sections.at("scenes"));
    static const char* const Classes[] = {"Enemy", "Destructible", "Trash"};
    u32 scenes = 0;
    for (std::string line; std::getline(lines, line); ++scenes) {
        std::istringstream in(line);
        f32 yaw, ax, ay, kx, kz, sx, sz;
        u32 n;
        in >> yaw >> ax >> ay >> kx >> kz >> sx >> sz >> n;
        const Vector3 forward(std::sin(yaw), 0, std::cos(yaw));
        const Vector3 right(std::cos(yaw), 0, -std::sin(yaw));
        camera.set_axes(forward, Vector3(0, 1, 0), right, Vector3(0, 1.5f, 0) - forward * 5.0f);
        for (u32 i = 0; i < n; ++i) {
            Vector3 p;
            u32 cls, ignored;
            in >> p.x >> p.y >> p.z >> cls >> ignored;
            Actor* a = box(p, Classes[cls < 3 ? cls : 0]);
            if (a && ignored)
                game3d::SharedData::actors().set_boolean_var(a->uid(), "ignored_target", true);
        }
        u32 found;
        Vector3 keys, stick;
        in >> found >> keys.x >> keys.y >> keys.z >> stick.x >> stick.y >> stick.z;
        ASSERT_FALSE(in.fail()) << line;
        step();
        Vector3 out(0, 0, 0);
        const bool ok = c.find_aim_target_keys(Vector3(kx, 0, kz), ax, ay, out);
        EXPECT_EQ(ok, found == 1) << "scene " << scenes;
        if (ok && found == 1) {
            expect_near(out, keys, 1e-4f, "keys, scene " + std::to_string(scenes));
        }
        c.find_aim_target_stick(Vector3(sx, 0, sz));
        expect_near(c.lock_point(), stick, 1e-4f, "stick, scene " + std::to_string(scenes));
        // Everything but the hero goes.
        Array<Actor*> all;
        game3d::ActorList::collect_all(all);
        for (u32 i = 0; i < all.count(); ++i)
            if (all[i] != h)
                Actor::kill(all[i]);
        step();
    }
    EXPECT_EQ(scenes, 200u);
}

TEST_F(CharControllerTest, SlidePointsOnRandomScenesEqualTheModel) {
    Character* h = hero(Vector3(0, 0, 0));
    ASSERT_NE(h, nullptr);
    CharPlayerController c;
    start(c, h);
    // The model's hero: a box and a physical box of half extent 0.5 at the origin, and bodies of the same size.
    AABB box;
    h->aabb(box);
    expect_near(box.extent(), Vector3(0.5f, 0.5f, 0.5f), 1e-6f, "the hero's box");
    const std::map<std::string, std::string> sections = test::script_sections(TARVOS_CHARCTL_REF);
    ASSERT_TRUE(sections.count("slide"));
    std::istringstream lines(sections.at("slide"));
    static const char* const Groups[] = {"static", "player", "trigger"};
    u32 scenes = 0, none = 0;
    for (std::string line; std::getline(lines, line); ++scenes) {
        std::istringstream in(line);
        f32 wx, wz;
        u32 n;
        in >> wx >> wz >> n;
        for (u32 i = 0; i < n; ++i) {
            f32 x, z;
            u32 group;
            in >> x >> z >> group;
            body(Vector3(x, 0, z), Groups[group < 3 ? group : 0], "");
        }
        u32 found;
        f32 ex, ez;
        in >> found >> ex >> ez;
        ASSERT_FALSE(in.fail()) << line;
        step();
        Vector3 out(9, 9, 9);
        const bool ok = c.find_slide_point(Vector3(0, 0, 0), Vector3(wx, 0, wz), out);
        EXPECT_EQ(ok, found == 1) << "scene " << scenes;
        if (ok && found == 1)
            expect_near(out, Vector3(ex, 0, ez), 1e-5f, "scene " + std::to_string(scenes));
        none += found == 0;
        Array<Actor*> all;
        game3d::ActorList::collect_all(all);
        for (u32 i = 0; i < all.count(); ++i)
            if (all[i] != h)
                Actor::kill(all[i]);
        step();
    }
    EXPECT_EQ(scenes, 200u);
    expect_near(h->world_position(), Vector3(0, 0, 0), 1e-6f, "the hero stayed in place");

    // A full ring leaves no way; with only (-1, 0, 0) open, the way straight back along +x scores -1 and is no way.
    const Vector3 ring[] = {{-1.5f, 0, 0},    {1.5f, 0, 0},    {0, 0, 1.5f},      {0, 0, -1.5f},
                            {-1.2f, 0, 1.2f}, {1.2f, 0, 1.2f}, {-1.2f, 0, -1.2f}, {1.2f, 0, -1.2f}};
    std::vector<Actor*> bodies;
    for (const Vector3& p : ring)
        bodies.push_back(body(p, "static", ""));
    step();
    Vector3 out(9, 9, 9);
    EXPECT_FALSE(c.find_slide_point(Vector3(0, 0, 0), Vector3(0, 0, 1), out)) << "a full ring";
    Actor::kill(bodies[0]);
    step();
    EXPECT_FALSE(c.find_slide_point(Vector3(0, 0, 0), Vector3(1, 0, 0), out)) << "only the way back is open";
    EXPECT_TRUE(c.find_slide_point(Vector3(0, 0, 0), Vector3(0, 0, 1), out)) << "any other wish takes it";
    expect_near(out, Vector3(-0.65f, 0, 0), 1e-5f, "the one open way");
}

// ---- the input handlers ----

// The hero's actions as files: idle, walk, jump, the three melee strikes, two named strikes, a strike nothing
// interrupts and the trigger's two additive clips.
class CharInputTest : public CharControllerTest {
protected:
    void SetUp() override {
        CharControllerTest::SetUp();
        mkdir((root + "/config").c_str(), 0755);
        mkdir((root + "/config/action").c_str(), 0755);
        content = new ArchiveFS();
        content->bind("", root.c_str(), ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, content);
        for (const char* name : {"idle", "walk", "jump", "melee-attack1", "melee-attack2", "melee-attack3", "strike_a",
                                 "strike_b", "strike_c"})
            ASSERT_TRUE(
                action(name, "is_continuous = yes motion { type = Animation node { rc_name = \"hero/idle\" } }"));
        ASSERT_TRUE(action("busy", "is_continuous = yes interrupt { is_enabled = no } "
                                   "motion { type = Animation node { rc_name = \"hero/idle\" } }"));
        for (const char* name : {"pull-trigger1", "release-trigger1"})
            ASSERT_TRUE(
                action(name, "type = Additive is_continuous = yes motion { node { rc_name = \"hero/walk\" } }"));
        log.clear();
    }
    void TearDown() override {
        CharControllerTest::TearDown();
        delete FileSystem::set_slot(3, previous);
    }
    bool action(const std::string& name, const std::string& body) {
        const std::string path = "config/action/" + name + ".tc";
        file(path, "cfg_CharacterAction {\n    name = \"" + name + "\"\n    " + body + "\n}\n");
        return game3d::CharacterActions::load_file(path.c_str());
    }
    static std::string current(const Character* c, u32 layer = 0) {
        const char* name = c->layer(layer) ? c->layer(layer)->current_action() : nullptr;
        return name ? name : "";
    }
    // The controller on a hero at (2, 0, 0) standing "idle", melee on with the one name "melee-attack1".
    Character* ready(CharPlayerController& c) {
        Character* h = hero();
        if (!h)
            return nullptr;
        start(c, h);
        c.set_scripted_mode(true);
        c.config().melee_attack.is_enabled = 1;
        c.config().melee_attack.action_name = "melee-attack1";
        c.config().ranged_attack.instant_fire = 0;
        h->set_primary_action("idle");
        return h;
    }

    ArchiveFS* content = nullptr;
    FileSystem* previous = nullptr;
};

TEST_F(CharInputTest, MouseButtonsStrikeLockOrPullTheTriggerAsTheTableSays) {
    const struct Case {
        const char* what;
        int button;
        i32 kind;
        bool target_enemy; // an "Enemy" box at (2, 0, 5) is the target
        bool instant_fire;
        bool melee_enabled;
        bool locked;
        bool busy; // the primary action cannot be interrupted
        // The end state.
        bool secondary, ranged, melee, trigger, lookat;
        const char* primary;
        const char* additive;
    } cases[] = {
        {"0 on the ground without look-at", 0, ControllerQueries::targetGround, false, false, true, false, false, false,
         false, false, false, false, "idle", ""},
        {"1 on the ground", 1, ControllerQueries::targetGround, false, false, true, false, false, true, true, false,
         false, true, "idle", ""},
        {"1 with nothing at all", 1, ControllerQueries::targetNone, false, false, false, false, false, true, true,
         false, false, true, "idle", ""},
        {"1 instant fire, no enemy", 1, ControllerQueries::targetNone, false, true, true, false, false, true, false,
         false, false, true, "idle", ""},
        {"1 instant fire, an enemy", 1, ControllerQueries::targetActor, true, true, false, false, false, true, false,
         false, true, true, "idle", "pull-trigger1"},
        {"2 melee enabled", 2, ControllerQueries::targetGround, false, false, true, false, false, false, false, true,
         false, true, "melee-attack1", ""},
        {"2 melee disabled locks", 2, ControllerQueries::targetGround, false, false, false, false, false, false, true,
         false, false, true, "idle", ""},
        {"0 on a far enemy locks", 0, ControllerQueries::targetActor, true, false, true, false, false, false, true,
         false, false, true, "idle", ""},
        {"3 is ignored", 3, ControllerQueries::targetActor, true, false, true, false, false, false, false, false, false,
         false, "idle", ""},
        {"locked", 1, ControllerQueries::targetGround, false, false, true, true, false, false, false, false, false,
         false, "idle", ""},
        {"busy", 2, ControllerQueries::targetGround, false, false, true, false, true, false, false, false, false, false,
         "busy", ""},
    };
    for (const Case& k : cases) {
        CharPlayerController c;
        Character* h = ready(c);
        ASSERT_NE(h, nullptr);
        c.config().ranged_attack.instant_fire = k.instant_fire;
        c.config().melee_attack.is_enabled = k.melee_enabled;
        u32 target = 0;
        if (k.target_enemy) {
            Actor* enemy = box(Vector3(2, 0, 5), "Enemy");
            ASSERT_NE(enemy, nullptr);
            target = enemy->uid();
        }
        step();
        if (k.busy)
            h->set_primary_action("busy");
        c.set_target(target, k.kind, Vector3(2, 0.3f, 5));
        CharPlayerController::lock_controls_all(k.locked);
        c.on__mouse_button_pressed(k.button);
        CharPlayerController::lock_controls_all(false);
        EXPECT_EQ(c.secondary_held(), k.secondary) << k.what;
        EXPECT_EQ(c.ranged_locked(), k.ranged) << k.what;
        EXPECT_EQ(c.melee_locked(), k.melee) << k.what;
        EXPECT_EQ(c.trigger_pulled(), k.trigger) << k.what;
        EXPECT_EQ(c.looking_at(), k.lookat) << k.what;
        EXPECT_EQ(current(h), k.primary) << k.what;
        EXPECT_EQ(current(h, 2), k.additive) << k.what;
        if (k.ranged) {
            expect_near(c.lock_point(), Vector3(2, 0.3f, 5), 1e-6f, k.what);
            EXPECT_TRUE(h->targeting_control().flags & Actor::TargetingControl::targetLocked) << k.what;
        }
        if (k.trigger) {
            c.on__mouse_button_released(0);
            EXPECT_FALSE(c.trigger_pulled()) << k.what;
            EXPECT_EQ(current(h, 2), "release-trigger1") << k.what;
            EXPECT_NEAR(game3d::SharedData::actors().number_var(target, "hit.nz"), 1.0f, 1e-6f) << k.what;
        }
        Actor::kill_all();
        step();
    }
}

TEST_F(CharInputTest, TheMeleePointLiesTwoMetresBeyondTheAimPointAndNearEnemiesAreStruckWithButtonZero) {
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    Actor* enemy = box(Vector3(2, 0, 1.0f), "Enemy");
    ASSERT_NE(enemy, nullptr);
    step();
    c.set_target(enemy->uid(), ControllerQueries::targetActor, Vector3(5, 4, 4));
    c.on__mouse_button_pressed(0);
    ASSERT_TRUE(c.melee_locked()) << "an enemy 1 m away is within the hero's arm's length";
    EXPECT_EQ(c.melee_target_uid(), enemy->uid());
    // From the hero at (2, 0, 0) to (5, 4, 4): length 5.83..., moved 2 further along it.
    const Vector3 d = Vector3(3, 4, 4) * (1.0f / std::sqrt(41.0f));
    expect_near(c.melee_point(), Vector3(5, 4, 4) + d * 2.0f, 1e-5f, "the melee point");
    EXPECT_EQ(current(h), "melee-attack1");

    // A destructible target as near is shot at instead.
    CharPlayerController d2;
    h->set_primary_action("idle");
    enemy->set_tag(Actor::tag_mask("Destructible"));
    d2.attach(h, &camera);
    d2.config().melee_attack.is_enabled = 1;
    d2.set_target(enemy->uid(), ControllerQueries::targetActor, Vector3(2, 0, 1.5f));
    d2.on__mouse_button_pressed(0);
    EXPECT_FALSE(d2.melee_locked());
    EXPECT_TRUE(d2.ranged_locked());
}

TEST_F(CharInputTest, EveryHandlerIsInertWithoutAHero) {
    CharPlayerController c;
    c.config().melee_attack.is_enabled = 1;
    c.set_target(0, ControllerQueries::targetGround, Vector3(0, 0, 5));
    c.on__mouse_button_pressed(1);
    c.on__mouse_button_pressed(2);
    c.on__mouse_moved(50, 50, 0);
    c.on__keyboard_key_pressed(70);
    c.on__keyboard_key_pressed(32);
    c.interact();
    game3d::Event e;
    e.id = StringUtil::hash("CharacterHitWall");
    c.on_event(e);
    EXPECT_FALSE(c.ranged_locked());
    EXPECT_FALSE(c.melee_locked());
    EXPECT_FALSE(c.secondary_held());
    EXPECT_FLOAT_EQ(c.cursor_position().x, 0.0f);
}

TEST_F(CharInputTest, JumpingOnlyOnTheGroundAndNotMidJumpAndLandingWalks) {
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    game3d::SharedData& vars = game3d::SharedData::actors();
    const auto press_jump = [&](u8 ground) {
        h->set_ground_state(ground);
        c.on__keyboard_key_pressed(32);
    };
    press_jump(0);
    EXPECT_EQ(current(h), "idle") << "in the air";
    EXPECT_FALSE(vars.has_number_var(h->uid(), "impulse_k"));
    CharPlayerController::lock_controls_all(true);
    press_jump(Character::groundGrounded);
    CharPlayerController::lock_controls_all(false);
    EXPECT_EQ(current(h), "idle") << "locked";
    press_jump(Character::groundGrounded);
    EXPECT_EQ(current(h), "jump");
    EXPECT_FLOAT_EQ(vars.number_var(h->uid(), "impulse_dir.x"), 0.0f);
    EXPECT_FLOAT_EQ(vars.number_var(h->uid(), "impulse_dir.y"), 1.0f);
    EXPECT_FLOAT_EQ(vars.number_var(h->uid(), "impulse_dir.z"), 0.0f);
    EXPECT_FLOAT_EQ(vars.number_var(h->uid(), "impulse_k"), 1.0f);
    vars.set_number_var(h->uid(), "impulse_k", 5.0f);
    press_jump(Character::groundGrounded);
    EXPECT_FLOAT_EQ(vars.number_var(h->uid(), "impulse_k"), 5.0f) << "no second jump mid-jump";

    const u32 actor_key = StringUtil::hash("actor");
    game3d::Event landed;
    landed.id = StringUtil::hash("ActorLanded");
    Actor* other = box(Vector3(5, 0, 5), "");
    landed.set_actor(actor_key, "actor", other);
    c.on_event(landed);
    EXPECT_EQ(current(h), "jump") << "another actor landed";
    landed.set_actor(actor_key, "actor", h);
    c.on_event(landed);
    EXPECT_EQ(current(h), "walk");
    c.on_event(landed);
    EXPECT_EQ(current(h), "walk") << "landing while walking starts nothing";
}

TEST_F(CharInputTest, HittingAWallForcesIdleUnlessLocked) {
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    game3d::Event wall;
    wall.id = StringUtil::hash("CharacterHitWall");
    wall.set_actor(StringUtil::hash("actor"), "actor", h);
    h->set_primary_action("busy");
    h->add_waypoint(5, 0, 5, 0.5f);
    CharPlayerController::lock_controls_all(true);
    h->add_waypoint(5, 0, 5, 0.5f);
    c.on_event(wall);
    EXPECT_EQ(current(h), "busy") << "locked";
    EXPECT_EQ(h->waypoint_control().waypoints.count(), 1u);
    CharPlayerController::lock_controls_all(false);
    c.on_event(wall);
    EXPECT_EQ(current(h), "idle") << "forced through a strike nothing interrupts";
    EXPECT_EQ(h->waypoint_control().waypoints.count(), 0u);
}

TEST_F(CharInputTest, TheInteractionKeyRunsTheLeversScriptOnceAndReleasesAGrab) {
    ASSERT_EQ(lua("Pulled = 0 function OnLeverPulled() Pulled = Pulled + 1 end return Pulled"), "0");
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    Actor* lever = box(Vector3(2, 0, 1.2f), "Interactive");
    ASSERT_NE(lever, nullptr);
    game3d::SharedData::actors().set_string_var(lever->uid(), StringUtil::hash("interaction_script"), "OnLeverPulled");
    Actor* far = box(Vector3(2, 0, 6), "Interactive");
    ASSERT_NE(far, nullptr);
    game3d::SharedData::actors().set_string_var(far->uid(), StringUtil::hash("interaction_script"), "OnLeverPulled");
    step();
    c.set_near_interactive(far->uid());
    c.on__keyboard_key_pressed(70);
    step(3);
    EXPECT_EQ(lua("return Pulled"), "0") << "a lever out of reach";
    c.set_near_interactive(lever->uid());
    h->add_waypoint(5, 0, 5, 0.5f);
    c.on__keyboard_key_pressed(70);
    step(3);
    EXPECT_EQ(lua("return Pulled"), "1");
    EXPECT_EQ(h->waypoint_control().waypoints.count(), 0u) << "the hero stops to pull";

    // F while grabbing interacts; letting go of F releases.
    Actor* crate = box(Vector3(4, 0, 4), "Grabbable");
    ASSERT_NE(crate, nullptr);
    c.begin_grab(crate);
    ASSERT_TRUE(c.is_grabbing());
    h->set_primary_action("walk");
    c.on__keyboard_key_pressed(70);
    step(3);
    EXPECT_EQ(lua("return Pulled"), "2");
    EXPECT_TRUE(c.is_grabbing());
    c.on__keyboard_key_released(70);
    EXPECT_FALSE(c.is_grabbing());
    EXPECT_FALSE(c.aligning());
    EXPECT_EQ(current(h), "idle") << "a release during the alignment sets idle";
}

TEST_F(CharInputTest, MouseMotionMovesTheCursorOrTheDragStickFollowingTheModel) {
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    c.set_cursor(100, 50);
    c.on__mouse_moved(10, -400, 0);
    EXPECT_FLOAT_EQ(c.cursor_position().x, 110.0f) << "sensitivity 1: the motion as the device reports it";
    EXPECT_FLOAT_EQ(c.cursor_position().y, 0.0f) << "clamped to the window";
    c.on__mouse_moved(10000, 10000, 0);
    EXPECT_FLOAT_EQ(c.cursor_position().x, 320.0f);
    EXPECT_FLOAT_EQ(c.cursor_position().y, 200.0f);

    Actor* crate = box(Vector3(4, 0, 4), "Grabbable");
    ASSERT_NE(crate, nullptr);
    c.begin_grab(crate);
    const std::map<std::string, std::string> sections = test::script_sections(TARVOS_CHARCTL_REF);
    ASSERT_TRUE(sections.count("drag"));
    std::istringstream lines(sections.at("drag"));
    f32 done = 0.0f;
    u32 rows = 0;
    for (std::string line; std::getline(lines, line); ++rows) {
        std::istringstream in(line);
        f32 px, expected;
        in >> px >> expected;
        ASSERT_FALSE(in.fail()) << line;
        // The whole motion counts: move to px along x and -px along y.
        const f32 step_px = px - done;
        c.on__mouse_moved(step_px, -step_px, 0);
        done = px;
        f32 x = expected, y = -expected;
        const f32 length = std::sqrt(x * x + y * y);
        if (length > 1.0f) {
            x /= length;
            y /= length;
        }
        EXPECT_NEAR(c.drag().x, x, 1e-5f) << px;
        EXPECT_NEAR(c.drag().y, y, 1e-5f) << px;
        EXPECT_FLOAT_EQ(c.cursor_position().x, 320.0f) << "grabbing never moves the cursor";
        EXPECT_FLOAT_EQ(c.cursor_position().y, 200.0f);
    }
    EXPECT_EQ(rows, 37u);
    EXPECT_FLOAT_EQ(c.drag_raw().x, 150.0f) << "the drag is held within its range";
}

TEST_F(CharInputTest, MeleeNamesNeverRepeatAndFollowTheModel) {
    CharPlayerController one;
    one.config().melee_attack.action_name = "strike_a";
    for (int i = 0; i < 20; ++i)
        EXPECT_STREQ(one.choose_melee_action(Vector3(0, 0, 0)), "strike_a");

    const std::map<std::string, std::string> sections = test::script_sections(TARVOS_CHARCTL_REF);
    static const char* const Names[] = {"strike_a", "strike_b", "strike_c"};
    for (const char* list : {"strike_a, strike_b", "strike_a;strike_b,strike_c"}) {
        CharPlayerController c;
        c.config().melee_attack.action_name = list;
        const u32 n = std::string(list).find(';') == std::string::npos ? 2 : 3;
        const std::string key = "melee" + std::to_string(n);
        ASSERT_TRUE(sections.count(key));
        std::istringstream in(sections.at(key));
        std::string previous;
        for (int i = 0; i < 1000; ++i) {
            u32 index = 99;
            in >> index;
            ASSERT_LT(index, n) << i;
            const std::string name = c.choose_melee_action(Vector3(0, 0, 0));
            EXPECT_EQ(name, Names[index]) << list << " choice " << i;
            EXPECT_NE(name, previous) << list << " choice " << i;
            previous = name;
        }
    }
}

TEST_F(CharInputTest, AMeleeListTooLongIsCutAtItsLastWholeNameWithOneWarning) {
    CharPlayerController c;
    std::string list;
    for (int i = 0; i < 8; ++i)
        list += (i ? "," : "") + std::string(30, char('a' + i));
    ASSERT_GT(list.size(), 220u);
    c.config().melee_attack.action_name = list.c_str();
    log.clear();
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i)
        seen.insert(c.choose_melee_action(Vector3(0, 0, 0)));
    // 220 bytes hold seven names of 30 and their commas (216 bytes); the eighth is left out whole.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen.count(std::string(30, 'h')), 0u);
    for (const std::string& name : seen)
        EXPECT_EQ(name.size(), 30u) << name;
    EXPECT_EQ(lines("warning", CharPlayerController::Channel).size(), 1u);
}

// ---- grabbing ----

TEST_F(CharInputTest, TheAlignmentEndsAtItsDurationAndHingesTheHeroToTheObjectInThatFrame) {
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    Actor* crate = body(Vector3(2, 0, 1.2f), "grabbable", "Grabbable");
    ASSERT_NE(crate, nullptr);
    step();
    const Vector3 start = h->world_position();
    c.config().grab.align_duration = 0.5f;
    c.config().grab.offset = 0.6f;
    c.config().grab.vert_offset = 0.9f;
    c.begin_grab(crate);
    ASSERT_TRUE(c.aligning());
    // Four frames of 0.125 s reach 0.5 s exactly: still aligning; the fifth passes it and links.
    for (int frame = 1; frame <= 4; ++frame) {
        c.align_step(0.125f);
        EXPECT_TRUE(c.aligning()) << "frame " << frame;
        EXPECT_EQ(game3d::PhysLink::link_count(), 0u) << "no link before the alignment has passed 0.5 s";
    }
    c.align_step(0.125f);
    ASSERT_FALSE(c.aligning()) << "0.625 s passes the duration";
    ASSERT_EQ(game3d::PhysLink::link_count(), 1u);
    expect_near(h->world_position(), start, 1e-4f, "without grab points the hero keeps its place");
    const game3d::PhysLink::Entry link = game3d::PhysLink::link_at(0);
    EXPECT_EQ(link.a, h->physical_representation()->part_rigid_body(0));
    EXPECT_EQ(link.b, crate->physical_representation()->part_rigid_body(0));
    EXPECT_NEAR(link.link->constraint()->getLowerLimit(), -0.34906584f, 1e-6f);
    EXPECT_NEAR(link.link->constraint()->getUpperLimit(), 0.34906584f, 1e-6f);
    EXPECT_TRUE(c.is_grabbing());

    c.release_grab();
    EXPECT_EQ(game3d::PhysLink::link_count(), 0u);
    EXPECT_FALSE(c.is_grabbing());
    EXPECT_EQ(current(h), "idle");
}

// The program's crate "forest/crate" (package "Forest"): a cube of half extent 0.5 whose skeleton carries grab points
// on its +z and -z faces, their z axes out of the faces.
TEST_F(CharInputTest, TheNearestGrabPointWithAFreeSweepSetsTheGripPose) {
    load_program_package("Forest.tp25");
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "t_crate_mm"
        visual { part { uid = "body" type = MultiMesh rc_name = "forest/crate" } }
        physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } } })"));
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    c.config().grab.align_duration = 0.5f;
    c.config().grab.offset = 0.6f;
    Matrix4 at;
    at.set_column(3, Vector3(2, 0, 3));
    Actor* crate = spawn("Character", "t_crate_mm", at, Actor::NoBehaviour);
    ASSERT_NE(crate, nullptr);
    step();
    // The hero at (2, 0, -2) and the crate's grab points at (2, 0, 2.5) facing -z and (2, 0, 3.5) facing +z; the sweeps
    // run from 0.6 to 1.1 out of a face, a blocker half a metre out of the sweep's start and into its end.
    const struct {
        const char* what;
        bool blocker; // a body in the way of the near face's sweep
        Vector3 pose;
        Vector3 forward;
    } cases[] = {
        {"the near face", false, Vector3(2, 0, 1.9f), Vector3(0, 0, 1)},
        {"the far face past a blocked near one", true, Vector3(2, 0, 4.1f), Vector3(0, 0, -1)},
    };
    for (const auto& k : cases) {
        Actor* blocker = k.blocker ? body(Vector3(2, 0, 0.6f), "static", "") : nullptr;
        step();
        h->set_position(2, 0, -2);
        Vector3 point, dir;
        ASSERT_TRUE(c.find_grab_point(crate, point, dir)) << k.what;
        c.begin_grab(crate);
        for (int frame = 0; frame < 4; ++frame)
            c.align_step(0.125f);
        ASSERT_TRUE(c.aligning()) << k.what;
        expect_near(h->world_position(), k.pose, 1e-4f, std::string(k.what) + ": the grip pose at 0.5 s");
        expect_near(h->world_xform().column(2), k.forward, 1e-4f, std::string(k.what) + ": facing the crate");
        c.release_grab();
        if (blocker) {
            Actor::kill(blocker);
            step();
        }
    }

    // Both faces blocked: the hero keeps its place.
    body(Vector3(2, 0, 0.6f), "static", "");
    body(Vector3(2, 0, 5.4f), "static", "");
    step();
    h->set_position(2, 0, -2);
    Vector3 point, dir;
    EXPECT_FALSE(c.find_grab_point(crate, point, dir));
    c.begin_grab(crate);
    for (int frame = 0; frame < 4; ++frame)
        c.align_step(0.125f);
    expect_near(h->world_position(), Vector3(2, 0, -2), 1e-4f, "no free grab point");
    c.release_grab();
}

// The program's props and lever, from their own prototype files: the pawns the hero drags carry grab points and the
// drag sound, the stumps are destructible (the first with its gold), and the lever's interaction runs its script.
TEST_F(CharInputTest, TheProgramsPropsAndLeverAreGrabbableDestructibleAndInteractive) {
    load_program_package("Forest.tp25");
    for (const char* name : {"crate", "forest-grabbable-log1", "forest-grabbable-stone1", "forest-destructible-stump1",
                             "forest-destructible-stump2", "lever"}) {
        std::ifstream in(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/actor/" + name + ".tc");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(text.empty()) << name;
        ASSERT_TRUE(describe(text)) << name;
    }
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    h->set_position(2, 0, -3);
    f32 x = -4.0f;
    for (const char* subclass : {"Crate", "Forest'GrabbableLog1", "Forest'GrabbableStone1"}) {
        Actor* prop = Actor::spawn_at("Pawn", subclass, x += 4.0f, 0.5f, 3.0f, nullptr);
        ASSERT_NE(prop, nullptr) << subclass;
        EXPECT_TRUE(prop->has_tag(Actor::tag_mask("Grabbable"))) << subclass;
        step();
        Vector3 point, dir;
        EXPECT_TRUE(c.find_grab_point(prop, point, dir)) << subclass;
        EXPECT_NEAR(std::fabs(dir.z), 1.0f, 1e-5f) << subclass << ": a grab point on a z face";
        ASSERT_NE(prop->visual_representation(), nullptr) << subclass;
        EXPECT_GE(prop->visual_representation()->find_part("drag-sfx"), 0) << subclass;
    }
    for (const char* subclass : {"Forest'DestructibleStump1", "Forest'DestructibleStump2"}) {
        Actor* stump = Actor::spawn_at("Pawn", subclass, x += 4.0f, 0.26f, 3.0f, nullptr);
        ASSERT_NE(stump, nullptr) << subclass;
        EXPECT_TRUE(stump->has_tag(Actor::tag_mask("Destructible"))) << subclass;
    }
    EXPECT_FLOAT_EQ(Actor::prototype_number_var("Pawn", "Forest'DestructibleStump1", "gold"), 2.0f);
    EXPECT_FLOAT_EQ(Actor::prototype_number_var("Pawn", "Forest'DestructibleStump2", "gold"), 10.0f);

    ASSERT_EQ(lua("Pulled = 0 function OnLeverPulled() Pulled = Pulled + 1 end return Pulled"), "0");
    Actor* lever = Actor::spawn_at("Decoration", "Lever", 2.0f, 0.0f, -2.0f, nullptr);
    ASSERT_NE(lever, nullptr);
    EXPECT_TRUE(lever->has_tag(Actor::tag_mask("Interactive")));
    EXPECT_STREQ(game3d::SharedData::actors().string_var(lever->uid(), "interaction_script"), "OnLeverPulled");
    step();
    c.set_near_interactive(lever->uid());
    c.on__keyboard_key_pressed(70);
    step(3);
    EXPECT_EQ(lua("return Pulled"), "1");
}

TEST_F(CharInputTest, AVanishedObjectOrATinyDurationEndTheAlignmentSafely) {
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    Actor* crate = body(Vector3(2, 0, 1.2f), "grabbable", "Grabbable");
    ASSERT_NE(crate, nullptr);
    step();
    c.config().grab.align_duration = 0.0f;
    c.begin_grab(crate);
    c.align_step(0.016f);
    EXPECT_FALSE(c.aligning()) << "a duration of 0 finishes in the first step";
    EXPECT_EQ(game3d::PhysLink::link_count(), 1u);
    EXPECT_TRUE(std::isfinite(h->world_position().x));
    c.release_grab();
    ASSERT_EQ(game3d::PhysLink::link_count(), 0u);

    c.config().grab.align_duration = 0.5f;
    c.begin_grab(crate);
    Actor::kill(crate);
    step();
    c.align_step(0.6f);
    EXPECT_FALSE(c.is_grabbing()) << "the object went during the alignment";
    EXPECT_EQ(game3d::PhysLink::link_count(), 0u);
}

TEST_F(CharInputTest, TheDragSoundPlaysAboveTheThresholdAndStopsAfterATenthOfASecond) {
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "t_crate"
        visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" }
                 part { uid = "drag-sfx" type = MultiMesh rc_name = "hero/body" } }
        physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } } })"));
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    Matrix4 at;
    at.set_column(3, Vector3(2, 0, 1.5f));
    Actor* crate = spawn("Character", "t_crate", at, Actor::NoBehaviour);
    ASSERT_NE(crate, nullptr);
    step();
    c.config().grab.drag.sfx_velocity_threshold = 0.3f;
    c.config().grab.drag.sfx_part_name = ShortName("drag-sfx");
    c.config().grab.align_duration = 0.0f;
    c.begin_grab(crate);
    c.align_step(0.016f);
    ASSERT_TRUE(c.is_grabbing());
    ASSERT_FALSE(c.aligning());
    game3d::VisualRepresentation* visual = crate->visual_representation();
    ASSERT_NE(visual, nullptr);
    const i32 sfx = visual->find_part("drag-sfx");
    ASSERT_GE(sfx, 0);
    const auto deactivating = [&] {
        return (visual->part(u32(sfx))->flags & game3d::VisualRepresentation::partDeactivating) != 0;
    };
    const struct {
        f32 speed;
        bool stopping;
    } frames[] = {{0.5f, false}, {0.31f, false}, {0.3f, true}, {0.1f, true}, {0.4f, false}};
    for (const auto& f : frames) {
        h->set_linear_velocity(Vector3(0, 0, f.speed));
        c.drag_step();
        EXPECT_EQ(deactivating(), f.stopping) << f.speed;
        if (f.stopping) {
            EXPECT_FLOAT_EQ(visual->part(u32(sfx))->delay, 0.1f) << f.speed;
        }
    }
    c.release_grab();
    EXPECT_TRUE(deactivating());
    EXPECT_FLOAT_EQ(visual->part(u32(sfx))->delay, 0.15f) << "letting go plays the sound out";
}

// The same with a scripted five-axis gamepad of 8 buttons (the five-axis button map) attached before the input
// system starts.
class CharInputPadTest : public CharInputTest {
protected:
    void SetUp() override {
        ASSERT_NE(world_test::attach_five_axis_pad(), 0u);
        CharInputTest::SetUp();
    }
};

TEST_F(CharInputPadTest, GamepadStrikesTakeTheNearEnemyAndSideStrikesGoByTheCrossProductSign) {
    CharPlayerController c;
    Character* h = ready(c);
    ASSERT_NE(h, nullptr);
    Gamepad* pad = InputSystem::Instance()->gamepad(0);
    ASSERT_NE(pad, nullptr) << "the harness scripts gamepad 0";
    ASSERT_NE(pad->button_of(2), pad->button_of(5)) << "the side strike and the grab are apart";
    // The hero at (2, 0, 0) faces +z; an enemy within his arm's length a little to his left (x > 2), close enough
    // to his facing that he swings without turning, and one out of reach ahead.
    Actor* left = box(Vector3(2.3f, 0, 0.95f), "Enemy");
    Actor* far = box(Vector3(2, 0, 8), "Enemy");
    ASSERT_TRUE(left && far);
    step();
    const Vector3 f = Actor::forward_direction(h->uid());
    c.on__gamepad_button_pressed(pad->button_of(2), 0);
    EXPECT_EQ(c.melee_target_uid(), left->uid());
    const Vector3 p = h->world_position();
    const Vector3 point = c.melee_point();
    const f32 cross = (p.x - point.x) * f.z - (p.z - point.z) * f.x;
    EXPECT_EQ(current(h), cross > 0.0f ? "melee-attack2" : "melee-attack3");
    const Vector3 d = (left->world_position() - p).safe_normalized();
    expect_near(point, left->world_position() + d * 2.0f, 1e-5f, "two metres beyond the enemy");

    Actor::kill(left);
    step();
    h->set_primary_action("idle");
    c.on__gamepad_button_pressed(pad->button_of(1), 0);
    EXPECT_EQ(c.melee_target_uid(), 0u) << "the enemy ahead is beyond the melee distance";
    expect_near(c.melee_point(), p + f * 4.0f, 1e-5f, "two ahead and two beyond");
    EXPECT_EQ(current(h), "melee-attack1");

    // The mirrored side: an enemy at x < 2.
    Actor* right = box(Vector3(1.7f, 0, 0.95f), "Enemy");
    ASSERT_NE(right, nullptr);
    step();
    h->set_primary_action("idle");
    c.on__gamepad_button_pressed(pad->button_of(2), 0);
    const Vector3 q = c.melee_point();
    const f32 cross2 = (p.x - q.x) * f.z - (p.z - q.z) * f.x;
    EXPECT_NE(cross > 0.0f, cross2 > 0.0f) << "the two sides differ";
    EXPECT_EQ(current(h), cross2 > 0.0f ? "melee-attack2" : "melee-attack3");
}

} // namespace char_controller_test
