// The input system module on the DirectInput stand-in's scripted devices and the window stand-in's fake
// raw-input devices: the device-class registries, the DirectInput branch with its notes and counts, gamepads
// on request, the cursor and capture calls, raw mice, the branch without DirectInput, the configuration with
// its wrong-typed entries and the sensitivity, the update and the order of the uninitialisation.
#include "Driver/input/input_System.h"

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_DevicePool.h"
#include "Driver/input/input_InputDX7.h"
#include "Platform/dinput/DInputTestSupport.h"
#include "Platform/win32/win32_Input.h"

#include "TestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace dinput;

namespace {

std::vector<std::string> is_trace;
InputSystem* is_system = nullptr; // the system under test, for the fakes' look at its state
bool is_init_result = true;
u32 is_factory_calls = 0;
u32 is_pads_destroyed = 0;

std::string is_yes(bool b) {
    return b ? "yes" : "no";
}

// A mouse that writes its calls into the trace; its uninitialize notes which devices are still there.
class RecordingMouse : public Mouse {
public:
    bool initialize(int index) override {
        is_trace.push_back("mouse init " + std::to_string(index));
        return is_init_result;
    }
    void uninitialize() override {
        is_trace.push_back("mouse uninit: touch " + is_yes(is_system->touch_panel(0)) + ", keyboard " +
                           is_yes(is_system->keyboard()));
    }
    void set_sensitivity(float factor) override { _sensitivity = factor; }
    void update() override { is_trace.push_back("mouse update"); }
    float sensitivity() override { return _sensitivity; }

private:
    float _sensitivity = 1.0f;
};

// A gamepad that writes its calls into the trace; its uninitialize notes whether the mice are gone and the
// DirectInput object and the pool's device are still there.
class RecordingPad : public Gamepad {
public:
    ~RecordingPad() override { ++is_pads_destroyed; }
    bool initialize(unsigned index) override {
        _index = index;
        is_trace.push_back("pad init " + std::to_string(index));
        return is_init_result;
    }
    void uninitialize() override {
        is_trace.push_back("pad uninit " + std::to_string(_index) + ": mouse " + is_yes(is_system->mouse(0)) +
                           ", dinput " + is_yes(InputDX7::object()) + ", pool " + is_yes(DevicePool::gamepad(_index)));
    }
    void update(float seconds) override {
        char text[64];
        std::snprintf(text, sizeof(text), "pad %u update %.4f", _index, double(seconds));
        is_trace.push_back(text);
    }
    bool begin_force_feedback() override { return true; }
    bool end_force_feedback() override { return true; }
    ForceFeedbackEffect* create_effect(unsigned) override { return nullptr; }

private:
    unsigned _index = 0;
};

Mouse* is_make_mouse() {
    ++is_factory_calls;
    return new RecordingMouse();
}
Gamepad* is_make_pad() {
    ++is_factory_calls;
    return new RecordingPad();
}
Mouse* is_make_nothing() {
    ++is_factory_calls;
    return nullptr;
}

bool is_logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The cursor's display counter, left as it was.
int is_cursor_counter() {
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
}

class InputSystemTest : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 0);
        Core::Instance()->set_window(window, 1);
        is_system = &input;
        is_trace.clear();
        is_init_result = true;
        is_factory_calls = 0;
        is_pads_destroyed = 0;
        tree.create_root();
        node = tree.node(u32(tree.add_node(0, "InputSystem")));
        InputSystem::mouse_classes().set("RecordingMouse", &is_make_mouse);
    }
    void TearDown() override {
        if (input.is_initialized())
            input.uninitialize();
        Core::Instance()->set_window(nullptr, 0);
        Core::Instance()->set_window(nullptr, 1);
        is_system = nullptr;
        DInputFixture::TearDown();
    }

    void set_text(const char* key, const char* value) {
        tree.add_attribute(u32(node->id()), key)->set_string(&tree, value);
    }
    void set_number(const char* key, float value) { tree.add_attribute(u32(node->id()), key)->set_number(value); }
    static script::Pad pad(DWORD subtype = DIDEVTYPEJOYSTICK_GAMEPAD) {
        script::Pad p;
        p.subtype = subtype;
        p.buttons = 12;
        return p;
    }
    static void attach(u32 count, DWORD subtype = DIDEVTYPEJOYSTICK_GAMEPAD) {
        for (u32 i = 0; i < count; ++i)
            ASSERT_NE(script::attach(pad(subtype)), 0u);
    }
    // After initialize: the gamepads come from RecordingPad until the next initialize.
    static void record_pads() { InputSystem::gamepad_classes().set("GamepadDX7", &is_make_pad); }

    static u32 class_of(const InputDevice* device) { return device ? device->class_id() : 0; }

    test::LogSession log;
    DataTree tree;
    DataTree::Node* node = nullptr;
    InputSystem input;
};

TEST_F(InputSystemTest, ADeviceCreatedFromARegisteredClassCarriesItsClassIdAndAReplacedFactoryIsUsed) {
    // The factory registered last for a name is the one initialize uses, and the device gets the class id.
    InputSystem::mouse_classes().set("RecordingMouse", &is_make_nothing);
    InputSystem::mouse_classes().set("RecordingMouse", &is_make_mouse);
    set_text("mouse_class", "RecordingMouse");
    ASSERT_TRUE(input.initialize(node));
    EXPECT_EQ(is_factory_calls, 1u);
    EXPECT_EQ(class_of(input.mouse(0)), StringUtil::hash("RecordingMouse"));
}

TEST_F(InputSystemTest, InitializeRegistersTheBuiltInClasses) {
    ASSERT_TRUE(input.initialize(nullptr));
    EXPECT_NE(InputSystem::keyboard_classes().find(StringUtil::hash("KeyboardWin32")), nullptr);
    for (const char* name : {"MouseDX7", "MouseWin32", "MouseRaw"})
        EXPECT_NE(InputSystem::mouse_classes().find(StringUtil::hash(name)), nullptr) << name;
    EXPECT_NE(InputSystem::gamepad_classes().find(StringUtil::hash("GamepadDX7")), nullptr);
    EXPECT_EQ(class_of(input.keyboard()), StringUtil::hash("KeyboardWin32"));
    EXPECT_EQ(class_of(input.mouse(0)), StringUtil::hash("MouseDX7"));
}

TEST_F(InputSystemTest, TheDirectInputBranchCreatesTheDevicesAndReportsTheCounts) {
    struct Case {
        const char* name;
        u32 gamepads, simple;
        bool digitizer;
        u32 counted;
        bool limit_fired;
    } cases[] = {
        {"nothing attached", 0, 0, false, 0, false},
        {"two pads, a simple pad and a touch screen", 2, 1, true, 2, false},
        {"nine pads", 9, 0, false, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach(c.gamepads);
        attach(c.simple, DIDEVTYPEJOYSTICK_WHEEL); // X and Y only: a simple gamepad
        win32::set_digitizer(c.digitizer ? NID_INTEGRATED_TOUCH | NID_READY : 0);
        // The pool keeps the joysticks for the whole process (so none is attached here: it would stay).
        log.clear();
        test::AssertRecorder asserts;
        ASSERT_TRUE(input.initialize(node));
        EXPECT_EQ(asserts.fired("_gamepad_count < (sizeof(_gamepad)/sizeof(_gamepad[0]))"), c.limit_fired);
        EXPECT_EQ(input.gamepad_count(), c.counted);
        EXPECT_EQ(input.simple_gamepad_count(), c.simple);
        EXPECT_EQ(input.joystick_count(), DevicePool::joystick_count());
        EXPECT_EQ(input.touch_panel(0) != nullptr, c.digitizer);
        EXPECT_EQ(input.touch_enabled(), c.digitizer);
        EXPECT_EQ(input.touch_panel(1), nullptr);
        EXPECT_EQ(class_of(input.keyboard()), StringUtil::hash("KeyboardWin32"));
        EXPECT_EQ(class_of(input.mouse(0)), StringUtil::hash("MouseDX7"));
        EXPECT_EQ(input.mouse(1), nullptr);
        EXPECT_EQ(input.mouse_count(), 1u);

        const std::vector<std::string>& lines = log.lines();
        const auto at = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) - lines.begin();
        };
        const auto notes = at("note|InputSystem|DirectInput devices detected:\n");
        ASSERT_LT(size_t(notes + 3), lines.size());
        EXPECT_LT(at("note|InputSystem|created \"KeyboardWin32\" keyboard\n"), notes);
        EXPECT_EQ(lines[notes + 1], "raw|gamepad         : " + std::to_string(c.counted) + "\n");
        EXPECT_EQ(lines[notes + 2], "raw|simple-gamepad  : " + std::to_string(c.simple) + "\n");
        EXPECT_EQ(lines[notes + 3], "raw|joystick        : " + std::to_string(input.joystick_count()) + "\n");
        input.uninitialize();
        script::reset();
    }
}

TEST_F(InputSystemTest, GamepadsAreCreatedOnRequestAndRetriedAfterAFailedInitialise) {
    attach(2);
    ASSERT_TRUE(input.initialize(nullptr));
    record_pads();
    log.clear();

    EXPECT_EQ(input.gamepad(2), nullptr);
    EXPECT_EQ(is_factory_calls, 0u);

    is_init_result = false;
    EXPECT_EQ(input.gamepad(1), nullptr);
    EXPECT_EQ(is_pads_destroyed, 1u);
    EXPECT_FALSE(is_logged(log.lines(), "note|InputSystem|created \"GamepadDX7\" gamepad\n"));

    is_init_result = true;
    Gamepad* pad = input.gamepad(1);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->class_id(), StringUtil::hash("GamepadDX7"));
    EXPECT_EQ(input.gamepad(1), pad);
    EXPECT_EQ(is_factory_calls, 2u);
    EXPECT_EQ(is_trace, (std::vector<std::string>{"pad init 1", "pad init 1"}));
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "note|InputSystem|created \"GamepadDX7\" gamepad\n"),
              1);
}

TEST_F(InputSystemTest, TheRealGamepadOpensItsPoolEntry) {
    attach(1);
    ASSERT_TRUE(input.initialize(nullptr));
    Gamepad* pad = input.gamepad(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->class_id(), StringUtil::hash("GamepadDX7"));
    EXPECT_EQ(script::open_devices(1), 1u);
}

TEST_F(InputSystemTest, TheCursorIsShownOrHiddenOnceAndTheCaptureGoesToTheWindow) {
    const int before = is_cursor_counter();
    input.show_cursor(false);
    input.show_cursor(false);
    EXPECT_EQ(is_cursor_counter(), before - 1);
    input.show_cursor(true);
    input.show_cursor(true);
    EXPECT_EQ(is_cursor_counter(), before);

    input.set_mouse_capture(window);
    EXPECT_EQ(GetCapture(), window);
    input.release_mouse_capture();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputSystemTest, RawMiceComeOneForEachRawMouseUpToFourAndTheRemoteDesktopMouseIsIgnored) {
    const win32::RawDevice keyboard{"\\\\?\\HID#VID_0001&PID_0001#keyboard", RIM_TYPEKEYBOARD};
    const win32::RawDevice remote{"\\\\?\\Root#RDP_MOU#0000#{378de44c}", RIM_TYPEMOUSE};
    const win32::RawDevice mouse{"\\\\?\\HID#VID_046D&PID_C077#mouse", RIM_TYPEMOUSE};
    struct Case {
        const char* name;
        std::vector<win32::RawDevice> devices;
        u32 raw_mice;
    } cases[] = {
        {"no raw mouse", {keyboard}, 0},
        {"only the remote-desktop mouse", {remote, keyboard}, 0},
        {"five raw mice and the remote-desktop mouse", {mouse, remote, keyboard, mouse, mouse, mouse, mouse}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(win32::set_raw_devices(c.devices.data(), u32(c.devices.size())));
        set_text("mouse_class", "MouseRaw");
        log.clear();
        ASSERT_TRUE(input.initialize(node));
        const std::vector<std::string>& lines = log.lines();
        EXPECT_TRUE(
            is_logged(lines, "note|InputSystem|" + std::to_string(c.devices.size()) + " raw-input device found\n"));
        const bool has_remote = std::any_of(c.devices.begin(), c.devices.end(), [&](const win32::RawDevice& d) {
            return std::string(d.name) == remote.name;
        });
        EXPECT_EQ(is_logged(lines, std::string("note|InputSystem|ignoring RDP-mouse (\"") + remote.name + "\")\n"),
                  has_remote);
        EXPECT_EQ(is_logged(lines, "note|InputSystem|registered for mouse-messages from WM_INPUT\n"), c.raw_mice > 0);
        if (c.raw_mice == 0) {
            EXPECT_EQ(class_of(input.mouse(0)), StringUtil::hash("MouseDX7"));
            EXPECT_EQ(input.mouse(1), nullptr);
            EXPECT_EQ(input.mouse_count(), 1u);
        }
        for (u32 i = 0; i < c.raw_mice; ++i) {
            EXPECT_EQ(class_of(input.mouse(i)), StringUtil::hash("MouseRaw")) << i;
            EXPECT_NE(raw_mouse_handles()[i], nullptr);
            EXPECT_TRUE(is_logged(lines, "note|InputSystem|created raw-input mouse #" + std::to_string(i) + "  \"" +
                                             mouse.name + "\"\n"));
        }
        if (c.raw_mice) {
            EXPECT_EQ(input.mouse_count(), c.raw_mice);
            // The list's mice in order: entries 0, 3, 4 and 5 (the remote mouse and the keyboard skipped).
            RAWINPUTDEVICELIST list[16];
            UINT count = 16;
            ASSERT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), UINT(c.devices.size()));
            const u32 expected[] = {0, 3, 4, 5};
            for (u32 i = 0; i < 4; ++i)
                EXPECT_EQ(raw_mouse_handles()[i], list[expected[i]].hDevice) << i;
        }
        input.uninitialize();
        EXPECT_EQ(raw_mouse_handles()[0], nullptr);
        tree.clear();
        tree.create_root();
        node = tree.node(u32(tree.add_node(0, "InputSystem")));
    }
}

TEST_F(InputSystemTest, WithoutDirectInputThereAreTheWin32KeyboardAndMouseOnly) {
    attach(2);
    win32::set_digitizer(NID_INTEGRATED_TOUCH | NID_READY);
    set_text("mouse_class", "MouseDX7");
    // After a run with DirectInput and its gamepads.
    ASSERT_TRUE(input.initialize(node));
    ASSERT_EQ(input.gamepad_count(), 2u);
    ASSERT_NE(input.gamepad(0), nullptr);
    input.uninitialize();
    log.clear();
    ASSERT_TRUE(script::inject(0, methodDirectInputCreateEx, DIERR_OUTOFMEMORY));
    EXPECT_TRUE(input.initialize(node));
    EXPECT_TRUE(is_logged(log.lines(), "error|Input-DX7|FAILED to create direct input object:\n" +
                                           std::string(InputDX7::error_text(DIERR_OUTOFMEMORY)) + "\n"));
    EXPECT_TRUE(is_logged(log.lines(), "note|InputSystem|created \"KeyboardWin32\" keyboard\n"));
    EXPECT_FALSE(is_logged(log.lines(), "note|InputSystem|DirectInput devices detected:\n"));
    EXPECT_EQ(class_of(input.keyboard()), StringUtil::hash("KeyboardWin32"));
    EXPECT_EQ(class_of(input.mouse(0)), StringUtil::hash("MouseWin32"));
    EXPECT_EQ(input.mouse_count(), 1u);
    EXPECT_EQ(input.gamepad_count(), 0u);
    EXPECT_EQ(input.gamepad(0), nullptr);
    EXPECT_EQ(input.touch_panel(0), nullptr);
    EXPECT_TRUE(input.uninitialize());
    EXPECT_EQ(input.keyboard(), nullptr);
    EXPECT_EQ(input.mouse(0), nullptr);
}

TEST_F(InputSystemTest, TheConfigurationChoosesTheMouseAndItsSensitivity) {
    struct Case {
        const char* name;
        const char* mouse_class;      // null: none
        float number_class;           // a number in mouse_class instead, when not 0
        float sensitivity;            // 0: none
        const char* text_sensitivity; // a text in mouse_sensitivity instead
        const char* expected_class;
        float expected_sensitivity;
        const char* assertion; // null: none
        const char* error;     // null: none
    } cases[] = {
        {"nothing configured", nullptr, 0, 0, nullptr, "MouseDX7", 1, nullptr, nullptr},
        {"the sensitivity survives MouseDX7's initialise", nullptr, 0, 2, nullptr, "MouseDX7", 2, nullptr, nullptr},
        {"a Win32 mouse", "MouseWin32", 0, 3, nullptr, "MouseWin32", 3, nullptr, nullptr},
        {"an unknown class", "MouseNone", 0, 0, nullptr, "MouseDX7", 1, nullptr, nullptr},
        {"a number as the class", nullptr, 7, 0, nullptr, "MouseDX7", 1, "_type == typeString",
         "error|InputSystem|\"mouse_class\" of \"InputSystem\" must be a text, keeping its default\n"},
        {"a text as the sensitivity", nullptr, 0, 0, "fast", "MouseDX7", 1,
         "_type == typeNumber || _type == typeBinaryFloat",
         "error|InputSystem|\"mouse_sensitivity\" of \"InputSystem\" must be a number, keeping its default\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mouse_class)
            set_text("mouse_class", c.mouse_class);
        if (c.number_class != 0)
            set_number("mouse_class", c.number_class);
        if (c.sensitivity != 0)
            set_number("mouse_sensitivity", c.sensitivity);
        if (c.text_sensitivity)
            set_text("mouse_sensitivity", c.text_sensitivity);
        log.clear();
        test::AssertRecorder asserts;
        ASSERT_TRUE(input.initialize(node));
        EXPECT_EQ(class_of(input.mouse(0)), StringUtil::hash(c.expected_class));
        ASSERT_NE(input.mouse(0), nullptr);
        EXPECT_EQ(input.mouse(0)->sensitivity(), c.expected_sensitivity);
        EXPECT_EQ(asserts.count(), c.assertion ? 1u : 0u);
        if (c.assertion) {
            EXPECT_TRUE(asserts.fired(c.assertion));
        }
        if (c.error) {
            EXPECT_TRUE(is_logged(log.lines(), c.error));
        }
        input.uninitialize();
        tree.clear();
        tree.create_root();
        node = tree.node(u32(tree.add_node(0, "InputSystem")));
    }
}

TEST_F(InputSystemTest, UpdatePollsTheCountedMiceThenTheGamepadsInSeconds) {
    attach(2);
    set_text("mouse_class", "RecordingMouse");
    ASSERT_TRUE(input.initialize(node));
    record_pads();
    ASSERT_NE(input.gamepad(1), nullptr);
    ASSERT_NE(input.gamepad(0), nullptr);
    is_trace.clear();
    input.update(16.0f);
    EXPECT_EQ(is_trace, (std::vector<std::string>{"mouse update", "pad 0 update 0.0160", "pad 1 update 0.0160"}));

    // A mouse whose initialise failed is not counted and not polled.
    input.uninitialize();
    is_init_result = false;
    ASSERT_TRUE(input.initialize(node));
    EXPECT_EQ(input.mouse_count(), 0u);
    is_trace.clear();
    input.update(16.0f);
    EXPECT_EQ(is_trace, std::vector<std::string>{});
}

TEST_F(InputSystemTest, UninitializeGoesTouchKeyboardMiceGamepadsThenThePoolAndDirectInput) {
    attach(2);
    win32::set_digitizer(NID_INTEGRATED_TOUCH | NID_READY);
    set_text("mouse_class", "RecordingMouse");
    ASSERT_TRUE(input.initialize(node));
    ASSERT_NE(input.touch_panel(0), nullptr);
    record_pads();
    Gamepad* pad = input.gamepad(1);
    ASSERT_NE(pad, nullptr);
    is_trace.clear();
    log.clear();
    EXPECT_TRUE(input.uninitialize());
    EXPECT_EQ(is_trace, (std::vector<std::string>{"mouse uninit: touch no, keyboard no",
                                                  "pad uninit 1: mouse no, dinput yes, pool yes"}));
    EXPECT_TRUE(is_logged(log.lines(), "note|Input-DX7|DInput destroyed\n"));
    EXPECT_EQ(InputDX7::object(), nullptr);
    EXPECT_EQ(DevicePool::gamepad(1), nullptr);
    // The gamepad stays in its slot until the next initialise.
    EXPECT_EQ(is_pads_destroyed, 0u);
    EXPECT_EQ(input.gamepad(1), pad);
    ASSERT_TRUE(input.initialize(node));
    EXPECT_EQ(is_pads_destroyed, 1u);
}

} // namespace
