// The process's allocators: six named allocators created on first use, the registry of allocators
// that appear in statistics (at most 64), and the default allocator (TmpMem) behind the global
// allocation operators and every container that is not given another allocator.
#pragma once

#include "Core/Allocator.h"

class MemoryManager {
public:
    static constexpr u32 MaxAllocators = 64;

    // Creates the named allocators once; every getter, alloc and free call it first.
    static void initialize();

    static Allocator* std_allocator();    // "StdMem": large and long-lived buffers
    static Allocator* tmp_allocator();    // "TmpMem": the default
    static Allocator* string_allocator(); // "StrMem": texts and loaded file data
    static Allocator* hstr_allocator();   // "HStrMem": texts owned by HString
    static Allocator* rgn_allocator();    // "RgnMem": the blocks of region allocators
    static Allocator* default_allocator() { return tmp_allocator(); }

    // TmpMem's allocation and release under the lock; operator new and delete are exactly these.
    static void* alloc(u32 size);
    static void free(void* block);

    // Appends while fewer than 64 are registered; no duplicate check.
    static void register_allocator(Allocator* allocator);
    // Removes the first entry equal to the pointer, keeping the order of the rest.
    static void unregister_allocator(Allocator* allocator);
    // Copies the statistics of the first min(count, max) registered allocators; returns how many.
    static u32 get_stats(u32 max, AllocatorStats* out);

    // The one process-wide recursive memory lock, shared by all allocators.
    static void lock();
    static void unlock();
};
