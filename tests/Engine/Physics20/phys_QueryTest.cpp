// The world's ray and sweep queries against closed-form intersections of spheres, boxes and planes and
// against the same queries made directly in the library on the same objects, at world scales 1 and 2:
// the filters (phantoms, user types, all 32 mask bits), all-hits rays, sweeps that start inside, the
// swept object left out, rays and sweeps of no length and the counters.
#include "Core/app/FrameStats.h"
#include "Core/ct/Array.h"
#include "Core/math/Matrix4.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_Shape.h"

#include "PhysicsTestSupport.h"

#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>

namespace {

struct QueryTest : phys_test::SceneFixture {
    static Matrix4 at(f32 x, f32 y, f32 z) {
        Matrix4 m;
        m(0, 3) = x, m(1, 3) = y, m(2, 3) = z;
        return m;
    }
    static btTransform bt_at(f32 x, f32 y, f32 z) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(x, y, z) * phys::world_scale());
        return t;
    }
};

class RayQueryScales : public QueryTest, public ::testing::WithParamInterface<f32> {};

TEST_P(RayQueryScales, DistancesAndNormalsMatchTheClosedForm) {
    start(GetParam());
    PhysWorld* w = PhysWorld::Instance();
    const f32 root = std::sqrt(0.75f);
    // The library meets a sphere by an iterative convex cast that stops within 1e-3 library units of
    // the surface: a ray through the centre lands on it, an oblique one up to 1e-3 short.
    const struct {
        const char* name;
        u32 kind;
        f32 a, b, c;
        Vector3 place, from, to;
        f32 distance;
        Vector3 normal;
        f32 tolerance;
    } cases[] = {
        {"sphere", CollisionShape::typeSphere, 1, 0, 0, {5, 0, 0}, {0, 0, 0}, {10, 0, 0}, 4, {-1, 0, 0}, 1e-4f},
        {"sphere, oblique",
         CollisionShape::typeSphere,
         1,
         0,
         0,
         {5, 0, 0},
         {0, 0.5f, 0},
         {10, 0.5f, 0},
         5 - root,
         {-root, 0.5f, 0},
         1.5e-3f},
        {"box", CollisionShape::typeBox, 1, 2, 1, {5, 0, 0}, {0, 1, 0.5f}, {10, 1, 0.5f}, 4, {-1, 0, 0}, 1e-4f},
        {"box from above",
         CollisionShape::typeBox,
         1,
         2,
         1,
         {5, 0, 0},
         {5.5f, 7, 0},
         {5.5f, -7, 0},
         5,
         {0, 1, 0},
         1e-4f},
        {"plane",
         CollisionShape::typePlane,
         0,
         1,
         0,
         {0, 0, 0},
         {1, 3, 0},
         {4, -3, 0},
         0.5f * std::sqrt(45.0f),
         {0, 1, 0},
         1e-4f},
        {"tilted plane",
         CollisionShape::typePlane,
         1,
         1,
         0,
         {0, 0, 0},
         {4, 0, 0},
         {-4, 0, 0},
         4,
         {std::sqrt(0.5f), std::sqrt(0.5f), 0},
         1e-4f},
    };
    for (const auto& c : cases) {
        CollisionObject* o = place(shape(c.kind, c.a, c.b, c.c), c.place.x, c.place.y, c.place.z);
        RayHit hit;
        ASSERT_TRUE(w->ray_test(c.from.x, c.from.y, c.from.z, c.to.x, c.to.y, c.to.z, hit)) << c.name;
        EXPECT_EQ(hit.object, o) << c.name;
        EXPECT_NEAR(hit.distance, c.distance, c.tolerance) << c.name;
        EXPECT_NEAR(hit.normal.x, c.normal.x, c.tolerance) << c.name;
        EXPECT_NEAR(hit.normal.y, c.normal.y, c.tolerance) << c.name;
        EXPECT_NEAR(hit.normal.z, c.normal.z, c.tolerance) << c.name;
        // The library meets a plane as triangles, a convex shape as a whole.
        EXPECT_EQ(hit.triangle_index, c.kind == CollisionShape::typePlane ? 0 : -1) << c.name;
        CollisionObject::destroy(o);
        objects.clear();
    }
}

// A field of boxes crossed diagonally: as many hits, of the same objects at the same fractions, as the
// library's all-hits callback finds on the same world.
TEST_P(RayQueryScales, AllHitsAreTheLibrarysAllHits) {
    start(GetParam());
    const f32 s = GetParam();
    CollisionShape* box = shape(CollisionShape::typeBox, 0.4f, 0.4f, 0.4f);
    for (int i = 0; i < 36; ++i)
        place(box, f32(i % 6), 0.1f * f32(i % 3), f32(i / 6));
    const Vector3 from(-1, 0, -0.7f), to(6, 0.2f, 5.8f);
    Array<RayHit> hits;
    const u32 n = PhysWorld::Instance()->ray_test_all(from, to, -1, hits);

    btCollisionWorld::AllHitsRayResultCallback direct(btVector3(from.x, from.y, from.z) * s,
                                                      btVector3(to.x, to.y, to.z) * s);
    direct.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    world()->rayTest(direct.m_rayFromWorld, direct.m_rayToWorld, direct);
    ASSERT_GT(direct.m_collisionObjects.size(), 3);
    ASSERT_EQ(n, u32(direct.m_collisionObjects.size()));
    ASSERT_EQ(hits.count(), n);
    const f32 length = std::sqrt(49.0f + 0.04f + 6.5f * 6.5f);
    for (u32 i = 0; i < n; ++i) {
        EXPECT_EQ(hits[i].object, direct.m_collisionObjects[int(i)]->getUserPointer()) << i;
        EXPECT_NEAR(hits[i].distance, direct.m_hitFractions[int(i)] * length, 1e-4f) << i;
        const btVector3& normal = direct.m_hitNormalWorld[int(i)];
        EXPECT_NEAR(hits[i].normal.x, normal.x(), 1e-5f) << i;
        EXPECT_NEAR(hits[i].normal.z, normal.z(), 1e-5f) << i;
    }
}

// A sphere dropped onto a plane touches it straight below its centre.
TEST_P(RayQueryScales, ASphereSweptOntoAPlaneHitsBelowItsCentre) {
    start(GetParam());
    CollisionObject* ground = place(shape(CollisionShape::typePlane, 0, 1, 0), 0, 0, 0, 0x2, -1);
    CollisionObject* ball = place(shape(CollisionShape::typeSphere, 0.5f), 3, 5, 2, 0x1, 0x1);
    SweepRequest request;
    request.from = at(3, 5, 2);
    request.to = at(3, -5, 2);
    request.mask = 0x2;
    SweepHit hit;
    ASSERT_TRUE(PhysWorld::Instance()->convex_sweep_test(ball, request, hit));
    EXPECT_EQ(hit.object, ground);
    EXPECT_NEAR(hit.point.x, 3.0f, 1e-3f);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 2.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);

    // The library's closest sweep agrees, at the fraction where the sphere rests on the plane.
    btCollisionWorld::ClosestConvexResultCallback direct(btVector3(0, 0, 0), btVector3(0, 0, 0));
    world()->convexSweepTest(static_cast<const btConvexShape*>(ball->bt_object()->getCollisionShape()), bt_at(3, 5, 2),
                             bt_at(3, -5, 2), direct, 0.0f);
    ASSERT_TRUE(direct.hasHit());
    EXPECT_NEAR(direct.m_closestHitFraction, 0.45f, 1e-3f);
    EXPECT_NEAR(direct.m_hitPointWorld.x() / GetParam(), hit.point.x, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Scales, RayQueryScales, ::testing::Values(1.0f, 2.0f));

TEST_F(QueryTest, RaysFilterPhantomsUserTypesAndMasks) {
    start();
    PhysWorld* w = PhysWorld::Instance();
    CollisionShape* ball = shape(CollisionShape::typeSphere, 1);
    Phantom* phantom = Phantom::create(ball, 0x1, -1);
    phantoms.push_back(phantom);
    phantom->set_position(3, 0, 0);
    world()->updateAabbs();
    phantom->set_usertype(7);
    CollisionObject* wall = place(shape(CollisionShape::typeBox, 1, 5, 5), 6, 0, 0, 0x10000, -1);
    wall->set_usertype(3);

    const struct {
        const char* name;
        int query; // 0 ray_test, 1 user type, 2 user types, 3 all hits
        i32 type1, type2, mask;
        const CollisionObject* object;
        f32 distance;
    } cases[] = {
        {"closest skips the phantom", 0, 0, 0, -1, wall, 5},
        {"the phantom's user type", 1, 7, 0, -1, phantom, 2},
        {"the wall's user type", 1, 3, 0, -1, wall, 5},
        {"either type, the nearer", 2, 3, 7, -1, phantom, 2},
        {"either type, one present", 2, 9, 3, -1, wall, 5},
        {"no such type", 1, 9, 0, -1, nullptr, 0},
        {"a high mask bit", 0, 0, 0, 0x10000, wall, 5},
        {"the phantom's bit only", 0, 0, 0, 0x1, nullptr, 0},
        {"the phantom's bit for its type", 1, 7, 0, 0x1, phantom, 2},
        {"mask 0", 0, 0, 0, 0, nullptr, 0},
        {"mask 0 for a type", 1, 7, 0, 0, nullptr, 0},
        {"mask 0 for types", 2, 3, 7, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        RayHit hit;
        hit.distance = -1;
        bool found = false;
        if (c.query == 0)
            found = w->ray_test(0, 0, 0, 10, 0, 0, c.mask, hit);
        else if (c.query == 1)
            found = w->ray_test_usertype({0, 0, 0}, {10, 0, 0}, c.type1, c.mask, hit);
        else
            found = w->ray_test_usertypes({0, 0, 0}, {10, 0, 0}, c.type1, c.type2, c.mask, hit);
        EXPECT_EQ(found, c.object != nullptr) << c.name;
        EXPECT_EQ(hit.object, c.object) << c.name;
        EXPECT_NEAR(hit.distance, c.object ? c.distance : -1.0f, 1e-4f) << c.name;
    }
    Array<RayHit> hits;
    EXPECT_EQ(w->ray_test_all({0, 0, 0}, {10, 0, 0}, 0, hits), 0u);
    ASSERT_EQ(w->ray_test_all({0, 0, 0}, {10, 0, 0}, -1, hits), 1u);
    EXPECT_EQ(hits[0].object, wall);
}

TEST_F(QueryTest, AllHitsThroughThreeBoxesReplaceTheArray) {
    start();
    CollisionShape* box = shape(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f);
    CollisionObject* boxes[] = {place(box, 2, 0, 0), place(box, 5, 0, 0), place(box, 8, 0, 0)};
    Array<RayHit> hits;
    hits.append(5, nullptr);
    ASSERT_EQ(PhysWorld::Instance()->ray_test_all({0, 0, 0}, {10, 0, 0}, -1, hits), 3u);
    ASSERT_EQ(hits.count(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        u32 k = 0;
        while (k < 3 && hits[k].object != boxes[i])
            ++k;
        ASSERT_LT(k, 3u) << i;
        EXPECT_NEAR(hits[k].distance, 1.5f + 3.0f * f32(i), 1e-4f) << i;
        EXPECT_NEAR(hits[k].normal.x, -1.0f, 1e-5f);
    }
}

TEST_F(QueryTest, AtScaleTwoARayHittingAtItsMiddleReportsFive) {
    start(2.0f);
    CollisionObject* box = place(shape(CollisionShape::typeBox, 1, 1, 1), 6, 0, 0);
    RayHit hit;
    ASSERT_TRUE(PhysWorld::Instance()->ray_test(0, 0, 0, 10, 0, 0, hit));
    EXPECT_EQ(hit.object, box);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    Array<RayHit> hits;
    ASSERT_EQ(PhysWorld::Instance()->ray_test_all({0, 0, 0}, {10, 0, 0}, -1, hits), 1u);
    EXPECT_NEAR(hits[0].distance, 5.0f, 1e-4f);
    // The library holds the box at twice the place.
    EXPECT_FLOAT_EQ(box->bt_object()->getWorldTransform().getOrigin().x(), 12.0f);
}

// A sphere of radius 0.5 whose start overlaps a box of half extent 1 at the origin, against the
// library's closest sweep of the same shape: moving deeper the hit is at fraction 0, moving out there is
// none (the library's convex cast reports no separating motion).
TEST_F(QueryTest, SweepsStartingInsideFollowTheLibrary) {
    start();
    CollisionObject* box = place(shape(CollisionShape::typeBox, 1, 1, 1), 0, 0, 0, 0x2, -1);
    CollisionObject* ball = place(shape(CollisionShape::typeSphere, 0.5f), 1.2f, 0, 0, 0x1, 0x1);
    const struct {
        const char* name;
        f32 to_x;
        bool hit;
    } cases[] = {{"deeper", -3.0f, true}, {"out", 5.0f, false}};
    for (const auto& c : cases) {
        btCollisionWorld::ClosestConvexResultCallback direct(btVector3(0, 0, 0), btVector3(0, 0, 0));
        direct.m_collisionFilterMask = 0x2;
        world()->convexSweepTest(static_cast<const btConvexShape*>(ball->bt_object()->getCollisionShape()),
                                 bt_at(1.2f, 0, 0), bt_at(c.to_x, 0, 0), direct, 0.0f);
        EXPECT_EQ(direct.hasHit() || direct.m_hitCollisionObject != nullptr, c.hit) << c.name;
        if (c.hit) {
            EXPECT_EQ(direct.m_closestHitFraction, 0.0f) << c.name;
        }
        SweepRequest request;
        request.from = at(1.2f, 0, 0);
        request.to = at(c.to_x, 0, 0);
        request.mask = 0x2;
        SweepHit hit;
        EXPECT_EQ(PhysWorld::Instance()->convex_sweep_test(ball, request, hit), c.hit) << c.name;
        if (c.hit) {
            EXPECT_EQ(hit.object, box);
            EXPECT_NEAR(hit.point.x, direct.m_hitPointWorld.x(), 1e-5f);
            EXPECT_NEAR(hit.normal.x, direct.m_hitNormalWorld.x(), 1e-5f);
        }
    }
}

TEST_F(QueryTest, ASweepIgnoresTheSweptObjectAndObjectsOutsideTheMask) {
    start();
    CollisionObject* ball = place(shape(CollisionShape::typeSphere, 0.5f), 0, 0, 0, 0x1, -1);
    CollisionShape* box = shape(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f);
    CollisionObject* near_box = place(box, 3, 0, 0, 0x4, -1);
    CollisionObject* far_box = place(box, 6, 0, 0, 0x1, -1);
    const struct {
        i32 mask;
        const CollisionObject* object;
        f32 point_x;
    } cases[] = {{-1, near_box, 2.5f}, {0x1, far_box, 5.5f}, {0x5, near_box, 2.5f}, {0x2, nullptr, 0}, {0, nullptr, 0}};
    for (const auto& c : cases) {
        SweepRequest request;
        request.from = at(0, 0, 0);
        request.to = at(10, 0, 0);
        request.mask = c.mask;
        SweepHit hit;
        EXPECT_EQ(PhysWorld::Instance()->convex_sweep_test(ball, request, hit), c.object != nullptr) << c.mask;
        if (c.object) {
            EXPECT_EQ(hit.object, c.object) << c.mask;
            EXPECT_NEAR(hit.point.x, c.point_x, 1e-3f) << c.mask;
            EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f) << c.mask;
        }
    }
}

TEST_F(QueryTest, NothingOfNoLengthOrNotConvexAndEveryQueryCounts) {
    start();
    PhysWorld* w = PhysWorld::Instance();
    const i32 rays = PhysWorld::stat_index(PhysWorld::statRaytestCount);
    const i32 casts = PhysWorld::stat_index(PhysWorld::statShapecastCount);
    ASSERT_GE(rays, 0);
    FrameStats::reset(-1);
    CollisionObject* ball = place(shape(CollisionShape::typeSphere, 1), 0, 0, 0);
    RayHit hit;
    EXPECT_FALSE(w->ray_test(0, 0, 0, 0, 0, 0, hit));
    EXPECT_FALSE(w->ray_test_usertype({0, 0, 0}, {0, 0, 0}, 0, -1, hit));
    EXPECT_FALSE(w->ray_test_usertypes({0, 0, 0}, {0, 0, 0}, 0, 0, -1, hit));
    Array<RayHit> hits;
    hits.append(2, nullptr);
    EXPECT_EQ(w->ray_test_all({0, 0, 0}, {0, 0, 0}, -1, hits), 0u);
    EXPECT_EQ(hits.count(), 0u);
    EXPECT_TRUE(w->ray_test(0, 0, -5, 0, 0, 5, hit));
    EXPECT_EQ(FrameStats::value(u32(rays)), 5u);

    CollisionObject* mover = place(shape(CollisionShape::typeSphere, 0.25f), 0, 0, 0, 0x2, 0x2);
    SweepRequest request;
    request.from = at(0, 0, -5);
    request.to = at(0, 0, -5);
    SweepHit sweep;
    EXPECT_FALSE(w->convex_sweep_test(mover, request, sweep));
    request.to = at(0, 0, 5);
    EXPECT_TRUE(w->convex_sweep_test(mover, request, sweep));
    EXPECT_EQ(sweep.object, ball);
    // A compound is no convex shape: the sweep asserts and finds nothing.
    const CollisionShape::CompoundChild child{CollisionShape::typeSphere, 0.25f, 0, 0, Matrix4()};
    CollisionShape* compound = CollisionShape::create_compound(1, &child);
    shapes.push_back(compound);
    CollisionObject* lump = place(compound, 0, 0, -5, 0x2, 0x2);
    test::AssertRecorder asserts;
    EXPECT_FALSE(w->convex_sweep_test(lump, request, sweep));
    EXPECT_TRUE(asserts.fired("shape->isConvex()"));
    EXPECT_FALSE(w->convex_sweep_test(nullptr, request, sweep));
    EXPECT_EQ(FrameStats::value(u32(casts)), 4u);
    EXPECT_EQ(FrameStats::value(u32(rays)), 5u);
}

} // namespace
