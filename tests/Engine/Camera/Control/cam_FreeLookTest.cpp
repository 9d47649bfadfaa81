// The free-look camera: setter rules, the keyboard ramp, mouse and stick looking, fly mode, the record and
// the device registrations. Expected values come from freelook_ref.py beside this file, a Python model of the
// documented rules.
#include "Engine/Camera/Control/cam_FreeLook.h"

#include "Core/app/Core.h"
#include "Core/da/da_Parser.h"
#include "Core/io/io_Stream.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Keyboard.h"
#include "Driver/input/input_Mouse.h"
#include "Engine/Camera/cam_Camera.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace freelook_test {

using cam::Camera;
using cam::FreeLook;

constexpr f64 kTolerance = 1e-5;

void expect_vector(const Vector3& v, const Vector3& e, const char* what) {
    EXPECT_NEAR(v.x, e.x, kTolerance) << what;
    EXPECT_NEAR(v.y, e.y, kTolerance) << what;
    EXPECT_NEAR(v.z, e.z, kTolerance) << what;
}

class FakeKeyboard : public Keyboard {
public:
    bool initialize(int) override { return true; }
    bool uninitialize() override { return true; }
    void set_double_tap_time(int) override {}
    bool device_key_down(int vk) override { return down.count(vk) != 0; }
    // Holds or lets go of the key and delivers the event, as the device does.
    void press(int vk) {
        down.insert(vk);
        listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, vk);
    }
    void release(int vk) {
        down.erase(vk);
        listeners().dispatch(&KeyboardListener::on__keyboard_key_released, vk);
    }
    std::set<int> down;
};

class FakeMouse : public Mouse {
public:
    bool initialize(int) override { return true; }
    void uninitialize() override {}
    void set_mode(int mode) override { _mode = mode; }
    void set_sensitivity(float) override {}
    void update() override {}
    float sensitivity() override { return 1.0f; }
    void set_right(bool down) { _buttons[1] = down ? 1 : 0; }
    void move(float dx, float dy) { _listeners.dispatch(&MouseListener::on__mouse_moved, dx, dy, 0); }
    void wheel(float steps) { _listeners.dispatch(&MouseListener::on__mouse_wheel, steps, 0); }
};

class FakeGamepad : public Gamepad {
public:
    bool initialize(unsigned) override { return true; }
    void uninitialize() override {}
    void update(float) override {}
    bool begin_force_feedback() override { return true; }
    bool end_force_feedback() override { return true; }
    ForceFeedbackEffect* create_effect(unsigned) override { return nullptr; }
    void set_sticks(f32 x0, f32 y0, f32 x1, f32 y1) {
        _sticks[0] = x0;
        _sticks[1] = y0;
        _sticks[2] = x1;
        _sticks[3] = y1;
    }
    void button(int b, bool down) {
        _listeners.dispatch(
            down ? &GamepadListener::on__gamepad_button_pressed : &GamepadListener::on__gamepad_button_released, b, 0);
    }
};

constexpr int vkShift = 16, vkControl = 17, vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40;

// A main window of 1280 x 960 for the cameras built inside the fixture.
bool large_window(void*, u32& w, u32& h) {
    w = 1280;
    h = 960;
    return true;
}

// A main window whose client area is empty.
bool empty_window(void*, u32& w, u32& h) {
    w = 0;
    h = 0;
    return true;
}

class FreeLookFixture : public testing::Test {
protected:
    void SetUp() override {
        WindowServices services;
        services.client_size = large_window;
        Core::Instance()->set_window_services(services);
        look = std::make_unique<FreeLook>();
        look->set_camera(&camera);
        look->set_active(true);
    }
    void TearDown() override {
        look.reset();
        Core::Instance()->set_window_services(WindowServices{});
    }
    void attach() { look->attach_keyboard_mouse(&keyboard, &mouse); }

    Camera camera;
    FakeKeyboard keyboard;
    FakeMouse mouse;
    FakeGamepad pad;
    std::unique_ptr<FreeLook> look;
};

TEST(FreeLook, SettersApplyTheirRules) {
    enum Setter { velocity, turbo, changestep, horz, vert, threshold };
    struct Case {
        Setter setter;
        f32 in, out;
    };
    const Case cases[] = {
        {velocity, 0.0000005f, 0.0f},
        {velocity, 0.5f, 0.5f},
        {turbo, 0.0f, 1.0f},
        {changestep, -1.0f, 1.0f},
        {horz, -2.0f, 0.0f},
        {vert, 0.0000005f, 0.0f},
        {threshold, 7.0f, 0.716815948f},
        {threshold, -0.5f, 5.78318405f},
        {threshold, 6.283184f, 6.283184f},
        {threshold, 12.6f, 0.0336322784f},
        {threshold, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        FreeLook look;
        f32 got = 0;
        switch (c.setter) {
        case velocity:
            look.set_velocity(c.in), got = look.config().velocity;
            break;
        case turbo:
            look.set_turbo(c.in), got = look.config().turbo;
            break;
        case changestep:
            look.set_accelerate_changestep(c.in), got = look.config().accelerate_changestep;
            break;
        case horz:
            look.set_horz_sensitivity(c.in), got = look.config().horz_sensitivity;
            break;
        case vert:
            look.set_vert_sensitivity(c.in), got = look.config().vert_sensitivity;
            break;
        case threshold:
            look.set_threshold(c.in), got = look.config().threshold;
            break;
        }
        EXPECT_NEAR(got, c.out, 1e-6) << int(c.setter) << " " << c.in;
    }
    // Start values, and the size of a main window that cannot be read.
    FreeLook look;
    EXPECT_EQ(look.window_width(), 640);
    EXPECT_EQ(look.window_height(), 480);
    EXPECT_EQ(look.fly_speed(), 10.0f);
    EXPECT_FALSE(look.active());
    EXPECT_EQ(look._camera(), nullptr);
}

TEST_F(FreeLookFixture, HeldArrowsRampUpAndDownAndOpposingKeysCancel) {
    attach();
    keyboard.press(vkUp);
    for (int i = 1; i <= 63; ++i) {
        look->control(16.0f);
        ASSERT_NEAR(look->axis_value(FreeLook::axisForward), i == 63 ? 1.0 : 0.016 * i, kTolerance) << i;
    }
    EXPECT_NEAR(camera.position().z, 0.16 * (63 * 64 / 2 * 0.016 - 0.008), 1e-3);
    keyboard.release(vkUp);
    for (int i = 1; i <= 63; ++i) {
        look->control(16.0f);
        ASSERT_NEAR(look->axis_value(FreeLook::axisForward), i == 63 ? 0.0 : 1.0 - 0.016 * i, kTolerance) << i;
    }

    // Up and Down together: both values at 1, no motion; a zero change step through the setter jumps at once.
    look->set_accelerate_changestep(0.0f);
    const Vector3 before = camera.position();
    keyboard.press(vkUp);
    keyboard.press(vkDown);
    look->control(16.0f);
    EXPECT_EQ(look->axis_value(FreeLook::axisForward), 1.0f);
    EXPECT_EQ(look->axis_value(FreeLook::axisBackward), 1.0f);
    expect_vector(camera.position(), before, "no motion");

    // Right with turbo: velocity 0.01 x 16 ms x 4 to the side.
    keyboard.release(vkUp);
    keyboard.release(vkDown);
    keyboard.press(vkShift);
    keyboard.press(vkRight);
    look->control(16.0f);
    expect_vector(camera.position(), before + Vector3(0.64f, 0, 0), "turbo right");

    // Inactive: the listeners do nothing.
    keyboard.release(vkRight);
    look->set_active(false);
    keyboard.press(vkLeft);
    look->set_active(true);
    look->control(16.0f);
    EXPECT_EQ(look->axis_value(FreeLook::axisLeft), 0.0f);
}

TEST_F(FreeLookFixture, MouseLookHonoursThresholdSensitivityAndPitchLimits) {
    attach();
    // Threshold 0.675 degrees on 1280 pixels: 4 units stay below it, 5 units turn.
    look->set_threshold(0.011780970f);
    mouse.move(4, 0);
    EXPECT_FALSE(look->look_changed());
    mouse.move(5, 0);
    EXPECT_TRUE(look->look_changed());
    EXPECT_NEAR(look->yaw_delta(), 0.0122718438, 1e-7);

    // Two events before a step: the second's yaw, both pitches (960 pixels high).
    look->set_threshold(0.0f);
    mouse.move(20, 10);
    mouse.move(40, -30);
    EXPECT_NEAR(look->yaw_delta(), 0.09817475, 1e-6);
    EXPECT_NEAR(look->pitch(), 0.0654498333, 1e-6);
    look->control(16.0f);
    EXPECT_FALSE(look->look_changed());
    EXPECT_EQ(look->yaw_delta(), 0.0f);
    EXPECT_NEAR(camera.direction().y, std::sin(0.0654498333), 1e-5) << "looks up by the pitch";
    EXPECT_NEAR(std::atan2(camera.direction().x, camera.direction().z), 0.09817475, 1e-5) << "turned right";

    // Zero sensitivities never turn.
    look->set_horz_sensitivity(0.0f);
    look->set_vert_sensitivity(0.0f);
    mouse.move(300, 200);
    EXPECT_FALSE(look->look_changed());
    EXPECT_EQ(look->yaw_delta(), 0.0f);
    EXPECT_NEAR(look->pitch(), 0.0654498333, 1e-6);
}

TEST_F(FreeLookFixture, PitchChangesBeyondTheLimitAreDroppedWhole) {
    attach();
    struct Case {
        f32 start, change, expected;
    };
    const Case cases[] = {{1.55f, -0.01f, 1.55f}, {1.553f, -0.001f, 1.554f}, {-1.55f, 0.01f, -1.55f}};
    for (const Case& c : cases) {
        // A vertical motion of b radians is dy = b x 960 / pi units.
        const f32 dy = c.change * 960.0f / FreeLook::Pi;
        ASSERT_TRUE(look->sync_with_camera()); // pitch 0 again
        mouse.move(0, -c.start * 960.0f / FreeLook::Pi);
        ASSERT_NEAR(look->pitch(), c.start, 1e-6);
        mouse.move(0, dy);
        EXPECT_NEAR(look->pitch(), c.expected, 1e-6) << c.start << " " << c.change;
        EXPECT_TRUE(look->look_changed());
    }
}

TEST_F(FreeLookFixture, ControlArrowActsAsAMouseMotionAlsoInFlyMode) {
    attach();
    keyboard.down.insert(vkControl);
    keyboard.press(vkRight);
    EXPECT_NEAR(look->yaw_delta(), 10.0 / 1280 * 3.141592, 1e-7);
    EXPECT_EQ(look->axis_value(FreeLook::axisRight), 0.0f);
    look->control(16.0f);
    EXPECT_EQ(camera.position(), Vector3()) << "no move target was set";

    // In fly mode the same press also turns the camera at once by 10 / 1280 x 2 pi.
    FreeLook twin;
    Camera twin_camera;
    twin.set_camera(&twin_camera);
    twin.set_active(true);
    FakeKeyboard k2;
    FakeMouse m2;
    twin.attach_keyboard_mouse(&k2, &m2);
    m2.set_right(true);
    twin.control(16.0f);
    ASSERT_TRUE(twin.fly_mode());
    k2.down.insert(vkControl);
    k2.press(vkRight);
    EXPECT_NEAR(std::atan2(twin_camera.direction().x, twin_camera.direction().z), 10.0 / 1280 * 6.283184, 1e-5);
    EXPECT_NEAR(twin.yaw_delta(), 10.0 / 1280 * 3.141592, 1e-7);
    twin.detach_input();
}

TEST_F(FreeLookFixture, FlyModeMovesWithLettersUnlessAModifierIsHeldAndTheWheelSetsTheSpeed) {
    attach();
    mouse.wheel(1);
    EXPECT_EQ(look->fly_speed(), 10.0f) << "no wheel outside fly mode";
    mouse.set_right(true);
    keyboard.down.insert('W');
    look->control(16.0f);
    EXPECT_TRUE(look->fly_mode());
    EXPECT_TRUE(look->capture_held());
    mouse.wheel(1);
    look->control(16.0f);
    expect_vector(camera.position(), Vector3(0, 0, 0.48f), "W at 10 then 20");

    // Shift: letters stop, arrows still move with turbo.
    keyboard.press(vkShift);
    keyboard.press(vkUp);
    look->set_accelerate_changestep(0.0f);
    keyboard.down.insert('Q');
    look->control(16.0f);
    expect_vector(camera.position(), Vector3(0, 0, 0.48f + 0.64f), "arrows only");
    keyboard.release(vkShift);
    keyboard.release(vkUp);
    keyboard.down.erase('W');
    look->control(16.0f);
    expect_vector(camera.position(), Vector3(0, 0.32f, 1.12f), "Q lifts");

    // The wheel bounds.
    struct Case {
        f32 from, step, to;
    };
    const Case cases[] = {{10, -1, 1}, {95, 1, 100}, {1, 1, 11}};
    for (const Case& c : cases) {
        while (look->fly_speed() > 1.0f)
            mouse.wheel(-1);
        if (c.from > 1)
            mouse.wheel((c.from - 1) / 10);
        ASSERT_NEAR(look->fly_speed(), c.from, 1e-4);
        mouse.wheel(c.step);
        EXPECT_NEAR(look->fly_speed(), c.to, 1e-4) << c.from << " " << c.step;
    }

    // Letting go leaves fly mode and the capture.
    mouse.set_right(false);
    look->control(16.0f);
    EXPECT_FALSE(look->fly_mode());
    EXPECT_FALSE(look->capture_held());
}

TEST_F(FreeLookFixture, GamepadSticksMoveAndTurnOutsideTheirDeadZones) {
    look->attach_gamepad(&pad);
    struct Case {
        f32 x0, x1;
        f32 right, yaw;
    };
    const Case cases[] = {{0.2f, 0.15f, 0.0f, 0.0f}, {0.21f, 0.16f, 0.21f, 0.0025464797f}};
    for (const Case& c : cases) {
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3());
        pad.set_sticks(c.x0, 0, c.x1, 0);
        look->control(16.0f);
        EXPECT_NEAR(look->axis_value(FreeLook::axisRight), c.right, 1e-6) << c.x0;
        EXPECT_NEAR(camera.position().x, c.right * 16 * 0.01, 1e-6) << c.x0;
        EXPECT_NEAR(std::atan2(camera.direction().x, camera.direction().z), c.yaw, 1e-6) << c.x1;
    }
    // Button 1 is turbo; a short slice turns as far as a long one.
    pad.button(1, true);
    EXPECT_TRUE(look->turbo_held());
    pad.button(1, false);
    EXPECT_FALSE(look->turbo_held());
}

TEST_F(FreeLookFixture, RecordDumpsLoadsAndAttachmentsReplaceEachOther) {
    char pattern[] = "/tmp/freelook-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/freelook.tc";
    ASSERT_TRUE(look->dump_config(path.c_str()));
    EXPECT_EQ(test::read_file(path), "freelook-camera\n{\n"
                                     "    velocity:n = 0.01\n"
                                     "    accelerate_changestep:n = 0.001\n"
                                     "    turbo:n = 4\n"
                                     "    threshold:n = 0\n"
                                     "    horz_sensitivity:n = 1\n"
                                     "    vert_sensitivity:n = 1\n"
                                     "    gamepad_x_mult:n = 0.05\n"
                                     "    gamepad_y_mult:n = 0.05\n"
                                     "    gamepad_deadzone:n = 0.15\n"
                                     "    keyboard_delta:n = 10\n"
                                     "}\n");
    EXPECT_FALSE(look->dump_config(nullptr));
    EXPECT_FALSE(look->dump_config((std::string(pattern) + "/missing/x.tc").c_str()));
    std::remove(path.c_str());
    rmdir(pattern);

    const std::string text = "freelook-camera\n{\n    turbo:n = 0\n}\n";
    InMemStream stream(text.data(), u32(text.size()));
    DataTree tree;
    DataParser parser;
    ASSERT_TRUE(parser.parse(&stream, &tree));
    look->set_velocity(0.5f);
    ASSERT_TRUE(look->load_config(tree.get_node("/freelook-camera")));
    EXPECT_EQ(look->config().turbo, 0.0f);
    EXPECT_EQ(look->config().velocity, 0.5f);
    EXPECT_EQ(look->config().keyboard_delta, 10.0f);
    EXPECT_FALSE(look->load_config(nullptr));

    // Attachments.
    attach();
    EXPECT_EQ(keyboard.listeners().count(), 1u);
    EXPECT_EQ(mouse.listeners().count(), 1u);
    look->attach_gamepad(&pad);
    EXPECT_EQ(keyboard.listeners().count(), 0u);
    EXPECT_EQ(mouse.listeners().count(), 0u);
    EXPECT_EQ(pad.listeners().count(), 1u);
    EXPECT_EQ(look->keyboard(), nullptr);
    EXPECT_EQ(look->mouse(), nullptr);
    EXPECT_EQ(look->gamepad(), &pad);

    test::AssertRecorder asserts;
    look->attach_keyboard_mouse(nullptr, &mouse);
    EXPECT_TRUE(asserts.fired("keyboard"));
    EXPECT_EQ(pad.listeners().count(), 0u);
    EXPECT_EQ(mouse.listeners().count(), 1u);
    look->attach_gamepad(nullptr);
    EXPECT_TRUE(asserts.fired("gamepad"));
    EXPECT_EQ(mouse.listeners().count(), 0u);
}

TEST_F(FreeLookFixture, SyncTakesThePitchOfTheViewDirection) {
    EXPECT_TRUE(look->sync_with_camera());
    EXPECT_EQ(look->pitch(), 0.0f);
    // Pitched up by 0.3 about the side axis: the pitch is kept, so a turn does not level the view.
    camera.set_axes(Vector3(0, std::sin(0.3f), std::cos(0.3f)), Vector3(0, std::cos(0.3f), -std::sin(0.3f)),
                    Vector3(1, 0, 0), Vector3());
    EXPECT_TRUE(look->sync_with_camera());
    EXPECT_NEAR(look->pitch(), 0.3, 1e-6);
    attach();
    mouse.move(64, 0);
    look->control(16.0f);
    EXPECT_NEAR(camera.direction().y, std::sin(0.3), 1e-5);
    // Straight up: within the limits.
    camera.set_axes(Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3());
    look->sync_with_camera();
    EXPECT_NEAR(look->pitch(), FreeLook::MaxPitch, 1e-6);

    FreeLook bare;
    EXPECT_FALSE(bare.sync_with_camera());
}

TEST_F(FreeLookFixture, AnEmptyWindowGivesNoDirectTurn) {
    WindowServices services;
    services.client_size = empty_window;
    Core::Instance()->set_window_services(services);
    FreeLook empty;
    EXPECT_EQ(empty.window_width(), 640);
    EXPECT_EQ(empty.window_height(), 480);
    // In fly mode the direct turn reads the current, empty size: no turn, no NaN; the yaw is still recorded.
    attach();
    mouse.set_right(true);
    look->control(16.0f);
    ASSERT_TRUE(look->fly_mode());
    mouse.move(100, 50);
    expect_vector(camera.direction(), Vector3(0, 0, 1), "no direct turn");
    EXPECT_NEAR(look->yaw_delta(), 100.0 / 1280 * 3.141592, 1e-6);
}

} // namespace freelook_test
