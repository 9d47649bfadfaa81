// The touch calls' test hooks and the run-time lookup of the feedback switch: handles holding many
// inputs, the digitizer answer, and SetWindowFeedbackSetting found in "user32.dll".
#include "WindowTestSupport.h"

#include <cerrno>

namespace {

class Win32Touch : public test::WindowFixture {};

TOUCHINPUT touch_input(DWORD id, DWORD flags, LONG x) {
    TOUCHINPUT t{};
    t.dwID = id;
    t.dwFlags = flags;
    t.x = x;
    t.y = -x;
    return t;
}

TEST_F(Win32Touch, AHandleHoldsEveryInputGivenAndReadsAsManyAsAsked) {
    TOUCHINPUT given[win32::MaxInputsPerTouchHandle];
    for (u32 i = 0; i < win32::MaxInputsPerTouchHandle; ++i)
        given[i] = touch_input(i, i % 2 ? TOUCHEVENTF_MOVE : TOUCHEVENTF_DOWN, LONG(100 * i));
    const HTOUCHINPUT all = win32::open_touch_input(given, win32::MaxInputsPerTouchHandle);
    ASSERT_NE(all, nullptr);

    struct Case {
        UINT asked;
        u32 filled;
    };
    for (const Case c :
         {Case{1, 1}, Case{5, 5}, Case{win32::MaxInputsPerTouchHandle + 8, win32::MaxInputsPerTouchHandle}}) {
        TOUCHINPUT out[win32::MaxInputsPerTouchHandle + 8];
        for (TOUCHINPUT& t : out)
            t = touch_input(999, 0, 7);
        ASSERT_TRUE(GetTouchInputInfo(all, c.asked, out, sizeof(TOUCHINPUT))) << c.asked;
        for (u32 i = 0; i < c.filled; ++i) {
            EXPECT_EQ(out[i].dwID, i);
            EXPECT_EQ(out[i].x, LONG(100 * i));
            EXPECT_EQ(out[i].y, -LONG(100 * i));
            EXPECT_EQ(out[i].dwFlags, given[i].dwFlags);
        }
        for (u32 i = c.filled; i < c.asked; ++i)
            EXPECT_EQ(out[i].dwID, 999u) << "written past the inputs held";
    }
    EXPECT_TRUE(CloseTouchInputHandle(all));
    TOUCHINPUT out[1];
    EXPECT_FALSE(GetTouchInputInfo(all, 1, out, sizeof(TOUCHINPUT)));

    errno = 0;
    EXPECT_EQ(win32::open_touch_input(given, 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(win32::open_touch_input(given, win32::MaxInputsPerTouchHandle + 1), nullptr);
    EXPECT_EQ(win32::open_touch_input(nullptr, 1), nullptr);

    // The handles share the table of the display's touch input.
    HTOUCHINPUT open[win32::MaxTouchInputs];
    for (HTOUCHINPUT& h : open)
        ASSERT_NE(h = win32::open_touch_input(given, 1), nullptr);
    errno = 0;
    EXPECT_EQ(win32::open_touch_input(given, 1), nullptr);
    EXPECT_EQ(errno, ENOSPC);
    for (HTOUCHINPUT h : open)
        EXPECT_TRUE(CloseTouchInputHandle(h));
}

TEST_F(Win32Touch, TheDigitizerAnswerIsSetUntilShutdown) {
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0); // the offscreen driver has no touch screen
    win32::set_digitizer(NID_EXTERNAL_TOUCH | NID_READY);
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), NID_EXTERNAL_TOUCH | NID_READY);
    win32::set_digitizer(-1);
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0);
    win32::set_digitizer(0x40);
    win32::shutdown();
    _window = make_window(200, 100, WS_POPUP);
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0);
}

TEST_F(Win32Touch, FeedbackSwitchIsFoundInUser32AndRecordsItsCalls) {
    const HMODULE user32 = LoadLibraryA("USER32.DLL");
    ASSERT_NE(user32, nullptr);
    using SetFeedback = BOOL (*)(HWND, FEEDBACK_TYPE, DWORD, UINT, const void*);
    const auto set = reinterpret_cast<SetFeedback>(GetProcAddress(user32, "SetWindowFeedbackSetting"));
    ASSERT_NE(set, nullptr);
    errno = 0;
    EXPECT_EQ(GetProcAddress(user32, "GetPointerType"), nullptr);
    EXPECT_EQ(errno, ENOENT);

    const BOOL off = FALSE;
    EXPECT_TRUE(set(_window, FEEDBACK_TOUCH_TAP, 0, sizeof(off), &off));
    const u32 on = 1;
    EXPECT_TRUE(set(_window, FEEDBACK_GESTURE_PRESSANDTAP, 2, 4, &on));
    EXPECT_TRUE(set(_window, FEEDBACK_PEN_TAP, 0, 0, nullptr));
    EXPECT_FALSE(set(_window, FEEDBACK_TYPE(0), 0, 4, &off));
    EXPECT_FALSE(set(_window, FEEDBACK_TYPE(12), 0, 4, &off));
    EXPECT_FALSE(set(nullptr, FEEDBACK_TOUCH_TAP, 0, 4, &off));

    const win32::FeedbackCall* calls = nullptr;
    ASSERT_EQ(win32::feedback_calls(&calls), 3u);
    EXPECT_EQ(calls[0].window, _window);
    EXPECT_EQ(calls[0].feedback, FEEDBACK_TOUCH_TAP);
    EXPECT_TRUE(calls[0].has_value);
    EXPECT_EQ(calls[0].value, 0u);
    EXPECT_EQ(calls[1].feedback, FEEDBACK_GESTURE_PRESSANDTAP);
    EXPECT_EQ(calls[1].flags, 2u);
    EXPECT_EQ(calls[1].value, 1u);
    EXPECT_FALSE(calls[2].has_value);

    // Loads and frees pair up; a library freed as often as it was loaded is gone.
    EXPECT_EQ(LoadLibraryA("user32.dll"), user32);
    EXPECT_TRUE(FreeLibrary(user32));
    EXPECT_TRUE(FreeLibrary(user32));
    EXPECT_FALSE(FreeLibrary(user32));
    EXPECT_EQ(GetProcAddress(user32, "SetWindowFeedbackSetting"), nullptr);
    EXPECT_EQ(LoadLibraryA("kernel32.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

    win32::shutdown();
    EXPECT_EQ(win32::feedback_calls(&calls), 0u);
    _window = make_window(200, 100, WS_POPUP);
}

} // namespace
