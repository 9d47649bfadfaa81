// The keyboard with synthetic key messages through the message hook, on a clock the test sets: presses
// without repeats, releases, double taps of the tracked keys, characters and what is passed on.
#include "Driver/input/input_KeyboardWin32.h"

#include "Core/app/MessageHook.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

u32 s_keyboard_now = 0;

// Records every keyboard event as "press 65", "release 65", "double 65", "char 97".
class KeyRecorder : public KeyboardListener {
public:
    void on__keyboard_key_pressed(int vk) override { events.push_back("press " + std::to_string(vk)); }
    void on__keyboard_key_released(int vk) override { events.push_back("release " + std::to_string(vk)); }
    void on__keyboard_key_double_tapped(int vk) override { events.push_back("double " + std::to_string(vk)); }
    void on__keyboard_char(int code) override { events.push_back("char " + std::to_string(code)); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    std::vector<std::string> events;
};

// A keyboard whose platform may report keys down that no message has pressed (the other shift key).
class HeldKeyboard : public KeyboardWin32 {
public:
    bool device_key_down(int vk) override { return std::find(held.begin(), held.end(), vk) != held.end(); }
    std::vector<int> held;
};

using Events = std::vector<std::string>;

class KeyboardWin32Test : public testing::Test {
protected:
    void SetUp() override {
        s_keyboard_now = 1000;
        _keyboard.set_tick_source([] { return s_keyboard_now; });
        ASSERT_TRUE(_keyboard.initialize(0));
        _keyboard.listeners().add(&_recorder);
    }
    void TearDown() override { _keyboard.uninitialize(); }

    // Key messages as the platform sends them: bit 30 for a key already down, bit 31 for a release.
    static int down(int vk, bool repeat = false) {
        return MessageHook::dispatch(WM_KEYDOWN, WPARAM(vk), LPARAM(1 | (repeat ? 1 << 30 : 0)));
    }
    static int up(int vk) { return MessageHook::dispatch(WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001u)); }
    // A press at the current time and a release ms later.
    static void tap(int vk, u32 ms = 50) {
        down(vk);
        s_keyboard_now += ms;
        up(vk);
    }
    static std::string double_of(int vk) { return "double " + std::to_string(vk); }

    HeldKeyboard _keyboard;
    KeyRecorder _recorder;
};

TEST_F(KeyboardWin32Test, AHeldKeyGivesOnePressAndOneRelease) {
    EXPECT_EQ(down('A'), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(down('A', true), 0);
    EXPECT_EQ(up('A'), 0);
    EXPECT_EQ(_recorder.take(), (Events{"press 65", "release 65"}));
}

TEST_F(KeyboardWin32Test, AKeyDownBeforeTheFirstMessageGivesOnlyItsRelease) {
    EXPECT_EQ(down('A', true), 0);
    EXPECT_EQ(down('A', true), 0);
    EXPECT_EQ(up('A'), 0);
    EXPECT_EQ(_recorder.take(), (Events{"release 65"}));
}

TEST_F(KeyboardWin32Test, DoubleTapWithinTheTimeFromFirstPressToSecondRelease) {
    struct Case {
        u32 start;
        u32 second_release; // ms after the first press
        bool tapped;
    };
    const Case cases[] = {
        {1000, 400, true},  {1000, 499, true},        {1000, 500, false},
        {1000, 600, false}, {0xFFFFFF00u, 400, true}, // the millisecond counter wraps in between
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second_release);
        s_keyboard_now = c.start;
        down('A');
        s_keyboard_now = c.start + 100;
        up('A');
        s_keyboard_now = c.start + 200;
        down('A');
        s_keyboard_now = c.start + c.second_release;
        up('A');
        Events expected{"press 65", "release 65", "press 65", "release 65"};
        if (c.tapped)
            expected.push_back(double_of('A'));
        EXPECT_EQ(_recorder.take(), expected);
    }
}

TEST_F(KeyboardWin32Test, ThreeQuickTapsGiveTwoDoubleTaps) {
    for (int i = 0; i < 3; ++i) {
        tap('D');
        s_keyboard_now += 50;
    }
    const Events e = _recorder.take();
    EXPECT_EQ(std::count(e.begin(), e.end(), double_of('D')), 2);
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[3], "release 68");
    EXPECT_EQ(e[4], double_of('D'));
    EXPECT_EQ(e[7], double_of('D'));
}

TEST_F(KeyboardWin32Test, InterleavedKeysAndTheSpaceBarGiveNoDoubleTap) {
    for (int i = 0; i < 2; ++i) {
        down('A');
        down('B');
        up('A');
        up('B');
    }
    tap(VK_SPACE);
    tap(VK_SPACE);
    const Events e = _recorder.take();
    EXPECT_EQ(e.size(), 12u);
    for (const std::string& event : e)
        EXPECT_EQ(event.rfind("double", 0), std::string::npos) << event;
}

TEST_F(KeyboardWin32Test, AStaleDoubleTapFiresAgainAfterAnUntrackedKeyUntilATrackedKeyBreaksIt) {
    tap('A');
    tap('A');
    EXPECT_EQ(_recorder.take().back(), double_of('A'));
    s_keyboard_now += 60000;
    tap(VK_SPACE);
    EXPECT_EQ(_recorder.take(), (Events{"press 32", "release 32", double_of('A')}));
    s_keyboard_now += 60000;
    down('B');
    tap(VK_SPACE);
    up('B');
    EXPECT_EQ(_recorder.take(), (Events{"press 66", "press 32", "release 32", "release 66"}));
}

TEST_F(KeyboardWin32Test, ExactlyTheTrackedKeysDoubleTap) {
    // The tracked keys, from the key table of the platform's virtual-key codes.
    std::vector<int> tracked = {8, 9, 13, 16, 17, 18, 27, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46, 192};
    for (int vk = 48; vk <= 105; ++vk)
        tracked.push_back(vk);
    for (int vk = 112; vk <= 123; ++vk)
        tracked.push_back(vk);
    ASSERT_EQ(tracked.size(), 88u);
    for (int vk = 0; vk < 256; ++vk) {
        if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON)
            continue;
        tap(vk);
        tap(vk);
        const Events e = _recorder.take();
        const bool expected = std::find(tracked.begin(), tracked.end(), vk) != tracked.end();
        EXPECT_EQ(std::count(e.begin(), e.end(), double_of(vk)), expected ? 1 : 0) << vk;
    }
    EXPECT_EQ(_keyboard.tracked_key_count(), 88u);
}

TEST_F(KeyboardWin32Test, AReleaseWhileThePlatformStillHoldsTheKeyIsNotAHistoryEntry) {
    _keyboard.held = {VK_SHIFT}; // the other shift key stays down
    tap(VK_SHIFT);
    tap(VK_SHIFT);
    EXPECT_EQ(_recorder.take(), (Events{"press 16", "release 16", "press 16", "release 16"}));
    // The key counts as held since its first press; once the platform lets it go, that release enters
    // the history.
    _keyboard.held.clear();
    up(VK_SHIFT);
    tap(VK_SHIFT);
    EXPECT_EQ(_recorder.take(), (Events{"release 16", "press 16", "release 16", double_of(VK_SHIFT)}));
}

TEST_F(KeyboardWin32Test, WhatIsConsumedAndWhatIsPassedOn) {
    struct Pass : MessageHook::Listener {
        int on_message(u32 message, WPARAM, LPARAM) override {
            seen.push_back(message);
            return 1;
        }
        std::vector<u32> seen;
    } after;
    MessageHook::add_listener(&after);
    struct Case {
        UINT message;
        WPARAM wparam;
        int result;
        const char* event; // null: none
    };
    const Case cases[] = {
        {WM_KEYDOWN, 'K', 0, "press 75"},     {WM_KEYUP, 'K', 0, "release 75"},   {WM_CHAR, 'k', 1, "char 107"},
        {WM_KEYDOWN, VK_LBUTTON, 1, nullptr}, {WM_KEYUP, VK_RBUTTON, 1, nullptr}, {WM_KEYDOWN, VK_MBUTTON, 1, nullptr},
        {WM_SYSKEYDOWN, VK_F10, 1, nullptr},  {WM_SYSKEYUP, VK_F10, 1, nullptr},  {WM_MOUSEMOVE, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        after.seen.clear();
        const LPARAM lparam = c.message == WM_KEYUP ? LPARAM(0xC0000001u) : 1;
        EXPECT_EQ(MessageHook::dispatch(c.message, c.wparam, lparam), c.result);
        EXPECT_EQ(_recorder.take(), c.event ? Events{c.event} : Events{});
        // Consumed messages stop at the keyboard; the rest reach the next listener.
        EXPECT_EQ(after.seen.size(), c.result ? 1u : 0u);
    }
    MessageHook::remove_listener(&after);
}

TEST_F(KeyboardWin32Test, DoubleTapTimeZeroTurnsDoubleTapsOff) {
    _keyboard.set_double_tap_time(0);
    tap('A', 0);
    tap('A', 0);
    EXPECT_EQ(_recorder.take().size(), 4u);
    _keyboard.set_double_tap_time(-100);
    tap('A', 0);
    tap('A', 0);
    EXPECT_EQ(_recorder.take().size(), 4u);
    _keyboard.set_double_tap_time(KeyboardWin32::DefaultDoubleTapTime);
    tap('A', 0);
    tap('A', 0);
    EXPECT_EQ(_recorder.take().back(), double_of('A'));
}

TEST_F(KeyboardWin32Test, InitializeRegistersOnceAndUninitializeStopsTheMessages) {
    test::LogSession log;
    EXPECT_TRUE(_keyboard.initialize(0)); // already: nothing more
    EXPECT_TRUE(log.lines().empty());
    tap('A');
    EXPECT_EQ(_recorder.take().size(), 2u); // one slot in the hook, so one delivery
    EXPECT_TRUE(_keyboard.uninitialize());
    EXPECT_FALSE(_keyboard.is_initialized());
    EXPECT_EQ(down('A'), 1);
    EXPECT_TRUE(_recorder.take().empty());
    EXPECT_TRUE(_keyboard.uninitialize());

    // A key down across uninitialize counts as up afterwards, so its next press enters the history.
    EXPECT_TRUE(_keyboard.initialize(0));
    down('A');
    EXPECT_TRUE(_keyboard.uninitialize());
    EXPECT_TRUE(_keyboard.initialize(0));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"note|KeyboardWin32|initialized\n", "note|KeyboardWin32|initialized\n"}));
    _recorder.take();
    s_keyboard_now += 10000;
    tap('A');
    tap('A');
    EXPECT_EQ(_recorder.take().back(), double_of('A'));
}

TEST(KeyboardWin32, KeyStateComesFromThePlatform) {
    KeyboardWin32 keyboard;
    EXPECT_EQ(keyboard.double_tap_time(), 500);
    EXPECT_FALSE(keyboard.is_key_down('A')); // no key event has pressed it
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
    EXPECT_EQ(keyboard.tracked_key_count(), 0u);
}

} // namespace
