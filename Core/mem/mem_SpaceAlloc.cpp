#include "Core/mem/mem_SpaceAlloc.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/PlatformConstants.h"
#include "Core/mem/MemoryManager.h"

namespace {

constexpr u32 Chunk = PlatformConstants::HeapChunkOverhead;

} // namespace

SpaceAlloc::SpaceAlloc(const char* name, void* buffer, u32 size, u32 alignment)
    : Allocator(name), _alignment(alignment), _capacity(size), _buffer(buffer) {
    {
        MemoryLock lock;
        _space = heap::create_space(buffer, size, true);
        // A new space is one free top chunk: its free bytes are the top's.
        if (_space)
            _total_free_space = u32(heap::untouched_bytes(_space));
    }
    _stats.current = i32(size - _total_free_space);
    if (!_space)
        Log::error("SpaceAlloc", "%s: a buffer of %u bytes cannot hold a space (more than %u needed)\n", _name, size,
                   PlatformConstants::HeapMinSpaceCapacity);
}

SpaceAlloc::~SpaceAlloc() {
    reset();
}

void SpaceAlloc::reset() {
    check_empty();
    if (_space) {
        MemoryLock lock;
        heap::destroy_space(_space);
        _space = nullptr;
    }
}

void SpaceAlloc::check_empty() {
    if (!_limit || !_space)
        return;
    // Everything merged back into the top: the space is as it was made. Anything else is counted after the
    // heap's full check.
    {
        MemoryLock lock;
        if (heap::untouched_bytes(_space) == _total_free_space && _total_free_space != 0)
            return;
    }
    heap::Stats info;
    {
        MemoryLock lock;
        info = heap::stats(_space);
    }
    if (info.fordblks != _total_free_space) {
        Log::error("SpaceAlloc", "attempt to reset non-empty allocator %s (%i != %u)\n", _name, int(info.fordblks),
                   _total_free_space);
        ASSERT(info.fordblks == _total_free_space);
    }
}

u32 SpaceAlloc::block_size(const void* block) const {
    return MemoryManager::heap_usable_size(block);
}

u32 SpaceAlloc::free_bytes() const {
    if (!_space)
        return 0;
    MemoryLock lock;
    return u32(heap::stats(_space).fordblks);
}

bool SpaceAlloc::refused(u32 size) const {
    return _limit && u64(size) + u64(u32(_stats.current)) + Chunk >= u64(_capacity);
}

void* SpaceAlloc::do_alloc(u32 size, u32* out_size) {
    if (refused(size) || !_space)
        return nullptr;
    void* block = MemoryManager::space_memalign(_space, _alignment, size);
    if (!block)
        return nullptr;
    const u32 usable = block_size(block);
    if (out_size)
        *out_size = usable;
    add_to(_stats.live, 1);
    add_to(_stats.alloc, 1);
    add_to(_stats.current, i64(usable) + Chunk);
    update_peak();
    return block;
}

void* SpaceAlloc::do_alloc_aligned(u32 size, u32 alignment, u32* out_size) {
    if (refused(size) || !_space)
        return nullptr;
    void* block = MemoryManager::space_memalign(_space, alignment > _alignment ? alignment : _alignment, size);
    if (!block)
        return nullptr;
    const u32 usable = block_size(block);
    if (out_size)
        *out_size = usable;
    add_to(_stats.live, 1);
    add_to(_stats.alloc, 1);
    add_to(_stats.current, i64(usable) + Chunk);
    update_peak();
    return block;
}

void SpaceAlloc::do_shrink(void* block, u32 size, u32* out_size) {
    const u32 old_usable = block_size(block);
    if (block)
        MemoryManager::heap_realloc_in_place(block, size);
    const u32 new_usable = block_size(block);
    if (out_size)
        *out_size = new_usable;
    add_to(_stats.current, i64(new_usable) - i64(old_usable));
    update_peak();
    add_to(_stats.shrink, 1);
}

void* SpaceAlloc::do_expand(void* block, u32 size, u32* out_size) {
    add_to(_stats.expand, 1);
    if (!block) {
        if (out_size)
            *out_size = 0;
        return nullptr;
    }
    const u32 usable = block_size(block);
    if (out_size)
        *out_size = usable;
    return usable >= size ? block : nullptr;
}

void* SpaceAlloc::do_resize(void* block, u32 size, u32* out_size) {
    add_to(_stats.resize, 1);
    return resize_in_place(block, size, out_size);
}

void* SpaceAlloc::do_realloc(void* block, u32 size, u32* out_size) {
    const u32 old_usable = block_size(block);
    if (refused(size) || (!block && !_space))
        return nullptr;
    void* result = MemoryManager::space_realloc(_space, block, size);
    if (!result)
        return nullptr;
    const u32 new_usable = block_size(result);
    if (out_size)
        *out_size = new_usable;
    add_to(_stats.current, i64(new_usable) - i64(old_usable) + (block ? 0 : Chunk));
    update_peak();
    // A reallocation of null is an allocation; size 0 keeps a smallest block, still live.
    if (!block)
        add_to(_stats.live, 1);
    add_to(_stats.realloc, 1);
    return result;
}

void SpaceAlloc::do_free(void* block) {
    if (!block)
        return;
    const u32 usable = block_size(block);
    MemoryManager::space_free(_space, block);
    add_to(_stats.current, -(i64(usable) + Chunk));
    add_to(_stats.live, -1);
    add_to(_stats.free, 1);
}
