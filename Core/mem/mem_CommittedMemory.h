// The engine heap's source of core memory (MORECORE): every growth step reserves a
// region of address space and commits all of it, in multiples of 64 KiB. Nothing is ever given
// back. On Linux a reservation is mmap(PROT_NONE) and the commit is mprotect to read-write.
//
// Callers serialise through the memory lock; the object has no lock of its own.
#pragma once

#include "Core/base/Types.h"

class CommittedMemory {
public:
    // The allocation granularity: every region is a multiple of it.
    static constexpr u32 Granularity = 65536;

    // What grow returns when a region cannot be had (the heap's failure marker).
    static char* failure() { return reinterpret_cast<char*>(~uintptr_t(0)); }

    constexpr CommittedMemory() = default;

    // n > 0: reserves and commits r = n rounded up to the granularity, sets the break to the
    //        region's start plus n, adds r to the total and writes
    //        "MORECORE: committed %i (total %i)\n" to the debugger output; returns the region's start.
    //        A failed reservation or commit is reported (debugger output, then the message-box text
    //        titled "Memory Manager" on standard error, then a debugger break when one is attached)
    //        and gives failure(). A build that defines TARVOS_HEAP_LIMIT_MB (the fuzz targets) ends the
    //        process with a message on standard error when the total would pass that many MiB.
    // n = 0: the break.
    // n < 0: releases nothing and leaves the break as it is; returns the break.
    char* grow(intptr_t n);

    char* current_break() const { return _break; }
    // Bytes committed so far.
    u64 total() const { return _total; }

    // The source of the global space.
    static CommittedMemory& global();

private:
    char* _break = nullptr;
    u64 _total = 0;
};
