// Keyboard: the keyboard device. It delivers key presses (without the automatic repeats), releases,
// double taps and characters to its listeners as the key messages arrive; KeyboardWin32 is the one
// implementation.
#pragma once

#include "Core/base/Types.h"
#include "Driver/input/input_Device.h"
#include "Driver/input/input_ListenerList.h"
#include "Driver/input/input_Listeners.h"

class Keyboard : public InputDevice {
public:
    ~Keyboard() override;

    // Starts receiving key messages; the argument is not used. True.
    virtual bool initialize(int unused) = 0;
    // Stops receiving key messages. True.
    virtual bool uninitialize() = 0;
    // The time within which the first press and the second release of a double tap must fall.
    virtual void set_double_tap_time(int ms) = 0;
    // Whether the key is down now, as the platform reports it.
    virtual bool device_key_down(int vk) = 0;

    ListenerList<KeyboardListener>& listeners() { return _listeners; }

private:
    ListenerList<KeyboardListener> _listeners;
};
