// The 2D drawing operations on the null backend: the vertices each queues (against the tables that
// make_primitive_expected.py computes from the operations' rules), the circle segment table, which operations
// need an open frame, and the safe forms of bad arguments.
#include "ImageTestSupport.h"
#include "Render2DTestSupport.h"

#include <cmath>

namespace {

using r2d_test::Rig;
using Frame = TextureImage::Frame;

struct Expected {
    f32 x, y, u, v;
};
#include "Render2DPrimitiveExpected.inc"

constexpr u32 Layer = 3;
constexpr u32 White = 0xFFFFFFFFu;
const Color4 Opaque(1, 1, 1, 1);

Frame frame_of(Texture_ref texture, f32 ua, f32 va, f32 ub, f32 vb, bool rotated = false) {
    Frame f;
    f.texture = texture;
    f.ua = ua, f.va = va, f.ub = ub, f.vb = vb, f.rotated = rotated;
    return f;
}

u32 draw_calls(d3d9::NullBackend& null, const char* prefix = "DrawPrimitiveUP(") {
    u32 n = 0;
    for (u32 i = 0; i < null.call_count(); ++i)
        n += std::string(null.call_text(i)).rfind(prefix, 0) == 0;
    null.clear_calls();
    return n;
}

// Render2D on the null backend, in a frame, with textures of any size.
class Render2DPrimitives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready()) << rig.log.raw_text();
        r2d->begin();
    }

    Texture_ref texture(u32 width, u32 height) {
        TextureDX9* t = rig.render->create_texture(("p" + std::to_string(rig.textures.size())).c_str());
        rig.textures.emplace_back(t);
        EXPECT_TRUE(t->create(Texture::type2D, D3DFMT_A8R8G8B8, width, height, 1));
        return t->ref();
    }
    // This frame's vertices of the image batch of (Layer, texture, blendAlpha).
    std::vector<Vertex2D> queued(Texture_ref t, u32 layer = Layer, u32 blend = blendAlpha) {
        Render2D::ImageBatch* batch = r2d->insert_drawable(layer, t, blend);
        if (!batch || !batch->primitive_count())
            return {};
        const auto* v = static_cast<const Vertex2D*>(batch->vertices());
        return {v, v + batch->primitive_count() * 3};
    }
    Texture_ref white() { return rig.render->override_texture()->ref(); }

    Rig rig;
    Render2D* r2d = rig.r2d;
};

template <size_t N>
void expect_vertices(const std::vector<Vertex2D>& actual, const Expected (&expected)[N], u32 colour = White,
                     f32 tolerance = 0.0f, u32 layer = Layer) {
    ASSERT_EQ(actual.size(), N);
    for (size_t i = 0; i < N; ++i) {
        const Vertex2D& a = actual[i];
        const Expected& e = expected[i];
        if (tolerance == 0.0f) {
            EXPECT_EQ(a.x, e.x) << "vertex " << i;
            EXPECT_EQ(a.y, e.y) << "vertex " << i;
        } else {
            EXPECT_NEAR(a.x, e.x, tolerance) << "vertex " << i;
            EXPECT_NEAR(a.y, e.y, tolerance) << "vertex " << i;
        }
        EXPECT_EQ(a.u, e.u) << "vertex " << i;
        EXPECT_EQ(a.v, e.v) << "vertex " << i;
        EXPECT_EQ(a.z, 0.5f + f32(layer) / 510.0f) << "vertex " << i;
        EXPECT_EQ(a.colour, colour) << "vertex " << i;
    }
}

TEST(Render2DPrimitiveTables, TheCheckedInTablesAreTheScriptsOutput) {
    const std::string here = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/') + 1);
    EXPECT_TRUE(test::run_command("/usr/bin/python3 '" + here + "make_primitive_expected.py' expected.inc && cmp '" +
                                  here + "Render2DPrimitiveExpected.inc' expected.inc"));
}

TEST_F(Render2DPrimitives, TransformedImagesMapTheirCornersAndSnapOnlyTheTranslation) {
    const Texture_ref page = texture(64, 32);
    const Matrix3 m(2.0f, 0.5f, 10.25f, -0.25f, 1.5f, 20.75f, 0, 0, 1);
    r2d->image_rect(frame_of(page, 0.25f, 0.125f, 0.75f, 0.625f), m, Layer, 0x80FF0000u, blendAlpha);
    expect_vertices(queued(page), RectUnrotated, 0x80FF0000u);

    // A rotated frame of the non-square page is 16 x 32 pixels.
    const Texture_ref other = texture(64, 32);
    r2d->_pixel_snapping = true;
    r2d->image_rect(frame_of(other, 0.25f, 0.125f, 0.75f, 0.625f, true), m, Layer, White, blendAlpha);
    r2d->_pixel_snapping = false;
    expect_vertices(queued(other), RectRotatedSnapped);
}

TEST_F(Render2DPrimitives, PlacedImagesMirrorAsDisplayedAndMoveHalfAPixel) {
    struct Case {
        u32 mirror;
        bool rotated;
        const Expected (&expected)[6];
    };
    const Case cases[] = {{0, false, Mirror0}, {1, false, Mirror1}, {2, false, Mirror2},
                          {3, false, Mirror3}, {7, false, Mirror0}, {1, true, RotatedMirror1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mirror " << c.mirror << (c.rotated ? " rotated" : ""));
        const Texture_ref page = texture(64, 32);
        const Frame f = frame_of(page, 0.25f, 0.125f, 0.75f, 0.625f, c.rotated);
        r2d->image(f, 10, 20, c.rotated ? 16.0f : 32.0f, c.rotated ? 32.0f : 16.0f, Layer, Color4(1, 0, 0, 0.5f),
                   blendAlpha, c.mirror);
        expect_vertices(queued(page), c.expected, 0x7FFF0000u);
    }
}

TEST_F(Render2DPrimitives, ClippedImagesCutTheirTextureWithEachEdge) {
    const Rect2D clip{24, 18, 34, 32};
    struct Case {
        const char* name;
        bool rotated;
        u32 mirror;
        Rect2D clip;
        const Expected (&expected)[6];
    };
    const Case cases[] = {
        {"all four edges", false, 0, clip, ClippedUnrotated},
        {"all four edges, rotated", true, 0, clip, ClippedRotated},
        {"mirror 1", false, 1, clip, ClippedMirror1},
        {"mirror 2, rotated", true, 2, clip, ClippedMirror2Rotated},
        {"mirror 3 is none", false, 3, clip, ClippedUnrotated},
        {"left edge", false, 0, {0, 18, 100, 100}, ClippedLeftOnly},
        {"bottom edge, rotated", true, 0, {0, 0, 100, 32}, ClippedBottomOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Texture_ref page = texture(64, 32);
        r2d->image_clipped(frame_of(page, 0.25f, 0.125f, 0.75f, 0.625f, c.rotated), 10, 20, 32, 16, c.clip, Layer,
                           Opaque, blendAlpha, c.mirror);
        expect_vertices(queued(page), c.expected);
    }
    // Wholly outside, on each side: nothing.
    const Texture_ref page = texture(64, 32);
    for (const Rect2D outside :
         {Rect2D{0, 50, 60, 100}, Rect2D{0, 0, 10, 100}, Rect2D{40, 0, 100, 50}, Rect2D{0, 0, 100, 20}})
        r2d->image_clipped(frame_of(page, 0, 0, 1, 1), 10, 20, 32, 16, outside, Layer, Opaque, blendAlpha, 0);
    EXPECT_TRUE(queued(page).empty());
}

TEST_F(Render2DPrimitives, FittedImagesCoverContainOrStretchTheirBox) {
    struct Case {
        const char* name;
        u32 mode;
        bool rotated;
        f32 h;
        const Expected (&expected)[6];
    };
    // 200 x 100 into 100 x 100: cover takes the middle half of the width, contain is 100 x 50 and 25 down.
    const Case cases[] = {{"cover", fitCover, false, 100, FitCover},
                          {"contain", fitContain, false, 100, FitContain},
                          {"stretch", fitStretch, false, 100, FitStretch},
                          {"other values stretch", 9, false, 100, FitStretch},
                          {"cover, rotated", fitCover, true, 100, FitCoverRotated},
                          {"contain in a wide box", fitContain, false, 20, FitContainTall}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Texture_ref page = c.rotated ? texture(100, 200) : texture(200, 100);
        r2d->image_fit(frame_of(page, 0, 0, 1, 1, c.rotated), 10, 20, 100, c.h, Layer, Opaque, blendAlpha, c.mode);
        expect_vertices(queued(page), c.expected);
    }
}

TEST_F(Render2DPrimitives, TiledImagesFillTheRectangleWithTilesNoLargerThanTheImage) {
    const Texture_ref page = texture(100, 100);
    const Frame tile = frame_of(page, 0, 0, 0.5f, 0.5f);                         // 50 x 50
    r2d->tiled_image(tile, Rect2D{0, 0, 100, 40}, Layer, Opaque, blendAlpha, 0); // three of 33.33 x 40
    expect_vertices(queued(page), Tiled100);
    const Texture_ref other = texture(100, 100);
    // 120 x 60: three columns of 40, two rows of 30, each mirrored top to bottom.
    r2d->tiled_image(frame_of(other, 0, 0, 0.5f, 0.5f), Rect2D{5, 0, 120, 65}, Layer, Opaque, blendAlpha, 2);
    expect_vertices(queued(other), Tiled120);
}

TEST_F(Render2DPrimitives, FramesPutCornersEdgePiecesAndSidesOnTheFlooredRectangle) {
    const Rect2D rect{10.7f, 20.3f, 140.9f, 90.2f}; // floored to (20, 10) - (140, 90)
    const Texture_ref corners = texture(64, 32), edges = texture(64, 32), sides = texture(64, 64);
    // Top and bottom in three pieces of 30 x 8 scaled to 34.67, the interior boundaries floored; one image
    // down each side.
    r2d->frame(frame_of(corners, 0.25f, 0.125f, 0.75f, 0.625f), frame_of(edges, 0, 0, 0.46875f, 0.25f),
               frame_of(sides, 0, 0, 0.125f, 0.46875f), rect, 8, Layer, Opaque, blendAlpha);
    expect_vertices(queued(corners), FrameCorners);
    expect_vertices(queued(edges), FrameEdges);
    expect_vertices(queued(sides), FrameSides);

    // An edge image longer than the span covers it whole; a side image too narrow for the thickness is
    // laid in strips across it.
    const Texture_ref long_edge = texture(128, 32), thin_side = texture(64, 64);
    r2d->frame(frame_of(corners, 0.25f, 0.125f, 0.75f, 0.625f), frame_of(long_edge, 0, 0, 0.9375f, 0.25f),
               frame_of(thin_side, 0, 0, 0.03125f, 0.9375f), rect, 8, Layer, Opaque, blendAlpha);
    expect_vertices(queued(long_edge), FrameWholeEdges);
    expect_vertices(queued(thin_side), FrameStrips);
}

TEST_F(Render2DPrimitives, RectanglesTakeTheirCornersInAnyOrderAndSnapTheirEdges) {
    struct Case {
        const char* name;
        f32 x0, y0, x1, y1;
        bool snap;
    };
    const Case cases[] = {{"in order", 10, 20, 30, 40, false},
                          {"swapped", 30, 40, 10, 20, false},
                          {"snapped", 10.7f, 20.2f, 30.9f, 40.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r2d->_pixel_snapping = c.snap;
        r2d->rect(c.x0, c.y0, c.x1, c.y1, Layer, 0xFF00FF00u, true, blendAlpha);
        r2d->_pixel_snapping = false;
        expect_vertices(queued(white()), RectFilled, 0xFF00FF00u);
        r2d->end();
        r2d->begin();
    }
    // Less than a pixel wide or high: nothing.
    r2d->rect(10, 20, 10.5f, 40, Layer, White, true, blendAlpha);
    r2d->rect(10, 20, 30, 20.9f, Layer, White, false, blendAlpha);
    EXPECT_TRUE(queued(white()).empty());
    EXPECT_EQ(r2d->line_batch(Layer, blendAlpha)->primitive_count(), 0u);

    // The outline: four lines round the rectangle, at the lines' depth of the layer.
    r2d->rect(Vector2(30, 40), Vector2(10, 20), Layer, 0xFF0000FFu, false, blendAlpha);
    Render2D::LineBatch* lines = r2d->line_batch(Layer, blendAlpha);
    ASSERT_EQ(lines->primitive_count(), 4u);
    const auto* v = static_cast<const LineVertex2D*>(lines->vertices());
    const f32 outline[8][2] = {{10, 20}, {30, 20}, {30, 20}, {30, 40}, {30, 40}, {10, 40}, {10, 40}, {10, 20}};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(v[i].x, outline[i][0]) << i;
        EXPECT_EQ(v[i].y, -outline[i][1]) << i;
        EXPECT_EQ(v[i].z, 0.5f + 3.0f * 0.5f / 255.0f) << i;
        EXPECT_EQ(v[i].colour, 0xFF0000FFu) << i;
    }
}

TEST_F(Render2DPrimitives, TrianglesTakeTheWhiteTextureThroughTheCheckedSlots) {
    r2d->triangle(1.5f, 2.5f, 3, 4, 5, 6, Layer, White, blendOpaque);
    Render2D::ImageBatch* batch = r2d->insert_drawable(Layer, white(), blendOpaque);
    ASSERT_EQ(batch->primitive_count(), 1u);
    EXPECT_NE(batch->slot(), Render2D::NoTexture);
    EXPECT_EQ(batch->texture().handle, white().handle);
    const auto* v = static_cast<const Vertex2D*>(batch->vertices());
    EXPECT_EQ(v[0].x, 1.5f);
    EXPECT_EQ(v[0].y, -2.5f);
    EXPECT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[1].v, 1.0f);

    // With every slot taken, the white texture is refused like any other rather than sharing slot 255.
    r2d->end();
    Render2DTestAccess::forget_textures(r2d);
    for (u32 i = 0; i < Render2D::MaxTexture; ++i)
        r2d->texture_slot(rig.texture());
    r2d->begin();
    test::AssertRecorder asserts;
    r2d->triangle(0, 0, 10, 0, 10, 10, Layer, White, blendOpaque);
    EXPECT_TRUE(asserts.fired("_texture_list.count() < MaxTexture"));
    EXPECT_EQ(r2d->texture_count(), Render2D::MaxTexture);
    EXPECT_EQ(r2d->insert_drawable(Layer, {}, blendOpaque)->primitive_count(), 0u);
}

TEST_F(Render2DPrimitives, CirclesTakeTheirSegmentsFromTheTableOrComputeThem) {
    // The table's first and last entries.
    for (u32 i = 0; i < Render2D::CircleTableSize; ++i) {
        const CircleSegments& e = r2d->circle_table_entry(i);
        EXPECT_EQ(e.lower, CircleTable[i].lower) << i;
        EXPECT_EQ(e.upper, CircleTable[i].upper) << i;
        EXPECT_EQ(e.count, CircleTable[i].count) << i;
    }
    EXPECT_EQ(r2d->circle_table_entry(1).count, 5u);
    EXPECT_EQ(r2d->circle_table_entry(5).upper, 3.5f);
    EXPECT_EQ(r2d->circle_table_entry(127).lower, 843.5f);
    EXPECT_EQ(r2d->circle_table_entry(127).upper, 856.5f);
    EXPECT_EQ(r2d->circle_table_entry(127).count, 131u);

    r2d->circle(Vector2(50, 60), Layer, 0.4f, White, true, blendAlpha); // nothing
    EXPECT_TRUE(queued(white()).empty());
    r2d->circle(Vector2(50, 60), Layer, 1.0f, White, true, blendAlpha); // 6 segments
    expect_vertices(queued(white()), CircleRadius1, White, 1e-5f);

    // Outlines of any size are one line batch, drawn with one call; snapping floors the centre.
    EXPECT_EQ(Render2D::segments_needed(900), Segments900);
    r2d->_pixel_snapping = true;
    r2d->circle(Vector2(160.7f, 100.2f), Layer, 900, White, false, blendAlpha);
    r2d->_pixel_snapping = false;
    EXPECT_EQ(r2d->line_batch(Layer, blendAlpha)->primitive_count(), Segments900);
    const auto* v = static_cast<const LineVertex2D*>(r2d->line_batch(Layer, blendAlpha)->vertices());
    EXPECT_EQ(v[0].x, 1060.0f);
    EXPECT_EQ(v[0].y, -100.0f);
    EXPECT_NEAR(v[1].x, 160 + 900 * std::cos(2 * M_PI / Segments900), 1e-3);
    EXPECT_EQ(v[2 * Segments900 - 1].x, v[0].x);
    r2d->circle(Vector2(160, 100), Layer, 20, White, false, blendAlpha);
    rig.null->clear_calls();
    r2d->end();
    EXPECT_EQ(draw_calls(*rig.null), 2u); // the six triangles' batch and the lines
}

TEST_F(Render2DPrimitives, ImagesQueueOutsideAFrameAndTheShapesDoNot) {
    r2d->end();
    const Texture_ref page = texture(64, 32);
    const Frame f = frame_of(page, 0, 0, 1, 1);
    r2d->image_rect(f, Matrix3(), 0, White, blendAlpha);
    r2d->triangle(0, 0, 10, 0, 10, 10, 1, White, blendAlpha);
    r2d->rect(0, 0, 10, 10, 2, White, true, blendAlpha);
    r2d->rect(0, 0, 10, 10, 2, White, false, blendOpaque);
    r2d->circle(Vector2(20, 20), 3, 5, White, false, blendOpaque);
    EXPECT_TRUE(queued(page, 0).empty());
    EXPECT_TRUE(queued(white(), 1).empty());

    // Each of these lands in its own layer's batch and is drawn by the next end.
    r2d->image(f, 0, 0, 8, 8, 10, Opaque, blendAlpha, 0);
    r2d->image_fit(f, 0, 0, 8, 8, 11, Opaque, blendAlpha, fitCover);
    r2d->image_clipped(f, 0, 0, 8, 8, Rect2D{0, 0, 4, 4}, 12, Opaque, blendAlpha, 0);
    r2d->tiled_image(f, Rect2D{0, 0, 100, 100}, 13, Opaque, blendAlpha, 0);
    r2d->frame(f, f, f, Rect2D{0, 0, 100, 100}, 8, 14, Opaque, blendAlpha);
    r2d->begin();
    rig.null->clear_calls();
    r2d->end();
    EXPECT_EQ(draw_calls(*rig.null), 5u);
    r2d->begin();
}

TEST_F(Render2DPrimitives, BadArgumentsDrawNothing) {
    const f32 nan = std::nanf(""), inf = INFINITY;
    const Texture_ref page = texture(64, 32);
    const Frame f = frame_of(page, 0, 0, 1, 1);
    const Frame empty = frame_of(page, 0.5f, 0, 0.5f, 1); // no width
    const Frame unloaded = frame_of({}, 0, 0, 1, 1);
    r2d->image(f, nan, 0, 8, 8, Layer, Opaque, blendAlpha, 0);
    r2d->image(f, 0, 0, inf, 8, Layer, Opaque, blendAlpha, 0);
    r2d->image_rect(f, Matrix3(1, 0, nan, 0, 1, 0, 0, 0, 1), Layer, White, blendAlpha);
    r2d->image_fit(f, 0, 0, 8, nan, Layer, Opaque, blendAlpha, fitContain);
    r2d->image_fit(f, 0, 0, 0, 8, Layer, Opaque, blendAlpha, fitCover);
    r2d->image_fit(empty, 0, 0, 8, 8, Layer, Opaque, blendAlpha, fitCover);
    r2d->image_clipped(f, 0, 0, 8, 8, Rect2D{0, nan, 4, 4}, Layer, Opaque, blendAlpha, 0);
    r2d->tiled_image(f, Rect2D{0, 0, inf, 10}, Layer, Opaque, blendAlpha, 0);
    r2d->tiled_image(empty, Rect2D{0, 0, 100, 100}, Layer, Opaque, blendAlpha, 0);
    r2d->tiled_image(f, Rect2D{0, 0, 100, -500}, Layer, Opaque, blendAlpha, 0);
    r2d->triangle(0, 0, nan, 0, 10, 10, Layer, White, blendAlpha);
    r2d->rect(0, 0, inf, 10, Layer, White, true, blendAlpha);
    r2d->circle(Vector2(nan, 0), Layer, 5, White, true, blendAlpha);
    r2d->circle(Vector2(0, 0), Layer, nan, White, true, blendAlpha); // ends at once
    r2d->circle(Vector2(0, 0), Layer, inf, White, false, blendAlpha);
    EXPECT_TRUE(queued(page).empty());
    EXPECT_TRUE(queued(white()).empty());
    EXPECT_EQ(r2d->line_batch(Layer, blendAlpha)->primitive_count(), 0u);

    // A border without inside, or with an edge image without size, draws nothing; the first is reported.
    {
        test::AssertRecorder asserts;
        r2d->frame(f, f, f, Rect2D{0, 0, 16, 100}, 8, Layer, Opaque, blendAlpha);
        EXPECT_TRUE(asserts.fired("rect.width() > 2.0f*thickness"));
        r2d->frame(f, f, f, Rect2D{0, 0, 100, 10}, 8, Layer, Opaque, blendAlpha);
        EXPECT_TRUE(asserts.fired("rect.height() > 2.0f*thickness"));
        r2d->frame(f, empty, f, Rect2D{0, 0, 100, 100}, 8, Layer, Opaque, blendAlpha);
        r2d->frame(f, f, unloaded, Rect2D{0, 0, 100, 100}, 8, Layer, Opaque, blendAlpha);
        r2d->frame(f, f, f, Rect2D{0, 0, 100, 100}, 0, Layer, Opaque, blendAlpha);
        EXPECT_TRUE(queued(page).empty());
    }

    // Tiles past the batch's room stop the tiling with the batch full.
    test::AssertRecorder asserts;
    r2d->tiled_image(frame_of(page, 0, 0, 1.0f / 64, 1.0f / 32), Rect2D{0, 0, 1e6f, 1e6f}, Layer, Opaque, blendAlpha,
                     0);
    EXPECT_TRUE(asserts.fired("count <= MaxSize"));
    EXPECT_EQ(queued(page).size(), Render2D::MaxVertices / 6 * 6);

    // So does a filled circle of a huge radius, whose segment count is bounded.
    const size_t reported = asserts.count();
    r2d->circle(Vector2(0, 0), 7, 1e30f, White, true, blendAlpha);
    EXPECT_EQ(asserts.count(), reported + 1);
    EXPECT_EQ(queued(white(), 7).size(), Render2D::MaxVertices / 3 * 3);
    EXPECT_EQ(Render2D::segments_needed(1e30f), 16384u);
}

} // namespace
