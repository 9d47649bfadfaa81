// The render device on the OpenGL backend (Mesa's llvmpipe through SDL's offscreen driver), made through
// initialize on a real window of the windows layer as Core's main window: what its scissor rectangle,
// clears and draws leave in the targets, against the target and raster scripts' reference images.
#include "GLRenderSupport.h"

#include <filesystem>
#include <fstream>

namespace {

using d3d9_test::TargetCase;

class RenderGLTest : public testing::Test {
protected:
    static constexpr int Width = 160;
    static constexpr int Height = 100;

    bool ready() { return rig.ready(); }
    test::Image colour() { return rig.colour(); }
    test::Image depth() { return rig.depth(); }
    const char* format_name() {
        IDirect3DSurface9* target = nullptr;
        D3DSURFACE_DESC desc = {};
        if (render.d3d_device()->GetRenderTarget(0, &target) == D3D_OK) {
            target->GetDesc(&desc);
            target->Release();
        }
        return desc.Format == D3DFMT_A8R8G8B8 ? "A8R8G8B8" : "X8R8G8B8";
    }
    std::string references(const std::vector<TargetCase>& cases) {
        const std::string folder = test::cwd() + "/ref";
        EXPECT_TRUE(d3d9_test::make_references(cases, folder));
        return folder;
    }

    video_test::GLRenderRig rig{Width, Height};
    test::LogSession& log = rig.log;
    RenderDX9& render = rig.render;
};

TEST_F(RenderGLTest, InitializeMakesAWindowSizedDeviceOnTheMainWindow) {
    ASSERT_TRUE(ready());
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(render.d3d_device()->GetRenderTarget(0, &target), D3D_OK);
    D3DSURFACE_DESC desc = {};
    target->GetDesc(&desc);
    target->Release();
    EXPECT_EQ(desc.Width, u32(Width));
    EXPECT_EQ(desc.Height, u32(Height));
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), std::vector<std::string>());
    // The display-mode list and the adapter in use are logged.
    const std::string raw = log.raw_text();
    EXPECT_EQ(raw.rfind("supported display modes:\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("Adapter[0]:\n"), std::string::npos) << raw;
}

// The scissor rectangle {10, 20, 100, 50} covers exactly columns 10 to 109 and rows 20 to 69; the
// reference clears that block as a clear rectangle, without any scissor.
TEST_F(RenderGLTest, AScissoredClearCoversExactlyTheRectanglesPixels) {
    ASSERT_TRUE(ready());
    const std::vector<TargetCase> cases = {
        {"scissored",
         Width,
         Height,
         format_name(),
         "D16",
         "colour",
         {"clear 1 0xFF000000 0 0", "clear 1 0xFFFF8000 0 0 10 20 110 70"}},
        {"scissor_off", Width, Height, format_name(), "D16", "colour", {"clear 1 0xFF2040C0 0 0"}},
    };
    const std::string ref = references(cases);
    EXPECT_TRUE(render.clear(0xFF000000u));
    EXPECT_TRUE(render.set_scissor({10, 20, 100, 50}));
    EXPECT_TRUE(render.clear(0xFFFF8000u));
    EXPECT_TRUE(test::matches_png(colour(), ref + "/scissored.png", "scissored"));
    EXPECT_TRUE(render.set_scissor({0, 0, 0, 0}));
    EXPECT_TRUE(render.clear(0xFF2040C0u));
    EXPECT_TRUE(test::matches_png(colour(), ref + "/scissor_off.png", "scissor_off"));
}

TEST_F(RenderGLTest, ColourAndDepthClearsLeaveTheOtherBuffer) {
    ASSERT_TRUE(ready());
    const char* format = format_name();
    const std::vector<std::string> first = {"clear 3 0xFF336699 0.25 0", "clear 1 0xFF00FF00 0 0"};
    std::vector<std::string> then = first;
    then.push_back("clear 2 0x00000000 0.75 0");
    const std::vector<TargetCase> cases = {
        {"colour_only", Width, Height, format, "D16", "colour", first},
        {"colour_only_depth", Width, Height, format, "D16", "depth", first},
        {"depth_only", Width, Height, format, "D16", "colour", then},
        {"depth_only_depth", Width, Height, format, "D16", "depth", then},
    };
    const std::string ref = references(cases);
    EXPECT_TRUE(render.clear(0xFF336699u, 0.25f));
    EXPECT_TRUE(render.clear(0xFF00FF00u));
    EXPECT_TRUE(test::matches_png(colour(), ref + "/colour_only.png", "colour_only"));
    EXPECT_TRUE(test::matches_png(depth(), ref + "/colour_only_depth.png", "colour_only_depth"));
    EXPECT_TRUE(render.clear_z(0.75f));
    EXPECT_TRUE(test::matches_png(colour(), ref + "/depth_only.png", "depth_only"));
    EXPECT_TRUE(test::matches_png(depth(), ref + "/depth_only_depth.png", "depth_only_depth"));
}

// One triangle from memory through the default declaration and shaders: its vertices in the target's
// pixels, which the projection maps to clip space (D3D's pixel centres at integer coordinates), so the
// default transformation takes them there; the raster script draws the same triangle by D3D9's rules.
TEST_F(RenderGLTest, ATriangleFromMemoryThroughTheDefaultShaders) {
    ASSERT_TRUE(ready());
    struct Vertex {
        f32 x, y, z;
        u32 colour;
    };
    // Clockwise on the screen (counter-clockwise triangles are culled), its edges clear of pixel centres.
    const Vertex vertices[3] = {{10.709f, 8.912f, 0.5f, 0xFFFF0000u},
                                {140.102f, 20.669f, 0.5f, 0xFF00FF00u},
                                {60.371f, 90.515f, 0.5f, 0xFF0000FFu}};
    const u32 clear_colour = 0xFF202020u;

    std::string json = "{\"cases\":[{\"name\":\"triangle\",\"width\":" + std::to_string(Width) +
                       ",\"height\":" + std::to_string(Height) + ",\"clear\":" + std::to_string(clear_colour) +
                       ",\"draws\":[{\"type\":4,\"cull\":3,\"fill\":3,\"blend\":\"none\",\"vertices\":[";
    for (u32 i = 0; i < 3; ++i) {
        char v[96];
        std::snprintf(v, sizeof(v), "%s[%.9g,%.9g,%u]", i ? "," : "", double(vertices[i].x), double(vertices[i].y),
                      vertices[i].colour);
        json += v;
    }
    json += "]}]}]}";
    const std::string folder = test::cwd() + "/ref-draw";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream(folder + "/draws.json") << json;
    ASSERT_TRUE(test::run_command("/usr/bin/python3 " TARVOS_REFERENCE_DIR "/d3d9_raster.py '" + folder +
                                  "/draws.json' '" + folder + "'"));

    const Matrix4 pixels_to_clip(2.0f / Width, 0, 0, -1, 0, -2.0f / Height, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1);
    render.set_proj_matrix(pixels_to_clip);
    EXPECT_TRUE(render.clear(clear_colour, 1.0f));
    EXPECT_TRUE(render.begin());
    EXPECT_TRUE(render.primitive_up(D3DPT_TRIANGLELIST, 1, vertices, sizeof(Vertex)));
    EXPECT_TRUE(render.end());
    EXPECT_EQ(render.frame_stats()[RenderDX9::frameTriangles], 1u);
    EXPECT_TRUE(test::matches_png(colour(), folder + "/triangle.png", "triangle"));
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), std::vector<std::string>());
}

} // namespace
