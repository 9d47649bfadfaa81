// The render device's reset and resize, its presentation and the recovery of a lost device.
#include "Core/app/FrameStats.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include "VideoTestSupport.h"

namespace {

using video_test::InitRig;
using video_test::unnumbered_calls;

// The sleeps of a lost device, counted instead of slept.
std::vector<u32> g_sleeps;
void count_sleep(u32 ms) {
    g_sleeps.push_back(ms);
}

// An initialised 320x200 windowed render whose lost-device sleeps are counted.
class ResetRig : public InitRig {
public:
    ResetRig() {
        g_sleeps.clear();
        RenderDX9::set_sleep_function(&count_sleep);
        ok = initialize();
        if (ok)
            null->clear_calls();
    }
    ~ResetRig() {
        // Back to a window (also after a failed reset to full screen, which the stored parameters keep), so
        // that the shutdown does not reset to the screen's size.
        if (ok && render.d3d_device())
            render.reset(320, 200, false);
        RenderDX9::set_sleep_function(nullptr);
    }
    std::vector<std::string> notes(test::LogSession& log) const {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("note|RenderDX9|device reset", 0) == 0)
                out.push_back(line.substr(15));
        return out;
    }
    // A frame of one triangle from memory, then end and present.
    bool frame() {
        const f32 vertices[12] = {};
        render.begin();
        render.primitive_up(D3DPT_TRIANGLELIST, 1, vertices, 16);
        render.end();
        return render.present();
    }

    bool ok = false;
};

TEST(RenderDX9Reset, ResizeKeepsTheModeAndFullScreenUsesA8R8G8B8) {
    test::LogSession log;
    ResetRig rig;
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(rig.render.resize(160, 100));
    EXPECT_TRUE(rig.null->parameters().Windowed);
    EXPECT_EQ(rig.null->parameters().BackBufferWidth, 160u);
    EXPECT_EQ(rig.null->parameters().BackBufferHeight, 100u);
    EXPECT_FALSE(Core::Instance()->is_fullscreen());

    ASSERT_TRUE(rig.render.reset(640, 480, true));
    EXPECT_TRUE(Core::Instance()->is_fullscreen());
    ASSERT_TRUE(rig.render.resize(800, 600));
    EXPECT_FALSE(rig.null->parameters().Windowed);
    EXPECT_EQ(rig.null->parameters().BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(rig.null->parameters().BackBufferWidth, 800u);
    EXPECT_TRUE(Core::Instance()->is_fullscreen());
    const std::vector<std::string> expected = {"device reset (backbuf is 160x100)\n",
                                               "device reset (backbuf is 640x480)\n",
                                               "device reset (backbuf is 800x600)\n"};
    EXPECT_EQ(rig.notes(log), expected);
}

TEST(RenderDX9Reset, ASuccessfulResetSendsTheCacheAndBindsEveryStageAtTheNextDraw) {
    test::LogSession log;
    ResetRig rig;
    ASSERT_TRUE(rig.ok);
    std::unique_ptr<TextureDX9> texture(rig.render.create_texture("t"));
    ASSERT_TRUE(texture->create(Texture::type2D, D3DFMT_A8R8G8B8, 4, 4, 1));
    rig.render.set_texture(3, texture.get());
    rig.render.apply_textures();
    rig.render.set_alpha_blend(true);
    rig.render.set_cull_mode(D3DCULL_CW);
    rig.render.flush_states();
    rig.null->clear_calls();

    ASSERT_TRUE(rig.render.reset(320, 200, false));
    std::vector<std::string> calls = unnumbered_calls(*rig.null);
    // After the reset: the default depth states, every render entry, then per stage its four texture-stage
    // entries and its six sampler entries.
    u32 reset_at = 0;
    while (reset_at < calls.size() && calls[reset_at] != "Reset(ptr) = D3D_OK")
        ++reset_at;
    ASSERT_LT(reset_at, calls.size());
    const std::vector<std::string> after(calls.begin() + reset_at + 1, calls.end());
    EXPECT_EQ(video_test::count_prefixed(after, "SetRenderState("), 21u);
    EXPECT_EQ(video_test::count_prefixed(after, "SetTextureStageState("), 32u);
    EXPECT_EQ(video_test::count_prefixed(after, "SetSamplerState("), 48u);
    // The cached values, the depth defaults (culling counter-clockwise faces) first.
    EXPECT_EQ(video_test::count_prefixed(after, video_test::rs(D3DRS_ALPHABLENDENABLE, TRUE)), 1u);
    EXPECT_EQ(rig.null->render_state(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
    EXPECT_EQ(rig.null->render_state(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));

    // Every stage binds again, the unchanged ones too.
    EXPECT_TRUE(rig.render.apply_textures());
    calls = unnumbered_calls(*rig.null);
    std::vector<std::string> binds;
    for (const std::string& call : calls)
        if (call.rfind("SetTexture(", 0) == 0)
            binds.push_back(call);
    const std::vector<std::string> expected = {"SetTexture(0, null) = D3D_OK", "SetTexture(1, null) = D3D_OK",
                                               "SetTexture(2, null) = D3D_OK", "SetTexture(3, #) = D3D_OK",
                                               "SetTexture(4, null) = D3D_OK", "SetTexture(5, null) = D3D_OK",
                                               "SetTexture(6, null) = D3D_OK", "SetTexture(7, null) = D3D_OK"};
    EXPECT_EQ(binds, expected);
    IDirect3DBaseTexture9* bound = nullptr;
    rig.render.d3d_device()->GetTexture(3, &bound);
    EXPECT_EQ(bound, texture->base_texture());
    if (bound)
        bound->Release();
}

TEST(RenderDX9Reset, AFailedResetStillRestoresLogsNoNoteAndKeepsCoreAsItWas) {
    test::LogSession log;
    ResetRig rig;
    ASSERT_TRUE(rig.ok);
    std::unique_ptr<TextureDX9> target(rig.render.create_texture("target"));
    ASSERT_TRUE(target->create_render_target(Texture::type2D, D3DFMT_A8R8G8B8, 32, 32));
    std::unique_ptr<VertexBufferDX9> vb(rig.render.create_vertex_buffer("vb"));
    ASSERT_TRUE(vb->create(64, usageStatic));
    vb->lock(0, 0);
    vb->unlock();
    std::unique_ptr<IndexBufferDX9> ib(rig.render.create_index_buffer("ib"));
    ASSERT_TRUE(ib->create(8, usageStatic));
    ib->lock(0, 0, false);
    ib->unlock();
    rig.null->clear_calls();
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodReset, 1, D3DERR_DEVICELOST));
    log.clear();

    EXPECT_FALSE(rig.render.reset(640, 480, true));
    const std::vector<std::string> calls = unnumbered_calls(*rig.null);
    u32 reset_at = 0;
    while (reset_at < calls.size() && calls[reset_at].rfind("Reset(", 0) != 0)
        ++reset_at;
    ASSERT_LT(reset_at, calls.size());
    const std::vector<std::string> after(calls.begin() + reset_at + 1, calls.end());
    // Restored in the order index buffers, vertex buffers, textures; no state sent.
    std::vector<std::string> made;
    for (const std::string& call : after)
        if (call.rfind("Create", 0) == 0)
            made.push_back(call.substr(0, call.find('(')));
    EXPECT_EQ(made, (std::vector<std::string>{"CreateIndexBuffer", "CreateVertexBuffer", "CreateTexture"}));
    EXPECT_EQ(video_test::count_prefixed(after, "SetRenderState("), 0u);
    EXPECT_NE(target->surface(), nullptr);
    EXPECT_NE(vb->d3d_buffer(), nullptr);
    EXPECT_NE(ib->d3d_buffer(), nullptr);
    EXPECT_TRUE(rig.notes(log).empty());
    EXPECT_EQ(video_test::errors(log, "RenderDX9"),
              std::vector<std::string>{"failed to reset device:\nThe device has been lost but cannot be reset at "
                                       "this time. Therefore, rendering is not possible\n"});
    EXPECT_FALSE(Core::Instance()->is_fullscreen());
}

TEST(RenderDX9Reset, TheDevicesOwnSurfacesAreWrappedAnewAtTheNewSize) {
    test::LogSession log;
    ResetRig rig;
    ASSERT_TRUE(rig.ok);
    TextureDX9* depth = rig.render.depth_stencil();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->width(), 320u);
    ASSERT_NE(rig.render.render_target(), nullptr);
    // An engine-made depth-stencil texture keeps its size through a reset.
    std::unique_ptr<TextureDX9> mine(rig.render.create_texture("mine"));
    ASSERT_TRUE(mine->create(Texture::typeDepthStencil, D3DFMT_D16, 64, 64, 0));

    ASSERT_TRUE(rig.render.resize(640, 400));
    depth = rig.render.depth_stencil();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->width(), 640u);
    EXPECT_EQ(depth->height(), 400u);
    IDirect3DSurface9* device_depth = nullptr;
    ASSERT_EQ(rig.render.d3d_device()->GetDepthStencilSurface(&device_depth), D3D_OK);
    EXPECT_EQ(depth->surface(), device_depth);
    device_depth->Release();
    EXPECT_EQ(rig.render.render_target()->width(), 640u);
    EXPECT_NE(mine->surface(), nullptr);
    EXPECT_EQ(mine->width(), 64u);
    // The device's surfaces stay the render's own: they go with it, and nothing leaks (checked by the rig).
}

TEST(RenderDX9Present, ALossScriptSleepsResetsAtTheCurrentSizeAndPresentsAgain) {
    test::LogSession log;
    ResetRig rig;
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(rig.render.resize(300, 150));
    const u32 draws = [] {
        for (u32 i = 0; i < FrameStats::count(); ++i)
            if (std::string(FrameStats::name(i)) == "rhi'prim-count")
                return i;
        return ~0u;
    }();
    ASSERT_NE(draws, ~0u);
    EXPECT_TRUE(rig.frame());
    EXPECT_EQ(FrameStats::value(draws), 1u);
    d3d9::script_device_loss(rig.render.d3d_device(), 3);
    log.clear();

    // The Present that reports the loss: an error, and the frame handed over.
    EXPECT_FALSE(rig.frame());
    EXPECT_EQ(FrameStats::value(draws), 1u);
    EXPECT_EQ(rig.render.frame_stats()[RenderDX9::frameDraws], 0u);
    EXPECT_EQ(video_test::errors(log, "RenderDX9"),
              std::vector<std::string>{"present() failed:\nThe device has been lost but cannot be reset at this "
                                       "time. Therefore, rendering is not possible\n"});
    FrameStats::set(draws, 55, 0);
    rig.null->clear_calls();

    // Three lost answers: three sleeps of 100 ms, nothing presented, the statistics left alone.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_FALSE(rig.frame());
        EXPECT_EQ(g_sleeps.size(), i + 1);
        EXPECT_EQ(FrameStats::value(draws), 55u);
        EXPECT_EQ(rig.render.frame_stats()[RenderDX9::frameDraws], i + 1);
    }
    EXPECT_EQ(g_sleeps, std::vector<u32>(3, 100));
    std::vector<std::string> calls = unnumbered_calls(*rig.null);
    EXPECT_EQ(video_test::count_prefixed(calls, "Present("), 0u);
    EXPECT_EQ(video_test::count_prefixed(calls, "TestCooperativeLevel() = D3DERR_DEVICELOST"), 3u);

    // Then the device can be reset: one reset at the current size, nothing presented.
    log.clear();
    EXPECT_FALSE(rig.frame());
    calls = unnumbered_calls(*rig.null);
    EXPECT_EQ(video_test::count_prefixed(calls, "TestCooperativeLevel() = D3DERR_DEVICENOTRESET"), 1u);
    EXPECT_EQ(video_test::count_prefixed(calls, "Reset(ptr) = D3D_OK"), 1u);
    EXPECT_EQ(video_test::count_prefixed(calls, "Present("), 0u);
    EXPECT_EQ(rig.notes(log), std::vector<std::string>{"device reset (backbuf is 300x150)\n"});
    EXPECT_EQ(rig.null->parameters().BackBufferWidth, 300u);
    EXPECT_EQ(g_sleeps.size(), 3u);
    EXPECT_EQ(FrameStats::value(draws), 55u);

    // Then frames present again, with everything drawn meanwhile handed over.
    EXPECT_TRUE(rig.frame());
    EXPECT_EQ(FrameStats::value(draws), 5u);
    EXPECT_EQ(rig.render.frame_stats()[RenderDX9::frameDraws], 0u);
    EXPECT_TRUE(rig.frame());
    EXPECT_EQ(FrameStats::value(draws), 1u);
    calls = unnumbered_calls(*rig.null);
    EXPECT_EQ(video_test::count_prefixed(calls, "Present(null, null, null, null) = D3D_OK"), 2u);
    EXPECT_EQ(video_test::count_prefixed(calls, "TestCooperativeLevel("), 0u);
    EXPECT_EQ(g_sleeps.size(), 3u);
}

TEST(RenderDX9Present, AnotherFailureLogsReturnsFalseAndStillHandsOverTheFrame) {
    test::LogSession log;
    ResetRig rig;
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodPresent, 1, E_FAIL));
    log.clear();
    EXPECT_FALSE(rig.frame());
    EXPECT_EQ(video_test::errors(log, "RenderDX9"),
              std::vector<std::string>{"present() failed:\nAn undetermined error occurred inside the Direct3D "
                                       "subsystem\n"});
    EXPECT_EQ(rig.render.frame_stats()[RenderDX9::frameDraws], 0u);
    // Not a loss: the next frame presents at once.
    rig.null->clear_calls();
    EXPECT_TRUE(rig.frame());
    const std::vector<std::string> calls = unnumbered_calls(*rig.null);
    EXPECT_EQ(video_test::count_prefixed(calls, "TestCooperativeLevel("), 0u);
    EXPECT_TRUE(g_sleeps.empty());
}

TEST(RenderDX9Present, ADeviceBackMeanwhilePresentsAtOnce) {
    test::LogSession log;
    ResetRig rig;
    ASSERT_TRUE(rig.ok);
    d3d9::script_device_loss(rig.render.d3d_device(), 0);
    EXPECT_FALSE(rig.frame());
    // The owner resets the device itself (a new window size) before the next frame.
    ASSERT_TRUE(rig.render.resize(200, 100));
    rig.null->clear_calls();
    EXPECT_TRUE(rig.frame());
    const std::vector<std::string> calls = unnumbered_calls(*rig.null);
    EXPECT_EQ(video_test::count_prefixed(calls, "TestCooperativeLevel() = D3D_OK"), 1u);
    EXPECT_EQ(video_test::count_prefixed(calls, "Present(null, null, null, null) = D3D_OK"), 1u);
    EXPECT_TRUE(g_sleeps.empty());
}

TEST(RenderDX9Present, WithoutADeviceResetAndPresentAssertAndFail) {
    test::LogSession log;
    RenderDX9 render;
    test::AssertRecorder asserts;
    EXPECT_FALSE(render.present());
    EXPECT_FALSE(render.reset(64, 64, false));
    EXPECT_FALSE(render.resize(64, 64));
    EXPECT_EQ(asserts.count(), 3u);
    EXPECT_TRUE(asserts.fired("_d3d_device"));
}

} // namespace
