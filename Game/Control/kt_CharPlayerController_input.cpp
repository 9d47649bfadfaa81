// The character controller's input handlers: mouse buttons and motion, keys, gamepad buttons and world events turned
// into the hero's strikes, locks, trigger pulls, jumps, interactions and grabs.
#include "Game/Control/kt_CharPlayerController.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/AABB.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_System.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace ktw1 {

namespace {

constexpr f32 MeleeReach = 2.0f;
// The strike's preference for an enemy before the hero: within 60 degrees of his facing.
constexpr f32 FacedCosine = 0.5f;
// Where the hero's swing meets an enemy: its middle this far from his, give or take the slack; a strike at one
// farther off within reach waits for him to step there, at most StrikeStepTime seconds.
constexpr f32 StrikeStand = 1.0f;
constexpr f32 StrikeSlack = 0.1f;
constexpr f32 StrikeStepTime = 1.0f;
// Off his facing by more than 20 degrees, the enemy has him turn to it at once.
constexpr f32 StrikeFacing = 0.94f;
constexpr f32 GrabSearchRadius = 30.0f;
constexpr f32 DragDeadZone = 30.0f;
constexpr f32 DragRange = 150.0f;
constexpr u32 MeleeNameBuffer = 220;
constexpr u32 MaxMeleeNames = 8;
constexpr i32 EnterKey = 13;

using game3d::Actor;
using game3d::PhysicalRepresentation;

// The rotation whose forward axis is forward (horizontal, unit) and whose up axis is (0, 1, 0).
Matrix4 facing(const Vector3& forward) {
    const Vector3 up(0.0f, 1.0f, 0.0f);
    Matrix4 m;
    m.set_column(0, up.cross(forward));
    m.set_column(1, up);
    m.set_column(2, forward);
    return m;
}

// v clamped to [lo, hi] with a tolerance of 0.001 on either side.
f32 clamp_tolerant(f32 v, f32 lo, f32 hi) {
    if (v - lo < -0.001f)
        return lo;
    if (v - hi > 0.001f)
        return hi;
    return v;
}

// The point moved reach further along the direction from the hero to it (unchanged direction when degenerate).
Vector3 push_beyond(const Vector3& from, const Vector3& point) {
    return point + (point - from).safe_normalized() * MeleeReach;
}

bool live_enemy_exists() {
    return game3d::ActorList::any_tagged(Actor::tag_mask("Enemy"));
}

} // namespace

// Whether a blow can hurt the actor now: neither invincible, dying, dead nor "NonAttackable".
static bool hurtable(const Actor& a) {
    static const u32 closed[] = {StringUtil::hash("is_invincible"), StringUtil::hash("is_dying"),
                                 StringUtil::hash("is_dead")};
    bool hurt = !a.has_tag(Actor::tag_mask("NonAttackable"));
    for (u32 name : closed)
        hurt = hurt && !(a.has_boolean_var(name) && a.boolean_var(name));
    return hurt;
}

Actor* CharPlayerController::enemy_in_reach(Actor& hero, u32 preferred) {
    const Vector3 p = hero.world_position();
    const Vector3 facing = Actor::forward_direction(hero.uid());
    Array<Actor*>& found = _found;
    game3d::ActorList::collect_in_radius(p.x, p.y, p.z, ScanRadius, Actor::tag_mask("Enemy"), found);
    Actor* nearest = nullptr;
    Actor* faced = nullptr;
    f32 best = _config.melee_attack.min_distance;
    f32 best_faced = FacedCosine;
    for (Actor* a : found) {
        const bool hurt = hurtable(*a);
        const Vector3 to = a->world_position() - p;
        const f32 d = to.length();
        if (!hurt || !(d < _config.melee_attack.min_distance))
            continue;
        if (a->uid() == preferred)
            return a;
        const f32 ahead = Vector3(to.x, 0.0f, to.z).safe_normalized().dot(facing);
        if (ahead >= best_faced) {
            best_faced = ahead;
            faced = a;
        }
        if (d < best) {
            best = d;
            nearest = a;
        }
    }
    return faced ? faced : nearest;
}

void CharPlayerController::begin_swing(game3d::Character& h, const Vector3& point, u32 target, bool first, bool side) {
    _strike_uid = 0;
    _melee_lock = true;
    _melee_lock_time = 0.0f;
    _melee_first = first;
    _melee_side = side;
    _melee_target_uid = target;
    _melee_point = point;
    _ranged_lock = false;
    h.set_primary_action(choose_melee_action(_melee_point), 1.0f);
}

void CharPlayerController::strike(game3d::Character& h, Actor& enemy, bool first, bool side, bool at_cursor) {
    _strike_uid = enemy.uid();
    _strike_wait = 0.0f;
    _strike_first = first;
    _strike_side = side;
    _strike_at_cursor = at_cursor;
    step_to_strike(h, 0.0f);
}

void CharPlayerController::step_to_strike(game3d::Character& h, f32 s) {
    if (_strike_uid == 0)
        return;
    static const u32 dying = StringUtil::hash("is_dying");
    Actor* enemy = live(_strike_uid);
    _strike_wait += s;
    if (!enemy || !hurtable(*enemy) || _strike_wait > StrikeStepTime ||
        (h.has_boolean_var(dying) && h.boolean_var(dying))) {
        _strike_uid = 0;
        return;
    }
    if (!h.primary_action_interruptible())
        return;
    // He faces the enemy as he steps, and swings once he stands within his arm's length.
    const Vector3 p = h.world_position();
    const Vector3 at = enemy->world_position();
    const Vector3 to(at.x - p.x, 0.0f, at.z - p.z);
    const f32 d = to.length();
    game3d::PhysicalRepresentation* body = h.physical_representation();
    if (d > 1e-4f && body && (to * (1.0f / d)).dot(Actor::forward_direction(h.uid())) < StrikeFacing) {
        // His body turned where it stands, with no new placement.
        Matrix4 m;
        body->part_matrix(0, m);
        const Matrix4 turned = Matrix4::from_direction(to * (1.0f / d));
        for (u32 c = 0; c < 3; ++c)
            m.set_column(c, turned.column(c));
        body->set_part_matrix(0, m);
    }
    if (d <= StrikeStand + StrikeSlack) {
        // A step ends where he stands: he swings from there rather than sliding on into the enemy.
        game3d::PhysicalRepresentation* phys = h.physical_representation();
        if (_strike_wait > 0.0f && phys) {
            const Vector3 v = phys->part_linear_velocity(0);
            phys->set_linear_velocity(Vector3(0.0f, v.y, 0.0f));
        }
        const bool cursor = _strike_at_cursor && _target_kind == targetActor && _target_uid == enemy->uid();
        begin_swing(h, push_beyond(p, cursor ? _aim_point : at), enemy->uid(), _strike_first, _strike_side);
    }
}

// ---- mouse ----

void CharPlayerController::on__mouse_button_pressed(int button) {
    game3d::Character* h = hero();
    if (!h || controls_locked())
        return;
    if (button == 0) {
        if (_target_kind == targetGrabbable && _grab_uid == 0) {
            Actor* object = live(_target_uid);
            if (object && gap(object, h) < _config.grab.distance) {
                begin_grab(object);
                return;
            }
        }
        if (_target_kind == targetInteractive)
            _interact_requested = true;
    }
    if (button < 0 || button > 2)
        return;
    if (!h->primary_action_interruptible())
        return;
    // The left button on an enemy strikes as the pad's strike does: the one under the cursor when a blow can hurt it
    // within reach, else another within reach that a blow can hurt; a destructible or trash target is shot at.
    Actor* pointed = _target_kind == targetActor ? live(_target_uid) : nullptr;
    const bool strikable = pointed && pointed->has_tag(Actor::tag_mask("Enemy")) &&
                           !pointed->has_tag(Actor::tag_mask("Destructible")) && !pointed->has_tag(Actor::tag_mask("Trash"));
    // The middle button strikes as the pad's X does: the enemy under the cursor first, else the one within reach
    // before the hero, else the nearest.
    Actor* near = !_config.melee_attack.is_enabled ? nullptr
                  : button == 0 && strikable       ? enemy_in_reach(*h, _target_uid)
                  : button == 2                    ? enemy_in_reach(*h, strikable ? _target_uid : 0)
                                                   : nullptr;
    if (button == 0 && !near && !(_target_uid != 0 && _target_kind == targetActor) && !_lookat) {
        _secondary_held = false;
        return;
    }
    _lookat = true;
    _lookat_time = _config.target_lookat_period;

    bool melee = false;
    if (_config.melee_attack.is_enabled) {
        if (button == 2 || near) {
            melee = true;
        } else if (Actor* target = live(_target_uid)) {
            melee = !target->has_tag(Actor::tag_mask("Destructible")) && !target->has_tag(Actor::tag_mask("Trash")) &&
                    (target->world_position() - h->world_position()).length() < _config.melee_attack.min_distance;
        }
    }
    if (melee && near) {
        strike(*h, *near, false, false, near->uid() == _target_uid);
    } else if (melee) {
        begin_swing(*h, push_beyond(h->world_position(), _aim_point), _target_uid, false, false);
    } else if (!_ranged_lock) {
        if (!_config.ranged_attack.instant_fire) {
            _lock_point = _aim_point;
            _ranged_lock = true;
            _ranged_lock_time = 0.0f;
            h->set_target_point(_lock_point);
            if (_config.targetting.use_torque)
                h->set_targetting_torque(_config.ranged_attack.targetting_torque);
            else
                h->set_targetting_velocity(_config.ranged_attack.targetting_velocity * 0.017453289f);
            h->lock_on_target(true);
        } else if (live_enemy_exists()) {
            _trigger_pulled = true;
            set_shot_vars();
            h->set_additive_action("pull-trigger1", 1.0f);
        }
    }
    _secondary_held = button == 1;
}

void CharPlayerController::on__mouse_button_released(int button) {
    if (!hero() || controls_locked() || button != 0)
        return;
    if (_grab_uid != 0)
        release_grab();
    release_trigger();
}

void CharPlayerController::on__mouse_moved(float dx, float dy, int ms) {
    (void)ms;
    if (!hero() || controls_locked())
        return;
    // The device has applied the player's sensitivity setting already, as it has for the menus' pointer.
    const f32 s = _config.mouse.sensitivity;
    if (_grab_uid == 0) {
        u32 width = 0, height = 0;
        Core::Instance()->window_size(1, width, height);
        _cursor_raw.x = clamp_tolerant(_cursor_raw.x + dx * s, 0.0f, f32(width));
        _cursor_raw.y = clamp_tolerant(_cursor_raw.y + dy * s, 0.0f, f32(height));
        _cursor = _cursor_raw;
        return;
    }
    _drag_raw.x = clamp_tolerant(_drag_raw.x + dx * s, -DragRange, DragRange);
    _drag_raw.y = clamp_tolerant(_drag_raw.y + dy * s, -DragRange, DragRange);
    auto axis = [](f32 v) {
        const f32 a = std::fabs(v);
        if (a <= DragDeadZone)
            return 0.0f;
        const f32 t = (a - DragDeadZone) / (DragRange - DragDeadZone);
        const f32 k = (3.0f - 2.0f * t) * t * t * 0.7f + 0.3f;
        return v < 0.0f ? -k : k;
    };
    _drag = Vector2(axis(_drag_raw.x), axis(_drag_raw.y));
    const f32 length = _drag.length();
    if (length > 1.0f)
        _drag = Vector2(_drag.x / length, _drag.y / length);
}

// ---- keyboard ----

void CharPlayerController::on__keyboard_key_pressed(int key) {
    if (controls_locked())
        return;
    if (key == _interact_key || key == EnterKey) {
        bool grabbed = false;
        game3d::Character* h = hero();
        if (h && _grab_uid == 0) {
            const Vector3 p = h->world_position();
            Array<Actor*>& found = _found;
            if (game3d::ActorList::collect_in_radius(p.x, p.y, p.z, GrabSearchRadius, _grab_mask, found) > 0 &&
                gap(found[0], h) < _config.grab.distance) {
                begin_grab(found[0]);
                grabbed = true;
            }
        }
        if (!grabbed)
            interact();
    }
    if (key == _jump_key) {
        game3d::Character* h = hero();
        if (h && (h->ground_state() & game3d::Character::groundGrounded) && !h->primary_action_active("jump")) {
            game3d::SharedData::actors().set_number_var(h->uid(), "impulse_dir.x", 0.0f);
            game3d::SharedData::actors().set_number_var(h->uid(), "impulse_dir.y", 1.0f);
            game3d::SharedData::actors().set_number_var(h->uid(), "impulse_dir.z", 0.0f);
            game3d::SharedData::actors().set_number_var(h->uid(), "impulse_k", 1.0f);
            h->set_primary_action("jump", 1.0f);
        }
    }
}

void CharPlayerController::on__keyboard_key_released(int key) {
    if (key == _interact_key && _grab_uid != 0)
        release_grab();
}

// ---- gamepad ----

void CharPlayerController::on__gamepad_button_pressed(int button, int pad) {
    game3d::Character* h = hero();
    if (!h) {
        set_active(false);
        return;
    }
    if (controls_locked())
        return;
    Gamepad* gamepad = pad >= 0 ? InputSystem::Instance()->gamepad(u32(pad)) : nullptr;
    if (!gamepad)
        return;
    const Vector3 p = h->world_position();
    if (button == gamepad->button_of(_pad_grab_button)) {
        if (_grab_uid == 0) {
            Array<Actor*>& found = _found;
            if (game3d::ActorList::collect_in_radius(p.x, p.y, p.z, GrabSearchRadius, _grab_mask, found) > 0 &&
                gap(found[0], h) < _config.grab.distance)
                begin_grab(found[0]);
        }
        return;
    }
    const int melee_button = gamepad->button_of(_pad_melee_button);
    const int side_button = gamepad->button_of(_pad_side_melee_button);
    if (button == melee_button || button == side_button) {
        if (!_config.melee_attack.is_enabled || !h->primary_action_interruptible())
            return;
        Actor* target = enemy_in_reach(*h, 0);
        if (target)
            strike(*h, *target, button == melee_button, button == side_button);
        else
            begin_swing(*h, push_beyond(p, p + Actor::forward_direction(h->uid()) * 2.0f), 0, button == melee_button,
                        button == side_button);
        return;
    }
    if (button == gamepad->button_of(_pad_interact_button))
        interact();
}

void CharPlayerController::on__gamepad_button_released(int button, int pad) {
    Gamepad* gamepad = pad >= 0 ? InputSystem::Instance()->gamepad(u32(pad)) : nullptr;
    if (gamepad && button == gamepad->button_of(_pad_grab_button) && _grab_uid != 0)
        release_grab();
}

// ---- the handlers' actions ----

void CharPlayerController::interact() {
    game3d::Character* h = hero();
    if (!h) {
        set_active(false);
        return;
    }
    if (controls_locked())
        return;
    Actor* near = live(_near_interactive_uid);
    if (!near || gap(near, h) >= InteractReach)
        return;
    h->clear_waypoints();
    h->reset_velocities();
    h->set_linear_velocity(Vector3(0, 0, 0));
    const char* script = game3d::SharedData::actors().string_var(near->uid(), "interaction_script");
    if (script && script[0])
        ScriptThread::create(script);
    _interact_requested = false;
}

const char* CharPlayerController::choose_melee_action(const Vector3& point) {
    if (_melee_first)
        return "melee-attack1";
    if (_melee_side) {
        game3d::Character* h = hero();
        const Vector3 p = h ? h->world_position() : Vector3(0, 0, 0);
        const Vector3 f = h ? Actor::forward_direction(h->uid()) : Vector3(0, 0, 1);
        return (p.x - point.x) * f.z - (p.z - point.z) * f.x > 0.0f ? "melee-attack2" : "melee-attack3";
    }
    // The list is cut at its last whole name when it does not fit the tokenizing buffer.
    const char* text = _config.melee_attack.action_name.text();
    char list[MeleeNameBuffer];
    const size_t length = std::strlen(text);
    size_t keep = length;
    if (length >= MeleeNameBuffer) {
        keep = 0;
        for (size_t i = 0; i < MeleeNameBuffer; ++i)
            if (text[i] == ',' || text[i] == ';')
                keep = i;
        const u32 hash = StringUtil::hash(text);
        if (_melee_list_warned != hash) {
            _melee_list_warned = hash;
            Log::warning(Channel, "melee action list longer than %u bytes, cut at \"%.*s\"\n", MeleeNameBuffer - 1,
                         int(keep), text);
        }
    }
    std::memcpy(list, text, keep);
    list[keep] = '\0';
    char buffer[MeleeNameBuffer];
    char* names[MaxMeleeNames] = {};
    u32 n = 0;
    StringUtil::tokenize(list, ",;", MeleeNameBuffer, buffer, MaxMeleeNames, names, &n);

    _melee_random.next(n);
    i32 index = 0;
    if (n >= 2) {
        do
            index = i32(_melee_random.next(n - 1));
        while (index == _last_melee_i);
    }
    _last_melee_i = index;
    _melee_choice = index >= 0 && u32(index) < n ? names[index] : "";
    return _melee_choice.text();
}

void CharPlayerController::set_shot_vars() {
    game3d::Character* h = hero();
    if (!h)
        return;
    if (Actor* target = live(_target_uid)) {
        const Vector3 n = (target->world_position() - h->world_position()).safe_normalized();
        game3d::SharedData::actors().set_number_var(target->uid(), "hit.nx", n.x);
        game3d::SharedData::actors().set_number_var(target->uid(), "hit.ny", n.y);
        game3d::SharedData::actors().set_number_var(target->uid(), "hit.nz", n.z);
    }
    u32 count = 0;
    const Actor::AttachedActor* attached = h->attached_actors(count);
    for (u32 i = 0; i < count; ++i) {
        if (!attached[i].actor)
            continue;
        game3d::SharedData::actors().set_number_var(attached[i].actor->uid(), "target.x", _lock_point.x);
        game3d::SharedData::actors().set_number_var(attached[i].actor->uid(), "target.y", _lock_point.y);
        game3d::SharedData::actors().set_number_var(attached[i].actor->uid(), "target.z", _lock_point.z);
    }
}

void CharPlayerController::release_trigger() {
    if (!_trigger_pulled)
        return;
    if (game3d::Character* h = hero())
        h->set_additive_action("release-trigger1", 1.0f);
    _trigger_pulled = false;
}

bool CharPlayerController::find_grab_point(Actor* object, Vector3& point, Vector3& dir) {
    game3d::Character* h = hero();
    game3d::VisualRepresentation* visual = object ? object->visual_representation() : nullptr;
    PhysicalRepresentation* phys = h ? h->physical_representation() : nullptr;
    CollisionObject* body = phys ? phys->part_object(0) : nullptr;
    if (!visual || !body)
        return false;
    const Vector3 p = h->world_position();
    AABB box;
    h->aabb(box);
    const f32 pose_y = box.center().y + 0.1f;
    const u32 skipped = TagSet::mask_from_names("CollisionGroup", "player,trigger");
    f32 best = 1000000.0f;
    bool found = false;
    for (u32 i = 0; i < visual->part_count(); ++i) {
        const game3d::VisualRepresentation::Part* part = visual->part(i);
        if (part->type != game3d::VisualRepresentation::partMultiMesh || !part->object)
            continue;
        auto* mesh = static_cast<VisualMultiMesh*>(part->object);
        const MeshSkeleton* skeleton = mesh->skeleton();
        const MeshSkeleton::Data* data = skeleton ? skeleton->data() : nullptr;
        if (!data)
            continue;
        const Matrix4& part_world = mesh->world_xform();
        for (u32 k = 0; k < data->locators.count(); ++k) {
            const MeshSkeleton::Locator& locator = data->locators[k];
            if (!locator.name || strcasecmp(locator.name, "grab") != 0)
                continue;
            Matrix4 local = locator.xform;
            if (locator.bone >= 0 && u32(locator.bone) < data->bone_count())
                Matrix4::multiply(&local, skeleton->part_xform(u32(locator.bone)), locator.xform);
            Matrix4 world;
            Matrix4::multiply(&world, part_world, local);
            const Vector3 at = world.translation();
            const f32 d2 = (at - p).length_sq();
            if (!(d2 < best))
                continue;
            const Vector3 axis = world.column(2);
            const Vector3 d = Vector3(axis.x, 0.0f, axis.z).safe_normalized();
            if (d.length_sq() < 0.5f)
                continue;
            Matrix4 from = facing(-d), to = from;
            const Vector3 start = at + d * _config.grab.offset;
            const Vector3 end = at + d * (_config.grab.offset + 0.5f);
            from.set_column(3, Vector3(start.x, pose_y, start.z));
            to.set_column(3, Vector3(end.x, pose_y, end.z));
            SweepRequest request;
            request.from = from;
            request.to = to;
            request.mask = i32(~skipped);
            SweepHit hit;
            if (PhysWorld::Instance()->convex_sweep_test(body, request, hit))
                continue;
            best = d2;
            point = at;
            dir = d;
            found = true;
        }
    }
    return found;
}

void CharPlayerController::begin_grab(Actor* object) {
    game3d::Character* h = hero();
    if (!object || !h)
        return;
    Quaternion::from_matrix(&h->world_xform(), &_align_from_rot);
    _align_from_pos = h->world_position();
    _align_to_rot = _align_from_rot;
    _align_to_pos = _align_from_pos;
    Vector3 point, dir;
    if (find_grab_point(object, point, dir)) {
        const Matrix4 grip = facing(-dir);
        Quaternion::from_matrix(&grip, &_align_to_rot);
        _align_to_pos =
            Vector3(point.x + dir.x * _config.grab.offset, _align_from_pos.y, point.z + dir.z * _config.grab.offset);
    }
    _aligning = true;
    _align_time = 0.0f;
    _drag = Vector2(0, 0);
    _grab_uid = object->uid();
}

void CharPlayerController::align_step(f32 dt) {
    if (!_aligning)
        return;
    game3d::Character* h = hero();
    if (!h) {
        _grab_uid = 0;
        _aligning = false;
        return;
    }
    _align_time += dt;
    const f32 duration = _config.grab.align_duration;
    // A duration at or below a millisecond finishes in the first step.
    f32 t = duration > 0.001f ? _align_time / duration : 1.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const f32 e = (3.0f - 2.0f * t) * t * t;
    Quaternion q = Quaternion::slerp(_align_from_rot, _align_to_rot, e);
    const f32 n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n > 1e-6f)
        q = Quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
    Matrix4 world;
    Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &world);
    world.set_column(3, _align_from_pos + (_align_to_pos - _align_from_pos) * e);
    h->set_world_matrix(world, true);
    if (duration > 0.001f && !(_align_time > duration))
        return;

    _aligning = false;
    Actor* object = live(_grab_uid);
    if (!object) {
        _grab_uid = 0;
        return;
    }
    const Vector3 p = h->world_position();
    Vector3 pivot = p + (object->world_position() - p).safe_normalized() * _config.grab.offset;
    pivot.y += _config.grab.vert_offset;
    PhysicalRepresentation* hero_rep = h->physical_representation();
    if (hero_rep)
        hero_rep->set_linear_velocity(Vector3(0, 0, 0));
    const PhysicalRepresentation::Hinge hinge{pivot, Vector3(1, 0, 0), -0.34906584f, 0.34906584f};
    PhysicalRepresentation::LinkHinge(hero_rep, object->physical_representation(), hinge);
    _drag = Vector2(0, 0);
    Vector2 screen(0, 0);
    if (cam::Camera* cam = camera()) {
        const Vector3 o = object->world_position();
        cam->world_to_screen(o.x, o.y, o.z, screen);
    }
    _grab_screen_offset = screen - _cursor_raw;
    _grab_cursor = _cursor_raw;
    _drag_raw = Vector2(0, 0);
}

void CharPlayerController::drag_step() {
    game3d::Character* h = hero();
    Actor* object = live(_grab_uid);
    if (!h || !object || _aligning)
        return;
    if (input_mode() == inputTouch) {
        if (cam::Camera* cam = camera()) {
            const Vector3 o = object->world_position();
            Vector2 screen(0, 0);
            cam->world_to_screen(o.x, o.y, o.z, screen);
            _cursor_raw = _cursor = screen - _grab_screen_offset;
        }
    }
    game3d::VisualRepresentation* visual = object->visual_representation();
    const i32 part = visual ? visual->find_part(_config.grab.drag.sfx_part_name.text()) : -1;
    if (part < 0)
        return;
    if (h->linear_velocity().length() <= _config.grab.drag.sfx_velocity_threshold)
        visual->deactivate_part_delayed(u32(part), 0.1f);
    else
        visual->activate_part(u32(part), true);
}

void CharPlayerController::release_grab() {
    game3d::Character* h = hero();
    Actor* object = live(_grab_uid);
    if (h && object) {
        // During the alignment there is no link yet: nothing is unlinked.
        PhysicalRepresentation* hero_rep = h->physical_representation();
        if (!_aligning && hero_rep)
            PhysicalRepresentation::UnLink(hero_rep);
        if (PhysicalRepresentation* object_rep = object->physical_representation()) {
            object_rep->set_linear_velocity(Vector3(0, 0, 0));
            object_rep->set_angular_velocity(Vector3(0, 0, 0));
        }
        if (hero_rep)
            hero_rep->set_linear_velocity(Vector3(0, 0, 0));
        h->set_primary_action("idle", 1.0f);
        game3d::VisualRepresentation* visual = object->visual_representation();
        const i32 part = visual ? visual->find_part(_config.grab.drag.sfx_part_name.text()) : -1;
        if (part >= 0)
            visual->deactivate_part_delayed(u32(part), 0.15f);
    }
    _grab_uid = 0;
    _aligning = false;
}

// ---- world events ----

void CharPlayerController::on_event(const game3d::Event& event) {
    static const u32 landed = StringUtil::hash("ActorLanded");
    static const u32 wall = StringUtil::hash("CharacterHitWall");
    static const u32 actor_key = StringUtil::hash("actor");
    game3d::Character* h = hero();
    if (!h)
        return;
    if (event.id == landed) {
        if (event.get_actor(actor_key) == h && h->primary_action_active("jump"))
            h->set_primary_action("walk", 1.0f);
    } else if (event.id == wall) {
        const Actor* a = event.get_actor(actor_key);
        if (a && a->uid() == h->uid() && !controls_locked()) {
            h->reset_velocities();
            h->set_linear_velocity(Vector3(0, 0, 0));
            h->clear_waypoints();
            h->force_primary_action("idle", 1.0f);
        }
    }
}

} // namespace ktw1
