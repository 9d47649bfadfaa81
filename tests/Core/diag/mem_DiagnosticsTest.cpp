// Allocation tracking, the statistics tables and memory snapshots.
#include "Core/mem/HeapAllocator.h"
#include "Core/app/Core.h"
#include "Core/io/NameTable.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_Tracking.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tracking on for the test's own allocator; the switch is process-wide, so it is turned off again at once.
class Tracked {
public:
    Tracked() { MemoryManager::set_tracking(true); }
    ~Tracked() { MemoryManager::set_tracking(false); }
};

bool any_tracking_table() {
    Allocator* all[MemoryManager::MaxAllocators];
    const u32 n = MemoryManager::get_allocators(MemoryManager::MaxAllocators, all);
    for (u32 i = 0; i < n; ++i)
        if (all[i]->tracking_table())
            return true;
    return false;
}

u32 rd32(const std::vector<u8>& b, size_t at) {
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}
u16 rd16(const std::vector<u8>& b, size_t at) {
    return u16(b[at] | b[at + 1] << 8);
}

// A snapshot taken after the engine has counted some more frames.
std::vector<u8> snapshot(u32 frames) {
    for (u32 i = 0; i < frames; ++i)
        Core::Instance()->end_frame(false);
    std::vector<u8> buffer(MemoryManager::SnapshotHeaderSize + 1024 * 1024);
    OutMemStream out(buffer.data(), u32(buffer.size()));
    MemoryManager::dump_allocations(out);
    buffer.resize(out.position());
    return buffer;
}

TEST(MemTracking, OffRecordsNothing) {
    HeapAllocator a("TrackOff");
    void* p = a.alloc(32);
    a.free(p);
    EXPECT_EQ(a.tracking_table(), nullptr);
}

TEST(MemTracking, AllocFreeAllocAtOneAddressKeepsOneLiveEntry) {
    HeapAllocator a("TrackReuse");
    void* first = nullptr;
    void* second = nullptr;
    {
        Tracked on;
        a.free(a.alloc(500)); // creates the table first, so that it takes no part in the reuse
        first = a.alloc(40);
        a.free(first);
        second = a.alloc(36);
    }
    ASSERT_NE(a.tracking_table(), nullptr);
    ASSERT_EQ(first, second) << "the heap reuses a freed chunk of the same size";
    const AllocationRecord* r = memtrack::find(a.tracking_table(), second);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, u32(AllocationRecord::flagAllocated));
    EXPECT_EQ(r->size, 36u);
    EXPECT_NE(r->alloc_stack[0], 0u);
    u32 entries = 0;
    const auto* t = static_cast<const memtrack::Table*>(a.tracking_table());
    for (const memtrack::Entry& e : t->entries)
        entries += e.key == reinterpret_cast<uintptr_t>(second);
    EXPECT_EQ(entries, 1u);
    a.free(second);
}

TEST(MemTracking, ReleaseOfUnseenBlockAndReallocations) {
    HeapAllocator a("TrackRealloc");
    void* untracked = a.alloc(24);
    void* grown = nullptr;
    {
        Tracked on;
        void* seed = a.alloc(16); // creates the table
        a.free(untracked);
        const AllocationRecord* r = memtrack::find(a.tracking_table(), untracked);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->flags, u32(AllocationRecord::flagReleased));
        EXPECT_NE(r->release_stack[0], 0u);

        // A reallocation that stays in place changes no entry.
        void* block = a.alloc(200);
        const AllocationRecord before = *memtrack::find(a.tracking_table(), block);
        EXPECT_EQ(a.realloc(block, 100), block);
        const AllocationRecord* after = memtrack::find(a.tracking_table(), block);
        EXPECT_EQ(after->size, before.size);
        EXPECT_EQ(after->flags, before.flags);

        // One that moves releases the old block and records the new one.
        void* blocker = a.alloc(16);
        grown = a.realloc(block, 100000);
        ASSERT_NE(grown, nullptr);
        ASSERT_NE(grown, block);
        EXPECT_EQ(memtrack::find(a.tracking_table(), block)->flags, 3u);
        EXPECT_EQ(memtrack::find(a.tracking_table(), grown)->size, 100000u);
        a.free(blocker);
        a.free(seed);
    }
    a.free(grown);
}

TEST(MemSnapshot, EmptySnapshotSizeAndLayout) {
    if (any_tracking_table())
        GTEST_SKIP() << "an earlier test in this process left a tracking table";
    const std::vector<u8> b = snapshot(7);
    ASSERT_EQ(b.size(), 66054u);
    EXPECT_EQ(rd32(b, 0), Core::Instance()->frame_count()) << "stamped with the frame count";
    // Name table: "" and "<unknown>" (4 + 12 bytes of names), then P and the 0xAA fill.
    EXPECT_EQ(rd32(b, 4), 16u);
    EXPECT_EQ(rd32(b, 8), 2u);
    EXPECT_EQ(std::memcmp(&b[12], "\0\0\0\0<unknown>\0\0\0", 16), 0);
    const u32 p = rd32(b, 28);
    EXPECT_EQ(p, 65532u - 24u);
    for (size_t i = 32; i < 4 + 65536; ++i)
        ASSERT_EQ(b[i], 0xAA) << i;
    for (u32 i = 0; i < MemoryManager::CategoryCount; ++i)
        EXPECT_EQ(rd16(b, 65540 + 2 * i), 0u);
    EXPECT_EQ(rd32(b, 66050), 0u);
}

TEST(MemSnapshot, RecordsOfATrackedAllocator) {
    HeapAllocator a("SnapAlloc");
    MemoryManager::register_allocator(&a);
    void* kept = nullptr;
    {
        Tracked on;
        kept = a.alloc(48);
        void* gone = a.alloc(64);
        a.free(gone);
    }
    const std::vector<u8> b = snapshot(3);
    MemoryManager::unregister_allocator(&a);
    a.free(kept);

    InMemStream in(&b[4], 65536);
    NameTable names;
    ASSERT_TRUE(names.read(in));
    EXPECT_STREQ(names.name(0), "");
    EXPECT_STREQ(names.name(1), "<unknown>");
    const i32 own = names.find("SnapAlloc");
    ASSERT_GE(own, 0);

    const u32 n = rd32(b, 66050);
    ASSERT_EQ(b.size(), 66054u + 72u * n);
    u32 live = 0, dead = 0;
    bool named_frame = false;
    bool test_frame = false;
    for (u32 i = 0; i < n; ++i) {
        const size_t r = 66054 + 72 * size_t(i);
        if ((rd32(b, r + 4) & 0xFFFF) != u32(own))
            continue;
        const bool is_live = rd32(b, r + 4) & 0x80000000u;
        EXPECT_EQ(rd32(b, r + 4) & 0x7FFF0000u, 0u);
        EXPECT_EQ(rd32(b, r), is_live ? 48u : 64u);
        (is_live ? live : dead)++;
        for (u32 f = 0; f < 8; ++f) {
            const u16 fn = rd16(b, r + 8 + 8 * f);
            ASSERT_LT(fn, names.count());
            EXPECT_EQ(rd16(b, r + 8 + 8 * f + 6), 0u);
            if (fn != 0)
                named_frame = true;
            // The frame of this test names its source file and a line.
            const u16 file = rd16(b, r + 8 + 8 * f + 2);
            ASSERT_LT(file, names.count());
            if (std::string(names.name(file)).find("mem_DiagnosticsTest.cpp") != std::string::npos &&
                rd16(b, r + 8 + 8 * f + 4) > 0)
                test_frame = true;
        }
    }
    EXPECT_EQ(live, 1u);
    EXPECT_EQ(dead, 1u);
    EXPECT_TRUE(named_frame) << "the allocation stacks resolve to function names";
    EXPECT_TRUE(test_frame) << "and to source files and lines";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

TEST(MemTables, StatsAndUsageText) {
    test::LogSession log;
    MemoryManager::dump_stats(false);
    const std::vector<std::string> stats = lines_of(log.raw_text());
    const std::string equals(96, '='), hyphens(96, '-');
    ASSERT_GE(stats.size(), 6u + 6u);
    EXPECT_EQ(stats[0], equals);
    EXPECT_EQ(stats[1], "name            peak            alloc()    free()     realloc()  resize()   expand()   "
                        "shrink()  ");
    EXPECT_EQ(stats[2], equals);
    EXPECT_EQ(stats[3].substr(0, 16), "StdMem          ");
    EXPECT_EQ(stats[4].substr(0, 16), "TmpMem          ");
    EXPECT_EQ(stats[stats.size() - 3], hyphens);
    EXPECT_EQ(stats[stats.size() - 2].substr(0, 32), "TOTAL           (no use)        ");
    EXPECT_EQ(stats.back(), hyphens);
    EXPECT_EQ(log.raw_text().find("block-sz"), std::string::npos) << "no allocator texts without detail";

    log.clear();
    MemoryManager::dump_stats(true);
    EXPECT_NE(log.raw_text().find("\nTmpMem\n------------------------------\n"), std::string::npos);

    log.clear();
    MemoryManager::dump_usage();
    const std::vector<std::string> usage = lines_of(log.raw_text());
    EXPECT_EQ(usage[0], equals);
    EXPECT_EQ(usage[1], "name            peak            current          alloc()    free()     realloc() ");
    EXPECT_EQ(usage[usage.size() - 3], hyphens);
    EXPECT_EQ(usage[usage.size() - 2].substr(0, 32), "TOTAL           <no-use>        ");
    EXPECT_EQ(usage.back(), equals);
    // Counters use the apostrophe between thousands.
    const AllocatorStats& tmp = MemoryManager::tmp_allocator()->stats();
    if (tmp.alloc >= 1000) {
        EXPECT_NE(usage[4].find('\''), std::string::npos) << usage[4];
    }
}

} // namespace
