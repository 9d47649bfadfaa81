// Dynamic billboards on the null backend with the program's own "BaseRP": which passes append, what splits a
// batch, the vertices a quad writes (corners, texture coordinates, colour, sway), the settings' clamps, and the
// states, constants and shaders a flush hands the device. The draws are read back from the device's call log.
#include "Engine/Visual/v_DynamicBillboard.h"

#include "Core/app/Updatable.h"
#include "Core/ct/Handle.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"
#include "Driver/video/video_TextureAtlas.h"
#include "Platform/d3d9/d3d9_Objects.h"
#include "tools/texture_atlas_writer.h"

#include "VisualTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace billboard_test {

using Vertex = DynamicBillboard::Vertex;

using Draw = visual_test::UpDraw;

constexpr u32 ZWrite = 14, SrcBlend = 19, DestBlend = 20, CullMode = 22, AlphaBlend = 27;

// Two texture handles no object holds: the batch compares them, the device binds nothing for them.
const Texture_ref TexA{Handle(0x3FFF0FF1u)};
const Texture_ref TexB{Handle(0x3FFF0FF2u)};

// The null-backend world rig with "BaseRP" and, unless told otherwise, the camera at (0, 0, -10) looking along +Z.
// The billboards' shared state starts afresh and is reset again when the rig goes.
class Rig : public visual_test::NullWorldRig {
public:
    explicit Rig(bool with_camera = true) : NullWorldRig(with_camera) {
        DynamicBillboard::reset_shared_state();
        camera.set_position(Vector3(0.0f, 0.0f, -10.0f));
        ready = world_up();
        if (null)
            null->clear_calls();
    }
    ~Rig() override { DynamicBillboard::reset_shared_state(); }

    // The draws since the call log was last cleared; the log is cleared afterwards.
    std::vector<Draw> draws() { return up_draws(); }
    // Draws the nodes in the transparent pass inside one frame and flushes the batch.
    std::vector<Draw> frame(std::vector<DynamicBillboard*> nodes) {
        EXPECT_TRUE(render->begin());
        for (DynamicBillboard* b : nodes)
            b->draw(*render, VisualWorld3D::passTransparent);
        DynamicBillboard::flush_batch();
        EXPECT_TRUE(render->end());
        return draws();
    }
    bool ready = false;
};

// A billboard at the position with one frame of TexA covering (0.1, 0.2) to (0.6, 0.9).
struct Board : DynamicBillboard {
    explicit Board(const Vector3& at = Vector3(), Texture_ref texture = TexA) {
        set_local_xform(visual_test::translation(at.x, at.y, at.z));
        set_image_uv(texture, Vector2(0.1f, 0.2f), Vector2(0.6f, 0.9f), false);
    }
};

TEST(DynamicBillboard, OnlyTheTransparentPassAppendsAQuad) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    Board b;
    for (u32 pass = 0; pass < 8; ++pass) {
        SCOPED_TRACE(pass);
        b.draw(*rig.render, pass);
        EXPECT_EQ(DynamicBillboard::batch_count(), pass == 1 ? 6u : 0u);
        DynamicBillboard::reset_shared_state();
    }
    EXPECT_EQ(b.sort_order(), 9900u);
    EXPECT_STREQ(b.class_name().text(), "DynamicBillboard");
}

// Two billboards share a draw unless the second differs in one of the batch's settings.
TEST(DynamicBillboard, ARunOfEqualSettingsIsOneDrawAndAnyKeyChangeSplitsIt) {
    struct Case {
        const char* what;
        void (*change)(DynamicBillboard&);
        u32 draws;
    };
    const Case cases[] = {
        {"nothing", [](DynamicBillboard&) {}, 1},
        {"0.0174 rad, under a degree", [](DynamicBillboard& b) { b.set_rotation(0.0174f); }, 1},
        {"one whole degree", [](DynamicBillboard& b) { b.set_rotation(0.01746f); }, 2},
        {"texture", [](DynamicBillboard& b) { b.set_image_uv(TexB, Vector2(), Vector2(1, 1), false); }, 2},
        {"blending", [](DynamicBillboard& b) { b.set_blending(DynamicBillboard::BlendingAdditive); }, 2},
        {"overbright",
         [](DynamicBillboard& b) {
             const f32 white[4] = {1, 1, 1, 1};
             b.set_color(white, 2);
         },
         2},
        {"upright", [](DynamicBillboard& b) { b.set_upright(true); }, 2},
        {"heading", [](DynamicBillboard& b) { b.lock_heading(true); }, 2},
        {"lit", [](DynamicBillboard& b) { b.set_pbs(true); }, 2},
        {"sort order", [](DynamicBillboard& b) { b.set_sort_order(-99); }, 2},
        {"colour and size only",
         [](DynamicBillboard& b) {
             const f32 red[4] = {1, 0, 0, 0.5f};
             b.set_color(red, 1);
             b.set_size(3, 4);
         },
         1},
    };
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board first, second(Vector3(1, 0, 0));
        c.change(second);
        const std::vector<Draw> draws = rig.frame({&first, &second});
        ASSERT_EQ(draws.size(), c.draws);
        for (const Draw& d : draws) {
            EXPECT_EQ(d.prims, c.draws == 1 ? 4u : 2u);
            EXPECT_EQ(d.stride, 36u);
        }
    }
    Board turned;
    turned.set_rotation(0.0174f);
    EXPECT_EQ(turned.rotation_degrees(), 0);
    turned.set_rotation(-3.0f); // -171.887 degrees
    EXPECT_EQ(turned.rotation_degrees(), -171);
    turned.set_rotation(1e30f);
    EXPECT_EQ(turned.rotation_degrees(), 2147483647);
}

TEST(DynamicBillboard, ABatchOf171QuadsIsFlushedBeforeThe172nd) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    std::vector<Board> boards(172);
    ASSERT_TRUE(rig.render->begin());
    for (u32 i = 0; i < 171; ++i)
        boards[i].draw(*rig.render, 1);
    EXPECT_EQ(DynamicBillboard::batch_count(), 1026u);
    EXPECT_TRUE(rig.draws().empty());
    boards[171].draw(*rig.render, 1);
    const std::vector<Draw> draws = rig.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].prims, 342u);
    EXPECT_EQ(DynamicBillboard::batch_count(), 6u);
    DynamicBillboard::flush_batch();
    ASSERT_TRUE(rig.render->end());
}

// The six vertices of a 2 x 4 quad anchored at 0.5 with extent 0.25: the corners, the frame's corners
// (plain and turned), the centre and the colour.
TEST(DynamicBillboard, AQuadWritesItsCornersInOrderWithTheFramesCoordinates) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    struct Corner {
        f32 x, y, u, v;
    };
    // Frame (ua, va, ub, vb) = (0.1, 0.2, 0.6, 0.9); top = 2 - 0.5, bottom = -2 - 0.5.
    const Corner plain[6] = {{-1, 1.5f, 0.6f, 0.2f}, {1, 1.5f, 0.1f, 0.2f},  {1, -2.5f, 0.1f, 0.9f},
                             {-1, 1.5f, 0.6f, 0.2f}, {1, -2.5f, 0.1f, 0.9f}, {-1, -2.5f, 0.6f, 0.9f}};
    const Corner turned[6] = {{-1, 1.5f, 0.6f, 0.9f}, {1, 1.5f, 0.6f, 0.2f},  {1, -2.5f, 0.1f, 0.2f},
                              {-1, 1.5f, 0.6f, 0.9f}, {1, -2.5f, 0.1f, 0.2f}, {-1, -2.5f, 0.1f, 0.9f}};
    for (const bool rotated : {false, true}) {
        SCOPED_TRACE(rotated);
        Board b(Vector3(3, 4, 5));
        b.set_image_uv(TexA, Vector2(0.1f, 0.2f), Vector2(0.6f, 0.9f), rotated);
        b.set_size(2, 4);
        b.set_anchor(0.5f);
        b.set_extent_z(0.25f);
        const f32 tint[4] = {1, 0.5f, 0, 1};
        b.set_color(tint, 1);
        b.draw(*rig.render, 1);
        ASSERT_EQ(DynamicBillboard::batch_count(), 6u);
        const Vertex* v = DynamicBillboard::batch_vertices();
        for (u32 i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const Corner& c = rotated ? turned[i] : plain[i];
            EXPECT_FLOAT_EQ(v[i].x, 3);
            EXPECT_FLOAT_EQ(v[i].y, 4);
            EXPECT_FLOAT_EQ(v[i].z, 5);
            EXPECT_FLOAT_EQ(v[i].cx, c.x);
            EXPECT_FLOAT_EQ(v[i].cy, c.y);
            EXPECT_FLOAT_EQ(v[i].cz, 0.25f);
            EXPECT_FLOAT_EQ(v[i].u, c.u);
            EXPECT_FLOAT_EQ(v[i].v, c.v);
            EXPECT_EQ(v[i].color, 0xFFFF7F00u);
        }
        DynamicBillboard::reset_shared_state();
    }
}

TEST(DynamicBillboard, SettingsClampAndTheColourPremultipliesOnlyWhenAdditive) {
    DynamicBillboard::reset_shared_state();
    DynamicBillboard b;
    const f32 amplitudes[][2] = {{0.005f, 0.01f}, {2.0f, 1.0f}, {0.3f, 0.3f}};
    for (const auto& a : amplitudes) {
        b.set_sway_amplitude(a[0]);
        EXPECT_FLOAT_EQ(b.sway_amplitude(), a[1]) << a[0];
    }
    struct Case {
        i32 blending;
        f32 opacity;
        f32 rgba[4];
        f32 stored_opacity;
        u32 packed;
    };
    const Case cases[] = {
        {DynamicBillboard::BlendingAdditive, 0.5f, {1, 1, 1, 1}, 0.5f, 0x7F7F7F7Fu},
        {DynamicBillboard::BlendingAlpha, 0.5f, {1, 1, 1, 1}, 0.5f, 0x7FFFFFFFu},
        {DynamicBillboard::BlendingAlpha, 1.0005f, {1, 1, 1, 1}, 1.0005f, 0xFFFFFFFFu},
        {DynamicBillboard::BlendingOpaque, 2.0f, {1.2f, -0.5f, 0.5f, 1}, 1.0f, 0xFFFF007Fu},
        {DynamicBillboard::BlendingAdditive, -0.0005f, {1, 1, 1, 1}, -0.0005f, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        b.set_blending(c.blending);
        b.set_color(c.rgba, 1);
        b.set_opacity(c.opacity);
        EXPECT_FLOAT_EQ(b.opacity(), c.stored_opacity);
        EXPECT_EQ(b.packed_color(), c.packed);
    }
    // A change of blending keeps the old premultiplication until the colour is set again.
    const f32 white[4] = {1, 1, 1, 1};
    b.set_blending(DynamicBillboard::BlendingAdditive);
    b.set_color(white, 1);
    b.set_opacity(0.5f);
    b.set_blending(DynamicBillboard::BlendingAlpha);
    EXPECT_EQ(b.packed_color(), 0x7F7F7F7Fu);
    b.set_opacity(0.5f);
    EXPECT_EQ(b.packed_color(), 0x7FFFFFFFu);
}

// The generator's first three draws, worked with unsigned 32-bit words from 0xABCDABCD, 0xDEADBEAF and
// 0xBEBEBEBE in Python.
TEST(DynamicBillboard, ConsecutiveBillboardsDrawTheirSwayFromTheSharedGenerator) {
    DynamicBillboard::reset_shared_state();
    const f64 expected[3][3] = {{0.312375, 0.4269854824935952, 1.3642},
                                {0.221725, 0.3352779454167505, 1.723},
                                {0.15507500000000002, 0.2554278416347382, 0.3206}};
    DynamicBillboard boards[3];
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(boards[i].sway_amplitude(), expected[i][0], 1e-6);
        EXPECT_NEAR(boards[i].sway_inverse_period(), expected[i][1], 1e-6);
        EXPECT_NEAR(boards[i].sway_phase(), expected[i][2], 1e-6);
    }
}

// A negative anchor sways the top edge, zero or positive the bottom; the shift is amplitude x width x
// sin(2 pi (clock + phase) / period).
TEST(DynamicBillboard, TheAnchorsSignPicksTheSwayingEdge) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (const f32 anchor : {-0.25f, 0.0f, 0.25f}) {
        SCOPED_TRACE(anchor);
        Board b;
        b.set_size(2, 1);
        b.set_anchor(anchor);
        b.enable_sway(true);
        b.set_sway_amplitude(0.5f);
        b.set_sway_period(4.0f);
        DynamicBillboard::advance_time(1.0f - b.sway_phase()); // a quarter period: sin = 1
        b.draw(*rig.render, 1);
        const Vertex* v = DynamicBillboard::batch_vertices();
        const f32 shift = 0.5f * 2.0f;
        for (u32 i = 0; i < 6; ++i) {
            const bool top = v[i].cy > -anchor;
            const f32 rest = (i == 0 || i == 3 || i == 5) ? -1.0f : 1.0f;
            const bool moves = anchor < 0 ? top : !top;
            EXPECT_NEAR(v[i].cx, moves ? rest - shift : rest, 1e-5) << i;
        }
        DynamicBillboard::reset_shared_state();
    }
}

// The flush's states, axes and shaders; without a camera the identity matrices and the default axes.
TEST(DynamicBillboard, AFlushSetsTheBlendStatesTheAxesAndTheShadersOfItsKey) {
    struct Case {
        const char* what;
        bool camera;
        bool pbs;
        i32 blending;
        i32 overbright;
        bool lit, upright, heading;
        u32 src, dest;
        const char* vprog;
        const char* fshader;
        f32 c8[3], c9[3], c10[3];
    };
    // The camera at (0, 0, -10) looks along +Z: right (1, 0, 0), up (0, 1, 0), forward (0, 0, 1).
    const Case cases[] = {
        {"facing alpha",
         true,
         false,
         2,
         1,
         false,
         false,
         false,
         5,
         6,
         "VProg/billboard",
         "FShader/alphablend.x1-fog",
         {0, 0, 1},
         {0, 1, 0},
         {1, 0, 0}},
        {"no camera",
         false,
         false,
         2,
         4,
         false,
         false,
         false,
         5,
         6,
         "VProg/billboard",
         "FShader/alphablend.x4-fog",
         {0, 0, 1},
         {0, 1, 0},
         {0, 1, 0}},
        {"upright additive x2",
         true,
         false,
         4,
         2,
         false,
         true,
         false,
         2,
         2,
         "VProg/billboard",
         "FShader/additive.x2-fog",
         {0, 0, -1},
         {0, 1, 0},
         {-1, 0, 0}},
        {"pbs on, unlit additive x2",
         true,
         true,
         4,
         2,
         false,
         false,
         false,
         2,
         2,
         "VProg/billboard",
         "FShader/pbs-alphablend.x1",
         {0, 0, 1},
         {0, 1, 0},
         {1, 0, 0}},
        {"lit",
         true,
         false,
         2,
         1,
         true,
         false,
         false,
         5,
         6,
         "VProg/lit-billboard",
         "FShader/alphablend.x1-fog",
         {0, 0, 1},
         {0, 1, 0},
         {1, 0, 0}},
        {"lit pbs heading",
         true,
         true,
         2,
         1,
         true,
         false,
         true,
         5,
         6,
         "VProg/pbs-billboard_heading_locked",
         "FShader/pbs-alphablend.x1",
         {0, 0, -1},
         {0, 1, 0},
         {-1, 0, 0}},
        {"upright heading",
         true,
         false,
         2,
         1,
         false,
         true,
         true,
         5,
         6,
         "VProg/billboard_heading_locked",
         "FShader/alphablend.x1-fog",
         {0, 0, -1},
         {0, 1, 0},
         {-1, 0, 0}},
        // Without a camera the right axis is vertical: the upright axes take the world's x instead.
        {"upright, no camera",
         false,
         false,
         2,
         1,
         false,
         true,
         false,
         5,
         6,
         "VProg/billboard",
         "FShader/alphablend.x1-fog",
         {0, 0, -1},
         {0, 1, 0},
         {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.camera);
        ASSERT_TRUE(rig.ready);
        DynamicBillboard::set_pbs_enabled(c.pbs);
        DynamicBillboard::set_pbs_params(0.8f, 0.1f);
        Board b;
        b.set_blending(c.blending);
        const f32 white[4] = {1, 1, 1, 1};
        b.set_color(white, c.overbright);
        b.set_pbs(c.lit);
        b.set_upright(c.upright);
        b.lock_heading(c.heading);
        const std::vector<Draw> draws = rig.frame({&b});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].states.at(AlphaBlend), 1u);
        EXPECT_EQ(draws[0].states.at(SrcBlend), c.src);
        EXPECT_EQ(draws[0].states.at(DestBlend), c.dest);
        EXPECT_EQ(draws[0].states.at(ZWrite), 0u);
        EXPECT_EQ(draws[0].states.at(CullMode), 1u);
        EXPECT_TRUE(rig.vertex_program_is(c.vprog));
        EXPECT_TRUE(rig.fragment_shader_is(c.fshader));
        const f32* axes[3] = {c.c8, c.c9, c.c10};
        for (u32 a = 0; a < 3; ++a) {
            const std::vector<f32> reg = rig.vs(8 + a);
            for (u32 k = 0; k < 3; ++k)
                EXPECT_NEAR(reg[k], axes[a][k], 1e-6) << "c" << 8 + a << "[" << k << "]";
            EXPECT_EQ(reg[3], 1.0f);
        }
        // The view-projection in c4 to c7: the identity without a camera.
        const Matrix4 vp = [] {
            Matrix4 m = VisualWorld3D::camera_view();
            m *= VisualWorld3D::camera_projection();
            return m;
        }();
        for (u32 r = 0; r < 4; ++r) {
            const std::vector<f32> row = rig.vs(4 + r);
            for (u32 k = 0; k < 4; ++k) {
                EXPECT_FLOAT_EQ(row[k], vp.m[4 * r + k]);
                if (!c.camera) {
                    EXPECT_EQ(row[k], r == k ? 1.0f : 0.0f);
                }
            }
        }
        EXPECT_EQ(rig.vs(22), (std::vector<f32>{1, 0, 0, 1}));
        EXPECT_EQ(rig.vs(18), (std::vector<f32>{0, 0, 0, 1}));
        if (c.pbs) {
            EXPECT_EQ(rig.ps(14), (std::vector<f32>{0.8f, 1, 1, 0.77f}));
            EXPECT_EQ(rig.ps(1), (std::vector<f32>{1, 1, 1, 0.1f}));
            EXPECT_EQ(rig.ps(13), (std::vector<f32>{0, 0, 0, 1}));
        }
    }
}

// An atlas "anim" of four frames f1 to f4 side by side on one page, and "one" of a single frame, loaded in a package.
bool load_atlases(std::vector<std::vector<u8>>& storage) {
    tp25::Package p;
    const char* sources[2][2] = {{"anim", "page page\n"
                                          "image f1 0 0 0 0.25 1\n"
                                          "image f2 0 0.25 0 0.5 1\n"
                                          "image f3 0 0.5 0 0.75 1\n"
                                          "image f4 0 0.75 0 1 1\n"},
                                 {"one", "page page\nimage f1 0 0 0 1 1\n"}};
    for (const auto& source : sources) {
        std::vector<u8> payload;
        std::string error;
        if (!tp25::texture_atlas_payload(source[1], payload, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        p.add(TextureAtlas::ClassName, source[0], TextureAtlas::FormatVersion, payload);
    }
    return visual_test::load_package("atlases", p, storage);
}

// The frame shown after each update, or -1 while the billboard draws nothing.
i32 shown(Rig& rig, DynamicBillboard& b) {
    b.draw(*rig.render, 1);
    if (DynamicBillboard::batch_count() == 0)
        return -1;
    const f32 u = DynamicBillboard::batch_vertices()[1].u; // the right-top corner: ua of the frame
    DynamicBillboard::reset_shared_state();
    return i32(std::lround(u / 0.25f));
}

// A Once animation of 4 frames at 8 fps lasts 500 ms: 20 ms steps reach exactly 500 and keep frame 3, 16 ms steps
// jump from 496 to 512 and hide the billboard until the animation restarts.
// A run of blended, opaque and blended batches: each draw sees its own blending (the opaque one none, with depth
// writes), culling off, and the camera's constants; once the run has ended, the next draw of another kind finds
// the default states (no blending, depth writes, counter-clockwise culling) and the constants are sent again.
TEST(DynamicBillboard, ARunOfBatchesDrawsEachWithItsBlendingAndEndsOnTheDefaults) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    Board alpha, opaque, additive(Vector3(), TexB);
    opaque.set_blending(DynamicBillboard::BlendingOpaque);
    additive.set_blending(DynamicBillboard::BlendingAdditive);
    const std::vector<Draw> draws = rig.frame({&alpha, &opaque, &additive});
    ASSERT_EQ(draws.size(), 3u);
    const u32 blend[3] = {1, 0, 1}, zwrite[3] = {0, 1, 0}, dest[3] = {6, 6, 2};
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].states.at(AlphaBlend), blend[i]);
        EXPECT_EQ(draws[i].states.at(ZWrite), zwrite[i]);
        EXPECT_EQ(draws[i].states.at(DestBlend), dest[i]);
        EXPECT_EQ(draws[i].states.at(CullMode), 1u);
    }
    // Another draw after the run, through the device's own default program.
    rig.render->set_vertex_decl(VertexDecl_ref());
    rig.render->set_vertex_prog(VertexProg_ref());
    ASSERT_TRUE(rig.render->begin());
    const Vertex quad[3] = {};
    rig.render->primitive_up(4, 1, quad, sizeof(Vertex));
    ASSERT_TRUE(rig.render->end());
    const std::vector<Draw> after = rig.draws();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].states.at(AlphaBlend), 0u);
    EXPECT_EQ(after[0].states.at(ZWrite), 1u);
    EXPECT_EQ(after[0].states.at(CullMode), 3u);
    // A new run uploads its constants again, even where they equal the last run's.
    rig.render->set_vs_const_f(4, std::vector<f32>(28, 5.0f).data(), 7);
    const f32 unit[4] = {9, 9, 9, 9};
    rig.render->set_vs_const_f(18, unit, 1);
    rig.render->set_vs_const_f(22, unit, 1);
    ASSERT_EQ(rig.frame({&alpha}).size(), 1u);
    EXPECT_EQ(rig.vs(22), (std::vector<f32>{1, 0, 0, 1}));
    EXPECT_EQ(rig.vs(18), (std::vector<f32>{0, 0, 0, 1}));
    EXPECT_EQ(rig.vs(8)[3], 1.0f);
    const Matrix4 vp = [] {
        Matrix4 m = VisualWorld3D::camera_view();
        m *= VisualWorld3D::camera_projection();
        return m;
    }();
    EXPECT_FLOAT_EQ(rig.vs(4)[0], vp.m[0]);
}

TEST(DynamicBillboard, AOnceAnimationHoldsItsLastFrameOnTheEndAndHidesPastIt) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    std::vector<std::vector<u8>> storage;
    ASSERT_TRUE(load_atlases(storage));
    for (const f32 step : {20.0f, 16.0f}) {
        SCOPED_TRACE(step);
        DynamicBillboard b;
        ASSERT_EQ(b.set_image("anim.f*"), 4u);
        b.set_animation(animationOnce, 8.0f);
        EXPECT_EQ(b.frame_animation().duration(), 500u);
        b.start_animation();
        std::vector<i32> frames;
        for (u32 t = 0; t < 40; ++t) {
            Updatable::update_all(step); // the global update pass
            frames.push_back(shown(rig, b));
        }
        // Frames by elapsed time: 0 below 500/3 ms, 1 below 1000/3, 2 below 500, then 3 or hidden.
        for (u32 t = 0; t < 40; ++t) {
            const f32 elapsed = step * f32(t + 1);
            const i32 expected = elapsed > 500.0f ? -1 : elapsed >= 500.0f ? 3 : i32(elapsed * 3.0f / 500.0f);
            EXPECT_EQ(frames[t], step == 20.0f && elapsed > 500.0f ? 3 : expected) << "update " << t;
        }
        if (step == 20.0f) {
            EXPECT_EQ(b.frame_animation().elapsed(), 500u);
        } else {
            EXPECT_EQ(b.frame_animation().elapsed(), 512u);
        }
        b.start_animation();
        EXPECT_EQ(shown(rig, b), 0);
    }
    // A single-frame image ignores the animation; an animation never configured shows frame 0.
    DynamicBillboard single;
    ASSERT_EQ(single.set_image("one.f1"), 1u);
    single.set_animation(animationLoop, 8.0f);
    EXPECT_EQ(single.frame_animation().type(), u32(animationNone));
    DynamicBillboard idle;
    ASSERT_EQ(idle.set_image("anim.f*"), 4u);
    idle.start_animation();
    Updatable::update_all(100.0f);
    EXPECT_EQ(shown(rig, idle), 0);
    rig.cache->unload_all_packages();
}

// A billboard that has drawn without an animation follows one started later, whether by set_animation and
// start_animation or through the animation it hands out: 200 ms into a loop of 4 frames over 500 ms it shows frame 1.
TEST(DynamicBillboard, AnAnimationStartedAfterUnanimatedDrawsMovesTheFrame) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    std::vector<std::vector<u8>> storage;
    ASSERT_TRUE(load_atlases(storage));
    for (const bool by_reference : {false, true}) {
        SCOPED_TRACE(by_reference);
        DynamicBillboard b;
        ASSERT_EQ(b.set_image("anim.f*"), 4u);
        Updatable::update_all(100.0f);
        EXPECT_EQ(shown(rig, b), 0);
        if (by_reference) {
            ValueAnimation& animation = b.frame_animation();
            animation.start(0.0f, 3.0f, animationLoop, 500, 0);
            animation.restart();
        } else {
            b.set_animation(animationLoop, 8.0f);
            b.start_animation();
        }
        Updatable::update_all(200.0f);
        EXPECT_EQ(shown(rig, b), 1);
    }
    rig.cache->unload_all_packages();
}

// Without the base package the flush finds no declaration and draws without one; its next flushes ask for none again
// (nothing allocated, no look-up) until a package comes, after which the flush finds the declaration and sets it.
TEST(DynamicBillboard, AFlushThatFoundNoDeclarationLooksAgainOnlyOnceAPackageCame) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    rig.cache->unload_all_packages();
    ASSERT_TRUE(rig.video->get_vertex_decl("VDecl/PNTC").handle.is_null());
    Board b;
    const auto flush_one = [&] {
        EXPECT_TRUE(rig.render->begin());
        b.draw(*rig.render, VisualWorld3D::passTransparent);
        DynamicBillboard::flush_batch();
        EXPECT_TRUE(rig.render->end());
    };
    EXPECT_EQ(rig.frame({&b}).size(), 1u);
    // The call log records nothing while the flushes are counted.
    rig.null->set_logging(false);
    const i64 before = test::allocation_calls();
    for (u32 i = 0; i < 3; ++i)
        flush_one();
    EXPECT_EQ(test::allocation_calls() - before, 0) << "three flushes without a declaration";
    rig.null->set_logging(true);
    EXPECT_EQ(rig.frame({&b}).size(), 1u);
    ASSERT_TRUE(rig.cache->load_package("BaseRP"));
    rig.null->clear_calls();
    flush_one();
    EXPECT_EQ(rig.calls_starting("SetVertexDeclaration("), 1u) << "the declaration of the package that came";
    rig.cache->unload_all_packages();
}

} // namespace billboard_test
