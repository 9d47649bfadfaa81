// Collision shapes at world scale 2: every kind against the shape made directly in the library with its
// sizes times the scale, the kinds that give null, clones, compounds, hulls and the local scaling.
#include "Core/da/da_Enum.h"
#include "Core/mem/HeapAllocator.h"
#include "Core/str/StringUtil.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_Shape.h"

#include "PhysicsTestSupport.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>

namespace {

using phys_test::expect_same_aabb;

struct CollisionShapeTest : phys_test::ScaleFixture {
    CollisionShapeTest() { set_scale(2.0f); }
};

TEST_F(CollisionShapeTest, EveryKindMatchesTheLibraryShapeOfItsScaledSizes) {
    const btSphereShape sphere(1.0f);
    const btCapsuleShape capsule_y(1.0f, 4.0f);
    const btCapsuleShapeX capsule_x(1.0f, 4.0f);
    const btCapsuleShapeZ capsule_z(1.0f, 4.0f);
    const btCylinderShape cylinder_y(btVector3(1, 2, 1));
    const btCylinderShapeX cylinder_x(btVector3(2, 1, 1));
    const btCylinderShapeZ cylinder_z(btVector3(1, 1, 2));
    const btBoxShape box(btVector3(1, 2, 3));
    const struct {
        u32 kind;
        const btCollisionShape& expected;
        int library_type;
    } cases[] = {
        {1, sphere, SPHERE_SHAPE_PROXYTYPE},       {2, capsule_y, CAPSULE_SHAPE_PROXYTYPE},
        {3, capsule_x, CAPSULE_SHAPE_PROXYTYPE},   {4, capsule_z, CAPSULE_SHAPE_PROXYTYPE},
        {5, cylinder_y, CYLINDER_SHAPE_PROXYTYPE}, {6, cylinder_x, CYLINDER_SHAPE_PROXYTYPE},
        {7, cylinder_z, CYLINDER_SHAPE_PROXYTYPE}, {8, box, BOX_SHAPE_PROXYTYPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Radius 0.5 and length 2 (capsules), half length 1 (cylinders); the box's third size is 1.5.
        const f32 b = c.kind <= 4 ? 2.0f : 1.0f;
        CollisionShape* shape = CollisionShape::create(c.kind, 0.5f, b, c.kind == 8 ? 1.5f : 0.0f);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->kind(), c.kind);
        EXPECT_EQ(shape->bt_shape()->getShapeType(), c.library_type);
        expect_same_aabb(shape->bt_shape(), c.expected);
        CollisionShape::destroy(shape);
    }
    // The dimensions are kept as given.
    CollisionShape* cylinder = CollisionShape::create(5, 0.5f, 1.0f, 0.0f);
    EXPECT_EQ(cylinder->a(), 0.5f);
    EXPECT_EQ(cylinder->b(), 1.0f);
    EXPECT_EQ(cylinder->c(), 0.0f);
    EXPECT_EQ(static_cast<btCylinderShape*>(cylinder->bt_shape())->getHalfExtentsWithMargin(), btVector3(1, 2, 1));
    CollisionShape::destroy(cylinder);
}

TEST_F(CollisionShapeTest, KindElevenIsAGroundPlaneThroughTheOrigin) {
    CollisionShape* plane = CollisionShape::create(11, 0.0f, 1.0f, 0.0f);
    ASSERT_NE(plane, nullptr);
    auto* library = static_cast<btStaticPlaneShape*>(plane->bt_shape());
    ASSERT_EQ(library->getShapeType(), STATIC_PLANE_PROXYTYPE);
    EXPECT_EQ(library->getPlaneNormal(), btVector3(0, 1, 0));
    EXPECT_EQ(library->getPlaneConstant(), 0.0f);
    CollisionShape::destroy(plane);

    CollisionShape* tilted = CollisionShape::create(11, 3.0f, 0.0f, 4.0f);
    EXPECT_NEAR(static_cast<btStaticPlaneShape*>(tilted->bt_shape())->getPlaneNormal().x(), 0.6f, 1e-6f);
    CollisionShape::destroy(tilted);
}

TEST_F(CollisionShapeTest, KindsWithoutAShapeGiveNull) {
    for (u32 kind : {0u, 9u, 12u, 16u, 0xFFFFFFFFu})
        EXPECT_EQ(CollisionShape::create(kind, 1.0f, 1.0f, 1.0f), nullptr) << kind;
    // A plane needs a direction for its normal.
    EXPECT_EQ(CollisionShape::create(11, 0.0f, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(phys_test::count_prefix(log.lines(), "error|CollisionShape|plane normal"), 1u);
    // The triangle-mesh kind is a shape without a library shape yet.
    CollisionShape* mesh = CollisionShape::create(10, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->bt_shape(), nullptr);
    mesh->set_scale(2.0f, 2.0f, 2.0f);
    CollisionShape::destroy(mesh);
    CollisionShape::destroy(nullptr);
}

TEST_F(CollisionShapeTest, ClonesRepeatTheKindAndSizes) {
    CollisionShape* box = CollisionShape::create(8, 0.5f, 1.0f, 1.5f);
    CollisionShape* copy = CollisionShape::clone(box);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->bt_shape(), box->bt_shape());
    EXPECT_EQ(copy->kind(), 8u);
    EXPECT_EQ(copy->c(), 1.5f);
    expect_same_aabb(copy->bt_shape(), *box->bt_shape());
    const f32 points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    CollisionShape* hull = CollisionShape::create_convex_hull(points, 3);
    CollisionShape* compound = CollisionShape::create_compound(0, nullptr);
    EXPECT_EQ(CollisionShape::clone(hull), nullptr);
    EXPECT_EQ(CollisionShape::clone(compound), nullptr);
    EXPECT_EQ(CollisionShape::clone(nullptr), nullptr);
    for (CollisionShape* s : {box, copy, hull, compound})
        CollisionShape::destroy(s);
}

Matrix4 placed(f32 x, f32 y, f32 z) {
    // A quarter turn about Z: x goes to y.
    return Matrix4(0, -1, 0, x, 1, 0, 0, y, 0, 0, 1, z, 0, 0, 0, 1);
}

TEST_F(CollisionShapeTest, ACompoundHoldsItsSpheresCapsulesAndBoxes) {
    const CollisionShape::CompoundChild children[] = {
        {1, 0.5f, 0.0f, 0.0f, placed(1, 0, 0)},
        {5, 0.5f, 1.0f, 0.0f, placed(0, 0, 0)},
        {8, 0.5f, 1.0f, 1.5f, placed(0, 2, 3)},
    };
    const i32 live = PhysMemory::allocator()->stats().live;
    CollisionShape* shape = CollisionShape::create_compound(3, children);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind(), 16u);
    EXPECT_EQ(shape->a(), 0.0f);
    auto* compound = static_cast<btCompoundShape*>(shape->bt_shape());
    ASSERT_EQ(compound->getNumChildShapes(), 2);
    EXPECT_NE(compound->getDynamicAabbTree(), nullptr);

    {
        // The same compound made directly: translations times the scale, the basis as the matrix has it.
        btCompoundShape expected(true);
        btSphereShape sphere(1.0f);
        btBoxShape box(btVector3(1, 2, 3));
        btTransform t;
        t.getBasis().setValue(0, -1, 0, 1, 0, 0, 0, 0, 1);
        t.setOrigin(btVector3(2, 0, 0));
        expected.addChildShape(t, &sphere);
        t.setOrigin(btVector3(0, 4, 6));
        expected.addChildShape(t, &box);
        EXPECT_EQ(compound->getChildTransform(1).getBasis()[0], btVector3(0, -1, 0));
        EXPECT_EQ(compound->getChildTransform(1).getOrigin(), btVector3(0, 4, 6));
        expect_same_aabb(compound, expected);
    }

    // The compound owns its children: they go with it.
    CollisionShape::destroy(shape);
    EXPECT_EQ(PhysMemory::allocator()->stats().live, live);
}

TEST_F(CollisionShapeTest, AHullTakesItsPointsTimesTheScale) {
    EXPECT_EQ(CollisionShape::create_convex_hull(nullptr, 0), nullptr);
    const f32 points[] = {1, 2, 3, -1, 0, 0, 0, -2, 1, 0, 0, -1};
    EXPECT_EQ(CollisionShape::create_convex_hull(points, 0), nullptr);
    EXPECT_EQ(phys_test::count_prefix(log.lines(), "error|CollisionShape|convex hull of no points"), 2u);
    // A count whose scaled copy would not fit is refused before a point is read.
    EXPECT_EQ(CollisionShape::create_convex_hull(points, 0x20000000u), nullptr);
    EXPECT_TRUE(phys_test::has_line(
        log.lines(), "error|CollisionShape|convex hull of 536870912 points is too large, no shape made\n"));

    const i32 live = PhysMemory::allocator()->stats().live;
    CollisionShape* hull = CollisionShape::create_convex_hull(points, 4);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->kind(), 9u);
    auto* library = static_cast<btConvexHullShape*>(hull->bt_shape());
    ASSERT_EQ(library->getNumPoints(), 4);
    EXPECT_EQ(library->getUnscaledPoints()[0], btVector3(2, 4, 6));
    {
        const f32 scaled[] = {2, 4, 6, -2, 0, 0, 0, -4, 2, 0, 0, -2};
        const btConvexHullShape expected(scaled, 4, 12);
        expect_same_aabb(library, expected);
    }
    CollisionShape::destroy(hull);
    EXPECT_EQ(PhysMemory::allocator()->stats().live, live);
}

TEST_F(CollisionShapeTest, LocalScalingLeavesTheDimensions) {
    CollisionShape* box = CollisionShape::create(8, 0.5f, 1.0f, 1.5f);
    box->set_scale(1.5f, 1.5f, 1.5f);
    EXPECT_EQ(box->bt_shape()->getLocalScaling(), btVector3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(box->a(), 0.5f);
    EXPECT_EQ(box->b(), 1.0f);
    EXPECT_EQ(box->c(), 1.5f);
    btBoxShape expected(btVector3(1, 2, 3));
    expected.setLocalScaling(btVector3(1.5f, 1.5f, 1.5f));
    expect_same_aabb(box->bt_shape(), expected);
    CollisionShape::destroy(box);
}

TEST_F(CollisionShapeTest, TheKindsHaveTheirEnumNames) {
    CollisionShape::register_types();
    CollisionShape::register_types();
    Enum kind(StringUtil::hash("CollisionShape.Type"));
    kind.assign("CylinderY");
    EXPECT_EQ(kind.value(), 5u);
    kind.set_value(10);
    EXPECT_STREQ(kind.name(), "TriMesh");
    kind.set_value(11);
    EXPECT_STREQ(kind.name(), "<unknown>");
    EXPECT_EQ(phys_test::count_prefix(log.lines(), "warning|"), 0u);
}

} // namespace
