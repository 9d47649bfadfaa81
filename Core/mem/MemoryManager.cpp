#include "Core/mem/MemoryManager.h"

#include "Core/mem/HeapAllocator.h"
#include "Core/mem/mem_CommittedMemory.h"

#include <atomic>
#include <new>
#include <pthread.h>
#include <sched.h>

namespace {

enum { allocStd, allocTmp, allocStr, allocHStr, allocRgn, allocTest, NamedCount };

// The named allocators live in static storage and are never destroyed, so that blocks released
// during the process's exit still find them.
alignas(HeapAllocator) unsigned char s_storage[NamedCount][sizeof(HeapAllocator)];
constinit Allocator* s_named[NamedCount] = {};
constinit Allocator* s_registry[MemoryManager::MaxAllocators] = {};
constinit u32 s_registry_count = 0;
constinit bool s_initialized = false;

// The global lock: 0 not created, -1 being created, 1 ready.
constinit std::atomic<int> s_lock_state{0};
pthread_mutex_t s_lock;

inline void ensure_initialized() {
    if (!s_initialized) [[unlikely]]
        MemoryManager::initialize();
}

inline void ensure_lock() {
    if (s_lock_state.load(std::memory_order_acquire) != 1) [[unlikely]]
        MemoryManager::create_lock();
}

} // namespace

void MemoryManager::create_lock() {
    while (s_lock_state.load(std::memory_order_acquire) != 1) {
        int expected = 0;
        if (s_lock_state.compare_exchange_strong(expected, -1, std::memory_order_acq_rel)) {
            pthread_mutexattr_t attr;
            pthread_mutexattr_init(&attr);
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
            pthread_mutex_init(&s_lock, &attr);
            pthread_mutexattr_destroy(&attr);
            s_lock_state.exchange(1, std::memory_order_acq_rel);
            return;
        }
        sched_yield();
    }
}

void MemoryManager::lock() {
    ensure_lock();
    pthread_mutex_lock(&s_lock);
}

void MemoryManager::unlock() {
    pthread_mutex_unlock(&s_lock);
}

void MemoryManager::initialize() {
    if (s_initialized)
        return;
    create_lock();
    // No host module exports "GetModuleID" on this platform: the allocators are always our own.
    static const char* const names[NamedCount] = {"StdMem", "TmpMem", "StrMem", "HStrMem", "RgnMem", "TestMem"};
    for (int i = 0; i < NamedCount; ++i) {
        s_named[i] = new (s_storage[i]) HeapAllocator(names[i]);
        register_allocator(s_named[i]);
    }
    s_initialized = true;
}

Allocator* MemoryManager::std_allocator() {
    ensure_initialized();
    return s_named[allocStd];
}
Allocator* MemoryManager::tmp_allocator() {
    ensure_initialized();
    return s_named[allocTmp];
}
Allocator* MemoryManager::string_allocator() {
    ensure_initialized();
    return s_named[allocStr];
}
Allocator* MemoryManager::hstr_allocator() {
    ensure_initialized();
    return s_named[allocHStr];
}
Allocator* MemoryManager::rgn_allocator() {
    ensure_initialized();
    return s_named[allocRgn];
}

void* MemoryManager::alloc(u32 size) {
    ensure_initialized();
    return s_named[allocTmp]->alloc(size);
}

void MemoryManager::free(void* block) {
    ensure_initialized();
    s_named[allocTmp]->free(block);
}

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
        s_registry[--s_registry_count] = nullptr;
        return;
    }
}

u32 MemoryManager::get_stats(u32 max, AllocatorStats* out) {
    const u32 n = s_registry_count < max ? s_registry_count : max;
    for (u32 i = 0; out && i < n; ++i)
        out[i] = s_registry[i]->stats();
    return out ? n : 0;
}

u32 MemoryManager::get_allocators(u32 max, Allocator** out) {
    const u32 n = s_registry_count < max ? s_registry_count : max;
    for (u32 i = 0; out && i < n; ++i)
        out[i] = s_registry[i];
    return out ? n : 0;
}

// ---- the engine heap ----

void* MemoryManager::heap_alloc(u32 size) {
    ensure_lock();
    return heap::alloc(nullptr, size);
}

void* MemoryManager::heap_memalign(u32 alignment, u32 size) {
    ensure_lock();
    return heap::memalign(nullptr, alignment, size);
}

void MemoryManager::heap_free(void* block) {
    ensure_lock();
    heap::free(block);
}

void* MemoryManager::heap_realloc(void* block, u32 size) {
    ensure_lock();
    return heap::realloc(nullptr, block, size);
}

void* MemoryManager::heap_realloc_in_place(void* block, u32 size) {
    ensure_lock();
    return heap::realloc_in_place(block, size);
}

u32 MemoryManager::heap_usable_size(const void* block) {
    const size_t usable = heap::usable_size(block);
    return usable > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(usable);
}

heap::Stats MemoryManager::heap_stats() {
    ensure_lock();
    return heap::stats(nullptr);
}

u64 MemoryManager::heap_committed() {
    return CommittedMemory::global().total();
}

void* MemoryManager::space_memalign(heap::Space* space, u32 alignment, u32 size) {
    ensure_lock();
    return space ? heap::memalign(space, alignment, size) : nullptr;
}

void MemoryManager::space_free(heap::Space* space, void* block) {
    ensure_lock();
    (void)space; // the footer names the owner
    heap::free(block);
}

void* MemoryManager::space_realloc(heap::Space* space, void* block, u32 size) {
    ensure_lock();
    if (!block && !space)
        return nullptr;
    return heap::realloc(space, block, size);
}
