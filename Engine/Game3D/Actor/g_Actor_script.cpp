// The script class "Actor": finding actors by tag, label and proximity, their identity and geometry, lines of
// sight, their variables and tags, the actors they carry, and deferred kills; and the class's record of all its
// functions (those that steer actors and drive their representations are in g_Actor_script_motion.cpp). Every
// function names its actor by UID and looks it up anew on each call; a missing actor is logged on "game3d::Actor"
// and answered with a neutral value, and the script goes on.
#include "Core/base/Log.h"
#include "Core/script/script_ShadowImpl.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Actor/g_Actor_script.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Physics20/phys_World.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace game3d {

namespace actor_script {

u32 to_uid(f64 value) {
    return value >= 0.0 && value < 4294967296.0 ? u32(value) : 0u;
}

Actor* find_or_warn(u32 uid, const char* rest, ...) {
    Actor* actor = ActorList::find_by_uid(uid);
    if (!actor) {
        char text[512];
        va_list args;
        va_start(args, rest);
        std::vsnprintf(text, sizeof(text), rest, args);
        va_end(args);
        Log::warning(Channel, "actor with UID %u not found, %s", uid, text);
    }
    return actor;
}

Actor* find_or_report(u32 uid, const char* function) {
    Actor* actor = ActorList::find_by_uid(uid);
    if (!actor)
        Log::error(Channel, "actor with uid %u not found, ignoring %s\n", uid, function);
    return actor;
}

} // namespace actor_script

namespace {

using namespace actor_script;

constexpr i32 UserTypeClipMesh = 20;

// The text of the actor whose UID the script passes first, or "" after the warning ending in missing.
template <class Text> int push_actor_text(lua_State* L, const char* missing, Text text) {
    script::Args args(L, script::argsAtLeast1);
    const Actor* actor = find_or_warn(to_uid(args.pop_number()), "%s", missing);
    return script::push_string(L, actor ? text(*actor) : "");
}

bool same_text(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

int push_uids(lua_State* L, const Array<u32>& uids) {
    return script::push_list(L, uids.count(), [&uids](lua_State* s, u32 i) { lua_pushnumber(s, f64(uids[i])); });
}

// The scratch lists, one per function that returns UIDs.
Array<u32>& scratch(u32 which) {
    static Array<u32> lists[4];
    return lists[which < 4 ? which : 0];
}
enum Scratch : u32 { scratchTagged, scratchNearest, scratchAttached, scratchAtLocator };

bool owns_object(const Actor& actor, const CollisionObject* object) {
    const PhysicalRepresentation* physical = actor.physical_representation();
    if (!physical)
        return false;
    for (u32 i = 0; i < physical->part_count(); ++i)
        if (physical->part_object(i) == object)
            return true;
    return false;
}

} // namespace

// ---- operations for native callers ----

const Array<u32>& Actor::nearest_alive_tagged(f32 x, f32 y, f32 z, f32 radius, const char* tag_names) {
    Array<u32>& out = scratch(scratchNearest);
    out.clear();
    const u32 mask = tag_mask(tag_names ? tag_names : "");
    Array<Actor*> near;
    ActorList::collect_all_in_radius(x, y, z, radius, near);
    for (Actor* actor : near)
        if (actor->has_tag(mask))
            out.push_back(actor->uid());
    return out;
}

Vector3 Actor::position_by_uid(u32 uid) {
    Actor* actor = find_or_warn(uid, "returning position (0,0,0)\n");
    if (!actor)
        return Vector3(0, 0, 0);
    return actor->world_position();
}

Vector3 Actor::forward_direction(u32 uid) {
    Actor* actor = find_or_warn(uid, "returning position (0,0,1)\n");
    if (!actor)
        return Vector3(0, 0, 1);
    actor->world_xform();
    const Matrix3& r = actor->world_orientation();
    return Vector3(r(0, 2), r(1, 2), r(2, 2));
}

f32 Actor::distance_between(u32 uid_a, u32 uid_b) {
    Actor* a = ActorList::find_by_uid(uid_a);
    Actor* b = a ? ActorList::find_by_uid(uid_b) : nullptr;
    if (!a || !b) {
        Log::warning(Channel, "actor with UID %u not found, returning distance 0\n", a ? uid_b : uid_a);
        return 0.0f;
    }
    const Vector3 d = a->world_position() - b->world_position();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

u32 Actor::hit_test(u32 uid_a, u32 uid_b) {
    Actor* a = ActorList::find_by_uid(uid_a);
    Actor* b = a ? ActorList::find_by_uid(uid_b) : nullptr;
    if (!a || !b) {
        Log::warning(Channel, "actor with UID %u not found, returning hitUnknown\n", a ? uid_b : uid_a);
        return hitUnknown;
    }
    BoundingSphere sa, sb;
    a->center(sa);
    b->center(sb);
    const f32 y = sa.center.y + (sb.center.y - sa.center.y) * 0.5f + std::min(sa.radius, sb.radius) * 0.5f;
    // The ray starts inside a and ends inside b: their own bodies are no obstacle between them.
    Array<RayHit> hits;
    PhysWorld::Instance()->ray_test_all(Vector3(sa.center.x, y, sa.center.z), Vector3(sb.center.x, y, sb.center.z), -1,
                                        hits);
    const RayHit* closest = nullptr;
    for (const RayHit& hit : hits)
        if (hit.object && !owns_object(*a, hit.object) && !owns_object(*b, hit.object) &&
            (!closest || hit.distance < closest->distance))
            closest = &hit;
    if (!closest)
        return hitNone;
    const i32 type = closest->object->usertype();
    return type == UserTypeClipMesh ? hitWorld : type == Actor::CollisionUserType ? hitActor : hitNone;
}

const Array<u32>& Actor::attached_uids(u32 uid) {
    Array<u32>& out = scratch(scratchAttached);
    out.clear();
    Actor* actor = ActorList::find_by_uid(uid);
    if (!actor) {
        Log::warning(Channel, "actor with uid %u not found, empty attachable-list returned\n", uid);
        return out;
    }
    for (const AttachedActor& record : actor->_attached)
        out.push_back(record.actor ? record.actor->uid() : 0u);
    return out;
}

const Array<u32>& Actor::attached_uids_at_locator(u32 uid, const char* locator) {
    Array<u32>& out = scratch(scratchAtLocator);
    out.clear();
    Actor* actor = ActorList::find_by_uid(uid);
    if (!actor) {
        Log::warning(Channel, "actor with uid %u not found, empty attachable-list returned\n", uid);
        return out;
    }
    for (const AttachedActor& record : actor->_attached)
        if (same_text(record.locator.text(), locator ? locator : ""))
            out.push_back(record.actor ? record.actor->uid() : 0u);
    return out;
}

// ---- script functions ----

int Actor::script_alive_tagged(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const u32 mask = tag_mask(args.pop_string());
    Array<u32>& out = scratch(scratchTagged);
    out.clear();
    // Deferred kills are still walked: they leave the list at its next maintenance.
    for (Actor* actor : ActorList::live())
        if (actor && actor->has_tag(mask))
            out.push_back(actor->uid());
    return push_uids(L, out);
}

int Actor::script_nearest_alive_tagged(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const char* tags = args.pop_string();
    const f32 radius = f32(args.pop_number());
    const Vector3 p = args.pop_vector();
    return push_uids(L, nearest_alive_tagged(p.x, p.y, p.z, radius, tags));
}

int Actor::script_alive_labeled(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const char* label = args.pop_string();
    for (Actor* actor : ActorList::live())
        if (actor && actor->label().text()[0] && same_text(actor->label().text(), label))
            return script::push_number(L, f64(actor->uid()));
    return script::push_number(L, 0.0);
}

int Actor::script_is_alive(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    return script::push_bool(L, ActorList::find_by_uid(to_uid(args.pop_number())) != nullptr);
}

int Actor::script_class(lua_State* L) {
    return push_actor_text(L, "returning class \"\"\n",
                           [](const Actor& actor) { return actor.actor_class_name().text(); });
}

int Actor::script_sub_class(lua_State* L) {
    return push_actor_text(L, "returning subclass \"\"\n",
                           [](const Actor& actor) { return actor.subclass_name().text(); });
}

int Actor::script_label(lua_State* L) {
    return push_actor_text(L, "returning empty label", [](const Actor& actor) { return actor.label().text(); });
}

int Actor::script_default_behaviour(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    Actor* actor = ActorList::find_by_uid(to_uid(args.pop_number()));
    return script::push_string(L, actor ? actor->default_behaviour() : "");
}

int Actor::script_dump(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const u32 uid = to_uid(args.pop_number());
    Actor* actor = find_or_warn(uid, "ignoring Dump\n");
    if (!actor)
        return 0;
    ActorList::dump(*actor);
    return 0;
}

int Actor::script_kill_deferred(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const u32 uid = to_uid(args.pop_number());
    Actor* actor = find_or_warn(uid, "ignoring Kill\n");
    if (!actor)
        return 0;
    if (actor->_physical)
        actor->_physical->set_collision_active(false);
    actor->on_collision_activated(false);
    ActorList::deferred().push_back(actor);
    return 0;
}

int Actor::script_position(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    return script::push_vector(L, position_by_uid(to_uid(args.pop_number())));
}

int Actor::script_forward_direction(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    return script::push_vector(L, forward_direction(to_uid(args.pop_number())));
}

int Actor::script_distance(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const u32 b = to_uid(args.pop_number());
    const u32 a = to_uid(args.pop_number());
    return script::push_number(L, f64(distance_between(a, b)));
}

int Actor::script_hit_test_actor(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const u32 b = to_uid(args.pop_number());
    const u32 a = to_uid(args.pop_number());
    return script::push_number(L, f64(hit_test(a, b)));
}

namespace {

enum VarKind { varNumber, varBoolean, varString };

int has_var(lua_State* L, VarKind kind) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    if (!find_or_warn(uid, "returning false for \"%s\"\n", name))
        return script::push_bool(L, false);
    const SharedData& vars = SharedData::actors();
    const bool has = kind == varNumber    ? vars.has_number_var(uid, name)
                     : kind == varBoolean ? vars.has_boolean_var(uid, name)
                                          : vars.has_string_var(uid, name);
    return script::push_bool(L, has);
}

} // namespace

int Actor::script_has_number_var(lua_State* L) {
    return has_var(L, varNumber);
}

int Actor::script_has_boolean_var(lua_State* L) {
    return has_var(L, varBoolean);
}

int Actor::script_has_string_var(lua_State* L) {
    return has_var(L, varString);
}

int Actor::script_number_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    if (!find_or_warn(uid, "returning %f for \"%s\"\n", 0.0, name))
        return script::push_number(L, 0.0);
    return script::push_number(L, f64(SharedData::actors().number_var(uid, name)));
}

int Actor::script_boolean_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    if (!find_or_warn(uid, "returning %s for \"%s\"\n", "false", name))
        return script::push_bool(L, false);
    return script::push_bool(L, SharedData::actors().boolean_var(uid, name));
}

int Actor::script_string_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    if (!find_or_warn(uid, "returning %s for \"%s\"\n", "", name))
        return script::push_string(L, "");
    return script::push_string(L, SharedData::actors().string_var(uid, name));
}

int Actor::script_set_number_var(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const f32 value = f32(args.pop_number());
    const char* name = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    if (!find_or_warn(uid, "ignoring SetNumberVar \"%s\"\n", name))
        return 0;
    SharedData::actors().set_number_var(uid, name, value);
    return 0;
}

int Actor::script_set_boolean_var(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const bool value = args.pop_bool();
    const char* name = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    if (!find_or_warn(uid, "ignoring SetBooleanVar \"%s\"\n", name))
        return 0;
    SharedData::actors().set_boolean_var(uid, name, value);
    return 0;
}

int Actor::script_set_string_var(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const char* value = args.pop_string();
    const char* name = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    if (!find_or_warn(uid, "ignoring SetStringVar \"%s\"\n", name))
        return 0;
    SharedData::actors().set_string_var(uid, name, value);
    return 0;
}

int Actor::script_has_tag(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* tags = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    Actor* actor = find_or_warn(uid, "ignoring HasTag \"%s\"\n", tags);
    if (!actor)
        return script::push_bool(L, false);
    return script::push_bool(L, actor->has_tag(tag_mask(tags)));
}

int Actor::script_set_tag(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* tags = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    Actor* actor = find_or_warn(uid, "ignoring SetTag \"%s\"\n", tags);
    if (!actor)
        return 0;
    actor->set_tag(tag_mask(tags));
    return 0;
}

int Actor::script_clear_tag(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* tags = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    Actor* actor = find_or_warn(uid, "ignoring ClearTag \"%s\"\n", tags);
    if (!actor)
        return 0;
    actor->clear_tag(tag_mask(tags));
    return 0;
}

int Actor::script_all_attached_actors(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    return push_uids(L, attached_uids(to_uid(args.pop_number())));
}

int Actor::script_attached_actors(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* locator = args.pop_string();
    return push_uids(L, attached_uids_at_locator(to_uid(args.pop_number()), locator));
}

int Actor::script_detach_actor_by_locator(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* locator = args.pop_string();
    const u32 uid = to_uid(args.pop_number());
    Actor* actor = find_or_warn(uid, "ignoring DetachActorByLocator\n");
    if (!actor)
        return 0;
    for (const AttachedActor& record : actor->_attached)
        if (same_text(record.locator.text(), locator)) {
            detach(actor, record.actor);
            break;
        }
    return 0;
}

const ScriptableBase::TypeInfo& Actor::type_info() {
    using SB = ScriptableBase;
    static const SB::Entry entries[] = {
        {SB::kindFunction, "AliveTagged", 1, &script_alive_tagged},
        {SB::kindFunction, "NearestAliveTagged", 3, &script_nearest_alive_tagged},
        {SB::kindFunction, "AliveLabeled", 1, &script_alive_labeled},
        {SB::kindFunction, "IsAlive", 1, &script_is_alive},
        {SB::kindFunction, "Class", 1, &script_class},
        {SB::kindFunction, "SubClass", 1, &script_sub_class},
        {SB::kindFunction, "Label", 1, &script_label},
        {SB::kindFunction, "Position", 1, &script_position},
        {SB::kindFunction, "ForwardDirection", 1, &script_forward_direction},
        {SB::kindFunction, "Distance", 2, &script_distance},
        {SB::kindFunction, "SetLinearVelocityMagnitude", 2, &script_set_linear_velocity_magnitude},
        {SB::kindFunction, "HitTestActor", 2, &script_hit_test_actor},
        {SB::kindFunction, "DefaultBehaviour", 1, &script_default_behaviour},
        {SB::kindFunction, "HasActiveWaypoint", 1, &script_has_active_waypoint},
        {SB::kindFunction, "ActiveWaypoint", 1, &script_active_waypoint},
        {SB::kindFunction, "LastWaypointIsReached", 1, &script_last_waypoint_is_reached},
        {SB::kindFunction, "ClearWaypoints", 1, &script_clear_waypoints},
        {SB::kindFunction, "SetWaypoint", 3, &script_set_waypoint},
        {SB::kindFunction, "AddWaypoint", 3, &script_add_waypoint},
        {SB::kindFunction, "SetWaypointActor", 3, &script_set_waypoint_actor},
        {SB::kindFunction, "SetWaypointMotiveForce", 2, &script_set_waypoint_motive_force},
        {SB::kindFunction, "LimitWaypointMotiveForceByDirection", 2, &script_limit_waypoint_motive_force_by_direction},
        {SB::kindFunction, "IgnoreWaypointY", 2, &script_ignore_waypoint_y},
        {SB::kindFunction, "AddDynResponceImpulse", 2, &script_add_dyn_responce_impulse},
        {SB::kindFunction, "LimitLinearVelocity", 2, &script_limit_linear_velocity},
        {SB::kindFunction, "SetTargetPoint", 2, &script_set_target_point},
        {SB::kindFunction, "SetTargetActor", 2, &script_set_target_actor},
        {SB::kindFunction, "SetTargettingTorque", 2, &script_set_targetting_torque},
        {SB::kindFunction, "SetTargettingVelocity", 2, &script_set_targetting_velocity},
        {SB::kindFunction, "LockOnTarget", 2, &script_lock_on_target},
        {SB::kindFunction, "TargettingIsActive", 1, &script_targetting_is_active},
        {SB::kindFunction, "LockZ", 3, &script_lock_z},
        {SB::kindFunction, "RotateToDirection", 2, &script_rotate_to_direction},
        {SB::kindFunction, "SnapToGround", 1, &script_snap_to_ground},
        {SB::kindFunction, "AutoSnapToGround", 2, &script_auto_snap_to_ground},
        {SB::kindFunction, "SetVisualSkin", 2, &script_set_visual_skin},
        {SB::kindFunction, "Hide", 2, &script_hide},
        {SB::kindFunction, "ActivateRepresentationPart", 3, &script_activate_representation_part},
        {SB::kindFunction, "HideRepresentationPart", 3, &script_hide_representation_part},
        {SB::kindFunction, "DeactivateRepresentationPartDelayed", 3, &script_deactivate_representation_part_delayed},
        {SB::kindFunction, "SetRepresentationPartRanges", 4, &script_set_representation_part_ranges},
        {SB::kindFunction, "StartRepresentationPartAnimation", 3, &script_start_representation_part_animation},
        {SB::kindFunction, "StartRepresentationPartAnimationLooped", 3,
         &script_start_representation_part_animation_looped},
        {SB::kindFunction, "StopRepresentationPartAnimation", 2, &script_stop_representation_part_animation},
        {SB::kindFunction, "StartRepresentationAnimation", 2, &script_start_representation_animation},
        {SB::kindFunction, "StartRepresentationAnimationLooped", 2, &script_start_representation_animation_looped},
        {SB::kindFunction, "StopRepresentationAnimation", 2, &script_stop_representation_animation},
        {SB::kindFunction, "StartAnimation", 2, &script_start_animation},
        {SB::kindFunction, "StartAnimationLooped", 2, &script_start_animation_looped},
        {SB::kindFunction, "StopAnimation", 2, &script_stop_animation},
        {SB::kindFunction, "AnimationIsComplete", 2, &script_animation_is_complete},
        {SB::kindFunction, "SetRepresentationPartEmitterFloatProp", 4,
         &script_set_representation_part_emitter_float_prop},
        {SB::kindFunction, "SetRepresentationPartEmitterColorProp", 4,
         &script_set_representation_part_emitter_color_prop},
        {SB::kindFunction, "SetRepresentationPartEmitterBoolProp", 4,
         &script_set_representation_part_emitter_bool_prop},
        {SB::kindFunction, "HasNumberVar", 2, &script_has_number_var},
        {SB::kindFunction, "HasBooleanVar", 2, &script_has_boolean_var},
        {SB::kindFunction, "HasStringVar", 2, &script_has_string_var},
        {SB::kindFunction, "NumberVar", 2, &script_number_var},
        {SB::kindFunction, "BooleanVar", 2, &script_boolean_var},
        {SB::kindFunction, "StringVar", 2, &script_string_var},
        {SB::kindFunction, "AllAttachedActors", 1, &script_all_attached_actors},
        {SB::kindFunction, "AttachedActors", 2, &script_attached_actors},
        {SB::kindFunction, "SetNumberVar", 3, &script_set_number_var},
        {SB::kindFunction, "SetBooleanVar", 3, &script_set_boolean_var},
        {SB::kindFunction, "SetStringVar", 3, &script_set_string_var},
        {SB::kindFunction, "HasTag", 2, &script_has_tag},
        {SB::kindFunction, "SetTag", 2, &script_set_tag},
        {SB::kindFunction, "ClearTag", 2, &script_clear_tag},
        {SB::kindFunction, "SpawnAtPos", 3, &script_spawn_at_pos},
        {SB::kindFunction, "KillDeferred", 1, &script_kill_deferred},
        {SB::kindFunction, "AttachActor", 3, &script_attach_actor},
        {SB::kindFunction, "DetachActorByLocator", 2, &script_detach_actor_by_locator},
        {SB::kindFunction, "ActivateCollision", 1, &script_activate_collision},
        {SB::kindFunction, "DeactivateCollision", 1, &script_deactivate_collision},
        {SB::kindFunction, "SetCollisionMask", 2, &script_set_collision_mask},
        {SB::kindFunction, "AddCollisionMask", 2, &script_add_collision_mask},
        {SB::kindFunction, "RemoveCollisionMask", 2, &script_remove_collision_mask},
        {SB::kindFunction, "SetCollisionGroup", 2, &script_set_collision_group},
        {SB::kindFunction, "AddCollisionGroup", 2, &script_add_collision_group},
        {SB::kindFunction, "RemoveCollisionGroup", 2, &script_remove_collision_group},
        {SB::kindFunction, "SetBodyKinematicType", 1, &script_set_body_kinematic_type},
        {SB::kindFunction, "RestoreBodyType", 1, &script_restore_body_type},
        {SB::kindFunction, "DisablePhysics", 1, &script_disable_physics},
        {SB::kindFunction, "EnableWorldBouncing", 2, &script_enable_world_bouncing},
        {SB::kindFunction, "Dump", 1, &script_dump},
        {SB::kindConstant, "hitUnknown", f64(hitUnknown), nullptr},
        {SB::kindConstant, "hitNone", f64(hitNone), nullptr},
        {SB::kindConstant, "hitActor", f64(hitActor), nullptr},
        {SB::kindConstant, "hitWorld", f64(hitWorld), nullptr},
        {SB::kindEnd, nullptr, 0, nullptr},
    };
    static const SB::TypeInfo info{"Actor", entries};
    return info;
}

} // namespace game3d
