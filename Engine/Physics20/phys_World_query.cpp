// The world's ray and sweep queries.
#include "Core/app/FrameStats.h"
#include "Core/base/Debug.h"
#include "Core/ct/Array.h"
#include "Core/math/Math.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Transform.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Physics20/phys_World_ray.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>

namespace {

constexpr f32 Epsilon = Mathf::Epsilon;

using phys::ray::count;
using phys::ray::engine_object;
using phys::ray::exact;
using phys::ray::filter;
using phys::ray::has_length;
using phys::ray::triangle_of;
using phys::ray::world_normal;

// Every hit but ghost objects; the ray is never shortened.
struct AllRays : btCollisionWorld::RayResultCallback {
    AllRays(Array<RayHit>& hits, f32 length) : _hits(hits), _length(length) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray_result, bool normal_in_world) override {
        ASSERT(ray_result.m_hitFraction <= m_closestHitFraction);
        const btCollisionObject* obj = ray_result.m_collisionObject;
        CollisionObject* engine = engine_object(obj);
        if (!engine || btGhostObject::upcast(obj))
            return m_closestHitFraction;
        RayHit hit;
        hit.object = engine;
        hit.distance = phys::to_world_length(ray_result.m_hitFraction * _length);
        hit.normal = phys::to_world_unscaled(world_normal(obj, ray_result.m_hitNormalLocal, normal_in_world));
        hit.triangle_index = triangle_of(ray_result.m_localShapeInfo);
        _hits.push_back(hit);
        m_collisionObject = obj;
        return m_closestHitFraction;
    }

    Array<RayHit>& _hits;
    f32 _length;
};

// The hit nearest to the sweep's start, the swept object and objects outside the mask left out.
struct NearestSweep : btCollisionWorld::ConvexResultCallback {
    NearestSweep(const btCollisionObject* self, i32 mask, const Vector3& start)
        : _self(self), _mask(mask), _start(start) {}

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const btCollisionObject* obj = r.m_hitCollisionObject;
        CollisionObject* engine = engine_object(obj);
        if (obj == _self || !engine || (u32(engine->group()) & u32(_mask)) == 0)
            return m_closestHitFraction;
        const Vector3 point = phys::to_world_point(r.m_hitPointLocal);
        const Vector3 d(point.x - _start.x, point.y - _start.y, point.z - _start.z);
        const f32 distance_sq = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!(distance_sq < _best))
            return m_closestHitFraction;
        _best = distance_sq;
        _hit.object = engine;
        _hit.point = point;
        _hit.normal = phys::to_world_unscaled(world_normal(obj, r.m_hitNormalLocal, normal_in_world));
        _hit.triangle_index = triangle_of(r.m_localShapeInfo);
        return m_closestHitFraction;
    }

    const btCollisionObject* _self;
    i32 _mask;
    Vector3 _start;
    f32 _best = 1e10f;
    SweepHit _hit;
};

} // namespace

bool PhysWorld::ray_test(f32 fx, f32 fy, f32 fz, f32 tx, f32 ty, f32 tz, RayHit& hit) {
    return ray_test(fx, fy, fz, tx, ty, tz, -1, hit);
}

bool PhysWorld::ray_test(f32 fx, f32 fy, f32 fz, f32 tx, f32 ty, f32 tz, i32 mask, RayHit& hit) {
    const Vector3 from(fx, fy, fz), to(tx, ty, tz);
    return phys::ray::closest<phys::ray::anyButGhosts>(_world, from, to, mask, 0, 0, hit);
}

bool PhysWorld::ray_test_usertype(const Vector3& from, const Vector3& to, i32 usertype, i32 mask, RayHit& hit) {
    return phys::ray::closest<phys::ray::usertypeOnly>(_world, from, to, mask, usertype, usertype, hit);
}

bool PhysWorld::ray_test_usertypes(const Vector3& from, const Vector3& to, i32 usertype1, i32 usertype2, i32 mask,
                                   RayHit& hit) {
    return ray_test_usertypes_inline(from, to, usertype1, usertype2, mask, hit);
}

u32 PhysWorld::ray_test_all(const Vector3& from, const Vector3& to, i32 mask, Array<RayHit>& hits) {
    count(statRaytestCount);
    hits.clear();
    const btVector3 a = phys::to_library_point(from), b = phys::to_library_point(to);
    if (!_world || !has_length(a, b))
        return 0;
    const Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    const f32 val = d.x * d.x + d.y * d.y + d.z * d.z;
    ASSERT(val > -Epsilon);
    AllRays cb(hits, phys::to_library_length(std::sqrt(val)));
    filter(cb, mask);
    exact(cb);
    _world->rayTest(a, b, cb);
    return hits.count();
}

bool PhysWorld::convex_sweep_test(const CollisionObject* object, const SweepRequest& request, SweepHit& hit) {
    count(statShapecastCount);
    const btCollisionObject* obj = object ? object->bt_object() : nullptr;
    const btCollisionShape* shape = obj ? obj->getCollisionShape() : nullptr;
    if (!_world || !shape)
        return false;
    // The library's sweep takes convex shapes only; another one would be read as what it is not.
    if (!ASSERT(shape->isConvex()))
        return false;
    btTransform from, to;
    to_bt_transform(request.from, from);
    to_bt_transform(request.to, to);
    if (!has_length(from.getOrigin(), to.getOrigin()))
        return false;
    NearestSweep cb(obj, request.mask, Vector3(request.from(0, 3), request.from(1, 3), request.from(2, 3)));
    filter(cb, request.mask);
    _world->convexSweepTest(static_cast<const btConvexShape*>(shape), from, to, cb, 0.0f);
    if (!cb._hit.object)
        return false;
    hit = cb._hit;
    return true;
}
