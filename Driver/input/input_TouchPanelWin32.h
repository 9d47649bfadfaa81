// TouchPanelWin32: the touch panel over the main window's WM_TOUCH messages (the window in Core's slot 1),
// taken from the MessageHook between initialize and uninitialize.
//
// Each input of a message (at most 16 are read) belongs to the contact that holds its id, or, going
// down, to the first free contact. A contact reports on__touch_began going down, on__touch_ended going
// up (and is then free) and on__touch_moved with the change of its position otherwise. An input that
// finds no contact (all six busy, or an id not followed) reports on__touch_began going down and
// on__touch_moved (id, 0, 0) moving, and nothing going up. The messages are passed on (1).
// Main thread only.
#pragma once

#include "Core/app/MessageHook.h"
#include "Core/base/Types.h"
#include "Driver/input/input_TouchPanel.h"

class TouchPanelWin32 : public TouchPanel, public MessageHook::Listener {
public:
    // The inputs of one message that are read.
    static constexpr u32 MaxInputs = 16;

    TouchPanelWin32();
    // Leaves the MessageHook when it is still registered there.
    ~TouchPanelWin32() override;

    // Makes the main window a touch window and switches off the platform's touch and pen feedback for
    // it. False, with the reason in the log (channel "TouchPanel"), when the system has no touch
    // screen or the window cannot be registered.
    bool initialize();
    void uninitialize();

    u32 points(u32 max, TouchPoint* out) const override;
    bool point(int id, TouchPoint* out) const override;

    int on_message(u32 message, uintptr_t wparam, intptr_t lparam) override;

private:
    TouchPoint* contact_of(i32 id, bool down);
    void free_contacts();

    TouchPoint _contacts[MaxContacts];
};
