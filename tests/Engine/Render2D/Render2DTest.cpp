// The 2D draw list on the Direct3D 9 stand-in's null backend: what end() sends in which order, the matrices,
// the device state it leaves, misuse of begin and end, the retained storage and the limits.
#include "Core/da/da_Enum.h"
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"

#include "Render2DTestSupport.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

using r2d_test::line;
using r2d_test::quad;
using r2d_test::Rig;
using Lines = std::vector<std::string>;

// The calls of the log that the flush decides (blend states, stage-0 texture, shader constants, draws), each
// draw with the calls since the previous one sorted before it (the device sends its cached states in an order
// of its own); texture serials become "#".
Lines draw_groups(d3d9::NullBackend& null) {
    static const std::regex serial("#[0-9]+");
    static const std::regex wanted("^(SetRenderState\\((19|20|27), |SetTexture\\(0, |SetVertexShaderConstantF\\(|"
                                   "DrawPrimitiveUP\\()");
    Lines out, group;
    for (u32 i = 0; i < null.call_count(); ++i) {
        const std::string text = std::regex_replace(std::string(null.call_text(i)), serial, "#");
        if (!std::regex_search(text, wanted))
            continue;
        if (text.rfind("DrawPrimitiveUP(", 0) == 0) {
            std::sort(group.begin(), group.end());
            out.insert(out.end(), group.begin(), group.end());
            out.push_back(text);
            group.clear();
        } else {
            group.push_back(text);
        }
    }
    null.clear_calls();
    return out;
}

Lines draws(d3d9::NullBackend& null) {
    Lines out;
    for (u32 i = 0; i < null.call_count(); ++i)
        if (std::string(null.call_text(i)).rfind("DrawPrimitiveUP(", 0) == 0)
            out.push_back(null.call_text(i));
    null.clear_calls();
    return out;
}

std::string rs(u32 state, u32 value) {
    char text[64];
    snprintf(text, sizeof(text), "SetRenderState(%u, 0x%08X) = D3D_OK", state, value);
    return text;
}

void queue_quads(Render2D* r2d, u32 layer, Texture_ref texture, u32 blend, u32 count) {
    for (u32 i = 0; i < count; ++i)
        ASSERT_TRUE(quad(r2d, layer, texture, blend, f32(i), 0, f32(i + 1), 1, 0xFF808080u));
}

using test::allocation_calls;

// The video system and Render2D on the null backend, inside a scene.
class Render2DFrame : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.ready()) << rig.log.raw_text(); }

    Rig rig;
    Render2D* r2d = rig.r2d;
};

TEST_F(Render2DFrame, InitialisationLoadsTheBuiltInPackageAndResolvesItsThreeResources) {
    EXPECT_STREQ(rig.r2d->name(), "Render2D");
    EXPECT_TRUE(rig.cache->is_package_loaded("Render2D"));
    EXPECT_EQ(rig.r2d->std_vdecl().handle, rig.video->get_vertex_decl("VDecl/r2d.xyzuvc").handle);
    EXPECT_FALSE(rig.r2d->std_vdecl().handle.is_null());
    EXPECT_FALSE(rig.r2d->std_vprog().handle.is_null());
    EXPECT_FALSE(rig.r2d->std_fshader().handle.is_null());
    EXPECT_TRUE(Enum::is_registered("BlurType"));

    // Uninitialising unloads the package; a second initialisation loads it again.
    EXPECT_TRUE(rig.r2d->uninitialize());
    EXPECT_FALSE(rig.cache->is_package_loaded("Render2D"));
    EXPECT_FALSE(rig.r2d->is_initialized());
    EXPECT_TRUE(rig.r2d->initialize(nullptr));
    EXPECT_TRUE(rig.cache->is_package_loaded("Render2D"));
}

TEST(Render2D, InitialisationFailsWithoutTheVideoSystemsPools) {
    test::LogSession log;
    test::AssertRecorder asserts;
    ResourceCache::Instance()->initialize();
    Render2D* r2d = Render2D::Instance();
    EXPECT_FALSE(r2d->initialize(nullptr));
    EXPECT_FALSE(r2d->is_initialized());
    EXPECT_TRUE(asserts.fired("_std_vdecl.staticcast<VertexDecl>()"));
    EXPECT_TRUE(Enum::is_registered("BlurType"));
    r2d->begin(); // refused: not initialised
    EXPECT_TRUE(asserts.fired("_initialized"));
    EXPECT_FALSE(r2d->in_frame());
    ResourceCache::Instance()->unload_all_packages();
    ResourceCache::Instance()->uninitialize();
}

TEST_F(Render2DFrame, BatchesDrawInKeyOrderWithOneCallEachAndStatesSetOnlyOnChange) {
    const Texture_ref a = rig.texture(), b = rig.texture();
    r2d->begin();
    rig.null->clear_calls();
    // Queued out of order, each batch with a count of its own: the draws show which batch drew.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(line(r2d, 10, blendAlpha, 0, f32(i), 10, f32(i), 0xFFFFFFFFu));
    queue_quads(r2d, 0, a, blendAlpha, 1);
    queue_quads(r2d, 10, b, blendAlpha, 4);
    queue_quads(r2d, 10, a, blendAlpha, 5);
    queue_quads(r2d, 254, a, blendAlpha, 2);
    queue_quads(r2d, 10, a, blendOpaque, 6);
    EXPECT_EQ(r2d->texture_slot(a), 0u);
    EXPECT_EQ(r2d->texture_slot(b), 1u);
    EXPECT_EQ(r2d->draw_list_count(), 6u);
    r2d->end();

    const std::string c12 = "SetVertexShaderConstantF(12, ptr, 4) = D3D_OK";
    const std::string c3 = "SetVertexShaderConstantF(3, ptr, 4) = D3D_OK";
    const std::string tex = "SetTexture(0, #) = D3D_OK", none = "SetTexture(0, null) = D3D_OK";
    const Lines expected = {
        // layer 254 first: alpha blending on, texture a
        rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), rs(D3DRS_ALPHABLENDENABLE, 1),
        tex, c12, "DrawPrimitiveUP(4, 4, ptr, 24) = D3D_OK",
        // layer 10: images by blend mode (opaque before alpha), then texture slot; the line batch last
        rs(D3DRS_ALPHABLENDENABLE, 0), c12, "DrawPrimitiveUP(4, 12, ptr, 24) = D3D_OK", rs(D3DRS_ALPHABLENDENABLE, 1),
        c12, "DrawPrimitiveUP(4, 10, ptr, 24) = D3D_OK", tex, c12, "DrawPrimitiveUP(4, 8, ptr, 24) = D3D_OK", none, c3,
        "DrawPrimitiveUP(2, 3, ptr, 16) = D3D_OK",
        // layer 0 on top of everything
        tex, c12, "DrawPrimitiveUP(4, 2, ptr, 24) = D3D_OK"};
    EXPECT_EQ(draw_groups(*rig.null), expected);
}

TEST(Render2D, TheImageMatrixAndTheLineTransformAreTheRowsOfPTimesT) {
    struct Case {
        u32 width, height;
    };
    for (const Case& c : {Case{320, 200}, Case{64, 48}}) {
        Rig rig(c.width, c.height);
        ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
        const f32 w = f32(c.width), h = f32(c.height);
        // x' = 2x/w - 1, y' = 2y/h + 1 (y is the negated row), z' = 0.0005z + 0.5
        const f32 expected[16] = {2 / w, 0, 0, -1, 0, 2 / h, 0, 1, 0, 0, 0.0005f, 0.5f, 0, 0, 0, 1};
        rig.r2d->begin();
        ASSERT_TRUE(quad(rig.r2d, 3, {}, blendOpaque, 0, 0, 4, 4, 0xFFFFFFFFu));
        rig.r2d->end();
        for (u32 i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(rig.null->constants(true, 12 + i / 4)[i % 4], expected[i]) << c.width << " c" << 12 + i / 4;

        // Lines: the default shaders with world identity, view T and projection P, so c3 to c6 hold P T too.
        rig.r2d->begin();
        ASSERT_TRUE(line(rig.r2d, 3, blendOpaque, 0, 0, 4, 0, 0xFFFFFFFFu));
        rig.r2d->end();
        for (u32 i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(rig.null->constants(true, 3 + i / 4)[i % 4], expected[i]) << c.width << " c" << 3 + i / 4;
    }
}

TEST_F(Render2DFrame, EndRestoresTheDeviceStateAfterAFrameAndAfterAnEmptyOne) {
    const Texture_ref a = rig.texture();
    for (bool empty : {false, true}) {
        Viewport viewport{};
        rig.r2d->begin();
        ASSERT_TRUE(rig.render->get_viewport(viewport));
        EXPECT_EQ(viewport.min_z, 0.0f);
        EXPECT_EQ(viewport.max_z, 0.0f);
        if (!empty) {
            ASSERT_TRUE(quad(rig.r2d, 5, a, blendAdditive, 0, 0, 4, 4, 0xFFFFFFFFu));
            ASSERT_TRUE(line(rig.r2d, 5, blendAlpha, 0, 0, 4, 0, 0xFFFFFFFFu));
        }
        rig.r2d->end();
        EXPECT_EQ(draws(*rig.null).size(), empty ? 0u : 2u);
        // What the next draw would send.
        rig.render->flush_states();
        rig.render->flush_stage_states();
        rig.render->apply_textures();
        EXPECT_EQ(rig.null->render_state(D3DRS_ZENABLE), 1u) << empty;
        EXPECT_EQ(rig.null->render_state(D3DRS_ZWRITEENABLE), 1u);
        EXPECT_EQ(rig.null->render_state(D3DRS_ZFUNC), u32(D3DCMP_LESSEQUAL));
        EXPECT_EQ(rig.null->render_state(D3DRS_ALPHABLENDENABLE), 0u);
        EXPECT_EQ(rig.null->texture(0), nullptr);
        EXPECT_EQ(rig.null->viewport().MinZ, 0.0f);
        EXPECT_EQ(rig.null->viewport().MaxZ, 1.0f);
        EXPECT_EQ(rig.null->viewport().Width, 320u);
    }
}

TEST_F(Render2DFrame, BeginAndEndMisuseIsReportedAndChangesNothing) {
    test::AssertRecorder asserts;
    rig.r2d->end(); // no frame open: nothing is drawn
    EXPECT_TRUE(asserts.fired("_render_in_progress"));
    EXPECT_EQ(draws(*rig.null).size(), 0u);

    rig.r2d->begin();
    ASSERT_TRUE(quad(rig.r2d, 1, {}, blendOpaque, 0, 0, 4, 4, 0xFFFFFFFFu));
    rig.r2d->begin(); // inside the frame: ignored, the queued quad stays
    EXPECT_TRUE(asserts.fired("!_render_in_progress"));
    EXPECT_TRUE(rig.r2d->in_frame());
    rig.r2d->end();
    EXPECT_FALSE(rig.r2d->in_frame());
    EXPECT_EQ(draws(*rig.null), Lines{"DrawPrimitiveUP(4, 2, ptr, 24) = D3D_OK"});

    // clear inside a frame is refused.
    rig.r2d->begin();
    asserts.clear();
    rig.r2d->clear();
    EXPECT_TRUE(asserts.fired("!_render_in_progress"));
    EXPECT_EQ(rig.r2d->draw_list_count(), 1u);
    rig.r2d->end();
}

TEST_F(Render2DFrame, BatchesWithoutContentAreSkippedAndKeepTheirPlace) {
    // A batch made but never given primitives is not in the draw list.
    ASSERT_NE(r2d->insert_drawable(7, {}, blendAlpha), nullptr);
    EXPECT_EQ(r2d->draw_list_count(), 0u);
    // The same combination asked again before any primitive gives the same batch.
    EXPECT_EQ(r2d->insert_drawable(7, {}, blendAlpha), r2d->insert_drawable(7, {}, blendAlpha));
    EXPECT_EQ(r2d->image_batch_count(), 1u);

    r2d->begin();
    queue_quads(r2d, 2, {}, blendOpaque, 1);
    queue_quads(r2d, 3, {}, blendOpaque, 2);
    r2d->end();
    EXPECT_EQ(draws(*rig.null).size(), 2u);
    r2d->begin();
    queue_quads(r2d, 2, {}, blendOpaque, 1);
    r2d->end();
    EXPECT_EQ(draws(*rig.null), Lines{"DrawPrimitiveUP(4, 2, ptr, 24) = D3D_OK"});
    EXPECT_EQ(r2d->draw_list_count(), 2u);
    // A line batch asked for but given nothing draws nothing either.
    r2d->begin();
    ASSERT_NE(r2d->line_batch(9, blendOpaque), nullptr);
    r2d->end();
    EXPECT_EQ(draws(*rig.null).size(), 0u);
    EXPECT_EQ(r2d->draw_list_count(), 3u);
}

TEST_F(Render2DFrame, ASteadyFrameAllocatesNothingAndABiggerOneGrowsByTheDifference) {
    const Texture_ref a = rig.texture(), b = rig.texture();
    auto frame = [&](u32 quads, u32 lines) {
        r2d->begin();
        for (u32 layer : {1u, 40u}) {
            queue_quads(r2d, layer, a, blendAlpha, quads);
            queue_quads(r2d, layer, b, blendAdditive, quads);
            for (u32 i = 0; i < lines; ++i)
                line(r2d, layer, blendAlpha, 0, f32(i), 8, f32(i), 0xFFFFFFFFu);
        }
        r2d->end();
    };
    frame(20, 30);
    rig.null->set_logging(false);
    const i64 before = allocation_calls();
    for (int i = 0; i < 100; ++i)
        frame(20, 30);
    EXPECT_EQ(allocation_calls(), before);
    // A smaller frame reuses the storage too.
    frame(5, 3);
    EXPECT_EQ(allocation_calls(), before);
    rig.null->set_logging(true);

    Render2D::ImageBatch* image = r2d->insert_drawable(1, a, blendAlpha);
    Render2D::LineBatch* lines = r2d->line_batch(1, blendAlpha);
    ASSERT_TRUE(image && lines);
    EXPECT_TRUE(image->retained());
    EXPECT_EQ(image->triangles_allocated(), 40u);
    EXPECT_EQ(lines->lines_allocated(), 30u);
    EXPECT_EQ(lines->capacity(), 60u);
    frame(27, 41);
    EXPECT_EQ(image->triangles_allocated(), 54u);
    EXPECT_EQ(lines->lines_allocated(), 41u);
    EXPECT_EQ(lines->capacity(), 82u); // exactly the vertices needed
    // The retained batch rewrote its storage from the start: one draw of this frame's triangles.
    frame(1, 1);
    EXPECT_EQ(image->triangles_allocated(), 54u);
    EXPECT_EQ(lines->capacity(), 82u);
}

TEST_F(Render2DFrame, ClearDeletesTheBatchesAndKeepsTheTextureSlots) {
    const Texture_ref a = rig.texture(), b = rig.texture();
    r2d->begin();
    queue_quads(r2d, 1, a, blendAlpha, 1);
    queue_quads(r2d, 2, b, blendAlpha, 1);
    line(r2d, 2, blendAlpha, 0, 0, 1, 0, 0xFFFFFFFFu);
    r2d->end();
    EXPECT_EQ(draws(*rig.null).size(), 3u);
    EXPECT_EQ(r2d->draw_list_count(), 3u);
    r2d->clear();
    EXPECT_EQ(r2d->draw_list_count(), 0u);
    EXPECT_EQ(r2d->image_batch_count(), 0u);
    EXPECT_EQ(r2d->line_batch_count(), 0u);
    EXPECT_EQ(r2d->texture_count(), 2u);
    EXPECT_EQ(r2d->texture_slot(b), 1u);
    r2d->begin();
    r2d->end();
    EXPECT_EQ(draws(*rig.null).size(), 0u);
    // Uninitialising clears too.
    r2d->begin();
    queue_quads(r2d, 1, a, blendAlpha, 1);
    r2d->end();
    EXPECT_TRUE(r2d->uninitialize());
    EXPECT_EQ(r2d->draw_list_count(), 0u);
    EXPECT_EQ(r2d->image_batch_count(), 0u);
}

TEST_F(Render2DFrame, The255thTextureIsRefusedAndTheEarlierSlotsStay) {
    std::vector<Texture_ref> textures;
    for (u32 i = 0; i < 255; ++i)
        textures.push_back(rig.texture());
    for (u32 i = 0; i < 254; ++i)
        ASSERT_EQ(r2d->texture_slot(textures[i]), i);
    EXPECT_EQ(r2d->texture_slot(textures[253]), 253u);

    test::AssertRecorder asserts;
    rig.log.clear();
    r2d->begin();
    EXPECT_FALSE(quad(r2d, 1, textures[254], blendAlpha, 0, 0, 4, 4, 0xFFFFFFFFu));
    EXPECT_FALSE(quad(r2d, 1, textures[254], blendAlpha, 0, 0, 4, 4, 0xFFFFFFFFu));
    EXPECT_EQ(r2d->texture_slot(textures[254]), Render2D::NoTexture);
    EXPECT_TRUE(quad(r2d, 1, textures[100], blendAlpha, 0, 0, 4, 4, 0xFFFFFFFFu));
    r2d->end();
    EXPECT_TRUE(asserts.fired("_texture_list.count() < MaxTexture"));
    EXPECT_EQ(r2d->texture_count(), 254u);
    u32 errors = 0;
    for (const std::string& text : rig.log.lines())
        if (text.rfind("error|Render2D|", 0) == 0) {
            ++errors;
            EXPECT_NE(text.find("254"), std::string::npos) << text;
        }
    EXPECT_EQ(errors, 1u); // once a frame
    EXPECT_EQ(draws(*rig.null), Lines{"DrawPrimitiveUP(4, 2, ptr, 24) = D3D_OK"});
}

TEST_F(Render2DFrame, APrimitivePastTheBatchLimitIsDroppedWithOneWarningAFrame) {
    test::AssertRecorder asserts;
    const u32 fit = Render2D::MaxVertices / 6; // 2730 quads, 16,380 vertices
    for (int frame = 0; frame < 2; ++frame) {
        rig.log.clear();
        r2d->begin();
        queue_quads(r2d, 4, {}, blendOpaque, fit);
        EXPECT_FALSE(quad(r2d, 4, {}, blendOpaque, 0, 0, 1, 1, 0xFFFFFFFFu));
        EXPECT_FALSE(quad(r2d, 4, {}, blendOpaque, 0, 0, 1, 1, 0xFFFFFFFFu));
        // A triangle still fits: 16,383 vertices.
        Render2D::ImageBatch* batch = r2d->insert_drawable(4, {}, blendOpaque);
        EXPECT_NE(batch->add_triangles(1), nullptr);
        EXPECT_EQ(batch->add_triangles(1), nullptr);
        r2d->end();
        u32 warnings = 0;
        for (const std::string& text : rig.log.lines())
            warnings += text.rfind("warning|Render2D|", 0) == 0 ? 1 : 0;
        EXPECT_EQ(warnings, 1u) << frame;
        EXPECT_EQ(draws(*rig.null), Lines{"DrawPrimitiveUP(4, 5461, ptr, 24) = D3D_OK"});
    }
    EXPECT_TRUE(asserts.fired("count <= MaxSize"));
}

TEST_F(Render2DFrame, MisusedArgumentsAreReportedAndRefused) {
    test::AssertRecorder asserts;
    EXPECT_EQ(rig.r2d->insert_drawable(255, {}, blendOpaque), nullptr);
    EXPECT_EQ(rig.r2d->line_batch(300, blendOpaque), nullptr);
    EXPECT_TRUE(asserts.fired("l <= Node2D::layerFarthest"));
    Render2D::LineBatch* batch = rig.r2d->line_batch(0, blendOpaque);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->reserve(3), nullptr);
    EXPECT_TRUE(asserts.fired("vertex_count % 2 == 0"));
    EXPECT_EQ(batch->primitive_count(), 0u);
    // An image batch of another module is not entered.
    Render2D::ImageBatch stray(nullptr, 1, blendOpaque, Render2D::NoTexture);
    rig.r2d->register_drawable(&stray);
    rig.r2d->register_drawable(nullptr);
    EXPECT_EQ(rig.r2d->draw_list_count(), 1u);
}

TEST(Render2D, FloatColoursAreClampedBeforeTheyArePacked) {
    struct Case {
        f32 r, g, b, a;
        u32 packed;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 0xFFFF0000u},
        {0.5f, 0.25f, 1, 0.5f, 0x7F7F3FFFu},
        {1.5f, -0.5f, 2, 1.001f, 0xFFFF00FFu}, // past 1 stays 255 rather than spilling into the next byte
        {NAN, -INFINITY, INFINITY, 0, 0x0000FFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Render2D::pack_colour(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g << " " << c.b;
    EXPECT_FLOAT_EQ(Render2D::layer_depth(0), 0.5f);
    EXPECT_FLOAT_EQ(Render2D::layer_depth(254), 0.5f + 254.0f / 510.0f);
}

} // namespace
