// The application as the input system's listener, on the DirectInput stand-in's scripted pads: its listeners
// on the keyboard, gamepad 0 and mouse 0 from initialize to shutdown, the forwarding of each event to the
// current stage with the time stamps of the device classes, and the stick navigation.
#include "Engine/Shell/g_Application.h"

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Driver/input/input_GamepadDX7.h"
#include "Driver/input/input_System.h"
#include "Platform/dinput/DInputTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace dinput;

namespace {

using Events = std::vector<std::string>;

class InputStage : public Stage {
public:
    void on__keyboard_key_pressed(int key) override { add("key+ " + std::to_string(key)); }
    void on__keyboard_key_released(int key) override { add("key- " + std::to_string(key)); }
    void on__gamepad_button_pressed(int pad, int button) override { add("pad+ " + pair(pad, button)); }
    void on__gamepad_button_released(int pad, int button) override { add("pad- " + pair(pad, button)); }
    void on__mouse_button_pressed(int button) override { add("mouse+ " + std::to_string(button)); }
    void on__mouse_button_released(int button) override { add("mouse- " + std::to_string(button)); }
    void on__mouse_moved(f32 dx, f32 dy, int ms) override {
        char text[64];
        std::snprintf(text, sizeof(text), "move %g %g %d", double(dx), double(dy), ms);
        add(text);
    }
    void on__mouse_wheel(f32 step, int ms) override {
        char text[64];
        std::snprintf(text, sizeof(text), "wheel %g %d", double(step), ms);
        add(text);
    }
    Events take() {
        Events out;
        out.swap(events);
        return out;
    }

    Events events;

private:
    static std::string pair(int a, int b) { return std::to_string(a) + " " + std::to_string(b); }
    void add(const std::string& e) { events.push_back(e); }
};

class StageApplication : public Application {
public:
    void on_initialize() override {
        add_stage(&stage, 1);
        switch_to(1);
    }
    InputStage stage;
};

// The hat directions the configured map gives the D-pad's virtual buttons.
constexpr int HatUp = 100, HatRight = 101, HatDown = 102, HatLeft = 103;

class ApplicationInputTest : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 0);
        Core::Instance()->set_window(window, 1);
    }
    void TearDown() override {
        if (started)
            app.shutdown();
        if (input()->is_initialized())
            input()->uninitialize();
        GamepadDX7::clear_button_map();
        Core::Instance()->set_window(nullptr, 0);
        Core::Instance()->set_window(nullptr, 1);
        DInputFixture::TearDown();
    }

    static InputSystem* input() { return InputSystem::Instance(); }

    // The input system with `pads` scripted pads (X, Y, Z, Rz) and the D-pad mapped onto the hat, then the
    // application, its stage entered.
    void start(u32 pads) {
        for (u32 i = 0; i < pads; ++i) {
            script::Pad pad;
            pad.axes = axis_bit(axisX) | axis_bit(axisY) | axis_bit(axisZ) | axis_bit(axisRz);
            pad.hats = 1;
            pad.buttons = 12;
            ids.push_back(script::attach(pad));
        }
        DataTree tree;
        tree.create_root();
        const i32 node = tree.add_node(0, "InputSystem");
        const i32 map = tree.add_node(u32(node), "gamepad_button_map");
        const std::pair<const char*, int> entries[] = {
            {"vb_PS_Up", HatUp}, {"vb_PS_Down", HatDown}, {"vb_PS_Left", HatLeft}, {"vb_PS_Right", HatRight}};
        for (const auto& [vb, id] : entries) {
            const i32 child = tree.add_node(u32(map), "button");
            tree.add_attribute(u32(child), "vb")->set_string(&tree, vb);
            tree.add_attribute(u32(child), "id")->set_number(f32(id));
        }
        ASSERT_TRUE(input()->initialize(tree.node(u32(node))));
        app.initialize();
        app.update(0);
        started = true;
        ASSERT_EQ(app.current_stage(), &app.stage);
    }

    // The pad's sticks at these positions (-1 to 1), read by its next update; then a stick event of the pad:
    // through gamepad 0's listeners for pad 0, to the application itself for another pad.
    void sticks(u32 pad, f32 lx, f32 ly, f32 rx, f32 ry) {
        DIJOYSTATE s{};
        for (DWORD& pov : s.rgdwPOV)
            pov = HatCentred;
        s.lX = LONG(std::lround(lx * 10000));
        s.lY = LONG(std::lround(ly * 10000));
        s.lZ = LONG(std::lround(rx * 10000));
        s.lRz = LONG(std::lround(ry * 10000));
        ASSERT_TRUE(script::queue_state(ids[pad], s));
        Gamepad* gamepad = input()->gamepad(pad);
        ASSERT_NE(gamepad, nullptr);
        gamepad->update(0.016f);
        if (pad == 0)
            gamepad->listeners().dispatch(&GamepadListener::on__gamepad_stick_moved, 0, 0.1f, 0.1f, 16, 0);
        else
            app.on__gamepad_stick_moved(0, 0.1f, 0.1f, 16, int(pad));
    }

    StageApplication app;
    std::vector<u32> ids;
    bool started = false;
    test::LogSession log;
};

TEST_F(ApplicationInputTest, TheListenersAreAddedAtInitializeAndRemovedAtShutdown) {
    start(1);
    ASSERT_NE(input()->keyboard(), nullptr);
    ASSERT_NE(input()->gamepad(0), nullptr);
    ASSERT_NE(input()->mouse(0), nullptr);
    EXPECT_EQ(input()->keyboard()->listeners().count(), 1u);
    EXPECT_EQ(input()->gamepad(0)->listeners().count(), 1u);
    EXPECT_EQ(input()->mouse(0)->listeners().count(), 1u);
    app.shutdown();
    started = false;
    EXPECT_EQ(input()->keyboard()->listeners().count(), 0u);
    EXPECT_EQ(input()->gamepad(0)->listeners().count(), 0u);
    EXPECT_EQ(input()->mouse(0)->listeners().count(), 0u);
}

TEST_F(ApplicationInputTest, MissingDevicesAreSkipped) {
    // Without pads there is no gamepad 0; without an initialised input system there is no device at all.
    start(0);
    EXPECT_EQ(input()->gamepad(0), nullptr);
    EXPECT_EQ(input()->keyboard()->listeners().count(), 1u);
    app.shutdown();
    started = false;
    input()->uninitialize();
    StageApplication other;
    other.initialize();
    other.shutdown();
}

TEST_F(ApplicationInputTest, EachEventStampsItsDeviceClassAndReachesTheStage) {
    start(1);
    Keyboard& keyboard = *input()->keyboard();
    Gamepad& pad = *input()->gamepad(0);
    Mouse& mouse = *input()->mouse(0);
    struct Row {
        const char* name;
        std::function<void()> send;
        u32 device;          // the class of the sending device
        bool stamped;        // whether the event stamps the time of its class
        const char* reached; // what the stage receives, null for nothing
    } rows[] = {
        {"key pressed", [&] { keyboard.listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, 65); }, 0,
         true, "key+ 65"},
        {"key released", [&] { keyboard.listeners().dispatch(&KeyboardListener::on__keyboard_key_released, 65); }, 0,
         true, "key- 65"},
        {"key double-tapped",
         [&] { keyboard.listeners().dispatch(&KeyboardListener::on__keyboard_key_double_tapped, 65); }, 0, false,
         nullptr},
        {"character", [&] { keyboard.listeners().dispatch(&KeyboardListener::on__keyboard_char, 97); }, 0, false,
         nullptr},
        {"button 3 of pad 1 pressed",
         [&] { pad.listeners().dispatch(&GamepadListener::on__gamepad_button_pressed, 3, 1); }, 1, true, "pad+ 1 3"},
        {"button 3 of pad 1 released",
         [&] { pad.listeners().dispatch(&GamepadListener::on__gamepad_button_released, 3, 1); }, 1, true, "pad- 1 3"},
        {"direction pressed", [&] { pad.listeners().dispatch(&GamepadListener::on__gamepad_direction_pressed, 2, 0); },
         1, false, nullptr},
        {"direction released",
         [&] { pad.listeners().dispatch(&GamepadListener::on__gamepad_direction_released, 2, 0); }, 1, false, nullptr},
        {"stick moved, navigation off",
         [&] { pad.listeners().dispatch(&GamepadListener::on__gamepad_stick_moved, 0, 1.0f, 1.0f, 16, 0); }, 1, true,
         nullptr},
        {"mouse button pressed", [&] { mouse.listeners().dispatch(&MouseListener::on__mouse_button_pressed, 1); }, 2,
         true, "mouse+ 1"},
        {"mouse button released", [&] { mouse.listeners().dispatch(&MouseListener::on__mouse_button_released, 1); }, 2,
         true, "mouse- 1"},
        {"mouse moved", [&] { mouse.listeners().dispatch(&MouseListener::on__mouse_moved, 1.5f, -2.0f, 7); }, 2, true,
         "move 1.5 -2 7"},
        {"mouse wheel", [&] { mouse.listeners().dispatch(&MouseListener::on__mouse_wheel, -1.0f, 3); }, 2, true,
         "wheel -1 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A newer use of another class first: the row's event wins only when it stamps.
        app.update(10);
        if (row.device == 0)
            mouse.listeners().dispatch(&MouseListener::on__mouse_moved, 0.0f, 0.0f, 0);
        else
            keyboard.listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, 1);
        const u32 other = row.device == 0 ? 2u : 0u;
        ASSERT_EQ(app.last_input_device_class(), other);
        app.stage.take();
        app.update(10);
        row.send();
        EXPECT_EQ(app.last_input_device_class(), row.stamped ? row.device : other);
        EXPECT_EQ(app.stage.take(), row.reached ? Events{row.reached} : Events{});
    }
}

TEST_F(ApplicationInputTest, TheLastInputDeviceClassHasTheLatestStamp) {
    start(0);
    EXPECT_EQ(app.last_input_device_class(), 0u);
    app.update(400);
    input()->keyboard()->listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, 65);
    app.update(100);
    input()->mouse(0)->listeners().dispatch(&MouseListener::on__mouse_moved, 1.0f, 0.0f, 16);
    EXPECT_EQ(app.last_input_device_class(), 2u);
}

TEST_F(ApplicationInputTest, SticksCrossingTheThresholdPressTheDPadOnPadZero) {
    start(2);
    app.set_stage_flag(true);
    EXPECT_NE(app.state_flags() & Application::stateStickNavigation, 0);
    struct Step {
        f32 lx, ly, rx, ry;
        Events reached;
    } steps[] = {
        {0, -0.5f, 0, 0, {}},
        {0, -0.9f, 0, 0, {"pad+ 0 " + std::to_string(HatUp)}},
        {0, -0.9f, 0, 0, {}},                                  // staying gives no more
        {0, -0.7f, 0, 0, {}},                                  // back above -0.8
        {0, -0.9f, 0, 0, {"pad+ 0 " + std::to_string(HatUp)}}, // and down again
        {0, -0.8f, 0, 0, {}},                                  // -0.8 is not below -0.8 ...
        {0, -0.9f, 0, 0, {}},                                  // ... and not above it
        {0.9f, 0.9f, 0, 0, {"pad+ 0 " + std::to_string(HatDown), "pad+ 0 " + std::to_string(HatRight)}},
        {0, 0, 0, 0, {}},
        {0, 0, -0.85f, 0, {"pad+ 0 " + std::to_string(HatLeft)}}, // the right stick does the same
        {0, 0, -0.85f, -0.95f, {"pad+ 0 " + std::to_string(HatUp)}},
        // Both sticks up together: one press.
        {0, 0, 0, 0, {}},
        {0, -0.9f, 0, -0.9f, {"pad+ 0 " + std::to_string(HatUp)}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& s = steps[i];
        sticks(1, s.lx, s.ly, s.rx, s.ry);
        EXPECT_EQ(app.stage.take(), s.reached);
    }
}

TEST_F(ApplicationInputTest, WithTheFlagClearSticksOnlyStampTheGamepad) {
    start(1);
    app.update(10);
    input()->keyboard()->listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, 65);
    app.stage.take();
    app.update(10);
    sticks(0, 0, -0.9f, 0, 0);
    EXPECT_EQ(app.stage.take(), Events{});
    EXPECT_EQ(app.last_input_device_class(), 1u);

    // The previous values stayed at the centre, so the same position now crosses the threshold.
    app.set_stage_flag(true);
    sticks(0, 0, -0.9f, 0, 0);
    EXPECT_EQ(app.stage.take(), Events{"pad+ 0 " + std::to_string(HatUp)});
    app.set_stage_flag(false);
    EXPECT_EQ(app.state_flags() & Application::stateStickNavigation, 0);
}

} // namespace
