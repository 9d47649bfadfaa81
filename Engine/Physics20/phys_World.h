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
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"

template <class T> class Array;
class ClipMesh;
class CollisionObject;
class PhysDebugDrawer;
class RenderDX9;

class btCollisionDispatcher;
class btDefaultCollisionConfiguration;
class btBroadphaseInterface;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btSequentialImpulseConstraintSolver;

// A ray query's hit: the object, the distance from the ray's start (world units), the world normal and
// the triangle of a mesh shape (-1 when the hit carries none). The point is start + direction x distance.
struct RayHit {
    CollisionObject* object = nullptr;
    f32 distance = 0.0f;
    Vector3 normal;
    i32 triangle_index = -1;
};

// A sweep from one place to another (world units), against the objects whose group shares a bit with mask.
struct SweepRequest {
    Matrix4 from;
    Matrix4 to;
    i32 mask = -1;
};

// A sweep's hit: the object, the point (world units), the world normal and the triangle (-1 when none).
struct SweepHit {
    CollisionObject* object = nullptr;
    Vector3 point;
    Vector3 normal;
    i32 triangle_index = -1;
};

class PhysWorld : public Module {
public:
    static constexpr u32 MaxObjects = 16384;
    // The profiler sections of the update.
    enum : u32 { profileWorld = 50, profileStep = 51, profilePhantoms = 52 };
    // The statistics counters (FrameStats), registered by the first initialisation.
    enum Stat : u32 { statContactCount = 0, statRaytestCount = 1, statShapecastCount = 2, statCount = 3 };

    // The process's world, constructed (not initialised) on first use.
    static PhysWorld* Instance() {
        // Inline: every ray query's caller asks for it.
        static PhysWorld* instance = new PhysWorld();
        return instance;
    }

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
    // The bits of the collision groups of the configuration's list.
    u32 group_bits() const { return _group_bits; }

    // The FrameStats index of a counter; -1 before the first initialisation.
    static i32 stat_index(Stat stat) { return stat < statCount ? _stat_indices[stat] : -1; }

    // The queries take and give world units. Objects pass a query's mask when their group shares a bit
    // with it and their mask has any bit (all 32 bits of both count). Every ray query adds one to
    // "phys'raytest-count", every sweep one to "phys'shapecast-count". A ray or sweep of no length, or
    // one asked before initialisation, finds nothing. The closest-hit queries write hit only when they
    // return true.
    //
    // The closest hit of any object but phantoms (mask -1 in the first form).
    bool ray_test(f32 fx, f32 fy, f32 fz, f32 tx, f32 ty, f32 tz, RayHit& hit);
    bool ray_test(f32 fx, f32 fy, f32 fz, f32 tx, f32 ty, f32 tz, i32 mask, RayHit& hit);
    // The closest hit among the objects of the user type (or of either type); phantoms count.
    bool ray_test_usertype(const Vector3& from, const Vector3& to, i32 usertype, i32 mask, RayHit& hit);
    bool ray_test_usertypes(const Vector3& from, const Vector3& to, i32 usertype1, i32 usertype2, i32 mask,
                            RayHit& hit);
    // The same query compiled into the caller, for one that casts a ray for each of many objects every frame;
    // defined in phys_World_ray.h, which such a caller includes.
    inline bool ray_test_usertypes_inline(const Vector3& from, const Vector3& to, i32 usertype1, i32 usertype2,
                                          i32 mask, RayHit& hit);
    // Every hit of an object but phantoms, in the library's order, into hits (emptied first); the count.
    u32 ray_test_all(const Vector3& from, const Vector3& to, i32 mask, Array<RayHit>& hits);
    // The hit nearest to request.from of the object's convex shape swept along the request, the object
    // itself ignored. A shape that is not convex asserts "shape->isConvex()" and finds nothing.
    bool convex_sweep_test(const CollisionObject* object, const SweepRequest& request, SweepHit& hit);

    // Reads the node as described above; nothing happens for null.
    void configure(DataTree::Node* node) override;

    // The level's clip mesh, or null.
    ClipMesh* clipmesh() const { return _clipmesh; }
    // Destroys the clip mesh this world made, then builds one from the ClipMesh2 resource of that name,
    // in the collision groups of the list (mask "*") and of the user type, with the note "assigned
    // clipmesh \"%s\", cd-group \"%s\" (%08X)\n". False, holding none, when it cannot be built.
    bool assign_clipmesh(const char* name, const char* groups, u32 usertype);
    // Destroys the clip mesh this world made and holds none. The shutdown does it too.
    void release_clipmesh();

    // The development view of the collision world: the clip mesh draws itself (when held and its flag is
    // set, the default), then, when the world's flag is set (off by default), the library draws every
    // visualised object's wireframe into the debug drawer, which draws it as one line list with the
    // view-projection matrix projection x view. The drawer's buffer is made at the first drawn frame.
    void set_draw_world(bool on) { _draw_world = on; }
    void set_draw_clipmesh(bool on) { _draw_clipmesh = on; }
    bool draw_world() const { return _draw_world; }
    bool draw_clipmesh() const { return _draw_clipmesh; }
    void debug_draw(const Matrix4& view, const Matrix4& projection, RenderDX9& render);
    // The library world's drawer (debug mode 1, wireframe); null before initialisation and after shutdown.
    PhysDebugDrawer* debug_drawer() const { return _drawer; }

protected:
    bool do_initialize(DataTree::Node* node) override;
    // Deletes the phantoms released since the last frame before the world goes.
    bool do_uninitialize() override;
    // One frame: the phantoms' contact pass, the rigid bodies' preparation, dt milliseconds of simulation
    // in fixed sub-steps, the bodies' post-step pass and the flush of released and new phantoms.
    void do_update(f32 dt) override;

private:
    bool create_dispatcher(bool parallel);
    bool create_world();
    void destroy_world();
    void configure_groups(const DataTree::Node* list);
    void configure_simulation(const DataTree::Node* node);
    void configure_collision(const DataTree::Node* node);
    static void register_stats();

    // The FrameStats indices of the counters (stat_index).
    static inline i32 _stat_indices[statCount] = {-1, -1, -1};

    btDefaultCollisionConfiguration* _config = nullptr;
    btCollisionDispatcher* _dispatcher = nullptr;
    btBroadphaseInterface* _broadphase = nullptr;
    btGhostPairCallback* _ghost_pairs = nullptr;
    btSequentialImpulseConstraintSolver* _solver = nullptr;
    btDiscreteDynamicsWorld* _world = nullptr;
    u32 _max_substep_count = 10;
    u32 _group_bits = 0;
    f32 _fixed_time_step = 1.0f / 60.0f;
    u32 _perturbation_count = 4;
    u32 _min_point_perturbation_threshold = 4;
    bool _multipoint_enabled = false;
    u32 _object_count = 0;
    ClipMesh* _clipmesh = nullptr;
    bool _owns_clipmesh = false;
    PhysDebugDrawer* _drawer = nullptr;
    bool _draw_world = false;
    bool _draw_clipmesh = true;
};
