// Allocation tracking: while the switch is on, every allocator keeps a table that remembers, for every
// block address it has seen, the requested size, whether the block is live, and the call stacks of its
// allocation and its release. Tables hold 16384 addresses, live as long as their allocator and take their
// memory straight from the engine heap, so they are never tracked themselves. Entries are never removed; a
// full table loses further records silently.
//
// The hooks run inside the global memory lock held by the allocator wrappers that call them.
#pragma once

#include "Core/base/Types.h"

struct AllocationRecord {
    static constexpr u32 StackDepth = 8;
    enum : u32 { flagAllocated = 1, flagReleased = 2 };

    u32 size;  // the size the caller requested
    u32 flags; // flagAllocated when an allocation was seen, flagReleased when its release was seen after it
    uintptr_t alloc_stack[StackDepth];   // innermost first
    uintptr_t release_stack[StackDepth]; // innermost first
};

namespace memtrack {

constexpr u32 TableEntries = 16384;

struct Entry {
    uintptr_t key; // the block address, 0 for an empty entry
    AllocationRecord record;
};

struct Table {
    Entry entries[TableEntries];
    // Every entry lies at most this many entries past its home (address & 16383): entries are never
    // removed, so a look-up needs to probe no farther.
    u32 max_probe;
};

extern bool g_enabled;
inline bool enabled() {
    return g_enabled;
}
void set_enabled(bool on);

// Records an allocation of block (not null) with the requested size, creating the table when needed.
void on_alloc(void*& table, const void* block, u32 size);
// Records a release of block (not null) when the table exists.
void on_free(void* table, const void* block);
// A reallocation: nothing when it stayed in place or failed; otherwise the old block released and the new
// one allocated with the new size.
void on_realloc(void*& table, const void* old_block, const void* new_block, u32 size);

// The record of the address, or null.
const AllocationRecord* find(const void* table, const void* block);

} // namespace memtrack
