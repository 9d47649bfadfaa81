// A shown (so active) window on SDL's offscreen driver for the DirectInput stand-in's cooperative level, and
// helpers that make devices and read their buffers. Tests of the stand-in and of the input driver share it.
#pragma once

#include "Platform/dinput/dinput_Control.h"
#include "Platform/win32/SdlKeyTestSupport.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace test {

inline LRESULT dinput_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// The active window, with the scripted source selected; everything is taken down afterwards.
class DInputFixture : public testing::Test {
protected:
    void SetUp() override {
        dinput::select_source(dinput::sourceScripted);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = dinput_window_proc;
        wc.lpszClassName = "Tarvos DInput";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        window = CreateWindowExA(0, "Tarvos DInput", "dinput", WS_CAPTION | WS_VISIBLE, 0, 0, 160, 120,
                                 GetDesktopWindow(), nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(GetForegroundWindow(), window);
    }
    void TearDown() override {
        dinput::script::reset();
        dinput::select_source(dinput::sourceSdl);
        win32::shutdown();
    }

    // Takes every waiting message, so that SDL's events reach the event tap.
    static void pump() {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    // A key down or up as the platform reports it: its key message goes to the test window.
    void push_key(SDL_Scancode scancode, bool down) {
        SDL_Event e = sdl_key_event(window, scancode, down);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        pump();
    }

    static IDirectInput7A* create_input() {
        void* out = nullptr;
        EXPECT_EQ(DirectInputCreateEx(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput7A, &out, nullptr), DI_OK);
        return static_cast<IDirectInput7A*>(out);
    }

    static IDirectInputDevice7A* create_device(IDirectInput7A* input, const GUID& instance) {
        void* out = nullptr;
        EXPECT_EQ(input->CreateDeviceEx(instance, IID_IDirectInputDevice7A, &out, nullptr), DI_OK);
        return static_cast<IDirectInputDevice7A*>(out);
    }

    static HRESULT set_dword(IDirectInputDevice7A* device, DIPROPERTY property, DWORD how, DWORD object, DWORD value) {
        DIPROPDWORD p{};
        p.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), object, how};
        p.dwData = value;
        return device->SetProperty(property, &p.diph);
    }

    static HRESULT set_range(IDirectInputDevice7A* device, DWORD how, DWORD object, LONG min, LONG max) {
        DIPROPRANGE p{};
        p.diph = {sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), object, how};
        p.lMin = min;
        p.lMax = max;
        return device->SetProperty(DIPROP_RANGE, &p.diph);
    }

    // Exclusive foreground use of the window, the joystick format, a buffer, acquired.
    void configure(IDirectInputDevice7A* device, DWORD buffer = 16) const {
        ASSERT_EQ(device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick), DI_OK);
        ASSERT_EQ(set_dword(device, DIPROP_BUFFERSIZE, DIPH_DEVICE, 0, buffer), DI_OK);
        ASSERT_EQ(device->Acquire(), DI_OK);
    }

    // Every buffered record (at most 256) and the call's result.
    static std::vector<DIDEVICEOBJECTDATA> take(IDirectInputDevice7A* device, HRESULT* result = nullptr) {
        std::vector<DIDEVICEOBJECTDATA> records(256);
        DWORD count = 256;
        const HRESULT hr = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records.data(), &count, 0);
        if (result)
            *result = hr;
        records.resize(SUCCEEDED(hr) ? count : 0);
        return records;
    }

    static DIJOYSTATE state_of(IDirectInputDevice7A* device) {
        DIJOYSTATE s{};
        EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), DI_OK);
        return s;
    }

    HWND window = nullptr;
};

} // namespace test
