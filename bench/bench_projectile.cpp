// One world step of N projectiles (100, 500, 1,000 and 3,000) in flight at 40 m/s (1/60 s) over a ground clip mesh (a
// 40 x 40 grid of 2 m quads, 3,200 triangles) among 20 static actor boxes: every projectile's per-frame update (the
// base actor step, the move, the energy and its ray against actors and the clip mesh) and the world step's box and
// range check, against the same N rays cast in the same library world directly with the library's closest-hit callback,
// plus the same matrix update and the same per-shot bookkeeping kept in plain fields (the base step's waypoint, timed-
// force, visual-part, animation and flag tests with the hold time counted down, the speed read, the velocity, energy
// and age written, and the world step's box and range check with its quick squared-distance test first). None of the
// rays hits: they pass over the boxes and the ground. Every 64 steps both sides put their shots back at their starting
// places, outside the timing; one untimed step first makes our shots' energy variables, which each makes once in its
// flight. Pinned to one core; compare the medians of the interleaved repetitions (BenchMain.h); the counter
// per_projectile is the time of one projectile's share of a step (printed in us), and the ratio is ours / peer.
#include "Core/io/io_MemStream.h"
#include "Core/math/Math.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Projectile.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_World.h"

#include "BenchGround.h"
#include "BenchMain.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int Boxes = 20;
constexpr int StepsPerFlight = 64;
constexpr f32 FrameMs = 1000.0f / 60.0f;
constexpr f32 Speed = 40.0f;
constexpr f32 Length = 1.0f;
// The prototype's default effective range, which the bench's projectiles keep.
constexpr f32 Range = 1000.0f;
constexpr f32 Extent = game3d::Projectile::WorldExtent;
constexpr f32 Epsilon = Mathf::Epsilon;

// Shot i of n's start: five columns along z over 72 m, at four heights above the boxes, flying along +x.
Matrix4 start(int i, int n) {
    const int per_column = n / 5 > 0 ? n / 5 : 1;
    Matrix4 m;
    m.set_column(3, Vector3(-38.0f + f32(i / per_column) * 2.0f, 1.5f + f32(i % 4) * 0.5f,
                            -36.0f + f32(i % per_column) * (72.0f / f32(per_column))));
    // Local +z along world +x: the turn by 90 degrees about y.
    m.set_column(0, Vector3(0, 0, -1));
    m.set_column(2, Vector3(1, 0, 0));
    return m;
}

// The physics world with the ground clip mesh and the boxes (the actors' user type), and the projectile kind.
struct Scene {
    Scene() : world(PhysWorld::Instance()) {
        ResourceCache::Instance()->initialize();
        world->initialize(nullptr);
        ready = bench::write_ground_package(bytes);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        ready = ready && ResourceCache::Instance()->load_builtin_package(stream, "bench-ground") &&
                world->assign_clipmesh("bench/ground", "", game3d::Projectile::ClipMeshUserType);
        box = CollisionShape::create(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f);
        for (int i = 0; i < Boxes; ++i) {
            CollisionObject* object = CollisionObject::create(box, 0, 0);
            object->set_usertype(game3d::Actor::CollisionUserType);
            object->set_position(-30.0f + f32(i % 5) * 12.0f, 0.5f, -30.0f + f32(i / 5) * 15.0f);
            boxes.push_back(object);
        }
    }
    ~Scene() {
        for (CollisionObject* object : boxes)
            CollisionObject::destroy(object);
        CollisionShape::destroy(box);
        world->release_clipmesh();
        world->uninitialize();
        ResourceCache::Instance()->unload_package("bench-ground");
    }
    PhysWorld* world;
    std::vector<u8> bytes;
    CollisionShape* box = nullptr;
    std::vector<CollisionObject*> boxes;
    bool ready = false;
};

void BM_ProjectileStep(benchmark::State& state) {
    const int shot_count = int(state.range(0));
    Scene scene;
    game3d::Actor::initialize_module();
    game3d::Projectile::initialize_module();
    game3d::Projectile::Class& kind = game3d::Projectile::actor_class();
    kind.prototypes().add("bench", nullptr);
    std::vector<game3d::Projectile*> shots;
    for (int i = 0; i < shot_count; ++i) {
        const Matrix4 m = start(i, shot_count);
        auto* p = static_cast<game3d::Projectile*>(kind.create("bench", &m));
        if (!p)
            break;
        game3d::SharedData::actors().set_number_var(p->uid(), "speed", Speed);
        game3d::ActorList::live().push_back(p);
        p->on_spawned(nullptr);
        p->set_enabled(true);
        shots.push_back(p);
    }
    if (!scene.ready || shots.size() != size_t(shot_count) || shots[0]->effective_range() != Range)
        state.SkipWithError("the scene did not build");
    // One step outside the timing makes every shot's energy variable, which a shot makes once in its flight; the
    // shots then start again from their places.
    for (game3d::Projectile* p : shots)
        p->update(FrameMs);
    game3d::Projectile::update_all();
    for (int i = 0; i < shot_count; ++i) {
        shots[i]->set_world_matrix(start(i, shot_count), false);
        shots[i]->on_spawned(nullptr);
    }
    int steps = 0;
    for (auto _ : state) {
        if (steps++ == StepsPerFlight) {
            state.PauseTiming();
            for (int i = 0; i < shot_count; ++i) {
                shots[i]->set_world_matrix(start(i, shot_count), false);
                shots[i]->on_spawned(nullptr);
            }
            steps = 1;
            state.ResumeTiming();
        }
        for (game3d::Projectile* p : shots)
            p->update(FrameMs);
        game3d::Projectile::update_all();
    }
    u32 alive = 0;
    for (game3d::Projectile* p : shots)
        alive += p->enabled() ? 1 : 0;
    if (alive != u32(shot_count))
        state.SkipWithError("a projectile hit something or left its range");
    state.counters["per_projectile"] =
        benchmark::Counter(shot_count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    game3d::ActorList::live().clear();
    for (game3d::Projectile* p : shots)
        delete p;
    kind.prototypes().clear();
    game3d::Projectile::uninitialize_module();
    game3d::Actor::uninitialize_module();
}

// The least float at or above the square of a positive range (0 for any other): a squared distance below it is
// within the range.
f32 square_bound(f32 range) {
    if (!(range > 0.0f))
        return 0.0f;
    const double square = double(range) * double(range);
    if (square > double(std::numeric_limits<f32>::max()))
        return std::numeric_limits<f32>::infinity();
    const f32 nearest = f32(square);
    return double(nearest) < square ? std::nextafter(nearest, std::numeric_limits<f32>::infinity()) : nearest;
}
// Nearer than this to 0 on every axis, a shot is inside the world box.
constexpr f32 SurelyInside = Extent - 1.0f;

// The library side's visual: its part count, in an object of its own as the representation is.
struct ShotVisual {
    u32 part_count = 0;
};

// One shot of the library side: what a projectile keeps and writes, as plain fields, with the one transform a shot
// needs; the base actor step's bookkeeping is the waypoint flag, the timed forces' count with the pending flag and the
// hold time counted down, the visual's part count and the animation counts and step flags it tests.
struct Shot {
    Matrix4 m;
    f32 speed = Speed;
    f32 energy = 1.0f;
    f32 age = 0.0f;
    f32 range = Range;
    Vector3 velocity;
    Vector3 spawn;
    bool alive = true;
    bool waypoints = false;
    bool forces_pending = false;
    u8 step_flags = 0;
    u32 force_count = 0;
    f32 impulse_hold = 0.0f;
    u32 animations = 0;
    ShotVisual* visual = nullptr;
};

void BM_LibraryRays(benchmark::State& state) {
    const int shot_count = int(state.range(0));
    Scene scene;
    btDiscreteDynamicsWorld* library = scene.world->collision_world();
    if (!scene.ready || !library)
        state.SkipWithError("the scene did not build");
    std::vector<Shot> shots(shot_count);
    std::vector<ShotVisual> visuals(shot_count);
    for (int i = 0; i < shot_count; ++i)
        shots[i].visual = &visuals[i];
    // The records escape, so that every write of the step is made as our side's are.
    benchmark::DoNotOptimize(shots.data());
    auto launch = [&shots, shot_count] {
        for (int i = 0; i < shot_count; ++i) {
            shots[i].m = start(i, shot_count);
            shots[i].spawn = shots[i].m.translation();
            shots[i].age = 0.0f;
        }
    };
    launch();
    const f32 h = FrameMs * 0.001f;
    int steps = 0, hits = 0, stepped = 0;
    for (auto _ : state) {
        if (steps++ == StepsPerFlight) {
            state.PauseTiming();
            launch();
            steps = 1;
            state.ResumeTiming();
        }
        for (Shot& shot : shots) {
            if (!shot.alive)
                continue;
            // The base actor step's tests and timers.
            if (shot.waypoints)
                ++stepped;
            if (shot.force_count != 0)
                ++stepped;
            else
                shot.forces_pending = false;
            shot.impulse_hold -= h;
            if (shot.visual && shot.visual->part_count != 0)
                ++stepped;
            if (shot.animations != 0 || shot.step_flags != 0)
                ++stepped;
            Matrix4& m = shot.m;
            const Vector3 d = m.column(2).safe_normalized();
            const Vector3 v = d * shot.speed;
            Matrix4 t;
            t.set_column(3, v * h);
            const Vector3 tail = m.translation() - d * (Length * 0.5f);
            Matrix4 moved;
            Matrix4::multiply(&moved, t, m);
            m = moved;
            shot.velocity = v;
            shot.energy = 1.0f;
            shot.age += h;
            const Vector3 head = m.translation() + d * (Length * 0.5f);
            const btVector3 a(tail.x, tail.y, tail.z), b(head.x, head.y, head.z);
            btCollisionWorld::ClosestRayResultCallback cb(a, b);
            cb.m_collisionFilterGroup = -1;
            cb.m_collisionFilterMask = 0xFFFF;
            cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            library->rayTest(a, b, cb);
            hits += cb.hasHit() ? 1 : 0;
        }
        // The world step's box and range check: a shot well inside the box and its range by the squared distance
        // stays without the full test, the range's bound worked out when the range changes, as ours does.
        f32 range_seen = std::numeric_limits<f32>::quiet_NaN(), range_bound = 0.0f;
        for (Shot& shot : shots) {
            const Vector3 p = shot.m.translation();
            if (shot.range != range_seen) {
                range_seen = shot.range;
                range_bound = square_bound(shot.range);
            }
            if (std::fabs(p.x) < SurelyInside && std::fabs(p.y) < SurelyInside && std::fabs(p.z) < SurelyInside &&
                (shot.spawn - p).length_sq() < range_bound)
                continue;
            const bool inside = p.x + Extent > Epsilon && p.x - Extent < Epsilon && p.y + Extent > Epsilon &&
                                p.y - Extent < Epsilon && p.z + Extent > Epsilon && p.z - Extent < Epsilon;
            if (!inside || (shot.spawn - p).length() > shot.range)
                shot.alive = false;
        }
    }
    u32 alive = 0;
    for (const Shot& shot : shots)
        alive += shot.alive ? 1 : 0;
    if (hits != 0 || stepped != 0 || alive != u32(shot_count))
        state.SkipWithError("a ray hit something, a shot had something to step or a shot left its range");
    state.counters["per_projectile"] =
        benchmark::Counter(shot_count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ProjectileStep)->Arg(100)->Arg(500)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryRays)->Arg(100)->Arg(500)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
