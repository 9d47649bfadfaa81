#include "Engine/Physics20/phys_RigidBody.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/da/da_Enum.h"
#include "Core/math/Matrix4.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_Transform.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_World.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

namespace {

constexpr f32 MinMass = 1e-6f;

i32 s_stats[RigidBody::statCount] = {-1, -1};

// Every body in creation order; made on first use and kept for the process.
Array<RigidBody*>& bodies() {
    static Array<RigidBody*>* list = new Array<RigidBody*>(MemoryManager::default_allocator());
    return *list;
}

// The audio clamp's rule for the multipliers: within 0.001 of the range passes unchanged.
f32 clamp_multiplier(f32 m) {
    if (m <= -0.001f)
        return 0.0f;
    if (m - 1.0f >= 0.001f)
        return 1.0f;
    return m;
}

btVector3 inertia_of(const btRigidBody* body, f32 mass) {
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (mass > MinMass)
        body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    return inertia;
}

void switch_world_gravity_off(btRigidBody* body) {
    body->setGravity(btVector3(0.0f, 0.0f, 0.0f));
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
}

} // namespace

RigidBody::RigidBody(i32 group, i32 mask) : CollisionObject(group, mask) {}

RigidBody* RigidBody::create(const CollisionShape* shape, u32 type, i32 group, i32 mask) {
    if (!shape || !shape->bt_shape()) {
        Log::error("CollisionObject", "rigid body without a shape, none made\n");
        return nullptr;
    }
    PhysMemory::install();
    RigidBody* rb = new RigidBody(group, mask);
    if (!rb)
        return nullptr;
    rb->_motion = new btDefaultMotionState();
    btCollisionShape* library = shape->bt_shape();
    const f32 mass = type == bodyStatic || type == bodyKinematic ? 0.0f : 1.0f;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (type == bodyDynamic)
        library->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, rb->_motion, library, inertia);
    rb->_body = rb->_motion ? new btRigidBody(info) : nullptr;
    if (!rb->_body || bodies().push_back(rb) == Array<RigidBody*>::npos) {
        Log::error("CollisionObject", "no memory for a rigid body\n");
        delete rb;
        return nullptr;
    }
    rb->_obj = rb->_body;
    rb->_body->setUserPointer(static_cast<CollisionObject*>(rb));
    if (type == bodyKinematic)
        rb->_body->setCollisionFlags(rb->_body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    rb->_mass = mass;
    switch_world_gravity_off(rb->_body);
    if (group == 0 || mask == 0) {
        // The library's defaults, kept so that a later registration gives the same filter; but a dynamic body
        // takes the bits no configured collision group holds rather than the library's bit 1, which is the first
        // group's: a mask that names groups never takes it in by accident, and one of all bits still does.
        const bool dynamic = !rb->_body->isStaticOrKinematicObject();
        const u32 unnamed = ~PhysWorld::Instance()->group_bits();
        rb->_group = !dynamic  ? i32(btBroadphaseProxy::StaticFilter)
                     : unnamed ? i32(unnamed)
                               : i32(btBroadphaseProxy::DefaultFilter);
        rb->_mask = dynamic ? i32(btBroadphaseProxy::AllFilter)
                            : i32(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    rb->_removed = !rb->add_to_library(rb->_group, rb->_mask);
    return rb;
}

RigidBody::~RigidBody() {
    // The body goes before the collision object's destructor runs.
    forget_in_phantoms(_body);
    if (_body) {
        remove_from_library();
        delete _body;
    }
    delete _motion;
    Array<RigidBody*>& list = bodies();
    for (RigidBody*& entry : list) {
        if (entry == this) {
            list.erase(&entry);
            break;
        }
    }
    _body = nullptr;
    _motion = nullptr;
    _obj = nullptr;
}

// The library's interpolation transform goes with the new place, so that a frame without a sub-step (which
// hands the interpolated transform to the motion state) keeps it instead of reverting to the old one.
void RigidBody::place_in_library(const btTransform& t) {
    _body->setCenterOfMassTransform(t);
    _body->setInterpolationWorldTransform(t);
    update_broadphase_box();
}

void RigidBody::set_matrix(const Matrix4& m) {
    place_matrix(m);
    if (!_body)
        return;
    btTransform t;
    to_bt_transform(m, t);
    _motion->setWorldTransform(t);
    place_in_library(t);
}

void RigidBody::set_orientation(const f32 axes[9]) {
    place_orientation(axes);
    if (!_body)
        return;
    btTransform t;
    _motion->getWorldTransform(t);
    set_axes(axes, t);
    _motion->setWorldTransform(t);
    place_in_library(t);
}

void RigidBody::set_position(f32 x, f32 y, f32 z) {
    place_position(x, y, z);
    if (!_body)
        return;
    btTransform t;
    _motion->getWorldTransform(t);
    t.setOrigin(phys::to_library_point(x, y, z));
    _motion->setWorldTransform(t);
    place_in_library(t);
}

void RigidBody::matrix(Matrix4& out) const {
    btTransform t;
    if (motion_transform(t))
        from_bt_transform(t, out);
}

void RigidBody::orientation(f32 out[9]) const {
    btTransform t;
    if (motion_transform(t))
        basis_rows(t, out);
}

void RigidBody::raw_transform(f32 out[16]) const {
    btTransform t;
    if (motion_transform(t))
        raw_floats(t, out);
}

bool RigidBody::motion_transform(btTransform& t) const {
    if (!_motion)
        return false;
    _motion->getWorldTransform(t);
    return true;
}

u32 RigidBody::body_type() const {
    if (_body->isKinematicObject())
        return bodyKinematic;
    return _mass < MinMass ? bodyStatic : bodyDynamic;
}

void RigidBody::set_body_type(u32 type) {
    if (type == bodyKinematic) {
        _body->setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
        _body->setCollisionFlags(_body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else if (type == bodyDynamic) {
        _body->setMassProps(_mass, inertia_of(_body, _mass));
        switch_world_gravity_off(_body);
        set_collision_filter(_group, _mask);
        _body->setCollisionFlags(_body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        refile();
        _body->activate(true);
    }
}

void RigidBody::refile() {
    btDiscreteDynamicsWorld* world = PhysWorld::Instance()->collision_world();
    const btBroadphaseProxy* proxy = _body->getBroadphaseHandle();
    if (!world || !proxy)
        return;
    const i32 group = proxy->m_collisionFilterGroup, mask = proxy->m_collisionFilterMask;
    world->removeRigidBody(_body);
    world->addRigidBody(_body, group, mask);
}

Vector3 RigidBody::linear_velocity() const {
    return phys::to_world_vector(_body->getLinearVelocity());
}

void RigidBody::set_linear_velocity(f32 x, f32 y, f32 z) {
    _body->setLinearVelocity(phys::to_library_vector(x, y, z));
}

Vector3 RigidBody::angular_velocity() const {
    return phys::to_world_unscaled(_body->getAngularVelocity());
}

void RigidBody::set_angular_velocity(f32 x, f32 y, f32 z) {
    _body->setAngularVelocity(btVector3(x, y, z));
}

void RigidBody::set_mass(f32 mass) {
    _body->setMassProps(mass, inertia_of(_body, mass));
    switch_world_gravity_off(_body);
    _mass = mass;
}

void RigidBody::set_force_vector(f32 x, f32 y, f32 z) {
    _force_vector = Vector3(x, y, z);
    _body->activate(true);
}

void RigidBody::set_angular_factor(f32 x, f32 y, f32 z) {
    _body->setAngularFactor(btVector3(x, y, z));
}

void RigidBody::set_linear_damping(f32 damping, f32 multiplier) {
    _body->setDamping(damping, _body->getAngularDamping());
    _linear_multiplier = clamp_multiplier(multiplier);
}

void RigidBody::set_angular_damping(f32 damping, f32 multiplier) {
    _body->setDamping(_body->getLinearDamping(), damping);
    _angular_multiplier = clamp_multiplier(multiplier);
}

void RigidBody::set_restitution(f32 r) {
    _body->setRestitution(r);
}

void RigidBody::set_friction(f32 f) {
    _body->setFriction(f);
}

void RigidBody::apply_central_force(f32 x, f32 y, f32 z) {
    _body->activate(true);
    _body->applyCentralForce(phys::to_library_vector(x, y, z));
}

void RigidBody::apply_torque(f32 x, f32 y, f32 z) {
    _body->activate(true);
    _body->applyTorque(phys::to_library_torque(x, y, z));
}

void RigidBody::apply_central_impulse(f32 x, f32 y, f32 z) {
    _body->activate(true);
    _body->applyCentralImpulse(phys::to_library_vector(x, y, z));
}

void RigidBody::apply_impulse(const Vector3& impulse, const Vector3& relative_position) {
    _body->activate(true);
    _body->applyImpulse(phys::to_library_vector(impulse), phys::to_library_vector(relative_position));
}

void RigidBody::activate() {
    _body->activate(true);
}

void RigidBody::remove_from_world() {
    remove_from_library();
}

void RigidBody::disable() {
    if (_removed)
        return;
    remove_from_library();
    _removed = true;
}

void RigidBody::add_to_world() {
    if (!_removed || !add_to_library(_group, _mask))
        return;
    update_filter();
    _removed = false;
}

void RigidBody::set_constant_force(const Vector3& force, const Vector3& torque, bool on) {
    _constant_force = force;
    _constant_torque = torque;
    _constant_on = on;
}

void RigidBody::pre_step_all() {
    Array<RigidBody*>& list = bodies();
    for (u32 i = 0; i < list.count(); ++i) {
        RigidBody* rb = list[i];
        if (rb->_removed)
            continue;
        if (rb->_listener)
            rb->_listener->on_pre_step(rb);
        btRigidBody* body = rb->_body;
        if (rb->_constant_on) {
            body->activate(false);
            const Vector3& f = rb->_constant_force;
            const Vector3& t = rb->_constant_torque;
            body->applyCentralForce(phys::to_library_unscaled(f));
            body->applyTorque(phys::to_library_unscaled(t));
        }
        body->applyCentralForce(phys::to_library_vector(rb->_force_vector));
    }
}

void RigidBody::count_active(f32 dt) {
    Array<RigidBody*>& list = bodies();
    u32 active = 0;
    for (u32 i = 0; i < list.count(); ++i) {
        RigidBody* rb = list[i];
        if (rb->_removed)
            continue;
        // The library has damped the body in every sub-step; only the multipliers remain.
        btRigidBody* body = rb->_body;
        body->setLinearVelocity(body->getLinearVelocity() * rb->_linear_multiplier);
        body->setAngularVelocity(body->getAngularVelocity() * rb->_angular_multiplier);
        if (rb->_listener)
            rb->_listener->on_post_step(rb, dt);
        active += rb->is_active() ? 1u : 0u;
    }
    if (s_stats[statActive] >= 0) {
        FrameStats::set(u32(s_stats[statActive]), active, 0);
        FrameStats::set(u32(s_stats[statTotal]), list.count(), 0);
    }
}

u32 RigidBody::body_count() {
    return bodies().count();
}

RigidBody* RigidBody::body_at(u32 i) {
    Array<RigidBody*>& list = bodies();
    return i < list.count() ? list[i] : nullptr;
}

void RigidBody::register_types() {
    static const char* const Type = "RigidBody.Type";
    if (!Enum::is_registered(Type)) {
        Enum::register_type(Type);
        Enum::register_item(Type, bodyStatic, "bodyStatic");
        Enum::register_item(Type, bodyDynamic, "bodyDynamic");
        Enum::register_item(Type, bodyKinematic, "bodyKinematic");
    }
    if (s_stats[statTotal] < 0) {
        s_stats[statTotal] = FrameStats::register_counter("phys'rigid-body.total-count", "total", -1);
        s_stats[statActive] = FrameStats::register_counter("phys'rigid-body.active-count", "active", -1);
    }
}

i32 RigidBody::stat_index(Stat stat) {
    return stat < statCount ? s_stats[stat] : -1;
}
