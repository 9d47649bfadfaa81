#include "Engine/Physics20/phys_CollisionObject.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/Matrix4.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_Transform.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_World.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cstring>

namespace {

constexpr const char* Channel = "CollisionObject";
constexpr const char* GroupType = "CollisionGroup";

// The name check reads at most this many names and characters of a list.
constexpr u32 MaxCheckedNames = 8;
constexpr u32 MaxCheckedLength = 220;

u32 bits(const char* names) {
    return names ? TagSet::mask_from_names(GroupType, names) : 0u;
}

// Warns about every name of the list (split at ',' and ';') that is no collision group.
void check_names(const char* names) {
    if (!names)
        return;
    char text[MaxCheckedLength + 1];
    std::strncpy(text, names, MaxCheckedLength);
    text[MaxCheckedLength] = '\0';
    u32 count = 0;
    for (char* name = text; count < MaxCheckedNames;) {
        while (*name == ' ')
            ++name;
        char* end = name + std::strcspn(name, ",;");
        const bool last = *end == '\0';
        *end = '\0';
        if (*name) {
            ++count;
            if (!TagSet::is_tag_registered(GroupType, name))
                Log::warning(Channel, "ignoring unknown collision-group \"%s\"\n", name);
        }
        if (last)
            break;
        name = end + 1;
    }
}

btDiscreteDynamicsWorld* world() {
    return PhysWorld::Instance()->collision_world();
}

bool in_world(const btCollisionObject* obj) {
    return obj && obj->getBroadphaseHandle();
}

// Adds or removes by the library object's kind; kinds other than plain, ghost and rigid stay out.
bool add_by_kind(btDiscreteDynamicsWorld* w, btCollisionObject* obj, i32 group, i32 mask) {
    switch (obj->getInternalType()) {
    case btCollisionObject::CO_COLLISION_OBJECT:
    case btCollisionObject::CO_GHOST_OBJECT:
        w->addCollisionObject(obj, group, mask);
        return true;
    case btCollisionObject::CO_RIGID_BODY:
        w->addRigidBody(btRigidBody::upcast(obj), group, mask);
        return true;
    default:
        return false;
    }
}

void remove_by_kind(btDiscreteDynamicsWorld* w, btCollisionObject* obj) {
    if (obj->getInternalType() == btCollisionObject::CO_RIGID_BODY)
        w->removeRigidBody(btRigidBody::upcast(obj));
    else
        w->removeCollisionObject(obj);
}

} // namespace

CollisionObject::CollisionObject(i32 group, i32 mask) : _group(group), _mask(mask) {}

void* CollisionObject::operator new(size_t size) noexcept {
    PhysMemory::install();
    return PhysMemory::allocate(size);
}

void CollisionObject::operator delete(void* block) noexcept {
    PhysMemory::release(block);
}

CollisionObject* CollisionObject::create(const CollisionShape* shape, i32 group, i32 mask) {
    if (!shape || !shape->bt_shape()) {
        Log::error(Channel, "collision object without a shape, none made\n");
        return nullptr;
    }
    if (group == 0 || mask == 0) {
        group = defaultStaticGroup;
        mask = defaultStaticMask;
    }
    PhysMemory::install();
    CollisionObject* object = new CollisionObject(group, mask);
    btCollisionObject* obj = object ? new btCollisionObject() : nullptr;
    if (!obj) {
        delete object;
        return nullptr;
    }
    obj->setCollisionShape(shape->bt_shape());
    obj->setUserPointer(object);
    object->_obj = obj;
    object->_owns_obj = true;
    object->_enabled = object->add_to_library(group, mask);
    return object;
}

void CollisionObject::destroy(CollisionObject* object) {
    delete object;
}

CollisionObject::~CollisionObject() {
    forget_in_phantoms(_obj);
    if (_obj && _owns_obj) {
        if (_enabled)
            remove_from_library();
        delete _obj;
    }
    _enabled = false;
    _obj = nullptr;
    _owns_obj = false;
}

bool CollisionObject::add_to_library(i32 group, i32 mask) {
    if (!_obj)
        return false;
    if (in_world(_obj))
        return true;
    btDiscreteDynamicsWorld* w = world();
    if (!w) {
        Log::error("PhysWorld", "no physics world, object stays out of it\n");
        return false;
    }
    if (!PhysWorld::Instance()->add_object())
        return false;
    if (!add_by_kind(w, _obj, group, mask)) {
        PhysWorld::Instance()->remove_object();
        return false;
    }
    return true;
}

void CollisionObject::remove_from_library() {
    btDiscreteDynamicsWorld* w = world();
    if (!w || !in_world(_obj))
        return;
    remove_by_kind(w, _obj);
    PhysWorld::Instance()->remove_object();
}

void CollisionObject::reregister(i32 mask) {
    // A rigid body is in the world without the enabled flag: one that is in it takes its new filter at once.
    if (_enabled || btRigidBody::upcast(_obj))
        reregister_in_world(mask);
}

void CollisionObject::reregister_in_world(i32 mask) {
    btDiscreteDynamicsWorld* w = world();
    if (!w || !in_world(_obj))
        return;
    // An object other than a body that keeps its filter needs only its bounds where it now is: the broadphase finds
    // its overlaps there as a new registration would, on the handle it has.
    const btBroadphaseProxy* proxy = _obj->getBroadphaseHandle();
    if (!btRigidBody::upcast(_obj) && proxy->m_collisionFilterGroup == _group && proxy->m_collisionFilterMask == mask) {
        w->updateSingleAabb(_obj);
        return;
    }
    remove_by_kind(w, _obj);
    add_by_kind(w, _obj, _group, mask);
}

void CollisionObject::enable(bool on) {
    if (on) {
        if (!ASSERT(!_enabled))
            return;
        _enabled = add_to_library(_group, _mask);
    } else {
        if (!ASSERT(_enabled))
            return;
        remove_from_library();
        _enabled = false;
    }
}

void CollisionObject::set_enabled(bool on) {
    if (on != _enabled)
        enable(on);
}

bool CollisionObject::is_active() const {
    if (!_obj)
        return false;
    const int state = _obj->getActivationState();
    return state != ISLAND_SLEEPING && state != DISABLE_SIMULATION;
}

void CollisionObject::activate(bool force) {
    if (_obj)
        _obj->activate(force);
}

void CollisionObject::set_matrix(const Matrix4& m) {
    place_matrix(m);
    update_broadphase_box();
}

void CollisionObject::set_orientation(const f32 axes[9]) {
    place_orientation(axes);
    update_broadphase_box();
}

void CollisionObject::set_position(f32 x, f32 y, f32 z) {
    place_position(x, y, z);
    update_broadphase_box();
}

void CollisionObject::place_matrix(const Matrix4& m) {
    if (!ASSERT(_obj))
        return;
    btTransform t;
    to_bt_transform(m, t);
    _obj->setWorldTransform(t);
    _obj->activate(true);
}

void CollisionObject::place_orientation(const f32 axes[9]) {
    if (!_obj)
        return;
    set_axes(axes, _obj->getWorldTransform());
}

void CollisionObject::place_position(f32 x, f32 y, f32 z) {
    if (!_obj)
        return;
    _obj->getWorldTransform().setOrigin(phys::to_library_point(x, y, z));
}

void CollisionObject::update_broadphase_box() {
    btDiscreteDynamicsWorld* w = world();
    if (w && in_world(_obj))
        w->updateSingleAabb(_obj);
}

void CollisionObject::matrix(Matrix4& out) const {
    if (_obj)
        from_bt_transform(_obj->getWorldTransform(), out);
}

void CollisionObject::orientation(f32 out[9]) const {
    if (!_obj)
        return;
    basis_rows(_obj->getWorldTransform(), out);
}

void CollisionObject::raw_transform(f32 out[16]) const {
    if (_obj)
        raw_floats(_obj->getWorldTransform(), out);
}

void CollisionObject::set_axes(const f32 axes[9], btTransform& t) {
    t.getBasis().setValue(axes[0], axes[3], axes[6], axes[1], axes[4], axes[7], axes[2], axes[5], axes[8]);
}

void CollisionObject::basis_rows(const btTransform& t, f32 out[9]) {
    const btMatrix3x3& basis = t.getBasis();
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j)
            out[3 * i + j] = basis[i][j];
}

void CollisionObject::raw_floats(const btTransform& t, f32 out[16]) {
    static_assert(sizeof(btTransform) == 16 * sizeof(f32), "the library's transform is sixteen floats");
    std::memcpy(out, &t, sizeof(btTransform));
}

AABB CollisionObject::aabb() const {
    const btCollisionShape* shape = _obj ? _obj->getCollisionShape() : nullptr;
    if (!shape)
        return AABB();
    btVector3 lo, hi;
    shape->getAabb(_obj->getWorldTransform(), lo, hi);
    return phys::to_world_box(lo, hi);
}

BoundingSphere CollisionObject::center() const {
    const btCollisionShape* shape = _obj ? _obj->getCollisionShape() : nullptr;
    if (!shape)
        return BoundingSphere();
    btVector3 c;
    btScalar radius = 0.0f;
    shape->getBoundingSphere(c, radius);
    c += _obj->getWorldTransform().getOrigin();
    return BoundingSphere(phys::to_world_point(c), phys::to_world_length(radius));
}

void CollisionObject::set_collision_groups(const char* group_names, const char* mask_names) {
    check_names(group_names);
    check_names(mask_names);
    _group = i32(bits(group_names));
    _mask = i32(bits(mask_names));
    update_filter();
}

void CollisionObject::set_collision_filter(i32 group, i32 mask) {
    _group = group;
    _mask = mask;
    update_filter();
}

void CollisionObject::set_collision_mask(const char* names) {
    _mask = i32(bits(names));
    update_filter();
}

void CollisionObject::add_collision_mask(const char* names) {
    _mask = i32(u32(_mask) | bits(names));
    update_filter();
}

void CollisionObject::remove_collision_mask(const char* names) {
    _mask = i32(u32(_mask) & ~bits(names));
    update_filter();
}

void CollisionObject::set_collision_group(const char* names) {
    _group = i32(bits(names));
    update_filter();
}

void CollisionObject::remove_collision_group(const char* names) {
    _group = i32(u32(_group) & ~bits(names));
    update_filter();
}

void CollisionObject::update_filter() {
    reregister(_mask);
}

void CollisionObject::set_collision_active(bool on) {
    // Rigid bodies are in the world without the enabled flag: whatever is in the world is switched.
    reregister_in_world(on ? _mask : 0);
}

void CollisionObject::set_library_flag(int bit, bool set) {
    if (_obj)
        _obj->setCollisionFlags(set ? _obj->getCollisionFlags() | bit : _obj->getCollisionFlags() & ~bit);
}

void CollisionObject::set_contact_response(bool on) {
    set_library_flag(btCollisionObject::CF_NO_CONTACT_RESPONSE, !on);
}

void CollisionObject::set_visualize(bool on) {
    set_library_flag(btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT, !on);
}

void CollisionObject::enable_custom_material_callback() {
    set_library_flag(btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK, true);
}
