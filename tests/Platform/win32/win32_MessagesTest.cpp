#include "WindowTestSupport.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

using test::received;
using test::received_of;

class Win32Messages : public test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ShowWindow(_window, SW_SHOWNORMAL);
        pump();
        received().clear();
    }

    // The key messages taken by the next pump.
    std::vector<MSG> keys() {
        std::vector<MSG> out;
        for (const MSG& m : pump())
            if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
                m.message == WM_SYSKEYUP || m.message == WM_CHAR)
                out.push_back(m);
        return out;
    }

    static bool bit(LPARAM value, int n) { return (uintptr_t(value) >> n) & 1; }
};

TEST_F(Win32Messages, KeyPressRepeatAndReleaseCarryTheStateBits) {
    push_key(_window, SDL_SCANCODE_A, true);
    push_key(_window, SDL_SCANCODE_A, true); // an automatic repeat
    const std::vector<MSG> down = keys();
    ASSERT_EQ(down.size(), 2u);
    for (const MSG& m : down) {
        EXPECT_EQ(m.message, UINT(WM_KEYDOWN));
        EXPECT_EQ(m.wParam, WPARAM('A'));
        EXPECT_EQ(m.hwnd, _window);
        EXPECT_EQ(LOWORD(uintptr_t(m.lParam)), 1); // repeat count
        EXPECT_FALSE(bit(m.lParam, 31));
    }
    EXPECT_FALSE(bit(down[0].lParam, 30));
    EXPECT_TRUE(bit(down[1].lParam, 30));
    EXPECT_TRUE(GetAsyncKeyState('A') & 0x8000);

    push_key(_window, SDL_SCANCODE_A, false);
    const std::vector<MSG> up = keys();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].message, UINT(WM_KEYUP));
    EXPECT_TRUE(bit(up[0].lParam, 30));
    EXPECT_TRUE(bit(up[0].lParam, 31));
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
    // Dispatched to the window procedure as they came.
    EXPECT_EQ(received_of({WM_KEYDOWN, WM_KEYUP}).size(), 3u);
}

TEST_F(Win32Messages, VirtualKeysAndSystemKeys) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        WPARAM vk;
        bool extended;
    };
    const Case cases[] = {
        {SDL_SCANCODE_F11, SDLK_F11, VK_F11, false},
        {SDL_SCANCODE_F12, SDLK_F12, VK_F12, false},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, VK_OEM_3, false},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, VK_OEM_PLUS, false},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, VK_OEM_MINUS, false},
        {SDL_SCANCODE_0, SDLK_0, '0', false},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, '1', false}, // digits go by position, whatever the layout
        {SDL_SCANCODE_Q, SDLK_a, 'A', false},         // letters follow the layout
        {SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE, false},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT, true},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, VK_RETURN, true},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, VK_NUMPAD0 + 7, false},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL, true},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT, false},
    };
    for (const Case& c : cases) {
        push_key(_window, c.scancode, true, c.sym);
        push_key(_window, c.scancode, false, c.sym);
        const std::vector<MSG> m = keys();
        ASSERT_GE(m.size(), 2u) << c.vk;
        EXPECT_EQ(m[0].message, UINT(WM_KEYDOWN)) << c.vk;
        EXPECT_EQ(m[0].wParam, c.vk);
        EXPECT_EQ(bit(m[0].lParam, 24), c.extended) << c.vk;
        EXPECT_EQ(m.back().message, UINT(WM_KEYUP)) << c.vk;
    }

    // Alt alone makes system keys; with Ctrl they are plain keys again; F10 is always one.
    push_key(_window, SDL_SCANCODE_LALT, true);
    push_key(_window, SDL_SCANCODE_X, true);
    push_key(_window, SDL_SCANCODE_LCTRL, true);
    push_key(_window, SDL_SCANCODE_EQUALS, true);
    push_key(_window, SDL_SCANCODE_EQUALS, false);
    push_key(_window, SDL_SCANCODE_LCTRL, false);
    push_key(_window, SDL_SCANCODE_LALT, false);
    push_key(_window, SDL_SCANCODE_F10, true);
    const std::vector<MSG> m = keys();
    const UINT expected[] = {WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_KEYDOWN,  WM_KEYDOWN,
                             WM_KEYUP,      WM_KEYUP,      WM_SYSKEYUP, WM_SYSKEYDOWN};
    ASSERT_EQ(m.size(), std::size(expected));
    for (size_t i = 0; i < m.size(); ++i)
        EXPECT_EQ(m[i].message, expected[i]) << i;
    EXPECT_TRUE(bit(m[1].lParam, 29)); // Alt held
    EXPECT_EQ(m[3].wParam, WPARAM(VK_OEM_PLUS));
    EXPECT_EQ(m[7].wParam, WPARAM(VK_F10));
}

TEST_F(Win32Messages, EitherSideKeepsTheModifierDown) {
    push_key(_window, SDL_SCANCODE_LSHIFT, true);
    push_key(_window, SDL_SCANCODE_RSHIFT, true);
    push_key(_window, SDL_SCANCODE_LSHIFT, false);
    const std::vector<MSG> m = keys();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_FALSE(bit(m[1].lParam, 30)); // the other shift key was up before
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
    EXPECT_TRUE(GetAsyncKeyState(VK_RSHIFT) & 0x8000);
    EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT), 0);
    push_key(_window, SDL_SCANCODE_RSHIFT, false);
    keys();
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(1000), 0);
}

TEST_F(Win32Messages, AChordShowsItsModifierHeldWhileItsKeysMessagesAreHandled) {
    struct Case {
        SDL_Scancode modifier;
        int asked; // the generic modifier GetAsyncKeyState is asked for
        SDL_Scancode key;
        WPARAM vk;
    };
    const Case cases[] = {{SDL_SCANCODE_LSHIFT, VK_SHIFT, SDL_SCANCODE_F11, VK_F11},
                          {SDL_SCANCODE_RCTRL, VK_CONTROL, SDL_SCANCODE_F12, VK_F12},
                          {SDL_SCANCODE_LCTRL, VK_CONTROL, SDL_SCANCODE_F11, VK_F11}};
    // The messages as they are taken, each with whether the modifier shows held while it is handled.
    auto take = [](const Case& c) {
        std::vector<std::string> seen;
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP)
                continue;
            seen.push_back(std::string(msg.message == WM_KEYDOWN ? "down " : "up ") +
                           (msg.wParam == c.vk ? "key" : "modifier") +
                           ((GetAsyncKeyState(c.asked) & 0x8000) ? " held" : ""));
        }
        return seen;
    };
    for (const Case& c : cases) {
        // All four events wait in SDL's queue before the first message is taken.
        push_key(_window, c.modifier, true);
        push_key(_window, c.key, true);
        push_key(_window, c.key, false);
        push_key(_window, c.modifier, false);
        EXPECT_EQ(take(c),
                  (std::vector<std::string>{"down modifier held", "down key held", "up key held", "up modifier"}))
            << c.vk;
        EXPECT_EQ(GetAsyncKeyState(c.asked), 0);
        // The modifier let go first, its release taken before the key's: the key's release is still the chord's,
        // and the modifier is up again once that release has been handled.
        push_key(_window, c.modifier, true);
        push_key(_window, c.key, true);
        push_key(_window, c.modifier, false);
        EXPECT_EQ(take(c), (std::vector<std::string>{"down modifier held", "down key held", "up modifier"})) << c.vk;
        push_key(_window, c.key, false);
        EXPECT_EQ(take(c), (std::vector<std::string>{"up key held"})) << c.vk;
        EXPECT_EQ(GetAsyncKeyState(c.asked), 0);
        // A key pressed without the modifier is not the chord.
        push_key(_window, c.key, true);
        push_key(_window, c.key, false);
        EXPECT_EQ(take(c), (std::vector<std::string>{"down key", "up key"})) << c.vk;
    }
    // A key message dropped with its window still sets the key.
    const HWND other = make_window(50, 50, WS_CAPTION);
    push_key(other, SDL_SCANCODE_A, true);
    MSG peeked{};
    ASSERT_TRUE(PeekMessageW(&peeked, other, 0, 0, PM_NOREMOVE)); // SDL's events move into the queue
    EXPECT_EQ(GetAsyncKeyState('A'), 0) << "not taken yet";
    DestroyWindow(other);
    EXPECT_TRUE(GetAsyncKeyState('A') & 0x8000);
    push_key(_window, SDL_SCANCODE_A, false);
    pump();
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
}

TEST_F(Win32Messages, TypedTextBecomesCharacters) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = sdl_id(_window);
    std::strcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"); // a, e acute, euro, a face
    push(e);
    push_key(_window, SDL_SCANCODE_BACKSPACE, true);
    push_key(_window, SDL_SCANCODE_RETURN, true);
    std::vector<WPARAM> chars;
    for (const MSG& m : keys())
        if (m.message == WM_CHAR)
            chars.push_back(m.wParam);
    const std::vector<WPARAM> expected = {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 8, 13};
    EXPECT_EQ(chars, expected);

    // A window of an 8-bit class gets 8-bit characters.
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = test::recording_proc;
    wc.lpszClassName = "Tarvos Console";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    const HWND console =
        CreateWindowExA(0, "Tarvos Console", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    e.text.windowID = sdl_id(console);
    push(e);
    chars.clear();
    for (const MSG& m : keys())
        chars.push_back(m.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 0xE9, '?', '?'}));
}

TEST_F(Win32Messages, MouseMessagesCarryButtonsAndPositions) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = sdl_id(_window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 30;
    e.button.y = 40;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdl_id(_window);
    e.motion.x = -5; // outside the client area while a button is held
    e.motion.y = 60;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.windowID = sdl_id(_window);
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 1;
    e.button.y = 2;
    push(e);
    e.button.button = 4; // an extra button: nothing
    push(e);
    push_key(_window, SDL_SCANCODE_LCTRL, true);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = sdl_id(_window);
    e.button.button = SDL_BUTTON_MIDDLE;
    push(e);

    std::vector<MSG> mouse;
    for (const MSG& m : pump())
        if (m.message >= WM_MOUSEMOVE && m.message <= WM_MOUSEWHEEL)
            mouse.push_back(m);
    ASSERT_EQ(mouse.size(), 4u);
    EXPECT_EQ(mouse[0].message, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(mouse[0].wParam, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(mouse[0].lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(mouse[0].lParam), 40);
    EXPECT_EQ(mouse[1].message, UINT(WM_MOUSEMOVE));
    EXPECT_EQ(mouse[1].wParam, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(mouse[1].lParam), -5);
    EXPECT_EQ(mouse[2].message, UINT(WM_RBUTTONUP));
    EXPECT_EQ(mouse[2].wParam, MK_LBUTTON);
    EXPECT_EQ(mouse[3].message, UINT(WM_MBUTTONDOWN));
    EXPECT_EQ(mouse[3].wParam, MK_LBUTTON | MK_MBUTTON | MK_CONTROL);
    EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 0);

    // The cursor is where the last message put it, in screen coordinates.
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    POINT expected{0, 0};
    ClientToScreen(_window, &expected);
    EXPECT_EQ(p.x, expected.x);
    EXPECT_EQ(p.y, expected.y);
    EXPECT_EQ(mouse[3].pt.x, expected.x);
}

TEST_F(Win32Messages, WheelStepsOf120AtTheCursor) {
    struct Case {
        float steps;
        Uint32 direction;
        int delta; // 0: no message
    };
    const Case cases[] = {
        {1.0f, SDL_MOUSEWHEEL_NORMAL, 120},   {-2.0f, SDL_MOUSEWHEEL_NORMAL, -240}, {0.5f, SDL_MOUSEWHEEL_NORMAL, 60},
        {1.0f, SDL_MOUSEWHEEL_FLIPPED, -120}, {0.0f, SDL_MOUSEWHEEL_NORMAL, 0},
    };
    SetCursorPos(123, 45);
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = sdl_id(_window);
        e.wheel.y = int(c.steps);
        e.wheel.preciseY = c.steps;
        e.wheel.direction = c.direction;
        push(e);
        std::vector<MSG> wheel;
        for (const MSG& m : pump())
            if (m.message == WM_MOUSEWHEEL)
                wheel.push_back(m);
        if (c.delta == 0) {
            EXPECT_TRUE(wheel.empty());
            continue;
        }
        ASSERT_EQ(wheel.size(), 1u) << c.steps;
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), c.delta) << c.steps;
        EXPECT_EQ(GET_X_LPARAM(wheel[0].lParam), 123);
        EXPECT_EQ(GET_Y_LPARAM(wheel[0].lParam), 45);
    }
}

TEST_F(Win32Messages, ClicksMadeFromTouchAreMarked) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = sdl_id(_window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = SDL_TOUCH_MOUSEID;
    push(e);
    e.button.which = 0;
    e.type = SDL_MOUSEBUTTONUP;
    push(e);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(DWORD(GetMessageExtraInfo()) & SIGNATURE_MASK, MI_WP_SIGNATURE);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
    EXPECT_EQ(GetMessageExtraInfo(), 0);
}

TEST_F(Win32Messages, CursorMovesInsideTheScreenAndShowsByCounter) {
    ASSERT_TRUE(SetCursorPos(320, 240));
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 240);
    SetCursorPos(-50, 100000);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, GetSystemMetrics(SM_CYSCREEN) - 1);

    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(SetCursor(arrow), nullptr);
}

TEST_F(Win32Messages, TimersTickAsOneWaitingMessageEach) {
    ASSERT_EQ(SetTimer(_window, 777, 60, nullptr), UINT_PTR(777));
    ASSERT_EQ(SetTimer(_window, 5, 1, nullptr), UINT_PTR(5)); // raised to the 10 ms minimum
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    SDL_Delay(80);
    // Both are due; each waits as a single message, however many periods passed, the longest due first.
    std::vector<WPARAM> ids;
    for (int i = 0; i < 2 && PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE); ++i) {
        EXPECT_EQ(msg.hwnd, _window);
        ids.push_back(msg.wParam);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(ids, (std::vector<WPARAM>{5, 777}));
    ASSERT_EQ(received_of({WM_TIMER}).size(), 2u);

    // Not taken (PM_NOREMOVE) it stays; killed it goes, with the message that waited.
    SDL_Delay(15);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(5));
    EXPECT_TRUE(KillTimer(_window, 5));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(KillTimer(_window, 5));

    // Restarting a timer counts its period from now.
    SDL_Delay(70);
    ASSERT_EQ(SetTimer(_window, 777, 60, nullptr), UINT_PTR(777));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

    errno = 0;
    EXPECT_EQ(SetTimer(_window, 1, 10, [](HWND, UINT, UINT_PTR, DWORD) {}), UINT_PTR(0));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(SetTimer(nullptr, 1, 10, nullptr), UINT_PTR(0));
}

TEST_F(Win32Messages, QuitComesAfterWaitingInputAndOnce) {
    push_key(_window, SDL_SCANCODE_A, true);
    PostQuitMessage(3);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, WPARAM(3));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Messages, FiltersLeaveOtherMessagesWaiting) {
    const HWND other = make_window(50, 50, WS_POPUP);
    push_key(_window, SDL_SCANCODE_A, true);
    push_key(other, SDL_SCANCODE_B, true);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, other, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM('B'));
    EXPECT_FALSE(PeekMessageW(&msg, other, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEWHEEL, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM('A'));

    // Messages waiting for a window that is destroyed go with it.
    push_key(other, SDL_SCANCODE_C, true);
    PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE); // reads the event into the queue
    DestroyWindow(other);
    received().clear();
    const std::vector<MSG> rest = pump();
    for (const MSG& m : rest)
        EXPECT_NE(m.message, UINT(WM_KEYDOWN));
}

TEST_F(Win32Messages, TouchReachesRegisteredWindows) {
    auto finger = [this](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = sdl_id(_window);
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        push(e);
    };
    auto touches = [this] {
        std::vector<TOUCHINPUT> out;
        for (const MSG& m : pump()) {
            if (m.message != WM_TOUCH)
                continue;
            EXPECT_EQ(LOWORD(m.wParam), 1);
            TOUCHINPUT input[16]{};
            const HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(m.lParam);
            EXPECT_TRUE(GetTouchInputInfo(handle, 16, input, sizeof(TOUCHINPUT)));
            EXPECT_TRUE(CloseTouchInputHandle(handle));
            EXPECT_FALSE(CloseTouchInputHandle(handle));
            out.push_back(input[0]);
        }
        return out;
    };

    finger(SDL_FINGERDOWN, 9, 0.5f, 0.5f);
    EXPECT_TRUE(touches().empty()); // not registered
    finger(SDL_FINGERUP, 9, 0.5f, 0.5f);
    touches();

    ASSERT_TRUE(RegisterTouchWindow(_window, TWF_FINETOUCH | TWF_WANTPALM));
    finger(SDL_FINGERDOWN, 1001, 0.25f, 0.5f);
    finger(SDL_FINGERDOWN, 1002, 0.0f, 0.0f);
    finger(SDL_FINGERMOTION, 1001, 1.0f, 0.5f);
    finger(SDL_FINGERUP, 1001, 1.0f, 0.5f);
    const std::vector<TOUCHINPUT> t = touches();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].dwFlags, TOUCHEVENTF_DOWN);
    EXPECT_EQ(t[2].dwFlags, TOUCHEVENTF_MOVE);
    EXPECT_EQ(t[3].dwFlags, TOUCHEVENTF_UP);
    EXPECT_EQ(t[0].dwID, t[2].dwID);
    EXPECT_EQ(t[0].dwID, t[3].dwID);
    EXPECT_NE(t[0].dwID, t[1].dwID);
    // Hundredths of a screen pixel: back in the client area at (50, 50), (0, 0) and (200, 50).
    POINT p{t[0].x / 100, t[0].y / 100};
    ScreenToClient(_window, &p);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 50);
    p = {t[1].x / 100, t[1].y / 100};
    ScreenToClient(_window, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    p = {t[2].x / 100, t[2].y / 100};
    ScreenToClient(_window, &p);
    EXPECT_EQ(p.x, 200);

    // Handles that are never read are given back when their window goes.
    for (u32 i = 0; i < win32::MaxTouchInputs; ++i)
        finger(SDL_FINGERMOTION, 1002, 0.1f, 0.1f);
    MSG msg{};
    PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE);
    DestroyWindow(_window);
    _window = make_window(200, 100, WS_POPUP);
    ShowWindow(_window, SW_SHOWNORMAL);
    ASSERT_TRUE(RegisterTouchWindow(_window, 0));
    finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
    EXPECT_EQ(touches().size(), 1u);
    EXPECT_FALSE(GetTouchInputInfo(nullptr, 1, nullptr, sizeof(TOUCHINPUT)));
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0); // the offscreen driver has no touch screen
}

} // namespace

TEST_F(Win32Messages, MessageWaitEndsWhenAMessageCanBeTaken) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    // Nothing waits: a wait of no time says so at once.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    // Input that arrived ends even an unbounded wait, and is then there to take.
    push_key(_window, SDL_SCANCODE_A, true);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    // A timer coming due ends it too.
    ASSERT_EQ(SetTimer(_window, 9, 10, nullptr), UINT_PTR(9));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_TRUE(KillTimer(_window, 9));
    // And WM_QUIT.
    PostQuitMessage(0);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    // No object handles are offered.
    errno = 0;
    HANDLE object = nullptr;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &object, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(errno, EINVAL);
}
