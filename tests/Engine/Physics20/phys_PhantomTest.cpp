// Phantoms: the sequence of enter, contact and leave reports over passes, against closed-form contacts
// of spheres and boxes at world scales 1 and 2; suspended phantoms, sweeps of followed objects (depth 0,
// the library's hit point) and contact tests (signed depths), the enlarged clone, destroyed touchers and
// followed objects, listeners that release or destroy, the hit cap, the queries, the flush and the counters.
#include "Core/app/FrameStats.h"
#include "Core/mem/HeapAllocator.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"

#include "PhysicsTestSupport.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

// Writes every report as a line: "enter S1", "contact S1 (x y z) (nx ny nz) depth", "leave S1"; objects
// are named by their owner text. on_enter may run an action (release, destroy) once.
struct PhantomRecorder : PhantomListener {
    static std::string name(const CollisionObject* o) {
        return o && o->owner() ? static_cast<const char*>(o->owner()) : "?";
    }
    void on_enter(CollisionObject* o) override {
        lines.push_back("enter " + name(o));
        if (on_enter_action) {
            auto action = std::move(on_enter_action);
            on_enter_action = nullptr;
            action(o);
        }
    }
    void on_contact(CollisionObject* o, f32 px, f32 py, f32 pz, f32 nx, f32 ny, f32 nz, f32 depth) override {
        std::ostringstream line;
        const auto r = [](f32 v) { return std::round(v * 1000.0f) / 1000.0f + 0.0f; };
        line << "contact " << name(o) << " (" << r(px) << " " << r(py) << " " << r(pz) << ") (" << r(nx) << " " << r(ny)
             << " " << r(nz) << ") " << r(depth);
        lines.push_back(line.str());
    }
    void on_leave(CollisionObject* o) override { lines.push_back("leave " + name(o)); }
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
    std::function<void(CollisionObject*)> on_enter_action;
};

using PhantomLines = std::vector<std::string>;

struct PhantomTest : phys_test::SceneFixture {
    CollisionObject* place(const char* name, CollisionShape* s, f32 x, f32 y, f32 z, i32 group = 0x1) {
        CollisionObject* o = SceneFixture::place(s, x, y, z, group, -1);
        o->set_owner(const_cast<char*>(name));
        return o;
    }
    void destroy(CollisionObject* o) {
        objects.erase(std::find(objects.begin(), objects.end(), o));
        CollisionObject::destroy(o);
    }
    // A sphere phantom of radius 1 at the origin, group 0x1 and mask 0x1, in the pass from now on.
    Phantom* sphere_phantom(f32 margin = 0.0f) {
        Phantom* p = margin > 0.0f ? Phantom::create(shape(CollisionShape::typeSphere, 1), margin)
                                   : Phantom::create(shape(CollisionShape::typeSphere, 1), 0x1, 0x1);
        p->set_collision_filter(0x1, 0x1);
        p->set_listener(&recorder);
        phantoms.push_back(p);
        Phantom::flush_released();
        return p;
    }
    PhantomLines pass() {
        Phantom::update_all();
        return recorder.take();
    }
    PhantomRecorder recorder;
};

class PhantomScales : public PhantomTest, public ::testing::WithParamInterface<f32> {};

// Spheres of radius 1 at 1.5 from the phantom's centre: depth -0.5, the point on the other sphere's
// surface, the normal towards the phantom.
TEST_P(PhantomScales, TheSequenceOfReportsOverPasses) {
    start(GetParam());
    Phantom* p = sphere_phantom();
    CollisionShape* ball = shape(CollisionShape::typeSphere, 1);
    CollisionObject* s1 = place("S1", ball, 1.5f, 0, 0);
    CollisionObject* s2 = nullptr;
    CollisionObject* s3 = nullptr;
    const struct {
        const char* step;
        std::function<void()> action;
        PhantomLines reports;
        u32 records;
    } steps[] = {
        {"enter and contact in the first pass", [] {}, {"enter S1", "contact S1 (0.5 0 0) (-1 0 0) -0.5"}, 1},
        {"nothing in the second", [] {}, {}, 1},
        {"still touching elsewhere: nothing, the record has the new point", [&] { move(s1, 1.4f, 0, 0); }, {}, 1},
        {"leave before enter",
         [&] {
             move(s1, 5, 0, 0);
             s2 = place("S2", ball, 0, -1.5f, 0);
         },
         {"leave S1", "enter S2", "contact S2 (0 -0.5 0) (0 1 0) -0.5"},
         1},
        {"suspended: records kept, nothing sent",
         [&] {
             p->suspend_contacts();
             move(s2, 0, -5, 0);
         },
         {},
         1},
        {"again in the pass", [&] { p->clear_update_flag(); }, {"leave S2"}, 0},
        {"a second toucher enters",
         [&] { s3 = place("S3", ball, 0, 0, 1.5f); },
         {"enter S3", "contact S3 (0 0 0.5) (0 0 -1) -0.5"},
         1},
        {"destroyed: removed without a report",
         [&] {
             destroy(s3);
             EXPECT_EQ(p->contacts().count(), 0u);
         },
         {},
         0},
    };
    for (const auto& s : steps) {
        s.action();
        EXPECT_EQ(pass(), s.reports) << s.step;
        EXPECT_EQ(p->contacts().count(), s.records) << s.step;
        // The record of S1 holds this pass's contact: on its surface, towards the phantom.
        if (p->is_overlapping(s1)) {
            Matrix4 m;
            s1->matrix(m);
            EXPECT_NEAR(p->contacts()[0].points[0].x, m(0, 3) - 1.0f, 1e-4f) << s.step;
            EXPECT_NEAR(p->contacts()[0].depths[0], m(0, 3) - 2.0f, 1e-4f) << s.step;
        }
    }
    EXPECT_FALSE(p->is_overlapping(s1));
}

// A phantom following a mover: a pass after the mover moved sweeps from the phantom's place to the
// mover's, against the objects in the swept volume, with depth 0 and the library's world hit point; one
// where it stood still is a contact test with the library's signed distances. The box is turned a
// quarter about z, which a hit point turned by the box's rotation would misplace.
TEST_P(PhantomScales, AFollowerSweepsWhenItsObjectMoved) {
    start(GetParam());
    Phantom* p = sphere_phantom();
    CollisionObject* mover = place("M", shape(CollisionShape::typeSphere, 0.1f), 0, 0, 0, 0x4);
    p->follow(mover);
    // A sphere of radius 0.3 at (1, 0.9): its box overlaps the phantom's, the sphere misses it by 0.045.
    CollisionObject* target = place("T", shape(CollisionShape::typeSphere, 0.3f), 1.0f, 0.9f, 0);
    const f32 quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    target->set_orientation(quarter);
    world()->updateAabbs();
    ASSERT_EQ(p->ghost()->getNumOverlappingObjects(), 1);
    move(mover, 2, 0, 0);
    const PhantomLines reports = pass();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "enter T");
    EXPECT_EQ(reports[1].substr(0, 10), "contact T ");
    // They touch when the centre is at x = 1 - sqrt 0.88, at 1 from it towards the target's centre. The
    // library's convex cast stops within 1e-3 of the touch.
    ASSERT_EQ(p->contacts().count(), 1u);
    const PhantomContact& c = p->contacts()[0];
    const f32 t = 1.0f - std::sqrt(0.88f);
    const Vector3 point(t + (1.0f - t) / 1.3f, 0.9f / 1.3f, 0.0f);
    EXPECT_NEAR(c.points[0].x, point.x, 2e-3f);
    EXPECT_NEAR(c.points[0].y, point.y, 2e-3f);
    EXPECT_NEAR(c.normals[0].x, -(1.0f - t) / 1.3f, 2e-3f);
    EXPECT_NEAR(c.normals[0].y, -0.9f / 1.3f, 2e-3f);
    EXPECT_EQ(c.depths[0], 0.0f);
    Matrix4 m;
    p->matrix(m);
    EXPECT_NEAR(m(0, 3), 2.0f, 1e-6f); // the phantom sits at the mover now

    // Standing still: contact tests at the new place, with signed depths. There the target is 0.045 off,
    // then moved to 1.2 above the centre, 0.1 deep; the library's own contact test of the phantom agrees.
    EXPECT_EQ(pass(), PhantomLines{"leave T"});
    move(target, 2, 1.2f, 0);
    EXPECT_EQ(pass(), (PhantomLines{"enter T", "contact T (2 0.9 0) (0 -1 0) -0.1"}));
    ASSERT_EQ(p->contacts().count(), 1u);
    struct Direct : btCollisionWorld::ContactResultCallback {
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            distances.push_back(cp.getDistance());
            return 0;
        }
        std::vector<f32> distances;
    } direct;
    direct.m_collisionFilterMask = 0x1;
    world()->contactTest(p->bt_object(), direct);
    ASSERT_EQ(direct.distances.size(), 1u);
    EXPECT_FLOAT_EQ(p->contacts()[0].depths[0], direct.distances[0] / GetParam());
}

// A phantom carried along x through a wall 0.1 thick, one frame of 1/60 s at a time, enters it on the
// first frame whose sweep reaches it, however far a frame carries it: a sphere of radius 0.5 swept from
// x = (k - 1) d to k d touches the wall's front face at 8.8 once k d + 0.5 >= 8.8, so the frame is
// ceil(8.3 / d): 34, 9, 5 and 2 at 15, 60, 120 and 300 units/s. At the two fast speeds no frame ends
// with the phantom in the wall.
TEST_F(PhantomTest, AFollowerEntersAThinWallOnTheFrameItsSweepReachesIt) {
    constexpr f32 Radius = 0.5f, Front = 8.8f, Thickness = 0.1f;
    const f32 speeds[] = {15.0f, 60.0f, 120.0f, 300.0f};
    for (const f32 speed : speeds) {
        start();
        Phantom* p = Phantom::create(shape(CollisionShape::typeSphere, Radius), 0x1, 0x1);
        p->set_listener(&recorder);
        phantoms.push_back(p);
        Phantom::flush_released();
        CollisionObject* mover = place("M", shape(CollisionShape::typeSphere, 0.1f), 0, 0, 0, 0x4);
        p->follow(mover);
        place("W", shape(CollisionShape::typeBox, Thickness / 2, 2, 2), Front + Thickness / 2, 0, 0);
        const f32 step = speed / 60.0f;
        const int expected = int(std::ceil((Front - Radius) / step));
        int entered = 0, left = 0;
        for (int frame = 1; frame * step < 2.0f * Front && !left; ++frame) {
            mover->set_position(f32(frame) * step, 0, 0);
            PhysWorld::Instance()->update(1000.0f / 60.0f);
            for (const std::string& line : recorder.take()) {
                if (line == "enter W")
                    entered = entered ? entered : frame;
                left = line == "leave W" ? frame : left;
            }
        }
        EXPECT_EQ(entered, expected) << speed << " units/s";
        EXPECT_GT(left, entered) << speed << " units/s";
        for (CollisionObject* o : objects)
            CollisionObject::destroy(o);
        objects.clear();
        Phantom::release(p);
        phantoms.clear();
        PhysWorld::Instance()->uninitialize();
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PhantomScales, ::testing::Values(1.0f, 2.0f));

TEST_F(PhantomTest, AMarginEnlargesAClone) {
    start();
    CollisionShape* unit = shape(CollisionShape::typeSphere, 1);
    Phantom* p = Phantom::create(unit, 0.1f);
    ASSERT_NE(p, nullptr);
    phantoms.push_back(p);
    EXPECT_EQ(p->group(), 0);
    EXPECT_EQ(p->mask(), 0);
    const btCollisionShape* clone = p->bt_object()->getCollisionShape();
    EXPECT_NE(clone, unit->bt_shape());
    EXPECT_EQ(p->cast_shape(), clone);
    EXPECT_FLOAT_EQ(clone->getLocalScaling().x(), 1.1f);
    EXPECT_FLOAT_EQ(clone->getLocalScaling().z(), 1.1f);
    EXPECT_FLOAT_EQ(unit->bt_shape()->getLocalScaling().x(), 1.0f);
    EXPECT_TRUE(p->bt_object()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    EXPECT_EQ(p->bt_object()->getUserPointer(), static_cast<CollisionObject*>(p));
    p->set_collision_filter(0x1, 0x1);
    p->set_listener(&recorder);
    Phantom::flush_released();
    // A unit sphere at 2.05 touches the radius 1.1, 0.05 deep.
    place("S", unit, 2.05f, 0, 0);
    EXPECT_EQ(pass(), (PhantomLines{"enter S", "contact S (1.05 0 0) (-1 0 0) -0.05"}));

    // A new shape for the ghost; the pass still sweeps the clone, which the phantom still owns.
    p->set_shape(unit);
    EXPECT_EQ(p->bt_object()->getCollisionShape(), unit->bt_shape());
    EXPECT_EQ(p->cast_shape(), clone);
    p->set_shape(nullptr);
    EXPECT_EQ(p->bt_object()->getCollisionShape(), unit->bt_shape());
    EXPECT_EQ(phys_test::count_prefix(log.lines(), "error|Phantom|"), 1u);

    // No margin: the shape itself.
    Phantom* plain = Phantom::create(unit, 1e-7f);
    phantoms.push_back(plain);
    EXPECT_EQ(plain->bt_object()->getCollisionShape(), unit->bt_shape());

    // A hull cannot be cloned: taken as it is, with a warning.
    const f32 points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    CollisionShape* hull = CollisionShape::create_convex_hull(points, 4);
    shapes.push_back(hull);
    Phantom* h = Phantom::create(hull, 0.1f);
    phantoms.push_back(h);
    EXPECT_EQ(h->bt_object()->getCollisionShape(), hull->bt_shape());
    EXPECT_EQ(phys_test::count_prefix(log.lines(), "warning|Phantom|shape of kind 9 cannot be enlarged"), 1u);
    EXPECT_EQ(Phantom::create(nullptr, 0.1f), nullptr);
    EXPECT_EQ(Phantom::create(nullptr, 1, 1), nullptr);
}

TEST_F(PhantomTest, QueriesAnswerFromTheRecords) {
    start();
    Phantom* p = sphere_phantom();
    CollisionShape* ball = shape(CollisionShape::typeSphere, 1);
    CollisionObject* a = place("A", ball, 1.5f, 0, 0, 0x1);
    CollisionObject* b = place("B", ball, -1.5f, 0, 0, 0x3);
    a->set_usertype(10);
    b->set_usertype(10);
    pass();
    ASSERT_EQ(p->contacts().count(), 2u);
    Array<CollisionObject*> out;
    out.append(5, nullptr);
    EXPECT_EQ(p->overlapping_objects(out), 2u);
    EXPECT_TRUE((out[0] == a && out[1] == b) || (out[0] == b && out[1] == a));
    EXPECT_TRUE(p->is_overlapping(a));
    EXPECT_FALSE(p->is_overlapping(p));
    const CollisionObject* first = out[0];

    const struct {
        i32 usertype, mask;
        const CollisionObject* object;
    } cases[] = {{10, 0x1, first}, {10, 0x2, b}, {11, -1, nullptr}, {10, 0x4, nullptr}, {0, -1, nullptr}};
    for (const auto& c : cases) {
        const PhantomPoints points = p->contact_point_with(c.usertype, c.mask);
        const PhantomPoints normals = p->contact_normal_with(c.usertype, c.mask);
        if (!c.object) {
            EXPECT_EQ(points.data, nullptr);
            EXPECT_EQ(points.count, 0u);
            EXPECT_EQ(normals.data, nullptr);
            continue;
        }
        ASSERT_EQ(points.count, 1u);
        ASSERT_EQ(normals.count, 1u);
        const f32 side = c.object == a ? 1.0f : -1.0f;
        EXPECT_NEAR(points.data[0].x, 0.5f * side, 1e-4f);
        EXPECT_NEAR(normals.data[0].x, -side, 1e-4f);
    }
}

// A listener that releases its phantom on the first enter hears nothing more; one that destroys the
// object entering loses its pending contact but keeps the others'.
TEST_F(PhantomTest, ListenersMayReleaseTheirPhantomOrDestroyAToucher) {
    start();
    HeapAllocator* mem = PhysMemory::allocator();
    Phantom* p = sphere_phantom();
    CollisionShape* ball = shape(CollisionShape::typeSphere, 1);
    place("A", ball, 1.5f, 0, 0);
    place("B", ball, -1.5f, 0, 0);
    recorder.on_enter_action = [&](CollisionObject*) { Phantom::release(p); };
    const PhantomLines released = pass();
    EXPECT_EQ(released.size(), 1u);
    EXPECT_EQ(p->contacts().count(), 0u);
    EXPECT_EQ(p->listener(), nullptr);
    EXPECT_FALSE(p->enabled());
    phantoms.clear();
    const i32 live = mem->stats().live;
    Phantom::flush_released();
    EXPECT_LT(mem->stats().live, live);
    EXPECT_EQ(Phantom::active_count(), 0u);

    Phantom* q = sphere_phantom();
    recorder.on_enter_action = [&](CollisionObject* o) { destroy(o); };
    const PhantomLines reports = pass();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].substr(0, 6), "enter ");
    EXPECT_EQ(reports[1].substr(0, 6), "enter ");
    EXPECT_EQ(reports[2].substr(0, 9), "contact " + reports[1].substr(6));
    EXPECT_EQ(q->contacts().count(), 1u);
    EXPECT_EQ(objects.size(), 1u);
    EXPECT_EQ(pass(), PhantomLines{});
}

TEST_F(PhantomTest, FollowedObjectsThatGoAreNoLongerFollowed) {
    start();
    Phantom* p = sphere_phantom();
    CollisionShape* box = shape(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f);
    RigidBody* body = RigidBody::create(box, RigidBody::bodyKinematic, 0x4, 0x4);
    body->set_position(3, 0, 0);
    p->follow(body);
    EXPECT_EQ(p->followed(), body);
    CollisionObject::destroy(body);
    EXPECT_EQ(p->followed(), nullptr);
    EXPECT_EQ(pass(), PhantomLines{});
    CollisionObject* o = place("O", box, 0, 0, 0);
    p->follow(o);
    destroy(o);
    EXPECT_EQ(p->followed(), nullptr);
}

// More than 128 touching objects in one pass: the rest are dropped.
TEST_F(PhantomTest, HitsPastTheCapAreDropped) {
    start();
    Phantom* p = sphere_phantom();
    CollisionShape* speck = shape(CollisionShape::typeSphere, 0.01f);
    for (int i = 0; i < 140; ++i)
        place("s", speck, 0.005f * f32(i % 12) - 0.03f, 0.005f * f32(i / 12) - 0.03f, 0.0f);
    recorder.take();
    pass();
    EXPECT_EQ(p->contacts().count(), Phantom::MaxHits);
}

// A phantom made after another has gone (a missile after a missile) takes the deleted one's library object, set back
// to a new one's state, and records its contacts in the storage of the gone one's records: making it takes nothing
// (its own block is the gone one's), its first pass over the same touchers nothing, and it reports as the first did.
TEST_F(PhantomTest, APhantomMadeAfterOneHasGoneTakesItsLibraryObjectAndItsRecordsStorage) {
    start();
    CollisionShape* ball = shape(CollisionShape::typeSphere, 1);
    place("A", ball, 1.5f, 0, 0);
    place("B", ball, -1.5f, 0, 0);
    Phantom* p = sphere_phantom();
    const PhantomLines first = pass();
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(p->contacts().count(), 2u);
    const btPairCachingGhostObject* library = p->ghost();
    const void* block = p;
    Phantom::release(p);
    phantoms.clear();
    Phantom::flush_released();

    // No listener this time: the reports' lines are the test's own blocks.
    i64 before = test::allocation_calls();
    Phantom* q = Phantom::create(ball, 0x1, 0x1);
    EXPECT_EQ(test::allocation_calls() - before, 0);
    EXPECT_EQ(static_cast<const void*>(q), block);
    ASSERT_EQ(q->ghost(), library);
    EXPECT_EQ(q->ghost()->getCollisionFlags(),
              btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    EXPECT_EQ(q->ghost()->getUserPointer(), static_cast<CollisionObject*>(q));
    EXPECT_EQ(q->ghost()->getCollisionShape(), ball->bt_shape());
    q->set_collision_filter(0x1, 0x1);
    phantoms.push_back(q);
    Phantom::flush_released();
    before = test::allocation_calls();
    const test::AllocationReading reading;
    Phantom::update_all();
    const test::AllocationReading after;
    EXPECT_EQ(test::allocation_calls() - before, 0) << after.changed_since(reading);
    ASSERT_EQ(q->contacts().count(), 2u);
    EXPECT_EQ(q->contacts()[0].points.count(), 1u);
    EXPECT_EQ(q->contacts()[1].depths.count(), 1u);

    Phantom::release(q);
    phantoms.clear();
    Phantom::flush_released();
    Phantom* r = sphere_phantom();
    EXPECT_EQ(r->ghost(), library);
    EXPECT_EQ(pass(), first) << "a phantom on a kept object reports as a new one";
}

// A phantom made while no record list was spare (more phantoms at once than before) takes, at its first contact, the
// list of one that has gone since, allocating nothing.
TEST_F(PhantomTest, APhantomMadeWhileNoListWasSpareTakesOneGivenUpSince) {
    start();
    CollisionShape* ball = shape(CollisionShape::typeSphere, 1);
    place("A", ball, 1.5f, 0, 0);
    Phantom* p = sphere_phantom();
    ASSERT_EQ(pass().size(), 2u);
    ASSERT_GT(p->contacts().capacity(), 0u);
    // Phantoms that touch nothing take the spare lists other tests left, until one is made without.
    Phantom* q = nullptr;
    for (int i = 0; i < 1000 && !q; ++i) {
        Phantom* far = Phantom::create(ball, 0.0f);
        phantoms.push_back(far);
        if (far->contacts().capacity() == 0)
            q = far;
    }
    ASSERT_NE(q, nullptr);
    Phantom::flush_released();
    Phantom::release(p);
    phantoms.erase(std::find(phantoms.begin(), phantoms.end(), p));
    Phantom::flush_released();

    // No listener: the reports' lines would be the test's own blocks.
    q->set_collision_filter(0x1, 0x1);
    q->set_position(0.0f, 0.0f, 0.0f);
    world()->updateAabbs();
    const i64 before = test::allocation_calls();
    const test::AllocationReading reading;
    Phantom::update_all();
    const i64 made = test::allocation_calls() - before;
    const test::AllocationReading after;
    EXPECT_EQ(made, 0) << after.changed_since(reading);
    ASSERT_EQ(q->contacts().count(), 1u);
    const auto* a = static_cast<const CollisionObject*>(q->contacts()[0].object->getUserPointer());
    EXPECT_STREQ(static_cast<const char*>(a->owner()), "A");
    EXPECT_EQ(q->contacts()[0].points.count(), 1u);
}

TEST_F(PhantomTest, TheFlushDeletesReleasedPhantomsAndTheCountersCount) {
    start();
    HeapAllocator* mem = PhysMemory::allocator();
    const i32 total = Phantom::stat_index(Phantom::statTotal);
    const i32 active = Phantom::stat_index(Phantom::statActive);
    ASSERT_GE(total, 0);
    CollisionShape* ball = shape(CollisionShape::typeSphere, 1);
    // Released before joining the pass: deleted at that flush (the world keeps the blocks of its first
    // step and object, so the second round is measured).
    i32 before = 0;
    for (int round = 0; round < 2; ++round) {
        before = mem->stats().live;
        Phantom* early = Phantom::create(ball, 0x1, 0x1);
        EXPECT_EQ(Phantom::new_count(), 1u);
        Phantom::release(early);
        Phantom::release(early);
        PhysWorld::Instance()->update(1000.0f / 60.0f);
        EXPECT_EQ(Phantom::new_count(), 0u);
        EXPECT_EQ(Phantom::active_count(), 0u);
    }
    EXPECT_EQ(mem->stats().live, before);

    // Created in a frame, in the pass from the next one; a suspended one is not counted as active.
    Phantom* a = Phantom::create(ball, 0x1, 0x1);
    Phantom* b = Phantom::create(ball, 0x1, 0x1);
    phantoms = {a, b};
    PhysWorld::Instance()->update(1000.0f / 60.0f);
    EXPECT_EQ(FrameStats::value(u32(total)), 0u);
    EXPECT_EQ(Phantom::active_count(), 2u);
    b->suspend_contacts();
    PhysWorld::Instance()->update(1000.0f / 60.0f);
    EXPECT_EQ(FrameStats::value(u32(total)), 2u);
    EXPECT_EQ(FrameStats::value(u32(active)), 1u);
    Phantom::release(a);
    EXPECT_EQ(Phantom::active_count(), 2u); // a null slot until the flush
    PhysWorld::Instance()->update(1000.0f / 60.0f);
    EXPECT_EQ(FrameStats::value(u32(total)), 2u);
    EXPECT_EQ(Phantom::active_count(), 1u);
    phantoms = {b};
    // Released at shutdown: gone with the world.
    Phantom::release(b);
    phantoms.clear();
    ASSERT_TRUE(PhysWorld::Instance()->uninitialize());
    EXPECT_EQ(Phantom::active_count(), 0u);
}

} // namespace
