// The cursor mouse with synthetic messages through the message hook: absolute moves (the first after
// initialize or a mode change dispatches nothing, the next the unscaled difference), buttons, the wheel,
// messages made from touch passed on, and in relative mode the cursor parked at the window's centre on the
// screen and measured every frame.
#include "Driver/input/input_MouseWin32.h"

#include "Core/app/Core.h"
#include "Core/app/MessageHook.h"
#include "MouseTestSupport.h"
#include "Platform/dinput/DInputTestSupport.h"
#include "Platform/win32/win32_Input.h"

#include "TestSupport.h"

#include <SDL.h>

namespace {

// The cursor calls of the parking test: the platform's window rectangle, a cursor that stands where it
// is put, with no screen to clamp it.
POINT s_win32_mouse_cursor{0, 0};
bool s_win32_mouse_cursor_fails = false;
const MouseWin32::CursorCalls FreeCursor = {[](POINT* p) {
                                                if (s_win32_mouse_cursor_fails)
                                                    return FALSE;
                                                *p = s_win32_mouse_cursor;
                                                return TRUE;
                                            },
                                            [](int x, int y) {
                                                s_win32_mouse_cursor = {x, y};
                                                return TRUE;
                                            },
                                            GetWindowRect};

class MouseWin32Test : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 1);
        s_win32_mouse_cursor = {0, 0};
        s_win32_mouse_cursor_fails = false;
        mouse.listeners().add(&recorder);
    }
    void TearDown() override {
        mouse.uninitialize();
        Core::Instance()->set_window(nullptr, 1);
        DInputFixture::TearDown();
    }

    static int move(int x, int y, WPARAM keys = 0) {
        return MessageHook::dispatch(WM_MOUSEMOVE, keys, MAKELPARAM(WORD(x), WORD(y)));
    }
    // A window of the fixture's class at (x, y), width x height on the screen, as the main window.
    HWND main_window_at(int x, int y, int width, int height) {
        const HWND w = CreateWindowExA(0, "Tarvos DInput", "main", WS_CAPTION | WS_VISIBLE, x, y, width, height,
                                       GetDesktopWindow(), nullptr, nullptr, nullptr);
        Core::Instance()->set_window(w, 1);
        return w;
    }

    test::LogSession log;
    MouseWin32 mouse;
    test::MouseRecorder recorder;
};

TEST_F(MouseWin32Test, AbsoluteMovesDispatchTheUnscaledDifferenceFromTheSecondOn) {
    EXPECT_EQ(mouse.mode(), 1);
    ASSERT_TRUE(mouse.initialize(0));
    ASSERT_TRUE(mouse.initialize(0));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"note|MouseWin32|initialized\n"}));
    mouse.set_sensitivity(2);
    EXPECT_EQ(move(10, 20, MK_LBUTTON | MK_MBUTTON), 0);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(mouse.button(0), 1);
    EXPECT_EQ(mouse.button(1), 0);
    EXPECT_EQ(mouse.button(2), 1);
    EXPECT_EQ(move(13, 16), 0);
    EXPECT_EQ(move(-2, 16), 0);
    EXPECT_EQ(recorder.take(), (test::MouseEvents{"move 3 -4 0", "move -15 0 0"}));
    EXPECT_EQ(mouse.position(), Vector2(-2, 16));
    EXPECT_EQ(mouse.button(0), 0);

    mouse.set_mode(1);
    move(40, 40);
    EXPECT_TRUE(recorder.take().empty()) << "the first move after set_mode";
    move(41, 40);
    EXPECT_EQ(recorder.take(), (test::MouseEvents{"move 1 0 0"}));

    mouse.uninitialize();
    EXPECT_EQ(log.lines().back(), "note|MouseWin32|un-initialized\n");
    EXPECT_EQ(move(50, 50), 1);
    ASSERT_TRUE(mouse.initialize(0));
    move(60, 60);
    EXPECT_TRUE(recorder.take().empty()) << "the first move after initialize";
}

TEST_F(MouseWin32Test, ButtonsDispatchThenSetTheStateAndTheWheelCountsNotches) {
    ASSERT_TRUE(mouse.initialize(0));
    struct Case {
        UINT message;
        const char* event;
        u32 button;
        u8 state;
    };
    for (const Case c : {Case{WM_LBUTTONDOWN, "press 0", 0, 1}, Case{WM_LBUTTONUP, "release 0", 0, 0},
                         Case{WM_RBUTTONDOWN, "press 1", 1, 1}, Case{WM_RBUTTONUP, "release 1", 1, 0},
                         Case{WM_MBUTTONDOWN, "press 2", 2, 1}, Case{WM_MBUTTONUP, "release 2", 2, 0}}) {
        EXPECT_EQ(MessageHook::dispatch(c.message, 0, 0), 0) << c.event;
        EXPECT_EQ(recorder.take(), test::MouseEvents{c.event});
        EXPECT_EQ(mouse.button(c.button), c.state) << c.event;
    }
    EXPECT_EQ(MessageHook::dispatch(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-240)), 0), 0);
    EXPECT_EQ(MessageHook::dispatch(WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, 60), 0), 0);
    EXPECT_EQ(recorder.take(), (test::MouseEvents{"wheel -2 0", "wheel 0.5 0"}));
    EXPECT_EQ(MessageHook::dispatch(0x0203 /* WM_LBUTTONDBLCLK */, 0, 0), 1);
    EXPECT_EQ(MessageHook::dispatch(WM_KEYDOWN, 'A', 0), 1);
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(MouseWin32Test, MouseMessagesMadeFromTouchPassOn) {
    ASSERT_TRUE(mouse.initialize(0));
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(win32::sdl_window(window));
    e.button.which = SDL_TOUCH_MOUSEID;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_LBUTTONDOWN) {
    }
    ASSERT_EQ(msg.message, WM_LBUTTONDOWN);
    ASSERT_EQ(DWORD(GetMessageExtraInfo()) & SIGNATURE_MASK, MI_WP_SIGNATURE);
    EXPECT_EQ(MessageHook::dispatch(msg.message, msg.wParam, msg.lParam), 1);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(mouse.button(0), 0);
}

TEST_F(MouseWin32Test, ParkingAimsAtTheWindowsCentreOnTheScreen) {
    main_window_at(800, 400, 640, 480);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(static_cast<HWND>(Core::Instance()->window(1)), &r));
    ASSERT_EQ(r.left, 800);
    ASSERT_EQ(r.right - r.left, 640);
    mouse.set_cursor_calls(&FreeCursor);
    mouse.set_mode(0);
    EXPECT_EQ(s_win32_mouse_cursor.x, 1120);
    EXPECT_EQ(s_win32_mouse_cursor.y, 640);
    EXPECT_EQ(mouse.parked().x, 1120);
    EXPECT_EQ(mouse.parked().y, 640);
}

TEST_F(MouseWin32Test, RelativeModeMeasuresFromWhereTheCursorWasParked) {
    main_window_at(100, 50, 320, 240);
    ASSERT_TRUE(mouse.initialize(0));
    mouse.set_mode(0);
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 260);
    EXPECT_EQ(at.y, 170);
    mouse.set_sensitivity(1.5f);
    mouse.update();
    EXPECT_TRUE(recorder.take().empty()) << "the cursor did not move";
    ASSERT_TRUE(SetCursorPos(264, 167));
    mouse.update();
    EXPECT_EQ(recorder.take(), (test::MouseEvents{"move 6 -4.5 0"}));
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, 260) << "parked again";
    EXPECT_EQ(move(20, 20), 1) << "moves pass on in relative mode";
    EXPECT_TRUE(recorder.take().empty());

    // A cursor that cannot be read skips the frame's movement.
    mouse.set_cursor_calls(&FreeCursor);
    s_win32_mouse_cursor_fails = true;
    mouse.update();
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(MouseWin32Test, SetPositionPlacesTheCursorAtTheClientPoint) {
    const HWND w = main_window_at(100, 50, 320, 240);
    ASSERT_TRUE(mouse.initialize(0));
    mouse.set_position(Vector2(10.7f, 20.2f));
    POINT expected{10, 20};
    ASSERT_TRUE(ClientToScreen(w, &expected));
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);
    EXPECT_EQ(mouse.position(), Vector2(10.7f, 20.2f));
}

} // namespace
