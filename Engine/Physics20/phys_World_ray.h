// The world's closest-hit ray queries, compiled into their callers: PhysWorld's own ray tests and callers that cast
// a ray for each of many objects every frame. It brings in the library's collision world; include it only where a
// ray is cast. The behaviour is PhysWorld's (phys_World.h): world units in and out, the count of
// "phys'raytest-count", nothing found for a ray of no length or before initialisation, hit written only on true.
#pragma once

#include "Core/app/FrameStats.h"
#include "Core/base/Debug.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_World.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>

namespace phys::ray {

inline CollisionObject* engine_object(const btCollisionObject* obj) {
    return obj ? static_cast<CollisionObject*>(obj->getUserPointer()) : nullptr;
}

inline btVector3 world_normal(const btCollisionObject* obj, const btVector3& n, bool in_world) {
    return in_world ? n : obj->getWorldTransform().getBasis() * n;
}

inline i32 triangle_of(const btCollisionWorld::LocalShapeInfo* info) {
    return info ? info->m_triangleIndex : -1;
}

// One more query of the counter; an index of -1 (not registered) is past every counter and counts nothing.
inline void count(PhysWorld::Stat stat) {
    FrameStats::add(u32(PhysWorld::stat_index(stat)), 1, 0);
}

// Group all bits, mask as asked: an object passes when its group meets the mask and its mask has any bit.
template <class Callback> void filter(Callback& cb, i32 mask) {
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = mask;
}

// Rays meet convex shapes through the library's GJK cast: its default approximate cast is off by about
// 1e-3 of a unit on a sphere.
inline void exact(btCollisionWorld::RayResultCallback& cb) {
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
}

inline bool has_length(const btVector3& from, const btVector3& to) {
    return (to - from).length2() > 0.0f;
}

// The closest accepted hit; which hits are accepted is the query's (ghost objects, user types), fixed by Mode
// so that the test a hit passes is compiled for it. Only the object starts set: the rest of the hit is written
// with it.
enum Mode { anyButGhosts, usertypeOnly, usertypes };

template <Mode M> struct ClosestRay : btCollisionWorld::RayResultCallback {
    ClosestRay(i32 type1, i32 type2) : _type1(type1), _type2(type2) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray_result, bool normal_in_world) override {
        const btCollisionObject* obj = ray_result.m_collisionObject;
        const CollisionObject* engine = engine_object(obj);
        if constexpr (M == usertypeOnly) {
            if (!(ray_result.m_hitFraction < m_closestHitFraction) || !engine || engine->usertype() != _type1)
                return m_closestHitFraction;
        } else {
            ASSERT(ray_result.m_hitFraction <= m_closestHitFraction);
            if (!engine)
                return m_closestHitFraction;
            if constexpr (M == anyButGhosts) {
                if (btGhostObject::upcast(obj))
                    return m_closestHitFraction;
            } else {
                const i32 type = engine->usertype();
                if (type != _type1 && type != _type2)
                    return m_closestHitFraction;
            }
        }
        m_closestHitFraction = ray_result.m_hitFraction;
        m_collisionObject = obj;
        _object = const_cast<CollisionObject*>(engine);
        _triangle_index = triangle_of(ray_result.m_localShapeInfo);
        _normal = world_normal(obj, ray_result.m_hitNormalLocal, normal_in_world);
        return ray_result.m_hitFraction;
    }

    i32 _type1;
    i32 _type2;
    CollisionObject* _object = nullptr;
    i32 _triangle_index;
    btVector3 _normal;
};

// The closest hit of the ray from one point to another (world units) that the mode and types accept, among the
// objects of the mask.
template <Mode M>
[[gnu::always_inline]] inline bool closest(btDiscreteDynamicsWorld* world, const Vector3& from, const Vector3& to,
                                           i32 mask, i32 type1, i32 type2, RayHit& hit) {
    count(PhysWorld::statRaytestCount);
    const btVector3 a = to_library_point(from), b = to_library_point(to);
    if (!world || !has_length(a, b))
        return false;
    ClosestRay<M> cb(type1, type2);
    filter(cb, mask);
    exact(cb);
    world->rayTest(a, b, cb);
    if (!cb._object)
        return false;
    hit.object = cb._object;
    hit.normal = to_world_unscaled(cb._normal);
    hit.triangle_index = cb._triangle_index;
    const Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    hit.distance = cb.m_closestHitFraction * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return true;
}

} // namespace phys::ray

inline bool PhysWorld::ray_test_usertypes_inline(const Vector3& from, const Vector3& to, i32 usertype1, i32 usertype2,
                                                 i32 mask, RayHit& hit) {
    return phys::ray::closest<phys::ray::usertypes>(_world, from, to, mask, usertype1, usertype2, hit);
}
