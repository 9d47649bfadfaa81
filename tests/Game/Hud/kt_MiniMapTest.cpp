// The minimap on the null backend: where the window, the map, the frame and the marker lie for a screen 1080
// pixels high (the vertices of the 2D draw list and the draws that reach the backend's call log), the scale and
// scroll of the map, what hiding, a missing map texture, bounds without extent and an empty marker image draw and
// log, and the program's own configuration over the packages the build writes.
#include "Core/math/AABB.h"
#include "Game/Hud/kt_MiniMap.h"

#include "ConfigTestSupport.h"
#include "HudTestSupport.h"

#include <cmath>

namespace {

using hud_test::Quad;
using ktw1::MiniMap;

constexpr f32 Near = 1e-3f;

// The map texture "map" (8 x 8) and the atlas "ui" with the frame "ring" (16 x 16) and the marker "arrow"
// (32 x 32), each on a page of its own; the configuration from a text of the test's choosing.
struct MiniMapDraw : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
        hud_test::PackageBuilder package;
        package.texture("map", 8, 8, [](u32 x, u32 y) { return 0xFF000000u | (x * 32) << 16 | (y * 32) << 8; });
        package.texture("ui/ring", 16, 16, [](u32, u32) { return 0xFF804020u; });
        package.texture("ui/arrow", 32, 32, [](u32, u32) { return 0xFFFFFF00u; });
        package.atlas("ui", "page ui/ring\npage ui/arrow\nimage ring 0 0 0 1 1\nimage arrow 1 0 0 1 1\n");
        ASSERT_TRUE(package.read(rig.cache, "minimap-test")) << rig.log.raw_text();
        map = rig.video->get_texture("map");
        ring = rig.video->get_texture("ui/ring");
        arrow = rig.video->get_texture("ui/arrow");
        ASSERT_FALSE(map.handle.is_null() || ring.handle.is_null() || arrow.handle.is_null());
        white = rig.render->override_texture()->ref();
    }
    // Loads the configuration text and sets the level.
    void configure(const std::string& config, const AABB& bounds = AABB(Vector3(-100, 0, -50), Vector3(100, 10, 50)),
                   const char* texture = "map") {
        files.put("config/minimap.tc", config, 1);
        minimap.load();
        minimap.set_level(texture, bounds);
        minimap.set_visible(true);
        rig.log.clear();
        rig.null->clear_calls();
    }
    // The primitives every batch holds this frame.
    u32 queued_primitives() const {
        u32 n = 0;
        for (u32 i = 0; i < rig.r2d->draw_list_count(); ++i)
            n += rig.r2d->draw_list_entry(i)->has_content() ? rig.r2d->draw_list_entry(i)->primitive_count() : 0;
        return n;
    }
    // The draws that reached the backend since the last look.
    std::vector<std::string> draws() {
        std::vector<std::string> out;
        for (u32 i = 0; i < rig.null->call_count(); ++i)
            if (std::string(rig.null->call_text(i)).rfind("DrawPrimitiveUP(", 0) == 0)
                out.push_back(rig.null->call_text(i));
        rig.null->clear_calls();
        return out;
    }
    std::vector<Quad> map_quads() { return hud_test::quads(hud_test::queued(rig.r2d, MiniMap::MapLayer, map)); }

    // The frame and the marker from the atlas, every size the default's or the documented example's.
    static constexpr const char* Framed = "kt_MiniMapConfig {\n    panel {\n        image = \"ui.ring\"\n    }\n"
                                          "    player_marker {\n        size = 0.03\n        image = \"ui.arrow\"\n"
                                          "    }\n}\n";

    r2d_test::Rig rig{1920, 1080};
    test::FakePackage files;
    MiniMap minimap;
    Texture_ref map, ring, arrow, white;
};

void expect_quad(const Quad& q, f32 left, f32 top, f32 right, f32 bottom, f32 ua, f32 va, f32 ub, f32 vb) {
    EXPECT_NEAR(q.left, left, Near);
    EXPECT_NEAR(q.top, top, Near);
    EXPECT_NEAR(q.right, right, Near);
    EXPECT_NEAR(q.bottom, bottom, Near);
    EXPECT_NEAR(q.ua, ua, 1e-5f);
    EXPECT_NEAR(q.va, va, 1e-5f);
    EXPECT_NEAR(q.ub, ub, 1e-5f);
    EXPECT_NEAR(q.vb, vb, 1e-5f);
}

TEST_F(MiniMapDraw, AtHeight1080WithSize03AndMargin4TheWindowFrameAndMarkerLieAroundTheCentre) {
    configure(Framed);
    minimap.set_player_position(0, 0, 0);
    rig.r2d->begin();
    minimap.draw(rig.r2d);
    // R = 324, C = (367.2, 712.8): the window from (43.2, 388.8) to (691.2, 1036.8); the 700-pixel map from
    // (17.2, 362.8) cut to it, its texture cut by 26 pixels of 700 on each side.
    const std::vector<Quad> m = map_quads();
    ASSERT_EQ(m.size(), 1u);
    expect_quad(m[0], 43.2f, 388.8f, 691.2f, 1036.8f, 26.0f / 700, 26.0f / 700, 674.0f / 700, 674.0f / 700);
    EXPECT_EQ(m[0].colour, 0xD8FFFFFFu) << "85 % opaque";
    EXPECT_FLOAT_EQ(m[0].z, Render2D::layer_depth(10));
    // The frame square 656 wide from (39.2, 384.8).
    const std::vector<Quad> f = hud_test::quads(hud_test::queued(rig.r2d, MiniMap::FrameLayer, ring));
    ASSERT_EQ(f.size(), 1u);
    expect_quad(f[0], 39.2f, 384.8f, 39.2f + 656, 384.8f + 656, 0, 0, 1, 1);
    EXPECT_EQ(f[0].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(f[0].z, Render2D::layer_depth(5));
    // The marker 0.03 x 1080 = 32.4 pixels square, centred on C, unrotated.
    const std::vector<Quad> a = hud_test::quads(hud_test::queued(rig.r2d, MiniMap::MarkerLayer, arrow));
    ASSERT_EQ(a.size(), 1u);
    expect_quad(a[0], 367.2f - 16.2f, 712.8f - 16.2f, 367.2f + 16.2f, 712.8f + 16.2f, 0, 0, 1, 1);
    EXPECT_EQ(a[0].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(a[0].z, Render2D::layer_depth(4));
    EXPECT_EQ(queued_primitives(), 6u);
    rig.r2d->end();
    // One draw a layer, farthest first: three quads of two triangles each.
    EXPECT_EQ(draws(), std::vector<std::string>(3, "DrawPrimitiveUP(4, 2, ptr, 24) = D3D_OK"));
    EXPECT_TRUE(hud_test::complaints(rig.log).empty()) << rig.log.raw_text();
}

TEST_F(MiniMapDraw, TheMapScrollsByItsScaleAgainstThePlayerAndIgnoresHisHeight) {
    // 200 x 100 units: k = 350 / 100 = 3.5 pixels a unit on both axes.
    configure(Framed);
    EXPECT_EQ(MiniMap::map_scale(minimap.bounds()), 3.5f);
    struct Case {
        const char* name;
        f32 x, y, z;
        f32 map_left, map_top; // where the uncut 700-pixel map lies
    };
    const Case cases[] = {
        {"centre", 0, 0, 0, 17.2f, 362.8f},
        {"the max-x edge: 350 pixels left", 100, 0, 0, 17.2f - 350, 362.8f},
        {"10 east and 20 south: 35 left and 70 up", 10, 0, -20, 17.2f - 35, 362.8f - 70},
        {"40 north: 140 down", 0, 0, 40, 17.2f, 362.8f + 140},
        {"high above the centre", 0, 55, 0, 17.2f, 362.8f},
        {"below the centre", 0, -1000, 0, 17.2f, 362.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        minimap.set_player_position(c.x, c.y, c.z);
        rig.r2d->begin();
        minimap.draw(rig.r2d);
        // The map cut to the window (43.2, 388.8)-(691.2, 1036.8).
        const f32 left = std::max(c.map_left, 43.2f), right = std::min(c.map_left + 700, 691.2f);
        const f32 top = std::max(c.map_top, 388.8f), bottom = std::min(c.map_top + 700, 1036.8f);
        const std::vector<Quad> m = map_quads();
        ASSERT_EQ(m.size(), 1u);
        expect_quad(m[0], left, top, right, bottom, (left - c.map_left) / 700, (top - c.map_top) / 700,
                    (right - c.map_left) / 700, (bottom - c.map_top) / 700);
        rig.r2d->end();
    }
}

TEST_F(MiniMapDraw, HiddenItQueuesAndLogsNothing) {
    configure(Framed);
    minimap.set_visible(false);
    rig.r2d->begin();
    minimap.draw(rig.r2d);
    EXPECT_EQ(queued_primitives(), 0u);
    rig.r2d->end();
    EXPECT_TRUE(draws().empty());
    EXPECT_TRUE(rig.log.lines().empty()) << rig.log.raw_text();
}

TEST_F(MiniMapDraw, AnEmptyMarkerImageGivesTheThreePixelDiscAndOneWarning) {
    configure("kt_MiniMapConfig {\n    panel {\n        image = \"ui.ring\"\n    }\n}\n");
    minimap.set_player_position(0, 0, 0);
    const u32 segments = rig.r2d->circle_segment_count(3.0f);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        rig.r2d->begin();
        minimap.draw(rig.r2d);
        const std::vector<Vertex2D> disc = hud_test::queued(rig.r2d, MiniMap::MarkerLayer, white);
        ASSERT_EQ(disc.size(), 3u * segments);
        for (size_t i = 0; i < disc.size(); ++i) {
            const f32 d = std::hypot(disc[i].x - 367.2f, -disc[i].y - 712.8f);
            // A fan round C: its third corner on C, the others on the circle of radius 3.
            EXPECT_NEAR(d, i % 3 == 2 ? 0.0f : 3.0f, 1e-3f) << i;
            EXPECT_EQ(disc[i].colour, 0xFFFFFFFFu);
        }
        rig.r2d->end();
        const std::vector<std::string> d = draws();
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(d[2], "DrawPrimitiveUP(4, " + std::to_string(segments) + ", ptr, 24) = D3D_OK");
        // Said in the first frame only.
        EXPECT_EQ(hud_test::complaints(rig.log),
                  frame == 0 ? std::vector<std::string>{"warning|TextureImage|invalid frame requested (0/0),returning "
                                                        "dummy\n"}
                             : std::vector<std::string>{});
        rig.log.clear();
    }
}

TEST_F(MiniMapDraw, WithoutAMapTextureNothingIsDrawnNotEvenTheFrameOrTheMarker) {
    for (const char* name : {static_cast<const char*>(nullptr), "", "no-such-texture"}) {
        SCOPED_TRACE(name ? name : "(null)");
        configure(Framed, AABB(Vector3(-100, 0, -50), Vector3(100, 10, 50)), name);
        EXPECT_EQ(minimap.level_image().frame_count(), 1u);
        EXPECT_TRUE(minimap.level_image().frame(0).texture.handle.is_null());
        rig.r2d->begin();
        minimap.draw(rig.r2d);
        EXPECT_EQ(queued_primitives(), 0u);
        rig.r2d->end();
        EXPECT_TRUE(draws().empty());
        EXPECT_TRUE(hud_test::complaints(rig.log).empty()) << rig.log.raw_text();
    }
}

TEST_F(MiniMapDraw, BoundsWithoutExtentOrScaleDrawNothingWithOneWarningASetLevel) {
    const f32 nan = std::nanf("");
    struct Case {
        const char* name;
        AABB bounds;
    };
    const Case cases[] = {
        {"zero x and z extent", AABB(Vector3(5, 0, 5), Vector3(5, 10, 5))},
        {"a point", AABB()},
        {"not a number", AABB(Vector3(nan, 0, 0), Vector3(1, 1, nan))},
        {"inverted", AABB(Vector3(5, 0, 5), Vector3(-5, 1, -5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.put("config/minimap.tc", Framed, 1);
        minimap.load();
        rig.log.clear();
        minimap.set_level("map", c.bounds);
        minimap.set_visible(true);
        EXPECT_EQ(MiniMap::map_scale(c.bounds), 0.0f);
        const std::vector<std::string> warnings = hud_test::log_lines(rig.log, "warning", MiniMap::Channel);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("give no map scale, the minimap draws nothing"), std::string::npos) << warnings[0];
        rig.log.clear();
        rig.null->clear_calls();
        for (int frame = 0; frame < 2; ++frame) {
            rig.r2d->begin();
            minimap.draw(rig.r2d);
            EXPECT_EQ(queued_primitives(), 0u);
            rig.r2d->end();
        }
        EXPECT_TRUE(draws().empty());
        EXPECT_TRUE(rig.log.lines().empty()) << rig.log.raw_text();
    }
    // One axis with extent is enough: 350 over its half.
    EXPECT_EQ(MiniMap::map_scale(AABB(Vector3(0, 0, 3), Vector3(70, 0, 3))), 10.0f);
}

// The program's configuration and its packages as the build writes them: the ring and the arrowhead of the "ui"
// atlas of "KT-UI" and the demo level's 512-pixel top view "level/minimap".
TEST(MiniMapContent, TheProgramsConfigurationFindsItsPicturesInTheBuiltPackages) {
    r2d_test::Rig rig(1280, 720);
    ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
    for (const char* path : {TARVOS_UI_PACKAGE, TARVOS_LEVEL_PACKAGE}) {
        const std::string bytes = test::read_file(path);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(rig.cache->read_package(stream, path)) << path << rig.log.raw_text();
    }
    test::FakePackage files;
    files.put("config/minimap.tc", test::read_file(TARVOS_PROGRAM_DATA_DIR "/config/minimap.tc"), 1);
    MiniMap minimap;
    ASSERT_TRUE(minimap.load());
    minimap.set_level("level/minimap", AABB(Vector3(-40, -10, -40), Vector3(40, 30, 40)));
    minimap.set_visible(true);
    ASSERT_EQ(minimap.panel_image().frame_count(), 1u);
    ASSERT_EQ(minimap.marker_image().frame_count(), 1u);
    EXPECT_EQ(minimap.level_image().frame(0).pixel_size(), Vector2(512, 512));
    EXPECT_EQ(minimap.panel_image().frame(0).pixel_size(), Vector2(256, 256));
    EXPECT_EQ(minimap.marker_image().frame(0).pixel_size(), Vector2(64, 64));
    rig.log.clear();
    rig.null->clear_calls();
    rig.r2d->begin();
    minimap.draw(rig.r2d);
    rig.r2d->end();
    u32 draws = 0;
    for (u32 i = 0; i < rig.null->call_count(); ++i)
        draws += std::string(rig.null->call_text(i)) == "DrawPrimitiveUP(4, 2, ptr, 24) = D3D_OK";
    EXPECT_EQ(draws, 3u) << "the map, the ring and the arrowhead";
    EXPECT_TRUE(hud_test::complaints(rig.log).empty()) << rig.log.raw_text();
}

} // namespace
