// The main window of the application shell: its window procedure, the splash it paints until the
// application has initialised (a logo image, or "...Loading..." and the module progress bar), and the
// developer keys.
//
// main_window_proc runs the initialisation phase on the first tick of the start-up timer 777, forwards
// keyboard, mouse, raw-input and touch messages to the MessageHook listeners while the window has the
// focus, tracks activation (the window-active flag of the shell and the application's active and
// deactivated flags), reports resizes to the application and posts WM_QUIT on WM_DESTROY. Closing the main
// window (WM_CLOSE) while there is an application ends the main loop through the application's quit flag and
// leaves the window standing: the shutdown releases the render device on it and destroys it last. The debug
// keys act on key release only, and not while the application's retail flag is set:
//   Shift+F12 (Ctrl optional)  resource reports (with Ctrl the per-class list), then the unused ones;
//                              without Ctrl the script threads
//   Ctrl+F12                   statistic counters after the next step
//   F12                        timing report
//   Shift+Ctrl+M               memory snapshot "mem-snapshot-%04u.tms" on the disk file system
//   Shift+` (left of 1)        shows the debug console
//   F9                         memory usage
//   Ctrl+F11 / F11             TimeLine single step of timeline_step seconds / freeze toggle
//   Alt+Ctrl+= / - / 0         time scale +0.1 / -0.1 / 1.0
// Main thread only: it runs inside DispatchMessageW of the main loop or inside the window calls of the
// start-up.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FilePath.h"
#include "Engine/Shell/g_ShellConfig.h"
#include "Platform/win32/win32_Gdi.h"
#include "Platform/win32/win32_Window.h"

struct LogoImage {
    FilePath path;
    HBITMAP bitmap;
    u32 width;
    u32 height;
    HDC dc; // memory device context with the bitmap selected
    f32 duration;
};

namespace shell {

constexpr UINT_PTR StartupTimerId = 777;
constexpr UINT StartupTimerPeriod = 60;

struct WindowState {
    HINSTANCE instance = nullptr;
    HWND main_window = nullptr;
    bool focus = true;
    LogoImage logos[ShellSettings::MaxLogos] = {};
    u32 logo_count = 0;
    u32 current_logo = 0;
    DWORD logo_tick = 0;
    // The initialisation phase, run once on the first start-up timer tick.
    void (*initialize)() = nullptr;
};

WindowState& window_state();

// Loads the logo images of the settings (a file that does not load leaves its entry without a bitmap),
// makes logo 0 current; frees them again.
void load_logos(const ShellSettings& settings);
void free_logos();

// Paints the splash of the phase before initialisation.
void paint_splash();

} // namespace shell

LRESULT main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Called after module index (0-based) of count modules has initialised.
void splash_progress(u32 index, u32 count);
