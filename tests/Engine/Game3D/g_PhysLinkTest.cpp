// The hinge links between rigid bodies: the link table under unlink_body, the constraint's settings, and a
// limited hinge swinging against the same hinge built in the physics library directly.
#include "Engine/Game3D/Rep/g_PhysLink.h"

#include "Core/mem/HeapAllocator.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_RigidBody.h"

#include "../Physics20/PhysicsTestSupport.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include <cmath>

using game3d::PhysLink;
using phys_test::has_line;

namespace {

constexpr f32 FrameMs = 16.667f;
constexpr f32 Step = 1.0f / 60.0f;

// Counts the link_released calls of the body it listens to.
struct ReleaseCounter : RigidBodyListener {
    void on_pre_step(RigidBody*) override {}
    void on_post_step(RigidBody*, f32) override {}
    void link_released() override { ++released; }
    int released = 0;
};

struct PhysLinkTest : phys_test::WorldFixture {
    void SetUp() override { start(); }
    ~PhysLinkTest() override {
        for (RigidBody* b : bodies)
            PhysLink::unlink_body(b);
        for (RigidBody* b : bodies)
            CollisionObject::destroy(b);
        for (CollisionShape* s : shapes)
            CollisionShape::destroy(s);
    }
    // A dynamic unit cube at (3 n, 0, 0), with a counting listener unless told otherwise.
    RigidBody* body(bool listened = true) {
        if (shapes.empty())
            shapes.push_back(CollisionShape::create(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f));
        RigidBody* b = RigidBody::create(shapes[0], RigidBody::bodyDynamic, 0x1, -1);
        b->set_position(3.0f * f32(bodies.size()), 0.0f, 0.0f);
        counters.push_back(std::make_unique<ReleaseCounter>());
        if (listened)
            b->set_listener(counters.back().get());
        bodies.push_back(b);
        return b;
    }
    int released(const RigidBody* b) const {
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i] == b)
                return counters[i]->released;
        return -1;
    }
    PhysLink* link(RigidBody* a, RigidBody* b) {
        return PhysLink::create_hinge(a, b, Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 1));
    }

    std::vector<CollisionShape*> shapes;
    std::vector<RigidBody*> bodies;
    std::vector<std::unique_ptr<ReleaseCounter>> counters;
};

struct PhysLinkPairTest : PhysLinkTest, ::testing::WithParamInterface<bool> {};

TEST_P(PhysLinkPairTest, TwoLinksBetweenOnePairGoWithEitherBodyEachTellingBothBodies) {
    RigidBody* a = body();
    RigidBody* b = body();
    ASSERT_NE(link(a, b), nullptr);
    ASSERT_NE(link(a, b), nullptr);
    ASSERT_EQ(PhysLink::link_count(), 2u);
    ASSERT_EQ(world()->getNumConstraints(), 2);

    PhysLink::unlink_body(GetParam() ? a : b);
    EXPECT_EQ(PhysLink::link_count(), 0u);
    EXPECT_EQ(world()->getNumConstraints(), 0);
    EXPECT_EQ(released(a), 2);
    EXPECT_EQ(released(b), 2);
    // Nothing left: a second call changes nothing.
    PhysLink::unlink_body(a);
    PhysLink::unlink_body(nullptr);
    EXPECT_EQ(released(a), 2);
}

INSTANTIATE_TEST_SUITE_P(EitherBody, PhysLinkPairTest, ::testing::Values(true, false));

TEST_F(PhysLinkTest, ABodyLosesTheLinksWhereItIsBAndWhereItIsAAndTheOthersKeepTheirOrder) {
    RigidBody* c = body();
    RigidBody* d = body();
    RigidBody* x = body();
    RigidBody* a = body();
    RigidBody* y = body(false);
    PhysLink* first = link(c, d);
    link(x, a);
    PhysLink* middle = link(c, x);
    link(a, y);
    PhysLink* last = link(d, c);
    ASSERT_EQ(PhysLink::link_count(), 5u);

    PhysLink::unlink_body(a);
    ASSERT_EQ(PhysLink::link_count(), 3u);
    EXPECT_EQ(PhysLink::link_at(0).link, first);
    EXPECT_EQ(PhysLink::link_at(1).link, middle);
    EXPECT_EQ(PhysLink::link_at(2).link, last);
    EXPECT_EQ(PhysLink::link_at(1).a, c);
    EXPECT_EQ(PhysLink::link_at(1).b, x);
    EXPECT_EQ(world()->getNumConstraints(), 3);
    EXPECT_EQ(released(a), 2);
    EXPECT_EQ(released(x), 1);
    EXPECT_EQ(released(c), 0);
    EXPECT_EQ(released(d), 0);
    // y has no listener: nothing to tell, and nothing breaks.
    EXPECT_EQ(released(y), 0);
}

TEST_F(PhysLinkTest, UnlinkingDeletesTheRemovedConstraint) {
    RigidBody* a = body();
    RigidBody* b = body();
    // One round first, so that the world's constraint array has its storage.
    link(a, b);
    PhysLink::unlink_body(a);
    const i32 live = PhysMemory::allocator()->stats().live;
    link(a, b);
    link(b, a);
    EXPECT_GT(PhysMemory::allocator()->stats().live, live);
    PhysLink::unlink_body(b);
    EXPECT_EQ(PhysMemory::allocator()->stats().live, live);
}

TEST_F(PhysLinkTest, RefusesBadBodiesWithAnErrorAndAddsNothing) {
    RigidBody* a = body();
    EXPECT_EQ(link(a, nullptr), nullptr);
    EXPECT_EQ(link(nullptr, a), nullptr);
    EXPECT_EQ(link(a, a), nullptr);
    EXPECT_EQ(PhysLink::link_count(), 0u);
    EXPECT_EQ(world()->getNumConstraints(), 0);
    EXPECT_TRUE(has_line(log.lines(), "error|game3d.PhysLink|hinge needs two different rigid bodies, none made\n"));
    PhysLink::set_limit(nullptr, -1, 1, 0.9f, 0.3f, 1.0f);
}

TEST_F(PhysLinkTest, HingeHasUserTypeTwoFramesNotRelativeToAPivotsScaledAndPairCollisionsKept) {
    PhysWorld::Instance()->uninitialize();
    start(2.0f);
    RigidBody* a = body();
    RigidBody* b = body();
    PhysLink* hinge = PhysLink::create_hinge(a, b, Vector3(0.5f, 1.0f, -0.25f), Vector3(-1.5f, 0.0f, 2.0f),
                                             Vector3(0, 1, 0), Vector3(1, 0, 0));
    ASSERT_NE(hinge, nullptr);
    btHingeConstraint* c = hinge->constraint();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getUserConstraintType(), 2);
    EXPECT_FALSE(c->getUseReferenceFrameA());
    EXPECT_EQ(&c->getRigidBodyA(), a->body());
    EXPECT_EQ(&c->getRigidBodyB(), b->body());
    const btVector3 pa = c->getAFrame().getOrigin();
    const btVector3 pb = c->getBFrame().getOrigin();
    EXPECT_FLOAT_EQ(pa.x(), 1.0f);
    EXPECT_FLOAT_EQ(pa.y(), 2.0f);
    EXPECT_FLOAT_EQ(pa.z(), -0.5f);
    EXPECT_FLOAT_EQ(pb.x(), -3.0f);
    EXPECT_FLOAT_EQ(pb.y(), 0.0f);
    EXPECT_FLOAT_EQ(pb.z(), 4.0f);
    // The hinge axis is each frame's Z column, unscaled.
    const btVector3 za = c->getAFrame().getBasis().getColumn(2);
    const btVector3 zb = c->getBFrame().getBasis().getColumn(2);
    EXPECT_NEAR(za.y(), 1.0f, 1e-6f);
    EXPECT_NEAR(zb.x(), 1.0f, 1e-6f);
    // The pair still collides: no constraint reference keeps the bodies apart.
    EXPECT_EQ(a->body()->getNumConstraintRefs(), 0);
    EXPECT_TRUE(a->body()->checkCollideWith(b->body()));
    EXPECT_EQ(world()->getNumConstraints(), 1);
}

// The bar hinge of the swing test built in the library directly: a world with the physics world's parts, a
// static sphere of radius 0.1 at (0, 0, -1), a bar of mass 1 (half extents 0.5, 0.05, 0.05) at (0.55, 0, 0), the
// hinge about Z at (0.5, 0, 0), and the bar's force (0, -10, 0) added before every frame as the module does.
struct RawHinge {
    RawHinge() {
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
        world->setGravity(btVector3(0, -10, 0));
        anchor = add(&sphere, 0.0f, btVector3(0, 0, -1));
        bar = add(&box, 1.0f, btVector3(0.55f, 0, 0));
        hinge = std::make_unique<btHingeConstraint>(*anchor, *bar, btVector3(0.5f, 0, 1), btVector3(-0.05f, 0, 0),
                                                    btVector3(0, 0, 1), btVector3(0, 0, 1), false);
        hinge->setLimit(-0.5f, 0.5f, 0.9f, 0.3f, 1.0f);
        world->addConstraint(hinge.get(), false);
    }
    ~RawHinge() {
        world->removeConstraint(hinge.get());
        for (btRigidBody* b : {bar, anchor}) {
            world->removeRigidBody(b);
            delete b->getMotionState();
            delete b;
        }
    }
    btRigidBody* add(btCollisionShape* shape, f32 mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        btRigidBody* b = new btRigidBody(mass, new btDefaultMotionState(t), shape, inertia);
        b->setGravity(btVector3(0, 0, 0));
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        world->addRigidBody(b);
        return b;
    }
    void frame() {
        bar->applyCentralForce(btVector3(0, -10, 0));
        world->stepSimulation(0.001f * FrameMs, 10, Step);
    }

    btSphereShape sphere{0.1f};
    btBoxShape box{btVector3(0.5f, 0.05f, 0.05f)};
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btAxisSweep3> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btRigidBody* anchor = nullptr;
    btRigidBody* bar = nullptr;
    std::unique_ptr<btHingeConstraint> hinge;
};

TEST_F(PhysLinkTest, ALimitedHingeHoldsAFallingBarAndSwingsAsTheLibraryHinge) {
    shapes.push_back(CollisionShape::create(CollisionShape::typeSphere, 0.1f, 0, 0));
    shapes.push_back(CollisionShape::create(CollisionShape::typeBox, 0.5f, 0.05f, 0.05f));
    RigidBody* anchor = RigidBody::create(shapes[0], RigidBody::bodyStatic, 0x1, -1);
    bodies.push_back(anchor);
    RigidBody* bar = RigidBody::create(shapes[1], RigidBody::bodyDynamic, 0x1, -1);
    bodies.push_back(bar);
    anchor->set_position(0.0f, 0.0f, -1.0f);
    bar->set_position(0.55f, 0.0f, 0.0f);
    PhysLink* hinge = PhysLink::create_hinge(anchor, bar, Vector3(0.5f, 0, 1), Vector3(-0.05f, 0, 0), Vector3(0, 0, 1),
                                             Vector3(0, 0, 1));
    ASSERT_NE(hinge, nullptr);
    PhysLink::set_limit(hinge, -0.5f, 0.5f, 0.9f, 0.3f, 1.0f);

    RawHinge raw;
    f32 widest = 0.0f;
    for (int n = 1; n <= 120; ++n) {
        PhysWorld::Instance()->update(FrameMs);
        raw.frame();
        const f32 angle = hinge->constraint()->getHingeAngle();
        widest = std::max(widest, std::fabs(angle));
        ASSERT_NEAR(angle, raw.hinge->getHingeAngle(), 1e-4f) << n;
        EXPECT_LE(std::fabs(angle), 0.5f + 0.02f) << n;
    }
    // The bar did fall onto the limit.
    EXPECT_GT(widest, 0.45f);
}

} // namespace
