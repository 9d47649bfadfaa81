// cam::CameraController: the base of the camera behaviours. It moves a cam::Camera it does not own: every
// update splits the elapsed time into control steps of at most 1/15 s and, in each, advances the roll ramp
// and the shakes, lets the behaviour place the camera (control), drops the shakes that ended and writes the
// camera's pose back through its axis setter, which makes the axes orthonormal again.
//
// It is an Updatable (priority 0, disabled, running while the time line is frozen, on scaled time) and a
// Configurable, so a watched configuration file reloads the behaviour's record through load_config.
//
// Owners point a behaviour at their camera, make it current with activate (true) and by enabling it and
// setting its active flag, and hand it targets. Units: update and control take milliseconds; shakes and
// ramps count seconds. Main thread only; nothing allocates.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/CArray.h"
#include "Core/da/Configurable.h"
#include "Core/math/Vector3.h"

class Node3D;

namespace cam {

class Camera;

// One decaying oscillation along a direction.
struct ShakeOscillator {
    f32 elapsed = 0.0f; // seconds since the start
    bool active = false;
    Vector3 offset;    // the current displacement
    f32 period = 0.0f; // seconds per oscillation
    f32 duration = 0.0f;
    Vector3 direction{0.0f, 0.0f, 1.0f};
    f32 strength = 0.0f;

    // Starts along vector (strength its length; the direction stays as it was when that length is at or
    // below 1e-6), from elapsed 0 and offset 0.
    void start(const Vector3& vector, f32 duration_s, f32 period_s);
    // One step of step seconds: past its duration it ends with offset 0; otherwise offset = direction x
    // sin(2 pi elapsed / period) x 2 exp(-2e elapsed / duration) x strength. A period at or below 1e-6
    // gives offset 0.
    void advance(f32 step);
};

// Up to four positional shakes, in the order they were added.
class CameraShake {
public:
    static constexpr u32 Capacity = 4;

    // Appends a shake; ignored when four are held.
    void add(const Vector3& vector, f32 duration, f32 period);
    // The sum of the active entries' offsets.
    Vector3 offset() const;
    // Advances every active entry.
    void advance(f32 step);
    // Drops the inactive entries, keeping the order of the others.
    void remove_inactive();

    u32 count() const { return _entries.count(); }
    const ShakeOscillator& operator[](u32 i) const { return _entries[i]; }

private:
    CArray<ShakeOscillator, Capacity> _entries;
};

// A timed ramp of a value: towards a target, or back to zero, by smooth steps g^2 (3 - 2g).
struct CameraTarget {
    enum Flags : u8 { flagEngaged = 1, flagToTarget = 2, flagToZero = 4 };

    f32 target = 0.0f;
    f32 start = 0.0f;
    f32 current = 0.0f;
    f32 elapsed = 0.0f;
    f32 duration = 0.0f;
    u8 flags = 0;

    // Ramps from the current value to value over duration seconds.
    void ramp_to(f32 value, f32 duration_s);
    // Ramps from the current value back to 0 over duration seconds; at its end the ramp disengages.
    void ramp_back(f32 duration_s);
    // One step of step seconds.
    void advance(f32 step);
};

class CameraController : public Updatable, public Configurable {
public:
    // The longest control step, in seconds.
    static constexpr f32 MaxStep = 0.06666667f;

    CameraController();
    ~CameraController() override = default;

    // Runs the control steps of dt milliseconds; nothing at all for dt <= 0.
    void update(f32 dt) override;

    // Takes the behaviour's own state from the camera's pose; true when it can.
    virtual bool sync_with_camera() = 0;
    // Loads the behaviour's configuration record from the node; false without one.
    bool load_config(const DataTree::Node* node) override = 0;
    // Writes the configuration record as a text configuration file.
    virtual bool dump_config(const char* path) = 0;
    // Becomes the current behaviour (true) or stops being it.
    virtual void activate(bool on) = 0;
    // One control step of dt milliseconds: computes and applies the camera's pose. Nothing by default.
    virtual void control(f32 dt);
    // Makes the node the only target and brings the camera to it at once.
    virtual void set_target(Node3D* node) = 0;
    virtual void clear_targets() = 0;
    // Adds or withdraws a target. Nothing by default.
    virtual void add_target(Node3D* node);
    virtual void remove_target(Node3D* node);

    void set_camera(Camera* camera) { _camera_ptr = camera; }
    Camera* _camera() const { return _camera_ptr; }
    bool active() const { return _active; }
    void set_active(bool on) { _active = on; }

    // ---- shakes ----
    CameraShake& shake() { return _shake; }
    const CameraShake& shake() const { return _shake; }
    // Starts the single oscillator that moves the looked-at point.
    void start_look_shake(const Vector3& vector, f32 duration, f32 period) {
        _look_shake.start(vector, duration, period);
    }
    // Starts the single oscillator whose offset x is an extra roll angle (radians).
    void start_roll_shake(const Vector3& vector, f32 duration, f32 period) {
        _roll_shake.start(vector, duration, period);
    }
    CameraTarget& roll_ramp() { return _roll_ramp; }

    Vector3 look_shake_offset() const { return _look_shake.offset; }
    f32 roll_shake_angle() const { return _roll_shake.offset.x; }
    f32 roll_ramp_value() const { return _roll_ramp.current; }

private:
    Camera* _camera_ptr = nullptr;
    CameraShake _shake;
    ShakeOscillator _look_shake;
    ShakeOscillator _roll_shake;
    CameraTarget _roll_ramp;
    bool _active = false;
};

} // namespace cam
