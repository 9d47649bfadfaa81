// The character's physics step: the hooks the physical representation forwards around each step of the physics
// library, the placement that resets the character to airborne, and the ground phantom's contact hook.
//
// Directions are in the body's frame and turned into the world by the body's rotation R (its orientation query,
// basis row by row, so that R v is the world direction). Gravities are forces, set as part 0's constant force.
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_RigidBody.h"

#include <cmath>

namespace game3d {

namespace {

constexpr f32 Eps = 0.000001f;
// The user type of the level's clip mesh.
constexpr i32 ClipMeshUserType = 20;
// A vertical velocity above this, without a drive, keeps a character off the ground. The library pushes a body that
// sank into the ground back out more slowly (by its error reduction, 0.2, of at most the 4 cm it corrects that way, per
// fixed step: below 0.5 units a second), so that a landing body is not taken off the ground again by that push.
constexpr f32 RisingVelocity = 1.0f;

// The default direction of each force slot: forward, backward, left, right, up, down.
const Vector3 SlotDefaults[Character::MaxForceCount] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0},
                                                        {1, 0, 0}, {0, 1, 0},  {0, -1, 0}};

Matrix3 rotation_of(const RigidBody& body) {
    Matrix3 r;
    body.orientation(r.m);
    return r;
}

Vector3 times(const Matrix3& m, const Vector3& v) {
    return Vector3(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                   m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

Vector3 body_position(const RigidBody& body) {
    Matrix4 m;
    body.matrix(m);
    return m.translation();
}

// Part 0's constant force for the ground state: while grounded a falling body stops falling (every rigid-body
// part keeps only its horizontal velocity) and takes the grounded gravity, else the airborne one.
void apply_gravity(PhysicalRepresentation& physical, bool grounded, f32 grounded_gravity, f32 airborne_gravity) {
    if (grounded) {
        const Vector3 v = physical.part_linear_velocity(0);
        if (v.y < 0.0f)
            physical.set_linear_velocity(Vector3(v.x, 0.0f, v.z));
        physical.set_part_force(0, Vector3(0.0f, -grounded_gravity, 0.0f));
    } else {
        physical.set_part_force(0, Vector3(0.0f, -airborne_gravity, 0.0f));
    }
}

// After part 0 moved: the phantom moves along and registers again, so that its overlaps are found anew there; the
// character is airborne (grounded and landed-raised clear) and part 0 takes the airborne gravity. The new ground
// state.
u8 after_placement(PhysicalRepresentation* physical, Phantom* phantom, u8 ground, f32 airborne_gravity) {
    if (phantom)
        phantom->update_from_followed();
    ground = u8((ground & ~(Character::groundGrounded | Character::groundLandedRaised)) | Character::groundChanged);
    if (physical) {
        physical->wake();
        apply_gravity(*physical, false, 0.0f, airborne_gravity);
        physical->wake();
    }
    return u8(ground & ~Character::groundChanged);
}

} // namespace

// ---- before the library's step ----

void Character::pre_step(u32 part_index, RigidBody* body) {
    PhysicalRepresentation* physical = physical_representation();
    if (!body || !physical)
        return;
    bool driven = false;
    if (part_index == 0) {
        const Matrix3 r = rotation_of(*body);

        // The Primary action's force profile, weighted by the layer's parameters, along the slots' directions.
        const ActionLayer* primary = _layers.count() ? &_layers[0] : nullptr;
        const cfg_CharacterAction* action = primary ? primary->state.action : nullptr;
        Vector3 f(0, 0, 0);
        if (primary && action && primary->is_active() && action->type.value() == cfg_CharacterAction::actionPrimary &&
            !(primary->state.auto_deactivation & ActionState::autoOn)) {
            const cfg_CharacterAction::Physics& p = action->physics;
            const f32 profile[MaxForceCount] = {p.forward_force, p.backward_force, p.left_force,
                                                p.right_force,   p.up_force,       p.down_force};
            const CArray<f32, ActionState::ParamCount>& parameters = primary->state.parameters;
            for (u32 i = 0; i < MaxForceCount && i < parameters.count(); ++i) {
                const Vector3& direction = _forces[i].active ? _forces[i].direction : SlotDefaults[i];
                f += direction * (profile[i] * parameters[i]);
            }
        }
        if (f.length_sq() > Eps) {
            f = times(r, f);
            body->apply_central_force(f.x, f.y, f.z);
            driven = f.length() > Eps;
        }

        targeting_control().apply_torque(*body);
        targeting_control().apply_velocity(*body);
        if (!driven)
            driven = waypoint_control().apply(*body);
        bounce_control().apply(body);
        dyn_response().apply(*body);

        if (_pending_impulse.length_sq() > Eps) {
            body->apply_central_impulse(_pending_impulse.x, _pending_impulse.y, _pending_impulse.z);
            _pending_impulse = Vector3(0, 0, 0);
        }
        if (_torque_enabled && _torque_remaining > Eps && _torque_total > Eps) {
            const f32 share = _torque_remaining / _torque_total;
            const Vector3 t = times(r, _torque) * (share * share);
            body->apply_torque(t.x, t.y, t.z);
        }
        if (_collision_flags & collisionOverlapping)
            body->apply_central_force(_anti_collision.x, _anti_collision.y, _anti_collision.z);
    }

    // The ground and the walls, from the phantom's contacts with the clip mesh.
    if (_phantom) {
        const u8 entry = _ground;
        const PhantomPoints points = _phantom->contact_point_with(ClipMeshUserType, -1);
        const PhantomPoints normals = _phantom->contact_normal_with(ClipMeshUserType, -1);
        const u32 count = points.count < normals.count ? points.count : normals.count;
        const Vector3 position = world_position();
        const Vector3 velocity = physical->part_linear_velocity(0);

        bool candidate = false;
        for (u32 i = 0; i < points.count; ++i)
            candidate = candidate || std::fabs(points.data[i].y - position.y) < _landing_height;

        bool touching = false;
        for (u32 i = 0; i < count && !touching; ++i) {
            if (!(std::fabs(normals.data[i].y) < _max_wall_normal_y))
                continue;
            if (!(entry & groundWall)) {
                _ground |= groundWallHit;
                _wall_normal = normals.data[i];
                _wall_point = points.data[i];
            }
            touching = true;
        }
        if (!touching)
            _velocity_before_wall = velocity;
        _ground = touching ? u8(_ground | groundWall) : u8(_ground & ~groundWall);

        if (linear_velocity().y > RisingVelocity && !driven)
            candidate = false;
        if (candidate) {
            if (!(_ground & groundGrounded))
                _ground |= groundLanded;
            _ground |= groundGrounded;
        } else {
            _ground &= u8(~groundGrounded);
            _airborne_velocity = velocity;
        }
        if ((_ground ^ entry) & groundGrounded)
            _ground |= groundChanged;
    }

    // A hinge link carries the body: it keeps the last gravity and is not woken here.
    if (physical->has_links())
        return;
    // Standing undriven, the body rises no further on the library's push out of the ground.
    if (part_index == 0 && !driven && (_ground & groundGrounded)) {
        const Vector3 v = physical->part_linear_velocity(0);
        if (v.y > 0.0f && v.y < RisingVelocity)
            physical->set_linear_velocity(Vector3(v.x, 0.0f, v.z));
    }
    apply_gravity(*physical, (_ground & groundGrounded) != 0, _grounded_gravity, _airborne_gravity);
    physical->wake();
    _ground &= u8(~groundChanged);
}

// ---- after the library's step ----

void Character::post_step(u32 part_index, RigidBody* body, f32 dt) {
    if (part_index != 0 || !body)
        return;
    targeting_control().remove_yaw_rate(*body);
    apply_motion_constraints(*body);

    // The root motion the Primary layer accumulated, in the root-motion frame and then the body's.
    if (_root_motion.length() > Eps) {
        const Vector3 d = _root_motion_frame.transform_vector(_root_motion);
        const Vector3 at = times(rotation_of(*body), d) + body_position(*body);
        body->set_position(at.x, at.y, at.z);
        // The clip moves the body along the ground; its fall stays the library's, so a walk off an edge falls.
        body->set_linear_velocity(0.0f, d.y == 0.0f ? body->linear_velocity().y : 0.0f, 0.0f);
        _root_motion = Vector3(0, 0, 0);
    }

    // The node takes the body's transform with the pivot added unrotated, as placement takes it off. A character
    // carried by another actor hangs on its host's node instead.
    if (!parent_actor()) {
        Matrix4 m;
        body->matrix(m);
        m.set_column(3, m.translation() + pivot());
        set_local_xform(m);
    }
    Vector3 v = body->linear_velocity();
    set_linear_velocity(v);

    // Skidding: a locomotion action's sideways velocity dies away, or with k = 1 all of it turns forward.
    const ActionLayer* primary = _layers.count() ? &_layers[0] : nullptr;
    if (!(_skidding_k > Eps) || !primary || !primary->is_active() || !primary->state.action ||
        !primary->state.action->is_locomotion)
        return;
    const Vector3 slot0 = _forces[0].active ? _forces[0].direction : SlotDefaults[0];
    Vector3 d;
    if (slot0.length() > Eps) {
        d = times(rotation_of(*body), slot0).safe_normalized();
    } else if (waypoint_control().is_active()) {
        d = (waypoint_control().target_point() - world_position()).safe_normalized();
    } else {
        const Matrix3& rotation = world_orientation();
        d = Vector3(rotation(0, 2), rotation(1, 2), rotation(2, 2));
    }
    const f32 speed = v.length();
    if (_skidding_k < 1.0f) {
        const Vector3 n = speed > Eps ? v * (1.0f / speed) : v;
        const f32 c = d.dot(n);
        const f32 fade = std::pow(1.0f - _skidding_k, dt);
        v = v * (c + (1.0f - c) * fade);
        body->set_linear_velocity(v.x, v.y, v.z);
        set_linear_velocity(v);
    } else if (speed > _skidding_threshold) {
        const Vector3 forward = d * speed;
        body->set_linear_velocity(forward.x, forward.y, forward.z);
    }
}

// ---- placement ----

void Character::place_at(f32 x, f32 y, f32 z) {
    PhysicalRepresentation* physical = physical_representation();
    if (physical && physical->part_count() > 0) {
        const Vector3 at = Vector3(x, y, z) - pivot();
        physical->set_part_position(0, at.x, at.y, at.z);
    }
    _ground = after_placement(physical, _phantom, _ground, _airborne_gravity);
}

void Character::place(const Matrix4& world) {
    PhysicalRepresentation* physical = physical_representation();
    if (physical && physical->part_count() > 0) {
        // Every element of rows 0 to 2 loses the pivot times row 3's: for an affine transform the rotation stays
        // and the translation loses the pivot, unrotated.
        Matrix4 body = world;
        const f32 offset[3] = {pivot().x, pivot().y, pivot().z};
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 4; ++c)
                body(r, c) = world(r, c) - offset[r] * world(3, c);
        physical->set_part_matrix(0, body);
    }
    _ground = after_placement(physical, _phantom, _ground, _airborne_gravity);
}

// ---- the contact hook ----

void Character::on_touched_actor(CollisionObject* object) {
    if (!object || object->usertype() != CollisionUserType)
        return;
    Event event;
    event.id = StringUtil::hash("CharacterTouchedActor");
    event.set_actor(StringUtil::hash("character"), "character", this);
    event.set_actor(StringUtil::hash("actor"), "actor", static_cast<Actor*>(object->owner()));
    World::Instance()->dispatch_event(event);
}

void Character::on_contact(CollisionObject* object, f32 px, f32 py, f32 pz, f32 nx, f32 ny, f32 nz, f32 depth) {
    (void)object;
    (void)px;
    (void)py;
    (void)pz;
    (void)nx;
    (void)ny;
    (void)nz;
    (void)depth;
}

} // namespace game3d
