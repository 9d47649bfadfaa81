// Rigid bodies against the same bodies made and stepped directly in the library: falls at scales 1 and
// 2 (and the closed form of the library's integration), mass, body types, damping and its multipliers,
// scaled velocities, an impulse at an offset against I^-1 (r x J) and a torque at scales 1 and 2, boxes
// resting on a ground with their contacts, the zero filter, listeners, counters and disabled bodies.
#include "Core/app/FrameStats.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/Matrix4.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"

#include "PhysicsTestSupport.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

namespace {

// A frame a little longer than the fixed step, so that every frame runs exactly one sub-step (1000 / 60
// in floats falls just short of it).
constexpr f32 FrameMs = 16.667f;
constexpr f32 Step = 1.0f / 60.0f;

// A world built directly in the library with the module's configuration, its gravity (0, -10 s, 0).
struct RawWorld {
    explicit RawWorld(f32 scale) {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 4096;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
        info.m_useEpaPenetrationAlgorithm = true;
        config = std::make_unique<btDefaultCollisionConfiguration>(info);
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        const btVector3 extent(10000, 10000, 10000);
        broadphase = std::make_unique<btAxisSweep3>(-extent, extent, 16384, nullptr, false);
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world =
            std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
        world->setGravity(btVector3(0, -10 * scale, 0));
    }
    ~RawWorld() {
        for (int i = world->getNumCollisionObjects(); i-- > 0;) {
            btCollisionObject* o = world->getCollisionObjectArray()[i];
            world->removeCollisionObject(o);
            if (btRigidBody* b = btRigidBody::upcast(o))
                delete b->getMotionState();
            delete o;
        }
    }
    // A body of mass m (0: static) at y (library units).
    btRigidBody* add(btCollisionShape* shape, f32 mass, f32 y) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(0, y, 0));
        btRigidBody* body = new btRigidBody(mass, new btDefaultMotionState(t), shape, inertia);
        world->addRigidBody(body);
        return body;
    }
    void frame() { world->stepSimulation(0.001f * FrameMs, 10, Step); }

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btAxisSweep3> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
};

struct RigidBodyTest : phys_test::WorldFixture {
    ~RigidBodyTest() override {
        for (CollisionObject* o : objects)
            CollisionObject::destroy(o);
        for (CollisionShape* s : shapes)
            CollisionShape::destroy(s);
    }
    CollisionShape* box(f32 a, f32 b, f32 c) {
        shapes.push_back(CollisionShape::create(CollisionShape::typeBox, a, b, c));
        return shapes.back();
    }
    // A unit cube, placed apart from the cubes made before it.
    RigidBody* make(u32 type = RigidBody::bodyDynamic, i32 group = 0x1, i32 mask = 0x1) {
        RigidBody* body = RigidBody::create(shapes.empty() ? box(0.5f, 0.5f, 0.5f) : shapes[0], type, group, mask);
        body->set_position(3.0f * f32(objects.size()), 0.0f, 0.0f);
        objects.push_back(body);
        return body;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            PhysWorld::Instance()->update(FrameMs);
    }

    std::vector<CollisionShape*> shapes;
    std::vector<CollisionObject*> objects;
};

struct RigidBodyScaleTest : RigidBodyTest, ::testing::WithParamInterface<f32> {};

TEST_P(RigidBodyScaleTest, AFallMatchesTheLibraryWorldAndTheClosedForm) {
    const f32 s = GetParam();
    start(s);
    RigidBody* body = make();
    body->set_position(0.0f, 100.0f, 0.0f);
    RawWorld raw(s);
    btBoxShape raw_box(btVector3(0.5f * s, 0.5f * s, 0.5f * s));
    btRigidBody* reference = raw.add(&raw_box, 1.0f, 100.0f * s);
    for (int n = 1; n <= 120; ++n) {
        frames(1);
        raw.frame();
        Matrix4 m, expected;
        body->matrix(m);
        btTransform t;
        reference->getMotionState()->getWorldTransform(t);
        from_bt_transform(t, expected);
        ASSERT_NEAR(m(1, 3), expected(1, 3), 1e-5f) << n;
        ASSERT_NEAR(body->linear_velocity().y, reference->getLinearVelocity().y() / s, 1e-5f) << n;
        // The library's integration: v_n = -10 h n, y_n = y0 - 10 h^2 n (n + 1) / 2 (world units).
        const double h = Step;
        const double y = 100.0 - 10.0 * h * h * n * (n + 1) / 2.0;
        ASSERT_NEAR(body->body()->getWorldTransform().getOrigin().y() / s, y, 2e-4) << n;
        ASSERT_NEAR(body->linear_velocity().y, -10.0 * h * n, 1e-4) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, RigidBodyScaleTest, ::testing::Values(1.0f, 2.0f));

TEST_F(RigidBodyTest, TwiceTheMassFallsAtHalfTheRate) {
    start(2.0f);
    RigidBody* light = make();
    RigidBody* heavy = make(RigidBody::bodyDynamic, 0x1, 0x0);
    heavy->set_mass(2.0f);
    EXPECT_EQ(heavy->mass(), 2.0f);
    EXPECT_FLOAT_EQ(heavy->body()->getInvMass(), 0.5f);
    EXPECT_EQ(heavy->body()->getGravity(), btVector3(0, 0, 0));
    frames(60);
    EXPECT_NEAR(light->linear_velocity().y, -10.0f, 1e-4f);
    EXPECT_NEAR(heavy->linear_velocity().y, -5.0f, 1e-4f);
}

// The library writes an active body's motion state on every step, interpolated from the body's interpolation
// transform when no sub-step runs; an orientation set between frames must survive such a frame (a quarter turn
// about y here), for a dynamic body and for a kinematic one (whose interpolation transform the library's own set
// leaves at the old place).
TEST_F(RigidBodyTest, AnOrientationSetBetweenFramesHoldsThroughAFrameWithoutASubStep) {
    start(1.0f);
    for (const u32 type : {u32(RigidBody::bodyDynamic), u32(RigidBody::bodyKinematic)}) {
        RigidBody* body = make(type);
        frames(1);
        const f32 axes[9] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
        body->set_orientation(axes);
        PhysWorld::Instance()->update(5.0f);
        Matrix4 m;
        body->matrix(m);
        for (u32 c = 0; c < 3; ++c) {
            const Vector3 axis = m.column(c);
            EXPECT_NEAR(axis.x, axes[3 * c], 1e-5f) << type << " " << c;
            EXPECT_NEAR(axis.y, axes[3 * c + 1], 1e-5f) << type << " " << c;
            EXPECT_NEAR(axis.z, axes[3 * c + 2], 1e-5f) << type << " " << c;
        }
    }
}

TEST_F(RigidBodyTest, BodyTypesSwitchAndKeepTheMass) {
    start();
    RigidBody* body = make();
    body->set_mass(3.0f);
    const btVector3 inertia = body->body()->getLocalInertia();
    EXPECT_EQ(body->body_type(), 2u);

    body->set_body_type(RigidBody::bodyKinematic);
    EXPECT_EQ(body->body_type(), 3u);
    EXPECT_EQ(body->body()->getInvMass(), 0.0f);
    EXPECT_EQ(body->mass(), 3.0f);

    body->set_body_type(RigidBody::bodyDynamic);
    EXPECT_EQ(body->body_type(), 2u);
    EXPECT_FLOAT_EQ(body->body()->getInvMass(), 1.0f / 3.0f);
    EXPECT_EQ(body->body()->getLocalInertia(), inertia);
    frames(60);
    EXPECT_NEAR(body->linear_velocity().y, -10.0f / 3.0f, 1e-4f);

    // 1 and unknown types change nothing.
    for (u32 type : {1u, 0u, 7u}) {
        const int flags = body->body()->getCollisionFlags();
        body->set_body_type(type);
        EXPECT_EQ(body->body_type(), 2u);
        EXPECT_EQ(body->body()->getCollisionFlags(), flags);
        EXPECT_FLOAT_EQ(body->body()->getInvMass(), 1.0f / 3.0f);
    }

    const struct {
        u32 type;
        f32 mass, inv_mass;
        bool inertia;
        u32 reported;
    } made[] = {
        {1, 0.0f, 0.0f, false, 1}, {2, 1.0f, 1.0f, true, 2}, {3, 0.0f, 0.0f, false, 3}, {9, 1.0f, 1.0f, false, 2}};
    for (const auto& c : made) {
        RigidBody* b = make(c.type);
        EXPECT_EQ(b->mass(), c.mass) << c.type;
        EXPECT_EQ(b->body()->getInvMass(), c.inv_mass) << c.type;
        EXPECT_EQ(b->body()->getLocalInertia().x() > 0.0f, c.inertia) << c.type;
        EXPECT_EQ(b->body_type(), c.reported) << c.type;
        EXPECT_TRUE(b->body()->getFlags() & BT_DISABLE_WORLD_GRAVITY);
    }
    EXPECT_TRUE(Enum::is_registered("RigidBody.Type"));
}

TEST_F(RigidBodyTest, ABodyMadeKinematicFallsOnceMadeDynamic) {
    start();
    RigidBody* body = make(RigidBody::bodyKinematic, 0x1, 0x0);
    body->set_mass(1.0f);
    body->set_body_type(RigidBody::bodyDynamic);
    EXPECT_EQ(body->body_type(), 2u);
    frames(60);
    EXPECT_NEAR(body->linear_velocity().y, -10.0f, 1e-4f);
    EXPECT_EQ(body->body()->getBroadphaseHandle()->m_collisionFilterGroup, 2);
}

TEST_F(RigidBodyTest, MultipliersClampAndDampingIsTheLibrarys) {
    start();
    RigidBody* body = make();
    const struct {
        f32 given, stored;
    } cases[] = {{1.5f, 1.0f},         {1.001f, 1.0f},  {1.0005f, 1.0005f}, {0.5f, 0.5f},
                 {-0.0005f, -0.0005f}, {-0.001f, 0.0f}, {-2.0f, 0.0f}};
    for (const auto& c : cases) {
        body->set_linear_damping(0.2f, c.given);
        EXPECT_EQ(body->linear_multiplier(), c.stored) << c.given;
        body->set_angular_damping(0.3f, c.given);
        EXPECT_EQ(body->angular_multiplier(), c.stored) << c.given;
    }
    EXPECT_FLOAT_EQ(body->body()->getLinearDamping(), 0.2f);
    EXPECT_FLOAT_EQ(body->body()->getAngularDamping(), 0.3f);
    body->set_linear_damping(1.5f, 1.0f);
    EXPECT_EQ(body->body()->getLinearDamping(), 1.0f);
}

// Damping 0.5 and multipliers against a library body with the same damping whose velocities the test
// multiplies after each frame: the library damps once, in its sub-steps.
TEST_F(RigidBodyTest, ThePostStepPassMultipliesOnly) {
    start();
    RigidBody* body = make();
    body->set_force_vector(0.0f, 0.0f, 0.0f);
    body->set_linear_velocity(4.0f, 0.0f, 0.0f);
    body->set_angular_velocity(0.0f, 2.0f, 0.0f);
    body->set_linear_damping(0.5f, 0.9f);
    body->set_angular_damping(0.5f, 0.8f);
    RawWorld raw(1.0f);
    raw.world->setGravity(btVector3(0, 0, 0));
    btBoxShape raw_box(btVector3(0.5f, 0.5f, 0.5f));
    btRigidBody* reference = raw.add(&raw_box, 1.0f, 0.0f);
    reference->setLinearVelocity(btVector3(4, 0, 0));
    reference->setAngularVelocity(btVector3(0, 2, 0));
    reference->setDamping(0.5f, 0.5f);
    for (int n = 0; n < 60; ++n) {
        frames(1);
        raw.frame();
        reference->setLinearVelocity(reference->getLinearVelocity() * 0.9f);
        reference->setAngularVelocity(reference->getAngularVelocity() * 0.8f);
    }
    EXPECT_NEAR(body->linear_velocity().x, reference->getLinearVelocity().x(), 1e-5f);
    EXPECT_NEAR(body->angular_velocity().y, reference->getAngularVelocity().y(), 1e-5f);
    // Damping alone: 0.5 per second, once.
    body->set_linear_damping(0.5f, 1.0f);
    body->set_linear_velocity(4.0f, 0.0f, 0.0f);
    frames(60);
    EXPECT_NEAR(body->linear_velocity().x, 2.0f, 1e-3f);
}

TEST_F(RigidBodyTest, VelocitiesAreInWorldUnitsAtScaleTwo) {
    start(2.0f);
    RigidBody* body = make();
    body->set_linear_velocity(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(body->body()->getLinearVelocity(), btVector3(2, 0, 0));
    EXPECT_EQ(body->linear_velocity().x, 1.0f);
    body->set_angular_velocity(0.0f, 3.0f, 0.0f);
    EXPECT_EQ(body->body()->getAngularVelocity(), btVector3(0, 3, 0));
    EXPECT_EQ(body->angular_velocity().y, 3.0f);
    // A central impulse of 1 world unit changes the velocity by 1 world unit per second (mass 1).
    body->set_linear_velocity(0.0f, 0.0f, 0.0f);
    body->apply_central_impulse(0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(body->linear_velocity().z, 1.0f);
}

TEST_F(RigidBodyTest, AnImpulseAtAnOffsetTurnsTheBoxByTheInverseInertia) {
    for (f32 s : {1.0f, 2.0f}) {
        start(s);
        // Full lengths 1, 2, 3: the inertia about y is m (1^2 + 3^2) / 12.
        RigidBody* body = RigidBody::create(box(0.5f, 1.0f, 1.5f), RigidBody::bodyDynamic, 1, 1);
        objects.push_back(body);
        const Vector3 J(0.0f, 0.0f, 2.0f), r(1.0f, 0.0f, 0.0f);
        body->apply_impulse(J, r);
        const Vector3 w = body->angular_velocity();
        // r x J = (0, -2, 0).
        EXPECT_NEAR(w.y, -2.0f / (10.0f / 12.0f), 1e-5f) << s;
        EXPECT_NEAR(w.x, 0.0f, 1e-6f);
        EXPECT_NEAR(w.z, 0.0f, 1e-6f);
        EXPECT_NEAR(body->linear_velocity().z, 2.0f, 1e-6f);
        // Locked axes let nothing through.
        body->set_angular_velocity(0.0f, 0.0f, 0.0f);
        body->set_angular_factor(1.0f, 0.0f, 1.0f);
        body->apply_impulse(J, r);
        EXPECT_EQ(body->angular_velocity().y, 0.0f);
        // A torque of 3 about y for one step: the library's torque and inertia both carry the scale
        // squared, so the turn is the world's, 3 / (10 / 12) per second squared.
        body->set_angular_factor(1.0f, 1.0f, 1.0f);
        body->set_angular_velocity(0.0f, 0.0f, 0.0f);
        body->apply_torque(0.0f, 3.0f, 0.0f);
        frames(1);
        EXPECT_NEAR(body->angular_velocity().y, 3.0f / (10.0f / 12.0f) * Step, 1e-5f) << s;
        CollisionObject::destroy(body);
        objects.clear();
        PhysWorld::Instance()->uninitialize();
    }
}

TEST_F(RigidBodyTest, BoxesComeToRestOnTheGroundAsInTheLibraryWorld) {
    start();
    CollisionShape* ground_shape = box(10.0f, 0.5f, 10.0f);
    CollisionShape* cube = box(0.5f, 0.5f, 0.5f);
    objects.push_back(CollisionObject::create(ground_shape, 0, 0));
    RawWorld raw(1.0f);
    btBoxShape raw_ground(btVector3(10, 0.5f, 10)), raw_cube(btVector3(0.5f, 0.5f, 0.5f));
    raw.add(&raw_ground, 0.0f, 0.0f);
    std::vector<RigidBody*> bodies;
    std::vector<btRigidBody*> references;
    for (int i = 0; i < 3; ++i) {
        bodies.push_back(RigidBody::create(cube, RigidBody::bodyDynamic, 0, 0));
        objects.push_back(bodies.back());
        bodies.back()->set_position(0.0f, 2.0f + 1.5f * f32(i), 0.0f);
        references.push_back(raw.add(&raw_cube, 1.0f, 2.0f + 1.5f * f32(i)));
    }
    for (int n = 0; n < 180; ++n) {
        frames(1);
        raw.frame();
    }
    for (int i = 0; i < 3; ++i) {
        Matrix4 m;
        bodies[i]->matrix(m);
        btTransform t;
        references[i]->getMotionState()->getWorldTransform(t);
        EXPECT_NEAR(m(1, 3), t.getOrigin().y(), 1e-5f) << i;
        EXPECT_NEAR(bodies[i]->linear_velocity().y, references[i]->getLinearVelocity().y(), 1e-5f) << i;
    }
    EXPECT_NEAR(bodies[0]->body()->getWorldTransform().getOrigin().y(), 1.0f, 0.02f);
    // The same contacts: one manifold per touching pair, with the same points.
    btDispatcher* ours = world()->getDispatcher();
    btDispatcher* theirs = raw.world->getDispatcher();
    ASSERT_EQ(ours->getNumManifolds(), theirs->getNumManifolds());
    int touching = 0;
    for (int i = 0; i < ours->getNumManifolds(); ++i) {
        EXPECT_EQ(ours->getManifoldByIndexInternal(i)->getNumContacts(),
                  theirs->getManifoldByIndexInternal(i)->getNumContacts());
        touching += ours->getManifoldByIndexInternal(i)->getNumContacts() > 0;
    }
    EXPECT_EQ(touching, 3);
}

// The library's own pair filter decides between an unnamed dynamic body and bodies of named groups and masks, in a
// world of the game's first groups: only a mask of all bits takes the unnamed body in, none that names groups.
TEST_F(RigidBodyTest, AnUnnamedDynamicBodyIsInNoConfiguredGroupSoOnlyMasksOfAllBitsTakeItIn) {
    tree =
        phys_test::parse("PhysWorld { collision-group-list { group { name = \"static\" } group { name = \"dynamic\" } "
                         "group { name = \"player\" } group { name = \"trigger\" } } }");
    ASSERT_TRUE(PhysWorld::Instance()->initialize(tree->get_node("/PhysWorld")));
    RigidBody* unnamed = make(RigidBody::bodyDynamic, 0, 0);
    EXPECT_EQ(u32(unnamed->group()) & TagSet::mask_from_names("CollisionGroup", "static,dynamic,player,trigger"), 0u);
    EXPECT_EQ(unnamed->mask(), -1);
    const struct {
        const char* group; // null: a body of no name, of the type below
        const char* mask;
        u32 type;
        bool collides;
    } rows[] = {
        {"player", "*", RigidBody::bodyDynamic, true},
        {"static", "*", RigidBody::bodyStatic, true},
        {"static", "static", RigidBody::bodyStatic, false},
        {"dynamic", "static,dynamic,player,trigger", RigidBody::bodyDynamic, false},
        {"trigger", "player", RigidBody::bodyStatic, false},
        {nullptr, nullptr, RigidBody::bodyStatic, true},
        {nullptr, nullptr, RigidBody::bodyDynamic, true},
    };
    btOverlappingPairCache* pairs = world()->getPairCache();
    for (const auto& row : rows) {
        RigidBody* other = make(row.type, row.group ? 0x1 : 0, row.group ? 0x1 : 0);
        if (row.group)
            other->set_collision_groups(row.group, row.mask);
        const btBroadphaseProxy* a = unnamed->body()->getBroadphaseHandle();
        const btBroadphaseProxy* b = other->body()->getBroadphaseHandle();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pairs->needsBroadphaseCollision(const_cast<btBroadphaseProxy*>(a), const_cast<btBroadphaseProxy*>(b)),
                  row.collides)
            << (row.group ? row.group : "<unnamed>") << " / " << (row.mask ? row.mask : "<unnamed>");
    }
}

TEST_F(RigidBodyTest, AZeroFilterKeepsTheLibrarysDefaultsAndFiltersApplyAtOnceInTheWorld) {
    start();
    // The library's defaults, but a dynamic body's group: the bits the fixture's groups A (0x1) and B (0x2) leave.
    const struct {
        u32 type;
        i32 group, mask;
    } cases[] = {
        {RigidBody::bodyDynamic, i32(~0x3u), -1}, {RigidBody::bodyStatic, 2, -3}, {RigidBody::bodyKinematic, 2, -3}};
    for (const auto& c : cases) {
        RigidBody* body = make(c.type, 0, 0x4);
        const btBroadphaseProxy* proxy = body->body()->getBroadphaseHandle();
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->m_collisionFilterGroup, c.group) << c.type;
        EXPECT_EQ(proxy->m_collisionFilterMask, c.mask) << c.type;
        EXPECT_EQ(body->group(), c.group);
        EXPECT_EQ(body->mask(), c.mask);
        body->disable();
        EXPECT_EQ(body->body()->getBroadphaseHandle(), nullptr);
        body->add_to_world();
        EXPECT_EQ(body->body()->getBroadphaseHandle()->m_collisionFilterMask, c.mask);
    }
    // A body in the world takes a new filter at once; one taken out keeps it for its next registration.
    RigidBody* body = make(RigidBody::bodyDynamic, 0x1, 0x1);
    body->set_collision_groups("B", "A,B");
    EXPECT_EQ(body->body()->getBroadphaseHandle()->m_collisionFilterGroup, 0x2);
    EXPECT_EQ(body->body()->getBroadphaseHandle()->m_collisionFilterMask, 0x3);
    body->disable();
    body->set_collision_groups("A", "A");
    EXPECT_EQ(body->body()->getBroadphaseHandle(), nullptr);
    body->add_to_world();
    EXPECT_EQ(body->body()->getBroadphaseHandle()->m_collisionFilterGroup, 0x1);
    EXPECT_EQ(body->body()->getBroadphaseHandle()->m_collisionFilterMask, 0x1);
    body->set_collision_groups("B", "A,B");
    // Switching its collision off and on applies at once, with the stored group and mask.
    body->set_collision_active(false);
    EXPECT_EQ(body->body()->getBroadphaseHandle()->m_collisionFilterMask, 0);
    EXPECT_EQ(body->mask(), 0x3);
    body->set_collision_active(true);
    EXPECT_EQ(body->body()->getBroadphaseHandle()->m_collisionFilterGroup, 0x2);
    EXPECT_EQ(body->body()->getBroadphaseHandle()->m_collisionFilterMask, 0x3);
    // Taken out without the flag, it is not added back.
    body->remove_from_world();
    EXPECT_EQ(body->body()->getBroadphaseHandle(), nullptr);
    body->add_to_world();
    EXPECT_EQ(body->body()->getBroadphaseHandle(), nullptr);
    // Out of the world, a switch changes nothing.
    body->set_collision_active(true);
    EXPECT_EQ(body->body()->getBroadphaseHandle(), nullptr);
}

struct Recorder : RigidBodyListener {
    void on_pre_step(RigidBody* body) override { events.push_back("pre " + std::to_string(index_of(body))); }
    void on_post_step(RigidBody* body, f32 dt) override {
        events.push_back("post " + std::to_string(index_of(body)) + " " + std::to_string(int(dt * 1000.0f + 0.5f)));
    }
    static u32 index_of(RigidBody* body) {
        for (u32 i = 0; i < RigidBody::body_count(); ++i)
            if (RigidBody::body_at(i) == body)
                return i;
        return 99;
    }
    std::vector<std::string> events;
};

TEST_F(RigidBodyTest, ADisabledBodyIsNeitherPreparedNorDampedNorCounted) {
    start();
    Recorder recorder;
    RigidBody* a = make();
    RigidBody* b = make();
    RigidBody* c = make();
    for (RigidBody* body : {a, b, c}) {
        body->set_listener(&recorder);
        body->set_linear_damping(0.0f, 0.5f);
        body->set_force_vector(0.0f, 0.0f, 0.0f);
        body->set_linear_velocity(1.0f, 0.0f, 0.0f);
    }
    c->body()->setActivationState(DISABLE_SIMULATION);
    b->disable();
    b->set_force_vector(0.0f, -10.0f, 0.0f);
    PhysWorld::Instance()->update(40.0f);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"pre 0", "pre 2", "post 0 40", "post 2 40"}));
    EXPECT_FLOAT_EQ(a->linear_velocity().x, 0.5f);
    EXPECT_FLOAT_EQ(b->linear_velocity().x, 1.0f);
    EXPECT_EQ(b->body()->getTotalForce(), btVector3(0, 0, 0));
    const i32 active = RigidBody::stat_index(RigidBody::statActive);
    const i32 total = RigidBody::stat_index(RigidBody::statTotal);
    ASSERT_GE(active, 0);
    EXPECT_STREQ(FrameStats::name(u32(active)), "phys'rigid-body.active-count");
    EXPECT_STREQ(FrameStats::label(u32(total)), "total");
    EXPECT_EQ(FrameStats::value(u32(active)), 1u);
    EXPECT_EQ(FrameStats::value(u32(total)), 3u);

    // Back in the world, it takes part again.
    b->add_to_world();
    recorder.events.clear();
    PhysWorld::Instance()->update(FrameMs);
    EXPECT_EQ(recorder.events.size(), 6u);
    EXPECT_FLOAT_EQ(b->linear_velocity().x, 0.5f);
}

TEST_F(RigidBodyTest, ConstantForcesAndTorquesAddEveryStep) {
    start(2.0f);
    RigidBody* body = make();
    body->set_force_vector(0.0f, 0.0f, 0.0f);
    // Library units, unscaled: 6 over one sixtieth of a second gives 0.1 library units per second.
    body->set_constant_force(Vector3(6.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), true);
    frames(1);
    EXPECT_NEAR(body->body()->getLinearVelocity().x(), 0.1f, 1e-6f);
    body->set_constant_force(Vector3(6.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), false);
    frames(1);
    EXPECT_NEAR(body->body()->getLinearVelocity().x(), 0.1f, 1e-6f);
    // A central force in world units: 6 x 2 library units.
    body->apply_central_force(6.0f, 0.0f, 0.0f);
    frames(1);
    EXPECT_NEAR(body->linear_velocity().x, 0.05f + 0.1f, 1e-6f);
}

// A body and its sphere made after others have gone take the gone ones' blocks, allocating nothing, and start as new
// ones: what the gone body was given (velocities, damping, mass, forces, flags, type, listener, filter) and the gone
// sphere's scaling stay behind. The new body, of group B, passes through an object of group A where the gone one
// rested, and falls onto a ground of group B as the same sphere falls in a world built directly in the library.
TEST_F(RigidBodyTest, ABodyAndShapeMadeWhereOthersHaveGoneStartAsNewOnes) {
    start();
    objects.push_back(CollisionObject::create(box(10.0f, 0.5f, 10.0f), 0x2, -1));
    CollisionObject* shelf = CollisionObject::create(box(2.0f, 0.25f, 2.0f), 0x1, -1);
    objects.push_back(shelf);
    shelf->set_position(0.0f, 1.75f, 0.0f);
    Recorder recorder;
    const auto height = [](const RigidBody* b) {
        Matrix4 m;
        b->matrix(m);
        return m(1, 3);
    };
    const auto gone = [&] {
        CollisionShape* ball = CollisionShape::create(CollisionShape::typeSphere, 0.5f, 0.0f, 0.0f);
        RigidBody* body = RigidBody::create(ball, RigidBody::bodyDynamic, 0x1, 0x1);
        body->set_position(0.0f, 3.0f, 0.0f);
        frames(60);
        EXPECT_NEAR(height(body), 2.5f, 0.02f) << "the gone body rests on the shelf";
        ball->set_scale(2.0f, 2.0f, 2.0f);
        body->set_mass(4.0f);
        body->set_force_vector(0.0f, -2.0f, 0.0f);
        body->set_constant_force(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), true);
        body->set_linear_damping(0.5f, 0.5f);
        body->set_angular_damping(0.5f, 0.5f);
        body->set_angular_factor(0.0f, 1.0f, 0.0f);
        body->set_friction(0.9f);
        body->set_restitution(0.8f);
        body->set_contact_response(false);
        body->set_listener(&recorder);
        body->set_linear_velocity(3.0f, 4.0f, 0.0f);
        body->set_angular_velocity(1.0f, 2.0f, 3.0f);
        frames(5);
        body->set_body_type(RigidBody::bodyKinematic);
        frames(1);
        const struct {
            const void* wrapper;
            const btRigidBody* body;
            const void* shape;
            const btCollisionShape* library_shape;
        } blocks{body, body->body(), ball, ball->bt_shape()};
        CollisionObject::destroy(body);
        CollisionShape::destroy(ball);
        return blocks;
    };
    // The first round gives the world its storage; the second is measured.
    gone();
    const auto blocks = gone();

    const i64 before = test::allocation_calls();
    const test::AllocationReading reading;
    CollisionShape* ball = CollisionShape::create(CollisionShape::typeSphere, 0.5f, 0.0f, 0.0f);
    RigidBody* body = RigidBody::create(ball, RigidBody::bodyDynamic, 0x2, 0x2);
    body->set_position(0.0f, 3.0f, 0.0f);
    const i64 made = test::allocation_calls() - before;
    const test::AllocationReading after;
    shapes.push_back(ball);
    objects.push_back(body);
    EXPECT_EQ(made, 0) << after.changed_since(reading);
    EXPECT_EQ(static_cast<const void*>(body), blocks.wrapper);
    EXPECT_EQ(body->body(), blocks.body);
    EXPECT_EQ(static_cast<const void*>(ball), blocks.shape);
    EXPECT_EQ(ball->bt_shape(), blocks.library_shape);

    // As new: the engine's defaults, and the library's for a body made of the same construction info.
    btSphereShape raw_ball(0.5f);
    btVector3 inertia;
    raw_ball.calculateLocalInertia(1.0f, inertia);
    btDefaultMotionState raw_motion;
    const btRigidBody fresh(btRigidBody::btRigidBodyConstructionInfo(1.0f, &raw_motion, &raw_ball, inertia));
    phys_test::expect_same_aabb(ball->bt_shape(), raw_ball);
    EXPECT_EQ(ball->bt_shape()->getLocalScaling(), btVector3(1, 1, 1));
    EXPECT_EQ(body->body_type(), u32(RigidBody::bodyDynamic));
    EXPECT_EQ(body->mass(), 1.0f);
    EXPECT_EQ(body->force_vector().y, -10.0f);
    EXPECT_EQ(body->linear_multiplier(), 1.0f);
    EXPECT_EQ(body->angular_multiplier(), 1.0f);
    EXPECT_EQ(body->listener(), nullptr);
    EXPECT_EQ(body->group(), 0x2);
    EXPECT_EQ(body->mask(), 0x2);
    const btRigidBody* library = body->body();
    EXPECT_EQ(library->getLinearVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(library->getAngularVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(library->getTotalForce(), btVector3(0, 0, 0));
    EXPECT_EQ(library->getTotalTorque(), btVector3(0, 0, 0));
    EXPECT_EQ(library->getCollisionFlags(), fresh.getCollisionFlags());
    EXPECT_EQ(library->getActivationState(), fresh.getActivationState());
    EXPECT_EQ(library->getLinearDamping(), fresh.getLinearDamping());
    EXPECT_EQ(library->getAngularDamping(), fresh.getAngularDamping());
    EXPECT_EQ(library->getAngularFactor(), fresh.getAngularFactor());
    EXPECT_EQ(library->getLinearFactor(), fresh.getLinearFactor());
    EXPECT_EQ(library->getInvInertiaDiagLocal(), fresh.getInvInertiaDiagLocal());
    EXPECT_EQ(library->getInvMass(), fresh.getInvMass());
    EXPECT_EQ(library->getFriction(), fresh.getFriction());
    EXPECT_EQ(library->getRestitution(), fresh.getRestitution());
    EXPECT_EQ(library->getNumConstraintRefs(), 0);

    recorder.events.clear();
    RawWorld raw(1.0f);
    btBoxShape raw_ground(btVector3(10, 0.5f, 10));
    raw.add(&raw_ground, 0.0f, 0.0f);
    btRigidBody* reference = raw.add(&raw_ball, 1.0f, 3.0f);
    for (int n = 1; n <= 90; ++n) {
        frames(1);
        raw.frame();
        // The stepped transforms (the motion states' interpolation depends on each world's own time left over).
        ASSERT_NEAR(library->getWorldTransform().getOrigin().y(), reference->getWorldTransform().getOrigin().y(), 1e-5f)
            << n;
        ASSERT_NEAR(body->linear_velocity().y, reference->getLinearVelocity().y(), 1e-5f) << n;
    }
    EXPECT_NEAR(library->getWorldTransform().getOrigin().y(), 1.0f, 0.02f) << "on the ground";
    EXPECT_TRUE(recorder.events.empty()) << "the gone body's listener hears nothing of the new one";
}

} // namespace
