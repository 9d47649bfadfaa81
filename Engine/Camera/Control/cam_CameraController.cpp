#include "Engine/Camera/Control/cam_CameraController.h"

#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "Engine/Camera/cam_Camera.h"

namespace cam {

namespace {

// g clamped to [0, 1] with the engine's tolerant clamp, then the smooth step from start to target.
f32 smooth(const CameraTarget& r) {
    const f32 g = Mathf::clamp(r.elapsed / r.duration, 0.0f, 1.0f);
    return r.start + (r.target - r.start) * g * g * (3.0f - 2.0f * g);
}

} // namespace

void ShakeOscillator::start(const Vector3& vector, f32 duration_s, f32 period_s) {
    strength = vector.length();
    if (strength > Mathf::Epsilon)
        direction = vector / strength;
    elapsed = 0.0f;
    offset = Vector3();
    period = period_s;
    duration = duration_s;
    active = true;
}

void ShakeOscillator::advance(f32 step) {
    elapsed += step;
    if (elapsed > duration) {
        active = false;
        offset = Vector3();
        return;
    }
    const f32 wave = period > Mathf::Epsilon ? Mathf::sin(6.283184f * elapsed / period) : 0.0f;
    const f32 envelope =
        2.0f * static_cast<f32>(std::exp(static_cast<f64>(1.0f - 5.436562f * elapsed / duration))) / 2.718281f;
    offset = direction * (wave * envelope * strength);
}

void CameraShake::add(const Vector3& vector, f32 duration, f32 period) {
    const u32 n = _entries.count();
    if (n >= Capacity)
        return;
    _entries.set_count(n + 1);
    _entries[n].start(vector, duration, period);
}

Vector3 CameraShake::offset() const {
    Vector3 sum;
    for (const ShakeOscillator& s : _entries)
        if (s.active)
            sum += s.offset;
    return sum;
}

void CameraShake::advance(f32 step) {
    for (ShakeOscillator& s : _entries)
        if (s.active)
            s.advance(step);
}

void CameraShake::remove_inactive() {
    u32 kept = 0;
    for (u32 i = 0; i < _entries.count(); ++i)
        if (_entries[i].active) {
            if (kept != i)
                _entries[kept] = _entries[i];
            ++kept;
        }
    _entries.set_count(kept);
}

void CameraTarget::ramp_to(f32 value, f32 duration_s) {
    start = current;
    target = value;
    elapsed = 0.0f;
    duration = duration_s;
    flags = u8((flags | flagEngaged | flagToTarget) & ~flagToZero);
}

void CameraTarget::ramp_back(f32 duration_s) {
    start = current;
    target = 0.0f;
    elapsed = 0.0f;
    duration = duration_s;
    flags = u8((flags | flagToZero) & ~flagToTarget);
}

void CameraTarget::advance(f32 step) {
    if (flags & flagToTarget) {
        elapsed += step;
        if (elapsed > duration) {
            flags = u8(flags & ~flagToTarget);
            current = target;
        } else {
            current = smooth(*this);
        }
    } else if (flags & flagToZero) {
        elapsed += step;
        if (elapsed > duration) {
            current = 0.0f;
            flags = u8(flags & ~(flagEngaged | flagToZero));
        } else {
            current = smooth(*this);
        }
    }
}

CameraController::CameraController() {
    set_priority(0);
    set_enabled(false);
    set_run_when_frozen(true);
    set_unscaled_time(false);
}

void CameraController::update(f32 dt) {
    f32 s = dt * 0.001f;
    while (s > 0.0f) {
        const f32 step = Mathf::min(s, MaxStep);
        _roll_ramp.advance(step);
        _shake.advance(step);
        if (_look_shake.active)
            _look_shake.advance(step);
        if (_roll_shake.active)
            _roll_shake.advance(step);
        control(step * 1000.0f);
        _shake.remove_inactive();
        if (Camera* camera = _camera()) {
            const Vector3 p = camera->position();
            const Quaternion q = camera->orientation();
            Matrix4 m;
            Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
            camera->set_axes(m.column(2), m.column(1), m.column(0), p);
        }
        s -= MaxStep;
    }
}

void CameraController::control(f32) {}

void CameraController::add_target(Node3D*) {}

void CameraController::remove_target(Node3D*) {}

} // namespace cam
