// SpareList: a bounded list of objects their owner gave up, each kept with its storage for the owner's next object
// in place of a new one. The owner makes a kept object over into a new one before it keeps it (or as it takes it),
// so the next user never sees what the gone one left there. The list owns nothing: the owner frees what it keeps
// when it drains the list. Not locked: a list serves the one thread its owner runs on.
#pragma once

#include "Core/base/Types.h"

#include <new>

template <class T, u32 Capacity> class SpareList {
public:
    constexpr SpareList() = default;
    SpareList(const SpareList&) = delete;
    SpareList& operator=(const SpareList&) = delete;

    static constexpr u32 capacity() { return Capacity; }
    // The object kept last, or null when none is kept.
    T* take() { return _count > 0 ? _items[--_count] : nullptr; }
    // Keeps the object; false when the list is full or the object is null (the object stays the caller's).
    bool keep(T* item) {
        if (!item || _count >= Capacity)
            return false;
        _items[_count++] = item;
        return true;
    }
    bool full() const { return _count >= Capacity; }
    u32 count() const { return _count; }

private:
    T* _items[Capacity] = {};
    u32 _count = 0;
};

// SpareValues: a bounded list of values (arrays, a kind's set of arrays) that their owners gave up with their
// storage, moved in and out again for the owner's next object. Made on first need in storage of its own and never
// destroyed, so nothing it keeps is freed after the allocators at the process's end. Not locked: a list serves the
// one thread its owners run on.
template <class T, u32 Capacity> class SpareValues {
public:
    constexpr SpareValues() = default;
    SpareValues(const SpareValues&) = delete;
    SpareValues& operator=(const SpareValues&) = delete;

    // The place to move a value being kept into, or null when the list is full.
    T* place_to_keep() {
        if (!_slots)
            _slots = new (_storage) Slots();
        return _slots->count < Capacity ? &_slots->value[_slots->count++] : nullptr;
    }
    // The value kept last, to move out of, or null when none is kept.
    T* kept() { return _slots && _slots->count > 0 ? &_slots->value[--_slots->count] : nullptr; }
    u32 count() const { return _slots ? _slots->count : 0; }

private:
    struct Slots {
        T value[Capacity];
        u32 count = 0;
    };
    alignas(Slots) unsigned char _storage[sizeof(Slots)] = {};
    Slots* _slots = nullptr;
};
