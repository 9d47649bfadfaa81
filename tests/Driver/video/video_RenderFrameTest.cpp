// The framing operations of the render device: viewports, the scissor rectangle, clears and scenes.
#include "VideoTestSupport.h"

#include "Core/app/FrameStats.h"

#include <algorithm>

namespace {

using video_test::InitRig;

std::vector<std::string> frame_calls(d3d9::NullBackend& null) {
    std::vector<std::string> out;
    for (u32 i = 0; i < null.call_count(); ++i)
        out.push_back(null.call_text(i));
    null.clear_calls();
    return out;
}

TEST(RenderDX9Scissor, ZerosTurnTheTestOffAnyOtherRectangleCoversExactlyItsPixels) {
    struct Case {
        const char* name;
        ScissorRect rect;
        std::vector<std::string> calls;
        DWORD enabled;
        RECT rect_sent; // the device's rectangle afterwards
    };
    const RECT whole = {0, 0, 320, 200};
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0}, {"SetRenderState(174, 0x00000000) = D3D_OK"}, 0, whole},
        {"10, 20, 100, 50",
         {10, 20, 100, 50},
         {"SetRenderState(174, 0x00000001) = D3D_OK", "SetScissorRect(10, 20, 110, 70) = D3D_OK"},
         1,
         {10, 20, 110, 70}},
        {"an empty width at the origin",
         {0, 0, 0, 5},
         {"SetRenderState(174, 0x00000001) = D3D_OK", "SetScissorRect(0, 0, 0, 5) = D3D_OK"},
         1,
         {0, 0, 0, 5}},
        {"one pixel",
         {319, 199, 1, 1},
         {"SetRenderState(174, 0x00000001) = D3D_OK", "SetScissorRect(319, 199, 320, 200) = D3D_OK"},
         1,
         {319, 199, 320, 200}},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitRig rig;
        ASSERT_TRUE(rig.initialize());
        rig.null->clear_calls();
        EXPECT_TRUE(rig.render.set_scissor(c.rect));
        EXPECT_EQ(frame_calls(*rig.null), c.calls);
        EXPECT_EQ(rig.null->render_state(D3DRS_SCISSORTESTENABLE), c.enabled);
        const RECT& r = rig.null->scissor();
        EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                  std::vector<LONG>({c.rect_sent.left, c.rect_sent.top, c.rect_sent.right, c.rect_sent.bottom}));
    }
}

TEST(RenderDX9Scissor, TheResultIsTrueWhateverTheDeviceSays) {
    test::LogSession log;
    InitRig rig;
    ASSERT_TRUE(rig.initialize());
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetScissorRect, 1, E_FAIL));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetRenderState, 1, E_FAIL));
    log.clear();
    EXPECT_TRUE(rig.render.set_scissor({10, 20, 100, 50}));
    EXPECT_TRUE(video_test::errors(log, "RenderDX9").empty());
    // Without a device nothing is sent.
    RenderDX9 render;
    EXPECT_TRUE(render.set_scissor({10, 20, 100, 50}));
}

TEST(RenderDX9Viewport, SetAndReadBack) {
    test::LogSession log;
    InitRig rig;
    ASSERT_TRUE(rig.initialize());
    EXPECT_TRUE(rig.render.set_viewport(ViewportPosition{5, 6}, ViewportSize{100, 50}));
    const D3DVIEWPORT9& v = rig.null->viewport();
    EXPECT_EQ(std::vector<DWORD>({v.X, v.Y, v.Width, v.Height}), std::vector<DWORD>({5, 6, 100, 50}));
    EXPECT_EQ(v.MinZ, 0.0f);
    EXPECT_EQ(v.MaxZ, 1.0f);

    // The record passes unchanged.
    EXPECT_TRUE(rig.render.set_viewport(Viewport{1, 2, 30, 40, 0.25f, 0.75f}));
    Viewport read = {};
    EXPECT_TRUE(rig.render.get_viewport(read));
    EXPECT_EQ(std::vector<u32>({read.x, read.y, read.width, read.height}), std::vector<u32>({1, 2, 30, 40}));
    EXPECT_EQ(read.min_z, 0.25f);
    EXPECT_EQ(read.max_z, 0.75f);
    EXPECT_TRUE(video_test::errors(log, "RenderDX9").empty());
}

TEST(RenderDX9Viewport, FailuresAreLoggedAndChangeNothing) {
    test::LogSession log;
    InitRig rig;
    ASSERT_TRUE(rig.initialize());
    const std::string text = "An undetermined error occurred inside the Direct3D subsystem\n";

    // Past the back buffer: the device refuses it.
    log.clear();
    EXPECT_FALSE(rig.render.set_viewport(ViewportPosition{300, 0}, ViewportSize{100, 50}));
    EXPECT_EQ(video_test::errors(log, "RenderDX9"),
              std::vector<std::string>{"set_viewport() failed:\nThe method call is invalid. For example, a method's "
                                       "parameter may not be a valid pointer\n"});
    EXPECT_EQ(rig.null->viewport().Width, 320u);

    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodGetViewport, 1, E_FAIL));
    log.clear();
    Viewport kept = {7, 7, 7, 7, 0.5f, 0.5f};
    EXPECT_FALSE(rig.render.get_viewport(kept));
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), std::vector<std::string>{"get_viewport() failed:\n" + text});
    EXPECT_EQ(std::vector<u32>({kept.x, kept.y, kept.width, kept.height}), std::vector<u32>({7, 7, 7, 7}));
    EXPECT_EQ(kept.min_z, 0.5f);

    // Without a device, the assertion and false.
    test::AssertRecorder asserts;
    RenderDX9 render;
    EXPECT_FALSE(render.set_viewport(Viewport{0, 0, 1, 1, 0.0f, 1.0f}));
    EXPECT_FALSE(render.get_viewport(kept));
    EXPECT_EQ(asserts.count(), 2u);
    EXPECT_TRUE(asserts.fired("_d3d_device"));
}

TEST(RenderDX9Clear, EachClearTouchesOnlyItsBuffers) {
    struct Case {
        const char* name;
        std::function<bool(RenderDX9&)> clear;
        const char* call;
    };
    const Case cases[] = {
        {"colour and depth", [](RenderDX9& r) { return r.clear(0xFF102030u, 0.5f); },
         "Clear(0, null, 0x00000003, 0xFF102030, 0.5, 0) = D3D_OK"},
        {"colour only", [](RenderDX9& r) { return r.clear(0x80FFFFFFu); },
         "Clear(0, null, 0x00000001, 0x80FFFFFF, 0, 0) = D3D_OK"},
        {"depth only", [](RenderDX9& r) { return r.clear_z(1.0f); },
         "Clear(0, null, 0x00000002, 0x00000000, 1, 0) = D3D_OK"},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitRig rig;
        ASSERT_TRUE(rig.initialize());
        rig.null->clear_calls();
        EXPECT_TRUE(c.clear(rig.render));
        EXPECT_EQ(frame_calls(*rig.null), std::vector<std::string>{c.call});
        EXPECT_EQ(rig.null->clears(), 1u);
    }
}

TEST(RenderDX9Clear, FailuresAreLoggedWithTheErrorText) {
    const std::string text = "An undetermined error occurred inside the Direct3D subsystem\n";
    test::LogSession log;
    InitRig rig;
    ASSERT_TRUE(rig.initialize());
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodClear, 3, E_FAIL));
    log.clear();
    EXPECT_FALSE(rig.render.clear(0, 1.0f));
    EXPECT_FALSE(rig.render.clear(0));
    EXPECT_FALSE(rig.render.clear_z(1.0f));
    EXPECT_EQ(video_test::errors(log, "RenderDX9"),
              (std::vector<std::string>{"clear() failed:\n" + text, "clear() failed:\n" + text,
                                        "clear_z() failed:\n" + text}));
    EXPECT_EQ(rig.null->clears(), 0u);

    test::AssertRecorder asserts;
    RenderDX9 render;
    EXPECT_FALSE(render.clear(0, 1.0f));
    EXPECT_FALSE(render.clear(0));
    EXPECT_FALSE(render.clear_z(1.0f));
    EXPECT_EQ(asserts.count(), 3u);
}

u32 scene_counter() {
    for (u32 i = 0; i < FrameStats::count(); ++i)
        if (std::string(FrameStats::name(i)) == "rhi'scene-count")
            return i;
    return ~0u;
}

TEST(RenderDX9Scene, EachEndCountsOneSceneAlsoWhenEndSceneFails) {
    const std::string text = "An undetermined error occurred inside the Direct3D subsystem\n";
    test::LogSession log;
    test::AssertRecorder asserts;
    InitRig rig;
    ASSERT_TRUE(rig.initialize());
    const u32 scenes = scene_counter();
    ASSERT_NE(scenes, ~0u);
    FrameStats::reset(FrameStats::AllGroups);

    EXPECT_TRUE(rig.render.begin());
    EXPECT_TRUE(rig.render.end());
    EXPECT_EQ(FrameStats::value(scenes), 1u);
    EXPECT_EQ(rig.null->scenes(), 1u);

    // A failed EndScene still closes and counts the scene.
    EXPECT_TRUE(rig.render.begin());
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodEndScene, 1, E_FAIL));
    log.clear();
    EXPECT_FALSE(rig.render.end());
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), std::vector<std::string>{"end() failed:\n" + text});
    EXPECT_EQ(FrameStats::value(scenes), 2u);

    // A failed BeginScene still opens it: the next begin asserts, the next end does not.
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodBeginScene, 1, E_FAIL));
    log.clear();
    EXPECT_FALSE(rig.render.begin());
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), std::vector<std::string>{"begin() failed:\n" + text});
    EXPECT_TRUE(asserts.failures().empty());
    // The device is still in the scene whose EndScene failed; this end closes it.
    EXPECT_TRUE(rig.render.end());
    EXPECT_TRUE(asserts.failures().empty());
    EXPECT_EQ(FrameStats::value(scenes), 3u);
    EXPECT_EQ(FrameStats::amount(scenes), 0u);
}

TEST(RenderDX9Scene, UnpairedCallsAssertAndReachTheDevice) {
    test::LogSession log;
    test::AssertRecorder asserts;
    InitRig rig;
    ASSERT_TRUE(rig.initialize());
    const u32 scenes = scene_counter();
    FrameStats::reset(FrameStats::AllGroups);

    EXPECT_FALSE(rig.render.end());
    EXPECT_TRUE(asserts.fired("_scene_begun"));
    EXPECT_EQ(FrameStats::value(scenes), 1u);
    asserts.clear();
    EXPECT_TRUE(rig.render.begin());
    EXPECT_TRUE(asserts.failures().empty());
    rig.null->clear_calls();
    EXPECT_FALSE(rig.render.begin());
    EXPECT_TRUE(asserts.fired("!_scene_begun"));
    EXPECT_EQ(frame_calls(*rig.null), std::vector<std::string>{"BeginScene() = D3DERR_INVALIDCALL"});
    EXPECT_TRUE(rig.render.end());
    EXPECT_EQ(FrameStats::value(scenes), 2u);

    // Without a device: the assertion, false, and nothing counted.
    asserts.clear();
    RenderDX9 render;
    EXPECT_FALSE(render.begin());
    EXPECT_FALSE(render.end());
    EXPECT_TRUE(asserts.fired("_d3d_device"));
    EXPECT_EQ(FrameStats::value(scenes), 2u);
}

} // namespace
