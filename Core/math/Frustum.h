// The viewing volume of a camera: six planes and an enclosing cone for a quick first test.
//
// A point p is on the inner side of a frustum plane when normal . p + d >= 0 (the normals point into
// the volume; the opposite sign of d from Plane). Plane order: 0 left, 1 right, 2 top, 3 bottom,
// 4 near, 5 far.
#pragma once

#include "Core/math/BoundingSphere.h"

class Frustum {
public:
    struct PlaneEq {
        Vector3 normal;
        f32 d;
    };

    enum PlaneIndex { planeLeft = 0, planeRight, planeTop, planeBottom, planeNear, planeFar, planeCount };
    // Results of test_sphere.
    enum Result { resultOutside = 0, resultInside = 1, resultIntersecting = 2 };

    // All planes, valid, eye and forward zero. A frustum that was never set up rejects every sphere.
    Frustum();

    // Builds the planes and the cone from the camera's position and unit axes, the near and far
    // distances and the full horizontal and vertical fields of view in radians.
    void setup(const Vector3& eye, const Vector3& up, const Vector3& right, const Vector3& forward, f32 near_dist,
               f32 far_dist, f32 horizontal_fov, f32 vertical_fov);

    // 0 outside, 1 inside, 2 intersecting. The cone and range test comes first; then the planes in
    // order, the first plane the sphere straddles deciding 2.
    u32 test_sphere(const BoundingSphere& sphere) const;

    // True when the sphere may touch the cone that encloses the frustum and lies within the far range.
    bool cone_test(const BoundingSphere& sphere) const;

    bool valid() const { return _valid; }
    // Plane i (0 to 5); another index asserts "i < planeCount" and gives plane 0.
    const PlaneEq& plane(u32 i) const {
        if (!ASSERT(i < planeCount))
            return _planes[0];
        return _planes[i];
    }
    const Vector3& eye() const { return _eye; }
    const Vector3& forward() const { return _forward; }
    f32 inv_sin() const { return _inv_sin; }
    f32 sin_sq() const { return _sin_sq; }
    f32 cos_sq() const { return _cos_sq; }
    f32 far_distance() const { return _far; }

private:
    PlaneEq _planes[planeCount];
    bool _valid;
    Vector3 _eye;
    Vector3 _forward;
    f32 _inv_sin;
    f32 _sin_sq;
    f32 _cos_sq;
    f32 _far;
};

// The tests run for every object of every frame: inline.
inline bool Frustum::cone_test(const BoundingSphere& sphere) const {
    const Vector3& c = sphere.center;
    const f32 r = sphere.radius;
    const Vector3 apex = _eye - _forward * (r * _inv_sin);
    const Vector3 d = c - apex;
    const f32 e = _forward.dot(d);
    if (e <= 0.0f || e * e - d.length_sq() * _cos_sq <= -Mathf::Epsilon)
        return false;
    const Vector3 d2 = c - _eye;
    const f32 e2 = -_forward.dot(d2);
    const f32 dist_sq = d2.length_sq();
    if (e2 > 0.0f && e2 * e2 - _sin_sq * dist_sq > -Mathf::Epsilon && dist_sq - sphere.radius_sq >= Mathf::Epsilon)
        return false;
    const f32 range = _far + r;
    return dist_sq <= range * range;
}

inline u32 Frustum::test_sphere(const BoundingSphere& sphere) const {
    if (!cone_test(sphere))
        return resultOutside;
    const f32 r = sphere.radius;
    for (const PlaneEq& p : _planes) {
        const f32 e = p.normal.dot(sphere.center) + p.d;
        if (r > Mathf::abs(e))
            return resultIntersecting;
        if (e < -r)
            return resultOutside;
    }
    return resultInside;
}
