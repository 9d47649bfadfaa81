// A world of the physics library's own for the world tests that compare engine bodies with twins driven directly
// in the library: built as the physics world module builds its world (its collision configuration with EPA
// penetration and pools of 4096, a sweep-and-prune broadphase over +-10000 units, the sequential-impulse solver),
// stepped as the module steps it (dt milliseconds, at most max_substep_count sub-steps of fixed_time_step, as the
// module reads them), with the world's gravity off: the engine's bodies carry their gravity as a force, which a
// test gives its twin before each frame. The world deletes the bodies and objects it made.
#pragma once

#include "Engine/Physics20/phys_World.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include <memory>
#include <vector>

namespace world_test {

struct BulletTwinWorld {
    BulletTwinWorld() {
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
        world->setGravity(btVector3(0, 0, 0));
    }
    ~BulletTwinWorld() {
        for (int i = world->getNumCollisionObjects(); i-- > 0;) {
            btCollisionObject* o = world->getCollisionObjectArray()[i];
            world->removeCollisionObject(o);
            if (btRigidBody* b = btRigidBody::upcast(o))
                delete b->getMotionState();
            delete o;
        }
    }
    BulletTwinWorld(const BulletTwinWorld&) = delete;
    BulletTwinWorld& operator=(const BulletTwinWorld&) = delete;

    // A dynamic body of the shape (the caller's, outliving the world) and mass with its inertia, at the origin,
    // without the world's gravity, in the library's default filter.
    btRigidBody* add_body(btCollisionShape* shape, f32 mass, const btVector3& origin) {
        btVector3 inertia(0, 0, 0);
        shape->calculateLocalInertia(mass, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(origin);
        btRigidBody* body = new btRigidBody(mass, new btDefaultMotionState(t), shape, inertia);
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        world->addRigidBody(body);
        return body;
    }
    // A static collision object of the shape at the origin, in the group and mask.
    btCollisionObject* add_object(btCollisionShape* shape, const btVector3& origin, int group, int mask) {
        btCollisionObject* object = new btCollisionObject();
        object->setCollisionShape(shape);
        btTransform t;
        t.setIdentity();
        t.setOrigin(origin);
        object->setWorldTransform(t);
        world->addCollisionObject(object, group, mask);
        return object;
    }
    // One frame of dt_ms milliseconds by the module's step rules.
    void frame(f32 dt_ms) {
        const PhysWorld* module = PhysWorld::Instance();
        world->stepSimulation(0.001f * dt_ms, int(module->max_substep_count()), module->fixed_time_step());
    }

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btAxisSweep3> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
};

} // namespace world_test
