// DevicePool: the game controllers attached at start-up, sorted by their DirectInput subtype or, failing
// that, by the axes they have: subtype 4 (gamepad) and traditional controllers with X, Y, Z and Rz are
// gamepads; subtype 3 (flight stick) and controllers with X, Y and Rz but no Z that have a hat are
// joysticks; controllers with X and Y and no Rz are simple gamepads; the rest are released. Each list entry
// holds one reference. Process-wide, main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Platform/dinput/dinput_Interfaces.h"

class DevicePool {
public:
    // Releases the gamepads and simple gamepads (the joysticks stay) and enumerates the attached
    // controllers of InputDX7's object; the result of EnumDevices goes to out when given. False, with
    // DIERR_NOTINITIALIZED in out, while there is no DirectInput object.
    static bool enumerate(HRESULT* out);
    // Releases every gamepad and simple gamepad and nulls their entries; the counts stay.
    static void release_all();

    static u32 gamepad_count();
    static u32 simple_gamepad_count();
    static u32 joystick_count();
    // Entry i, null when i is not below the count.
    static IDirectInputDevice7A* gamepad(u32 i);
    static IDirectInputDevice7A* simple_gamepad(u32 i);

    // The axis kinds a device has, as a mask over X, Y, Z, Rx, Ry, Rz and slider (bits 0 to 6, the
    // AxisBit values), from EnumObjects over its axes.
    enum AxisBit : u32 {
        axisX = 1u << 0,
        axisY = 1u << 1,
        axisZ = 1u << 2,
        axisRx = 1u << 3,
        axisRy = 1u << 4,
        axisRz = 1u << 5,
        axisSlider = 1u << 6,
    };
    static HRESULT axis_kinds(IDirectInputDevice7A* device, u32& mask);
};
