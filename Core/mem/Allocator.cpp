#include "Core/mem/Allocator.h"

#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_Tracking.h"

#include <cstdio>

namespace {

// Sums wrap instead of overflowing.
i32 sum(i32 a, i32 b) {
    return i32(u32(a) + u32(b));
}

} // namespace

AllocatorStats::AllocatorStats(const AllocatorStats& a, const AllocatorStats& b)
    : name(a.name), current(sum(a.current, b.current)), peak(sum(a.peak, b.peak)), live(sum(a.live, b.live)),
      alloc(sum(a.alloc, b.alloc)), free(sum(a.free, b.free)), realloc(sum(a.realloc, b.realloc)),
      resize(sum(a.resize, b.resize)), shrink(sum(a.shrink, b.shrink)), expand(sum(a.expand, b.expand)) {}

void AllocatorStats::reset() {
    const char* kept = name;
    *this = AllocatorStats();
    name = kept;
}

Allocator::Allocator(const char* name) {
    std::snprintf(_name, sizeof(_name), "%s", name ? name : "");
    _stats.name = _name;
}

Allocator::~Allocator() {
    MemoryManager::initialize();
    if (_tracking) {
        MemoryLock lock;
        MemoryManager::heap_free(_tracking);
        _tracking = nullptr;
    }
}

void Allocator::dump(u32, char*) {}

void* Allocator::alloc(u32 size, u32* out_size) {
    MemoryLock lock;
    void* block = do_alloc(size, out_size);
    if (memtrack::enabled())
        memtrack::on_alloc(_tracking, block, size);
    return block;
}

void* Allocator::alloc_aligned(u32 size, u32 alignment, u32* out_size) {
    MemoryLock lock;
    void* block = do_alloc_aligned(size, alignment, out_size);
    if (memtrack::enabled())
        memtrack::on_alloc(_tracking, block, size);
    return block;
}

void Allocator::shrink(void* block, u32 size, u32* out_size) {
    MemoryLock lock;
    do_shrink(block, size, out_size);
}

void* Allocator::expand(void* block, u32 size, u32* out_size) {
    MemoryLock lock;
    return do_expand(block, size, out_size);
}

void* Allocator::resize(void* block, u32 size, u32* out_size) {
    MemoryLock lock;
    return do_resize(block, size, out_size);
}

void* Allocator::realloc(void* block, u32 size, u32* out_size) {
    MemoryLock lock;
    u32 out = 0;
    void* result = do_realloc(block, size, &out);
    if (memtrack::enabled())
        memtrack::on_realloc(_tracking, block, result, size);
    if (out_size)
        *out_size = out;
    return result;
}

void Allocator::free(void* block) {
    MemoryLock lock;
    if (memtrack::enabled())
        memtrack::on_free(_tracking, block);
    do_free(block);
}

void* Allocator::operator new(size_t size) noexcept {
    return size <= 0xFFFFFFFFu ? MemoryManager::alloc(u32(size)) : nullptr;
}

void Allocator::operator delete(void* block) {
    MemoryManager::free(block);
}

void* Allocator::resize_in_place(void* block, u32 size, u32* out_size) {
    const u32 usable = block_size(block);
    if (!block || usable == 0)
        return block;
    if (size == usable) {
        if (out_size)
            *out_size = size;
        return block;
    }
    if (size < usable) {
        shrink(block, size, out_size);
        return block;
    }
    return expand(block, size, out_size);
}
