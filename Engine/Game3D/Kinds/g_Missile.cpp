#include "Engine/Game3D/Kinds/g_Missile.h"

#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/World/g_Location.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_World.h"

#include <cstring>
#include <new>

namespace game3d {

namespace {

constexpr f32 Epsilon = 0.000001f;

class MissileClass : public Missile::Class {
public:
    MissileClass() : Missile::Class(Missile::ClassName, Missile::Channel) {}

    Actor* create(const char* subclass, const Matrix4* world) override {
        const MissilePrototype* prototype = prototypes().find(subclass);
        if (!prototype) {
            Log::error(Missile::Channel, "can't create Missile of unknown sub-class \"%s\"\n",
                       subclass ? subclass : "");
            return nullptr;
        }
        const ShortName subclass_name(prototype->subclass.text());
        Missile* missile = new (std::nothrow) Missile(&Missile::ClassName, &subclass_name);
        if (!missile) {
            Log::error(Missile::Channel, "no memory for a Missile of sub-class \"%s\"\n", subclass);
            return nullptr;
        }
        missile->set_tag(prototype->tags.mask());
        if (!missile->build_from(*prototype)) {
            delete missile;
            return nullptr;
        }
        Actor::init_vars_from_prototype(missile);
        missile->set_world_matrix(world ? *world : Matrix4(), false);
        return missile;
    }
};

// The hashes the missile reads.
u32 force_forward_var() {
    static const u32 hash = StringUtil::hash("force_forward");
    return hash;
}
u32 initial_velocity_var() {
    static const u32 hash = StringUtil::hash("initial_velocity");
    return hash;
}

} // namespace

const ShortName Missile::ClassName("Missile");

Missile::Missile(const ShortName* class_name, const ShortName* subclass_name) : Pawn(class_name, subclass_name) {}

Missile::~Missile() {
    Phantom::release(_phantom);
    _phantom = nullptr;
}

bool Missile::build_from(const MissilePrototype& prototype) {
    set_offset_from_prototype(prototype);
    build_visual_representation(prototype.visual);
    bind_rep_animations(prototype);
    build_physics(prototype.physics);
    PhysicalRepresentation* physical = physical_representation();
    if (!physical || !physical->part_object(0)) {
        Log::error(Channel, "Missile of sub-class \"%s\" has no physics part 0, not created\n",
                   prototype.subclass.text());
        return false;
    }
    _phantom = physical->create_part_phantom(0, true, 0.0f);
    if (_phantom) {
        _phantom->set_owner(static_cast<Actor*>(this));
        _phantom->set_listener(this);
    }
    set_default_behaviour(prototype.default_behaviour.text());
    _flags =
        u8((prototype.contact.die_on_contact ? flagDieOnContact : 0) | (prototype.lock_on.enabled ? flagLockOn : 0));
    _target_cd_mask = prototype.lock_on.target_cd_mask.mask();
    _target_tags = StringUtil::is_empty(prototype.lock_on.target_tag.text())
                       ? 0
                       : Actor::tag_mask(prototype.lock_on.target_tag.text());
    _world_event = prototype.contact.world_event;
    _object_event = prototype.contact.object_event;
    physical->set_part_contact_response(0, prototype.contact.response_enabled);
    return true;
}

void Missile::on_spawned(const char* behaviour_name) {
    Pawn::on_spawned(behaviour_name);
    set_behaviour_period(BehaviourPeriodMs);
    enable_behaviours(true);
    _force_forward = has_number_var(force_forward_var()) ? number_var(force_forward_var()) : 0.0f;
    if (has_number_var(initial_velocity_var())) {
        const f32 v = number_var(initial_velocity_var());
        if (PhysicalRepresentation* physical = physical_representation())
            physical->set_linear_velocity(world_xform().column(2) * v);
    }
    if (lock_on()) {
        _ground_clearance = -1.0f;
        _flags2 &= u8(~flagHasTargetActor);
        acquire_target();
        aim();
    }
}

void Missile::acquire_target() {
    const Vector3 p = world_position();
    if (_target_tags != 0) {
        if (Actor* nearest = ActorList::nearest_in_radius(p.x, p.y, p.z, TargetRange, _target_tags)) {
            _target_uid = nearest->uid();
            _flags2 |= flagHasTargetActor;
        } else {
            _target_uid = 0;
            _flags2 &= u8(~flagHasTargetActor);
        }
        return;
    }
    const Vector3 z = world_xform().column(2);
    const Vector3 to = p + z * TargetRange;
    RayHit hit;
    if (!PhysWorld::Instance()->ray_test(p.x, p.y, p.z, to.x, to.y, to.z, i32(_target_cd_mask), hit) || !hit.object)
        return;
    const ClipMesh* clip = PhysWorld::Instance()->clipmesh();
    if (clip && u32(hit.object->group()) == clip->collision_group()) {
        _target_point = p + z * hit.distance;
        _target_uid = 0;
        _flags2 = u8((_flags2 | flagHasTargetPoint) & ~flagHasTargetActor);
    } else if (hit.object->usertype() == CollisionUserType && hit.object->owner()) {
        _target_uid = static_cast<Actor*>(hit.object->owner())->uid();
        _flags2 |= flagHasTargetActor;
    }
}

void Missile::aim() {
    Vector3 t;
    if (Actor* target = _target_uid ? ActorList::find_by_uid(_target_uid) : nullptr)
        t = target->world_position();
    else if (_flags2 & flagHasTargetPoint)
        t = _target_point;
    else
        return; // nothing to aim at: the heading holds
    PhysicalRepresentation* physical = physical_representation();
    if (!physical || physical->part_count() == 0)
        return;
    const Vector3 d = t - world_position();
    const Vector3 z = d.safe_normalized();
    const Vector3 y = Vector3(-(d.x * d.y), d.x * d.x + d.z * d.z, -(d.y * d.z)).safe_normalized();
    const Vector3 x = Vector3(d.z, 0.0f, -d.x).safe_normalized();
    const f32 axes[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
    Matrix4 body;
    physical->part_matrix(0, body);
    physical->set_part_orientation_position(0, axes, body.translation());
    physical->part_matrix(0, body);
    set_local_xform(body);
    follow_phantom();
}

void Missile::periodic_update(u32 period_ms) {
    (void)period_ms;
    if (!lock_on())
        return;
    aim();
    if (_target_uid && ActorList::find_by_uid(_target_uid))
        _flags2 |= flagHasTargetActor;
    else
        _flags2 &= u8(~flagHasTargetActor);
    if (!has_target_actor())
        enable_behaviours(false);
}

void Missile::update(f32 dt_ms) {
    Actor::update(dt_ms);
    const ClipMesh* clip = PhysWorld::Instance()->clipmesh();
    if (!has_target_actor() || _target_tags != 0 || !clip)
        return;
    const Vector3 p = world_position();
    RayHit hit;
    if (PhysWorld::Instance()->ray_test(p.x, p.y, p.z, p.x, p.y - 1.0f, p.z, i32(clip->collision_group()), hit)) {
        _ground_clearance = hit.distance;
        _ground_height = p.y - hit.distance;
    }
}

void Missile::pre_step(u32 part_index, RigidBody* body) {
    if (part_index != 0 || !body || _force_forward <= Epsilon)
        return;
    Matrix4 m;
    body->matrix(m);
    Vector3 f = m.column(2) * _force_forward;
    if (!lock_on()) {
        const f32 l = f.length();
        const Vector3 h(f.x, 0.0f, f.z);
        f = h.safe_normalized() * l;
    }
    body->apply_central_force(f.x, f.y, f.z);
}

void Missile::post_step(u32 part_index, RigidBody* body, f32 dt) {
    if (part_index != 0 || !body)
        return;
    if (has_target_actor() && _ground_clearance > 0.0f) {
        Matrix4 m;
        body->matrix(m);
        Vector3 at = m.translation();
        const f32 lowest = _ground_height + GroundLift;
        if (at.y < lowest) {
            at.y = lowest;
            m.set_column(3, at);
            body->set_matrix(m);
        }
    }
    Pawn::post_step(part_index, body, dt);
}

u32 Missile::handle_event(const Event& event) {
    static const u32 init_velocity = StringUtil::hash("InitVelocity");
    if (event.id == init_velocity) {
        const Vector3 v = event.get_vector3f("init_velocity");
        if (PhysicalRepresentation* physical = physical_representation())
            physical->set_linear_velocity(v);
    }
    return 1;
}

void Missile::on_enter(CollisionObject* object) {
    // The missile's own objects (its body, in the phantom's group and mask) are part of it, not contacts.
    if (!object || object->owner() == static_cast<Actor*>(this))
        return;
    const Vector3 p = world_position();
    if (object->usertype() == CollisionUserType && object->owner()) {
        Actor* actor = static_cast<Actor*>(object->owner());
        Event event;
        event.id = StringUtil::hash(_object_event.text());
        event.set_actor(StringUtil::hash("missile"), "missile", this);
        event.set_actor(StringUtil::hash("actor"), "actor", actor);
        event.set_vector3f("pos", p.x, p.y, p.z);
        const Vector3 dir = (actor->world_position() - p).safe_normalized();
        event.set_vector3f("dir", dir.x, dir.y, dir.z);
        World::Instance()->dispatch_event(event);
    } else if (object->usertype() == i32(Location::ClipMeshUserType)) {
        Vector3 pos = p;
        Vector3 dir(0.0f, 1.0f, 0.0f);
        const Vector3 y = world_xform().column(1);
        const Vector3 start = p - y;
        if (ClipMesh* clip = PhysWorld::Instance()->clipmesh()) {
            f32 distance = 0.0f;
            const i32 triangle = clip->ray_test(start, y, distance);
            if (triangle >= 0) {
                pos = start + y * distance;
                dir = clip->triangle_normal(u32(triangle));
            }
        }
        Event event;
        event.id = StringUtil::hash(_world_event.text());
        event.set_actor(StringUtil::hash("missile"), "missile", this);
        event.set_vector3f("pos", pos.x, pos.y, pos.z);
        event.set_vector3f("dir", dir.x, dir.y, dir.z);
        World::Instance()->dispatch_event(event);
    }
    if (_flags & flagDieOnContact)
        Actor::kill(this);
}

void Missile::follow_phantom() {
    if (_phantom)
        _phantom->update_from_followed();
}

void Missile::release() {
    if (_phantom) {
        Phantom::release(_phantom);
        _phantom = nullptr;
    }
    Pawn::release();
}

void Missile::place_at(f32 x, f32 y, f32 z) {
    Pawn::place_at(x, y, z);
    follow_phantom();
}

void Missile::reserved_hook3(u32 a, u32 b, u32 c) {
    (void)a;
    (void)b;
    (void)c;
    follow_phantom();
}

void Missile::place(const Matrix4& world) {
    Pawn::place(world);
    follow_phantom();
}

Missile::Class& Missile::actor_class() {
    static MissileClass object;
    return object;
}

void Missile::initialize_module() {
    Actor::register_class(&actor_class());
    SharedData::actors().register_number_var("force_forward");
    SharedData::actors().register_number_var("initial_velocity");
}

void Missile::uninitialize_module() {
    Actor::unregister_class(&actor_class());
}

} // namespace game3d
