// The script table "Character": 34 functions that address a character by its actor UID to start, queue and query its
// actions, steer its look-at trackers, push impulses and forces into its physics and switch its collision. Each
// binding asserts its argument count, reads its arguments from the last to the first, finds the character (a missing
// actor or one of another class is logged on "game3d.Character" naming the function, and the function's default
// result is returned) and calls the character's own operation. Slot numbers of 4 and more are ignored silently.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "Core/script/script_ShadowImpl.h"
#include "Engine/Game3D/Actor/g_ScriptBinding.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Physics20/phys_Phantom.h"

namespace game3d {

namespace {

using script::Args;
using script_binding::pop_name;
using script_binding::pop_uid;

constexpr u32 NoSlot = 0xFFFFFFFFu;
constexpr f32 DegreesToRadians = 0.017453289f;

Character* find(u32 uid, const char* function) {
    return script_binding::find_kind<Character>(uid, Character::ClassName, Character::ModuleChannel, function);
}

// A slot number as the unsigned index it truncates to: negative numbers become large ones, which no slot has, as
// does what no integer can be (NaN, infinities).
u32 pop_slot(Args& args) {
    const f64 value = args.pop_number();
    return value > -9.2e18 && value < 9.2e18 ? u32(i64(value)) : NoSlot;
}

// ---- actions ----

int script_spawn(lua_State* L) {
    Args args(L, script::argsExactly3);
    f32 q[4];
    args.pop_quaternion(q);
    const Vector3 position = args.pop_vector();
    const ShortName subclass = pop_name(args);
    Matrix4 world;
    Quaternion::to_matrix4(q[0], q[1], q[2], q[3], &world);
    world.set_column(3, position);
    Actor* c = Actor::spawn("Character", subclass.text(), &world, nullptr);
    return script::push_number(L, c ? f64(c->uid()) : 0.0);
}

// The bindings (uid, alias) with no result.
template <class Effect> int alias_call(lua_State* L, const char* function, Effect effect) {
    Args args(L, script::argsAtLeast2);
    const ShortName alias = pop_name(args);
    if (Character* c = find(pop_uid(args), function))
        effect(*c, alias.text());
    return 0;
}

int script_set_primary_idle_action(lua_State* L) {
    return alias_call(L, "SetPrimaryIdleAction",
                      [](Character& c, const char* a) { c.set_idle_action(Character::layerPrimary, a); });
}

int script_set_primary_action(lua_State* L) {
    Args args(L, script::argsAtLeast2);
    const ShortName alias = pop_name(args);
    Character* c = find(pop_uid(args), "SetPrimaryAction");
    return script::push_bool(L, c && c->set_primary_action(alias.text()));
}

int script_force_set_primary_action(lua_State* L) {
    Args args(L, script::argsAtLeast2);
    const ShortName alias = pop_name(args);
    Character* c = find(pop_uid(args), "ForceSetPrimaryAction");
    if (c)
        c->force_primary_action(alias.text());
    return script::push_bool(L, c != nullptr);
}

int script_enqueue_primary_action(lua_State* L) {
    return alias_call(L, "EnqueuePrimaryAction", [](Character& c, const char* a) { c.enqueue_primary_action(a); });
}

int script_enable_primary_action_auto_deactivation(lua_State* L) {
    return alias_call(L, "EnablePrimaryActionAutoDeactivation",
                      [](Character& c, const char* a) { c.set_primary_action_auto_deactivation(a, true); });
}

int script_disable_primary_action_auto_deactivation(lua_State* L) {
    return alias_call(L, "DisablePrimaryActionAutoDeactivation",
                      [](Character& c, const char* a) { c.set_primary_action_auto_deactivation(a, false); });
}

int script_set_additive_action(lua_State* L) {
    return alias_call(L, "SetAdditiveAction", [](Character& c, const char* a) { (void)c.set_additive_action(a); });
}

int script_ensure_pose_valid(lua_State* L) {
    Args args(L, script::argsAtLeast1);
    Character::ensure_pose_valid_by_uid(pop_uid(args));
    return 0;
}

int script_primary_action_is_active(lua_State* L) {
    Args args(L, script::argsAtLeast2);
    const ShortName alias = pop_name(args);
    Character* c = find(pop_uid(args), "PrimaryActionIsActive");
    return script::push_bool(L, c && c->primary_action_active(alias.text()));
}

int script_primary_attack_action_is_active(lua_State* L) {
    Args args(L, script::argsAtLeast1);
    Character* c = find(pop_uid(args), "PrimaryAttackActionIsActive");
    return script::push_bool(L, c && c->primary_attack_action_active());
}

int script_any_action_is_in_range(lua_State* L) {
    Args args(L, script::argsAtLeast2);
    const ShortName usage = pop_name(args);
    Character* c = find(pop_uid(args), "AnyActionIsInRange");
    return script::push_bool(L, c && c->any_action_in_range(usage.hash() ? usage.text() : nullptr));
}

int script_rotate_to_point(lua_State* L) {
    Args args(L, script::argsAtLeast2);
    const Vector3 p = args.pop_vector();
    Character::rotate_to_point(pop_uid(args), p.x, p.y, p.z);
    return 0;
}

// ---- trackers ----

int script_add_tracker(lua_State* L) {
    Args args(L, script::argsExactly3);
    const i32 axis = args.pop_int();
    const ShortName bone = pop_name(args);
    Character* c = find(pop_uid(args), "AddTracker");
    const i32 slot = c ? c->add_tracker(bone.text(), axis) : -1;
    return script::push_number(L, slot < 0 ? f64(NoSlot) : f64(slot));
}

// The bindings (uid, slot) with no result.
template <class Effect> int slot_call(lua_State* L, const char* function, Effect effect) {
    Args args(L, script::argsAtLeast2);
    const u32 slot = pop_slot(args);
    if (Character* c = find(pop_uid(args), function))
        effect(*c, slot);
    return 0;
}

int script_remove_tracker(lua_State* L) {
    return slot_call(L, "RemoveTracker", [](Character& c, u32 i) { c.remove_tracker(i); });
}

int script_enable_tracker(lua_State* L) {
    return slot_call(L, "EnableTracker", [](Character& c, u32 i) { c.enable_tracker(i); });
}

int script_disable_tracker(lua_State* L) {
    return slot_call(L, "DisableTracker", [](Character& c, u32 i) { c.disable_tracker(i); });
}

int script_freeze_tracker(lua_State* L) {
    return slot_call(L, "FreezeTracker", [](Character& c, u32 i) { c.freeze_tracker(i, true); });
}

int script_unfreeze_tracker(lua_State* L) {
    return slot_call(L, "UnfreezeTracker", [](Character& c, u32 i) { c.freeze_tracker(i, false); });
}

int script_remove_tracker_angle_limit(lua_State* L) {
    return slot_call(L, "RemoveTrackerAngleLimit", [](Character& c, u32 i) { c.remove_tracker_angle_limit(i); });
}

// The bindings (uid, slot, number) with no result.
template <class Effect> int slot_number_call(lua_State* L, const char* function, Effect effect) {
    Args args(L, script::argsExactly3);
    const f64 value = args.pop_number();
    const u32 slot = pop_slot(args);
    Character* c = find(pop_uid(args), function);
    if (c && slot < Character::MaxTrackers)
        effect(*c, slot, value);
    return 0;
}

int script_set_tracker_weight(lua_State* L) {
    return slot_number_call(L, "SetTrackerWeight", [](Character& c, u32 i, f64 v) {
        const f32 w = f32(v);
        c.set_tracker_weight(i, w <= -0.001f ? 0.0f : w - 1.0f >= 0.001f ? 1.0f : w);
    });
}

int script_set_tracker_time(lua_State* L) {
    return slot_number_call(L, "SetTrackerTime", [](Character& c, u32 i, f64 v) { c.set_tracker_time(i, f32(v)); });
}

int script_set_tracker_blend_time(lua_State* L) {
    return slot_number_call(L, "SetTrackerBlendTime",
                            [](Character& c, u32 i, f64 v) { c.set_tracker_blend_time(i, f32(v)); });
}

int script_set_tracker_target(lua_State* L) {
    return slot_number_call(L, "SetTrackerTarget", [](Character& c, u32 i, f64 v) {
        c.set_tracker_target(i, v >= 0.0 && v < 4294967296.0 ? u32(v) : 0u);
    });
}

int script_limit_tracker_angle(lua_State* L) {
    return slot_number_call(L, "LimitTrackerAngle",
                            [](Character& c, u32 i, f64 v) { c.limit_tracker_angle(i, f32(v) * DegreesToRadians); });
}

int script_set_tracker_as_primary_target(lua_State* L) {
    Args args(L, script::argsExactly3);
    const bool on = args.pop_bool();
    const u32 slot = pop_slot(args);
    if (Character* c = find(pop_uid(args), "SetTrackerAsPrimaryTarget"))
        c->set_tracker_as_primary_target(slot, on);
    return 0;
}

int script_update_tracker(lua_State* L) {
    Args args(L, script::argsExactly3);
    const Vector3 p = args.pop_vector();
    const u32 slot = pop_slot(args);
    if (Character* c = find(pop_uid(args), "UpdateTracker"))
        c->update_tracker(slot, p);
    return 0;
}

// ---- physics and collision ----

int script_add_impulse(lua_State* L) {
    Args args(L, script::argsAtLeast2);
    const Vector3 impulse = args.pop_vector();
    if (Character* c = find(pop_uid(args), "AddImpulse"))
        c->add_pending_impulse(impulse);
    return 0;
}

int script_set_local_impulsive_torque(lua_State* L) {
    Args args(L, script::argsExactly3);
    const f32 duration = f32(args.pop_number());
    const Vector3 torque = args.pop_vector();
    if (Character* c = find(pop_uid(args), "SetLocalImpulsiveTorque"))
        c->start_impulsive_torque(torque, duration);
    return 0;
}

int script_add_dyn_response_inpulse(lua_State* L) {
    Args args(L, script::argsAtLeast2);
    const Vector3 impulse = args.pop_vector();
    if (Character* c = find(pop_uid(args), "AddDynResponseInpulse"))
        c->add_dyn_response_impulse(impulse.x, impulse.y, impulse.z);
    return 0;
}

int script_add_dyn_response_force(lua_State* L) {
    Args args(L, script::argsExactly3);
    const f32 duration = f32(args.pop_number());
    const Vector3 force = args.pop_vector();
    if (Character* c = find(pop_uid(args), "AddDynResponseForce"))
        c->add_dyn_response_force(force.x, force.y, force.z, duration);
    return 0;
}

int script_enable_character_collision(lua_State* L) {
    Args args(L, script::argsAtLeast2);
    const bool on = args.pop_bool();
    if (Character* c = find(pop_uid(args), "EnableCharacterCollision"))
        c->enable_character_collision(on);
    return 0;
}

int script_enable_part_collision(lua_State* L) {
    Args args(L, script::argsAtLeast2);
    const bool on = args.pop_bool();
    if (Character* c = find(pop_uid(args), "EnablePartCollision"))
        c->enable_part_collision(on);
    return 0;
}

int script_set_phantom_collision_groups(lua_State* L) {
    Args args(L, script::argsExactly3);
    const char* mask = args.pop_string();
    const char* groups = args.pop_string();
    Character* c = find(pop_uid(args), "SetPhantomCollisionGroups");
    if (c && c->ground_phantom())
        c->ground_phantom()->set_collision_groups(groups, mask);
    return 0;
}

// Registered when the program starts, before the application runs.
[[maybe_unused]] const bool s_type_info_registered = ScriptableBase::register_type_info(&Character::type_info());

} // namespace

void Character::rotate_to_point(u32 uid, f32 x, f32 y, f32 z) {
    Character* c = find(uid, "RotateToPoint");
    if (!c)
        return;
    const Vector3 p = c->world_position();
    Matrix4 r = Matrix4::from_direction(Vector3(x - p.x, y - p.y, z - p.z), Vector3(0, 1, 0));
    r.set_column(3, c->world_position());
    c->set_world_matrix(r, false);
}

const ScriptableBase::TypeInfo& Character::type_info() {
    using SB = ScriptableBase;
    static const SB::Entry entries[] = {
        {SB::kindFunction, "Spawn", 3, &script_spawn},
        {SB::kindFunction, "SetPrimaryIdleAction", 2, &script_set_primary_idle_action},
        {SB::kindFunction, "SetPrimaryAction", 2, &script_set_primary_action},
        {SB::kindFunction, "ForceSetPrimaryAction", 2, &script_force_set_primary_action},
        {SB::kindFunction, "EnqueuePrimaryAction", 2, &script_enqueue_primary_action},
        {SB::kindFunction, "EnablePrimaryActionAutoDeactivation", 2, &script_enable_primary_action_auto_deactivation},
        {SB::kindFunction, "DisablePrimaryActionAutoDeactivation", 2, &script_disable_primary_action_auto_deactivation},
        {SB::kindFunction, "SetAdditiveAction", 2, &script_set_additive_action},
        {SB::kindFunction, "EnsurePoseValid", 1, &script_ensure_pose_valid},
        {SB::kindFunction, "PrimaryActionIsActive", 2, &script_primary_action_is_active},
        {SB::kindFunction, "PrimaryAttackActionIsActive", 1, &script_primary_attack_action_is_active},
        {SB::kindFunction, "AnyActionIsInRange", 2, &script_any_action_is_in_range},
        {SB::kindFunction, "RotateToPoint", 2, &script_rotate_to_point},
        {SB::kindFunction, "AddTracker", 3, &script_add_tracker},
        {SB::kindFunction, "RemoveTracker", 2, &script_remove_tracker},
        {SB::kindFunction, "EnableTracker", 2, &script_enable_tracker},
        {SB::kindFunction, "DisableTracker", 2, &script_disable_tracker},
        {SB::kindFunction, "FreezeTracker", 2, &script_freeze_tracker},
        {SB::kindFunction, "UnfreezeTracker", 2, &script_unfreeze_tracker},
        {SB::kindFunction, "SetTrackerWeight", 3, &script_set_tracker_weight},
        {SB::kindFunction, "SetTrackerTime", 3, &script_set_tracker_time},
        {SB::kindFunction, "SetTrackerBlendTime", 3, &script_set_tracker_blend_time},
        {SB::kindFunction, "SetTrackerTarget", 3, &script_set_tracker_target},
        {SB::kindFunction, "SetTrackerAsPrimaryTarget", 3, &script_set_tracker_as_primary_target},
        {SB::kindFunction, "LimitTrackerAngle", 3, &script_limit_tracker_angle},
        {SB::kindFunction, "RemoveTrackerAngleLimit", 2, &script_remove_tracker_angle_limit},
        {SB::kindFunction, "UpdateTracker", 3, &script_update_tracker},
        {SB::kindFunction, "AddImpulse", 2, &script_add_impulse},
        {SB::kindFunction, "SetLocalImpulsiveTorque", 3, &script_set_local_impulsive_torque},
        {SB::kindFunction, "AddDynResponseInpulse", 2, &script_add_dyn_response_inpulse},
        {SB::kindFunction, "AddDynResponseForce", 3, &script_add_dyn_response_force},
        {SB::kindFunction, "EnableCharacterCollision", 2, &script_enable_character_collision},
        {SB::kindFunction, "EnablePartCollision", 2, &script_enable_part_collision},
        {SB::kindFunction, "SetPhantomCollisionGroups", 3, &script_set_phantom_collision_groups},
        {SB::kindEnd, nullptr, 0, nullptr},
    };
    static const SB::TypeInfo info{"Character", entries};
    return info;
}

} // namespace game3d
