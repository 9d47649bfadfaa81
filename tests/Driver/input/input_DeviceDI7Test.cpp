// The DirectInput device wrapper on scripted pads: initialisation and its failures, the PlayStation 4 flag,
// the values the property setters pass, the axis ranges read back, the buffered read with its gathered axes
// and sliders, and the per-frame update with re-acquisition.
#include "Driver/input/input_DeviceDI7.h"

#include "Core/app/Core.h"
#include "Driver/input/input_InputDX7.h"
#include "Platform/dinput/DInputTestSupport.h"

#include "TestSupport.h"

#include <cstring>
#include <string>

using namespace dinput;

namespace {

struct Event {
    char kind; // 's' state, 'a' axes, 'l' sliders, 'p' pov, 'b' button
    std::vector<i32> values;
};

class RecordingDevice : public DeviceDI7 {
public:
    void on_state(const DIJOYSTATE& state) override {
        events.push_back({'s', {state.lX, state.lRz, state.rgbButtons[1]}});
    }
    void on_axes(const u8 changed[AxisCount], const i32 values[AxisCount], i32 time) override {
        Event e{'a', {}};
        for (u32 i = 0; i < AxisCount; ++i)
            e.values.push_back(changed[i]);
        for (u32 i = 0; i < AxisCount; ++i)
            e.values.push_back(values[i]);
        e.values.push_back(time);
        events.push_back(e);
    }
    void on_sliders(const u8 changed[SliderCount], const i32 values[SliderCount], i32 time) override {
        events.push_back({'l', {changed[0], changed[1], values[0], values[1], time}});
    }
    void on_pov(int hat, u32 value, u32 time) override { events.push_back({'p', {hat, i32(value), i32(time)}}); }
    void on_button(int button, u32 value, u32 time) override {
        events.push_back({'b', {button, i32(value), i32(time)}});
    }
    std::vector<Event> events;
};

bool di7_logged(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

class DeviceDI7Test : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 0);
        ASSERT_TRUE(InputDX7::create());
    }
    void TearDown() override {
        device.uninitialize();
        for (IDirectInputDevice7A* d : made)
            d->Release();
        InputDX7::destroy();
        Core::Instance()->set_window(nullptr, 0);
        DInputFixture::TearDown();
    }

    IDirectInputDevice7A* make(const script::Pad& pad, u32* id_out = nullptr) {
        const u32 id = script::attach(pad);
        EXPECT_NE(id, 0u);
        if (id_out)
            *id_out = id;
        IDirectInputDevice7A* d = create_device(InputDX7::object(), script::instance(id));
        if (d)
            made.push_back(d);
        return d;
    }

    // A pad with every axis, two sliders, a hat and eight buttons, initialised with a buffer.
    u32 ready(u32 buffer = 256) {
        script::Pad pad;
        pad.axes = (1u << axisKindCount) - 1;
        pad.hats = 1;
        pad.buttons = 8;
        u32 id = 0;
        IDirectInputDevice7A* d = make(pad, &id);
        EXPECT_TRUE(device.initialize(d));
        EXPECT_TRUE(device.set_buffer_size(buffer));
        return id;
    }

    test::LogSession log;
    RecordingDevice device;
    std::vector<IDirectInputDevice7A*> made;
};

TEST_F(DeviceDI7Test, InitializeConfiguresTheDeviceForTheMainWindow) {
    script::Pad pad;
    pad.axes = axis_bit(axisX) | axis_bit(axisY) | axis_bit(axisRz) | axis_bit(axisSlider0) | axis_bit(axisSlider1);
    pad.name = "Stick Pad";
    u32 id = 0;
    IDirectInputDevice7A* d = make(pad, &id);
    EXPECT_FALSE(device.initialize(nullptr));
    ASSERT_TRUE(device.initialize(d));
    EXPECT_EQ(device.device(), d);
    EXPECT_EQ(device.axis_count(), 4u); // the sliders are one kind
    EXPECT_FALSE(device.is_dualshock4());
    EXPECT_EQ(device.buffer_size(), 0u);
    EXPECT_TRUE(di7_logged(log.lines(), "note|DeviceDI7|device initialized, using \"Stick Pad\"\n"));
    const script::Call* calls = nullptr;
    const u32 n = script::calls(id, &calls);
    bool cooperative = false;
    for (u32 i = 0; i < n; ++i)
        if (calls[i].method == methodSetCooperativeLevel)
            cooperative = calls[i].window == window && calls[i].how == (DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_TRUE(cooperative);
    // The wrapper holds its own reference.
    EXPECT_EQ(script::open_devices(id), 1u);
    EXPECT_FALSE(device.uninitialize());
    EXPECT_FALSE(device.uninitialize());
    test::AssertRecorder asserts;
    EXPECT_EQ(device.device(), nullptr);
    EXPECT_TRUE(asserts.fired("_device"));
}

TEST_F(DeviceDI7Test, ThePlayStation4FlagFollowsTheProduct) {
    struct Case {
        u16 vendor, product;
        bool info_fails;
        bool expected;
    };
    const Case cases[] = {{0x054C, 0x05C4, false, true},
                          {0x054C, 0x0BA0, false, true},
                          {0x054C, 0x09CC, false, false},
                          {0x045E, 0x028E, false, false},
                          {0x054C, 0x05C4, true, false}};
    for (const Case& c : cases) {
        script::Pad pad;
        pad.product = product_guid(c.vendor, c.product);
        u32 id = 0;
        IDirectInputDevice7A* d = make(pad, &id);
        if (c.info_fails)
            script::inject(id, methodGetDeviceInfo, DIERR_INPUTLOST);
        log.clear();
        EXPECT_TRUE(device.initialize(d));
        EXPECT_EQ(device.is_dualshock4(), c.expected) << std::hex << c.vendor << ":" << c.product;
        EXPECT_EQ(di7_logged(log.lines(), std::string("warning|DeviceDI7|FAILED to get device info:\n") +
                                              InputDX7::error_text(DIERR_INPUTLOST) + "\n"),
                  c.info_fails);
    }
}

TEST_F(DeviceDI7Test, InitializeStopsAtAFailedConfiguration) {
    const std::pair<Method, const char*> failing[] = {
        {methodSetCooperativeLevel, "error|DeviceDI7|FAILED to set cooperative level:\n"},
        {methodSetDataFormat, "error|DeviceDI7|FAILED to set data-format:\n"},
    };
    for (const auto& [method, line] : failing) {
        u32 id = 0;
        IDirectInputDevice7A* d = make(script::Pad{}, &id);
        ASSERT_TRUE(script::inject(id, method, DIERR_INVALIDPARAM));
        log.clear();
        EXPECT_FALSE(device.initialize(d)) << method_name(method);
        EXPECT_TRUE(di7_logged(log.lines(), line + std::string(InputDX7::error_text(DIERR_INVALIDPARAM)) + "\n"));
        EXPECT_EQ(script::open_devices(id), 1u); // only the test's reference
    }
}

// The DIPROPDWORD value of the device's last SetProperty call.
i32 last_value(u32 id, uintptr_t property) {
    const script::Call* calls = nullptr;
    const u32 n = script::calls(id, &calls);
    for (u32 i = n; i-- > 0;)
        if (calls[i].method == methodSetProperty && calls[i].property == property)
            return calls[i].values[0];
    return -12345;
}

TEST_F(DeviceDI7Test, TheSettersPassDirectInputsValues) {
    const u32 id = ready(16);
    ASSERT_TRUE(device.set_buffer_size(1000));
    EXPECT_EQ(last_value(id, 1), 256);
    EXPECT_EQ(device.buffer_size(), 256u);

    struct DeadZone {
        float fraction;
        i32 passed;
        bool accepted;
    };
    const DeadZone zones[] = {
        {0.05f, 500, true},  {-1.0f, 0, true},           {-0.0005f, 0, true},        {0.0f, 0, true},
        {1.0f, 10000, true}, {100.002f, 1000000, false}, {100.0005f, 1000005, false}};
    for (const DeadZone& z : zones) {
        log.clear();
        EXPECT_EQ(device.set_dead_zone(z.fraction), z.accepted) << z.fraction;
        EXPECT_EQ(last_value(id, 5), z.passed) << z.fraction;
        EXPECT_EQ(di7_logged(log.lines(), "error|DeviceDI7|FAILED to set dead-zone property\n"), !z.accepted);
        if (!z.accepted) {
            EXPECT_TRUE(di7_logged(log.lines(),
                                   std::string("error|DeviceDI7|") + InputDX7::error_text(DIERR_INVALIDPARAM) + "\n"));
        }
    }
    EXPECT_TRUE(device.set_auto_center(false));
    EXPECT_EQ(last_value(id, 9), i32(DIPROPAUTOCENTER_OFF));
    EXPECT_TRUE(device.set_calibrated(false));
    EXPECT_EQ(last_value(id, 10), i32(DIPROPCALIBRATIONMODE_RAW));
    EXPECT_TRUE(device.set_absolute_axes(true));
    EXPECT_EQ(last_value(id, 2), i32(DIPROPAXISMODE_ABS));
    EXPECT_FALSE(device.set_absolute_axes(false)); // the stand-in's axes are absolute only
    EXPECT_TRUE(di7_logged(log.lines(), "error|DeviceDI7|FAILED to set axis-mode property\n"));

    // Buffer size changes wait for acquisition to end; a refused size keeps the old one.
    ASSERT_TRUE(device.acquire());
    EXPECT_FALSE(device.set_buffer_size(8));
    EXPECT_EQ(device.buffer_size(), 256u);

    device.uninitialize();
    log.clear();
    EXPECT_FALSE(device.set_calibrated(true));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|DeviceDI7|FAILED to set calibration property\n"});
}

TEST_F(DeviceDI7Test, AxisRangesAreReadBackAndAbsentAxesAnswerTheAskedRange) {
    script::Pad pad;
    pad.axes = axis_bit(axisX) | axis_bit(axisRz);
    u32 id = 0;
    ASSERT_TRUE(device.initialize(make(pad, &id)));
    i32 mins[6] = {}, maxs[6] = {};
    log.clear();
    device.set_axis_ranges(10000, mins, maxs);
    for (u32 k = 0; k < 6; ++k) {
        EXPECT_EQ(mins[k], -10000) << k;
        EXPECT_EQ(maxs[k], 10000) << k;
    }
    EXPECT_TRUE(log.lines().empty()); // DIERR_OBJECTNOTFOUND is not a failure here
    EXPECT_EQ(script::call_count(id, methodSetProperty), 6u);
    EXPECT_EQ(script::call_count(id, methodGetProperty), 6u);
    DIJOYSTATE s{};
    ASSERT_TRUE(device.acquire());
    ASSERT_TRUE(script::set_axis(id, axisRz, 65535));
    ASSERT_EQ(device.device()->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(s.lRz, 10000);

    ASSERT_TRUE(script::inject(id, methodSetProperty, DIERR_GENERIC));
    ASSERT_TRUE(script::inject(id, methodGetProperty, DIERR_GENERIC));
    device.set_axis_ranges(100, nullptr, nullptr);
    const std::string text = InputDX7::error_text(DIERR_GENERIC);
    EXPECT_TRUE(di7_logged(log.lines(), "warning|DeviceDI7|FAILED to set axis range:\n" + text + "\n"));
    EXPECT_TRUE(di7_logged(log.lines(), "error|DeviceDI7|FAILED to get axis range:\n" + text + "\n"));
}

TEST_F(DeviceDI7Test, AFrameWithoutRecordsStillReportsAxesAndSliders) {
    ready();
    device.read_buffered();
    ASSERT_EQ(device.events.size(), 2u);
    EXPECT_EQ(device.events[0].kind, 'a');
    EXPECT_EQ(device.events[0].values, std::vector<i32>(13, 0));
    EXPECT_EQ(device.events[1].kind, 'l');
    EXPECT_EQ(device.events[1].values, std::vector<i32>(5, 0));
}

TEST_F(DeviceDI7Test, TheBufferedReadGathersAxesAndReportsHatsAndButtonsInOrder) {
    const u32 id = ready();
    ASSERT_TRUE(device.acquire());
    script::queue_record(id, DIJOFS_X, 100, 10);
    script::queue_record(id, DIJOFS_BUTTON(3), 0x80, 11);
    script::queue_record(id, DIJOFS_X, 200, 12); // the later record of X wins
    script::queue_record(id, DIJOFS_RY, 7, 13);
    script::queue_record(id, DIJOFS_SLIDER(1), 9, 14);
    script::queue_record(id, DIJOFS_POV(0), 27000, 15);
    script::queue_record(id, 80, 1, 16);  // past the format
    script::queue_record(id, 200, 1, 17); // far past it
    device.read_buffered();
    ASSERT_EQ(device.events.size(), 4u);
    EXPECT_EQ(device.events[0].kind, 'b');
    EXPECT_EQ(device.events[0].values, (std::vector<i32>{3, 0x80, 11}));
    EXPECT_EQ(device.events[1].kind, 'p');
    EXPECT_EQ(device.events[1].values, (std::vector<i32>{0, 27000, 15}));
    EXPECT_EQ(device.events[2].kind, 'a');
    EXPECT_EQ(device.events[2].values, (std::vector<i32>{1, 0, 0, 0, 1, 0, 200, 0, 0, 0, 7, 0, 13}));
    EXPECT_EQ(device.events[3].kind, 'l');
    EXPECT_EQ(device.events[3].values, (std::vector<i32>{0, 1, 0, 9, 14}));
}

TEST_F(DeviceDI7Test, TheBufferedReadTakesAtMostTheBufferSize) {
    const u32 id = ready(2);
    ASSERT_TRUE(device.acquire());
    for (u32 b = 0; b < 3; ++b)
        script::set_button(id, b, true, 100 + b);
    device.read_buffered(); // two records, then the overflow is reported as success with them
    ASSERT_EQ(device.events.size(), 4u);
    EXPECT_EQ(device.events[0].values[0], 0);
    EXPECT_EQ(device.events[1].values[0], 1);
    device.events.clear();
    device.read_buffered();
    EXPECT_EQ(device.events.size(), 2u); // the third was dropped by the full buffer
}

TEST_F(DeviceDI7Test, UpdateReadsTheStateThenTheRecords) {
    const u32 id = ready();
    DIJOYSTATE state{};
    state.lX = 11;
    state.lRz = 22;
    state.rgbButtons[1] = 0x80;
    ASSERT_TRUE(script::queue_state(id, state));
    device.update(); // acquires, so the change after it is recorded
    ASSERT_EQ(device.events.size(), 3u);
    EXPECT_EQ(device.events[0].kind, 's');
    EXPECT_EQ(device.events[0].values, (std::vector<i32>{11, 22, 0x80}));
    device.events.clear();
    script::set_button(id, 1, true, 50);
    device.update();
    ASSERT_EQ(device.events.size(), 4u);
    EXPECT_EQ(device.events[0].values, (std::vector<i32>{32768, 32768, 0x80}));
    EXPECT_EQ(device.events[1].values, (std::vector<i32>{1, 0x80, 50}));
}

TEST_F(DeviceDI7Test, ALostDeviceIsAcquiredAgainAndTheFrameEnds) {
    const u32 id = ready();
    device.update();
    for (HRESULT lost : {DIERR_INPUTLOST, DIERR_NOTACQUIRED}) {
        device.events.clear();
        log.clear();
        ASSERT_TRUE(script::inject(id, methodGetDeviceState, lost));
        const u32 acquires = script::call_count(id, methodAcquire);
        device.update();
        EXPECT_TRUE(device.events.empty());
        EXPECT_EQ(script::call_count(id, methodAcquire), acquires + 2); // the frame's and the one after the loss
        EXPECT_TRUE(log.lines().empty());
        device.update();
        EXPECT_EQ(device.events.size(), 3u); // reading resumes on the next frame
    }
    // The window in the background: acquisition fails and the frame is skipped silently.
    ShowWindow(window, SW_HIDE);
    device.events.clear();
    log.clear();
    device.update();
    EXPECT_TRUE(device.events.empty());
    EXPECT_TRUE(log.lines().empty());
    ShowWindow(window, SW_SHOW);
    device.update();
    EXPECT_EQ(device.events.size(), 3u);
}

TEST_F(DeviceDI7Test, FailedPollsStatesAndReadsAreLogged) {
    const u32 id = ready();
    const std::string text = InputDX7::error_text(DIERR_GENERIC);
    struct Case {
        Method method;
        const char* line;
        size_t events;
    };
    const Case cases[] = {
        {methodPoll, "warning|DeviceDI7|FAILED to poll device:\n", 0},
        {methodGetDeviceState, "warning|DeviceDI7|FAILED to get device state:\n", 0},
        {methodGetDeviceData, "error|DeviceDI7|FAILED to get device data:\n", 1},
    };
    for (const Case& c : cases) {
        device.events.clear();
        log.clear();
        ASSERT_TRUE(script::inject(id, c.method, DIERR_GENERIC));
        device.update();
        EXPECT_TRUE(di7_logged(log.lines(), c.line + text + "\n")) << method_name(c.method);
        EXPECT_EQ(device.events.size(), c.events) << method_name(c.method); // the state only
    }
}

} // namespace
