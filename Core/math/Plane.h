// A plane by unit normal and distance: the signed distance of a point p is normal . p - d, positive
// on the side the normal points to. (Frustum planes use the opposite sign of d.)
#pragma once

#include "Core/math/Vector3.h"

struct Plane {
    Vector3 normal;
    f32 d;

    constexpr Plane() : normal(0.0f, 0.0f, 1.0f), d(0.0f) {}
    // The plane through point with the given normal (normalised when longer than 1e-6).
    Plane(const Vector3& point, const Vector3& n) : normal(n.safe_normalized()), d(normal.dot(point)) {}

    // The plane through point whose normal is +Z rotated by the quaternion (x, y, z, w).
    static Plane from_point_rotation(const Vector3& point, f32 x, f32 y, f32 z, f32 w);

    f32 distance(f32 x, f32 y, f32 z) const { return normal.x * x + normal.y * y + normal.z * z - d; }
    // The foot of the perpendicular from (x, y, z): p - normal (normal . p - d).
    Vector3 project(f32 x, f32 y, f32 z) const { return Vector3(x, y, z) - normal * distance(x, y, z); }
};
