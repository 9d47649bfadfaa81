#include "Core/math/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void fill(Array<Vector2>& a, const std::vector<Vector2>& points) {
    for (const Vector2& p : points)
        a.push_back(p);
}

f32 cross(const Vector2& a, const Vector2& b, const Vector2& c) {
    return (b - a).cross(c - a);
}

// Checks that result holds count triangles, each counter-clockwise, with the given total area.
void expect_triangles(const Array<Vector2>& result, u32 first, u32 count, f32 area) {
    ASSERT_EQ(result.count(), first + 3 * count);
    f32 sum = 0.0f;
    for (u32 i = first; i < result.count(); i += 3) {
        const f32 twice = cross(result[i], result[i + 1], result[i + 2]);
        EXPECT_GT(twice, 0.0f) << "triangle " << (i - first) / 3;
        sum += twice * 0.5f;
    }
    EXPECT_NEAR(sum, area, 1e-4f * area);
}

TEST(Geometry, TriangulatePolygons) {
    struct Case {
        const char* name;
        std::vector<Vector2> contour;
        u32 triangles;
        f32 area;
    };
    const Case cases[] = {
        {"square, clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 2, 1.0f},
        {"square, counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, 1.0f},
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 1, 6.0f},
        {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4, 3.0f},
        {"arrow, concave", {{0, 0}, {2, 1}, {4, 0}, {2, 4}}, 2, 6.0f},
        {"comb",
         {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
         10,
         11.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array<Vector2> contour, result;
        fill(contour, c.contour);
        EXPECT_TRUE(Geometry::triangulate_polygon(contour, result));
        expect_triangles(result, 0, c.triangles, c.area);
    }
}

TEST(Geometry, SquareListedClockwiseGivesCounterClockwiseTriangles) {
    Array<Vector2> contour, result;
    fill(contour, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    ASSERT_TRUE(Geometry::triangulate_polygon(contour, result));
    const Vector2 expected[] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    ASSERT_EQ(result.count(), 6u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(result[i], expected[i]) << i;
}

TEST(Geometry, ManyPointsAndAppending) {
    Array<Vector2> contour, result;
    const u32 n = 200;
    for (u32 i = 0; i < n; ++i) {
        const f64 a = 2 * M_PI * i / n;
        const f64 r = (i % 2) ? 1.0 : 2.0; // a star: every other corner concave
        contour.push_back(Vector2(static_cast<f32>(r * std::cos(a)), static_cast<f32>(r * std::sin(a))));
    }
    result.push_back(Vector2(42, 42)); // kept: triangles are appended
    ASSERT_TRUE(Geometry::triangulate_polygon(contour, result));
    EXPECT_EQ(result[0], Vector2(42, 42));
    f64 area = 0;
    for (u32 i = 0; i < n; ++i) {
        const Vector2& p = contour[i];
        const Vector2& q = contour[(i + 1) % n];
        area += 0.5 * (p.x * q.y - q.x * p.y);
    }
    expect_triangles(result, 1, n - 2, static_cast<f32>(area));
}

TEST(Geometry, DegenerateOutlinesFail) {
    struct Case {
        const char* name;
        std::vector<Vector2> contour;
        u32 appended;
    };
    const Case cases[] = {
        {"no points", {}, 0},
        {"two points", {{0, 0}, {1, 1}}, 0},
        {"three collinear points", {{0, 0}, {1, 1}, {2, 2}}, 0},
        {"all on one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array<Vector2> contour, result;
        fill(contour, c.contour);
        EXPECT_FALSE(Geometry::triangulate_polygon(contour, result));
        EXPECT_EQ(result.count(), c.appended);
    }
    // A self-intersecting outline (a bow tie): one ear is cut, then none is left; the call ends with
    // false and the triangle found stays in the result.
    Array<Vector2> contour, result;
    fill(contour, {{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_FALSE(Geometry::triangulate_polygon(contour, result));
    ASSERT_EQ(result.count(), 3u);
    EXPECT_EQ(result[0], Vector2(0, 2));
}

} // namespace
