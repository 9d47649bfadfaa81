// cam::Vehicle: the chase camera of the race levels. It follows one scene node from behind and above along
// the node's own axes, turns with it smoothly (each control step covers dt / fullslerp_time of the remaining
// turn), looks at a point ahead of it and applies the controller's shakes and roll.
//
// The configuration record is cam::VehicleConfig (block "Config"); a watched file reloads it. The followed
// node is not owned: the owner withdraws it (clear_targets, remove_target) before destroying it.
#pragma once

#include "Core/math/Quaternion.h"
#include "Engine/Camera/Control/cam_CameraController.h"
#include "Engine/Camera/cam_VehicleConfig.h"

namespace cam {

class Vehicle : public CameraController {
public:
    using Config = VehicleConfig;

    Vehicle() = default;
    ~Vehicle() override = default;

    // True; the behaviour keeps no state of its own to take from the camera.
    bool sync_with_camera() override { return true; }
    // Stores the keys the node gives; false, changing nothing, without a node.
    bool load_config(const DataTree::Node* node) override;
    // The record as a text configuration file with the one block "Config"; false when the file does not open.
    bool dump_config(const char* path) override;
    void activate(bool) override {}
    // Without a target, nothing. Otherwise turns the smoothed orientation towards the target's, places the
    // camera behind and above the target (plus the positional shake), pitches it towards the look-ahead point
    // (up when the point lies above the camera) and rolls it by the roll shake and the roll ramp. With a
    // target but no camera it asserts "_camera()" and does nothing.
    void control(f32 dt) override;
    // Follows the node and moves the camera behind it at once (by the node's own, unlevelled orientation,
    // which also becomes the smoothed one); the camera's axes are left to the next control step. Asserts
    // "_camera()" without a camera; a null node changes nothing.
    void set_target(Node3D* node) override;
    void clear_targets() override { _target = nullptr; }
    // Replaces the target without moving the camera.
    void add_target(Node3D* node) override { _target = node; }
    // Forgets the target when it is that node.
    void remove_target(Node3D* node) override;

    bool set_distance(f32 value);
    bool set_height(f32 value);
    bool set_lookahead_distance(f32 value);
    bool set_fullslerp_time(f32 value);

    // The node's world orientation (axes normalised), levelled to its heading when the record asks for it.
    Quaternion target_orientation() const;

    Node3D* target() const { return _target; }
    const Quaternion& orientation() const { return _orientation; }
    const Config& config() const { return _config; }

private:
    Node3D* _target = nullptr;
    Quaternion _orientation;
    Config _config;
};

} // namespace cam
