// Collision objects: registration with the static defaults, group names to bits, the pairs the
// library's broadphase makes from groups and masks (all 32 bits), activity, enabling twice, the
// transposed orientation, transforms at scale 2, the broadphase limit and nothing left after destruction.
#include "Core/mem/HeapAllocator.h"
#include "Core/math/Matrix4.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"

#include "PhysicsTestSupport.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <functional>

namespace {

using phys_test::count_prefix;
using phys_test::has_line;

struct CollisionObjectTest : phys_test::WorldFixture {
    ~CollisionObjectTest() override {
        for (CollisionObject* o : objects)
            CollisionObject::destroy(o);
        CollisionShape::destroy(sphere);
    }
    CollisionObject* make(i32 group, i32 mask) {
        if (!sphere)
            sphere = CollisionShape::create(CollisionShape::typeSphere, 1.0f, 0.0f, 0.0f);
        objects.push_back(CollisionObject::create(sphere, group, mask));
        return objects.back();
    }
    // The filter the library holds for the object.
    static std::pair<i32, i32> registered(const CollisionObject* o) {
        const btBroadphaseProxy* proxy = o->bt_object()->getBroadphaseHandle();
        return proxy ? std::make_pair(proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask)
                     : std::make_pair(0, 0);
    }
    // Whether the broadphase holds a pair of the two (overlapping) objects.
    bool paired(const CollisionObject* a, const CollisionObject* b) {
        world()->updateAabbs();
        world()->computeOverlappingPairs();
        return world()->getPairCache()->findPair(a->bt_object()->getBroadphaseHandle(),
                                                 b->bt_object()->getBroadphaseHandle()) != nullptr;
    }

    CollisionShape* sphere = nullptr;
    std::vector<CollisionObject*> objects;
};

TEST_F(CollisionObjectTest, AZeroGroupOrMaskRegistersAndStoresTheStaticDefaults) {
    start();
    for (auto [group, mask] : {std::pair{0, 5}, {4, 0}, {0, 0}}) {
        CollisionObject* o = make(group, mask);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->enabled());
        EXPECT_EQ(registered(o), std::make_pair(2, -3)) << group << " " << mask;
        EXPECT_EQ(o->group(), 2);
        EXPECT_EQ(o->mask(), -3);
        // A later registration keeps the filter the world gave.
        o->update_filter();
        EXPECT_EQ(registered(o), std::make_pair(2, -3));
    }
    CollisionObject* o = make(0x4, 0x8);
    EXPECT_EQ(registered(o), std::make_pair(0x4, 0x8));
    EXPECT_EQ(o->bt_object()->getUserPointer(), o);
    EXPECT_EQ(PhysWorld::Instance()->object_count(), 4u);
}

TEST_F(CollisionObjectTest, GroupNamesBecomeBitsAndReachTheWorld) {
    start();
    CollisionObject* o = make(0x1, 0x1);
    const struct {
        const char* groups;
        const char* mask;
        i32 group, mask_bits;
        std::vector<std::string> warned;
    } cases[] = {
        {"B", "A,B", 0x2, 0x3, {}},
        {"A; B", "*", 0x3, -1, {}},
        {"Bee", "A", 0x0, 0x1, {"Bee"}},
        {"A", "B,Ay", 0x1, 0x2, {"Ay"}},
        // The check splits at ',' and ';' only; the bits also at '|'.
        {"A|B", "", 0x3, 0x0, {"A|B"}},
    };
    for (const auto& c : cases) {
        log.clear();
        o->set_collision_groups(c.groups, c.mask);
        EXPECT_EQ(o->group(), c.group) << c.groups;
        EXPECT_EQ(o->mask(), c.mask_bits) << c.mask;
        EXPECT_EQ(registered(o), std::make_pair(c.group, c.mask_bits)) << c.groups;
        EXPECT_EQ(count_prefix(log.lines(), "warning|"), c.warned.size()) << c.groups;
        for (const std::string& name : c.warned)
            EXPECT_TRUE(
                has_line(log.lines(), "warning|CollisionObject|ignoring unknown collision-group \"" + name + "\"\n"));
    }

    o->set_collision_filter(0x1, 0x1);
    const struct {
        void (CollisionObject::*op)(const char*);
        const char* names;
        i32 group, mask;
    } ops[] = {
        {&CollisionObject::add_collision_mask, "B", 0x1, 0x3},
        {&CollisionObject::remove_collision_mask, "A", 0x1, 0x2},
        {&CollisionObject::set_collision_mask, "A,B", 0x1, 0x3},
        {&CollisionObject::set_collision_group, "A|B", 0x3, 0x3},
        {&CollisionObject::remove_collision_group, "A;nobody", 0x2, 0x3},
        {&CollisionObject::add_collision_mask, "*", 0x2, -1},
    };
    log.clear();
    for (const auto& c : ops) {
        (o->*c.op)(c.names);
        EXPECT_EQ(std::make_pair(o->group(), o->mask()), std::make_pair(c.group, c.mask)) << c.names;
        EXPECT_EQ(registered(o), std::make_pair(c.group, c.mask)) << c.names;
    }
    EXPECT_EQ(count_prefix(log.lines(), "warning|"), 0u);

    // A disabled object only stores; the values apply when it enters the world again.
    o->set_enabled(false);
    o->set_collision_groups("A", "B");
    EXPECT_EQ(o->bt_object()->getBroadphaseHandle(), nullptr);
    o->set_enabled(true);
    EXPECT_EQ(registered(o), std::make_pair(0x1, 0x2));
}

TEST_F(CollisionObjectTest, TheBroadphasePairsObjectsByAll32BitsOfGroupAndMask) {
    start();
    const struct {
        i32 group_a, mask_a, group_b, mask_b;
        bool pair;
    } cases[] = {
        {0x1, 0x1, 0x1, 0x1, true},
        {0x1, 0x2, 0x2, 0x1, true},
        {0x1, 0x2, 0x1, 0x2, false},
        {0x1, -1, 0x2, 0x2, false},
        {2, -3, 2, -3, false}, // default static objects
        {2, -3, 1, -1, true},  // a static object and a default dynamic body
        {0x10000, 0x10000, 0x10000, 0x10000, true},
        {0x10000, 0x1, 0x1, 0x10000, true},
        {0x10000, -1, 0x1, 0xFFFF, false}, // only the high bit would meet
        {0x8000, 0x8000, 0x8000, 0x8000, true},
        {i32(0x80000000), i32(0x80000000), i32(0x80000000), i32(0x80000001), true},
        {i32(0x80000000), -1, 0x1, 0x7FFFFFFF, false},
        {0x3, 0x4, 0x4, 0x1, true},
    };
    for (const auto& c : cases) {
        CollisionObject* a = make(c.group_a, c.mask_a);
        CollisionObject* b = make(c.group_b, c.mask_b);
        EXPECT_EQ(registered(a), std::make_pair(c.group_a, c.mask_a));
        EXPECT_EQ(paired(a, b), c.pair) << std::hex << c.group_a << " " << c.mask_a << " / " << c.group_b << " "
                                        << c.mask_b;
        // The filter changed in place makes or breaks the pair the same way.
        a->set_collision_filter(0x1, 0x1);
        b->set_collision_filter(c.group_b, c.mask_b);
        a->set_collision_filter(c.group_a, c.mask_a);
        EXPECT_EQ(paired(a, b), c.pair);
        CollisionObject::destroy(a);
        CollisionObject::destroy(b);
        objects.clear();
    }
}

TEST_F(CollisionObjectTest, AnInactiveObjectStaysInTheWorldAndMeetsNothing) {
    start();
    CollisionObject* a = make(0x1, 0x3);
    CollisionObject* b = make(0x2, 0x1);
    ASSERT_TRUE(paired(a, b));
    a->set_collision_active(false);
    EXPECT_EQ(registered(a), std::make_pair(0x1, 0));
    EXPECT_EQ(a->mask(), 0x3);
    EXPECT_FALSE(paired(a, b));
    a->set_collision_active(true);
    EXPECT_EQ(registered(a), std::make_pair(0x1, 0x3));
    EXPECT_TRUE(paired(a, b));
    // A disabled object is left alone.
    a->set_enabled(false);
    a->set_collision_active(false);
    EXPECT_EQ(a->bt_object()->getBroadphaseHandle(), nullptr);
    EXPECT_EQ(PhysWorld::Instance()->object_count(), 1u);
}

TEST_F(CollisionObjectTest, EnablingTwiceChangesNothingInTheWorld) {
    start();
    CollisionObject* a = make(0x1, 0x1);
    make(0x1, 0x1);
    // A re-registration would move the first object behind the second.
    ASSERT_EQ(a->bt_object()->getWorldArrayIndex(), 0);
    test::AssertRecorder asserts;
    a->set_enabled(true);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(a->bt_object()->getWorldArrayIndex(), 0);

    a->enable(true);
    EXPECT_TRUE(asserts.fired("!_enabled"));
    EXPECT_EQ(world()->getNumCollisionObjects(), 2);
    EXPECT_EQ(a->bt_object()->getWorldArrayIndex(), 0);

    a->enable(false);
    EXPECT_EQ(world()->getNumCollisionObjects(), 1);
    asserts.clear();
    a->enable(false);
    EXPECT_TRUE(asserts.fired("_enabled"));
    EXPECT_EQ(world()->getNumCollisionObjects(), 1);
    EXPECT_EQ(PhysWorld::Instance()->object_count(), 1u);
    a->set_enabled(true);
    EXPECT_EQ(world()->getNumCollisionObjects(), 2);
}

// A rotation of 90 degrees about z: the x axis becomes (0, 1, 0), the y axis (-1, 0, 0).
constexpr f32 Axes[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
constexpr f32 Rows[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};

TEST_F(CollisionObjectTest, OrientationGivesTheBasisRowByRow) {
    start();
    CollisionShape* box = CollisionShape::create(CollisionShape::typeBox, 1.0f, 1.0f, 1.0f);
    CollisionObject* objects_of_both[] = {make(0x1, 0x1), RigidBody::create(box, RigidBody::bodyDynamic, 1, 1)};
    for (CollisionObject* o : objects_of_both) {
        o->set_orientation(Axes);
        f32 out[9];
        o->orientation(out);
        for (int i = 0; i < 9; ++i)
            EXPECT_FLOAT_EQ(out[i], Rows[i]) << i;
        Matrix4 m;
        o->matrix(m);
        EXPECT_FLOAT_EQ(m(1, 0), 1.0f); // the x axis is the first column
    }
    CollisionObject::destroy(objects_of_both[1]);
    CollisionShape::destroy(box);
}

TEST_F(CollisionObjectTest, TransformsAreInWorldUnitsAtScaleTwo) {
    start(2.0f);
    CollisionShape* box = CollisionShape::create(CollisionShape::typeBox, 0.5f, 1.0f, 1.5f);
    CollisionObject* o = CollisionObject::create(box, 0x1, 0x1);
    Matrix4 m;
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j)
            m(i, j) = 3.0f * (i == j); // a scale the library never sees
    m(0, 3) = 1.0f, m(1, 3) = 2.0f, m(2, 3) = -3.0f;
    o->set_matrix(m);
    f32 raw[16];
    o->raw_transform(raw);
    const f32 expected_raw[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 4, -6, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(raw[i], expected_raw[i]) << i;
    Matrix4 back;
    o->matrix(back);
    EXPECT_FLOAT_EQ(back(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(back(2, 3), -3.0f);

    // The box of the same shape made in the library, in world units.
    const btBoxShape reference(btVector3(1.0f, 2.0f, 3.0f));
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(2, 4, -6));
    btVector3 lo, hi;
    reference.getAabb(t, lo, hi);
    const AABB box_out = o->aabb();
    EXPECT_NEAR(box_out.min_pt.x, lo.x() / 2, 1e-5f);
    EXPECT_NEAR(box_out.max_pt.z, hi.z() / 2, 1e-5f);
    btVector3 centre;
    btScalar radius;
    reference.getBoundingSphere(centre, radius);
    const BoundingSphere sphere_out = o->center();
    EXPECT_NEAR(sphere_out.center.y, 2.0f, 1e-5f);
    EXPECT_NEAR(sphere_out.radius, radius / 2, 1e-5f);
    EXPECT_NEAR(sphere_out.radius_sq, radius * radius / 4, 1e-5f);

    o->set_position(5.0f, 0.0f, 0.0f);
    o->raw_transform(raw);
    EXPECT_FLOAT_EQ(raw[12], 10.0f);
    CollisionObject::destroy(o);
    CollisionShape::destroy(box);
}

// Objects and bodies take their broadphase box where they are placed, before any step: the box the
// library gives the same shape at the same transform (library units at scale 2), widened by its contact
// threshold. Placed apart, they make no pair.
TEST_F(CollisionObjectTest, APlacedObjectsBroadphaseBoxIsWhereItIsBeforeAnyStep) {
    start(2.0f);
    CollisionShape* box = CollisionShape::create(CollisionShape::typeBox, 0.5f, 1.0f, 1.5f);
    const btBoxShape reference(btVector3(1.0f, 2.0f, 3.0f));
    // A quarter turn about z (the x axis onto y) at (-30, 5, 0).
    Matrix4 turned;
    turned(0, 0) = 0, turned(0, 1) = -1, turned(1, 0) = 1, turned(1, 1) = 0;
    turned(0, 3) = -30, turned(1, 3) = 5;
    const btMatrix3x3 quarter(0, -1, 0, 1, 0, 0, 0, 0, 1);
    const btMatrix3x3 axes(Axes[0], Axes[3], Axes[6], Axes[1], Axes[4], Axes[7], Axes[2], Axes[5], Axes[8]);
    const btMatrix3x3 identity = btMatrix3x3::getIdentity();
    const struct {
        const char* name;
        u32 body; // 0: a plain object, else the body type
        std::function<void(CollisionObject*)> place;
        btTransform expected;
    } cases[] = {
        {"object by position", 0, [](CollisionObject* o) { o->set_position(10, -4, 6); },
         btTransform(identity, btVector3(20, -8, 12))},
        {"object by matrix", 0, [&](CollisionObject* o) { o->set_matrix(turned); },
         btTransform(quarter, btVector3(-60, 10, 0))},
        {"object by orientation", 0,
         [](CollisionObject* o) {
             o->set_position(0, 20, 0);
             o->set_orientation(Axes);
         },
         btTransform(axes, btVector3(0, 40, 0))},
        {"dynamic body by position", RigidBody::bodyDynamic, [](CollisionObject* o) { o->set_position(40, 0, 0); },
         btTransform(identity, btVector3(80, 0, 0))},
        {"dynamic body by matrix", RigidBody::bodyDynamic,
         [&](CollisionObject* o) {
             Matrix4 m = turned;
             m(2, 3) = 25;
             o->set_matrix(m);
         },
         btTransform(quarter, btVector3(-60, 10, 50))},
        {"kinematic body by position", RigidBody::bodyKinematic, [](CollisionObject* o) { o->set_position(0, -20, 0); },
         btTransform(identity, btVector3(0, -40, 0))},
    };
    std::vector<CollisionObject*> placed;
    for (const auto& c : cases) {
        CollisionObject* o = c.body ? RigidBody::create(box, c.body, 0x1, 0x1) : CollisionObject::create(box, 0x1, 0x1);
        placed.push_back(o);
        c.place(o);
        btVector3 lo, hi, want_lo, want_hi;
        world()->getBroadphase()->getAabb(o->bt_object()->getBroadphaseHandle(), lo, hi);
        reference.getAabb(c.expected, want_lo, want_hi);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(lo[i], want_lo[i] - gContactBreakingThreshold, 1e-4f) << c.name << " min " << i;
            EXPECT_NEAR(hi[i], want_hi[i] + gContactBreakingThreshold, 1e-4f) << c.name << " max " << i;
        }
    }
    EXPECT_EQ(world()->getPairCache()->getNumOverlappingPairs(), 0);
    for (CollisionObject* o : placed)
        CollisionObject::destroy(o);
    CollisionShape::destroy(box);
}

TEST_F(CollisionObjectTest, LibraryFlagsFollowTheSwitches) {
    start();
    CollisionObject* o = make(0x1, 0x1);
    const auto flags = [&] { return o->bt_object()->getCollisionFlags(); };
    o->set_contact_response(false);
    o->set_visualize(false);
    EXPECT_EQ(flags() & 0x24, 0x24);
    o->set_contact_response(true);
    EXPECT_EQ(flags() & 0x24, 0x20);
    o->set_visualize(true);
    EXPECT_EQ(flags() & 0x24, 0);
    o->enable_custom_material_callback();
    EXPECT_EQ(flags() & 0x8, 0x8);
    EXPECT_TRUE(o->is_active());
    o->bt_object()->setActivationState(ISLAND_SLEEPING);
    EXPECT_FALSE(o->is_active());
    o->activate(true);
    EXPECT_TRUE(o->is_active());
}

TEST_F(CollisionObjectTest, ObjectsBeyondTheWorldsCapacityStayOutOfIt) {
    start();
    CollisionObject* first = make(0x1, 0x1);
    while (PhysWorld::Instance()->object_count() < PhysWorld::MaxObjects)
        ASSERT_TRUE(PhysWorld::Instance()->add_object());
    CollisionObject* refused = make(0x1, 0x1);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->enabled());
    EXPECT_EQ(refused->bt_object()->getBroadphaseHandle(), nullptr);
    EXPECT_TRUE(has_line(log.lines(), "error|PhysWorld|broadphase is full (16384 objects), object refused\n"));
    CollisionShape* box = CollisionShape::create(CollisionShape::typeBox, 1.0f, 1.0f, 1.0f);
    RigidBody* body = RigidBody::create(box, RigidBody::bodyDynamic, 1, 1);
    EXPECT_TRUE(body->is_removed());
    EXPECT_EQ(world()->getNumCollisionObjects(), 1);

    // A place freed lets them in.
    first->set_enabled(false);
    body->add_to_world();
    EXPECT_FALSE(body->is_removed());
    EXPECT_EQ(world()->getNumCollisionObjects(), 1);
    CollisionObject::destroy(body);
    refused->set_enabled(true);
    EXPECT_TRUE(refused->enabled());
    while (PhysWorld::Instance()->object_count() > 1)
        PhysWorld::Instance()->remove_object();
    CollisionShape::destroy(box);
}

TEST_F(CollisionObjectTest, WithoutAShapeOrAWorldNothingEntersIt) {
    EXPECT_EQ(CollisionObject::create(nullptr, 1, 1), nullptr);
    CollisionShape* mesh = CollisionShape::create(CollisionShape::typeTriMesh, 0, 0, 0);
    EXPECT_EQ(CollisionObject::create(mesh, 1, 1), nullptr);
    EXPECT_EQ(RigidBody::create(mesh, RigidBody::bodyDynamic, 1, 1), nullptr);
    EXPECT_EQ(count_prefix(log.lines(), "error|CollisionObject|"), 3u);
    CollisionShape::destroy(mesh);

    CollisionObject* o = make(0x1, 0x1);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->enabled());
    EXPECT_TRUE(has_line(log.lines(), "error|PhysWorld|no physics world, object stays out of it\n"));
}

// Objects and bodies that leave the world and enter it again, as actors falling asleep and waking do, take nothing
// from "PhysMem" once they have done so before: the broadphase's handles and tree nodes they give back are kept for
// them while the world is up, and count as given back meanwhile.
TEST_F(CollisionObjectTest, ObjectsThatLeaveAndEnterTheWorldAgainAllocateNothing) {
    start();
    HeapAllocator* mem = PhysMemory::allocator();
    CollisionShape* box = CollisionShape::create(CollisionShape::typeBox, 1.0f, 1.0f, 1.0f);
    CollisionObject* plain[4];
    RigidBody* bodies[4];
    for (u32 i = 0; i < 4; ++i) {
        plain[i] = make(0x1, 0x1);
        plain[i]->set_position(3.0f * f32(i), 0.0f, 0.0f);
        plain[i]->enable(true);
        bodies[i] = RigidBody::create(box, RigidBody::bodyDynamic, 0x2, 0x2);
        bodies[i]->set_position(3.0f * f32(i), 5.0f, 0.0f);
    }
    const auto round = [&] {
        for (u32 i = 0; i < 4; ++i) {
            plain[i]->enable(false);
            bodies[i]->disable();
        }
        for (u32 i = 0; i < 4; ++i) {
            plain[i]->enable(true);
            bodies[i]->add_to_world();
        }
    };
    round();
    const i32 allocs = mem->stats().alloc, live = mem->stats().live;
    for (u32 i = 0; i < 3; ++i)
        round();
    EXPECT_EQ(mem->stats().alloc, allocs) << "three rounds out of the world and back";
    EXPECT_EQ(mem->stats().live, live);
    EXPECT_EQ(world()->getNumCollisionObjects(), 8);
    for (RigidBody* b : bodies)
        CollisionObject::destroy(b);
    CollisionShape::destroy(box);
}

TEST_F(CollisionObjectTest, DestroyedObjectsAndBodiesLeaveNothingBehind) {
    HeapAllocator* mem = PhysMemory::allocator();
    const i32 live = mem->stats().live;
    start();
    CollisionShape* box = CollisionShape::create(CollisionShape::typeBox, 1.0f, 1.0f, 1.0f);
    CollisionObject* ground = CollisionObject::create(box, 0, 0);
    RigidBody* bodies[3];
    for (u32 i = 0; i < 3; ++i) {
        bodies[i] = RigidBody::create(box, i + 1, 0, 0);
        bodies[i]->set_position(0.0f, 1.5f + 2.0f * f32(i), 0.0f);
    }
    bodies[2]->disable();
    for (int i = 0; i < 30; ++i)
        PhysWorld::Instance()->update(1000.0f / 60.0f);
    EXPECT_EQ(RigidBody::body_count(), 3u);
    // Destroyed in an order of their own; the list keeps the others in order.
    CollisionObject::destroy(bodies[1]);
    EXPECT_EQ(RigidBody::body_at(1), bodies[2]);
    CollisionObject::destroy(ground);
    CollisionObject::destroy(bodies[0]);
    CollisionObject::destroy(bodies[2]);
    CollisionShape::destroy(box);
    EXPECT_EQ(RigidBody::body_count(), 0u);
    EXPECT_EQ(world()->getNumCollisionObjects(), 0);
    EXPECT_EQ(PhysWorld::Instance()->object_count(), 0u);
    PhysWorld::Instance()->update(1000.0f / 60.0f);
    ASSERT_TRUE(PhysWorld::Instance()->uninitialize());
    EXPECT_EQ(mem->stats().live, live);
}

} // namespace
