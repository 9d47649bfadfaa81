// Numbers that depend on the size of a pointer. Record layouts were laid down for 4-byte pointers;
// the interfaces keep those u32 sizes and this platform uses native pointers inside. Every number
// that differs between the two lives here, so that tests state it through this header.
#pragma once

#include "Core/Types.h"

namespace PlatformConstants {

// Bytes of a pointer in the documented 32-bit layouts, and on this platform.
constexpr u32 LayoutPointerBytes = 4;
constexpr u32 PointerBytes = u32(sizeof(void*));

// ---- TokenList<N, S> ----
// The documented record is S bytes: a u32 count, N pointers of LayoutPointerBytes and the text
// buffer. The text buffer keeps its documented size (what callers rely on); the record grows by the
// wider pointers and the count's padding to pointer alignment.
constexpr u32 round_to_pointer(u32 bytes) {
    return (bytes + PointerBytes - 1) / PointerBytes * PointerBytes;
}
constexpr u32 token_list_text_bytes(u32 n, u32 s) {
    return s - 4 - LayoutPointerBytes * n;
}
constexpr u32 token_list_record_bytes(u32 n, u32 s) {
    return round_to_pointer(round_to_pointer(4) + PointerBytes * n + token_list_text_bytes(n, s));
}

} // namespace PlatformConstants
