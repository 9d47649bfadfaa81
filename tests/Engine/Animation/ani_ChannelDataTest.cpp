// ani2::Channel's data forms: "A2CH" records laid out by the Python fixture script (byte orders, strides,
// the refusals that keep the previous keys), the text form with each of its messages, and the dump against
// a checked-in text.
#include "Core/mem/MemoryManager.h"

#include "ChannelTestSupport.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using ani2::Channel;
using ani_test::channel_errors;
using ani_test::read;

// The keys of the "valid" record: Linear (0, 1), (0.5, 2), (1, 4); interpolation step, pre 0, post 2.
void expect_valid_keys(const Channel& channel) {
    ASSERT_EQ(channel.key_count(), 3u);
    EXPECT_EQ(channel.data_type(), u32(Channel::dataFloat1));
    EXPECT_EQ(channel.interp_type(), u32(Channel::interpStep));
    EXPECT_EQ(channel.pre_mode(), 0u);
    EXPECT_EQ(channel.post_mode(), 2u);
    EXPECT_EQ(channel.data_stride(), 24u);
    EXPECT_TRUE(channel.owns_keys());
    const f32 times[] = {0.0f, 0.5f, 1.0f}, values[] = {1.0f, 2.0f, 4.0f};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(channel.keys()[i].type, u32(Channel::Key::typeLinear)) << i;
        EXPECT_EQ(channel.keys()[i].time, times[i]) << i;
        EXPECT_EQ(channel.keys()[i].value[0], values[i]) << i;
    }
    EXPECT_EQ(channel.duration(), 1.0f);
}

TEST(ChannelRead, RecordsOfEitherByteOrderAndAnyStrideFromTwentyFourGiveTheSameKeys) {
    for (const auto& [name, order] : {std::pair{"valid", byteOrderLittleEndian},
                                      {"big_endian", byteOrderBigEndian},
                                      {"stride_28", byteOrderLittleEndian}}) {
        SCOPED_TRACE(name);
        const std::vector<u8> bytes = ani_test::record(name);
        std::vector<u8> stream = bytes;
        stream.insert(stream.end(), {1, 2, 3});
        InMemStream in(stream.data(), u32(stream.size()));
        in._byte_order = order;
        Channel channel;
        ASSERT_TRUE(channel.read(in));
        EXPECT_EQ(in.position(), bytes.size()); // the next record starts right after the keys
        expect_valid_keys(channel);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(channel.keys()) % 16, 0u);
    }
}

TEST(ChannelRead, ABlockThatIsNotAMultipleOfTheStrideKeepsItsWholeKeysAndEqualTimesAreAccepted) {
    Channel channel;
    ASSERT_TRUE(read(channel, "short_block"));
    EXPECT_EQ(channel.key_count(), 2u);
    EXPECT_EQ(channel.duration(), 0.5f);

    // Equal times never reach the division: the value at the shared time is the first's segment end.
    test::AssertRecorder asserts;
    ASSERT_TRUE(read(channel, "times_equal"));
    ASSERT_EQ(channel.key_count(), 4u);
    Channel::State state;
    channel.reset_state(&state);
    const std::pair<f32, f32> walk[] = {{0.25f, 1.5f}, {0.25f, 2.0f}, {0.25f, 4.0f}, {0.25f, 5.0f}, {1.0f, 5.0f}};
    for (const auto& [dt, value] : walk) {
        channel.evaluate(dt, &state);
        EXPECT_EQ(state.float1(), value) << state.time;
    }
    EXPECT_EQ(asserts.count(), 0u);

    ASSERT_TRUE(read(channel, "empty"));
    EXPECT_EQ(channel.key_count(), 0u);
    EXPECT_EQ(channel.keys(), nullptr);
    EXPECT_FALSE(channel.owns_keys());
    EXPECT_EQ(channel.data_type(), u32(Channel::dataFloat3));
    EXPECT_EQ(channel.pre_mode(), 2u);
    EXPECT_EQ(channel.post_mode(), 0u);
}

// Each refusal logs one error, allocates nothing that stays, and leaves the keys and fields read before.
TEST(ChannelRead, RefusedRecordsLogTheirReasonAndKeepThePreviousKeys) {
    struct Row {
        const char* record;
        const char* error;
        bool allocates; // whether the key block is allocated before the refusal
    };
    const Row rows[] = {
        {"stride_0", "key stride 0 is below 24 bytes\n", false},
        {"stride_20", "key stride 20 is below 24 bytes\n", false},
        {"block_too_large", "key block of 73 bytes is larger than the 72 bytes left\n", false},
        {"block_huge", "key block of 4294967280 bytes is larger than the 72 bytes left\n", false},
        {"times_decrease", "time of key [2] goes back (0.2500 after 0.5000)\n", true},
        {"time_nan", "time of key [1] is not finite\n", true},
        {"time_inf", "time of key [0] is not finite\n", true},
        {"wrong_tag", "no \"A2CH\" channel record\n", false},
        {"header_only", "channel record cut short in its header (10 bytes left)\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        Channel channel;
        ASSERT_TRUE(read(channel, "valid"));
        test::LogSession log;
        Allocator* std_mem = MemoryManager::std_allocator();
        const AllocatorStats before = std_mem->stats();
        EXPECT_FALSE(read(channel, row.record));
        const std::vector<std::string> errors = channel_errors(log.lines());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], row.error);
        EXPECT_EQ(std_mem->stats().alloc, before.alloc + (row.allocates ? 1 : 0));
        EXPECT_EQ(std_mem->stats().live, before.live);
        expect_valid_keys(channel);
    }
}

TEST(ChannelRead, AWrongTagLeavesTheStreamFourBytesOn) {
    const std::vector<u8> bytes = ani_test::record("wrong_tag");
    InMemStream in(bytes.data(), u32(bytes.size()));
    test::LogSession log;
    Channel channel;
    EXPECT_FALSE(channel.read(in));
    EXPECT_EQ(in.position(), 4u);
}

// ---- the text form ----

std::string key_text(const std::string& attributes) {
    return "    key\n    {\n" + attributes + "    }\n";
}

std::string channel_text(const std::string& header, const std::vector<std::string>& keys) {
    std::string text = "channel\n{\n" + header;
    for (const std::string& k : keys)
        text += key_text(k);
    return text + "}\n";
}

const std::string Float1 = "    data_type = \"float1\"\n    interp_type = \"linear\"\n";
const std::string Linear0 = "        type = \"linear\"\n        time = 0\n        val_0 = 1\n";
const std::string Linear1 = "        type = \"linear\"\n        time = 1\n        val_0 = 2\n";

struct Loaded {
    bool ok;
    std::vector<std::string> errors;
};

Loaded load(Channel& channel, const std::string& text) {
    auto tree = ani_test::parse(text);
    test::LogSession log;
    const bool ok = channel.load(tree->get_node("/channel"));
    return {ok, channel_errors(log.lines())};
}

TEST(ChannelLoad, EveryRefusalLogsItsOwnMessage) {
    struct Row {
        const char* name;
        std::string text;
        const char* error;
        u32 keys_after; // keys the channel holds afterwards (the three it had when the header fails)
    };
    const std::string key_nan = "        type = \"linear\"\n        time:f = 0x7FC00000\n        val_0 = 1\n";
    const Row rows[] = {
        {"no data_type", channel_text("    interp_type = \"linear\"\n", {Linear0}), "'data_type' missing\n", 3},
        {"data_type not a text", channel_text("    data_type = 1\n    interp_type = \"linear\"\n", {Linear0}),
         "'data_type' missing\n", 3},
        {"no interp_type", channel_text("    data_type = \"float1\"\n", {Linear0}), "'interp_type' missing\n", 3},
        {"unknown data_type", channel_text("    data_type = \"float2\"\n    interp_type = \"linear\"\n", {Linear0}),
         "unknown data_type \"float2\"\n", 3},
        {"unknown interp_type", channel_text("    data_type = \"float1\"\n    interp_type = \"cubic\"\n", {Linear0}),
         "unknown interp_type \"cubic\"\n", 3},
        {"key without type", channel_text(Float1, {Linear0, "        time = 1\n        val_0 = 2\n"}),
         "'type' misssing in key [1]\n", 1},
        {"key without time", channel_text(Float1, {"        type = \"linear\"\n        val_0 = 2\n"}),
         "'time' misssing in key [0]\n", 0},
        {"time as a text",
         channel_text(Float1, {"        type = \"linear\"\n        time:s = \"1\"\n        val_0 = 2\n"}),
         "'time' misssing in key [0]\n", 0},
        {"unknown key type",
         channel_text(Float1, {Linear0, "        type = \"bezier\"\n        time = 1\n        val_0 = 2\n"}),
         "unknown type \"bezier\" in key [1]\n", 1},
        {"missing value", channel_text(Float1, {"        type = \"linear\"\n        time = 0\n"}),
         "missing \"val_0\" in key [0]\n", 0},
        {"tcb without bias",
         channel_text(Float1, {"        type = \"tcb\"\n        time = 0\n        val_0 = 1\n        val_1 = 0\n"
                               "        val_2 = 0\n"}),
         "missing \"val_3\" in key [0]\n", 0},
        {"float3 short of z",
         channel_text("    data_type = \"float3\"\n    interp_type = \"linear\"\n",
                      {"        type = \"linear\"\n        time = 0\n        val_0 = 1\n        val_1 = 2\n"}),
         "missing \"val_2\" in key [0]\n", 0},
        {"time going back", channel_text(Float1, {Linear1, Linear0}),
         "time of key [1] goes back (0.0000 after 1.0000)\n", 1},
        {"time not a number", channel_text(Float1, {Linear0, key_nan}), "time of key [1] is not finite\n", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Channel channel;
        ASSERT_TRUE(read(channel, "valid"));
        const Loaded loaded = load(channel, row.text);
        EXPECT_FALSE(loaded.ok);
        ASSERT_EQ(loaded.errors.size(), 1u);
        EXPECT_EQ(loaded.errors[0], row.error);
        EXPECT_EQ(channel.key_count(), row.keys_after);
        if (row.keys_after == 3)
            expect_valid_keys(channel);
    }
}

TEST(ChannelLoad, ANullNodeIsAssertedAndRefused) {
    test::LogSession log;
    test::AssertRecorder asserts;
    Channel channel;
    EXPECT_FALSE(channel.load(nullptr));
    EXPECT_TRUE(asserts.fired("cfg"));
}

struct StoredKey {
    u32 type;
    f32 time;
    f32 value[4];
};

// Which keys each data type stores: the others are read and skipped without a message.
TEST(ChannelLoad, EachDataTypeStoresItsKindsOfKeysAndSkipsTheRest) {
    const std::string nan = "0x7FC00000";
    struct Row {
        const char* name;
        std::string header;
        std::vector<std::string> keys;
        u32 interp_type;
        std::vector<StoredKey> stored;
    };
    auto key = [](const char* type, const char* time, const std::vector<std::string>& values) {
        std::string text = std::string("        type = \"") + type + "\"\n        time = " + time + "\n";
        for (size_t i = 0; i < values.size(); ++i)
            text += "        val_" + std::to_string(i) + (values[i].rfind("0x", 0) == 0 ? ":f = " : " = ") + values[i] +
                    "\n";
        return text;
    };
    const Row rows[] = {
        {"float1",
         Float1,
         {key("linear", "0", {"1.5"}), key("step", "0.25", {"2"}), key("tcb", "0.5", {"3", "-0.5", "0.5", "1.5"}),
          key("TCB", "0.75", {"4", "-0.0005", "1.0005", "0.25"}), key("slerp", "1", {"5"}),
          key("linearblend", "1.25", {"6"}), key("nlerp", "1.5", {"7"}), key("Linear", "2", {"8"})},
         Channel::interpLinear,
         {{Channel::Key::typeLinear, 0.0f, {1.5f, 0, 0, 0}},
          {Channel::Key::typeTCB, 0.5f, {3.0f, 0.0f, 0.5f, 1.0f}},
          {Channel::Key::typeTCB, 0.75f, {4.0f, -0.0005f, 1.0005f, 0.25f}},
          {Channel::Key::typeLinear, 2.0f, {8.0f, 0, 0, 0}}}},
        // A TCB key of a vector would need six values: skipped, whatever attributes it has.
        {"float3",
         "    data_type = \"FLOAT3\"\n    interp_type = \"Spherical\"\n",
         {key("linear", "0", {"1", "2", "3"}), key("tcb", "0.5", {"1", "2", "3", "0", "0", "0"}),
          key("tcb", "0.75", {}), key("slerp", "1", {"4", "5", "6"}), key("LINEAR", "1.5", {"-1", "-2", "-3"})},
         Channel::interpSpherical,
         {{Channel::Key::typeLinear, 0.0f, {1, 2, 3, 0}}, {Channel::Key::typeLinear, 1.5f, {-1, -2, -3, 0}}}},
        {"float4",
         "    data_type = \"float4\"\n    interp_type = \"linear_blend\"\n",
         {key("linear", "0", {"0", "0", "2", "0"}), key("slerp", "1", {"0", "3", "0", "4"}),
          key("slerp", "1.5", {"0", "0", "0", "0"}), key("nlerp", "2", {"1", "0", "0", "0"}),
          key("step", "2.5", {"1", "0", "0", "0"}), key("tcb", "3", {})},
         Channel::interpLinearBlend,
         {{Channel::Key::typeLinear, 0.0f, {0, 0, 2, 0}},
          {Channel::Key::typeSlerp, 1.0f, {0, 0.6f, 0, 0.8f}},
          {Channel::Key::typeSlerp, 1.5f, {0, 0, 0, 0}}}},
        // Every int1 key is a Step key of its truncated val_0 (NaN and out-of-range values clamped first).
        {"int1",
         "    data_type = \"Int1\"\n    interp_type = \"linear\"\n",
         {key("linear", "0", {"3.7"}), key("tcb", "1", {"-2.9"}), key("nlerp", "2", {"0x50DF8475"}),
          key("slerp", "3", {"0xD0DF8475"}), key("step", "4", {nan})},
         Channel::interpStep,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Channel channel;
        const Loaded loaded = load(channel, channel_text(row.header, row.keys));
        EXPECT_TRUE(loaded.ok);
        EXPECT_TRUE(loaded.errors.empty()) << (loaded.errors.empty() ? "" : loaded.errors[0]);
        EXPECT_EQ(channel.interp_type(), row.interp_type);
        EXPECT_EQ(channel.data_stride(), 24u);
        if (channel.data_type() == Channel::dataInt1) {
            const i32 ints[] = {3, -2, 2147483647, i32(-2147483647 - 1), 0};
            ASSERT_EQ(channel.key_count(), 5u);
            for (u32 i = 0; i < 5; ++i) {
                EXPECT_EQ(channel.keys()[i].type, u32(Channel::Key::typeStep)) << i;
                EXPECT_EQ(channel.keys()[i].time, f32(i)) << i;
                EXPECT_EQ(channel.keys()[i].int_value(), ints[i]) << i;
            }
            continue;
        }
        ASSERT_EQ(channel.key_count(), row.stored.size());
        for (size_t i = 0; i < row.stored.size(); ++i) {
            EXPECT_EQ(channel.keys()[i].type, row.stored[i].type) << i;
            EXPECT_EQ(channel.keys()[i].time, row.stored[i].time) << i;
            for (u32 v = 0; v < 4; ++v)
                EXPECT_FLOAT_EQ(channel.keys()[i].value[v], row.stored[i].value[v]) << i << " value " << v;
        }
    }
}

TEST(ChannelLoad, NoKeysIsAnEmptyChannelAndAReloadReplacesTheKeys) {
    Channel channel;
    ASSERT_TRUE(read(channel, "valid"));
    Loaded loaded = load(channel, channel_text("    data_type = \"float3\"\n    interp_type = \"linear\"\n", {}));
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(channel.key_count(), 0u);
    EXPECT_EQ(channel.data_type(), u32(Channel::dataFloat3));
    EXPECT_EQ(channel.pre_mode(), 0u); // modes are the record's, kept by the reset

    loaded = load(channel, channel_text(Float1, {Linear0, Linear1}));
    EXPECT_TRUE(loaded.ok);
    ASSERT_EQ(channel.key_count(), 2u);
    EXPECT_EQ(channel.duration(), 1.0f);
    Channel::State state;
    channel.reset_state(&state);
    channel.evaluate(0.75f, &state);
    EXPECT_FLOAT_EQ(state.float1(), 1.75f);
}

// Rotations about z by 0, 90 and 180 degrees, keyed in text (the slerp keys given at twice their length),
// then the same channel read over by a record: every segment plays the closed form of its own keys,
// (0, 0, sin(a / 2), cos(a / 2)) at the angle a the time reaches, whichever way the keys arrived.
TEST(ChannelLoad, SlerpKeysLoadedOrReadOverOthersPlayTheirOwnRotations) {
    const std::string header = "    data_type = \"float4\"\n    interp_type = \"spherical\"\n";
    auto quat_key = [](const char* type, const char* time, const char* z, const char* w) {
        return std::string("        type = \"") + type + "\"\n        time = " + time +
               "\n        val_0 = 0\n        val_1 = 0\n        val_2 = " + z + "\n        val_3 = " + w + "\n";
    };
    Channel channel;
    ASSERT_TRUE(read(channel, "valid"));
    const Loaded loaded = load(channel, channel_text(header, {quat_key("linear", "0", "0", "1"),
                                                              quat_key("slerp", "1", "1.41421356", "1.41421356"),
                                                              quat_key("slerp", "2", "2", "0")}));
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(channel.key_count(), 3u);
    const f64 pi = 3.14159265358979;
    Channel::State state;
    channel.reset_state(&state);
    for (const f32 dt : {0.25f, 0.5f, 0.75f}) { // times 0.25, 0.75, 1.5
        channel.evaluate(dt, &state);
        const f64 half = 0.25 * pi * f64(state.time);
        EXPECT_NEAR(state.value[2], std::sin(half), 1e-6) << state.time;
        EXPECT_NEAR(state.value[3], std::cos(half), 1e-6) << state.time;
        EXPECT_NEAR(state.value[0], 0.0, 1e-6) << state.time;
    }

    // The reference record's slerp keys, read over the text's: the values are the record's.
    ASSERT_TRUE(read(channel, "slerp"));
    Channel fresh;
    ASSERT_TRUE(read(fresh, "slerp"));
    Channel::State over, alone;
    channel.reset_state(&over);
    fresh.reset_state(&alone);
    for (u32 i = 0; i < 12; ++i) {
        channel.evaluate(0.2f, &over);
        fresh.evaluate(0.2f, &alone);
        for (u32 v = 0; v < 4; ++v)
            EXPECT_EQ(over.value[v], alone.value[v]) << i << " value " << v;
    }
}

// ---- the dump ----

TEST(ChannelDump, TheDumpWritesTheCheckedInText) {
    const std::pair<const char*, u32> dumps[] = {
        {"dump_rotation", 2}, {"dump_tcb", 0}, {"dump_int", 4}, {"dump_vector", 0}};
    Channel channels[4];
    for (u32 i = 0; i < 4; ++i)
        ASSERT_TRUE(read(channels[i], dumps[i].first)) << dumps[i].first;
    test::LogSession log;
    for (u32 i = 0; i < 4; ++i)
        channels[i].dump(dumps[i].second);
    EXPECT_EQ(log.raw_text(), test::read_file(std::string(TARVOS_ANIMATION_TEST_DIR) + "/data/channel_dump.txt"));
}

} // namespace
