// Motion blend trees: root motion per node kind, validation and its messages, the cross-fade that removes
// itself, freezing, phase sync and the tree's safe paths. The clips and the expected blended poses come from
// motion_ref.py (numpy); every clip moves "Root" linearly over its duration and holds "Spine" still.
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Visual/MultiPartObject3D.h"

#include "PlaybackTestSupport.h"

#include <cstdint>

namespace motion_test {

using ani2::Motion;
using Node = ani2::Motion::Node;
using playback_support::expect_part;

const playback_support::Table& expected() {
    static const playback_support::Table table = playback_support::reference_table(
        std::string(TARVOS_ANIMATION_TEST_DIR) + "/motion_ref.py", TARVOS_MOTION_FIXTURE_DIR);
    return table;
}

const std::vector<f64>& value(const std::string& name) {
    return playback_support::entry(expected(), name);
}

std::vector<std::pair<std::string, std::string>> clips() {
    expected(); // writes the fixtures
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* name : {"fwd", "back", "left", "right", "idle"})
        out.push_back({name, test::read_file(std::string(TARVOS_MOTION_FIXTURE_DIR) + "/" + name + ".tc")});
    return out;
}

// Two parts: the motive "root" and "spine".
class Body : public playback_support::FakeParts {
public:
    u32 part_count() const override { return 2; }
    const char* part_name(u32 i) const override { return i ? "spine" : "root"; }
    const char* part_label(u32 i) const override { return i ? "Spine" : "Root"; }
    i32 part_parent(u32 i) const override { return i32(i) - 1; }
};

std::vector<std::string> lines_on(const std::vector<std::string>& lines, const std::string& channel) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.find("|" + channel + "|") != std::string::npos)
            out.push_back(l.substr(l.find("|" + channel + "|") + channel.size() + 2));
    return out;
}

struct MotionTest : ::testing::Test {
    playback_support::ClipPool pool{clips()};
    Body body;
    Motion m;
    MotionTest() { m.reset(&body); }

    // A DirectionalBlendXZ root over fwd, back, left, right.
    Node* directional() {
        Node* d = m.add_directional_blend_xz_node();
        for (const char* c : {"fwd", "back", "left", "right"})
            m.link(d, m.add_animation_node(c, true, 1.0f), 1.0f);
        return d;
    }
};

TEST_F(MotionTest, OneAnimationNodeReportsTheClipsDisplacementUntilItFinishes) {
    struct Row {
        bool looped;
        f32 time_scale;
        std::vector<f32> deltas; // z of each 0.25 s update; the clip runs z = 2 t over 1 s
        std::vector<bool> finished;
    };
    const Row rows[] = {
        {true, 1.0f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {false, false, false, false, false}},
        {false, 1.0f, {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f}, {false, false, false, true, true, true}},
        {false, 2.0f, {1.0f, 1.0f, 0.0f}, {false, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.looped << " " << row.time_scale);
        m.reset(&body);
        Node* a = m.add_animation_node("fwd", row.looped, 1.0f);
        ASSERT_NE(a, nullptr);
        EXPECT_FLOAT_EQ(a->_ani_speed, 2.0f);
        a->_time_scale = row.time_scale;
        EXPECT_FALSE(m.finished());
        for (size_t i = 0; i < row.deltas.size(); ++i) {
            Vector3 delta(9, 9, 9);
            m.update(0.25f, Vector3(), &delta);
            EXPECT_NEAR(delta.z, row.deltas[i], 1e-5f) << "update " << i;
            EXPECT_EQ(m.finished(), row.finished[i]) << "update " << i;
        }
        EXPECT_EQ(m.root_node(), a);
    }
    // A clip that is not loaded gives no node.
    EXPECT_EQ(m.add_animation_node("missing", true, 1.0f), nullptr);
    EXPECT_EQ(m.node_count(), 1u);
}

TEST_F(MotionTest, ValidationMessagesAreExactAndEmptyTheTree) {
    struct Row {
        const char* what;
        void (*build)(Motion&);
        std::vector<std::string> node_errors;
    };
    const Row rows[] = {
        {"a blend without children",
         [](Motion& m) { m.add_blend_node(0.5f); },
         {"node[0] : missing child[0]\n", "node[0] : missing child[1]\n"}},
        {"directional children that are missing, not clips, still or empty",
         [](Motion& m) {
             Node* d = m.add_directional_blend_xz_node();
             m.link(d, m.add_animation_node("fwd", true, 1.0f), 1.0f);
             m.link(d, m.add_param1_blend_node(), 1.0f);
             m.link(d, m.add_animation_node("idle", true, 1.0f), 1.0f);
         },
         {"node[0] : invalid child[1] type (must by Animation)\n",
          "node[0] : invalid child[2] animation \"idle\" speed (0.000000)\n", "node[0] : missing child[3]\n"}},
        {"a velocity node without its clip",
         [](Motion& m) { m.add_animation_by_velocity_node(); },
         {"node[0] : missing child[0]\n"}},
        {"a velocity node over a still clip at speed 0",
         [](Motion& m) {
             Node* v = m.add_animation_by_velocity_node();
             m.link(v, m.add_animation_node("idle", true, 0.0f), 1.0f);
         },
         {"node[0] : invalid child[0] animation \"idle\" duration (0.000000)\n",
          "node[0] : invalid child[0] animation \"idle\" speed (0.000000)\n"}},
        {"a velocity node over a pose blend",
         [](Motion& m) {
             Node* v = m.add_animation_by_velocity_node();
             m.link(v, m.add_param1_blend_node(), 1.0f);
         },
         {"node[0] : invalid child[0] type (must by Animation)\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m.reset(&body);
        row.build(m);
        test::LogSession log;
        EXPECT_FALSE(m.validate());
        EXPECT_EQ(lines_on(log.lines(), "ani2::Motion::Node"), row.node_errors);
        EXPECT_EQ(lines_on(log.lines(), "ani.Motion"),
                  (std::vector<std::string>{"tree is invalid, all nodes removed\n"}));
        EXPECT_EQ(m.node_count(), 0u);
        EXPECT_EQ(m.root_node(), nullptr);
        m.update(0.1f, Vector3(1, 0, 0), nullptr); // nothing to do
        EXPECT_EQ(m.phase(), 0.0f);
    }
}

TEST_F(MotionTest, TwoRootsAssertAndTheLastNodeInOrderIsTheRoot) {
    Node* a = m.add_animation_node("fwd", true, 1.0f);
    Node* b = m.add_animation_node("back", true, 1.0f);
    test::AssertRecorder asserts;
    EXPECT_TRUE(m.validate());
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.failures()[0].message, "root_cnt <= 1");
    EXPECT_EQ(m.eval_order(0), a);
    EXPECT_EQ(m.root_node(), b);
}

TEST_F(MotionTest, AnimationByVelocityWalksItsClipByDistance) {
    Node* v = m.add_animation_by_velocity_node();
    Node* clip = m.add_animation_node("fwd", true, 1.0f); // 2 units per pass of 1 s
    m.link(v, clip, 1.0f);
    EXPECT_FALSE(clip->_self_eval);
    struct Row {
        f32 dt;
        Vector3 step;
        f32 phase, velocity_z;
    };
    const Row rows[] = {
        {0.5f, {0, 0, 0.5f}, 0.25f, 1.0f},   // a quarter pass
        {0.5f, {0, 0, 0}, 0.25f, 0.0f},      // no step: the phase stays, the velocity is 0
        {1e-7f, {0, 0, 5}, 0.25f, 0.0f},     // a step below 1e-6 s changes nothing
        {0.5f, {0.9f, 0, 1.2f}, 1.0f, 2.4f}, // the end of the pass stays the end
        {0.5f, {0, 0, 3.0f}, 0.5f, 6.0f},    // wraps past the end
        {1.0f, {0, 0, 2e9f}, 1.0f, 2e9f},    // a huge step wraps at once
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.dt << " " << row.step.z);
        m.update(row.dt, row.step, nullptr);
        EXPECT_NEAR(m.phase(), row.phase, 1e-4f);
        EXPECT_NEAR(m.root_velocity().z, row.velocity_z, 1e-3f * Mathf::max(1.0f, row.velocity_z));
    }
    const MultiPartPose* pose = m.evaluate_pose();
    ASSERT_NE(pose, nullptr);
    expect_part(*pose, 1, value("spine.fwd"));
}

TEST_F(MotionTest, DirectionalBlendPicksTwoClipsByTheStepsDirection) {
    Node* d = directional();
    struct Row {
        Vector3 step;
        u32 select0, select1;
        f32 factor;
    };
    const Row rows[] = {
        {{1, 0, 0}, 1, 3, 1.0f},  // z = 0 counts as backward
        {{-1, 0, 1}, 0, 2, 0.5f}, // forward and left
        {{0.3f, 5, -0.4f}, 1, 3, 0.3f / 0.7f},
    };
    for (const Row& row : rows) {
        m.update(0.1f, row.step, nullptr);
        EXPECT_EQ(d->_select[0], row.select0);
        EXPECT_EQ(d->_select[1], row.select1);
        EXPECT_NEAR(d->_select_weight, row.factor, 1e-6f);
        EXPECT_NEAR(m.root_velocity().x, row.step.x / 0.1f, 1e-4f);
    }
    // Along +X the pose is "right"'s; "back" gets the weight 0.
    m.update(0.1f, Vector3(1, 0, 0), nullptr);
    const MultiPartPose* pose = m.evaluate_pose();
    ASSERT_NE(pose, nullptr);
    expect_part(*pose, 1, value("nlerp.back.right.1"));
    // Standing still selects child 0 and zeroes the node's weight.
    m.update(0.1f, Vector3(0, 3, 0), nullptr);
    EXPECT_EQ(d->_select[0], 0u);
    EXPECT_EQ(d->_weight, 0.0f);
}

TEST_F(MotionTest, ParameterBlendsWeighTheirChildren) {
    // ParamXBlend: p < 0 blends child 0 towards child 1, p > 0 towards child 2.
    Node* x = m.add_paramx_blend_node();
    for (const char* c : {"fwd", "back", "right"})
        m.link(x, m.add_animation_node(c, true, 1.0f), 1.0f);
    const std::pair<f32, const char*> rows[] = {{-0.25f, "nlerp.fwd.back.0.25"}, {0.3f, "nlerp.fwd.right.0.3"}};
    for (const auto& row : rows) {
        x->_param = row.first;
        m.update(0.1f, Vector3(), nullptr);
        const MultiPartPose* pose = m.evaluate_pose();
        ASSERT_NE(pose, nullptr);
        expect_part(*pose, 1, value(row.second));
    }

    // Param1Blend: the pose gives child 1 the weight p, root motion gives child 0 the weight p; the time
    // scales bring both children to the length p L0 + (1 - p) L1.
    m.reset(&body);
    Node* p1 = m.add_param1_blend_node();
    Node* fwd = m.add_animation_node("fwd", true, 1.0f);   // 1 s, z = 2 t
    Node* back = m.add_animation_node("back", true, 1.0f); // 0.5 s, z = -2 t
    m.link(p1, fwd, 1.0f);
    m.link(p1, back, 3.0f);
    p1->_param = 0.25f;
    m.validate();
    EXPECT_FLOAT_EQ(fwd->_weight, 0.25f);
    EXPECT_FLOAT_EQ(back->_weight, 0.75f);
    const f32 length = 0.25f * 1.0f + 0.75f * 0.5f;
    EXPECT_FLOAT_EQ(fwd->_time_scale, length / 1.0f);
    EXPECT_FLOAT_EQ(back->_time_scale, length / 0.5f);
    Vector3 delta;
    m.update(0.1f, Vector3(), &delta);
    m.update(0.1f, Vector3(), &delta);
    const f32 dz0 = 2.0f * 0.1f * fwd->_time_scale, dz1 = -2.0f * 0.1f * back->_time_scale;
    EXPECT_NEAR(delta.z, 0.25f * dz0 + 0.75f * dz1, 1e-5f);
    // Each clip measures its velocity over its own scaled step: 2 and -2 per second of clip time.
    EXPECT_NEAR(m.root_velocity().z, 0.25f * 2.0f + 0.75f * -2.0f, 1e-4f);
    p1->_param = 0.3f;
    m.update(0.1f, Vector3(), nullptr);
    expect_part(*m.evaluate_pose(), 1, value("nlerp.fwd.back.0.3"));
}

TEST_F(MotionTest, ASyncedFollowerKeepsTheMastersPhase) {
    Node* p1 = m.add_param1_blend_node();
    Node* master = m.add_animation_node("fwd", true, 1.0f);     // 1 s
    Node* follower = m.add_animation_node("right", true, 1.0f); // 2 s
    m.link(p1, master, 1.0f);
    m.link(p1, follower, 1.0f);
    m.set_sync(master, follower, true);
    m.validate();
    EXPECT_EQ(m.eval_order(0), master); // masters before followers
    EXPECT_EQ(m.eval_order(1), follower);
    for (f32 dt : {0.1f, 0.3f, 0.45f, 0.2f}) {
        m.update(dt, Vector3(), nullptr);
        const f32 phase = master->_ani.time() / master->_ani.duration();
        EXPECT_NEAR(follower->_ani.time() / follower->_ani.duration(), phase, 1e-5f);
        EXPECT_EQ(follower->_delta, master->_delta);
    }
}

TEST_F(MotionTest, FreezingAndCrossFadingReachTheNewPoseAtTheEnd) {
    m.add_animation_node("fwd", true, 1.0f);
    m.update(0.3f, Vector3(), nullptr);
    Node* frozen = m.evaluate();
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(m.node_count(), 1u);
    EXPECT_EQ(frozen->_kind, u32(Motion::kindPose));
    EXPECT_TRUE(m.finished());
    expect_part(frozen->_pose, 1, value("spine.fwd"));

    Node* next = m.add_animation_node("right", true, 1.0f);
    Node* fade = m.add_blend_node(0.5f);
    m.link(fade, frozen, 1.0f);
    m.link(fade, next, 1.0f);
    EXPECT_EQ(frozen->_weight, 1.0f);
    EXPECT_EQ(next->_weight, 0.0f);
    f32 elapsed = 0.0f;
    for (const char* t : {"0.125", "0.25", "0.375", "0.5"}) {
        SCOPED_TRACE(t);
        const f32 dt = std::strtof(t, nullptr) - elapsed;
        elapsed += dt;
        Vector3 delta;
        m.update(dt, Vector3(), &delta);
        EXPECT_EQ(m.root_node(), fade);
        EXPECT_EQ(m.node_count(), 3u);
        EXPECT_EQ(m.root_velocity(), next->_velocity); // the frozen side adds no velocity to the sum
        // The delta is weighted: the frozen side's zero by 1 - w, the new side's by w (1 at the end).
        const f32 w = std::strtof(t, nullptr) / 0.5f;
        EXPECT_NEAR(delta.x, w * next->_delta.x, 1e-6f);
        EXPECT_GT(next->_delta.x, 0.0f);
        const MultiPartPose* pose = m.evaluate_pose();
        ASSERT_NE(pose, nullptr);
        expect_part(*pose, 1, value(std::string("fade.") + t));
    }
    EXPECT_EQ(fade->_local_time, 0.5f);
    // The update after the end removes the frozen side and the fade.
    m.update(0.1f, Vector3(), nullptr);
    EXPECT_EQ(m.node_count(), 1u);
    EXPECT_EQ(m.root_node(), next);
    EXPECT_EQ(next->_depth, 0u);
    EXPECT_EQ(next->_parent, nullptr);
    expect_part(*m.evaluate_pose(), 1, value("spine.right"));
    // The records of the removed nodes are free again.
    for (u32 i = 1; i < Motion::MaxNodes; ++i)
        EXPECT_NE(m.add_param1_blend_node(), nullptr) << i;
}

TEST_F(MotionTest, TheSafePathsAfterTheAssertions) {
    test::AssertRecorder asserts;
    // A 17th node gives null.
    for (u32 i = 0; i < Motion::MaxNodes; ++i)
        ASSERT_NE(m.add_param1_blend_node(), nullptr) << i;
    EXPECT_EQ(m.add_param1_blend_node(), nullptr);
    EXPECT_TRUE(asserts.fired("node"));
    EXPECT_EQ(m.node_count(), Motion::MaxNodes);

    // A seventh child is not linked.
    m.reset(&body);
    Node* parent = m.add_paramx_blend_node();
    Node* kids[7];
    for (Node*& k : kids)
        k = m.add_animation_node("fwd", true, 1.0f);
    for (Node* k : kids)
        m.link(parent, k, 1.0f);
    bool seventh = false;
    for (const test::AssertRecorder::Failure& f : asserts.failures())
        seventh = seventh || f.message == "i < (sizeof(_child)/sizeof(_child[0]))";
    EXPECT_TRUE(seventh);
    EXPECT_EQ(kids[6]->_parent, nullptr);
    EXPECT_EQ(parent->_child[5], kids[5]);

    // A node whose required child is missing at update or evaluation time skips its work.
    m.reset(&body);
    Node* p1 = m.add_param1_blend_node();
    m.link(p1, m.add_animation_node("fwd", true, 1.0f), 1.0f);
    Node* x = m.add_paramx_blend_node();
    m.link(p1, x, 1.0f);
    m.link(x, m.add_animation_node("back", true, 1.0f), 1.0f);
    const size_t before = asserts.count();
    m.update(0.1f, Vector3(), nullptr);
    EXPECT_NE(m.evaluate_pose(), nullptr);
    EXPECT_GT(asserts.count(), before);
    EXPECT_TRUE(asserts.fired("_child[1]") || asserts.fired("n._child[i] != nullptr"));
}

TEST_F(MotionTest, AStepAllocatesNothing) {
    // The node records come in one block on the first add; later adds take records from it.
    Motion::release_spare_blocks();
    const i32 first = MemoryManager::std_allocator()->stats().alloc;
    Node* d = m.add_directional_blend_xz_node();
    EXPECT_EQ(MemoryManager::std_allocator()->stats().alloc, first + 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % 16, 0u);
    m.reset(&body);
    directional();
    m.update(0.1f, Vector3(0, 0, 1), nullptr);
    m.evaluate_pose();
    Allocator* allocators[] = {MemoryManager::std_allocator(), MemoryManager::tmp_allocator()};
    i32 before[2];
    for (u32 i = 0; i < 2; ++i)
        before[i] = allocators[i]->stats().alloc;
    for (u32 step = 0; step < 100; ++step) {
        m.update(1.0f / 30.0f, Vector3(0.01f * f32(step % 7) - 0.03f, 0, 0.05f), nullptr);
        m.evaluate_pose();
    }
    for (u32 i = 0; i < 2; ++i)
        EXPECT_EQ(allocators[i]->stats().alloc, before[i]) << allocators[i]->name();
}

// A tree made after another has gone (a character following one of its kind) takes the gone tree's node block,
// whose clip players bind the same clips in the storage they kept: building and stepping it allocates nothing.
TEST_F(MotionTest, ATreeMadeAfterOneHasGoneBindsItsClipsInTheStorageItKept) {
    const auto build_and_step = [&](Motion& tree) {
        tree.reset(&body);
        Node* d = tree.add_directional_blend_xz_node();
        for (const char* c : {"fwd", "back", "left", "right"})
            tree.link(d, tree.add_animation_node(c, true, 1.0f), 1.0f);
        tree.update(0.1f, Vector3(0, 0, 1), nullptr);
        ASSERT_NE(tree.evaluate_pose(), nullptr);
    };
    // The gone tree is built twice, as a character's trees are built again and again: each clip player binds both
    // of its sets of entries.
    {
        Motion gone;
        build_and_step(gone);
        build_and_step(gone);
    }
    const i64 before = test::allocation_calls();
    Motion next;
    build_and_step(next);
    EXPECT_EQ(test::allocation_calls() - before, 0);
    EXPECT_EQ(next.node_count(), 5u);
}

} // namespace motion_test
