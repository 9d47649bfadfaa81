#include "Core/Allocator.h"

#include "Core/MemoryManager.h"

#include <cstdio>

AllocatorStats::AllocatorStats(const AllocatorStats& a, const AllocatorStats& b)
    : name(a.name), current(a.current + b.current), peak(a.peak + b.peak), live(a.live + b.live),
      alloc(a.alloc + b.alloc), free(a.free + b.free), realloc(a.realloc + b.realloc), resize(a.resize + b.resize),
      shrink(a.shrink + b.shrink), expand(a.expand + b.expand) {}

void AllocatorStats::reset() {
    const char* kept = name;
    *this = AllocatorStats();
    name = kept;
}

Allocator::Allocator(const char* name) {
    std::snprintf(_name, sizeof(_name), "%s", name ? name : "");
    _stats.name = _name;
}

Allocator::~Allocator() = default;

void Allocator::dump(u32, char*) {}

namespace {

class MemoryLock {
public:
    MemoryLock() { MemoryManager::lock(); }
    ~MemoryLock() { MemoryManager::unlock(); }
    MemoryLock(const MemoryLock&) = delete;
    MemoryLock& operator=(const MemoryLock&) = delete;
};

} // namespace

void* Allocator::alloc(u32 size, u32* out_size) {
    MemoryLock lock;
    return do_alloc(size, out_size);
}

void* Allocator::alloc_aligned(u32 size, u32 alignment, u32* out_size) {
    MemoryLock lock;
    return do_alloc_aligned(size, alignment, out_size);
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
    if (out_size)
        *out_size = out;
    return result;
}

void Allocator::free(void* block) {
    MemoryLock lock;
    do_free(block);
}

void* Allocator::operator new(size_t size) { return MemoryManager::alloc(u32(size)); }

void Allocator::operator delete(void* block) { MemoryManager::free(block); }
