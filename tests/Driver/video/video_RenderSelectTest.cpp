// What the render device draws with: matrices, factories, the selection of the declaration and shaders,
// shader constants, streams, texture stages, render targets and the depth-stencil surface.
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include "VideoTestSupport.h"

namespace {

using video_test::InitRig;
using video_test::unnumbered_calls;

// An initialised render with its cache sent and its call log empty.
class SelectRig : public InitRig {
public:
    SelectRig() {
        ok = initialize();
        if (!ok)
            return;
        render.flush_states();
        render.flush_stage_states();
        null->clear_calls();
    }
    // A 4x4 A8R8G8B8 texture on the device; the log of its creation forgotten.
    TextureDX9* texture(const char* name) {
        textures.emplace_back(render.create_texture(name));
        TextureDX9* t = textures.back().get();
        EXPECT_TRUE(t && t->create(Texture::type2D, D3DFMT_A8R8G8B8, 4, 4, 1));
        null->clear_calls();
        return t;
    }
    // The device's texture of a stage, as the device reports it.
    IDirect3DBaseTexture9* bound(u32 stage) {
        IDirect3DBaseTexture9* t = nullptr;
        render.d3d_device()->GetTexture(stage, &t);
        if (t)
            t->Release();
        null->clear_calls();
        return t;
    }

    bool ok = false;
    std::vector<std::unique_ptr<TextureDX9>> textures;
};

TEST(RenderDX9Textures, AStageBindsAtTheNextApplicationOnlyWhenItsTextureChanged) {
    enum Which { useNull, useA, useB, useStale, useRefA };
    struct Set {
        u32 stage;
        Which which;
    };
    struct Case {
        const char* name;
        std::vector<Set> before; // applied, and their calls forgotten
        std::vector<Set> sets;
        std::vector<std::string> calls;
        u32 binds;
        std::vector<std::pair<u32, Which>> bound; // stages and what they hold afterwards
    };
    const Case cases[] = {
        {"the same texture twice", {}, {{0, useA}, {0, useA}}, {"SetTexture(0, #) = D3D_OK"}, 1, {{0, useA}}},
        {"another, then the first again",
         {{0, useA}},
         {{0, useB}, {0, useA}},
         {"SetTexture(0, #) = D3D_OK"},
         1,
         {{0, useA}}},
        {"the texture the stage holds", {{0, useA}}, {{0, useA}}, {}, 0, {{0, useA}}},
        {"a handle that names nothing unbinds",
         {{1, useA}},
         {{1, useStale}},
         {"SetTexture(1, null) = D3D_OK"},
         0,
         {{1, useNull}}},
        {"null unbinds", {{2, useA}}, {{2, useNull}}, {"SetTexture(2, null) = D3D_OK"}, 0, {{2, useNull}}},
        {"a handle", {}, {{3, useRefA}}, {"SetTexture(3, #) = D3D_OK"}, 1, {{3, useA}}},
        {"two stages, in stage order",
         {},
         {{5, useB}, {0, useA}},
         {"SetTexture(0, #) = D3D_OK", "SetTexture(5, #) = D3D_OK"},
         2,
         {{0, useA}, {5, useB}}},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectRig rig;
        ASSERT_TRUE(rig.ok);
        TextureDX9* a = rig.texture("a");
        TextureDX9* b = rig.texture("b");
        std::unique_ptr<TextureDX9> gone(rig.render.create_texture("gone"));
        const Texture_ref stale = gone->ref();
        gone.reset();
        auto apply = [&](const Set& s) {
            switch (s.which) {
            case useNull:
                return rig.render.set_texture(s.stage, static_cast<Texture*>(nullptr));
            case useA:
                return rig.render.set_texture(s.stage, a);
            case useB:
                return rig.render.set_texture(s.stage, b);
            case useStale:
                return rig.render.set_texture(s.stage, stale);
            case useRefA:
                return rig.render.set_texture(s.stage, a->ref());
            }
            return false;
        };
        for (const Set& s : c.before)
            EXPECT_TRUE(apply(s));
        EXPECT_TRUE(rig.render.apply_textures());
        rig.null->clear_calls();
        const u32 binds_before = rig.render.frame_stats()[RenderDX9::frameTextureBinds];
        for (const Set& s : c.sets)
            EXPECT_TRUE(apply(s));
        EXPECT_TRUE(unnumbered_calls(*rig.null).empty()) << "setting sends nothing";
        EXPECT_TRUE(rig.render.apply_textures());
        EXPECT_EQ(unnumbered_calls(*rig.null), c.calls);
        EXPECT_EQ(rig.render.frame_stats()[RenderDX9::frameTextureBinds] - binds_before, c.binds);
        for (const auto& [stage, which] : c.bound) {
            IDirect3DBaseTexture9* expected = which == useA   ? a->base_texture()
                                              : which == useB ? b->base_texture()
                                                              : nullptr;
            EXPECT_EQ(rig.bound(stage), expected) << "stage " << stage;
        }
        // Applying again sends nothing.
        EXPECT_TRUE(rig.render.apply_textures());
        EXPECT_TRUE(unnumbered_calls(*rig.null).empty());
    }
}

TEST(RenderDX9Textures, AStageOfEightOrMoreIsAssertedAndRefusedWithNothingChanged) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    TextureDX9* a = rig.texture("a");
    test::AssertRecorder asserts;
    EXPECT_FALSE(rig.render.set_texture(8, a));
    EXPECT_FALSE(rig.render.set_texture(~0u, a->ref()));
    EXPECT_EQ(asserts.count(), 2u);
    EXPECT_TRUE(asserts.fired("stage < (sizeof(_cur_tex) / sizeof(_cur_tex[0]))"));
    EXPECT_TRUE(rig.render.apply_textures());
    EXPECT_TRUE(unnumbered_calls(*rig.null).empty());
}

TEST(RenderDX9Textures, ABoundTextureFeedsItsOwnSamplerSettingsIntoTheCache) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    TextureDX9* a = rig.texture("a");
    // Stage 2 clamps and filters by points until the texture (wrap, linear) binds.
    rig.render.set_address(2, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    rig.render.set_filter(2, D3DTEXF_POINT, D3DTEXF_POINT);
    rig.render.set_mip_filter(2, D3DTEXF_NONE);
    rig.render.flush_stage_states();
    rig.null->clear_calls();
    rig.render.set_texture(2, a);
    rig.render.apply_textures();
    const std::vector<std::string> expected = {
        "SetTexture(2, #) = D3D_OK",
        video_test::ss(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
        video_test::ss(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
        video_test::ss(2, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR),
        video_test::ss(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP),
        video_test::ss(2, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP),
    };
    EXPECT_EQ(unnumbered_calls(*rig.null), expected);
}

TEST(RenderDX9Textures, AFailedUnbindIsLoggedAndTheStageCountsAsApplied) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    rig.render.set_texture(4, static_cast<Texture*>(nullptr));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetTexture, 1, E_FAIL));
    log.clear();
    EXPECT_TRUE(rig.render.apply_textures());
    const std::vector<std::string> expected = {
        "SetTexture failed:\nAn undetermined error occurred inside the Direct3D subsystem\n"};
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), expected);
    rig.null->clear_calls();
    EXPECT_TRUE(rig.render.apply_textures());
    EXPECT_TRUE(unnumbered_calls(*rig.null).empty());
}

// One triangle from memory in the default layout (position, colour): what the device was left with.
struct DrawnWith {
    IDirect3DVertexDeclaration9* decl;
    IDirect3DVertexShader9* prog;
    IDirect3DPixelShader9* shader;
    bool drawn;
};

DrawnWith draw_a_triangle(SelectRig& rig) {
    const f32 vertices[3][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    DrawnWith out = {};
    rig.render.begin();
    out.drawn = rig.render.primitive_up(D3DPT_TRIANGLELIST, 1, vertices, 16);
    rig.render.end();
    IDirect3DDevice9* device = rig.render.d3d_device();
    device->GetVertexDeclaration(&out.decl);
    device->GetVertexShader(&out.prog);
    device->GetPixelShader(&out.shader);
    for (IUnknown* object :
         {static_cast<IUnknown*>(out.decl), static_cast<IUnknown*>(out.prog), static_cast<IUnknown*>(out.shader)})
        if (object)
            object->Release();
    rig.null->clear_calls();
    return out;
}

TEST(RenderDX9Shaders, TheSelectionsNameTheDefaultsTheObjectsOrNone) {
    enum Pick { pickMarker, pickObject, pickRef, pickStale, pickNull };
    struct Case {
        const char* name;
        Pick pick;
        bool some; // the default is selected; none otherwise
    };
    const Case cases[] = {
        {"the default marker", pickMarker, true},
        {"the object", pickObject, true},
        {"its handle", pickRef, true},
        {"a handle that names nothing", pickStale, false},
        {"null", pickNull, false},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectRig rig;
        ASSERT_TRUE(rig.ok);
        VertexDeclDX9* decl = rig.render.default_vertex_decl();
        VertexProgDX9* prog = rig.render.default_vertex_prog();
        FragmentShaderDX9* shader = rig.render.default_fragment_shader();
        ASSERT_TRUE(decl && prog && shader);
        std::unique_ptr<VertexDeclDX9> gone_decl(rig.render.create_vertex_decl("gone"));
        std::unique_ptr<VertexProgDX9> gone_prog(rig.render.create_vertex_prog("gone"));
        std::unique_ptr<FragmentShaderDX9> gone_shader(rig.render.create_fragment_shader("gone"));
        const VertexDecl_ref stale_decl = gone_decl->ref();
        const VertexProg_ref stale_prog = gone_prog->ref();
        const FragmentShader_ref stale_shader = gone_shader->ref();
        gone_decl.reset();
        gone_prog.reset();
        gone_shader.reset();
        // Something else first, so that each selection is seen to change what is current.
        rig.render.set_vertex_decl(static_cast<VertexDeclDX9*>(nullptr));
        rig.render.set_vertex_prog(static_cast<VertexProgDX9*>(nullptr));
        rig.render.set_fragment_shader(static_cast<FragmentShaderDX9*>(nullptr));
        if (c.some) {
            rig.render.set_vertex_decl(decl->ref());
            rig.render.set_vertex_prog(prog->ref());
            rig.render.set_fragment_shader(shader->ref());
        }
        switch (c.pick) {
        case pickMarker:
            EXPECT_TRUE(rig.render.set_vertex_decl(RenderDX9::default_marker<VertexDeclDX9>()));
            EXPECT_TRUE(rig.render.set_vertex_prog(RenderDX9::default_marker<VertexProgDX9>()));
            EXPECT_TRUE(rig.render.set_fragment_shader(RenderDX9::default_marker<FragmentShaderDX9>(), 7));
            break;
        case pickObject:
            EXPECT_TRUE(rig.render.set_vertex_decl(decl));
            EXPECT_TRUE(rig.render.set_vertex_prog(prog));
            EXPECT_TRUE(rig.render.set_fragment_shader(shader));
            break;
        case pickRef:
            EXPECT_TRUE(rig.render.set_vertex_decl(decl->ref()));
            EXPECT_TRUE(rig.render.set_vertex_prog(prog->ref()));
            EXPECT_TRUE(rig.render.set_fragment_shader(shader->ref(), 7));
            break;
        case pickStale:
            EXPECT_TRUE(rig.render.set_vertex_decl(stale_decl));
            EXPECT_TRUE(rig.render.set_vertex_prog(stale_prog));
            EXPECT_TRUE(rig.render.set_fragment_shader(stale_shader));
            break;
        case pickNull:
            EXPECT_TRUE(rig.render.set_vertex_decl(static_cast<VertexDeclDX9*>(nullptr)));
            EXPECT_TRUE(rig.render.set_vertex_prog(static_cast<VertexProgDX9*>(nullptr)));
            EXPECT_TRUE(rig.render.set_fragment_shader(static_cast<FragmentShaderDX9*>(nullptr), 0));
            break;
        }
        EXPECT_TRUE(unnumbered_calls(*rig.null).empty()) << "selecting sends nothing";
        const DrawnWith drawn = draw_a_triangle(rig);
        EXPECT_EQ(drawn.decl, c.some ? decl->d3d_decl() : nullptr);
        EXPECT_EQ(drawn.prog, c.some ? prog->d3d_shader() : nullptr);
        EXPECT_EQ(drawn.shader, c.some ? shader->d3d_shader() : nullptr);
        // Without a declaration the device refuses the draw.
        EXPECT_EQ(drawn.drawn, c.some);
    }
}

TEST(RenderDX9Constants, TheyReachTheDeviceAtOnceAndAFailureIsFalse) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    const f32 vs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const f32 ps[4] = {-1, 0.5f, 0.25f, 9};
    EXPECT_TRUE(rig.render.set_vs_const_f(10, vs, 2));
    EXPECT_TRUE(rig.render.set_ps_const_f(2, ps, 1));
    EXPECT_EQ(unnumbered_calls(*rig.null), (std::vector<std::string>{"SetVertexShaderConstantF(10, ptr, 2) = D3D_OK",
                                                                     "SetPixelShaderConstantF(2, ptr, 1) = D3D_OK"}));
    EXPECT_EQ(std::vector<f32>(rig.null->constants(true, 11), rig.null->constants(true, 11) + 4),
              std::vector<f32>({5, 6, 7, 8}));
    EXPECT_EQ(std::vector<f32>(rig.null->constants(false, 2), rig.null->constants(false, 2) + 4),
              std::vector<f32>({-1, 0.5f, 0.25f, 9}));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetVertexShaderConstantF, 1, E_FAIL));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetPixelShaderConstantF, 1, E_FAIL));
    log.clear();
    EXPECT_FALSE(rig.render.set_vs_const_f(0, vs, 1));
    EXPECT_FALSE(rig.render.set_ps_const_f(0, ps, 1));
    const std::vector<std::string> expected = {
        "failed to set float VS-const:\nAn undetermined error occurred inside the Direct3D subsystem\n",
        "failed to set float PS-const:\nAn undetermined error occurred inside the Direct3D subsystem\n"};
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), expected);
}

TEST(RenderDX9Streams, AStreamPastTheSecondIsRefusedWithAnErrorAndTrue) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    std::unique_ptr<VertexBufferDX9> buffer(rig.render.create_vertex_buffer("vb"));
    ASSERT_TRUE(buffer->create(64, usageStatic));
    rig.null->clear_calls();
    log.clear();
    EXPECT_TRUE(rig.render.set_stream_source(2, buffer.get(), 16));
    EXPECT_TRUE(rig.render.set_stream_source(7, buffer.get(), 4, 16));
    const std::vector<std::string> expected(2, "can't use more thatn 2 streams, ignoring set_stream_source\n");
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), expected);
    EXPECT_TRUE(unnumbered_calls(*rig.null).empty());
}

TEST(RenderDX9Matrices, StoredAsGivenTheIdentityAfterInitialisation) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    const Matrix4 identity;
    EXPECT_EQ(*rig.render.world_matrix(), identity);
    EXPECT_EQ(*rig.render.view_matrix(), identity);
    EXPECT_EQ(*rig.render.proj_matrix(), identity);
    Matrix4 m;
    for (u32 i = 0; i < 16; ++i)
        m.m[i] = f32(i) - 3.5f;
    rig.render.set_view_matrix(m);
    EXPECT_EQ(*rig.render.view_matrix(), m);
    EXPECT_EQ(*rig.render.world_matrix(), identity);
    EXPECT_TRUE(unnumbered_calls(*rig.null).empty());
}

TEST(RenderDX9Factories, WithoutADeviceTheyAssertAndMakeNothing) {
    test::LogSession log;
    RenderDX9 render;
    test::AssertRecorder asserts;
    EXPECT_EQ(render.create_vertex_decl("a"), nullptr);
    EXPECT_EQ(render.create_vertex_prog("a"), nullptr);
    EXPECT_EQ(render.create_fragment_shader("a"), nullptr);
    EXPECT_EQ(render.create_vertex_buffer("a"), nullptr);
    EXPECT_EQ(render.create_index_buffer("a"), nullptr);
    EXPECT_EQ(render.create_texture("a"), nullptr);
    EXPECT_EQ(render.create_dynamic_texture("a"), nullptr);
    EXPECT_EQ(asserts.count(), 7u);
    EXPECT_TRUE(asserts.fired("_d3d_device"));
}

TEST(RenderDX9Targets, TheBackBufferIsFetchedOnceAndAgainAfterAReset) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    TextureDX9* first = rig.render.render_target();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.render.render_target(), first);
    std::vector<std::string> calls = unnumbered_calls(*rig.null);
    EXPECT_EQ(video_test::count_prefixed(calls, "GetRenderTarget("), 1u);
    EXPECT_EQ(first->width(), 320u);
    EXPECT_EQ(first->height(), 200u);
    ASSERT_TRUE(rig.render.reset(160, 100, false));
    rig.null->clear_calls();
    TextureDX9* second = rig.render.render_target();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(rig.render.render_target(), second);
    calls = unnumbered_calls(*rig.null);
    EXPECT_EQ(video_test::count_prefixed(calls, "GetRenderTarget("), 1u);
    EXPECT_EQ(second->width(), 160u);
    EXPECT_EQ(second->height(), 100u);
}

TEST(RenderDX9Targets, ARenderTargetTextureIsBoundAndBecomesCurrent) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    TextureDX9* back = rig.render.render_target();
    std::unique_ptr<TextureDX9> target(rig.render.create_texture("target"));
    ASSERT_TRUE(target->create_render_target(Texture::type2D, D3DFMT_A8R8G8B8, 64, 32));
    std::unique_ptr<TextureDX9> cube(rig.render.create_texture("cube"));
    ASSERT_TRUE(cube->create_render_target(Texture::typeCube, D3DFMT_A8R8G8B8, 16, 16));
    rig.null->clear_calls();
    EXPECT_TRUE(rig.render.set_render_target(target->ref()));
    EXPECT_EQ(rig.render.render_target(), target.get());
    EXPECT_TRUE(rig.render.set_render_target_face(cube.get(), D3DCUBEMAP_FACE_NEGATIVE_Y));
    EXPECT_EQ(rig.render.render_target(), cube.get());
    EXPECT_TRUE(rig.render.set_render_target(back));
    EXPECT_EQ(rig.render.render_target(), back);
    EXPECT_EQ(video_test::count_prefixed(unnumbered_calls(*rig.null), "SetRenderTarget(0, #) = D3D_OK"), 3u);
}

TEST(RenderDX9Targets, AMissingRenderTargetIsRefusedAndTheCurrentOneKept) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    TextureDX9* back = rig.render.render_target();
    std::unique_ptr<TextureDX9> gone(rig.render.create_texture("gone"));
    const Texture_ref stale = gone->ref();
    gone.reset();
    rig.null->clear_calls();
    log.clear();
    EXPECT_FALSE(rig.render.set_render_target(stale));
    EXPECT_FALSE(rig.render.set_render_target(static_cast<TextureDX9*>(nullptr)));
    EXPECT_FALSE(rig.render.set_render_target_face(nullptr, 0));
    EXPECT_EQ(video_test::errors(log, "RenderDX9").size(), 3u);
    EXPECT_EQ(rig.render.render_target(), back);
    EXPECT_TRUE(unnumbered_calls(*rig.null).empty());
}

TEST(RenderDX9Targets, TheDepthStencilIsWrappedOnceAndFetchedAgainAfterNull) {
    test::LogSession log;
    SelectRig rig;
    ASSERT_TRUE(rig.ok);
    TextureDX9* depth = rig.render.depth_stencil();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->type(), u32(Texture::typeDepthStencil));
    EXPECT_EQ(depth->width(), 320u);
    EXPECT_EQ(rig.render.depth_stencil(), depth);
    EXPECT_EQ(video_test::count_prefixed(unnumbered_calls(*rig.null), "GetDepthStencilSurface("), 1u);

    // An engine-made depth-stencil texture is bound and current.
    std::unique_ptr<TextureDX9> mine(rig.render.create_texture("mine"));
    ASSERT_TRUE(mine->create(Texture::typeDepthStencil, D3DFMT_D16, 64, 64, 0));
    EXPECT_TRUE(rig.render.set_depth_stencil(mine.get()));
    EXPECT_EQ(rig.render.depth_stencil(), mine.get());

    // Null unbinds; the next depth_stencil asks the device again, which has none now.
    rig.null->clear_calls();
    log.clear();
    EXPECT_TRUE(rig.render.set_depth_stencil(nullptr));
    EXPECT_EQ(rig.null->depth_stencil(), nullptr);
    EXPECT_EQ(rig.render.depth_stencil(), nullptr);
    const std::vector<std::string> calls = unnumbered_calls(*rig.null);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetDepthStencilSurface(null) = D3D_OK",
                                               "GetDepthStencilSurface() = D3DERR_NOTFOUND"}));
    EXPECT_EQ(video_test::errors(log, "RenderDX9"),
              std::vector<std::string>{"failed to get depth-stencil surface:\nThe requested item was not found\n"});

    // The device's own surface again: the wrapper made before serves.
    EXPECT_TRUE(rig.render.set_depth_stencil(depth));
    rig.render.set_depth_stencil(nullptr);
    rig.render.d3d_device()->SetDepthStencilSurface(depth->surface());
    EXPECT_EQ(rig.render.depth_stencil(), depth);
}

} // namespace
