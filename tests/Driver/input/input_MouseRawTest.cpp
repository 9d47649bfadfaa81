// The raw-input mouse with reports made through the window stand-in's hook and dispatched as WM_INPUT:
// relative and absolute movement, the first button flag only, reports of other devices, of other types,
// with changed attributes or of 1024 bytes refused, and every WM_INPUT passed on.
#include "Driver/input/input_MouseRaw.h"

#include "Core/app/MessageHook.h"
#include "MouseTestSupport.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

const HANDLE RawMouseA = reinterpret_cast<HANDLE>(uintptr_t(0xA001));
const HANDLE RawMouseB = reinterpret_cast<HANDLE>(uintptr_t(0xB001));

class MouseRawTest : public testing::Test {
protected:
    void SetUp() override {
        raw_mouse_handles()[0] = RawMouseA;
        raw_mouse_handles()[1] = RawMouseB;
        ASSERT_TRUE(mouse.initialize(0));
        mouse.listeners().add(&recorder);
    }
    void TearDown() override {
        mouse.uninitialize();
        raw_mouse_handles()[0] = raw_mouse_handles()[1] = nullptr;
        win32::shutdown();
    }

    // A mouse report of the device, dispatched as WM_INPUT; the dispatch's result.
    static int send(HANDLE device, WORD flags, LONG x, LONG y, WORD buttons = 0, DWORD type = RIM_TYPEMOUSE,
                    UINT size = 0) {
        win32::RawReport r;
        r.device = device;
        r.type = type;
        r.size = size;
        r.mouse.usFlags = flags;
        r.mouse.usButtonFlags = buttons;
        r.mouse.lLastX = x;
        r.mouse.lLastY = y;
        const HRAWINPUT input = win32::make_raw_input(r);
        EXPECT_NE(input, nullptr);
        return MessageHook::dispatch(WM_INPUT, 0, reinterpret_cast<intptr_t>(input));
    }

    test::LogSession log;
    MouseRaw mouse;
    test::MouseRecorder recorder;
};

TEST_F(MouseRawTest, RelativeReportsDispatchScaledMotionUnlessItIsZero) {
    EXPECT_EQ(mouse.device(), RawMouseA);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"note|MouseRaw|initialized\n"}));
    mouse.set_sensitivity(2);
    EXPECT_EQ(send(RawMouseA, MOUSE_MOVE_RELATIVE, 3, 0), 1);
    EXPECT_EQ(send(RawMouseA, MOUSE_MOVE_RELATIVE, 0, 0), 1);
    EXPECT_EQ(send(RawMouseA, MOUSE_MOVE_RELATIVE, -1, 4), 1);
    EXPECT_EQ(recorder.take(), (test::MouseEvents{"move 6 0 0", "move -2 8 0"}));
    EXPECT_EQ(mouse.mode(), 0);
}

TEST_F(MouseRawTest, AbsoluteReportsDispatchTheirChangesAndSetTheMode) {
    mouse.set_sensitivity(0.5f);
    send(RawMouseA, MOUSE_MOVE_ABSOLUTE, 1000, 2000);
    EXPECT_TRUE(recorder.take().empty()) << "the first absolute report only records the position";
    EXPECT_EQ(mouse.mode(), 1);
    send(RawMouseA, MOUSE_MOVE_ABSOLUTE, 1010, 1996);
    send(RawMouseA, MOUSE_MOVE_ABSOLUTE, 1010, 1996);
    EXPECT_EQ(recorder.take(), (test::MouseEvents{"move 5 -2 0"}));
    EXPECT_EQ(mouse.position(), Vector2(1010, 1996));
    mouse.set_mode(1);
    send(RawMouseA, MOUSE_MOVE_ABSOLUTE, 3000, 3000);
    EXPECT_TRUE(recorder.take().empty()) << "set_mode forgets the position";
    send(RawMouseA, MOUSE_MOVE_RELATIVE, 1, 0);
    EXPECT_EQ(mouse.mode(), 0);
}

TEST_F(MouseRawTest, OnlyTheFirstButtonFlagIsHandledStateFirst) {
    struct Case {
        WORD flags;
        const char* event;
        u32 button;
        u8 state;
    };
    const Case cases[] = {
        {RI_MOUSE_LEFT_BUTTON_DOWN, "press 0", 0, 1},
        {RI_MOUSE_RIGHT_BUTTON_DOWN, "press 1", 1, 1},
        {RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_RIGHT_BUTTON_UP, "release 0", 0, 0},
        {RI_MOUSE_RIGHT_BUTTON_UP | RI_MOUSE_MIDDLE_BUTTON_DOWN, "release 1", 1, 0},
        {RI_MOUSE_MIDDLE_BUTTON_DOWN, "press 2", 2, 1},
        {RI_MOUSE_MIDDLE_BUTTON_UP | RI_MOUSE_WHEEL, "release 2", 2, 0},
        {RI_MOUSE_LEFT_BUTTON_DOWN, "press 0", 0, 1},
        {RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_RIGHT_BUTTON_DOWN, "release 0", 0, 0},
    };
    for (const Case& c : cases) {
        send(RawMouseA, MOUSE_MOVE_RELATIVE, 0, 0, c.flags);
        EXPECT_EQ(recorder.take(), test::MouseEvents{c.event}) << c.flags;
        EXPECT_EQ(mouse.button(c.button), c.state) << c.flags;
    }
    EXPECT_EQ(mouse.button(1), 0) << "the right press beside the left release was not handled";
    send(RawMouseA, MOUSE_MOVE_RELATIVE, 0, 0, RI_MOUSE_WHEEL);
    EXPECT_TRUE(recorder.take().empty());

    // Initialising again leaves the registration and clears the buttons.
    send(RawMouseA, MOUSE_MOVE_RELATIVE, 0, 0, RI_MOUSE_MIDDLE_BUTTON_DOWN);
    recorder.take();
    ASSERT_TRUE(mouse.initialize(0));
    EXPECT_EQ(mouse.button(2), 0);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(MouseRawTest, ReportsThisMouseMustNotReadAreIgnoredAndEveryMessagePassesOn) {
    MouseRaw other;
    ASSERT_TRUE(other.initialize(1));
    test::MouseRecorder other_recorder;
    other.listeners().add(&other_recorder);

    EXPECT_EQ(send(RawMouseB, MOUSE_MOVE_RELATIVE, 5, 5, RI_MOUSE_LEFT_BUTTON_DOWN), 1);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(other_recorder.take(), (test::MouseEvents{"move 5 5 0", "press 0"})) << "the next listener gets it";

    struct Case {
        const char* what;
        WORD flags;
        DWORD type;
        UINT size;
    };
    for (const Case c : {Case{"attributes changed", MOUSE_ATTRIBUTES_CHANGED, RIM_TYPEMOUSE, 0},
                         Case{"keyboard", MOUSE_MOVE_RELATIVE, RIM_TYPEKEYBOARD, 0},
                         Case{"1024 bytes", MOUSE_MOVE_RELATIVE, RIM_TYPEMOUSE, MouseRaw::MaxReportSize},
                         Case{"shorter than a mouse report", MOUSE_MOVE_RELATIVE, RIM_TYPEMOUSE, 30}}) {
        EXPECT_EQ(send(RawMouseA, c.flags, 7, 7, RI_MOUSE_LEFT_BUTTON_DOWN, c.type, c.size), 1) << c.what;
        EXPECT_TRUE(recorder.take().empty()) << c.what;
        EXPECT_EQ(mouse.button(0), 0) << c.what;
    }
    EXPECT_EQ(send(RawMouseA, MOUSE_MOVE_RELATIVE, 7, 0, 0, RIM_TYPEMOUSE, MouseRaw::MaxReportSize - 1), 1);
    EXPECT_EQ(recorder.take(), (test::MouseEvents{"move 7 0 0"})) << "1023 bytes are read";
    EXPECT_EQ(MessageHook::dispatch(WM_INPUT, 0, 0x5A5A), 1) << "a handle that reads nothing";
    EXPECT_EQ(MessageHook::dispatch(WM_MOUSEMOVE, 0, 0), 1);
    EXPECT_TRUE(recorder.take().empty());

    other.uninitialize();
    EXPECT_EQ(log.lines().back(), "note|MouseRaw|un-initialized\n");
    EXPECT_EQ(send(RawMouseB, MOUSE_MOVE_RELATIVE, 5, 5), 1);
    EXPECT_TRUE(other_recorder.take().empty());
}

TEST_F(MouseRawTest, AnIndexOutsideTheSlotsListensToNoDevice) {
    MouseRaw stray;
    ASSERT_TRUE(stray.initialize(int(RawMouseSlots)));
    EXPECT_EQ(stray.device(), nullptr);
    ASSERT_TRUE(stray.initialize(-1)); // already initialised: the device stays
    EXPECT_EQ(stray.device(), nullptr);
}

} // namespace
