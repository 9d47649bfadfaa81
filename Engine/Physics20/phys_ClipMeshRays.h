// The physics-library callbacks behind the clip mesh's queries, for phys_ClipMesh.cpp and the tests that
// drive them with reports in an order of their own. Everything here is in library units.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Matrix4.h"
#include "Engine/Physics20/phys_ClipMesh.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

// Every report on the clip mesh's object, as {triangle, distance in world units}; never shortens the ray.
struct ClipMesh::AllHitsRayCallback : btCollisionWorld::RayResultCallback {
    // length: the ray's length in library units.
    AllHitsRayCallback(const btCollisionObject* own, Array<RayCastHit>& hits, f32 length)
        : _own(own), _hits(hits), _length(length) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray_result, bool normal_in_world) override;

    const btCollisionObject* _own;
    Array<RayCastHit>& _hits;
    f32 _length;
};

// The nearest report on the clip mesh's object whose triangle's material has a bit of the mask. An
// accepted report shortens the ray to itself; any other one leaves the ray as it is.
struct ClipMesh::FilteredRayCallback : btCollisionWorld::RayResultCallback {
    FilteredRayCallback(const btCollisionObject* own, const ClipMesh2::Data& data, u32 mask)
        : _own(own), _data(data), _mask(mask) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray_result, bool normal_in_world) override;

    const btCollisionObject* _own;
    const ClipMesh2::Data& _data;
    u32 _mask;
    i32 _triangle = -1;
};

// Cuts every triangle it is given that passes the settings to the four planes around one probe hit and
// appends the pieces (world units) with their texture coordinates.
struct ClipMesh::TriangleClipCallback : btTriangleCallback {
    // A point p is inside when normal.p + offset >= 0.
    struct Plane {
        Vector3 normal;
        f32 offset;
    };
    // 3 corners plus one per plane.
    static constexpr u32 MaxVertices = 7;

    // Sutherland-Hodgman clipping of the polygon of count vertices against one plane into out (room for
    // MaxVertices); the number of vertices kept.
    static u32 clip_polygon(const Vector3* in, u32 count, const Plane& plane, Vector3* out);

    void processTriangle(btVector3* triangle, int part, int triangle_index) override;

    // Set once per query.
    const ClipMesh2::Data* data = nullptr;
    const ClipSettings* settings = nullptr;
    Matrix4 transform;     // the object's matrix, its translation in library units
    Vector3 origin_scaled; // the probe origin in library units
    Vector3 direction;     // the probe direction as given
    Vector3 up;            // as given
    f32 cos_max = 0.0f;    // cos(max_angle)
    f32 depth = 0.0f;      // max_depth in library units
    f32 width = 0.0f, height = 0.0f;
    Array<Vector3>* positions = nullptr;
    Array<TexCoord>* texcoords = nullptr;
    // Set per probe hit.
    Plane planes[4];
    Vector3 right;
    Vector3 centre; // the hit point in world units
    bool appended = false;
    // The triangles clipped so far in this query (the first sorted ones sorted), so that a triangle near
    // several hits (a probe on an edge or a vertex hits every triangle there) is clipped once; null clips
    // every triangle it is given.
    Array<u32>* clipped = nullptr;
    u32 sorted = 0;
};
