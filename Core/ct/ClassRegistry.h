// ClassRegistry: the classes of one family that can be created by name. Each entry pairs a class key,
// StringUtil::hash of the class name, with a creator that allocates a new object of that class (null when
// there is no memory or the class refuses). The entries are kept sorted by key, ascending, and found by the
// core's lower-bound search. The registry logs nothing: its callers name what they look up in their own lines.
// Not locked: fill and read it from one thread.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/ct/Sort.h"
#include "Core/str/StringUtil.h"

template <class T> class ClassRegistry {
public:
    using Creator = T* (*)();

    explicit ClassRegistry(Allocator* allocator = MemoryManager::default_allocator()) : _entries(allocator) {}
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // The key of a class name; 0 for null.
    static u32 key_of(const char* name) { return name ? StringUtil::hash(name) : 0; }

    // A key already present gets the new creator; any other is inserted at its ordered place. False, with
    // nothing changed, for a null name or creator and when the entry could not be stored (no memory).
    bool set(u32 key, Creator creator) {
        if (!creator)
            return false;
        const u32 at = lower_bound(key);
        if (at < _entries.count() && _entries[at].key == key) {
            _entries[at].creator = creator;
            return true;
        }
        const Entry entry{key, creator};
        return _entries.insert_raw(at, 1, &entry) != Array<Entry>::npos;
    }
    bool set(const char* name, Creator creator) { return name && set(key_of(name), creator); }

    // The creator of the key or name, null when the registry does not hold it.
    Creator find(u32 key) const {
        const u32 at = lower_bound(key);
        return at < _entries.count() && _entries[at].key == key ? _entries[at].creator : nullptr;
    }
    Creator find(const char* name) const { return name ? find(key_of(name)) : nullptr; }

    // A new object of the named class; null for a null or unknown name or when the creator returns none.
    T* create(const char* name) const {
        const Creator creator = find(name);
        return creator ? creator() : nullptr;
    }

    u32 count() const { return _entries.count(); }
    // The key of entry i in ascending order (0 past the end).
    u32 key(u32 i) const { return i < _entries.count() ? _entries[i].key : 0; }

private:
    struct Entry {
        u32 key;
        Creator creator;
    };

    u32 lower_bound(u32 key) const {
        return containers::lower_bound(_entries.data(), _entries.count(),
                                       [key](const Entry& e) { return e.key < key; });
    }

    Array<Entry> _entries;
};
