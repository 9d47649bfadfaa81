// Trails on the null backend with the program's own "BaseRP", driven by calling their update with chosen steps
// while the test moves the node: the settings' clamps, sampling into a list of bounded room, the colours by age
// and fade-out, the head extension, the ribbon's sides, the vertex buffer's size for long trails, and the states
// and constants of the draw. The ribbon's vertices are read back from the vertex buffer's saved copy.
#include "Engine/Visual/v_Trail.h"

#include "Core/app/Updatable.h"
#include "Driver/video/video_BuffersDX9.h"

#include "StripTestSupport.h"

#include <cmath>

namespace trail_test {

using strip_test::Rig;
using Vertex = VisualTrail::Vertex;

Vector3 pos(const Vertex& v) {
    return Vector3(v.x, v.y, v.z);
}

// The ribbon's vertices as the last build left them in the buffer.
std::vector<Vertex> ribbon(const VisualTrail& t) {
    std::vector<Vertex> out(t.triangle_count() * 3);
    const VertexBufferDX9* vb = t.vertex_buffer();
    if (!vb || !vb->saved_copy() || vb->saved_size() < out.size() * sizeof(Vertex)) {
        ADD_FAILURE() << "no vertex buffer to read";
        return {};
    }
    std::memcpy(out.data(), vb->saved_copy(), out.size() * sizeof(Vertex));
    return out;
}

// Moves the node to x along +X and runs one update of ms milliseconds.
void step(VisualTrail& t, f32 x, f32 ms) {
    t.set_local_xform(visual_test::translation(x, 0.0f, 0.0f));
    t.update(ms);
}

TEST(VisualTrail, ATrailNeverStartedIsNotUpdatedAndDrawsNothing) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualTrail t;
    t.set_local_xform(visual_test::translation(1, 2, 3));
    EXPECT_STREQ(t.class_name().text(), "VisualTrail");
    EXPECT_EQ(t.pass_mask(), 0xFFFFFFFFu);
    EXPECT_FALSE(t.enabled());
    Updatable::update_all(100.0f);
    EXPECT_TRUE(t.points().empty());
    EXPECT_TRUE(rig.frame([&](RenderDX9& render) { t.draw(render, VisualWorld3D::passTransparent); }).empty());
    BoundingSphere b;
    t.bounding_sphere(b);
    EXPECT_EQ(b.center, Vector3(1, 2, 3));
    EXPECT_EQ(b.radius, 10.0f);
    EXPECT_EQ(b.radius_sq, 100.0f);
    // Stopping a trail that never ran leaves it idle.
    t.set_emitting(false);
    EXPECT_FALSE(t.enabled());
}

TEST(VisualTrail, DurationSetsTheIntervalFadeTimeAndRoomAndSettingsClamp) {
    struct Case {
        f32 seconds;
        u32 count;
        f32 duration;
        u32 room;
        f32 interval;
    };
    // Automatic counts: trunc(duration / 0.016666668) in single precision (numpy: 59.999996, 119.99999, 599.99994,
    // 6.0 for 0.1).
    const Case cases[] = {
        {1.0f, 0, 1.0f, 60, 1.0f / 59.0f},
        {2.0f, 0, 2.0f, 120, 2.0f / 119.0f},
        {20.0f, 0, 10.0f, 600, 10.0f / 599.0f},
        {0.05f, 0, 0.1f, 7, 0.1f / 6.0f},
        {1.0f, 10, 1.0f, 11, 0.1f},
        {10.0005f, 4, 10.0005f, 5, 10.0005f / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        VisualTrail t;
        t.set_duration(c.seconds, c.count);
        EXPECT_EQ(t.duration(), c.duration);
        EXPECT_EQ(t.room(), c.room);
        EXPECT_FLOAT_EQ(t.interval(), c.interval);
        EXPECT_FLOAT_EQ(t.fade_time(), 0.15f * c.duration);
        EXPECT_TRUE(t.points().empty());
    }
    // A count whose buffer could not be addressed is refused with an error; the trail keeps room for 8 points.
    {
        test::LogSession log;
        VisualTrail t;
        t.set_duration(1.0f, 0xFFFFFFFFu);
        EXPECT_EQ(t.room(), 8u);
        EXPECT_EQ(visual_test::logged(log, "error", "VisualTrail").size(), 1u);
    }
    struct Clamp {
        void (*set)(VisualTrail&, f32);
        f32 (*get)(const VisualTrail&);
        f32 in, out;
    };
    auto set_width = [](VisualTrail& t, f32 v) { t.set_width(v); };
    auto width = [](const VisualTrail& t) { return t.width(); };
    auto set_fade = [](VisualTrail& t, f32 v) { t.set_fade_time(v); };
    auto fade = [](const VisualTrail& t) { return t.fade_time(); };
    auto set_red = [](VisualTrail& t, f32 v) {
        const f32 c[4] = {v, 0.5f, 0.5f, 0.0f};
        t.set_color(c);
    };
    auto red = [](const VisualTrail& t) { return t.color()[0]; };
    const Clamp clamps[] = {
        {set_width, width, 0.0005f, 0.0005f}, {set_width, width, 0.0f, 0.001f}, {set_width, width, 2000.0f, 1000.0f},
        {set_width, width, NAN, 0.001f},      {set_fade, fade, 0.05f, 0.1f},    {set_fade, fade, 0.3f, 0.3f},
        {set_fade, fade, 12.0f, 10.0f},       {set_red, red, 1.5f, 1.0f},       {set_red, red, -0.5f, 0.0f},
        {set_red, red, 1.0005f, 1.0005f},
    };
    for (const Clamp& c : clamps) {
        SCOPED_TRACE(c.in);
        VisualTrail t;
        c.set(t, c.in);
        EXPECT_EQ(c.get(t), c.out);
    }
}

TEST(VisualTrail, StartingSamplesTwoPointsAtOnePlaceThatDrawNothing) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualTrail t;
    Matrix4 m = visual_test::rotation_y(0.5f);
    m.m[3] = 1.0f;
    m.m[7] = 2.0f;
    m.m[11] = 3.0f;
    m.m[5] = 2.0f; // a Y axis of (0, 2, 0): stored as it is
    t.set_local_xform(m);
    t.set_emitting(true);
    EXPECT_TRUE(t.enabled());
    ASSERT_EQ(t.points().count(), 2u);
    EXPECT_EQ(t.room(), 8u);
    for (const VisualTrail::TrailPoint& p : t.points()) {
        EXPECT_EQ(p.position, Vector3(1, 2, 3));
        EXPECT_EQ(p.axis, Vector3(0, 2, 0));
        EXPECT_EQ(p.age, 0.0f);
        EXPECT_EQ(p.segment_length, 0.0f);
    }
    EXPECT_FLOAT_EQ(t.next_point(), 1.0f / 30.0f);
    EXPECT_EQ(t.triangle_count(), 0u);
    EXPECT_TRUE(rig.frame([&](RenderDX9& render) { t.draw(render, VisualWorld3D::passTransparent); }).empty());
}

// Duration 1 s with 4 points: a point every 250 ms, room for 5. The node moves 1, 3, 6, 10, 15, 21 along +X.
TEST(VisualTrail, PointsAreSampledAtTheIntervalIntoAListThatDropsItsOldest) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualTrail t;
    t.set_duration(1.0f, 4);
    t.set_emitting(true);
    const f32 xs[] = {1, 3, 6, 10, 15, 21};
    for (const f32 x : xs)
        step(t, x, 250.0f);
    // Sampled at 0, 0, 1, 3, 6, 10, 15, 21; the five newest stay, each with the distance to the one before.
    ASSERT_EQ(t.points().count(), 5u);
    const VisualTrail::TrailPoint* p = t.points().data();
    const f32 x[5] = {3, 6, 10, 15, 21};
    const f32 seg[5] = {2, 3, 4, 5, 6};
    const f32 age[5] = {1.25f, 1.0f, 0.75f, 0.5f, 0.25f};
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].position, Vector3(x[i], 0, 0));
        EXPECT_FLOAT_EQ(p[i].segment_length, seg[i]);
        EXPECT_FLOAT_EQ(p[i].age, age[i]);
    }
    EXPECT_FLOAT_EQ(t.length(), 20.0f); // the list's own segments, the oldest's included
    // At most one point per update, however long: the next two updates both sample.
    step(t, 22, 1000.0f);
    EXPECT_EQ(t.points().last()->position, Vector3(22, 0, 0));
    EXPECT_FLOAT_EQ(t.next_point(), -0.5f);
    step(t, 24, 0.0f);
    EXPECT_EQ(t.points().last()->position, Vector3(24, 0, 0));
    EXPECT_EQ(t.points().count(), 5u);
    // The point older than the duration keeps its place, drawn with alpha 0.
    EXPECT_GT(t.points()[0].age, 1.0f);
    const std::vector<Vertex> v = ribbon(t);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0].color >> 24, 0u);
}

// Colours of the first quad's two ends by blend mode; a point of alpha 0.5 in additive white packs 255 alpha and
// 127 red, green and blue.
TEST(VisualTrail, ColoursFadeWithAgeAndAdditiveTrailsPremultiply) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        i32 blend;
        f32 rgb[3];
        u32 older, newer; // the points of ages 0.5 and 0.25 in a 1 s trail
    };
    const Case cases[] = {
        {VisualTrail::BlendingAlpha, {1, 0.5f, 0.25f}, 0x7FFF7F3Fu, 0xBFFF7F3Fu}, // 127.5, 191.25
        {VisualTrail::BlendingAdditive, {1, 1, 1}, 0xFF7F7F7Fu, 0xFFBFBFBFu},
        {VisualTrail::BlendingAdditive, {1, 0.5f, 0}, 0xFF7F3F00u, 0xFFBF5F00u}, // 0.375 x 255 = 95.6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        VisualTrail t;
        t.set_duration(1.0f, 4);
        t.set_blend_mode(c.blend);
        const f32 rgba[4] = {c.rgb[0], c.rgb[1], c.rgb[2], 0.0f};
        t.set_color(rgba);
        t.set_emitting(true);
        step(t, 1, 250.0f);
        step(t, 2, 250.0f);
        // Points at 0 (0.5 s), 0 (0.5 s), 1 (0.5 s), 2 (0.25 s); the quads go 0 -> 1 and 1 -> 2.
        const std::vector<Vertex> v = ribbon(t);
        ASSERT_EQ(v.size(), 12u);
        EXPECT_EQ(v[6].color, c.older);
        EXPECT_EQ(v[7].color, c.newer);
    }
}

TEST(VisualTrail, AFadeOutFallsLinearlyAndThenEmptiesTheTrail) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualTrail t;
    t.set_duration(10.0f, 0);
    t.set_fade_time(0.3f);
    t.set_emitting(true);
    step(t, 1, 20.0f);
    step(t, 2, 20.0f);
    t.set_emitting(false);
    EXPECT_TRUE(t.fading());
    const u32 count = t.points().count();
    for (const f32 fade : {2.0f / 3.0f, 1.0f / 3.0f}) {
        SCOPED_TRACE(fade);
        step(t, 5, 100.0f); // no point is sampled while fading
        EXPECT_EQ(t.points().count(), count);
        EXPECT_NEAR(t.fade(), fade, 1e-5f);
        const std::vector<Vertex> v = ribbon(t);
        ASSERT_FALSE(v.empty());
        // The newest point's alpha: fade x (1 - age / 10).
        const f32 age = t.points().last()->age;
        EXPECT_NEAR(f32(v.back().color >> 24), fade * (1.0f - age / 10.0f) * 255.0f, 1.0f);
    }
    step(t, 5, 100.0f);
    EXPECT_FALSE(t.fading());
    EXPECT_FALSE(t.enabled());
    EXPECT_TRUE(t.points().empty());
    EXPECT_EQ(t.triangle_count(), 0u);
    EXPECT_EQ(t.fade(), 1.0f);
    EXPECT_TRUE(rig.frame([&](RenderDX9& render) { t.draw(render, VisualWorld3D::passTransparent); }).empty());
}

// A straight trail along +X whose node keeps the identity orientation: the edges lie width along +Y and -Y, u
// runs from ub at the oldest point to ua at the head, which lies head_extension beyond the newest point.
TEST(VisualTrail, TheHeadReachesFurtherAndTheTextureEndsThere) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (const f32 extension : {0.0f, 0.5f}) {
        SCOPED_TRACE(extension);
        VisualTrail t;
        t.set_duration(1.0f, 4);
        t.set_width(0.25f);
        t.set_head_extension(extension);
        t.set_image_uv(Texture_ref(), 0.125f, 0.25f, 0.875f, 0.75f, false);
        t.set_emitting(true);
        step(t, 1, 250.0f);
        step(t, 3, 250.0f);
        const std::vector<Vertex> v = ribbon(t);
        ASSERT_EQ(v.size(), 12u);
        // Quad 0 -> 1 then 1 -> head; vertices (prev+, cur-, prev-, prev+, cur+, cur-).
        const f32 head = 3.0f + extension;
        EXPECT_EQ(pos(v[0]), Vector3(0, 0.25f, 0));
        EXPECT_EQ(pos(v[2]), Vector3(0, -0.25f, 0));
        EXPECT_EQ(pos(v[10]), Vector3(head, 0.25f, 0));
        EXPECT_EQ(pos(v[11]), Vector3(head, -0.25f, 0));
        EXPECT_EQ(v[0].u, 0.875f);
        EXPECT_EQ(v[0].v, 0.25f);
        EXPECT_EQ(v[2].v, 0.75f);
        // u at the first point: ub + (ua - ub) x 1 / (3 + extension).
        EXPECT_FLOAT_EQ(v[4].u, 0.875f - 0.75f / head);
        EXPECT_NEAR(v[10].u, 0.125f, 1e-6f);
    }
}

// A billboard trail turns its sides toward the camera: perpendicular to each segment and to the view direction,
// whatever the node's axis; a plain trail uses the node's Y axis.
TEST(VisualTrail, BillboardTrailsTurnTheirSidesAcrossTheView) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    rig.camera.set_position(Vector3(0, 0, -10));
    rig.camera.look_at(Vector3(0, 0, 0));
    const Vector3 path[] = {{1, 1, 0}, {2, 0.5f, 0}, {3, 1.5f, 0}};
    for (const bool billboard : {false, true}) {
        SCOPED_TRACE(billboard);
        VisualTrail t;
        t.set_duration(1.0f, 4);
        t.set_billboard_trail(billboard);
        // Turned about +X: the node's Y axis is (0, 0.6, 0.8).
        const Matrix4 tilted(1, 0, 0, 0, 0, 0.6f, -0.8f, 0, 0, 0.8f, 0.6f, 0, 0, 0, 0, 1);
        t.set_local_xform(tilted);
        t.set_emitting(true);
        for (const Vector3& p : path) {
            Matrix4 m = tilted;
            m.m[3] = p.x;
            m.m[7] = p.y;
            m.m[11] = p.z;
            t.set_local_xform(m);
            t.update(250.0f);
        }
        const std::vector<Vertex> v = ribbon(t);
        ASSERT_EQ(v.size(), 18u);
        for (u32 q = 0; q < 3; ++q) {
            SCOPED_TRACE(q);
            const Vector3 side = (pos(v[q * 6 + 4]) - pos(v[q * 6 + 5])) * 0.5f; // cur+ - cur-
            const Vector3 d = q == 0 ? path[0] : path[q] - path[q - 1];
            if (billboard) {
                EXPECT_NEAR(side.length(), 1.0f, 1e-5f);
                EXPECT_NEAR(side.z, 0.0f, 1e-5f);
                EXPECT_NEAR(side.dot(d), 0.0f, 1e-5f);
            } else {
                EXPECT_NEAR((side - Vector3(tilted.m[1], tilted.m[5], tilted.m[9])).length(), 0.0f, 1e-6f);
            }
        }
    }
}

// A 3 s trail holds 180 points; its buffer takes 179 ribbon segments of 144 bytes, more than the 18,432 bytes of
// a short trail, and is made again when the duration grows the room.
TEST(VisualTrail, LongTrailsGetABufferForAllTheirPoints) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualTrail t;
    t.set_duration(1.0f, 0);
    t.set_emitting(true);
    step(t, 1, 20.0f);
    EXPECT_EQ(t.vertex_buffer_bytes(), 18432u);
    t.set_duration(3.0f, 0);
    EXPECT_EQ(t.room(), 180u);
    const f32 interval_ms = t.interval() * 1000.0f;
    for (u32 i = 0; i < 200; ++i)
        step(t, f32(i) * 0.1f, interval_ms);
    EXPECT_EQ(t.points().count(), 180u);
    EXPECT_EQ(t.vertex_buffer_bytes(), 179u * 144u);
    ASSERT_EQ(t.triangle_count(), 2u * 179u);
    // The last quad ends at the newest point.
    const std::vector<Vertex> v = ribbon(t);
    ASSERT_EQ(v.size(), 6u * 179u);
    EXPECT_NEAR(v.back().x, 19.9f, 1e-4f);
}

TEST(VisualTrail, ATrailDrawsInTheTransparentPassFromItsBufferWithoutCullingOrDepthWrites) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualTrail::forget_resources();
    rig.camera.set_position(Vector3(2, 3, -9));
    rig.camera.look_at(Vector3(0, 0, 0));
    const std::vector<f32> vp = rig.view_projection_rows();
    struct Case {
        i32 blend, overbright;
        const char* shader;
        u32 src, dest;
    };
    const Case cases[] = {{VisualTrail::BlendingAlpha, 1, "FShader/trail-x1", 5, 6},
                          {VisualTrail::BlendingAdditive, 2, "FShader/trail-x2", 2, 2},
                          {VisualTrail::BlendingAdditive, 4, "FShader/trail-x4", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader);
        VisualTrail t;
        t.set_blend_mode(c.blend);
        t.set_overbright(c.overbright);
        t.set_emitting(true);
        step(t, 1, 40.0f);
        step(t, 2, 40.0f);
        ASSERT_EQ(t.triangle_count(), 4u);
        Rig::Capture got = rig.capture("VProg/trail", c.shader, [&](RenderDX9& render) {
            for (u32 pass = 0; pass < 8; ++pass)
                t.draw(render, pass);
        });
        const std::vector<strip_test::Draw>& draws = got.draws;
        std::map<u32, u32>& s = got.during;
        std::map<u32, u32>& after = got.after;
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].call, "DrawPrimitive");
        EXPECT_EQ(draws[0].kind, 4u);
        EXPECT_EQ(draws[0].prims, 4u);
        EXPECT_EQ(s[strip_test::AlphaBlend], 1u);
        EXPECT_EQ(s[strip_test::SrcBlend], c.src);
        EXPECT_EQ(s[strip_test::DestBlend], c.dest);
        EXPECT_EQ(s[strip_test::ZEnable], 1u);
        EXPECT_EQ(s[strip_test::ZWrite], 0u);
        EXPECT_EQ(s[strip_test::CullMode], 1u);
        EXPECT_TRUE(got.program);
        EXPECT_TRUE(got.shader);
        EXPECT_EQ(rig.null->stream(0).stride, 24u);
        const RenderPipeline::StaticMatrix* m = RenderPipeline::static_matrix(StringUtil::hash("VP__VIEWPROJECTION"));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(std::vector<f32>(m->values, m->values + 16), vp);
        for (u32 r = 0; r < 4; ++r)
            EXPECT_EQ(rig.vs(m->reg + r), std::vector<f32>(vp.begin() + 4 * r, vp.begin() + 4 * r + 4)) << r;
        EXPECT_EQ(after[strip_test::CullMode], 3u);
        EXPECT_EQ(after[strip_test::AlphaBlend], 0u);
        EXPECT_EQ(after[strip_test::ZEnable], 1u);
        EXPECT_EQ(after[strip_test::ZWrite], 1u);
    }
}

// A first frame stored turned cannot be mapped: the assertion "bla!" and texture coordinates 0 throughout.
TEST(VisualTrail, ARotatedFirstFrameAssertsAndMapsToZero) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualTrail t;
    t.set_image_uv(Texture_ref(), 0.1f, 0.2f, 0.6f, 0.9f, true);
    test::AssertRecorder asserts;
    t.set_emitting(true);
    step(t, 1, 40.0f);
    step(t, 2, 40.0f);
    ASSERT_FALSE(asserts.failures().empty());
    EXPECT_EQ(asserts.failures().back().message, "bla!");
    for (const Vertex& v : ribbon(t)) {
        EXPECT_EQ(v.u, 0.0f);
        EXPECT_EQ(v.v, 0.0f);
    }
}

} // namespace trail_test
