// Gamepads over SDL's virtual pads on the offscreen driver: a PlayStation 4 pad (054C:05C4) is a DualShock 4
// whose Options button reads as Select and whose d-pad gives direction events; an Xbox 360 pad (045E:028E)
// is a five-axis pad with Start on button 7; stick motion reaches a listener normalised.
#include "Driver/input/input_GamepadDX7.h"

#include "GamepadTestSupport.h"
#include "SdlPadTestSupport.h"
#include "TestSupport.h"

#include <SDL.h>

#include <cmath>
#include <memory>

namespace {

using test::GamepadEvents;

class GamepadEndToEnd : public test::SdlPadFixture {
protected:
    void SetUp() override {
        SdlPadFixture::SetUp();
        GamepadDX7::clear_button_map();
    }
    void release_devices() override { pads.clear(); }

    // A virtual pad (see attach_pad) with its triggers at rest.
    void attach(u16 vendor, u16 product) {
        attach_pad(vendor, product);
        if (HasFatalFailure())
            return;
        SDL_JoystickSetVirtualAxis(joysticks.back(), 4, -32768);
        SDL_JoystickSetVirtualAxis(joysticks.back(), 5, -32768);
        pump();
    }

    GamepadDX7& open(u32 index) {
        pads.push_back(std::make_unique<GamepadDX7>());
        EXPECT_TRUE(pads.back()->initialize(index));
        pads.back()->listeners().add(&recorders[index]);
        pads.back()->update(0.016f);
        return *pads.back();
    }

    std::vector<std::unique_ptr<GamepadDX7>> pads;
    test::GamepadRecorder recorders[2];
};

constexpr int SdlStart = 6;
constexpr int SdlDpadUp = 11;

TEST_F(GamepadEndToEnd, PadsHaveTheirKindsMapsAndEvents) {
    attach(0x054C, 0x05C4);
    attach(0x045E, 0x028E);
    ASSERT_TRUE(DevicePool::enumerate(nullptr));
    ASSERT_EQ(DevicePool::gamepad_count(), 2u);
    GamepadDX7& ds4 = open(0);
    GamepadDX7& other = open(1);
    EXPECT_EQ(ds4.pad_kind(), 1);
    EXPECT_EQ(other.pad_kind(), 2);
    EXPECT_EQ(other.button_of(Gamepad::vb_PS_Start), 7);

    SDL_JoystickSetVirtualButton(joysticks[0], SdlStart, 1); // Options
    SDL_JoystickSetVirtualButton(joysticks[0], SdlDpadUp, 1);
    SDL_JoystickSetVirtualButton(joysticks[1], SdlStart, 1);
    pump();
    ds4.update(0.016f);
    other.update(0.016f);
    EXPECT_TRUE(ds4.is_button_down(Gamepad::vb_PS_Select));
    EXPECT_FALSE(ds4.is_button_down(Gamepad::vb_PS_Start));
    EXPECT_TRUE(ds4.is_button_down(Gamepad::vb_PS_Up));
    EXPECT_EQ(recorders[0].take(), (GamepadEvents{"press 9 0", "press 100 0", "dir+ 0 0"}));
    EXPECT_TRUE(other.is_button_down(Gamepad::vb_PS_Start));
    EXPECT_EQ(recorders[1].take(), (GamepadEvents{"press 7 1"}));

    SDL_JoystickSetVirtualButton(joysticks[0], SdlDpadUp, 0);
    pump();
    ds4.update(0.016f);
    EXPECT_EQ(recorders[0].take(), (GamepadEvents{"release 100 0", "dir- 0 0"}));
}

TEST_F(GamepadEndToEnd, StickMotionArrivesNormalised) {
    attach(0x045E, 0x028E);
    ASSERT_TRUE(DevicePool::enumerate(nullptr));
    GamepadDX7& pad = open(0);
    const Sint16 value = 20000;
    SDL_JoystickSetVirtualAxis(joysticks[0], 2, value); // right x: Rx on this pad
    pump();
    pad.update(0.016f);
    // SDL's position as a fraction of its half range, less the five percent dead zone, rescaled.
    const double position = (value + 0.5) / 32767.5;
    const double expected = (position - 0.05) / 0.95;
    ASSERT_EQ(recorders[0].sticks.size(), 1u);
    const test::GamepadRecorder::Stick& s = recorders[0].sticks[0];
    EXPECT_EQ(s.stick, 1);
    EXPECT_NEAR(s.dx, expected, 1e-4);
    EXPECT_NEAR(s.dy, 0.0, 1e-4);
    EXPECT_EQ(s.pad, 0);
    EXPECT_NEAR(pad.sticks()[2], expected, 1e-4);
    EXPECT_NEAR(pad.sticks()[0], 0.0, 1e-4);
}

} // namespace
