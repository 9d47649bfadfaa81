// The mission cursor on the world harness (window 1920 x 1080): the animation positions of the pointers by frame
// count and rate, the pointer chosen by the controller's state, the scale by target distance, where the pointer's
// quad lies, an image without frames, the waypoint's tracking, and the program's own configuration over the KT-UI
// package the build writes.
#include "Game/Hud/kt_Cursor.h"

#include "ConfigTestSupport.h"
#include "HudWorldSupport.h"

#include <cmath>

namespace {

using hud_test::SetController;
using ktw1::ControllerQueries;
using ktw1::Cursor;

// The texture "ui/strip" (128 x 32, a frame a quarter of it, 32 x 32) and the atlas "ui" with the frames f0 to f3
// and the 16 x 16 picture "one" on the page "ui/one".
class CursorTest : public hud_test::HudWorld {
protected:
    void SetUp() override {
        HudWorld::SetUp();
        hud_test::PackageBuilder package;
        package.texture("ui/strip", 128, 32, [](u32 x, u32) { return 0xFF000000u | (x / 32) * 0x40; });
        package.texture("ui/one", 16, 16, [](u32, u32) { return 0xFFFFFFFFu; });
        package.atlas("ui", "page ui/strip\npage ui/one\nimage f0 0 0 0 0.25 1\nimage f1 0 0.25 0 0.5 1\n"
                            "image f2 0 0.5 0 0.75 1\nimage f3 0 0.75 0 1 1\nimage one 1 0 0 1 1\n");
        ASSERT_TRUE(package.read(ResourceCache::Instance(), "cursor-test")) << log.raw_text();
        strip = VideoSystem::Instance()->get_texture("ui/strip");
        ASSERT_FALSE(strip.handle.is_null());
        log.clear();
    }
    // The configuration: the text's members inside the "kt_Cursor" block.
    bool configure(const std::string& members) {
        files.put("config/ui-cursor.tc", "kt_Cursor {\n" + members + "}\n", 1);
        return cursor.load();
    }
    // The cursor drawn in one 2D pass: the quads of the strip's batch, read before the pass ends.
    std::vector<hud_test::Quad> drawn(const SetController& controller, Texture_ref texture = {}) {
        render->begin();
        Render2D* r2d = Render2D::Instance();
        r2d->begin();
        cursor.draw(controller, r2d);
        const std::vector<Vertex2D> vertices =
            hud_test::queued(r2d, Node2D::layerNearest, texture.handle.is_null() ? strip : texture);
        r2d->end();
        render->end();
        return hud_test::quads(vertices);
    }

    test::FakePackage files;
    Cursor cursor;
    Texture_ref strip;
    SetController controller;
};

TEST_F(CursorTest, AnimationPositionsFollowRateAndFrameCountAndWrapByOneFrameLess) {
    struct Case {
        const char* image;
        f32 fps;
        std::vector<f32> steps;
        f32 position;
        u32 frame;
    };
    const Case cases[] = {
        {"ui.f*", 10, {0.25f}, 2.5f, 2},
        {"ui.f*", 10, {0.25f, 0.1f}, 0.5f, 0},         // 3.5 - 3
        {"ui.f*", 4, {0.75f}, 3.0f, 3},                // the last frame only at exactly n - 1
        {"ui.f*", 10, {0.25f, 0.25f, 0.25f}, 1.5f, 1}, // 7.5 - 3 - 3
        {"ui.f*", 0, {1.0f}, 0.0f, 0},                 // no rate, no animation
        {"ui.one", 10, {0.25f, 0.35f}, 0.0f, 0},       // one frame: stays on it
        {"ui.nothing", 10, {0.25f}, 2.5f, 2},          // no frames: never wraps
        {"ui.f*", 10, {-0.5f}, 0.0f, 0},               // a negative step moves nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " at " + std::to_string(c.fps));
        ASSERT_TRUE(configure("default_pointer { image = \"" + std::string(c.image) +
                              "\" animation_fps = " + std::to_string(c.fps) + " }\n"));
        for (f32 dt : c.steps)
            cursor.update(controller, dt);
        EXPECT_FLOAT_EQ(cursor.pointer(Cursor::pointerDefault).frame_position, c.position);
        EXPECT_EQ(u32(cursor.pointer(Cursor::pointerDefault).frame_position), c.frame);
    }
}

TEST_F(CursorTest, OnlyTheDefaultAttackAndGrabbedMovePointersAnimate) {
    std::string members;
    for (const char* name : {"default_pointer", "attack_pointer", "grab_pointer", "grabbed_pointer",
                             "grabbed_move_pointer", "interaction_pointer"})
        members += std::string(name) + " { image = \"ui.f*\" animation_fps = 4 }\n";
    ASSERT_TRUE(configure(members));
    cursor.update(controller, 0.5f);
    const f32 expected[Cursor::PointerSlotCount] = {2, 2, 0, 0, 0, 2}; // default attack interaction grab grabbed move
    for (u32 i = 0; i < Cursor::PointerSlotCount; ++i)
        EXPECT_FLOAT_EQ(cursor.pointer(Cursor::PointerSlot(i)).frame_position, expected[i]) << "slot " << i;
    // A load starts them again at 0.
    ASSERT_TRUE(configure(members));
    EXPECT_FLOAT_EQ(cursor.pointer(Cursor::pointerDefault).frame_position, 0.0f);
}

TEST_F(CursorTest, ThePointerFollowsTheTargetKindAndGrabbingOverridesIt) {
    struct Case {
        i32 kind;
        bool grabbing;
        Cursor::PointerSlot slot;
    };
    const Case cases[] = {
        {ControllerQueries::targetNone, false, Cursor::pointerDefault},
        {1, false, Cursor::pointerDefault},
        {ControllerQueries::targetGround, false, Cursor::pointerDefault},
        {ControllerQueries::targetActor, false, Cursor::pointerAttack},
        {ControllerQueries::targetGrabbable, false, Cursor::pointerGrab},
        {ControllerQueries::targetInteractive, false, Cursor::pointerInteraction},
        {6, false, Cursor::pointerDefault},
        {ControllerQueries::targetActor, true, Cursor::pointerGrabbedMove}, // grabbing over an enemy
        {ControllerQueries::targetNone, true, Cursor::pointerGrabbedMove},
    };
    for (const Case& c : cases) {
        controller.kind = c.kind;
        controller.grabbing = c.grabbing;
        EXPECT_EQ(Cursor::chosen_slot(controller), c.slot) << c.kind << " " << c.grabbing;
    }
    // Drawn: each slot's own image (frame i of the strip for slot i), the grabbed pointer never.
    ASSERT_TRUE(configure("default_pointer { image = \"ui.f0\" }\nattack_pointer { image = \"ui.f1\" }\n"
                          "grab_pointer { image = \"ui.f2\" }\ninteraction_pointer { image = \"ui.f3\" }\n"
                          "grabbed_move_pointer { image = \"ui.f2\" }\ngrabbed_pointer { image = \"ui.f3\" }\n"));
    const struct {
        i32 kind;
        bool grabbing;
        f32 ua;
    } draws[] = {{0, false, 0.0f}, {3, false, 0.25f}, {4, false, 0.5f}, {5, false, 0.75f}, {3, true, 0.5f}};
    for (const auto& d : draws) {
        controller.kind = d.kind;
        controller.grabbing = d.grabbing;
        const std::vector<hud_test::Quad> q = drawn(controller);
        ASSERT_EQ(q.size(), 1u) << d.kind;
        EXPECT_NEAR(q[0].ua, d.ua, 1e-6f) << d.kind;
        EXPECT_NEAR(q[0].ub, d.ua + 0.25f, 1e-6f) << d.kind;
    }
}

TEST_F(CursorTest, TheScaleRunsFromMaxNearToMinFarRelativeTo1080Pixels) {
    ASSERT_TRUE(configure(""));
    struct Case {
        f32 distance, height, scale;
    };
    const Case cases[] = {
        {1.0f, 1080, 1.2f},    {0.0f, 1080, 1.2f}, {500.0f, 1080, 0.3f}, {1e6f, 1080, 0.3f},
        {250.5f, 1080, 0.75f}, {1.0f, 540, 0.6f},  {500.0f, 2160, 0.6f}, {NAN, 1080, 1.2f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(cursor.scale_for(c.distance, c.height), c.scale, 1e-5f) << c.distance << " at " << c.height;

    // Equal near and far distances give max_scale without dividing by zero.
    ASSERT_TRUE(configure("min_target_distance = 20\nmax_target_distance = 20\n"));
    for (f32 d : {0.0f, 20.0f, 1000.0f})
        EXPECT_FLOAT_EQ(cursor.scale_for(d, 1080), 1.2f) << d;
}

TEST_F(CursorTest, ThePointersQuadIsCentredOnThePointerPositionAtItsScale) {
    ASSERT_TRUE(configure("default_pointer { image = \"ui.f*\" animation_fps = 10 }\n"));
    log.clear();                      // the other pointers' empty names
    cursor.update(controller, 0.15f); // frame 1
    const struct {
        f32 distance, scale;
        Vector2 at;
    } cases[] = {{1.0f, 1.2f, {400, 300}}, {250.5f, 0.75f, {17.5f, 1000}}, {500.0f, 0.3f, {960, 540}}};
    for (const auto& c : cases) {
        controller.distance = c.distance;
        controller.at = c.at;
        const std::vector<hud_test::Quad> q = drawn(controller);
        ASSERT_EQ(q.size(), 1u);
        // The frame's pixels (-0.5, -0.5) to (31.5, 31.5) moved by -16, scaled and moved to the position; the quads
        // are read back half a pixel after the vertices.
        const f32 lo = c.scale * (-0.5f - 16.0f) + 0.5f, hi = c.scale * (31.5f - 16.0f) + 0.5f;
        EXPECT_NEAR(q[0].left, c.at.x + lo, 1e-3f);
        EXPECT_NEAR(q[0].right, c.at.x + hi, 1e-3f);
        EXPECT_NEAR(q[0].top, c.at.y + lo, 1e-3f);
        EXPECT_NEAR(q[0].bottom, c.at.y + hi, 1e-3f);
        EXPECT_NEAR(q[0].ua, 0.25f, 1e-6f);
        EXPECT_NEAR(q[0].ub, 0.5f, 1e-6f);
        EXPECT_EQ(q[0].colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(q[0].z, Render2D::layer_depth(Node2D::layerNearest));
    }
    // A controller without an actor (kind 0, at (0, 0), 1e6 away, as the race controller answers): the default
    // pointer at min_scale.
    const std::vector<hud_test::Quad> q = drawn(SetController());
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NEAR(q[0].right - q[0].left, 0.3f * 32, 1e-3f);
    EXPECT_NEAR(q[0].left + q[0].right, 2 * (0.3f * -0.5f + 0.5f), 1e-3f) << "centred on (0, 0)";
    EXPECT_TRUE(hud_test::complaints(log).empty()) << log.raw_text();
}

TEST_F(CursorTest, UpdateAndDrawAllocateNothing) {
    ASSERT_TRUE(configure("default_pointer { image = \"ui.f*\" animation_fps = 10 }\n"
                          "attack_pointer { image = \"ui.f*\" animation_fps = 12 }\n"));
    Render2D* r2d = Render2D::Instance();
    log_backend_calls(false);
    auto frame = [&](i32 kind) {
        controller.kind = kind;
        cursor.update(controller, 0.016f);
        render->begin();
        r2d->begin();
        cursor.draw(controller, r2d);
        r2d->end();
        render->end();
    };
    frame(ControllerQueries::targetNone);
    frame(ControllerQueries::targetActor);
    const i64 before = hud_test::allocation_calls();
    for (u32 i = 0; i < 8; ++i)
        frame(i % 2 ? ControllerQueries::targetActor : ControllerQueries::targetNone);
    EXPECT_EQ(hud_test::allocation_calls(), before);
}

TEST_F(CursorTest, AnImageWithoutFramesOrPastItsFramesWarnsAndDrawsNothing) {
    ASSERT_TRUE(configure("default_pointer { image = \"ui.nothing\" }\n"));
    const std::vector<std::string> warned = hud_test::log_lines(log, "warning", "TextureImage");
    ASSERT_EQ(warned.size(), 7u) << "the default pointer's and the others' empty names";
    EXPECT_EQ(warned[0], "atlas \"ui\" has no image(s) named \"nothing\"\n");
    EXPECT_EQ(warned[1], "invalid image name (\"\"), ignoring construction (name must be in \"atlas.image\" format)\n");
    log.clear();
    EXPECT_TRUE(drawn(controller).empty());
    EXPECT_EQ(hud_test::log_lines(log, "warning", "TextureImage"),
              std::vector<std::string>{"invalid frame requested (0/0),returning dummy\n"});

    // Without a file the defaults stand: every image empty, each construction warned about.
    log.clear();
    files.files.clear();
    EXPECT_FALSE(cursor.load());
    EXPECT_EQ(cursor.config().max_target_distance, 500.0f);
    EXPECT_EQ(hud_test::log_lines(log, "warning", "TextureImage").size(), 7u) << log.raw_text();
    EXPECT_TRUE(drawn(controller).empty());
}

TEST_F(CursorTest, TheWaypointTurnsActiveAtANewDestinationAndFadesOrStops) {
    ASSERT_TRUE(configure("waypoint_icon { image = \"ui.f*\" animation_fps = 10 fadeout_time = 0.5 }\n"));
    controller.walking = true;
    controller.goal = Vector3(1, 2, 3);
    controller.normal = Vector3(0, 0, 1);
    cursor.update(controller, 0.1f);
    ASSERT_TRUE(cursor.waypoint().active);
    EXPECT_EQ(cursor.waypoint().position, Vector3(1, 2, 3));
    EXPECT_EQ(cursor.waypoint().normal, Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(cursor.waypoint().timer, 0.0f);
    // The icon plays once and stops on its last frame.
    cursor.update(controller, 0.2f);
    cursor.update(controller, 0.2f);
    EXPECT_FLOAT_EQ(cursor.waypoint().frame_position, 3.0f);
    EXPECT_TRUE(cursor.waypoint().active);
    cursor.update(controller, 0.2f); // 0.6 s > 0.5 s
    EXPECT_FALSE(cursor.waypoint().active);
    // The same destination does not come back; a new one does, unless the walk button or the guide is on.
    cursor.update(controller, 0.1f);
    EXPECT_FALSE(cursor.waypoint().active);
    controller.goal = Vector3(1, 2, 3.5f);
    controller.walk_button = true;
    cursor.update(controller, 0.1f);
    EXPECT_FALSE(cursor.waypoint().active);
    controller.walk_button = false;
    cursor.update(controller, 0.1f);
    EXPECT_TRUE(cursor.waypoint().active);
    // The walk ending stops it at once.
    controller.walking = false;
    cursor.update(controller, 0.1f);
    EXPECT_FALSE(cursor.waypoint().active);
}

TEST_F(CursorTest, TheProgramsConfigurationFindsItsPointersInTheBuiltPackage) {
    // The built package's atlas "ui" in place of the fixture's.
    ResourceCache::Instance()->unload_package("cursor-test");
    const std::string bytes = test::read_file(TARVOS_UI_PACKAGE);
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->read_package(stream, TARVOS_UI_PACKAGE)) << log.raw_text();
    files.put("config/ui-cursor.tc", test::read_file(TARVOS_PROGRAM_DATA_DIR "/config/ui-cursor.tc"), 1);
    log.clear();
    ASSERT_TRUE(cursor.load());
    EXPECT_TRUE(hud_test::complaints(log).empty()) << log.raw_text();
    for (u32 i = 0; i < Cursor::PointerSlotCount; ++i) {
        const TextureImage& image = cursor.pointer(Cursor::PointerSlot(i)).image;
        ASSERT_GE(image.frame_count(), 1u) << "slot " << i;
        EXPECT_EQ(image.frame(0).pixel_size(), Vector2(64, 64)) << "slot " << i;
    }
    ASSERT_EQ(cursor.waypoint().image.frame_count(), 1u);
    // The animated pointers' frames follow their names in order.
    TextureImage frames;
    EXPECT_EQ(frames.construct("ui.cursor-default*"), 4u);
    EXPECT_EQ(frames.construct("ui.cursor-attack*"), 4u);
    EXPECT_EQ(frames.construct("ui.cursor-grabbed-move*"), 2u);

    cursor.update(controller, 1.0f);
    controller.at = Vector2(960, 540);
    const std::vector<hud_test::Quad> q =
        drawn(controller, cursor.pointer(Cursor::pointerDefault).image.frame(0).texture);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NEAR(q[0].right - q[0].left, 0.3f * 64, 1e-3f);
    EXPECT_TRUE(hud_test::complaints(log).empty()) << log.raw_text();
}

} // namespace
