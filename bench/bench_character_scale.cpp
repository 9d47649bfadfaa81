// World frames at 1/60 s of N demo heroes walking (16, 64 and 128: the live-character table holds 128, and only the
// characters in it take part in the push between characters), on the program's modules, prototype and actions and a
// ground clip mesh of 3,200 triangles. Each hero walks a circle of 1 m about its place on a 4 m grid, driven as a
// controller drives a walking hero (the walk with its forward force, the heading along the circle, the walk's speed
// limit); now and then two come close enough to push each other. Ours: the program's frame (the phantoms' contact pass,
// the physics hooks and the library's step, the heroes' fixed steps with their walk, pose, skinning palette, footsteps,
// trackers, ground ray and collision parts, the push between characters and the actor list's maintenance); the script
// environment's garbage-collection slice, a fixed time budget per frame that no hero uses, is left out. The peer: the
// same bodies and ground phantoms made in the same library world directly, with the same work done directly each frame:
// the phantom's sweep and contact test, the forward force, the push and the gravity of the ground state before the
// library's step, the heading, the transform, the velocity and the skid after it, the walk's tree over the same clip on
// a skeleton of the same data with its pose, palette and footsteps, the ground ray, the collision parts with the reach,
// the push between heroes found from a grid of cells, and the list's positions and counters. The heroes settle for 150
// frames outside the timing; each case times 300 frames of one scene (the peer's lists keep their storage from frame to
// frame). Pinned to one core; compare the medians of the interleaved repetitions (BenchMain.h); per_actor is one hero's
// share of a frame, and a case whose heroes did not walk their circles on the ground says so.
#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/script/script_ScriptEnv.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Kinds/g_CharacterAction.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/MeshSkeleton.h"

#include "BenchCharacter.h"
#include "BenchGround.h"
#include "BenchMain.h"
#include "BenchProgram.h"
#include "BenchVideo.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef TARVOS_BENCH_DATA_DIR
#error "the benchmark needs TARVOS_BENCH_DATA_DIR and TARVOS_BENCH_PACKAGE_DIR"
#endif

namespace {

constexpr f32 FrameMs = 1000.0f / 60.0f;
constexpr int SettleFrames = 120;
constexpr int Frames = 300;
// The user type of the level's clip mesh, whose contacts with the ground phantom tell the ground.
constexpr i32 ClipMeshUserType = 20;
// The heroes stand on a grid of this spacing, each walking a circle of this radius at the walk's speed.
constexpr f32 Spacing = 4.0f;
constexpr f32 Radius = 1.0f;
constexpr f32 WalkSpeed = 1.4f;
constexpr f32 TurnRate = WalkSpeed / Radius;

HWND g_window = nullptr;
DataTree g_config;
bool g_ready = false;
std::vector<u8> g_ground_bytes;

// Hero i's place on the grid (rows of 12 about the origin) and its phase on its circle.
Vector3 home(u32 i) {
    return Vector3(f32(i % 12) * Spacing - 22.0f, 0.0f, f32(i / 12) * Spacing - 22.0f);
}
f32 phase(u32 i) {
    return f32((i * 2654435761u) >> 8 & 0xFFFF) / 65536.0f * 6.2831853f;
}

bool load_ground() {
    if (!bench::write_ground_package(g_ground_bytes))
        return false;
    InMemStream stream(g_ground_bytes.data(), u32(g_ground_bytes.size()));
    return ResourceCache::Instance()->load_builtin_package(stream, "bench-ground") &&
           PhysWorld::Instance()->assign_clipmesh("bench/ground", "world", ClipMeshUserType);
}

bool read_template();

bool start() {
    DataTree::Node* video = bench::open_video_window("BenchCharacterScale", "character scale", 64, g_window, g_config);
    if (!g_window || !video)
        return false;
    ResourceCache::Instance()->search_paths().add(TARVOS_BENCH_PACKAGE_DIR);
    if (!bench::start_program_modules(g_config))
        return false;
    // The program's collision groups and simulation steps.
    static const char physics_text[] =
        "PhysWorld { collision-group-list { group { name = \"static\" } group { name = \"dynamic\" } "
        "group { name = \"character\" } group { name = \"trigger\" } group { name = \"world\" } "
        "group { name = \"player\" } } simulation { max_substep_count = 10 fixed_time_step = 0.0166667 } }";
    DataTree physics;
    InMemStream text(physics_text, u32(sizeof(physics_text) - 1));
    if (!DataUtility::parse_stream(&text, &physics))
        return false;
    PhysWorld::Instance()->configure(physics.get_node("/PhysWorld"));
    return bench::load_hero() && load_ground() && read_template();
}

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (chdir(TARVOS_BENCH_DATA_DIR) != 0)
        std::fprintf(stderr, "bench_character_scale: cannot enter %s\n", TARVOS_BENCH_DATA_DIR);
    Log::set_level(2);
    g_ready = start();
    if (!g_ready)
        std::fprintf(stderr, "bench_character_scale: the modules did not start\n");
}

void per_actor(benchmark::State& state) {
    state.counters["per_actor"] = benchmark::Counter(
        f64(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Whether the heroes of the frames timed walked as they should: round their circles (within Stray of home), on the
// ground (nine in ten at least), one step each frame; otherwise the frames timed are not a walk and the case says so.
constexpr f32 Stray = 8.0f;

void walked(benchmark::State& state, u32 n, u32 grounded, u32 strayed, f64 steps_per_frame) {
    state.counters["grounded"] = f64(grounded) / f64(n);
    if (strayed || grounded * 10 < n * 9 || std::fabs(steps_per_frame - 1.0) > 0.01)
        state.SkipWithError("the heroes did not walk their circles on the ground, a step a frame");
}

// The heroes of our side, driven each frame as a controller drives a walking hero: the walk with its forward
// force, the heading along the circle and the walk's speed limit. The script environment's per-frame slice of
// garbage collection (a fixed time budget, spent whether or not anything uses scripts; no hero here does) stays
// out of the frames.
struct Heroes {
    explicit Heroes(u32 n) {
        ScriptEnv::Instance()->set_enabled(false);
        for (u32 i = 0; i < n; ++i) {
            // On its circle where its heading starts: walking along (cos a, 0, -sin a) from there goes round home.
            const f32 a = phase(i);
            const Vector3 at = home(i) + Vector3(std::sin(a), 0.0f, std::cos(a)) * Radius;
            game3d::Actor* actor =
                game3d::Actor::spawn_at("Character", "hero", at.x, at.y, at.z, game3d::Actor::NoBehaviour);
            if (!actor || actor->class_id() != game3d::Character::ClassName.hash())
                return;
            list.push_back(static_cast<game3d::Character*>(actor));
        }
        // They stand first, then walk.
        for (int f = 0; f < 30; ++f)
            Core::Instance()->update(FrameMs);
        for (game3d::Character* hero : list) {
            if (!hero->set_primary_action("walk"))
                return;
            hero->set_action_param(0, 1.0f);
        }
        ready = true;
    }
    ~Heroes() {
        game3d::Actor::kill_all();
        Core::Instance()->update(FrameMs);
        Core::Instance()->update(FrameMs);
        ScriptEnv::Instance()->set_enabled(true);
    }
    void drive() {
        time += FrameMs * 0.001f;
        for (u32 i = 0; i < list.size(); ++i) {
            game3d::Character* hero = list[i];
            const f32 a = phase(i) + time * TurnRate;
            hero->set_motion_constraint(0, game3d::Actor::mcHeading, Vector3(std::cos(a), 0.0f, -std::sin(a)), nullptr);
            game3d::PhysicalRepresentation* physical = hero->physical_representation();
            Vector3 v = physical->part_linear_velocity(0);
            const f32 speed = std::sqrt(v.x * v.x + v.z * v.z);
            if (speed > WalkSpeed) {
                v.x *= WalkSpeed / speed;
                v.z *= WalkSpeed / speed;
                physical->set_linear_velocity(v);
            }
        }
    }
    void frame() {
        drive();
        Core::Instance()->update(FrameMs);
    }
    u32 steps() const {
        u32 n = 0;
        for (const game3d::Character* hero : list)
            n += hero->layer(0)->updates;
        return n;
    }
    std::vector<game3d::Character*> list;
    f32 time = 0.0f;
    bool ready = false;
};

void BM_WalkingHeroes(benchmark::State& state) {
    if (!g_ready) {
        state.SkipWithError("the modules did not start");
        return;
    }
    const u32 n = u32(state.range(0));
    Heroes heroes(n);
    if (!heroes.ready || heroes.list.size() != n) {
        state.SkipWithError("the heroes did not start");
        return;
    }
    for (int f = 0; f < SettleFrames; ++f)
        heroes.frame();
    const u32 steps = heroes.steps();
    for (auto _ : state)
        heroes.frame();
    per_actor(state);
    u32 grounded = 0, strayed = 0;
    for (u32 i = 0; i < n; ++i) {
        game3d::Character* h = heroes.list[i];
        grounded += (h->ground_state() & game3d::Character::groundGrounded) ? 1 : 0;
        const Vector3 d = h->world_position() - home(i);
        strayed += !h->primary_action_active("walk") || !(std::sqrt(d.x * d.x + d.z * d.z) < Stray) ? 1 : 0;
    }
    walked(state, n, grounded, strayed, f64(heroes.steps() - steps) / (f64(state.iterations()) * n));
}

BENCHMARK(BM_WalkingHeroes)->Arg(16)->Arg(64)->Arg(128)->Iterations(Frames)->Unit(benchmark::kMicrosecond);

// ---- the peer ----

// What the peer takes over from the hero's prototype, read off one hero: its body and ground phantom as the library
// holds them, its pivot, ground, gravity and skidding values, its walk, its collision parts and its push.
struct HeroTemplate {
    f32 radius = 0.0f, half_height = 0.0f, phantom_scale = 1.0f;
    f32 inverse_mass = 0.0f;
    btVector3 angular_factor, linear_factor;
    f32 friction = 0.0f, restitution = 0.0f, linear_damping = 0.0f, angular_damping = 0.0f;
    f32 linear_sleep = 0.0f, angular_sleep = 0.0f, ccd_threshold = 0.0f, ccd_radius = 0.0f;
    int body_flags = 0, collision_flags = 0;
    i32 body_group = 0, body_mask = 0, phantom_group = 0, phantom_mask = 0;
    Vector3 pivot;
    i32 ground_ray_mask = 0;
    f32 landing_height = 0.0f, grounded_gravity = 0.0f, airborne_gravity = 0.0f, max_wall_normal_y = 0.0f;
    f32 skidding_k = 0.0f;
    f32 forward_force = 0.0f;
    f32 anti_cd_force = 0.0f, cylinder_scale = 0.0f;
    struct Part {
        std::string bone;
        Vector3 offset;
    };
    std::vector<Part> parts;
    std::vector<f32> footsteps; // the walk's time points, as fractions of its clip
    f32 clip_duration = 0.0f;
};
HeroTemplate g_template;

bool read_template() {
    game3d::Actor* actor = game3d::Actor::spawn_at("Character", "hero", 0.0f, 0.0f, 0.0f, game3d::Actor::NoBehaviour);
    if (!actor || actor->class_id() != game3d::Character::ClassName.hash())
        return false;
    auto* hero = static_cast<game3d::Character*>(actor);
    HeroTemplate& t = g_template;
    const CollisionObject* object = hero->physical_representation()->part_object(0);
    const btRigidBody* body = object ? btRigidBody::upcast(object->bt_object()) : nullptr;
    const Phantom* phantom = hero->ground_phantom();
    if (!body || !phantom || body->getCollisionShape()->getShapeType() != CAPSULE_SHAPE_PROXYTYPE)
        return false;
    const auto* capsule = static_cast<const btCapsuleShape*>(body->getCollisionShape());
    t.radius = capsule->getRadius();
    t.half_height = capsule->getHalfHeight();
    t.phantom_scale = phantom->bt_object()->getCollisionShape()->getLocalScaling().x();
    t.inverse_mass = body->getInvMass();
    t.angular_factor = body->getAngularFactor();
    t.linear_factor = body->getLinearFactor();
    t.friction = body->getFriction();
    t.restitution = body->getRestitution();
    t.linear_damping = body->getLinearDamping();
    t.angular_damping = body->getAngularDamping();
    t.linear_sleep = body->getLinearSleepingThreshold();
    t.angular_sleep = body->getAngularSleepingThreshold();
    t.ccd_threshold = body->getCcdMotionThreshold();
    t.ccd_radius = body->getCcdSweptSphereRadius();
    t.body_flags = body->getFlags();
    t.collision_flags = body->getCollisionFlags();
    t.body_group = body->getBroadphaseHandle()->m_collisionFilterGroup;
    t.body_mask = body->getBroadphaseHandle()->m_collisionFilterMask;
    t.phantom_group = phantom->bt_object()->getBroadphaseHandle()->m_collisionFilterGroup;
    t.phantom_mask = phantom->bt_object()->getBroadphaseHandle()->m_collisionFilterMask;
    t.pivot = hero->pivot();
    t.ground_ray_mask = i32(hero->ground_ray_mask());
    t.landing_height = hero->landing_height();
    t.grounded_gravity = hero->grounded_gravity();
    t.airborne_gravity = hero->airborne_gravity();
    t.max_wall_normal_y = hero->max_wall_normal_y();
    t.skidding_k = hero->skidding_k();
    const game3d::cfg_CharacterAction* walk = game3d::CharacterActions::find("hero_walk");
    const game3d::CharacterPrototype::CharCollision* collision = hero->collision_description();
    if (!walk || !collision)
        return false;
    t.forward_force = walk->physics.forward_force;
    for (const game3d::cfg_CharacterAction::TimePoint& point : walk->time_point)
        t.footsteps.push_back(point.time);
    t.anti_cd_force = collision->anti_cd_force;
    t.cylinder_scale = collision->nonattack_cd_cylinder_scale;
    for (const game3d::CharacterPrototype::CollisionPart& part : collision->part) {
        const game3d::CharacterPrototype::Offset& o = part.primitive.offset;
        t.parts.push_back({part.bone_name.text(), Vector3(o.x, o.y, o.z)});
    }
    const ani2::Clip* clip = static_cast<const ani2::Clip*>(Handle::get(ani2::Clip::find_handle("hero/walk")));
    t.clip_duration = clip ? clip->duration() : 0.0f;
    game3d::Actor::kill_all();
    Core::Instance()->update(FrameMs);
    Core::Instance()->update(FrameMs);
    return t.clip_duration > 0.0f && t.forward_force > 0.0f;
}

// The hooks a direct implementation calls: a footstep of the walk and an object the phantom starts or stops
// touching.
u32 g_footsteps = 0, g_entered = 0, g_left = 0;
[[gnu::noinline]] void on_footstep(u32 point) {
    g_footsteps += point + 1;
}
[[gnu::noinline]] void on_enter(const btCollisionObject* object) {
    g_entered += object ? 1 : 0;
}
[[gnu::noinline]] void on_leave(const btCollisionObject* object) {
    g_left += object ? 1 : 0;
}

// One contact of the ground phantom's pass.
struct PeerHit {
    const btCollisionObject* object;
    btVector3 point;
    btVector3 normal;
};

// Every hit along the phantom's sweep but its own and its body's.
struct PeerSweep : btCollisionWorld::ConvexResultCallback {
    PeerSweep(const btCollisionObject* self, const btCollisionObject* body, std::vector<PeerHit>& hits)
        : self(self), body(body), hits(hits) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const void* obj = proxy->m_clientObject;
        return obj != self && obj != body && ConvexResultCallback::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const btCollisionObject* obj = r.m_hitCollisionObject;
        const btVector3 n =
            normal_in_world ? r.m_hitNormalLocal : obj->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back(PeerHit{obj, r.m_hitPointLocal, n});
        return m_closestHitFraction;
    }
    const btCollisionObject* self;
    const btCollisionObject* body;
    std::vector<PeerHit>& hits;
};

// Every contact point of the phantom's contact test, its normal towards the phantom.
struct PeerContacts : btCollisionWorld::ContactResultCallback {
    PeerContacts(const btCollisionObject* self, const btCollisionObject* body, std::vector<PeerHit>& hits)
        : self(self), body(body), hits(hits) {}
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* first, int, int,
                             const btCollisionObjectWrapper* second, int, int) override {
        const bool phantom_first = first->getCollisionObject() == self;
        const btCollisionObject* obj = phantom_first ? second->getCollisionObject() : first->getCollisionObject();
        if (obj == self || obj == body)
            return 0.0f;
        hits.push_back(PeerHit{obj, cp.m_positionWorldOnB, phantom_first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB});
        return 0.0f;
    }
    const btCollisionObject* self;
    const btCollisionObject* body;
    std::vector<PeerHit>& hits;
};

// One hero of the peer: its body and ground phantom in the library, its skeleton with a tree playing the walk, and
// in plain fields what the hero keeps for its frame.
struct PeerHero {
    btDefaultMotionState motion;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCapsuleShape> phantom_shape;
    btPairCachingGhostObject phantom;
    MeshSkeleton skeleton;
    ani2::Motion tree;
    std::vector<Matrix4> bones, palette;
    std::vector<i32> part_bones;
    std::vector<Matrix4> part_xforms, previous_part_xforms;
    std::vector<PeerHit> contacts;                  // the phantom's contacts of this frame
    std::vector<const btCollisionObject*> touching; // the objects it touched last frame
    Matrix4 world;                                  // the body's transform with the pivot added
    Vector3 velocity{0, 0, 0};
    Vector3 last_step_position{0, 0, 0};
    Vector3 horizontal{0, 0, 0};
    f32 vertical = 0.0f;
    Vector3 heading{0, 0, 1};
    Vector3 anti_collision{0, 0, 0};
    bool overlapping = false, grounded = false, wall = false;
    f32 clip_time = 0.0f;
    f32 reach = 0.0f;
    u32 ground_hits = 0;

    Vector3 position() const { return world.translation(); }
};

// The peer's scene: N heroes made directly in the physics world's library world, beside its ground clip mesh.
struct Peer {
    explicit Peer(u32 n) : library(PhysWorld::Instance()->collision_world()) {
        const ClipMesh* clip = PhysWorld::Instance()->clipmesh();
        ground = clip && clip->collision_object() ? clip->collision_object()->bt_object() : nullptr;
        if (!library || !ground)
            return;
        const HeroTemplate& t = g_template;
        shape = std::make_unique<btCapsuleShape>(t.radius, 2.0f * t.half_height);
        const f32 mass = t.inverse_mass > 0.0f ? 1.0f / t.inverse_mass : 0.0f;
        btVector3 inertia;
        shape->calculateLocalInertia(mass, inertia);
        for (u32 i = 0; i < n; ++i) {
            auto h = std::make_unique<PeerHero>();
            const f32 a = phase(i);
            const Vector3 at = home(i) + Vector3(std::sin(a), 0.0f, std::cos(a)) * Radius - t.pivot;
            h->motion.setWorldTransform(
                btTransform(btMatrix3x3::getIdentity(), phys::to_library_point(at.x, at.y, at.z)));
            btRigidBody::btRigidBodyConstructionInfo info(mass, &h->motion, shape.get(), inertia);
            info.m_friction = t.friction;
            info.m_restitution = t.restitution;
            info.m_linearDamping = t.linear_damping;
            info.m_angularDamping = t.angular_damping;
            info.m_linearSleepingThreshold = t.linear_sleep;
            info.m_angularSleepingThreshold = t.angular_sleep;
            h->body = std::make_unique<btRigidBody>(info);
            h->body->setFlags(t.body_flags);
            h->body->setGravity(btVector3(0, 0, 0));
            h->body->setCollisionFlags(t.collision_flags);
            h->body->setAngularFactor(t.angular_factor);
            h->body->setLinearFactor(t.linear_factor);
            h->body->setCcdMotionThreshold(t.ccd_threshold);
            h->body->setCcdSweptSphereRadius(t.ccd_radius);
            h->phantom_shape = std::make_unique<btCapsuleShape>(t.radius, 2.0f * t.half_height);
            h->phantom_shape->setLocalScaling(btVector3(t.phantom_scale, t.phantom_scale, t.phantom_scale));
            h->phantom.setCollisionShape(h->phantom_shape.get());
            h->phantom.setCollisionFlags(h->phantom.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            h->phantom.setWorldTransform(h->body->getWorldTransform());
            if (!h->skeleton.construct("hero"))
                return;
            h->tree.reset(&h->skeleton);
            if (!h->tree.add_animation_node("hero/walk", true, 1.0f))
                return;
            h->bones.resize(h->skeleton.part_count());
            h->palette.resize(h->skeleton.part_count());
            for (const HeroTemplate::Part& part : t.parts)
                h->part_bones.push_back(h->skeleton.find_part(part.bone.c_str()));
            h->part_xforms.resize(t.parts.size());
            h->previous_part_xforms.resize(t.parts.size());
            h->contacts.reserve(16);
            h->touching.reserve(16);
            h->world.set_column(3, at + t.pivot);
            h->last_step_position = at + t.pivot;
            library->addRigidBody(h->body.get(), t.body_group, t.body_mask);
            library->addCollisionObject(&h->phantom, t.phantom_group, t.phantom_mask);
            heroes.push_back(std::move(h));
        }
        positions.resize(n);
        list.resize(n);
        for (u32 i = 0; i < n; ++i)
            list[i] = heroes[i].get();
        ready = true;
    }
    ~Peer() {
        for (auto& h : heroes) {
            library->removeCollisionObject(&h->phantom);
            library->removeRigidBody(h->body.get());
        }
    }

    // The controller's drive, as the heroes': the heading along the circle and the walk's speed limit.
    void drive() {
        time += FrameMs * 0.001f;
        for (u32 i = 0; i < heroes.size(); ++i) {
            PeerHero& h = *heroes[i];
            const f32 a = phase(i) + time * TurnRate;
            h.heading = Vector3(std::cos(a), 0.0f, -std::sin(a));
            btVector3 v = h.body->getLinearVelocity();
            const f32 speed = std::sqrt(v.x() * v.x() + v.z() * v.z());
            if (speed > WalkSpeed) {
                v.setX(v.x() * (WalkSpeed / speed));
                v.setZ(v.z() * (WalkSpeed / speed));
                h.body->setLinearVelocity(v);
            }
        }
    }

    // The phantom follows the body: swept from where it was to the body's place when it moved, then its contacts
    // there; what it starts and stops touching goes to the hooks.
    void phantom_pass(PeerHero& h) {
        btTransform b;
        h.motion.getWorldTransform(b);
        const btTransform a = h.phantom.getWorldTransform();
        const btBroadphaseProxy* proxy = h.phantom.getBroadphaseHandle();
        h.contacts.clear();
        if ((b.getOrigin() - a.getOrigin()).length2() > 1e-12f) {
            PeerSweep sweep(&h.phantom, h.body.get(), h.contacts);
            sweep.m_collisionFilterGroup = proxy->m_collisionFilterGroup;
            sweep.m_collisionFilterMask = proxy->m_collisionFilterMask;
            library->convexSweepTest(h.phantom_shape.get(), a, b, sweep, 0.0f);
            const size_t swept = h.contacts.size();
            h.phantom.setWorldTransform(b);
            overlaps.clear();
            PeerContacts contact(&h.phantom, h.body.get(), overlaps);
            contact.m_collisionFilterGroup = proxy->m_collisionFilterGroup;
            contact.m_collisionFilterMask = proxy->m_collisionFilterMask;
            library->contactTest(&h.phantom, contact);
            for (const PeerHit& hit : overlaps) {
                bool found = false;
                for (size_t k = 0; k < swept && !found; ++k)
                    found = h.contacts[k].object == hit.object;
                if (!found)
                    h.contacts.push_back(hit);
            }
        } else {
            PeerContacts contact(&h.phantom, h.body.get(), h.contacts);
            contact.m_collisionFilterGroup = proxy->m_collisionFilterGroup;
            contact.m_collisionFilterMask = proxy->m_collisionFilterMask;
            library->contactTest(&h.phantom, contact);
        }
        const auto listed = [](const std::vector<const btCollisionObject*>& in, const btCollisionObject* o) {
            for (const btCollisionObject* e : in)
                if (e == o)
                    return true;
            return false;
        };
        now.clear();
        for (const PeerHit& hit : h.contacts)
            if (!listed(now, hit.object))
                now.push_back(hit.object);
        for (const btCollisionObject* o : h.touching)
            if (!listed(now, o))
                on_leave(o);
        for (const btCollisionObject* o : now)
            if (!listed(h.touching, o))
                on_enter(o);
        h.touching.swap(now);
    }

    // Before the library's step: the walk's forward force along the body, the push, the ground and the walls from
    // the phantom's contacts with the ground, and the gravity of that state.
    void pre_step(PeerHero& h) {
        const HeroTemplate& t = g_template;
        btRigidBody& body = *h.body;
        btTransform m;
        h.motion.getWorldTransform(m);
        const btVector3 f = m.getBasis() * btVector3(0.0f, 0.0f, t.forward_force);
        body.activate(true);
        body.applyCentralForce(f);
        if (h.overlapping)
            body.applyCentralForce(btVector3(h.anti_collision.x, h.anti_collision.y, h.anti_collision.z));
        const Vector3 at = h.position();
        bool candidate = false, touching = false;
        for (const PeerHit& hit : h.contacts) {
            if (hit.object != ground)
                continue;
            candidate = candidate || std::fabs(hit.point.y() - at.y) < t.landing_height;
            touching = touching || std::fabs(hit.normal.y()) < t.max_wall_normal_y;
        }
        // Driven by the walk, a rising body still counts as on the ground.
        h.wall = touching;
        h.grounded = candidate;
        btVector3 v = body.getLinearVelocity();
        if (h.grounded && v.y() < 0.0f)
            body.setLinearVelocity(btVector3(v.x(), 0.0f, v.z()));
        body.activate(false);
        body.applyCentralForce(btVector3(0.0f, -(h.grounded ? t.grounded_gravity : t.airborne_gravity), 0.0f));
    }

    // After the library's step: the heading, the node's transform and velocity, and the sideways skid damped.
    void post_step(PeerHero& h, f32 dt) {
        const HeroTemplate& t = g_template;
        btRigidBody& body = *h.body;
        btTransform m;
        h.motion.getWorldTransform(m);
        const f32 x = h.heading.x, z = h.heading.z;
        m.getBasis().setValue(z, 0.0f, x, 0.0f, 1.0f, 0.0f, -x, 0.0f, z);
        h.motion.setWorldTransform(m);
        body.setCenterOfMassTransform(m);
        body.setInterpolationWorldTransform(m);
        library->updateSingleAabb(&body);
        const btMatrix3x3& r = m.getBasis();
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                h.world(u32(row), u32(col)) = r[row][col];
        }
        const btVector3& o = m.getOrigin();
        h.world.set_column(3, Vector3(o.x() + t.pivot.x, o.y() + t.pivot.y, o.z() + t.pivot.z));
        btVector3 v = body.getLinearVelocity();
        const btVector3 d = (r * btVector3(0.0f, 0.0f, 1.0f)).normalized();
        const f32 speed = v.length();
        const btVector3 n = speed > 1e-6f ? v / speed : v;
        const f32 c = d.dot(n);
        const f32 fade = std::pow(1.0f - t.skidding_k, dt);
        v *= c + (1.0f - c) * fade;
        body.setLinearVelocity(v);
        h.velocity = Vector3(v.x(), v.y(), v.z());
    }

    // The hero's step: the motion input, the walk's tree and its pose into the skeleton, the skinning palette, the
    // walk's footsteps, the ground ray below the body and the collision parts on their bones with the reach.
    void step(PeerHero& h, f32 dt) {
        const HeroTemplate& t = g_template;
        const Vector3 at = h.position();
        const Vector3 moved = at - h.last_step_position;
        Vector3 input(0, 0, 0);
        if (!(moved.x == 0.0f && moved.y == 0.0f && moved.z == 0.0f)) {
            // The rotation's inverse is its transpose.
            const Vector3 d(h.world(0, 0) * moved.x + h.world(1, 0) * moved.y + h.world(2, 0) * moved.z,
                            h.world(0, 1) * moved.x + h.world(1, 1) * moved.y + h.world(2, 1) * moved.z,
                            h.world(0, 2) * moved.x + h.world(1, 2) * moved.y + h.world(2, 2) * moved.z);
            h.horizontal.x += d.x;
            h.horizontal.z += d.z;
            h.vertical += d.y;
        }
        if (std::sqrt(h.horizontal.x * h.horizontal.x + h.horizontal.z * h.horizontal.z) > 0.001f) {
            input.x = h.horizontal.x;
            input.z = h.horizontal.z;
            h.horizontal = Vector3(0, 0, 0);
        }
        if (std::fabs(h.vertical) > 0.001f) {
            input.y = h.vertical;
            h.vertical = 0.0f;
        }
        Vector3 delta;
        h.tree.update(dt, input, &delta);
        const u32 n = bench::pose_bones(h.tree, h.bones.data());
        h.skeleton.set_motive_part(true, h.skeleton.part_count() - 1);
        h.skeleton.set_part_local_xforms(h.bones.data(), n);
        h.skeleton.skin_xforms(h.palette.data(), u32(h.palette.size()));

        const f32 before = h.clip_time / t.clip_duration;
        h.clip_time = std::fmod(h.clip_time + dt, t.clip_duration);
        const f32 after = h.clip_time / t.clip_duration;
        for (u32 i = 0; i < t.footsteps.size(); ++i) {
            const f32 e = t.footsteps[i];
            if (after < before ? (e >= before || e < after) : (e >= before && e < after))
                on_footstep(i);
        }

        h.ground_hits += bench::ground_ray_hits(library, h.body.get(), at, t.ground_ray_mask) ? 1 : 0;

        const i32 motive = h.skeleton.motive_part();
        const Vector3 motive_at = h.skeleton.do_part_xform(u32(motive)).translation();
        f32 reach = 0.0f;
        for (size_t i = 0; i < t.parts.size(); ++i) {
            const i32 bone = h.part_bones[i];
            if (bone < 0)
                continue;
            const f32 dist = bench::place_part(h.skeleton, bone, t.parts[i].offset, motive, motive_at, h.world, at,
                                               h.part_xforms[i], h.previous_part_xforms[i]);
            reach = dist > reach ? dist : reach;
        }
        h.reach = reach;
        h.last_step_position = at;
    }

    // The push between heroes closer than their scaled reaches. No two heroes farther apart on the ground plane
    // than twice the largest scaled reach can push: the heroes sorted into square cells of that edge, each takes
    // the others in the 3 x 3 cells around its own, in the order of the list.
    void anti_collision() {
        const HeroTemplate& t = g_template;
        const u32 n = u32(heroes.size());
        f32 reach = 0.0f;
        for (const auto& h : heroes)
            reach = std::max(reach, h->reach * t.cylinder_scale);
        const f64 edge = 2.0 * f64(reach) * (1.0 + 1.0 / 1024.0) + 1e-6;
        const auto cell = [edge](const Vector3& p, i64 dx, i64 dz) {
            return u64(i64(std::floor(f64(p.x) / edge)) + dx + (i64(1) << 30)) << 32 |
                   u64(i64(std::floor(f64(p.z) / edge)) + dz + (i64(1) << 30));
        };
        cells.clear();
        for (u32 i = 0; i < n; ++i)
            cells.push_back({cell(heroes[i]->position(), 0, 0), i});
        std::sort(cells.begin(), cells.end());
        for (u32 p = 0; p < n; ++p) {
            PeerHero& hp = *heroes[p];
            hp.overlapping = false;
            near.clear();
            for (i64 dx = -1; dx <= 1; ++dx) {
                const u64 first = cell(hp.position(), dx, -1), last = cell(hp.position(), dx, 1);
                for (auto at = std::lower_bound(cells.begin(), cells.end(), std::pair<u64, u32>(first, 0));
                     at != cells.end() && at->first <= last; ++at)
                    near.push_back(at->second);
            }
            std::sort(near.begin(), near.end());
            for (u32 q : near) {
                if (q == p)
                    continue;
                PeerHero& hq = *heroes[q];
                const Vector3 d = hq.position() - hp.position();
                if (!(d.length() < hp.reach * t.cylinder_scale + hq.reach * t.cylinder_scale))
                    continue;
                const f32 length = d.length();
                const Vector3 away = length > 1e-6f ? d * (1.0f / length) : d;
                hp.overlapping = hq.overlapping = true;
                hp.anti_collision = away * -t.anti_cd_force;
                hq.anti_collision = away * t.anti_cd_force;
            }
        }
    }

    // The list's maintenance: the positions for an index and the counters.
    void maintain() {
        u32 total = 0;
        for (PeerHero* h : list)
            if (h)
                positions[total++] = h->position();
        counters[0] = total;
        counters[1] = total;
        counters[2] = 0;
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(counters);
    }

    void frame() {
        const f32 dt = FrameMs * 0.001f;
        drive();
        for (auto& h : heroes)
            phantom_pass(*h);
        for (auto& h : heroes)
            pre_step(*h);
        library->stepSimulation(dt, 10, 0.0166667f);
        for (auto& h : heroes)
            post_step(*h, dt);
        for (auto& h : heroes)
            step(*h, game3d::Character::FixedStep);
        steps += heroes.size();
        anti_collision();
        maintain();
    }

    btDiscreteDynamicsWorld* library;
    const btCollisionObject* ground = nullptr;
    std::unique_ptr<btCapsuleShape> shape;
    std::vector<std::unique_ptr<PeerHero>> heroes;
    std::vector<PeerHero*> list;
    std::vector<Vector3> positions;
    std::vector<PeerHit> overlaps;
    std::vector<const btCollisionObject*> now;
    std::vector<std::pair<u64, u32>> cells;
    std::vector<u32> near;
    u32 counters[3] = {};
    f32 time = 0.0f;
    u64 steps = 0;
    bool ready = false;
};

void BM_WalkingPeer(benchmark::State& state) {
    if (!g_ready) {
        state.SkipWithError("the modules did not start");
        return;
    }
    const u32 n = u32(state.range(0));
    Peer peer(n);
    if (!peer.ready) {
        state.SkipWithError("the peer's heroes did not start");
        return;
    }
    for (int f = 0; f < SettleFrames + 30; ++f)
        peer.frame();
    const u64 steps = peer.steps;
    for (auto _ : state)
        peer.frame();
    per_actor(state);
    u32 grounded = 0, strayed = 0;
    for (u32 i = 0; i < n; ++i) {
        const PeerHero& h = *peer.heroes[i];
        grounded += h.grounded ? 1 : 0;
        const Vector3 d = h.position() - home(i);
        strayed += !(std::sqrt(d.x * d.x + d.z * d.z) < Stray) ? 1 : 0;
    }
    walked(state, n, grounded, strayed, f64(peer.steps - steps) / (f64(state.iterations()) * n));
}
BENCHMARK(BM_WalkingPeer)->Arg(16)->Arg(64)->Arg(128)->Iterations(Frames)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
