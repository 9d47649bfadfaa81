// The process's allocators: six named allocators created on first use, the registry of
// allocators that appear in statistics (at most 64), the default allocator (TmpMem) behind the
// global allocation operators and every container that is not given another allocator, the one
// process-wide recursive memory lock, and the entry points of the engine heap.
#pragma once

#include "Core/mem/Allocator.h"
#include "Core/mem/mem_Heap.h"

class OutStream;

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
    // alloc(0) gives a block of the heap's smallest usable size; free(null) does nothing.
    static void* alloc(u32 size);
    static void free(void* block);

    // Appends while fewer than 64 are registered; no duplicate check.
    static void register_allocator(Allocator* allocator);
    // Removes the first entry equal to the pointer, keeping the order of the rest.
    static void unregister_allocator(Allocator* allocator);
    // Copies the statistics of the first min(count, max) registered allocators; returns how many.
    static u32 get_stats(u32 max, AllocatorStats* out);
    // Copies the first min(count, max) registered allocators, in registry order; returns how many.
    static u32 get_allocators(u32 max, Allocator** out);

    // ---- diagnostics (mem_Diagnostics.cpp) ----
    static constexpr u32 CategoryCount = 255;
    // Allocation tracking (mem_Tracking.h): sets the switch and clears the category names; existing
    // tracking tables are neither cleared nor removed. Off at start.
    static void set_tracking(bool on);
    static bool tracking();
    // The name of a snapshot category (null when unnamed; nothing names one yet).
    static const char* category_name(u32 index);
    // The usage table (name, peak, current, alloc, free, realloc per registered allocator) to the log.
    static void dump_usage();
    // The statistics table to the log; with detail also every registered allocator's dump text.
    static void dump_stats(bool detail);
    // Writes a memory snapshot into the stream, which the caller has opened for writing, stamped with the
    // engine's frame count. Its own memory comes from the C runtime heap. The layout:
    //   u32 frame; a 65536-byte name block: the snapshot's NameTable in its stored form, u32 P = 65532 -
    //   that size, P bytes of 0xAA; 255 u16 category name indices; u32 N; N records of 72 bytes: u32
    //   requested size, u32 allocator name index | 0x80000000 when live, 8 allocation frames of u16
    //   function name index, u16 file name index, u16 line, u16 0.
    // Name 0 is "", name 1 "<unknown>". Names that no longer fit the block are written as "<unknown>".
    // Returns the bytes the stream reports written.
    static u32 dump_allocations(OutStream& out);
    static constexpr u32 SnapshotNameBlock = 65536;
    static constexpr u32 SnapshotRecordSize = 72;
    static constexpr u32 SnapshotHeaderSize = 4 + SnapshotNameBlock + 2 * CategoryCount + 4; // 66054

    // The one process-wide recursive memory lock, shared by all allocators; created on first need
    // and never destroyed.
    static void lock();
    static void unlock();
    // Makes sure the lock exists (every heap entry point does this first).
    static void create_lock();

    // ---- the engine heap ----
    // Entry points of the global space. None takes the lock: the caller holds it.
    static void* heap_alloc(u32 size);
    // Alignments up to PlatformConstants::HeapAlignment are plain allocations.
    static void* heap_memalign(u32 alignment, u32 size);
    // Returns the block to the space its footer names (null: nothing).
    static void heap_free(void* block);
    // Null block: allocation. Shrinking stays in place; growing stays in place only into the top of
    // the block's space, else the block moves within its space; size 0 keeps a smallest block.
    static void* heap_realloc(void* block, u32 size);
    // Never moves: the block when it now holds size bytes, else null (block unchanged).
    static void* heap_realloc_in_place(void* block, u32 size);
    // 0 for null or a block whose in-use bit is clear; otherwise its chunk size minus the overhead.
    // Takes no lock.
    static u32 heap_usable_size(const void* block);
    // The global space's statistics after its consistency check (caller holds the lock).
    static heap::Stats heap_stats();
    // Bytes the committed-memory source has committed for the global space.
    static u64 heap_committed();

    // Entry points of spaces in caller buffers (used by SpaceAlloc). A space that fails its magic
    // check ends the process.
    static void* space_memalign(heap::Space* space, u32 alignment, u32 size);
    static void space_free(heap::Space* space, void* block);
    // Null block: allocation in the space; otherwise as heap_realloc in the block's owning space.
    static void* space_realloc(heap::Space* space, void* block, u32 size);
};

// Holds the memory lock while it lives.
class MemoryLock {
public:
    MemoryLock() { MemoryManager::lock(); }
    ~MemoryLock() { MemoryManager::unlock(); }
    MemoryLock(const MemoryLock&) = delete;
    MemoryLock& operator=(const MemoryLock&) = delete;
};
