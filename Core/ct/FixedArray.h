// FixedArray: an element pointer and a count word, over memory the array may or may not own.
//
// Bit 27 of the count word (NotOwned) marks storage that belongs to someone else, for example
// elements inside a loaded resource; count() is the count word without that bit. Owned storage
// comes from the global allocation (MemoryManager::alloc) and is released with MemoryManager::free.
// Unlike std::span it may own its elements; unlike std::vector it never grows. An index out of
// range asserts "index < count()" and returns a default element outside the array.
#pragma once

#include "Core/ct/ContainerSupport.h"
#include "Core/mem/MemoryManager.h"

template <class T> class FixedArray {
public:
    static constexpr u32 NotOwned = 0x08000000u;
    static constexpr u32 CountMask = 0xF7FFFFFFu;

    FixedArray() = default;
    ~FixedArray() { release(); }
    FixedArray(FixedArray&& other) noexcept : _data(other._data), _count(other._count) {
        other._data = nullptr;
        other._count = 0;
    }
    FixedArray& operator=(FixedArray&& other) noexcept {
        if (this != &other) {
            release();
            _data = other._data;
            _count = other._count;
            other._data = nullptr;
            other._count = 0;
        }
        return *this;
    }
    FixedArray(const FixedArray&) = delete;
    FixedArray& operator=(const FixedArray&) = delete;

    u32 count() const { return _count & CountMask; }
    u32 count_word() const { return _count; }
    bool owns_storage() const { return _data && !(_count & NotOwned); }
    T* data() { return _data; }
    const T* data() const { return _data; }
    T* begin() { return _data; }
    const T* begin() const { return _data; }
    T* end() { return _data + count(); }
    const T* end() const { return _data + count(); }

    T& operator[](u32 index) {
        if (!ASSERT(index < count()))
            return containers::dummy<T>();
        return _data[index];
    }
    const T& operator[](u32 index) const { return const_cast<FixedArray*>(this)->operator[](index); }

    // Replaces the contents with n default elements in owned storage; false (and empty) when n does
    // not fit the count word or the memory cannot be had.
    bool allocate(u32 n) {
        release();
        u32 bytes = 0;
        if (n == 0)
            return true;
        if (n & NotOwned || !containers::byte_size(n, sizeof(T), bytes)) {
            containers::report_alloc_failure("FixedArray", u64(n) * sizeof(T));
            return false;
        }
        T* block = static_cast<T*>(MemoryManager::alloc(bytes));
        if (!block) {
            containers::report_alloc_failure("FixedArray", bytes);
            return false;
        }
        if constexpr (std::is_trivially_default_constructible_v<T>)
            std::memset(static_cast<void*>(block), 0, bytes);
        else
            containers::construct_default(block, n);
        _data = block;
        _count = n;
        return true;
    }

    // Takes n elements at data. owned: the block came from MemoryManager::alloc and the array now
    // destroys and frees it; otherwise the count word carries NotOwned and the memory is left alone.
    // A count that collides with the NotOwned bit leaves the array empty.
    void assign(T* data, u32 n, bool owned) {
        release();
        if (!ASSERT_TEXT(!(n & NotOwned), "count < 0x08000000"))
            return;
        _data = data;
        _count = data ? (owned ? n : n | NotOwned) : 0;
    }

    // Destroys and frees owned storage; either way pointer and count word become 0.
    void release() {
        if (_data && !(_count & NotOwned)) {
            containers::destroy(_data, count());
            MemoryManager::free(_data);
        }
        _data = nullptr;
        _count = 0;
    }

private:
    T* _data = nullptr;
    u32 _count = 0;
};
