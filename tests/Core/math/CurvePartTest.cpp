#include "Core/io/io_Stream.h"
#include "Core/math/Curve.h"

#include "CurveTestSupport.h"
#include "TestSupport.h"

#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using test::CurveStreamWriter;
using test::expect_vec_near;

// Loads a part from the payload of the writer's single record (after user value and tag).
template <class P> void load(P& part, const CurveStreamWriter& w) {
    InMemStream s(w.bytes.data() + 8, u32(w.bytes.size() - 8));
    ASSERT_TRUE(part.read(s));
    EXPECT_TRUE(s.eof());
}

void load_linear(Curve::LinearPart& part, const std::vector<Vector3>& points) {
    load(part, CurveStreamWriter().linear(0, {0, 0, 0, 100}, test::linear_knots(points)));
}

// The bytes a part writes.
std::vector<u8> written(const Curve::Part& part) {
    std::vector<u8> out(part.stream_size() + 16);
    OutMemStream s(out.data(), u32(out.size()));
    EXPECT_TRUE(part.write(s));
    EXPECT_EQ(s.position(), part.stream_size());
    out.resize(s.position());
    return out;
}

TEST(CurvePart, TolerantClampPassesValuesWithinOneMillionth) {
    const struct {
        f32 v, expected;
    } cases[] = {
        {-0.5e-6f, -0.5e-6f}, {-2e-6f, 0.0f}, {5.0f, 5.0f}, {10.0000005f, 10.0000005f}, {10.01f, 10.0f}, {11.0f, 10.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Curve::Part::clamp_tolerant(c.v, 0.0f, 10.0f), c.expected) << c.v;
}

TEST(CurvePart, LinearPointAtKnotsAndBetween) {
    Curve::LinearPart part;
    load_linear(part, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {4, 3, 2}});
    EXPECT_FLOAT_EQ(part.length(), 9.0f);
    EXPECT_EQ(part.element_count(), 4u);

    const struct {
        f32 d;
        Vector3 point;
        u32 segment;
        f32 t;
    } cases[] = {
        {0.0f, {0, 0, 0}, 0, 0.0f},       {-0.5e-6f, {0, 0, 0}, 0, 0.0f}, {-3.0f, {0, 0, 0}, 0, 0.0f},
        {2.0f, {2, 0, 0}, 0, 0.5f},       {4.0f, {4, 0, 0}, 0, 1.0f},     {5.5f, {4, 1.5f, 0}, 1, 0.5f},
        {7.0f, {4, 3, 0}, 1, 1.0f},       {8.0f, {4, 3, 1}, 2, 0.5f},     {9.0f, {4, 3, 2}, 3, 1.0f},
        {9.0000005f, {4, 3, 2}, 3, 1.0f}, {20.0f, {4, 3, 2}, 3, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        u32 segment = 99;
        f32 t = -1.0f;
        expect_vec_near(part.point_at(c.d, &segment, &t), c.point, 1e-6f);
        EXPECT_EQ(segment, c.segment);
        EXPECT_FLOAT_EQ(t, c.t);
    }
    expect_vec_near(part.point_at_segment(1, 0.5f), {4, 1.5f, 0}, 1e-6f);
    expect_vec_near(part.point_at_segment(3, 0.5f), {4, 3, 1}, 1e-6f); // the last knot names the last segment
}

TEST(CurvePart, LinearTangentCurvatureAndInvalidSegment) {
    test::LogSession log;
    Curve::LinearPart part;
    load_linear(part, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}});
    u32 segment = 99;
    expect_vec_near(part.tangent_at(1.0f, &segment), {1, 0, 0}, 1e-6f);
    EXPECT_EQ(segment, 0u);
    expect_vec_near(part.tangent_at(7.0f, &segment), {0, 1, 0}, 1e-6f);
    EXPECT_EQ(segment, 1u); // the end of the part steps back to the last segment
    EXPECT_EQ(part.curvature_at(7.0f, &segment), Vector3());
    EXPECT_EQ(segment, 2u);

    expect_vec_near(part.point_at_segment(7, 2.0f), {4, 3, 0}, 1e-6f);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning|Curve::LinearPart|requested invalid segment\n"});
}

TEST(CurvePart, KnotPartsWithoutKnotsReadNothing) {
    test::LogSession log;
    test::AssertRecorder asserts;
    Curve::LinearPart linear;
    Curve::PolylinePart poly;
    EXPECT_EQ(linear.length(), 0.0f);
    EXPECT_EQ(linear.point_at(1.0f, nullptr, nullptr), Vector3());
    EXPECT_EQ(linear.tangent_at(1.0f, nullptr), Vector3());
    EXPECT_EQ(poly.point_at_segment(0, 0.5f), Vector3());
    f32 dist_sq = 0.0f;
    EXPECT_EQ(poly.closest_point({1, 2, 3}, 1.0f, &dist_sq, nullptr, nullptr), 0.0f);
    EXPECT_GT(dist_sq, 1e30f);
    EXPECT_TRUE(asserts.fired("_knot.count()"));
    std::vector<std::string> messages;
    for (const std::string& line : log.lines())
        if (line.rfind("raw|", 0) != 0) // the assertion's own report
            messages.push_back(line);
    EXPECT_EQ(messages, (std::vector<std::string>{"warning|Curve|There are no points in this part\n",
                                                  "warning|Curve::PolylinePart|there are no segments in this part\n"}));
}

TEST(CurvePart, LinearClosestPointProjectsAndKeepsEarlierSegmentOnTies) {
    Curve::LinearPart part;
    load_linear(part, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    const struct {
        Vector3 p;
        f32 result, dist_sq;
        u32 segment;
        f32 t;
    } cases[] = {
        {{1, 1, 0}, 1.0f, 1.0f, 0, 0.5f}, // equally near both segments: the earlier
        {{0.5f, -2, 0}, 0.5f, 4.0f, 0, 0.25f}, {{3, 1.5f, 0}, 3.5f, 1.0f, 1, 0.75f},
        {{-1, 0, 0}, 0.0f, 1.0f, 0, 0.0f}, // before the start: the first knot
        {{2, 5, 0}, 4.0f, 9.0f, 1, 1.0f},  // beyond the end: the last knot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        f32 dist_sq = -1.0f, t = -1.0f;
        u32 segment = 99;
        EXPECT_FLOAT_EQ(part.closest_point(c.p, 1.0f, &dist_sq, &segment, &t), c.result);
        EXPECT_FLOAT_EQ(dist_sq, c.dist_sq);
        EXPECT_EQ(segment, c.segment);
        EXPECT_FLOAT_EQ(t, c.t);
    }

    Curve::LinearPart single;
    load_linear(single, {{1, 1, 1}});
    f32 dist_sq = -1.0f, t = -1.0f;
    u32 segment = 99;
    EXPECT_EQ(single.closest_point({1, 1, 3}, 1.0f, &dist_sq, &segment, &t), 0.0f);
    EXPECT_FLOAT_EQ(dist_sq, 4.0f);
    EXPECT_EQ(segment, 0u);
    EXPECT_EQ(t, 0.0f);
}

TEST(CurvePart, ZeroDistanceStepAssertsAndIsSkipped) {
    test::AssertRecorder asserts;
    Curve::LinearPart part;
    load(part, CurveStreamWriter().linear(0, {0, 0, 0, 10}, {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{2, 0, 0}, 1}}));
    f32 dist_sq = -1.0f;
    u32 segment = 99;
    EXPECT_FLOAT_EQ(part.closest_point({1.5f, 1, 0}, 1.0f, &dist_sq, &segment, nullptr), 0.5f);
    EXPECT_EQ(segment, 1u);
    EXPECT_FLOAT_EQ(dist_sq, 1.0f);
    EXPECT_TRUE(asserts.fired("Mathf::abs( f ) > 0.0f"));
}

Curve::PolylineKnot pknot(const Vector3& p, const Vector3& tangent, const Vector3& curvature, f32 d) {
    return {p, curvature, tangent, d};
}

TEST(CurvePart, PolylineInterpolatesTangentsAndCurvatureSpherically) {
    Curve::PolylinePart part;
    load(part, CurveStreamWriter().polyline(
                   0, {0, 0, 0, 10},
                   {pknot({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0), pknot({2, 0, 0}, {0, 1, 0}, {0, 4, 0}, 2),
                    pknot({4, 0, 0}, {0, 3, 0}, {0, 0, 0}, 4), pknot({6, 0, 0}, {0, 3, 0}, {0, 0, 0}, 6)}));
    // Results built on a fast reciprocal square root are compared with a tolerance.
    constexpr f32 Tol = 1e-4f;
    u32 segment = 99;
    const f32 h = std::sqrt(0.5f);
    expect_vec_near(part.tangent_at(1.0f, &segment), {h, h, 0}, Tol);
    EXPECT_EQ(segment, 0u);
    expect_vec_near(part.tangent_at(0.5f, nullptr), {std::cos(0.3926991f), std::sin(0.3926991f), 0}, Tol);
    expect_vec_near(part.tangent_at(5.0f, nullptr), {0, 1, 0}, Tol); // normalised
    // Weights apply to the stored vectors: sin(pi/4) of (2, 0, 0) and of (0, 4, 0).
    expect_vec_near(part.curvature_at(1.0f, &segment), {2 * h, 4 * h, 0}, Tol);
    // At a knot its own vectors; equal tangents stay; zero curvatures stay zero.
    expect_vec_near(part.tangent_at(0.0f, nullptr), {1, 0, 0}, 0.0f);
    expect_vec_near(part.tangent_at(3.0f, nullptr), {0, 1, 0}, Tol);
    expect_vec_near(part.curvature_at(5.0f, &segment), {0, 0, 0}, 0.0f);
    EXPECT_EQ(segment, 2u);
    expect_vec_near(part.curvature_at(6.0f, &segment), {0, 0, 0}, 0.0f);
    EXPECT_EQ(segment, 3u);
    expect_vec_near(part.point_at(3.0f, nullptr, nullptr), {3, 0, 0}, 1e-6f);
}

TEST(CurvePart, ReadWithCountZeroKeepsKnotsAndSizesMatchWrite) {
    Curve::PolylinePart part;
    const auto w = CurveStreamWriter().polyline(
        0, {1, 2, 3, 4}, {pknot({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0), pknot({1, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1)});
    load(part, w);
    EXPECT_EQ(written(part), std::vector<u8>(w.bytes.begin() + 4, w.bytes.end())); // tag and payload
    EXPECT_EQ(part.stream_size(), 24u + 2 * 40u);

    load(part, CurveStreamWriter().polyline(0, {5, 6, 7, 8}, {}));
    EXPECT_EQ(part.element_count(), 2u);
    EXPECT_EQ(part.bounds().center, Vector3(5, 6, 7));
    EXPECT_EQ(part.bounds().radius_sq, 64.0f);
}

TEST(CurvePart, ReadRefusesCountsBeyondTheBytesLeft) {
    test::LogSession log;
    struct Case {
        const char* name;
        std::vector<u8> payload;
    };
    auto payload = [](u32 count, u32 extra_bytes) {
        auto w = CurveStreamWriter().record(0, "LINR", {0, 0, 0, 1}, count);
        w.bytes.resize(w.bytes.size() + extra_bytes);
        return std::vector<u8>(w.bytes.begin() + 8, w.bytes.end());
    };
    const Case cases[] = {
        {"one knot short", payload(3, 47)},
        {"count near the owned-bit", payload(0x08000001u, 64)},
        {"huge count", payload(0xFFFFFFFFu, 64)},
        {"sphere cut off", std::vector<u8>(12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Curve::LinearPart part;
        InMemStream s(c.payload.data(), u32(c.payload.size()));
        EXPECT_FALSE(part.read(s));
        EXPECT_EQ(part.element_count(), 0u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("error|Curve::LinearPart|truncated part", 0), 0u) << log.lines()[0];
    }
}

TEST(CurvePart, LinearDumpPrintsKnotsLengthAndBounds) {
    test::LogSession log;
    Curve::LinearPart part;
    load(part, CurveStreamWriter().linear(0, {1, 2, 3, 4.5f}, test::linear_knots({{0, 0, 0}, {3, 4, 0}})));
    part.dump("edge");
    EXPECT_EQ(log.raw_text(), "\tedge\n\tlinear part{\n"
                              "\t\t{ 0.0000 0.0000 0.0000 }\n"
                              "\t\t{ 3.0000 4.0000 0.0000 }\n"
                              "\t\tlength = 5.000\n"
                              "\t\tBounding Sphere center: { 1.0000 2.0000 3.0000 }\n"
                              "\t\tBounding Sphere radius: 4.500\n"
                              "\t}\n");
}

// --- Bézier ---

void make_bezier(Curve::BezierPart& part, const std::vector<Vector3>& points) {
    EXPECT_TRUE(part.set_points(points.data(), u32(points.size())));
}

// The speed of a cubic at u from its control points (Bernstein form), in double precision.
f64 bernstein_speed(const Vector3* p, f64 u) {
    const f64 w[3] = {3 * (1 - u) * (1 - u), 6 * (1 - u) * u, 3 * u * u};
    f64 d[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        d[0] += w[i] * (f64(p[i + 1].x) - p[i].x);
        d[1] += w[i] * (f64(p[i + 1].y) - p[i].y);
        d[2] += w[i] * (f64(p[i + 1].z) - p[i].z);
    }
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Arc length of a cubic from its control points by adaptive integration.
f64 reference_length(const Vector3* p) {
    gsl_integration_workspace* ws = gsl_integration_workspace_alloc(200);
    gsl_function f;
    f.function = [](f64 u, void* data) { return bernstein_speed(static_cast<const Vector3*>(data), u); };
    f.params = const_cast<Vector3*>(p);
    f64 result = 0, error = 0;
    EXPECT_EQ(gsl_integration_qags(&f, 0, 1, 0, 1e-10, 200, ws, &result, &error), 0);
    gsl_integration_workspace_free(ws);
    return result;
}

TEST(BezierPart, StraightLineHasItsLengthDirectionAndNoCurvature) {
    Curve::BezierPart part;
    make_bezier(part, {{0, 0, 0}, {1, 2, 2}, {2, 4, 4}, {3, 6, 6}});
    ASSERT_EQ(part.element_count(), 1u);
    EXPECT_NEAR(part.length(), 9.0f, 1e-5f);
    u32 segment = 99;
    expect_vec_near(part.tangent_at(4.0f, &segment), {1.0f / 3, 2.0f / 3, 2.0f / 3}, 1e-6f);
    EXPECT_EQ(segment, 0u);
    EXPECT_EQ(part.curvature_at(4.0f, nullptr), Vector3());
    expect_vec_near(part.point_at(4.5f, nullptr, nullptr), {1.5f, 3, 3}, 1e-5f);
}

TEST(BezierPart, ArcLengthsAgreeWithNumericalIntegration) {
    const f32 k = 0.5522847f;
    // Three quadrature points are close on gentle bends and a little off on a strong S.
    const struct {
        const char* name;
        std::vector<Vector3> points;
        f64 rel_tol;
    } shapes[] = {
        {"quarter circle", {{5, 0, 0}, {5, 5 * k, 0}, {5 * k, 5, 0}, {0, 5, 0}}, 2e-4},
        {"strong S", {{0, 0, 0}, {2, 3, 0}, {4, -3, 0}, {6, 0, 0}}, 2e-2},
        {"spatial", {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}}, 1e-3},
        {"arch", {{-2, 1, 0}, {0, 4, 1}, {3, 4, -1}, {5, 0, 0}}, 1e-3},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Curve::BezierPart part;
        make_bezier(part, shape.points);
        const f64 ref = reference_length(shape.points.data());
        EXPECT_NEAR(part.length(), ref, shape.rel_tol * ref);
        EXPECT_EQ(Curve::BezierPart::segment_length(part.segments()[0]), part.length());
    }

    // Random shapes of modest bend, chained into one part: the end distances add up.
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> jitter(-0.6f, 0.6f);
    std::vector<Vector3> chain = {{0, 0, 0}};
    for (int i = 1; i <= 12; ++i)
        chain.push_back(Vector3(f32(i), jitter(rng), jitter(rng)));
    Curve::BezierPart part;
    make_bezier(part, chain);
    ASSERT_EQ(part.element_count(), 4u);
    f64 total = 0;
    for (u32 j = 0; j < 4; ++j) {
        total += reference_length(&chain[3 * j]);
        EXPECT_NEAR(part.segments()[j].end_distance, total, 2e-3 * total) << j;
    }
}

TEST(BezierPart, QuarterCircleCurvaturePointsToTheCentre) {
    const f32 r = 5.0f, k = 0.5522847f;
    Curve::BezierPart part;
    make_bezier(part, {{r, 0, 0}, {r, r * k, 0}, {r * k, r, 0}, {0, r, 0}});
    const f32 mid = part.length() / 2;
    const Vector3 p = part.point_at(mid, nullptr, nullptr);
    const Vector3 c = part.curvature_at(mid, nullptr);
    EXPECT_NEAR(c.length(), r, 0.02f * r);
    expect_vec_near(c.normalized(), (-p).normalized(), 1e-3f);
    expect_vec_near(part.tangent_at(mid, nullptr), Vector3(-1, 1, 0).normalized(), 1e-4f);
}

TEST(BezierPart, BoundariesBelongToTheEarlierSegment) {
    Curve::BezierPart part;
    make_bezier(part, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, -1, 0}, {5, -1, 0}, {6, 0, 0}});
    ASSERT_EQ(part.element_count(), 2u);
    const f32 boundary = part.segments()[0].end_distance;
    u32 segment = 99;
    f32 u = -1;
    expect_vec_near(part.point_at(boundary, &segment, &u), {3, 0, 0}, 1e-5f);
    EXPECT_EQ(segment, 0u);
    EXPECT_EQ(u, 1.0f);
    expect_vec_near(part.point_at(part.length(), &segment, &u), {6, 0, 0}, 1e-5f);
    EXPECT_EQ(segment, 1u);
    EXPECT_EQ(u, 1.0f);
    part.point_at(boundary + 0.5f * (part.length() - boundary), &segment, &u);
    EXPECT_EQ(segment, 1u);
    EXPECT_NEAR(u, 0.5f, 1e-5f);
}

TEST(BezierPart, ClosestPointMatchesDenseSampling) {
    Curve::BezierPart part;
    make_bezier(part, {{0, 0, 0}, {2, 4, 0}, {5, 4, 1}, {7, 0, 0}, {9, -4, -1}, {12, -2, 0}, {13, 0, 0}});
    std::mt19937 rng(3);
    std::uniform_real_distribution<f32> x(-2.0f, 15.0f), yz(-6.0f, 6.0f);
    for (int n = 0; n < 200; ++n) {
        const Vector3 p(x(rng), yz(rng), yz(rng) * 0.3f);
        f32 best = 1e30f;
        for (int i = 0; i <= 20000; ++i)
            best = std::min(best, (p - part.point_at(part.length() * f32(i) / 20000, nullptr, nullptr)).length_sq());
        f32 dist_sq = -1;
        u32 segment = 99;
        f32 u = -1;
        const f32 d = part.closest_point(p, 2.0f, &dist_sq, &segment, &u);
        const f32 found = (p - part.point_at(d, nullptr, nullptr)).length();
        EXPECT_NEAR(found * found, dist_sq, 1e-3f * (1 + dist_sq));
        // The refinement steps 0.01 in u: the answer lies within a fraction of a step of the best.
        EXPECT_LE(found, std::sqrt(best) + 0.02f) << p.x << " " << p.y << " " << p.z;
        // The refinement's clamp lets it reach up to 0.001 outside the segment.
        EXPECT_GT(u, -0.001f);
        EXPECT_LT(u, 1.001f);
    }
}

TEST(BezierPart, FewCoarseSamplesLeaveTheRefinementNearTheStart) {
    Curve::BezierPart part;
    make_bezier(part, {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {9, 0, 0}});
    f32 u = -1, dist_sq = -1;
    u32 segment = 99;
    // subd_rate 0.05 on a length of 9 gives 0 samples past u = 0: the refinement reaches u < 0.1 only.
    const f32 d = part.closest_point({8, 1, 0}, 0.05f, &dist_sq, &segment, &u);
    EXPECT_GT(u, 0.08f);
    EXPECT_LT(u, 0.1f);
    EXPECT_NEAR(d, 9.0f * u, 1e-5f);
    // Before the start: u stays 0.
    part.closest_point({-3, 0, 0}, 1.0f, &dist_sq, &segment, &u);
    EXPECT_EQ(u, 0.0f);
    EXPECT_FLOAT_EQ(dist_sq, 9.0f);
}

TEST(BezierPart, SetPointsCountsAndEmptyPart) {
    test::LogSession log;
    test::AssertRecorder asserts;
    Curve::BezierPart empty;
    EXPECT_EQ(empty.length(), 0.0f);
    EXPECT_EQ(empty.point_at(1.0f, nullptr, nullptr), Vector3());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(empty.set_points(nullptr, 0));
    EXPECT_EQ(asserts.count(), 0u);

    const Vector3 pts[5] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {9, 9, 9}};
    Curve::BezierPart part;
    EXPECT_TRUE(part.set_points(pts, 5));
    EXPECT_TRUE(asserts.fired("point_count % 3 == 1"));
    EXPECT_EQ(part.element_count(), 1u);
    EXPECT_NEAR(part.length(), 3.0f, 1e-5f);
    EXPECT_NEAR(part.bounds().radius, 1.5f, 1e-6f); // the sphere around the four points used

    asserts.clear();
    EXPECT_FALSE(part.set_points(nullptr, 4));
    EXPECT_TRUE(asserts.fired("point"));
}

TEST(BezierPart, ReadRefusesEndDistancesThatAreNotFiniteOrGoDown) {
    test::LogSession log;
    const Curve::BezierSegment straight = {{0, 0, 0}, {3, 0, 0}, {0, 0, 0}, {0, 0, 0}, 3.0f};
    auto segments = [&](std::vector<f32> ends) {
        std::vector<Curve::BezierSegment> out;
        for (f32 end : ends) {
            out.push_back(straight);
            out.back().end_distance = end;
        }
        return out;
    };
    const f32 inf = std::numeric_limits<f32>::infinity();
    const struct {
        const char* name;
        std::vector<f32> ends;
    } cases[] = {
        {"a damaged file: far out, then back to 0", {2.7e23f, 0.0f}},
        {"going down by a little", {3.0f, 6.0f, 5.9f}},
        {"below the start", {-1.0f}},
        {"not a number", {3.0f, std::numeric_limits<f32>::quiet_NaN()}},
        {"infinite", {inf}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const CurveStreamWriter w = CurveStreamWriter().header(1).bezier(0, {0, 0, 0, 10}, segments(c.ends));
        Curve::BezierPart part;
        InMemStream s(w.bytes.data() + 16, u32(w.bytes.size() - 16));
        EXPECT_FALSE(part.read(s));
        EXPECT_EQ(part.element_count(), 0u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("error|Curve::BezierPart|damaged curve: segment ", 0), 0u) << log.lines()[0];

        Curve curve;
        InMemStream whole(w.bytes.data(), u32(w.bytes.size()));
        EXPECT_FALSE(curve.read(&whole));
        EXPECT_EQ(curve.part_count(), 0u);
    }
    // Equal end distances (a segment of length 0) are a curve, not a damage.
    const CurveStreamWriter w = CurveStreamWriter().header(1).bezier(0, {0, 0, 0, 10}, segments({0.0f, 3.0f, 3.0f}));
    Curve::BezierPart part;
    InMemStream s(w.bytes.data() + 16, u32(w.bytes.size() - 16));
    EXPECT_TRUE(part.read(s));
    EXPECT_EQ(part.element_count(), 3u);
}

TEST(BezierPart, StreamRoundTripAndDump) {
    test::LogSession log;
    Curve::BezierPart part;
    make_bezier(part, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    const std::vector<u8> bytes = written(part);
    EXPECT_EQ(bytes.size(), 24u + 52u);
    Curve::BezierPart copy;
    InMemStream s(bytes.data() + 4, u32(bytes.size() - 4));
    ASSERT_TRUE(copy.read(s));
    EXPECT_EQ(written(copy), bytes);

    copy.dump("fly");
    EXPECT_EQ(
        log.raw_text().rfind("\tfly\n\tbezier part{\n\t\t{ 0.0000 0.0000 0.0000 }\n\t\t{ 0.0000 3.0000 0.0000 }\n", 0),
        0u);
    EXPECT_NE(log.raw_text().find("\t\tBounding Sphere radius: 0.707\n\t}\n"), std::string::npos);
}

// --- bounding sphere ---

TEST(BoundingSphere, WorkedExampleAndDegenerateInputs) {
    const Vector3 pts[3] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 4}};
    const BoundingSphere s = BoundingSphere::from_points(pts, 3);
    expect_vec_near(s.center, {4.4522f, 0, 0.4383f}, 1e-4f);
    EXPECT_NEAR(s.radius, 5.7016f, 1e-4f);
    EXPECT_FLOAT_EQ(s.radius_sq, s.radius * s.radius);

    const Vector3 one(3, -2, 7);
    const BoundingSphere single = BoundingSphere::from_points(&one, 1);
    EXPECT_EQ(single.center, one);
    EXPECT_EQ(single.radius, 0.0f);

    for (const BoundingSphere& none : {BoundingSphere::from_points(nullptr, 3), BoundingSphere::from_points(pts, 0)}) {
        EXPECT_EQ(none.center, Vector3());
        EXPECT_EQ(none.radius, 0.0f);
        EXPECT_EQ(none.radius_sq, 0.0f);
    }
}

TEST(BoundingSphere, ContainsEveryPoint) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<f32> coord(-50.0f, 50.0f);
    for (int round = 0; round < 50; ++round) {
        std::vector<Vector3> pts(1 + round * 3);
        for (Vector3& p : pts)
            p = Vector3(coord(rng), coord(rng) * 0.5f, coord(rng) * 0.2f);
        const BoundingSphere s = BoundingSphere::from_points(pts.data(), u32(pts.size()));
        for (const Vector3& p : pts)
            EXPECT_LE((p - s.center).length(), s.radius * (1 + 1e-5f) + 1e-5f);
    }
}

} // namespace
