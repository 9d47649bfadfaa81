// The projectile kind on the world harness: flights frame by frame against projectile_ref.py (positions, rays,
// energies and opacities), hits against the same rays cast at twin shapes in a world of Bullet's own (distances and
// normals), the hit events as the world's listeners receive them, the world box and the range, the skins, the class
// and the program's bolt.
#include "Core/io/io_FileSystemArchive.h"
#include "Core/app/ValueAnimation.h"
#include "Core/math/Quaternion.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Pawn.h"
#include "Engine/Game3D/Kinds/g_Projectile.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "ActorScriptSupport.h"
#include "BulletTwinSupport.h"
#include "ReferenceScript.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

namespace projectile_test {

using game3d::Actor;
using game3d::ActorList;
using game3d::Projectile;
using game3d::SharedData;
using Lines = std::vector<std::string>;

Vector3 triple(const std::string& text) {
    std::istringstream in(text);
    Vector3 v;
    in >> v.x >> v.y >> v.z;
    return v;
}

void expect_near(const Vector3& actual, const Vector3& expected, f32 tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The turn by yaw degrees about y (local +Z goes to (sin yaw, 0, cos yaw)) at the translation.
Matrix4 turned(f32 yaw_degrees, const Vector3& at) {
    const f32 a = yaw_degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    return Matrix4(c, 0, s, at.x, 0, 1, 0, at.y, -s, 0, c, at.z, 0, 0, 0, 1);
}

// The closest hit of the ray in the twin world, as the engine's ray query asks the library: the distance from the
// start, the world normal and the triangle (-1 for none).
struct TwinHit {
    bool hit = false;
    f32 distance = 0.0f;
    Vector3 normal;
    i32 triangle = -1;
};
TwinHit twin_ray(btCollisionWorld& world, const Vector3& from, const Vector3& to) {
    struct Closest : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
            triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
        }
        int triangle = -1;
    };
    const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
    Closest cb(a, b);
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    world.rayTest(a, b, cb);
    TwinHit out;
    out.hit = cb.hasHit();
    if (out.hit) {
        out.distance = cb.m_closestHitFraction * (b - a).length();
        out.normal = Vector3(cb.m_hitNormalWorld.x(), cb.m_hitNormalWorld.y(), cb.m_hitNormalWorld.z());
        out.triangle = cb.triangle;
    }
    return out;
}

class ProjectileTest : public world_test::ActorScript {
protected:
    void SetUp() override {
        ActorScript::SetUp();
        // The enumerations the application registers at its start.
        MaterialEnums::register_enums();
        ValueAnimation::register_types();
        // The demo level's package, for the glow texture of the billboards.
        load_program_package("demo-level.tp25");
        Projectile::actor_class().prototypes().clear();
        game3d::Pawn::actor_class().prototypes().clear();
        ASSERT_TRUE(world->process_config(
            file("events.tc", "game { event-list { event { name = \"Hit\" } event { name = \"Ground\" } } }").c_str()));
        log.clear();
    }
    void TearDown() override {
        if (level_object) {
            CollisionObject::destroy(level_object);
            delete level_shape;
        }
        ActorScript::TearDown();
    }

    bool describe(const std::string& text) {
        const std::unique_ptr<DataTree> tree = test::parse(text);
        return Actor::add_prototype(tree->get_node("/actor"));
    }
    // The prototype "shot" (a billboard with range fade when asked) with the events "Hit" and "Ground".
    void describe_shot(f32 length, f32 range, bool fade, f32 fadein, const char* mask = "*") {
        char text[768];
        std::snprintf(
            text, sizeof(text),
            "actor { class = \"Projectile\" subclass = \"shot\" effective_range = %g fade_by_range = %s "
            "fadein_duration = %g collision { mask = \"%s\" length = %g object_event = \"Hit\" "
            "world_event = \"Ground\" } visual { part { uid = \"glow\" type = Billboard rc_name = \"fx/glow\" } "
            "part { uid = \"tail\" type = Trail } } }",
            range, fade ? "true" : "false", fadein, mask, length);
        ASSERT_TRUE(describe(text));
    }
    Projectile* launch(const Matrix4& at, f32 speed, const char* subclass = "shot") {
        Actor::CreateDesc desc = Actor::CreateDesc::make("Projectile", subclass, at, nullptr);
        Actor* actor = Actor::create(&desc);
        EXPECT_NE(actor, nullptr);
        if (actor)
            SharedData::actors().set_number_var(actor->uid(), "speed", speed);
        return static_cast<Projectile*>(actor);
    }
    // A static box pawn in the collision group, of those half extents, at the position.
    Actor* target(const Vector3& at, const Vector3& half, const char* group = "A") {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "actor { class = \"Pawn\" subclass = \"%s_%g_%g_%g\" physics { part { collision { group = \"%s\" "
                      "shape { type = Box extent { x = %g y = %g z = %g } } } rigid_body { mass = 0 gravity = 0 } } "
                      "} }",
                      group, half.x, half.y, half.z, group, half.x, half.y, half.z);
        EXPECT_TRUE(describe(text));
        const std::string subclass = test::parse(text)->get_node("/actor")->find_attribute("subclass")->get_string();
        Matrix4 m;
        m.set_column(3, at);
        Actor::CreateDesc desc = Actor::CreateDesc::make("Pawn", subclass.c_str(), m, nullptr);
        desc.behaviour = Actor::NoBehaviour;
        return Actor::create(&desc);
    }
    static bool alive(const Actor* actor) {
        return ActorList::live_index(actor) != Array<Actor*>::npos && !ActorList::is_dead(actor);
    }
    f32 var(const Actor* actor, const char* name) { return SharedData::actors().number_var(actor->uid(), name); }

    CollisionShape* level_shape = nullptr;
    CollisionObject* level_object = nullptr;
};

// ---- flights ----

TEST_F(ProjectileTest, FlightsMoveAlongLocalZWithTheirEnergyAndOpacityFrameByFrame) {
    const auto sections = test::script_sections(TARVOS_PROJECTILE_REF_SCRIPT);
    std::map<std::string, std::vector<std::vector<std::string>>> frames;
    {
        std::istringstream in(sections.at("flight"));
        std::string line;
        while (std::getline(in, line))
            frames[test::split_tabs(line)[0]].push_back(test::split_tabs(line));
    }
    std::istringstream cases(sections.at("cases"));
    std::string line;
    u32 count = 0;
    while (std::getline(cases, line)) {
        const std::vector<std::string> c = test::split_tabs(line);
        ASSERT_EQ(c.size(), 12u) << line;
        const std::string& name = c[0];
        SCOPED_TRACE(name);
        const f32 speed = std::stof(c[1]), yaw = std::stof(c[2]), dt = std::stof(c[3]), length = std::stof(c[5]);
        const f32 range = std::stof(c[6]), fadein = std::stof(c[8]);
        const bool fade = c[7] == "1";
        const u32 n = u32(std::stoul(c[4]));
        describe_shot(length, range, fade, fadein);
        Projectile* p = launch(turned(yaw, Vector3(std::stof(c[9]), std::stof(c[10]), std::stof(c[11]))), speed);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->length(), length);
        const game3d::VisualRepresentation* visual = p->visual_representation();
        ASSERT_NE(visual, nullptr);
        ASSERT_EQ(visual->part_count(), 2u);
        auto* glow = static_cast<DynamicBillboard*>(visual->part(0)->object);
        ASSERT_NE(glow, nullptr);
        glow->set_opacity(0.75f);
        ASSERT_EQ(frames[name].size(), n);
        for (u32 i = 0; i < n; ++i) {
            const std::vector<std::string>& f = frames[name][i];
            const std::string what = name + " frame " + f[1];
            step(1, dt);
            ASSERT_TRUE(alive(p)) << what;
            expect_near(p->world_position(), triple(f[2]), 1e-5f, what);
            const Vector3 tail = triple(f[3]), head = triple(f[4]);
            // The body at its new place: the box of the head and the point half a length behind it.
            AABB box;
            p->aabb(box);
            const Vector3 back = speed != 0.0f ? p->world_position() * 2.0f - head : p->world_position();
            expect_near(box.min_pt,
                        Vector3(std::min(back.x, head.x), std::min(back.y, head.y), std::min(back.z, head.z)), 1e-5f,
                        what + " box");
            expect_near(box.max_pt,
                        Vector3(std::max(back.x, head.x), std::max(back.y, head.y), std::max(back.z, head.z)), 1e-5f,
                        what + " box");
            EXPECT_NEAR((head - tail).length(), std::abs(speed) * dt * 0.001f + (speed != 0 ? length : 0), 1e-5f);
            expect_near(p->linear_velocity(), (head - tail).safe_normalized() * speed * (speed < 0 ? -1.0f : 1.0f),
                        1e-5f, what + " velocity");
            EXPECT_NEAR(var(p, "energy"), std::stof(f[5]), 1e-6f) << what;
            EXPECT_NEAR(glow->opacity(), f[6] == "-" ? 0.75f : std::stof(f[6]), 1e-6f) << what;
        }
        if (name == "mend") {
            // No range to fade over gives no energy; the next world step kills it for having flown past the range.
            step(1, dt);
            EXPECT_FALSE(alive(p));
        }
        Actor::kill(p);
        step();
        ++count;
    }
    EXPECT_EQ(count, 7u);
    EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(ProjectileTest, ASpeedOrTurnSetBetweenFramesTakesEffectInTheNextFrame) {
    describe_shot(1.0f, 1000.0f, false, 0.01f);
    Projectile* p = launch(turned(0, Vector3(0, 1, 0)), 10.0f);
    ASSERT_NE(p, nullptr);
    // Frames of 100 ms: the speed set before the frame (as a script sets it), the yaw the shot is turned to before
    // it (local +Z is (sin, 0, cos) of the yaw), and the expected place after it.
    struct Frame {
        f32 speed;
        f32 yaw;
        Vector3 at;
    };
    const Frame frames[] = {
        {10.0f, 0, {0, 1, 1.0f}},     {10.0f, 0, {0, 1, 2.0f}},     {25.0f, 0, {0, 1, 4.5f}},
        {-5.0f, 0, {0, 1, 4.0f}},     {0.0f, 0, {0, 1, 4.0f}},      {-0.0f, 0, {0, 1, 4.0f}},
        {20.0f, 90, {2.0f, 1, 4.0f}}, {20.0f, 90, {4.0f, 1, 4.0f}}, {20.0f, 0, {4.0f, 1, 6.0f}},
    };
    f32 yaw = 0;
    for (const Frame& f : frames) {
        const std::string what = "speed " + std::to_string(f.speed) + " yaw " + std::to_string(f.yaw);
        SharedData::actors().set_number_var(p->uid(), "speed", f.speed);
        if (f.yaw != yaw) {
            p->set_world_matrix(turned(f.yaw, p->world_position()), false);
            yaw = f.yaw;
        }
        step(1, 100.0f);
        ASSERT_TRUE(alive(p)) << what;
        expect_near(p->world_position(), f.at, 1e-5f, what);
        const f32 a = f.yaw * 0.017453292f;
        expect_near(p->linear_velocity(), Vector3(std::sin(a), 0, std::cos(a)) * f.speed, 1e-5f, what + " velocity");
    }
    EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(ProjectileTest, APlaceGivenBackIsMadeAgainAndNoTwoLiveProjectilesShareOne) {
    describe_shot(1.0f, 1000.0f, false, 0.01f);
    // More than one block of places; at speed 0 none moves.
    std::vector<Projectile*> shots;
    for (int i = 0; i < 150; ++i)
        shots.push_back(launch(turned(0, Vector3(f32(i), 1, 0)), 0.0f));
    auto distinct_and_aligned = [](const std::vector<Projectile*>& list) {
        std::set<const Projectile*> seen;
        for (const Projectile* p : list)
            if (!p || reinterpret_cast<uintptr_t>(p) % 64 != 0 || !seen.insert(p).second)
                return false;
        return true;
    };
    ASSERT_TRUE(distinct_and_aligned(shots));
    // Every other one dies and the list's maintenance deletes it.
    std::set<const Projectile*> given_back;
    std::vector<Projectile*> kept;
    for (size_t i = 0; i < shots.size(); ++i) {
        if (i % 2) {
            given_back.insert(shots[i]);
            Actor::kill(shots[i]);
        } else {
            kept.push_back(shots[i]);
        }
    }
    step();
    for (const Projectile* p : given_back)
        ASSERT_EQ(ActorList::live_index(p), Array<Actor*>::npos);
    // The new ones take the places given back, and the survivors keep theirs.
    for (int i = 0; i < 75; ++i) {
        Projectile* p = launch(turned(0, Vector3(f32(i), 2, 0)), 0.0f);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(given_back.count(p), 1u) << i;
        kept.push_back(p);
    }
    EXPECT_TRUE(distinct_and_aligned(kept));
    for (size_t i = 0; i < 75; ++i)
        EXPECT_EQ(kept[i]->world_position(), Vector3(f32(2 * i), 1, 0)) << i;
    for (size_t i = 0; i < 75; ++i)
        EXPECT_EQ(kept[75 + i]->world_position(), Vector3(f32(i), 2, 0)) << i;
    EXPECT_TRUE(problems().empty()) << problems().front();
}

// ---- the ray ----

TEST_F(ProjectileTest, TheRayReachesHalfALengthBehindTheOldPlaceAndAheadOfTheNewOne) {
    assign_level();
    PhysWorld::Instance()->release_clipmesh();
    describe_shot(1.0f, 1000.0f, false, 0.01f);
    // A thin plate across the way, at z = at (its faces 0.05 before and after), tested with one projectile flying
    // from z = 0 in a 50 ms frame at 20 m/s along +z, or -20 along -z (a negative "at" mirrored), with the twin.
    const struct {
        f32 at;
        f32 speed;
        bool hit;
    } cases[] = {{-0.35f, 20, true}, {-0.6f, 20, false}, {1.45f, 20, true},   {1.6f, 20, false},
                 {0.35f, -20, true}, {0.6f, -20, false}, {-1.45f, -20, true}, {0.5f, 20, true}};
    for (const auto& c : cases) {
        const std::string what = "plate at " + std::to_string(c.at) + " speed " + std::to_string(c.speed);
        world_test::BulletTwinWorld twin;
        btBoxShape plate_shape(btVector3(2, 2, 0.05f));
        twin.add_object(&plate_shape, btVector3(0, 1, c.at), -1, -1);
        const f32 dir = c.speed > 0 ? 1.0f : -1.0f;
        const Vector3 tail(0, 1, -0.5f * dir), head(0, 1, 1.5f * dir);
        const TwinHit expected = twin_ray(*twin.world, tail, head);
        ASSERT_EQ(expected.hit, c.hit) << what;

        Actor* plate = target(Vector3(0, 1, c.at), Vector3(2, 2, 0.05f));
        ASSERT_NE(plate, nullptr);
        Projectile* p = launch(turned(0, Vector3(0, 1, 0)), c.speed);
        ASSERT_NE(p, nullptr);
        step(1, 50.0f);
        EXPECT_EQ(alive(p), !c.hit) << what;
        if (c.hit) {
            const Vector3 point = tail + (head - tail).safe_normalized() * expected.distance;
            EXPECT_NEAR(var(p, "hit.x"), point.x, 1e-4f) << what;
            EXPECT_NEAR(var(p, "hit.y"), point.y, 1e-4f) << what;
            EXPECT_NEAR(var(p, "hit.z"), point.z, 1e-4f) << what;
            EXPECT_NEAR(var(p, "hit.nx"), expected.normal.x, 1e-5f) << what;
            EXPECT_NEAR(var(p, "hit.ny"), expected.normal.y, 1e-5f) << what;
            EXPECT_NEAR(var(p, "hit.nz"), expected.normal.z, 1e-5f) << what;
        }
        Actor::kill_all();
        step();
    }
}

TEST_F(ProjectileTest, TheMaskDecidesWhichGroupsTheRayMeetsThroughItsLow16Bits) {
    assign_level();
    PhysWorld::Instance()->release_clipmesh();
    const u32 a = TagSet::mask_from_names("CollisionGroup", "A"), b = TagSet::mask_from_names("CollisionGroup", "B");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    Actor* plate = target(Vector3(0, 1, 1), Vector3(2, 2, 0.05f));
    ASSERT_NE(plate, nullptr);
    for (const char* mask : {"B", "A", "*"}) {
        SCOPED_TRACE(mask);
        describe_shot(1.0f, 1000.0f, false, 0.01f, mask);
        Projectile* p = launch(turned(0, Vector3(0, 1, 0)), 20.0f);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->collision_mask(), TagSet::mask_from_names("CollisionGroup", mask));
        step(1, 50.0f);
        EXPECT_EQ(alive(p), std::strcmp(mask, "B") == 0) << "the plate is in A";
        if (alive(p))
            Actor::kill(p);
        step();
    }
    EXPECT_EQ(listener.lines.size(), 2u);
}

// ---- hits and events ----

TEST_F(ProjectileTest, AnActorHitPostsTheObjectEventAtOnceWithTheHitVariablesAlreadySet) {
    assign_level();
    describe_shot(1.0f, 1000.0f, true, 0.01f);
    Actor* plate = target(Vector3(3, 5, 1.2f), Vector3(2, 2, 0.05f));
    ASSERT_NE(plate, nullptr);
    Projectile* p = launch(turned(0, Vector3(3, 5, 0)), 20.0f);
    ASSERT_NE(p, nullptr);
    world_test::BulletTwinWorld twin;
    btBoxShape plate_shape(btVector3(2, 2, 0.05f));
    twin.add_object(&plate_shape, btVector3(3, 5, 1.2f), -1, -1);
    const Vector3 tail(3, 5, -0.5f), head(3, 5, 1.5f);
    const TwinHit expected = twin_ray(*twin.world, tail, head);
    ASSERT_TRUE(expected.hit);
    const Vector3 point = tail + (head - tail).safe_normalized() * expected.distance;

    Lines seen;
    listener.then = [&](const game3d::Event& event) {
        // Read while the event is delivered: the projectile still lives and holds this frame's values.
        Actor* prj = event.get_actor(StringUtil::hash("prj"));
        EXPECT_EQ(prj, p);
        EXPECT_EQ(event.get_actor(StringUtil::hash("actor")), plate);
        EXPECT_NEAR(var(prj, "hit.z"), point.z, 1e-4f);
        EXPECT_NEAR(var(prj, "hit.nz"), expected.normal.z, 1e-5f);
        EXPECT_NEAR(var(prj, "energy"), 1.0f - 1.0f / 1000.0f, 1e-6f);
        expect_near(event.get_vector3f("pos"), point, 1e-4f, "pos");
        expect_near(event.get_vector3f("normal"), expected.normal, 1e-5f, "normal");
        seen.push_back("delivered in frame " + std::to_string(frame));
    };
    step(1, 50.0f);
    listener.then = nullptr;
    char pos[96], normal[96];
    std::snprintf(pos, sizeof(pos), "(%g,%g,%g)", point.x, point.y, point.z);
    std::snprintf(normal, sizeof(normal), "(%g,%g,%g)", expected.normal.x, expected.normal.y, expected.normal.z);
    EXPECT_EQ(listener.lines, (Lines{std::string("1 Hit prj=<actor> actor=<actor> pos=") + pos + " normal=" + normal}));
    EXPECT_EQ(seen, (Lines{"delivered in frame 1"}));
    EXPECT_EQ(world->queued_events(), 0u) << "nothing queued";
    EXPECT_FALSE(alive(p));
    // It is gone: later frames post nothing more.
    step(3, 50.0f);
    EXPECT_EQ(listener.lines.size(), 1u);
}

TEST_F(ProjectileTest, ALevelHitPostsTheWorldEventWithTheFaceAndOtherLevelObjectsPostNothing) {
    // The level's floor at y = 0 for x in [-12, 0]: a shot straight down at x = -6 from y = 0.8.
    assign_level();
    describe_shot(1.0f, 1000.0f, false, 0.01f);
    const Matrix4 down(1, 0, 0, -6, 0, 0, -1, 0.8f, 0, 1, 0, 0.5f, 0, 0, 0, 1); // local +Z along world -Y
    Projectile* p = launch(down, 20.0f);
    ASSERT_NE(p, nullptr);
    // The twin: the level's faces as one triangle mesh in the order of its text, each face a fan.
    world_test::BulletTwinWorld twin;
    btTriangleMesh mesh;
    {
        std::istringstream in(decal_test::level_obj());
        std::vector<btVector3> vertices;
        std::string kind;
        while (in >> kind) {
            if (kind == "v") {
                f32 x, y, z;
                in >> x >> y >> z;
                vertices.emplace_back(x, y, z);
            } else if (kind == "f") {
                std::string rest;
                std::getline(in, rest);
                std::istringstream corners(rest);
                std::vector<int> face;
                for (std::string corner; corners >> corner;)
                    face.push_back(std::stoi(corner) - 1);
                for (size_t i = 2; i < face.size(); ++i)
                    mesh.addTriangle(vertices[face[0]], vertices[face[i - 1]], vertices[face[i]]);
            } else {
                std::getline(in, kind);
            }
        }
    }
    btBvhTriangleMeshShape level_twin(&mesh, true);
    twin.add_object(&level_twin, btVector3(0, 0, 0), -1, -1);
    const Vector3 tail(-6, 1.3f, 0.5f), head(-6, -0.7f, 0.5f);
    const TwinHit expected = twin_ray(*twin.world, tail, head);
    ASSERT_TRUE(expected.hit);
    step(1, 50.0f);
    EXPECT_FALSE(alive(p));
    ASSERT_EQ(listener.lines.size(), 1u);
    const Vector3 point = tail + (head - tail).safe_normalized() * expected.distance;
    char text[160];
    std::snprintf(text, sizeof(text), "1 Ground prj=<actor> pos=(%g,%g,%g) normal=(%g,%g,%g) face=%d", point.x, point.y,
                  point.z, expected.normal.x, expected.normal.y, expected.normal.z, expected.triangle);
    EXPECT_EQ(listener.lines[0], text);

    // A level object outside the clip mesh's groups, then with no clip mesh at all: no event, and still the kill.
    level_shape = CollisionShape::create(8, 2, 0.05f, 2);
    ASSERT_NE(level_shape, nullptr);
    level_object = CollisionObject::create(level_shape, i32(TagSet::mask_from_names("CollisionGroup", "B")), -1);
    ASSERT_NE(level_object, nullptr);
    level_object->set_usertype(20);
    level_object->set_position(-6, 0.5f, 0.5f);
    for (bool clip_mesh : {true, false}) {
        SCOPED_TRACE(clip_mesh ? "outside the clip mesh's groups" : "without a clip mesh");
        if (!clip_mesh)
            PhysWorld::Instance()->release_clipmesh();
        listener.lines.clear();
        Projectile* q = launch(down, 20.0f);
        ASSERT_NE(q, nullptr);
        step(1, 50.0f);
        EXPECT_FALSE(alive(q));
        EXPECT_NEAR(var(q, "hit.y"), 0.55f, 1e-4f) << "the plate's top face";
        EXPECT_TRUE(listener.lines.empty());
    }
}

// ---- the world box, the range and the kill ----

TEST_F(ProjectileTest, TheWorldBoxKeepsItsMaximumFacesAndTheRangeItsDistance) {
    describe_shot(1.0f, 5.0f, false, 0.01f);
    const struct {
        Vector3 at;
        bool lives;
    } places[] = {{{10000, 0, 0}, true},   {{-10000, 0, 0}, false},   {{0, 10000, 0}, true},
                  {{0, 0, -10000}, false}, {{0, 10000.5f, 0}, false}, {{9999, -9999, 9999}, true}};
    std::vector<std::pair<Projectile*, bool>> shots;
    for (const auto& place : places) {
        Matrix4 m;
        m.set_column(3, place.at);
        Projectile* p = launch(m, 0.0f);
        ASSERT_NE(p, nullptr);
        // Far from where they started counts for the range, so start each at its place.
        EXPECT_EQ(p->spawn_origin(), place.at);
        shots.emplace_back(p, place.lives);
    }
    step();
    for (u32 i = 0; i < shots.size(); ++i)
        EXPECT_EQ(alive(shots[i].first), shots[i].second) << i;
    Actor::kill_all();
    step();

    // The range of 5 m from the spawn point: exactly 5 lives, a little farther dies at the next world step.
    Projectile* p = launch(Matrix4(), 0.0f);
    ASSERT_NE(p, nullptr);
    Matrix4 m;
    m.set_column(3, Vector3(3, 0, 4));
    p->set_world_matrix(m, false);
    step();
    EXPECT_TRUE(alive(p));
    m.set_column(3, Vector3(3, 0, 4.001f));
    p->set_world_matrix(m, false);
    EXPECT_TRUE(alive(p));
    step();
    EXPECT_FALSE(alive(p));
}

TEST_F(ProjectileTest, TheRangeEdgeIsWhereTheRoundedRootPassesTheRange) {
    // Shots of several ranges, in one world step, each just within or just past its range (projectile_ref.py).
    std::istringstream in(test::script_sections(TARVOS_PROJECTILE_REF_SCRIPT).at("range"));
    std::vector<std::pair<Projectile*, std::string>> shots;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> c = test::split_tabs(line);
        ASSERT_EQ(c.size(), 3u) << line;
        describe_shot(1.0f, std::stof(c[0]), false, 0.01f);
        Projectile* p = launch(Matrix4(), 0.0f);
        ASSERT_NE(p, nullptr);
        Matrix4 m;
        m.set_column(3, triple(c[1]));
        p->set_world_matrix(m, false);
        shots.emplace_back(p, line);
    }
    ASSERT_EQ(shots.size(), 10u);
    step();
    for (const auto& [shot, line] : shots)
        EXPECT_EQ(alive(shot), test::split_tabs(line)[2] == "1") << line;
}

TEST_F(ProjectileTest, AKilledProjectileNeitherMovesNorTestsAgain) {
    assign_level();
    describe_shot(1.0f, 1000.0f, false, 0.01f);
    Actor* plate = target(Vector3(0, 1, 1), Vector3(2, 2, 0.05f));
    ASSERT_NE(plate, nullptr);
    Projectile* p = launch(turned(0, Vector3(0, 1, -3)), 20.0f);
    ASSERT_NE(p, nullptr);
    step(1, 50.0f);
    ASSERT_TRUE(alive(p));
    Actor::kill(p);
    // Its update called once more before the list lets it go (its own pass no longer does) changes nothing.
    const Vector3 at = p->world_position();
    for (int i = 0; i < 4; ++i)
        p->update(50.0f);
    EXPECT_EQ(p->world_position(), at);
    EXPECT_TRUE(listener.lines.empty());
    step(4, 50.0f);
    EXPECT_TRUE(listener.lines.empty());
}

// ---- skins, the class and the debug arrow ----

TEST_F(ProjectileTest, OneSkinNamedBaseCaseCountingAndTheUnknownSubclassIsNamedOnTheKindsChannel) {
    describe_shot(1.0f, 1000.0f, false, 0.01f);
    Projectile* p = launch(Matrix4(), 0.0f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->skin_count(), 1u);
    EXPECT_STREQ(p->skin_name(0), "base");
    EXPECT_EQ(p->current_skin(), 0u);
    EXPECT_TRUE(p->select_skin_by_name("base"));
    EXPECT_FALSE(p->select_skin_by_name("BASE"));
    EXPECT_FALSE(p->select_skin_by_name(nullptr));
    EXPECT_TRUE(p->select_skin(0));
    EXPECT_FALSE(p->select_skin(1));
    BoundingSphere sphere;
    p->center(sphere);
    EXPECT_EQ(sphere.radius, 1.0f);
    EXPECT_EQ(sphere.radius_sq, 1.0f);
    EXPECT_EQ(p->object_event(), StringUtil::hash("Hit"));
    EXPECT_EQ(p->world_event(), StringUtil::hash("Ground"));
    EXPECT_TRUE(problems().empty());

    Actor::CreateDesc desc = Actor::CreateDesc::make("Projectile", "arrow", Matrix4(), nullptr);
    EXPECT_EQ(Actor::create(&desc), nullptr);
    EXPECT_EQ(lines("error", "Projectile"), (Lines{"can't create Projectile of unknown sub-class \"arrow\"\n"}));
    EXPECT_EQ(Actor::find_class(Projectile::ClassName.hash()), &Projectile::actor_class());
    EXPECT_EQ(Projectile::actor_class().resolve_alias(StringUtil::hash("shot"), "fire"), std::string("fire"));
    EXPECT_EQ(Projectile::actor_class().prototype_tags("shot"), 0u);
}

struct LineVertex {
    f32 x, y, z;
    u32 colour;
};

TEST_F(ProjectileTest, TheNodeDrawsItsArrowInTheDebugPassOnly) {
    RenderDX9* render = VideoSystem::Instance()->render();
    ASSERT_NE(render, nullptr);
    DbgDraw::initialize(render);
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
    describe_shot(2.0f, 1000.0f, false, 0.01f);
    Projectile* p = launch(turned(90, Vector3(1, 2, 3)), 10.0f);
    ASSERT_NE(p, nullptr);
    for (u32 pass : {0u, 1u, 3u})
        p->draw(*render, pass);
    EXPECT_TRUE(drawn().empty());
    p->draw(*render, 2);
    const std::vector<LineVertex> v = drawn();
    ASSERT_EQ(v.size(), 10u) << "one arrow";
    expect_near({v[0].x, v[0].y, v[0].z}, Vector3(0, 2, 3), 1e-5f, "tail");
    expect_near({v[1].x, v[1].y, v[1].z}, Vector3(2, 2, 3), 1e-5f, "head");
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(v[1].colour, 0xFFFFFFFFu);
    DbgDraw::uninitialize();
}

TEST_F(ProjectileTest, TheModuleRegistersTheClassAndTheVariableNamesInItsRow) {
    const Lines notes = [&] {
        Lines out;
        for (const std::string& line : startup)
            if (line.find("class registered") != std::string::npos)
                out.push_back(line);
        return out;
    }();
    const auto at = [&](const char* name) {
        return std::find(notes.begin(), notes.end(),
                         std::string("note|game3d::Actor|\"") + name + "\" class registered\n") -
               notes.begin();
    };
    EXPECT_LT(at("Pawn"), at("Projectile"));
    EXPECT_LT(at("Projectile"), at("Item"));
    EXPECT_LT(at("Item"), std::ptrdiff_t(notes.size()));
    for (const char* name : {"speed", "energy", "hit.x", "hit.y", "hit.z", "hit.nx", "hit.ny", "hit.nz"})
        EXPECT_STREQ(SharedData::actors().registered_name(SharedData::name_hash(name)), name);
}

// ---- the program's bolt ----

TEST_F(ProjectileTest, TheDemoWorldConfigurationLoadsTheBoltAndItsEventsQuietly) {
    auto* content = new ArchiveFS();
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    // The bolt trails the fireball preset "ktw1'FireBall" (the game's class; its engine row stands in here) playing
    // the program's variant "default" over the game's particle atlas.
    ASSERT_TRUE(ps_Container::set_memory_size(ps_Container::DefaultMemorySize));
    load_program_package("KT-FX.tp25"); // the particle atlas "fx"
    ps_Manager* particles = ps_Manager::Instance();
    particles->register_class([]() -> vfx::ParticleSystem* { return new ps::OmniColor3Scale2Rotation2Attraction(); },
                              "ktw1'FireBall");
    particles->register_subclass("ktw1'FireBall", "default", "config/particles/FireBall--default.tc");
    ASSERT_TRUE(process_program_world_config());
    EXPECT_TRUE(problems().empty()) << problems().front();
    EXPECT_STREQ(game3d::EventRegistry::world().name(StringUtil::hash("BoltHitObject")), "BoltHitObject");
    EXPECT_STREQ(game3d::EventRegistry::world().name(StringUtil::hash("BoltHitWorld")), "BoltHitWorld");
    EXPECT_EQ(world->event_handler(StringUtil::hash("BoltHitObject")), nullptr) << "the listeners hear it";

    const game3d::ProjectilePrototype* bolt = Projectile::actor_class().prototypes().find("bolt");
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->effective_range, 60.0f);
    EXPECT_TRUE(bolt->fade_by_range);
    EXPECT_EQ(Actor::prototype_number_var("Projectile", "bolt", "speed"), 40.0f);
    Actor::CreateDesc desc = Actor::CreateDesc::make("Projectile", "bolt", Matrix4(), nullptr);
    Projectile* p = static_cast<Projectile*>(Actor::create(&desc));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->visual_representation(), nullptr);
    ASSERT_EQ(p->visual_representation()->part_count(), 3u);
    EXPECT_EQ(p->visual_representation()->part(0)->type, game3d::VisualRepresentation::partBillboard);
    EXPECT_EQ(p->visual_representation()->part(1)->type, game3d::VisualRepresentation::partTrail);
    ASSERT_EQ(p->visual_representation()->part(2)->type, game3d::VisualRepresentation::partParticleSystem);
    const auto* fireball = static_cast<const vfx::ParticleSystem*>(p->visual_representation()->part(2)->object);
    ASSERT_NE(fireball, nullptr);
    EXPECT_EQ(fireball->class_id(), StringUtil::hash("ktw1'FireBall"));
    EXPECT_EQ(fireball->subclass_id(), StringUtil::hash("default"));
    EXPECT_EQ(fireball->container().capacity(), 256u);
    step(1, 50.0f);
    expect_near(p->world_position(), Vector3(0, 0, 2), 1e-5f, "40 m/s for 50 ms");
    EXPECT_NEAR(var(p, "energy"), 1.0f - 2.0f / 60.0f, 1e-6f);
    EXPECT_TRUE(problems().empty()) << problems().front();
    Actor::kill_all();
    step();
    world->process_config(file("empty.tc", "game { }\n").c_str());
    particles->release_pools();
    ps_Manager::destroy_instance();
    ps_Container::shutdown_memory();
    FileSystem::set_slot(3, previous);
    delete content;
}

} // namespace projectile_test
