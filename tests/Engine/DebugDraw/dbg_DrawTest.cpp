// Debug drawing on the Direct3D 9 stand-in's null backend: the vertices each primitive leaves in its batch's
// buffer (read back from the device's copy of the buffer), dropping and growth, the render sequence and the
// life cycle. The expected vertices are worked out by hand from the primitives' rules in the tables below.
#include "Core/math/Curve.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "tools/font_baker.h"

#include "DbgDrawTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct PC {
    f32 x, y, z;
    u32 colour;
};
struct PTC {
    f32 x, y, z, u, v;
    u32 colour;
};

// The video system on the null backend with a 320 x 200 render window, inside a scene.
class DbgDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(null, nullptr) << log.raw_text();
        ASSERT_TRUE(rig.scene);
    }

    void init() {
        DbgDraw::initialize(render);
        ASSERT_TRUE(DbgDraw::is_initialized());
    }
    void frame() { DbgDraw::render(render, view, projection); }

    // The vertices the batch's current buffer received this frame, as the device holds them after the render.
    template <typename V> std::vector<V> drawn(DbgDraw::BatchId id) {
        const DbgDraw::BatchView batch = DbgDraw::batch_view(id);
        VertexBufferDX9* buffer = batch.buffers[batch.current];
        frame();
        std::vector<V> out;
        u32 size = 0;
        const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
        if (!bytes || batch.count * sizeof(V) > size)
            return out;
        out.resize(batch.count);
        memcpy(out.data(), bytes, batch.count * sizeof(V));
        return out;
    }

    // The draw calls of the log since the last clear.
    std::vector<std::string> draws() {
        std::vector<std::string> out;
        for (u32 i = 0; i < null->call_count(); ++i)
            if (std::string(null->call_text(i)).rfind("DrawPrimitive(", 0) == 0)
                out.push_back(null->call_text(i));
        return out;
    }

    bool logged(const std::string& line) {
        for (const std::string& l : log.lines())
            if (l == line)
                return true;
        return false;
    }

    dd_test::Rig rig;
    test::LogSession& log = rig.log;
    VideoSystem* video = rig.video;
    ResourceCache* cache = rig.cache;
    RenderDX9* render = rig.render;
    d3d9::NullBackend* null = rig.null;
    Matrix4 view, projection;
};

void expect_pc(const PC& v, f32 x, f32 y, f32 z, u32 colour, const std::string& what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_EQ(v.colour, colour) << what;
}

TEST_F(DbgDrawTest, InitialisationLoadsThePackageAndCreatesTenBuffersAtTheirFirstSizes) {
    init();
    EXPECT_TRUE(cache->is_package_loaded("DD"));
    struct Row {
        DbgDraw::BatchId id;
        const char* name;
        u32 size;
    };
    const Row rows[] = {{DbgDraw::batchLine3D, "line1.3D", 262144},
                        {DbgDraw::batchTri2D, "tri.2D", 16384},
                        {DbgDraw::batchLine2D, "line.2D", 16384},
                        {DbgDraw::batchTextNormal, "text.normal", 98304},
                        {DbgDraw::batchTextSmall, "text.small", 98304}};
    for (const Row& row : rows) {
        const DbgDraw::BatchView b = DbgDraw::batch_view(row.id);
        EXPECT_STREQ(b.name, row.name);
        EXPECT_EQ(b.size, row.size) << row.name;
        for (VertexBufferDX9* buffer : b.buffers) {
            ASSERT_NE(buffer, nullptr) << row.name;
            EXPECT_STREQ(buffer->name().text(), "dd-pc");
            u32 size = 0;
            EXPECT_NE(d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size), nullptr);
            EXPECT_EQ(size, row.size) << row.name;
        }
    }
    for (const char* name : {"DD'pc", "DD'ptc"}) {
        EXPECT_FALSE(video->get_vertex_decl(name).handle.is_null()) << name;
        EXPECT_FALSE(video->get_vertex_prog(name).handle.is_null()) << name;
        EXPECT_FALSE(video->get_fragment_shader(name).handle.is_null()) << name;
    }
}

TEST_F(DbgDrawTest, LinesAndBoxesAreWrittenInTableOrder) {
    init();
    DbgDraw::line({1, 2, 3}, {4, 5, 6}, 0xFF112233u);
    // Half extents (1, 2, 3), translated by (10, 20, 30): corners at 10 +- 1, 20 +- 2, 30 +- 3.
    const Matrix4 m(1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 9, 9, 9, 9); // the fourth row is not read
    DbgDraw::box({1, 2, 3}, m, 0xFF00FF00u);
    DbgDraw::box({1, 0, 1}, m, 0xFF00FF00u); // draws nothing
    const std::vector<PC> v = drawn<PC>(DbgDraw::batchLine3D);
    ASSERT_EQ(v.size(), 26u);
    expect_pc(v[0], 1, 2, 3, 0xFF112233u, "from");
    expect_pc(v[1], 4, 5, 6, 0xFF112233u, "to");
    const f32 corners[24][3] = {{9, 18, 27},  {11, 18, 27}, {11, 18, 27}, {11, 18, 33}, {11, 18, 33}, {9, 18, 33},
                                {9, 18, 33},  {9, 18, 27},  {9, 22, 27},  {11, 22, 27}, {11, 22, 27}, {11, 22, 33},
                                {11, 22, 33}, {9, 22, 33},  {9, 22, 33},  {9, 22, 27},  {9, 18, 27},  {9, 22, 27},
                                {11, 18, 27}, {11, 22, 27}, {11, 18, 33}, {11, 22, 33}, {9, 18, 33},  {9, 22, 33}};
    for (u32 i = 0; i < 24; ++i)
        expect_pc(v[2 + i], corners[i][0], corners[i][1], corners[i][2], 0xFF00FF00u, "box " + std::to_string(i));
}

TEST_F(DbgDrawTest, ArrowHeadsAreClampedToATenthAndOneUnit) {
    // Along +z from the origin: a = (1, 0, 0), b = (0, -1, 0); base corners at (-+w, +-w, z - h).
    struct Row {
        f32 z, h, w;
    };
    const Row rows[] = {{5.0f, 0.5f, 0.15f}, {0.5f, 0.1f, 0.03f}, {20.0f, 1.0f, 0.3f}};
    for (const Row& row : rows) {
        init();
        DbgDraw::arrow({0, 0, 0}, {0, 0, row.z}, 0xFFFF0000u);
        const std::vector<PC> v = drawn<PC>(DbgDraw::batchLine3D);
        ASSERT_EQ(v.size(), 10u) << row.z;
        const std::string what = "to z " + std::to_string(row.z);
        expect_pc(v[0], 0, 0, 0, 0xFFFF0000u, what);
        expect_pc(v[1], 0, 0, row.z, 0xFFFF0000u, what);
        const f32 base[4][2] = {{-row.w, row.w}, {-row.w, -row.w}, {row.w, -row.w}, {row.w, row.w}};
        for (u32 i = 0; i < 4; ++i) {
            expect_pc(v[2 + 2 * i], 0, 0, row.z, 0xFFFF0000u, what);
            expect_pc(v[3 + 2 * i], base[i][0], base[i][1], row.z - row.h, 0u, what + " corner " + std::to_string(i));
        }
    }
}

TEST_F(DbgDrawTest, SpheresTake1800VerticesAndNineFit) {
    init();
    const Matrix4 at(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);
    DbgDraw::sphere(at, 2.0f, 0xFFFFFFFFu);
    std::vector<PC> v = drawn<PC>(DbgDraw::batchLine3D);
    ASSERT_EQ(v.size(), 1800u);
    // Cell (0, 0): a = pi/8, b = 0; P(a, b) = (0, 1, 0), P(a, b + pi/8) = (sin cos, cos, sin sin) of pi/8.
    const f32 s = 0.38268343f, c = 0.92387953f;
    expect_pc(v[0], 1, 2 + 2, 3, 0xFFFFFFFFu, "P(a, 0)");
    expect_pc(v[1], 1 + 2 * s * c, 2 + 2 * c, 3 + 2 * s * s, 0xFFFFFFFFu, "P(a, d)");
    expect_pc(v[7], 1, 2 + 2, 3, 0xFFFFFFFFu, "back to P(a, 0)");

    for (int i = 0; i < 9; ++i)
        DbgDraw::sphere(at, 1.0f, 0xFFFFFFFFu);
    EXPECT_FALSE(DbgDraw::batch_view(DbgDraw::batchLine3D).growth_pending);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).count, 9u * 1800u);
    DbgDraw::sphere(at, 1.0f, 0xFFFFFFFFu);
    EXPECT_TRUE(DbgDraw::batch_view(DbgDraw::batchLine3D).growth_pending);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).count, 9u * 1800u);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_TRUE(logged("note|DbgDraw|\"line1.3D\" VB grown to 524'288\n"));
}

TEST_F(DbgDrawTest, CurvesStopOneStepBeforeTheirEnd) {
    init();
    Curve curve;
    curve.set_closed(false);
    // A straight cubic with evenly spaced control points: arc length and parameter run together.
    const Vector3 controls[4] = {{0, 0, 0}, {10.0f / 3, 0, 0}, {20.0f / 3, 0, 0}, {10, 0, 0}};
    ASSERT_GE(curve.add_bezier_part(controls, 4), 0);
    ASSERT_NEAR(curve.length(), 10.0f, 1e-4f);
    DbgDraw::curve(curve, 0xFF0000FFu, 10.0f); // a step not shorter than the length draws nothing
    DbgDraw::curve(curve, 0xFF0000FFu, 12.0f);
    DbgDraw::curve(curve, 0xFF0000FFu, 0.0f); // nor does a step that never advances
    DbgDraw::curve(curve, 0xFF0000FFu, -1.0f);
    DbgDraw::curve(curve, 0xFF0000FFu, 3.0f);
    const std::vector<PC> v = drawn<PC>(DbgDraw::batchLine3D);
    ASSERT_EQ(v.size(), 6u);
    const f32 xs[6] = {0, 3, 3, 6, 6, 9};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[i].x, xs[i], 1e-3f) << i; // the cubic is measured by samples
        EXPECT_NEAR(v[i].y, 0.0f, 1e-5f) << i;
        EXPECT_EQ(v[i].colour, 0xFF0000FFu) << i;
    }
}

TEST_F(DbgDrawTest, ScreenPrimitivesStoreNegatedRowsAndTruncatedCorners) {
    init();
    DbgDraw::line_2d(1.9f, 2.5f, -3.7f, 4.0f, 0xFF000001u);
    DbgDraw::rect_2d(10.9f, 20.2f, 30.7f, 40.9f, 0xFF000002u);
    DbgDraw::rect_2d(10, 20, 30, 40, 0xFF000002u);
    DbgDraw::fill_rect_2d(5, 6, 7, 8, 0xFF000003u);
    const DbgDraw::BatchView tri = DbgDraw::batch_view(DbgDraw::batchTri2D);
    const PC* fill = static_cast<const PC*>(tri.buffers[tri.current]->locked_pointer());
    ASSERT_NE(fill, nullptr);
    const f32 tris[6][2] = {{5, -8}, {5, -6}, {7, -8}, {5, -6}, {7, -6}, {7, -8}};
    for (u32 i = 0; i < 6; ++i)
        expect_pc(fill[i], tris[i][0], tris[i][1], 0.5f, 0xFF000003u, "fill " + std::to_string(i));

    const std::vector<PC> v = drawn<PC>(DbgDraw::batchLine2D);
    ASSERT_EQ(v.size(), 18u);
    expect_pc(v[0], 1, -2, 0, 0xFF000001u, "line from");
    expect_pc(v[1], -3, -4, 0, 0xFF000001u, "line to");
    const f32 outline[8][2] = {{10, -20}, {30, -20}, {30, -20}, {30, -40}, {30, -40}, {10, -40}, {10, -40}, {10, -20}};
    for (u32 r = 0; r < 2; ++r)
        for (u32 i = 0; i < 8; ++i)
            expect_pc(v[2 + 8 * r + i], outline[i][0], outline[i][1], 0, 0xFF000002u,
                      (r ? "int " : "float ") + std::to_string(i));
}

void expect_cell(const PTC* v, f32 left, f32 top, f32 w, f32 h, f32 u, f32 t, const std::string& what) {
    const f32 du = w / 128.0f, dv = h / 128.0f;
    const f32 expected[6][4] = {{left, top - h, u, t + dv},          {left, top, u, t},
                                {left + w, top - h, u + du, t + dv}, {left, top, u, t},
                                {left + w, top, u + du, t},          {left + w, top - h, u + du, t + dv}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << what << " " << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << what << " " << i;
        EXPECT_EQ(v[i].z, 0.0f) << what;
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << what << " " << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << what << " " << i;
        EXPECT_EQ(v[i].colour, 0xFF808080u) << what;
    }
}

TEST_F(DbgDrawTest, TextCellsComeFromTheGlyphGridAndOthersFromTheBlankCell) {
    init();
    // Normal font at (0, 0): "A" is glyph 32 (column 8, row 2), "!" glyph 0, " " and "\n" and 127 and 200 the
    // bottom-right cell; each advances 7 pixels.
    EXPECT_EQ(DbgDraw::text(0, 0, 0xFF808080u, "A! \n%c%c~", 127, 200), 7);
    std::vector<PTC> v = drawn<PTC>(DbgDraw::batchTextNormal);
    ASSERT_EQ(v.size(), 42u);
    struct Cell {
        f32 u, t;
    };
    const f32 bu = 121.0f / 128.0f, bt = 115.0f / 128.0f;
    const Cell normal[7] = {{56.0f / 128, 26.0f / 128},       {0, 0}, {bu, bt}, {bu, bt}, {bu, bt}, {bu, bt},
                            {9 * 7.0f / 128, 7 * 13.0f / 128}}; // "~" is glyph 93: column 9, row 7
    for (u32 i = 0; i < 7; ++i)
        expect_cell(&v[6 * i], 0.5f + 7.0f * f32(i), 0.5f, 7, 13, normal[i].u, normal[i].t,
                    "normal " + std::to_string(i));

    // Small font at (10, 20): cells of 5 x 11 from (10.5, -19.5); "A" at column 8, row 2; the selection stays
    // for the next frame.
    DbgDraw::select_small_font();
    EXPECT_EQ(DbgDraw::text(10, 20, 0xFF808080u, "%s", "A"), 1);
    v = drawn<PTC>(DbgDraw::batchTextSmall);
    ASSERT_EQ(v.size(), 6u);
    expect_cell(v.data(), 10.5f, -19.5f, 5, 11, 40.0f / 128, 22.0f / 128, "small A");
    EXPECT_TRUE(DbgDraw::small_font_selected());
    EXPECT_EQ(DbgDraw::text(0, 0, 0xFF808080u, "B"), 1);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTextSmall).count, 6u);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTextNormal).count, 0u);
    DbgDraw::select_normal_font();
    EXPECT_EQ(DbgDraw::text(0, 0, 0xFF808080u, "B"), 1);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTextNormal).count, 6u);
}

TEST_F(DbgDrawTest, LongTextIsCutTo255AndEmptyTextDrawsNothing) {
    init();
    const std::string long_text(300, 'x');
    EXPECT_EQ(DbgDraw::text(0, 0, 0xFFFFFFFFu, "%s", long_text.c_str()), 256);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTextNormal).count, 255u * 6u);
    EXPECT_EQ(DbgDraw::text(0, 0, 0xFFFFFFFFu, "%s", ""), 0);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTextNormal).count, 255u * 6u);
}

TEST_F(DbgDrawTest, A8192ndLineOverflowsAndTheBatchGrowsTwoRendersLater) {
    init();
    for (int i = 0; i < 8191; ++i)
        DbgDraw::line({f32(i), 0, 0}, {f32(i), 1, 0}, 0xFFFFFFFFu);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).count, 16382u);
    EXPECT_FALSE(DbgDraw::batch_view(DbgDraw::batchLine3D).growth_pending);
    DbgDraw::line({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu); // dropped
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).count, 16382u);
    EXPECT_TRUE(DbgDraw::batch_view(DbgDraw::batchLine3D).growth_pending);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).growth_delay, 2u);

    null->clear_calls();
    frame();
    EXPECT_EQ(draws(), std::vector<std::string>{"DrawPrimitive(2, 0, 8191) = D3D_OK"});
    const std::string grown = "note|DbgDraw|\"line1.3D\" VB grown to 524'288\n";
    for (int blocked = 0; blocked < 2; ++blocked) {
        DbgDraw::line({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu);
        EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).count, 0u) << blocked;
        EXPECT_FALSE(logged(grown)) << blocked;
        null->clear_calls();
        frame();
        EXPECT_TRUE(draws().empty()) << blocked;
    }
    EXPECT_TRUE(logged(grown)) << log.raw_text();
    const DbgDraw::BatchView b = DbgDraw::batch_view(DbgDraw::batchLine3D);
    EXPECT_EQ(b.size, 524288u);
    EXPECT_FALSE(b.growth_pending);
    for (u32 i = 0; i < 2; ++i) {
        ASSERT_NE(b.buffers[i], nullptr);
        EXPECT_STREQ(b.buffers[i]->name().text(), ("line1.3D-vb[" + std::to_string(i) + "]").c_str());
    }
    for (int i = 0; i < 16383; ++i)
        DbgDraw::line({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu);
    EXPECT_FALSE(DbgDraw::batch_view(DbgDraw::batchLine3D).growth_pending);
    null->clear_calls();
    frame();
    EXPECT_EQ(draws(), std::vector<std::string>{"DrawPrimitive(2, 0, 16383) = D3D_OK"});
}

TEST_F(DbgDrawTest, AFailedGrowthKeepsTheOldPair) {
    init();
    const DbgDraw::BatchView before = DbgDraw::batch_view(DbgDraw::batchTri2D);
    for (int i = 0; i < 171; ++i) // 1,024 vertices: 170 rectangles fit, the 171st overflows
        DbgDraw::fill_rect_2d(0, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTri2D).count, 1020u);
    frame();
    frame();
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateVertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY, 1));
    frame();
    EXPECT_TRUE(logged("note|DbgDraw|FAILED to grow \"tri.2D\" VB to 32'768\n")) << log.raw_text();
    const DbgDraw::BatchView after = DbgDraw::batch_view(DbgDraw::batchTri2D);
    EXPECT_EQ(after.size, 16384u);
    EXPECT_FALSE(after.growth_pending);
    EXPECT_EQ(after.buffers[0], before.buffers[0]);
    EXPECT_EQ(after.buffers[1], before.buffers[1]);
    DbgDraw::fill_rect_2d(0, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTri2D).count, 6u);
}

TEST_F(DbgDrawTest, RenderSetsEachBatchUpDrawsItOnceAndRestoresTheStates) {
    init();
    view = Matrix4(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);
    projection = Matrix4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0);
    DbgDraw::line({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu);
    const u32 c0 = DbgDraw::batch_view(DbgDraw::batchLine3D).current;
    const u32 t0 = DbgDraw::batch_view(DbgDraw::batchTextNormal).current;
    VertexBufferDX9* first = DbgDraw::batch_view(DbgDraw::batchLine3D).buffers[c0];
    null->clear_calls();
    frame();
    EXPECT_EQ(draws(), std::vector<std::string>{"DrawPrimitive(2, 0, 1) = D3D_OK"});
    // P V by hand: rows (2, 0, 0, 2), (0, 3, 0, 6), (0, 0, 1, 4), (0, 0, 1, 3); c4 to c7 the identity.
    const f32 pv[16] = {2, 0, 0, 2, 0, 3, 0, 6, 0, 0, 1, 4, 0, 0, 1, 3};
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(null->constants(true, 12 + i / 4)[i % 4], pv[i]) << "c" << 12 + i / 4;
        EXPECT_FLOAT_EQ(null->constants(true, 4 + i / 4)[i % 4], (i % 5 == 0) ? 1.0f : 0.0f) << "c" << 4 + i / 4;
    }
    EXPECT_EQ(null->stream(0).stride, 16u);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).current, 1 - c0);

    // The second frame fills the other buffer; a text batch binds the text set and the screen matrix.
    DbgDraw::line({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu);
    EXPECT_NE(DbgDraw::batch_view(DbgDraw::batchLine3D).buffers[1 - c0]->locked_pointer(), nullptr);
    EXPECT_EQ(first->locked_pointer(), nullptr);
    DbgDraw::text(0, 0, 0xFFFFFFFFu, "ab");
    DbgDraw::fill_rect_2d(0, 0, 1, 1, 0xFFFFFFFFu);
    null->clear_calls();
    frame();
    const std::vector<std::string> expected = {"DrawPrimitive(2, 0, 1) = D3D_OK", "DrawPrimitive(4, 0, 2) = D3D_OK",
                                               "DrawPrimitive(4, 0, 4) = D3D_OK"};
    EXPECT_EQ(draws(), expected);
    // What each draw was sent with: the world batch and "tri.2D" the "DD'pc" set, the text the "DD'ptc" set;
    // the screen batches with depth writes off, depth always passing, no culling and blending on.
    std::vector<std::string> decl_at, shader_at;
    std::map<u32, u32> states;
    std::vector<std::map<u32, u32>> states_at;
    std::string decl, shader;
    for (u32 i = 0; i < null->call_count(); ++i) {
        const std::string call = null->call_text(i);
        unsigned state = 0, value = 0;
        if (call.rfind("SetVertexDeclaration(", 0) == 0)
            decl = call;
        else if (call.rfind("SetPixelShader(", 0) == 0)
            shader = call;
        else if (std::sscanf(call.c_str(), "SetRenderState(%u, %x)", &state, &value) == 2)
            states[state] = value;
        else if (call.rfind("DrawPrimitive(", 0) == 0) {
            decl_at.push_back(decl);
            shader_at.push_back(shader);
            states_at.push_back(states);
        }
    }
    ASSERT_EQ(decl_at.size(), 3u);
    EXPECT_EQ(decl_at[0], decl_at[1]);
    EXPECT_NE(decl_at[1], decl_at[2]);
    EXPECT_EQ(shader_at[0], shader_at[1]);
    EXPECT_NE(shader_at[1], shader_at[2]);
    for (u32 d = 1; d < 3; ++d) {
        EXPECT_EQ(states_at[d][D3DRS_ZWRITEENABLE], 0u) << d;
        EXPECT_EQ(states_at[d][D3DRS_ZFUNC], u32(D3DCMP_ALWAYS)) << d;
        EXPECT_EQ(states_at[d][D3DRS_CULLMODE], u32(D3DCULL_NONE)) << d;
        EXPECT_EQ(states_at[d][D3DRS_ALPHABLENDENABLE], 1u) << d;
    }
    const f32 screen[16] = {2.0f / 320, 0, 0, -1, 0, 2.0f / 200, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(null->constants(true, 12 + i / 4)[i % 4], screen[i]) << "c" << 12 + i / 4;
    EXPECT_EQ(null->stream(0).stride, 24u);
    // Every batch with buffers switches at each render, drawn or not.
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).current, c0);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTextNormal).current, t0);

    // An empty frame draws nothing; whatever was drawn, the states are left the same.
    null->clear_calls();
    frame();
    EXPECT_TRUE(draws().empty());
    for (int pass = 0; pass < 2; ++pass) {
        render->flush_states();
        EXPECT_EQ(null->render_state(D3DRS_ZENABLE), 1u) << pass;
        EXPECT_EQ(null->render_state(D3DRS_ZWRITEENABLE), 1u) << pass;
        EXPECT_EQ(null->render_state(D3DRS_ZFUNC), u32(D3DCMP_LESSEQUAL)) << pass;
        EXPECT_EQ(null->render_state(D3DRS_CULLMODE), u32(D3DCULL_CCW)) << pass;
        EXPECT_EQ(null->render_state(D3DRS_ALPHABLENDENABLE), 0u) << pass;
        EXPECT_EQ(null->render_state(D3DRS_SRCBLEND), u32(D3DBLEND_SRCALPHA)) << pass;
        EXPECT_EQ(null->render_state(D3DRS_DESTBLEND), u32(D3DBLEND_INVSRCALPHA)) << pass;
        DbgDraw::rect_2d(0, 0, 5, 5, 0xFFFFFFFFu);
        frame();
    }
}

TEST_F(DbgDrawTest, AMissingBufferSkipsItsBatchWithoutAdvancing) {
    struct Row {
        u32 after; // the creations that succeed before the failing one (line1.3D's two slots come first)
        u32 missing;
    };
    for (const Row row : {Row{0, 0}, Row{1, 1}}) {
        ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateVertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY, row.after));
        init();
        EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).buffers[row.missing], nullptr);
        EXPECT_NE(DbgDraw::batch_view(DbgDraw::batchLine3D).buffers[1 - row.missing], nullptr);
        EXPECT_NE(DbgDraw::batch_view(DbgDraw::batchTextNormal).buffers[0], nullptr);
        // From the other slot the batch draws one frame and switches; on the empty one it stays, drawing nothing.
        const u32 start = DbgDraw::batch_view(DbgDraw::batchLine3D).current;
        size_t drawn_frames = 0;
        for (int f = 0; f < 3; ++f) {
            DbgDraw::line({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu);
            null->clear_calls();
            frame();
            drawn_frames += draws().size();
            EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).current, row.missing) << f;
        }
        EXPECT_EQ(drawn_frames, start == row.missing ? 0u : 1u) << row.missing;
        DbgDraw::uninitialize();
        d3d9::clear_failures();
    }
}

TEST_F(DbgDrawTest, UninitialisedPrimitivesAssertAndDrawNothingUntilRenderInitialisesAgain) {
    test::AssertRecorder asserts;
    init();
    DbgDraw::uninitialize();
    EXPECT_FALSE(DbgDraw::is_initialized());
    const DbgDraw::BatchView gone = DbgDraw::batch_view(DbgDraw::batchLine3D);
    EXPECT_EQ(gone.buffers[0], nullptr);
    EXPECT_EQ(gone.buffers[1], nullptr);
    EXPECT_EQ(gone.size, 0u);
    DbgDraw::line({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu);
    EXPECT_EQ(DbgDraw::text(0, 0, 0xFFFFFFFFu, "x"), 0);
    EXPECT_TRUE(asserts.fired("dd->_inited"));
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).count, 0u);

    null->clear_calls();
    frame(); // initialises again
    EXPECT_TRUE(draws().empty());
    EXPECT_TRUE(DbgDraw::is_initialized());
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).size, 262144u);
    asserts.clear();
    DbgDraw::line({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFFu);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchLine3D).count, 2u);
}

} // namespace

namespace {

// The two font textures of the package: 128 x 128 texels, white, alpha 0 or 255, glyphs in the first cell and an
// empty bottom-right cell.
TEST_F(DbgDrawTest, ThePackagesFontsAreWhiteTwoLevelGridsWithAnEmptyLastCell) {
    init();
    struct Row {
        const char* name;
        u32 width, height;
    };
    for (const Row row : {Row{"DD'font-normal", 7, 13}, Row{"DD'font-small", 5, 11}}) {
        const Texture_ref ref = video->get_texture(row.name);
        TextureDX9* texture = static_cast<TextureDX9*>(Handle::get(ref.handle));
        ASSERT_NE(texture, nullptr) << row.name;
        EXPECT_EQ(texture->width(), 128u);
        u32 pitch = 0;
        const u8* texels = d3d9::NullBackend::level_bytes(texture->base_texture(), 0, 0, &pitch);
        ASSERT_NE(texels, nullptr) << row.name;
        u32 first_cell = 0, last_cell = 0, odd = 0;
        for (u32 y = 0; y < 128; ++y)
            for (u32 x = 0; x < 128; ++x) {
                const u8* t = texels + y * pitch + x * 4;
                odd += t[0] != 255 || t[1] != 255 || t[2] != 255 || (t[3] != 0 && t[3] != 255);
                first_cell += t[3] && x < row.width && y < row.height;
                last_cell += t[3] && x >= 128 - row.width && y >= 128 - row.height;
            }
        EXPECT_EQ(odd, 0u) << row.name;
        EXPECT_GT(first_cell, 3u) << row.name; // "!"
        EXPECT_EQ(last_cell, 0u) << row.name;
    }
}

TEST(FixedCellBaker, RefusesCellsThatDoNotFitAndFilesItCannotOpen) {
    tp25::GlyphPage page;
    std::string error;
    tp25::FixedCellOptions options;
    options.file = "/usr/share/fonts/X11/misc/7x13.pcf.gz";
    options.cell_width = 11; // 12 x 11 > 128
    EXPECT_FALSE(tp25::bake_fixed_cells(options, page, error));
    EXPECT_EQ(error, "the cells do not fit the texture");
    options.cell_width = 7;
    options.file = "/nonexistent/font.pcf";
    EXPECT_FALSE(tp25::bake_fixed_cells(options, page, error));
    EXPECT_EQ(error, "cannot open the font file \"/nonexistent/font.pcf\"");
    options.file = "/usr/share/fonts/X11/misc/7x13.pcf.gz";
    EXPECT_TRUE(tp25::bake_fixed_cells(options, page, error)) << error;
    EXPECT_EQ(page.bgra.size(), 128u * 128u * 4u);
}

} // namespace
