// DeviceRegistry: the classes of one device family (keyboards, mice or gamepads) that the input system can
// create by name. Each entry pairs a class id, StringUtil::hash of the class name, with a factory that
// allocates a new, unconfigured device of that class (null when there is no memory). The entries are kept
// sorted by class id, ascending, and found by binary search. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/str/StringUtil.h"

template <class D> class DeviceRegistry {
public:
    using Factory = D* (*)();

    DeviceRegistry() = default;
    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    // An id already present gets the new factory; any other is inserted at its ordered place. A null
    // factory is ignored. False when the entry could not be stored (no memory).
    bool set(u32 class_id, Factory factory) {
        if (!factory)
            return false;
        const u32 at = lower_bound(class_id);
        if (at < _entries.count() && _entries[at].class_id == class_id) {
            _entries[at].factory = factory;
            return true;
        }
        const Entry entry{class_id, factory};
        return _entries.insert_raw(at, 1, &entry) != Array<Entry>::npos;
    }
    bool set(const char* name, Factory factory) { return name && set(StringUtil::hash(name), factory); }

    // The factory of the id, null when the registry does not hold it.
    Factory find(u32 class_id) const {
        const u32 at = lower_bound(class_id);
        return at < _entries.count() && _entries[at].class_id == class_id ? _entries[at].factory : nullptr;
    }

    // A new device of the named class with its class id set; null for a null or unknown name or when the
    // factory returns none.
    D* create(const char* name) const {
        if (!name)
            return nullptr;
        const u32 id = StringUtil::hash(name);
        const Factory factory = find(id);
        D* device = factory ? factory() : nullptr;
        if (device)
            device->set_class_id(id);
        return device;
    }

    u32 count() const { return _entries.count(); }
    // The class id of entry i in ascending order (0 past the end).
    u32 class_id(u32 i) const { return i < _entries.count() ? _entries[i].class_id : 0; }

private:
    struct Entry {
        u32 class_id;
        Factory factory;
    };

    // The first entry whose id is not below the id.
    u32 lower_bound(u32 class_id) const {
        u32 lo = 0, hi = _entries.count();
        while (lo < hi) {
            const u32 mid = lo + (hi - lo) / 2;
            if (_entries[mid].class_id < class_id)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    Array<Entry> _entries{MemoryManager::std_allocator()};
};
