#include "Engine/Visual/Node3D.h"

#include "Engine/Visual/MultiPartObject3D.h"
#include "VisualTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using visual_test::translation;

void expect_translation(const Matrix4& m, f32 x, f32 y, f32 z) {
    EXPECT_NEAR(m.m[3], x, 1e-5f);
    EXPECT_NEAR(m.m[7], y, 1e-5f);
    EXPECT_NEAR(m.m[11], z, 1e-5f);
    EXPECT_EQ(m.m[12], 0.0f);
    EXPECT_EQ(m.m[13], 0.0f);
    EXPECT_EQ(m.m[14], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Node3D, RootCachesItsWorldUntilInvalidated) {
    Null node;
    EXPECT_EQ(node.world_xform(), Matrix4());
    node.set_local_xform(translation(1, 2, 3));
    expect_translation(node.world_xform(), 1, 2, 3);
    EXPECT_TRUE(node.flags() & Node3D::nodeWorldValid);

    // Written in place without invalidate: the cached world stays.
    node.local_xform_for_writing() = translation(7, 8, 9);
    expect_translation(node.world_xform(), 1, 2, 3);
    node.invalidate();
    EXPECT_FALSE(node.flags() & Node3D::nodeCacheBits);
    expect_translation(node.world_xform(), 7, 8, 9);
    EXPECT_EQ(node.world_position(), Vector3(7, 8, 9));
    EXPECT_TRUE(node.flags() & Node3D::nodePosValid);
}

TEST(Node3D, GrandchildFollowsAMovedGrandparentWithoutInvalidate) {
    visual_test::TestParts parts;
    Null grandparent, parent, child;
    grandparent.set_local_xform(translation(10, 0, 0));
    parent.set_local_xform(translation(0, 0, 3));
    grandparent.attach_child(&parent, &parts, "hand");
    parent.attach_child(&child, &parts, "tip");
    ASSERT_EQ(parent.parent(), &grandparent);
    ASSERT_EQ(child.parent(), &parent);
    // grandparent (10, 0, 0), hand (0, 2, 0), parent's own (0, 0, 3), tip (0, 0, 1).
    expect_translation(parent.world_xform(), 10, 2, 3);
    expect_translation(child.world_xform(), 10, 2, 4);
    ASSERT_TRUE(child.flags() & Node3D::nodeWorldValid);

    // A quarter turn about +Y (+Z to +X) at (-4, 0, 0): invalidate reaches the parent, not the child.
    Matrix4 moved = visual_test::rotation_y(static_cast<f32>(M_PI / 2));
    moved.m[3] = -4;
    grandparent.set_local_xform(moved);
    EXPECT_TRUE(child.flags() & Node3D::nodeWorldValid);
    expect_translation(parent.world_xform(), -1, 2, 0);
    expect_translation(child.world_xform(), 0, 2, 0);
    // The child's axes turned with it: its +Z now points along +X.
    EXPECT_NEAR(child.world_xform().m[2], 1.0f, 1e-6f);
}

// A child keeps its world transform between calls only while nothing above it or in it changed: each change
// below is made with no notice to the child, which must show it at its next call. Expected translations are the
// sums of the chain's translations.
TEST(Node3D, AKeptChildWorldFollowsEveryChangeAboveAndInIt) {
    visual_test::TestParts parts;
    Null grandparent, parent, other, child, on_part;
    grandparent.set_local_xform(translation(10, 0, 0));
    parent.set_local_xform(translation(0, 0, 3));
    other.set_local_xform(translation(0, 5, 0));
    child.set_local_xform(translation(1, 0, 0));
    on_part.set_local_xform(translation(0, 0, 2));
    auto expect_at = [](const char* after, Node3D& node, f32 x, f32 y, f32 z) {
        SCOPED_TRACE(after);
        expect_translation(node.world_xform(), x, y, z);
    };
    ASSERT_TRUE(grandparent.adopt_child(&parent));
    ASSERT_TRUE(parent.adopt_child(&child));
    parent.attach_child(&on_part, &parts, "hand");
    // other and parent have had their world transforms written as often when the child moves over.
    expect_translation(other.world_xform(), 0, 5, 0);
    expect_translation(child.world_xform(), 11, 0, 3);
    expect_at("asked again", child, 11, 0, 3);
    expect_translation(on_part.world_xform(), 10, 2, 5);

    grandparent.set_local_xform(translation(20, 0, 0));
    expect_at("a moved grandparent", child, 21, 0, 3);
    expect_at("a moved grandparent, on a part", on_part, 20, 2, 5);
    grandparent.set_local_xform_and_world(translation(30, 0, 0));
    expect_at("a grandparent moved with its world", child, 31, 0, 3);
    parent.local_xform_for_writing() = translation(0, 0, 4);
    expect_at("a parent's transform written in place", child, 31, 0, 4);
    child.local_xform_for_writing() = translation(2, 0, 0);
    expect_at("its own transform written in place", child, 32, 0, 4);
    parts.set_part_local_xform(1, translation(0, 7, 0));
    expect_at("a moved part", on_part, 30, 7, 6);
    ASSERT_TRUE(other.adopt_child(&child));
    expect_at("another parent", child, 2, 5, 0);
    other.detach();
    parent.detach();
}

// world = parent x local element by element: a sum of three products that are all -0 stays -0, the
// translation column takes the parent's translation, and the bottom row is (0, 0, 0, 1).
TEST(Node3D, AChildsWorldIsTheElementwiseProductDownToTheSignOfZero) {
    Null parent, child;
    Matrix4 mirrored;
    mirrored.m[0] = -1.0f, mirrored.m[1] = -0.0f, mirrored.m[2] = -0.0f, mirrored.m[3] = 5.0f;
    parent.set_local_xform(mirrored);
    Matrix4 flat = translation(1, 2, 3);
    flat.m[0] = 0.0f; // the x axis squashed: column 0 is all zero
    child.set_local_xform(flat);
    ASSERT_TRUE(parent.adopt_child(&child));
    const Matrix4& world = child.world_xform();
    EXPECT_EQ(world.m[0], 0.0f);
    EXPECT_TRUE(std::signbit(world.m[0]));
    EXPECT_FALSE(std::signbit(world.m[5]));
    expect_translation(world, -1 + 5, 2, 3);
}

TEST(Node3D, AttachingTwiceKeepsOneEntryAndTakesTheNewPart) {
    visual_test::TestParts parts;
    Null parent, child;
    parent.attach_child(&child, &parts, "hand");
    parent.attach_child(&child, &parts, "tip");
    ASSERT_EQ(parent.children().count(), 1u);
    EXPECT_EQ(parent.children()[0], &child);
    EXPECT_EQ(child.part_index(), 2);
    EXPECT_EQ(child.part_object(), &parts);
    expect_translation(child.world_xform(), 0, 0, 1);
}

TEST(Node3D, UnknownPartLeavesTheEarlierAttachment) {
    test::LogSession log;
    visual_test::TestParts parts;
    Null first, second, child;
    first.attach_child(&child, &parts, "hand");
    log.clear();
    second.attach_child(&child, &parts, "Hand");
    EXPECT_EQ(video_test::errors(log, "Node3D"),
              std::vector<std::string>{"part named \"Hand\" not found, child attaching ignored\n"});
    EXPECT_EQ(child.parent(), &first);
    EXPECT_EQ(child.part_index(), 1);
    EXPECT_TRUE(second.children().empty());
    EXPECT_EQ(first.children().count(), 1u);
}

TEST(Node3D, NullObjectIsAnAssertionAndChangesNothing) {
    test::AssertRecorder asserts;
    Null parent, child;
    parent.attach_child(&child, nullptr, "hand");
    EXPECT_TRUE(asserts.fired("obj"));
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_TRUE(parent.children().empty());
}

TEST(Node3D, CyclesAreRefused) {
    test::LogSession log;
    visual_test::TestParts parts;
    Null a, b;
    a.attach_child(&b, &parts, "hand");
    b.attach_child(&a, &parts, "hand"); // a is b's parent
    b.attach_child(&b, &parts, "hand");
    EXPECT_EQ(video_test::errors(log, "Node3D").size(), 2u);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_TRUE(b.children().empty());
    expect_translation(b.world_xform(), 0, 2, 0);
}

TEST(Node3D, MovingAChildToAnotherParentLeavesTheOldParentsList) {
    visual_test::TestParts parts;
    auto old_parent = std::make_unique<Null>();
    Null new_parent;
    auto child = std::make_unique<Null>();
    old_parent->attach_child(child.get(), &parts, "hand");
    new_parent.attach_child(child.get(), &parts, "tip");
    EXPECT_TRUE(old_parent->children().empty());
    EXPECT_EQ(new_parent.children().count(), 1u);
    // Neither order of destruction may reach a node that is gone (the sanitizer tree checks).
    child.reset();
    EXPECT_TRUE(new_parent.children().empty());
    old_parent.reset();
}

TEST(Node3D, DestroyingAParentFreesItsChildrenWithTheirLocalTransforms) {
    visual_test::TestParts parts;
    auto parent = std::make_unique<Null>();
    Null child;
    parent->set_local_xform(translation(5, 0, 0));
    child.set_local_xform(translation(0, 0, 3));
    parent->attach_child(&child, &parts, "hand");
    expect_translation(child.world_xform(), 5, 2, 3);
    parent.reset();
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_EQ(child.local_xform(), translation(0, 0, 3));
    expect_translation(child.world_xform(), 0, 0, 3);
}

TEST(Node3D, DestroyingAChildKeepsItsPlaceOutOfTheParentsList) {
    visual_test::TestParts parts;
    Null parent, sibling;
    parent.set_local_xform(translation(5, 0, 0));
    auto child = std::make_unique<Null>();
    parent.attach_child(child.get(), &parts, "hand");
    parent.attach_child(&sibling, &parts, "tip");
    child.reset();
    ASSERT_EQ(parent.children().count(), 1u);
    EXPECT_EQ(parent.children()[0], &sibling);
    EXPECT_EQ(parent.local_xform(), translation(5, 0, 0));
    EXPECT_EQ(sibling.parent(), &parent);
}

TEST(Node3D, WorldOrientationRemovesScale) {
    const f32 angle = 0.5f;
    Matrix4 local = visual_test::rotation_y(angle);
    for (u32 i : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u, 10u})
        local.m[i] *= 2.0f;
    local.m[3] = 3;
    Null node;
    node.set_local_xform(local);
    const Matrix3& r = node.world_orientation();
    const f32 c = std::cos(angle), s = std::sin(angle);
    const f32 expected[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_NEAR(r.m[i], expected[i], 1e-6f) << "element " << i;
    EXPECT_TRUE(node.flags() & Node3D::nodeQuatValid);
    EXPECT_TRUE(node.flags() & Node3D::nodeRotValid);
    // The quaternion of a turn by angle about +Y.
    const Quaternion& q = node.world_quaternion();
    EXPECT_NEAR(std::fabs(q.y), std::sin(angle / 2), 1e-6f);
    EXPECT_NEAR(std::fabs(q.w), std::cos(angle / 2), 1e-6f);
}

TEST(Node3D, AKeptOrientationFollowsEveryNewLocalTransformAndAMovingParent) {
    Null root, child;
    root.set_local_xform(visual_test::rotation_y(0.5f));
    EXPECT_NEAR(root.world_orientation().m[2], std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(root.world_orientation().m[2], std::sin(0.5f), 1e-6f) << "asked again";
    root.set_local_xform(visual_test::rotation_y(-0.25f));
    EXPECT_NEAR(root.world_orientation().m[2], std::sin(-0.25f), 1e-6f) << "after a new local transform";
    root.set_local_xform_and_world(visual_test::rotation_y(0.75f));
    EXPECT_NEAR(root.world_orientation().m[2], std::sin(0.75f), 1e-6f) << "after a new local-and-world transform";
    // A child's orientation follows its parent's moves, which the child is not told of.
    Null grand;
    ASSERT_TRUE(grand.adopt_child(&child));
    ASSERT_TRUE(child.adopt_child(&root));
    EXPECT_NEAR(root.world_orientation().m[2], std::sin(0.75f), 1e-6f);
    grand.set_local_xform(visual_test::rotation_y(0.25f));
    EXPECT_NEAR(root.world_orientation().m[2], std::sin(1.0f), 1e-5f);
    root.detach();
    child.detach();
}

TEST(Node3D, SettingsKeepTheirBitsApart) {
    Null node;
    EXPECT_EQ(node.sort_order(), 10000u);
    node.set_sort_order(-3);
    EXPECT_EQ(node.sort_order(), 9997u);
    node.set_hidden(true);
    node.set_quasi_trans(true);
    node.world_xform();
    node.set_hidden(false);
    EXPECT_EQ(node.flags(), Node3D::nodeQuasiTrans | Node3D::nodeWorldValid);
    node.set_pass_mask(0x5);
    EXPECT_TRUE(node.in_pass(2));
    EXPECT_FALSE(node.in_pass(1));
    EXPECT_FALSE(node.in_pass(32));
}

} // namespace
