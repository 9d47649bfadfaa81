// Call-stack services of the crash manager: capture, format and log the calling thread's stack.
#pragma once

#include "Core/Types.h"

class DebugManager {
public:
    // Stores the return addresses of the caller's frames, leaving out the first `skip`; returns how
    // many were stored (at most max). The rest of the buffer is not touched.
    static u32 capture_call_stack(uintptr_t* out, u32 max, u32 skip);

    // Writes at most max frames of the caller's stack to the log as raw text.
    static void log_call_stack(u32 max, u32 skip);

    // Writes the caller's stack as text into the buffer, cut to fit and always terminated.
    static void format_call_stack(char* buffer, u32 size, u32 skip);

    // The function, source file and line of a code address, each cut to its buffer and terminated. What is
    // not known is empty (line 0); false when nothing is known of the address (0 included).
    static bool resolve_address(uintptr_t address, char* function, u32 function_size, char* file, u32 file_size,
                                u32* line);
};
