// HashTab: a growable open-addressing hash table over non-zero keys (usually StringUtil::hash of
// a name), linear probing over a power-of-two number of slots, on an Allocator.
//
// How it differs from std::unordered_map:
//  - the key itself is the hash: the home slot is key & (capacity - 1), and a key of 0 marks an
//    empty slot, so 0 is never a valid key (insert asserts "key != 0" and refuses it);
//  - the table starts with 64 slots and doubles only when an insertion's probe passes the last slot
//    while more than 0.75 of the slots are taken; below that the probe continues from slot 0;
//  - remove only clears the slot's key: nothing moves, so slot indices returned by insert stay
//    valid until the table grows; the value of a removed entry stays until it is overwritten or the
//    table is destroyed; a table emptied by removals looks up as fast as a new one;
//  - iteration visits the occupied slots in slot order; after growth the order is whatever the
//    re-insertion gives;
//  - no exceptions: a failed allocation is logged and insert answers npos (0xFFFFFFFF);
//  - tables do not copy.
//
// Key is u32 or a wider unsigned integer (two-word keys). A u32 key is its own home (it is a hash already);
// a wider key's home is a mix of the whole key but the high word's six lowest bits, which pick the slot within a
// block of 64: keys that share the low word (one variable of many owners) do not share one run, and 64 owners in
// a row keep theirs side by side, so that a walk over them reads the table in order.
//
// KeyIndex: for tables whose keys crowd into long runs (two-word keys whose blocks of 64 land on one another),
// a side index of slot numbers keyed by a mix of the whole key, with twice the table's slots, kept in step on
// insert, growth and removal. find, and so the replacement in insert, then go to the key's slot in about
// one step instead of walking the run; the slots, the iteration order and every result stay those
// of the plain table. Costs 8 bytes a slot.
#pragma once

#include "Core/ct/ContainerSupport.h"
#include "Core/mem/MemoryManager.h"

template <class V, class Key = u32, bool KeyIndex = false> class HashTab {
public:
    struct Entry {
        Key key;
        V value;
    };
    using Iterator = containers::OccupiedIterator<Entry>;
    using ConstIterator = containers::OccupiedIterator<const Entry>;

    static constexpr u32 InitialCapacity = 64;
    static constexpr u32 npos = 0xFFFFFFFFu;

    // 64 empty slots from the allocator (TmpMem unless given); asserts "_alloc".
    explicit HashTab(Allocator* allocator = MemoryManager::default_allocator()) : _alloc(allocator) {
        if (!ASSERT(_alloc))
            _alloc = MemoryManager::default_allocator();
        grow();
    }
    ~HashTab() { free_table(_entries, _capacity); }

    HashTab(HashTab&& other) noexcept
        : _entries(other._entries), _capacity(other._capacity), _alloc(other._alloc), _count(other._count),
          _max_probe(other._max_probe), _reach(other._reach), _removed(other._removed), _index(other._index) {
        other._entries = nullptr;
        other._reach = nullptr;
        other._removed = nullptr;
        other._index = nullptr;
        other._capacity = other._count = other._max_probe = 0;
    }
    HashTab(const HashTab&) = delete;
    HashTab& operator=(const HashTab&) = delete;

    // Stores value under key and returns its slot: the key's existing slot when it is present (the
    // value is replaced), else the first empty slot of its probe sequence. npos for key 0 or when
    // no memory could be had for growth.
    u32 insert(Key key, const V& value);
    // insert for a key that find has just not found: the same slot and result, without looking for
    // the key again.
    u32 insert_absent(Key key, const V& value);
    // insert_absent unless key is present: then nothing changes, present points at its entry and its slot is
    // returned (present is null otherwise). A key whose home slot no entry has started from since the table
    // grew or was emptied is absent without a look-up. An absent key takes the first empty slot from its home
    // up at once; a probe that would pass the last slot is left to insert_absent, which may grow the table.
    u32 insert_if_absent(Key key, const V& value, Entry*& present) {
        present = nullptr;
        if (key != 0 && _entries) {
            const u32 h = home(key, _capacity);
            if (_reach[h] != 0) {
                present = find(key);
                if (present)
                    return u32(present - _entries);
            }
            for (u32 slot = h; slot < _capacity; ++slot)
                if (_entries[slot].key == 0)
                    return place(slot, h, key, value);
        }
        return insert_absent(key, value);
    }

    // The entry holding key, or null.
    Entry* find(Key key) { return const_cast<Entry*>(static_cast<const HashTab*>(this)->find(key)); }
    const Entry* find(Key key) const;
    // find for a caller that looks the same key up again and again: slot is tried first (the slot an earlier
    // find_at answered, or anything at all) and is set to the entry's slot when the key is found. Keys are
    // unique, so a slot holding the key is its entry whatever happened to the table in between.
    Entry* find_at(Key key, u32& slot) {
        return const_cast<Entry*>(static_cast<const HashTab*>(this)->find_at(key, slot));
    }
    const Entry* find_at(Key key, u32& slot) const {
        if (key != 0 && slot < _capacity && _entries[slot].key == key)
            return _entries + slot;
        const Entry* e = find(key);
        if (e)
            slot = u32(e - _entries);
        return e;
    }

    // Empties the slot holding key, when there is one. The last entry removed leaves the look-up data
    // as a new table's, so that look-ups in the empty table end at once.
    void remove(Key key) {
        if (Entry* e = find(key)) {
            if constexpr (KeyIndex)
                unindex(key);
            e->key = 0;
            --_count;
            const u32 slot = u32(e - _entries);
            _removed[slot >> 5] |= 1u << (slot & 31);
            if (_count == 0) {
                std::memset(_reach, 0, lookup_bytes(_capacity));
                _max_probe = 0;
            }
        }
    }

    // A hint that key is looked up or inserted soon: its home slot and look-up data are fetched into
    // the cache meanwhile. Changes nothing.
    void prefetch(Key key) const {
        // Addresses only (a prefetch never faults, even for a table that could not be allocated).
        const u32 h = home(key, _capacity);
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(_entries) + h * sizeof(Entry)), 1);
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(_reach) + h));
        if constexpr (KeyIndex)
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(_index) +
                                                             (mix(key) & (2 * _capacity - 1)) * sizeof(u32)));
    }

    u32 capacity() const { return _capacity; }
    // Number of occupied slots.
    u32 count() const { return _count; }

    Iterator begin() { return Iterator(_entries, _entries + _capacity); }
    Iterator end() { return Iterator(_entries + _capacity, _entries + _capacity); }
    ConstIterator begin() const { return ConstIterator(_entries, _entries + _capacity); }
    ConstIterator end() const { return ConstIterator(_entries + _capacity, _entries + _capacity); }

private:
    static u32 home(Key key, u32 capacity) {
        if constexpr (sizeof(Key) > sizeof(u32)) {
            // 64 neighbouring high words of one low word (one name's variables of owners made one after another)
            // share a block of 64 slots, which a walk over those owners reads in turn, line after line; the blocks
            // themselves lie where the mix of the rest of the key puts them.
            const u64 wide = u64(key);
            const u64 block = ((wide >> 38) << 32) | (wide & 0xFFFFFFFFull);
            return ((mix(Key(block)) << 6) | u32((wide >> 32) & 63u)) & (capacity - 1);
        } else {
            return u32(key) & (capacity - 1);
        }
    }
    static bool bit(const u32* words, u32 i) { return (words[i >> 5] >> (i & 31)) & 1u; }
    // Bytes of look-up data behind the entries: a reach byte and a removal bit per slot, and with KeyIndex
    // the index's two u32 per slot.
    static u64 lookup_bytes(u32 capacity) { return u64(capacity) + capacity / 8 + (KeyIndex ? u64(capacity) * 8 : 0); }
    // The index's home of key: a 64-bit finaliser mix of the whole key, so keys that differ in either word
    // spread over the index.
    static u32 mix(Key key) {
        u64 x = u64(key);
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 33;
        x *= 0xC4CEB9FE1A85EC53ull;
        x ^= x >> 33;
        return u32(x);
    }
    // Records slot as key's in an index of 2 * capacity words (0: free, else slot + 1).
    static void index_put(u32* index, u32 capacity, Key key, u32 slot) {
        const u32 mask = 2 * capacity - 1;
        u32 i = mix(key) & mask;
        while (index[i] != 0)
            i = (i + 1) & mask;
        index[i] = slot + 1;
    }
    // Drops key's word from the index and shifts the words behind it back so that no chain breaks.
    void unindex(Key key);
    static void note_reach(u8* reach, u32 home_slot, u32 distance) {
        const u32 r = distance < 254 ? distance + 1 : 255;
        if (r > reach[home_slot])
            reach[home_slot] = u8(r);
    }
    Entry* allocate_table(u32 capacity, u8*& reach, u32*& removed, u32*& index);
    void free_table(Entry* entries, u32 capacity);
    bool grow();
    u32 place(u32 slot, u32 home_slot, Key key, const V& value) {
        _entries[slot].key = key;
        _entries[slot].value = value;
        ++_count;
        const u32 distance = (slot - home_slot) & (_capacity - 1);
        note_reach(_reach, home_slot, distance);
        if (distance > _max_probe)
            _max_probe = distance;
        if constexpr (KeyIndex)
            index_put(_index, _capacity, key, slot);
        return slot;
    }

    Entry* _entries = nullptr;
    u32 _capacity = 0;
    Allocator* _alloc;
    u32 _count = 0;
    // What bounds a look-up, all reset when the table grows, none changing a result:
    //  - every entry lies at most _max_probe slots past its home slot;
    //  - _reach[h] is 1 + the largest distance of an entry inserted with home slot h (0: none,
    //    255: 254 or more, where _max_probe bounds instead);
    //  - _removed marks the slots that a remove emptied: an empty slot without that mark ends a
    //    look-up, because every slot between an entry's home and its own slot was occupied when
    //    the entry was inserted.
    u32 _max_probe = 0;
    u8* _reach = nullptr;
    u32* _removed = nullptr;
    // KeyIndex only: 2 * _capacity words, a free word or 1 + the slot of an entry; every entry has one.
    u32* _index = nullptr;
};

template <class V, class Key, bool KeyIndex>
auto HashTab<V, Key, KeyIndex>::allocate_table(u32 capacity, u8*& reach, u32*& removed, u32*& index) -> Entry* {
    u32 bytes = 0;
    const u64 extra = lookup_bytes(capacity);
    if (!containers::byte_size(capacity, sizeof(Entry), bytes) || u64(bytes) + extra > 0xFFFFFFFFu) {
        containers::report_alloc_failure("HashTab", u64(capacity) * sizeof(Entry) + extra);
        return nullptr;
    }
    static_assert(alignof(Entry) >= alignof(u32) && sizeof(Entry) % alignof(u32) == 0);
    Entry* table = static_cast<Entry*>(_alloc->alloc(u32(bytes + extra)));
    if (!table) {
        containers::report_alloc_failure("HashTab", u64(bytes) + extra);
        return nullptr;
    }
    if constexpr (std::is_trivially_default_constructible_v<Entry>)
        std::memset(static_cast<void*>(table), 0, bytes);
    else
        for (u32 i = 0; i < capacity; ++i)
            new (table + i) Entry{};
    reach = reinterpret_cast<u8*>(table) + bytes;
    removed = reinterpret_cast<u32*>(reach + capacity); // capacity is a multiple of 64
    index = KeyIndex ? removed + capacity / 32 : nullptr;
    std::memset(reach, 0, size_t(extra));
    return table;
}

template <class V, class Key, bool KeyIndex> void HashTab<V, Key, KeyIndex>::free_table(Entry* entries, u32 capacity) {
    if (!entries)
        return;
    containers::destroy(entries, capacity);
    _alloc->free(entries);
}

template <class V, class Key, bool KeyIndex> bool HashTab<V, Key, KeyIndex>::grow() {
    const u64 capacity = _capacity ? u64(_capacity) * 2 : InitialCapacity;
    if (capacity > 0x80000000ull) {
        containers::report_alloc_failure("HashTab", capacity * sizeof(Entry));
        return false;
    }
    u8* reach = nullptr;
    u32* removed = nullptr;
    u32* index = nullptr;
    Entry* table = allocate_table(u32(capacity), reach, removed, index);
    if (!table)
        return false;
    const u32 mask = u32(capacity) - 1;
    u32 max_probe = 0;
    for (u32 i = 0; i < _capacity; ++i) {
        Entry& old = _entries[i];
        if (old.key == 0)
            continue;
        // The same rule as insert: the first empty slot from the home slot upward, then from slot 0.
        const u32 h = home(old.key, u32(capacity));
        u32 slot = h;
        while (table[slot].key != 0)
            slot = (slot + 1) & mask;
        table[slot].key = old.key;
        table[slot].value = static_cast<V&&>(old.value);
        const u32 distance = (slot - h) & mask;
        note_reach(reach, h, distance);
        if (distance > max_probe)
            max_probe = distance;
        if constexpr (KeyIndex)
            index_put(index, u32(capacity), old.key, slot);
    }
    free_table(_entries, _capacity);
    _entries = table;
    _reach = reach;
    _removed = removed;
    _index = index;
    _capacity = u32(capacity);
    _max_probe = max_probe;
    return true;
}

template <class V, class Key, bool KeyIndex> auto HashTab<V, Key, KeyIndex>::find(Key key) const -> const Entry* {
    if (key == 0 || !_entries)
        return nullptr;
    if constexpr (KeyIndex) {
        // The index is at most half full, so a free word ends every search.
        const u32 mask = 2 * _capacity - 1;
        for (u32 i = mix(key) & mask;; i = (i + 1) & mask) {
            const u32 word = _index[i];
            if (word == 0)
                return nullptr;
            if (_entries[word - 1].key == key)
                return _entries + (word - 1);
        }
    }
    const u32 mask = _capacity - 1;
    const u32 h = home(key, _capacity);
    const u32 reach = _reach[h];
    if (reach == 0)
        return nullptr;
    u32 slot = h;
    for (u32 left = reach < 255 ? reach : _max_probe + 1; left != 0; --left, slot = (slot + 1) & mask) {
        const Key k = _entries[slot].key;
        if (k == key)
            return _entries + slot;
        if (k == 0 && !bit(_removed, slot))
            return nullptr;
    }
    return nullptr;
}

template <class V, class Key, bool KeyIndex> u32 HashTab<V, Key, KeyIndex>::insert(Key key, const V& value) {
    if (!ASSERT(key != 0))
        return npos;
    if (Entry* e = find(key)) {
        e->value = value;
        return u32(e - _entries);
    }
    return insert_absent(key, value);
}

template <class V, class Key, bool KeyIndex> u32 HashTab<V, Key, KeyIndex>::insert_absent(Key key, const V& value) {
    if (!ASSERT(key != 0))
        return npos;
    const auto at = reinterpret_cast<uintptr_t>(&value);
    const auto first = reinterpret_cast<uintptr_t>(_entries);
    if (at >= first && at < first + uintptr_t(_capacity) * sizeof(Entry)) {
        // value lives in the table that growth may replace: keep a copy first.
        const V copy(value);
        return insert_absent(key, copy);
    }
    for (;;) {
        if (!_entries && !grow())
            return npos;
        const u32 h = home(key, _capacity);
        for (u32 slot = h; slot < _capacity; ++slot)
            if (_entries[slot].key == 0)
                return place(slot, h, key, value);
        if (float(_count) / float(_capacity) > 0.75f && grow())
            continue;
        for (u32 slot = 0; slot < h; ++slot)
            if (_entries[slot].key == 0)
                return place(slot, h, key, value);
        if (!grow())
            return npos;
    }
}

template <class V, class Key, bool KeyIndex> void HashTab<V, Key, KeyIndex>::unindex(Key key) {
    const u32 mask = 2 * _capacity - 1;
    u32 hole = mix(key) & mask;
    while (_index[hole] != 0 && _entries[_index[hole] - 1].key != key)
        hole = (hole + 1) & mask;
    if (_index[hole] == 0)
        return;
    // Backward shift: a later word of the chain moves into the hole unless its own home lies cyclically
    // after the hole and at or before the word's place (it would then be found before the hole anyway).
    for (u32 i = (hole + 1) & mask; _index[i] != 0; i = (i + 1) & mask) {
        const u32 want = mix(_entries[_index[i] - 1].key) & mask;
        if (((i - want) & mask) >= ((i - hole) & mask)) {
            _index[hole] = _index[i];
            hole = i;
        }
    }
    _index[hole] = 0;
}
