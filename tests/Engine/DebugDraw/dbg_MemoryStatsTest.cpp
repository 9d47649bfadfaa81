// The memory page: when its update refreshes the snapshot (the countdown from 0, the interval of 1,000 ms, the
// interval 0, disabled), the first 32 registered allocators and their total, and the table as the vertices DbgDraw
// wrote for it in the small font: the header, the rows in alternating colours and the total, from an origin that
// may lie left of the window. The expected colours are the Part's float components times 255, truncated by hand.
#include "Engine/DebugDraw/dbg_MemoryStats.h"

#include "Core/mem/CrtAllocator.h"
#include "Core/mem/MemoryManager.h"

#include "DbgDrawReadback.h"
#include "DbgDrawTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace dd_readback;

namespace {

// Allocators with counters of the test's choosing, registered behind the process's own while they live.
class ProbeAllocators {
public:
    // Registers probes until count allocators are registered; probe i gets peak 1'000'000 + i, current i,
    // alloc 1000 * i, free 7, realloc 1234.
    explicit ProbeAllocators(u32 count) {
        while (registered() < count) {
            const u32 i = u32(probes.size());
            auto a = std::make_unique<CrtAllocator>(("Probe" + std::to_string(i)).c_str());
            AllocatorStats& s = a->stats();
            s.peak = i32(1000000 + i);
            s.current = i32(i);
            s.alloc = i32(1000 * i);
            s.free = 7;
            s.realloc = 1234;
            MemoryManager::register_allocator(a.get());
            probes.push_back(std::move(a));
        }
    }
    ~ProbeAllocators() {
        for (auto& a : probes)
            MemoryManager::unregister_allocator(a.get());
    }
    static u32 registered() {
        AllocatorStats all[MemoryManager::MaxAllocators];
        return MemoryManager::get_stats(MemoryManager::MaxAllocators, all);
    }

    std::vector<std::unique_ptr<CrtAllocator>> probes;
};

TEST(DbgMemoryStats, RefreshFollowsTheCountdown) {
    ProbeAllocators probes(ProbeAllocators::registered() + 1);
    const u32 last = ProbeAllocators::registered() - 1;
    DbgMemoryStats page;
    EXPECT_FALSE(page.enabled());
    EXPECT_EQ(page.row_count(), 0u);
    EXPECT_EQ(page.refresh_interval(), 1000u);

    // A refresh is seen as the probe's changed counter arriving in the snapshot.
    CrtAllocator& probe = *probes.probes.back();
    u32 seen = 0;
    auto step = [&](f32 dt) {
        probe.stats().free = i32(++seen);
        page.update(dt);
        return page.row_count() > last && page.row(last).free == i32(seen);
    };
    // From the countdown of 0: nothing on dt 0 (nor on dt under 1, truncated), then the first non-zero dt.
    EXPECT_FALSE(step(0.0f));
    EXPECT_FALSE(step(0.9f));
    EXPECT_TRUE(step(16.0f));
    EXPECT_EQ(page.countdown(), 1000);
    // With dt = 16 the next refresh is the 63rd update: 62 x 16 = 992 leaves 8, the 63rd goes below zero.
    for (int i = 1; i < 63; ++i)
        ASSERT_FALSE(step(16.0f)) << i;
    EXPECT_TRUE(step(16.0f));
    // Exactly the interval does not refresh; one more millisecond does.
    EXPECT_FALSE(step(1000.0f));
    EXPECT_TRUE(step(1.0f));

    // Interval 0: every update with dt of at least 1 ms.
    page.set_refresh_interval(0);
    EXPECT_FALSE(step(0.0f));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(step(1.0f)) << i;
    // The interval sets the countdown too.
    page.set_refresh_interval(50);
    EXPECT_EQ(page.countdown(), 50);
    EXPECT_FALSE(step(50.0f));
    EXPECT_TRUE(step(1.0f));
}

TEST(DbgMemoryStats, ShowsTheFirst32AllocatorsAndTheirTotal) {
    ProbeAllocators probes(40);
    ASSERT_EQ(ProbeAllocators::registered(), 40u);
    AllocatorStats expected[40];
    DbgMemoryStats page;
    page.update(1.0f);
    ASSERT_EQ(MemoryManager::get_stats(40, expected), 40u);
    ASSERT_EQ(page.row_count(), 32u);
    i64 sums[5] = {};
    for (u32 i = 0; i < 32; ++i) {
        EXPECT_STREQ(page.row(i).name, expected[i].name) << i;
        // The process's own allocators may move between the two reads; the probes cannot.
        if (strncmp(expected[i].name, "Probe", 5) == 0) {
            EXPECT_EQ(page.row(i).peak, expected[i].peak) << i;
        }
        const AllocatorStats& r = page.row(i);
        const i32 values[5] = {r.peak, r.current, r.alloc, r.free, r.realloc};
        for (u32 k = 0; k < 5; ++k)
            sums[k] += values[k];
    }
    const AllocatorStats& t = page.total();
    const i32 totals[5] = {t.peak, t.current, t.alloc, t.free, t.realloc};
    for (u32 k = 0; k < 5; ++k)
        EXPECT_EQ(totals[k], i32(u32(u64(sums[k])))) << k;
    // The names are the page's own: an allocator that goes keeps its row readable.
    const std::string name = page.row(31).name;
    probes.probes.back()->~CrtAllocator();
    new (probes.probes.back().get()) CrtAllocator("gone");
    EXPECT_EQ(page.row(31).name, name);
}

// The number with an apostrophe between groups of three digits, sign first.
std::string grouped(i64 value) {
    std::string digits = std::to_string(value < 0 ? -value : value), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += '\'';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::string padded(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// One line of the table as the columns lay it out, the trailing newline a blank cell.
std::string table_line(const std::string& name, const i64 (&v)[5]) {
    return padded(name, 15) + " " + padded(grouped(v[0]), 15) + " " + padded(grouped(v[1]), 15) + "  " +
           padded(grouped(v[2]), 10) + " " + padded(grouped(v[3]), 10) + " " + padded(grouped(v[4]), 10) + " ";
}

TEST(DbgMemoryStats, DrawsTheTableFromAnOriginLeftOfANarrowWindow) {
    ProbeAllocators probes(ProbeAllocators::registered() + 2);
    dd_test::Rig rig(400, 300);
    ASSERT_NE(rig.null, nullptr) << rig.log.raw_text();
    DbgDraw::initialize(rig.render);
    DbgMemoryStats page;
    page.update(1.0f);
    const u32 n = page.row_count();
    ASSERT_GE(n, 2u);
    settle(rig.render, [&] { page.draw(); });
    page.draw();
    EXPECT_TRUE(DbgDraw::small_font_selected());
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTextNormal).count, 0u);
    const std::vector<DrawnPC> tris = read_batch<DrawnPC>(DbgDraw::batchTri2D);
    const std::vector<DrawnPTC> glyphs = read_batch<DrawnPTC>(DbgDraw::batchTextSmall);
    DbgDraw::render(rig.render, Matrix4(), Matrix4());

    // W = 400, H = 300: x0 = -80 / 2 = -40, y0 = 100.
    const int x0 = -40, y0 = 100;
    std::vector<Box> expected_fills = {{x0 - 5, y0 + 11, x0 + 485, y0 + 26, 0x66000019u}};
    for (u32 i = 0; i < n; ++i) {
        const int y = y0 + 26 + 13 * int(i);
        expected_fills.push_back({x0 - 5, y, x0 + 485, y + 13, i % 2 == 0 ? 0x66000000u : 0x660C0C0Cu});
    }
    expected_fills.push_back({x0 - 5, y0 + 26 + 13 * int(n), x0 + 485, y0 + 26 + 13 * int(n) + 15, 0x66000000u});
    EXPECT_EQ(fills(tris), expected_fills);

    std::vector<Line> expected = {{x0, y0 + 13,
                                   "name            peak            current          alloc()    free()     realloc()  ",
                                   0xFFCCCCFFu}};
    i64 total[5] = {};
    for (u32 i = 0; i < n; ++i) {
        const AllocatorStats& r = page.row(i);
        const i64 v[5] = {r.peak, r.current, r.alloc, r.free, r.realloc};
        for (u32 k = 0; k < 5; ++k)
            total[k] = i32(u32(total[k]) + u32(v[k]));
        expected.push_back({x0, y0 + 26 + 13 * int(i), table_line(r.name, v), 0xFFFFFFFFu});
    }
    expected.push_back({x0, y0 + 26 + 13 * int(n), table_line("TOTAL", total), 0xFFFFCC19u});
    // The last two rows are probes 0 and 1, written out.
    EXPECT_EQ(expected[n].text, "Probe1          1'000'001       1                1'000      7          1'234      ");

    const std::vector<Line> actual = small_texts(glyphs);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << i;
        EXPECT_EQ(actual[i].text, expected[i].text) << i;
        EXPECT_EQ(actual[i].colour, expected[i].colour) << i;
    }
    DbgDraw::select_normal_font();
}

} // namespace
