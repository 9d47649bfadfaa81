// The device core on scripted pads: creation, enumeration, objects, acquisition with the active window,
// removal, axis scaling, buffered records and their overflow, property checks, injected results and the
// record of calls. Expected positions follow the documented linear map of 0..65535 onto the range, with the
// dead zone reported as the centre and the travel beyond it stretched to the ends.
#include "Platform/dinput/DInputTestSupport.h"

#include <cstring>
#include <string>

using namespace dinput;

namespace {

class DInputDevice : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        input = create_input();
        ASSERT_NE(input, nullptr);
    }
    void TearDown() override {
        for (IDirectInputDevice7A* d : devices)
            d->Release();
        if (input)
            input->Release();
        DInputFixture::TearDown();
    }

    IDirectInputDevice7A* make(u32 id) {
        IDirectInputDevice7A* d = create_device(input, script::instance(id));
        if (d)
            devices.push_back(d);
        return d;
    }

    static script::Pad pad(u32 axes, u32 hats, u32 buttons, const char* name = "Pad") {
        script::Pad p;
        p.axes = axes;
        p.hats = hats;
        p.buttons = buttons;
        p.name = name;
        return p;
    }

    IDirectInput7A* input = nullptr;
    std::vector<IDirectInputDevice7A*> devices;
};

constexpr u32 XY = axis_bit(axisX) | axis_bit(axisY);

TEST_F(DInputDevice, CreationChecksItsArguments) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DirectInputCreateEx(nullptr, 0x0800, IID_IDirectInput7A, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectInputCreateEx(nullptr, 0x0700, IID_IDirectInputDevice7A, &out, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(DirectInputCreateEx(nullptr, 0x0700, IID_IDirectInput7A, &out, reinterpret_cast<IUnknown*>(input)),
              DIERR_NOAGGREGATION);
    EXPECT_EQ(DirectInputCreateEx(nullptr, 0x0700, IID_IDirectInput7A, nullptr, nullptr), DIERR_INVALIDPARAM);
    ASSERT_EQ(DirectInputCreateEx(nullptr, 0x0500, IID_IDirectInput7A, &out, nullptr), DI_OK);
    EXPECT_EQ(static_cast<IDirectInput7A*>(out)->Release(), 0u);
    void* again = nullptr;
    EXPECT_EQ(input->QueryInterface(IID_IUnknown, &again), S_OK);
    EXPECT_EQ(again, static_cast<void*>(input));
    EXPECT_EQ(input->Release(), 1u);
}

BOOL collect(const DIDEVICEINSTANCEA* instance, void* ref) {
    static_cast<std::vector<DIDEVICEINSTANCEA>*>(ref)->push_back(*instance);
    return DIENUM_CONTINUE;
}

BOOL stop_at_first(const DIDEVICEINSTANCEA* instance, void* ref) {
    collect(instance, ref);
    return DIENUM_STOP;
}

TEST_F(DInputDevice, EnumerationListsTheAttachedPads) {
    script::Pad first = pad(XY, 0, 2, "First");
    first.subtype = DIDEVTYPEJOYSTICK_FLIGHTSTICK;
    first.product = product_guid(0x1234, 0xABCD);
    const u32 a = script::attach(first);
    const u32 b = script::attach(pad(XY, 1, 4, "Second"));
    std::vector<DIDEVICEINSTANCEA> found;
    ASSERT_EQ(input->EnumDevices(DIDEVTYPE_JOYSTICK, collect, &found, DIEDFL_ATTACHEDONLY), DI_OK);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].dwSize, 580u);
    EXPECT_TRUE(found[0].guidInstance == script::instance(a));
    EXPECT_TRUE(found[1].guidInstance == script::instance(b));
    EXPECT_EQ(GET_DIDEVICE_TYPE(found[0].dwDevType), DIDEVTYPE_JOYSTICK);
    EXPECT_EQ(GET_DIDEVICE_SUBTYPE(found[0].dwDevType), DIDEVTYPEJOYSTICK_FLIGHTSTICK);
    EXPECT_STREQ(found[0].tszProductName, "First");
    EXPECT_EQ(found[0].guidProduct.Data1, 0xABCD1234u);
    EXPECT_EQ(std::memcmp(found[0].guidProduct.Data4, "\0\0PIDVID", 8), 0);

    found.clear();
    ASSERT_EQ(input->EnumDevices(0, stop_at_first, &found, DIEDFL_ATTACHEDONLY), DI_OK);
    EXPECT_EQ(found.size(), 1u);
    found.clear();
    ASSERT_EQ(input->EnumDevices(DIDEVTYPE_MOUSE, collect, &found, 0), DI_OK);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(input->EnumDevices(DIDEVTYPE_JOYSTICK, nullptr, nullptr, 0), DIERR_INVALIDPARAM);

    // A pad that has gone cannot be made, nor can its device be made again after it is attached anew.
    const GUID gone = script::instance(a);
    script::detach(a);
    void* out = nullptr;
    EXPECT_EQ(input->CreateDeviceEx(gone, IID_IDirectInputDevice7A, &out, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(input->CreateDeviceEx(script::instance(b), IID_IDirectInput7A, &out, nullptr), DIERR_NOINTERFACE);
}

struct ObjectSeen {
    GUID type;
    DWORD offset;
    DWORD kind;
    std::string name;
};

BOOL collect_object(const DIDEVICEOBJECTINSTANCEA* object, void* ref) {
    static_cast<std::vector<ObjectSeen>*>(ref)->push_back(
        {object->guidType, object->dwOfs, DIDFT_GETTYPE(object->dwType), object->tszName});
    return DIENUM_CONTINUE;
}

TEST_F(DInputDevice, ObjectsAreListedByType) {
    const u32 id = script::attach(pad(XY | axis_bit(axisRz) | axis_bit(axisSlider0), 1, 3));
    IDirectInputDevice7A* d = make(id);
    ASSERT_NE(d, nullptr);
    std::vector<ObjectSeen> seen;
    ASSERT_EQ(d->EnumObjects(collect_object, &seen, DIDFT_AXIS), DI_OK);
    ASSERT_EQ(seen.size(), 4u);
    const GUID* axes[] = {&GUID_XAxis, &GUID_YAxis, &GUID_RzAxis, &GUID_Slider};
    const DWORD offsets[] = {DIJOFS_X, DIJOFS_Y, DIJOFS_RZ, DIJOFS_SLIDER(0)};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(seen[i].type == *axes[i]) << i;
        EXPECT_EQ(seen[i].offset, offsets[i]) << i;
        EXPECT_EQ(seen[i].kind, DIDFT_ABSAXIS) << i;
    }
    seen.clear();
    ASSERT_EQ(d->EnumObjects(collect_object, &seen, DIDFT_POV), DI_OK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].type == GUID_POV);
    EXPECT_EQ(seen[0].offset, DIJOFS_POV(0));
    seen.clear();
    ASSERT_EQ(d->EnumObjects(collect_object, &seen, DIDFT_BUTTON), DI_OK);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].offset, DIJOFS_BUTTON(2));
    EXPECT_TRUE(seen[2].type == GUID_Button);
    seen.clear();
    ASSERT_EQ(d->EnumObjects(collect_object, &seen, DIDFT_ALL), DI_OK);
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(DInputDevice, AcquisitionFollowsTheActiveWindow) {
    const u32 id = script::attach(pad(XY, 0, 1));
    IDirectInputDevice7A* d = make(id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), E_HANDLE);
    EXPECT_EQ(d->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    ASSERT_EQ(d->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(d->Acquire(), DIERR_INVALIDPARAM); // no data format yet
    ASSERT_EQ(d->SetDataFormat(&c_dfDIJoystick), DI_OK);
    DIJOYSTATE s{};
    EXPECT_EQ(d->GetDeviceState(sizeof(s), &s), DIERR_NOTACQUIRED);
    ASSERT_EQ(d->Acquire(), DI_OK);
    EXPECT_EQ(d->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(d->SetDataFormat(&c_dfDIJoystick), DIERR_ACQUIRED);
    EXPECT_EQ(d->GetDeviceState(sizeof(s) - 1, &s), DIERR_INVALIDPARAM);
    EXPECT_EQ(d->GetDeviceState(sizeof(s), &s), DI_OK);

    // The window loses activation: lost once, then not acquired; acquiring waits for the window.
    ShowWindow(window, SW_HIDE);
    ASSERT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(d->GetDeviceState(sizeof(s), &s), DIERR_INPUTLOST);
    EXPECT_EQ(d->GetDeviceState(sizeof(s), &s), DIERR_NOTACQUIRED);
    EXPECT_EQ(d->Acquire(), DIERR_OTHERAPPHASPRIO);
    ShowWindow(window, SW_SHOW);
    EXPECT_EQ(d->Acquire(), DI_OK);
    EXPECT_EQ(d->Unacquire(), DI_OK);
    EXPECT_EQ(d->Unacquire(), DI_NOEFFECT);

    // A background device is read whatever window is active.
    IDirectInputDevice7A* background = make(id);
    ASSERT_EQ(background->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(background->SetDataFormat(&c_dfDIJoystick), DI_OK);
    ShowWindow(window, SW_HIDE);
    EXPECT_EQ(background->Acquire(), DI_OK);
    EXPECT_EQ(background->GetDeviceState(sizeof(s), &s), DI_OK);
}

TEST_F(DInputDevice, ARemovedPadIsLostThenUnplugged) {
    const u32 id = script::attach(pad(XY, 0, 1));
    IDirectInputDevice7A* acquired = make(id);
    IDirectInputDevice7A* idle = make(id);
    configure(acquired);
    ASSERT_EQ(idle->SetDataFormat(&c_dfDIJoystick), DI_OK);
    ASSERT_TRUE(script::detach(id));
    DIJOYSTATE s{};
    EXPECT_EQ(acquired->GetDeviceState(sizeof(s), &s), DIERR_INPUTLOST);
    EXPECT_EQ(acquired->GetDeviceState(sizeof(s), &s), DIERR_UNPLUGGED);
    EXPECT_EQ(acquired->Acquire(), DIERR_UNPLUGGED);
    EXPECT_EQ(idle->Acquire(), DIERR_UNPLUGGED);
    // The pad's slot taken again is another controller: the old devices stay unplugged.
    const u32 again = script::attach(pad(XY, 0, 1));
    EXPECT_EQ(again, id);
    EXPECT_FALSE(script::instance(again) == GUID{});
    EXPECT_EQ(idle->Acquire(), DIERR_UNPLUGGED);
}

TEST_F(DInputDevice, AxesFollowRangeDeadZoneAndCalibration) {
    const u32 id = script::attach(pad(XY, 0, 0));
    IDirectInputDevice7A* d = make(id);
    configure(d);
    struct Case {
        DWORD dead_zone;
        bool raw;
        u32 position;
        LONG expected;
    };
    // The range is -10000..10000: the centre 32767.5 maps to 0, each count to 20000 / 65535.
    const Case cases[] = {
        {0, false, 0, -10000},       {0, false, 65535, 10000}, {0, false, 32768, 0},     {0, false, 49152, 5000},
        {0, false, 16384, -5000},    {2000, false, 36044, 0},  {2000, false, 29491, 0},  {2000, false, 52428, 5000},
        {2000, false, 65535, 10000}, {2000, false, 0, -10000}, {10000, false, 65535, 0}, {0, true, 49152, 49152},
        {2000, true, 36044, 36044},
    };
    for (const Case& c : cases) {
        d->Unacquire();
        ASSERT_EQ(set_range(d, DIPH_DEVICE, 0, -10000, 10000), DI_OK);
        ASSERT_EQ(set_dword(d, DIPROP_DEADZONE, DIPH_DEVICE, 0, c.dead_zone), DI_OK);
        ASSERT_EQ(set_dword(d, DIPROP_CALIBRATIONMODE, DIPH_DEVICE, 0,
                            c.raw ? DIPROPCALIBRATIONMODE_RAW : DIPROPCALIBRATIONMODE_COOKED),
                  DI_OK);
        ASSERT_EQ(d->Acquire(), DI_OK);
        ASSERT_TRUE(script::set_axis(id, axisX, c.position));
        EXPECT_EQ(state_of(d).lX, c.expected) << c.dead_zone << " " << c.raw << " " << c.position;
    }
    // One axis's own range: Y alone changes.
    d->Unacquire();
    ASSERT_EQ(set_range(d, DIPH_BYOFFSET, DIJOFS_Y, 0, 100), DI_OK);
    ASSERT_EQ(set_dword(d, DIPROP_CALIBRATIONMODE, DIPH_DEVICE, 0, DIPROPCALIBRATIONMODE_COOKED), DI_OK);
    d->Acquire();
    script::set_axis(id, axisY, 65535);
    script::set_axis(id, axisX, 65535);
    const DIJOYSTATE s = state_of(d);
    EXPECT_EQ(s.lY, 100);
    EXPECT_EQ(s.lX, 10000);
}

TEST_F(DInputDevice, ChangesWhileAcquiredBecomeRecordsAtTheirOffsets) {
    const u32 id = script::attach(pad(XY | axis_bit(axisSlider1), 1, 4));
    IDirectInputDevice7A* d = make(id);
    configure(d);
    ASSERT_TRUE(script::set_axis(id, axisY, 0, 1000));
    ASSERT_TRUE(script::set_hat(id, 0, 9000, 1001));
    ASSERT_TRUE(script::set_button(id, 3, true, 1002));
    ASSERT_TRUE(script::set_axis(id, axisSlider1, 65535, 1003));
    ASSERT_TRUE(script::set_button(id, 3, true, 1004)); // no change, no record
    EXPECT_FALSE(script::set_axis(id, axisZ, 0));       // the pad has no Z
    EXPECT_FALSE(script::set_button(id, 4, true));
    const std::vector<DIDEVICEOBJECTDATA> r = take(d);
    ASSERT_EQ(r.size(), 4u);
    const DWORD offsets[] = {DIJOFS_Y, DIJOFS_POV(0), DIJOFS_BUTTON(3), DIJOFS_SLIDER(1)};
    const DWORD data[] = {0, 9000, 0x80, 65535};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].dwOfs, offsets[i]) << i;
        EXPECT_EQ(r[i].dwData, data[i]) << i;
        EXPECT_EQ(r[i].dwTimeStamp, 1000 + i) << i;
        if (i > 0) {
            EXPECT_GT(r[i].dwSequence, r[i - 1].dwSequence);
        }
    }
    const DIJOYSTATE s = state_of(d);
    EXPECT_EQ(s.lY, 0);
    EXPECT_EQ(s.lX, 32768);
    EXPECT_EQ(s.lZ, 0); // absent
    EXPECT_EQ(s.rglSlider[1], 65535);
    EXPECT_EQ(s.rgdwPOV[0], 9000u);
    EXPECT_EQ(s.rgdwPOV[1], HatCentred); // absent hats read centred
    EXPECT_EQ(s.rgbButtons[3], 0x80);

    // Unacquired, a change moves the state but leaves no record.
    d->Unacquire();
    script::set_button(id, 3, false);
    d->Acquire();
    EXPECT_TRUE(take(d).empty());
    EXPECT_EQ(state_of(d).rgbButtons[3], 0);
    // An unbuffered device has no records to give.
    IDirectInputDevice7A* plain = make(id);
    ASSERT_EQ(plain->SetDataFormat(&c_dfDIJoystick), DI_OK);
    ASSERT_EQ(plain->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(plain->Acquire(), DI_OK);
    HRESULT hr = DI_OK;
    take(plain, &hr);
    EXPECT_EQ(hr, DIERR_NOTBUFFERED);
}

TEST_F(DInputDevice, AFullBufferKeepsItsOlderRecordsAndReportsTheOverflow) {
    const u32 id = script::attach(pad(XY, 0, 0));
    IDirectInputDevice7A* d = make(id);
    configure(d, 2);
    script::set_axis(id, axisX, 1, 10);
    script::set_axis(id, axisX, 2, 11);
    script::set_axis(id, axisX, 3, 12);
    DIDEVICEOBJECTDATA peek[4];
    DWORD n = 4;
    ASSERT_EQ(d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), peek, &n, DIGDD_PEEK), DI_BUFFEROVERFLOW);
    EXPECT_EQ(n, 2u);
    HRESULT hr = DI_OK;
    std::vector<DIDEVICEOBJECTDATA> r = take(d, &hr);
    EXPECT_EQ(hr, DI_BUFFEROVERFLOW);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].dwData, 1u);
    EXPECT_EQ(r[1].dwData, 2u);
    r = take(d, &hr);
    EXPECT_EQ(hr, DI_OK);
    EXPECT_TRUE(r.empty());
    DWORD wrong = 4;
    EXPECT_EQ(d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA) - 4, peek, &wrong, 0), DIERR_INVALIDPARAM);
}

TEST_F(DInputDevice, PropertiesAreCheckedAndReadBack) {
    const u32 id = script::attach(pad(XY, 1, 2));
    IDirectInputDevice7A* d = make(id);
    configure(d, 8);
    EXPECT_EQ(set_dword(d, DIPROP_BUFFERSIZE, DIPH_DEVICE, 0, 4), DIERR_ACQUIRED);
    d->Unacquire();
    struct Case {
        const char* what;
        HRESULT result;
        HRESULT expected;
    };
    const Case cases[] = {
        {"dead zone 10000", set_dword(d, DIPROP_DEADZONE, DIPH_DEVICE, 0, 10000), DI_OK},
        {"dead zone 10001", set_dword(d, DIPROP_DEADZONE, DIPH_DEVICE, 0, 10001), DIERR_INVALIDPARAM},
        {"dead zone 1000000", set_dword(d, DIPROP_DEADZONE, DIPH_DEVICE, 0, 1000000), DIERR_INVALIDPARAM},
        {"range of absent Z", set_range(d, DIPH_BYOFFSET, DIJOFS_Z, -1, 1), DIERR_OBJECTNOTFOUND},
        {"range of a hat", set_range(d, DIPH_BYOFFSET, DIJOFS_POV(0), -1, 1), DIERR_INVALIDPARAM},
        {"empty range", set_range(d, DIPH_DEVICE, 0, 5, 5), DIERR_INVALIDPARAM},
        {"device with object", set_range(d, DIPH_DEVICE, 4, -1, 1), DIERR_INVALIDPARAM},
        {"relative axes", set_dword(d, DIPROP_AXISMODE, DIPH_DEVICE, 0, DIPROPAXISMODE_REL), DIERR_UNSUPPORTED},
        {"absolute axes", set_dword(d, DIPROP_AXISMODE, DIPH_DEVICE, 0, DIPROPAXISMODE_ABS), DI_OK},
        {"auto-center off", set_dword(d, DIPROP_AUTOCENTER, DIPH_DEVICE, 0, DIPROPAUTOCENTER_OFF), DI_OK},
        {"saturation", set_dword(d, DIPROP_SATURATION, DIPH_DEVICE, 0, 9000), DIERR_UNSUPPORTED},
        {"buffer size 1000", set_dword(d, DIPROP_BUFFERSIZE, DIPH_DEVICE, 0, 1000), DI_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    DIPROPDWORD p{};
    p.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
    ASSERT_EQ(d->GetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    EXPECT_EQ(p.dwData, 1000u);
    p.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), DIJOFS_Y, DIPH_BYOFFSET};
    ASSERT_EQ(d->GetProperty(DIPROP_DEADZONE, &p.diph), DI_OK);
    EXPECT_EQ(p.dwData, 10000u);
    DIPROPRANGE range{};
    range.diph = {sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), DIJOFS_X, DIPH_BYOFFSET};
    ASSERT_EQ(d->GetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    EXPECT_EQ(range.lMin, 0);
    EXPECT_EQ(range.lMax, 65535);
    range.diph.dwObj = DIJOFS_RZ;
    EXPECT_EQ(d->GetProperty(DIPROP_RANGE, &range.diph), DIERR_OBJECTNOTFOUND);
    range.diph.dwSize = sizeof(DIPROPDWORD);
    EXPECT_EQ(d->GetProperty(DIPROP_RANGE, &range.diph), DIERR_INVALIDPARAM);
}

TEST_F(DInputDevice, InjectedResultsQueuedStatesAndRecordsReachTheCalls) {
    const u32 id = script::attach(pad(XY, 0, 1));
    IDirectInputDevice7A* d = make(id);
    configure(d);
    script::clear_calls(id);
    ASSERT_TRUE(script::inject(id, methodGetDeviceState, DIERR_INPUTLOST, 1, 1));
    EXPECT_FALSE(script::inject(id, methodPoll, DI_OK));
    DIJOYSTATE s{};
    EXPECT_EQ(d->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(d->GetDeviceState(sizeof(s), &s), DIERR_INPUTLOST);
    EXPECT_EQ(d->GetDeviceState(sizeof(s), &s), DI_OK);
    EXPECT_EQ(script::call_count(id, methodGetDeviceState), 3u);

    DIJOYSTATE queued{};
    queued.lRz = 77;
    queued.rgbButtons[9] = 0x80;
    ASSERT_TRUE(script::queue_state(id, queued));
    s = state_of(d);
    EXPECT_EQ(s.lRz, 77);
    EXPECT_EQ(s.rgbButtons[9], 0x80);
    EXPECT_EQ(state_of(d).lRz, 0);

    ASSERT_TRUE(script::queue_record(id, 200, 5, 42));
    const std::vector<DIDEVICEOBJECTDATA> r = take(d);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].dwOfs, 200u);
    EXPECT_EQ(r[0].dwTimeStamp, 42u);

    d->Unacquire();
    script::clear_calls(id);
    set_range(d, DIPH_BYOFFSET, DIJOFS_Y, -7, 9);
    const script::Call* calls = nullptr;
    ASSERT_EQ(script::calls(id, &calls), 1u);
    EXPECT_EQ(calls[0].method, methodSetProperty);
    EXPECT_EQ(calls[0].property, 4u);
    EXPECT_EQ(calls[0].how, DIPH_BYOFFSET);
    EXPECT_EQ(calls[0].object, DIJOFS_Y);
    EXPECT_EQ(calls[0].values[0], -7);
    EXPECT_EQ(calls[0].values[1], 9);
    EXPECT_EQ(calls[0].result, DI_OK);

    // The DirectInput object's own calls.
    ASSERT_TRUE(script::inject(0, methodCreateDeviceEx, DIERR_OUTOFMEMORY));
    void* out = nullptr;
    EXPECT_EQ(input->CreateDeviceEx(script::instance(id), IID_IDirectInputDevice7A, &out, nullptr), DIERR_OUTOFMEMORY);
    ASSERT_TRUE(script::inject(0, methodDirectInputCreateEx, DIERR_GENERIC));
    EXPECT_EQ(DirectInputCreateEx(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput7A, &out, nullptr), DIERR_GENERIC);
    EXPECT_EQ(out, nullptr);
}

TEST(DInputScript, AttachRefusesWhatNoDeviceCanHave) {
    script::Pad p;
    p.buttons = MaxButtons + 1;
    EXPECT_EQ(script::attach(p), 0u);
    p.buttons = 0;
    p.hats = MaxHats + 1;
    EXPECT_EQ(script::attach(p), 0u);
    p.hats = 0;
    std::vector<u32> ids;
    for (u32 i = 0; i < script::MaxPads; ++i)
        ids.push_back(script::attach(p));
    EXPECT_EQ(ids.back(), script::MaxPads);
    EXPECT_EQ(script::attach(p), 0u);
    EXPECT_FALSE(script::set_hat(1, 0, 36000));
    script::reset();
    EXPECT_FALSE(script::detach(1));
}

} // namespace
