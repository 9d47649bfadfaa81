// What the demo-hero benchmarks share: the hero's package, prototype and actions from the program's data, and the
// pieces of a hero's step their peers do directly (the pose into bone matrices, the ground ray below the body, a
// collision part placed on its bone), each doing what the hero's step does.
#pragma once

#include "Core/da/da_Utility.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/MultiPartPose.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cmath>

namespace bench {

// The hero's package "hero", its prototype (config/actor/hero.tc) and the actions (config/action/*.tc), read from
// the working folder; false when one of them does not load.
inline bool load_hero() {
    if (!ResourceCache::Instance()->load_package("hero"))
        return false;
    DataTree tree;
    if (!DataUtility::parse_file("config/actor/hero.tc", &tree) ||
        !game3d::Actor::add_prototype(tree.get_node("/actor")))
        return false;
    return game3d::Character::load_actions("config/action/*.tc") != 0;
}

// The tree's evaluated pose as bone matrices (each part's rotation with its translation) into bones; the count of
// parts written.
inline u32 pose_bones(ani2::Motion& tree, Matrix4* bones) {
    const MultiPartPose* pose = tree.evaluate_pose();
    const u32 n = pose ? pose->part_count() : 0;
    for (u32 b = 0; b < n; ++b) {
        const Quaternion& q = pose->rotation(b);
        Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &bones[b]);
        bones[b].set_column(3, pose->translation(b));
    }
    return n;
}

// The library's closest hit that is not a ghost object, as the physics world's ray takes it.
struct SolidRay : btCollisionWorld::ClosestRayResultCallback {
    SolidRay(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normal_in_world) override {
        if (btGhostObject::upcast(result.m_collisionObject))
            return m_closestHitFraction;
        return ClosestRayResultCallback::addSingleResult(result, normal_in_world);
    }
};

// The ground ray of a hero's step below its body at at: from half the body's size above to one and a half below, the
// size the larger of its box's half height and its bounding sphere's radius (both taken from the library each call),
// with the hero's ground ray mask; whether it hit something that is not a ghost object.
inline bool ground_ray_hits(btCollisionWorld* world, const btCollisionObject* body, const Vector3& at, i32 mask) {
    const btCollisionShape* shape = body->getCollisionShape();
    btVector3 low, high, centre;
    btScalar radius;
    shape->getAabb(body->getWorldTransform(), low, high);
    shape->getBoundingSphere(centre, radius);
    const f32 h = phys::to_world_length(0.5f * (high.y() - low.y())), r = phys::to_world_length(radius);
    const f32 m = h > r ? h : r;
    const btVector3 a = phys::to_library_point(at.x, at.y + 0.5f * m, at.z);
    const btVector3 b = phys::to_library_point(at.x, at.y - 1.5f * m, at.z);
    SolidRay ray(a, b);
    ray.m_collisionFilterGroup = -1;
    ray.m_collisionFilterMask = mask;
    ray.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    world->rayTest(a, b, ray);
    return ray.hasHit();
}

// A collision part placed as a hero's step places it: its bone's model transform, taken relative to the motive
// bone's translation motive_at unless it is the motive bone or there is none (motive < 0), its offset applied in the
// bone's frame, then into the world; xform's last placement kept in previous. The part's distance from at on the
// ground plane.
inline f32 place_part(const MeshSkeleton& skeleton, i32 bone, const Vector3& offset, i32 motive,
                      const Vector3& motive_at, const Matrix4& world, const Vector3& at, Matrix4& xform,
                      Matrix4& previous) {
    Matrix4 local = skeleton.do_part_xform(u32(bone));
    if (motive >= 0 && bone != motive)
        local.set_column(3, local.translation() - motive_at);
    local.set_column(3, local.transform_point(offset));
    previous = xform;
    Matrix4::multiply(&xform, world, local);
    const Vector3 p = xform.translation();
    const f32 dx = p.x - at.x, dz = p.z - at.z;
    return std::sqrt(dx * dx + dz * dz);
}

} // namespace bench
