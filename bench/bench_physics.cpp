// 1,000 dynamic boxes dropped onto a static ground, 120 frames of 1/60 s: through PhysWorld's update (the
// bodies' own force vectors and the passes before and after each step), against the same scene stepped
// by the library's stepSimulation directly (world gravity, the module's configuration). Each run builds
// its world afresh and places its boxes outside the timing; the library's memory comes from "PhysMem" on both sides.
//
// A level's load: 4,000 dynamic boxes made and placed one by one, then the first frame (one sub-step),
// through the engine's bodies against the library's bodies added at their places, both timed from the
// first body to the end of the frame. The counter peak_MB is the growth of "PhysMem" at its peak within
// the timed part (the pairs the broadphase makes on the way live there).
// Pinned to one core; compare the medians of the interleaved repetitions (BenchMain.h).
#include "Core/mem/HeapAllocator.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_World.h"

#include "BenchMain.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int Boxes = 1000;
constexpr int Frames = 120;
constexpr f32 FrameMs = 1000.0f / 60.0f;

// Ten layers of 10 x 10 boxes, a little apart, above the ground.
btVector3 place(int i) {
    return btVector3(f32(i % 10) * 1.1f - 5.0f, 1.0f + f32(i / 100) * 1.1f, f32((i / 10) % 10) * 1.1f - 5.0f);
}

constexpr int LevelBoxes = 4000;
// A frame a little longer than the fixed step, so that it runs exactly one sub-step on both sides.
constexpr f32 FirstFrameMs = 16.667f;

// Ten layers of 20 x 20 boxes, a little apart, above the ground.
btVector3 level_place(int i) {
    return btVector3(f32(i % 20) * 1.1f - 11.0f, 1.0f + f32(i / 400) * 1.1f, f32((i / 20) % 20) * 1.1f - 11.0f);
}

// The peak of "PhysMem" from now on, in megabytes above what it holds now.
struct PeakMemory {
    PeakMemory() : stats(PhysMemory::allocator()->stats()), base(stats.current) { stats.peak = stats.current; }
    double megabytes() const { return double(stats.peak - base) / (1024.0 * 1024.0); }
    AllocatorStats& stats;
    i32 base;
};

// The engine's world with the ground and the box shape every body shares; made and released outside the timing.
struct EngineScene {
    EngineScene() : world(PhysWorld::Instance()) {
        world->initialize(nullptr);
        ground_shape = CollisionShape::create(CollisionShape::typeBox, 50.0f, 0.5f, 50.0f);
        cube = CollisionShape::create(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f);
        ground = CollisionObject::create(ground_shape, 0, 0);
        ground->set_position(0.0f, -0.5f, 0.0f);
    }
    ~EngineScene() {
        for (RigidBody* body : bodies)
            CollisionObject::destroy(body);
        CollisionObject::destroy(ground);
        CollisionShape::destroy(cube);
        CollisionShape::destroy(ground_shape);
        world->uninitialize();
    }
    void add_box(const btVector3& p) {
        bodies.push_back(RigidBody::create(cube, RigidBody::bodyDynamic, 0, 0));
        bodies.back()->set_position(p.x(), p.y(), p.z());
    }
    PhysWorld* world;
    CollisionShape* ground_shape;
    CollisionShape* cube;
    CollisionObject* ground;
    std::vector<RigidBody*> bodies;
};

// The same scene built on Bullet directly, with the engine's world settings.
struct RawScene {
    RawScene() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 4096;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
        info.m_useEpaPenetrationAlgorithm = true;
        config = new btDefaultCollisionConfiguration(info);
        dispatcher = new btCollisionDispatcher(config);
        const btVector3 extent(10000, 10000, 10000);
        broadphase = new btAxisSweep3(-extent, extent, 16384, nullptr, false);
        solver = new btSequentialImpulseConstraintSolver();
        world = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config);
        world->setGravity(btVector3(0, -10, 0));
        ground.setCollisionShape(&ground_shape);
        ground.getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
        world->addCollisionObject(&ground, 2, -3);
    }
    ~RawScene() {
        for (btRigidBody* body : bodies) {
            world->removeRigidBody(body);
            delete body->getMotionState();
            delete body;
        }
        world->removeCollisionObject(&ground);
        delete world;
        delete solver;
        delete broadphase;
        delete dispatcher;
        delete config;
    }
    void add_box(const btVector3& p) {
        btVector3 inertia;
        cube.calculateLocalInertia(1.0f, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(p);
        bodies.push_back(new btRigidBody(1.0f, new btDefaultMotionState(t), &cube, inertia));
        world->addRigidBody(bodies.back());
    }
    btDefaultCollisionConfiguration* config;
    btCollisionDispatcher* dispatcher;
    btAxisSweep3* broadphase;
    btSequentialImpulseConstraintSolver* solver;
    btDiscreteDynamicsWorld* world;
    btBoxShape ground_shape{btVector3(50.0f, 0.5f, 50.0f)};
    btBoxShape cube{btVector3(0.5f, 0.5f, 0.5f)};
    btCollisionObject ground;
    std::vector<btRigidBody*> bodies;
};

void BM_PhysWorld_Frames(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            EngineScene scene;
            for (int i = 0; i < Boxes; ++i)
                scene.add_box(place(i));
            state.ResumeTiming();
            for (int f = 0; f < Frames; ++f)
                scene.world->update(FrameMs);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void BM_StepSimulation_Frames(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            RawScene scene;
            for (int i = 0; i < Boxes; ++i)
                scene.add_box(place(i));
            state.ResumeTiming();
            for (int f = 0; f < Frames; ++f)
                scene.world->stepSimulation(0.001f * FrameMs, 10, 1.0f / 60.0f);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void BM_PhysWorld_LevelLoad(benchmark::State& state) {
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            EngineScene scene;
            scene.bodies.reserve(LevelBoxes);
            const PeakMemory memory;
            state.ResumeTiming();
            for (int i = 0; i < LevelBoxes; ++i)
                scene.add_box(level_place(i));
            scene.world->update(FirstFrameMs);
            state.PauseTiming();
            peak = std::max(peak, memory.megabytes());
        }
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
}

void BM_StepSimulation_LevelLoad(benchmark::State& state) {
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        PhysMemory::install();
        {
            RawScene scene;
            scene.bodies.reserve(LevelBoxes);
            const PeakMemory memory;
            state.ResumeTiming();
            for (int i = 0; i < LevelBoxes; ++i)
                scene.add_box(level_place(i));
            scene.world->stepSimulation(0.001f * FirstFrameMs, 10, 1.0f / 60.0f);
            state.PauseTiming();
            peak = std::max(peak, memory.megabytes());
        }
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
}

BENCHMARK(BM_PhysWorld_Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepSimulation_Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysWorld_LevelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepSimulation_LevelLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
