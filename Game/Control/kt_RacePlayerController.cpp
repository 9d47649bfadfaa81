#include "Game/Control/kt_RacePlayerController.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Serializable.h"
#include "Core/math/Curve.h"
#include "Core/math/Matrix3.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_System.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Graph.h"

#include <cmath>

namespace ktw1 {

namespace {

static_assert(RacePlayerController::ListenerPriority == ListenerList<KeyboardListener>::DefaultPriority,
              "the devices' lists give every listener the race controller's priority");

// The virtual-key codes of the letters.
constexpr int KeyForward = 'W';
constexpr int KeySlow = 'S';
constexpr int KeyLeft = 'A';
constexpr int KeyRight = 'D';

constexpr f32 DirectionEpsilon = 1e-6f;
constexpr f32 SingularEpsilon = 1e-6f;

const ScriptableBase::Entry type_entries[] = {{0, nullptr, 0.0, nullptr}};
const ScriptableBase::TypeInfo race_type_info = {"RacePlayerController", type_entries};
bool type_registered = false;

// Registered before any controller exists.
const bool registered_at_start_up = [] {
    ScriptableBase::register_once(&race_type_info, type_registered);
    return true;
}();

// d's horizontal part, made unit when it is longer than 1e-6.
Vector3 horizontal_unit(f32 x, f32 z) {
    Vector3 v(x, 0.0f, z);
    const f32 length = std::sqrt(x * x + z * z);
    if (length > DirectionEpsilon)
        v = Vector3(x / length, 0.0f, z / length);
    return v;
}

Vector3 times(const Matrix3& m, const Vector3& v) {
    return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

f32 determinant(const Matrix3& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) + m(0, 1) * (m(1, 2) * m(2, 0) - m(2, 2) * m(1, 0)) +
           m(0, 2) * (m(2, 1) * m(1, 0) - m(1, 1) * m(2, 0));
}

} // namespace

const ScriptableBase::TypeInfo& RacePlayerController::type_info() {
    (void)registered_at_start_up;
    return race_type_info;
}

RacePlayerController::RacePlayerController() {
    ScriptableBase::register_once(&race_type_info, type_registered);
    set_up_controller_config(_config);
}

RacePlayerController::~RacePlayerController() {
    // The world and the devices outlive the stage: a listener left behind would be called on freed memory.
    if (game3d::World::Instance())
        game3d::World::Instance()->remove_listener(this);
    remove_input_listeners();
    Serializable::release(&_config);
}

void RacePlayerController::set_graph(const l3d::Graph* graph) {
    _graph = graph;
    _edge = 0;
}

game3d::Character* RacePlayerController::hero() const {
    game3d::Actor* a = actor();
    if (!a)
        return nullptr;
    if (!ASSERT(a->class_id() == game3d::Character::ClassName.hash()))
        return nullptr;
    return static_cast<game3d::Character*>(a);
}

void RacePlayerController::control(f32 dt) {
    (void)dt;
    game3d::Character* c = hero();
    if (!c) {
        set_active(false);
        return;
    }
    if (!_graph || _graph->edge_count() == 0 || _edge >= _graph->edge_count())
        return;

    const Vector3 p = c->world_position();
    f32 t = 0.0f;
    const int found = _graph->closest_point(p, MaxPathDistance, _edge, &t, nullptr);
    if (found < 0)
        return;
    _edge = u32(found);

    f32 speed = NormalSpeed;
    f32 steer = 0.0f;
    InputSystem* input = InputSystem::Instance();
    if (Keyboard* keyboard = input ? input->keyboard() : nullptr) {
        if (keyboard->device_key_down(KeyForward))
            speed = FastSpeed;
        else if (keyboard->device_key_down(KeySlow))
            speed = SlowSpeed;
        if (keyboard->device_key_down(KeyLeft))
            steer = -1.0f;
        else if (keyboard->device_key_down(KeyRight))
            steer = 1.0f;
    }

    const Matrix3& rotation = c->world_orientation();
    const Curve* curve = _graph->edge(_edge).curve;
    const Vector3 direction =
        curve ? curve->tangent_at(t, 0, nullptr, nullptr) : Vector3(rotation(0, 2), rotation(1, 2), rotation(2, 2));
    const f32 look_ahead = _config.targetting.look_ahead;
    const Vector3 target(p.x + direction.x * look_ahead, p.y + direction.y * look_ahead,
                         p.z + direction.z * look_ahead);
    c->set_target_point(target);
    c->set_targetting_torque(_config.targetting.torque);
    c->lock_on_target(true);

    const f32 dx = target.x - p.x;
    const f32 dz = target.z - p.z;
    const Vector3 forward = horizontal_unit(dx, dz);
    const Vector3 side = horizontal_unit(dz, -dx);
    if (std::fabs(determinant(rotation)) < SingularEpsilon) {
        Log::error(Channel, "{%u} has a singular rotation, not steering it this frame\n", c->uid());
        return;
    }
    Matrix3 inverse;
    if (!rotation.inverse(&inverse))
        return;
    const Vector3 f = times(inverse, forward);
    const Vector3 s = times(inverse, side);
    c->apply_force(0, f.x, f.y, f.z);
    c->apply_force(1, -f.x, -f.y, -f.z);
    c->apply_force(2, -s.x, -s.y, -s.z);
    c->apply_force(3, s.x, s.y, s.z);

    c->set_action_param(2, steer < 0.0f ? 1.0f : 0.0f);
    c->set_action_param(3, steer > 0.0f ? 1.0f : 0.0f);
    c->set_action_param(0, speed);
    c->set_action_param(1, 0.0f);

    if (!c->primary_action_active("walk"))
        c->set_primary_action("walk", 1.0f);
    c->set_primary_action_auto_deactivation("walk", false);
}

void RacePlayerController::on_activate() {
    game3d::Character* c = hero();
    remove_input_listeners();
    add_input_listeners();
    if (game3d::World* world = game3d::World::Instance())
        world->add_listener(this);
    InputSystem* input = InputSystem::Instance();
    if (input && !input->gamepad(0) && c && !_trackers_enabled) {
        for (const u32 tracker : _trackers)
            c->enable_tracker(tracker);
        _trackers_enabled = true;
    }
    if (c)
        c->clear_motion_constraints();
}

void RacePlayerController::on_deactivate() {
    if (game3d::Character* c = hero()) {
        for (const u32 tracker : _trackers)
            c->disable_tracker(tracker);
        _trackers_enabled = false;
    }
    if (game3d::World* world = game3d::World::Instance())
        world->remove_listener(this);
    remove_input_listeners();
    _graph = nullptr;
    _edge = 0;
}

void RacePlayerController::add_input_listeners() {
    InputSystem* input = InputSystem::Instance();
    if (!input)
        return;
    const u32 i = player_index();
    if (Mouse* mouse = input->mouse(i))
        mouse->listeners().add(static_cast<MouseListener*>(this));
    if (Keyboard* keyboard = input->keyboard())
        keyboard->listeners().add(static_cast<KeyboardListener*>(this));
    if (Gamepad* pad = input->gamepad(i))
        pad->listeners().add(static_cast<GamepadListener*>(this));
    _registered_i = i32(i);
}

void RacePlayerController::remove_input_listeners() {
    if (_registered_i < 0)
        return;
    InputSystem* input = InputSystem::Instance();
    const u32 r = u32(_registered_i);
    _registered_i = -1;
    if (!input)
        return;
    if (Mouse* mouse = input->mouse(r))
        mouse->listeners().remove(static_cast<MouseListener*>(this));
    if (Keyboard* keyboard = input->keyboard())
        keyboard->listeners().remove(static_cast<KeyboardListener*>(this));
    if (r < input->gamepad_count())
        if (Gamepad* pad = input->gamepad(r))
            pad->listeners().remove(static_cast<GamepadListener*>(this));
}

void RacePlayerController::on__gamepad_button_pressed(int button, int pad) {
    (void)button;
    (void)pad;
    if (!actor())
        set_active(false);
}

void RacePlayerController::on_event(const game3d::Event& event) {
    static const u32 landed = StringUtil::hash("ActorLanded");
    static const u32 actor_key = StringUtil::hash("actor");
    game3d::Actor* a = actor();
    if (!a || event.id != landed || event.get_actor(actor_key) != a)
        return;
    game3d::Character* c = hero();
    if (c && c->primary_action_active("jump"))
        c->set_primary_action("walk", 1.0f);
}

} // namespace ktw1
