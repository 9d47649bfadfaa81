// The device header every keyboard, mouse and gamepad starts with, and the table of raw-input mouse
// handles that the input system fills and the raw-input mouse reads.
#pragma once

#include "Core/base/Types.h"
#include "Platform/win32/win32_Types.h"

class InputDevice {
public:
    virtual ~InputDevice();

    // The class id under which the input system created the device; 0 until it sets it.
    u32 class_id() const { return _class_id; }
    void set_class_id(u32 id) { _class_id = id; }

private:
    u32 _class_id = 0;
};

constexpr u32 RawMouseSlots = 16;
// Entry i: the platform handle of the raw-input mouse in mouse slot i of the input system, null when the
// slot has none. Process-wide, RawMouseSlots entries, main thread only.
HANDLE* raw_mouse_handles();
