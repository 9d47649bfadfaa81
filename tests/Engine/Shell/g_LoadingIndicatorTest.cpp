// The loading indicator: its configuration and sweep, show and hide under the lock with the event signalled by
// each show, the calls one frame makes on the null backend, and one frame on the OpenGL backend compared with the
// band's analytic picture: black except one row near the bottom, where the colour falls off linearly from the band
// centre to black 2 units to either side, sampled at D3D9's pixel centres.
#include "Engine/Shell/g_LoadingIndicator.h"

#include "Driver/video/video_RenderDX9.h"

#include "Engine/DebugDraw/DbgDrawGLSupport.h"
#include "Engine/DebugDraw/DbgDrawTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(LoadingIndicator, ConfigurationAndSweep) {
    LoadingIndicator indicator;
    EXPECT_EQ(indicator.colour(), 0xFFFFFFFFu);
    EXPECT_EQ(indicator.period(), 2500.0f);
    EXPECT_FALSE(indicator.hidden());
    indicator.configure(0xFF3366CCu, 2.2f);
    EXPECT_EQ(indicator.colour(), 0xFF3366CCu);
    EXPECT_FLOAT_EQ(indicator.period(), 2200.0f);
    // The centre runs from -3 to 3 once per period: t = ms / 2200, f = frac(t) x 6 - 3.
    const struct {
        f32 ms, centre;
    } sweep[] = {{0.0f, -3.0f}, {550.0f, -1.5f}, {1100.0f, 0.0f}, {1650.0f, 1.5f}, {2200.0f, -3.0f}, {3300.0f, 0.0f}};
    for (const auto& s : sweep)
        EXPECT_NEAR(indicator.centre_at(s.ms), s.centre, 1e-4) << s.ms;
    // The stopwatch's own time: just begun, the band is at the left.
    indicator.begin_timing();
    EXPECT_NEAR(indicator.centre_at(0.0f), -3.0f, 1e-6);
    indicator.end_timing();
}

TEST(LoadingIndicator, ShowSignalsEachTimeAndHideOnlySetsTheFlag) {
    LoadingIndicator indicator;
    indicator.hide();
    EXPECT_TRUE(indicator.hidden());
    EXPECT_EQ(indicator.signal_count(), 0u);
    indicator.show();
    indicator.show();
    EXPECT_FALSE(indicator.hidden());
    EXPECT_EQ(indicator.signal_count(), 2u);
    indicator.hide();
    EXPECT_TRUE(indicator.hidden());
    EXPECT_EQ(indicator.signal_count(), 2u);
    indicator.draw(nullptr);
}

TEST(LoadingIndicator, OneFrameMakesTheseCalls) {
    dd_test::Rig rig(128, 128);
    ASSERT_NE(rig.null, nullptr) << rig.log.raw_text();
    rig.render->end(); // the indicator opens its own scene
    rig.scene = false;
    LoadingIndicator indicator;
    indicator.configure(0xFF3366CCu, 2.2f);
    rig.null->clear_calls();
    indicator.draw_at(rig.render, 1100.0f);
    // The calls past the state cache's (render, sampler and texture-stage states), with the handles cut off the
    // selections: black at depth 1 on colour and depth (flags 3, stencil 0), the defaults and the transform in
    // constants 3 to 6, one fan of four triangles from 16-byte vertices, end and present.
    std::vector<std::string> calls;
    for (u32 i = 0; i < rig.null->call_count(); ++i) {
        std::string call = rig.null->call_text(i);
        if (call.rfind("SetRenderState", 0) == 0 || call.rfind("SetSamplerState", 0) == 0 ||
            call.rfind("SetTextureStageState", 0) == 0 || call.rfind("Create", 0) == 0)
            continue;
        if (call.find("(#") != std::string::npos)
            call = call.substr(0, call.find('('));
        calls.push_back(call);
    }
    const std::vector<std::string> expected_calls = {"BeginScene() = D3D_OK",
                                                     "Clear(0, null, 0x00000003, 0xFF000000, 1, 0) = D3D_OK",
                                                     "SetVertexDeclaration",
                                                     "SetVertexShader",
                                                     "SetPixelShader",
                                                     "SetVertexShaderConstantF(3, ptr, 4) = D3D_OK",
                                                     "DrawPrimitiveUP(6, 4, ptr, 16) = D3D_OK",
                                                     "EndScene() = D3D_OK",
                                                     "Present(null, null, null, null) = D3D_OK"};
    EXPECT_EQ(calls, expected_calls);
    // The band 1,100 ms into a 2,200 ms period: centred at 0.
    const LoadingIndicator::Vertex expected[6] = {{0.0f, -0.9f, 1.0f, 0xFF3366CCu},   {-2.0f, -0.9f, 1.0f, 0xFF000000u},
                                                  {-2.0f, -0.89f, 1.0f, 0xFF000000u}, {0.0f, -0.89f, 1.0f, 0xFF3366CCu},
                                                  {2.0f, -0.89f, 1.0f, 0xFF000000u},  {2.0f, -0.9f, 1.0f, 0xFF000000u}};
    for (u32 i = 0; i < 6; ++i) {
        const LoadingIndicator::Vertex& v = indicator.vertices()[i];
        EXPECT_NEAR(v.x, expected[i].x, 1e-5) << i;
        EXPECT_FLOAT_EQ(v.y, expected[i].y) << i;
        EXPECT_EQ(v.z, 1.0f) << i;
        EXPECT_EQ(v.colour, expected[i].colour) << i;
    }
}

using LoadingIndicatorGL = dd_test::GLFrameTest<128, 128>;

TEST_F(LoadingIndicatorGL, TheBandOnOneRowNearTheBottom) {
    RenderDX9* render = rig->render;
    // Matrices another pass left behind do not move the band.
    Matrix4 pixels;
    pixels.m[0] = 2.0f / 128.0f;
    pixels.m[5] = -2.0f / 128.0f;
    render->set_proj_matrix(pixels);
    render->set_world_matrix(pixels);
    LoadingIndicator indicator;
    const u32 colour = 0xFFFFC080u;
    indicator.configure(colour, 2.2f);
    // 1,650 ms into the period the centre is at 1.5.
    indicator.draw_at(render, 1650.0f);
    d3d9::GLBackend* gl = d3d9::GLBackend::of(render->d3d_device());
    EXPECT_EQ(gl->gl_errors(), 0u);
    const test::Image actual = d3d9_test::read_back_colour(render->d3d_device());

    // The band covers clip-space y from -0.9 to -0.89; D3D9 samples row r at y = 1 - 2r / 128, so only row 121
    // (y = -0.890625) lies inside. Column c is sampled at x = 2c / 128 - 1.
    test::Image expected(128, 128);
    const f32 rgb[3] = {f32((colour >> 16) & 0xFF), f32((colour >> 8) & 0xFF), f32(colour & 0xFF)};
    for (u32 y = 0; y < 128; ++y)
        for (u32 x = 0; x < 128; ++x) {
            u8* p = expected.at(x, y);
            const f32 weight =
                y == 121 ? std::max(0.0f, 1.0f - std::fabs(2.0f * f32(x) / 128.0f - 1.0f - 1.5f) / 2.0f) : 0.0f;
            for (u32 k = 0; k < 3; ++k)
                p[k] = u8(std::lround(rgb[k] * weight));
            p[3] = 255;
        }
    ASSERT_TRUE(test::write_png("loading-expected.png", expected));
    EXPECT_TRUE(test::matches_png(actual, "loading-expected.png", "loading-indicator"));
}

} // namespace
