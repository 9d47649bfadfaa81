// The point grid's candidates against a scan over every point: each point within the cell edge on the ground
// plane (clustered, repeated, on cell borders, far out, infinite and NaN coordinates) is among them, once, in
// ascending index order.
#include "Core/math/PointGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using game3d::PointGrid;

std::vector<Vector3> point_set(u32 n, f32 spread, u32 seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<f32> at(-spread, spread);
    std::vector<Vector3> points;
    for (u32 i = 0; i < n; ++i)
        points.push_back(Vector3(at(random), at(random), at(random)));
    // Repeats, points on the cell borders, far away, and coordinates no distance from is finite.
    points.push_back(points[3]);
    points.push_back(points[3]);
    for (f32 x : {-4.0f, -2.0f, 0.0f, 2.0f, 4.0f})
        points.push_back(Vector3(x, 0.0f, 2.0f));
    points.push_back(Vector3(3e9f, 0.0f, -3e9f));
    points.push_back(Vector3(3e9f + 256.0f, 0.0f, -3e9f));
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    points.push_back(Vector3(inf, 0.0f, 0.0f));
    points.push_back(Vector3(0.0f, 0.0f, nan));
    points.push_back(Vector3(0.0f, inf, 0.0f)); // y plays no part
    return points;
}

TEST(PointGrid, CandidatesHoldEveryPointWithinTheCellEdgeOnceInIndexOrder) {
    struct Case {
        u32 n;
        f32 spread, cell;
    };
    for (const Case& c : {Case{300, 20.0f, 2.0f}, Case{1000, 60.0f, 2.6f}, Case{50, 1.0f, 0.5f}}) {
        const std::vector<Vector3> points = point_set(c.n, c.spread, c.n);
        PointGrid grid;
        ASSERT_TRUE(grid.build(points.data(), u32(points.size()), c.cell));
        Array<u32> found;
        for (u32 i = 0; i < points.size(); ++i) {
            ASSERT_TRUE(grid.near(points[i], found));
            for (u32 k = 1; k < found.count(); ++k)
                ASSERT_LT(found[k - 1], found[k]) << i;
            std::vector<bool> listed(points.size(), false);
            for (u32 j : found)
                listed[j] = true;
            for (u32 j = 0; j < points.size(); ++j) {
                const f64 dx = f64(points[j].x) - f64(points[i].x), dz = f64(points[j].z) - f64(points[i].z);
                if (std::fabs(dx) < c.cell && std::fabs(dz) < c.cell) {
                    EXPECT_TRUE(listed[j]) << "point " << j << " near " << i << " with cell " << c.cell;
                }
            }
            const bool finite = std::isfinite(points[i].x) && std::isfinite(points[i].z);
            if (!finite) {
                EXPECT_EQ(found.count(), 0u) << i;
            }
        }
    }
}

TEST(PointGrid, AnEdgeThatIsNotPositiveAndFiniteGivesAnEmptyGrid) {
    const Vector3 points[2] = {Vector3(0, 0, 0), Vector3(0.1f, 0, 0)};
    PointGrid grid;
    Array<u32> found;
    for (f32 cell : {0.0f, -1.0f, std::numeric_limits<f32>::infinity(), std::numeric_limits<f32>::quiet_NaN()}) {
        EXPECT_FALSE(grid.build(points, 2, cell)) << cell;
        EXPECT_TRUE(grid.near(points[0], found));
        EXPECT_EQ(found.count(), 0u) << cell;
    }
    EXPECT_TRUE(grid.build(points, 2, 1.0f));
    EXPECT_TRUE(grid.near(points[0], found));
    EXPECT_EQ(found.count(), 2u);
}

} // namespace
