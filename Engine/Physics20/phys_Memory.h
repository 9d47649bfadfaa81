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

class HeapAllocator;

class PhysMemory {
public:
    // The "PhysMem" allocator, created (and registered) on first use.
    static HeapAllocator* allocator();
    // Routes the library's allocation hooks to "PhysMem"; calls after the first change nothing.
    static void install();
    static bool is_installed();
    // On: the blocks of the broadphase's handles and tree nodes that the library frees are kept and handed out
    // again for its next ones (counted as given back meanwhile); off gives every kept block back. The world keeps
    // them while it is up.
    static void keep_broadphase_blocks(bool on);
};
