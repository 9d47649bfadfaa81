// The touch panel over WM_TOUCH messages whose inputs the test gives (the window stand-in's touch
// handles), on a window of client size 200 x 100: contacts followed and not followed, positions as
// fractions, the contact queries, the input limits and the start-up paths.
#include "Driver/input/input_TouchPanelWin32.h"

#include "Core/app/Core.h"
#include "Core/app/MessageHook.h"
#include "Core/base/Log.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int TouchClientWidth = 200;
constexpr int TouchClientHeight = 100;

struct TouchEvent {
    char kind; // 'b' began, 'm' moved, 'e' ended
    int id;
    float dx;
    float dy;
};

class TouchRecorder : public TouchListener {
public:
    void on__touch_began(int id) override { events.push_back({'b', id, 0, 0}); }
    void on__touch_ended(int id) override { events.push_back({'e', id, 0, 0}); }
    void on__touch_moved(int id, float dx, float dy) override { events.push_back({'m', id, dx, dy}); }
    std::vector<TouchEvent> take() {
        std::vector<TouchEvent> out;
        out.swap(events);
        return out;
    }
    std::vector<TouchEvent> events;
};

LRESULT touch_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    MessageHook::dispatch(message, wparam, lparam);
    return DefWindowProcA(window, message, wparam, lparam);
}

class TouchPanelTest : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = touch_window_proc;
        wc.lpszClassName = u"Tarvos Touch";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        RECT r{};
        SetRect(&r, 0, 0, TouchClientWidth, TouchClientHeight);
        AdjustWindowRect(&r, WS_CAPTION, FALSE);
        _window = CreateWindowExW(0, u"Tarvos Touch", u"touch", WS_CAPTION, 10, 10, r.right - r.left, r.bottom - r.top,
                                  GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(_window, nullptr);
        Core::Instance()->set_window(_window, 1);
        WindowServices services;
        services.client_size = win32::client_size;
        Core::Instance()->set_window_services(services);
        win32::set_digitizer(NID_INTEGRATED_TOUCH | NID_READY);
    }
    void TearDown() override {
        _panel.uninitialize();
        Core::Instance()->set_window(nullptr, 1);
        Core::Instance()->set_window_services(WindowServices{});
        win32::shutdown();
    }

    void start() {
        ASSERT_TRUE(_panel.initialize());
        _panel.listeners().add(&_recorder);
    }

    // An input at a client position, in hundredths of a screen pixel (with a part of a pixel that the
    // panel cuts off).
    TOUCHINPUT at(DWORD id, DWORD flags, int x, int y) const {
        POINT p{x, y};
        ClientToScreen(_window, &p);
        TOUCHINPUT t{};
        t.dwID = id;
        t.dwFlags = flags;
        t.x = p.x * 100 + 37;
        t.y = p.y * 100 + 99;
        return t;
    }

    // Sends one WM_TOUCH carrying the inputs; the panel passes it on and gives the handle back.
    void send(const std::vector<TOUCHINPUT>& inputs) {
        const HTOUCHINPUT handle = win32::open_touch_input(inputs.data(), u32(inputs.size()));
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(MessageHook::dispatch(WM_TOUCH, WPARAM(inputs.size()), LPARAM(handle)), 1);
        TOUCHINPUT out[1];
        EXPECT_FALSE(GetTouchInputInfo(handle, 1, out, sizeof(TOUCHINPUT))) << "the handle is still open";
    }
    void send(const TOUCHINPUT& input) { send(std::vector<TOUCHINPUT>{input}); }

    std::vector<i32> active_ids() const {
        TouchPoint out[TouchPanel::MaxContacts];
        std::vector<i32> ids;
        for (u32 i = 0, n = _panel.points(TouchPanel::MaxContacts, out); i < n; ++i)
            ids.push_back(out[i].id);
        return ids;
    }

    HWND _window = nullptr;
    TouchPanelWin32 _panel;
    TouchRecorder _recorder;
};

TEST_F(TouchPanelTest, AContactBeginsMovesAndEndsInFractionsOfTheClientArea) {
    start();
    send(at(7, TOUCHEVENTF_DOWN, 50, 25));
    send(at(7, TOUCHEVENTF_MOVE, 150, 75));
    send(at(7, TOUCHEVENTF_MOVE, -10, 110)); // outside the client area
    TouchPoint p{};
    ASSERT_TRUE(_panel.point(100007, &p));
    EXPECT_FLOAT_EQ(p.x, -0.05f);
    EXPECT_FLOAT_EQ(p.y, 1.1f);
    EXPECT_EQ(p.flags, 0);
    send(at(7, TOUCHEVENTF_UP, -10, 110));
    const std::vector<TouchEvent> e = _recorder.take();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kind, 'b');
    EXPECT_EQ(e[0].id, 100007);
    EXPECT_EQ(e[1].kind, 'm');
    EXPECT_FLOAT_EQ(e[1].dx, 0.5f);
    EXPECT_FLOAT_EQ(e[1].dy, 0.5f);
    EXPECT_FLOAT_EQ(e[2].dx, -0.8f);
    EXPECT_FLOAT_EQ(e[2].dy, 0.35f);
    EXPECT_EQ(e[3].kind, 'e');
    EXPECT_EQ(e[3].id, 100007);
    EXPECT_FALSE(_panel.point(100007, &p)); // ended
    EXPECT_FALSE(_panel.point(-1, &p));     // a free entry is no contact
    EXPECT_TRUE(active_ids().empty());
}

TEST_F(TouchPanelTest, ADragFromTheLeftToTheRightEdgeSumsToOne) {
    start();
    send(at(3, TOUCHEVENTF_DOWN, 0, 50));
    for (int x = 7; x < TouchClientWidth; x += 7)
        send(at(3, TOUCHEVENTF_MOVE, x, 50));
    send(at(3, TOUCHEVENTF_MOVE, TouchClientWidth, 50));
    double dx = 0, dy = 0;
    for (const TouchEvent& e : _recorder.take())
        if (e.kind == 'm')
            dx += e.dx, dy += e.dy;
    EXPECT_NEAR(dx, 1.0, 1e-6);
    EXPECT_EQ(dy, 0.0);
    TouchPoint p{};
    ASSERT_TRUE(_panel.point(100003, &p));
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 0.5f);
}

TEST_F(TouchPanelTest, ASeventhContactBeginsAndMovesWithoutBeingFollowed) {
    start();
    for (DWORD id = 0; id < 6; ++id)
        send(at(id, TOUCHEVENTF_DOWN, int(10 * id), 10));
    _recorder.take();
    send(at(6, TOUCHEVENTF_DOWN, 100, 50));
    send(at(6, TOUCHEVENTF_MOVE, 150, 60));
    send(at(6, TOUCHEVENTF_MOVE, 160, 70));
    send(at(6, TOUCHEVENTF_UP, 160, 70));
    const std::vector<TouchEvent> e = _recorder.take();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, 'b');
    EXPECT_EQ(e[0].id, 100006);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(e[i].kind, 'm');
        EXPECT_EQ(e[i].id, 100006);
        EXPECT_EQ(e[i].dx, 0.0f);
        EXPECT_EQ(e[i].dy, 0.0f);
    }
    // The six followed contacts kept their places.
    TouchPoint out[TouchPanel::MaxContacts];
    ASSERT_EQ(_panel.points(TouchPanel::MaxContacts, out), 6u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i].id, i32(100000 + i));
        EXPECT_FLOAT_EQ(out[i].x, f32(10 * i) / TouchClientWidth);
        EXPECT_FLOAT_EQ(out[i].y, 0.1f);
    }
    // An up of an id that is not followed says nothing either.
    send(at(42, TOUCHEVENTF_UP, 0, 0));
    EXPECT_TRUE(_recorder.take().empty());
}

TEST_F(TouchPanelTest, PointsCopiesTheActiveContactsInContactOrder) {
    start();
    send({at(0, TOUCHEVENTF_DOWN, 0, 0), at(1, TOUCHEVENTF_DOWN, 20, 0), at(2, TOUCHEVENTF_DOWN, 40, 0),
          at(3, TOUCHEVENTF_DOWN, 60, 0)});
    TouchPoint out[TouchPanel::MaxContacts];
    for (TouchPoint& p : out)
        p = TouchPoint{-7, 0, 0, 0};
    EXPECT_EQ(_panel.points(2, out), 2u);
    EXPECT_EQ(out[0].id, 100000);
    EXPECT_EQ(out[1].id, 100001);
    EXPECT_EQ(out[2].id, -7);
    EXPECT_EQ(_panel.points(0, out + 3), 0u);
    EXPECT_EQ(out[3].id, -7);
    EXPECT_EQ(_panel.points(2, nullptr), 0u);
    // An ended contact frees its place for the next one.
    send(at(1, TOUCHEVENTF_UP, 20, 0));
    send(at(9, TOUCHEVENTF_DOWN, 80, 0));
    EXPECT_EQ(active_ids(), (std::vector<i32>{100000, 100009, 100002, 100003}));
}

TEST_F(TouchPanelTest, AMessageIsReadUpToSixteenInputsAndIdsAtTheLimitAreSkipped) {
    start();
    test::AssertRecorder asserts;
    std::vector<TOUCHINPUT> inputs;
    for (DWORD id = 0; id < 17; ++id)
        inputs.push_back(at(id, TOUCHEVENTF_DOWN, int(id), 0));
    send(inputs);
    EXPECT_TRUE(asserts.fired("cnt <= (sizeof(info)/sizeof(info[0]))"));
    std::vector<TouchEvent> e = _recorder.take();
    ASSERT_EQ(e.size(), 16u);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(e[i].id, i32(100000 + i));
    EXPECT_EQ(active_ids().size(), 6u);

    asserts.clear();
    send({at(TouchPanel::MaxID, TOUCHEVENTF_MOVE, 0, 0), at(4, TOUCHEVENTF_MOVE, 4, 10)});
    EXPECT_TRUE(asserts.fired("pt_id < MaxID"));
    EXPECT_EQ(asserts.count(), 1u);
    e = _recorder.take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].id, 100004);
    EXPECT_FLOAT_EQ(e[0].dy, 0.1f);
}

TEST_F(TouchPanelTest, OtherMessagesAndUnreadableHandlesArePassedOn) {
    start();
    EXPECT_EQ(MessageHook::dispatch(WM_KEYDOWN, 'A', 1), 1);
    EXPECT_EQ(MessageHook::dispatch(WM_TOUCH, 1, 0), 1); // no handle
    const TOUCHINPUT one = at(0, TOUCHEVENTF_DOWN, 0, 0);
    const HTOUCHINPUT handle = win32::open_touch_input(&one, 1);
    EXPECT_EQ(MessageHook::dispatch(WM_TOUCH, 0, LPARAM(handle)), 1); // no inputs: nothing read
    TOUCHINPUT out[1];
    EXPECT_FALSE(GetTouchInputInfo(handle, 1, out, sizeof(TOUCHINPUT))) << "the handle is still open";
    EXPECT_TRUE(_recorder.take().empty());
}

TEST_F(TouchPanelTest, StartUpFollowsTheDigitizer) {
    struct Case {
        int flags;
        bool started;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0,
         false,
         {"note|TouchPanel|digitizer flags= 00000000\n", "note|TouchPanel|system doesn't have touch-panel\n"}},
        {NID_INTEGRATED_PEN | NID_READY,
         false,
         {"note|TouchPanel|digitizer flags= 00000084\n",
          "note|TouchPanel|no touch detected (probably a tablet/pen)\n"}},
        {NID_INTEGRATED_TOUCH | NID_READY,
         true,
         {"note|TouchPanel|digitizer flags= 00000081\n", "note|TouchPanel|digitizer ready for input\n"}},
        {NID_EXTERNAL_TOUCH | NID_EXTERNAL_PEN, true, {"note|TouchPanel|digitizer flags= 0000000A\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        test::LogSession log;
        Log::set_level(5);
        win32::set_digitizer(c.flags);
        TouchPanelWin32 panel;
        TouchRecorder recorder;
        panel.listeners().add(&recorder);
        EXPECT_EQ(panel.initialize(), c.started);
        EXPECT_EQ(log.lines(), c.lines);
        const win32::FeedbackCall* calls = nullptr;
        const u32 n = win32::feedback_calls(&calls);
        if (c.started) {
            // Every kind of touch and pen feedback off for the main window, and user32.dll let go.
            ASSERT_EQ(n, 10u);
            for (u32 i = 0; i < n; ++i) {
                EXPECT_EQ(calls[i].window, _window);
                EXPECT_EQ(calls[i].feedback, FEEDBACK_TYPE(i + 1));
                EXPECT_EQ(calls[i].flags, 0u);
                EXPECT_EQ(calls[i].size, 4u);
                EXPECT_TRUE(calls[i].has_value);
                EXPECT_EQ(calls[i].value, 0u);
            }
            const HMODULE user32 = LoadLibraryA("user32.dll");
            EXPECT_TRUE(FreeLibrary(user32));
            EXPECT_FALSE(FreeLibrary(user32));
        } else {
            EXPECT_EQ(n, 0u);
        }
        // Messages reach a panel that started, and only while it runs.
        const TOUCHINPUT one = at(0, TOUCHEVENTF_DOWN, 0, 0);
        MessageHook::dispatch(WM_TOUCH, 1, LPARAM(win32::open_touch_input(&one, 1)));
        EXPECT_EQ(recorder.take().size(), c.started ? 1u : 0u);
        panel.uninitialize();
        MessageHook::dispatch(WM_TOUCH, 1, LPARAM(win32::open_touch_input(&one, 1)));
        EXPECT_TRUE(recorder.take().empty());
        // The stand-in's recorded calls start afresh for the next case.
        win32::shutdown();
        SetUp();
    }
}

TEST_F(TouchPanelTest, AFailedRegistrationSaysWhy) {
    test::LogSession log;
    Core::Instance()->set_window(nullptr, 1);
    EXPECT_FALSE(_panel.initialize());
    const std::string why =
        std::string("error|TouchPanel|failed to register touch-window:\n") + std::strerror(EBADF) + "\n";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"note|TouchPanel|digitizer ready for input\n", why}));
    EXPECT_EQ(win32::feedback_calls(nullptr), 0u);
    const TOUCHINPUT one = at(0, TOUCHEVENTF_DOWN, 0, 0);
    const HTOUCHINPUT handle = win32::open_touch_input(&one, 1);
    MessageHook::dispatch(WM_TOUCH, 1, LPARAM(handle));
    EXPECT_TRUE(_recorder.take().empty());
    CloseTouchInputHandle(handle);
}

} // namespace
