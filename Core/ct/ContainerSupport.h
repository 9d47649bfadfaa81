// Helpers shared by the container templates: element copying that branches on trivially copyable
// types, checked byte sizes, and the stand-in element handed out after a failed index check.
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Types.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace containers {

// True when T may be copied and moved as bytes (memcpy, memmove, realloc).
template <class T> inline constexpr bool is_plain = std::is_trivially_copyable_v<T>;

// count elements of elem_size bytes as a u32 byte count; false when that does not fit in 32 bits.
inline bool byte_size(u64 count, u64 elem_size, u32& out) {
    const u64 bytes = count * elem_size;
    if (count != 0 && (bytes / count != elem_size || bytes > 0xFFFFFFFFull))
        return false;
    out = u32(bytes);
    return true;
}

// A default element returned by an index operator whose check failed. It is reset on every call, so
// what a caller wrote into it earlier never comes back; each thread has its own.
template <class T> T& dummy() {
    thread_local T value{};
    if constexpr (std::is_move_assignable_v<T>) {
        value = T{};
    } else {
        value.~T();
        new (&value) T();
    }
    return value;
}

// Default-constructs count elements in raw storage (nothing for types with a trivial constructor).
template <class T> void construct_default(T* dst, u32 count) {
    if constexpr (!std::is_trivially_default_constructible_v<T>)
        for (u32 i = 0; i < count; ++i)
            new (dst + i) T();
    else
        (void)dst, (void)count;
}

// Copy-constructs count elements into raw, non-overlapping storage.
template <class T> void construct_copy(T* dst, const T* src, u32 count) {
    if constexpr (is_plain<T>) {
        if (count)
            std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), size_t(count) * sizeof(T));
    } else {
        for (u32 i = 0; i < count; ++i)
            new (dst + i) T(src[i]);
    }
}

// Moves count elements into raw, non-overlapping storage and ends the sources' lifetime.
template <class T> void relocate(T* dst, T* src, u32 count) {
    if constexpr (is_plain<T>) {
        if (count)
            std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), size_t(count) * sizeof(T));
    } else {
        for (u32 i = 0; i < count; ++i) {
            new (dst + i) T(std::move(src[i]));
            src[i].~T();
        }
    }
}

// Relocates count elements from src to dst where the ranges may overlap.
template <class T> void relocate_overlapping(T* dst, T* src, u32 count) {
    if constexpr (is_plain<T>) {
        if (count)
            std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), size_t(count) * sizeof(T));
    } else if (dst < src) {
        for (u32 i = 0; i < count; ++i) {
            new (dst + i) T(std::move(src[i]));
            src[i].~T();
        }
    } else if (dst > src) {
        for (u32 i = count; i-- > 0;) {
            new (dst + i) T(std::move(src[i]));
            src[i].~T();
        }
    }
}

template <class T> void destroy(T* first, u32 count) {
    if constexpr (!std::is_trivially_destructible_v<T>)
        for (u32 i = 0; i < count; ++i)
            first[i].~T();
    else
        (void)first, (void)count;
}

// True when the element range [p, p + count) overlaps the storage [begin, begin + total).
template <class T> bool overlaps(const T* p, u32 count, const T* begin, u32 total) {
    if (!p || !begin || count == 0)
        return false;
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(begin);
    return a < b + uintptr_t(total) * sizeof(T) && b < a + uintptr_t(count) * sizeof(T);
}

} // namespace containers

namespace containers {

// Iterates the entries of a hash table whose key is not 0, in slot order.
template <class Entry> class OccupiedIterator {
public:
    OccupiedIterator(Entry* at, Entry* end) : _at(at), _end(end) { skip(); }
    Entry& operator*() const { return *_at; }
    Entry* operator->() const { return _at; }
    OccupiedIterator& operator++() {
        ++_at;
        skip();
        return *this;
    }
    bool operator==(const OccupiedIterator& other) const { return _at == other._at; }
    bool operator!=(const OccupiedIterator& other) const { return _at != other._at; }

private:
    void skip() {
        while (_at != _end && _at->key == 0)
            ++_at;
    }
    Entry* _at;
    Entry* _end;
};

// Logs that a container could not obtain bytes bytes from its allocator (channel: the container's
// class name).
void report_alloc_failure(const char* channel, u64 bytes);

// Logs that a fixed-size table of capacity slots has no slot left for a new key.
void report_full(const char* channel, u32 capacity);

} // namespace containers
