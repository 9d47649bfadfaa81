#include "Core/base/StopWatch.h"
#include "Core/base/Timer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Timer, MillisecondsFromCounts) {
    struct Case {
        u64 counts, frequency, resolution;
        double ms;
    };
    const Case cases[] = {
        {25000, 10000000, 1, 2.5},
        {25000, 10000000, 2, 1.25},
        {0, 10000000, 1, 0.0},
        {1000, 1000, 1, 1000.0}, // the millisecond fall-back rate
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Timer::counts_to_ms(c.counts, c.frequency, c.resolution), c.ms);
}

TEST(Timer, ZeroFrequencyOrResolutionAsserts) {
    test::AssertRecorder recorder;
    EXPECT_EQ(Timer::counts_to_ms(10, 0, 1), 0.0);
    EXPECT_TRUE(recorder.fired("_Freq"));
    EXPECT_EQ(Timer::counts_to_ms(10, 1000, 0), 0.0);
    EXPECT_TRUE(recorder.fired("_resolution"));
    Timer timer(0);
    EXPECT_TRUE(recorder.fired("resolution"));
    EXPECT_EQ(timer.resolution(), 1u);
}

TEST(Timer, FrequencyIsQueriedOnce) {
    Timer first;
    Timer second;
    EXPECT_EQ(Timer::frequency_queries(), 1u);
    EXPECT_EQ(Timer::frequency(), 1000000000u);
}

TEST(Timer, TicksAccumulate) {
    Timer timer;
    EXPECT_EQ(timer.start(), timer.last());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(timer.update());
    EXPECT_GE(timer.elapsed_ms(), 5.0);
    const u64 first_delta = timer.delta();
    ASSERT_TRUE(timer.update());
    EXPECT_EQ(timer.total(), first_delta + timer.delta());
    EXPECT_EQ(timer.last() - timer.start(), timer.total());
}

TEST(Timer, PausedTimerDoesNotTick) {
    Timer timer;
    timer.set_paused(true);
    EXPECT_FALSE(timer.update());
    EXPECT_EQ(timer.delta(), 0u);
    timer.set_paused(false);
    timer.set_suspended(true);
    EXPECT_FALSE(timer.update());
    timer.set_suspended(false);
    EXPECT_TRUE(timer.update());
}

TEST(StopWatch, MeasuresAnInterval) {
    StopWatch watch;
    EXPECT_EQ(watch.elapsed_ms(), 0.0); // never started: start and stop are both 0
    watch.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(watch.running_ms(), 5.0f);
    EXPECT_GE(watch.elapsed_us(), 5000u);
    watch.stop();
    EXPECT_GE(watch.elapsed_ms(), 5.0);
    EXPECT_LT(watch.elapsed_ms(), 5000.0);
}

TEST(StopWatch, ReadBeforeStopIsHuge) {
    StopWatch watch;
    watch.start();
    // stop is still 0: the difference is taken unsigned.
    EXPECT_GT(watch.elapsed_ms(), 1e9);
}

TEST(StopWatch, MillisecondsInExtendedPrecision) {
    EXPECT_DOUBLE_EQ(StopWatch::counts_to_ms(0, 1000000000), 0.0);
    EXPECT_DOUBLE_EQ(StopWatch::counts_to_ms(1500000, 1000000000), 1.5);
    EXPECT_DOUBLE_EQ(StopWatch::counts_to_ms(25000, 10000000), 2.5);
}

} // namespace
