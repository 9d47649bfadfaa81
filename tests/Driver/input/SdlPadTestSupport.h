// The input driver's tests over SDL's virtual joysticks on the offscreen driver: the DirectInput object on
// the SDL source with the fixture's window as Core's main window, and virtual pads that the fixture closes
// and detaches when the test ends.
#pragma once

#include "Core/app/Core.h"
#include "Driver/input/input_DevicePool.h"
#include "Driver/input/input_InputDX7.h"
#include "Platform/dinput/DInputTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace test {

class SdlPadFixture : public DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        dinput::select_source(dinput::sourceSdl);
        Core::Instance()->set_window(window, 0);
        ASSERT_TRUE(InputDX7::create());
    }
    void TearDown() override {
        release_devices();
        DevicePool::release_all();
        InputDX7::destroy();
        for (SDL_Joystick* j : joysticks)
            SDL_JoystickClose(j);
        for (int i = int(joysticks.size()); i-- > 0;)
            SDL_JoystickDetachVirtual(i);
        Core::Instance()->set_window(nullptr, 0);
        DInputFixture::TearDown();
    }
    // The test's own devices, let go of before the pool and the DirectInput object.
    virtual void release_devices() {}

    // A virtual pad with a neutral name, so that SDL maps it by its own rule for virtual pads: buttons a, b,
    // x, y, back, guide, start, the sticks, the shoulders, then the d-pad up, down, left, right; axes the
    // sticks, then the triggers. The pad opened is joysticks.back().
    void attach_pad(u16 vendor, u16 product) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = "Virtual Pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        joysticks.push_back(SDL_JoystickOpen(index));
        ASSERT_NE(joysticks.back(), nullptr);
    }

    std::vector<SDL_Joystick*> joysticks;
};

} // namespace test
