#include "Core/app/Core.h"
#include "Core/app/FrameStats.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The table is process-wide: each test works on the counters it registers itself.

TEST(FrameStats, SetAddAndTheCarryIntoTheUpperWord) {
    const i32 i = FrameStats::register_counter("phys'raytest-count", "ray-test count", -1);
    ASSERT_GE(i, 0);
    const u32 index = u32(i);
    EXPECT_STREQ(FrameStats::name(index), "phys'raytest-count");
    EXPECT_STREQ(FrameStats::label(index), "ray-test count");
    EXPECT_EQ(FrameStats::reset_group(index), -1);
    EXPECT_EQ(FrameStats::value(index), 0u);

    FrameStats::set(index, 3, 4294967295ull);
    FrameStats::add(index, 2, 1);
    EXPECT_EQ(FrameStats::value(index), 5u);
    EXPECT_EQ(FrameStats::amount(index), 4294967296ull);

    // An index equal to the number of counters changes nothing.
    const u32 past = FrameStats::count();
    FrameStats::set(past, 9, 9);
    FrameStats::add(past, 9, 9);
    EXPECT_EQ(FrameStats::count(), past);
    EXPECT_EQ(FrameStats::value(index), 5u);
    EXPECT_EQ(FrameStats::name(past), nullptr);
}

TEST(FrameStats, NamesAndLabelsAreCut) {
    const std::string name(80, 'n'), label(40, 'l');
    const u32 index = u32(FrameStats::register_counter(name.c_str(), label.c_str(), 2));
    EXPECT_EQ(std::string(FrameStats::name(index)), name.substr(0, 59));
    EXPECT_EQ(std::string(FrameStats::label(index)), label.substr(0, 27));
}

TEST(FrameStats, ResetTakesItsGroupOrAll) {
    const u32 a = u32(FrameStats::register_counter("test'a", "a", 7));
    const u32 b = u32(FrameStats::register_counter("test'b", "b", 8));
    FrameStats::set(a, 1, 10);
    FrameStats::set(b, 2, 20);
    FrameStats::reset(12345);
    EXPECT_EQ(FrameStats::value(a), 1u);
    EXPECT_EQ(FrameStats::value(b), 2u);
    FrameStats::reset(7);
    EXPECT_EQ(FrameStats::value(a), 0u);
    EXPECT_EQ(FrameStats::amount(a), 0u);
    EXPECT_EQ(FrameStats::value(b), 2u);
    FrameStats::reset(-1);
    EXPECT_EQ(FrameStats::value(b), 0u);
    EXPECT_EQ(FrameStats::amount(b), 0u);
}

TEST(FrameStats, EveryFrameStartsAtZero) {
    const u32 index = u32(FrameStats::register_counter("rhi'dip-count", "dip", -1));
    Core core;
    FrameStats::add(index, 12, 3);
    core.begin_frame();
    EXPECT_EQ(FrameStats::value(index), 0u);
    EXPECT_EQ(FrameStats::amount(index), 0u);
    FrameStats::add(index, 1, 0);
    core.end_frame(true);
    EXPECT_EQ(FrameStats::value(index), 1u);
}

TEST(FrameStats, PrintPadsTheNamesToTheLongest) {
    const u32 a = u32(FrameStats::register_counter("x'short", "s", -1));
    const u32 b = u32(FrameStats::register_counter("x'much-longer-name", "l", -1));
    FrameStats::set(a, 4, 0);
    FrameStats::set(b, 5, 6);
    test::LogSession log;
    FrameStats::print_all();
    size_t width = 0;
    for (u32 i = 0; i < FrameStats::count(); ++i)
        width = std::max(width, std::string(FrameStats::name(i)).size());
    const std::string text = log.raw_text();
    EXPECT_NE(text.find(std::string("x'short") + std::string(width - 7, ' ') + " = 4\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("x'much-longer-name") + std::string(width - 18, ' ') + " = 5 (6)\n"),
              std::string::npos);
    log.clear();
    StatCounter::print_all();
    EXPECT_EQ(log.raw_text(), text);
}

} // namespace
