// EventRegistry: the names of the events, keyed by their id (the StringUtil::hash of the name). The first
// registration of an id wins. There are two in the process, both living until it ends: the world's (channel
// "World"), which the world configuration, the character and the area-damage modules fill, and the actors'
// (channel "game3d::Actor"), which the world configuration's actor section empties and fills. Main thread
// only.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/HashTab.h"
#include "Core/str/StringPool.h"

namespace game3d {

class EventRegistry {
public:
    static EventRegistry& world();
    static EventRegistry& actor();

    explicit EventRegistry(const char* channel) : _channel(channel) {}

    // Always true. A name already registered logs the warning "ignoring second event \"%s\" registration\n"
    // and keeps the first; a new one is copied and logged at debug level as "\"%s\" event registered\n".
    bool register_event(const char* name);
    bool has(u32 id) const { return _names.find(id) != nullptr; }
    // The registered name, or null.
    const char* name(u32 id) const {
        const auto* e = _names.find(id);
        return e ? e->value : nullptr;
    }
    u32 count() const { return _names.count(); }
    // Forgets every name.
    void clear();

private:
    HashTab<const char*> _names;
    StringPool _strings;
    const char* _channel;
};

} // namespace game3d
