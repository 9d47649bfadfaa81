#include "Core/math/Plane.h"
#include "Core/math/Quaternion.h"

Plane Plane::from_point_rotation(const Vector3& point, f32 x, f32 y, f32 z, f32 w) {
    Matrix3 r;
    Quaternion::to_matrix3(x, y, z, w, &r);
    Plane p;
    p.normal = Vector3(r.m[2], r.m[5], r.m[8]).safe_normalized();
    p.d = p.normal.dot(point);
    return p;
}
