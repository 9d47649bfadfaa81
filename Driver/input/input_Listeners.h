// The listener interfaces through which the input devices deliver their events. Every operation has an
// empty default, so a listener overrides only what it needs; it registers with add on the device's
// listeners() (ListenerList).
#pragma once

#include "Core/base/Types.h"
#include "Driver/input/input_ListenerList.h"

// Keyboard events (see KeyboardWin32 for repeats, double taps and characters). vk is the platform's
// virtual-key code of the key message (0 to 255).
class KeyboardListener {
public:
    virtual ~KeyboardListener();
    virtual void on__keyboard_key_pressed(int /*vk*/) {}
    virtual void on__keyboard_key_released(int /*vk*/) {}
    virtual void on__keyboard_key_double_tapped(int /*vk*/) {}
    // code: the character of a WM_CHAR message.
    virtual void on__keyboard_char(int /*code*/) {}
};

// Mouse events. button: 0 left, 1 right, 2 middle. dx grows to the right and dy downward, in device
// counts times the mouse's sensitivity (client pixels for a mouse that follows the cursor); ms is the
// time since the previous movement delivered where the device knows it, else 0. steps is positive when
// the wheel turns away from the user.
class MouseListener {
public:
    virtual ~MouseListener();
    virtual void on__mouse_button_pressed(int /*button*/) {}
    virtual void on__mouse_button_released(int /*button*/) {}
    virtual void on__mouse_moved(float /*dx*/, float /*dy*/, int /*ms*/) {}
    virtual void on__mouse_wheel(float /*steps*/, int /*ms*/) {}
};

// Gamepad events. pad: the gamepad's index in the input system. button: a physical button 0 to 31, or
// 100 + d for direction d of the first point-of-view hat. stick: 0 left, 1 right; dx and dy are the
// change of the stick position, each axis normalised to -1..1, dy growing downward. direction: 0 up,
// 1 right, 2 down, 3 left, delivered right after the button event 100 + direction.
class GamepadListener {
public:
    virtual ~GamepadListener();
    virtual void on__gamepad_button_pressed(int /*button*/, int /*pad*/) {}
    virtual void on__gamepad_button_released(int /*button*/, int /*pad*/) {}
    virtual void on__gamepad_stick_moved(int /*stick*/, float /*dx*/, float /*dy*/, int /*ms*/, int /*pad*/) {}
    virtual void on__gamepad_direction_pressed(int /*direction*/, int /*pad*/) {}
    virtual void on__gamepad_direction_released(int /*direction*/, int /*pad*/) {}
};
