// The one stack-capture and symbol interface of the crash manager and the allocation tracking: walks
// the calling thread's stack with the unwinder and resolves code addresses, source lines, parameters
// and locals with libdw. Private to the crash manager's files.
#pragma once

#include "Core/diag/DebugManager.h"

namespace debugsym {

struct Frame {
    uintptr_t pc = 0;  // the exact address of a fault, or the last byte of a caller's call
    uintptr_t cfa = 0; // the frame's canonical frame address (its caller's stack pointer); 0 when unknown
    bool exact = false;
};

// Stores the caller's frames, leaving out walk's own frame and skip more; returns how many were stored.
u32 walk(Frame* out, u32 max, u32 skip);
// The frames of a thread interrupted by a signal, from the interrupted address pc on (called inside the
// handler). At least that address is stored.
u32 walk_interrupted(uintptr_t pc, Frame* out, u32 max);

// The symbol session over the process's modules. Opened by the crash manager's initialisation, or by
// the first resolution; every operation below locks it.
bool open();
void close();
const char* library_version();

bool resolve(uintptr_t address, ResolvedAddress& out);

// Calls sink with each printable line ("\t%s\n" or "punting on symbol %s\n") for the parameters and
// locals of the frame that can be read.
using LineSink = void (*)(const char* text, void* user);
void enumerate_locals(const Frame& frame, LineSink sink, void* user);

// Logs frames as raw text, each with its parameters and locals (at most max frames).
void log_frames(const Frame* frames, u32 count);

// Copies size bytes of this process's memory without faulting; false when any of them is unreadable.
bool read_memory(uintptr_t address, void* out, size_t size);

// The name without its parameter list, return type and qualifiers, cut to fit and terminated.
void undecorate(const char* symbol, char* out, u32 size);

} // namespace debugsym
