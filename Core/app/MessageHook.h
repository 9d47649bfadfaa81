// MessageHook: a process-wide table of up to 8 listeners that see the main window's input messages
// (keyboard, mouse, raw input and touch) before the window handles them itself. Main thread only.
//
// The message parameters are the platform's WPARAM and LPARAM (an unsigned and a signed pointer-sized
// integer); the core names them by their integer types so that it stays below the platform layer.
#pragma once

#include "Core/base/Types.h"

class MessageHook {
public:
    static constexpr u32 MaxListeners = 8;

    class Listener {
    public:
        virtual ~Listener();
        // 0 when the listener consumed the message, otherwise non-zero.
        virtual int on_message(u32 message, uintptr_t wparam, intptr_t lparam) = 0;
    };

    // Stores the listener in the first empty slot; ignored when all 8 are taken (the same listener may
    // take several slots).
    static void add_listener(Listener* listener);
    // Clears every slot that holds the listener.
    static void remove_listener(Listener* listener);
    // Calls the listeners in slot order and stops at the first that returns 0. Returns 0 when one
    // consumed the message, otherwise the last listener's result (1 when none is registered).
    static int dispatch(u32 message, uintptr_t wparam, intptr_t lparam);
};
