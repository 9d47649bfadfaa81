// cam::Scenic: the gameplay camera of the levels that are not races. It follows one or more scene nodes (the
// players): the areas of its configuration whose oriented box the sphere around the targets' mean position
// touches fade in over their blend times while the others fade out, their camera placements are blended by
// the fades into a desired pose, and the camera moves there with a speed proportional to the remaining
// distance (capped) and turns with a capped rate.
//
// The configuration record is cam::ScenicConfig (block "Config"); a watched file reloads it, and a reload
// with another number of areas restarts the blending. The targets are not owned: the owner withdraws them
// before destroying them. Angles in the record are degrees; control takes milliseconds. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "Engine/Camera/Control/cam_CameraController.h"
#include "Engine/Camera/cam_ScenicConfig.h"

namespace cam {

class Scenic : public CameraController {
public:
    using Config = ScenicConfig;

    // One area being blended: its index into the area list, its blend clock (seconds) and weights.
    struct AreaState {
        u32 area = 0;
        f32 time = 0.0f;
        f32 translation_weight = 0.0f;
        f32 rotation_weight = 0.0f;
        bool entering = false;
        bool leaving = false;
    };

    // No targets, no area states and the record's defaults without areas.
    Scenic();
    ~Scenic() override = default;

    // False: the camera's pose is taken in set_target.
    bool sync_with_camera() override { return false; }
    // Loads the record from the node (at most 64 "area" children); false, changing nothing, without a node.
    bool load_config(const DataTree::Node* node) override;
    // The record as a text configuration file with the one block "Config"; false when the file does not open.
    bool dump_config(const char* path) override;
    // Empties the area states, whatever on is.
    void activate(bool on) override;
    // One control step of dt milliseconds; nothing without targets. Without a camera the pose is computed
    // but not applied ("_camera()" is asserted).
    void control(f32 dt) override;
    // Makes the node the only target and starts from the camera's pose. A null node empties the targets;
    // without a camera "_camera()" is asserted and nothing changes.
    void set_target(Node3D* node) override;
    void clear_targets() override;
    // Appends the node unless it is held already; a null node is ignored.
    void add_target(Node3D* node) override;
    // Removes the node when held; the others keep their order.
    void remove_target(Node3D* node) override;

    // Draws the areas, the targets' sphere and the weight table through DbgDraw.
    void debug_draw() const;

    // Rz(z) Ry(y) Rx(x) of the angles in degrees, with zero translation.
    static void euler_rotation(Matrix4* out, f32 x, f32 y, f32 z);
    // Whether the sphere touches the oriented box (rotation's columns are its axes, half its half extents).
    static bool sphere_touches_box(const Vector3& c, f32 r, const Vector3& center, const Matrix4& rotation,
                                   const Vector3& half);

    // The three parts of a control step, s in seconds.
    void update_areas(f32 s);
    void update_weights(f32 s);
    void blend_areas();

    Config& config() { return _config; }
    const Config& config() const { return _config; }
    u32 target_count() const { return _targets.count(); }
    Node3D* target(u32 i) const { return _targets[i]; }
    u32 area_state_count() const { return _area_states.count(); }
    const AreaState& area_state(u32 i) const { return _area_states[i]; }
    const Vector3& center() const { return _center; }
    const Quaternion& orientation() const { return _orientation; }
    const Vector3& position() const { return _position; }
    const Quaternion& desired_orientation() const { return _desired_orientation; }
    const Vector3& desired_position() const { return _desired_position; }
    const Vector3& velocity() const { return _velocity; }

private:
    Array<Node3D*> _targets;
    Vector3 _center;
    Quaternion _orientation;
    Vector3 _position;
    Quaternion _desired_orientation;
    Vector3 _desired_position;
    Vector3 _velocity;
    Array<AreaState> _area_states;
    Config _config;
    u32 _area_count = 0;
};

} // namespace cam
