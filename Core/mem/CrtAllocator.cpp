#include "Core/mem/CrtAllocator.h"

#include "Core/mem/MemoryManager.h"

#include <cstdlib>
#include <malloc.h>

namespace {

u32 runtime_size(void* block) {
    if (!block)
        return 0;
    const size_t size = malloc_usable_size(block);
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(size);
}

} // namespace

CrtAllocator::CrtAllocator(const char* name) : Allocator(name) {}

u32 CrtAllocator::block_size(const void* block) const {
    return runtime_size(const_cast<void*>(block));
}

void* CrtAllocator::do_alloc(u32 size, u32* out_size) {
    void* block = std::malloc(size);
    if (out_size)
        *out_size = runtime_size(block);
    return block;
}

void* CrtAllocator::do_alloc_aligned(u32 size, u32 alignment, u32* out_size) {
    // The runtime heap aligns to 16 here; a larger alignment is honoured rather than ignored.
    void* block = nullptr;
    if (alignment <= 16) {
        block = std::malloc(size);
    } else {
        u32 a = 1;
        while (a < alignment && a < 0x80000000u)
            a <<= 1;
        if (posix_memalign(&block, a, size ? size : 1) != 0)
            block = nullptr;
    }
    if (out_size)
        *out_size = runtime_size(block);
    return block;
}

void CrtAllocator::do_shrink(void* block, u32, u32* out_size) {
    // The runtime cannot promise an in-place resize: the block keeps its size, which holds the request.
    if (out_size)
        *out_size = runtime_size(block);
}

void* CrtAllocator::do_expand(void* block, u32 size, u32* out_size) {
    if (!block) {
        if (out_size)
            *out_size = 0;
        return nullptr;
    }
    const u32 usable = runtime_size(block);
    if (out_size)
        *out_size = usable;
    return usable >= size ? block : nullptr;
}

void* CrtAllocator::do_resize(void* block, u32 size, u32* out_size) {
    const u32 usable = runtime_size(block);
    if (!block || usable == 0)
        return block;
    if (size == usable) {
        if (out_size)
            *out_size = size;
        return block;
    }
    MemoryLock lock;
    if (size < usable) {
        do_shrink(block, size, out_size);
        return block;
    }
    return do_expand(block, size, out_size);
}

void* CrtAllocator::do_realloc(void* block, u32 size, u32* out_size) {
    // Size 0 keeps a smallest block, as the engine heap does, instead of the runtime's free.
    void* result = std::realloc(block, size ? size : 1);
    if (result && out_size)
        *out_size = runtime_size(result);
    return result;
}

void CrtAllocator::do_free(void* block) {
    std::free(block);
}
