// The DirectInput mouse in the running window: SDL's mouse events on the offscreen driver, taken by the
// message queue and passed to the DirectInput stand-in's system mouse, reach a MouseDX7 listener.
#include "Driver/input/input_MouseDX7.h"

#include "Core/app/Core.h"
#include "Driver/input/input_InputDX7.h"
#include "MouseTestSupport.h"
#include "Platform/dinput/DInputTestSupport.h"

#include "TestSupport.h"

#include <SDL.h>

namespace {

class MouseEndToEnd : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        dinput::select_source(dinput::sourceSdl);
        Core::Instance()->set_window(window, 0);
        ASSERT_TRUE(InputDX7::create());
    }
    void TearDown() override {
        mouse.uninitialize();
        InputDX7::destroy();
        Core::Instance()->set_window(nullptr, 0);
        DInputFixture::TearDown();
    }
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    Uint32 sdl_id() const { return SDL_GetWindowID(win32::sdl_window(window)); }

    MouseDX7 mouse;
};

TEST_F(MouseEndToEnd, SdlMouseEventsReachAMouseDX7Listener) {
    test::MouseRecorder recorder;
    ASSERT_TRUE(mouse.initialize(0));
    mouse.listeners().add(&recorder);
    mouse.update(); // acquires the device
    mouse.set_sensitivity(2);
    // Later than the stamp initialize took, so that the movement is not held.
    SDL_Delay(3);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdl_id();
    e.motion.x = 50;
    e.motion.y = 40;
    e.motion.xrel = 3;
    e.motion.yrel = -1;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = sdl_id();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = sdl_id();
    e.wheel.y = 1;
    e.wheel.preciseY = 1.0f;
    push(e);
    pump();
    mouse.update();
    const test::MouseEvents events = recorder.take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "press 0");
    EXPECT_EQ(events[1].rfind("move 6 -2 ", 0), 0u) << events[1];
    EXPECT_EQ(events[2].rfind("wheel 1 ", 0), 0u) << events[2];
    EXPECT_EQ(mouse.button(0), 1);
    EXPECT_TRUE(dinput::mouse::relative_mode()) << "acquired exclusively";
    mouse.uninitialize();
    EXPECT_FALSE(dinput::mouse::relative_mode());
}

} // namespace
