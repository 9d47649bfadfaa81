// Base of the shared implementations behind network values (addresses, sockets): a reference
// count that starts at 1 and destroys the object when the last holder releases it. The counts are
// atomic, so holders on different threads may share one implementation. Implementations come from
// the engine's default allocator.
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
