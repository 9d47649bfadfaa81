// The statistics graph recorder: rows from 1 over the unnamed channel 0, the bounds of add_sample and push_value,
// names kept as given, samples stamped with the running time of the update steps, and the growth of the arrays.
#include "Engine/DebugDraw/dbg_Graph.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DbgGraph, RowsStartAtOneOverTheUnnamedChannel) {
    DbgGraph graph;
    EXPECT_TRUE(graph.enabled());
    ASSERT_EQ(graph.channel_count(), 1u);
    ASSERT_EQ(graph.row_count(), 1u);
    EXPECT_EQ(graph.channel(0)->name, nullptr);
    EXPECT_EQ(graph.channel(0)->samples.count(), 0u);

    EXPECT_EQ(graph.add_channel("FPS", 0.0f), 1);
    EXPECT_EQ(graph.add_channel("PPF", 7.5f), 2);
    EXPECT_EQ(graph.row(2)->channel, 2);
    EXPECT_EQ(graph.row(2)->kind, 1);
    ASSERT_EQ(graph.channel(2)->samples.count(), 1u);
    EXPECT_EQ(graph.channel(2)->samples[0].value, 7.5f);

    // Row 0 feeds channel 0; a row index at or past the row count is refused, and so is a channel index.
    EXPECT_TRUE(graph.add_sample(0, 3.0f));
    EXPECT_EQ(graph.channel(0)->samples.count(), 1u);
    EXPECT_FALSE(graph.add_sample(3, 1.0f));
    EXPECT_FALSE(graph.add_sample(0xFFFFFFFFu, 1.0f));
    EXPECT_FALSE(graph.push_value(3, 1.0f));
    EXPECT_TRUE(graph.push_value(1, 2.0f));
    EXPECT_EQ(graph.channel(1)->samples.count(), 2u);
}

TEST(DbgGraph, NamesAreKeptAsGiven) {
    DbgGraph graph;
    const char* names[] = {"Updatable (%%)", "",
                           "a name of more than one hundred and twenty-eight characters to "
                           "take the name storage past its first block of one hundred and "
                           "twenty-eight bytes"};
    std::string copies[3];
    for (u32 i = 0; i < 3; ++i) {
        copies[i] = names[i];
        ASSERT_EQ(graph.add_channel(copies[i].c_str(), 0.0f), i32(i + 1));
        copies[i].assign(copies[i].size(), 'x'); // the graph holds its own copy
    }
    for (u32 i = 0; i < 3; ++i)
        EXPECT_STREQ(graph.channel(i + 1)->name, names[i]) << i;
    EXPECT_EQ(graph.add_channel(nullptr, 0.0f), 4);
    EXPECT_EQ(graph.channel(4)->name, nullptr);
}

TEST(DbgGraph, SamplesCarryTheRunningTimeOfTheUpdateSteps) {
    DbgGraph graph;
    const i32 row = graph.add_channel("FPS", 1.0f);
    // Each step is truncated to whole milliseconds before it is added: 16.9 + 16.9 + 0.5 gives 32.
    const struct {
        f32 dt;
        u32 time;
    } steps[] = {{16.9f, 16}, {16.9f, 32}, {0.5f, 32}, {1000.0f, 1032}};
    for (const auto& step : steps) {
        graph.update(step.dt);
        EXPECT_EQ(graph.time(), step.time);
        ASSERT_TRUE(graph.add_sample(u32(row), f32(step.time)));
    }
    const Array<DbgGraph::Sample>& samples = graph.channel(u32(row))->samples;
    ASSERT_EQ(samples.count(), 5u);
    EXPECT_EQ(samples[0].time, 0u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(samples[i + 1].time, steps[i].time);
        EXPECT_EQ(samples[i + 1].value, f32(steps[i].time));
    }
}

TEST(DbgGraph, ArraysGrowInStepsOfEight) {
    DbgGraph graph;
    for (u32 i = 0; i < 9; ++i)
        ASSERT_EQ(graph.add_channel("c", f32(i)), i32(i + 1));
    // 10 channels: the channel array grew once by eight from its first eight records.
    EXPECT_EQ(graph.channel_count(), 10u);
    for (u32 i = 1; i <= 9; ++i)
        EXPECT_EQ(graph.channel(i)->samples[0].value, f32(i - 1)) << i;
    for (u32 i = 0; i < 16; ++i)
        ASSERT_TRUE(graph.add_sample(1, f32(i)));
    EXPECT_EQ(graph.channel(1)->samples.count(), 17u);
    EXPECT_EQ(graph.channel(1)->samples.capacity(), 24u);
    EXPECT_EQ(graph.channel(1)->samples[16].value, 15.0f);
}

} // namespace
