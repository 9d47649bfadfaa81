// The DirectInput mouse on the stand-in's system mouse with scripted records: initialisation, its calls and
// each failure's texts, button records, movement held on equal stamps and dispatched with the next newer
// batch, the wheel, buffer overflows that lose a release, the bounded re-acquisition, the sensitivity
// limits and the mode.
#include "Driver/input/input_MouseDX7.h"

#include "Core/app/Core.h"
#include "Driver/input/input_InputDX7.h"
#include "MouseTestSupport.h"
#include "Platform/dinput/DInputTestSupport.h"
#include "Platform/win32/win32_Sync.h"

#include "TestSupport.h"

#include <algorithm>
#include <string>

using namespace dinput;

namespace {

u32 dx7_count(const std::vector<std::string>& lines, const std::string& line) {
    return u32(std::count(lines.begin(), lines.end(), line));
}

std::string dx7_text(HRESULT code) {
    return InputDX7::error_text(code);
}

class MouseDX7Test : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 0);
        ASSERT_TRUE(InputDX7::create());
        mouse.listeners().add(&recorder);
    }
    void TearDown() override {
        mouse.uninitialize();
        InputDX7::destroy();
        Core::Instance()->set_window(nullptr, 0);
        DInputFixture::TearDown();
    }

    // Initialised and polled once, so that the device is acquired; the log and calls start empty.
    void ready() {
        ASSERT_TRUE(mouse.initialize(0));
        mouse.update();
        recorder.take();
        log.clear();
        mouse::clear_calls();
    }
    // One frame with these records in the buffer.
    test::MouseEvents frame(std::initializer_list<DIDEVICEOBJECTDATA> records) {
        for (const DIDEVICEOBJECTDATA& r : records)
            mouse::queue_record(r.dwOfs, r.dwData, r.dwTimeStamp);
        mouse.update();
        return recorder.take();
    }
    static DIDEVICEOBJECTDATA rec(DWORD offset, i32 data, u32 time) {
        return DIDEVICEOBJECTDATA{offset, DWORD(data), time, 0};
    }

    test::LogSession log;
    MouseDX7 mouse;
    test::MouseRecorder recorder;
};

TEST_F(MouseDX7Test, InitializeConfiguresTheSystemMouseAndResetsTheSensitivity) {
    mouse.set_sensitivity(5);
    const u32 before = GetTickCount();
    ASSERT_TRUE(mouse.initialize(2));
    EXPECT_NE(MouseDX7::device(), nullptr);
    EXPECT_EQ(mouse.sensitivity(), 1.0f);
    EXPECT_GE(MouseDX7::last_stamp(), before);
    EXPECT_LE(MouseDX7::last_stamp(), GetTickCount());
    EXPECT_EQ(dx7_count(log.lines(), "note|MouseDX7|mouse initialized, using traditional mouse \"Mouse\"\n"), 1u);
    EXPECT_EQ(dx7_count(log.lines(), "note|MouseDX7|switched to relative mode, calibrated data\n"), 1u);

    const script::Call* calls = nullptr;
    const u32 n = mouse::calls(&calls);
    std::vector<std::pair<uintptr_t, i32>> properties;
    bool cooperative = false;
    for (u32 i = 0; i < n; ++i) {
        if (calls[i].method == methodSetCooperativeLevel)
            cooperative = calls[i].window == window && calls[i].how == (DISCL_EXCLUSIVE | DISCL_FOREGROUND);
        if (calls[i].method == methodSetProperty)
            properties.push_back({calls[i].property, calls[i].values[0]});
    }
    EXPECT_TRUE(cooperative);
    const std::vector<std::pair<uintptr_t, i32>> expected = {
        {reinterpret_cast<uintptr_t>(DIPROP_BUFFERSIZE), 256},
        {reinterpret_cast<uintptr_t>(DIPROP_AXISMODE), i32(DIPROPAXISMODE_REL)},
        {reinterpret_cast<uintptr_t>(DIPROP_CALIBRATIONMODE), i32(DIPROPCALIBRATIONMODE_COOKED)}};
    EXPECT_EQ(properties, expected);

    mouse.uninitialize();
    EXPECT_EQ(MouseDX7::device(), nullptr);
    EXPECT_EQ(dx7_count(log.lines(), "note|MouseDX7|uninitialized\n"), 1u);
    mouse::clear_calls();
    mouse.update();
    EXPECT_EQ(mouse::calls(nullptr), 0u) << "no device, no calls";
}

TEST_F(MouseDX7Test, TheSubtypeIsNamedInTheNote) {
    struct Case {
        DWORD subtype;
        const char* text;
    };
    for (const Case c : {Case{2, "traditional"}, Case{3, "finger-stick"}, Case{4, "touchpad"}, Case{5, "trackball"},
                         Case{1, "not specified"}, Case{9, "not specified"}}) {
        mouse::set_description(c.subtype, "Wheel Mouse");
        log.clear();
        ASSERT_TRUE(mouse.initialize(0));
        EXPECT_EQ(dx7_count(log.lines(), std::string("note|MouseDX7|mouse initialized, using ") + c.text +
                                             " mouse \"Wheel Mouse\"\n"),
                  1u)
            << c.subtype;
        mouse.uninitialize();
    }
}

TEST_F(MouseDX7Test, EachInitializeStepThatFailsLogsItsText) {
    const std::string generic = dx7_text(DIERR_GENERIC);
    struct Case {
        Method method;
        u32 after;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {methodCreateDeviceEx, 0, {"error|MouseDX7|FAILED to create mouse device:\n" + generic + "\n"}},
        {methodSetCooperativeLevel, 0, {"error|MouseDX7|FAILED to init mouse:\n" + generic + "\n"}},
        {methodSetDataFormat, 0, {"error|MouseDX7|FAILED to set mouse data-format:\n" + generic + "\n"}},
        {methodSetEventNotification, 0, {"error|MouseDX7|FAILED to set event:\n" + generic + "\n"}},
        {methodSetProperty,
         0,
         {"error|Mouse|FAILED to set mouse property:\n" + generic + "\n",
          "error|MouseDX7|FAILED to set mouse data buffer size:\n" + generic + "\n"}},
        {methodGetDeviceInfo, 0, {"error|MouseDX7|FAILED to get mouse info:\n" + generic + "\n"}},
        {methodSetProperty,
         1,
         {"error|Mouse|FAILED to set mouse property:\n" + generic + "\n",
          "error|MouseDX7|FAILED to switch axis-mode:\n" + generic + "\n"}},
        {methodSetProperty,
         2,
         {"error|Mouse|FAILED to set mouse property:\n" + generic + "\n",
          "error|MouseDX7|FAILED to switch calibration-mode:\n" + generic + "\n"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(mouse::inject(c.method, DIERR_GENERIC, 1, c.after));
        log.clear();
        EXPECT_FALSE(mouse.initialize(0)) << method_name(c.method) << " " << c.after;
        std::vector<std::string> errors;
        for (const std::string& l : log.lines())
            if (l.rfind("error|", 0) == 0)
                errors.push_back(l);
        EXPECT_EQ(errors, c.lines) << method_name(c.method) << " " << c.after;
        mouse.uninitialize();
        mouse::reset();
    }

    // Every event in use: the event step fails without a result text.
    std::vector<HANDLE> events;
    while (HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr))
        events.push_back(e);
    log.clear();
    EXPECT_FALSE(mouse.initialize(0));
    EXPECT_EQ(dx7_count(log.lines(), "error|MouseDX7|failed to create event for buffered mouse input\n"), 1u);
    for (HANDLE e : events)
        CloseHandle(e);
    mouse.uninitialize();
    EXPECT_TRUE(mouse.initialize(0)) << "what the failures left was released";
}

TEST_F(MouseDX7Test, ButtonRecordsDispatchInOrderWithoutMovement) {
    ready();
    const u32 s = MouseDX7::last_stamp();
    EXPECT_EQ(
        frame({rec(DIMOFS_BUTTON0, 0x80, s + 5), rec(DIMOFS_BUTTON1, 0x80, s + 6), rec(DIMOFS_BUTTON3, 0x80, s + 7),
               rec(DIMOFS_BUTTON0, 0, s + 8), rec(DIMOFS_BUTTON2, 0x81, s + 9)}),
        (test::MouseEvents{"press 0", "press 1", "release 0", "press 2"}));
    EXPECT_EQ(MouseDX7::last_stamp(), s) << "button records leave the stamp";
}

TEST_F(MouseDX7Test, MovementOfAnEqualStampIsHeldReplacedAndSentWithTheNextNewerBatch) {
    ready();
    mouse.set_sensitivity(2);
    const u32 s = MouseDX7::last_stamp();
    EXPECT_TRUE(frame({rec(DIMOFS_X, 4, s), rec(DIMOFS_Y, 2, s)}).empty());
    EXPECT_EQ(MouseDX7::pending(), Vector2(8, 4));
    EXPECT_TRUE(frame({rec(DIMOFS_X, 10, s)}).empty());
    EXPECT_EQ(MouseDX7::pending(), Vector2(20, 0)) << "replaced, not added";
    EXPECT_EQ(frame({rec(DIMOFS_X, 1, s + 7), rec(DIMOFS_Y, -3, s + 7)}), (test::MouseEvents{"move 22 -6 7"}));
    EXPECT_EQ(MouseDX7::pending(), Vector2(0, 0));
    EXPECT_EQ(MouseDX7::last_stamp(), s + 7);
    EXPECT_EQ(frame({rec(DIMOFS_X, -5, s + 10), rec(DIMOFS_X, 2, s + 12)}), (test::MouseEvents{"move -6 0 5"}));
}

TEST_F(MouseDX7Test, TheWheelStepsOncePerBatchAndNotWithoutTime) {
    ready();
    const u32 s = MouseDX7::last_stamp();
    EXPECT_TRUE(frame({rec(DIMOFS_Z, 120, s)}).empty()) << "dt 0: dropped";
    EXPECT_EQ(frame({rec(DIMOFS_Z, 120, s + 3), rec(DIMOFS_Z, 120, s + 4), rec(DIMOFS_Z, 120, s + 5)}),
              (test::MouseEvents{"wheel 1 5"}));
    EXPECT_EQ(frame({rec(DIMOFS_Z, -120, s + 9)}), (test::MouseEvents{"wheel -1 4"}));
    EXPECT_TRUE(frame({rec(DIMOFS_Z, 120, s + 9)}).empty()) << "the pending movement keeps no wheel";
}

TEST_F(MouseDX7Test, AnOverflowIsProcessedAndGivesTheLostReleaseOncePerRun) {
    ready();
    const std::string warning = "warning|MouseDX7|mouse input buffer overflowed, input was lost\n";
    const u32 s = MouseDX7::last_stamp();
    const auto overflow_with_lost_release = [&](u32 t) {
        mouse::set_button(0, true, t);
        for (u32 i = 1; i < MouseDX7::BufferRecords; ++i)
            mouse::queue_record(DIMOFS_BUTTON3, 0, t); // skipped by the mouse
        mouse::set_button(0, false, t + 1);            // lost: the buffer is full
        mouse.update();
        return recorder.take();
    };
    EXPECT_EQ(overflow_with_lost_release(s + 1), (test::MouseEvents{"press 0", "release 0"}));
    EXPECT_EQ(mouse.button(0), 0);
    EXPECT_EQ(dx7_count(log.lines(), warning), 1u);
    EXPECT_EQ(overflow_with_lost_release(s + 3), (test::MouseEvents{"press 0", "release 0"}));
    EXPECT_EQ(dx7_count(log.lines(), warning), 1u) << "one warning for a run of overflows";
    EXPECT_TRUE(frame({}).empty());
    EXPECT_EQ(overflow_with_lost_release(s + 5), (test::MouseEvents{"press 0", "release 0"}));
    EXPECT_EQ(dx7_count(log.lines(), warning), 2u);

    // Movement in an overflowing batch counts as in any other; button records left the stamp at s.
    for (u32 i = 0; i < MouseDX7::BufferRecords + 1; ++i)
        mouse::queue_record(DIMOFS_X, 1, s + 9);
    mouse.update();
    EXPECT_EQ(recorder.take(), (test::MouseEvents{"move 256 0 9"}));
}

TEST_F(MouseDX7Test, AFailedReadAcquiresAtMostThreeTimesAndKeepsThePendingMovement) {
    ready();
    const u32 s = MouseDX7::last_stamp();
    frame({rec(DIMOFS_X, 3, s)});
    ASSERT_TRUE(mouse::inject(methodGetDeviceData, DIERR_INPUTLOST));
    ASSERT_TRUE(mouse::inject(methodAcquire, DIERR_INPUTLOST, 100));
    mouse::clear_calls();
    mouse.update();
    // One in the immediate step, then the bounded retries.
    EXPECT_EQ(mouse::call_count(methodAcquire), 1u + MouseDX7::MaxAcquireTries);
    EXPECT_EQ(MouseDX7::pending(), Vector2(3, 0));
    EXPECT_EQ(MouseDX7::last_stamp(), s);
    mouse::reset();
    EXPECT_EQ(frame({rec(DIMOFS_X, 1, s + 2)}), (test::MouseEvents{"move 4 0 2"}));
}

TEST_F(MouseDX7Test, TheImmediateStateSetsButtonsAndMotionAndItsFailuresAreLogged) {
    ready();
    mouse::move(7, -2, 120);
    mouse::set_button(1, true);
    mouse.update();
    EXPECT_EQ(mouse.button(1), 1);
    EXPECT_EQ(mouse.motion()[0], 7);
    EXPECT_EQ(mouse.motion()[1], -2);
    EXPECT_EQ(mouse.motion()[2], 120);
    recorder.take();
    ASSERT_TRUE(mouse::inject(methodGetDeviceState, DIERR_GENERIC, 2));
    mouse.update();
    mouse.update();
    EXPECT_EQ(dx7_count(log.lines(), "error|MouseDX7|FAILED to get device state:\n" + dx7_text(DIERR_GENERIC) + "\n"),
              2u);
    ASSERT_TRUE(mouse::inject(methodGetDeviceState, DIERR_NOTACQUIRED));
    log.clear();
    mouse::clear_calls();
    mouse.update();
    EXPECT_TRUE(log.lines().empty()) << "a lost device is acquired again silently";
    EXPECT_EQ(mouse::call_count(methodAcquire), 2u);
}

TEST_F(MouseDX7Test, SensitivityIsLimitedWithWarnings) {
    struct Case {
        float given;
        float stored;
        const char* warning;
    };
    const Case cases[] = {
        {-1.0f, 0.1f, "warning|MouseDX7|attempt to set negative sensitivity, forcing to 0.1\n"},
        {12.0f, 10.0f, "warning|MouseDX7|attempt to set too big sensitivity (12.000000), forcing to 10.000000\n"},
        {0.0f, 0.0f, nullptr},
        {10.0f, 10.0f, nullptr},
        {2.5f, 2.5f, nullptr},
    };
    for (const Case& c : cases) {
        log.clear();
        mouse.set_sensitivity(c.given);
        EXPECT_EQ(mouse.sensitivity(), c.stored) << c.given;
        EXPECT_EQ(log.lines(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.given;
    }
}

TEST_F(MouseDX7Test, ItStaysRelative) {
    log.clear();
    mouse.set_mode(1);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"warning|MouseDX7|can't operate in absolute mode, ignoring set-mode\n"}));
    EXPECT_EQ(mouse.mode(), 0);
    log.clear();
    mouse.set_mode(0);
    mouse.set_mode(7);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(mouse.mode(), 0);
    EXPECT_EQ(mouse.position(), Vector2(0, 0));
    EXPECT_NE(MouseDX7::class_key(), 0u);
}

} // namespace
