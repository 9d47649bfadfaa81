// The devices in the running window: SDL's key, text, finger and mouse events, read by PeekMessageW and
// dispatched to the shell's main window procedure, reach the keyboard's, the touch panel's and the
// message mice's listeners through the message hook (SDL's offscreen driver).
#include "Driver/input/input_KeyboardWin32.h"
#include "Driver/input/input_MouseRaw.h"
#include "Driver/input/input_MouseWin32.h"
#include "Driver/input/input_TouchPanelWin32.h"
#include "MouseTestSupport.h"

#include "Core/app/Core.h"
#include "Engine/Shell/g_MainWindow.h"
#include "Engine/Shell/g_Shell.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/SdlKeyTestSupport.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class EventLog : public KeyboardListener, public TouchListener {
public:
    void on__keyboard_key_pressed(int vk) override { add("press " + std::to_string(vk)); }
    void on__keyboard_key_released(int vk) override { add("release " + std::to_string(vk)); }
    void on__keyboard_char(int code) override { add("char " + std::to_string(code)); }
    void on__touch_began(int id) override { add("began " + std::to_string(id)); }
    void on__touch_moved(int id, float dx, float dy) override {
        add("moved " + std::to_string(id));
        moved_dx += dx;
        moved_dy += dy;
    }
    void on__touch_ended(int id) override { add("ended " + std::to_string(id)); }
    void add(const std::string& e) { events.push_back(e); }
    std::vector<std::string> events;
    float moved_dx = 0;
    float moved_dy = 0;
};

class InputMessagesEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        reset_shell();
        shell::state().initialized = true; // no splash
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = main_window_proc;
        wc.lpszClassName = u"Tarvos App";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        RECT r{};
        SetRect(&r, 0, 0, 320, 240);
        AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, FALSE);
        _window = CreateWindowExW(0, u"Tarvos App", u"Tarvos App", WS_CAPTION | WS_SYSMENU, 10, 10, r.right - r.left,
                                  r.bottom - r.top, GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(_window, nullptr);
        shell::window_state().main_window = _window;
        Core::Instance()->set_window(_window, 1);
        WindowServices services;
        services.client_size = win32::client_size;
        Core::Instance()->set_window_services(services);
        ShowWindow(_window, SW_SHOWNORMAL);
        pump();
    }
    void TearDown() override {
        Core::Instance()->set_window(nullptr, 1);
        Core::Instance()->set_window_services(WindowServices{});
        win32::shutdown();
        reset_shell();
    }

    static void reset_shell() {
        const ShellState fresh_state;
        shell::state() = fresh_state;
        const shell::WindowState fresh_window;
        shell::window_state() = fresh_window;
    }

    // Takes every waiting message and dispatches it, as the main loop does.
    static void pump() {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    void push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void key(SDL_Scancode scancode, bool pressed, bool repeat = false) {
        SDL_Event e = test::sdl_key_event(_window, scancode, pressed, repeat);
        push(e);
    }
    void text(const char* typed) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(win32::sdl_window(_window));
        std::strncpy(e.text.text, typed, sizeof(e.text.text) - 1);
        push(e);
    }
    void finger(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = SDL_GetWindowID(win32::sdl_window(_window));
        e.tfinger.fingerId = 77;
        e.tfinger.x = x;
        e.tfinger.y = y;
        push(e);
    }

    void mouse_motion(int x, int y, int xrel, int yrel) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(win32::sdl_window(_window));
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = xrel;
        e.motion.yrel = yrel;
        push(e);
    }
    void mouse_button(Uint8 button, bool pressed) {
        SDL_Event e{};
        e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(win32::sdl_window(_window));
        e.button.button = button;
        e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }

    HWND _window = nullptr;
    EventLog _log;
};

TEST_F(InputMessagesEndToEnd, MouseEventsReachTheCursorMouse) {
    MouseWin32 mouse;
    test::MouseRecorder recorder;
    ASSERT_TRUE(mouse.initialize(0));
    mouse.listeners().add(&recorder);
    mouse_motion(30, 40, 0, 0);
    mouse_motion(35, 38, 5, -2);
    mouse_button(SDL_BUTTON_RIGHT, true);
    pump();
    EXPECT_EQ(recorder.take(), (test::MouseEvents{"move 5 -2 0", "press 1"}));
    EXPECT_EQ(mouse.position(), Vector2(35, 38));
    mouse.uninitialize();
}

TEST_F(InputMessagesEndToEnd, RegisteredRawInputReachesTheRawMouseOfTheDisplaysPointer) {
    RAWINPUTDEVICELIST list[1]{};
    UINT count = 1;
    ASSERT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), 1u);
    raw_mouse_handles()[0] = list[0].hDevice;
    const RAWINPUTDEVICE d{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, RIDEV_NOLEGACY, _window};
    ASSERT_TRUE(RegisterRawInputDevices(&d, 1, sizeof(d)));
    MouseRaw raw;
    MouseWin32 cursor; // gets no legacy mouse messages
    test::MouseRecorder raw_events, cursor_events;
    ASSERT_TRUE(raw.initialize(0));
    ASSERT_TRUE(cursor.initialize(0));
    raw.listeners().add(&raw_events);
    cursor.listeners().add(&cursor_events);
    raw.set_sensitivity(2);
    mouse_motion(30, 40, 3, 1);
    mouse_button(SDL_BUTTON_LEFT, true);
    mouse_button(SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_EQ(raw_events.take(), (test::MouseEvents{"move 6 2 0", "press 0", "release 0"}));
    EXPECT_TRUE(cursor_events.take().empty());
    raw.uninitialize();
    cursor.uninitialize();
    raw_mouse_handles()[0] = nullptr;
}

TEST_F(InputMessagesEndToEnd, KeyEventsReachAKeyboardListener) {
    KeyboardWin32 keyboard;
    ASSERT_TRUE(keyboard.initialize(0));
    keyboard.listeners().add(&_log);
    key(SDL_SCANCODE_A, true);
    key(SDL_SCANCODE_A, true, true); // the display's automatic repeat
    key(SDL_SCANCODE_A, true, true);
    text("a");
    key(SDL_SCANCODE_A, false);
    key(SDL_SCANCODE_RETURN, true);
    key(SDL_SCANCODE_RETURN, false);
    pump();
    EXPECT_EQ(_log.events,
              (std::vector<std::string>{"press 65", "char 97", "release 65", "press 13", "char 13", "release 13"}));
    EXPECT_FALSE(keyboard.is_key_down('A'));
    keyboard.uninitialize();
}

TEST_F(InputMessagesEndToEnd, FingerEventsReachATouchListener) {
    win32::set_digitizer(NID_INTEGRATED_TOUCH | NID_READY);
    TouchPanelWin32 panel;
    ASSERT_TRUE(panel.initialize());
    panel.listeners().add(&_log);
    finger(SDL_FINGERDOWN, 0.25f, 0.5f);
    finger(SDL_FINGERMOTION, 0.75f, 0.25f);
    pump();
    TouchPoint p{};
    ASSERT_EQ(panel.points(1, &p), 1u);
    EXPECT_FLOAT_EQ(p.x, 0.75f);
    EXPECT_FLOAT_EQ(p.y, 0.25f);
    finger(SDL_FINGERUP, 0.75f, 0.25f);
    pump();
    ASSERT_EQ(_log.events.size(), 3u);
    EXPECT_EQ(_log.events[0].rfind("began 1000", 0), 0u) << _log.events[0];
    EXPECT_EQ(_log.events[1].rfind("moved 1000", 0), 0u) << _log.events[1];
    EXPECT_EQ(_log.events[2].rfind("ended 1000", 0), 0u) << _log.events[2];
    EXPECT_FLOAT_EQ(_log.moved_dx, 0.5f);
    EXPECT_FLOAT_EQ(_log.moved_dy, -0.25f);
    EXPECT_EQ(panel.points(1, &p), 0u);
    panel.uninitialize();
}

} // namespace
