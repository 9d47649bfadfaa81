// The viewing volume of a camera: six planes and an enclosing cone for a quick first test.
//
// A point p is on the inner side of a frustum plane when normal . p + d >= 0 (the normals point into
// the volume; the opposite sign of d from Plane). Plane order: 0 left, 1 right, 2 top, 3 bottom,
// 4 near, 5 far.
#pragma once

#include "Core/BoundingSphere.h"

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
    const PlaneEq& plane(u32 i) const { return _planes[i < planeCount ? i : 0]; }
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
