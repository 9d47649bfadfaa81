#include "Engine/Physics20/phys_CollisionDetection.h"

#include "Core/base/Debug.h"

namespace {

Vector3 axis(const Matrix3& m, u32 i) {
    return Vector3(m(0, i), m(1, i), m(2, i));
}

} // namespace

bool CollisionDetection::sphere_sphere(const CollisionSphere& s1, const CollisionSphere& s2, Vector3& normal,
                                       Vector3& point, f32& depth) {
    ASSERT(s1.radius >= 0);
    ASSERT(s2.radius >= 0);
    const Vector3 d = s1.centre - s2.centre;
    const f32 length = d.length();
    if (length == 0.0f) {
        normal = Vector3(1.0f, 0.0f, 0.0f);
        depth = s1.radius + s2.radius;
        point = s2.centre - normal * s1.radius;
        return true;
    }
    normal = d / length;
    point = s2.centre + normal * (length - s1.radius);
    depth = s1.radius + s2.radius - length;
    return depth > 0.0f;
}

bool CollisionDetection::sphere_box(const CollisionBox& box, const CollisionSphere& sphere, Vector3& normal,
                                    Vector3& point, f32& depth) {
    const Vector3 d = sphere.centre - box.centre;
    const f32 half[3] = {box.half_extents.x, box.half_extents.y, box.half_extents.z};
    f32 p[3], clamped[3];
    bool outside = false;
    for (u32 i = 0; i < 3; ++i) {
        p[i] = axis(box.rotation, i).dot(d);
        clamped[i] = p[i] < -half[i] ? -half[i] : (p[i] > half[i] ? half[i] : p[i]);
        outside = outside || clamped[i] != p[i];
    }
    if (outside) {
        Vector3 closest = box.centre;
        for (u32 i = 0; i < 3; ++i)
            closest += axis(box.rotation, i) * clamped[i];
        const Vector3 v = sphere.centre - closest;
        const f32 length = v.length();
        const f32 overlap = sphere.radius - length;
        if (overlap < 0.0f)
            return false;
        point = closest;
        normal = length != 0.0f ? -v / length : -v;
        depth = overlap;
        return true;
    }
    f32 slack[3];
    for (u32 i = 0; i < 3; ++i)
        slack[i] = half[i] - (p[i] < 0.0f ? -p[i] : p[i]);
    u32 face = slack[1] < slack[0] ? 1 : 0;
    if (slack[2] < slack[0] && slack[2] < slack[1])
        face = 2;
    const f32 sign = p[face] > 0.0f ? 1.0f : -1.0f;
    normal = -(axis(box.rotation, face) * sign);
    point = sphere.centre;
    depth = slack[face] + sphere.radius;
    return true;
}
