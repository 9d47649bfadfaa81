// SpareList: a bounded list of objects their owner gave up, each kept with its storage for the owner's next object
// in place of a new one. The owner makes a kept object over into a new one before it keeps it (or as it takes it),
// so the next user never sees what the gone one left there. The list owns nothing: the owner frees what it keeps
// when it drains the list. Not locked: a list serves the one thread its owner runs on.
#pragma once

#include "Core/base/Types.h"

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
