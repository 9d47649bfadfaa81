#include "Core/Frustum.h"

Frustum::Frustum()
    : _planes{}, _valid(false), _eye(), _forward(), _inv_sin(0.0f), _sin_sq(0.0f), _cos_sq(0.0f), _far(0.0f) {}

namespace {

Frustum::PlaneEq side_plane(const Vector3& normal, const Vector3& eye) {
    const Vector3 n = normal.safe_normalized();
    return {n, -n.dot(eye)};
}

f32 tan_f64(f32 x) {
    return static_cast<f32>(std::tan(static_cast<f64>(x)));
}

} // namespace

void Frustum::setup(const Vector3& eye, const Vector3& up, const Vector3& right, const Vector3& forward,
                    f32 near_dist, f32 far_dist, f32 horizontal_fov, f32 vertical_fov) {
    const f32 h = horizontal_fov * 0.5f;
    const f32 v = vertical_fov * 0.5f;
    const f32 ch = Mathf::cos(h), sh = Mathf::sin(h);
    const f32 cv = Mathf::cos(v), sv = Mathf::sin(v);
    _planes[planeLeft] = side_plane(right * ch + forward * sh, eye);
    _planes[planeRight] = side_plane(right * -ch + forward * sh, eye);
    _planes[planeTop] = side_plane(up * -cv + forward * sv, eye);
    _planes[planeBottom] = side_plane(up * cv + forward * sv, eye);
    _planes[planeNear] = {forward, -forward.dot(eye + forward * near_dist)};
    _planes[planeFar] = {-forward, forward.dot(eye + forward * far_dist)};

    const f32 th = tan_f64(h), tv = tan_f64(v);
    const f32 tan_a = Mathf::sqrt(th * th + tv * tv);
    f32 sina = static_cast<f32>(std::sin(std::atan(static_cast<f64>(tan_a))));
    if (!Debug::check(sina > Mathf::Epsilon, "sina > Mathf::Epsilon", "", __FILE__, __LINE__, false))
        sina = Mathf::Epsilon;
    _inv_sin = 1.0f / sina;
    _sin_sq = sina * sina;
    _cos_sq = 1.0f - _sin_sq;
    _eye = eye;
    _forward = forward;
    _far = far_dist;
    _valid = true;
}

bool Frustum::cone_test(const BoundingSphere& sphere) const {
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

u32 Frustum::test_sphere(const BoundingSphere& sphere) const {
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
