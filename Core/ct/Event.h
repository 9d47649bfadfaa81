// Event: a small publish-and-call list. An object keeps a list of handlers; firing the event calls
// every handler once, in list order.
#pragma once

#include "Core/ct/Array.h"

// A handler: the call is its second virtual operation, after the destructor.
class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void on__event() = 0;
};

class Event {
public:
    static constexpr u32 MaxHandlers = 32; // handlers taking part in one firing
    static constexpr i32 DefaultPriority = 1000;

    struct Entry {
        EventHandler* handler;
        i32 priority; // kept with the handler; firing does not order by it
    };

    explicit Event(Allocator* allocator = MemoryManager::default_allocator()) : _handler(allocator) {}

    // Appends a handler. False, with an error in the log, for a null handler, when MaxHandlers are
    // registered already, or when memory runs out.
    bool add_handler(EventHandler* handler, i32 priority = DefaultPriority);

    // Removes the first entry of handler; false when it is not registered.
    bool remove_handler(EventHandler* handler);

    u32 handler_count() const { return _handler.count(); }

    // Calls every registered handler once, in list order. The list is copied before the first call:
    // a handler removed during the firing is still called in it (and must stay alive until it
    // ends); a handler added during the firing is called from the next firing on. A full list
    // (MaxHandlers entries) reports the assertion
    // "_handler.count() < (sizeof(handler)/sizeof(handler[0]))" and is still called in full.
    void fire();

private:
    Array<Entry> _handler;
};
