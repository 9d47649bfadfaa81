// The character controller's per-frame control: the hero walks relative to the camera under the keys or the left
// stick, drags what it holds, turns to what it should face, slides along what blocks its way, and fires a locked
// shot once it faces the lock point or the lock has waited long enough. Nothing here allocates.
#include "Game/Control/kt_CharPlayerController.h"

#include "Core/base/Debug.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_System.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Platform/win32/win32_Input.h"

#include <cmath>

namespace ktw1 {

namespace {

using game3d::Actor;
using game3d::Character;

constexpr f32 DegToRad = 0.017453289f;
// The number variable that weighs a ranged shot (its name is not known, only its hash).
constexpr u32 RangedWeightVar = 0x03C676C9u;
// The stick's aim past this length searches a target; the drag stick below this length reads as 0.
constexpr f32 AimSearchLength = 0.9f;
constexpr f32 DragStickFloor = 0.1f;
constexpr f32 DragWalkLength = 0.01f;
// The look points: before the hero along the aim, along the way it walks, and the gamepad's start.
constexpr f32 AimLookDistance = 10.0f;
constexpr f32 MoveLookDistance = 20.0f;
constexpr f32 PadLookDistance = 10.0f;
// Sinking faster than this off the ground, the hero is falling.
constexpr f32 FallingVelocity = 0.001f;

bool true_boolean(const Actor& a, u32 name_hash) {
    return a.has_boolean_var(name_hash) && a.boolean_var(name_hash);
}

bool dying_or_dead(const Actor& a) {
    static const u32 dying = StringUtil::hash("is_dying");
    static const u32 dead = StringUtil::hash("is_dead");
    return true_boolean(a, dying) || true_boolean(a, dead);
}

// The horizontal unit vector of (x, z); (0, 0, 0) when it has no length.
Vector3 flat_unit(f32 x, f32 z) {
    const f32 length = std::sqrt(x * x + z * z);
    return length > 1e-6f ? Vector3(x / length, 0.0f, z / length) : Vector3(0, 0, 0);
}

// The side vector of a move direction.
Vector3 side_of(const Vector3& m) {
    return flat_unit(m.z, -m.x);
}

u32 tag(const char* name) {
    return Actor::tag_mask(name);
}

} // namespace

// ---- the frame ----

void CharPlayerController::control(f32 dt) {
    Character* h = hero();
    if (!h) {
        // A grab of the hero that went ends with it.
        _grab_uid = 0;
        _aligning = false;
        set_active(false);
        return;
    }
    const u32 respawning = tag("Respawning");
    if (_grab_uid != 0 && h->has_tag(respawning))
        release_grab();
    if (controls_locked()) {
        update_trackers();
        return;
    }
    const f32 s = dt * 0.001f;
    _lookat_time -= s;
    if (_lookat_time < 0.0f)
        _lookat = false;
    if (!_scripted) {
        update_control(s);
        // The frame may have let go of the hero (it vanished): nothing more to do.
        h = hero();
        if (!h)
            return;
        pick_under_cursor();
        update_trackers();
    }
    scan_candidates();
    update_locks(*h, s);
    step_to_strike(*h, s);
    if (_grab_uid != 0 && !_aligning)
        drag_step();
    if (_interact_requested)
        interact();
}

void CharPlayerController::update_locks(Character& h, f32 s) {
    if (_grab_uid != 0)
        _ranged_lock = false;
    if (!_ranged_lock) {
        if (!_melee_lock)
            return;
        if (dying_or_dead(h)) {
            _melee_lock = false;
            _melee_target_uid = 0;
            return;
        }
        _melee_lock_time += s;
        if (_melee_lock_time > _config.melee_attack.lockon_timeout) {
            _melee_lock = false;
            // A swing that still runs keeps the hero turning to the actor it strikes: its attack facing takes the
            // lock again next frame, and letting go in between would stop the turn for a whole frame, longer the
            // slower the machine; turning to the melee point instead would turn him to where the cursor met the
            // actor's near side, well off its middle at close range. The swing's end lets the actor go.
            if (_scripted || !h.primary_attack_action_active()) {
                _melee_target_uid = 0;
                h.lock_on_target(false);
            }
        }
        return;
    }
    if (dying_or_dead(h)) {
        _ranged_lock = false;
        return;
    }
    _ranged_lock_time += s;
    if (_ranged_lock_time <= _config.ranged_attack.lockon_timeout) {
        // The shot waits until the hero faces the lock point within the angle threshold.
        const Vector3 forward = h.world_xform().column(2);
        const Vector3 p = h.world_position();
        const Vector3 f = flat_unit(forward.x, forward.z);
        const Vector3 d = flat_unit(_lock_point.x - p.x, _lock_point.z - p.z);
        if (f.dot(d) <= std::cos(_config.ranged_attack.angle_threshold * DegToRad))
            return;
    }
    fire_ranged();
    Mouse* mouse = InputSystem::Instance()->mouse(0);
    if (_config.ranged_attack.auto_repeat_enabled && mouse && mouse->button(0)) {
        _lock_point = _aim_point;
        h.set_target_point(_lock_point);
        apply_turning(h, _config.ranged_attack.targetting_torque, _config.ranged_attack.targetting_velocity);
        h.lock_on_target(true);
    } else {
        _ranged_lock = false;
    }
}

void CharPlayerController::fire_ranged() {
    Character* h = hero();
    if (!h)
        return;
    const f32 weight = h->has_number_var(RangedWeightVar) ? h->number_var(RangedWeightVar) : 1.0f;
    set_shot_vars();
    h->set_secondary_action("ranged-attack1", weight);
    _trigger_pulled = false;
}

void CharPlayerController::apply_turning(Character& h, f32 torque, f32 velocity_degrees) {
    if (_config.targetting.use_torque)
        h.set_targetting_torque(torque);
    else
        h.set_targetting_velocity(velocity_degrees * DegToRad);
}

// ---- the variants ----

void CharPlayerController::update_control(f32 s) {
    Actor* a = actor();
    if (!a) {
        _grab_uid = 0;
        _aligning = false;
        set_active(false);
        return;
    }
    if (!ASSERT_TEXT(a->class_id() == Character::ClassName.hash(),
                     "_actor()->class_name() == game3d::Character::ClassName()"))
        return;
    Character& h = *static_cast<Character*>(a);
    switch (input_mode()) {
    case inputKeyboardMouse:
    case inputTouch:
        control_frame(h, read_keys_mouse(), s);
        break;
    case inputGamepad:
        control_frame(h, read_gamepad(), s);
        break;
    default:
        break;
    }
    if (_grab_uid != 0 && !live(_grab_uid)) {
        _grab_uid = 0;
        _aligning = false;
    }
}

CharPlayerController::FrameInput CharPlayerController::read_keys_mouse() const {
    FrameInput in;
    in.strafe = _ranged_lock && _secondary_held;
    in.drag = _drag;
    // Only the first player has the keyboard.
    Keyboard* keyboard = player_index() == 0 ? InputSystem::Instance()->keyboard() : nullptr;
    if (!keyboard)
        return in;
    auto down = [keyboard](i32 key) { return keyboard->device_key_down(key); };
    const bool right = down('D') || down(VK_RIGHT);
    const bool left = down('A') || down(VK_LEFT);
    const bool forward = down('W') || down(VK_UP);
    const bool back = down('S') || down(VK_DOWN);
    in.h = right ? 1.0f : left ? -1.0f : 0.0f;
    in.v = forward ? 1.0f : back ? -1.0f : 0.0f;
    in.move = right || left || forward || back;
    in.aim_x = down('J') ? -1.0f : down('L') ? 1.0f : 0.0f;
    in.aim_y = down('I') ? -1.0f : down('K') ? 1.0f : 0.0f;
    if (in.aim_x != 0.0f && in.aim_y != 0.0f) {
        in.aim_x *= 0.70710677f;
        in.aim_y *= 0.70710677f;
    }
    in.aim_past_dead_zone = std::fabs(in.aim_x) > _dead_zone || std::fabs(in.aim_y) > _dead_zone;
    in.strafe = in.strafe || down(VK_SHIFT);
    return in;
}

CharPlayerController::FrameInput CharPlayerController::read_gamepad() {
    FrameInput in;
    in.gamepad = true;
    in.strafe = _ranged_lock && _secondary_held;
    InputSystem* input = InputSystem::Instance();
    Gamepad* pad = _device_i >= 0 && u32(_device_i) < input->gamepad_count() ? input->gamepad(u32(_device_i)) : nullptr;
    if (!pad)
        return in;
    in.pad_present = true;
    const f32* raw = pad->sticks();
    const Vector2 move = pad->stick(0, _dead_zone);
    in.move = std::fabs(raw[0]) > _dead_zone || std::fabs(raw[1]) > _dead_zone;
    if (in.move) {
        in.h = move.x;
        in.v = -move.y;
        in.magnitude = 0.5f + 0.5f * move.length();
    }
    const Vector2 aim = pad->stick(1, _dead_zone);
    in.aim_x = aim.x;
    in.aim_y = aim.y;
    in.aim_past_dead_zone = std::fabs(raw[2]) > _dead_zone || std::fabs(raw[3]) > _dead_zone;
    in.drag = move.length() < DragStickFloor ? Vector2(0, 0) : move;
    return in;
}

// ---- the shared frame ----

void CharPlayerController::end_phase(Character& h) {
    h.clear_waypoints();
    if (game3d::PhysicalRepresentation* phys = h.physical_representation())
        phys->set_part_linear_damping(0, _config.walk_damping, 1.0f);
}

void CharPlayerController::clamp_walk_speed(Character& h) {
    game3d::PhysicalRepresentation* phys = h.physical_representation();
    if (!phys)
        return;
    const u32 poisoned = tag("Poisoned");
    f32 limit = _config.walk_max_velocity;
    if (h.has_tag(poisoned))
        limit *= _config.poisoned_slowdown_k;
    Vector3 v = phys->part_linear_velocity(0);
    const f32 speed = std::sqrt(v.x * v.x + v.z * v.z);
    if (!(speed > limit) || speed <= 0.0f)
        return;
    const f32 k = limit > 0.0f ? limit / speed : 0.0f;
    v.x *= k;
    v.z *= k;
    phys->set_linear_velocity(v);
}

void CharPlayerController::search_aim_target(Character& h, const FrameInput& in, const Vector3& aim) {
    if (in.gamepad) {
        find_aim_target_stick(aim);
        return;
    }
    const Vector3 p = h.world_position();
    Vector3 out;
    _lock_point = find_aim_target_keys(p, in.aim_x, in.aim_y, out) ? out : p + aim * AimLookDistance;
    if (cam::Camera* cam = camera()) {
        Vector2 screen;
        if (cam->world_to_screen(_lock_point.x, _lock_point.y, _lock_point.z, screen))
            _cursor_raw = _cursor = screen;
    }
}

void CharPlayerController::control_frame(Character& h, const FrameInput& in, f32 s) {
    const u32 stunned = tag("Stunned");
    const u32 falling = tag("Falling");
    static const u32 movement_rate = StringUtil::hash("movement_rate");
    const kt_CharPlayerController& cfg = _config;
    const bool grabbing = _grab_uid != 0;

    // 1-2: an attack turns the hero to its target; one that cannot be interrupted, or a stun or fall, stops it.
    const bool attacking = h.primary_attack_action_active();
    if (!attacking && !_melee_lock)
        _melee_target_uid = 0;
    if (attacking) {
        if (live(_melee_target_uid))
            h.set_target_actor(_melee_target_uid);
        else
            h.set_target_point(_melee_point);
        apply_turning(h, cfg.melee_attack.targetting_torque, cfg.melee_attack.targetting_velocity);
        h.lock_on_target(true);
    }
    if ((attacking && !h.primary_action_interruptible()) || h.has_tag(stunned) || h.has_tag(falling)) {
        end_phase(h);
        return;
    }
    // 3: the alignment of a grab takes the frame.
    if (grabbing && _aligning) {
        align_step(s);
        return;
    }

    // 5-7.
    const f32 k = h.has_number_var(movement_rate) ? h.number_var(movement_rate) : 1.0f;
    if (in.aim_past_dead_zone) {
        _lookat = true;
        _lookat_time = cfg.target_lookat_period;
    }
    const char* walk = grabbing ? "walk-grab" : "walk";
    const Vector3 position = h.world_position();
    // An actor under the cursor is looked at itself: the approach point is only refreshed over the ground and before
    // objects, so after a click on an enemy it would still be the last ground point the cursor crossed.
    Vector3 look = _approach_point;
    if (_target_kind == targetActor)
        if (game3d::Actor* target = live(_target_uid))
            look = target->world_position();
    if (in.gamepad) {
        const Vector3 forward = h.world_xform().column(2);
        look = position + flat_unit(forward.x, forward.z) * PadLookDistance;
    }
    f32 torque = cfg.targetting.torque;
    f32 velocity = cfg.targetting.velocity;

    // 8: the stop, idle and walk flags.
    const bool waypoint = h.has_active_waypoint();
    const bool stop = cfg.point_and_click.enabled ? (in.strafe || in.move || grabbing) : in.move;
    bool idle = !waypoint && !grabbing && !in.move;
    bool walking = in.move || (!stop && waypoint);

    // 9-10: the move direction in the camera's horizontal frame.
    cam::Camera* cam = camera();
    const Vector3 r = cam ? cam->side() : Vector3(1, 0, 0);
    const Vector3 f = cam ? cam->direction() : Vector3(0, 0, 1);
    f32 mh = in.h, mv = in.v;
    f32 n = in.gamepad ? in.magnitude : 1.0f;
    bool moving = in.move;
    if (grabbing) {
        if (in.move) {
            n = 1.0f;
            walking = true;
        } else {
            mh = in.drag.x;
            mv = -in.drag.y;
            n = in.drag.length();
            walking = n > DragWalkLength;
            moving = walking;
        }
        idle = false;
    }
    Vector3 m(0, 0, 0), p(0, 0, 0);
    if (moving) {
        m = flat_unit(r.x * mh + f.x * mv, r.z * mh + f.z * mv);
        p = side_of(m);
    }
    // A strike waiting for its step walks him to its enemy while the player walks him nowhere (step_to_strike).
    bool stepping = false;
    if (!moving && !grabbing && _strike_uid != 0) {
        if (game3d::Actor* enemy = live(_strike_uid)) {
            const Vector3 at = enemy->world_position();
            m = flat_unit(at.x - position.x, at.z - position.z);
            p = side_of(m);
            stepping = walking = true;
            idle = false;
            n = 1.0f;
        }
    }

    // 11: the aim.
    const Vector3 aim = flat_unit(r.x * in.aim_x - f.x * in.aim_y, r.z * in.aim_x - f.z * in.aim_y);
    if (in.aim_past_dead_zone)
        look = position + aim * AimLookDistance;
    const f32 aim_length = std::sqrt(in.aim_x * in.aim_x + in.aim_y * in.aim_y);
    if (aim_length > AimSearchLength && !_ranged_lock) {
        search_aim_target(h, in, aim);
        look = _lock_point;
        torque = cfg.ranged_attack.targetting_torque;
        velocity = cfg.ranged_attack.targetting_velocity;
        _ranged_lock = true;
        _ranged_lock_time = 0.0f;
    }
    if (in.gamepad) {
        if (aim_length <= AimSearchLength && _aim_stick > AimSearchLength)
            release_trigger();
        _aim_stick = aim_length;
    }

    // 12: what the hero turns to (apply) or whether it stops turning (release).
    bool apply = false, release = false;
    if (_lookat) {
        torque = cfg.ranged_attack.targetting_torque;
        velocity = cfg.ranged_attack.targetting_velocity;
        apply = true;
    } else if (in.strafe) {
        torque = cfg.ranged_attack.targetting_torque;
        velocity = cfg.ranged_attack.targetting_velocity;
        apply = !_ranged_lock;
    } else if (in.move) {
        look = position + m * MoveLookDistance;
        apply = true;
    } else {
        apply = _melee_lock;
        release = !_melee_lock && !waypoint && !_ranged_lock;
        if (apply)
            look = _melee_point;
        if (in.gamepad && in.pad_present) {
            apply_turning(h, torque, velocity);
            release = false;
        }
    }

    // 13-14.
    if (stop)
        h.clear_waypoints();
    if (m.length_sq() > 0.0f) {
        Vector3 normal;
        Vector3 slide;
        if (!probe_way(m, normal) && find_slide_point(position, m, slide)) {
            const Vector3 to = flat_unit(slide.x - position.x, slide.z - position.z);
            if (to.length_sq() > 0.0f) {
                m = to;
                p = side_of(m);
            }
        }
    }

    // 15-17: the walk action, the damping and the speed limit.
    if (walking && !h.primary_action_active(walk))
        h.set_primary_action(walk, 1.0f);
    game3d::PhysicalRepresentation* phys = h.physical_representation();
    if (idle && !h.primary_action_active("idle"))
        h.set_primary_action("idle", 1.0f);
    if (phys) {
        // The idle damping stops the hero on the ground; it would hold a falling one in the air.
        const bool falling =
            !(h.ground_state() & Character::groundGrounded) && h.linear_velocity().y < -FallingVelocity;
        if (idle && !h.has_dyn_response() && !falling)
            phys->set_part_linear_damping(0, cfg.idle_damping, 0.1f);
        else
            phys->set_part_linear_damping(0, cfg.walk_damping, 1.0f);
    }
    clamp_walk_speed(h);

    // 18: the forces in the hero's own frame and the walk's parameters.
    if (in.move || grabbing || stepping) {
        const Matrix4& world = h.world_xform();
        const Vector3 x = world.column(0).safe_normalized();
        const Vector3 y = world.column(1).safe_normalized();
        const Vector3 z = world.column(2).safe_normalized();
        const Vector3 ml(x.dot(m), y.dot(m), z.dot(m));
        const Vector3 pl(x.dot(p), y.dot(p), z.dot(p));
        h.apply_force(0, ml.x, ml.y, ml.z);
        h.apply_force(1, -ml.x, -ml.y, -ml.z);
        h.apply_force(2, -pl.x, -pl.y, -pl.z);
        h.apply_force(3, pl.x, pl.y, pl.z);
        h.set_action_param(2, 0.0f);
        h.set_action_param(3, 0.0f);
        h.set_action_param(0, k * n);
        h.set_action_param(1, 0.0f);
    } else {
        for (u32 i = 0; i < 4; ++i)
            h.clear_force(i);
        h.set_action_param(2, 1.0f);
        h.set_action_param(3, 1.0f);
        h.set_action_param(0, 1.0f);
        h.set_action_param(1, 1.0f);
    }

    // 19.
    if (apply) {
        h.set_target_point(look);
        apply_turning(h, torque, velocity);
        h.lock_on_target(true);
    } else if (release) {
        h.lock_on_target(false);
    }
}

} // namespace ktw1
