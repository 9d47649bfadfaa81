#include "WindowTestSupport.h"

#include <cerrno>
#include <cstring>

namespace {

using test::received;
using test::received_of;

class Win32Window : public test::WindowFixture {};

TEST_F(Win32Window, AdjustedRectangleGivesTheClientSizeAskedFor) {
    RECT client{};
    ASSERT_TRUE(GetClientRect(_window, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);

    RECT outer{};
    ASSERT_TRUE(GetWindowRect(_window, &outer));
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.top, 10);
    EXPECT_EQ(outer.right - outer.left, 200 + 2 * win32::FrameFixed);
    EXPECT_EQ(outer.bottom - outer.top, 100 + 2 * win32::FrameFixed + win32::CaptionHeight);

    POINT p{5, 7};
    ASSERT_TRUE(ClientToScreen(_window, &p));
    EXPECT_EQ(p.x, 10 + win32::FrameFixed + 5);
    EXPECT_EQ(p.y, 10 + win32::FrameFixed + win32::CaptionHeight + 7);
    ASSERT_TRUE(ScreenToClient(_window, &p));
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 7);

    // A popup has no frame: the outer rectangle is the client area.
    const HWND popup = CreateWindowExW(WS_EX_TOPMOST, u"Tarvos App", u"popup", WS_POPUP, 0, 0, 320, 240, nullptr,
                                       nullptr, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(GetWindowRect(popup, &outer));
    EXPECT_EQ(outer.right, 320);
    EXPECT_EQ(outer.bottom, 240);

    // The desktop stands for the primary screen.
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &client));
    EXPECT_EQ(client.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(client.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0);
}

TEST_F(Win32Window, ShowingActivatesSizesAndPaintsUntilValidated) {
    EXPECT_FALSE(ShowWindow(_window, SW_SHOWNORMAL));
    const std::vector<test::Received> first = received_of({WM_SIZE, WM_ACTIVATE, WM_SETFOCUS});
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].message, UINT(WM_SIZE));
    EXPECT_EQ(first[0].wparam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(first[0].lparam), 200);
    EXPECT_EQ(HIWORD(first[0].lparam), 100);
    EXPECT_EQ(first[1].message, UINT(WM_ACTIVATE));
    EXPECT_EQ(LOWORD(first[1].wparam), WA_ACTIVE);
    EXPECT_EQ(first[2].message, UINT(WM_SETFOCUS));
    EXPECT_TRUE(ShowWindow(_window, SW_SHOW)); // already visible: nothing new
    EXPECT_EQ(received_of({WM_SIZE, WM_ACTIVATE, WM_SETFOCUS}).size(), 3u);

    // A shown window is due for painting; UpdateWindow paints at once, and DefWindowProcA validates.
    received().clear();
    ASSERT_TRUE(InvalidateRect(_window, nullptr, FALSE));
    ASSERT_TRUE(UpdateWindow(_window));
    ASSERT_EQ(received_of({WM_PAINT}).size(), 1u);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));

    // A paint that nobody validates stays due.
    InvalidateRect(_window, nullptr, FALSE);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, UINT(WM_PAINT));
        EXPECT_EQ(msg.hwnd, _window);
    }
    DispatchMessageW(&msg);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // A hidden window gets no WM_PAINT and loses the activation.
    received().clear();
    InvalidateRect(_window, nullptr, FALSE);
    EXPECT_TRUE(ShowWindow(_window, SW_HIDE));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    const std::vector<test::Received> lost = received_of({WM_ACTIVATE, WM_KILLFOCUS});
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(LOWORD(lost[0].wparam), WA_INACTIVE);
    EXPECT_EQ(lost[1].message, UINT(WM_KILLFOCUS));
}

TEST_F(Win32Window, TitleFromCreationAndFromSetText) {
    EXPECT_STREQ(SDL_GetWindowTitle(win32::sdl_window(_window)), "Tarvos App");
    const HWND other = CreateWindowExW(0, u"tarvos app", u"Gr\u00FC\u00DFe \U0001F600", WS_POPUP, 0, 0, 10, 10, nullptr,
                                       nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr); // class names ignore case
    EXPECT_STREQ(SDL_GetWindowTitle(win32::sdl_window(other)), "Gr\xC3\xBC\xC3\x9F"
                                                               "e \xF0\x9F\x98\x80");

    EXPECT_EQ(DefWindowProcA(_window, WM_SETTEXT, 0, LPARAM("Tarvos App - level 3")), TRUE);
    EXPECT_STREQ(SDL_GetWindowTitle(win32::sdl_window(_window)), "Tarvos App - level 3");
    EXPECT_EQ(SendMessageW(_window, WM_SETTEXT, 0, LPARAM("again")), TRUE); // through the window procedure
    EXPECT_STREQ(SDL_GetWindowTitle(win32::sdl_window(_window)), "again");
}

TEST_F(Win32Window, RegistrationAndCreationFailures) {
    WNDCLASSEXA good{};
    good.cbSize = sizeof(good);
    good.lpfnWndProc = test::recording_proc;
    good.lpszClassName = "Tarvos Console";
    struct Case {
        const char* what;
        WNDCLASSEXA record;
        int error;
    };
    WNDCLASSEXA bad_size = good, no_proc = good, no_name = good, taken = good;
    bad_size.cbSize = 48;
    no_proc.lpfnWndProc = nullptr;
    no_name.lpszClassName = "";
    taken.lpszClassName = "TARVOS APP";
    const Case cases[] = {
        {"size", bad_size, EINVAL}, {"proc", no_proc, EINVAL}, {"name", no_name, EINVAL}, {"taken", taken, EEXIST}};
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(RegisterClassExA(&c.record), 0) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
    EXPECT_NE(RegisterClassExA(&good), 0);

    errno = 0;
    EXPECT_EQ(CreateWindowExA(0, "RichEdit20A", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(CreateWindowExA(0, "Tarvos Console", "", WS_CHILD, 0, 0, 10, 10, _window, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(errno, EINVAL);
    const HWND console = CreateWindowExA(0, "Tarvos Console", "Tarvos Console", WS_CAPTION | WS_THICKFRAME, 0, 0, 460,
                                         300, GetDesktopWindow(), nullptr, nullptr, nullptr);
    ASSERT_NE(console, nullptr);
    RECT client{};
    GetClientRect(console, &client);
    EXPECT_EQ(client.right, 460 - 2 * win32::FrameSizing);
    EXPECT_EQ(client.bottom, 300 - 2 * win32::FrameSizing - win32::CaptionHeight);

    // Every slot taken: a clean refusal, with a line for the log.
    static std::vector<std::string> lines;
    win32::set_log_handler([](const char* text) { lines.push_back(text); });
    std::vector<HWND> windows;
    for (HWND w; (w = CreateWindowExA(0, "Tarvos Console", "", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr, nullptr,
                                      nullptr)) != nullptr;)
        windows.push_back(w);
    EXPECT_EQ(errno, ENOSPC);
    win32::set_log_handler(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "window table full (16 windows), cannot create \"\"\n");
    EXPECT_FALSE(windows.empty());
    EXPECT_TRUE(DestroyWindow(windows.back()));
    EXPECT_NE(CreateWindowExA(0, "Tarvos Console", "", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(Win32Window, ClosingDestroysAndEndsTheMessageLoop) {
    ShowWindow(_window, SW_SHOWNORMAL);
    ASSERT_TRUE(SetTimer(_window, 777, 10, nullptr));
    received().clear();
    push_window_event(_window, SDL_WINDOWEVENT_CLOSE);

    const std::vector<MSG> taken = pump();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().message, UINT(WM_QUIT));
    const std::vector<test::Received> order = received_of({WM_CLOSE, WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY});
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0].message, UINT(WM_CLOSE));
    EXPECT_EQ(order[1].message, UINT(WM_ACTIVATE));
    EXPECT_EQ(order[2].message, UINT(WM_KILLFOCUS));
    EXPECT_EQ(order[3].message, UINT(WM_DESTROY));

    // The handle is dead and its timer with it; WM_QUIT came once.
    RECT r{};
    errno = 0;
    EXPECT_FALSE(GetClientRect(_window, &r));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(DestroyWindow(_window));
    EXPECT_EQ(win32::sdl_window(_window), nullptr);
    SDL_Delay(20);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // A new window in the freed slot gets a different handle.
    const HWND next = make_window(50, 50, WS_POPUP);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, _window);
}

TEST_F(Win32Window, ResizeReportsEachNewSizeOnce) {
    ShowWindow(_window, SW_SHOWNORMAL);
    received().clear();
    RECT r{};
    SetRect(&r, 0, 0, 640, 480);
    AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, FALSE);
    ASSERT_TRUE(SetWindowPos(_window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER));
    pump(); // SDL's own notice of the same size adds nothing
    push_window_event(_window, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    pump();
    const std::vector<test::Received> sizes = received_of({WM_SIZE});
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LOWORD(sizes[0].lparam), 640);
    EXPECT_EQ(HIWORD(sizes[0].lparam), 480);
    GetClientRect(_window, &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);

    // Moving keeps the size.
    ASSERT_TRUE(SetWindowPos(_window, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    GetWindowRect(_window, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(received_of({WM_SIZE}).size(), 1u);
}

TEST_F(Win32Window, ActivationMovesBetweenWindowsAndFollowsTheDisplay) {
    const HWND console = make_window(100, 100, WS_CAPTION | WS_THICKFRAME);
    ShowWindow(_window, SW_SHOWNORMAL);
    received().clear();
    ShowWindow(console, SW_SHOW);
    std::vector<test::Received> order = received_of({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0].window, _window);
    EXPECT_EQ(LOWORD(order[0].wparam), WA_INACTIVE);
    EXPECT_EQ(order[1].window, _window);
    EXPECT_EQ(order[1].message, UINT(WM_KILLFOCUS));
    EXPECT_EQ(order[2].window, console);
    EXPECT_EQ(LOWORD(order[2].wparam), WA_ACTIVE);
    EXPECT_EQ(order[3].window, console);
    EXPECT_EQ(order[3].message, UINT(WM_SETFOCUS));

    EXPECT_EQ(SetFocus(_window), console);
    received().clear();
    // The display takes the focus away and gives it back; a repeated notice changes nothing.
    push_window_event(_window, SDL_WINDOWEVENT_FOCUS_LOST);
    push_window_event(_window, SDL_WINDOWEVENT_FOCUS_LOST);
    push_window_event(_window, SDL_WINDOWEVENT_FOCUS_GAINED);
    push_window_event(_window, SDL_WINDOWEVENT_FOCUS_GAINED);
    pump();
    order = received_of({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(LOWORD(order[0].wparam), WA_INACTIVE);
    EXPECT_EQ(order[1].message, UINT(WM_KILLFOCUS));
    EXPECT_EQ(LOWORD(order[2].wparam), WA_ACTIVE);
    EXPECT_EQ(order[3].message, UINT(WM_SETFOCUS));
    for (const test::Received& r : order)
        EXPECT_EQ(r.window, _window);
}

} // namespace

TEST_F(Win32Window, TheMouseCaptureStaysWithItsWindowUntilReleasedOrDestroyed) {
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SetCapture(_window), nullptr);
    EXPECT_EQ(GetCapture(), _window);
    // An invalid window takes nothing.
    EXPECT_EQ(SetCapture(reinterpret_cast<HWND>(uintptr_t(0x1234))), nullptr);
    EXPECT_EQ(GetCapture(), _window);
    EXPECT_EQ(SetCapture(_window), _window);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(ReleaseCapture());

    SetCapture(_window);
    ASSERT_TRUE(DestroyWindow(_window));
    EXPECT_EQ(GetCapture(), nullptr);
}

namespace {

// A restyle keeps the client size; the placement with the adjusted rectangle then gives the new frame around it.
TEST_F(Win32Window, RestylingBetweenPopupAndCaptionKeepsTheClientAreaAndChangesTheFrame) {
    EXPECT_EQ(DWORD(GetWindowLongA(_window, GWL_STYLE)), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(DWORD(SetWindowLongA(_window, GWL_STYLE, LONG(WS_POPUP))), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(DWORD(GetWindowLongA(_window, GWL_STYLE)), WS_POPUP);
    ASSERT_TRUE(SetWindowPos(_window, nullptr, 0, 0, 300, 150, SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW));
    RECT client{}, outer{};
    ASSERT_TRUE(GetClientRect(_window, &client));
    ASSERT_TRUE(GetWindowRect(_window, &outer));
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 150);
    EXPECT_EQ(outer.right - outer.left, 300);
    EXPECT_EQ(outer.bottom - outer.top, 150);

    RECT r{0, 0, 640, 480};
    ASSERT_TRUE(AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, FALSE));
    EXPECT_EQ(DWORD(SetWindowLongA(_window, GWL_STYLE, LONG(WS_CAPTION | WS_SYSMENU))), WS_POPUP);
    ASSERT_TRUE(SetWindowPos(_window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER));
    ASSERT_TRUE(GetClientRect(_window, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);

    // Other indices and dead windows are refused.
    errno = 0;
    EXPECT_EQ(SetWindowLongA(_window, -20, 0), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(DWORD(GetWindowLongA(_window, GWL_STYLE)), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(SetWindowLongA(nullptr, GWL_STYLE, LONG(WS_POPUP)), 0);
}

} // namespace
