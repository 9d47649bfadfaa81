// The comics composition's model and playback: a table of composition files against what their layers must hold
// (types, camera layer, pivots, default channels, channel slots, masks, texture coordinates over the test
// atlases), the failures that leave it empty, and the clock's updates (wrapping, exact durations, long steps, a
// duration of 0, play after stop).
#include "ComicsTestSupport.h"

namespace {

using namespace comics_test;
using Layer = ComicsComposition::Layer;

const std::string SquareMask =
    "mask { shape { vertex { x = 0 y = 0 } vertex { x = 10 y = 0 } vertex { x = 10 y = 10 } vertex { x = 0 y = 10 } "
    "} }\n";

struct CompositionLoad : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        ASSERT_TRUE(rig.load_test_atlases());
    }
    const ComicsComposition& load(const std::string& text, const char* atlases = "movie") {
        write_file("c.composition.tc", text);
        EXPECT_TRUE(c.load("c.composition.tc", atlases)) << text;
        return c;
    }
    // The picture point (x, y) of a layer's vertex: its position with the pivot added back, y downward.
    static Vector2 picture_point(const Layer& l, const VertexPTC& v) { return {v.x + l.pivot_x, l.pivot_y - v.y}; }

    Rig rig{64, 64};
    ComicsComposition c;
};

TEST_F(CompositionLoad, TypesAndTheCameraLayerFollowTheFileInOrder) {
    load(composition(100, 50,
                     layer("id = 7 type = \"IMAGE\"") + layer("type = \"CAMERA\"") + layer("type = \"camera\"") +
                         layer("type = \"poster\"") + layer("")));
    ASSERT_EQ(c.layer_count(), 5u);
    EXPECT_EQ(c.width(), 100.0f);
    EXPECT_EQ(c.height(), 50.0f);
    const i32 types[] = {0, 1, 1, 0, 0};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(c.layer(i)->type, types[i]) << i;
    EXPECT_EQ(c.camera_layer(), 1); // the first of the two
    EXPECT_EQ(c.layer(0)->id, 7u);
    EXPECT_EQ(c.layer(1)->id, 0xFFFFFFFFu);
}

TEST_F(CompositionLoad, PivotsDefaultChannelsAndSlots) {
    load(composition(100, 50,
                     layer("width = 40 height = 20") + layer("width = 40 height = 20 pivot { x = 3 }") +
                         layer("width = 40 height = 20 pivot { x = 3 y = 4 }") +
                         layer("", channel("position", {{0, {1, 2, 3}}, {1, {4, 5, 6}}}) +
                                       channel("POSITION", {{0.5f, {7, 8, 9}}, {2.5f, {1, 1, 1}}}) +
                                       channel("Opacity", {{0, {0.25f}}}) + channel("alpha", {{9, {0.5f}}}) +
                                       channel("horz_fov", {{3, {30}}}))));
    ASSERT_EQ(c.layer_count(), 4u);
    EXPECT_EQ(Vector2(c.layer(0)->pivot_x, c.layer(0)->pivot_y), Vector2(20, 10));
    EXPECT_EQ(Vector2(c.layer(1)->pivot_x, c.layer(1)->pivot_y), Vector2(0, 0));
    EXPECT_EQ(Vector2(c.layer(2)->pivot_x, c.layer(2)->pivot_y), Vector2(3, 4));

    // No transform: one key of the neutral value in each of the four slots, none for horz_fov.
    const Layer& plain = *c.layer(0);
    EXPECT_EQ(plain.position(), Vector3(0, 0, 0));
    EXPECT_EQ(plain.rotation(), 0.0f);
    EXPECT_EQ(plain.scale(), Vector3(1, 1, 1));
    EXPECT_EQ(plain.opacity(), 1.0f);
    for (u32 s = 0; s < 4; ++s) {
        ASSERT_NE(plain.channels[s], nullptr) << s;
        EXPECT_EQ(plain.channels[s]->key_count(), 1u) << s;
        EXPECT_EQ(plain.channels[s]->keys()[0].time, 0.0f) << s;
    }
    EXPECT_EQ(plain.channels[ComicsComposition::slotHorzFov], nullptr);

    // The second position channel replaced the first; "Opacity" took its slot, "alpha" none.
    const Layer& animated = *c.layer(3);
    EXPECT_EQ(animated.channels[0]->keys()[0].time, 0.5f);
    EXPECT_EQ(animated.position(), Vector3(7, 8, 9));
    EXPECT_EQ(animated.opacity(), 0.25f);
    ASSERT_NE(animated.channels[ComicsComposition::slotHorzFov], nullptr);
    EXPECT_EQ(animated.states[ComicsComposition::slotHorzFov].float1(), 30.0f);
    // The latest key of every channel, horz_fov included.
    EXPECT_EQ(c.duration(), 3.0f);
}

TEST_F(CompositionLoad, MasksBecomeSharedVerticesWithTextureCoordinatesOverTheFrame) {
    const std::string repeated =
        "mask { shape { vertex { x = 0 y = 0 } vertex { x = 10 y = 0 } vertex { x = 10 y = 0.000001 } vertex { x = 10 "
        "y = 10 } vertex { x = 0 y = 10 } } }\n";
    load(composition(100, 50,
                     layer("image = \"square\" width = 10 height = 10", "", SquareMask) +
                         layer("image = \"turned\" width = 10 height = 20", "", "") +
                         layer("image = \"square\" width = 10 height = 10", "", repeated) +
                         layer("image = \"square\" width = 0 height = 10", "", SquareMask) +
                         layer("width = 10 height = 10", "", "mask { shape { vertex { x = 1 y = 1 } } }\n")));
    ASSERT_EQ(c.layer_count(), 5u);

    const Layer& square = *c.layer(0);
    ASSERT_EQ(square.vertices.count(), 4u);
    EXPECT_EQ(square.triangle_count, 2u);
    EXPECT_EQ(square.indices.count(), 6u);
    for (const VertexPTC& v : square.vertices) {
        const Vector2 p = picture_point(square, v);
        EXPECT_FLOAT_EQ(v.u, p.x / 10.0f);
        EXPECT_FLOAT_EQ(v.v, p.y / 10.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
    for (u16 i : square.indices)
        EXPECT_LT(i, 4u);

    // The picture rectangle as outline; a turned frame takes u from y and v from x.
    const Layer& turned = *c.layer(1);
    ASSERT_EQ(turned.vertices.count(), 4u);
    EXPECT_EQ(turned.triangle_count, 2u);
    for (const VertexPTC& v : turned.vertices) {
        const Vector2 p = picture_point(turned, v);
        EXPECT_NEAR(v.u, 0.6f + (0.1f - 0.6f) * p.y / 20.0f, 1e-6f);
        EXPECT_NEAR(v.v, 0.2f + (0.9f - 0.2f) * p.x / 10.0f, 1e-6f);
    }

    // The point given twice is one vertex that several triangles share.
    const Layer& shared = *c.layer(2);
    EXPECT_EQ(shared.vertices.count(), 4u);
    EXPECT_GE(shared.triangle_count, 2u);
    u32 uses = 0;
    for (u16 i : shared.indices)
        uses += picture_point(shared, shared.vertices[i]) == Vector2(10, 0);
    EXPECT_GE(uses, 2u);

    // No width: geometry, but no texture coordinates to map. One mask point: no triangles.
    for (const VertexPTC& v : c.layer(3)->vertices)
        EXPECT_TRUE(v.u == 0.0f && v.v == 0.0f);
    EXPECT_EQ(c.layer(3)->triangle_count, 2u);
    EXPECT_EQ(c.layer(4)->triangle_count, 0u);
}

TEST_F(CompositionLoad, AtlasesAreTriedInTheListsOrder) {
    const std::string layers = layer("image = \"square\" width = 10 height = 10", "", SquareMask) +
                               layer("image = \"only-extra\" width = 10 height = 10") +
                               layer("image = \"nowhere\" width = 10 height = 10");
    struct Row {
        const char* list;
        f32 square_u0;    // the frame's left edge of "square"
        u32 extra_frames; // frames of "only-extra"
    } rows[] = {{"movie", 0.0f, 0}, {"extra,movie", 0.5f, 1}, {"movie; extra", 0.0f, 1}, {" extra ", 0.5f, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        load(composition(100, 50, layers), row.list);
        ASSERT_EQ(c.layer_count(), 3u);
        EXPECT_EQ(c.layer(0)->image.frame(0).ua, row.square_u0);
        EXPECT_EQ(c.layer(1)->image.frame_count(), row.extra_frames);
        EXPECT_EQ(c.layer(2)->image.frame_count(), 0u);
        // The picture's top-left corner maps to the frame's.
        f32 u_min = 1;
        for (const VertexPTC& v : c.layer(0)->vertices)
            u_min = std::min(u_min, v.u);
        EXPECT_EQ(u_min, row.square_u0);
    }
}

TEST_F(CompositionLoad, ABadFileLeavesItEmptyButKeepsTheClock) {
    load(composition(100, 50, layer("", channel("opacity", {{0, {0}}, {2, {1}}}))));
    c.play();
    c.update(500.0f);
    const struct {
        const char* name;
        const char* text; // null: no such file
    } rows[] = {{"missing", nullptr},
                {"not a configuration", "composition { width = 1 }}}\n"},
                {"no composition node", "other { width = 1 }\n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove("bad.tc");
        if (row.text)
            write_file("bad.tc", row.text);
        EXPECT_FALSE(c.load("bad.tc", "movie"));
        EXPECT_EQ(c.layer_count(), 0u);
        EXPECT_EQ(c.width(), 0.0f);
        EXPECT_EQ(c.height(), 0.0f);
        EXPECT_EQ(c.duration(), 0.0f);
        EXPECT_EQ(c.camera_layer(), -1);
        EXPECT_TRUE(c.is_running());
        EXPECT_NEAR(c.time(), 0.5f, 1e-6f);
    }
}

// ---- playback ----

struct CompositionPlayback : CompositionLoad {
    // Duration 2: an opacity channel from 0.5 s and a position channel from 0 s.
    void SetUp() override {
        CompositionLoad::SetUp();
        load(composition(100, 50,
                         layer("", channel("opacity", {{0.5f, {0}}, {2, {1}}}) +
                                       channel("position", {{0, {0, 0, 0}}, {2, {20, 40, 60}}}))));
        c.reset();
        c.play();
    }
    const Layer& l() const { return *c.layer(0); }
};

TEST_F(CompositionPlayback, PastTheDurationTheTimeWrapsAndTheChannelsFollowFromTheirFirstKeys) {
    c.update(1900.0f);
    EXPECT_NEAR(c.time(), 1.9f, 1e-6f);
    c.update(300.0f);
    EXPECT_NEAR(c.time(), 0.2f, 1e-5f);
    EXPECT_NEAR(l().opacity(), 0.2f / 1.5f, 1e-5f); // 0.2 s after 0.5 s
    EXPECT_NEAR(l().position().y, 4.0f, 1e-4f);
}

TEST_F(CompositionPlayback, TheTimeOfUpdatesOfEveryLength) {
    struct Row {
        const char* name;
        std::vector<f32> steps_ms;
        f32 time;
    } rows[] = {{"exactly the duration", {2000}, 2.0f},
                {"five seconds", {5000}, 1.0f},
                {"a very long step", {2.0e9f}, -1.0f}, // somewhere in (0, 2]
                {"steps summing past", {700, 700, 700}, 0.1f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        c.reset();
        c.play();
        for (f32 ms : row.steps_ms)
            c.update(ms);
        if (row.time < 0) {
            EXPECT_GT(c.time(), 0.0f);
            EXPECT_LE(c.time(), 2.0f);
        } else {
            EXPECT_NEAR(c.time(), row.time, 1e-5f);
        }
    }
    c.update(std::nanf(""));
    EXPECT_EQ(c.time(), 0.0f);
}

TEST_F(CompositionPlayback, WithoutDurationTheTimeStaysAtZero) {
    load(composition(100, 50, layer("width = 4 height = 4")));
    EXPECT_EQ(c.duration(), 0.0f);
    c.update(500.0f);
    c.update(1e9f);
    EXPECT_EQ(c.time(), 0.0f);
    EXPECT_TRUE(c.is_running());
}

TEST_F(CompositionPlayback, PlayAfterStopRestartsTheTimeButNotTheChannels) {
    c.update(1500.0f);
    c.stop();
    EXPECT_FALSE(c.is_running());
    EXPECT_NEAR(c.time(), 1.5f, 1e-6f);
    c.play();
    EXPECT_TRUE(c.is_running());
    EXPECT_EQ(c.time(), 0.0f);
    EXPECT_NEAR(l().position().x, 15.0f, 1e-4f);
    c.update(100.0f);
    EXPECT_NEAR(c.time(), 0.1f, 1e-6f);
    EXPECT_NEAR(l().position().x, 16.0f, 1e-4f);
    // reset rewinds them and stops.
    c.reset();
    EXPECT_FALSE(c.is_running());
    EXPECT_EQ(c.time(), 0.0f);
    EXPECT_EQ(l().position(), Vector3(0, 0, 0));
    EXPECT_EQ(l().opacity(), 0.0f);
}

TEST_F(CompositionPlayback, TheUpdatePassAdvancesItOnlyWhileItRuns) {
    Updatable::update_all(250.0f);
    EXPECT_NEAR(c.time(), 0.25f, 1e-6f);
    c.stop();
    Updatable::update_all(250.0f);
    EXPECT_NEAR(c.time(), 0.25f, 1e-6f);
}

} // namespace
