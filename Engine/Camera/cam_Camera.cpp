#include "Engine/Camera/cam_Camera.h"

#include "Core/app/Core.h"

#include <cmath>

namespace cam {

namespace {

// The main window's client size when it is usable for an aspect ratio (1 to 19999 in both directions).
bool usable_window_size(u32& width, u32& height) {
    Core::Instance()->window_size(1, width, height);
    return width >= 1 && width <= 19999 && height >= 1 && height <= 19999;
}

// The cotangent of half the angle, with a half-angle sine at or below 1e-6 taken as 1e-6.
f32 half_cot(f32 angle) {
    const f64 s = std::sin(f64(angle) * 0.5);
    return f32(std::cos(f64(angle) * 0.5) / (s <= 1e-6 ? 1e-6 : s));
}

// The divisor of an orthographic scale; one of at most 1e-6 in magnitude is the assertion named by check
// and divides by 1e-6 instead.
f32 ortho_divisor(f32 value, const char* check, int line) {
    return Debug::check(Mathf::abs(value) > Mathf::Epsilon, check, "", __FILE__, line, false) ? value : Mathf::Epsilon;
}

} // namespace

HandleOwner::HandleOwner() {
    Handle::create(_handle, this, HandleType);
}

HandleOwner::~HandleOwner() {
    Handle::release(_handle);
}

Camera::Camera() {
    u32 width = 0, height = 0;
    if (usable_window_size(width, height)) {
        _horz_fov = 1.4835296f;
        _vert_fov = f32(2.0 * std::atan(std::tan(f64(0.7417648f)) * f64(height) / f64(width)));
        lens_changed();
    }
}

// ---- pose ----

void Camera::set_axes(const Vector3& dir, const Vector3& up, const Vector3& side, const Vector3& pos) {
    _dir = dir.normalized();
    _up = up.normalized();
    _side = side.normalized();
    _pos = pos;
    pose_changed();
}

void Camera::set_transform(const Matrix4& m, const Vector3& pos) {
    _side = Vector3(m.m[0], m.m[1], m.m[2]);
    _up = Vector3(m.m[4], m.m[5], m.m[6]);
    _dir = Vector3(m.m[8], m.m[9], m.m[10]);
    _pos = pos;
    pose_changed();
}

void Camera::set_orientation(const Quaternion& q, const Vector3& pos) {
    Matrix4 m;
    Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
    set_transform(m, pos);
}

Quaternion Camera::orientation() const {
    const Matrix3 m(_side.x, _up.x, _dir.x, _side.y, _up.y, _dir.y, _side.z, _up.z, _dir.z);
    Quaternion q;
    Quaternion::from_matrix(&m, &q);
    return q;
}

void Camera::set_position(const Vector3& pos) {
    _pos = pos;
    pose_changed();
}

void Camera::look_at(const Vector3& target) {
    const bool same = Mathf::abs(target.x - _pos.x) < Mathf::Epsilon &&
                      Mathf::abs(target.y - _pos.y) < Mathf::Epsilon && Mathf::abs(target.z - _pos.z) < Mathf::Epsilon;
    if (!ASSERT_TEXT(!same, "pos != _pos"))
        return;
    _dir = (target - _pos).normalized();
    if (Mathf::abs(_dir.x) < Mathf::Epsilon && Mathf::abs(_dir.z) < Mathf::Epsilon &&
        Mathf::abs(_dir.y - 1.0f) < Mathf::Epsilon)
        _up = Vector3(0.0f, 0.0f, -1.0f);
    else if (Mathf::abs(_dir.y + 1.0f) < Mathf::Epsilon)
        _up = Vector3(0.0f, 0.0f, 1.0f);
    else
        _up = Vector3(-_dir.x * _dir.y, 1.0f - _dir.y * _dir.y, -_dir.y * _dir.z).normalized();
    const Vector3 side = _up.cross(_dir);
    _side = side.length() > Mathf::Epsilon ? side.normalized() : Vector3(1.0f, 0.0f, 0.0f);
    pose_changed();
}

void Camera::look_at(const Vector3& up, const Vector3& target) {
    _dir = (target - _pos).safe_normalized();
    _side = up.cross(_dir).safe_normalized();
    _up = _dir.cross(_side).safe_normalized();
    pose_changed();
}

void Camera::move_forward(f32 d) {
    _pos += _dir * d;
    pose_changed();
}

void Camera::move_side(f32 d) {
    _pos += _side * d;
    pose_changed();
}

void Camera::rotate_pair(const Vector3& axis, f32 angle, Vector3& a, Vector3& b) {
    const Vector3 k = axis.normalized();
    const f32 c = Mathf::cos(angle), s = Mathf::sin(angle);
    auto rotate = [&](const Vector3& v) { return v * c + k.cross(v) * s + k * (k.dot(v) * (1.0f - c)); };
    a = rotate(a).normalized();
    b = rotate(b).normalized();
}

void Camera::turn(f32 a) {
    rotate_pair(_up, a, _dir, _side);
    pose_changed();
}

void Camera::pitch(f32 a) {
    rotate_pair(_side, a, _dir, _up);
    pose_changed();
}

void Camera::roll(f32 a) {
    rotate_pair(_dir, a, _side, _up);
    pose_changed();
}

// ---- projection ----

void Camera::set_horz_fov(f32 deg) {
    if (!ASSERT_TEXT(deg > Mathf::Epsilon, "horz_fov_deg > Mathf::Epsilon"))
        return;
    if (Mathf::abs(deg - 90.0f) < Mathf::Epsilon)
        deg = 90.001f;
    u32 width = 0, height = 0;
    if (!usable_window_size(width, height))
        return;
    _horz_fov = deg * DegToRad;
    _vert_fov = f32(2.0 * std::atan(std::tan(f64(_horz_fov) * 0.5) * f64(height) / f64(width)));
    lens_changed();
}

void Camera::set_horz_fov(f32 deg, f32 aspect) {
    if (!ASSERT_TEXT(deg > Mathf::Epsilon, "horz_fov_deg > Mathf::Epsilon"))
        return;
    if (Mathf::abs(deg - 90.0f) < Mathf::Epsilon)
        deg = 90.001f;
    _horz_fov = deg * DegToRad;
    _vert_fov = f32(2.0 * std::atan(std::tan(f64(_horz_fov) * 0.5) / f64(aspect)));
    lens_changed();
}

void Camera::set_fov(f32 deg) {
    _horz_fov = deg * DegToRad;
    _vert_fov = _horz_fov;
    lens_changed();
}

void Camera::set_ortho(f32 width, f32 height) {
    _ortho = true;
    _ortho_width = width;
    _ortho_height = height;
    _projection_valid = false;
}

void Camera::set_clip_distances(f32 near_dist, f32 far_dist) {
    _near = near_dist;
    _far = far_dist;
    lens_changed();
}

// ---- cached matrices and frustum ----

const Matrix4& Camera::view_matrix() {
    if (!_view_valid) {
        const f32 s = _view_scale;
        _view = Matrix4(_side.x * s, _side.y, _side.z, -_side.dot(_pos), _up.x, _up.y * s, _up.z, -_up.dot(_pos),
                        _dir.x, _dir.y, _dir.z * s, -_dir.dot(_pos), 0.0f, 0.0f, 0.0f, 1.0f);
        _view_valid = true;
    }
    return _view;
}

const Matrix4& Camera::projection_matrix() {
    if (_projection_valid)
        return _projection;
    if (_ortho) {
        const f32 w = ortho_divisor(_ortho_width, "Mathf::abs(w)> 1e-6f", __LINE__);
        const f32 h = ortho_divisor(_ortho_height, "Mathf::abs(h)> 1e-6f", __LINE__);
        const f32 d = ortho_divisor(_far - _near, "Mathf::abs(fp-np) > 1e-6f", __LINE__);
        _projection = Matrix4(2.0f / w, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / h, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / d, -_near / d,
                              0.0f, 0.0f, 0.0f, 1.0f);
    } else {
        const f32 range = _far - _near;
        const f32 q = _far / (range <= Mathf::Epsilon ? Mathf::Epsilon : range);
        _projection = Matrix4(half_cot(_horz_fov), 0.0f, 0.0f, 0.0f, 0.0f, half_cot(_vert_fov), 0.0f, 0.0f, 0.0f, 0.0f,
                              q, -_near * q, 0.0f, 0.0f, 1.0f, 0.0f);
    }
    _projection_valid = true;
    return _projection;
}

const Frustum& Camera::frustum() {
    if (!_frustum_valid) {
        _frustum.setup(_pos, _up, _side, _dir, _near, _far, _horz_fov, _vert_fov);
        _frustum_valid = true;
    }
    return _frustum;
}

// ---- point conversion ----

bool Camera::world_to_viewport(f32 x, f32 y, f32 z, i32 width, i32 height, Vector2& out) {
    const f32 hw = f32(width) * 0.5f, hh = f32(height) * 0.5f;
    const Vector3 c = view_matrix().transform_point(Vector3(x, y, z));
    const bool in_front = !(c.z < _near);
    const Matrix4& p = projection_matrix();
    f32 px = p.m[0] * c.x + p.m[1] * c.y + p.m[2] * c.z + p.m[3];
    f32 py = p.m[4] * c.x + p.m[5] * c.y + p.m[6] * c.z + p.m[7];
    const f32 pw = p.m[12] * c.x + p.m[13] * c.y + p.m[14] * c.z + p.m[15];
    if (pw > Mathf::Epsilon) {
        px /= pw;
        py /= pw;
    }
    out.x = hw + px * hw;
    out.y = f32(height) - hh - py * hh;
    return in_front;
}

bool Camera::world_to_screen(f32 x, f32 y, f32 z, Vector2& out) {
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    return world_to_viewport(x, y, z, i32(width), i32(height), out);
}

void Camera::viewport_to_world(f32 sx, f32 sy, i32 width, i32 height, f32 depth, Vector3* out) const {
    if (!ASSERT_TEXT(out, "world_point"))
        return;
    const f32 full_w = 2.0f * depth * f32(std::tan(f64(_horz_fov) * 0.5));
    const f32 full_h = 2.0f * depth * f32(std::tan(f64(_vert_fov) * 0.5));
    if (width < 1 || height < 1) {
        width = 800;
        height = 600;
    }
    const f32 w = f32(width), h = f32(height);
    const f32 u = (sx - 0.5f * w) / w * full_w;
    const f32 v = (0.5f * h - sy) / h * full_h;
    *out = _pos + _dir * depth + _side * u + _up * v;
}

void Camera::screen_to_world(f32 sx, f32 sy, f32 depth, Vector3* out) const {
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    viewport_to_world(sx, sy, i32(width), i32(height), depth, out);
}

} // namespace cam
