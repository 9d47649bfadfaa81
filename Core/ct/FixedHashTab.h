// FixedHashTab: an inline open-addressing hash table of N slots (N a power of two) over non-zero
// keys, linear probing from the home slot key & (N - 1) and round to the slot before it.
//
// How it differs from std::unordered_map: it never allocates and never grows (a full table refuses
// a new key with -1); a key of 0 marks an empty slot and is refused with the assertion "key != 0";
// remove clears the key and nothing moves, so slot indices stay valid; the whole table is zeroed at
// construction.
#pragma once

#include "Core/ct/ContainerSupport.h"

template <class V, u32 N> class FixedHashTab {
public:
    static_assert(N != 0 && (N & (N - 1)) == 0, "the slot count is a power of two");

    struct Entry {
        u32 key;
        V value;
    };
    using Iterator = containers::OccupiedIterator<Entry>;
    using ConstIterator = containers::OccupiedIterator<const Entry>;

    FixedHashTab() : _entries{} {}

    // Stores value under key and returns its slot: the key's existing slot when it is present (the
    // value is replaced), else the first empty slot of its probe sequence. -1, with nothing changed,
    // for key 0 or when no slot is left.
    int insert(u32 key, const V& value);

    // The value stored under key, or null.
    V* find(u32 key) {
        Entry* e = find_entry(key);
        return e ? &e->value : nullptr;
    }
    const V* find(u32 key) const { return const_cast<FixedHashTab*>(this)->find(key); }

    // Empties the slot holding key and returns that entry (its key now 0, its value as it was), or
    // null when key is not present.
    Entry* remove(u32 key) {
        Entry* e = find_entry(key);
        if (e) {
            e->key = 0;
            const u32 slot = u32(e - _entries);
            _removed[slot >> 5] |= 1u << (slot & 31);
        }
        return e;
    }

    static constexpr u32 capacity() { return N; }

    Iterator begin() { return Iterator(_entries, _entries + N); }
    Iterator end() { return Iterator(_entries + N, _entries + N); }
    ConstIterator begin() const { return ConstIterator(_entries, _entries + N); }
    ConstIterator end() const { return ConstIterator(_entries + N, _entries + N); }

private:
    Entry* find_entry(u32 key) {
        if (key == 0)
            return nullptr;
        u32 slot = key & (N - 1);
        for (u32 distance = 0; distance <= _max_probe; ++distance) {
            if (_entries[slot].key == key)
                return &_entries[slot];
            if (_entries[slot].key == 0 && !((_removed[slot >> 5] >> (slot & 31)) & 1u))
                return nullptr;
            slot = (slot + 1) & (N - 1);
        }
        return nullptr;
    }

    Entry _entries[N];
    // Every entry lies at most this many slots past its home slot, so a look-up never needs to
    // probe farther. An empty slot that no remove ever emptied also ends it: every slot between an
    // entry's home and its own slot was occupied when the entry was inserted.
    u32 _max_probe = 0;
    u32 _removed[(N + 31) / 32] = {}; // one bit per slot
};

template <class V, u32 N> int FixedHashTab<V, N>::insert(u32 key, const V& value) {
    if (!ASSERT(key != 0))
        return -1;
    if (Entry* e = find_entry(key)) {
        e->value = value;
        return int(e - _entries);
    }
    const u32 h = key & (N - 1);
    for (u32 distance = 0; distance < N; ++distance) {
        const u32 slot = (h + distance) & (N - 1);
        if (_entries[slot].key != 0)
            continue;
        _entries[slot].key = key;
        _entries[slot].value = value;
        if (distance > _max_probe)
            _max_probe = distance;
        return int(slot);
    }
    containers::report_full("FixedHashTab", N);
    return -1;
}
