#include "Engine/Render2D/_gui.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_System.h"

#include <cstring>

namespace {

GuiInput g_gui_input;

constexpr int VkShift = 16;
constexpr int VkControl = 17;
constexpr int VkAlt = 18;

// The state of one direction after a stick moved from previous to current on two axes: set on a crossing
// past the threshold, cleared on a crossing back, kept otherwise. sign is -1 for up and left, +1 for down
// and right.
u8 cross(u8 held, const f32* previous, const f32* current, u32 axis_a, u32 axis_b, f64 sign) {
    const f64 t = GuiInput::StickThreshold;
    auto beyond = [&](f32 v) { return f64(v) * sign > t; };
    auto within = [&](f32 v) { return f64(v) * sign < t; };
    if ((within(previous[axis_a]) && beyond(current[axis_a])) || (within(previous[axis_b]) && beyond(current[axis_b])))
        return 1;
    if ((beyond(previous[axis_a]) && within(current[axis_a])) || (beyond(previous[axis_b]) && within(current[axis_b])))
        return 0;
    return held;
}

// A pointer coordinate kept on the pixels 0 to size - 1 of the client area (0 for an empty area or NaN).
f32 clamp_to_client(f32 v, u32 size) {
    const f32 last = size > 0 ? f32(size - 1) : 0.0f;
    if (!(v > 0.0f))
        return 0.0f;
    return v > last ? last : v;
}

} // namespace

i32 GuiInput::truncate(f32 v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 0x7FFFFF80;
    if (v <= -2147483520.0f)
        return -0x7FFFFF80;
    return i32(v);
}

// ---- the button map ----

void GuiInput::ButtonMap::clear() {
    std::memset(_slots, 0, sizeof(_slots));
}

bool GuiInput::ButtonMap::insert(u32 key, u32 virtual_button) {
    if (!ASSERT(key != 0))
        return false;
    const u32 home = key & (Slots - 1);
    u32 i = home;
    do {
        if (_slots[i].key == 0 || _slots[i].key == key) {
            _slots[i] = Slot{key, virtual_button};
            return true;
        }
        i = (i + 1) & (Slots - 1);
    } while (i != home);
    return false;
}

bool GuiInput::ButtonMap::find(u32 key, u32& virtual_button) const {
    if (key == 0)
        return false;
    const u32 home = key & (Slots - 1);
    u32 i = home;
    do {
        if (_slots[i].key == key) {
            virtual_button = _slots[i].virtual_button;
            return true;
        }
        if (_slots[i].key == 0)
            return false;
        i = (i + 1) & (Slots - 1);
    } while (i != home);
    return false;
}

// ---- set-up ----

GuiInput& GuiInput::instance() {
    return g_gui_input;
}

void GuiInput::initialize() {
    InputSystem* input = InputSystem::Instance();
    g_gui_input.attach(input->keyboard(), input->mouse(0), input->gamepad(0), input->touch_panel(0));
}

void GuiInput::attach(Keyboard* keyboard, Mouse* mouse, Gamepad* gamepad, TouchPanel* touch) {
    _flags = 0;
    Core::Instance()->window_size(1, _width, _height);
    _keyboard = keyboard;
    _mouse = mouse;
    _gamepad = gamepad;
    _touch = touch;
    if (_mouse)
        _mouse->listeners().add(static_cast<MouseListener*>(this));
    if (_keyboard)
        _keyboard->listeners().add(static_cast<KeyboardListener*>(this));
    if (_gamepad)
        _gamepad->listeners().add(static_cast<GamepadListener*>(this));
    if (_touch)
        _touch->listeners().add(static_cast<TouchListener*>(this));
    _pointer = Vector2(f32(_width) / 2.0f, f32(_height) / 2.0f);
    _touch_id = -1;
    std::memset(_previous_axes, 0, sizeof(_previous_axes));
    _countdown = _reload;
    std::memset(_state.key, 0, sizeof(_state.key));
    std::memset(_state.pad, 0, sizeof(_state.pad));
    std::memset(_button_marks, 0, sizeof(_button_marks));
    std::memset(_key_marks, 0, sizeof(_key_marks));
    std::memset(_pad_marks, 0, sizeof(_pad_marks));
    if (!_gamepad)
        return;
    // A pad without a map answers 0 for every virtual button, so all of them share key 1 and the last wins.
    _map.clear();
    for (int v = 0; v < Gamepad::VirtualButtonCount; ++v)
        _map.insert(u32(_gamepad->button_of(v)) + 1u, u32(v));
}

void GuiInput::enable_stick_navigation(bool on) {
    GuiInput& g = g_gui_input;
    g._flags = on ? (g._flags | flagStickNavigation) : (g._flags & ~u32(flagStickNavigation));
}

// ---- presses between captures ----

void GuiInput::press(u8& state, u8& mark) {
    state = 1;
    mark = markDown;
}

void GuiInput::release(u8& state, u8& mark) {
    if (mark & markDown)
        mark |= markUpPending;
    else
        state = 0;
}

void GuiInput::let_go_after_capture() {
    auto settle = [](u8* state, u8* marks, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            if (marks[i] & markUpPending)
                state[i] = 0;
            marks[i] = 0;
        }
    };
    settle(_state.button, _button_marks, 3);
    settle(_state.key, _key_marks, 256);
    settle(_state.pad, _pad_marks, 32);
}

// ---- capture and warp ----

void GuiInput::navigate_with_sticks() {
    const f32* axes = _gamepad->sticks();
    u8* pad = _state.pad;
    pad[Gamepad::vb_PS_Up] = cross(pad[Gamepad::vb_PS_Up], _previous_axes, axes, 1, 3, -1.0);
    pad[Gamepad::vb_PS_Down] = cross(pad[Gamepad::vb_PS_Down], _previous_axes, axes, 1, 3, 1.0);
    pad[Gamepad::vb_PS_Left] = cross(pad[Gamepad::vb_PS_Left], _previous_axes, axes, 0, 2, -1.0);
    pad[Gamepad::vb_PS_Right] = cross(pad[Gamepad::vb_PS_Right], _previous_axes, axes, 0, 2, 1.0);
    std::memcpy(_previous_axes, axes, sizeof(_previous_axes));
}

void GuiInput::capture(f32 dt, GuiInputState* out) {
    GuiInput& g = g_gui_input;
    if (g._keyboard) {
        u8 m = 0;
        if (g._keyboard->device_key_down(VkControl))
            m |= GuiInputState::modControl;
        if (g._keyboard->device_key_down(VkAlt))
            m |= GuiInputState::modAlt;
        if (g._keyboard->device_key_down(VkShift))
            m |= GuiInputState::modShift;
        g._state.modifiers = m;
    }
    bool visible = true;
    if (g._gamepad) {
        if (g._flags & flagStickNavigation)
            g.navigate_with_sticks();
        g._countdown -= dt;
        visible = g._mouse && g._countdown > 0.0f;
    }
    g._state.flags = visible ? (g._state.flags | GuiInputState::flagPointerVisible)
                             : (g._state.flags & ~u32(GuiInputState::flagPointerVisible));
    if (ASSERT(out))
        *out = g._state;
    g.let_go_after_capture();
}

void GuiInput::warp(const GuiInputState* state) {
    if (!ASSERT(state))
        return;
    GuiInput& g = g_gui_input;
    g._state.x = state->x;
    g._state.y = state->y;
    g._pointer = Vector2(f32(state->x), f32(state->y));
    if (g._mouse && g._mouse->mode() == Mouse::modeAbsolute) {
        g._flags |= flagWarped;
        g._mouse->set_position(g._pointer);
    }
}

// ---- the mouse ----

void GuiInput::on__mouse_button_pressed(int button) {
    if (button >= 0 && button < 3)
        press(_state.button[button], _button_marks[button]);
    _countdown = _reload;
}

void GuiInput::on__mouse_button_released(int button) {
    if (button >= 0 && button < 3)
        release(_state.button[button], _button_marks[button]);
    _countdown = _reload;
}

void GuiInput::on__mouse_moved(float dx, float dy, int /*ms*/) {
    if (_mouse && _mouse->mode() == Mouse::modeAbsolute)
        _pointer = _mouse->position();
    else
        _pointer = Vector2(_pointer.x + dx, _pointer.y + dy);
    // The pointer stays on the client area, so that motion back towards it brings it back at once.
    Core::Instance()->window_size(1, _width, _height);
    _pointer = Vector2(clamp_to_client(_pointer.x, _width), clamp_to_client(_pointer.y, _height));
    _state.x = truncate(_pointer.x);
    _state.y = truncate(_pointer.y);
    if (!(_flags & flagWarped))
        _countdown = _reload;
    _flags &= ~u32(flagWarped);
}

// ---- the keyboard ----

void GuiInput::set_key(int vk, u8 down) {
    if (!ASSERT_TEXT(u32(vk) < sizeof(_state.key) / sizeof(_state.key[0]),
                     "key < (sizeof(_state.key)/sizeof(_state.key[0]))"))
        return;
    if (down)
        press(_state.key[vk], _key_marks[vk]);
    else
        release(_state.key[vk], _key_marks[vk]);
}

void GuiInput::on__keyboard_key_pressed(int vk) {
    set_key(vk, 1);
}

void GuiInput::on__keyboard_key_released(int vk) {
    set_key(vk, 0);
}

// ---- the gamepad ----

void GuiInput::set_pad_button(int button, u8 down) {
    u32 v = 0;
    if (_map.find(u32(button) + 1u, v) && v < sizeof(_state.pad))
        set_pad(v, down);
}

void GuiInput::set_direction(int direction, u8 down) {
    static const u8 buttons[Gamepad::DirectionCount] = {Gamepad::vb_PS_Up, Gamepad::vb_PS_Right, Gamepad::vb_PS_Down,
                                                        Gamepad::vb_PS_Left};
    if (direction >= 0 && direction < Gamepad::DirectionCount)
        set_pad(buttons[direction], down);
}

void GuiInput::set_pad(u32 v, u8 down) {
    if (down)
        press(_state.pad[v], _pad_marks[v]);
    else
        release(_state.pad[v], _pad_marks[v]);
}

void GuiInput::on__gamepad_button_pressed(int button, int /*pad*/) {
    set_pad_button(button, 1);
}

void GuiInput::on__gamepad_button_released(int button, int /*pad*/) {
    set_pad_button(button, 0);
}

void GuiInput::on__gamepad_direction_pressed(int direction, int /*pad*/) {
    set_direction(direction, 1);
}

void GuiInput::on__gamepad_direction_released(int direction, int /*pad*/) {
    set_direction(direction, 0);
}

// ---- the touch panel ----

void GuiInput::read_touch(int id) {
    TouchPoint point = {id, 0.0f, 0.0f, 0};
    if (!_touch || !_touch->point(id, &point))
        point.x = point.y = 0.0f;
    _state.x = truncate(point.x * f32(_width));
    _state.y = truncate(point.y * f32(_height));
}

void GuiInput::on__touch_began(int id) {
    if (_touch_id == -1) {
        read_touch(id);
        press(_state.button[0], _button_marks[0]);
        _touch_id = id;
    }
    _countdown = -1.0f;
}

void GuiInput::on__touch_ended(int id) {
    if (_touch_id == -1 || id != _touch_id)
        return;
    _touch_id = -1;
    release(_state.button[0], _button_marks[0]);
}

void GuiInput::on__touch_moved(int id, float /*dx*/, float /*dy*/) {
    if (_touch_id == -1 || id != _touch_id)
        return;
    read_touch(id);
    _countdown = -1.0f;
}
