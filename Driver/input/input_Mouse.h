// Mouse: the interface of every mouse the input system owns (up to four), polled once a frame by update
// and delivering button presses and releases, movement and wheel steps to its MouseListeners. MouseDX7
// reads the system mouse through DirectInput; MouseWin32 follows the cursor from window messages; MouseRaw
// is one raw-input mouse. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"
#include "Driver/input/input_Device.h"
#include "Driver/input/input_ListenerList.h"
#include "Driver/input/input_Listeners.h"

class Mouse : public InputDevice {
public:
    // 0 relative: the mouse reports displacements and the cursor is irrelevant; 1 absolute: the mouse
    // follows the cursor inside the window (position, set_position).
    enum Mode : i32 {
        modeRelative = 0,
        modeAbsolute = 1,
    };
    static constexpr u32 ButtonCount = 3; // left, right, middle

    ~Mouse() override;

    // Takes hold of the device; index is the mouse's place in the input system (0 to 3).
    virtual bool initialize(int index) = 0;
    virtual void uninitialize() = 0;
    // Ignored unless the mouse can change its mode.
    virtual void set_mode(int mode) { (void)mode; }
    // The factor applied to reported displacements.
    virtual void set_sensitivity(float factor) = 0;
    // Places the cursor at a client position; ignored unless the mouse follows the cursor.
    virtual void set_position(const Vector2& position) { (void)position; }
    // Polls the device and dispatches its events.
    virtual void update() = 0;
    // The client position in absolute mode; (0, 0) unless the mouse follows the cursor.
    virtual Vector2 position() { return Vector2(); }
    virtual float sensitivity() = 0;

    ListenerList<MouseListener>& listeners() { return _listeners; }
    i32 mode() const { return _mode; }
    // 1 while the button (0 left, 1 right, 2 middle) is down; 0 for another button.
    u8 button(u32 index) const { return index < ButtonCount ? _buttons[index] : 0; }
    // The relative X, Y and wheel motion of the latest immediate device state (MouseDX7 only; else 0).
    const i32* motion() const { return _motion; }

protected:
    ListenerList<MouseListener> _listeners;
    i32 _mode = modeRelative;
    u8 _buttons[ButtonCount] = {0, 0, 0};
    i32 _motion[3] = {0, 0, 0};
};
