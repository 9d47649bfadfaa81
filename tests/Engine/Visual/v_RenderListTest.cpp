#include "Engine/Visual/v_RenderList.h"

#include "Engine/Visual/Node3D.h"
#include "VisualTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using Entry = VisualWorld3D::RenderEntry;
using visual_test::class_a;
using visual_test::class_b;
using visual_test::LogNode;

void add(VisualWorld3D::RenderList& list, Node3D* node, f32 depth, u32 sort_order) {
    ASSERT_TRUE(list.append({nullptr, 0.0f, node, depth, sort_order}));
}

// A pass takes room for the tree's results and gives back what they did not use; passes that each add one entry
// more before it (a new high mark every pass) move the list only now and then, each entry where it was written.
TEST(VisualRenderList, PassesThatEachHoldOneEntryMoreMoveTheListOnlyNowAndThen) {
    constexpr u32 Room = 1000;
    VisualWorld3D::RenderList list;
    i64 moves = -1; // the first pass makes the list
    for (u32 pass = 0; pass < 200; ++pass) {
        list.clear();
        for (u32 i = 0; i < pass; ++i)
            ASSERT_TRUE(list.append({nullptr, 0.0f, nullptr, f32(i), i}));
        const i64 before = test::allocation_calls();
        Entry* room = list.grow(Room);
        ASSERT_NE(room, nullptr);
        moves += test::allocation_calls() - before;
        EXPECT_EQ(list.count(), pass + Room);
        room[0] = {nullptr, 0.0f, nullptr, -1.0f, 7};
        list.shrink_to(pass + 1);
        for (u32 i = 0; i < pass; ++i)
            ASSERT_EQ(list[i].sort_order, i);
        EXPECT_EQ(list[pass].sort_order, 7u);
    }
    // 200 entries past the first pass's 1,000 fit in half as much again.
    EXPECT_LE(moves, 1);
}

TEST(VisualRenderList, SubmitSetsEachBiasAndFlushesAtClassChanges) {
    video_test::RenderRig rig;
    ASSERT_TRUE(rig.ready());
    std::vector<std::string> log;
    LogNode a1(log, "a1", class_a()), a2(log, "a2", class_a()), b1(log, "b1", class_b());
    a1.set_depth_bias(0.5f);
    b1.set_depth_bias(-0.25f);
    VisualWorld3D::RenderList list;
    add(list, &a1, 0, 0);
    add(list, &a2, 0, 0);
    add(list, nullptr, 0, 0); // an entry without a node is passed over
    add(list, &b1, 0, 0);
    list.submit(*rig.render, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"draw a1 pass 1 bias 0.5", "draw a2 pass 1 bias 0", "end a2",
                                             "draw b1 pass 1 bias -0.25", "end b1"}));
    // The bias is back to 0 after the last node.
    rig.render->flush_states();
    DWORD bias = 1;
    rig.device()->GetRenderState(D3DRS_DEPTHBIAS, &bias);
    EXPECT_EQ(bias, 0u);
}

TEST(VisualRenderList, RunsOfOneClassEndOnlyAtTheirLastNode) {
    RenderDX9 device;
    std::vector<std::string> log;
    LogNode a1(log, "a1", class_a()), b1(log, "b1", class_b()), a2(log, "a2", class_a());
    VisualWorld3D::RenderList list;
    add(list, &a1, 0, 0);
    add(list, &b1, 0, 0);
    add(list, &a2, 0, 0);
    list.submit(device, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"draw a1 pass 0 bias 0", "end a1", "draw b1 pass 0 bias 0", "end b1",
                                             "draw a2 pass 0 bias 0", "end a2"}));
}

TEST(VisualRenderList, EmptyListCallsNothing) {
    video_test::RenderRig rig;
    ASSERT_TRUE(rig.ready());
    rig.settle();
    VisualWorld3D::RenderList list;
    list.submit(*rig.render, 0);
    EXPECT_TRUE(rig.draw_calls().empty());
}

TEST(VisualRenderList, SortKinds) {
    std::vector<std::string> log;
    LogNode n0(log, "n0", class_a()), n1(log, "n1", class_a()), n2(log, "n2", class_a()), n3(log, "n3", class_a());
    struct Case {
        u32 kind;
        std::vector<const Node3D*> order;
    };
    // n0: order 10000 depth 1; n1: 10005 depth 0; n2: 10000 depth 5; n3: 9999 depth 3.
    const Case cases[] = {
        {0, {&n1, &n0, &n3, &n2}},
        {1, {&n2, &n3, &n0, &n1}},
        {2, {&n1, &n2, &n0, &n3}},
        {3, {&n0, &n1, &n2, &n3}}, // unknown kind: unchanged
    };
    for (const Case& c : cases) {
        VisualWorld3D::RenderList list;
        add(list, &n0, 1, 10000);
        add(list, &n1, 0, 10005);
        add(list, &n2, 5, 10000);
        add(list, &n3, 3, 9999);
        list.sort(c.kind);
        std::vector<const Node3D*> order;
        for (u32 i = 0; i < list.count(); ++i)
            order.push_back(list[i].node);
        EXPECT_EQ(order, c.order) << "kind " << c.kind;
    }
}

// The quicksort written out as the recursive procedure of its contract (left part by recursion, right
// part by the loop), the reference for the order of equal keys.
void reference_sort(std::vector<Entry>& a, long lo, long hi, bool (*before)(const Entry&, const Entry&)) {
    while (lo < hi) {
        const Entry pivot = a[size_t((lo + hi) / 2)];
        long i = lo, j = hi;
        while (i <= j) {
            while (before(a[size_t(i)], pivot))
                ++i;
            while (before(pivot, a[size_t(j)]))
                --j;
            if (i <= j)
                std::swap(a[size_t(i++)], a[size_t(j--)]);
        }
        if (lo < j)
            reference_sort(a, lo, j, before);
        lo = i;
    }
}

TEST(VisualRenderList, EqualKeysEndInTheOrderOfTheRecursiveProcedure) {
    std::mt19937 random(52);
    bool (*const befores[3])(const Entry&, const Entry&) = {
        [](const Entry& a, const Entry& b) { return a.depth < b.depth; },
        [](const Entry& a, const Entry& b) { return a.depth > b.depth; },
        [](const Entry& a, const Entry& b) {
            return a.sort_order > b.sort_order || (a.sort_order == b.sort_order && a.depth > b.depth);
        }};
    for (u32 kind = 0; kind < 3; ++kind)
        for (u32 size : {2u, 3u, 17u, 1000u}) {
            std::vector<Entry> entries;
            VisualWorld3D::RenderList list;
            for (u32 i = 0; i < size; ++i) {
                // Few distinct keys, so that many are equal; the node pointer tells the entries apart.
                const Entry e{nullptr, 0.0f, reinterpret_cast<Node3D*>(uintptr_t(16 * (i + 1))), f32(random() % 4),
                              10000 + u32(random() % 3)};
                entries.push_back(e);
                ASSERT_TRUE(list.append(e));
            }
            reference_sort(entries, 0, long(size) - 1, befores[kind]);
            list.sort(kind);
            for (u32 i = 0; i < size; ++i)
                ASSERT_EQ(list[i].node, entries[i].node) << "kind " << kind << " size " << size << " entry " << i;
        }
}

} // namespace
