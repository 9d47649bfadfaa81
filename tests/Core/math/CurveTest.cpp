#include "Core/io/io_Stream.h"
#include "Core/math/Curve.h"

#include "CurveTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <thread>

namespace {

using test::CurveStreamWriter;
using test::expect_vec_near;
using test::linear_knots;

bool read(Curve& curve, const CurveStreamWriter& w, u32* consumed = nullptr) {
    InMemStream s(w.bytes.data(), u32(w.bytes.size()));
    const bool ok = curve.read(&s);
    if (consumed)
        *consumed = s.position();
    return ok;
}

// Two linear parts along x: 0..4 and 4..10.
CurveStreamWriter two_lines() {
    return CurveStreamWriter()
        .header(2)
        .linear(11, {2, 0, 0, 2}, linear_knots({{0, 0, 0}, {4, 0, 0}}))
        .linear(22, {7, 0, 0, 3}, linear_knots({{4, 0, 0}, {7, 0, 0}, {10, 0, 0}}));
}

Curve::BezierSegment segment_of(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, f32 end) {
    return {p0, (p1 - p0) * 3, (p0 - p1 * 2 + p2) * 3, (p1 - p2) * 3 - p0 + p3, end};
}

TEST(Curve, StreamFromAnIndependentWriterReadsBackToTheSameCurve) {
    const auto lin = linear_knots({{0, 0, 0}, {3, 4, 0}, {3, 4, 2}});
    const std::vector<Curve::PolylineKnot> poly = {{{3, 4, 2}, {0, 0, 0}, {1, 0, 0}, 0},
                                                   {{5, 4, 2}, {0, 1, 0}, {1, 1, 0}, 2}};
    const std::vector<Curve::BezierSegment> bez = {segment_of({5, 4, 2}, {6, 4, 2}, {7, 5, 2}, {7, 6, 2}, 2.5f),
                                                   segment_of({7, 6, 2}, {7, 7, 2}, {6, 8, 2}, {5, 8, 2}, 5.0f)};
    CurveStreamWriter w;
    w.header(3)
        .linear(7, {1.5f, 2, 1, 3.5f}, lin)
        .polyline(0xDEADBEEF, {4, 4, 2, 1}, poly)
        .bezier(3, {6, 6, 2, 2.5f}, bez);
    const size_t curve_bytes = w.bytes.size();
    w.u32le(0x12345678); // what follows the curve in an enclosing stream

    Curve curve;
    u32 consumed = 0;
    ASSERT_TRUE(read(curve, w, &consumed));
    EXPECT_EQ(consumed, curve_bytes);
    ASSERT_EQ(curve.part_count(), 3u);
    EXPECT_TRUE(curve.closed());

    const struct {
        u32 tag, user_value, first_index;
        f32 start;
    } expected[] = {
        {Curve::tagLinear, 7, 0, 0.0f}, {Curve::tagPolyline, 0xDEADBEEF, 3, 7.0f}, {Curve::tagBezier, 3, 5, 9.0f}};
    for (u32 i = 0; i < 3; ++i) {
        const Curve::PartEntry& e = curve.entry(i);
        EXPECT_EQ(e.tag, expected[i].tag);
        EXPECT_EQ(e.user_value, expected[i].user_value);
        EXPECT_EQ(e.first_index, expected[i].first_index);
        EXPECT_FLOAT_EQ(e.start, expected[i].start);
    }
    EXPECT_FLOAT_EQ(curve.length(), 14.0f);

    const auto& knots = static_cast<const Curve::LinearPart*>(curve.entry(0).part)->knots();
    ASSERT_EQ(knots.count(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(knots[i].position, lin[i].position);
        EXPECT_EQ(knots[i].distance, lin[i].distance);
    }
    EXPECT_EQ(curve.entry(1).part->bounds().center, Vector3(4, 4, 2));
    EXPECT_EQ(curve.entry(2).part->bounds().radius_sq, 6.25f);

    // Every part writes back the exact bytes of its record after the user value.
    size_t at = 8;
    for (u32 i = 0; i < 3; ++i) {
        const Curve::Part& part = *curve.entry(i).part;
        std::vector<u8> out(part.stream_size());
        OutMemStream s(out.data(), u32(out.size()));
        EXPECT_TRUE(part.write(s));
        at += 4;
        EXPECT_EQ(out, std::vector<u8>(w.bytes.begin() + at, w.bytes.begin() + at + out.size())) << i;
        at += out.size();
    }
    EXPECT_EQ(at, curve_bytes);

    // Queries go to the part that holds the distance.
    int part = -1;
    u32 segment = 99;
    f32 t = -1;
    expect_vec_near(curve.point_at(8.0f, 0, &part, &segment, &t), {4, 4, 2}, 1e-6f);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(segment, 0u);
    EXPECT_FLOAT_EQ(t, 0.5f);
    expect_vec_near(curve.point_at(14.0f, 0, &part, &segment, &t), {5, 8, 2}, 1e-5f);
    EXPECT_EQ(part, 2);
    EXPECT_EQ(segment, 1u);
    expect_vec_near(curve.tangent_at(2.5f, 0, &part, &segment), {0.6f, 0.8f, 0}, 1e-6f);
    EXPECT_EQ(part, 0);
}

TEST(Curve, ReadFailuresLeaveTheCurveEmpty) {
    test::LogSession log;
    struct Case {
        const char* name;
        CurveStreamWriter stream;
        std::vector<std::string> log_starts; // "op|channel|" prefixes of what is logged
    };
    auto truncated = [](CurveStreamWriter w, size_t cut) {
        w.bytes.resize(w.bytes.size() - cut);
        return w;
    };
    CurveStreamWriter unknown =
        CurveStreamWriter().header(3).linear(1, {0, 0, 0, 1}, linear_knots({{0, 0, 0}, {1, 0, 0}}));
    unknown.u32le(2).text4("QUAD");
    unknown.linear(3, {0, 0, 0, 1}, linear_knots({{0, 0, 0}, {1, 0, 0}}));
    const Case cases[] = {
        {"wrong signature", CurveStreamWriter().text4("CRV2").u32le(0), {}},
        {"unknown tag", unknown, {"warning|Curve|unknown part type, ignoring...\n"}},
        {"part count beyond the bytes",
         CurveStreamWriter().header(1000000).linear(0, {0, 0, 0, 1}, {}),
         {"error|Curve|"}},
        {"knot count beyond the bytes", truncated(two_lines(), 4), {"error|Curve::LinearPart|truncated part"}},
        {"no part count", CurveStreamWriter().text4("CRV1"), {"error|Curve|"}},
        {"record header cut",
         CurveStreamWriter().header(2).linear(0, {0, 0, 0, 1}, linear_knots({{0, 0, 0}, {1, 0, 0}})).u32le(9),
         {"error|Curve|truncated stream at part 1 of 2\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curve curve;
        ASSERT_TRUE(read(curve, two_lines()));
        curve.set_closed(false);
        log.clear();
        EXPECT_FALSE(read(curve, c.stream));
        EXPECT_EQ(curve.part_count(), 0u);
        EXPECT_EQ(curve.length(), 0.0f);
        EXPECT_TRUE(curve.closed());
        ASSERT_EQ(log.lines().size(), c.log_starts.size());
        for (size_t i = 0; i < c.log_starts.size(); ++i)
            EXPECT_EQ(log.lines()[i].rfind(c.log_starts[i], 0), 0u) << log.lines()[i];
    }

    test::AssertRecorder asserts;
    Curve curve;
    ASSERT_TRUE(read(curve, two_lines()));
    EXPECT_FALSE(curve.read(nullptr));
    EXPECT_TRUE(asserts.fired("stream"));
    EXPECT_EQ(curve.part_count(), 0u);
}

TEST(Curve, EmptyStreamsAndEmptyParts) {
    Curve curve;
    EXPECT_TRUE(read(curve, CurveStreamWriter().header(0)));
    EXPECT_EQ(curve.part_count(), 0u);
    EXPECT_TRUE(read(curve, CurveStreamWriter().header(1).bezier(5, {0, 0, 0, 0}, {})));
    ASSERT_EQ(curve.part_count(), 1u);
    EXPECT_EQ(curve.entry(0).part->element_count(), 0u);
    EXPECT_EQ(curve.length(), 0.0f);
}

TEST(Curve, ClosedCurvesWrapAndOpenCurvesClamp) {
    Curve curve;
    ASSERT_TRUE(read(curve, two_lines()));
    ASSERT_FLOAT_EQ(curve.length(), 10.0f);
    const struct {
        bool closed;
        f32 pos;
        f32 x;
        int part;
    } cases[] = {
        {true, 12.5f, 2.5f, 0},  {true, -2.5f, 7.5f, 1},         {true, 10.0f, 10.0f, 1}, {true, 4.0f, 4.0f, 0},
        {true, 25.0f, 5.0f, 1},  {true, -20.0f, 0.0f, 0},        {true, 1e9f, 0.0f, 0},   {false, 12.5f, 10.0f, 1},
        {false, -2.5f, 0.0f, 0}, {false, 10.0000005f, 10.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.closed << " " << c.pos);
        curve.set_closed(c.closed);
        int part = -2;
        const Vector3 p = curve.point_at(c.pos, 0, &part, nullptr, nullptr);
        EXPECT_NEAR(p.x, c.x, 1e-5f);
        EXPECT_EQ(part, c.part);
    }

    // The wrapped distance is handed back; within 1e-6 of the end it stays.
    Curve unit;
    ASSERT_TRUE(
        read(unit, CurveStreamWriter().header(1).linear(0, {0, 0, 0, 1}, linear_knots({{0, 0, 0}, {1, 0, 0}}))));
    f32 pos = 1.0000005f;
    EXPECT_EQ(unit.find_part(&pos, 0), 0);
    EXPECT_EQ(pos, 1.0000005f);
    expect_vec_near(unit.point_at(1.0000005f, 0, nullptr, nullptr, nullptr), {1, 0, 0}, 0.0f);
    pos = 3.25f;
    unit.find_part(&pos, 0);
    EXPECT_FLOAT_EQ(pos, 0.25f);
}

TEST(Curve, FindPartBoundariesAndStartParts) {
    test::LogSession log;
    Curve curve;
    ASSERT_TRUE(read(curve, two_lines()));
    f32 pos = 4.0f;
    EXPECT_EQ(curve.find_part(&pos, 0), 0); // the end of part 0 is not the start of part 1
    pos = 2.0f;
    EXPECT_EQ(curve.find_part(&pos, 1), 0); // before start_part: the search restarts at 0
    pos = 6.0f;
    EXPECT_EQ(curve.find_part(&pos, 1), 1);
    EXPECT_TRUE(log.lines().empty());

    pos = 6.0f;
    EXPECT_EQ(curve.find_part(&pos, 2), -1);
    int part = 5;
    EXPECT_EQ(curve.point_at(6.0f, 2, &part, nullptr, nullptr), Vector3());
    EXPECT_EQ(part, -1);
    EXPECT_EQ(curve.tangent_at(6.0f, 7, &part, nullptr), Vector3());
    EXPECT_EQ(part, -1);
    int segment = 5;
    EXPECT_FLOAT_EQ(curve.closest_point({6, 1, 0}, 5.0f, 1.0f, 9, &part, &segment, nullptr), 6.0f);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(segment, 0);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"warning|Curve|Trying to start search from part that dont exist\n",
                                        "warning|Curve|Trying to start search from part that dont exist\n",
                                        "warning|Curve|Trying to start search from part that dont exist\n",
                                        "warning|Curve|trying to start search from part that doesn't exist\n"}));

    log.clear();
    Curve empty;
    pos = 3.0f;
    EXPECT_EQ(empty.find_part(&pos, 0), -1);
    EXPECT_EQ(pos, 3.0f);
    f32 t = 0;
    EXPECT_EQ(empty.closest_point({0, 0, 0}, 1.0f, 1.0f, 0, &part, &segment, &t), 0.0f);
    EXPECT_EQ(part, -1);
    EXPECT_EQ(t, -1.0f);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning|Curve|There are no parts in curve\n",
                                                     "warning|Curve|there are no parts in curve\n"}));
}

TEST(Curve, ClosestPointOutsideTheReach) {
    Curve curve;
    ASSERT_TRUE(read(curve, two_lines()));
    int part = 5, segment = 5;
    f32 t = 5;
    // Farther than max_distance from every sphere: nothing asked.
    EXPECT_EQ(curve.closest_point({5, 50, 0}, 1.0f, 1.0f, 0, &part, &segment, &t), 0.0f);
    EXPECT_EQ(part, -1);
    EXPECT_EQ(segment, -1);
    EXPECT_EQ(t, -1.0f);
    // A sphere reaches the point but the nearest point is farther than max_distance.
    EXPECT_FLOAT_EQ(curve.closest_point({6, 4, 0}, 2.0f, 1.0f, 0, &part, &segment, &t), 6.0f);
    EXPECT_EQ(part, -1);
    EXPECT_EQ(segment, -1);
    EXPECT_EQ(t, -1.0f);
}

TEST(Curve, ClosestPointAgreesWithBruteForceSampling) {
    // A closed loop of a linear, a polyline and a Bézier part: the first candidate and its two
    // neighbours are all three parts.
    CurveStreamWriter w;
    const std::vector<Curve::PolylineKnot> poly = {{{6, 0, 0}, {}, {1, 0, 0}, 0},
                                                   {{8, 2, 0}, {}, {0, 1, 0}, std::sqrt(8.0f)},
                                                   {{8, 6, 0}, {}, {0, 1, 0}, std::sqrt(8.0f) + 4}};
    w.header(2)
        .linear(0, {3, 0, 0, 3.01f}, linear_knots({{0, 0, 0}, {3, 0, 0}, {6, 0, 0}}))
        .polyline(0, {7, 3, 0, 3.2f}, poly);
    Curve curve;
    ASSERT_TRUE(read(curve, w));
    const Vector3 back[4] = {{8, 6, 0}, {5, 10, 1}, {-2, 6, -1}, {0, 0, 0}};
    ASSERT_EQ(curve.add_bezier_part(back, 4), 2);

    std::vector<Vector3> samples;
    const int n = 40000;
    for (int i = 0; i <= n; ++i)
        samples.push_back(curve.point_at(curve.length() * f32(i) / n, 0, nullptr, nullptr, nullptr));

    std::mt19937 rng(5);
    std::uniform_real_distribution<f32> x(-3, 11), y(-3, 11), z(-1, 1);
    for (int round = 0; round < 300; ++round) {
        const Vector3 p(x(rng), y(rng), z(rng));
        f32 best = 1e30f;
        for (const Vector3& s : samples)
            best = std::min(best, (p - s).length_sq());
        int part = -1, segment = -1;
        f32 t = -2;
        const f32 d = curve.closest_point(p, 100.0f, 4.0f, 0, &part, &segment, &t);
        ASSERT_GE(part, 0);
        const f32 found = (p - curve.point_at(d, 0, nullptr, nullptr, nullptr)).length();
        EXPECT_LE(found, std::sqrt(best) + (part == 2 ? 0.02f : 1e-4f)) << p.x << " " << p.y << " " << p.z;
        EXPECT_GT(t, -0.001f);
        EXPECT_LT(t, 1.001f);
    }
}

// Runs the query on a thread of its own and waits for it; a query that does not come back in a minute
// (the unbounded sampling took hours) is a failure, and the process ends since the thread cannot be
// stopped.
void expect_query_returns(std::function<void()> query) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread([query, done] {
        query();
        done->set_value();
    }).detach();
    if (returned.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the closest-point query did not return";
        std::fflush(stdout);
        std::_Exit(1);
    }
}

TEST(Curve, ClosestPointTakesABoundedNumberOfSamplesWhateverTheLengths) {
    // Increasing, finite end distances that claim lengths of about 1e23 for short segments: each would
    // ask for billions of coarse samples.
    std::vector<Curve::BezierSegment> huge;
    for (int i = 0; i < 16; ++i)
        huge.push_back(segment_of({f32(i), 0, 0}, {f32(i) + 0.3f, 1, 0}, {f32(i) + 0.6f, 1, 0}, {f32(i) + 1, 0, 0},
                                  f32(i + 1) * 1.0e23f));
    auto curve = std::make_shared<Curve>();
    ASSERT_TRUE(read(*curve, CurveStreamWriter().header(1).bezier(0, {8, 0, 0, 9}, huge)));
    auto found = std::make_shared<int>(-1);
    expect_query_returns([curve, found] {
        int part = -1, segment = -1;
        f32 t = -1;
        curve->closest_point({5.5f, 0.75f, 0}, 1e30f, 1.0f, 0, &part, &segment, &t);
        *found = segment;
    });
    // The point lies on the sixth segment; the budget still samples every segment.
    EXPECT_EQ(*found, 5);
}

TEST(Curve, AddBezierPartAppendsAfterThePreviousParts) {
    Curve curve;
    const Vector3 a[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const Vector3 b[7] = {{3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}, {3, 4, 0}, {3, 5, 0}, {3, 6, 0}};
    EXPECT_EQ(curve.add_bezier_part(a, 4), 0);
    EXPECT_EQ(curve.add_bezier_part(b, 7), 1);
    EXPECT_NEAR(curve.entry(1).start, 3.0f, 1e-5f);
    EXPECT_EQ(curve.entry(1).first_index, 1u);
    EXPECT_EQ(curve.entry(1).tag, Curve::tagBezier);
    EXPECT_EQ(curve.entry(1).user_value, 0u);
    EXPECT_NEAR(curve.length(), 9.0f, 1e-5f);

    test::AssertRecorder asserts;
    EXPECT_EQ(curve.add_bezier_part(nullptr, 4), -1);
    EXPECT_EQ(curve.part_count(), 2u);
    EXPECT_EQ(curve.entry(2).part, nullptr);
    EXPECT_TRUE(asserts.fired("i < _used"));

    curve.clear();
    EXPECT_EQ(curve.part_count(), 0u);
    EXPECT_EQ(curve.add_bezier_part(a, 4), 0);
}

} // namespace
