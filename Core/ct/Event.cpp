#include "Core/ct/Event.h"

#include "Core/base/Log.h"

bool Event::add_handler(EventHandler* handler, i32 priority) {
    if (!handler) {
        Log::error("Event", "null handler, ignoring\n");
        return false;
    }
    if (_handler.count() >= MaxHandlers) {
        Log::error("Event", "an event calls at most %u handlers, refusing another\n", MaxHandlers);
        return false;
    }
    return _handler.push_back({handler, priority}) != Array<Entry>::npos;
}

bool Event::remove_handler(EventHandler* handler) {
    for (Entry& e : _handler) {
        if (e.handler == handler) {
            _handler.erase(&e, 1);
            return true;
        }
    }
    return false;
}

void Event::fire() {
    Entry handler[MaxHandlers];
    for (Entry& e : handler)
        e = {nullptr, DefaultPriority};
    ASSERT_TEXT(_handler.count() < (sizeof(handler) / sizeof(handler[0])),
                "_handler.count() < (sizeof(handler)/sizeof(handler[0]))");
    // Never more than the local list holds.
    const u32 n = _handler.count() < MaxHandlers ? _handler.count() : MaxHandlers;
    for (u32 i = 0; i < n; ++i)
        handler[i] = _handler[i];
    for (u32 i = 0; i < n; ++i)
        if (handler[i].handler)
            handler[i].handler->on__event();
}
