// A world frame of N actors (100, 500, 1,000 and 3,000), each owning a dynamic box resting on a static ground, at
// 1/60 s: every actor's base step (waypoint step, timed forces, behaviours with the periodic update), the actor
// list's maintenance (deferred kills, compaction, the spatial index's positions taken, the counters) and then
// PhysWorld's update, against the same PhysWorld update of the same bodies with the same bookkeeping kept in plain
// records beside them (a timed force added and counted down, the behaviour period's accumulator and its call, the
// list walked for empty entries, the positions copied for an index and the three counters). The bodies settle outside
// the timing until the library has put every one to sleep (awake, the bodies still awake when the timing starts, is
// 0); each iteration times 60 frames. Pinned to one core; compare the medians of the
// interleaved repetitions (BenchMain.h); per_actor is one actor's share of a frame, and the ratio is ours / peer.
// The maintenance rows time the list's maintenance alone after every actor moved, with and without a radius query
// each frame, against the peer's walk of its records.
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_World.h"

#include "BenchMain.h"
#include "BenchActorWorld.h"

#include <memory>
#include <vector>

namespace {

constexpr int Frames = 60;
// Boxes per row of the ground's grid.
constexpr int Row = 50;
constexpr f32 FrameMs = 1000.0f / 60.0f;
constexpr int MaxSettleFrames = 600;

// A kind whose body is its own: placing moves the body.
class BoxActor : public game3d::Actor {
public:
    explicit BoxActor(RigidBody* body) : Actor(nullptr, nullptr), body(body) {}
    void place_at(f32 x, f32 y, f32 z) override { body->set_position(x, y, z); }
    void reserved_hook3(u32, u32, u32) override {}
    void place(const Matrix4& world) override {
        const Vector3 t = world.translation();
        body->set_position(t.x, t.y, t.z);
    }
    void reserved_hook2a(u32, u32) override {}
    void reserved_hook2b(u32, u32) override {}
    void periodic_update(u32 period_ms) override { periods += period_ms; }
    RigidBody* body;
    u32 periods = 0;
};

struct Scene {
    Scene(bool with_actors, int count) : world(PhysWorld::Instance()) {
        world->initialize(nullptr);
        if (with_actors)
            game3d::Actor::initialize_module();
        ground_shape = CollisionShape::create(CollisionShape::typeBox, 60.0f, 0.5f, 60.0f);
        cube = CollisionShape::create(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f);
        ground = CollisionObject::create(ground_shape, 0, 0);
        ground->set_position(0.0f, -0.5f, 0.0f);
        for (int i = 0; i < count; ++i) {
            RigidBody* body = RigidBody::create(cube, RigidBody::bodyDynamic, 0, 0);
            const f32 x = f32(i % Row) * 1.5f - 37.0f, z = f32(i / Row) * 1.5f - 45.0f;
            body->set_position(x, 0.5f, z);
            bodies.push_back(body);
            if (!with_actors)
                continue;
            auto actor = std::make_unique<BoxActor>(body);
            actor->set_position(x, 0.5f, z);
            actor->enable_behaviours(true);
            actor->set_behaviour_period(20);
            game3d::ActorList::live().push_back(actor.get());
            actors.push_back(std::move(actor));
        }
        // The bodies come to rest and the library puts them to sleep, after about two seconds at rest; the timed
        // frames start with every body asleep.
        for (int f = 0; f < MaxSettleFrames && (f < 120 || awake() > 0); ++f)
            world->update(FrameMs);
    }
    u32 awake() const {
        u32 count = 0;
        for (const RigidBody* body : bodies)
            count += body->is_active() ? 1 : 0;
        return count;
    }
    ~Scene() {
        if (!actors.empty()) {
            game3d::ActorList::live().clear();
            game3d::Actor::uninitialize_module();
        }
        actors.clear();
        for (RigidBody* body : bodies)
            CollisionObject::destroy(body);
        CollisionObject::destroy(ground);
        CollisionShape::destroy(cube);
        CollisionShape::destroy(ground_shape);
        world->uninitialize();
    }
    PhysWorld* world;
    CollisionShape* ground_shape;
    CollisionShape* cube;
    CollisionObject* ground;
    std::vector<RigidBody*> bodies;
    std::vector<std::unique_ptr<BoxActor>> actors;
};

void per_actor(benchmark::State& state) {
    state.counters["per_actor"] = benchmark::Counter(
        f64(state.range(0)) * Frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ActorFrame(benchmark::State& state) {
    Scene scene(true, int(state.range(0)));
    const u32 awake = scene.awake();
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f) {
            for (auto& actor : scene.actors) {
                // A short push that expires within the frame's walk of the timed forces.
                actor->add_dyn_response_force(0.0f, 0.1f, 0.0f, 0.01f);
                actor->update(FrameMs);
            }
            game3d::ActorList::update_list();
            scene.world->update(FrameMs);
        }
    }
    benchmark::DoNotOptimize(scene.actors.front()->periods);
    state.counters["awake"] = awake;
    per_actor(state);
}

// The peer's record of one body: what the actor keeps for the same steps.
struct Record {
    using Force = bench::RecordForce;
    RigidBody* body;
    Vector3 at; // the place an index takes, as the actor's node keeps it
    Force forces[4];
    u32 force_count = 0;
    u32 period = 20;
    u32 accumulator = 0;
    u32 periods = 0;
    bool active = true;
};

void BM_PhysicsFrame(benchmark::State& state) {
    Scene scene(false, int(state.range(0)));
    std::vector<Record> records(scene.bodies.size());
    std::vector<Record*> list(records.size());
    std::vector<Vector3> positions(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].body = scene.bodies[i];
        records[i].at = Vector3(f32(i % Row) * 1.5f - 37.0f, 0.5f, f32(i / Row) * 1.5f - 45.0f);
        list[i] = &records[i];
    }
    u32 counters[3] = {};
    const f32 dt = FrameMs * 0.001f;
    const u32 awake = scene.awake();
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f) {
            for (Record& r : records) {
                if (r.force_count < 4)
                    r.forces[r.force_count++] = Record::Force{0.0f, 0.1f, 0.0f, 0.01f};
                u32 kept = 0;
                for (u32 k = 0; k < r.force_count; ++k) {
                    Record::Force& force = r.forces[k];
                    force.w -= dt;
                    if (force.w > 0.0f)
                        r.forces[kept++] = force;
                }
                r.force_count = kept;
                r.accumulator += u32(FrameMs);
                while (r.accumulator >= r.period) {
                    r.accumulator -= r.period;
                    bench::periodic(r, r.period);
                }
            }
            bench::walk_records(list, positions, counters);
            scene.world->update(FrameMs);
        }
    }
    benchmark::DoNotOptimize(records.front().periods);
    state.counters["awake"] = awake;
    per_actor(state);
}

// The list's maintenance alone, every frame after each actor moved a little (no physics step): ours, against the
// peer's walk of its records (the positions copied for an index, the counters). With a radius query each frame
// (off the grid's symmetries: hits at one distance would have the spatial tree of the frame's positions built, as
// would more than a few queries in a frame).
using bench::PointActor;

void maintenance(benchmark::State& state, bool queried) {
    const int count = int(state.range(0));
    game3d::Actor::initialize_module();
    std::vector<std::unique_ptr<PointActor>> actors;
    for (int i = 0; i < count; ++i) {
        auto actor = std::make_unique<PointActor>();
        actor->set_position(f32(i % Row) * 1.5f - 37.0f, 0.5f, f32(i / Row) * 1.5f - 45.0f);
        game3d::ActorList::live().push_back(actor.get());
        actors.push_back(std::move(actor));
    }
    Array<game3d::Actor*> found;
    f32 shift = 0.0f;
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f) {
            shift = shift > 0.5f ? 0.0f : shift + 0.01f;
            for (int i = 0; i < count; ++i)
                actors[i]->set_position(f32(i % Row) * 1.5f - 37.0f, 0.5f + shift, f32(i / Row) * 1.5f - 45.0f);
            game3d::ActorList::update_list();
            if (queried)
                game3d::ActorList::collect_all_in_radius(0.37f, 0.5f, 0.21f, 3.0f, found);
        }
    }
    benchmark::DoNotOptimize(found.count());
    per_actor(state);
    game3d::ActorList::live().clear();
    game3d::Actor::uninitialize_module();
}

void BM_ListMaintenance(benchmark::State& state) {
    maintenance(state, false);
}

void BM_ListMaintenanceQueried(benchmark::State& state) {
    maintenance(state, true);
}

void BM_PlainMaintenance(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<Record> records(count);
    std::vector<Record*> list(records.size());
    std::vector<Vector3> positions(records.size());
    for (int i = 0; i < count; ++i) {
        records[i].at = Vector3(f32(i % Row) * 1.5f - 37.0f, 0.5f, f32(i / Row) * 1.5f - 45.0f);
        list[i] = &records[i];
    }
    u32 counters[3] = {};
    f32 shift = 0.0f;
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f) {
            shift = shift > 0.5f ? 0.0f : shift + 0.01f;
            for (int i = 0; i < count; ++i)
                records[i].at = Vector3(f32(i % Row) * 1.5f - 37.0f, 0.5f + shift, f32(i / Row) * 1.5f - 45.0f);
            bench::walk_records(list, positions, counters);
        }
    }
    per_actor(state);
}

BENCHMARK(BM_ListMaintenance)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListMaintenanceQueried)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMaintenance)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActorFrame)->Arg(100)->Arg(500)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsFrame)->Arg(100)->Arg(500)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
