// The pool's sorting of scripted controllers into gamepads, simple gamepads and joysticks by subtype and axes,
// the controllers it releases (no device of theirs stays alive), the failing calls on the way and their log
// lines, and the release and re-enumeration of the lists.
#include "Driver/input/input_DevicePool.h"

#include "Driver/input/input_InputDX7.h"
#include "Platform/dinput/dinput_Control.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace dinput;

namespace {

enum Expected { inGamepads, inSimpleGamepads, inJoysticks, released };

struct PoolCase {
    const char* what;
    DWORD subtype;
    u32 axes;
    u32 hats;
    Method failing; // methodCount: none
    u32 failing_after;
    Expected expected;
    const char* error; // the log line, or null
};

constexpr u32 X = axis_bit(axisX), Y = axis_bit(axisY), Z = axis_bit(axisZ), Rz = axis_bit(axisRz);
constexpr Method None = methodCount;

const PoolCase s_cases[] = {
    {"gamepad subtype", DIDEVTYPEJOYSTICK_GAMEPAD, X, 0, None, 0, inGamepads, nullptr},
    {"flight stick subtype", DIDEVTYPEJOYSTICK_FLIGHTSTICK, X | Y, 0, None, 0, inJoysticks, nullptr},
    {"X, Y, Z, Rz", DIDEVTYPEJOYSTICK_TRADITIONAL, X | Y | Z | Rz, 0, None, 0, inGamepads, nullptr},
    {"X, Y, Rz and a hat", DIDEVTYPEJOYSTICK_TRADITIONAL, X | Y | Rz, 1, None, 0, inJoysticks, nullptr},
    {"X, Y, Rz without a hat", DIDEVTYPEJOYSTICK_TRADITIONAL, X | Y | Rz, 0, None, 0, released, nullptr},
    {"X, Y", DIDEVTYPEJOYSTICK_TRADITIONAL, X | Y, 2, None, 0, inSimpleGamepads, nullptr},
    {"X, Y, Z", DIDEVTYPEJOYSTICK_WHEEL, X | Y | Z, 0, None, 0, inSimpleGamepads, nullptr},
    {"X alone", DIDEVTYPEJOYSTICK_TRADITIONAL, X, 1, None, 0, released, nullptr},
    {"Y, Z, Rz without X", DIDEVTYPEJOYSTICK_TRADITIONAL, Y | Z | Rz, 1, None, 0, released, nullptr},
    {"CreateDeviceEx fails", DIDEVTYPEJOYSTICK_GAMEPAD, X | Y, 0, methodCreateDeviceEx, 0, released, nullptr},
    {"GetDeviceInfo fails", DIDEVTYPEJOYSTICK_GAMEPAD, X | Y, 0, methodGetDeviceInfo, 0, released, nullptr},
    {"axis EnumObjects fails", DIDEVTYPEJOYSTICK_TRADITIONAL, X | Y | Z | Rz, 0, methodEnumObjects, 0, released,
     "error|DevicePool|FAILED to get device axis information:\n"},
    {"hat EnumObjects fails", DIDEVTYPEJOYSTICK_TRADITIONAL, X | Y | Rz, 1, methodEnumObjects, 1, released,
     "error|DevicePool|FAILED to get device POV information:\n"},
};

class DevicePoolTest : public testing::TestWithParam<PoolCase> {
protected:
    void SetUp() override {
        select_source(sourceScripted);
        ASSERT_TRUE(InputDX7::create());
    }
    void TearDown() override {
        DevicePool::release_all();
        InputDX7::destroy();
        script::reset();
        select_source(sourceSdl);
    }
    test::LogSession log;
};

TEST_P(DevicePoolTest, SortsOrReleasesTheController) {
    const PoolCase& c = GetParam();
    script::Pad pad;
    pad.subtype = c.subtype;
    pad.axes = c.axes;
    pad.hats = c.hats;
    const u32 id = script::attach(pad);
    ASSERT_NE(id, 0u);
    if (c.failing != None) {
        ASSERT_TRUE(script::inject(id, c.failing, DIERR_GENERIC, 1, c.failing_after));
    }
    // Joysticks stay for the whole process, also those of earlier pads in this pad's slot.
    const u32 joysticks = DevicePool::joystick_count();
    const u32 opened = script::open_devices(id);
    HRESULT hr = E_FAIL;
    ASSERT_TRUE(DevicePool::enumerate(&hr));
    EXPECT_EQ(hr, DI_OK);
    EXPECT_EQ(DevicePool::gamepad_count(), c.expected == inGamepads ? 1u : 0u);
    EXPECT_EQ(DevicePool::simple_gamepad_count(), c.expected == inSimpleGamepads ? 1u : 0u);
    EXPECT_EQ(DevicePool::joystick_count() - joysticks, c.expected == inJoysticks ? 1u : 0u);
    EXPECT_EQ(script::open_devices(id) - opened, c.expected == released ? 0u : 1u);
    if (c.expected == inGamepads) {
        DIDEVICEINSTANCEA info{};
        info.dwSize = sizeof(info);
        ASSERT_EQ(DevicePool::gamepad(0)->GetDeviceInfo(&info), DI_OK);
        EXPECT_TRUE(info.guidInstance == script::instance(id));
    }
    bool logged = false;
    for (const std::string& line : log.lines())
        logged |= c.error && line == std::string(c.error) + InputDX7::error_text(DIERR_GENERIC) + "\n";
    EXPECT_EQ(logged, c.error != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Controllers, DevicePoolTest, testing::ValuesIn(s_cases),
                         [](const testing::TestParamInfo<PoolCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))
                                     name += *p;
                             return name;
                         });

class DevicePoolLists : public DevicePoolTest {};

TEST_F(DevicePoolLists, ReleaseKeepsTheCountsAndEnumerationStartsAfresh) {
    script::Pad gamepad;
    gamepad.axes = X | Y;
    script::Pad simple;
    simple.subtype = DIDEVTYPEJOYSTICK_TRADITIONAL;
    simple.axes = X | Y;
    const u32 a = script::attach(gamepad);
    const u32 b = script::attach(gamepad);
    const u32 c = script::attach(simple);
    const u32 opened = script::open_devices(a) + script::open_devices(b) + script::open_devices(c);
    ASSERT_TRUE(DevicePool::enumerate(nullptr));
    EXPECT_EQ(DevicePool::gamepad_count(), 2u);
    EXPECT_EQ(DevicePool::simple_gamepad_count(), 1u);
    EXPECT_NE(DevicePool::simple_gamepad(0), nullptr);
    EXPECT_EQ(DevicePool::gamepad(2), nullptr);
    EXPECT_EQ(DevicePool::simple_gamepad(1), nullptr);
    ASSERT_TRUE(DevicePool::enumerate(nullptr));
    EXPECT_EQ(DevicePool::gamepad_count(), 2u);
    EXPECT_EQ(script::open_devices(a) + script::open_devices(b) + script::open_devices(c) - opened, 3u);

    DevicePool::release_all();
    EXPECT_EQ(DevicePool::gamepad_count(), 2u);
    EXPECT_EQ(DevicePool::simple_gamepad_count(), 1u);
    EXPECT_EQ(DevicePool::gamepad(0), nullptr);
    EXPECT_EQ(DevicePool::simple_gamepad(0), nullptr);
    EXPECT_EQ(script::open_devices(a) + script::open_devices(b) + script::open_devices(c), opened);
}

TEST_F(DevicePoolLists, AFailedEnumerationIsReported) {
    ASSERT_TRUE(script::inject(0, methodEnumDevices, DIERR_INVALIDPARAM));
    HRESULT hr = DI_OK;
    EXPECT_FALSE(DevicePool::enumerate(&hr));
    EXPECT_EQ(hr, DIERR_INVALIDPARAM);
    InputDX7::destroy();
    EXPECT_FALSE(DevicePool::enumerate(&hr));
    EXPECT_EQ(hr, DIERR_NOTINITIALIZED);
    EXPECT_EQ(DevicePool::gamepad_count(), 0u);
}

} // namespace
