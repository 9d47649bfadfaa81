#include "Engine/Game3D/World/g_EventRegistry.h"

#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/str/StringUtil.h"

namespace game3d {

EventRegistry& EventRegistry::world() {
    static EventRegistry* registry = new EventRegistry("World");
    return *registry;
}

EventRegistry& EventRegistry::actor() {
    static EventRegistry* registry = new EventRegistry("game3d::Actor");
    return *registry;
}

bool EventRegistry::register_event(const char* name) {
    if (!name)
        name = "";
    const u32 id = StringUtil::hash(name);
    if (_names.find(id)) {
        Log::warning(_channel, "ignoring second event \"%s\" registration\n", name);
        return true;
    }
    const char* copy = _strings.add(name);
    if (!copy)
        return true;
    _names.insert_absent(id, copy);
    Log::debug(_channel, "\"%s\" event registered\n", name);
    return true;
}

void EventRegistry::clear() {
    Array<u32> keys;
    for (const auto& e : _names)
        keys.push_back(e.key);
    for (u32 key : keys)
        _names.remove(key);
    _strings.clear();
}

} // namespace game3d
