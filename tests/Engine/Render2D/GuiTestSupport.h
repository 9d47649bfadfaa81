// Scripted input devices for the menus' tests: each keeps what a test sets and delivers its events through
// its own listener list, as the real devices do. GuiDevices attaches the collector to a chosen set of them
// and detaches it again.
#pragma once

#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_Mouse.h"
#include "Driver/input/input_TouchPanel.h"
#include "Engine/Render2D/_gui.h"

#include <memory>
#include <vector>

namespace test {

class ScriptedKeyboard : public Keyboard {
public:
    bool initialize(int) override { return true; }
    bool uninitialize() override { return true; }
    void set_double_tap_time(int) override {}
    bool device_key_down(int vk) override { return vk >= 0 && vk < 256 && down[vk]; }

    void press(int vk) {
        if (vk >= 0 && vk < 256)
            down[vk] = true;
        listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, vk);
    }
    void release(int vk) {
        if (vk >= 0 && vk < 256)
            down[vk] = false;
        listeners().dispatch(&KeyboardListener::on__keyboard_key_released, vk);
    }

    bool down[256] = {};
};

class ScriptedMouse : public Mouse {
public:
    explicit ScriptedMouse(bool absolute) { _mode = absolute ? modeAbsolute : modeRelative; }
    bool initialize(int) override { return true; }
    void uninitialize() override {}
    void set_sensitivity(float) override {}
    void set_mode(int mode) override { _mode = mode; }
    void update() override {}
    float sensitivity() override { return 1.0f; }
    void set_position(const Vector2& p) override {
        placed.push_back(p);
        _position = p;
    }
    Vector2 position() override { return _position; }

    // Absolute mode: the cursor goes to (x, y) and the move event carries the difference.
    void move_to(f32 x, f32 y) {
        const Vector2 from = _position;
        _position = Vector2(x, y);
        listeners().dispatch(&MouseListener::on__mouse_moved, x - from.x, y - from.y, 0);
    }
    void move_by(f32 dx, f32 dy) { listeners().dispatch(&MouseListener::on__mouse_moved, dx, dy, 0); }
    void press(int b) { listeners().dispatch(&MouseListener::on__mouse_button_pressed, b); }
    void release(int b) { listeners().dispatch(&MouseListener::on__mouse_button_released, b); }

    std::vector<Vector2> placed;

private:
    Vector2 _position;
};

class ScriptedPad : public Gamepad {
public:
    // map: the device button of each virtual button 0 to 11; null for a pad without a map.
    explicit ScriptedPad(const i32* map = nullptr) : _map(map) {}
    bool begin_force_feedback() override { return false; }
    bool end_force_feedback() override { return false; }
    ForceFeedbackEffect* create_effect(unsigned) override { return nullptr; }
    bool initialize(unsigned) override { return true; }
    void uninitialize() override {}
    void update(float) override {}
    int button_of(int vb) override {
        return _map && vb >= 0 && vb < VirtualButtonCount ? _map[vb] : Gamepad::button_of(vb);
    }

    void set_sticks(f32 lx, f32 ly, f32 rx, f32 ry) {
        _sticks[0] = lx;
        _sticks[1] = ly;
        _sticks[2] = rx;
        _sticks[3] = ry;
    }
    void press(int button) { listeners().dispatch(&GamepadListener::on__gamepad_button_pressed, button, 0); }
    void release(int button) { listeners().dispatch(&GamepadListener::on__gamepad_button_released, button, 0); }
    void direction(int d, bool down) {
        if (down)
            listeners().dispatch(&GamepadListener::on__gamepad_direction_pressed, d, 0);
        else
            listeners().dispatch(&GamepadListener::on__gamepad_direction_released, d, 0);
    }

private:
    const i32* _map;
};

class ScriptedTouch : public TouchPanel {
public:
    u32 points(u32 max, TouchPoint* out) const override {
        u32 n = 0;
        for (const TouchPoint& p : contacts)
            if (n < max)
                out[n++] = p;
        return n;
    }
    bool point(int id, TouchPoint* out) const override {
        for (const TouchPoint& p : contacts) {
            if (p.id == id) {
                *out = p;
                return true;
            }
        }
        return false;
    }
    void begin(int id, f32 x, f32 y) {
        contacts.push_back({id, x, y, 0});
        listeners().dispatch(&TouchListener::on__touch_began, id);
    }
    void move(int id, f32 x, f32 y) {
        for (TouchPoint& p : contacts)
            if (p.id == id)
                p.x = x, p.y = y;
        listeners().dispatch(&TouchListener::on__touch_moved, id, 0.0f, 0.0f);
    }
    void end(int id) {
        for (size_t i = 0; i < contacts.size(); ++i)
            if (contacts[i].id == id)
                contacts.erase(contacts.begin() + long(i));
        listeners().dispatch(&TouchListener::on__touch_ended, id);
    }

    std::vector<TouchPoint> contacts;
};

// The devices a test gives the collector; the collector forgets them (and stick navigation) when this dies.
// Window 1 has no window in the tests, so the client area is 640 x 480.
struct GuiDevices {
    struct Choice {
        bool keyboard = true;
        bool mouse = true;
        bool absolute = true;
        bool pad = false;
        const i32* map = nullptr;
        bool touch = false;
    };

    explicit GuiDevices(const Choice& c) {
        if (c.keyboard)
            keyboard = std::make_unique<ScriptedKeyboard>();
        if (c.mouse)
            mouse = std::make_unique<ScriptedMouse>(c.absolute);
        if (c.pad)
            pad = std::make_unique<ScriptedPad>(c.map);
        if (c.touch)
            touch = std::make_unique<ScriptedTouch>();
        // A clean live state: no buttons held and the pointer at the origin from earlier tests.
        GuiInput::instance().attach(nullptr, nullptr, nullptr, nullptr);
        const GuiInputState clean = {};
        GuiInput::warp(&clean);
        GuiInput::instance().attach(keyboard.get(), mouse.get(), pad.get(), touch.get());
    }
    ~GuiDevices() {
        GuiInput::enable_stick_navigation(false);
        GuiInput::instance().attach(nullptr, nullptr, nullptr, nullptr);
    }
    GuiDevices(const GuiDevices&) = delete;
    GuiDevices& operator=(const GuiDevices&) = delete;

    std::unique_ptr<ScriptedKeyboard> keyboard;
    std::unique_ptr<ScriptedMouse> mouse;
    std::unique_ptr<ScriptedPad> pad;
    std::unique_ptr<ScriptedTouch> touch;
};

} // namespace test
