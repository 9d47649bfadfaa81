// World units and library units: the world scale and every conversion of points, vectors, lengths and
// boxes between the engine and the physics library.
//
// The library works in world units times the world scale (library units per world unit, 1.0 until the
// world's configuration sets it). Every physics interface takes and returns world units; what goes to
// the library passes a to_library_ function, what comes back a to_world_ one. The scale is read at each
// conversion: objects made earlier keep their library sizes.
//
// Lengths (radii, extents, distances, depths), points and vectors (displacements, velocities, forces,
// impulses) scale by the world scale, torques by its square. Unitless values (normals, axes, angular
// velocities) and values the library takes as they are (its own units) cross unscaled. The clip mesh
// cuts triangles in library units held in engine vectors: to_library_units and to_world_units.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/AABB.h"
#include "Core/math/Vector3.h"

#include <LinearMath/btVector3.h>

namespace phys {

// The scale every conversion reads (read in place: the queries convert several points per call).
inline f32 s_world_scale = 1.0f;

inline f32 world_scale() {
    return s_world_scale;
}
// Stores the scale as it is; the world's configuration refuses scales below 0.1 before calling it.
void set_world_scale(f32 scale);

// Unitless: the same numbers in the other side's vector type.
inline btVector3 to_library_unscaled(const Vector3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline Vector3 to_world_unscaled(const btVector3& v) {
    return Vector3(v.x(), v.y(), v.z());
}

inline btScalar to_library_length(f32 length) {
    return length * world_scale();
}
inline f32 to_world_length(btScalar length) {
    return length / world_scale();
}

// Engine vectors in world units to engine vectors in library units, and back.
inline Vector3 to_library_units(const Vector3& v) {
    return v * world_scale();
}
inline Vector3 to_world_units(const Vector3& v) {
    return v / world_scale();
}

inline btVector3 to_library_vector(const Vector3& v) {
    return to_library_unscaled(to_library_units(v));
}
inline btVector3 to_library_vector(f32 x, f32 y, f32 z) {
    return to_library_vector(Vector3(x, y, z));
}
inline Vector3 to_world_vector(const btVector3& v) {
    return to_world_units(to_world_unscaled(v));
}

// Points: the world and the library share their origin, so a point converts as the vector to it.
inline btVector3 to_library_point(const Vector3& p) {
    return to_library_vector(p);
}
inline btVector3 to_library_point(f32 x, f32 y, f32 z) {
    return to_library_vector(x, y, z);
}
inline Vector3 to_world_point(const btVector3& p) {
    return to_world_vector(p);
}

// A torque is a force times a lever arm.
inline btVector3 to_library_torque(f32 x, f32 y, f32 z) {
    const f32 s = world_scale();
    return to_library_unscaled(Vector3(x, y, z) * (s * s));
}

// A box given by its two corners.
inline AABB to_world_box(const btVector3& lo, const btVector3& hi) {
    AABB box;
    box.set(to_world_point(lo), to_world_point(hi));
    return box;
}

} // namespace phys
