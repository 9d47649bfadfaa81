// The system mouse (GUID_SysMouse): the mouse format's state and records from scripted changes, the
// overflow of a full buffer, the notification event, exclusive acquisition and SDL's relative mode, and
// SDL's own mouse events read through the SDL source.
#include "Platform/dinput/DInputTestSupport.h"

#include "Platform/win32/win32_Sync.h"

#include <SDL.h>

using namespace dinput;

namespace {

class DInputMouse : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        input = create_input();
        ASSERT_NE(input, nullptr);
        mouse = create_device(input, GUID_SysMouse);
        ASSERT_NE(mouse, nullptr);
    }
    void TearDown() override {
        if (mouse)
            mouse->Release();
        if (input)
            input->Release();
        DInputFixture::TearDown();
    }

    void configure_mouse(DWORD level = DISCL_EXCLUSIVE | DISCL_FOREGROUND, DWORD buffer = 16) {
        ASSERT_EQ(mouse->SetCooperativeLevel(window, level), DI_OK);
        ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        ASSERT_EQ(set_dword(mouse, DIPROP_BUFFERSIZE, DIPH_DEVICE, 0, buffer), DI_OK);
        ASSERT_EQ(set_dword(mouse, DIPROP_AXISMODE, DIPH_DEVICE, 0, DIPROPAXISMODE_REL), DI_OK);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
    }

    DIMOUSESTATE mouse_state() {
        DIMOUSESTATE s{};
        EXPECT_EQ(mouse->GetDeviceState(sizeof(s), &s), DI_OK);
        return s;
    }

    IDirectInput7A* input = nullptr;
    IDirectInputDevice7A* mouse = nullptr;
};

TEST_F(DInputMouse, ReadsOnlyTheMouseFormatAndDescribesItself) {
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIJoystick), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->Acquire(), DIERR_INVALIDPARAM) << "no format yet";
    EXPECT_EQ(set_dword(mouse, DIPROP_AXISMODE, DIPH_DEVICE, 0, DIPROPAXISMODE_ABS), DIERR_UNSUPPORTED);
    EXPECT_EQ(set_dword(mouse, DIPROP_CALIBRATIONMODE, DIPH_DEVICE, 0, DIPROPCALIBRATIONMODE_COOKED), DI_OK);
    EXPECT_EQ(set_dword(mouse, DIPROP_DEADZONE, DIPH_DEVICE, 0, 100), DIERR_UNSUPPORTED);

    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    ASSERT_EQ(mouse->GetDeviceInfo(&info), DI_OK);
    EXPECT_EQ(GET_DIDEVICE_TYPE(info.dwDevType), DIDEVTYPE_MOUSE);
    EXPECT_EQ(GET_DIDEVICE_SUBTYPE(info.dwDevType), DIDEVTYPEMOUSE_TRADITIONAL);
    EXPECT_TRUE(info.guidInstance == GUID_SysMouse);
    mouse::set_description(DIDEVTYPEMOUSE_TRACKBALL, "Ball");
    ASSERT_EQ(mouse->GetDeviceInfo(&info), DI_OK);
    EXPECT_EQ(GET_DIDEVICE_SUBTYPE(info.dwDevType), DIDEVTYPEMOUSE_TRACKBALL);
    EXPECT_STREQ(info.tszProductName, "Ball");

    // The system mouse is not one of the enumerated controllers.
    u32 listed = 0;
    ASSERT_EQ(input->EnumDevices(
                  0, [](const DIDEVICEINSTANCEA*, void* n) { return ++*static_cast<u32*>(n), DIENUM_CONTINUE; },
                  &listed, DIEDFL_ATTACHEDONLY),
              DI_OK);
    EXPECT_EQ(listed, 0u);
}

TEST_F(DInputMouse, StateSumsTheMotionSinceTheLastReadAndRecordsComeInOrder) {
    configure_mouse();
    mouse::move(5, -3, 0, 1000);
    mouse::move(2, 0, 240, 1010);
    ASSERT_TRUE(mouse::set_button(1, true, 1020));
    EXPECT_FALSE(mouse::set_button(4, true));
    const DIMOUSESTATE s = mouse_state();
    EXPECT_EQ(s.lX, 7);
    EXPECT_EQ(s.lY, -3);
    EXPECT_EQ(s.lZ, 240);
    EXPECT_EQ(s.rgbButtons[0], 0);
    EXPECT_EQ(s.rgbButtons[1], 0x80);
    const DIMOUSESTATE again = mouse_state();
    EXPECT_EQ(again.lX, 0) << "motion is read once";
    EXPECT_EQ(again.rgbButtons[1], 0x80);

    struct Expected {
        DWORD offset;
        DWORD data;
        DWORD time;
    };
    const Expected expected[] = {{DIMOFS_X, 5, 1000},
                                 {DIMOFS_Y, DWORD(-3), 1000},
                                 {DIMOFS_X, 2, 1010},
                                 {DIMOFS_Z, 240, 1010},
                                 {DIMOFS_BUTTON1, 0x80, 1020}};
    const auto records = take(mouse);
    ASSERT_EQ(records.size(), 5u);
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(records[i].dwOfs, expected[i].offset) << i;
        EXPECT_EQ(records[i].dwData, expected[i].data) << i;
        EXPECT_EQ(records[i].dwTimeStamp, expected[i].time) << i;
        if (i) {
            EXPECT_GT(records[i].dwSequence, records[i - 1].dwSequence);
        }
    }
}

TEST_F(DInputMouse, AFullBufferKeepsItsRecordsAndReportsTheOverflowOnce) {
    configure_mouse(DISCL_EXCLUSIVE | DISCL_FOREGROUND, 2);
    mouse::set_button(0, true, 10);
    mouse::move(1, 0, 0, 11);
    mouse::set_button(0, false, 12); // dropped
    HRESULT result = DI_OK;
    const auto records = take(mouse, &result);
    EXPECT_EQ(result, DI_BUFFEROVERFLOW);
    EXPECT_TRUE(SUCCEEDED(result));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].dwOfs, DIMOFS_BUTTON0);
    EXPECT_EQ(records[1].dwOfs, DIMOFS_X);
    EXPECT_EQ(mouse_state().rgbButtons[0], 0) << "the state has the release the buffer lost";
    take(mouse, &result);
    EXPECT_EQ(result, DI_OK);
}

TEST_F(DInputMouse, TheNotificationEventIsSignalledByChanges) {
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(mouse->SetEventNotification(reinterpret_cast<HANDLE>(uintptr_t(0x1234))), DIERR_INVALIDPARAM);
    ASSERT_EQ(mouse->SetEventNotification(event), DI_OK);
    configure_mouse();
    EXPECT_EQ(mouse->SetEventNotification(nullptr), DIERR_ACQUIRED);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    mouse::move(1, 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    mouse::move(0, 0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "no motion, no change";
    mouse->Unacquire();
    ASSERT_EQ(mouse->SetEventNotification(nullptr), DI_OK);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(DInputMouse, ExclusiveAcquisitionHoldsRelativeModeUntilUnacquiredOrDeactivated) {
    ASSERT_EQ(mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_FALSE(mouse::relative_mode());
    ASSERT_EQ(mouse->Unacquire(), DI_OK);

    ASSERT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_TRUE(mouse::relative_mode());
    ASSERT_EQ(mouse->Unacquire(), DI_OK);
    EXPECT_FALSE(mouse::relative_mode());

    ASSERT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_TRUE(mouse::relative_mode());
    const HWND other = CreateWindowExA(0, "Tarvos DInput", "other", WS_CAPTION | WS_VISIBLE, 0, 0, 80, 60,
                                       GetDesktopWindow(), nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(GetForegroundWindow(), other);
    DIMOUSESTATE s{};
    EXPECT_EQ(mouse->GetDeviceState(sizeof(s), &s), DIERR_INPUTLOST);
    EXPECT_FALSE(mouse::relative_mode());
    EXPECT_EQ(mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
}

TEST_F(DInputMouse, InjectedResultsAnswerFirstAndCallsAreRecorded) {
    ASSERT_TRUE(mouse::inject(methodSetDataFormat, DIERR_GENERIC));
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DIERR_GENERIC);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    EXPECT_EQ(mouse::call_count(methodSetDataFormat), 2u);
    ASSERT_TRUE(mouse::inject(methodCreateDeviceEx, DIERR_OUTOFMEMORY));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(input->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, &out, nullptr), DIERR_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(mouse::inject(methodAcquire, DI_OK)) << "only failures are injected";
}

// SDL's mouse events, through the window stand-in's event tap, while the SDL source is read.
class DInputSdlMouse : public DInputMouse {
protected:
    void SetUp() override {
        test::DInputFixture::SetUp();
        select_source(sourceSdl);
        input = create_input();
        ASSERT_NE(input, nullptr);
        mouse = create_device(input, GUID_SysMouse);
        ASSERT_NE(mouse, nullptr);
    }
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    Uint32 sdl_id() const { return SDL_GetWindowID(win32::sdl_window(window)); }
};

TEST_F(DInputSdlMouse, MotionWheelAndButtonsBecomeRecords) {
    configure_mouse();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdl_id();
    e.motion.x = 20;
    e.motion.y = 30;
    e.motion.xrel = 4;
    e.motion.yrel = -6;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = sdl_id();
    e.wheel.y = -2;
    e.wheel.preciseY = -2.0f;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = sdl_id();
    e.button.button = SDL_BUTTON_MIDDLE;
    e.button.state = SDL_PRESSED;
    push(e);
    e.button.which = SDL_TOUCH_MOUSEID; // made from touch: not the mouse's
    e.button.button = SDL_BUTTON_LEFT;
    push(e);
    pump();

    const auto records = take(mouse);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].dwOfs, DIMOFS_X);
    EXPECT_EQ(LONG(records[0].dwData), 4);
    EXPECT_EQ(records[1].dwOfs, DIMOFS_Y);
    EXPECT_EQ(LONG(records[1].dwData), -6);
    EXPECT_EQ(records[2].dwOfs, DIMOFS_Z);
    EXPECT_EQ(LONG(records[2].dwData), -240);
    EXPECT_EQ(records[3].dwOfs, DIMOFS_BUTTON2);
    EXPECT_EQ(records[3].dwData, 0x80u);
    const DIMOUSESTATE s = mouse_state();
    EXPECT_EQ(s.lX, 4);
    EXPECT_EQ(s.lZ, -240);
    EXPECT_EQ(s.rgbButtons[0], 0);
    EXPECT_EQ(s.rgbButtons[2], 0x80);
}

} // namespace
