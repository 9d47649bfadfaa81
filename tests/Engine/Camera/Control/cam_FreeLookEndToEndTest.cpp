// The free-look camera in a running window: SDL key, motion, button and wheel events, read as window messages,
// reach the camera through the keyboard and the cursor mouse (SDL's offscreen driver). Expected values come
// from freelook_ref.py beside this file.
#include "Engine/Camera/Control/cam_FreeLook.h"

#include "Core/app/Core.h"
#include "Core/app/MessageHook.h"
#include "Driver/input/input_KeyboardWin32.h"
#include "Driver/input/input_MouseWin32.h"
#include "Engine/Camera/cam_Camera.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/SdlKeyTestSupport.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace freelook_end_to_end {

using cam::Camera;
using cam::FreeLook;

constexpr f64 kTolerance = 1e-5;

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    MessageHook::dispatch(message, wparam, lparam);
    return DefWindowProcA(window, message, wparam, lparam);
}

class FreeLookEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = window_proc;
        wc.lpszClassName = u"FreeLook Test";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        RECT r{};
        SetRect(&r, 0, 0, 320, 240);
        AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, FALSE);
        _window =
            CreateWindowExW(0, u"FreeLook Test", u"FreeLook Test", WS_CAPTION | WS_SYSMENU, 10, 10, r.right - r.left,
                            r.bottom - r.top, GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(_window, nullptr);
        Core::Instance()->set_window(_window, 1);
        WindowServices services;
        services.client_size = win32::client_size;
        Core::Instance()->set_window_services(services);
        ShowWindow(_window, SW_SHOWNORMAL);
        pump();
        ASSERT_TRUE(keyboard.initialize(0));
        ASSERT_TRUE(mouse.initialize(0));
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3());
    }
    void TearDown() override {
        keyboard.uninitialize();
        mouse.uninitialize();
        Core::Instance()->set_window(nullptr, 1);
        Core::Instance()->set_window_services(WindowServices{});
        win32::shutdown();
    }

    static void pump() {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    void push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    Uint32 id() const { return SDL_GetWindowID(win32::sdl_window(_window)); }
    void key(SDL_Scancode scancode, bool pressed) {
        SDL_Event e = test::sdl_key_event(_window, scancode, pressed);
        push(e);
    }
    // Moves the cursor by (dx, dy) from where the relative mouse parked it.
    void motion(int dx, int dy) {
        POINT p{};
        ASSERT_TRUE(GetCursorPos(&p));
        ASSERT_TRUE(ScreenToClient(_window, &p));
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id();
        e.motion.x = p.x + dx;
        e.motion.y = p.y + dy;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        push(e);
    }
    void button(Uint8 b, bool pressed) {
        SDL_Event e{};
        e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = id();
        e.button.button = b;
        e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }
    void wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = id();
        e.wheel.y = y;
        e.wheel.preciseY = float(y);
        push(e);
    }
    // Delivers the pushed events and polls the mouse, as a frame of the input system does.
    void frame() {
        pump();
        mouse.update();
    }

    HWND _window = nullptr;
    KeyboardWin32 keyboard;
    MouseWin32 mouse;
    Camera camera;
};

TEST_F(FreeLookEndToEnd, KeysAndMotionMoveAndTurnTheCamera) {
    FreeLook look;
    EXPECT_EQ(look.window_width(), 320);
    look.set_camera(&camera);
    look.attach_keyboard_mouse(&keyboard, &mouse);
    look.activate(true);
    look.set_active(true);
    EXPECT_EQ(GetCapture(), _window);
    EXPECT_EQ(mouse.mode(), Mouse::modeRelative);

    key(SDL_SCANCODE_UP, true);
    frame();
    for (int i = 0; i < 3; ++i)
        look.control(16.0f);
    EXPECT_NEAR(camera.position().z, 0.01536, kTolerance);

    motion(16, -8);
    frame();
    EXPECT_NEAR(look.yaw_delta(), 0.1570796, 1e-6);
    EXPECT_NEAR(look.pitch(), 0.104719733, 1e-6);
    look.control(16.0f);
    EXPECT_NEAR(camera.position().z, 0.0256, kTolerance);
    EXPECT_NEAR(camera.direction().x, 0.1555775, kTolerance);
    EXPECT_NEAR(camera.direction().y, 0.1045284, kTolerance);
    EXPECT_NEAR(camera.direction().z, 0.9822777, kTolerance);
    key(SDL_SCANCODE_UP, false);
    frame();

    look.activate(false);
    look.set_active(false);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(mouse.mode(), Mouse::modeAbsolute);
    look.detach_input();
}

TEST_F(FreeLookEndToEnd, TheRightButtonFliesAndDestroyingTheCameraLetsGoOfEverything) {
    auto* look = new FreeLook;
    look->set_camera(&camera);
    look->attach_keyboard_mouse(&keyboard, &mouse);
    look->set_active(true);

    button(SDL_BUTTON_RIGHT, true);
    key(SDL_SCANCODE_W, true);
    frame();
    look->control(16.0f);
    EXPECT_TRUE(look->fly_mode());
    EXPECT_EQ(GetCapture(), _window);
    wheel(1);
    frame();
    EXPECT_EQ(look->fly_speed(), 20.0f);
    look->control(16.0f);
    EXPECT_NEAR(camera.position().z, 0.48, kTolerance);

    // Destroyed while attached, active and flying: later events reach nobody, the capture is gone.
    delete look;
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(keyboard.listeners().count(), 0u);
    EXPECT_EQ(mouse.listeners().count(), 0u);
    key(SDL_SCANCODE_UP, true);
    motion(5, 5);
    wheel(-1);
    button(SDL_BUTTON_RIGHT, false);
    frame();
    key(SDL_SCANCODE_UP, false);
    key(SDL_SCANCODE_W, false);
    frame();
}

} // namespace freelook_end_to_end
