#include "Core/math/KDTree.h"

#include <gtest/gtest.h>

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
