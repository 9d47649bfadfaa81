// Numbers that depend on the size of a pointer. Record layouts and the memory manager's numbers were
// laid down for 4-byte pointers; the interfaces keep those u32 sizes and this platform uses native
// pointers inside. Every number that differs between the two lives here, so that code and tests take
// it from this header, never as a literal. Where the documented 4-byte value differs, it follows the
// name as "documented: N".
//
// The engine heap keeps its design's rules, which are written in machine words; on x86-64 a word is
// 8 bytes, so blocks are 16-byte aligned (what operator new must return) and its numbers double.
#pragma once

#include "Core/base/Types.h"

#include <cstddef>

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

// ---- the engine heap ----
// One word of a chunk header.
constexpr u32 HeapWordSize = u32(sizeof(size_t)); // documented: 4

// Alignment of every block of the engine heap, and the alignment up to which an aligned request
// is a plain allocation.
constexpr u32 HeapAlignment = 2 * HeapWordSize; // documented: 8

// Bytes a chunk spends beyond its usable size: the size word and the footer naming the owning space.
constexpr u32 HeapChunkOverhead = 2 * HeapWordSize; // documented: 8

// The smallest chunk and its usable size (what a request of 0 bytes gets).
constexpr u32 HeapMinChunk = 4 * HeapWordSize;                  // documented: 16
constexpr u32 HeapMinUsable = HeapMinChunk - HeapChunkOverhead; // documented: 8
// Requests of this many bytes or more fail with null (2^32 - 64, as documented).
constexpr u32 HeapMaxRequest = 0xFFFFFFC0u;

// The chunk a request of n bytes takes: n + overhead rounded up to the alignment, at least the
// smallest chunk. documented: (n + 15) with the low three bits cleared, at least 16.
constexpr u64 heap_chunk_size(u64 n) {
    return n + HeapChunkOverhead <= HeapMinChunk
               ? HeapMinChunk
               : (n + HeapChunkOverhead + HeapAlignment - 1) & ~u64(HeapAlignment - 1);
}
// The usable size of the block a request of n bytes gets.
constexpr u32 heap_usable_size(u32 n) {
    return u32(heap_chunk_size(n) - HeapChunkOverhead);
}

// The layout of this heap's spaces (its own; mem_Heap.cpp checks the numbers against it):
// - the fence at the end of every segment, a fake chunk in use that holds the segment record;
// - the control block of a space laid out in a caller buffer, as a chunk;
// - what a growth step of the global space adds to the request before rounding it up to the
//   granularity: the new segment's fence and the smallest top chunk behind the block;
// - the largest buffer that still holds no space (documented: 504 bytes); one byte more, aligned to the
//   heap's alignment, holds a space with room for a smallest block.
constexpr u32 HeapSegmentTail = 48;
constexpr u32 HeapSpaceControlChunk = 2592;
constexpr u32 HeapGrowthReserve = HeapSegmentTail + HeapMinChunk;
constexpr u32 HeapMinSpaceCapacity = HeapSpaceControlChunk + HeapSegmentTail + HeapMinChunk + 2 * HeapAlignment;

// The region allocator: every carved block is preceded by a header laid out like a
// chunk header (a zero word, then the carve's total size | 3) and sizes are raised to the granule.
constexpr u32 RegionHeaderSize = 2 * HeapWordSize; // documented: 8
constexpr u32 RegionGranule = HeapAlignment;       // documented: 8
// The carve of a request: the size raised to the granule plus the header (documented: d = c + 8).
constexpr u64 region_round(u64 size) {
    return (size + RegionGranule - 1) & ~u64(RegionGranule - 1);
}
constexpr u64 region_carve(u64 size) {
    return region_round(size) + RegionHeaderSize;
}
// The block a region node asks its source for: room for the bytes and one header, granule aligned.
// documented: (b + 15) with the low three bits cleared.
constexpr u64 region_block_request(u64 b) {
    return region_round(b + RegionHeaderSize);
}

// The SpaceAlloc limit test: a request is refused when size + current + this reaches the capacity.
constexpr u32 SpaceLimitSlack = HeapChunkOverhead; // documented: 8

// The documented worked examples, in this platform's numbers.
namespace Example {
// A request of 20 bytes (documented: usable 24, small class 3, wasted 4).
constexpr u32 Usable20 = heap_usable_size(20);
constexpr u32 SmallClass20 = Usable20 / 8;
constexpr u32 Wasted20 = Usable20 - 20;
// The largest request that still gets the smallest block (documented: requests of 0 to 6 bytes get usable
// size 8; by the chunk rule so do 7 and 8).
constexpr u32 LargestMinRequest = HeapMinUsable;
// A region allocator with block size 4096: its first allocation of 100 bytes (documented: a block of
// 4104 bytes, the result at its start plus 8, usable 104, the next allocation 112 bytes on).
constexpr u64 Region4096Block = region_block_request(4096);
constexpr u64 Region100Usable = region_round(100);
constexpr u64 Region100Step = region_carve(100);
} // namespace Example

static_assert(HeapAlignment >= alignof(std::max_align_t), "operator new must get max_align_t alignment");
static_assert(heap_usable_size(0) == HeapMinUsable, "a request of 0 bytes gets the smallest block");

} // namespace PlatformConstants
