// The space allocator: a heap space in a caller buffer with a limit, its statistics
// invariant and the emptiness check at reset.
#include "Core/base/PlatformConstants.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpaceAlloc.h"

#include "MemTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace PlatformConstants;

// current = capacity - the space's free bytes, always.
void expect_invariant(const SpaceAlloc& space) {
    EXPECT_EQ(u32(space.stats().current), space.capacity() - space.free_bytes());
}

TEST(SpaceAlloc, StartsWithTheSpacesOwnBookkeeping) {
    test::AlignedBuffer buffer(1000000);
    SpaceAlloc space("Probe", buffer.data(), buffer.size(), 8);
    ASSERT_NE(space.space(), nullptr);
    EXPECT_STREQ(space.name(), "Probe");
    EXPECT_EQ(space.capacity(), 1000000u);
    EXPECT_EQ(space.buffer(), buffer.data());
    EXPECT_TRUE(space.limit());
    EXPECT_EQ(space.free_bytes(), space.total_free_space());
    EXPECT_EQ(u32(space.stats().current), 1000000u - space.total_free_space());
    EXPECT_GT(space.stats().current, 0);
    EXPECT_EQ(space.stats().alloc + space.stats().live + space.stats().peak, 0);
}

TEST(SpaceAlloc, RefusesAtItsLimitWithoutAskingTheSpace) {
    test::AlignedBuffer buffer(1000000);
    SpaceAlloc space("Probe", buffer.data(), buffer.size(), 8);
    const AllocatorStats before = space.stats();
    const u32 free_before = space.free_bytes();
    // size + current + slack reaches the capacity: refused.
    const u32 at_limit = space.capacity() - u32(before.current) - SpaceLimitSlack;
    EXPECT_EQ(space.alloc(at_limit), nullptr);
    EXPECT_EQ(space.alloc(at_limit + 1000), nullptr);
    EXPECT_EQ(space.alloc_aligned(at_limit, 64), nullptr);
    EXPECT_EQ(space.realloc(nullptr, at_limit), nullptr);
    EXPECT_EQ(space.stats().alloc, 0);
    EXPECT_EQ(space.stats().realloc, 0);
    EXPECT_EQ(space.stats().current, before.current);
    EXPECT_EQ(space.free_bytes(), free_before);
    // Below the limit the space is asked.
    void* block = space.alloc(at_limit / 2);
    ASSERT_NE(block, nullptr);
    expect_invariant(space);
    space.free(block);
    // Nearly everything in one block: the limit then refuses even a shrinking reallocation.
    const u32 most = free_before - 4 * HeapAlignment;
    void* big = space.alloc(most);
    ASSERT_NE(big, nullptr);
    expect_invariant(space);
    const i32 reallocs = space.stats().realloc;
    EXPECT_EQ(space.realloc(big, 100), nullptr);
    EXPECT_EQ(space.stats().realloc, reallocs);
    EXPECT_EQ(space.block_size(big), heap_usable_size(most));
    space.free(big);
    EXPECT_EQ(space.free_bytes(), free_before);
    expect_invariant(space);
}

TEST(SpaceAlloc, EveryOperationKeepsTheInvariant) {
    test::AlignedBuffer buffer(256 * 1024);
    SpaceAlloc space("Probe", buffer.data(), buffer.size(), 8);
    u32 out = 0;
    void* a = space.alloc(100, &out);
    EXPECT_EQ(out, heap_usable_size(100));
    EXPECT_EQ(space.stats().live, 1);
    expect_invariant(space);
    void* b = space.alloc_aligned(300, 128, &out);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 128, 0u);
    expect_invariant(space);
    a = space.realloc(a, 5000, &out);
    EXPECT_EQ(out, heap_usable_size(5000));
    expect_invariant(space);
    space.shrink(a, 1000, &out);
    EXPECT_EQ(out, heap_usable_size(1000));
    EXPECT_EQ(space.stats().shrink, 1);
    expect_invariant(space);
    EXPECT_EQ(space.expand(a, out, &out), a);
    EXPECT_EQ(space.expand(a, out + 1, &out), nullptr);
    EXPECT_EQ(space.stats().expand, 2);
    EXPECT_EQ(space.resize(a, 200, &out), a);
    EXPECT_EQ(space.stats().resize, 1);
    expect_invariant(space);
    // From null and to 0: live counts blocks that exist.
    void* c = space.realloc(nullptr, 40, &out);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(space.stats().live, 3);
    expect_invariant(space);
    c = space.realloc(c, 0, &out);
    EXPECT_EQ(out, HeapMinUsable);
    EXPECT_EQ(space.stats().live, 3);
    expect_invariant(space);
    const i32 peak = space.stats().peak;
    space.free(a);
    space.free(b);
    space.free(c);
    space.free(nullptr);
    EXPECT_EQ(space.stats().live, 0);
    EXPECT_EQ(space.stats().free, 3);
    EXPECT_EQ(space.stats().peak, peak);
    EXPECT_EQ(space.free_bytes(), space.total_free_space());
    expect_invariant(space);
}

TEST(SpaceAlloc, BlocksComeFromTheBuffer) {
    test::AlignedBuffer buffer(64 * 1024);
    SpaceAlloc space("Probe", buffer.data(), buffer.size(), 8);
    const u64 committed = MemoryManager::heap_committed();
    std::vector<void*> blocks;
    while (void* block = space.alloc(700)) {
        EXPECT_GE(block, static_cast<void*>(buffer.data()));
        EXPECT_LT(block, static_cast<void*>(buffer.data() + buffer.size()));
        blocks.push_back(block);
    }
    EXPECT_GT(blocks.size(), 50u);
    EXPECT_EQ(MemoryManager::heap_committed(), committed);
    expect_invariant(space);
    for (void* block : blocks)
        space.free(block);
    EXPECT_EQ(space.free_bytes(), space.total_free_space());
}

TEST(SpaceAlloc, ABlockFreedThroughTheHeapReturnsToTheSpace) {
    test::AlignedBuffer buffer(64 * 1024);
    SpaceAlloc space("Probe", buffer.data(), buffer.size(), 8);
    void* block = space.alloc(1000);
    ASSERT_NE(block, nullptr);
    EXPECT_LT(space.free_bytes(), space.total_free_space());
    {
        MemoryLock lock;
        MemoryManager::heap_free(block);
    }
    EXPECT_EQ(space.free_bytes(), space.total_free_space());
    // So the emptiness check finds nothing to report.
    test::LogSession log;
    space.reset();
    EXPECT_TRUE(log.lines().empty());
}

TEST(SpaceAlloc, DestroyingAnEmptyAllocatorLogsNothing) {
    test::AlignedBuffer buffer(64 * 1024);
    test::LogSession log;
    test::AssertRecorder recorder;
    {
        SpaceAlloc space("Probe", buffer.data(), buffer.size(), 8);
        space.free(space.alloc(100));
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(recorder.count(), 0u);
}

TEST(SpaceAlloc, DestroyingANonEmptyAllocatorReportsIt) {
    test::AlignedBuffer buffer(64 * 1024);
    test::LogSession log;
    test::AssertRecorder recorder;
    u32 total = 0;
    u32 now = 0;
    {
        SpaceAlloc space("Probe", buffer.data(), buffer.size(), 8);
        ASSERT_NE(space.alloc(100), nullptr);
        total = space.total_free_space();
        now = space.free_bytes();
        log.clear();
    }
    EXPECT_EQ(now, total - heap_chunk_size(100));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0], "error|SpaceAlloc|attempt to reset non-empty allocator Probe (" + std::to_string(now) +
                                  " != " + std::to_string(total) + ")\n");
    EXPECT_TRUE(recorder.fired("info.fordblks == _total_free_space"));
}

TEST(SpaceAlloc, ResetEndsTheSpace) {
    test::AlignedBuffer buffer(64 * 1024);
    SpaceAlloc space("Probe", buffer.data(), buffer.size(), 8);
    space.reset();
    EXPECT_EQ(space.space(), nullptr);
    EXPECT_EQ(space.free_bytes(), 0u);
    EXPECT_EQ(space.alloc(10), nullptr);
    space.reset();
}

TEST(SpaceAlloc, ABufferTooSmallHoldsNoSpace) {
    test::AlignedBuffer buffer(HeapMinSpaceCapacity);
    test::LogSession log;
    SpaceAlloc space("Tiny", buffer.data(), buffer.size(), 8);
    EXPECT_EQ(space.space(), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("error|SpaceAlloc|Tiny: ", 0), 0u) << log.lines()[0];
    EXPECT_EQ(space.alloc(1), nullptr);
    EXPECT_EQ(space.realloc(nullptr, 1), nullptr);
    EXPECT_EQ(space.free_bytes(), 0u);
    EXPECT_EQ(space.stats().alloc, 0);
}

TEST(SpaceAlloc, CanBeRegistered) {
    test::AlignedBuffer buffer(64 * 1024);
    SpaceAlloc* space = new SpaceAlloc("LuaProbe", buffer.data(), buffer.size(), 8);
    MemoryManager::register_allocator(space);
    AllocatorStats stats[MemoryManager::MaxAllocators];
    const u32 n = MemoryManager::get_stats(MemoryManager::MaxAllocators, stats);
    ASSERT_GE(n, 7u);
    EXPECT_STREQ(stats[n - 1].name, "LuaProbe");
    EXPECT_EQ(stats[n - 1].current, space->stats().current);
    MemoryManager::unregister_allocator(space);
    EXPECT_EQ(MemoryManager::get_stats(MemoryManager::MaxAllocators, stats), n - 1);
    delete space;
}

} // namespace
