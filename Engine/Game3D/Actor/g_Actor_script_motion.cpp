// The script class "Actor", continued: waypoints and targeting, direct motion (velocity, impulses, the speed
// limit, the Z lock, turning toward a direction, ground snapping), collision and body-type switches, the visual
// skin and representation parts with their emitter properties and sound ranges, and the start and stop of
// representation and generic animations. Every function names its actor by UID and looks it up anew; a missing
// actor is logged on "game3d::Actor" and answered with a neutral value, and the script goes on.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/StringUtil.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Actor/g_Actor_script.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_RepAni.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Sound3D/a_Sound3D.h"

namespace game3d {

namespace {

using namespace actor_script;

constexpr f32 Epsilon = 1e-6f;

// The actor whose UID is the next argument, or null after the error naming the function.
Actor* pop_actor(script::Args& args, const char* function) {
    return find_or_report(to_uid(args.pop_number()), function);
}

// A script number as a part index; what no index can be (negative, too large, NaN) gives one no part has.
u32 to_part_index(f64 value) {
    return value >= 0.0 && value < 4294967296.0 ? u32(value) : 0xFFFFFFFFu;
}

// The object of the actor's representation part of that index when the part is of the type, else null.
template <class Object> Object* part_of_type(const Actor& actor, u32 index, i32 type) {
    const VisualRepresentation* visual = actor.visual_representation();
    const VisualRepresentation::Part* part = visual ? visual->part(index) : nullptr;
    return part && part->type == type ? static_cast<Object*>(part->object) : nullptr;
}

u32 name_hash(const char* name) {
    return name ? StringUtil::hash(name) : 0u;
}

// An animation's name hash: that of its data; an animation without a name compares as "<none>".
u32 name_hash(const ani2::GenericAnimation& animation) {
    static const u32 none = StringUtil::hash("<none>");
    const ShortName* id = animation.data_id();
    return id ? id->hash() : none;
}

u32 name_hash(const RepAni& animation) {
    return animation.name().hash();
}

// The first entry whose animation has the name's hash, or null.
template <class Set> typename Set::Slot* find_entry(Set& set, const char* name) {
    const u32 hash = name_hash(name);
    for (u32 i = 0; i < set.count(); ++i) {
        typename Set::Slot* slot = set.slot(i);
        if (slot->animation && name_hash(*slot->animation) == hash)
            return slot;
    }
    return nullptr;
}

} // namespace

// ---- operations for native callers ----

void Actor::add_waypoint(u32 uid, f32 x, f32 y, f32 z, f32 threshold) {
    if (Actor* actor = find_or_report(uid, "AddWaypoint"))
        actor->add_waypoint(x, y, z, threshold);
}

void Actor::set_target_actor_by_uid(u32 uid, u32 target_uid) {
    if (Actor* actor = find_or_report(uid, "SetTargetActor"))
        actor->set_target_actor(target_uid);
}

void Actor::set_linear_velocity_magnitude_by_uid(u32 uid, f32 speed) {
    Actor* actor = find_or_warn(uid, "ignoring SetLinearVelocityMagnitude\n");
    if (!actor)
        return;
    if (!actor->_physical) {
        Log::warning(Channel, "actor {%u} has no rigid-body, ignoring SetLinearVelocityMagnitude\n", uid);
        return;
    }
    actor->set_linear_velocity_magnitude(speed);
}

void Actor::rotate_to_direction(u32 uid, f32 x, f32 y, f32 z) {
    (void)y;
    Actor* actor = find_or_report(uid, "RotateToDirection");
    if (!actor)
        return;
    Vector3 d(x, 0.0f, z);
    const f32 length = Mathf::sqrt(d.x * d.x + d.z * d.z);
    if (length > Epsilon)
        d = d / length;
    Matrix4 m = Matrix4::from_direction(d);
    m.set_column(3, actor->world_position());
    actor->set_world_matrix(m, false);
}

void Actor::snap_to_ground() {
    ClipMesh* clip = PhysWorld::Instance()->clipmesh();
    if (!_physical || !clip)
        return;
    const AABB box = _physical->part_aabb(0);
    Vector3 p = world_position();
    if (z_locked())
        p.z = _locked_z;
    const f32 h = (box.max_pt.y - box.min_pt.y) * 0.5f * 2.0f;
    // The distance is written only on a hit.
    f32 distance = -1.0f;
    clip->ray_test(Vector3(p.x, p.y + h, p.z), Vector3(0.0f, -1.0f, 0.0f), distance);
    if (distance < 0.0f)
        return;
    const f32 offset = (p.y + h - distance) - box.min_pt.y;
    Matrix4 m = world_xform();
    Vector3 t = m.translation();
    if (z_locked())
        t.z = _locked_z;
    m.set_column(3, Vector3(t.x, t.y + offset, t.z));
    set_world_matrix(m, false);
}

void Actor::start_animation(const char* name, bool looped) {
    // One generic animation at a time is the expected use; the new one starts all the same.
    for (u32 i = 0; i < _generic_animations.count(); ++i)
        if (_generic_animations.slot(i)->playing)
            ASSERT_TEXT(false, "!a->is_playing");
    GenericAnimationSet::Slot* slot = find_entry(_generic_animations, name);
    if (!slot) {
        Log::warning(Channel, "{%u} has no animation named \"%s\", ignoring start\n", _uid, name ? name : "");
        return;
    }
    slot->animation->rewind();
    slot->animation->set_looped(looped);
    slot->playing = true;
    // The animation's translation is applied from here.
    _spawn_position = world_position();
}

// ---- waypoints ----

int Actor::script_has_active_waypoint(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const Actor* actor = pop_actor(args, "HasActiveWaypoint");
    return script::push_bool(L, actor && actor->_waypoints.active);
}

int Actor::script_active_waypoint(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const Actor* actor = pop_actor(args, "ActiveWaypoint");
    return script::push_vector(L, actor ? actor->_waypoints.target_point() : Vector3(0, 0, 0));
}

int Actor::script_last_waypoint_is_reached(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const Actor* actor = pop_actor(args, "LasWaypointIsReached");
    return script::push_bool(L, actor && actor->_waypoints.last_reached);
}

int Actor::script_clear_waypoints(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    if (Actor* actor = pop_actor(args, "ClearWaypoints"))
        actor->clear_waypoints();
    return 0;
}

int Actor::script_set_waypoint(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const f32 threshold = f32(args.pop_number());
    const Vector3 p = args.pop_vector();
    if (Actor* actor = pop_actor(args, "SetWaypoint"))
        actor->set_waypoint(p.x, p.y, p.z, threshold);
    return 0;
}

int Actor::script_add_waypoint(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const f32 threshold = f32(args.pop_number());
    const Vector3 p = args.pop_vector();
    add_waypoint(to_uid(args.pop_number()), p.x, p.y, p.z, threshold);
    return 0;
}

int Actor::script_set_waypoint_actor(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const f32 threshold = f32(args.pop_number());
    const u32 target = to_uid(args.pop_number());
    if (Actor* actor = pop_actor(args, "SetWaypointActor"))
        actor->set_waypoint_actor(target, threshold);
    return 0;
}

int Actor::script_set_waypoint_motive_force(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const f32 force = f32(args.pop_number());
    if (Actor* actor = pop_actor(args, "SetWaypointMotiveForce"))
        actor->set_waypoint_motive_force(force);
    return 0;
}

int Actor::script_limit_waypoint_motive_force_by_direction(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const bool on = args.pop_bool();
    if (Actor* actor = pop_actor(args, "LimitWaypointMotiveForceByDirection"))
        actor->limit_waypoint_motive_force_by_direction(on);
    return 0;
}

int Actor::script_ignore_waypoint_y(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const bool on = args.pop_bool();
    if (Actor* actor = pop_actor(args, "IgnoreWaypointY"))
        actor->ignore_waypoint_y(on);
    return 0;
}

// ---- targeting ----

int Actor::script_set_target_point(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const Vector3 p = args.pop_vector();
    if (Actor* actor = pop_actor(args, "SetTargetPoint"))
        actor->set_target_point(p);
    return 0;
}

int Actor::script_set_target_actor(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const u32 target = to_uid(args.pop_number());
    set_target_actor_by_uid(to_uid(args.pop_number()), target);
    return 0;
}

int Actor::script_set_targetting_torque(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const f32 torque = f32(args.pop_number());
    if (Actor* actor = pop_actor(args, "SetTargettingTorque"))
        actor->set_targetting_torque(torque);
    return 0;
}

int Actor::script_set_targetting_velocity(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const f32 degrees = f32(args.pop_number());
    if (Actor* actor = pop_actor(args, "SetTargettingVelocity"))
        actor->set_targetting_velocity(Mathf::deg_to_rad(degrees));
    return 0;
}

int Actor::script_lock_on_target(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const bool lock = args.pop_bool();
    if (Actor* actor = pop_actor(args, "LockOnTarget"))
        actor->lock_on_target(lock);
    return 0;
}

int Actor::script_targetting_is_active(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const Actor* actor = pop_actor(args, "TargettingIsActive");
    if (!actor)
        return script::push_bool(L, false);
    const TargetingControl& t = actor->_targeting;
    // Until the next targeting step, a lock just set or released answers for itself.
    if (t.flags & TargetingControl::targetLockChanged)
        return script::push_bool(L, (t.flags & TargetingControl::targetLocked) != 0);
    if (t.flags & TargetingControl::targetTorqueMode)
        return script::push_bool(L, Mathf::abs(t.torque_command) > 0.001f);
    return script::push_bool(L, Mathf::abs(t.yaw_rate_command) > 0.02f);
}

// ---- motion and physics ----

int Actor::script_set_linear_velocity_magnitude(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const f32 speed = f32(args.pop_number());
    set_linear_velocity_magnitude_by_uid(to_uid(args.pop_number()), speed);
    return 0;
}

int Actor::script_add_dyn_responce_impulse(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const Vector3 impulse = args.pop_vector();
    if (Actor* actor = pop_actor(args, "AddDynResponceImpulse"))
        actor->add_dyn_response_impulse(impulse.x, impulse.y, impulse.z);
    return 0;
}

int Actor::script_limit_linear_velocity(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const f32 max_speed = f32(args.pop_number());
    if (Actor* actor = pop_actor(args, "LimitLinearVelocity"))
        actor->limit_linear_velocity(true, max_speed);
    return 0;
}

int Actor::script_lock_z(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const f32 z = f32(args.pop_number());
    const bool lock = args.pop_bool();
    if (Actor* actor = pop_actor(args, "LockZ"))
        actor->lock_z(lock, z);
    return 0;
}

int Actor::script_rotate_to_direction(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const Vector3 d = args.pop_vector();
    rotate_to_direction(to_uid(args.pop_number()), d.x, d.y, d.z);
    return 0;
}

int Actor::script_snap_to_ground(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    if (Actor* actor = pop_actor(args, "SnapToGround"))
        actor->snap_to_ground();
    return 0;
}

int Actor::script_auto_snap_to_ground(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const bool on = args.pop_bool();
    if (Actor* actor = pop_actor(args, "AutoSnapToGround"))
        actor->auto_snap_to_ground(on);
    return 0;
}

namespace {

int switch_collision(lua_State* L, bool on) {
    script::Args args(L, script::argsAtLeast1);
    // Both switches name ActivateCollision when the actor is missing.
    if (Actor* actor = find_or_warn(to_uid(args.pop_number()), "ignoring ActivateCollision\n"))
        actor->activate_collision(on);
    return 0;
}

// A collision-filter change of physics part 0 by a list of collision-group names.
int filter_part0(lua_State* L, const char* function, void (PhysicalRepresentation::*change)(u32, const char*)) {
    script::Args args(L, script::argsAtLeast2);
    const char* groups = args.pop_string();
    const Actor* actor = find_or_warn(to_uid(args.pop_number()), "ignoring %s\n", function);
    if (actor && actor->physical_representation())
        (actor->physical_representation()->*change)(0, groups);
    return 0;
}

} // namespace

int Actor::script_activate_collision(lua_State* L) {
    return switch_collision(L, true);
}

int Actor::script_deactivate_collision(lua_State* L) {
    return switch_collision(L, false);
}

int Actor::script_set_collision_mask(lua_State* L) {
    return filter_part0(L, "SetCollisionMask", &PhysicalRepresentation::set_part_collision_mask);
}

int Actor::script_add_collision_mask(lua_State* L) {
    return filter_part0(L, "AddCollisionMask", &PhysicalRepresentation::add_part_collision_mask);
}

int Actor::script_remove_collision_mask(lua_State* L) {
    return filter_part0(L, "RemoveCollisionMask", &PhysicalRepresentation::remove_part_collision_mask);
}

int Actor::script_set_collision_group(lua_State* L) {
    return filter_part0(L, "SetCollisionGroup", &PhysicalRepresentation::set_part_collision_group);
}

int Actor::script_add_collision_group(lua_State* L) {
    // No operation adds group bits: the names go to part 0's mask, as AddCollisionMask does.
    return filter_part0(L, "AddCollisionGroup", &PhysicalRepresentation::add_part_collision_mask);
}

int Actor::script_remove_collision_group(lua_State* L) {
    return filter_part0(L, "RemoveCollisionGroup", &PhysicalRepresentation::remove_part_collision_group);
}

int Actor::script_set_body_kinematic_type(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    Actor* actor = pop_actor(args, "SetBodyKinematicType");
    if (!actor || !actor->_physical)
        return 0;
    actor->_saved_body_type = i32(actor->_physical->part_body_type(0));
    if (actor->_saved_body_type != RigidBody::bodyKinematic)
        actor->_physical->set_body_type(RigidBody::bodyKinematic);
    return 0;
}

int Actor::script_restore_body_type(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    Actor* actor = pop_actor(args, "RestoreBodyType");
    if (!actor || !actor->_physical)
        return 0;
    // A saved static type asks for type 1, which the bodies do not switch to.
    if (i32(actor->_physical->part_body_type(0)) != actor->_saved_body_type)
        actor->_physical->set_body_type(u32(actor->_saved_body_type));
    return 0;
}

int Actor::script_disable_physics(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const u32 uid = to_uid(args.pop_number());
    Actor* actor = find_or_warn(uid, "ignoring DisablePhysics\n");
    if (!actor)
        return 0;
    if (!actor->_physical) {
        Log::warning(Channel, "actor {%u} has no rigid-body, ignoring DisablePhysics\n", uid);
        return 0;
    }
    actor->_physical->set_linear_velocity(Vector3(0, 0, 0));
    actor->_physical->set_angular_velocity(Vector3(0, 0, 0));
    // They keep their body type; nothing in this table puts them back.
    actor->_physical->remove_bodies();
    return 0;
}

int Actor::script_enable_world_bouncing(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const bool on = args.pop_bool();
    ActorList::enable_world_bouncing(to_uid(args.pop_number()), on);
    return 0;
}

// ---- the visual representation ----

int Actor::script_set_visual_skin(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* skin = args.pop_string();
    Actor* actor = pop_actor(args, "SetVisualSkin");
    if (actor && actor->_visual)
        actor->select_skin_by_name(skin);
    return 0;
}

int Actor::script_hide(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const bool hidden = args.pop_bool();
    Actor* actor = pop_actor(args, "Hide");
    if (actor && actor->_visual)
        actor->set_hidden(hidden);
    return 0;
}

int Actor::script_activate_representation_part(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const bool on = args.pop_bool();
    const u32 part = to_part_index(args.pop_number());
    if (Actor* actor = pop_actor(args, "ActivateRepresentationPart"))
        actor->activate_representation_part(part, on);
    return 0;
}

int Actor::script_hide_representation_part(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const bool hidden = args.pop_bool();
    const u32 part = to_part_index(args.pop_number());
    if (Actor* actor = pop_actor(args, "HideRepresentationPart"))
        actor->hide_representation_part(part, hidden);
    return 0;
}

int Actor::script_deactivate_representation_part_delayed(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const f32 delay = f32(args.pop_number());
    const u32 part = to_part_index(args.pop_number());
    if (Actor* actor = pop_actor(args, "DeactivateRepresentationPartDelayed"))
        actor->deactivate_representation_part_delayed(part, delay);
    return 0;
}

int Actor::script_set_representation_part_ranges(lua_State* L) {
    script::Args args(L, script::argsAtLeast4);
    const f32 max_distance = f32(args.pop_number());
    const f32 reference_distance = f32(args.pop_number());
    const u32 part = to_part_index(args.pop_number());
    const Actor* actor = pop_actor(args, "SetRepresentationPartRanges");
    if (Sound3D* sound = actor ? part_of_type<Sound3D>(*actor, part, VisualRepresentation::partSound3D) : nullptr) {
        sound->set_reference_distance(reference_distance);
        sound->set_max_distance(max_distance);
    }
    return 0;
}

namespace {

// After the part index and the UID (the first two arguments): the particle system of that part of the actor, or
// null when it is no particle system. A missing actor answers false like such a part (not as a success).
vfx::ParticleSystem* pop_emitter_part(script::Args& args, const char* function) {
    const u32 part = to_part_index(args.pop_number());
    const Actor* actor = pop_actor(args, function);
    return actor ? part_of_type<vfx::ParticleSystem>(*actor, part, VisualRepresentation::partParticleSystem) : nullptr;
}

} // namespace

int Actor::script_set_representation_part_emitter_float_prop(lua_State* L) {
    script::Args args(L, script::argsAtLeast4);
    const f32 value = f32(args.pop_number());
    const char* property = args.pop_string();
    vfx::ParticleSystem* system = pop_emitter_part(args, "SetRepresentationPartEmitterFloatProp");
    return script::push_bool(L, system && system->set_emitter_number(property, value));
}

int Actor::script_set_representation_part_emitter_color_prop(lua_State* L) {
    script::Args args(L, script::argsAtLeast4);
    f32 c[4];
    args.pop_color(c);
    // Within 0.001 of the range a component passes as it is.
    for (f32& v : c)
        v = Mathf::clamp(v, 0.0f, 1.0f);
    const char* property = args.pop_string();
    vfx::ParticleSystem* system = pop_emitter_part(args, "SetRepresentationPartEmitterColorProp");
    return script::push_bool(L, system && system->set_emitter_color(property, c[0], c[1], c[2], c[3]));
}

int Actor::script_set_representation_part_emitter_bool_prop(lua_State* L) {
    script::Args args(L, script::argsAtLeast4);
    const bool value = args.pop_bool();
    const char* property = args.pop_string();
    vfx::ParticleSystem* system = pop_emitter_part(args, "SetRepresentationPartEmitterBoolProp");
    return script::push_bool(L, system && system->set_emitter_bool(property, value));
}

// ---- animations ----

namespace {

int start_part_animation(lua_State* L, const char* function, bool looped) {
    script::Args args(L, script::argsExactly3);
    const char* name = args.pop_string();
    const u32 part = to_part_index(args.pop_number());
    if (Actor* actor = pop_actor(args, function))
        actor->start_representation_part_animation(part, name, looped);
    return 0;
}

int start_rep_animation(lua_State* L, const char* function, bool looped) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    Actor* actor = pop_actor(args, function);
    if (!actor)
        return 0;
    RepAniSet::Slot* slot = find_entry(actor->rep_animations(), name);
    if (!slot) {
        Log::warning(Channel, "{%u} has no representation-animation named \"%s\", ignoring start\n", actor->uid(),
                     name);
        return 0;
    }
    if (VisualRepresentation* visual = actor->visual_representation()) {
        slot->animation->start(*visual);
        slot->animation->set_looping(looped);
        slot->playing = true;
    }
    return 0;
}

int start_generic_animation(lua_State* L, const char* function, bool looped) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    if (Actor* actor = pop_actor(args, function))
        actor->start_animation(name, looped);
    return 0;
}

} // namespace

int Actor::script_start_representation_part_animation(lua_State* L) {
    return start_part_animation(L, "StartRepresentationPartAnimation", false);
}

int Actor::script_start_representation_part_animation_looped(lua_State* L) {
    return start_part_animation(L, "StartRepresentationPartAnimationLooped", true);
}

int Actor::script_stop_representation_part_animation(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const u32 part = to_part_index(args.pop_number());
    Actor* actor = pop_actor(args, "StopRepresentationPartAnimation");
    if (actor && actor->_visual)
        actor->_visual->stop_part_animation(part);
    return 0;
}

int Actor::script_start_representation_animation(lua_State* L) {
    return start_rep_animation(L, "StartRepresentationAnimation", false);
}

int Actor::script_start_representation_animation_looped(lua_State* L) {
    return start_rep_animation(L, "StartRepresentationAnimationLooped", true);
}

int Actor::script_stop_representation_animation(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    Actor* actor = pop_actor(args, "StopRepresentationAnimation");
    if (!actor)
        return 0;
    // The animation itself is not told: the parts keep its last evaluated state.
    if (RepAniSet::Slot* slot = find_entry(actor->_rep_animations, name))
        slot->playing = false;
    else
        Log::warning(Channel, "{%u} has no representation-animation named \"%s\", ignoring stop\n", actor->_uid, name);
    return 0;
}

int Actor::script_start_animation(lua_State* L) {
    return start_generic_animation(L, "StartAnimation", false);
}

int Actor::script_start_animation_looped(lua_State* L) {
    return start_generic_animation(L, "StartAnimationLooped", true);
}

int Actor::script_stop_animation(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    Actor* actor = pop_actor(args, "StopAnimation");
    if (!actor)
        return 0;
    if (GenericAnimationSet::Slot* slot = find_entry(actor->_generic_animations, name))
        slot->playing = false;
    else
        Log::warning(Channel, "{%u} has no animation named \"%s\", ignoring stop\n", actor->_uid, name);
    return 0;
}

int Actor::script_animation_is_complete(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    Actor* actor = pop_actor(args, "AnimationIsComplete");
    if (!actor)
        return script::push_bool(L, true);
    const GenericAnimationSet::Slot* slot = find_entry(actor->_generic_animations, name);
    if (!slot) {
        Log::warning(Channel, "{%u} has no animation named \"%s\", returning 'true' for complete\n", actor->_uid, name);
        return script::push_bool(L, true);
    }
    // Complete once it no longer plays: stopped, or a once-through animation past its end.
    return script::push_bool(L, !slot->playing);
}

} // namespace game3d
