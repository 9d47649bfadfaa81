#include "Engine/Visual/MultiPartObject3D.h"

#include "Core/base/Log.h"
#include "Core/math/Quaternion.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* Channel = "MultiPartObject3D";

// The object axis an axis kind measures the angle limit from.
Vector3 reference_axis(i32 axis_kind) {
    switch (axis_kind) {
    case 1:
        return {0.0f, 1.0f, 0.0f};
    case 2:
        return {1.0f, 0.0f, 0.0f};
    default:
        return {0.0f, 0.0f, 1.0f};
    }
}

Matrix4 inverse_of(const Matrix4& m) {
    Matrix4 out;
    m.inverse(&out);
    return out;
}

void reset(MultiPartObject3D::Tracker& t) {
    t.part = -1;
    t.axis_kind = 4;
    t.angle_limit = 1.570796f;
    t.used = t.enabled = t.limit_on = false;
}

Matrix4 product(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    Matrix4::multiply(&out, a, b);
    return out;
}

} // namespace

i32 MultiPartObject3D::find_part(const char* name) const {
    if (!name)
        return -1;
    const u32 count = part_count();
    for (u32 i = 0; i < count; ++i) {
        const char* part = part_name(i);
        if (part && std::strcmp(part, name) == 0)
            return i32(i);
    }
    return -1;
}

// ---- motive part ----

Matrix4 MultiPartObject3D::part_xform(u32 index) const {
    Matrix4 xform = do_part_xform(index);
    if (!(_motive_flags & 1) || i32(index) == _motive_part || _motive_part < 0 || u32(_motive_part) >= part_count())
        return xform;
    xform.set_column(3, xform.translation() - do_part_xform(u32(_motive_part)).translation());
    return xform;
}

void MultiPartObject3D::set_motive_part(bool on, u32 part) {
    if (!ASSERT_TEXT(part < part_count(), "motive_part_i < part_count()"))
        return;
    _motive_flags = on ? u8(_motive_flags | 1) : u8(_motive_flags & ~1);
    _motive_part = i32(part);
}

// ---- trackers ----

void MultiPartObject3D::reset_trackers() {
    for (Tracker& t : _tracker)
        reset(t);
}

i32 MultiPartObject3D::add_tracker(const char* part_name, const Matrix4& reference, i32 axis_kind) {
    const char* shown = part_name ? part_name : "";
    u32 index = 0;
    while (index < MaxTrackers && _tracker[index].used)
        ++index;
    if (index == MaxTrackers) {
        Log::error(Channel, "can't have more than %u trackers, tracker for \"%s\" ignored\n", MaxTrackers, shown);
        return -1;
    }
    Tracker& t = _tracker[index];
    reset(t);
    t.part = find_part(part_name);
    t.axis_kind = axis_kind;
    if (t.part < 0) {
        Log::error(Channel, "part named \"%s\" not found, tracker ignored\n", shown);
        return i32(index);
    }
    t.used = true;
    reference.inverse(&t.ref_inverse);
    return i32(index);
}

void MultiPartObject3D::remove_tracker(u32 index) {
    if (index < MaxTrackers)
        _tracker[index].used = false;
}

void MultiPartObject3D::enable_tracker(u32 index) {
    if (index < MaxTrackers)
        _tracker[index].enabled = true;
}

void MultiPartObject3D::disable_tracker(u32 index) {
    if (index < MaxTrackers)
        _tracker[index].enabled = false;
}

void MultiPartObject3D::remove_tracker_angle_limit(u32 index) {
    if (index < MaxTrackers)
        _tracker[index].limit_on = false;
}

Vector3 MultiPartObject3D::tracker_target(u32 index) const {
    if (index >= MaxTrackers || !_tracker[index].used)
        return {};
    return _tracker[index].last_target;
}

Vector3 MultiPartObject3D::limited_target(const Tracker& t, const Matrix4& world, const Vector3& target) const {
    const Vector3 origin = world.translation();
    const Vector3 d_ref = (t.ref_inverse.transform_point(world.transform_point(reference_axis(t.axis_kind))) -
                           t.ref_inverse.transform_point(origin))
                              .safe_normalized();
    const Vector3 part_at = product(world, part_xform(u32(t.part))).translation();
    const Vector3 d_t = (target - part_at).safe_normalized();
    if (!(d_ref.dot(d_t) < std::cos(t.angle_limit)))
        return target;
    Vector3 n = d_ref.cross(d_t);
    if (n.length() <= Mathf::Epsilon) {
        // Straight behind: every way round is as short, so turn about any axis across the reference.
        n = d_ref.cross(Vector3(1.0f, 0.0f, 0.0f));
        if (n.length() <= Mathf::Epsilon)
            n = d_ref.cross(Vector3(0.0f, 1.0f, 0.0f));
    }
    n = n.safe_normalized();
    if (n.length() <= Mathf::Epsilon)
        return target; // no reference direction to limit against
    Vector3 turned;
    Quaternion::rotate_vector(d_ref, n, t.angle_limit, &turned);
    return origin + turned * (target - origin).length();
}

void MultiPartObject3D::solve_trackers(u32 index, const Matrix4& world, const Vector3& target, f32 weight) {
    if (index >= MaxTrackers)
        return;
    Tracker& t = _tracker[index];
    if (!t.used || !t.enabled || t.part < 0 || u32(t.part) >= part_count())
        return;
    const u32 part = u32(t.part);
    const Vector3 goal = t.axis_kind != 4 && t.limit_on ? limited_target(t, world, target) : target;

    const Vector3 part_at = product(world, part_xform(part)).translation();
    const Matrix4 look = Matrix4::from_direction((goal - part_at).safe_normalized(), Vector3(0.0f, 1.0f, 0.0f));
    const Matrix4 desired = product(look, t.ref_inverse);
    const i32 parent = part_parent(part);
    const Matrix4 parent_xform = parent >= 0 && u32(parent) < part_count() ? part_xform(u32(parent)) : Matrix4();
    Matrix4 solved = product(inverse_of(parent_xform), product(inverse_of(world), desired));

    const Matrix4 current = part_local_xform(part);
    // A tracker turns its part and never moves it: the part keeps its place in its parent.
    solved.set_column(3, current.column(3));
    if (t.axis_kind >= 0 && t.axis_kind < 3)
        Matrix4::constrain_to_axis(u32(t.axis_kind), current, &solved);
    Matrix4 result;
    Matrix4::interpolate(current, solved, weight, &result);
    set_part_local_xform(part, result);
    t.last_target = goal;
}
