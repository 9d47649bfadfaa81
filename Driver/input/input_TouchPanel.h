// TouchPanel: the touch screen. It follows up to six simultaneous contacts, reports contacts that
// begin, move and end to its TouchListeners, and lets callers read the current contacts at any time.
// Positions are fractions of the main window's client area: 0 at the left and top edges, 1 at the right
// and bottom edges, below 0 or above 1 outside it. TouchPanelWin32 is the one implementation.
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Types.h"
#include "Driver/input/input_ListenerList.h"

// One contact.
struct TouchPoint {
    i32 id; // the contact id, -1 for a free entry
    f32 x;
    f32 y;
    i32 flags; // always 0
};
static_assert(sizeof(TouchPoint) == 16, "a contact is 16 bytes");

// Touch events; every operation has an empty default.
class TouchListener {
public:
    virtual ~TouchListener() = default;
    virtual void on__touch_began(int /*id*/) {}
    virtual void on__touch_ended(int /*id*/) {}
    // dx, dy: the change of the contact's position since its previous report, in fractions of the client
    // area.
    virtual void on__touch_moved(int /*id*/, float /*dx*/, float /*dy*/) {}
};

class TouchPanel {
public:
    // Contact ids are the platform's touch id plus MaxID; the platform's id must be below it.
    static constexpr u32 MaxID = 100000;
    static constexpr u32 MaxContacts = 6;

    virtual ~TouchPanel() = default;

    // Copies the active contacts, in contact order, at most max of them; the number copied.
    virtual u32 points(u32 max, TouchPoint* out) const = 0;
    // Copies the active contact with that id; false when no contact has it.
    virtual bool point(int id, TouchPoint* out) const = 0;

    ListenerList<TouchListener>& listeners() { return _listeners; }

protected:
    // The contact id of a platform touch id; false, reported through the assertion handler, for an id
    // at or above MaxID.
    static bool contact_id(u32 pt_id, i32& id) {
        if (!ASSERT(pt_id < MaxID))
            return false;
        id = i32(pt_id + MaxID);
        return true;
    }

private:
    ListenerList<TouchListener> _listeners;
};
