#include "Engine/Shell/g_MainWindow.h"

#include "Core/app/Core.h"
#include "Core/app/MessageHook.h"
#include "Core/app/Updatable.h"
#include "Core/base/Log.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/str/StringUtil.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_Console.h"
#include "Engine/Shell/g_Shell.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"

namespace {

constexpr COLORREF SplashTextColour = RGB(153, 204, 255);
constexpr COLORREF SplashBarColour = RGB(37, 51, 64);

bool key_down(int key) {
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

void splash_centre(HWND window, RECT& client, LONG& cx, LONG& cy) {
    GetClientRect(window, &client);
    cx = (client.right - client.left) / 2;
    cy = (client.bottom - client.top) / 2;
}

void draw_loading_text(HWND window) {
    HDC dc = GetDC(window);
    if (!dc)
        return;
    RECT client{};
    LONG cx = 0, cy = 0;
    splash_centre(window, client, cx, cy);
    RECT text_rect{cx - 100, cy - 20, cx + 100, cy + 20};
    LOGFONTW lf{};
    GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof(lf), &lf);
    lf.lfHeight = -24;
    lf.lfWidth = 0;
    lf.lfEscapement = 0;
    lf.lfOrientation = 0;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 0;
    lf.lfUnderline = 0;
    lf.lfStrikeOut = 0;
    lf.lfCharSet = 0;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    lf.lfClipPrecision = 0;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = 0;
    const char16_t face[] = u"Arial";
    for (u32 i = 0; i < sizeof(face) / sizeof(face[0]); ++i)
        lf.lfFaceName[i] = face[i];
    HFONT font = CreateFontIndirectW(&lf);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(dc, SplashTextColour);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    DrawTextA(dc, "...Loading...", 13, &text_rect, DT_CENTER | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
    if (old_font)
        SelectObject(dc, old_font);
    ReleaseDC(window, dc);
    if (font)
        DeleteObject(font);
}

void draw_logo(HWND window, const LogoImage& logo) {
    HDC dc = GetDC(window);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (logo.bitmap && logo.dc && logo.width && logo.height) {
        const LONG client_w = client.right - client.left;
        const LONG client_h = client.bottom - client.top;
        const int w = int(f32(logo.width) / f32(logo.height) * f32(client_h));
        const int x = (client_w - w) / 2;
        StretchBlt(dc, x, 0, w, client_h, logo.dc, 0, 0, int(logo.width), int(logo.height), SRCCOPY);
    }
    ReleaseDC(window, dc);
}

void draw_progress(HWND window, u32 index, u32 count) {
    HDC dc = GetDC(window);
    if (!dc)
        return;
    RECT client{};
    LONG cx = 0, cy = 0;
    splash_centre(window, client, cx, cy);
    RECT bar{cx - 100, cy + 10, cx + 100, cy + 20};
    HBRUSH back = CreateSolidBrush(SplashBarColour);
    HBRUSH front = CreateSolidBrush(SplashTextColour);
    FillRect(dc, &bar, back);
    bar.right = bar.left + LONG(f32(index) / f32(count) * 200.0f);
    FillRect(dc, &bar, front);
    ReleaseDC(window, dc);
    DeleteObject(back);
    DeleteObject(front);
}

void set_time_scale(f32 scale) {
    TimeLine* timeline = TimeLine::Instance();
    timeline->set_scale(scale);
    Log::write("time-scale = %.2f", timeline->scale());
}

void resource_reports(bool with_ctrl) {
    const bool console = console::state().enabled && console::state().created;
    if (console)
        Log::enable_output(ConsoleLogOutput::type_id_of(), false);
    ResourceCache* cache = ResourceCache::Instance();
    if (with_ctrl)
        cache->dump_resources(0);
    else
        cache->dump_memory_usage();
    cache->dump_unused();
    if (console)
        Log::enable_output(ConsoleLogOutput::type_id_of(), true);
    if (!with_ctrl)
        ScriptThread::dump();
}

void timing_report() {
    ShellState& s = shell::state();
    Core* core = Core::Instance();
    core->dump_timings("");
    const f64 frame = core->frame_time();
    const f64 update_share = frame > 0.0 ? 100.0 * s.last_update_time / frame : 0.0;
    const f64 draw_share = frame > 0.0 ? 100.0 * s.last_draw_time / frame : 0.0;
    Log::print("%-20s %3.2f   %3.2f\n", "App::update()", s.last_update_time, update_share);
    Log::print("%-20s %3.2f   %3.2f\n\n", "App::visualize()", s.last_draw_time, draw_share);
    ScriptThread::dump();
}

void memory_snapshot() {
    char name[64];
    StringUtil::format(name, 60, "mem-snapshot-%04u.tms", Core::Instance()->frame_count());
    FileSystem* fs = FileSystem::Instance(0);
    OutStream* out = fs ? fs->open_output(name) : nullptr;
    if (!out)
        return;
    Log::write("saving memory-snapshot to %s...", name);
    MemoryManager::dump_allocations(*out);
    fs->close(out);
    Log::write("done\n");
}

// The debug keys; wparam is the virtual key of a WM_KEYUP.
void debug_key(WPARAM key) {
    ShellState& s = shell::state();
    const bool shift = key_down(VK_SHIFT);
    const bool ctrl = key_down(VK_CONTROL);
    const bool alt = key_down(VK_MENU);
    TimeLine* timeline = TimeLine::Instance();
    switch (key) {
    case VK_F12:
        if (shift)
            resource_reports(ctrl);
        else if (ctrl)
            s.print_stats_request = true;
        else
            timing_report();
        return;
    case 'M':
        if (shift && ctrl)
            memory_snapshot();
        return;
    case VK_OEM_3:
        if (shift)
            console::show();
        return;
    case VK_F9:
        MemoryManager::dump_usage();
        return;
    case VK_F11:
        if (ctrl && !shift)
            timeline->step(s.settings.timeline_step);
        else if (!ctrl && !shift)
            timeline->freeze(!timeline->is_frozen());
        return;
    case VK_OEM_PLUS:
        if (alt && ctrl)
            set_time_scale(timeline->scale() + 0.1f);
        return;
    case VK_OEM_MINUS:
        if (alt && ctrl)
            set_time_scale(timeline->scale() - 0.1f);
        return;
    case '0':
        if (alt && ctrl)
            set_time_scale(1.0f);
        return;
    default:
        return;
    }
}

void input_message(UINT message, WPARAM wparam, LPARAM lparam) {
    shell::WindowState& w = shell::window_state();
    if (!w.focus)
        return;
    MessageHook::dispatch(message, wparam, lparam);
    Application* app = shell::state().application;
    if (app && app->is_retail())
        return;
    if (message == WM_KEYUP)
        debug_key(wparam);
}

void activate(WPARAM wparam) {
    ShellState& s = shell::state();
    Application* app = s.application;
    const WORD state = LOWORD(wparam);
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
        if (!s.window_active) {
            s.window_active = true;
            if (app)
                app->set_active(true);
            Log::note("App", "activated\n");
        }
        if (app)
            app->set_deactivated(false);
        return;
    }
    if (s.settings.sleep_when_inactive) {
        s.window_active = false;
        if (app)
            app->set_active(false);
        Log::note("App", "de-activated\n");
    }
    if (app)
        app->set_deactivated(true);
}

} // namespace

namespace shell {

WindowState& window_state() {
    static WindowState instance;
    return instance;
}

void load_logos(const ShellSettings& settings) {
    WindowState& w = window_state();
    free_logos();
    w.logo_count = settings.logo_count < ShellSettings::MaxLogos ? settings.logo_count : ShellSettings::MaxLogos;
    for (u32 i = 0; i < w.logo_count; ++i) {
        LogoImage& logo = w.logos[i];
        logo = {};
        logo.path = settings.logos[i].image;
        logo.duration = settings.logos[i].duration;
        logo.bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, logo.path.text(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        if (!logo.bitmap)
            continue;
        BITMAP info{};
        if (GetObjectA(logo.bitmap, sizeof(info), &info) && info.bmWidth > 0 && info.bmHeight > 0) {
            logo.width = u32(info.bmWidth);
            logo.height = u32(info.bmHeight);
        }
        HDC window_dc = GetDC(w.main_window);
        logo.dc = CreateCompatibleDC(window_dc);
        if (window_dc)
            ReleaseDC(w.main_window, window_dc);
        if (logo.dc)
            SelectObject(logo.dc, logo.bitmap);
    }
    if (w.logo_count) {
        w.current_logo = 0;
        w.logo_tick = GetTickCount();
    }
}

void free_logos() {
    WindowState& w = window_state();
    for (u32 i = 0; i < w.logo_count; ++i) {
        LogoImage& logo = w.logos[i];
        if (logo.dc)
            DeleteDC(logo.dc);
        if (logo.bitmap)
            DeleteObject(logo.bitmap);
        logo = {};
    }
    w.logo_count = 0;
    w.current_logo = 0;
}

void paint_splash() {
    WindowState& w = window_state();
    ShellState& s = state();
    Core::Instance()->set_window(w.main_window, 1);
    Core::Instance()->set_window(w.main_window, 0);
    if (s.application && s.application->on_paint()) {
        s.app_painted_splash = true;
        return;
    }
    if (w.logo_count)
        draw_logo(w.main_window, w.logos[w.current_logo]);
    else
        draw_loading_text(w.main_window);
}

} // namespace shell

void splash_progress(u32 index, u32 count) {
    shell::WindowState& w = shell::window_state();
    if (w.logo_count) {
        const DWORD now = GetTickCount();
        if (f32(now - w.logo_tick) * 0.001f > w.logos[w.current_logo].duration && w.current_logo + 1 < w.logo_count) {
            ++w.current_logo;
            w.logo_tick = now;
            draw_logo(w.main_window, w.logos[w.current_logo]);
        }
        return;
    }
    if (shell::state().app_painted_splash || count == 0)
        return;
    draw_progress(w.main_window, index, count);
}

LRESULT main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    ShellState& s = shell::state();
    shell::WindowState& w = shell::window_state();
    switch (message) {
    case WM_SETFOCUS:
        w.focus = true;
        return 0;
    case WM_KILLFOCUS:
        w.focus = false;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_CLOSE:
        // The render device needs its window until it is released at shutdown.
        if (s.application && window == w.main_window) {
            s.application->quit();
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_SIZE:
        if (s.application)
            s.application->on_window_resized(LOWORD(uintptr_t(lparam)), HIWORD(uintptr_t(lparam)));
        break;
    case WM_ACTIVATE:
        activate(wparam);
        break;
    case WM_TIMER:
        if (wparam == shell::StartupTimerId && !s.initialized && w.initialize)
            w.initialize();
        break;
    case WM_PAINT:
        if (!s.initialized && window == w.main_window)
            shell::paint_splash();
        break;
    case WM_INPUT:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_TOUCH:
        input_message(message, wparam, lparam);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
