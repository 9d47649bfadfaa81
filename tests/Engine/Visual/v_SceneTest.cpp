#include "Engine/Visual/v_Scene.h"

#include "Engine/Visual/Node3D.h"
#include "VisualTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using visual_test::class_a;
using visual_test::LogNode;

// The camera at the origin looking along +Z, 90 by 90 degrees, near 1, far 1000.
Frustum forward_camera() {
    Frustum f;
    f.setup(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), 1.0f, 1000.0f,
            static_cast<f32>(M_PI / 2), static_cast<f32>(M_PI / 2));
    return f;
}

// A view whose depth row reads z.
const Matrix4 kView;

// The ids of the nodes in a render list.
std::vector<std::string> ids(const VisualWorld3D::RenderList& list) {
    std::vector<std::string> out;
    for (u32 i = 0; i < list.count(); ++i)
        out.push_back(static_cast<LogNode*>(list[i].node)->id());
    return out;
}

TEST(VisualScene, VisibilityOfEachPath) {
    struct Case {
        const char* what;
        Vector3 at;
        f32 vis_distance;
        u32 pass_mask;
        bool hidden;
        u32 pass;
        bool frustum_on;
        bool listed;      // by the plain and the tree path
        bool drawn_debug; // by draw_direct for the Debug pass
    };
    const Case cases[] = {
        {"in front, in reach", {0, 0, 10}, 100, ~0u, false, 0, true, true, true},
        {"pass bit clear", {0, 0, 10}, 100, ~0u & ~1u, false, 0, true, false, true},
        {"pass bit clear, debug pass", {0, 0, 10}, 100, ~0u & ~4u, false, 2, true, false, false},
        {"exactly at the visibility distance", {0, 0, 10}, 10, ~0u, false, 0, true, false, true},
        {"just inside the visibility distance", {0, 0, 10}, 10.001f, ~0u, false, 0, true, true, true},
        {"behind the camera", {0, 0, -10}, 100, ~0u, false, 0, true, false, true},
        {"behind, frustum not set up", {0, 0, -10}, 100, ~0u, false, 0, false, true, true},
        {"far beyond reach and behind", {0, 0, -900}, 10, ~0u, false, 0, true, false, true},
        {"hidden", {0, 0, 10}, 100, ~0u, true, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        LogNode node(log, "n", class_a(), c.at);
        node.set_vis_distance(c.vis_distance);
        node.set_pass_mask(c.pass_mask);
        node.set_hidden(c.hidden);
        const Frustum frustum = c.frustum_on ? forward_camera() : Frustum();

        VisualWorld3D::RenderList list;
        VisualWorld3D::Scene plain("plain", false);
        plain.insert(&node);
        plain.cull_tree(kView, frustum, c.pass, list);
        EXPECT_EQ(list.count(), c.listed ? 1u : 0u) << "plain path";

        list.clear();
        VisualWorld3D::Scene tree("tree", true);
        tree.set_cull_param(5000.0f);
        tree.rebuild_tree();
        tree.insert(&node);
        tree.cull_tree(kView, frustum, c.pass, list);
        EXPECT_EQ(list.count(), c.listed ? 1u : 0u) << "tree path";

        RenderDX9 device;
        plain.draw_direct(device, frustum, c.pass, true);
        plain.draw_direct(device, frustum, VisualWorld3D::PassDebug, true);
        std::vector<std::string> expected;
        if (c.listed)
            expected.insert(expected.end(), {"draw n pass " + std::to_string(c.pass) + " bias 0", "end n"});
        if (c.drawn_debug)
            expected.insert(expected.end(), {"draw n pass 2 bias 0", "end n"});
        EXPECT_EQ(log, expected) << "draw_direct";
    }
}

TEST(VisualScene, DirectDrawWithoutTestIgnoresDistanceAndFrustum) {
    std::vector<std::string> log;
    LogNode far(log, "far", class_a(), Vector3(0, 0, -500));
    far.set_vis_distance(1);
    LogNode masked(log, "masked", class_a(), Vector3(0, 0, 5));
    masked.set_pass_mask(~1u);
    VisualWorld3D::Scene scene("s", false);
    scene.insert(&far);
    scene.insert(&masked);
    RenderDX9 device;
    scene.draw_direct(device, forward_camera(), 0, false);
    EXPECT_EQ(log, (std::vector<std::string>{"draw far pass 0 bias 0", "end far"}));
}

TEST(VisualScene, DisabledSceneListsAndDrawsNothing) {
    std::vector<std::string> log;
    LogNode node(log, "n", class_a(), Vector3(0, 0, 10));
    for (bool use_tree : {false, true}) {
        VisualWorld3D::Scene scene("s", use_tree);
        scene.rebuild_tree();
        scene.insert(&node);
        scene.set_enabled(false);
        VisualWorld3D::RenderList list;
        scene.cull_tree(kView, forward_camera(), 0, list);
        RenderDX9 device;
        scene.draw_direct(device, forward_camera(), VisualWorld3D::PassDebug, false);
        EXPECT_TRUE(list.empty());
    }
    EXPECT_TRUE(log.empty());
}

TEST(VisualScene, InsertTwiceRemoveOnceAndUpdateInOrder) {
    std::vector<std::string> log;
    LogNode a(log, "a", class_a()), b(log, "b", class_a());
    b.set_hidden(true);
    VisualWorld3D::Scene scene("a name longer than twenty-seven characters", false);
    EXPECT_STREQ(scene.name(), "a name longer than twenty-s");
    scene.insert(&a);
    scene.insert(&b);
    scene.insert(&a);
    EXPECT_EQ(scene.nodes().count(), 2u);
    scene.update(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"advance a 0.25", "advance b 0.25"}));
    scene.remove(&a);
    scene.remove(&a);
    ASSERT_EQ(scene.nodes().count(), 1u);
    EXPECT_EQ(scene.nodes()[0], &b);
    scene.remove(&b);
    EXPECT_TRUE(scene.nodes().empty());
}

TEST(VisualScene, CullRadiusBoundsOnlyTheTreePath) {
    std::vector<std::string> log;
    LogNode near(log, "near", class_a(), Vector3(0, 0, 59));
    LogNode far(log, "far", class_a(), Vector3(0, 0, 61));
    far.set_vis_distance(1000);
    for (bool use_tree : {false, true}) {
        SCOPED_TRACE(use_tree ? "tree" : "plain");
        VisualWorld3D::Scene scene("s", use_tree);
        scene.set_cull_param(60.0f);
        scene.rebuild_tree();
        scene.insert(&far);
        scene.insert(&near);
        VisualWorld3D::RenderList list;
        scene.cull_tree(kView, forward_camera(), 0, list);
        const std::vector<std::string> expected =
            use_tree ? std::vector<std::string>{"near"} : std::vector<std::string>{"far", "near"};
        EXPECT_EQ(ids(list), expected);
        // The depth is row 2 of the view applied to the position.
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[list.count() - 1].depth, 59.0f);
        EXPECT_EQ(list[list.count() - 1].sort_order, 10000u);
        EXPECT_EQ(list[list.count() - 1].tree_node != nullptr, use_tree);
        EXPECT_EQ(list[list.count() - 1].dist_sq, use_tree ? 59.0f * 59.0f : 0.0f);
    }
}

TEST(VisualScene, DefaultCullRadiusIsTakenAtConstruction) {
    const f32 before = VisualWorld3D::Scene::default_cull_param();
    EXPECT_EQ(before, 500.0f);
    VisualWorld3D::Scene old_scene("old", true);
    VisualWorld3D::Scene::set_default_cull_param(60.0f);
    VisualWorld3D::Scene new_scene("new", true);
    EXPECT_EQ(old_scene.cull_radius(), 500.0f);
    EXPECT_EQ(new_scene.cull_radius(), 60.0f);
    VisualWorld3D::Scene::set_default_cull_param(before);
}

TEST(VisualScene, TreeKeepsOldPositionsUntilRebuilt) {
    std::vector<std::string> log;
    LogNode node(log, "n", class_a(), Vector3(0, 0, 10));
    VisualWorld3D::Scene scene("s", true);
    scene.set_cull_param(60.0f);
    scene.rebuild_tree();
    scene.insert(&node);
    VisualWorld3D::RenderList list;
    scene.cull_tree(kView, Frustum(), 0, list);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_TRUE(scene.flags() & VisualWorld3D::Scene::sceneTreeValid);

    // Moved out of the cull radius: still found at its old place, with its new depth.
    node.set_local_xform(visual_test::translation(0, 0, 200));
    list.clear();
    scene.cull_tree(kView, Frustum(), 0, list);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list[0].depth, 200.0f);
    EXPECT_EQ(list[0].dist_sq, 100.0f);

    scene.rebuild_tree();
    list.clear();
    scene.cull_tree(kView, Frustum(), 0, list);
    EXPECT_TRUE(list.empty());

    // And back into reach: not found at its far old place until the next rebuild.
    node.set_local_xform(visual_test::translation(0, 0, 20));
    scene.cull_tree(kView, Frustum(), 0, list);
    EXPECT_TRUE(list.empty());
    scene.rebuild_tree();
    scene.cull_tree(kView, Frustum(), 0, list);
    EXPECT_EQ(list.count(), 1u);
}

TEST(VisualScene, TreeSceneWithoutRebuildHasNoTreeAndTestsEveryNode) {
    std::vector<std::string> log;
    LogNode far(log, "far", class_a(), Vector3(0, 0, 100));
    VisualWorld3D::Scene scene("s", true);
    scene.set_cull_param(60.0f);
    scene.insert(&far);
    EXPECT_EQ(scene.tree(), nullptr);
    VisualWorld3D::RenderList list;
    scene.cull_tree(kView, Frustum(), 0, list);
    EXPECT_EQ(list.count(), 1u);
}

// The nodes of a tree scene filled along a line (a tree as deep as the scene): the list is exactly the
// nearest MaxTreeResults of the nodes within the cull radius, nearest first, as a brute-force search
// finds them.
TEST(VisualScene, DeepTreeListsTheNearestNodesWithinReach) {
    const u32 count = 20000;
    std::vector<std::unique_ptr<visual_test::CountNode>> nodes;
    VisualWorld3D::Scene scene("line", true);
    scene.set_cull_param(3000.0f);
    scene.rebuild_tree();
    for (u32 i = 0; i < count; ++i) {
        // The eye stays at the origin, off the line's middle, so that no two nodes are equally far.
        nodes.push_back(std::make_unique<visual_test::CountNode>(Vector3(f32(i) * 0.5f - 5000.3f, -0.1f, 0)));
        scene.insert(nodes.back().get());
    }
    std::vector<std::pair<f32, Node3D*>> expected;
    for (auto& n : nodes) {
        const Vector3 p = n->world_position();
        const f32 dsq = p.x * p.x + p.y * p.y + p.z * p.z;
        if (dsq < 3000.0f * 3000.0f)
            expected.push_back({dsq, n.get()});
    }
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_GT(expected.size(), size_t(VisualWorld3D::Scene::MaxTreeResults));
    expected.resize(VisualWorld3D::Scene::MaxTreeResults);

    VisualWorld3D::RenderList list;
    scene.cull_tree(kView, Frustum(), 0, list);
    ASSERT_EQ(list.count(), VisualWorld3D::Scene::MaxTreeResults);
    for (u32 i = 0; i < list.count(); ++i) {
        ASSERT_EQ(list[i].node, expected[i].second) << "entry " << i;
        ASSERT_EQ(list[i].dist_sq, expected[i].first) << "entry " << i;
    }
}

// Two frames of culling, sorting and submitting: the second allocates nothing.
TEST(VisualScene, SecondFrameAllocatesNothing) {
    std::vector<std::unique_ptr<visual_test::CountNode>> nodes;
    VisualWorld3D::Scene tree_scene("tree", true), plain_scene("plain", false);
    tree_scene.set_cull_param(60.0f);
    tree_scene.rebuild_tree();
    for (u32 i = 0; i < 500; ++i) {
        nodes.push_back(
            std::make_unique<visual_test::CountNode>(Vector3(f32(i % 25) * 4 - 48, 0, f32(i / 25) * 4 + 50)));
        (i % 2 ? tree_scene : plain_scene).insert(nodes.back().get());
    }
    RenderDX9 device;
    const Frustum frustum = forward_camera();
    VisualWorld3D::RenderList& list = VisualWorld3D::render_list();
    auto frame = [&] {
        for (u32 pass : {0u, 1u}) {
            list.clear();
            tree_scene.cull_tree(kView, frustum, pass, list);
            plain_scene.cull_tree(kView, frustum, pass, list);
            list.sort(pass == 0 ? 0 : 2);
            list.submit(device, pass);
        }
    };
    auto allocations = [] {
        AllocatorStats stats[MemoryManager::MaxAllocators];
        const u32 n = MemoryManager::get_stats(MemoryManager::MaxAllocators, stats);
        i64 total = 0;
        for (u32 i = 0; i < n; ++i)
            total += i64(stats[i].alloc) + stats[i].realloc + stats[i].resize + stats[i].expand;
        return total;
    };
    frame();
    const i64 before = allocations();
    frame();
    EXPECT_EQ(allocations(), before);
    u32 tree_draws = 0, plain_draws = 0;
    for (u32 i = 0; i < nodes.size(); ++i)
        (i % 2 ? tree_draws : plain_draws) += nodes[i]->draws;
    EXPECT_GT(tree_draws, 0u);
    EXPECT_GT(plain_draws, tree_draws);
}

} // namespace
