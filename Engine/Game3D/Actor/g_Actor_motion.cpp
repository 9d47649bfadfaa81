// The actor's motion controls: the waypoint control, the targeting control, the bounce control, the dynamic
// response and the motion constraints, which turn goals into forces, torques and velocity changes on a rigid
// body, and draw themselves in the debug pass.
//
// World Y is up. A body's orientation query gives its basis row by row, so its X, Y and Z axes are the columns
// (elements 0, 3, 6 / 1, 4, 7 / 2, 5, 8).
#include "Engine/Game3D/Actor/g_Actor.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/Curve.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Physics20/phys_RigidBody.h"

namespace game3d {

namespace {

constexpr const char* Channel = "game3d::Actor";
constexpr f32 Epsilon = 1e-6f;
constexpr u32 WaypointColour = 0xFFFF7F3Fu;
constexpr u32 TargetColour = 0xFFFF7FCCu;
constexpr u32 BounceColour = 0xFFFF7F7Fu;
constexpr f32 WaypointSphereRadius = 0.15f;
constexpr f32 PathSearchDistance = 100.0f;
constexpr f32 PathPositionTolerance = 0.01f;

Vector3 body_axis(const RigidBody& body, u32 axis) {
    f32 r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    body.orientation(r);
    return Vector3(r[axis], r[3 + axis], r[6 + axis]);
}

// Zero counts as positive.
bool same_sign(f32 a, f32 b) {
    return (a < 0.0f) == (b < 0.0f);
}

// The clamp of the facing cosine both targeting modes share: at or below -0.001 gives 0, 1.001 or more gives 1.
f32 clamp_cosine(f32 c) {
    if (c <= -0.001f)
        return 0.0f;
    if (c - 1.0f >= 0.001f)
        return 1.0f;
    return c;
}

Actor* find_actor(u32 uid) {
    return Actor::find_by_uid ? Actor::find_by_uid(uid) : nullptr;
}

Matrix4 translation(const Vector3& at) {
    Matrix4 m;
    m.set_column(3, at);
    return m;
}

} // namespace

// ---- the waypoint control ----

void Actor::WaypointControl::update(const Vector3& position) {
    if (!active)
        return;
    if (follow_uid != 0) {
        Actor* followed = find_actor(follow_uid);
        if (!followed) {
            active = false;
            return;
        }
        if (!ASSERT_TEXT(waypoints.count() != 0, "_waypoints.size() > 0")) {
            active = false;
            return;
        }
        waypoints[0] = followed->world_position();
    }
    if (waypoints.empty()) {
        active = false;
        return;
    }
    Vector3 previous = direction;
    Vector3 d = waypoints[0] - position;
    if (ignore_y)
        d.y = 0.0f;
    direction = d.safe_normalized();
    if (path_changed) {
        previous = direction;
        path_changed = false;
    }
    const f32 distance = d.length();
    if (!(threshold > distance) && !(previous.dot(direction) < 0.0f))
        return;
    if (waypoints.count() == 1) {
        active = false;
        last_reached = true;
        return;
    }
    waypoints.erase(waypoints.begin());
    // In full 3-D for the rest of this frame; the next step flattens again.
    direction = (waypoints[0] - position).safe_normalized();
}

bool Actor::WaypointControl::apply(RigidBody& body) const {
    if (!active)
        return false;
    const Vector3 f = (force_along_body_axis ? body_axis(body, 2) : direction) * motive_force;
    body.apply_central_force(f.x, f.y, f.z);
    return true;
}

void Actor::WaypointControl::reset() {
    follow_uid = 0;
    active = false;
    last_reached = false;
    force_along_body_axis = false;
    path_changed = true;
    ignore_y = true;
    threshold = 0.1f;
    motive_force = 200.0f;
}

Vector3 Actor::WaypointControl::target_point() const {
    return active && !waypoints.empty() ? waypoints[0] : Vector3(0, 0, 0);
}

void Actor::WaypointControl::debug_draw(const Vector3& position) const {
    if (!active || waypoints.empty())
        return;
    const f32 h = (position - waypoints[0]).length();
    if (h > Epsilon)
        DbgDraw::arrow(position, position + direction * h, WaypointColour);
    for (u32 i = 0; i < waypoints.count(); ++i) {
        DbgDraw::sphere(translation(waypoints[i]), WaypointSphereRadius, WaypointColour);
        if (i + 1 < waypoints.count())
            DbgDraw::arrow(waypoints[i], waypoints[i + 1], WaypointColour);
    }
}

// ---- the targeting control ----

void Actor::TargetingControl::update(const Vector3& position, const Matrix3& rotation) {
    const bool locked = (flags & targetLocked) != 0;
    if (locked && target_uid != 0)
        if (Actor* target = find_actor(target_uid))
            target_point = target->world_position();
    const Vector3 facing = Vector3(rotation(0, 2), 0.0f, rotation(2, 2)).safe_normalized();
    const Vector3 to = Vector3(target_point.x - position.x, 0.0f, target_point.z - position.z).safe_normalized();
    f32 c = facing.dot(to);
    const f32 side = to.x * facing.z - facing.x * to.z;
    const f32 sign = side >= Epsilon ? 1.0f : -1.0f;

    if (flags & targetTorqueMode) {
        if (locked) {
            if (c >= 0.999f) {
                torque_command = 0.0f;
            } else {
                c = clamp_cosine(c);
                const f32 s = 0.5f - c >= 0.001f ? 0.5f : 1.0f - c;
                torque_command = sign * (1.0f - (1.0f - s) * (1.0f - s)) * torque;
            }
        }
    } else if (!locked) {
        yaw_rate_command = 0.0f;
        flags &= u8(~(targetYawRateApplied | targetStopRequested));
    } else {
        bool stop = c >= 0.999f;
        if (!stop) {
            c = clamp_cosine(c);
            const f32 w = 0.9f - c <= -0.001f ? 0.1f : 1.0f - c;
            const f32 rate = sign * w * yaw_rate;
            // A sign flip after an applied command: the body has swung past the target.
            stop = (flags & targetYawRateApplied) && Mathf::abs(yaw_rate_command) > Epsilon &&
                   !same_sign(rate, yaw_rate_command);
            if (!stop) {
                yaw_rate_command = rate;
                flags = u8((flags | targetYawRateApplied) & ~targetStopRequested);
            }
        }
        if (stop) {
            yaw_rate_command = 0.0f;
            flags = u8((flags & ~targetYawRateApplied) | targetStopRequested);
        }
    }
    flags &= u8(~targetLockChanged);
}

void Actor::TargetingControl::apply_torque(RigidBody& body) const {
    if (!(flags & targetLocked) || !(flags & targetTorqueMode) || !(Mathf::abs(torque_command) > Epsilon))
        return;
    const Vector3 t = body_axis(body, 1) * torque_command;
    body.apply_torque(t.x, t.y, t.z);
}

void Actor::TargetingControl::apply_velocity(RigidBody& body) {
    if ((flags & targetTorqueMode) || !(flags & (targetYawRateApplied | targetStopRequested)))
        return;
    Vector3 w = body.angular_velocity();
    if (flags & targetStopRequested) {
        flags &= u8(~(targetYawRateApplied | targetStopRequested));
        w.y = 0.0f;
    } else {
        w.y += yaw_rate_command;
    }
    body.set_angular_velocity(w.x, w.y, w.z);
}

void Actor::TargetingControl::remove_yaw_rate(RigidBody& body) const {
    if ((flags & targetTorqueMode) || !(flags & targetYawRateApplied))
        return;
    Vector3 w = body.angular_velocity();
    f32 y = w.y - yaw_rate_command;
    if (!same_sign(y, w.y))
        y = 0.0f;
    w.y = y;
    body.set_angular_velocity(w.x, w.y, w.z);
}

void Actor::TargetingControl::reset() {
    target_point = Vector3(0, 0, 0);
    target_uid = 0;
    torque_command = 0.0f;
    yaw_rate = 3.141592f;
    yaw_rate_command = 0.0f;
    flags &= u8(~(targetLocked | targetYawRateApplied | targetStopRequested));
}

void Actor::TargetingControl::debug_draw(const Vector3& position) const {
    if (!(flags & targetLocked))
        return;
    const Vector3 o = target_point - position;
    const f32 length = o.length();
    // The offset is scaled by its own length, not normalised.
    if (length > Epsilon)
        DbgDraw::arrow(position, position + o * length, TargetColour);
}

// ---- the bounce control ----

void Actor::BounceControl::apply(RigidBody* body) const {
    if (!ASSERT_TEXT(body, "body") || !active)
        return;
    body->apply_central_force(force.x, force.y, force.z);
}

void Actor::BounceControl::debug_draw(const Vector3& position) const {
    if (active)
        DbgDraw::arrow(position, position + force.safe_normalized() * 2.0f, BounceColour);
}

// ---- the dynamic response ----

void Actor::DynResponse::apply(RigidBody& body) {
    for (u32 i = 0; i < force_count && i < MaxForces; ++i)
        body.apply_central_force(forces[i].x, forces[i].y, forces[i].z);
    if (impulse.length_sq() > Epsilon) {
        body.apply_impulse(impulse, Vector3(0, 0, 0));
        impulse = Vector3(0, 0, 0);
    }
}

void Actor::DynResponse::expire_forces(f32 dt) {
    u32 kept = 0;
    for (u32 i = 0; i < force_count && i < MaxForces; ++i) {
        Force f = forces[i];
        f.time -= dt;
        if (f.time < Epsilon)
            continue;
        forces[kept++] = f;
    }
    force_count = kept;
    forces_pending = kept != 0;
}

// ---- the motion constraints ----

bool Actor::set_motion_constraint(u32 slot, u32 type, const Vector3& direction, const l3d::Graph* graph) {
    if (slot >= MaxMotionConstraints || type > mcPathVelocity) {
        Log::error(Channel, "motion constraint %u of type %u is out of range, ignoring it\n", slot, type);
        return false;
    }
    MotionConstraint& c = _constraints[slot];
    c.type = type;
    c.direction = direction;
    c.path_graph = graph;
    if (type == mcHeading && !(direction.x * direction.x + direction.z * direction.z > 0.0f)) {
        Log::error(Channel, "motion constraint %u: heading without a horizontal direction has no effect\n", slot);
        return false;
    }
    if ((type == mcPath || type == mcPathVelocity) && !graph) {
        Log::error(Channel, "motion constraint %u: path without a graph has no effect\n", slot);
        return false;
    }
    return true;
}

void Actor::apply_motion_constraints(RigidBody& body) {
    for (const MotionConstraint& c : _constraints) {
        if (c.type == mcNone)
            break;
        if (c.type == mcHeading) {
            const f32 length = Mathf::sqrt(c.direction.x * c.direction.x + c.direction.z * c.direction.z);
            if (!(length > 0.0f))
                continue;
            const f32 x = c.direction.x / length, z = c.direction.z / length;
            const f32 axes[9] = {z, 0.0f, -x, 0.0f, 1.0f, 0.0f, x, 0.0f, z};
            body.set_orientation(axes);
            continue;
        }
        if ((c.type != mcPath && c.type != mcPathVelocity) || !c.path_graph)
            continue;
        f32 t = 0.0f;
        Vector3 closest;
        const int edge = c.path_graph->closest_point(world_position(), PathSearchDistance, 0, &t, &closest);
        if (edge < 0)
            continue;
        const Curve* curve = c.path_graph->edge(u32(edge)).curve;
        if (!curve)
            continue;
        const Vector3 tangent = curve->tangent_at(t, 0, nullptr, nullptr).safe_normalized();
        const Vector3 v = body.linear_velocity();
        if (v.length_sq() > Epsilon) {
            const Vector3 along = tangent * v.dot(tangent);
            body.set_linear_velocity(along.x, along.y, along.z);
        }
        if (c.type != mcPath)
            continue;
        if ((world_position() - closest).length() > PathPositionTolerance)
            body.set_position(closest.x, closest.y, closest.z);
    }
}

// ---- the waypoint setters and the drawing ----

void Actor::add_waypoint(f32 x, f32 y, f32 z, f32 threshold) {
    if (_waypoints.waypoints.push_back(Vector3(x, y, z)) == Array<Vector3>::npos) {
        Log::error(Channel, "no memory for a waypoint, ignoring it\n");
        return;
    }
    _waypoints.threshold = threshold;
    _waypoints.active = true;
    _waypoints.last_reached = false;
    _waypoints.follow_uid = 0;
    // A point added behind others does not restart the path toward the current one.
    if (_waypoints.waypoints.count() == 1)
        _waypoints.path_changed = true;
}

void Actor::set_waypoint_actor(u32 uid, f32 threshold) {
    Array<Vector3>& list = _waypoints.waypoints;
    if (list.count() > 1)
        list.erase(list.begin() + 1, list.count() - 1);
    if (list.empty()) {
        Actor* followed = find_actor(uid);
        if (list.push_back(followed ? followed->world_position() : Vector3(0, 0, 0)) == Array<Vector3>::npos)
            Log::error(Channel, "no memory for a waypoint, ignoring it\n");
    }
    _waypoints.threshold = threshold;
    _waypoints.active = !list.empty();
    _waypoints.last_reached = false;
    _waypoints.ignore_y = false;
    _waypoints.follow_uid = uid;
    _waypoints.path_changed = true;
}

void Actor::draw_motion_controls() {
    const Vector3 p = world_position();
    _waypoints.debug_draw(p);
    _targeting.debug_draw(p);
    _bounce.debug_draw(p);
}

} // namespace game3d
