// PhysWorld: the engine module that owns the rigid-body simulation ("PhysWorld", also the channel of
// its messages).
//
// It builds a discrete dynamics world of the physics library (sweep-and-prune broadphase over
// +-10000 library units, sequential-impulse solver, gravity (0, -10, 0)), holds the world scale and
// the collision groups of its configuration, and steps the world once per frame with fixed sub-steps
// (the library keeps the remainder between frames). Every library block comes from "PhysMem".
//
// Configuration (the "PhysWorld" child of "/config/module"; without it every default stays):
//   use_parallel_dispatcher  bool, false. The library here is built without thread support: a warning
//                            says so and the world uses the plain dispatcher.
//   scale                    library units per world unit, 1.0; below 0.1 is refused with a warning.
//   collision-group-list     its "group" children, each with a "name", are the bits of the TagSet type
//                            "CollisionGroup" in order (nameless entries are skipped with a warning).
//   simulation / max_substep_count  10, truncated to unsigned (saturating).
//   simulation / fixed_time_step    1/60 s; a step that is not positive is refused with a warning.
//   collision / convex_multipoint_iteration / enabled, perturbation_count, min_point_perturbation_threshold
//                            false, 4, 4: when enabled, the counts go to the convex-convex multipoint
//                            iterations of the collision configuration.
// A value of the wrong type raises the attribute assertion and keeps its default.
//
// The broadphase holds MaxObjects objects: collision objects count themselves in with add_object
// before they enter the world and out with remove_object, and the object past the limit is refused.
// Main thread only.
#pragma once

#include "Core/app/Updatable.h"

class btCollisionDispatcher;
class btDefaultCollisionConfiguration;
class btBroadphaseInterface;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btSequentialImpulseConstraintSolver;

class PhysWorld : public Module {
public:
    static constexpr u32 MaxObjects = 16384;
    // The profiler sections of the update.
    enum : u32 { profileWorld = 50, profileStep = 51, profilePhantoms = 52 };
    // The statistics counters (FrameStats), registered by the first initialisation.
    enum Stat : u32 { statContactCount = 0, statRaytestCount = 1, statShapecastCount = 2, statCount = 3 };

    // The process's world, constructed (not initialised) on first use.
    static PhysWorld* Instance();

    PhysWorld() = default;
    // Tears down what the initialisation built, when it has not been.
    ~PhysWorld() override;

    const char* name() const override { return "PhysWorld"; }

    // Null before initialisation and after shutdown.
    btDiscreteDynamicsWorld* collision_world() const { return _world; }

    // Counts one more object into the broadphase; false, with the error "broadphase is full (%u
    // objects), object refused\n", when MaxObjects are counted.
    bool add_object();
    void remove_object();
    u32 object_count() const { return _object_count; }

    u32 max_substep_count() const { return _max_substep_count; }
    f32 fixed_time_step() const { return _fixed_time_step; }
    u32 perturbation_count() const { return _perturbation_count; }
    u32 min_point_perturbation_threshold() const { return _min_point_perturbation_threshold; }
    bool multipoint_enabled() const { return _multipoint_enabled; }

    // The FrameStats index of a counter; -1 before the first initialisation.
    static i32 stat_index(Stat stat);

    // Reads the node as described above; nothing happens for null.
    void configure(DataTree::Node* node) override;

protected:
    bool do_initialize(DataTree::Node* node) override;
    bool do_uninitialize() override;
    // One frame: the rigid bodies' preparation, dt milliseconds of simulation in fixed sub-steps and the
    // bodies' post-step pass.
    void do_update(f32 dt) override;

private:
    bool create_dispatcher(bool parallel);
    bool create_world();
    void destroy_world();
    void configure_groups(const DataTree::Node* list);
    void configure_simulation(const DataTree::Node* node);
    void configure_collision(const DataTree::Node* node);
    static void register_stats();

    btDefaultCollisionConfiguration* _config = nullptr;
    btCollisionDispatcher* _dispatcher = nullptr;
    btBroadphaseInterface* _broadphase = nullptr;
    btGhostPairCallback* _ghost_pairs = nullptr;
    btSequentialImpulseConstraintSolver* _solver = nullptr;
    btDiscreteDynamicsWorld* _world = nullptr;
    u32 _max_substep_count = 10;
    f32 _fixed_time_step = 1.0f / 60.0f;
    u32 _perturbation_count = 4;
    u32 _min_point_perturbation_threshold = 4;
    bool _multipoint_enabled = false;
    u32 _object_count = 0;
};
