// The character controller's object: configuration, instance list and global lock, script table, activation with
// its devices, world slot and probe capsule, and the HUD's queries.
#include "Game/Control/kt_CharPlayerController.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_TagSet.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_System.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_World.h"

#include <cmath>

namespace ktw1 {

namespace {

constexpr f32 DegToRad = 0.017453289f;

struct Instances {
    Array<CharPlayerController*> list;
    bool locked = false;
    bool type_registered = false;
};

Instances& instances() {
    static Instances s;
    return s;
}

// CharPlayerController.LockControls(locked): a value that is not a boolean is reported and used by its truth;
// without an argument nothing happens.
int script_lock_controls(lua_State* L) {
    script::Args args(L);
    if (!args.check(script::argsAtLeast1))
        return 0;
    CharPlayerController::lock_controls_all(args.pop_bool());
    return 0;
}

} // namespace

const ScriptableBase::TypeInfo& CharPlayerController::script_type_info() {
    static const ScriptableBase::Entry entries[] = {
        {ScriptableBase::kindFunction, "LockControls", 1, &script_lock_controls},
        {ScriptableBase::kindEnd, nullptr, 0, nullptr},
    };
    static const ScriptableBase::TypeInfo info{ScriptTable, entries};
    return info;
}

CharPlayerController::CharPlayerController() {
    Instances& s = instances();
    if (!s.type_registered) {
        s.type_registered = ScriptableBase::register_type_info(&script_type_info());
        // A script environment already running made its tables before the record existed.
        if (s.type_registered && ScriptEnv::Instance()->context())
            ScriptableBase::create_shadow(script_type_info());
    }
    _hit_groups = TagSet::mask_from_names("CollisionGroup", "enemy,destructible");
    _interactive_mask = game3d::Actor::tag_mask("Interactive");
    _config_object = set_up_controller_config(_config);
    // The searches' list holds the most a radius query gives from the start, so that no press grows it.
    _found.reserve(game3d::ActorList::MaxRadiusResults);
    s.list.push_back(this);
}

CharPlayerController::~CharPlayerController() {
    Instances& s = instances();
    for (u32 i = 0; i < s.list.count(); ++i) {
        if (s.list[i] == this) {
            s.list.erase(s.list.data() + i);
            break;
        }
    }
    // Whatever activation took goes back, so no device, world slot or physics object keeps a freed pointer.
    CollisionObject::destroy(_clip_obj);
    CollisionShape::destroy(_clip_shape);
    _clip_obj = nullptr;
    _clip_shape = nullptr;
    game3d::World::Instance()->remove_listener(this);
    detach_input();
    if (_config_object)
        Serializable::release(&_config);
}

// ---- the instance list and the global lock ----

void CharPlayerController::lock_controls_all(bool locked) {
    Instances& s = instances();
    s.locked = locked;
    for (u32 i = 0; i < s.list.count(); ++i)
        s.list[i]->lock_controls(locked);
}

bool CharPlayerController::controls_locked() {
    return instances().locked;
}

u32 CharPlayerController::instance_count() {
    return instances().list.count();
}

CharPlayerController* CharPlayerController::instance(u32 i) {
    Instances& s = instances();
    return i < s.list.count() ? s.list[i] : nullptr;
}

// ---- settings ----

void CharPlayerController::set_gamepad_dead_zone(f32 x) {
    if (!std::isfinite(x)) {
        Log::error(Channel, "ignoring gamepad dead zone that is not a number\n");
        return;
    }
    if (x - 0.01f <= -0.001f)
        x = 0.01f;
    else if (x - 0.99f >= 0.001f)
        x = 0.99f;
    _dead_zone = x;
}

void CharPlayerController::set_mouse_sensitivity(f32 s) {
    if (!std::isfinite(s)) {
        Log::error(Channel, "ignoring mouse sensitivity that is not a number\n");
        return;
    }
    _config.mouse.sensitivity = s;
}

void CharPlayerController::set_run_and_gun(bool on) {
    _config.ranged_attack.auto_repeat_enabled = on;
    _config.ranged_attack.instant_fire = on;
    _config.point_and_click.enabled = !on;
    _lookat = on;
}

void CharPlayerController::shoot_to(u32 uid) {
    game3d::Actor* target = live(uid);
    if (!target)
        return;
    _target_uid = uid;
    _target_kind = ControllerQueries::targetActor;
    _aim_point = target->world_position() + Vector3(0.0f, 0.3f, 0.0f);
    on__mouse_button_pressed(0);
}

// ---- queries ----

game3d::Actor* CharPlayerController::live(u32 uid) {
    return uid ? game3d::ActorList::find_by_uid(uid) : nullptr;
}

game3d::Character* CharPlayerController::hero() const {
    game3d::Actor* a = actor();
    if (!a)
        return nullptr;
    if (!ASSERT_TEXT(a->class_id() == game3d::Character::ClassName.hash(),
                     "_actor()->class_name() == game3d::Character::ClassName()"))
        return nullptr;
    return static_cast<game3d::Character*>(a);
}

Vector3 CharPlayerController::hero_position() const {
    game3d::Character* h = hero();
    return h ? h->world_position() : Vector3(0, 0, 0);
}

bool CharPlayerController::target_is_enemy() const {
    if (_target_kind != targetActor)
        return false;
    game3d::Actor* target = live(_target_uid);
    return target && target->has_tag(game3d::Actor::tag_mask("Enemy"));
}

f32 CharPlayerController::target_distance() const {
    game3d::Character* h = hero();
    return h ? (h->world_position() - _aim_point).length() : NoTargetDistance;
}

u32 CharPlayerController::interactive_in_reach() const {
    game3d::Character* h = hero();
    game3d::Actor* near = live(_near_interactive_uid);
    return h && near && gap(near, h) < InteractReach ? _near_interactive_uid : 0;
}

u32 CharPlayerController::grabbable_in_reach() const {
    game3d::Character* h = hero();
    game3d::Actor* near = live(_near_grabbable_uid);
    return h && near && gap(near, h) < _config.grab.distance ? _near_grabbable_uid : 0;
}

// ---- attaching, activation, input ----

void CharPlayerController::on_attach() {
    _target_uid = 0;
    cam::Camera* cam = camera();
    if (cam) {
        _aim_point = cam->position() + cam->direction() * 100.0f;
        _cam_forward = cam->direction();
    }
    _trackers.clear();
    game3d::Character* h = hero();
    if (!h)
        return;
    const u32 count = _config.tracker.count();
    if (!ASSERT_TEXT(count <= MaxTrackers, "count <= MaxSize"))
        return;
    for (u32 i = 0; i < count; ++i) {
        const kt_CharPlayerController::Tracker& t = _config.tracker[i];
        const i32 slot = h->add_tracker(t.bone_name.text(), i32(t.axis.value()));
        if (slot < 0) {
            Log::warning(Channel, "no tracker on bone \"%s\"\n", t.bone_name.text());
            continue;
        }
        h->limit_tracker_angle(u32(slot), t.max_angle * DegToRad);
        h->set_tracker_time(u32(slot), t.time);
        h->set_tracker_blend_time(u32(slot), t.blend_time);
        _trackers.push_back(slot);
    }
}

void CharPlayerController::on_detach() {
    game3d::Character* h = hero();
    if (h) {
        for (i32 slot : _trackers)
            h->remove_tracker(u32(slot));
    }
    _trackers.clear();
}

void CharPlayerController::attach_input() {
    InputSystem* input = InputSystem::Instance();
    const u32 p = player_index();
    if (Mouse* mouse = input->mouse(p))
        mouse->listeners().add(static_cast<MouseListener*>(this));
    if (Keyboard* keyboard = input->keyboard())
        keyboard->listeners().add(static_cast<KeyboardListener*>(this));
    if (Gamepad* pad = input->gamepad(p))
        pad->listeners().add(static_cast<GamepadListener*>(this));
    _device_i = i32(p);
}

void CharPlayerController::detach_input() {
    if (_device_i == -1)
        return;
    InputSystem* input = InputSystem::Instance();
    const u32 d = u32(_device_i);
    if (Mouse* mouse = input->mouse(d))
        mouse->listeners().remove(static_cast<MouseListener*>(this));
    if (Keyboard* keyboard = input->keyboard())
        keyboard->listeners().remove(static_cast<KeyboardListener*>(this));
    if (Gamepad* pad = input->gamepad(d))
        pad->listeners().remove(static_cast<GamepadListener*>(this));
    _device_i = -1;
}

void CharPlayerController::on_activate() {
    detach_input();
    attach_input();
    game3d::World::Instance()->add_listener(this);

    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    set_cursor(f32(width) * 0.5f, f32(height) * 0.5f);

    _near_interactive_uid = 0;
    _near_grabbable_uid = 0;
    do_reset_input();

    _hit_groups = TagSet::mask_from_names("CollisionGroup", "enemy,destructible,trash");
    if (ClipMesh* clip = PhysWorld::Instance()->clipmesh())
        _shoot_through_mask = clip->tag_mask("ShootTru");
    _grab_mask = game3d::Actor::tag_mask("Grabbable");
    _grab_groups = TagSet::mask_from_names("CollisionGroup", "grabbable");
    _interactive_mask = game3d::Actor::tag_mask("Interactive");
    _interactive_groups = TagSet::mask_from_names("CollisionGroup", "interactive");

    game3d::Character* h = hero();
    if (h) {
        for (i32 slot : _trackers)
            h->enable_tracker(u32(slot));
        update_trackers();
        h->clear_motion_constraints();
    }

    // The probe capsule: as wide as the hero's box and a little shorter than it, riding at 1.4 half-heights.
    if (!ASSERT_TEXT(!_clip_shape, "!_clip_shape") || !ASSERT_TEXT(!_clip_obj, "!_clip_obj"))
        return;
    if (!h)
        return;
    AABB box;
    h->aabb(box);
    const Vector3 e = box.extent();
    _probe_height = 1.4f * e.y;
    const f32 r = std::fmax(e.x, e.z);
    _clip_shape = CollisionShape::create(CollisionShape::typeCapsuleY, r, 1.2f * e.y - 2.0f * r, r);
    if (!_clip_shape) {
        Log::error(Channel, "no probe capsule (radius %g, height %g)\n", r, 1.2f * e.y - 2.0f * r);
        return;
    }
    // In the group "player" and meeting nothing: the capsule only sweeps.
    _clip_obj = CollisionObject::create(_clip_shape, i32(TagSet::mask_from_names("CollisionGroup", "player")), 0);
    if (_clip_obj)
        _clip_obj->set_collision_filter(i32(TagSet::mask_from_names("CollisionGroup", "player")), 0);
}

void CharPlayerController::on_deactivate() {
    CollisionObject::destroy(_clip_obj);
    CollisionShape::destroy(_clip_shape);
    _clip_obj = nullptr;
    _clip_shape = nullptr;
    game3d::World::Instance()->remove_listener(this);
    detach_input();
}

void CharPlayerController::do_reset_input() {
    _last_melee_i = -1;
    _ranged_lock = false;
    _melee_lock = false;
    _melee_target_uid = 0;
    _grab_uid = 0;
    _cursor_interactive_uid = 0;
    _interact_requested = false;
    _lookat = false;
    _lookat_time = 0.0f;
}

void CharPlayerController::do_lock_controls(bool locked) {
    if (!locked)
        return;
    if (game3d::Character* h = hero())
        h->clear_waypoints();
    _ranged_lock = false;
    _melee_lock = false;
    _melee_target_uid = 0;
}

} // namespace ktw1
