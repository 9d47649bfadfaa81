// A mouse listener that writes down every event as text, shared by the mice's tests.
#pragma once

#include "Driver/input/input_Listeners.h"

#include <cstdio>
#include <string>
#include <vector>

namespace test {

// "press 0", "release 1", "move 3 -4 7" (dx, dy with up to three decimals, ms), "wheel -2 0".
class MouseRecorder : public MouseListener {
public:
    void on__mouse_button_pressed(int button) override { events.push_back("press " + std::to_string(button)); }
    void on__mouse_button_released(int button) override { events.push_back("release " + std::to_string(button)); }
    void on__mouse_moved(float dx, float dy, int ms) override {
        events.push_back("move " + number(dx) + " " + number(dy) + " " + std::to_string(ms));
    }
    void on__mouse_wheel(float steps, int ms) override {
        events.push_back("wheel " + number(steps) + " " + std::to_string(ms));
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    std::vector<std::string> events;

private:
    static std::string number(float v) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.3g", double(v));
        return text;
    }
};

using MouseEvents = std::vector<std::string>;

} // namespace test
