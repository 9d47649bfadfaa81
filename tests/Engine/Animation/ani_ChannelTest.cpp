// ani2::Channel evaluation: players stepping through the Python reference's cases (Hermite, Catmull-Rom
// closed forms, scipy's slerp, the pre- and post-modes of every data type), keys appended in code, the
// forward search and its assertions.
#include "Core/mem/MemoryManager.h"

#include "ChannelTestSupport.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using ani2::Channel;
using ani_test::read;

struct Step {
    bool reset;
    f32 dt;
    f32 time;
    std::vector<double> value;
};

struct Case {
    u32 data_type = 0;
    std::vector<Step> steps;
};

// cases.txt: "case NAME DATA_TYPE", then "reset TIME VALUES..." and "step DT TIME VALUES..." lines.
const std::map<std::string, Case>& cases() {
    static const std::map<std::string, Case> all = [] {
        std::map<std::string, Case> out;
        std::ifstream in(ani_test::fixture_dir() + "/cases.txt");
        std::string line, name;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string op;
            words >> op;
            if (op == "case") {
                words >> name >> out[name].data_type;
                continue;
            }
            Step step{op == "reset", 0.0f, 0.0f, {}};
            if (!step.reset)
                words >> step.dt;
            words >> step.time;
            double v;
            while (words >> v)
                step.value.push_back(v);
            out[name].steps.push_back(step);
        }
        return out;
    }();
    return all;
}

// Resets a state on the named record's channel and steps it through the case, comparing every value.
void play(const std::string& name) {
    SCOPED_TRACE(name);
    const auto it = cases().find(name);
    ASSERT_NE(it, cases().end());
    const Case& c = it->second;
    Channel channel;
    ASSERT_TRUE(read(channel, name));
    ASSERT_EQ(channel.data_type(), c.data_type);
    Channel::State state;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        if (step.reset)
            channel.reset_state(&state);
        else
            channel.evaluate(step.dt, &state);
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.time));
        EXPECT_EQ(state.time, step.time);
        if (c.data_type == Channel::dataInt1) {
            ASSERT_EQ(step.value.size(), 1u);
            EXPECT_EQ(state.int1(), i32(step.value[0]));
            continue;
        }
        for (size_t k = 0; k < step.value.size(); ++k)
            EXPECT_NEAR(state.value[k], step.value[k], 1e-6) << "component " << k;
    }
}

const char* const ReferenceCases[] = {"tcb_uneven",     "spline_uneven",      "spline_after_step",
                                      "float1_linear",  "float1_step_bezier", "float3_untouched",
                                      "catmull_linear", "catmull_quadratic",  "slerp",
                                      "nlerp",          "float4_linear",      "int_step",
                                      "one_key"};

class ChannelReference : public ::testing::TestWithParam<const char*> {};

TEST_P(ChannelReference, APlayerSteppingForwardReadsTheReferenceValues) {
    test::AssertRecorder asserts;
    play(GetParam());
    EXPECT_EQ(asserts.count(), 0u);
}

// float1: TCB and Spline keys on uneven times through the Hermite form; Linear keys (a time equal to a key's
// gives that key's value); Step, Bezier, Slerp and LinearBlend segments give 0. float3: segments that do not
// end in a Linear key keep the value. Catmull-Rom (T = C = B = 0): the line on uneven keys, t^2 on even keys
// with the full one-sided tangents at the ends. float4: scipy's slerp (the short way for a key and its
// negation, linear weights between nearly equal keys), the normalised blend, the plain linear blend. int1:
// the earlier key's integer up to and including the next key's time. One key: the post-mode result at every
// time, even before the key.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelReference, ::testing::ValuesIn(ReferenceCases));

// Every data type with pre- and post-modes 0, 1 and 2: reset at the first key's time (which counts as before
// it, so pre-mode 0 gives zero there), the middle, back before the first key, past the last.
TEST(ChannelModes, PreAndPostModesOfEveryDataTypeFollowTheReference) {
    u32 played = 0;
    for (const auto& [name, c] : cases())
        if (name.rfind("modes_", 0) == 0) {
            play(name);
            ++played;
        }
    EXPECT_EQ(played, 4u * 3u * 3u);
}

TEST(ChannelModes, PreModeZeroGivesZeroAtTheResetEvenThoughTheFirstKeyIsThere) {
    Channel channel;
    ASSERT_TRUE(read(channel, "modes_1_0_1"));
    ASSERT_EQ(channel.keys()[0].time, 1.0f);
    Channel::State state;
    state.value[0] = 9.0f;
    channel.reset_state(&state);
    EXPECT_EQ(state.time, 1.0f);
    EXPECT_EQ(state.float1(), 0.0f);
}

// A float1 channel of Linear keys appended in code, with a state reset on it.
void linear_channel(Channel& channel, Channel::State& state, std::initializer_list<std::pair<f32, f32>> keys) {
    channel.reset(Channel::dataFloat1, Channel::interpLinear);
    for (const auto& [t, v] : keys)
        ASSERT_TRUE(channel.add_float_key(t, v));
    channel.reset_state(&state);
}

TEST(ChannelSearch, ATimeBackBeforeTheCurrentSegmentGivesThePreModeResultOfTheFirstKey) {
    Channel channel;
    Channel::State state;
    linear_channel(channel, state, {{0.0f, 1.0f}, {1.0f, 3.0f}, {2.0f, 7.0f}, {3.0f, 4.0f}});
    channel.reset_state(&state);
    channel.evaluate(2.5f, &state);
    EXPECT_EQ(state.key1, 2u);
    EXPECT_EQ(state.key2, 3u);
    EXPECT_FLOAT_EQ(state.float1(), 5.5f);
    // Back into the segment before: the search stays, so this counts as before key1.
    channel.evaluate(-1.0f, &state);
    EXPECT_EQ(state.key1, 2u);
    EXPECT_EQ(state.float1(), 1.0f);
    // A restart goes through reset_state.
    channel.reset_state(&state);
    channel.evaluate(1.5f, &state);
    EXPECT_FLOAT_EQ(state.float1(), 5.0f);
}

TEST(ChannelSearch, ATimeEqualToAKeysTimeStaysInTheSegmentEndingThere) {
    Channel channel;
    Channel::State state;
    linear_channel(channel, state, {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 0.0f}});
    channel.evaluate(1.0f, &state);
    EXPECT_EQ(state.key1, 0u);
    EXPECT_EQ(state.key2, 1u);
    EXPECT_EQ(state.float1(), 10.0f);
    // One step over several keys lands past the end: the last key holds.
    channel.evaluate(5.0f, &state);
    EXPECT_EQ(state.key1, 2u);
    EXPECT_EQ(state.key2, 2u);
    EXPECT_EQ(state.float1(), 0.0f);
}

TEST(ChannelSearch, PlayingForwardAllocatesNothing) {
    Channel channel;
    channel.reset(Channel::dataFloat3, Channel::interpLinear);
    for (u32 i = 0; i < 200; ++i)
        channel.add_vector_key(0.125f * f32(i), Vector3(f32(i), 0.0f, -f32(i)));
    Channel::State state;
    channel.reset_state(&state);
    const AllocatorStats std_before = MemoryManager::std_allocator()->stats();
    const AllocatorStats tmp_before = MemoryManager::tmp_allocator()->stats();
    for (u32 i = 0; i < 1000; ++i)
        channel.evaluate(1.0f / 64.0f, &state);
    for (const auto& [before, allocator] :
         {std::pair{std_before, MemoryManager::std_allocator()}, {tmp_before, MemoryManager::tmp_allocator()}}) {
        EXPECT_EQ(allocator->stats().alloc, before.alloc) << allocator->name();
        EXPECT_EQ(allocator->stats().realloc, before.realloc) << allocator->name();
    }
    EXPECT_EQ(state.key2, 125u); // 15.625 s, the time of key 125: the search has moved with the time
    EXPECT_EQ(state.float3().x, 125.0f);
}

// Keys appended in code: only to a channel of the key's data type, and never with a stride of 0.
TEST(ChannelAppend, KeysAreAppendedOnlyToTheirDataTypeAndNeverWithAStrideOfZero) {
    struct Row {
        const char* name;
        bool reset;
        u32 data_type;
        bool vector;
        bool result;
        u32 keys;
        const char* assertion;
    };
    const Row rows[] = {
        {"a fresh channel (stride 0), float key", false, 0, false, false, 0, "_data_stride"},
        {"a fresh channel, vector key", false, 0, true, false, 0, nullptr},
        {"float1, float key", true, Channel::dataFloat1, false, true, 1, nullptr},
        {"float1, vector key", true, Channel::dataFloat1, true, false, 0, nullptr},
        {"float3, float key", true, Channel::dataFloat3, false, false, 0, nullptr},
        {"float3, vector key", true, Channel::dataFloat3, true, true, 1, nullptr},
        {"float4, float key", true, Channel::dataFloat4, false, false, 0, nullptr},
        {"float4, vector key", true, Channel::dataFloat4, true, false, 0, nullptr},
        {"int1, float key", true, Channel::dataInt1, false, false, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::LogSession log;
        test::AssertRecorder asserts;
        Channel channel;
        if (row.reset)
            channel.reset(row.data_type, Channel::interpLinear);
        bool result = false;
        if (row.vector) {
            channel.add_vector_key(0.5f, Vector3(1.0f, 2.0f, 3.0f));
            result = channel.key_count() == 1;
        } else {
            result = channel.add_float_key(0.5f, 1.0f);
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(channel.key_count(), row.keys);
        EXPECT_EQ(asserts.count(), row.assertion ? 1u : 0u);
        if (row.assertion) {
            EXPECT_TRUE(asserts.fired(row.assertion));
        }
        if (row.keys) {
            EXPECT_TRUE(channel.owns_keys());
            EXPECT_EQ(channel.keys()[0].type, u32(Channel::Key::typeLinear));
            EXPECT_EQ(channel.keys()[0].time, 0.5f);
            EXPECT_EQ(channel.keys()[0].value[0], 1.0f);
            EXPECT_EQ(channel.duration(), 0.5f);
        }
    }
}

TEST(ChannelAppend, EachKeyGrowsTheBlockByOneKeyOnStdMem) {
    Channel channel;
    channel.reset(Channel::dataFloat3, Channel::interpLinear);
    Allocator* std_mem = MemoryManager::std_allocator();
    for (u32 i = 0; i < 5; ++i) {
        const i32 reallocs = std_mem->stats().realloc;
        channel.add_vector_key(f32(i), Vector3(f32(i), 2.0f * f32(i), 3.0f));
        EXPECT_EQ(std_mem->stats().realloc, reallocs + 1);
        EXPECT_GE(std_mem->block_size(channel.keys()), (i + 1) * 24u);
    }
    EXPECT_EQ(channel.key_count(), 5u);
    EXPECT_EQ(channel.duration(), 4.0f);
    EXPECT_EQ(channel.keys()[3].value[1], 6.0f);
    Channel::State state;
    channel.reset_state(&state);
    channel.evaluate(2.5f, &state);
    EXPECT_FLOAT_EQ(state.float3().y, 5.0f);
}

TEST(ChannelAppend, KeysAppendedToARecordExtendItAndResetKeepsTheModes) {
    Channel channel;
    ASSERT_TRUE(read(channel, "valid"));
    ASSERT_TRUE(channel.add_float_key(1.5f, 8.0f));
    EXPECT_EQ(channel.key_count(), 4u);
    EXPECT_EQ(channel.keys()[0].value[0], 1.0f);
    EXPECT_EQ(channel.duration(), 1.5f);

    channel.reset(Channel::dataFloat4, Channel::interpSpherical);
    EXPECT_EQ(channel.key_count(), 0u);
    EXPECT_EQ(channel.keys(), nullptr);
    EXPECT_FALSE(channel.owns_keys());
    EXPECT_EQ(channel.data_stride(), 24u);
    EXPECT_EQ(channel.duration(), 0.0f);
    EXPECT_EQ(channel.data_type(), u32(Channel::dataFloat4));
    EXPECT_EQ(channel.interp_type(), u32(Channel::interpSpherical));
    EXPECT_EQ(channel.pre_mode(), 0u);
    EXPECT_EQ(channel.post_mode(), 2u);
}

TEST(ChannelAsserts, AnEmptyChannelANullStateAndANonStepIntegerKeyAreAssertedAndSafe) {
    test::LogSession log;
    test::AssertRecorder asserts;
    Channel empty;
    Channel::State state;
    state.value[0] = 4.0f;
    empty.reset_state(&state);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(state.key2, 0u);
    empty.evaluate(0.5f, &state);
    EXPECT_TRUE(asserts.fired("_key_count"));
    EXPECT_EQ(state.value[0], 4.0f);
    empty.evaluate(0.5f, nullptr);
    empty.reset_state(nullptr);
    EXPECT_TRUE(asserts.fired("state"));

    // An int1 channel whose second key is Linear: asserted, still a step.
    asserts.clear();
    Channel ints;
    ASSERT_TRUE(read(ints, "int_not_step"));
    ints.reset_state(&state);
    ints.evaluate(0.5f, &state);
    EXPECT_TRUE(asserts.fired("key2->type == Key::typeStep"));
    EXPECT_EQ(state.int1(), 3);

    // A state of another, longer channel is brought into range.
    asserts.clear();
    state.key1 = 40;
    state.key2 = 41;
    ints.evaluate(0.0f, &state);
    EXPECT_EQ(state.key1, 1u);
    EXPECT_EQ(state.int1(), 4);
    EXPECT_EQ(asserts.count(), 0u);
}

// The cases the reference wrote are all played by one of the tests above.
TEST(ChannelReferenceCases, EveryReferenceCaseIsPlayed) {
    for (const auto& [name, c] : cases())
        EXPECT_TRUE(name.rfind("modes_", 0) == 0 ||
                    std::find(std::begin(ReferenceCases), std::end(ReferenceCases), name) != std::end(ReferenceCases))
            << name;
}

} // namespace
