#include "Engine/Camera/Control/cam_Scenic.h"

#include "Core/base/Debug.h"
#include "Core/da/da_Serializable.h"
#include "Core/math/Math.h"
#include "Core/math/Plane.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Visual/Node3D.h"

#include <cmath>

namespace cam {

namespace {

constexpr u32 InterpolationLinear = 1;
constexpr u32 InterpolationSquare = 2;
constexpr u32 AxisNone = 4;

Vector3 xyz(const ConfigXyz& v) {
    return {v.x, v.y, v.z};
}

Quaternion normalized(const Quaternion& q) {
    const f32 len = q.length();
    if (len > Mathf::Epsilon)
        return {q.x / len, q.y / len, q.z / len, q.w / len};
    return q;
}

// Linear u, square u^2, bicubic u^2 (3 - 2u).
f32 shape(u32 interpolation, f32 u) {
    if (interpolation == InterpolationLinear)
        return u;
    if (interpolation == InterpolationSquare)
        return u * u;
    return u * u * (3.0f - 2.0f * u);
}

// The view direction of an orientation, (0, 0, 1) turned, normalised when longer than 1e-6.
Vector3 view_direction(const Quaternion& q) {
    Matrix4 m;
    Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
    Vector3 v = m.column(2);
    const f32 len = v.length();
    return len > Mathf::Epsilon ? v / len : v;
}

// A reciprocal square root refined by one Newton step.
f32 reciprocal_sqrt(f32 x) {
    const f32 k = 1.0f / std::sqrt(x);
    return k * (1.5f - 0.5f * x * k * k);
}

// ARGB from bytes.
u32 colour(u32 a, u32 r, u32 g, u32 b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace

Scenic::Scenic() {
    _config.reset();
}

bool Scenic::load_config(const DataTree::Node* node) {
    if (!node)
        return false;
    return _config.load(node);
}

bool Scenic::dump_config(const char* path) {
    Serializable record(&_config, &Config::attribute_table());
    return record.save_text_file(path);
}

void Scenic::activate(bool) {
    _area_states.clear();
}

void Scenic::euler_rotation(Matrix4* out, f32 x, f32 y, f32 z) {
    const f32 ax = x * Mathf::DegToRad, ay = y * Mathf::DegToRad, az = z * Mathf::DegToRad;
    const f32 cx = Mathf::cos(ax), sx = Mathf::sin(ax);
    const f32 cy = Mathf::cos(ay), sy = Mathf::sin(ay);
    const f32 cz = Mathf::cos(az), sz = Mathf::sin(az);
    const Matrix4 rx(1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0, 0, 0, 0, 1);
    const Matrix4 ry(cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0, 0, 0, 0, 1);
    const Matrix4 rz(cz, -sz, 0, 0, sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix4 zy;
    Matrix4::multiply(&zy, rz, ry);
    Matrix4::multiply(out, zy, rx);
}

bool Scenic::sphere_touches_box(const Vector3& c, f32 r, const Vector3& center, const Matrix4& rotation,
                                const Vector3& half) {
    const Vector3 d = c - center;
    const f32 extents[3] = {half.x, half.y, half.z};
    bool clamped = false;
    Vector3 closest;
    for (u32 i = 0; i < 3; ++i) {
        const Vector3 axis = rotation.column(i);
        f32 t = d.dot(axis);
        if (t > extents[i]) {
            t = extents[i];
            clamped = true;
        } else if (t < -extents[i]) {
            t = -extents[i];
            clamped = true;
        }
        closest += axis * t;
    }
    if (!clamped)
        return true;
    return r - (d - closest).length() >= 0.0f;
}

void Scenic::update_areas(f32) {
    bool inside[Config::MaxAreas] = {};
    u32 marks = 0;
    const u32 count = _config.area.count();
    for (u32 i = 0; i < count; ++i) {
        const Config::Area& area = _config.area[i];
        Matrix4 rotation;
        euler_rotation(&rotation, area.box.rotation.x, area.box.rotation.y, area.box.rotation.z);
        if (!sphere_touches_box(_center, _config.player_radius, xyz(area.box.center), rotation, xyz(area.box.extent)))
            continue;
        if (!ASSERT_TEXT(marks < Config::MaxAreas, "_size < MaxSize"))
            break;
        ++marks;
        inside[i] = true;
        AreaState* state = nullptr;
        for (AreaState& s : _area_states)
            if (s.area == i)
                state = &s;
        if (state) {
            state->leaving = false;
            state->entering = true;
        } else {
            AreaState fresh;
            fresh.area = i;
            fresh.entering = true;
            _area_states.insert_raw(0, 1, &fresh);
        }
    }
    for (u32 j = 0; j < _area_states.count();) {
        AreaState& s = _area_states[j];
        if (s.area < count && inside[s.area]) {
            ++j;
            continue;
        }
        if (!s.leaving) {
            s.leaving = true;
            s.entering = false;
        } else if (s.time < Mathf::Epsilon) {
            _area_states.erase(&s);
            continue;
        }
        ++j;
    }
}

void Scenic::update_weights(f32 s) {
    const u32 count = _config.area.count();
    for (AreaState& state : _area_states) {
        if (!ASSERT_TEXT(state.area < count, "i<_size"))
            continue;
        const Config::Area& area = _config.area[state.area];
        const f32 blend_time = area.blend.time;
        if (!state.leaving) {
            state.time += s;
            if (state.entering && state.time > blend_time) {
                state.time = blend_time;
                state.entering = false;
            }
        } else {
            state.time -= s;
            if (state.time < Mathf::Epsilon)
                state.time = 0.0f;
        }
        if (!state.entering && !state.leaving) {
            state.translation_weight = state.rotation_weight = 1.0f;
        } else if (!ASSERT_TEXT(blend_time > Mathf::Epsilon, "area.blend.time > Mathf::Epsilon")) {
            // No time to blend over: the area counts as fully blended.
            state.translation_weight = state.rotation_weight = 1.0f;
        } else {
            const f32 u = state.time / blend_time;
            state.translation_weight = shape(area.translation_interpolation.value(), u);
            state.rotation_weight = shape(area.rotation_interpolation.value(), u);
        }

        const Config::BlendByDistance& bbd = area.blend_by_distance;
        if (bbd.enabled) {
            const Vector3 box_center = xyz(area.box.center);
            f32 d;
            const u32 axis = bbd.major_axis.value();
            if (axis == AxisNone || axis > 2) {
                d = (box_center - _center).length();
            } else {
                Matrix4 rotation;
                euler_rotation(&rotation, area.box.rotation.x, area.box.rotation.y, area.box.rotation.z);
                const Plane plane(box_center, rotation.column(axis));
                d = Mathf::abs(plane.distance(_center.x, _center.y, _center.z));
            }
            f32 c;
            const f32 range = bbd.max_distance - bbd.min_distance;
            if (Mathf::abs(range) <= Mathf::Epsilon)
                c = d >= bbd.max_distance ? 1.0f : 0.0f;
            else
                c = Mathf::clamp((d - bbd.min_distance) / range, 0.0f, 1.0f);
            const f32 f = 1.0f - shape(bbd.interpolation.value(), c);
            state.translation_weight *= f;
            state.rotation_weight *= f;
        }
    }
    f32 translation_sum = 0.0f, rotation_sum = 0.0f;
    for (const AreaState& state : _area_states) {
        translation_sum += state.translation_weight;
        rotation_sum += state.rotation_weight;
    }
    for (AreaState& state : _area_states) {
        if (translation_sum > Mathf::Epsilon)
            state.translation_weight /= translation_sum;
        if (rotation_sum > Mathf::Epsilon)
            state.rotation_weight /= rotation_sum;
    }
}

void Scenic::blend_areas() {
    if (_area_states.empty())
        return;
    const u32 count = _config.area.count();
    Vector3 position;
    Quaternion sum(0.0f, 0.0f, 0.0f, 0.0f);
    f32 unturned_weight = 0.0f; // of the areas whose camera is not rotated
    for (const AreaState& state : _area_states) {
        if (state.area >= count)
            continue;
        const Config::Area& area = _config.area[state.area];
        Matrix4 r;
        euler_rotation(&r, area.camera.rotation.x, area.camera.rotation.y, area.camera.rotation.z);
        Quaternion q;
        Quaternion::from_matrix(&r, &q);
        const Vector3 n = r.column(2);
        position += (_center - n * area.target_distance + r.transform_vector(xyz(area.camera.offset))) *
                    state.translation_weight;
        const f32 one_minus_w = 1.0f - q.w;
        if (one_minus_w <= Mathf::Epsilon) {
            unturned_weight += state.rotation_weight;
            continue;
        }
        const f32 k = state.rotation_weight * reciprocal_sqrt(2.0f * one_minus_w);
        sum.x += k * q.x;
        sum.y += k * q.y;
        sum.z += k * q.z;
        sum.w += k * one_minus_w;
    }
    if (unturned_weight != 0.0f) {
        // The identity's term is (axis, 0) along the others' summed axis, or +Y when they have none.
        Vector3 axis(sum.x, sum.y, sum.z);
        const f32 len = axis.length();
        axis = len > Mathf::Epsilon ? axis / len : Vector3(0.0f, 1.0f, 0.0f);
        sum.x += unturned_weight * axis.x;
        sum.y += unturned_weight * axis.y;
        sum.z += unturned_weight * axis.z;
    }
    const f32 l = sum.x * sum.x + sum.y * sum.y + sum.z * sum.z;
    const f32 w = sum.w * sum.w;
    const f32 total = l + w;
    if (Mathf::sqrt(total) > Mathf::Epsilon) {
        _desired_position = position;
        _desired_orientation = Quaternion(2.0f * sum.x * sum.w / total, 2.0f * sum.y * sum.w / total,
                                          2.0f * sum.z * sum.w / total, (l - w) / total);
    }
}

void Scenic::control(f32 dt) {
    if (_targets.empty())
        return;
    if (_config.area.count() != _area_count)
        _area_states.clear();
    const f32 s = dt * 0.001f;

    Vector3 sum;
    for (Node3D* node : _targets)
        sum += node->world_position();
    _center = sum / f32(_targets.count());

    update_areas(s);
    update_weights(s);
    blend_areas();

    const Vector3 v = _desired_position - _position;
    const f32 length = v.length();
    const Vector3 direction = length > Mathf::Epsilon ? v / length : v;
    f32 speed = length * _config.lin_proportion_k;
    if (speed <= -Mathf::ClampTolerance)
        speed = 0.0f;
    else if (speed - _config.max_lin_speed >= Mathf::ClampTolerance)
        speed = _config.max_lin_speed;
    _velocity = direction * speed;
    const Vector3 new_position = _position + _velocity * s;

    f32 t = Mathf::clamp(_config.full_slerp_time != 0.0f ? s / _config.full_slerp_time : 1.0f, 0.0f, 1.0f);
    const f32 cosine = view_direction(_orientation).dot(view_direction(_desired_orientation));
    const f32 a = cosine <= -1.0f ? Mathf::Pi : (cosine >= 1.0f ? 0.0f : Mathf::acos(cosine));
    const f32 max_rate = _config.max_ang_speed * Mathf::DegToRad;
    if (s > 0.0f && a > 0.0f && max_rate < t * a / s)
        t = s * Mathf::DegToRad * _config.max_ang_speed / a;
    t = Mathf::clamp(t, 0.0f, 1.0f);

    _orientation = Quaternion::slerp(normalized(_orientation), normalized(_desired_orientation), t);
    _position = new_position;

    Camera* camera = _camera();
    if (ASSERT_TEXT(camera, "_camera()")) {
        const Quaternion& q = _orientation;
        camera->set_orientation(Quaternion(-q.x, -q.y, -q.z, q.w), _position + shake().offset());
    }
    _area_count = _config.area.count();
}

void Scenic::set_target(Node3D* node) {
    Camera* camera = _camera();
    if (!ASSERT_TEXT(camera, "_camera()"))
        return;
    _targets.clear();
    if (!node)
        return;
    _targets.push_back(node);
    _orientation = _desired_orientation = camera->orientation();
    _position = _desired_position = camera->position();
    _velocity = Vector3();
}

void Scenic::clear_targets() {
    _targets.clear();
}

void Scenic::add_target(Node3D* node) {
    if (!node)
        return;
    for (Node3D* held : _targets)
        if (held == node)
            return;
    _targets.push_back(node);
}

void Scenic::remove_target(Node3D* node) {
    for (Node3D*& held : _targets)
        if (held == node) {
            _targets.erase(&held);
            return;
        }
}

void Scenic::debug_draw() const {
    if (!_targets.empty()) {
        Matrix4 at;
        at.set_column(3, _center);
        DbgDraw::sphere(at, _config.player_radius, colour(255, 204, 255, 0));
    }
    const u32 count = _config.area.count();
    u32 weight_colour[Config::MaxAreas];
    for (u32 i = 0; i < count; ++i) {
        const Config::Area& area = _config.area[i];
        f32 w = 0.0f;
        for (const AreaState& s : _area_states)
            if (s.area == i)
                w = Mathf::max(s.translation_weight, s.rotation_weight);
        f32 b = 0.3f + 0.7f * w;
        b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
        weight_colour[i] = colour(255, 76, u32(b * 255.0f), 127);

        Matrix4 box;
        euler_rotation(&box, area.box.rotation.x, area.box.rotation.y, area.box.rotation.z);
        box.set_column(3, xyz(area.box.center));
        DbgDraw::box(xyz(area.box.extent), box, weight_colour[i]);

        Matrix4 placement;
        euler_rotation(&placement, area.camera.rotation.x, area.camera.rotation.y, area.camera.rotation.z);
        const Vector3 position = xyz(area.camera.position);
        const Vector3 view = placement.column(2);
        placement.set_column(3, position);
        const u32 placement_colour = colour(255, 204, 204, 0);
        DbgDraw::box(Vector3(1.0f, 1.0f, 1.0f), placement, placement_colour);
        DbgDraw::arrow(position, position + view, placement_colour);
    }
    DbgDraw::select_small_font();
    const u32 n = _area_states.count();
    DbgDraw::fill_rect_2d(15, 145, 400, int(150 + 13 * n), colour(127, 0, 0, 0));
    for (u32 i = 0; i < n; ++i) {
        const AreaState& s = _area_states[i];
        const u32 c = s.area < count ? weight_colour[s.area] : colour(255, 76, 76, 127);
        const char* name = s.area < count ? _config.area[s.area].name.text() : "";
        DbgDraw::text(20, int(150 + 13 * i), c, "#%-2u  %.2f/%.2f  %s", s.area, s.translation_weight, s.rotation_weight,
                      name);
    }
}

} // namespace cam
