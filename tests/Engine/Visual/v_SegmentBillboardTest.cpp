// Segment billboards on the null backend with the program's own "BaseRP": the passes blending selects, the packed
// colour, the strip's corners as geometry (distance from the line, facing the eye), re-placing, the image and
// its frame animation, and the states, constants and shaders of the one draw.
#include "Engine/Visual/v_SegmentBillboard.h"

#include "Core/app/Updatable.h"

#include "StripTestSupport.h"

#include <cmath>

namespace segment_test {

using strip_test::Rig;
using Vertex = SegmentBillboard::Vertex;

Vector3 pos(const Vertex& v) {
    return Vector3(v.x, v.y, v.z);
}

TEST(SegmentBillboard, BlendingMovesTheStripBetweenTheOpaqueAndTransparentPasses) {
    SegmentBillboard s;
    EXPECT_STREQ(s.class_name().text(), "SegmentBillboard");
    EXPECT_EQ(s.pass_mask(), 0xFFFFFFF1u); // Opaque, RenderDepth, ShadowMap and above; not Transparent to Glow
    EXPECT_EQ(s.sort_order(), 10000u);
    EXPECT_EQ(s.packed_color(), 0xFFFFFFFFu);
    struct Case {
        i32 blending;
        u32 mask;
    };
    // Each from the default mask.
    const Case cases[] = {{1, 0xFFFFFFF1u}, {2, 0xFFFFFFF2u}, {4, 0xFFFFFFF2u}, {3, 0xFFFFFFF1u}, {0, 0xFFFFFFF1u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blending);
        SegmentBillboard b;
        b.set_blending(c.blending);
        EXPECT_EQ(b.pass_mask(), c.mask);
        EXPECT_EQ(b.blending(), c.blending);
    }
    // Back from Transparent to Opaque; 3 leaves a Transparent strip where it is.
    s.set_blending(2);
    s.set_blending(3);
    EXPECT_EQ(s.pass_mask(), 0xFFFFFFF2u);
    s.set_blending(1);
    EXPECT_EQ(s.pass_mask(), 0xFFFFFFF1u);
}

// All four components are multiplied by the opacity whatever the blending, clamped with 0.001 of tolerance,
// times 255 and truncated.
TEST(SegmentBillboard, ColourAndOpacityPackAllFourComponentsPremultiplied) {
    struct Case {
        f32 rgba[4];
        f32 opacity;
        i32 blending;
        u32 packed;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, 0.5f, 2, 0x7F7F7F7Fu},        // 127.5 truncates to 127
        {{1, 1, 1, 1}, 0.5f, 4, 0x7F7F7F7Fu},        // the same for additive strips
        {{1, 0.5f, 0.25f, 1}, 1.0f, 1, 0xFFFF7F3Fu}, // 127.5 and 63.75
        {{2, -1, 1.0005f, -0.0005f}, 1.0f, 2, 0x00FF00FFu},
        {{1, 1, 1, 1}, 1.5f, 2, 0xFFFFFFFFu},    // the opacity clamps to 1
        {{1, 1, 1, 1}, -0.2f, 2, 0x00000000u},   // and to 0
        {{1, 1, 1, 0.2f}, 0.5f, 2, 0x197F7F7Fu}, // alpha 0.1 x 255 = 25.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        SegmentBillboard s;
        s.set_blending(c.blending);
        s.set_color(c.rgba, 2);
        s.set_opacity(c.opacity);
        EXPECT_EQ(s.packed_color(), c.packed);
        EXPECT_EQ(s.overbright(), 2);
    }
    SegmentBillboard s;
    s.set_opacity(1.0005f);
    EXPECT_EQ(s.opacity(), 1.0005f); // within the tolerance
}

// The corners lie half the width from the centre line on either side, along a direction perpendicular both to the
// line and to the eye's ray to each end; u runs from start to end.
TEST(SegmentBillboard, CornersLieHalfTheWidthFromTheLineAcrossTheEyesView) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        Vector3 eye, start, end, offset;
        f32 width;
    };
    const Case cases[] = {
        {{0, 0, -10}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.5f},
        {{3, 4, -6}, {-1, 0.5f, 2}, {2, -1, 1}, {0.5f, 0, 1}, 0.25f},
        {{-5, 2, 8}, {0, 0, 0}, {0, 3, 0}, {1, 1, 1}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        rig.camera.set_position(c.eye);
        SegmentBillboard s;
        s.set_local_xform(visual_test::translation(c.offset.x, c.offset.y, c.offset.z));
        s.set_segment(c.start, c.end, c.width);
        s.set_image_uv(Texture_ref(), 0.1f, 0.2f, 0.6f, 0.9f, false);
        Vertex v[6];
        ASSERT_TRUE(s.build_vertices(v));
        const Vector3 S = c.start + c.offset, E = c.end + c.offset, D = E - S;
        // Triangles (A, B, C) and (A, C, D).
        const Vector3 A = pos(v[0]), B = pos(v[1]), C = pos(v[2]), Dd = pos(v[5]);
        EXPECT_EQ(pos(v[3]), A);
        EXPECT_EQ(pos(v[4]), C);
        struct End {
            Vector3 centre, plus, minus;
        };
        for (const End& e : {End{S, A, Dd}, End{E, B, C}}) {
            const Vector3 across = e.plus - e.centre;
            EXPECT_NEAR(across.length(), c.width * 0.5f, 1e-5f);
            EXPECT_NEAR((e.minus - e.centre + across).length(), 0.0f, 1e-5f);
            EXPECT_NEAR(across.dot(D), 0.0f, 1e-4f);
            EXPECT_NEAR(across.dot(e.centre - c.eye), 0.0f, 1e-4f);
        }
        const f32 uv[6][2] = {{0.1f, 0.2f}, {0.6f, 0.2f}, {0.6f, 0.9f}, {0.1f, 0.2f}, {0.6f, 0.9f}, {0.1f, 0.9f}};
        for (u32 i = 0; i < 6; ++i) {
            EXPECT_EQ(v[i].u, uv[i][0]) << i;
            EXPECT_EQ(v[i].v, uv[i][1]) << i;
            EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
        }
    }
    // A frame stored turned maps A (ub, va), B (ub, vb), C (ua, vb), D (ua, va).
    SegmentBillboard s;
    s.set_segment({0, 0, 0}, {1, 0, 0}, 1.0f);
    s.set_image_uv(Texture_ref(), 0.1f, 0.2f, 0.6f, 0.9f, true);
    Vertex v[6];
    ASSERT_TRUE(s.build_vertices(v));
    const f32 turned[6][2] = {{0.6f, 0.2f}, {0.6f, 0.9f}, {0.1f, 0.9f}, {0.6f, 0.2f}, {0.1f, 0.9f}, {0.1f, 0.2f}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].u, turned[i][0]) << i;
        EXPECT_EQ(v[i].v, turned[i][1]) << i;
    }
}

TEST(SegmentBillboard, DegenerateStripsDrawNothingOrCollapseOntoTheirLine) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    test::LogSession log;
    // Coincident ends, with or without frames: no draw, no warning.
    for (const bool with_image : {true, false}) {
        SegmentBillboard s;
        s.set_segment({1, 2, 3}, {1, 2, 3}, 1.0f);
        if (with_image)
            s.set_image_uv(Texture_ref(), 0, 0, 1, 1, false);
        Vertex v[6];
        EXPECT_FALSE(s.build_vertices(v));
        EXPECT_TRUE(rig.frame([&](RenderDX9& render) { s.draw(render, 0); }).empty());
    }
    EXPECT_TRUE(visual_test::logged(log, "warning", "TextureImage").empty());
    // Seen edge-on from its own axis the cross products vanish: every corner lies on an end point.
    rig.camera.set_position(Vector3(0, 0, -10));
    SegmentBillboard s;
    s.set_segment({0, 0, -2}, {0, 0, 3}, 1.0f);
    s.set_image_uv(Texture_ref(), 0, 0, 1, 1, false);
    Vertex v[6];
    ASSERT_TRUE(s.build_vertices(v));
    const Vector3 S(0, 0, -2), E(0, 0, 3);
    for (u32 i : {0u, 3u, 5u})
        EXPECT_EQ(pos(v[i]), S) << i;
    for (u32 i : {1u, 2u, 4u})
        EXPECT_EQ(pos(v[i]), E) << i;
}

TEST(SegmentBillboard, PlaceKeepsLengthAndWidthAlongTheThirdColumn) {
    struct Case {
        Matrix4 m;
        Vector3 start, end;
    };
    Matrix4 scaled_z = visual_test::translation(1, 2, 3);
    scaled_z.m[10] = 2.0f; // third column (0, 0, 2)
    Matrix4 turned = visual_test::rotation_y(1.5707964f);
    turned.m[3] = -1.0f; // third column (1, 0, 0) after a quarter turn about +Y
    Matrix4 flat = visual_test::translation(4, 5, 6);
    flat.m[10] = 0.0f; // third column zero
    const Case cases[] = {
        {scaled_z, {1, 2, 3}, {1, 2, 8}},
        {turned, {-1, 0, 0}, {4, 0, 0}},
        {flat, {4, 5, 6}, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SegmentBillboard s;
        s.set_segment({0, 0, 0}, {3, 4, 0}, 0.5f); // length 5
        s.place(c.m);
        EXPECT_NEAR((s.start() - c.start).length(), 0.0f, 1e-5f);
        EXPECT_NEAR((s.end() - c.end).length(), 0.0f, 1e-5f);
        EXPECT_EQ(s.width(), 0.5f);
    }
    // A width at or below 1e-6 is reported and kept, also when re-placing.
    test::AssertRecorder asserts;
    SegmentBillboard s;
    s.set_segment({0, 0, 0}, {1, 0, 0}, 0.0f);
    EXPECT_TRUE(asserts.fired("width > Mathf::Epsilon"));
    EXPECT_EQ(s.width(), 0.0f);
    asserts.clear();
    s.place(Matrix4());
    EXPECT_TRUE(asserts.fired("width > Mathf::Epsilon"));
    EXPECT_EQ(s.end(), Vector3(0, 0, 1));
}

TEST(SegmentBillboard, BoundsSurroundTheEndPointWithTheLengthAsRadius) {
    SegmentBillboard s;
    s.set_local_xform(visual_test::translation(0, 1, 0));
    s.set_segment({0, 0, 0}, {3, 0, 4}, 1.0f);
    BoundingSphere b;
    s.bounding_sphere(b);
    EXPECT_EQ(b.center, Vector3(3, 1, 4));
    EXPECT_FLOAT_EQ(b.radius, 5.0f);
    EXPECT_FLOAT_EQ(b.radius_sq, 25.0f);
    s.set_segment({1, 1, 1}, {1, 1, 1}, 1.0f);
    s.bounding_sphere(b);
    EXPECT_FLOAT_EQ(b.radius, 0.0001f);
}

// An image of four frames at 8 fps loops over 500 ms; no frame rate, or a single frame, shows frame 0 unanimated.
TEST(SegmentBillboard, ImagesLoopTheirFramesOnlyWithAFrameRateAndSeveralFrames) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    ASSERT_TRUE(strip_test::load_frames(rig));
    struct Case {
        const char* name;
        f32 fps;
        u32 frames;
        bool animated;
    };
    const Case cases[] = {
        {"strips.f*", 8.0f, 4, true},
        {"strips.f*", 0.0f, 4, false},
        {"strips.one", 8.0f, 1, false},
        {"missing", 8.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentBillboard s;
        EXPECT_TRUE(s.set_image(c.name, c.fps));
        EXPECT_EQ(s.image().frame_count(), c.frames);
        EXPECT_EQ(s.current_frame(), 0u);
        EXPECT_EQ(s.frame_animation().enabled(), c.animated);
        if (!c.animated)
            continue;
        EXPECT_EQ(s.frame_animation().type(), u32(animationLoop));
        EXPECT_EQ(s.frame_animation().duration(), 500u);
        // 300 ms into the loop from 0 to 3 over 500 ms: 1.8, frame 1; the global update pass runs it.
        Updatable::update_all(300.0f);
        EXPECT_EQ(s.current_frame(), 1u);
        s.set_segment({0, 0, 0}, {1, 0, 0}, 1.0f);
        Vertex v[6];
        ASSERT_TRUE(s.build_vertices(v));
        EXPECT_FLOAT_EQ(v[0].u, 0.25f); // f2 spans u 0.25 to 0.5
        EXPECT_FLOAT_EQ(v[1].u, 0.5f);
    }
    rig.cache->unload_all_packages();
}

// One draw of two triangles from memory, stride 24, with the view-projection rows in c12 to c15; the blending
// chooses the states and the overbright factor the shader.
TEST(SegmentBillboard, ADrawSendsTwoTrianglesWithTheStatesOfItsBlending) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    SegmentBillboard::forget_resources();
    rig.camera.set_position(Vector3(1, 2, -8));
    rig.camera.look_at(Vector3(0, 0, 0));
    struct Case {
        i32 blending;
        i32 overbright;
        const char* shader;
        u32 alpha_blend, z_write, src, dest; // as set before the draw (0 for a state the draw leaves alone)
    };
    const Case cases[] = {
        {1, 1, "FShader/alphablend.x1", 0, 0, 0, 0},
        {2, 2, "FShader/alphablend.x2", 1, 0, 5, 6},
        {4, 4, "FShader/alphablend.x4", 1, 0, 2, 2},
    };
    const std::vector<f32> vp = rig.view_projection_rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blending);
        SegmentBillboard s;
        s.set_segment({-1, 0, 0}, {1, 0.5f, 0}, 0.5f);
        s.set_image_uv(Texture_ref(), 0, 0, 1, 1, false);
        s.set_blending(c.blending);
        const f32 white[4] = {1, 1, 1, 1};
        s.set_color(white, c.overbright);
        // Pass 5 (ShadowMap): the strip draws in whatever pass it is handed.
        Rig::Capture got = rig.capture("VProg/billboard.segment", c.shader,
                                       [&](RenderDX9& render) { s.draw(render, VisualWorld3D::passShadowMap); });
        const std::vector<strip_test::Draw>& draws = got.draws;
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].call, "DrawPrimitiveUP");
        EXPECT_EQ(draws[0].kind, 4u);
        EXPECT_EQ(draws[0].prims, 2u);
        EXPECT_EQ(got.during[strip_test::AlphaBlend], c.alpha_blend);
        if (c.blending != 1) {
            EXPECT_EQ(got.during[strip_test::ZWrite], c.z_write);
            EXPECT_EQ(got.during[strip_test::SrcBlend], c.src);
            EXPECT_EQ(got.during[strip_test::DestBlend], c.dest);
        }
        EXPECT_TRUE(got.program);
        EXPECT_TRUE(got.shader);
        for (u32 r = 0; r < 4; ++r)
            EXPECT_EQ(rig.vs(12 + r), std::vector<f32>(vp.begin() + 4 * r, vp.begin() + 4 * r + 4)) << r;
        // Afterwards blending is off and depth writes are on again.
        EXPECT_EQ(got.after[strip_test::AlphaBlend], 0u);
        EXPECT_EQ(got.after[strip_test::ZWrite], 1u);
    }
}

} // namespace segment_test
