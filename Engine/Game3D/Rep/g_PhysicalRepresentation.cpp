#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"

#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/ct/Handle.h"
#include "Core/math/Matrix3.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpareBlocks.h"
#include "Engine/Game3D/Rep/g_PhysLink.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_World.h"

#include <cmath>
#include <cstdint>

namespace game3d {

namespace {

constexpr f32 DegreesToRadians = 0.017453289f;

// A compound child's place: Rx Ry Rz of the angles in degrees, then the offset.
Matrix4 child_transform(const PhysicalRepresentation::Descriptor::Shape& s) {
    Matrix4 r = Matrix4::rotation_xyz(s.rotation.x * DegreesToRadians, s.rotation.y * DegreesToRadians,
                                      s.rotation.z * DegreesToRadians);
    r.set_column(3, Vector3(s.offset.x, s.offset.y, s.offset.z));
    return r;
}

Vector3 times(const Matrix3& m, const Vector3& v) {
    return Vector3(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                   m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

// The body's rotation: its basis row by row.
Matrix3 rotation_of(const RigidBody* body) {
    Matrix3 r;
    body->orientation(r.m);
    return r;
}

} // namespace

// ---- the parts' step hooks ----

void PhysicalRepresentation::Part::on_pre_step(RigidBody* body) {
    if (rep && rep->_hook)
        rep->_hook->pre_step(index, body);
}

void PhysicalRepresentation::Part::on_post_step(RigidBody* body, f32 dt) {
    if (rep && rep->_hook)
        rep->_hook->post_step(index, body, dt);
}

void PhysicalRepresentation::Part::link_released() {
    if (rep)
        rep->on_link_removed();
}

// ---- construction and build ----

namespace {

// The blocks of representations that have gone, for the next ones made (of this class, not of a subclass).
SpareBlocks<64> s_spare_blocks(sizeof(PhysicalRepresentation));

} // namespace

void* PhysicalRepresentation::operator new(size_t size) noexcept {
    return s_spare_blocks.take_or_alloc(size);
}

void* PhysicalRepresentation::operator new(size_t size, const std::nothrow_t&) noexcept {
    return operator new(size);
}

void PhysicalRepresentation::operator delete(void* block, size_t size) noexcept {
    s_spare_blocks.keep_or_free(block, size);
}

PhysicalRepresentation::PhysicalRepresentation() {
    for (u32 i = 0; i < MaxParts; ++i) {
        _parts[i].rep = this;
        _parts[i].index = i;
    }
}

PhysicalRepresentation::~PhysicalRepresentation() {
    clear();
}

CollisionShape* PhysicalRepresentation::make_hull(const Descriptor::Shape& shape) {
    const CollisionGeometry* geometry =
        static_cast<const CollisionGeometry*>(Handle::get(Handle(CollisionGeometry::find(shape.rc_name.text()))));
    if (!geometry || !geometry->vertices())
        return nullptr;
    return CollisionShape::create_convex_hull(geometry->vertices(), geometry->vertex_count());
}

CollisionShape* PhysicalRepresentation::make_shape(u32 part, const Descriptor::Collision& collision) {
    const u32 count = collision.shape.count();
    if (count == 1) {
        const Descriptor::Shape& s = collision.shape[0];
        const u32 type = s.type.value();
        CollisionShape* shape = type == CollisionShape::typeConvexHull
                                    ? make_hull(s)
                                    : CollisionShape::create(type, s.extent.x, s.extent.y, s.extent.z);
        if (shape)
            return shape;
        if (type != CollisionShape::typeConvexHull)
            Log::error(Channel, "part %u: no shape of type %u, using a sphere\n", part, type);
        return CollisionShape::create(CollisionShape::typeSphere, 0.5f, 0.5f, 0.5f);
    }
    CollisionShape::CompoundChild children[MaxShapes];
    for (u32 i = 0; i < count; ++i) {
        const Descriptor::Shape& s = collision.shape[i];
        children[i] =
            CollisionShape::CompoundChild{i32(s.type.value()), s.extent.x, s.extent.y, s.extent.z, child_transform(s)};
    }
    return CollisionShape::create_compound(count, children);
}

void PhysicalRepresentation::build_part(u32 k, const Descriptor::Part& desc, i32 usertype, void* owner) {
    Part& part = _parts[k];
    const Descriptor::Collision& collision = desc.collision;
    const i32 group = i32(collision.group.mask());
    const i32 mask = i32(collision.mask.mask());
    part.shape = make_shape(k, collision);
    part.flags = 0;
    const Descriptor::Body& b = desc.rigid_body;
    if (!b.is_used) {
        part.object = CollisionObject::create(part.shape, group, mask);
    } else {
        RigidBody* body = RigidBody::create(part.shape, b.type.value(), group, mask);
        if (body) {
            body->set_mass(b.mass);
            body->set_force_vector(0.0f, -b.gravity, 0.0f);
            body->set_linear_damping(b.linear_damping, b.linear_damping_k);
            body->set_angular_damping(b.angular_damping, b.angular_damping_k);
            body->set_angular_factor(b.angular_factor.x, b.angular_factor.y, b.angular_factor.z);
            body->set_friction(b.friction);
            body->set_restitution(b.restitution);
            body->set_listener(&part);
            part.flags = Part::flagRigidBody;
        }
        part.object = body;
    }
    if (part.object) {
        part.object->set_usertype(usertype);
        part.object->set_owner(owner);
    }
    part.link_type = i32(desc.link.type.value());
    part.link_target = desc.link.target.text();
    part.rep = this;
}

bool PhysicalRepresentation::build(const Descriptor& descriptor, i32 usertype, void* owner) {
    clear();
    const u32 n = descriptor.part.count();
    if (n > MaxParts) {
        Log::error(Channel, "descriptor has %u parts, at most %u are allowed; nothing built\n", n, MaxParts);
        return false;
    }
    _part_count = n;
    for (u32 k = 0; k < n; ++k)
        build_part(k, descriptor.part[k], usertype, owner);
    return true;
}

void PhysicalRepresentation::clear() {
    for (u32 i = 0; i < _part_count; ++i) {
        Part& part = _parts[i];
        if (RigidBody* body = rigid(i)) {
            PhysLink::unlink_body(body);
            body->set_listener(nullptr);
        }
        CollisionObject::destroy(part.object);
        CollisionShape::destroy(part.shape);
        part.object = nullptr;
        part.shape = nullptr;
        part.flags = 0;
    }
    _part_count = 0;
}

// ---- part access ----

RigidBody* PhysicalRepresentation::rigid(u32 i) const {
    if (i >= _part_count || !(_parts[i].flags & Part::flagRigidBody))
        return nullptr;
    return static_cast<RigidBody*>(_parts[i].object);
}

RigidBody* PhysicalRepresentation::part_rigid_body(u32 i) const {
    return rigid(i);
}

Phantom* PhysicalRepresentation::create_part_phantom(u32 i, bool follow, f32 margin) {
    CollisionObject* o = object(i);
    if (!o)
        return nullptr;
    Phantom* phantom = Phantom::create(_parts[i].shape, margin);
    if (!phantom)
        return nullptr;
    phantom->set_collision_filter(o->group(), o->mask());
    if (follow)
        phantom->follow(o);
    return phantom;
}

void PhysicalRepresentation::disable_physics() {
    for (u32 i = 0; i < _part_count; ++i)
        if (RigidBody* b = rigid(i))
            b->disable();
}

void PhysicalRepresentation::enable_physics() {
    for (u32 i = 0; i < _part_count; ++i)
        if (RigidBody* b = rigid(i))
            b->add_to_world();
}

void PhysicalRepresentation::remove_bodies() {
    for (u32 i = 0; i < _part_count; ++i)
        if (RigidBody* b = rigid(i))
            b->remove_from_world();
}

void PhysicalRepresentation::wake() {
    for (u32 i = 0; i < _part_count; ++i)
        if (RigidBody* b = rigid(i))
            b->activate();
}

void PhysicalRepresentation::set_collision_active(bool on) {
    for (u32 i = 0; i < _part_count; ++i)
        if (CollisionObject* o = object(i))
            o->set_collision_active(on);
}

void PhysicalRepresentation::set_part_collision_mask(u32 i, const char* names) {
    if (CollisionObject* o = object(i))
        o->set_collision_mask(names);
}
void PhysicalRepresentation::set_part_collision_group(u32 i, const char* names) {
    if (CollisionObject* o = object(i))
        o->set_collision_group(names);
}
void PhysicalRepresentation::add_part_collision_mask(u32 i, const char* names) {
    if (CollisionObject* o = object(i))
        o->add_collision_mask(names);
}
void PhysicalRepresentation::remove_part_collision_mask(u32 i, const char* names) {
    if (CollisionObject* o = object(i))
        o->remove_collision_mask(names);
}
void PhysicalRepresentation::remove_part_collision_group(u32 i, const char* names) {
    if (CollisionObject* o = object(i))
        o->remove_collision_group(names);
}

void PhysicalRepresentation::set_part_contact_response(u32 i, bool on) {
    if (RigidBody* b = rigid(i))
        b->set_contact_response(on);
}

void PhysicalRepresentation::set_body_type(u32 type) {
    for (u32 i = 0; i < _part_count; ++i)
        if (RigidBody* b = rigid(i))
            b->set_body_type(type);
}

u32 PhysicalRepresentation::part_body_type(u32 i) const {
    const RigidBody* b = rigid(i);
    return b ? b->body_type() : u32(RigidBody::bodyStatic);
}

void PhysicalRepresentation::set_part_position(u32 i, f32 x, f32 y, f32 z) {
    if (CollisionObject* o = object(i))
        o->set_position(x, y, z);
}

void PhysicalRepresentation::set_part_matrix(u32 i, const Matrix4& m) {
    if (CollisionObject* o = object(i))
        o->set_matrix(m);
}

void PhysicalRepresentation::set_part_orientation_position(u32 i, const f32 axes[9], const Vector3& position) {
    if (CollisionObject* o = object(i)) {
        o->set_orientation(axes);
        o->set_position(position.x, position.y, position.z);
    }
}

void PhysicalRepresentation::part_matrix(u32 i, Matrix4& out) const {
    if (const CollisionObject* o = object(i))
        o->matrix(out);
}

void PhysicalRepresentation::apply_part_impulse(u32 i, const Vector3& impulse, const Vector3& relative_point) {
    if (RigidBody* b = rigid(i))
        b->apply_impulse(impulse, relative_point);
}

void PhysicalRepresentation::set_part_force(u32 i, const Vector3& force) {
    if (RigidBody* b = rigid(i))
        b->set_force_vector(force.x, force.y, force.z);
}

void PhysicalRepresentation::set_part_linear_damping(u32 i, f32 damping, f32 k) {
    if (RigidBody* b = rigid(i))
        b->set_linear_damping(damping, k);
}

void PhysicalRepresentation::set_linear_velocity(const Vector3& v) {
    for (u32 i = 0; i < _part_count; ++i)
        if (RigidBody* b = rigid(i))
            b->set_linear_velocity(v.x, v.y, v.z);
}

void PhysicalRepresentation::set_angular_velocity(const Vector3& w) {
    for (u32 i = 0; i < _part_count; ++i)
        if (RigidBody* b = rigid(i))
            b->set_angular_velocity(w.x, w.y, w.z);
}

Vector3 PhysicalRepresentation::part_linear_velocity(u32 i) const {
    const RigidBody* b = rigid(i);
    return b ? b->linear_velocity() : Vector3(0, 0, 0);
}

BoundingSphere PhysicalRepresentation::part_center(u32 i) const {
    const CollisionObject* o = object(i);
    return o ? o->center() : BoundingSphere();
}

AABB PhysicalRepresentation::part_aabb(u32 i) const {
    const CollisionObject* o = object(i);
    return o ? o->aabb() : AABB();
}

bool PhysicalRepresentation::touches_trigger(const Phantom* phantom) const {
    if (!phantom)
        return false;
    for (u32 i = 0; i < _part_count; ++i)
        if (_parts[i].object && phantom->is_overlapping(_parts[i].object))
            return true;
    return false;
}

bool PhysicalRepresentation::part_convex_sweep(u32 i, const SweepRequest& request, SweepHit& hit) const {
    const CollisionObject* o = object(i);
    return o && PhysWorld::Instance()->convex_sweep_test(o, request, hit);
}

void PhysicalRepresentation::update_collision_filters() {
    for (u32 i = 0; i < _part_count; ++i)
        if (RigidBody* b = rigid(i))
            b->update_filter();
}

// ---- links ----

void PhysicalRepresentation::on_link_removed() {
    if (_link_count > 0)
        --_link_count;
}

bool PhysicalRepresentation::LinkHinge(PhysicalRepresentation* rep1, PhysicalRepresentation* rep2, const Hinge& hinge) {
    if (!rep1 || rep1->_part_count == 0) {
        Log::error(Channel, "rep1 has no parts, aborting LinkHinge\n");
        return false;
    }
    if (!rep2 || rep2->_part_count == 0) {
        Log::error(Channel, "rep2 has no parts, aborting LinkHinge\n");
        return false;
    }
    RigidBody* a = rep1->rigid(0);
    if (!a) {
        Log::error(Channel, "rep1 part#0 isn't rigid-body, aborting LinkHinge\n");
        return false;
    }
    RigidBody* b = rep2->rigid(0);
    if (!b) {
        Log::error(Channel, "rep2 part#0 isn't rigid-body, aborting LinkHinge\n");
        return false;
    }
    Matrix4 ma, mb, ma_inv, mb_inv;
    a->matrix(ma);
    b->matrix(mb);
    const Matrix3 ra = rotation_of(a), rb = rotation_of(b);
    Matrix3 ra_inv, rb_inv;
    ma.inverse(&ma_inv);
    mb.inverse(&mb_inv);
    ra.inverse(&ra_inv);
    rb.inverse(&rb_inv);
    const Vector3 axis_world = times(ra, hinge.axis);
    PhysLink* link =
        PhysLink::create_hinge(a, b, ma_inv.transform_point(hinge.pivot), mb_inv.transform_point(hinge.pivot),
                               times(ra_inv, axis_world), times(rb_inv, axis_world));
    if (!link)
        return false;
    PhysLink::set_limit(link, hinge.lower, hinge.upper, 0.9f, 0.3f, 1.0f);
    ++rep1->_link_count;
    ++rep2->_link_count;
    return true;
}

void PhysicalRepresentation::UnLink(PhysicalRepresentation* rep) {
    if (!rep || rep->_part_count == 0) {
        Log::error(Channel, "rep has no parts, aborting UnLink\n");
        return;
    }
    RigidBody* body = rep->rigid(0);
    if (!body) {
        Log::error(Channel, "rep part#0 isn't rigid-body, aborting UnLink\n");
        return;
    }
    PhysLink::unlink_body(body);
}

void PhysicalRepresentation::register_enums() {
    if (Enum::is_registered(PartLinkType))
        return;
    Enum::register_type(PartLinkType);
    Enum::register_item(PartLinkType, partLinkNone, "None");
    Enum::register_item(PartLinkType, partLinkActor, "Actor");
    Enum::register_item(PartLinkType, partLinkVisualPart, "VisualPart");
    Enum::register_item(PartLinkType, partLinkSkeletonBone, "SkeletonBone");
}

} // namespace game3d
