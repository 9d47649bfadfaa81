// The character's per-frame update, fixed step, forces and dump.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"

#include <cmath>

namespace game3d {

namespace {

// The displacement threshold of the layers' motion input.
constexpr f32 TakeThreshold = 0.001f;

Vector3 times(const Matrix3& m, const Vector3& v) {
    return Vector3(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                   m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

bool is_finite(const Matrix3& m) {
    f32 sum = 0.0f;
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            sum += m(r, c) * 0.0f;
    return sum == 0.0f; // an infinite or NaN entry makes it NaN
}

} // namespace

// ---- update and step ----

void Character::update(f32 dt_ms) {
    Actor::update(dt_ms);
    _accumulator += 0.001f * dt_ms;
    while (_fixed_step < _accumulator) {
        step(_fixed_step);
        _accumulator -= _fixed_step;
    }
}

void Character::step(f32 dt) {
    f32 x = 0.0f, y = 0.0f, z = 0.0f;
    // The layers do not move the node: its place serves the motion input and the targeting alike.
    const Vector3 position = world_position();
    const Matrix3 orientation = world_orientation();
    if (_step_flags & 0x1) {
        _step_flags &= u8(~0x1);
    } else {
        // A node that stands where it stood moves the layers by nothing: its finite orientation turns no
        // distance into any, so the inverse is needed only when it moved.
        const Vector3 moved = position - _last_step_position;
        if (!(moved.x == 0.0f && moved.y == 0.0f && moved.z == 0.0f && is_finite(orientation))) {
            Matrix3 r;
            orientation.inverse(&r);
            const Vector3 d = times(r, moved);
            _horizontal.x += d.x;
            _horizontal.z += d.z;
            _vertical += d.y;
        }
        if (Mathf::sqrt(_horizontal.x * _horizontal.x + _horizontal.z * _horizontal.z) > TakeThreshold) {
            x = _horizontal.x;
            z = _horizontal.z;
            _horizontal = Vector3(0, 0, 0);
        }
        // Either way: a downward accumulation reaches the layers as well as an upward one.
        if (std::fabs(_vertical) > TakeThreshold) {
            y = _vertical;
            _vertical = 0.0f;
        }
    }
    for (ActionLayer& layer : _layers)
        layer.update(x, y, z, dt, _skeleton);
    for (ActionLayer& layer : _layers)
        layer.apply_pose(_pose);
    write_pose();

    const ActionLayer* primary = _layers.count() ? &_layers[0] : nullptr;
    _torque_enabled = primary && primary->is_active() && primary->state.action
                          ? u8(primary->state.action->physics.impulsive_torques_enabled ? 1 : 0)
                          : u8(1);
    if (_torque_remaining > 0.000001f)
        _torque_remaining -= dt;
    targeting_control().update(position, orientation);
    advance_trackers(dt);
    raise_ground_events();
    update_collision_parts();
    if (VisualRepresentation* visual = visual_representation())
        for (u32 i = 0; i < visual->part_count(); ++i) {
            const VisualRepresentation::Part* part = visual->part(i);
            if (part && part->type == VisualRepresentation::partMultiMesh && part->object) {
                VisualMultiMesh* mesh = static_cast<VisualMultiMesh*>(part->object);
                if (mesh->skeleton())
                    mesh->sync_skeleton();
            }
        }
    _last_step_duration = dt;
    _last_step_position = world_position();
}

// The layers' pose into the skeleton. While no layer has ever started an action nothing has posed the buffer, and
// the skeleton keeps its own (bind) pose rather than the buffer's identity bones.
void Character::write_pose() {
    const u32 count = _pose.part_count();
    if (!_skeleton || _skeleton->part_count() != count || count == 0)
        return;
    bool posed = false;
    for (const ActionLayer& layer : _layers)
        posed = posed || layer.state.action;
    if (!posed)
        return;
    // The model transforms are taken relative to the motive node the Primary action's clips name, if any.
    const cfg_CharacterAction* primary = _layers.count() ? _layers[0].state.action : nullptr;
    if (primary != _motive_action) {
        _motive_action = primary;
        _motive_part = motive_part_of(primary);
    }
    if (_motive_part >= 0)
        _skeleton->set_motive_part(true, u32(_motive_part));
    else if (_skeleton->motive_correction())
        _skeleton->set_motive_part(false, 0);
    for (u32 i = 0; i < count; ++i) {
        const Quaternion& q = _pose.rotation(i);
        Matrix4& m = _pose.matrix(i);
        Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
        m.set_column(3, _pose.translation(i));
    }
    _skeleton->set_part_local_xforms(&_pose.matrix(0), count);
}

i32 Character::motive_part_of(const cfg_CharacterAction* action) const {
    if (!action || !_skeleton)
        return -1;
    for (const cfg_CharacterAction::Node& node : action->motion.node) {
        if (node.type.value() != cfg_CharacterAction::nodeAnimation)
            continue;
        const ani2::Clip* clip =
            static_cast<const ani2::Clip*>(Handle::get(ani2::Clip::find_handle(node.rc_name.text())));
        if (!clip || clip->motive_node() < 0)
            continue;
        // The part that binding gives the motive node: the one whose label names it.
        for (u32 i = 0; i < _skeleton->part_count(); ++i)
            if (clip->find_node(_skeleton->part_label(i)) == clip->motive_node())
                return i32(i);
    }
    return -1;
}

// ---- forces ----

void Character::apply_force(u32 slot, f32 x, f32 y, f32 z) {
    if (!ASSERT_TEXT(slot < MaxForceCount, "force_i < MaxForceCount") || slot >= MaxForceCount)
        return;
    ForceSlot& f = _forces[slot];
    f.active = true;
    const f32 length = Mathf::sqrt(x * x + y * y + z * z);
    f.direction = length > 0.000001f ? Vector3(x / length, y / length, z / length) : Vector3(x, y, z);
}

void Character::clear_force(u32 slot) {
    if (!ASSERT_TEXT(slot < MaxForceCount, "force_i < MaxForceCount") || slot >= MaxForceCount)
        return;
    _forces[slot].active = false;
}

void Character::reset_velocities() {
    if (PhysicalRepresentation* physical = physical_representation()) {
        physical->set_linear_velocity(Vector3(0, 0, 0));
        physical->set_angular_velocity(Vector3(0, 0, 0));
    }
}

// ---- dump ----

void Character::dump_details() {
    static const char* const headings[] = {"  primary-action:\n", "  secondary-action:\n", "  additive-action:\n"};
    for (u32 i = 0; i < 3; ++i) {
        Log::write(headings[i]);
        const ActionLayer* l = layer(i);
        Log::write("    cur : \"%s\"\n", l && l->current_action() ? l->current_action() : "<none>");
    }
}

} // namespace game3d
