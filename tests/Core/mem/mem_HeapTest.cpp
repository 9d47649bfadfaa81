// The engine heap: usable sizes, reallocation rules, aligned blocks, spaces in caller
// buffers, footers, growth of the committed region and the checks that end the process.
#include "Core/base/PlatformConstants.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_CommittedMemory.h"

#include "MemTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/mman.h>

namespace {

using namespace PlatformConstants;

// The numbers this platform works with, next to the documented ones for 4-byte pointers.
static_assert(sizeof(void*) != 8 || (HeapAlignment == 16 && HeapChunkOverhead == 16 && HeapMinChunk == 32 &&
                                     HeapMinUsable == 16 && Example::Usable20 == 32),
              "x86-64 numbers");
static_assert(sizeof(void*) != 4 || (HeapAlignment == 8 && HeapChunkOverhead == 8 && HeapMinChunk == 16 &&
                                     HeapMinUsable == 8 && Example::Usable20 == 24),
              "the documented numbers");

std::string formatted(const char* format, unsigned long long a, unsigned long long b) {
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

TEST(EngineHeap, UsableSizeFollowsTheChunkRule) {
    MemoryLock lock;
    EXPECT_EQ(MemoryManager::heap_usable_size(nullptr), 0u);
    for (u32 n = 0; n <= 3000; ++n) {
        void* block = MemoryManager::heap_alloc(n);
        ASSERT_NE(block, nullptr) << n;
        EXPECT_EQ(MemoryManager::heap_usable_size(block), heap_usable_size(n)) << n;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % HeapAlignment, 0u) << n;
        MemoryManager::heap_free(block);
    }
}

TEST(EngineHeap, WorkedExamplesOfTheUsableSize) {
    MemoryLock lock;
    // The smallest requests get the smallest block; 20 bytes get the next step.
    for (u32 n = 0; n <= Example::LargestMinRequest; ++n) {
        void* block = MemoryManager::heap_alloc(n);
        EXPECT_EQ(MemoryManager::heap_usable_size(block), HeapMinUsable) << n;
        MemoryManager::heap_free(block);
    }
    void* next = MemoryManager::heap_alloc(Example::LargestMinRequest + 1);
    EXPECT_EQ(MemoryManager::heap_usable_size(next), HeapMinUsable + HeapAlignment);
    MemoryManager::heap_free(next);
    void* twenty = MemoryManager::heap_alloc(20);
    EXPECT_EQ(MemoryManager::heap_usable_size(twenty), Example::Usable20);
    MemoryManager::heap_free(twenty);
}

TEST(EngineHeap, RequestsAtTheLimitFail) {
    MemoryLock lock;
    EXPECT_EQ(MemoryManager::heap_alloc(HeapMaxRequest), nullptr);
    EXPECT_EQ(MemoryManager::heap_alloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(MemoryManager::heap_memalign(64, HeapMaxRequest), nullptr);
    void* block = MemoryManager::heap_alloc(100);
    EXPECT_EQ(MemoryManager::heap_realloc(block, HeapMaxRequest), nullptr);
    // The block is untouched by the failed reallocation.
    EXPECT_EQ(MemoryManager::heap_usable_size(block), heap_usable_size(100));
    MemoryManager::heap_free(block);
}

TEST(EngineHeap, ReallocationOfNullAndToZero) {
    MemoryLock lock;
    void* block = MemoryManager::heap_realloc(nullptr, 300);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemoryManager::heap_usable_size(block), heap_usable_size(300));
    void* smallest = MemoryManager::heap_realloc(block, 0);
    EXPECT_EQ(smallest, block);
    EXPECT_EQ(MemoryManager::heap_usable_size(smallest), HeapMinUsable);
    MemoryManager::heap_free(smallest);
    MemoryManager::heap_free(nullptr);
}

TEST(EngineHeap, ShrinkingStaysInPlaceAndFreesTheRemainder) {
    MemoryLock lock;
    char* block = static_cast<char*>(MemoryManager::heap_alloc(1000));
    for (int i = 0; i < 1000; ++i)
        block[i] = char(i);
    const size_t free_before = MemoryManager::heap_stats().fordblks;
    EXPECT_EQ(MemoryManager::heap_realloc(block, 100), block);
    EXPECT_EQ(MemoryManager::heap_usable_size(block), heap_usable_size(100));
    EXPECT_EQ(MemoryManager::heap_stats().fordblks, free_before + heap_chunk_size(1000) - heap_chunk_size(100));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], char(i));
    // A remainder smaller than the smallest chunk stays with the block.
    const u32 usable = MemoryManager::heap_usable_size(block);
    EXPECT_EQ(MemoryManager::heap_realloc(block, usable - (HeapMinChunk - HeapAlignment)), block);
    EXPECT_EQ(MemoryManager::heap_usable_size(block), usable);
    MemoryManager::heap_free(block);
}

TEST(EngineHeap, GrowingStaysInPlaceOnlyIntoTheTop) {
    test::AlignedBuffer buffer(1 << 20);
    MemoryLock lock;
    heap::Space* space = heap::create_space(buffer.data(), buffer.size(), false);
    ASSERT_NE(space, nullptr);
    // The first block borders the top: it grows in place.
    char* a = static_cast<char*>(MemoryManager::space_memalign(space, 8, 100));
    for (int i = 0; i < 100; ++i)
        a[i] = char(i + 1);
    EXPECT_EQ(MemoryManager::space_realloc(space, a, 5000), a);
    EXPECT_EQ(MemoryManager::heap_usable_size(a), heap_usable_size(5000));
    // Behind it now lies another block: it moves, keeping its bytes.
    void* b = MemoryManager::space_memalign(space, 8, 64);
    void* c = MemoryManager::space_memalign(space, 8, 64);
    MemoryManager::space_free(space, b);
    // Even with a free chunk right behind it, growth is not in place unless that chunk is the top.
    char* moved = static_cast<char*>(MemoryManager::space_realloc(space, a, 5000 + 32));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], char(i + 1));
    EXPECT_EQ(MemoryManager::heap_usable_size(moved), heap_usable_size(5000 + 32));
    // The move stayed in the space: freeing everything restores its free bytes.
    MemoryManager::heap_free(moved);
    MemoryManager::heap_free(c);
    const heap::Stats stats = heap::stats(space);
    EXPECT_EQ(stats.ordblks, 1u); // everything coalesced back into the top
    EXPECT_EQ(stats.keepcost, stats.fordblks);
    heap::destroy_space(space);
}

TEST(EngineHeap, ReallocationCopiesTheSmallerOfOldUsableAndNewSize) {
    MemoryLock lock;
    char* a = static_cast<char*>(MemoryManager::heap_alloc(40));
    void* fence = MemoryManager::heap_alloc(40); // keeps a from bordering the top
    const u32 usable = MemoryManager::heap_usable_size(a);
    for (u32 i = 0; i < usable; ++i)
        a[i] = char(0x40 + i);
    char* b = static_cast<char*>(MemoryManager::heap_realloc(a, 4000));
    ASSERT_NE(b, nullptr);
    for (u32 i = 0; i < usable; ++i)
        ASSERT_EQ(b[i], char(0x40 + i)) << i;
    MemoryManager::heap_free(b);
    MemoryManager::heap_free(fence);
}

TEST(EngineHeap, ReallocationInPlaceNeverMoves) {
    MemoryLock lock;
    void* a = MemoryManager::heap_alloc(100);
    void* fence = MemoryManager::heap_alloc(100);
    EXPECT_EQ(MemoryManager::heap_realloc_in_place(a, 50), a);
    EXPECT_EQ(MemoryManager::heap_usable_size(a), heap_usable_size(50));
    EXPECT_EQ(MemoryManager::heap_realloc_in_place(a, 10000), nullptr);
    EXPECT_EQ(MemoryManager::heap_usable_size(a), heap_usable_size(50));
    MemoryManager::heap_free(a);
    MemoryManager::heap_free(fence);
}

TEST(EngineHeap, AlignedAllocations) {
    MemoryLock lock;
    const u32 alignments[] = {1, 8, 16, 32, 48, 64, 128, 4096, 65536};
    for (u32 alignment : alignments) {
        for (u32 size : {0u, 1u, 24u, 100u, 5000u}) {
            void* block = MemoryManager::heap_memalign(alignment, size);
            ASSERT_NE(block, nullptr);
            u32 expected = alignment < HeapAlignment ? HeapAlignment : alignment;
            while (expected & (expected - 1))
                ++expected;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % expected, 0u) << alignment << " " << size;
            EXPECT_EQ(MemoryManager::heap_usable_size(block), heap_usable_size(size)) << alignment << " " << size;
            MemoryManager::heap_free(block);
        }
    }
    MemoryManager::heap_stats(); // the full consistency check
}

TEST(EngineHeap, StatisticsCountFreeBytes) {
    MemoryLock lock;
    const heap::Stats before = MemoryManager::heap_stats();
    void* block = MemoryManager::heap_alloc(3000);
    const heap::Stats during = MemoryManager::heap_stats();
    EXPECT_EQ(before.fordblks - during.fordblks, heap_chunk_size(3000));
    EXPECT_EQ(during.uordblks - before.uordblks, heap_chunk_size(3000));
    MemoryManager::heap_free(block);
    EXPECT_EQ(MemoryManager::heap_stats().fordblks, before.fordblks);
    EXPECT_EQ(before.smblks + before.hblks + before.hblkhd + before.fsmblks, 0u);
}

// ---- the committed-memory source ----

TEST(CommittedMemory, GrowthReservesAndCommitsWholeGranules) {
    CommittedMemory source;
    EXPECT_EQ(source.grow(0), nullptr);
    testing::internal::CaptureStderr();
    char* region = source.grow(70000);
    const std::string text = testing::internal::GetCapturedStderr();
    ASSERT_NE(region, CommittedMemory::failure());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(region) % 4096, 0u);
    EXPECT_EQ(source.current_break(), region + 70000);
    EXPECT_EQ(source.total(), 131072u);
    // The first region: its size is also the total.
    EXPECT_NE(text.find("MORECORE: committed 131072 (total 131072)\n"), std::string::npos) << text;
    // Everything reserved is committed: both ends are writable.
    region[0] = 1;
    region[131071] = 2;

    testing::internal::CaptureStderr();
    char* second = source.grow(1);
    const std::string more = testing::internal::GetCapturedStderr();
    ASSERT_NE(second, CommittedMemory::failure());
    EXPECT_EQ(source.total(), 196608u);
    EXPECT_EQ(source.current_break(), second + 1);
    EXPECT_NE(more.find("MORECORE: committed 65536 (total 196608)\n"), std::string::npos) << more;
    EXPECT_EQ(source.grow(0), second + 1);
    // Trimming gives nothing back and leaves the break.
    EXPECT_EQ(source.grow(-65536), second + 1);
    EXPECT_EQ(source.total(), 196608u);
    munmap(region, 131072);
    munmap(second, 65536);
}

TEST(CommittedMemory, FailureIsReportedAndGivesTheFailureMarker) {
    CommittedMemory source;
    testing::internal::CaptureStderr();
    char* region = source.grow(intptr_t(1) << 50);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(region, CommittedMemory::failure());
    EXPECT_NE(text.find("MORECORE: failed to reserve 1125899906842624 bytes\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Memory Manager\n"), std::string::npos) << text;
    EXPECT_EQ(source.total(), 0u);
    EXPECT_EQ(source.current_break(), nullptr);
}

TEST(EngineHeap, TheGlobalSpaceGrowsWithItsDebugLine) {
    MemoryLock lock;
    testing::internal::CaptureStderr();
    const u64 before = MemoryManager::heap_committed();
    // More than all the memory the space has: no free chunk can serve it.
    const u32 request = u32(before + (1u << 20));
    void* block = MemoryManager::heap_alloc(request);
    const u64 after = MemoryManager::heap_committed();
    const std::string text = testing::internal::GetCapturedStderr();
    ASSERT_NE(block, nullptr);
    const u64 g = CommittedMemory::Granularity;
    const u64 step = (heap_chunk_size(request) + HeapGrowthReserve + g - 1) / g * g;
    EXPECT_EQ(after, before + step);
    EXPECT_NE(text.find(formatted("MORECORE: committed %llu (total %llu)\n", step, after)), std::string::npos) << text;
    EXPECT_EQ(MemoryManager::heap_usable_size(block), heap_usable_size(request));
    MemoryManager::heap_stats();
    // Freed memory stays committed (the trim attempt releases nothing).
    MemoryManager::heap_free(block);
    EXPECT_EQ(MemoryManager::heap_committed(), after);
    // And it is reused: the same request again needs no growth.
    void* again = MemoryManager::heap_alloc(request);
    EXPECT_EQ(MemoryManager::heap_committed(), after);
    MemoryManager::heap_free(again);
    MemoryManager::heap_stats();
}

// ---- spaces in caller buffers ----

TEST(HeapSpace, TooSmallBuffersHoldNoSpace) {
    test::AlignedBuffer buffer(HeapMinSpaceCapacity + 64);
    MemoryLock lock;
    EXPECT_EQ(heap::create_space(buffer.data(), HeapMinSpaceCapacity, false), nullptr);
    EXPECT_EQ(heap::create_space(buffer.data(), 504, false), nullptr);
    EXPECT_EQ(heap::create_space(nullptr, 1 << 20, false), nullptr);
    heap::Space* space = heap::create_space(buffer.data(), HeapMinSpaceCapacity + HeapAlignment, true);
    ASSERT_NE(space, nullptr);
    // It can serve at least one smallest block.
    void* block = MemoryManager::space_memalign(space, 8, 0);
    EXPECT_NE(block, nullptr);
    MemoryManager::space_free(space, block);
    EXPECT_EQ(heap::destroy_space(space), 0u);
}

TEST(HeapSpace, ABlockFreedThroughTheHeapReturnsToItsSpace) {
    test::AlignedBuffer buffer(64 * 1024);
    MemoryLock lock;
    heap::Space* space = heap::create_space(buffer.data(), buffer.size(), true);
    ASSERT_NE(space, nullptr);
    const size_t empty = heap::stats(space).fordblks;
    const size_t global_before = MemoryManager::heap_stats().fordblks;
    void* block = MemoryManager::space_memalign(space, 8, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(block, static_cast<void*>(buffer.data()));
    EXPECT_LT(block, static_cast<void*>(buffer.data() + buffer.size()));
    EXPECT_EQ(heap::stats(space).fordblks, empty - heap_chunk_size(1000));
    MemoryManager::heap_free(block);
    EXPECT_EQ(heap::stats(space).fordblks, empty);
    EXPECT_EQ(MemoryManager::heap_stats().fordblks, global_before);
    heap::destroy_space(space);
}

TEST(HeapSpace, ASpaceNeverGrowsBeyondItsBuffer) {
    test::AlignedBuffer buffer(32 * 1024);
    MemoryLock lock;
    heap::Space* space = heap::create_space(buffer.data(), buffer.size(), false);
    ASSERT_NE(space, nullptr);
    const u64 committed = MemoryManager::heap_committed();
    void* blocks[64];
    int n = 0;
    while (n < 64 && (blocks[n] = MemoryManager::space_memalign(space, 8, 1000)) != nullptr)
        ++n;
    EXPECT_GT(n, 20);
    EXPECT_LT(n, 64);
    EXPECT_EQ(MemoryManager::space_memalign(space, 8, 1000), nullptr);
    EXPECT_EQ(MemoryManager::heap_committed(), committed);
    // A null block reallocates into the given space.
    MemoryManager::space_free(space, blocks[--n]);
    void* again = MemoryManager::space_realloc(space, nullptr, 1000);
    EXPECT_GE(again, static_cast<void*>(buffer.data()));
    EXPECT_LT(again, static_cast<void*>(buffer.data() + buffer.size()));
    MemoryManager::space_free(space, again);
    while (n > 0)
        MemoryManager::space_free(space, blocks[--n]);
    EXPECT_EQ(heap::stats(space).ordblks, 1u);
    heap::destroy_space(space);
}

TEST(HeapSpace, AlignedBlocksInASpace) {
    test::AlignedBuffer buffer(256 * 1024);
    MemoryLock lock;
    heap::Space* space = heap::create_space(buffer.data(), buffer.size(), false);
    ASSERT_NE(space, nullptr);
    const size_t empty = heap::stats(space).fordblks;
    void* a = MemoryManager::space_memalign(space, 4096, 100);
    void* b = MemoryManager::space_memalign(space, 256, 3000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4096, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 256, 0u);
    EXPECT_EQ(heap::stats(space).fordblks, empty - heap_chunk_size(100) - heap_chunk_size(3000));
    MemoryManager::space_free(space, a);
    MemoryManager::space_free(space, b);
    EXPECT_EQ(heap::stats(space).fordblks, empty);
    heap::destroy_space(space);
}

// untouched_bytes answers only while the space is as it was laid out, and then gives what the full check counts.
TEST(HeapSpace, UntouchedBytesAreTheCheckedFreeBytesOfASpaceAsLaidOut) {
    constexpr u32 U = 64 * 1024;
    test::AlignedBuffer buffer(16 * U);
    char* at = buffer.data();
    MemoryLock lock;
    heap::Space* space = heap::create_space(at + 4 * U, U, false);
    ASSERT_NE(space, nullptr);
    const size_t laid_out = heap::stats(space).fordblks;
    EXPECT_EQ(heap::untouched_bytes(space), laid_out);

    void* a = MemoryManager::space_memalign(space, 8, 100);
    void* b = MemoryManager::space_memalign(space, 8, 3000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(heap::untouched_bytes(space), 0u);
    MemoryManager::space_free(space, a); // a free chunk in the bins, b still in use
    EXPECT_EQ(heap::untouched_bytes(space), 0u);
    MemoryManager::space_free(space, b);
    EXPECT_EQ(heap::untouched_bytes(space), laid_out);
    EXPECT_EQ(heap::stats(space).fordblks, laid_out);

    // A second segment: the space is no longer as laid out, however free.
    ASSERT_TRUE(heap::extend_space(space, at + 10 * U, U));
    EXPECT_EQ(heap::untouched_bytes(space), 0u);
    heap::destroy_space(space);
}

TEST(HeapSpace, RegionsAddedToASpaceMergeWithTheSegmentsTheyBorder) {
    constexpr u32 U = 64 * 1024;
    test::AlignedBuffer buffer(16 * U);
    char* at = buffer.data();
    MemoryLock lock;
    heap::Space* space = heap::create_space(at + 4 * U, U, false);
    ASSERT_NE(space, nullptr);
    auto free_bytes = [&] { return heap::stats(space).fordblks; };
    size_t free_now = free_bytes();

    // Directly after the segment that holds the top: the top grows.
    ASSERT_TRUE(heap::extend_space(space, at + 5 * U, U));
    EXPECT_EQ(free_bytes(), free_now + U);
    free_now += U;
    void* wide = MemoryManager::space_memalign(space, 8, U + U / 2);
    ASSERT_NE(wide, nullptr);
    MemoryManager::space_free(space, wide);
    EXPECT_EQ(free_bytes(), free_now);
    EXPECT_EQ(heap::stats(space).ordblks, 1u);

    // Far from every segment: a segment of its own, whose memory becomes the top.
    ASSERT_TRUE(heap::extend_space(space, at + 10 * U, U));
    EXPECT_EQ(free_bytes(), free_now + U - HeapSegmentTail);
    free_now += U - HeapSegmentTail;
    EXPECT_EQ(heap::stats(space).ordblks, 2u); // the old top went to the bins

    // Directly after a segment without the top: it grows, merging with its free last chunk.
    ASSERT_TRUE(heap::extend_space(space, at + 6 * U, U));
    EXPECT_EQ(free_bytes(), free_now + U);
    free_now += U;
    EXPECT_EQ(heap::stats(space).ordblks, 2u);

    // Directly before the segment that starts with the top: the top grows downwards.
    ASSERT_TRUE(heap::extend_space(space, at + 9 * U, U));
    EXPECT_EQ(free_bytes(), free_now + U);
    free_now += U;
    EXPECT_EQ(heap::stats(space).ordblks, 2u);

    // Directly before a segment that starts with a block in use (the space's control block).
    ASSERT_TRUE(heap::extend_space(space, at + 3 * U, U));
    EXPECT_EQ(free_bytes(), free_now + U);
    free_now += U;
    EXPECT_EQ(heap::stats(space).ordblks, 3u);

    // Directly before a segment that starts with a free chunk: the region merges with it.
    ASSERT_TRUE(heap::extend_space(space, at + 13 * U, U)); // retires the top of [9U, 11U)
    free_now += U - HeapSegmentTail;
    EXPECT_EQ(heap::stats(space).ordblks, 4u);
    ASSERT_TRUE(heap::extend_space(space, at + 8 * U, U));
    EXPECT_EQ(free_bytes(), free_now + U);
    free_now += U;
    EXPECT_EQ(heap::stats(space).ordblks, 4u);

    // Refused: overlapping, too small, or the global space.
    EXPECT_FALSE(heap::extend_space(space, at + 4 * U + 4096, U));
    EXPECT_FALSE(heap::extend_space(space, at + 12 * U, HeapSegmentTail));
    EXPECT_FALSE(heap::extend_space(heap::global_space(), at + 15 * U, U));
    EXPECT_EQ(free_bytes(), free_now);

    // The merged memory serves blocks across the old region borders.
    std::vector<void*> blocks;
    for (int i = 0; i < 400; ++i) {
        void* block = MemoryManager::space_memalign(space, 8, u32(100 + (i * 997) % 9000));
        if (!block)
            break;
        std::memset(block, i, 100);
        blocks.push_back(block);
    }
    EXPECT_GT(blocks.size(), 100u);
    heap::stats(space);
    for (size_t i = 0; i < blocks.size(); i += 2)
        MemoryManager::space_free(space, blocks[i]);
    heap::stats(space);
    for (size_t i = 1; i < blocks.size(); i += 2)
        MemoryManager::space_free(space, blocks[i]);
    EXPECT_EQ(free_bytes(), free_now);
    heap::destroy_space(space);
    // Everything is the caller's again.
    std::memset(at, 0, 16 * U);
}

// ---- checks that end the process ----

void free_locked(void* block) {
    MemoryLock lock;
    MemoryManager::heap_free(block);
}

TEST(EngineHeapDeathTest, ACorruptedFooterIsCaught) {
    EXPECT_DEATH(
        {
            void* block = MemoryManager::heap_alloc(40);
            // The footer is the word right after the usable bytes.
            char* footer = static_cast<char*>(block) + MemoryManager::heap_usable_size(block);
            test::poke_word(footer, test::peek_word(footer) ^ 0x5A5A5A50u);
            free_locked(block);
        },
        "engine heap: corrupted footer");
}

TEST(EngineHeapDeathTest, AnOverrunIntoTheFooterIsCaughtOnReallocation) {
    EXPECT_DEATH(
        {
            void* block = MemoryManager::heap_alloc(100);
            char* footer = static_cast<char*>(block) + MemoryManager::heap_usable_size(block);
            test::poke_word(footer, 0);
            MemoryLock lock;
            MemoryManager::heap_realloc(block, 200);
        },
        "engine heap: corrupted footer");
}

TEST(EngineHeapDeathTest, ADoubleFreeIsCaught) {
    EXPECT_DEATH(
        {
            void* block = MemoryManager::heap_alloc(100);
            void* fence = MemoryManager::heap_alloc(100);
            free_locked(block);
            free_locked(block);
            free_locked(fence);
        },
        "engine heap: block not in use");
}

TEST(EngineHeapDeathTest, AForeignBlockIsCaught) {
    // A block that looks in use but whose footer names no space.
    EXPECT_DEATH(
        {
            alignas(16) static char fake[256] = {};
            test::poke_word(fake + 8, 64 | 3);
            test::poke_word(fake + 64, 0x12345670);
            test::poke_word(fake + 72, 32 | 1);
            free_locked(fake + 16);
        },
        "engine heap: corrupted footer");
#if !defined(__SANITIZE_ADDRESS__)
    // A block of the C runtime heap (the sanitizer's own heap has other headers).
    EXPECT_DEATH(
        {
            void* block = std::malloc(100);
            free_locked(block);
        },
        "engine heap: ");
#endif
}

TEST(EngineHeapDeathTest, ABlockOfADestroyedSpaceIsCaught) {
    EXPECT_DEATH(
        {
            test::AlignedBuffer buffer(64 * 1024);
            MemoryLock lock;
            heap::Space* space = heap::create_space(buffer.data(), buffer.size(), false);
            void* block = MemoryManager::space_memalign(space, 8, 100);
            heap::destroy_space(space);
            MemoryManager::heap_free(block);
        },
        "engine heap: corrupted footer: the block names no live space");
}

TEST(EngineHeapDeathTest, ASpaceArgumentFailingItsMagicCheckIsCaught) {
    EXPECT_DEATH(
        {
            alignas(16) static char fake[4096] = {};
            MemoryLock lock;
            MemoryManager::space_memalign(reinterpret_cast<heap::Space*>(fake + 16), 8, 100);
        },
        "engine heap: a space argument fails its magic check");
}

} // namespace
