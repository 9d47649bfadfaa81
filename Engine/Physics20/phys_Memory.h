// PhysMem: the allocator every block of the physics library comes from (a HeapAllocator named
// "PhysMem", registered with the MemoryManager). Its blocks come from a space of the engine heap of its
// own, which grows by regions taken from the global space and keeps them: the library's blocks lie
// together whatever else the program allocates between them.
//
// The library's allocation hooks (plain and aligned) are routed to it once, by a static initialiser of
// this module and again by every entry point that may make the library's first allocation; they are
// never changed afterwards, so no block is freed by another allocator than the one that made it. The
// allocator is never destroyed: the library may free blocks during the process's exit, after every
// static object of ours is gone.
#pragma once

#include <cstddef>

class HeapAllocator;

class PhysMemory {
public:
    // The "PhysMem" allocator, created (and registered) on first use.
    static HeapAllocator* allocator();
    // Routes the library's allocation hooks to "PhysMem"; calls after the first change nothing.
    static void install();
    static bool is_installed();
    // On: the blocks of the kinds named by keep_blocks_of that the library or the engine frees are kept and handed
    // out again for the next request of a kind of their usable size (counted as given back meanwhile); off gives
    // every kept block back. The world keeps them while it is up.
    static void keep_released_blocks(bool on);
    // Names a request size whose blocks are kept while keeping is on (the world names its kinds when it starts);
    // at most 16 sizes, a further one is logged and its blocks are freed as any other.
    static void keep_blocks_of(size_t size);
    // A block of "PhysMem" (16-byte aligned) as the library's hooks give one: a kept block of its size when there
    // is one. release gives a block back through the same hooks (kept when its kind's list has room).
    static void* allocate(size_t size);
    static void release(void* block);
};
