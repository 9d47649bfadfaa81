#include "Core/math/BoundingSphere.h"

namespace {

// The extreme points along each axis; the first point to reach an extreme keeps it.
struct Extremes {
    Vector3 min[3];
    Vector3 max[3];
};

f32 axis(const Vector3& v, u32 a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}

Extremes find_extremes(const Vector3* points, u32 count) {
    Extremes e;
    for (u32 a = 0; a < 3; ++a)
        e.min[a] = e.max[a] = points[0];
    for (u32 i = 0; i < count; ++i) {
        const Vector3& p = points[i];
        for (u32 a = 0; a < 3; ++a) {
            if (axis(p, a) < axis(e.min[a], a))
                e.min[a] = p;
            else if (axis(p, a) > axis(e.max[a], a))
                e.max[a] = p;
        }
    }
    return e;
}

} // namespace

BoundingSphere BoundingSphere::from_points(const Vector3* points, u32 count) {
    if (!points || count == 0)
        return BoundingSphere();

    const Extremes e = find_extremes(points, count);
    Vector3 a = e.min[0], b = e.max[0];
    f32 span = e.max[0].x - e.min[0].x;
    for (u32 ax = 1; ax < 3; ++ax) {
        const f32 s = axis(e.max[ax], ax) - axis(e.min[ax], ax);
        if (s > span) {
            a = e.min[ax];
            b = e.max[ax];
            span = s;
        }
    }
    const Vector3 ab = b - a;
    const Vector3 mid = a + ab / 2.0f;

    // Candidate 1: half the pair's distance, the radius kept in double precision.
    Vector3 c1 = mid;
    f64 r1 = f64(ab.length()) / 2.0;
    f64 r1_sq = r1 * r1;
    for (u32 i = 0; i < count; ++i) {
        const Vector3 to = points[i] - c1;
        if (f64(to.length_sq()) > r1_sq) {
            const f32 d = to.length();
            r1 = (r1 + f64(d)) / 2.0;
            r1_sq = r1 * r1;
            c1 = c1 + to * ((d - f32(r1)) / d);
        }
    }

    // Candidate 2: the largest component of the pair's difference, in single precision.
    Vector3 c2 = mid;
    f32 r2 = Mathf::max(ab.x, Mathf::max(ab.y, ab.z));
    for (u32 i = 0; i < count; ++i) {
        const Vector3 to = points[i] - c2;
        if (to.length_sq() > r2 * r2) {
            const f32 d = to.length();
            r2 = (r2 + d) * 0.5f;
            c2 = c2 + to * ((d - r2) / d);
        }
    }

    if (r1 > f64(r2))
        return BoundingSphere(c2, r2);
    return BoundingSphere(c1, f32(r1));
}
