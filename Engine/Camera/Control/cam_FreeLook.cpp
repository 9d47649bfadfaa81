#include "Engine/Camera/Control/cam_FreeLook.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/math/Math.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_System.h"
#include "Engine/Camera/cam_Camera.h"

#include <cmath>
#include <cstddef>

namespace cam {

namespace {

constexpr f32 Eps = 0.000001f;
constexpr f32 Tolerance = 0.001f;

// Windows virtual-key codes.
constexpr int vkShift = 16;
constexpr int vkControl = 17;
constexpr int vkAlt = 18;
constexpr int vkLeft = 37;
constexpr int vkUp = 38;
constexpr int vkRight = 39;
constexpr int vkDown = 40;
constexpr int vkA = 65;
constexpr int vkD = 68;
constexpr int vkE = 69;
constexpr int vkQ = 81;
constexpr int vkS = 83;
constexpr int vkW = 87;

// v turned about the unit axis k by t.
Vector3 rot(const Vector3& k, f32 t, const Vector3& v) {
    const f32 c = Mathf::cos(t);
    const f32 s = Mathf::sin(t);
    return v * c + k.cross(v) * s + k * (k.dot(v) * (1.0f - c));
}

using C = FreeLook::Config;

struct Tables {
    AttributeTable config{"freelook-camera"};

    Tables() {
        config.add_float("velocity", offsetof(C, velocity), 0.0f);
        config.add_float("accelerate_changestep", offsetof(C, accelerate_changestep), 0.0f);
        config.add_float("turbo", offsetof(C, turbo), 0.0f);
        config.add_float("threshold", offsetof(C, threshold), 0.0f);
        config.add_float("horz_sensitivity", offsetof(C, horz_sensitivity), 0.0f);
        config.add_float("vert_sensitivity", offsetof(C, vert_sensitivity), 0.0f);
        config.add_float("gamepad_x_mult", offsetof(C, gamepad_x_mult), 0.0f);
        config.add_float("gamepad_y_mult", offsetof(C, gamepad_y_mult), 0.0f);
        config.add_float("gamepad_deadzone", offsetof(C, gamepad_deadzone), 0.0f);
        config.add_float("keyboard_delta", offsetof(C, keyboard_delta), 0.0f);
        config.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's main code.
const Tables& s_tables = tables();

f32 at_least_or(f32 v, f32 fallback) {
    return v < Eps ? fallback : v;
}

} // namespace

const AttributeTable& FreeLook::Config::attribute_table() {
    return tables().config;
}

FreeLook::FreeLook() {
    u32 w = 0;
    u32 h = 0;
    Core::Instance()->window_size(1, w, h);
    if (w == 0 || h == 0) {
        w = 640;
        h = 480;
    }
    _window_size[0] = i32(w);
    _window_size[1] = i32(h);
}

FreeLook::~FreeLook() {
    detach_input();
    if (_capture_held)
        release_capture();
}

bool FreeLook::sync_with_camera() {
    Camera* camera = _camera();
    if (!camera)
        return false;
    _yaw_delta = 0.0f;
    const Vector3 d = camera->direction().safe_normalized();
    _pitch = Mathf::clamp(f32(std::asin(Mathf::clamp(d.y, -1.0f, 1.0f))), MinPitch, MaxPitch);
    return true;
}

bool FreeLook::load_config(const DataTree::Node* node) {
    return node && Config::attribute_table().load(node, &_config);
}

bool FreeLook::dump_config(const char* path) {
    if (!path)
        return false;
    Serializable record(&_config, &Config::attribute_table());
    return record.save_text_file(path);
}

void FreeLook::take_capture() {
    InputSystem::Instance()->set_mouse_capture(static_cast<HWND>(Core::Instance()->window(1)));
    _capture_held = true;
}

void FreeLook::release_capture() {
    InputSystem::Instance()->release_mouse_capture();
    _capture_held = false;
}

void FreeLook::activate(bool on) {
    Mouse* mouse = _mouse ? _mouse : InputSystem::Instance()->mouse(0);
    if (on) {
        if (mouse) {
            take_capture();
            _saved_mouse_mode = mouse->mode();
            _mouse_mode_saved = true;
            mouse->set_mode(Mouse::modeRelative);
        }
        if (ASSERT_TEXT(_camera(), "_camera()"))
            sync_with_camera();
        return;
    }
    if (mouse) {
        if (_capture_held)
            release_capture();
        if (_mouse_mode_saved) {
            mouse->set_mode(_saved_mouse_mode);
            _mouse_mode_saved = false;
        }
    }
}

void FreeLook::set_velocity(f32 v) {
    _config.velocity = v < Eps ? 0.0f : v;
}

void FreeLook::set_threshold(f32 v) {
    while (v - TwoPi >= Eps)
        v -= TwoPi;
    while (v <= -Eps)
        v += TwoPi;
    _config.threshold = v;
}

void FreeLook::set_horz_sensitivity(f32 v) {
    _config.horz_sensitivity = v < Eps ? 0.0f : v;
}

void FreeLook::set_vert_sensitivity(f32 v) {
    _config.vert_sensitivity = v < Eps ? 0.0f : v;
}

void FreeLook::set_accelerate_changestep(f32 v) {
    _config.accelerate_changestep = at_least_or(v, 1.0f);
}

void FreeLook::set_turbo(f32 v) {
    _config.turbo = at_least_or(v, 1.0f);
}

void FreeLook::attach_keyboard_mouse(Keyboard* keyboard, Mouse* mouse) {
    ASSERT_TEXT(keyboard, "keyboard");
    ASSERT_TEXT(mouse, "mouse");
    detach_input();
    _keyboard = keyboard;
    _mouse = mouse;
    if (keyboard)
        keyboard->listeners().add(static_cast<KeyboardListener*>(this));
    if (mouse)
        mouse->listeners().add(static_cast<MouseListener*>(this));
}

void FreeLook::attach_gamepad(Gamepad* gamepad) {
    ASSERT_TEXT(gamepad, "gamepad");
    detach_input();
    _gamepad = gamepad;
    if (gamepad)
        gamepad->listeners().add(static_cast<GamepadListener*>(this));
}

void FreeLook::detach_input() {
    if (_keyboard)
        _keyboard->listeners().remove(static_cast<KeyboardListener*>(this));
    if (_mouse)
        _mouse->listeners().remove(static_cast<MouseListener*>(this));
    if (_gamepad)
        _gamepad->listeners().remove(static_cast<GamepadListener*>(this));
    _keyboard = nullptr;
    _mouse = nullptr;
    _gamepad = nullptr;
}

bool FreeLook::key_down(int vk) const {
    Keyboard* keyboard = _keyboard ? _keyboard : InputSystem::Instance()->keyboard();
    return keyboard && keyboard->device_key_down(vk);
}

void FreeLook::try_pitch(f32 candidate) {
    if (candidate - MinPitch >= -Tolerance && candidate - MaxPitch <= Tolerance)
        _pitch = candidate;
}

void FreeLook::on__keyboard_key_pressed(int vk) {
    if (!active())
        return;
    if (vk == vkShift)
        _turbo_held = true;
    if (key_down(vkControl)) {
        const f32 k = _config.keyboard_delta;
        switch (vk) {
        case vkUp:
            on__mouse_moved(0.0f, -k, 0);
            break;
        case vkDown:
            on__mouse_moved(0.0f, k, 0);
            break;
        case vkRight:
            on__mouse_moved(k, 0.0f, 0);
            break;
        case vkLeft:
            on__mouse_moved(-k, 0.0f, 0);
            break;
        default:
            break;
        }
        return;
    }
    switch (vk) {
    case vkUp:
        _axis_target[axisForward] = 1.0f;
        break;
    case vkDown:
        _axis_target[axisBackward] = 1.0f;
        break;
    case vkRight:
        _axis_target[axisRight] = 1.0f;
        break;
    case vkLeft:
        _axis_target[axisLeft] = 1.0f;
        break;
    default:
        break;
    }
}

void FreeLook::on__keyboard_key_released(int vk) {
    if (!active())
        return;
    switch (vk) {
    case vkUp:
        _axis_target[axisForward] = 0.0f;
        break;
    case vkDown:
        _axis_target[axisBackward] = 0.0f;
        break;
    case vkRight:
        _axis_target[axisRight] = 0.0f;
        break;
    case vkLeft:
        _axis_target[axisLeft] = 0.0f;
        break;
    case vkShift:
        _turbo_held = false;
        break;
    default:
        break;
    }
}

void FreeLook::on__mouse_moved(float dx, float dy, int) {
    if (!active())
        return;
    Camera* camera = _camera();
    if (_fly_mode && camera) {
        u32 w = 0;
        u32 h = 0;
        Core::Instance()->window_size(1, w, h);
        if (w > 0 && h > 0) {
            const f32 a = dx / f32(w) * TwoPi;
            const f32 b = dy / f32(h) * TwoPi;
            const Vector3 d = camera->direction();
            const Vector3 u = camera->up().safe_normalized();
            const Vector3 s = camera->side().safe_normalized();
            const Vector3 d1 = rot(u, a, d);
            const Vector3 d2 = rot(s, b, d1);
            const Vector3 side = Vector3(0.0f, 1.0f, 0.0f).cross(d2).safe_normalized();
            const Vector3 up = d2.cross(side).safe_normalized();
            camera->set_axes(d2, up, side, camera->position());
        }
    }
    if (_window_size[0] <= 0 || _window_size[1] <= 0)
        return;
    const f32 e = dx / (f32(_window_size[0]) / _config.horz_sensitivity) * Pi;
    if (Mathf::abs(e) - _config.threshold >= Eps) {
        _yaw_delta = e;
        _look_changed = true;
    }
    const f32 b = Pi * dy / (f32(_window_size[1]) / _config.vert_sensitivity);
    if (Mathf::abs(b) - _config.threshold >= Eps) {
        try_pitch(_pitch - b);
        _look_changed = true;
    }
}

void FreeLook::on__mouse_wheel(float steps, int) {
    if (!_fly_mode)
        return;
    f32 v = _fly_speed + 10.0f * steps;
    if (v - 1.0f <= -Tolerance)
        v = 1.0f;
    else if (v - 100.0f >= Tolerance)
        v = 100.0f;
    _fly_speed = v;
}

void FreeLook::on__gamepad_button_pressed(int button, int) {
    if (active() && button == 1)
        _turbo_held = true;
}

void FreeLook::on__gamepad_button_released(int button, int) {
    if (active() && button == 1)
        _turbo_held = false;
}

void FreeLook::look_axes(Vector3& direction, Vector3& up) const {
    const Vector3 d = _camera() ? _camera()->direction() : Vector3(0.0f, 0.0f, 1.0f);
    Vector3 v(d.x, 0.0f, d.z);
    Vector3 a(0.0f, 1.0f, 0.0f);
    if (Mathf::abs(d.x) < Eps && Mathf::abs(d.z) < Eps) {
        v = d;
        a = Vector3(0.0f, 0.0f, -d.y);
    }
    const Vector3 h = rot(a.safe_normalized(), _yaw_delta, v).safe_normalized();
    const Vector3 s = a.cross(h).safe_normalized();
    direction = rot(s, -_pitch, h).safe_normalized();
    up = rot(s, -_pitch, a).safe_normalized();
}

void FreeLook::control(f32 dt) {
    if (!active())
        return;
    Camera* camera = _camera();
    if (!ASSERT_TEXT(camera, "_camera()"))
        return;

    // Movement values.
    if (_gamepad) {
        const f32* stick = _gamepad->sticks();
        for (f32& v : _axis_value)
            v = 0.0f;
        const f32 x = (stick[0] >= -StickDeadZone && stick[0] <= StickDeadZone) ? 0.0f : stick[0];
        const f32 y = (stick[1] >= -StickDeadZone && stick[1] <= StickDeadZone) ? 0.0f : stick[1];
        if (x > 0.0f)
            _axis_value[axisRight] = x;
        else
            _axis_value[axisLeft] = -x;
        if (y < 0.0f)
            _axis_value[axisForward] = -y;
        else
            _axis_value[axisBackward] = y;
    } else {
        const f32 step = dt * _config.accelerate_changestep;
        for (u32 i = 0; i < AxisCount; ++i) {
            const f32 d = _axis_target[i] - _axis_value[i];
            if (Mathf::abs(d) - Mathf::abs(step) <= Eps)
                _axis_value[i] = _axis_target[i];
            else if (d >= 0.0f)
                _axis_value[i] += step;
            else
                _axis_value[i] -= step;
        }
    }

    // Translation.
    const f32 f = _turbo_held ? _config.turbo : 1.0f;
    camera->move_forward((_axis_value[axisForward] - _axis_value[axisBackward]) * dt * f * _config.velocity);
    camera->move_side((_axis_value[axisRight] - _axis_value[axisLeft]) * dt * f * _config.velocity);

    // Looking.
    if (_gamepad) {
        const f32* stick = _gamepad->sticks();
        _look_changed =
            Mathf::abs(stick[2]) > _config.gamepad_deadzone || Mathf::abs(stick[3]) > _config.gamepad_deadzone;
    }
    if (_look_changed) {
        if (_gamepad) {
            const f32* stick = _gamepad->sticks();
            _yaw_delta = stick[2] * _config.gamepad_x_mult / Pi;
            try_pitch(_pitch - stick[3] * _config.gamepad_y_mult / Pi);
        }
        Vector3 direction;
        Vector3 up;
        look_axes(direction, up);
        camera->look_at(up, camera->position() + direction + look_shake_offset());
        _look_changed = false;
        _yaw_delta = 0.0f;
    }

    // Fly mode follows the right button of the attached mouse.
    if (_mouse) {
        const bool right = _mouse->button(1) != 0;
        if (right && !_fly_mode) {
            take_capture();
            InputSystem::Instance()->show_cursor(false);
            _fly_mode = true;
        } else if (!right && _fly_mode) {
            if (_capture_held)
                release_capture();
            InputSystem::Instance()->show_cursor(true);
            _fly_mode = false;
        }
    }

    if (_fly_mode) {
        if (key_down(vkShift) || key_down(vkAlt) || key_down(vkControl))
            return;
        const f32 s = 0.001f * dt * _fly_speed;
        const f32 fw = key_down(vkW) ? 1.0f : key_down(vkS) ? -1.0f : 0.0f;
        const f32 r = key_down(vkA) ? -1.0f : key_down(vkD) ? 1.0f : 0.0f;
        const f32 u = key_down(vkQ) ? 1.0f : key_down(vkE) ? -1.0f : 0.0f;
        const Vector3 p = camera->position();
        const Vector3 d = camera->direction();
        const Vector3 side = camera->side();
        camera->set_position(
            Vector3(p.x + d.x * fw * s + side.x * r * s, p.y + u * s, p.z + d.z * fw * s + side.z * r * s));
        return;
    }
    camera->set_position(camera->position() + shake().offset());
}

} // namespace cam
