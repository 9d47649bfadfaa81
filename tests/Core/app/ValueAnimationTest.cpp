#include "Core/app/ValueAnimation.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step {
    f32 current;
    bool enabled;
};

// Starts, restarts and updates the animation by dt for each expected step.
void expect_sequence(ValueAnimation& a, f32 dt, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        a.update(dt);
        EXPECT_NEAR(a.current(), steps[i].current, 1e-5f) << "update " << i + 1;
        EXPECT_EQ(a.enabled(), steps[i].enabled) << "update " << i + 1;
    }
}

TEST(ValueAnimation, SequencesOnceLoopAndBackAndForth) {
    const struct {
        const char* name;
        f32 begin, end;
        AnimationType type;
        f32 dt;
        std::vector<Step> steps;
    } cases[] = {
        {"once up", 0, 10, animationOnce, 25, {{2.5f, true}, {5, true}, {7.5f, true}, {10, false}}},
        {"once down", 10, 0, animationOnce, 25, {{7.5f, true}, {5, true}, {2.5f, true}, {0, false}}},
        {"loop", 0, 10, animationLoop, 30, {{3, true}, {6, true}, {9, true}, {2, true}, {5, true}, {8, true}}},
        {"loop down", 10, 0, animationLoop, 30, {{7, true}, {4, true}, {1, true}, {8, true}}},
        {"back and forth",
         0,
         10,
         animationLoopBack,
         30,
         {{3, true}, {6, true}, {9, true}, {8, true}, {5, true}, {2, true}, {1, true}, {4, true}}},
        {"one step over several passes", 0, 10, animationLoopBack, 250, {{5, true}, {10, true}}},
        {"delayed loop holds", 0, 10, animationLoopWithDelay, 30, {{0, true}, {0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ValueAnimation a;
        EXPECT_FALSE(a.enabled());
        a.start(c.begin, c.end, c.type, 100, 7);
        EXPECT_EQ(a.current(), c.begin);
        EXPECT_FALSE(a.enabled());
        a.restart();
        EXPECT_TRUE(a.enabled());
        expect_sequence(a, c.dt, c.steps);
        EXPECT_EQ(a.extra(), 7u);
    }
}

TEST(ValueAnimation, BackAndForthTurnsSwapTheEnds) {
    ValueAnimation a;
    a.start(0, 10, animationLoopBack, 100, 0);
    a.restart();
    for (int i = 0; i < 4; ++i)
        a.update(30);
    EXPECT_EQ(a.begin(), 10.0f);
    EXPECT_EQ(a.end(), 0.0f);
    EXPECT_FLOAT_EQ(a.speed(), -0.1f);
    // 250 ms from 8 toward 0: 8 to 0, 0 to 10, then 10 back to 3.
    a.update(250);
    EXPECT_NEAR(a.current(), 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(a.speed(), -0.1f);
    // A step so long that turning pass by pass would not move the value still ends.
    a.update(1e12f);
    EXPECT_GE(a.current(), 0.0f);
    EXPECT_LE(a.current(), 10.0f);
}

TEST(ValueAnimation, OnceCountsWholeMillisecondsAndResumeContinues) {
    ValueAnimation a;
    a.start(0, 10, animationOnce, 100, 0);
    a.restart();
    a.update(60.9f);
    EXPECT_EQ(a.elapsed(), 60u);
    a.set_enabled(false);
    a.resume();
    EXPECT_TRUE(a.enabled());
    a.update(39.9f); // 99 whole milliseconds: not yet at the end, and not past it
    EXPECT_TRUE(a.enabled());
    EXPECT_NEAR(a.current(), 10.0f, 1e-5f);
    a.update(1.0f);
    EXPECT_FALSE(a.enabled());
    EXPECT_EQ(a.current(), 10.0f);
    a.restart();
    EXPECT_EQ(a.current(), 0.0f);
    EXPECT_EQ(a.elapsed(), 0u);
    EXPECT_TRUE(a.enabled());
}

TEST(ValueAnimation, BeginEqualToEndIsNoAnimation) {
    test::LogSession log;
    ValueAnimation a;
    a.start(5, 5, animationOnce, 100, 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning|Animation|begin == end, no animation\n"});
    EXPECT_EQ(a.type(), u32(animationNone));
    a.restart();
    EXPECT_FALSE(a.enabled());
    a.resume();
    a.update(10);
    EXPECT_EQ(a.current(), 5.0f);
    EXPECT_FALSE(a.enabled());
}

TEST(ValueAnimation, ZeroDurationIsFinishedAtOnce) {
    test::LogSession log;
    for (AnimationType type : {animationOnce, animationLoop, animationLoopBack}) {
        SCOPED_TRACE(type);
        log.clear();
        ValueAnimation a;
        a.start(0, 10, type, 0, 0);
        EXPECT_EQ(a.speed(), 0.0f);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("warning|Animation|", 0), 0u);
        a.restart();
        EXPECT_FALSE(a.enabled());
        EXPECT_EQ(a.current(), 10.0f);
        a.resume();
        a.update(16);
        EXPECT_FALSE(a.enabled());
        EXPECT_EQ(a.current(), 10.0f);
    }
}

} // namespace
