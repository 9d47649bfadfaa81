// A window of class "Tarvos App" on SDL's offscreen driver whose procedure records what it receives,
// and helpers to feed SDL events and read the window surface back.
#pragma once

#include "Platform/win32/win32_Gdi.h"
#include "Platform/win32/SdlKeyTestSupport.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace test {

struct Received {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// Records every message; WM_DESTROY posts WM_QUIT, like the shell's window; the rest goes to
// DefWindowProcA.
inline std::vector<Received>& received() {
    static std::vector<Received> list;
    return list;
}

inline LRESULT recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    received().push_back({window, message, wparam, lparam});
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wparam, lparam);
}

// The messages received with these numbers, in order.
inline std::vector<Received> received_of(std::initializer_list<UINT> messages) {
    std::vector<Received> out;
    for (const Received& r : received())
        for (UINT m : messages)
            if (r.message == m)
                out.push_back(r);
    return out;
}

class WindowFixture : public testing::Test {
protected:
    void SetUp() override {
        received().clear();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_CLASSDC;
        wc.lpfnWndProc = recording_proc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = u"Tarvos App";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        _window = make_window(200, 100, WS_CAPTION | WS_SYSMENU);
        ASSERT_NE(_window, nullptr);
    }
    void TearDown() override { win32::shutdown(); }

    // A window whose client area is width x height at (10, 10).
    static HWND make_window(int width, int height, DWORD style) {
        RECT r{};
        SetRect(&r, 0, 0, width, height);
        AdjustWindowRect(&r, style, FALSE);
        return CreateWindowExW(0, u"Tarvos App", u"Tarvos App", style, 10, 10, r.right - r.left, r.bottom - r.top,
                               GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    static u32 sdl_id(HWND window) { return SDL_GetWindowID(win32::sdl_window(window)); }

    // Takes every waiting message and dispatches it; returns the messages taken.
    static std::vector<MSG> pump() {
        std::vector<MSG> taken;
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back(msg);
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return taken;
    }

    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    static void push_key(HWND window, SDL_Scancode scancode, bool pressed, SDL_Keycode sym = SDLK_UNKNOWN) {
        push(sdl_key_event(window, scancode, pressed, false, sym));
    }

    static void push_window_event(HWND window, SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = sdl_id(window);
        e.window.event = u8(id);
        e.window.data1 = data1;
        e.window.data2 = data2;
        push(e);
    }

    // The colour of a pixel of the window surface as RGB().
    static COLORREF pixel(HWND window, int x, int y) {
        SDL_Surface* s = SDL_GetWindowSurface(win32::sdl_window(window));
        if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h)
            return CLR_INVALID;
        const Uint32 value = *reinterpret_cast<const Uint32*>(static_cast<const u8*>(s->pixels) + y * s->pitch + x * 4);
        u8 r = 0, g = 0, b = 0;
        SDL_GetRGB(value, s->format, &r, &g, &b);
        return RGB(r, g, b);
    }

    HWND _window = nullptr;
};

} // namespace test
