// CArray: a fixed-capacity array stored inline: a u32 count followed by MaxSize elements.
//
// How it differs from std::array and a static vector:
//  - all MaxSize elements exist for the whole life of the array (value-initialised at
//    construction); the count only says how many of them count, and set_count and clear neither
//    construct nor destroy elements;
//  - an index out of range asserts "i<_size" and returns a default element outside the array;
//  - push_back into a full array asserts "_size < MaxSize" and drops the element;
//  - no allocation, ever.
#pragma once

#include "Core/ct/ContainerSupport.h"

template <class T, u32 MaxSize> class CArray {
public:
    static_assert(MaxSize > 0, "a CArray holds at least one element");

    CArray() : _size(0), _items{} {}

    u32 count() const { return _size; }
    static constexpr u32 max_size() { return MaxSize; }
    bool empty() const { return _size == 0; }
    T* data() { return _items; }
    const T* data() const { return _items; }
    T* begin() { return _items; }
    const T* begin() const { return _items; }
    T* end() { return _items + _size; }
    const T* end() const { return _items + _size; }

    // Element i; asserts "i<_size" and then returns a default element outside the array.
    T& operator[](u32 i) {
        if (!ASSERT_TEXT(i < _size, "i<_size"))
            return containers::dummy<T>();
        return _items[i];
    }
    const T& operator[](u32 i) const { return const_cast<CArray*>(this)->operator[](i); }

    // Copies v into element count() and counts it; false (asserting "_size < MaxSize") when full,
    // and v is dropped.
    bool push_back(const T& v) {
        if (!ASSERT(_size < MaxSize))
            return false;
        _items[_size++] = v;
        return true;
    }

    // Sets the count to n; more than MaxSize asserts "count <= MaxSize" and sets MaxSize.
    void set_count(u32 n) {
        if (!ASSERT_TEXT(n <= MaxSize, "count <= MaxSize"))
            n = MaxSize;
        _size = n;
    }

    // Count 0; the elements stay constructed.
    void clear() { _size = 0; }

private:
    u32 _size;
    T _items[MaxSize];
};
