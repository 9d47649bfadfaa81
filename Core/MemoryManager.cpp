// Interim memory manager: the named allocators serve the C runtime heap until the engine heap
// takes their place. The interface is final.
#include "Core/MemoryManager.h"

#include <cstdlib>
#include <malloc.h>
#include <new>
#include <pthread.h>

namespace {

class RuntimeAllocator : public Allocator {
public:
    using Allocator::Allocator;
    void reset() override {}
    u32 block_size(const void* block) const override {
        return block ? u32(malloc_usable_size(const_cast<void*>(block))) : 0;
    }

protected:
    void* do_alloc(u32 size, u32* out_size) override {
        void* block = std::malloc(size ? size : 1);
        if (out_size)
            *out_size = block_size(block);
        return block;
    }
    void* do_alloc_aligned(u32 size, u32 alignment, u32* out_size) override {
        void* block = nullptr;
        if (posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size ? size : 1) != 0)
            block = nullptr;
        if (out_size)
            *out_size = block_size(block);
        return block;
    }
    void do_shrink(void* block, u32, u32* out_size) override {
        if (out_size)
            *out_size = block_size(block);
    }
    void* do_expand(void* block, u32 size, u32* out_size) override {
        const u32 usable = block_size(block);
        if (out_size)
            *out_size = usable;
        return block && usable >= size ? block : nullptr;
    }
    void* do_resize(void* block, u32 size, u32* out_size) override {
        if (!block)
            return block;
        const u32 usable = block_size(block);
        if (size <= usable) {
            do_shrink(block, size, out_size);
            return block;
        }
        return do_expand(block, size, out_size);
    }
    void* do_realloc(void* block, u32 size, u32* out_size) override {
        void* result = std::realloc(block, size ? size : 1);
        if (result && out_size)
            *out_size = block_size(result);
        return result;
    }
    void do_free(void* block) override { std::free(block); }
};

alignas(RuntimeAllocator) unsigned char s_storage[6][sizeof(RuntimeAllocator)];
Allocator* s_named[6];
Allocator* s_registry[MemoryManager::MaxAllocators];
u32 s_registry_count = 0;
bool s_initialized = false;
pthread_mutex_t s_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

enum { allocStd, allocTmp, allocStr, allocHStr, allocRgn, allocTest };

} // namespace

void MemoryManager::initialize() {
    if (s_initialized)
        return;
    static const char* const names[6] = {"StdMem", "TmpMem", "StrMem", "HStrMem", "RgnMem", "TestMem"};
    for (int i = 0; i < 6; ++i) {
        s_named[i] = new (s_storage[i]) RuntimeAllocator(names[i]);
        register_allocator(s_named[i]);
    }
    s_initialized = true;
}

Allocator* MemoryManager::std_allocator() {
    initialize();
    return s_named[allocStd];
}
Allocator* MemoryManager::tmp_allocator() {
    initialize();
    return s_named[allocTmp];
}
Allocator* MemoryManager::string_allocator() {
    initialize();
    return s_named[allocStr];
}
Allocator* MemoryManager::hstr_allocator() {
    initialize();
    return s_named[allocHStr];
}
Allocator* MemoryManager::rgn_allocator() {
    initialize();
    return s_named[allocRgn];
}

void* MemoryManager::alloc(u32 size) { return tmp_allocator()->alloc(size); }

void MemoryManager::free(void* block) { tmp_allocator()->free(block); }

void MemoryManager::register_allocator(Allocator* allocator) {
    if (s_registry_count < MaxAllocators)
        s_registry[s_registry_count++] = allocator;
}

void MemoryManager::unregister_allocator(Allocator* allocator) {
    for (u32 i = 0; i < s_registry_count; ++i) {
        if (s_registry[i] != allocator)
            continue;
        for (u32 j = i + 1; j < s_registry_count; ++j)
            s_registry[j - 1] = s_registry[j];
        --s_registry_count;
        return;
    }
}

u32 MemoryManager::get_stats(u32 max, AllocatorStats* out) {
    const u32 n = s_registry_count < max ? s_registry_count : max;
    for (u32 i = 0; out && i < n; ++i)
        out[i] = s_registry[i]->stats();
    return n;
}

void MemoryManager::lock() { pthread_mutex_lock(&s_lock); }

void MemoryManager::unlock() { pthread_mutex_unlock(&s_lock); }
