// A gamepad listener that writes down every event as text, shared by the gamepads' tests.
#pragma once

#include "Driver/input/input_Listeners.h"

#include <cstdio>
#include <string>
#include <vector>

namespace test {

// "press 100 0", "release 3 0", "dir+ 0 0", "dir- 1 0" (button or direction, pad), and stick events kept
// apart with their values.
class GamepadRecorder : public GamepadListener {
public:
    struct Stick {
        int stick;
        float dx, dy;
        int ms, pad;
    };
    void on__gamepad_button_pressed(int button, int pad) override { add("press", button, pad); }
    void on__gamepad_button_released(int button, int pad) override { add("release", button, pad); }
    void on__gamepad_direction_pressed(int direction, int pad) override { add("dir+", direction, pad); }
    void on__gamepad_direction_released(int direction, int pad) override { add("dir-", direction, pad); }
    void on__gamepad_stick_moved(int stick, float dx, float dy, int ms, int pad) override {
        sticks.push_back({stick, dx, dy, ms, pad});
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    std::vector<std::string> events;
    std::vector<Stick> sticks;

private:
    void add(const char* kind, int value, int pad) {
        events.push_back(std::string(kind) + " " + std::to_string(value) + " " + std::to_string(pad));
    }
};

using GamepadEvents = std::vector<std::string>;

} // namespace test
