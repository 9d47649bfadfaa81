// The frame profiler: nesting, averages over the ring, the report's order and the contract checks.
#include "Core/diag/ProfilerEx.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr u32 Counters = 64;
constexpr u32 Frames = 100;

using Report = Array<ProfilerEx::ReportRow>;

void spin_us(int us) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < until) {
    }
}

std::string name_of(const ProfilerEx::ReportRow& row) {
    return row.name ? row.name : "<unnamed>";
}

// The profiler is one per process: every test uses the shell's sizes and starts on a fresh ring.
struct ProfilerExTest : ::testing::Test {
    static void SetUpTestSuite() {
        ProfilerEx::initialize(Counters, Frames);
        ProfilerEx::set_name(0, "frame");
        ProfilerEx::set_name(1, "app.update");
        ProfilerEx::set_name(2, "module.update");
        ProfilerEx::set_name(3, "app.draw");
    }
    void SetUp() override {
        Report scratch;
        for (u32 i = 0; i <= Frames && !ProfilerEx::build_report(scratch); ++i)
            frame([] {});
    }
    static void frame(const std::function<void()>& body) {
        ProfilerEx::begin_frame();
        body();
        ProfilerEx::end_frame();
    }
    // Runs one whole ring with the body as every frame (or per frame index) and builds the report.
    void ring(const std::function<void(u32)>& body) {
        for (u32 f = 0; f < Frames; ++f)
            frame([&] { body(f); });
        ASSERT_TRUE(ProfilerEx::build_report(report));
    }
    Report report;
};

TEST_F(ProfilerExTest, NestedCountersReportParentsBeforeChildren) {
    ring([](u32) {
        ProfilerEx::begin(0);
        ProfilerEx::begin(2);
        spin_us(100);
        ProfilerEx::end(2);
        // Re-entry of counter 1: two calls, only the outer pair's time.
        ProfilerEx::begin(1);
        spin_us(100);
        ProfilerEx::begin(1);
        spin_us(300);
        ProfilerEx::end(1);
        spin_us(100);
        ProfilerEx::end(1);
        ProfilerEx::end(0);
    });
    ASSERT_EQ(report.count(), 3u);
    EXPECT_EQ(name_of(report[0]), "frame");
    EXPECT_EQ(report[0].parent, -1);
    EXPECT_EQ(report[0].depth, 0u);
    EXPECT_EQ(report[0].calls, 1u);
    // Children in id order.
    EXPECT_EQ(name_of(report[1]), "app.update");
    EXPECT_EQ(report[1].parent, 0);
    EXPECT_EQ(report[1].depth, 1u);
    EXPECT_EQ(report[1].calls, 2u);
    EXPECT_EQ(name_of(report[2]), "module.update");
    EXPECT_EQ(report[2].parent, 0);
    EXPECT_EQ(report[2].depth, 1u);
    EXPECT_EQ(report[2].calls, 1u);

    EXPECT_GE(report[1].time_us, 500u);
    EXPECT_GE(report[2].time_us, 100u);
    // Counting the inner pair as well would take counter 1 past the frame that holds it.
    EXPECT_LE(report[1].time_us + report[2].time_us, report[0].time_us);
}

TEST_F(ProfilerExTest, ReportIsRebuiltOncePerRing) {
    for (int r = 0; r < 2; ++r) {
        for (u32 f = 1; f < Frames; ++f) {
            frame([] {
                ProfilerEx::begin(3);
                ProfilerEx::end(3);
            });
            EXPECT_FALSE(ProfilerEx::build_report(report)) << "frame " << f;
        }
        frame([] {});
        EXPECT_TRUE(ProfilerEx::build_report(report)) << "ring " << r;
    }
}

TEST_F(ProfilerExTest, RootsByTimeAndOnlyCountersOfTheLastFrame) {
    ring([](u32 f) {
        ProfilerEx::begin(7);
        spin_us(50);
        ProfilerEx::end(7);
        ProfilerEx::begin(8);
        ProfilerEx::begin(9);
        spin_us(300);
        ProfilerEx::end(9);
        ProfilerEx::end(8);
        if (f + 1 < Frames) { // used in every frame but the last
            ProfilerEx::begin(5);
            ProfilerEx::end(5);
        }
        if (f % 2 == 1) { // half the frames, the last among them: one call on average is 0
            ProfilerEx::begin(6);
            ProfilerEx::end(6);
        }
    });
    // 8 is the slowest root, 7 next; 6 ran in the last frame with an average of 0 calls; 5 is missing.
    ASSERT_EQ(report.count(), 4u);
    EXPECT_EQ(report[0].parent, -1);
    EXPECT_EQ(report[1].parent, 0);
    EXPECT_EQ(report[1].depth, 1u);
    EXPECT_EQ(report[2].parent, -1);
    EXPECT_EQ(report[3].parent, -1);
    EXPECT_EQ(report[3].calls, 0u);
    EXPECT_GE(report[0].time_us, report[1].time_us);
    EXPECT_GE(report[0].time_us, 300u);
    EXPECT_LT(report[3].time_us, report[2].time_us);
}

TEST_F(ProfilerExTest, MisuseIsReportedAndChangesNothing) {
    test::AssertRecorder asserts;
    ring([&](u32 f) {
        ProfilerEx::begin(Counters);
        ProfilerEx::end(Counters + 5);
        ProfilerEx::end(4); // never opened
        if (f == 0) {
            ProfilerEx::set_name(Counters, "outside");
            ProfilerEx::begin_frame(); // inside a frame
        }
        ProfilerEx::begin(1);
        ProfilerEx::end(1);
    });
    EXPECT_TRUE(asserts.fired("id < _MaxCounterCount"));
    EXPECT_TRUE(asserts.fired("!_Started"));
    EXPECT_EQ(asserts.count(), 3 * Frames + 2);
    ASSERT_EQ(report.count(), 1u);
    EXPECT_EQ(name_of(report[0]), "app.update");

    asserts.clear();
    ProfilerEx::end_frame(); // no frame open
    EXPECT_TRUE(asserts.fired("_Started"));
}

TEST_F(ProfilerExTest, TangledEndsAndDeepReentryStayBounded) {
    test::AssertRecorder asserts;
    ring([](u32 f) {
        ProfilerEx::begin(2);
        ProfilerEx::end(2);
        // 20 closes 21's section, so 20 is reopened with itself on top of the stack.
        ProfilerEx::begin(20);
        ProfilerEx::begin(21);
        ProfilerEx::end(20);
        ProfilerEx::begin(20);
        ProfilerEx::end(20);
        ProfilerEx::end(21);
        if (f == 0) {
            // Open counts wrap every 16 calls; the nesting stack must not grow past its room with them.
            for (int i = 0; i < 1100; ++i)
                ProfilerEx::begin(30);
            for (int i = 0; i < 1100; ++i)
                ProfilerEx::end(30);
        }
    });
    // Counters whose parent links never lead to a root are left out.
    ASSERT_EQ(report.count(), 1u);
    EXPECT_EQ(name_of(report[0]), "module.update");
    EXPECT_TRUE(asserts.fired("end() without begin()"));
}

TEST(ProfilerExBeforeInitialize, SizesAreChecked) {
    // Only the first successful initialize acts; zero sizes never do.
    test::LogSession log;
    ProfilerEx::initialize(0, 100);
    if (!ProfilerEx::is_initialized()) {
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "error|ProfilerEx|invalid size (0 counters, 100 frames), not initialized\n");
    }
}

} // namespace
