#include "Core/math/Frustum.h"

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

void Frustum::setup(const Vector3& eye, const Vector3& up, const Vector3& right, const Vector3& forward, f32 near_dist,
                    f32 far_dist, f32 horizontal_fov, f32 vertical_fov) {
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
    if (!ASSERT(sina > Mathf::Epsilon))
        sina = Mathf::Epsilon;
    _inv_sin = 1.0f / sina;
    _sin_sq = sina * sina;
    _cos_sq = 1.0f - _sin_sq;
    _eye = eye;
    _forward = forward;
    _far = far_dist;
    _valid = true;
}
