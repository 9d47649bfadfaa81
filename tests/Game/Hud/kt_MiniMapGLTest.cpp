// The minimap on the OpenGL backend (Mesa's llvmpipe, SDL's offscreen driver): frames of a 256-pixel window with
// ImageMagick's pictures as the map, the frame and the marker, against minimap_ref.py, which computes each picture
// with numpy from the minimap's documented geometry and Direct3D 9's sampling and blending rules.
#include "Core/math/AABB.h"
#include "Game/Hud/kt_MiniMap.h"

#include "ConfigTestSupport.h"
#include "Engine/Render2D/Render2DGLSupport.h"
#include "HudTestSupport.h"

#include <fstream>
#include <sstream>

namespace {

using ktw1::MiniMap;

constexpr u32 Size = 256;

struct Case {
    const char* name;
    f32 panel_size, margin, marker_size;
    bool frame;
    AABB bounds;
    f32 player[3];
};

// The pictures, written by ImageMagick as uncompressed 32-bit DDS files once per test: seeded plasma for the map,
// a copper plate with a round hole for the frame, an outlined arrowhead on nothing for the marker.
struct MiniMapGL : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(gl.ready());
        const std::string dds = " -alpha set -define dds:compression=none -define dds:mipmaps=0 ";
        ASSERT_TRUE(test::run_command("convert -size 64x64 -seed 7 plasma:fractal" + dds + "map.dds"));
        ASSERT_TRUE(test::run_command("convert -size 64x64 'xc:#a0602a' \\( -size 64x64 xc:white -fill black "
                                      "-draw 'circle 32,32 32,7' \\) -alpha off -compose copy_opacity -composite" +
                                      dds + "ring.dds"));
        ASSERT_TRUE(test::run_command("convert -size 32x32 xc:none -fill '#f0d040' -stroke '#402808' "
                                      "-strokewidth 2 -draw 'polygon 16,2 29,29 16,22 3,29'" +
                                      dds + "arrow.dds"));
        hud_test::PackageBuilder package;
        package.texture_file("map", "map.dds");
        package.texture_file("ui/ring", "ring.dds");
        package.texture_file("ui/arrow", "arrow.dds");
        package.atlas("ui", "page ui/ring\npage ui/arrow\nimage ring 0 0 0 1 1\nimage arrow 1 0 0 1 1\n");
        ASSERT_TRUE(package.read(gl.rig.cache, "minimap-pictures")) << gl.rig.log.raw_text();
    }

    // Draws the case's minimap and compares the frame with the reference's picture of it.
    void check(const Case& c) {
        SCOPED_TRACE(c.name);
        std::ostringstream config;
        config << "kt_MiniMapConfig {\n    panel {\n        size = " << c.panel_size
               << "\n        margin = " << c.margin << "\n        image = \"" << (c.frame ? "ui.ring" : "")
               << "\"\n    }\n    player_marker {\n"
               << "        size = " << c.marker_size << "\n        image = \"ui.arrow\"\n    }\n}\n";
        files.put("config/minimap.tc", config.str(), 1);
        MiniMap minimap;
        ASSERT_TRUE(minimap.load());
        minimap.set_level("map", c.bounds);
        minimap.set_player_position(c.player[0], c.player[1], c.player[2]);
        minimap.set_visible(true);
        const test::Image frame = gl.draw([&](Render2D* r2d) { minimap.draw(r2d); });

        const AABB& b = c.bounds;
        char json[1024];
        std::snprintf(json, sizeof(json),
                      "{\"cases\": [{\"name\": \"%s\", \"width\": %u, \"height\": %u, \"clear\": [32, 32, 32], "
                      "\"panel_size\": %.9g, \"margin\": %.9g, \"marker_size\": %.9g, "
                      "\"bounds\": [%.9g, %.9g, %.9g, %.9g, %.9g, %.9g], \"player\": [%.9g, %.9g, %.9g], "
                      "\"map\": \"map.dds\", \"frame\": %s, \"marker\": \"arrow.dds\"}]}",
                      c.name, Size, Size, c.panel_size, c.margin, c.marker_size, b.min_pt.x, b.min_pt.y, b.min_pt.z,
                      b.max_pt.x, b.max_pt.y, b.max_pt.z, c.player[0], c.player[1], c.player[2],
                      c.frame ? "\"ring.dds\"" : "null");
        std::ofstream(std::string(c.name) + ".json") << json;
        ASSERT_TRUE(test::run_command(std::string("/usr/bin/python3 '" TARVOS_MINIMAP_REF "' ") + c.name + ".json ."));
        EXPECT_TRUE(test::matches_png(frame, std::string(c.name) + ".png", c.name)) << gl.rig.log.raw_text();
    }

    r2d_test::GLRig gl{Size};
    test::FakePackage files;
};

TEST_F(MiniMapGL, TheScrolledMapItsFrameAndTheMarkerAreTheReferencesPicture) {
    // k = 17.5: the player 6 east and 4 south of the centre moves the map 105 pixels left and 70 up.
    check({"scrolled", 0.3f, 4.0f, 0.1f, true, AABB(Vector3(-20, 0, -10), Vector3(20, 5, 10)), {6, 2, -4}});
}

TEST_F(MiniMapGL, AtTheMaxXEdgeTheMapFillsOnlyTheWindowsLeftHalf) {
    check({"edge", 0.25f, 0.0f, 0.125f, false, AABB(Vector3(-20, 0, -10), Vector3(20, 5, 10)), {20, 0, 3}});
}

} // namespace
