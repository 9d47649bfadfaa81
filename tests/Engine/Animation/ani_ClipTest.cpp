// Animation clips and channel sets: the writer's payload against clip_ref.py's (Python's struct), the round
// trip through a package into the "Animation2" pool, node decoding under both layouts (the layout-1
// rotations against scipy), refused records, duplicates, the dump, and the channel sets' own behaviour.
#include "Core/ct/Handle.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Animation/ani_Clip.h"
#include "tools/animation_clip_writer.h"
#include "tools/package_builder.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ani2::ChannelSet;
using ani2::Clip;
using tp25::ClipChannel;
using tp25::ClipDescription;
using tp25::ClipNode;

const std::string& fixture_dir() {
    static const std::string dir = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_ANIMATION_TEST_DIR + "/clip_ref.py' '" +
                                    TARVOS_CLIP_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_CLIP_FIXTURE_DIR);
    }();
    return dir;
}

std::vector<u8> fixture(const std::string& name) {
    const std::string bytes = test::read_file(fixture_dir() + "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return std::vector<u8>(bytes.begin(), bytes.end());
}

ClipChannel channel(const char* name, u32 data_type, std::vector<std::vector<f32>> keys) {
    ClipChannel c;
    c.name = name;
    c.data_type = data_type;
    for (const std::vector<f32>& k : keys) {
        tp25::ClipKey key;
        key.time = k[0];
        for (size_t i = 1; i < k.size(); ++i)
            key.value[i - 1] = k[i];
        c.keys.push_back(key);
    }
    return c;
}

ClipChannel float1(const char* name, std::vector<std::vector<f32>> keys) {
    return channel(name, ani2::Channel::dataFloat1, keys);
}

// The descriptions clip_ref.py lays out.
ClipDescription walk() {
    ClipDescription d;
    d.layout = 1;
    d.nodes.push_back({"Hip",
                       {float1("tx", {{0, 1}, {2, 3}}), float1("ty", {{0, -2}}), float1("tz", {{0, 0.5f}}),
                        float1("ry", {{0, 0.4f}}), float1("rx", {{0, -0.3f}})}});
    d.nodes.push_back({"spine", {float1("x", {{0, 0.25f}}), float1("y", {{0, 0.25f}}), float1("z", {{0, 0.25f}})}});
    d.nodes.push_back({"hip",
                       {float1("x", {{0, 0}}), float1("y", {{0, 0}}), float1("z", {{0, 0}}), float1("a3", {{0, 0.3f}}),
                        float1("a4", {{0, -0.7f}}), float1("a5", {{0, 1.1f}})}});
    d.motive = 0;
    d.motive_offset[0] = 1.5f;
    d.motive_offset[1] = -2.0f;
    d.motive_offset[2] = 0.25f;
    return d;
}

ClipDescription turn() {
    ClipDescription d;
    d.layout = 2;
    d.nodes.push_back({"root", {channel("t", ani2::Channel::dataFloat3, {{0, 1, 2, 3}})}});
    d.nodes.push_back({"head",
                       {channel("t", ani2::Channel::dataFloat3, {{0, 4, 5, 6}}),
                        channel("q", ani2::Channel::dataFloat4, {{0, 0, 0.6f, 0, 0.8f}, {1, 0.6f, 0, 0, 0.8f}})}});
    return d;
}

struct Rotation {
    f32 a[3];
    f64 q[4];
};

std::vector<Rotation> rotations() {
    std::istringstream in(test::read_file(fixture_dir() + "/rotations.txt"));
    std::vector<Rotation> out;
    Rotation r;
    while (in >> r.a[0] >> r.a[1] >> r.a[2] >> r.q[0] >> r.q[1] >> r.q[2] >> r.q[3])
        out.push_back(r);
    EXPECT_FALSE(out.empty());
    return out;
}

// Sign-normalised (w >= 0) comparison within 1e-6.
void expect_rotation(const Quaternion& q, const f64* expected) {
    const f64 s = q.w < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(s * q.x, expected[0], 1e-6);
    EXPECT_NEAR(s * q.y, expected[1], 1e-6);
    EXPECT_NEAR(s * q.z, expected[2], 1e-6);
    EXPECT_NEAR(s * q.w, expected[3], 1e-6);
}

std::vector<std::string> clip_errors(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("error|ani2::Clip|", 0) == 0)
            out.push_back(l.substr(17));
    return out;
}

struct ClipPoolTest : ::testing::Test {
    ClipPoolTest() {
        ResourceCache::Instance()->initialize();
        Clip::register_pool();
    }
    ~ClipPoolTest() override {
        for (const char* p : {"Clips", "More"})
            ResourceCache::Instance()->unload_package(p);
        Clip::unregister_pool();
    }
    bool load(const tp25::Package& package, const char* name = "Clips") {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tp25::write(package, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        return ResourceCache::Instance()->load_builtin_package(stream, name);
    }
    static Clip* get(const char* name) { return static_cast<Clip*>(Handle::get(Clip::find_handle(name))); }
};

TEST(ClipWriter, ThePayloadIsThePythonReferenceByteForByte) {
    EXPECT_EQ(tp25::clip_payload(walk()), fixture("walk.bin"));
    EXPECT_EQ(tp25::clip_payload(turn()), fixture("turn.bin"));
}

TEST(ClipWriter, TheTextSourceGivesTheSamePayload) {
    const std::string text = test::read_file(std::string(TARVOS_ANIMATION_TEST_DIR) + "/data/turn.tc");
    test::LogSession log;
    ClipDescription d;
    std::string error;
    ASSERT_TRUE(tp25::clip_description(text, d, error)) << error;
    EXPECT_EQ(tp25::clip_payload(d), fixture("turn.bin"));

    struct Row {
        const char* source;
        const char* error;
    };
    const Row rows[] = {
        {"other { }\n", "no \"clip\" block"},
        {"clip { layout = 3 }\n", "the layout must be 1 or 2"},
        {"clip { node { name = \"a\" } }\n", "node [0] \"a\" has no channels or a channel that does not load"},
        {"clip { node { channel { } } }\n", "node [0] has no name"},
        {"clip { motive = \"b\"  node { name = \"a\"  channel { data_type = \"float1\"  interp_type = \"linear\" } } "
         "}\n",
         "the motive node \"b\" is no node of the clip"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_FALSE(tp25::clip_description(row.source, d, error));
        EXPECT_EQ(error, row.error);
    }
}

TEST_F(ClipPoolTest, AClipFromThePackageDecodesItsNodesUnderBothLayouts) {
    tp25::Package p;
    p.add("Animation2", "walk", 7, tp25::clip_payload(walk()));
    p.add("Animation2", "turn", 7, tp25::clip_payload(turn()), tp25::methodLZ4);
    ASSERT_TRUE(load(p));
    Clip* clip = get("walk");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Handle::get(clip->handle()), clip);
    EXPECT_TRUE(Clip::find_handle("missing").is_null());
    EXPECT_EQ(clip->channel_layout(), 1u);
    ASSERT_EQ(clip->node_count(), 3u);
    EXPECT_FLOAT_EQ(clip->duration(), 2.0f);
    EXPECT_EQ(clip->motive_node(), 0);

    // Names match exactly, case and all.
    const std::pair<const char*, i32> finds[] = {{"Hip", 0}, {"hip", 2},    {"HIP", -1}, {"spine", 1},
                                                 {"", -1},   {nullptr, -1}, {"spin", -1}};
    for (const auto& f : finds)
        EXPECT_EQ(clip->find_node(f.first), f.second) << (f.first ? f.first : "(null)");

    const std::vector<Rotation> expected = rotations();
    struct Row {
        const char* node;
        Vector3 translation;
        const f64* rotation; // null: the identity
    };
    const f64 identity[4] = {0, 0, 0, 1};
    const Row rows[] = {
        {"Hip", {1, -2, 0.5f}, expected[0].q}, // five channels: the third angle is 0
        {"spine", {0.25f, 0.25f, 0.25f}, identity},
        {"hip", {0, 0, 0}, expected[1].q},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.node);
        const ChannelSet& set = clip->node_set(u32(clip->find_node(row.node)));
        ChannelSet::State state;
        set.reset_state(&state);
        Vector3 t;
        Quaternion q;
        Clip::node_translation(&t, set, state, clip->channel_layout());
        Clip::node_rotation(&q, set, state, clip->channel_layout());
        EXPECT_FLOAT_EQ(t.x, row.translation.x);
        EXPECT_FLOAT_EQ(t.y, row.translation.y);
        EXPECT_FLOAT_EQ(t.z, row.translation.z);
        expect_rotation(q, row.rotation);
    }
    // Halfway through "Hip"'s x channel.
    const ChannelSet& hip = clip->node_set(0);
    ChannelSet::State state;
    hip.reset_state(&state);
    hip.evaluate(1.0f, &state);
    Vector3 t;
    Clip::node_translation(&t, hip, state, 1);
    EXPECT_FLOAT_EQ(t.x, 2.0f);

    Clip* layout2 = get("turn");
    ASSERT_NE(layout2, nullptr);
    EXPECT_EQ(layout2->motive_node(), -1);
    const ChannelSet& root = layout2->node_set(0);
    root.reset_state(&state);
    Quaternion q;
    Clip::node_translation(&t, root, state, 2);
    Clip::node_rotation(&q, root, state, 2);
    EXPECT_EQ(t.x, 1.0f);
    EXPECT_EQ(t.z, 3.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f); // no channel 1: (0, 0, 0, 1) stays
    const ChannelSet& head = layout2->node_set(1);
    head.reset_state(&state);
    Clip::node_rotation(&q, head, state, 2);
    EXPECT_FLOAT_EQ(q.y, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);

    // Any other layout asserts and keeps the start values.
    test::AssertRecorder asserts;
    Clip::node_translation(&t, head, state, 3);
    Clip::node_rotation(&q, head, state, 0);
    EXPECT_EQ(asserts.count(), 2u);
    EXPECT_TRUE(asserts.fired("unsupported channel-layout") ||
                asserts.failures()[0].message == "unsupported channel-layout");
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
}

TEST(ClipDecoding, LayoutOneAnglesTurnAboutYThenXThenZ) {
    for (const Rotation& r : rotations()) {
        SCOPED_TRACE(testing::Message() << r.a[0] << " " << r.a[1] << " " << r.a[2]);
        ClipDescription d;
        ClipNode node;
        for (const char* n : {"x", "y", "z"})
            node.channels.push_back(float1(n, {{0, 0}}));
        for (f32 a : r.a)
            node.channels.push_back(float1("a", {{0, a}}));
        d.nodes.push_back(node);
        const std::vector<u8> payload = tp25::clip_payload(d);
        // The set alone, read from inside the payload: past the node name table, layout, count and index.
        InMemStream in(payload.data() + 8 + 4 + 4 + 4 + 4, u32(payload.size() - 24));
        ChannelSet set;
        ASSERT_TRUE(set.read(in));
        ChannelSet::State state;
        set.reset_state(&state);
        Quaternion q;
        Clip::node_rotation(&q, set, state, 1);
        expect_rotation(q, r.q);
    }
}

TEST_F(ClipPoolTest, ThePackageToolPacksATextSource) {
    const std::string command = std::string(TARVOS_TP25PACK) +
                                " clips.tp25 Animation2:anim/turn:" + TARVOS_ANIMATION_TEST_DIR + "/data/turn.tc";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = test::read_file("clips.tp25");
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "Clips"));
    Clip* clip = get("anim/turn");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->channel_layout(), 2u);
    ASSERT_EQ(clip->node_count(), 2u);
    EXPECT_EQ(clip->find_node("head"), 1);
    EXPECT_EQ(clip->node_set(1).channel(1).key_count(), 2u);
    EXPECT_FLOAT_EQ(clip->duration(), 1.0f);
}

TEST_F(ClipPoolTest, VersionsOtherThanSevenAreRefusedBeforeTheNameTable) {
    for (u8 version : {u8(6), u8(8)}) {
        SCOPED_TRACE(int(version));
        test::LogSession log;
        tp25::Package p;
        p.add("Animation2", "old", version, std::vector<u8>(40, 0xFF)); // a name table that would be refused
        load(p, "More");
        EXPECT_EQ(get("old"), nullptr);
        EXPECT_EQ(clip_errors(log.lines()),
                  (std::vector<std::string>{"version mismatch in \"old\": need 7, got " + std::to_string(version) +
                                            "; package must be rebuilt\n"}));
        ResourceCache::Instance()->unload_package("More");
    }
}

TEST_F(ClipPoolTest, DamagedRecordsFailNamingTheNodeAndLeaveTheClipInThePool) {
    tp25::Package p;
    p.add("Animation2", "walk", 7, tp25::clip_payload(walk()));
    ASSERT_TRUE(load(p));
    const Handle kept = Clip::find_handle("walk");

    // "turn": the node names "root" and "head" (8 + 16 bytes), layout, count at 28, node 0's name index at 32
    // and its set at 36: "A2CS", the name table of "t" (12 bytes), the channel count, the 24-byte channel
    // header, then the first key's type and, at 84, its time.
    const std::vector<u8> good = tp25::clip_payload(turn());
    std::vector<u8> wrong_tag = good;
    wrong_tag[39] = 'X';
    std::vector<u8> many_nodes = good;
    many_nodes[28] = 0xFF;
    std::vector<u8> refused_channel = good;
    refused_channel[84 + 2] = 0xC0; // a key time that is not a number, refused by the channel's own checks
    refused_channel[84 + 3] = 0x7F;
    struct Row {
        const char* name;
        std::vector<u8> payload;
        const char* error;
    };
    const Row rows[] = {
        {"a wrong set tag", wrong_tag, "\"walk\": node [0] \"root\" has a damaged channel set\n"},
        {"a refused channel", refused_channel, "\"walk\": node [0] \"root\" has a damaged channel set\n"},
        {"a node count past the end", many_nodes, "\"walk\" states 255 nodes, but only 248 bytes are left\n"},
        {"cut before the motive node", std::vector<u8>(good.begin(), good.end() - 4),
         "\"walk\" is truncated before its motive node\n"},
        {"cut inside node 1", std::vector<u8>(good.begin(), good.begin() + 150),
         "\"walk\": node [1] \"head\" has a damaged channel set\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::LogSession log;
        tp25::Package bad;
        bad.add("Animation2", "walk", 7, row.payload);
        load(bad, "More");
        const std::vector<std::string> errors = clip_errors(log.lines());
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), row.error);
        EXPECT_EQ(Clip::find_handle("walk"), kept);
        ASSERT_NE(get("walk"), nullptr);
        EXPECT_EQ(get("walk")->node_count(), 3u);
        ResourceCache::Instance()->unload_package("More");
    }
}

TEST_F(ClipPoolTest, ADuplicateNameIsLoggedAndTheNewClipReplacesTheOld) {
    tp25::Package first, second;
    first.add("Animation2", "walk", 7, tp25::clip_payload(walk()));
    second.add("Animation2", "walk", 7, tp25::clip_payload(turn()));
    ASSERT_TRUE(load(first));
    test::LogSession log;
    load(second, "More");
    EXPECT_EQ(clip_errors(log.lines()).size(), 0u);
    bool duplicate = false;
    for (const std::string& l : log.lines())
        duplicate |= l.find("duplicate resource detected:\nexisting : \"walk\" (package \"Clips\")\nnew      : "
                            "\"walk\" (package \"More\")\n") != std::string::npos;
    EXPECT_TRUE(duplicate);
    ASSERT_NE(get("walk"), nullptr);
    EXPECT_EQ(get("walk")->channel_layout(), 2u);
}

TEST_F(ClipPoolTest, TheDumpShowsTheMotiveNodeOrNone) {
    tp25::Package p;
    p.add("Animation2", "walk", 7, tp25::clip_payload(walk()));
    p.add("Animation2", "turn", 7, tp25::clip_payload(turn()));
    ASSERT_TRUE(load(p));
    test::LogSession log;
    get("turn")->dump(0);
    EXPECT_EQ(log.raw_text(), "turn:\n"
                              "  duration    : 1.0000s\n"
                              "  motive-node : NONE\n"
                              "node [00] \"root\"  channels:  \"t\" (1 keys)  \n"
                              "node [01] \"head\"  channels:  \"t\" (1 keys)  \"q\" (2 keys)  \n");
    log.clear();
    get("walk")->dump(1);
    const std::string text = log.raw_text();
    EXPECT_EQ(text.rfind("walk:\n  duration    : 2.0000s\n  motive-node : \"Hip\" offset= {1.5000 -2.0000 0.2500}\n"
                         "  node [00] \"Hip\":\n  channel [00] \"tx\"\n",
                         0),
              0u)
        << text;
}

// ---- channel sets ----

TEST(ChannelSet, AnEmptySetHasNoDurationAndEvaluatesNothing) {
    ChannelSet set;
    EXPECT_EQ(set.duration(), 0.0f);
    ChannelSet::State state;
    set.reset_state(&state);
    EXPECT_EQ(state._chan_state.count(), 0u);
    test::AssertRecorder asserts;
    set.evaluate(0.5f, &state);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(ChannelSet, TheTextFormNeedsChannelsAndStopsAtTheFirstThatFails) {
    const char* good = "channel { name = \"%s\"  data_type = \"float1\"  interp_type = \"linear\"\n"
                       "          key { type = \"linear\"  time = %s  val_0 = 1 } }\n";
    auto channel_text = [&](const char* name, const char* time) {
        char text[256];
        std::snprintf(text, sizeof(text), good, name, time);
        return std::string(text);
    };
    struct Row {
        const char* name;
        std::string text;
        bool result;
        u32 channels;
    };
    const Row rows[] = {
        {"no channel children", "node { other { } }\n", false, 0},
        {"two channels", "node { " + channel_text("a", "0") + channel_text("b", "2") + "}\n", true, 2},
        {"the second of three fails",
         "node { " + channel_text("a", "0") + "channel { name = \"b\"  data_type = \"nothing\" }\n" +
             channel_text("c", "1") + "}\n",
         false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::LogSession log;
        auto tree = test::parse(row.text);
        ChannelSet set;
        EXPECT_EQ(set.load(tree->get_node("/node")), row.result);
        EXPECT_EQ(set.channel_count(), row.channels);
        if (row.channels) {
            EXPECT_STREQ(set.channel_name(0), "a");
        }
    }
    ChannelSet set;
    EXPECT_FALSE(set.load(nullptr));
    auto tree = test::parse("node { " + channel_text("a", "0") + channel_text("b", "2") + "}\n");
    ASSERT_TRUE(set.load(tree->get_node("/node")));
    EXPECT_STREQ(set.channel_name(1), "b");
    EXPECT_FLOAT_EQ(set.duration(), 2.0f);
}

TEST(ChannelSet, AShorterRecordReplacesTheChannelsAndAWrongStateLengthAsserts) {
    const std::vector<u8> payload = tp25::clip_payload(walk());
    // Node 0's set ("Hip", five channels) starts after the names (8 + 4 + 8 + 4 bytes), layout, count and index.
    const u32 hip = 8 + 16 + 4 + 4 + 4;
    ChannelSet set;
    {
        InMemStream in(payload.data() + hip, u32(payload.size() - hip));
        ASSERT_TRUE(set.read(in));
    }
    ASSERT_EQ(set.channel_count(), 5u);
    ChannelSet::State state;
    set.reset_state(&state);
    ASSERT_EQ(state._chan_state.count(), 5u);

    const std::vector<u8> three = tp25::clip_payload(turn());
    // Node 1's set of "turn": after the names (24 bytes), layout, count, node 0 (index, "A2CS", 12-byte
    // names, count, one channel of one key, its name index) and node 1's index.
    const u32 head = 24 + 4 + 4 + 4 + 4 + 12 + 4 + 24 + 24 + 4 + 4;
    InMemStream in(three.data() + head, u32(three.size() - head));
    ASSERT_TRUE(set.read(in));
    EXPECT_EQ(set.channel_count(), 2u);
    EXPECT_STREQ(set.channel_name(1), "q");

    test::AssertRecorder asserts;
    const f32 before = state._chan_state[0].time;
    set.evaluate(0.5f, &state);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(state._chan_state[0].time, before);
    set.reset_state(&state);
    EXPECT_EQ(state._chan_state.count(), 2u);
    set.evaluate(0.5f, &state);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_FLOAT_EQ(state._chan_state[1].time, 0.5f);
}

} // namespace
