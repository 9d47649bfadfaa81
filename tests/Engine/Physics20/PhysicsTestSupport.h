// What the physics tests share: configuration trees from text, the world scale put back after each
// test, AABB comparisons against shapes made directly in the library, and the process's world started
// with two collision groups for the tests of objects and bodies.
#pragma once

#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Physics20/phys_Transform.h"
#include "Engine/Physics20/phys_World.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace phys_test {

// The tree of a text configuration; the test fails when it does not parse.
using test::parse;

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return size_t(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Runs at a world scale and puts 1.0 back afterwards.
struct ScaleFixture : ::testing::Test {
    void set_scale(f32 scale) { phys::set_world_scale(scale); }
    ~ScaleFixture() override { phys::set_world_scale(1.0f); }
    test::LogSession log;
};

// The two AABBs at the identity agree within a float rounding step of library units.
inline void expect_same_aabb(const btCollisionShape* actual, const btCollisionShape& expected) {
    ASSERT_NE(actual, nullptr);
    btTransform identity;
    identity.setIdentity();
    btVector3 amin, amax, emin, emax;
    actual->getAabb(identity, amin, amax);
    expected.getAabb(identity, emin, emax);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(amin[i], emin[i], 1e-5f) << "min " << i;
        EXPECT_NEAR(amax[i], emax[i], 1e-5f) << "max " << i;
    }
}

// The process's world (the one objects and bodies register with), initialised with the groups "A"
// (0x1) and "B" (0x2) at a world scale, and shut down after the test.
struct WorldFixture : ScaleFixture {
    ~WorldFixture() override {
        if (PhysWorld::Instance()->is_initialized())
            PhysWorld::Instance()->uninitialize();
    }
    void start(f32 scale = 1.0f) {
        tree = parse("PhysWorld { scale = " + std::to_string(scale) +
                     " collision-group-list { group { name = \"A\" } group { name = \"B\" } } }");
        ASSERT_TRUE(PhysWorld::Instance()->initialize(tree->get_node("/PhysWorld")));
        ASSERT_EQ(phys::world_scale(), scale);
    }
    btDiscreteDynamicsWorld* world() const { return PhysWorld::Instance()->collision_world(); }
    std::unique_ptr<DataTree> tree;
};

// A world with the shapes, objects and phantoms a test makes, all given up after it.
struct SceneFixture : WorldFixture {
    ~SceneFixture() override {
        for (CollisionObject* o : objects)
            CollisionObject::destroy(o);
        for (Phantom* p : phantoms)
            Phantom::release(p);
        Phantom::flush_released();
        for (CollisionShape* s : shapes)
            CollisionShape::destroy(s);
    }
    CollisionShape* shape(u32 kind, f32 a, f32 b = 0.0f, f32 c = 0.0f) {
        shapes.push_back(CollisionShape::create(kind, a, b, c));
        return shapes.back();
    }
    // A static object at (x, y, z) world units, in the broadphase there at once (as after a world step).
    CollisionObject* place(CollisionShape* s, f32 x, f32 y, f32 z, i32 group = 0x1, i32 mask = -1) {
        objects.push_back(CollisionObject::create(s, group, mask));
        move(objects.back(), x, y, z);
        return objects.back();
    }
    void move(CollisionObject* o, f32 x, f32 y, f32 z) {
        o->set_position(x, y, z);
        world()->updateAabbs();
    }
    std::vector<CollisionShape*> shapes;
    std::vector<CollisionObject*> objects;
    std::vector<Phantom*> phantoms;
};

} // namespace phys_test
