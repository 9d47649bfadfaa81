// The allocator interface: every piece of engine memory comes from an Allocator, an object with a
// name, a fixed set of virtual operations and statistics counters. Callers use the non-virtual
// wrappers only; each runs its operation inside the one process-wide memory lock.
//
// out_size, where present, is an optional pointer that receives the usable size of the resulting
// block in bytes.
#pragma once

#include "Core/base/Types.h"

// The statistics of one allocator.
struct AllocatorStats {
    const char* name = "";
    i32 current = 0; // bytes counted as in use (usable sizes, never requested ones)
    i32 peak = 0;
    i32 live = 0; // blocks handed out and not yet returned
    i32 alloc = 0;
    i32 free = 0;
    i32 realloc = 0;
    i32 resize = 0;
    i32 shrink = 0;
    i32 expand = 0;

    AllocatorStats() = default;
    // A record with a's name and each counter the sum of a's and b's.
    AllocatorStats(const AllocatorStats& a, const AllocatorStats& b);

    // Zeroes the counters and keeps the name.
    void reset();
};

class Allocator {
public:
    static constexpr u32 NameSize = 128;

    explicit Allocator(const char* name);
    // Returns the tracking table to the heap.
    virtual ~Allocator();

    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    // Called directly, without the lock.
    virtual void reset() = 0;
    virtual u32 block_size(const void* block) const = 0;
    // Writes a text description of at most size bytes into the buffer; the base writes nothing.
    virtual void dump(u32 size, char* buffer);

    void* alloc(u32 size, u32* out_size = nullptr);
    void* alloc_aligned(u32 size, u32 alignment, u32* out_size = nullptr);
    // Shrinks the block in place.
    void shrink(void* block, u32 size, u32* out_size = nullptr);
    // The same block when it already holds size bytes, else null; a block never moves.
    void* expand(void* block, u32 size, u32* out_size = nullptr);
    void* resize(void* block, u32 size, u32* out_size = nullptr);
    // The block, moved or not, or null. out_size receives the operation's out value in any case.
    void* realloc(void* block, u32 size, u32* out_size = nullptr);
    void free(void* block);

    const char* name() const { return _name; }
    const AllocatorStats& stats() const { return _stats; }
    AllocatorStats& stats() { return _stats; }
    // The allocation-tracking table (see mem_Tracking.h), null until tracking recorded a block.
    const void* tracking_table() const { return _tracking; }

    // Objects of allocator classes live on the default allocator. A failed allocation gives null and
    // no object.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);
    // Static and in-place construction.
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void*, void*) {}

protected:
    virtual void* do_alloc(u32 size, u32* out_size) = 0;
    virtual void* do_alloc_aligned(u32 size, u32 alignment, u32* out_size) = 0;
    virtual void do_shrink(void* block, u32 size, u32* out_size) = 0;
    virtual void* do_expand(void* block, u32 size, u32* out_size) = 0;
    virtual void* do_resize(void* block, u32 size, u32* out_size) = 0;
    virtual void* do_realloc(void* block, u32 size, u32* out_size) = 0;
    virtual void do_free(void* block) = 0;

    // Counter arithmetic that wraps instead of overflowing.
    static void add_to(i32& counter, i64 delta) { counter = i32(u32(counter) + u32(u64(delta))); }
    void update_peak() {
        if (_stats.current > _stats.peak)
            _stats.peak = _stats.current;
    }
    // The resize rule of the allocators whose blocks never move: a null or unknown block comes back
    // as it is; the current usable size is reported unchanged; a smaller size shrinks in place; a
    // larger one is an expand (the same block, or null when it does not hold the size).
    void* resize_in_place(void* block, u32 size, u32* out_size);

    AllocatorStats _stats;
    void* _tracking = nullptr; // allocation-tracking table, null until tracking records a block
    char _name[NameSize];
};
