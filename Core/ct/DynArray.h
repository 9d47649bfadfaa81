// DynArray: an Array for elements that own memory of their own (arrays of arrays, texts, handles).
//
// Storage, growth rules and assertions are those of Array. Destroying a DynArray destroys each
// element first (an element that is itself an array frees its storage through its own allocator),
// then frees the storage. Unlike Array::erase, DynArray::erase returns the position, which then
// points at the element that followed the removed range.
#pragma once

#include "Core/ct/Array.h"

template <class T> class DynArray : public Array<T> {
public:
    using Array<T>::Array;

    DynArray(DynArray&&) noexcept = default;
    DynArray& operator=(DynArray&&) noexcept = default;

    T* erase(T* position, u32 count = 1) { return this->data() + this->erase_range(position, count); }
};
