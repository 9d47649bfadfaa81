#include "Driver/input/input_Device.h"

#include "Driver/input/input_Listeners.h"

InputDevice::~InputDevice() = default;

HANDLE* raw_mouse_handles() {
    static HANDLE handles[RawMouseSlots] = {};
    return handles;
}

KeyboardListener::~KeyboardListener() = default;
MouseListener::~MouseListener() = default;
GamepadListener::~GamepadListener() = default;
