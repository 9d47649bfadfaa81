// Stage: one screen of the game (main menu, mission, world map and the like), driven by the
// Application that holds it in its stage table.
//
// The game creates and deletes its stages; the application never deletes them. The application calls
// initialize and uninitialize on every stage of its table, enter and leave on switches, update and draw
// on the current stage, and forwards input events to it. Every operation does nothing in the base.
#pragma once

#include "Core/base/Types.h"

class Application;

class Stage {
public:
    Stage() = default;
    virtual ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    virtual void initialize() {}
    virtual void uninitialize() {}
    virtual void enter() {}
    virtual void leave() {}
    virtual void update(u32 dt_ms) { (void)dt_ms; }
    virtual void draw() {}

    // key: a virtual-key code.
    virtual void on__keyboard_key_pressed(int key) { (void)key; }
    virtual void on__keyboard_key_released(int key) { (void)key; }
    virtual void on__gamepad_button_pressed(int pad, int button) {
        (void)pad;
        (void)button;
    }
    virtual void on__gamepad_button_released(int pad, int button) {
        (void)pad;
        (void)button;
    }
    // button: 0 left, 1 right, 2 middle.
    virtual void on__mouse_button_pressed(int button) { (void)button; }
    virtual void on__mouse_button_released(int button) { (void)button; }
    virtual void on__mouse_moved(f32 dx, f32 dy, int ms) {
        (void)dx;
        (void)dy;
        (void)ms;
    }
    virtual void on__mouse_wheel(f32 step, int ms) {
        (void)step;
        (void)ms;
    }

    // The application whose table holds the stage; null until it is added.
    Application* owner() const { return _owner; }

private:
    friend class Application;
    Application* _owner = nullptr;
};
