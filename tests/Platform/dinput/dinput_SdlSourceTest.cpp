// SDL game controllers as DirectInput joysticks: virtual joysticks (6 axes, 15 buttons, so that SDL maps the
// d-pad) on SDL's offscreen driver, with the vendor and product ids of a PlayStation 4 pad and of an Xbox 360
// pad. Their layouts, their changes as records and state, and their removal.
#include "Platform/dinput/DInputTestSupport.h"

#include <SDL.h>

using namespace dinput;

namespace {

class DInputSdl : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        select_source(sourceSdl);
        input = create_input();
        ASSERT_NE(input, nullptr);
    }
    void TearDown() override {
        if (device)
            device->Release();
        if (input)
            input->Release();
        for (SDL_Joystick* joystick : joysticks)
            SDL_JoystickClose(joystick);
        for (int index : virtual_pads)
            SDL_JoystickDetachVirtual(index);
        DInputFixture::TearDown();
    }

    // Attaches a virtual pad and opens its joystick, through which the test moves it. A neutral name keeps
    // SDL's own mapping of virtual pads (buttons a, b, x, y, back, guide, start, the sticks, the shoulders,
    // then the d-pad; axes the sticks, then the triggers): names it knows would bring their real pads'.
    SDL_Joystick* attach(u16 vendor, u16 product, const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        virtual_pads.push_back(index);
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        joysticks.push_back(joystick);
        // Triggers at rest: the virtual axes start at the middle of their travel.
        SDL_JoystickSetVirtualAxis(joystick, 4, -32768);
        SDL_JoystickSetVirtualAxis(joystick, 5, -32768);
        pump();
        return joystick;
    }

    static BOOL first_device(const DIDEVICEINSTANCEA* instance, void* ref) {
        static_cast<std::vector<DIDEVICEINSTANCEA>*>(ref)->push_back(*instance);
        return DIENUM_CONTINUE;
    }

    DIDEVICEINSTANCEA only_device() {
        std::vector<DIDEVICEINSTANCEA> found;
        EXPECT_EQ(input->EnumDevices(DIDEVTYPE_JOYSTICK, first_device, &found, DIEDFL_ATTACHEDONLY), DI_OK);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? DIDEVICEINSTANCEA{} : found[0];
    }

    static BOOL axis_guid(const DIDEVICEOBJECTINSTANCEA* object, void* ref) {
        static_cast<std::vector<GUID>*>(ref)->push_back(object->guidType);
        return DIENUM_CONTINUE;
    }

    std::vector<GUID> objects(DWORD kinds) {
        std::vector<GUID> found;
        EXPECT_EQ(device->EnumObjects(axis_guid, &found, kinds), DI_OK);
        return found;
    }

    IDirectInput7A* input = nullptr;
    IDirectInputDevice7A* device = nullptr;
    std::vector<int> virtual_pads;
    std::vector<SDL_Joystick*> joysticks;
};

TEST_F(DInputSdl, APlayStation4PadHasTheDs4Layout) {
    SDL_Joystick* pad = attach(0x054C, 0x05C4, "Virtual Pad");
    const DIDEVICEINSTANCEA info = only_device();
    EXPECT_EQ(GET_DIDEVICE_TYPE(info.dwDevType), DIDEVTYPE_JOYSTICK);
    EXPECT_EQ(GET_DIDEVICE_SUBTYPE(info.dwDevType), DIDEVTYPEJOYSTICK_GAMEPAD);
    EXPECT_TRUE(info.guidProduct == product_guid(0x054C, 0x05C4));
    device = create_device(input, info.guidInstance);
    ASSERT_NE(device, nullptr);
    const std::vector<GUID> axes = objects(DIDFT_AXIS);
    const GUID* expected[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
    ASSERT_EQ(axes.size(), 6u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_TRUE(axes[i] == *expected[i]) << i;
    EXPECT_EQ(objects(DIDFT_BUTTON).size(), 14u);
    EXPECT_EQ(objects(DIDFT_POV).size(), 1u);

    configure(device);
    // SDL's joystick axes: 0 left x, 1 left y, 2 right x, 3 right y, 4 and 5 the triggers; buttons 0 A (Cross),
    // 2 X (Square), 11 d-pad up, 14 d-pad right.
    SDL_JoystickSetVirtualAxis(pad, 2, 32767);  // right x: Z
    SDL_JoystickSetVirtualAxis(pad, 3, -32768); // right y: Rz
    SDL_JoystickSetVirtualAxis(pad, 4, 32767);  // left trigger: Rx, and L2 pressed
    SDL_JoystickSetVirtualButton(pad, 0, 1);    // Cross: button 1
    SDL_JoystickSetVirtualButton(pad, 2, 1);    // Square: button 0
    SDL_JoystickSetVirtualButton(pad, 11, 1);   // up
    SDL_JoystickSetVirtualButton(pad, 14, 1);   // and right: 45 degrees
    const DWORD before = GetTickCount();
    pump();
    const std::vector<DIDEVICEOBJECTDATA> r = take(device);
    std::vector<std::pair<DWORD, DWORD>> got;
    for (const DIDEVICEOBJECTDATA& d : r) {
        got.push_back({d.dwOfs, d.dwData});
        EXPECT_GE(d.dwTimeStamp + 1000, before);
        EXPECT_LE(d.dwTimeStamp, GetTickCount());
    }
    const std::vector<std::pair<DWORD, DWORD>> want = {
        {DIJOFS_Z, 65535},        {DIJOFS_RZ, 0},           {DIJOFS_RX, 65535}, {DIJOFS_BUTTON(6), 0x80},
        {DIJOFS_BUTTON(1), 0x80}, {DIJOFS_BUTTON(0), 0x80}, {DIJOFS_POV(0), 0}, {DIJOFS_POV(0), 4500},
    };
    EXPECT_EQ(got, want);
    const DIJOYSTATE s = state_of(device);
    EXPECT_EQ(s.lX, 32768);
    EXPECT_EQ(s.lZ, 65535);
    EXPECT_EQ(s.lRx, 65535);
    EXPECT_EQ(s.lRy, 0);
    EXPECT_EQ(s.lRz, 0);
    EXPECT_EQ(s.rgdwPOV[0], 4500u);
    EXPECT_EQ(s.rgbButtons[0], 0x80);
    EXPECT_EQ(s.rgbButtons[6], 0x80);
    EXPECT_EQ(s.rgbButtons[2], 0);
}

TEST_F(DInputSdl, AnXbox360PadHasTheFiveAxisLayout) {
    SDL_Joystick* pad = attach(0x045E, 0x028E, "Virtual Pad");
    const DIDEVICEINSTANCEA info = only_device();
    EXPECT_EQ(GET_DIDEVICE_SUBTYPE(info.dwDevType), DIDEVTYPEJOYSTICK_GAMEPAD);
    device = create_device(input, info.guidInstance);
    ASSERT_NE(device, nullptr);
    const std::vector<GUID> axes = objects(DIDFT_AXIS);
    const GUID* expected[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis};
    ASSERT_EQ(axes.size(), 5u);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_TRUE(axes[i] == *expected[i]) << i;
    EXPECT_EQ(objects(DIDFT_BUTTON).size(), 10u);

    configure(device);
    EXPECT_EQ(state_of(device).lZ, 32768);      // both triggers at rest
    SDL_JoystickSetVirtualAxis(pad, 4, 32767);  // left trigger
    SDL_JoystickSetVirtualAxis(pad, 2, -32768); // right x: Rx
    SDL_JoystickSetVirtualButton(pad, 6, 1);    // Start: button 7
    SDL_JoystickSetVirtualButton(pad, 12, 1);   // d-pad down
    pump();
    std::vector<std::pair<DWORD, DWORD>> got;
    for (const DIDEVICEOBJECTDATA& d : take(device))
        got.push_back({d.dwOfs, d.dwData});
    const std::vector<std::pair<DWORD, DWORD>> want = {
        {DIJOFS_RX, 0}, {DIJOFS_Z, 65535}, {DIJOFS_BUTTON(7), 0x80}, {DIJOFS_POV(0), 18000}};
    EXPECT_EQ(got, want);
    SDL_JoystickSetVirtualAxis(pad, 5, 32767); // the right trigger pulls back to the centre
    pump();
    EXPECT_EQ(state_of(device).lZ, 32768);
    EXPECT_EQ(state_of(device).rgdwPOV[0], 18000u);
}

TEST_F(DInputSdl, ARemovedPadIsLostThenUnplugged) {
    attach(0x045E, 0x028E, "Virtual Pad");
    device = create_device(input, only_device().guidInstance);
    ASSERT_NE(device, nullptr);
    configure(device);
    SDL_JoystickClose(joysticks.back());
    joysticks.clear();
    ASSERT_EQ(SDL_JoystickDetachVirtual(virtual_pads.back()), 0);
    virtual_pads.clear();
    pump();
    DIJOYSTATE s{};
    EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), DIERR_INPUTLOST);
    EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), DIERR_UNPLUGGED);
    EXPECT_EQ(device->Acquire(), DIERR_UNPLUGGED);
    std::vector<DIDEVICEINSTANCEA> found;
    EXPECT_EQ(input->EnumDevices(DIDEVTYPE_JOYSTICK, first_device, &found, DIEDFL_ATTACHEDONLY), DI_OK);
    EXPECT_TRUE(found.empty());
}

} // namespace

namespace {

// SDL's virtual pads have no haptic device: a DirectInput device made for one reports no force feedback.
TEST_F(DInputSdl, AVirtualPadHasNoForceFeedback) {
    attach(0x045E, 0x028E, "Virtual Pad");
    device = create_device(input, only_device().guidInstance);
    ASSERT_NE(device, nullptr);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(device->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags & DIDC_FORCEFEEDBACK, 0u);
    EXPECT_EQ(caps.dwAxes, 5u);
    IDirectInputEffect* effect = reinterpret_cast<IDirectInputEffect*>(1);
    EXPECT_EQ(device->CreateEffect(GUID_Sine, nullptr, &effect, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(effect, nullptr);
}

} // namespace
