// Base of the shared implementations behind network values (addresses, sockets): a reference
// count that starts at 1 and destroys the object when the last holder releases it. The counts are
// atomic, so holders on different threads may share one implementation. Implementations come from
// the engine's default allocator.
//
// RefCountedHandle is the holder the values are built on: it keeps one reference of its
// implementation, or none.
#pragma once

#include "Core/base/Types.h"
#include "Core/mem/MemoryManager.h"

#include <atomic>
#include <cstddef>

class RefCountedImpl {
public:
    RefCountedImpl() = default;
    virtual ~RefCountedImpl() = default;

    RefCountedImpl(const RefCountedImpl&) = delete;
    RefCountedImpl& operator=(const RefCountedImpl&) = delete;

    void add_ref() { _count.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the object when this was the last reference.
    void release() {
        if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    i32 reference_count() const { return _count.load(std::memory_order_relaxed); }

    // Null when no memory could be had; the new-expression then yields null.
    static void* operator new(size_t size) noexcept { return MemoryManager::default_allocator()->alloc(u32(size)); }
    static void operator delete(void* block) { MemoryManager::default_allocator()->free(block); }

private:
    std::atomic<i32> _count{1};
};

// One reference of a shared implementation (Impl derives from RefCountedImpl), or none. A copy
// shares the implementation and adds a reference; a move hands the reference over and leaves the
// source empty; assignment and destruction release the reference held, so the last holder to go
// destroys the implementation. Assigning a handle to itself, or to another holder of the same
// implementation, changes nothing.
template <class Impl> class RefCountedHandle {
public:
    RefCountedHandle() = default;
    // Takes over one reference of impl (null makes an empty handle).
    explicit RefCountedHandle(Impl* impl) : _impl(impl) {}
    RefCountedHandle(const RefCountedHandle& other) : _impl(other._impl) {
        if (_impl)
            _impl->add_ref();
    }
    RefCountedHandle(RefCountedHandle&& other) noexcept : _impl(other._impl) { other._impl = nullptr; }
    RefCountedHandle& operator=(const RefCountedHandle& other) {
        if (_impl != other._impl) {
            if (other._impl)
                other._impl->add_ref();
            hold(other._impl);
        }
        return *this;
    }
    RefCountedHandle& operator=(RefCountedHandle&& other) noexcept {
        if (this != &other) {
            Impl* taken = other._impl;
            other._impl = nullptr;
            hold(taken);
        }
        return *this;
    }
    ~RefCountedHandle() { hold(nullptr); }

    // Releases the reference held and takes over one reference of impl (null empties the handle).
    void reset(Impl* impl = nullptr) { hold(impl); }

    Impl* get() const { return _impl; }
    Impl* operator->() const { return _impl; }
    explicit operator bool() const { return _impl != nullptr; }

private:
    // The new implementation is in place before the old one is released, whose destruction may
    // reach back into this handle's owner.
    void hold(Impl* impl) {
        Impl* previous = _impl;
        _impl = impl;
        if (previous)
            previous->release();
    }

    Impl* _impl = nullptr;
};
