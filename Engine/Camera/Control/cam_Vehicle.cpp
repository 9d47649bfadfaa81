#include "Engine/Camera/Control/cam_Vehicle.h"

#include "Core/base/Debug.h"
#include "Core/da/da_Serializable.h"
#include "Core/math/Math.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Visual/Node3D.h"

namespace cam {

namespace {

Quaternion normalized(const Quaternion& q) {
    const f32 len = q.length();
    if (len > Mathf::Epsilon)
        return {q.x / len, q.y / len, q.z / len, q.w / len};
    return q;
}

// The node's world orientation: its axis columns normalised, as a quaternion (kept by the node).
Quaternion node_orientation(Node3D& node) {
    node.world_orientation();
    return node.world_quaternion();
}

Matrix4 rotation_of(const Quaternion& q) {
    Matrix4 m;
    Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
    return m;
}

} // namespace

bool Vehicle::load_config(const DataTree::Node* node) {
    return _config.load(node);
}

bool Vehicle::dump_config(const char* path) {
    Serializable record(&_config, &Config::attribute_table());
    return record.save_text_file(path);
}

Quaternion Vehicle::target_orientation() const {
    if (!_target)
        return Quaternion();
    const Quaternion q = node_orientation(*_target);
    if (!_config.lock_orientation_horizontal)
        return q;
    const Matrix4 r = rotation_of(q);
    const Vector3 x = r.column(0);
    Vector3 f = r.column(2);
    f.y = 0.0f;
    f = f.safe_normalized();
    Matrix4 level;
    level.set_column(0, x);
    level.set_column(1, f.cross(x));
    level.set_column(2, f);
    Quaternion out;
    Quaternion::from_matrix(&level, &out);
    return out;
}

void Vehicle::control(f32 dt) {
    if (!_target)
        return;
    Camera* camera = _camera();
    if (!ASSERT_TEXT(camera, "_camera()"))
        return;
    const Vector3 p = _target->world_position();
    const f32 t = _config.fullslerp_time == 0.0f ? 1.0f : Mathf::clamp(dt / _config.fullslerp_time, 0.0f, 1.0f);
    const Quaternion q = Quaternion::slerp(normalized(_orientation), normalized(target_orientation()), t);
    const Matrix4 r = rotation_of(q);
    const Vector3 c = p + r.transform_vector(Vector3(0.0f, _config.height, -_config.distance));
    camera->set_orientation(Quaternion(-q.x, -q.y, -q.z, q.w), c + shake().offset());

    const Vector3 look = p + r.transform_vector(Vector3(0.0f, _config.lookahead_height, _config.lookahead_distance)) +
                         look_shake_offset();
    const Vector3 v = look - c;
    const f32 len = v.length();
    if (ASSERT_TEXT(Mathf::abs(len) > 0.0f, "Mathf::abs(len) > 0.0f")) {
        const Vector3 u = v / len;
        const f32 angle = Mathf::acos(camera->direction().dot(u));
        // pitch lowers the view for a positive angle; a point above the camera raises it.
        camera->pitch(u.dot(camera->up()) > 0.0f ? -angle : angle);
    }
    camera->roll(roll_shake_angle() + roll_ramp_value());
    _orientation = q;
}

void Vehicle::set_target(Node3D* node) {
    Camera* camera = _camera();
    if (!ASSERT_TEXT(camera, "_camera()"))
        return;
    if (!node)
        return;
    _target = node;
    const Quaternion qn = node_orientation(*node);
    camera->set_position(node->world_position() +
                         rotation_of(qn).transform_vector(Vector3(0.0f, _config.height, -_config.distance)));
    _orientation = qn;
}

void Vehicle::remove_target(Node3D* node) {
    if (_target == node)
        _target = nullptr;
}

bool Vehicle::set_distance(f32 value) {
    _config.distance = value;
    return true;
}

bool Vehicle::set_height(f32 value) {
    _config.height = value;
    return true;
}

bool Vehicle::set_lookahead_distance(f32 value) {
    _config.lookahead_distance = value;
    return true;
}

bool Vehicle::set_fullslerp_time(f32 value) {
    _config.fullslerp_time = value;
    return true;
}

} // namespace cam
