// The engine heap: a boundary-tag heap with one global space, which grows from the
// committed-memory source, and any number of spaces laid out in buffers that their creators supply.
//
// Contract:
//  - Blocks are aligned to PlatformConstants::HeapAlignment; a request of n bytes takes a chunk of
//    PlatformConstants::heap_chunk_size(n) and its usable size is that chunk minus the overhead.
//  - Every block in use ends in a footer naming its owning space, so freeing, reallocating and the
//    usable-size query need only the block. A footer that names no live space, a block that is not
//    in use, a corrupted header or free list, or a failed consistency check ends the process through
//    abort, after one line on standard error.
//  - Shrinking always stays in place (a remainder of at least the smallest chunk is freed); growing
//    stays in place only when the block borders its space's top chunk and the top is large enough.
//    Reallocating to 0 keeps a block of the smallest size.
//  - A space in a caller buffer never grows beyond its buffer and releases nothing when destroyed.
//  - Requests of PlatformConstants::HeapMaxRequest bytes or more fail with null.
//  - No locks: every caller holds the memory lock of the MemoryManager.
//
// The allocators reach the global space and the spaces through MemoryManager; this header is the
// heap's own interface.
#pragma once

#include "Core/base/Types.h"

namespace heap {

// A space of the heap: the global one or one laid out in a caller buffer.
struct Space;

// The heap's statistics record (the fields a statistics query fills). The engine reads fordblks: the bytes of all
// free chunks including the top. No memory is mapped separately, so smblks, hblks, hblkhd and
// fsmblks stay 0.
struct Stats {
    size_t arena;    // bytes of all chunks
    size_t ordblks;  // free chunks, the top included
    size_t smblks;   // 0
    size_t hblks;    // 0
    size_t hblkhd;   // 0
    size_t usmblks;  // the largest footprint the space has had
    size_t fsmblks;  // 0
    size_t uordblks; // footprint - fordblks
    size_t fordblks; // free bytes, the top included
    size_t keepcost; // the top chunk's size
};

// The global space.
Space* global_space();

// Allocation in a space (null: the global space); null when the space cannot serve it.
void* alloc(Space* space, size_t bytes);
// Aligned allocation; alignments up to HeapAlignment are plain allocations, others are raised to a
// power of two.
void* memalign(Space* space, size_t alignment, size_t bytes);
// Returns the block to the space its footer names (null: nothing).
void free(void* block);
// Null block: allocation in space (null: the global space). Otherwise reallocation in the block's
// owning space: in place when possible, else allocate, copy the smaller of the old usable size and
// bytes, and free. Null when no block can be had; the old block is then unchanged.
void* realloc(Space* space, void* block, size_t bytes);
// Reallocation that never moves: the block when it now holds bytes (shrunk or grown into the top),
// else null with the block unchanged.
void* realloc_in_place(void* block, size_t bytes);
// 0 for null or when the in-use bit of the header word in front of the block is clear; otherwise
// the chunk size minus the overhead. Reads only that word, so it also answers for the region
// allocator's carve headers.
size_t usable_size(const void* block);

// Lays a space out in the buffer: null when capacity is PlatformConstants::HeapMinSpaceCapacity or
// less, or the buffer reaches the end of the address space. The locked flag is only recorded.
Space* create_space(void* base, size_t capacity, bool locked);
// Adds the caller region [base, base + size) to a space in a caller buffer, as growth adds regions
// to the global space: a region that borders one of the space's segments extends it, any other
// becomes a segment of its own. False (and nothing changed) for the global space, a region too
// small to hold a segment, or one that overlaps the space's memory.
bool extend_space(Space* space, void* base, size_t size);
// Ends the space; its buffer and the regions added to it belong to the caller again. Returns 0.
size_t destroy_space(Space* space);
// Checks the whole space, then counts it. A space without memory yet gives all zeros.
Stats stats(Space* space);
// The free bytes of a space that is still as create_space laid it out (one segment, all of it behind the
// control chunk in the top chunk: nothing allocated, or everything freed again), read without checking the
// space; 0 for any other space.
size_t untouched_bytes(Space* space);

} // namespace heap
