// Allocations over the C runtime's heap, for the cases that check that a steady frame allocates nothing (the engine's
// allocators are counted by test::allocation_calls). The runtime's allocation calls are counted on the thread that
// switched the count on, while it is on; a sanitized tree has the sanitizer's own allocator in place of the runtime's,
// and counts none.
#pragma once

#include "Core/base/Types.h"

namespace crt_count {

// Whether this tree can count the C runtime's calls.
bool available();
// Starts counting on the calling thread from zero.
void start();
// Stops counting; the calls counted since start (malloc, calloc, realloc, aligned forms), but for those the audio
// library makes from its own code.
u64 stop();

} // namespace crt_count
