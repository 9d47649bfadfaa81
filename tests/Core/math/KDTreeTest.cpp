#include "Core/math/KDTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using game3d::KDTree;

TEST(KDTree, PointsGoLowerWhenNotGreaterOnTheAxisOfTheirDepth) {
    KDTree tree;
    EXPECT_EQ(tree.root(), nullptr);
    int payload[6];
    // Depth 0 splits on x, depth 1 on y, depth 2 on z, depth 3 on x again.
    const Vector3 points[] = {{0, 0, 0}, {0, 5, 5}, {1, -1, 0}, {-1, 5, 5}, {2, -2, 1}, {3, -2, 1}};
    for (u32 i = 0; i < 6; ++i)
        ASSERT_EQ(tree.insert(points[i], f32(i), &payload[i]), i);
    // 1: x 0 <= 0 -> lower of 0.  2: x 1 > 0 -> upper of 0.
    // 3: x -1 <= 0 -> 1; y 5 <= 5 -> lower of 1.
    // 4: x 2 > 0 -> 2; y -2 <= -1 -> lower of 2.
    // 5: x 3 > 0 -> 2; y -2 <= -1 -> 4; z 1 <= 1 -> lower of 4.
    struct Links {
        u32 lower, upper;
    };
    const Links expected[] = {{1, 2},
                              {3, KDTree::None},
                              {4, KDTree::None},
                              {KDTree::None, KDTree::None},
                              {5, KDTree::None},
                              {KDTree::None, KDTree::None}};
    ASSERT_EQ(tree.count(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        const KDTree::Node* n = tree.node(i);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->lower, expected[i].lower) << "node " << i;
        EXPECT_EQ(n->upper, expected[i].upper) << "node " << i;
        EXPECT_EQ(n->payload, &payload[i]);
        EXPECT_EQ(n->radius, f32(i));
        EXPECT_EQ(tree.index_of(*n), i);
    }
    EXPECT_EQ(tree.root(), tree.node(0));
    EXPECT_EQ(tree.lower(*tree.root()), tree.node(1));
    EXPECT_EQ(tree.upper(*tree.node(1)), nullptr);
    EXPECT_EQ(tree.node(6), nullptr);
}

TEST(KDTree, ResetEmptiesAndKeepsTheStorage) {
    KDTree tree;
    ASSERT_TRUE(tree.reset(100));
    for (u32 i = 0; i < 100; ++i)
        tree.insert(Vector3(f32(i), 0, 0), 1.0f, nullptr);
    const AllocatorStats before = MemoryManager::tmp_allocator()->stats();
    ASSERT_TRUE(tree.reset(100));
    EXPECT_EQ(tree.root(), nullptr);
    for (u32 i = 0; i < 100; ++i)
        tree.insert(Vector3(0, f32(i), 0), 1.0f, nullptr);
    const AllocatorStats after = MemoryManager::tmp_allocator()->stats();
    EXPECT_EQ(after.alloc, before.alloc);
    EXPECT_EQ(after.realloc, before.realloc);
    EXPECT_EQ(tree.count(), 100u);
    // The refilled tree answers for its new points only: the nodes at y 50, then 49 and 51 (each 1 away, 49 an
    // ancestor of 51 in the chain the sorted points make).
    KDTree::Hit hits[4];
    ASSERT_EQ(tree.query(Vector3(0, 50, 0), 1.5f, 4, hits), 3u);
    const u32 expected[3] = {50, 49, 51};
    const f32 expected_sq[3] = {0.0f, 1.0f, 1.0f};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(tree.index_of(*hits[i].node), expected[i]) << i;
        EXPECT_EQ(hits[i].distance_sq, expected_sq[i]) << i;
    }
}

// A reset that grows the room takes it in steps of 64 points: a refill with a few points more than the tree ever held
// (another actor in the world) takes no new room.
TEST(KDTree, AResetForAFewPointsMoreTakesNoNewRoom) {
    KDTree tree;
    ASSERT_TRUE(tree.reset(100));
    for (u32 i = 0; i < 100; ++i)
        tree.insert(Vector3(f32(i), 0, 0), 1.0f, nullptr);
    for (const u32 n : {101u, 110u, 128u}) {
        const AllocatorStats before = MemoryManager::tmp_allocator()->stats();
        ASSERT_TRUE(tree.reset(n));
        for (u32 i = 0; i < n; ++i)
            tree.insert(Vector3(0, f32(i), 0), 1.0f, nullptr);
        const AllocatorStats after = MemoryManager::tmp_allocator()->stats();
        EXPECT_EQ(after.alloc, before.alloc) << n;
        EXPECT_EQ(after.realloc, before.realloc) << n;
        EXPECT_EQ(tree.count(), n);
    }
}

// Points that arrive sorted make a chain as deep as the tree; inserting walks it without recursion.
TEST(KDTree, SortedPointsMakeAChain) {
    KDTree tree;
    const u32 n = 20000;
    ASSERT_TRUE(tree.reset(n));
    for (u32 i = 0; i < n; ++i)
        ASSERT_EQ(tree.insert(Vector3(f32(i), 0, 0), 0.0f, nullptr), i);
    u32 depth = 0;
    for (const KDTree::Node* t = tree.root(); t; t = tree.upper(*t) ? tree.upper(*t) : tree.lower(*t))
        ++depth;
    EXPECT_EQ(depth, n);
}

} // namespace

// Queries against a brute-force scan: every node strictly within the radius, ordered by squared distance
// (computed as the tree documents it), ties in insertion order. Random clouds tie only their duplicates, which
// the tree links below the earlier copy and so finds in insertion order; a grid ties distinct points too, and
// there the distances and, per run of equal distances, the nodes are compared (the walk's order within a run
// has its own case).
namespace {

struct Cloud {
    const char* name;
    std::vector<Vector3> points;
    bool distinct_ties;
};

u32 next_random(u32& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}
f32 uniform(u32& state, f32 lo, f32 hi) {
    return lo + (hi - lo) * f32(next_random(state) & 0xFFFF) / 65535.0f;
}

std::vector<Cloud> clouds() {
    std::vector<Cloud> out;
    u32 s = 12345;
    out.push_back({"random", {}, false});
    for (u32 i = 0; i < 10000; ++i)
        out.back().points.push_back(Vector3(uniform(s, -100, 100), uniform(s, -100, 100), uniform(s, -100, 100)));
    out.push_back({"random on the plane y = 0", {}, false});
    for (u32 i = 0; i < 10000; ++i)
        out.back().points.push_back(Vector3(uniform(s, -100, 100), 0.0f, uniform(s, -100, 100)));
    out.push_back({"sorted along x", {}, false});
    for (u32 i = 0; i < 10000; ++i)
        out.back().points.push_back(Vector3(-100.0f + 0.02f * f32(i), uniform(s, -1, 1), uniform(s, -1, 1)));
    out.push_back({"duplicates", {}, false});
    for (u32 i = 0; i < 10000; ++i) {
        std::vector<Vector3>& p = out.back().points;
        if (i % 3 != 0)
            p.push_back(p[next_random(s) % i]);
        else
            p.push_back(Vector3(uniform(s, -20, 20), uniform(s, -20, 20), uniform(s, -20, 20)));
    }
    out.push_back({"integer grid, points on split planes", {}, true});
    for (u32 i = 0; i < 10000; ++i)
        out.back().points.push_back(
            Vector3(f32(next_random(s) % 21) - 10, f32(next_random(s) % 21) - 10, f32(next_random(s) % 21) - 10));
    return out;
}

struct Expected {
    u32 index;
    f32 distance_sq;
};

std::vector<Expected> brute_force(const std::vector<Vector3>& points, const Vector3& c, f32 r) {
    std::vector<Expected> hits;
    for (u32 i = 0; i < points.size(); ++i) {
        const f32 dx = c.x - points[i].x, dy = c.y - points[i].y, dz = c.z - points[i].z;
        const f32 d = dx * dx + dy * dy + dz * dz;
        if (r * r > d)
            hits.push_back({i, d});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Expected& a, const Expected& b) { return a.distance_sq < b.distance_sq; });
    return hits;
}

// The tree's answer against the scan's: as many hits as the scan has (up to the room), the same squared distances,
// and the same nodes in the same order; with distinct_ties, per run of equal distances the same nodes in any order
// (those of the last run cut by the room: some of them).
void expect_scan_hits(const KDTree& tree, const std::vector<KDTree::Hit>& hits, u32 found,
                      const std::vector<Expected>& all, bool distinct_ties) {
    ASSERT_EQ(found, u32(std::min<size_t>(hits.size(), all.size())));
    for (u32 i = 0; i < found; ++i) {
        ASSERT_EQ(hits[i].distance_sq, all[i].distance_sq) << "hit " << i;
        if (!distinct_ties) {
            ASSERT_EQ(tree.index_of(*hits[i].node), all[i].index) << "hit " << i;
        }
    }
    if (!distinct_ties)
        return;
    for (u32 i = 0; i < found;) {
        u32 end = i;
        while (end < all.size() && all[end].distance_sq == all[i].distance_sq)
            ++end;
        std::vector<u32> got, ref;
        for (u32 k = i; k < std::min(end, found); ++k)
            got.push_back(tree.index_of(*hits[k].node));
        for (u32 k = i; k < end; ++k)
            ref.push_back(all[k].index);
        std::sort(got.begin(), got.end());
        std::sort(ref.begin(), ref.end());
        ASSERT_TRUE(std::includes(ref.begin(), ref.end(), got.begin(), got.end())) << "hit " << i;
        if (end <= found) {
            ASSERT_EQ(got, ref) << "hit " << i;
        }
        i = end;
    }
}

} // namespace

TEST(KDTree, QueriesGiveTheBruteForceHitsNearestFirst) {
    const f32 radii[] = {0.5f, 1.0f, 2.5f, 5.0f, 12.0f, 40.0f};
    const u32 ns[] = {1, 2, 7, 32, 200};
    for (const Cloud& cloud : clouds()) {
        KDTree tree;
        ASSERT_TRUE(tree.reset(u32(cloud.points.size())));
        for (u32 i = 0; i < cloud.points.size(); ++i)
            ASSERT_EQ(tree.insert(cloud.points[i], 0.0f, nullptr), i);
        u32 s = 99;
        for (u32 q = 0; q < 60; ++q) {
            // Centres at stored points (on every split plane they make), on the grid and anywhere.
            Vector3 c = q % 3 == 0   ? cloud.points[next_random(s) % cloud.points.size()]
                        : q % 3 == 1 ? Vector3(f32(int(next_random(s) % 21) - 10), f32(int(next_random(s) % 21) - 10),
                                               f32(int(next_random(s) % 21) - 10))
                                     : Vector3(uniform(s, -30, 30), uniform(s, -30, 30), uniform(s, -30, 30));
            if (!cloud.distinct_ties && q % 3 == 1)
                c.y = cloud.points[q].y;
            for (f32 r : radii) {
                const std::vector<Expected> all = brute_force(cloud.points, c, r);
                for (u32 n : ns) {
                    std::vector<KDTree::Hit> hits(n);
                    const u32 found = tree.query(c, r, n, hits.data());
                    ASSERT_NO_FATAL_FAILURE(expect_scan_hits(tree, hits, found, all, cloud.distinct_ties))
                        << cloud.name << " r " << r << " n " << n;
                }
            }
        }
    }
}

// Centres outside every subtree's bounds and radii whose square is infinite: the walk may skip only what holds no
// hit, and a radius that takes in every point answers as the scan does.
TEST(KDTree, FarCentresAndHugeRadiiGiveTheBruteForceHits) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    const Vector3 centres[] = {{300, 0, 0}, {0, -300, 0}, {0, 0, 300}, {-250, 250, -250}};
    const f32 radii[] = {260.0f, 1e30f, inf};
    for (const Cloud& cloud : clouds()) {
        KDTree tree;
        ASSERT_TRUE(tree.reset(u32(cloud.points.size())));
        for (const Vector3& p : cloud.points)
            tree.insert(p, 0.0f, nullptr);
        for (const Vector3& c : centres) {
            for (f32 r : radii) {
                const std::vector<Expected> all = brute_force(cloud.points, c, r);
                for (u32 n : {1u, 32u, 20000u}) {
                    std::vector<KDTree::Hit> hits(n);
                    const u32 found = tree.query(c, r, n, hits.data());
                    // So many hits tie distinct points too.
                    ASSERT_NO_FATAL_FAILURE(expect_scan_hits(tree, hits, found, all, true))
                        << cloud.name << " r " << r << " n " << n;
                }
            }
        }
    }
}

// Ties come out in the walk's order: a node before its subtrees, the near subtree before the far one, and a
// centre on the split plane searches the lower subtree first. A point exactly at the radius is no hit.
TEST(KDTree, TiesFollowTheWalkAndThePointAtTheRadiusIsOut) {
    KDTree tree;
    // 0 splits x at 0; 1 (x 1 > 0) is its upper child, 2 (x -1) its lower; 3 (x 0, on the plane) goes lower,
    // then upper of 2; 4 lower of 2; 5 (x 1) lower of 1; 6 (x 0) lower of 4.
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 0.5f}, {0, 0, 0.5f}};
    for (const Vector3& p : points)
        tree.insert(p, 0.0f, nullptr);
    KDTree::Hit hits[8];
    struct Case {
        Vector3 centre;
        f32 radius;
        std::vector<u32> order;
    } cases[] = {
        // Centre on the root's plane: the lower side (2, then 3) before the upper side (1) at distance 1.
        {{0, 0, 0}, 1.5f, {0, 6, 2, 3, 1, 5}},
        // Centre right of the plane: 1 ties the root (the node first), 5 on the near upper side ties 6.
        {{0.5f, 0, 0}, 0.8f, {0, 1, 5, 6}},
        // Radius exactly 1: the points at distance 1 are out.
        {{0, 0, 0}, 1.0f, {0, 6}},
        // Radius exactly 2: point 4 is out.
        {{0, 0, 0}, 2.0f, {0, 6, 2, 3, 1, 5}},
        // A radius of 0 holds nothing, not even the point at the centre.
        {{0, 0, 0}, 0.0f, {}},
        // A negative radius exceeds no distance from a plane, so no far side is searched: of the nodes on the way
        // down (0, 2, 4, 6) those within 1.5 remain; 3, 1 and 5 are within 1.5 too but on far sides.
        {{0, 0, 0}, -1.5f, {0, 6, 2}},
    };
    for (const Case& c : cases) {
        const u32 found = tree.query(c.centre, c.radius, 8, hits);
        std::vector<u32> got;
        for (u32 i = 0; i < found; ++i)
            got.push_back(tree.index_of(*hits[i].node));
        EXPECT_EQ(got, c.order) << c.centre.x << " r " << c.radius;
    }
    // n = 1 keeps only the nearest.
    ASSERT_EQ(tree.query(Vector3(0.9f, 0, 0), 5.0f, 1, hits), 1u);
    EXPECT_EQ(hits[0].node, tree.node(1));
}

TEST(KDTree, AnEmptyTreeLeavesTheResultUntouched) {
    KDTree tree;
    int marker = 0;
    KDTree::Hit hits[2] = {{reinterpret_cast<const KDTree::Node*>(&marker), 7.0f}, {nullptr, 8.0f}};
    EXPECT_EQ(tree.query(Vector3(0, 0, 0), 100.0f, 2, hits), 0u);
    tree.insert(Vector3(0, 0, 0), 0.0f, nullptr);
    ASSERT_TRUE(tree.reset(0));
    EXPECT_EQ(tree.query(Vector3(0, 0, 0), 100.0f, 2, hits), 0u);
    EXPECT_EQ(hits[0].node, reinterpret_cast<const KDTree::Node*>(&marker));
    EXPECT_EQ(hits[0].distance_sq, 7.0f);
    EXPECT_EQ(hits[1].distance_sq, 8.0f);
    EXPECT_EQ(tree.node(tree.count()), nullptr);
}

// A spine as deep as the tree with a leaf on its far side at every x level: the walk keeps a subtree pending
// per such level, thousands at once, on its own stack (no recursion) and still answers as the scan does.
TEST(KDTree, DeepTreesAreWalkedWithTheirOwnStack) {
    std::vector<Vector3> points;
    const u32 spine = 12000;
    for (u32 k = 0; k < spine; ++k)
        points.push_back(Vector3(10.0f * f32(k), 0, 0));
    for (u32 k = 0; k < spine; k += 3)
        points.push_back(Vector3(10.0f * f32(k) - 1.0f, 0, 0));
    KDTree tree;
    ASSERT_TRUE(tree.reset(u32(points.size())));
    for (const Vector3& p : points)
        tree.insert(p, 0.0f, nullptr);
    EXPECT_EQ(tree.node(spine)->point.x, -1.0f);
    EXPECT_EQ(tree.lower(*tree.node(3)), tree.node(spine + 1)) << "the leaf hangs on the far side";
    const Vector3 c(10.0f * f32(spine) + 5.0f, 0, 0);
    const std::vector<Expected> all = brute_force(points, c, 1e6f);
    for (u32 n : {1u, 32u, 5000u}) {
        std::vector<KDTree::Hit> hits(n);
        ASSERT_EQ(tree.query(c, 1e6f, n, hits.data()), n);
        for (u32 i = 0; i < n; ++i)
            ASSERT_EQ(tree.index_of(*hits[i].node), all[i].index) << "n " << n << " hit " << i;
    }
}

// The walk compares coordinates as the tree orders them: -0 and +0 lie on the same plane (the centre on it searches
// the lower side first), and no comparison with a NaN coordinate holds, so a NaN split sends every point and every
// centre to its upper side and hides nothing stored there.
TEST(KDTree, SignedZerosAndNaNSplitsCompareAsTheCoordinates) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Vector3> points;
        Vector3 centre;
        f32 radius;
        std::vector<u32> order;
    } cases[] = {
        // -1 goes lower, 1 upper; both are 1 away, so the lower side's comes first.
        {"split -0, centre +0", {{-0.0f, 0, 0}, {-1, 0, 0}, {1, 0, 0}}, {0.0f, 0, 0}, 2.0f, {0, 1, 2}},
        {"split +0, centre -0", {{0.0f, 0, 0}, {-1, 0, 0}, {1, 0, 0}}, {-0.0f, 0, 0}, 2.0f, {0, 1, 2}},
        // 1 goes upper of the NaN root (1 <= NaN does not hold); the root itself is no hit.
        {"NaN split", {{nan, 0, 0}, {1, 0, 0}, {-1, 0, 0}}, {1, 0, 0}, 0.5f, {1}},
        {"NaN split, both sides", {{nan, 0, 0}, {1, 0, 0}, {-1, 0, 0}}, {0, 0, 0}, 2.0f, {1, 2}},
    };
    for (const Case& c : cases) {
        KDTree tree;
        for (const Vector3& p : c.points)
            tree.insert(p, 0.0f, nullptr);
        KDTree::Hit hits[4];
        const u32 found = tree.query(c.centre, c.radius, 4, hits);
        std::vector<u32> got;
        for (u32 i = 0; i < found; ++i)
            got.push_back(tree.index_of(*hits[i].node));
        EXPECT_EQ(got, c.order) << c.name;
    }
    // A NaN centre is near nothing: the result stays untouched.
    KDTree tree;
    tree.insert(Vector3(0, 0, 0), 0.0f, nullptr);
    KDTree::Hit hits[1] = {{nullptr, 7.0f}};
    EXPECT_EQ(tree.query(Vector3(nan, 0, 0), 100.0f, 1, hits), 0u);
    EXPECT_EQ(hits[0].distance_sq, 7.0f);
}

// Filling up to the reserved count reorders what the query walks; links, answers and later insertions are the same
// whether the tree reserved the points it got, fewer or more.
TEST(KDTree, TheReservedCountChangesNoLinkAndNoAnswer) {
    std::vector<Vector3> points;
    u32 s = 777;
    for (u32 i = 0; i < 2000; ++i) {
        if (i % 4 == 3)
            points.push_back(points[next_random(s) % i]);
        else
            points.push_back(
                Vector3(f32(next_random(s) % 41) - 20, uniform(s, -20, 20), f32(next_random(s) % 41) - 20));
    }
    KDTree reference; // never reset: walked in insertion order
    for (const Vector3& p : points)
        reference.insert(p, 0.0f, nullptr);
    for (u32 reserved : {1u, 2u, 700u, 2000u, 3000u}) {
        KDTree tree;
        ASSERT_TRUE(tree.reset(reserved));
        for (u32 i = 0; i < points.size(); ++i)
            ASSERT_EQ(tree.insert(points[i], f32(i), nullptr), i);
        for (u32 i = 0; i < points.size(); ++i) {
            ASSERT_EQ(tree.node(i)->lower, reference.node(i)->lower) << "reserved " << reserved << " node " << i;
            ASSERT_EQ(tree.node(i)->upper, reference.node(i)->upper) << "reserved " << reserved << " node " << i;
        }
        u32 q = 5;
        for (u32 k = 0; k < 40; ++k) {
            const Vector3 c = k % 2 ? points[next_random(q) % points.size()]
                                    : Vector3(uniform(q, -25, 25), uniform(q, -25, 25), uniform(q, -25, 25));
            const f32 r = 1.0f + f32(k % 8);
            KDTree::Hit got[64], want[64];
            const u32 n = 1 + k % 64;
            const u32 found = tree.query(c, r, n, got);
            ASSERT_EQ(found, reference.query(c, r, n, want)) << "reserved " << reserved << " query " << k;
            for (u32 i = 0; i < found; ++i) {
                ASSERT_EQ(tree.index_of(*got[i].node), reference.index_of(*want[i].node)) << "reserved " << reserved;
                ASSERT_EQ(got[i].distance_sq, want[i].distance_sq);
            }
        }
    }
}
