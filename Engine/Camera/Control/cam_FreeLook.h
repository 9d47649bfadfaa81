// cam::FreeLook: the camera behaviour that lets a person fly a cam::Camera through any scene.
//
// Arrow keys move forward, back, right and left with a linear ramp (Shift or gamepad button 1 multiplies the
// speed by turbo); Control plus an arrow acts as a mouse motion of keyboard_delta units; mouse motion turns
// the view (yaw about the vertical, an absolute pitch within +-89 degrees). Holding the right mouse button
// enters fly mode: the mouse is captured and the cursor hidden, motion also turns the camera at once, W/S/A/D
// move in the horizontal plane, Q/E along the world vertical and the wheel sets the fly speed (1 to 100). A
// gamepad moves with its first stick and turns with its second.
//
// Owners configure it through the setters (or load_config, which applies no setter rule), point it at their
// camera, call sync_with_camera, attach the keyboard and mouse or a gamepad (priority 1000; each attach first
// drops what the camera holds), and make it current through the controller activation. Listeners act only
// while the behaviour is active. Destroying it detaches the input and releases a mouse capture it holds.
//
// Units: control steps in milliseconds, angles in radians, mouse and stick values as the devices give them.
// Main thread only.
#pragma once

#include "Core/math/Vector3.h"
#include "Driver/input/input_Listeners.h"
#include "Engine/Camera/Control/cam_CameraController.h"

class AttributeTable;
class Gamepad;
class Keyboard;
class Mouse;

namespace cam {

class FreeLook : public CameraController, public KeyboardListener, public MouseListener, public GamepadListener {
public:
    // The configuration record "freelook-camera"; the member initialisers are the start values.
    struct Config {
        f32 velocity = 0.01f;
        f32 accelerate_changestep = 0.001f;
        f32 turbo = 4.0f;
        f32 threshold = 0.0f;
        f32 horz_sensitivity = 1.0f;
        f32 vert_sensitivity = 1.0f;
        f32 gamepad_x_mult = 0.05f;
        f32 gamepad_y_mult = 0.05f;
        f32 gamepad_deadzone = 0.15f;
        f32 keyboard_delta = 10.0f;

        // The table "freelook-camera": ten floats of default 0, no factory.
        static const AttributeTable& attribute_table();
    };

    enum Axis : u32 { axisForward = 0, axisBackward, axisRight, axisLeft, AxisCount };

    static constexpr f32 Pi = 3.141592f;
    static constexpr f32 TwoPi = 6.283184f;
    static constexpr f32 MaxPitch = 1.5533427f;
    static constexpr f32 MinPitch = -1.5533427f;
    static constexpr f32 StickDeadZone = 0.2f;

    FreeLook();
    ~FreeLook() override;

    // False without a camera. Otherwise forgets a waiting yaw and takes the pitch from the camera's view
    // direction (asin of its y, within the pitch limits).
    bool sync_with_camera() override;
    // Stores the keys the node gives, as they come; false, changing nothing, without a node.
    bool load_config(const DataTree::Node* node) override;
    // The record as a text configuration file with the one block "freelook-camera"; false for a null path or
    // a file that does not open.
    bool dump_config(const char* path) override;
    // On: takes the main window's mouse capture and puts the mouse in relative mode (when there is a mouse),
    // then syncs with the camera, which must be set. Off: releases a capture it holds and restores the mode.
    void activate(bool on) override;
    void control(f32 dt) override;
    void set_target(Node3D*) override {}
    void clear_targets() override {}

    // ---- setters (the configuration rules) ----
    void set_velocity(f32 v);              // below 1e-6: 0
    void set_threshold(f32 v);             // wrapped into [0, 2 pi)
    void set_horz_sensitivity(f32 v);      // below 1e-6: 0
    void set_vert_sensitivity(f32 v);      // below 1e-6: 0
    void set_accelerate_changestep(f32 v); // below 1e-6: 1
    void set_turbo(f32 v);                 // below 1e-6: 1

    // ---- devices ----
    // Asserts "keyboard" and "mouse"; drops every registration, then registers with the devices given.
    void attach_keyboard_mouse(Keyboard* keyboard, Mouse* mouse);
    // Asserts "gamepad"; drops every registration, then registers with the gamepad given.
    void attach_gamepad(Gamepad* gamepad);
    // Drops every registration and forgets the devices.
    void detach_input();

    // ---- listeners ----
    void on__keyboard_key_pressed(int vk) override;
    void on__keyboard_key_released(int vk) override;
    void on__mouse_moved(float dx, float dy, int ms) override;
    void on__mouse_wheel(float steps, int ms) override;
    void on__gamepad_button_pressed(int button, int pad) override;
    void on__gamepad_button_released(int button, int pad) override;

    // The view direction and up vector from the camera's heading turned by the waiting yaw, at the pitch.
    void look_axes(Vector3& direction, Vector3& up) const;

    const Config& config() const { return _config; }
    Keyboard* keyboard() const { return _keyboard; }
    Mouse* mouse() const { return _mouse; }
    Gamepad* gamepad() const { return _gamepad; }
    f32 pitch() const { return _pitch; }
    f32 yaw_delta() const { return _yaw_delta; }
    bool look_changed() const { return _look_changed; }
    f32 axis_value(u32 axis) const { return axis < AxisCount ? _axis_value[axis] : 0.0f; }
    bool turbo_held() const { return _turbo_held; }
    f32 fly_speed() const { return _fly_speed; }
    bool fly_mode() const { return _fly_mode; }
    bool capture_held() const { return _capture_held; }
    i32 window_width() const { return _window_size[0]; }
    i32 window_height() const { return _window_size[1]; }

private:
    // The pitch candidate replaces the pitch when it ends within 0.001 of the limits.
    void try_pitch(f32 candidate);
    bool key_down(int vk) const;
    void take_capture();
    void release_capture();

    Gamepad* _gamepad = nullptr;
    Mouse* _mouse = nullptr;
    Keyboard* _keyboard = nullptr;
    f32 _pitch = 0.0f;
    f32 _yaw_delta = 0.0f;
    i32 _window_size[2] = {640, 480};
    bool _look_changed = false;
    f32 _axis_value[AxisCount] = {0, 0, 0, 0};
    f32 _axis_target[AxisCount] = {0, 0, 0, 0};
    bool _turbo_held = false;
    Config _config;
    i32 _saved_mouse_mode = 0;
    bool _mouse_mode_saved = false;
    f32 _fly_speed = 10.0f;
    bool _fly_mode = false;
    bool _capture_held = false;
};

} // namespace cam
