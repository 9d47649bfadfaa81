// Free functions over NUL-terminated 8-bit texts.
#pragma once

#include "Core/Types.h"

#include <cstdarg>

namespace StringUtil {

// The engine's 32-bit name hash (lookup2 over the bytes taken as signed values, initial value 0).
// Bit-exact: stored and precomputed constants depend on it. The empty text gives 0xBD49D10D.
u32 hash(const char* text);

// Bounded formatting. Both return -1 and write nothing when buffer is null, size is 0 or format is
// null; otherwise the number of characters written, or size when the text was cut. A cut text is
// always terminated.
//  - format keeps at most size - 2 characters (room for size - 1 including the terminator);
//  - vformat keeps at most size - 1 characters.
int format(char* buffer, u32 size, const char* format, ...) TV_PRINTF_FORMAT(3, 4);
int vformat(char* buffer, u32 size, const char* format, va_list args);

// The system's message for the calling thread's last error (errno), without trailing line breaks,
// or "" when it is 0. Valid until the next call on the same thread.
const char* system_error_text();

} // namespace StringUtil
