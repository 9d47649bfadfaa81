// The DirectInput layer over SDL's virtual joysticks on the offscreen driver: the pool classes a
// PlayStation 4 pad (054C:05C4) and an Xbox 360 pad (045E:028E) as gamepads, the wrapper flags the first as a
// DualShock 4 and counts the axes of each layout, and a button pressed on the pad reaches on_button.
#include "Driver/input/input_DeviceDI7.h"

#include "SdlPadTestSupport.h"
#include "TestSupport.h"

#include <SDL.h>

namespace {

class ButtonDevice : public DeviceDI7 {
public:
    void on_button(int button, u32 value, u32) override { buttons.push_back({button, value}); }
    std::vector<std::pair<int, u32>> buttons;
};

class DirectInputEndToEnd : public test::SdlPadFixture {
protected:
    void release_devices() override {
        for (ButtonDevice& d : devices)
            d.uninitialize();
    }

    ButtonDevice devices[2];
};

TEST_F(DirectInputEndToEnd, PadsAreClassedConfiguredAndRead) {
    attach_pad(0x054C, 0x05C4);
    attach_pad(0x045E, 0x028E);
    ASSERT_TRUE(DevicePool::enumerate(nullptr));
    ASSERT_EQ(DevicePool::gamepad_count(), 2u);
    EXPECT_EQ(DevicePool::simple_gamepad_count(), 0u);
    for (u32 i = 0; i < 2; ++i) {
        ASSERT_TRUE(devices[i].initialize(DevicePool::gamepad(i)));
        ASSERT_TRUE(devices[i].set_buffer_size(64));
        i32 mins[6], maxs[6];
        devices[i].set_axis_ranges(10000, mins, maxs);
        EXPECT_EQ(mins[0], -10000);
        EXPECT_EQ(maxs[0], 10000);
        ASSERT_TRUE(devices[i].set_dead_zone(0.05f));
        devices[i].update();
    }
    EXPECT_TRUE(devices[0].is_dualshock4());
    EXPECT_EQ(devices[0].axis_count(), 6u);
    EXPECT_FALSE(devices[1].is_dualshock4());
    EXPECT_EQ(devices[1].axis_count(), 5u);

    // SDL button 0 is the south face button: Cross (button 1) in the DS4 layout, A (button 0) in the other.
    SDL_JoystickSetVirtualButton(joysticks[0], 0, 1);
    SDL_JoystickSetVirtualButton(joysticks[1], 0, 1);
    pump();
    devices[0].update();
    devices[1].update();
    EXPECT_EQ(devices[0].buttons, (std::vector<std::pair<int, u32>>{{1, 0x80}}));
    EXPECT_EQ(devices[1].buttons, (std::vector<std::pair<int, u32>>{{0, 0x80}}));
}

} // namespace
