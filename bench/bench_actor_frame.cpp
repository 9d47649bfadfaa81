// A world frame of 500 actors, each owning a dynamic box resting on a static ground, at 1/60 s: every actor's base
// step (waypoint step, timed forces, behaviours with the periodic update), the actor list's maintenance (deferred
// kills, the spatial index rebuilt, the counters) and then PhysWorld's update, against the same PhysWorld update of
// the same bodies without actors. The bodies settle for 120 frames outside the timing; each iteration times 60
// frames. Pinned to one core; compare the medians of the interleaved repetitions (BenchMain.h); the ratio is ours /
// peer.
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_World.h"

#include "BenchMain.h"

#include <memory>
#include <vector>

namespace {

constexpr int Actors = 500;
constexpr int Frames = 60;
constexpr f32 FrameMs = 1000.0f / 60.0f;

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
    explicit Scene(bool with_actors) : world(PhysWorld::Instance()) {
        world->initialize(nullptr);
        if (with_actors)
            game3d::Actor::initialize_module();
        ground_shape = CollisionShape::create(CollisionShape::typeBox, 50.0f, 0.5f, 50.0f);
        cube = CollisionShape::create(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f);
        ground = CollisionObject::create(ground_shape, 0, 0);
        ground->set_position(0.0f, -0.5f, 0.0f);
        for (int i = 0; i < Actors; ++i) {
            RigidBody* body = RigidBody::create(cube, RigidBody::bodyDynamic, 0, 0);
            const f32 x = f32(i % 25) * 1.5f - 18.0f, z = f32(i / 25) * 1.5f - 15.0f;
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
        for (int f = 0; f < 120; ++f)
            world->update(FrameMs);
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

void BM_ActorFrame(benchmark::State& state) {
    Scene scene(true);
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
}

void BM_PhysicsFrame(benchmark::State& state) {
    Scene scene(false);
    for (auto _ : state)
        for (int f = 0; f < Frames; ++f)
            scene.world->update(FrameMs);
}

BENCHMARK(BM_ActorFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
