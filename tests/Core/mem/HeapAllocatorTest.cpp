// HeapAllocator and CrtAllocator: statistics by usable size, the size classes and their
// dump, expand and resize, and the reallocation counters.
#include "Core/base/PlatformConstants.h"
#include "Core/mem/CrtAllocator.h"
#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace PlatformConstants;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return text;
}

// The allocator's counters and the class table, for comparisons.
struct Counters {
    explicit Counters(const HeapAllocator& a) : stats(a.stats()) {
        for (u32 i = 0; i < HeapAllocator::ClassCount; ++i) {
            counts[i] = a.size_class(i).count;
            wasted[i] = a.size_class(i).wasted;
        }
    }
    bool operator==(const Counters& o) const {
        const AllocatorStats& a = stats;
        const AllocatorStats& b = o.stats;
        for (u32 i = 0; i < HeapAllocator::ClassCount; ++i)
            if (counts[i] != o.counts[i] || wasted[i] != o.wasted[i])
                return false;
        return a.current == b.current && a.peak == b.peak && a.live == b.live && a.alloc == b.alloc &&
               a.free == b.free && a.realloc == b.realloc && a.resize == b.resize && a.shrink == b.shrink &&
               a.expand == b.expand;
    }
    AllocatorStats stats;
    u32 counts[HeapAllocator::ClassCount];
    u32 wasted[HeapAllocator::ClassCount];
};

TEST(HeapAllocator, AnAllocationCountsItsUsableSizeAndClass) {
    HeapAllocator a("Probe");
    u32 out = 0;
    void* block = a.alloc(20, &out);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(out, Example::Usable20);
    EXPECT_EQ(a.block_size(block), Example::Usable20);
    EXPECT_EQ(a.stats().current, i32(Example::Usable20));
    EXPECT_EQ(a.stats().peak, i32(Example::Usable20));
    EXPECT_EQ(a.stats().live, 1);
    EXPECT_EQ(a.stats().alloc, 1);
    EXPECT_EQ(HeapAllocator::class_of(Example::Usable20), int(Example::SmallClass20));
    EXPECT_EQ(a.size_class(Example::SmallClass20).count, 1u);
    EXPECT_EQ(a.size_class(Example::SmallClass20).wasted, Example::Wasted20);
    a.free(block);
    EXPECT_EQ(a.stats().current, 0);
    EXPECT_EQ(a.stats().peak, i32(Example::Usable20));
    EXPECT_EQ(a.stats().live, 0);
    EXPECT_EQ(a.stats().free, 1);
    // Classes only grow.
    EXPECT_EQ(a.size_class(Example::SmallClass20).count, 1u);
    EXPECT_STREQ(a.stats().name, "Probe");
}

TEST(HeapAllocator, SizeClassBoundaries) {
    EXPECT_EQ(HeapAllocator::class_of(0), 0);
    EXPECT_EQ(HeapAllocator::class_of(511), 63);
    EXPECT_EQ(HeapAllocator::class_of(512), 64);
    EXPECT_EQ(HeapAllocator::class_of(1023), 64);
    EXPECT_EQ(HeapAllocator::class_of(1024), 65);
    EXPECT_EQ(HeapAllocator::class_of(65535), 127);
    EXPECT_EQ(HeapAllocator::class_of(65536), -1);
    EXPECT_EQ(HeapAllocator::class_label(0), 8u);
    EXPECT_EQ(HeapAllocator::class_label(63), 512u);
    EXPECT_EQ(HeapAllocator::class_label(64), 1024u);
    EXPECT_EQ(HeapAllocator::class_label(127), 65536u);

    static_assert(heap_usable_size(512) == 512, "a request of 512 bytes has usable size 512");
    HeapAllocator a("Probe");
    void* exact = a.alloc(512);
    EXPECT_EQ(a.block_size(exact), 512u);
    EXPECT_EQ(a.size_class(64).count, 1u);
    EXPECT_EQ(a.size_class(64).wasted, 0u);
    // 65536 and more: in no class.
    void* huge = a.alloc(70000);
    u32 counted = 0;
    for (u32 i = 0; i < HeapAllocator::ClassCount; ++i)
        counted += a.size_class(i).count;
    EXPECT_EQ(counted, 1u);
    EXPECT_EQ(a.stats().current, i32(512 + heap_usable_size(70000)));
    a.free(exact);
    a.free(huge);
}

TEST(HeapAllocator, DumpText) {
    HeapAllocator a("Probe");
    void* blocks[] = {a.alloc(20), a.alloc(512), a.alloc(70000), a.alloc(20)};
    char text[4096];
    a.dump(sizeof(text), text);

    const u32 small_label = 8 * Example::SmallClass20 + 8;
    const u32 wasted = 2 * Example::Wasted20;
    const u32 total = 2 * small_label + 1024;
    std::string expected = "\nProbe\n------------------------------\n";
    expected += format("%-8s %-10s %-10s\n", "block-sz", "alloc.cnt", "wasted");
    expected += "------------------------------\n";
    expected += format("%-8u %-10u %-10u\n", small_label, 2u, wasted);
    expected += format("%-8u %-10u %-10u\n", 1024u, 1u, 0u);
    expected += "------------------------------\n";
    expected += format("wasted total = %2.1f%% (%u bytes)\n", double(100.0f * float(wasted) / float(total)), wasted);
    EXPECT_EQ(std::string(text), expected);
    if (sizeof(void*) == 8) {
        EXPECT_STREQ(text, "\nProbe\n------------------------------\n"
                           "block-sz alloc.cnt  wasted    \n"
                           "------------------------------\n"
                           "40       2          24        \n"
                           "1024     1          0         \n"
                           "------------------------------\n"
                           "wasted total = 2.2% (24 bytes)\n");
    }
    for (void* block : blocks)
        a.free(block);
    // The table stays after the blocks are gone.
    char again[4096];
    a.dump(sizeof(again), again);
    EXPECT_STREQ(again, text);
}

TEST(HeapAllocator, DumpOfAnEmptyTableAndIntoASmallBuffer) {
    HeapAllocator a("Empty");
    char text[4096];
    a.dump(sizeof(text), text);
    EXPECT_STREQ(text, "\nEmpty\n------------------------------\n"
                       "block-sz alloc.cnt  wasted    \n"
                       "------------------------------\n"
                       "------------------------------\n"
                       "wasted total = 0.0% (0 bytes)\n");
    char small[48];
    std::memset(small, 'x', sizeof(small));
    a.dump(40, small);
    EXPECT_LT(std::strlen(small), 40u);
    EXPECT_EQ(small[40], 'x');
    EXPECT_EQ(std::string(small).rfind("\nEmpty\n", 0), 0u);
}

TEST(HeapAllocator, ExpandNeverMoves) {
    HeapAllocator a("Probe");
    void* block = a.alloc(20);
    u32 out = 0;
    EXPECT_EQ(a.expand(block, Example::Usable20, &out), block);
    EXPECT_EQ(out, Example::Usable20);
    out = 0;
    EXPECT_EQ(a.expand(block, Example::Usable20 + 1, &out), nullptr);
    EXPECT_EQ(out, Example::Usable20);
    out = 7;
    EXPECT_EQ(a.expand(nullptr, 10, &out), nullptr);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(a.stats().expand, 3);
    a.free(block);
}

TEST(HeapAllocator, Resize) {
    HeapAllocator a("Probe");
    void* block = a.alloc(1000);
    const u32 usable = a.block_size(block);
    u32 out = 0;
    EXPECT_EQ(a.resize(block, usable, &out), block);
    EXPECT_EQ(out, usable);
    // Smaller: shrinks in place.
    EXPECT_EQ(a.resize(block, 100, &out), block);
    EXPECT_EQ(out, heap_usable_size(100));
    EXPECT_EQ(a.block_size(block), heap_usable_size(100));
    EXPECT_EQ(a.stats().current, i32(heap_usable_size(100)));
    EXPECT_EQ(a.stats().shrink, 1);
    // Larger: the same block or null, never a move.
    void* grown = a.resize(block, 5000, &out);
    EXPECT_TRUE(grown == nullptr || grown == block);
    EXPECT_EQ(a.resize(nullptr, 10, &out), nullptr);
    EXPECT_EQ(a.stats().resize, 4);
    a.free(block);
    EXPECT_EQ(a.stats().current, 0);
}

TEST(HeapAllocator, ShrinkCountsTheNewUsableSize) {
    HeapAllocator a("Probe");
    void* block = a.alloc(2000);
    u32 out = 0;
    a.shrink(block, 200, &out);
    EXPECT_EQ(out, heap_usable_size(200));
    EXPECT_EQ(a.stats().current, i32(heap_usable_size(200)));
    EXPECT_EQ(a.stats().peak, i32(heap_usable_size(2000)));
    // A shrink asked to grow leaves the block where it is.
    a.shrink(block, 100000, &out);
    EXPECT_EQ(a.block_size(block), out);
    a.free(block);
    EXPECT_EQ(a.stats().current, 0);
}

TEST(HeapAllocator, ReallocationKeepsTheLiveCountRight) {
    HeapAllocator a("Probe");
    u32 out = 0;
    // From null: an allocation, counted in its class.
    void* block = a.realloc(nullptr, 20, &out);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(out, Example::Usable20);
    EXPECT_EQ(a.stats().live, 1);
    EXPECT_EQ(a.stats().current, i32(Example::Usable20));
    EXPECT_EQ(a.size_class(Example::SmallClass20).count, 1u);
    EXPECT_EQ(a.size_class(Example::SmallClass20).wasted, Example::Wasted20);
    // Growing.
    block = a.realloc(block, 3000, &out);
    EXPECT_EQ(out, heap_usable_size(3000));
    EXPECT_EQ(a.stats().live, 1);
    EXPECT_EQ(a.stats().current, i32(heap_usable_size(3000)));
    // To 0: a smallest block stays, and stays live.
    block = a.realloc(block, 0, &out);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(out, HeapMinUsable);
    EXPECT_EQ(a.stats().live, 1);
    EXPECT_EQ(a.stats().current, i32(HeapMinUsable));
    a.free(block);
    EXPECT_EQ(a.stats().live, 0);
    EXPECT_EQ(a.stats().current, 0);
    EXPECT_EQ(a.stats().realloc, 3);
    EXPECT_EQ(a.stats().alloc, 0);
    EXPECT_EQ(a.stats().free, 1);
}

TEST(HeapAllocator, FailuresChangeNoCounter) {
    HeapAllocator a("Probe");
    void* block = a.alloc(64);
    const Counters before(a);
    u32 out = 5;
    EXPECT_EQ(a.alloc(HeapMaxRequest, &out), nullptr);
    EXPECT_EQ(a.alloc_aligned(HeapMaxRequest, 64, &out), nullptr);
    a.free(nullptr);
    EXPECT_TRUE(Counters(a) == before);
    // A failed reallocation counts the call and nothing else; the block is kept.
    EXPECT_EQ(a.realloc(block, HeapMaxRequest, &out), nullptr);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(a.stats().realloc, 1);
    EXPECT_EQ(a.stats().current, before.stats.current);
    EXPECT_EQ(a.stats().live, 1);
    EXPECT_EQ(a.block_size(block), heap_usable_size(64));
    a.free(block);
}

TEST(HeapAllocator, AlignedAllocation) {
    HeapAllocator a("Probe");
    u32 out = 0;
    void* block = a.alloc_aligned(100, 256, &out);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 256, 0u);
    EXPECT_EQ(out, a.block_size(block));
    EXPECT_EQ(a.stats().current, i32(out));
    EXPECT_EQ(a.stats().alloc, 1);
    a.free(block);
    EXPECT_EQ(a.stats().current, 0);
    EXPECT_EQ(a.reserved_slot(), 0u);
}

// ---- CrtAllocator ----

TEST(CrtAllocator, ServesTheRuntimeHeapWithoutStatistics) {
    CrtAllocator crt("DbgMem");
    u32 out = 0;
    char* block = static_cast<char*>(crt.alloc(100, &out));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(out, 100u);
    EXPECT_EQ(crt.block_size(block), out);
    EXPECT_EQ(crt.block_size(nullptr), 0u);
    for (int i = 0; i < 100; ++i)
        block[i] = char(i);
    EXPECT_EQ(crt.expand(block, out, &out), block);
    EXPECT_EQ(crt.expand(block, out + 1, &out), nullptr);
    EXPECT_EQ(crt.resize(block, out, &out), block);
    char* moved = static_cast<char*>(crt.realloc(block, 10000, &out));
    ASSERT_NE(moved, nullptr);
    EXPECT_GE(out, 10000u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], char(i));
    // Size 0 keeps a block.
    void* kept = crt.realloc(moved, 0, &out);
    EXPECT_NE(kept, nullptr);
    crt.free(kept);
    void* aligned = crt.alloc_aligned(10, 128, &out);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 128, 0u);
    crt.free(aligned);
    const AllocatorStats& s = crt.stats();
    EXPECT_EQ(s.current + s.peak + s.live + s.alloc + s.free + s.realloc + s.resize + s.shrink + s.expand, 0);
    EXPECT_EQ(crt.reserved_slot(), 0u);
}

} // namespace
