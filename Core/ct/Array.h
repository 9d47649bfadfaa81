// Array: a growable array on an Allocator.
//
// How it differs from std::vector:
//  - storage comes from the array's Allocator (TmpMem unless given) and never throws: a failed
//    growth leaves the array as it was and reports false or npos (0xFFFFFFFF) with a log line;
//  - appending grows the capacity to the next multiple of 8 elements, by reallocation first;
//    resize grows it to exactly the size asked for; the capacity never shrinks;
//  - elements that are trivially copyable are copied and moved as bytes (memcpy, memmove, the
//    allocator's realloc) and never see a constructor or destructor beyond their default one;
//    other element types are copy- and move-constructed and destroyed one by one;
//  - an index out of range is an assertion failure ("i < _used"); the access then returns a
//    default element that is not part of the array, so the caller never touches other memory;
//  - erase takes an element pointer and a count and cuts an oversized count to what exists;
//  - arrays move but do not copy.
#pragma once

#include "Core/ct/ContainerSupport.h"
#include "Core/mem/MemoryManager.h"

template <class T> class Array {
public:
    static constexpr u32 npos = 0xFFFFFFFFu;

    explicit Array(Allocator* allocator = MemoryManager::default_allocator()) : _alloc(allocator) {
        if (!ASSERT(_alloc))
            _alloc = MemoryManager::default_allocator();
    }
    ~Array() { release(); }

    Array(Array&& other) noexcept : _total(other._total), _used(other._used), _data(other._data), _alloc(other._alloc) {
        other._total = other._used = 0;
        other._data = nullptr;
    }
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            release();
            _total = other._total;
            _used = other._used;
            _data = other._data;
            _alloc = other._alloc;
            other._total = other._used = 0;
            other._data = nullptr;
        }
        return *this;
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    u32 count() const { return _used; }
    u32 capacity() const { return _total; }
    bool empty() const { return _used == 0; }
    Allocator* allocator() const { return _alloc; }
    T* data() { return _data; }
    const T* data() const { return _data; }
    T* begin() { return _data; }
    const T* begin() const { return _data; }
    T* end() { return _data + _used; }
    const T* end() const { return _data + _used; }

    // Element i; asserts "i < _used" and then returns a default element outside the array.
    T& at(u32 i) {
        if (!ASSERT(i < _used))
            return containers::dummy<T>();
        return _data[i];
    }
    const T& at(u32 i) const { return const_cast<Array*>(this)->at(i); }
    T& operator[](u32 i) { return at(i); }
    const T& operator[](u32 i) const { return at(i); }

    // The last element, or null when the array is empty.
    T* last() { return _used ? _data + _used - 1 : nullptr; }
    const T* last() const { return _used ? _data + _used - 1 : nullptr; }

    // Sets the number of elements. Within the capacity only the count changes (elements past n
    // are destroyed, new ones default-constructed). Beyond it the storage is reallocated to exactly
    // n elements; false, with the array unchanged, when that fails.
    bool resize(u32 n);
    // Room for n elements without making any: beyond the capacity the storage is reallocated to
    // exactly n elements, as resize does; the elements and their count stay. False, with the array
    // unchanged, when that fails.
    bool reserve(u32 n);

    // Appends one element and returns its index, npos when no memory could be had. v may be an
    // element of this array.
    u32 push_back(const T& v) {
        if (_used < _total) {
            new (_data + _used) T(v);
            return _used++;
        }
        return push_one(v);
    }
    u32 push_back(T&& v) {
        if (_used < _total) {
            new (_data + _used) T(static_cast<T&&>(v));
            return _used++;
        }
        return push_one(static_cast<T&&>(v));
    }
    // Removes the last element; asserts when there is none.
    void pop_back() {
        if (ASSERT(_used))
            containers::destroy(_data + --_used, 1);
    }

    // Appends count elements copied from src (default elements when src is null); returns the index
    // of the first, npos when no memory could be had (the array is then unchanged).
    u32 append(u32 count, const T* src);

    // Inserts count elements copied from src (default elements when src is null) before element at
    // (cut to count()). When the capacity does not suffice, a fresh block of a multiple of
    // granularity elements replaces the storage. Returns at, or npos with the array unchanged.
    u32 insert_raw(u32 at, u32 count, const T* src, u32 granularity = 8);

    // Removes count elements starting at position, which points into the array. A range past the
    // end asserts "at + count < _used" and removes only what exists.
    void erase(T* position, u32 count = 1) { erase_range(position, count); }

    // Empties the array; capacity and storage stay.
    void clear() {
        containers::destroy(_data, _used);
        _used = 0;
    }

protected:
    // Element index of position, or npos when it does not point into the array.
    u32 index_of(const T* position) const {
        const auto p = reinterpret_cast<uintptr_t>(position);
        const auto b = reinterpret_cast<uintptr_t>(_data);
        if (!_data || p < b || (p - b) % sizeof(T) != 0 || (p - b) / sizeof(T) > _used)
            return npos;
        return u32((p - b) / sizeof(T));
    }
    // Returns the index at which the removed range began (count() when nothing was removed).
    u32 erase_range(T* position, u32 count);

private:
    template <class U> u32 push_one(U&& v);
    bool grow_to(u64 need);
    bool reallocate_fresh(u64 need, u64 capacity);
    void adopt(void* block, u32 out_size, u64 need, u64 capacity);
    void release() {
        if (_data) {
            containers::destroy(_data, _used);
            _alloc->free(_data);
        }
        _data = nullptr;
        _total = _used = 0;
    }

    u32 _total = 0;
    u32 _used = 0;
    T* _data = nullptr;
    Allocator* _alloc;
};

template <class T> void Array<T>::adopt(void* block, u32 out_size, u64 need, u64 capacity) {
    _data = static_cast<T*>(block);
    _total = out_size / u32(sizeof(T));
    // The allocator promises at least the bytes asked for; trust the request if it reports less.
    if (!ASSERT_TEXT(_total >= need, "_total >= _used"))
        _total = u32(capacity);
}

template <class T> bool Array<T>::reallocate_fresh(u64 need, u64 capacity) {
    u32 bytes = 0;
    if (!containers::byte_size(capacity, sizeof(T), bytes)) {
        containers::report_alloc_failure("Array", capacity * sizeof(T));
        return false;
    }
    u32 out = 0;
    void* block = _alloc->alloc(bytes, &out);
    if (!block) {
        containers::report_alloc_failure("Array", bytes);
        return false;
    }
    containers::relocate(static_cast<T*>(block), _data, _used);
    if (_data)
        _alloc->free(_data);
    adopt(block, out, need, capacity);
    return true;
}

template <class T> bool Array<T>::grow_to(u64 need) {
    const u64 capacity = (need + 7) & ~u64(7);
    u32 bytes = 0;
    if (need > 0xFFFFFFFFull || !containers::byte_size(capacity, sizeof(T), bytes)) {
        containers::report_alloc_failure("Array", capacity * sizeof(T));
        return false;
    }
    if constexpr (containers::is_plain<T>) {
        u32 out = 0;
        if (void* block = _alloc->realloc(_data, bytes, &out)) {
            adopt(block, out, need, capacity);
            return true;
        }
    }
    return reallocate_fresh(need, capacity);
}

template <class T> bool Array<T>::resize(u32 n) {
    if (n <= _total) {
        if (n < _used)
            containers::destroy(_data + n, _used - n);
        else
            containers::construct_default(_data + _used, n - _used);
        _used = n;
        return true;
    }
    if (!reserve(n))
        return false;
    containers::construct_default(_data + _used, n - _used);
    _used = n;
    return true;
}

template <class T> bool Array<T>::reserve(u32 n) {
    if (n <= _total)
        return true;
    u32 bytes = 0;
    if (!containers::byte_size(n, sizeof(T), bytes)) {
        containers::report_alloc_failure("Array", u64(n) * sizeof(T));
        return false;
    }
    if constexpr (containers::is_plain<T>) {
        u32 out = 0;
        void* block = _alloc->realloc(_data, bytes, &out);
        if (!block) {
            containers::report_alloc_failure("Array", bytes);
            return false;
        }
        adopt(block, out, n, n);
    } else {
        if (!reallocate_fresh(n, n))
            return false;
    }
    return true;
}

template <class T> template <class U> u32 Array<T>::push_one(U&& v) {
    if (_used >= _total) {
        if (containers::overlaps(&v, 1, _data, _total)) {
            // v lives in the storage that growth replaces: keep a copy first.
            T copy(static_cast<U&&>(v));
            return push_one(static_cast<T&&>(copy));
        }
        if (!grow_to(u64(_used) + 1))
            return npos;
    }
    new (_data + _used) T(static_cast<U&&>(v));
    return _used++;
}

template <class T> u32 Array<T>::append(u32 count, const T* src) {
    if (count == 0)
        return _used;
    if (containers::overlaps(src, count, _data, _total)) {
        Array copy(_alloc);
        if (copy.append(count, src) == npos)
            return npos;
        return append(count, copy.data());
    }
    const u64 need = u64(_used) + count;
    if (need > _total && !grow_to(need))
        return npos;
    if (src)
        containers::construct_copy(_data + _used, src, count);
    else
        containers::construct_default(_data + _used, count);
    const u32 at = _used;
    _used += count;
    return at;
}

template <class T> u32 Array<T>::insert_raw(u32 at, u32 count, const T* src, u32 granularity) {
    if (at > _used)
        at = _used;
    if (count == 0)
        return at;
    if (granularity == 0)
        granularity = 1;
    if (containers::overlaps(src, count, _data, _total)) {
        Array copy(_alloc);
        if (copy.append(count, src) == npos)
            return npos;
        return insert_raw(at, count, copy.data(), granularity);
    }
    const u64 need = u64(_used) + count;
    if (need > _total) {
        const u64 capacity = (need + granularity - 1) / granularity * granularity;
        u32 bytes = 0;
        if (need > 0xFFFFFFFFull || !containers::byte_size(capacity, sizeof(T), bytes)) {
            containers::report_alloc_failure("Array", capacity * sizeof(T));
            return npos;
        }
        u32 out = 0;
        T* block = static_cast<T*>(_alloc->alloc(bytes, &out));
        if (!block) {
            containers::report_alloc_failure("Array", bytes);
            return npos;
        }
        containers::relocate(block, _data, at);
        containers::relocate(block + at + count, _data + at, _used - at);
        if (_data)
            _alloc->free(_data);
        adopt(block, out, need, capacity);
    } else {
        containers::relocate_overlapping(_data + at + count, _data + at, _used - at);
    }
    if (src)
        containers::construct_copy(_data + at, src, count);
    else
        containers::construct_default(_data + at, count);
    _used += count;
    return at;
}

template <class T> u32 Array<T>::erase_range(T* position, u32 count) {
    const u32 at = index_of(position);
    if (at == npos) {
        // Not an element position of this array: nothing of it can be removed.
        ASSERT_TEXT(count == 0, "at + count < _used");
        return _used;
    }
    if (!ASSERT_TEXT(u64(at) + count <= _used, "at + count < _used"))
        count = _used - at;
    if (count == 0)
        return at;
    containers::destroy(_data + at, count);
    containers::relocate_overlapping(_data + at, _data + at + count, _used - at - count);
    _used -= count;
    return at;
}
