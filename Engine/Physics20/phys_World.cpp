#include "Engine/Physics20/phys_World.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Log.h"
#include "Core/base/Registration.h"
#include "Core/da/da_ConfigValues.h"
#include "Core/da/da_TagSet.h"
#include "Core/diag/ProfilerEx.h"
#include "Core/str/StringPool.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_ClipMesh2.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_DebugDrawer.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_Units.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btDefaultMotionState.h>

#include <climits>
#include <new>
#include <utility>

namespace {

// The world's enumerations and pools, registered in this order and unregistered in reverse.
const Registration Registrations[] = {
    {&CollisionShape::register_types, nullptr},
    {&RigidBody::register_types, nullptr},
    {&CollisionGeometry::register_pool, &CollisionGeometry::unregister_pool},
    {&ClipMesh2::register_pool, &ClipMesh2::unregister_pool},
};

// The blocks that "PhysMem" keeps while the world is up: those of the objects that come and go with the actors (the
// engine's collision objects, bodies and phantoms, the library's bodies, motion states and primitive shapes) and of
// the broadphase handles and tree nodes made whenever an object enters or leaves the world.
const size_t KeptBlockSizes[] = {
    sizeof(btDbvtProxy),    sizeof(btDbvtNode),      sizeof(CollisionObject),      sizeof(RigidBody),
    sizeof(Phantom),        sizeof(btRigidBody),     sizeof(btDefaultMotionState), sizeof(btSphereShape),
    sizeof(btCapsuleShape), sizeof(btCylinderShape), sizeof(btBoxShape),
};

constexpr const char* Channel = "PhysWorld";
constexpr const char* GroupType = "CollisionGroup";
constexpr f32 WorldExtent = 10000.0f;

constexpr ConfigValues values = ConfigValues::asserting();

// The names of the collision groups. The "CollisionGroup" tags keep them by pointer and outlive the
// module, so the pool is replaced only when the tags are dropped for a new list.
StringPool* s_group_names = nullptr;

// Library objects that declare no allocator of their own still come from "PhysMem".
template <class T, class... Args> T* phys_new(Args&&... args) {
    void* block = btAlignedAlloc(sizeof(T), 16);
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <class T> void phys_delete(T*& object) {
    if (!object)
        return;
    object->~T();
    btAlignedFree(object);
    object = nullptr;
}

// Counts the library takes as int.
int library_count(u32 count) {
    return count > u32(INT_MAX) ? INT_MAX : int(count);
}

// Corrects contacts against the internal edges of triangle meshes (for the objects that ask for it).
bool on__contact_added(btManifoldPoint& cp, const btCollisionObjectWrapper* first, int, int,
                       const btCollisionObjectWrapper* second, int part_id, int index) {
    btAdjustInternalEdgeContacts(cp, second, first, part_id, index, 0);
    return true;
}

} // namespace

PhysWorld::~PhysWorld() {
    destroy_world();
}

bool PhysWorld::add_object() {
    if (_object_count >= MaxObjects) {
        Log::error(Channel, "broadphase is full (%u objects), object refused\n", MaxObjects);
        return false;
    }
    ++_object_count;
    return true;
}

void PhysWorld::remove_object() {
    if (!ASSERT(_object_count > 0))
        return;
    --_object_count;
}

bool PhysWorld::do_initialize(DataTree::Node* node) {
    PhysMemory::install();
    bool parallel = false;
    values.read_bool(node, "use_parallel_dispatcher", parallel);
    if (!create_dispatcher(parallel) || !create_world()) {
        Log::error(Channel, "no memory for the physics world\n");
        destroy_world();
        return false;
    }
    set_enabled(true);
    for (size_t size : KeptBlockSizes)
        PhysMemory::keep_blocks_of(size);
    PhysMemory::keep_released_blocks(true);
    register_all(Registrations);
    if (!TagSet::is_registered(GroupType))
        TagSet::register_type(GroupType);
    configure(node);
    register_stats();
    ProfilerEx::set_name(profileWorld, "PhysWorld");
    ProfilerEx::set_name(profileStep, "simulation step");
    ProfilerEx::set_name(profilePhantoms, "phantom calc");
    gContactAddedCallback = on__contact_added;
    Phantom::register_counters();
    return true;
}

bool PhysWorld::create_dispatcher(bool parallel) {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    info.m_useEpaPenetrationAlgorithm = true;
    _config = phys_new<btDefaultCollisionConfiguration>(info);
    if (!_config)
        return false;
    if (parallel)
        Log::warning(Channel, "parallel collision-dispatcher requested, but the physics library is built without "
                              "thread support\n");
    _dispatcher = phys_new<btCollisionDispatcher>(_config);
    if (!_dispatcher)
        return false;
    Log::note(Channel, "using non-parallel collision-dispatcher\n");
    return true;
}

bool PhysWorld::create_world() {
    const btVector3 extent(WorldExtent, WorldExtent, WorldExtent);
    _broadphase = phys_new<btAxisSweep3>(-extent, extent, u16(MaxObjects), nullptr, false);
    _ghost_pairs = phys_new<btGhostPairCallback>();
    _solver = phys_new<btSequentialImpulseConstraintSolver>();
    if (!_broadphase || !_ghost_pairs || !_solver)
        return false;
    _broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(_ghost_pairs);
    _world = phys_new<btDiscreteDynamicsWorld>(_dispatcher, _broadphase, _solver, _config);
    if (!_world)
        return false;
    _world->setGravity(btVector3(0.0f, -10.0f, 0.0f));
    _drawer = new PhysDebugDrawer();
    if (!_drawer)
        return false;
    _drawer->setDebugMode(btIDebugDraw::DBG_DrawWireframe);
    _world->setDebugDrawer(_drawer);
    return true;
}

void PhysWorld::destroy_world() {
    if (_world)
        _world->setDebugDrawer(nullptr);
    delete _drawer;
    _drawer = nullptr;
    phys_delete(_world);
    phys_delete(_solver);
    phys_delete(_ghost_pairs);
    btAxisSweep3* broadphase = static_cast<btAxisSweep3*>(_broadphase);
    phys_delete(broadphase);
    _broadphase = nullptr;
    phys_delete(_dispatcher);
    phys_delete(_config);
}

bool PhysWorld::do_uninitialize() {
    unregister_all(Registrations);
    release_clipmesh();
    // Phantoms released since the last frame would outlive the world.
    Phantom::flush_released();
    destroy_world();
    PhysMemory::keep_released_blocks(false);
    return true;
}

bool PhysWorld::assign_clipmesh(const char* name, const char* groups, u32 usertype) {
    release_clipmesh();
    ClipMesh* mesh = new ClipMesh();
    if (!mesh || !mesh->load(name)) {
        delete mesh;
        return false;
    }
    mesh->set_collision_groups(groups, "*");
    mesh->set_usertype(usertype);
    _clipmesh = mesh;
    _owns_clipmesh = true;
    Log::note(Channel, "assigned clipmesh \"%s\", cd-group \"%s\" (%08X)\n", name, groups ? groups : "",
              mesh->collision_group());
    return true;
}

void PhysWorld::release_clipmesh() {
    if (_owns_clipmesh)
        delete _clipmesh;
    _clipmesh = nullptr;
    _owns_clipmesh = false;
}

void PhysWorld::debug_draw(const Matrix4& view, const Matrix4& projection, RenderDX9& render) {
    if (_clipmesh && _draw_clipmesh)
        _clipmesh->debug_draw(view, projection, render);
    if (!_draw_world || !_world || !_drawer || !_drawer->create_buffer(render))
        return;
    _world->debugDrawWorld();
    // Column vectors: the view applies first, the projection after it.
    Matrix4 view_proj = view;
    view_proj *= projection;
    _drawer->flush(view_proj, render);
}

void PhysWorld::configure(DataTree::Node* node) {
    if (!node)
        return;
    f32 scale = 0.0f;
    if (values.read_number(node, "scale", scale)) {
        if (!(scale >= 0.1f)) {
            Log::warning(Channel, "world-scale is too small (%.f), ignoring\n", double(scale));
        } else {
            phys::set_world_scale(scale);
            Log::note(Channel, "using scale %.3f\n", double(scale));
        }
    }
    if (const DataTree::Node* list = node->find_child("collision-group-list"))
        configure_groups(list);
    configure_simulation(node->find_child("simulation"));
    if (const DataTree::Node* collision = node->find_child("collision"))
        configure_collision(collision->find_child("convex_multipoint_iteration"));
}

void PhysWorld::configure_groups(const DataTree::Node* list) {
    Array<DataTree::Node*> groups;
    list->find_children("group", groups);
    if (!TagSet::is_registered(GroupType))
        TagSet::register_type(GroupType);
    TagSet::unregister_tags(GroupType);
    _group_bits = 0;
    delete s_group_names;
    s_group_names = new StringPool(StringPool::DefaultBlockSize);
    for (u32 i = 0; i < groups.count(); ++i) {
        const char* name = nullptr;
        if (!values.read_string(groups[i], "name", name)) {
            Log::warning(Channel, "collision-group %u has no name specified, ignoring\n", i);
            continue;
        }
        const char* copy = s_group_names ? s_group_names->add(name) : nullptr;
        if (!copy)
            continue;
        TagSet::register_tag(GroupType, copy);
        _group_bits |= TagSet::mask_from_names(GroupType, copy);
        Log::note(Channel, "\"%s\" collision-group added\n", copy);
    }
}

void PhysWorld::configure_simulation(const DataTree::Node* node) {
    if (!node)
        return;
    if (values.read_u32(node, "max_substep_count", _max_substep_count))
        Log::note(Channel, "using %u max.susteps\n", _max_substep_count);
    f32 step = 0.0f;
    if (values.read_number(node, "fixed_time_step", step)) {
        if (!(step > 0.0f)) {
            Log::warning(Channel, "fixed timestep is not positive (%f), ignoring\n", double(step));
        } else {
            _fixed_time_step = step;
            Log::note(Channel, "using fixed timestep %.3f (%.1f Hz)\n", double(step), 1.0 / double(step));
        }
    }
}

void PhysWorld::configure_collision(const DataTree::Node* node) {
    if (!node)
        return;
    values.read_bool(node, "enabled", _multipoint_enabled);
    values.read_u32(node, "perturbation_count", _perturbation_count);
    values.read_u32(node, "min_point_perturbation_threshold", _min_point_perturbation_threshold);
    if (_multipoint_enabled && _config)
        _config->setConvexConvexMultipointIterations(library_count(_perturbation_count),
                                                     library_count(_min_point_perturbation_threshold));
}

void PhysWorld::register_stats() {
    if (_stat_indices[statContactCount] >= 0)
        return;
    _stat_indices[statContactCount] = FrameStats::register_counter("phys'contact-count", "contact count", -1);
    _stat_indices[statRaytestCount] = FrameStats::register_counter("phys'raytest-count", "ray-test count", -1);
    _stat_indices[statShapecastCount] = FrameStats::register_counter("phys'shapecast-count", "shape-cast count", -1);
}

void PhysWorld::do_update(f32 dt) {
    if (!_world)
        return;
    const f32 seconds = 0.001f * dt;
    ProfilerEx::begin(profileWorld);
    ProfilerEx::begin(profilePhantoms);
    Phantom::update_all();
    ProfilerEx::end(profilePhantoms);
    RigidBody::pre_step_all();
    ProfilerEx::begin(profileStep);
    _world->stepSimulation(seconds, library_count(_max_substep_count), _fixed_time_step);
    ProfilerEx::end(profileStep);
    ProfilerEx::begin(profilePhantoms);
    RigidBody::count_active(seconds);
    ProfilerEx::end(profilePhantoms);
    Phantom::flush_released();
    ProfilerEx::end(profileWorld);
}
