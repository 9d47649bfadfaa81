// The region allocator: carves out of blocks from RgnMem, headers the heap can read,
// block switching with the shrink of the old block, and the reset that returns everything.
#include "Core/base/PlatformConstants.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/RegionAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace PlatformConstants;

// Numbers of this platform next to the documented ones (a block of 4104 bytes, usable 104, step 112).
static_assert(sizeof(void*) != 8 ||
              (Example::Region4096Block == 4112 && Example::Region100Usable == 112 && Example::Region100Step == 128));
static_assert(sizeof(void*) != 4 ||
              (Example::Region4096Block == 4104 && Example::Region100Usable == 104 && Example::Region100Step == 112));

TEST(RegionAllocator, TheFirstAllocationTakesAFirstBlock) {
    Allocator* rgn = MemoryManager::rgn_allocator();
    const AllocatorStats before = rgn->stats();
    RegionAllocator region(4096, 0);
    EXPECT_EQ(region.grow_block_size(), 4096u);
    EXPECT_EQ(region.block_count(), 0u);
    u32 out = 0;
    char* first = static_cast<char*>(region.alloc(100, &out));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(out, Example::Region100Usable);
    EXPECT_EQ(region.block_size(first), Example::Region100Usable);
    EXPECT_EQ(MemoryManager::heap_usable_size(first), Example::Region100Usable);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % HeapAlignment, 0u);
    // One block of RgnMem; the result lies one header into it.
    EXPECT_EQ(rgn->stats().alloc, before.alloc + 1);
    const u32 block_usable = heap_usable_size(u32(Example::Region4096Block));
    EXPECT_EQ(rgn->stats().current, before.current + i32(block_usable));
    EXPECT_EQ(MemoryManager::heap_usable_size(first - RegionHeaderSize), block_usable);
    // The next carve starts one step further on.
    char* second = static_cast<char*>(region.alloc(1));
    EXPECT_EQ(second, first + Example::Region100Step);
    EXPECT_EQ(region.block_size(second), RegionGranule);
    // Zero bytes: a carve of just a header.
    void* empty = region.alloc(0, &out);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(region.block_size(empty), 0u);
    // The region's own statistics stay 0 and its name is empty.
    EXPECT_STREQ(region.name(), "");
    EXPECT_EQ(region.stats().alloc + region.stats().current + region.stats().live, 0);
    region.reset();
    EXPECT_EQ(rgn->stats().current, before.current);
    EXPECT_EQ(rgn->stats().live, before.live);
}

TEST(RegionAllocator, ANewBlockStartsWhenTheCarveDoesNotFit) {
    Allocator* rgn = MemoryManager::rgn_allocator();
    const AllocatorStats before = rgn->stats();
    RegionAllocator region(1024, 2048);
    char* a = static_cast<char*>(region.alloc(600));
    ASSERT_NE(a, nullptr);
    const u32 first_request = u32(region_block_request(1024));
    const u32 used = u32(region_carve(600));
    // 600 more do not fit in what is left: a block of the grow size, the first shrunk to its used part.
    char* b = static_cast<char*>(region.alloc(600));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(region.block_count(), 2u);
    EXPECT_EQ(rgn->stats().shrink, before.shrink + 1);
    EXPECT_EQ(MemoryManager::heap_usable_size(a - RegionHeaderSize), heap_usable_size(used));
    EXPECT_EQ(MemoryManager::heap_usable_size(b - RegionHeaderSize), heap_usable_size(u32(region_block_request(2048))));
    EXPECT_LT(heap_usable_size(used), heap_usable_size(first_request));
    // A request above the grow size gets a block of its own size.
    char* c = static_cast<char*>(region.alloc(5000));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(region.block_count(), 3u);
    EXPECT_EQ(MemoryManager::heap_usable_size(c - RegionHeaderSize), heap_usable_size(u32(region_block_request(5000))));
    // Exactly filling a block leaves nothing to give back: no shrink.
    const i32 shrinks = rgn->stats().shrink;
    void* d = region.alloc(1);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(region.block_count(), 4u);
    EXPECT_EQ(rgn->stats().shrink, shrinks);
    region.reset();
    EXPECT_EQ(region.block_count(), 0u);
    EXPECT_EQ(rgn->stats().current, before.current);
    EXPECT_EQ(rgn->stats().live, before.live);
    // Usable again after a reset.
    EXPECT_NE(region.alloc(10), nullptr);
}

TEST(RegionAllocator, ReallocationKeepsOrCopies) {
    RegionAllocator region(4096, 0);
    u32 out = 12345;
    char* a = static_cast<char*>(region.alloc(50, &out));
    const u32 usable = out;
    std::memset(a, 0x5C, usable);
    EXPECT_EQ(region.realloc(a, usable, &out), a);
    EXPECT_EQ(out, 0u); // the wrapper's own out value: untouched by the operation
    EXPECT_EQ(region.realloc(a, 1, &out), a);
    char* b = static_cast<char*>(region.realloc(a, usable + 1, &out));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(out, u32(region_round(usable + 1)));
    for (u32 i = 0; i < usable; ++i)
        ASSERT_EQ(b[i], 0x5C);
    // The old block stays where it was.
    EXPECT_EQ(a[0], 0x5C);
    // From null: an allocation.
    EXPECT_NE(region.realloc(nullptr, 10, &out), nullptr);
    EXPECT_EQ(out, RegionGranule);
}

TEST(RegionAllocator, ShrinkExpandResize) {
    RegionAllocator region(4096, 0);
    u32 out = 0;
    void* a = region.alloc(100, &out);
    const u32 usable = out;
    region.shrink(a, 10, &out);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(region.block_size(a), usable);
    EXPECT_EQ(region.expand(a, usable, &out), a);
    EXPECT_EQ(out, usable);
    EXPECT_EQ(region.expand(a, usable + 1, &out), nullptr);
    EXPECT_EQ(region.expand(nullptr, 1, &out), nullptr);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(region.resize(a, usable, &out), a);
    EXPECT_EQ(out, usable);
    EXPECT_EQ(region.resize(a, 1, &out), a);
    EXPECT_EQ(region.resize(a, usable + 1, &out), nullptr);
    EXPECT_EQ(region.resize(nullptr, 5, &out), nullptr);
    region.free(a); // nothing
    EXPECT_EQ(region.block_size(a), usable);
}

TEST(RegionAllocator, AlignedCarves) {
    RegionAllocator region(8192, 0);
    region.alloc(8);
    u32 out = 0;
    void* a = region.alloc_aligned(100, 256, &out);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 256, 0u);
    EXPECT_GE(out, 100u);
    EXPECT_EQ(region.block_size(a), out);
    void* b = region.alloc_aligned(30, 8, &out);
    EXPECT_EQ(out, u32(region_round(30)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % RegionGranule, 0u);
}

TEST(RegionAllocator, CreateAndDelete) {
    Allocator* tmp = MemoryManager::tmp_allocator();
    const i32 live = tmp->stats().live;
    RegionAllocator* region = RegionAllocator::create(256, 512);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->first_block_size(), 256u);
    EXPECT_EQ(region->grow_block_size(), 512u);
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(region->alloc(u32(i * 3)), nullptr);
    EXPECT_GT(tmp->stats().live, live); // the object and its nodes
    delete region;
    EXPECT_EQ(tmp->stats().live, live);
}

TEST(RegionAllocator, RequestsTooLargeFail) {
    RegionAllocator region(1024, 0);
    EXPECT_EQ(region.alloc(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(region.alloc(HeapMaxRequest), nullptr);
    // Its block would reach the heap's limit, so RgnMem refuses it: the node gets no block and the
    // allocation fails.
    static_assert(region_block_request(0xFFFFFFB0u) >= HeapMaxRequest);
    EXPECT_EQ(region.alloc(0xFFFFFFB0u), nullptr);
    EXPECT_EQ(region.block_count(), 0u);
    // A node without a block has nothing left; the next allocation tries a new block.
    EXPECT_NE(region.alloc(100), nullptr);
    EXPECT_EQ(region.block_count(), 1u);
}

} // namespace
