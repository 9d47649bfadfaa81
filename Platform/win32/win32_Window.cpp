#include "Platform/win32/win32_Internal.h"

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <link.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace win32 {
namespace detail {

WindowClass g_classes[MaxClasses];
Window g_windows[MaxWindows];
i32 g_active = None;
i32 g_focus = None;

namespace {

LogHandler s_log = nullptr;

enum GLState { glUntried, glLoaded, glMissing };
GLState s_gl = glUntried;

void log_to_stderr(const char* text) {
    std::fputs(text, stderr);
}

} // namespace

void log_error(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    (s_log ? s_log : log_to_stderr)(text);
}

void set_log(LogHandler handler) {
    s_log = handler;
}

bool split_handle(const void* handle, HandleKind kind, u32& index, u16& generation) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if ((value >> 24) != kind)
        return false;
    index = u32(value & 0xFF);
    generation = u16((value >> 8) & 0xFFFF);
    return true;
}

bool video_ready() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Ctrl+C ends the process as it would without SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The splash draws into the driver's own framebuffer; a GL-backed one would cost a GL start-up.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    if (!std::getenv("SDL_VIDEODRIVER")) {
        log_error("no display (%s), using the offscreen video driver\n", SDL_GetError());
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
    }
    log_error("cannot start SDL video: %s\n", SDL_GetError());
    errno = EIO;
    return false;
}

namespace {

int count_objects(dl_phdr_info*, size_t, void* count) {
    ++*static_cast<u32*>(count);
    return 0;
}

// Marks every object past the first `skip` of the load order as never to be unloaded.
int keep_loaded(dl_phdr_info* info, size_t, void* skip) {
    u32& left = *static_cast<u32*>(skip);
    if (left > 0) {
        --left;
        return 0;
    }
    if (info->dlpi_name && *info->dlpi_name)
        if (void* handle = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
    return 0;
}

} // namespace

bool gl_ready() {
    if (s_gl != glUntried)
        return s_gl == glLoaded;
    u32 before = 0;
    dl_iterate_phdr(count_objects, &before);
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        s_gl = glMissing;
        log_error("no OpenGL in the \"%s\" video driver (%s): windows are made without it\n",
                  SDL_GetCurrentVideoDriver(), SDL_GetError());
        return false;
    }
    // The GL driver and the libraries it brought stay loaded for the process: starting them is the costly
    // part of a video start, and what they keep allocated is known only to their own data.
    dl_iterate_phdr(keep_loaded, &before);
    s_gl = glLoaded;
    return true;
}

bool offscreen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") == 0;
}

HWND window_handle(u32 index) {
    return make_handle<HWND>(kindWindow, index, g_windows[index].generation);
}

Window* window_at(u32 index, u16 generation) {
    if (index >= MaxWindows || !g_windows[index].used || g_windows[index].generation != generation)
        return nullptr;
    return &g_windows[index];
}

Window* find_window(HWND window, u32* index) {
    u32 i = 0;
    u16 generation = 0;
    Window* w = split_handle(window, kindWindow, i, generation) ? window_at(i, generation) : nullptr;
    if (!w)
        return fail(EBADF, static_cast<Window*>(nullptr));
    if (index)
        *index = i;
    return w;
}

i32 window_of_sdl_id(u32 sdl_id) {
    for (u32 i = 0; i < MaxWindows; ++i)
        if (g_windows[i].used && g_windows[i].sdl_id == sdl_id)
            return i32(i);
    return None;
}

LRESULT send_to(u32 index, UINT message, WPARAM wparam, LPARAM lparam) {
    if (index >= MaxWindows || !g_windows[index].used)
        return 0;
    const WNDPROC proc = g_classes[g_windows[index].window_class].proc;
    return proc(window_handle(index), message, wparam, lparam);
}

bool is_wide(u32 index) {
    return g_classes[g_windows[index].window_class].wide;
}

void frame_metrics(DWORD style, LONG& border, LONG& caption) {
    border = 0;
    if (style & WS_THICKFRAME)
        border = FrameSizing;
    else if (style & WS_DLGFRAME)
        border = FrameFixed;
    else if (style & WS_BORDER)
        border = 1;
    caption = (style & WS_CAPTION) == WS_CAPTION ? CaptionHeight : 0;
}

bool client_origin(u32 index, POINT& origin) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(g_windows[index].sdl, &x, &y);
    origin = {x, y};
    return true;
}

void deactivate_window(u32 index) {
    if (g_active != i32(index))
        return;
    g_active = None;
    send_to(index, WM_ACTIVATE, WA_INACTIVE, 0);
    if (g_focus == i32(index)) {
        g_focus = None;
        send_to(index, WM_KILLFOCUS, 0, 0);
    }
}

void activate_window(u32 index, bool raise) {
    if (g_active != i32(index)) {
        const i32 previous = g_active;
        if (previous != None)
            deactivate_window(u32(previous));
        g_active = i32(index);
        if (raise && !offscreen())
            SDL_RaiseWindow(g_windows[index].sdl);
        send_to(index, WM_ACTIVATE, WA_ACTIVE, previous != None ? LPARAM(window_handle(u32(previous))) : 0);
    }
    if (g_active == i32(index) && g_focus != i32(index)) {
        const i32 previous = g_focus;
        g_focus = i32(index);
        send_to(index, WM_SETFOCUS, previous != None ? WPARAM(window_handle(u32(previous))) : 0, 0);
    }
}

void report_size(u32 index) {
    Window& w = g_windows[index];
    const Uint32 flags = SDL_GetWindowFlags(w.sdl);
    WPARAM kind = SIZE_RESTORED;
    int width = 0, height = 0;
    if (flags & SDL_WINDOW_MINIMIZED) {
        kind = SIZE_MINIMIZED;
    } else {
        SDL_GetWindowSize(w.sdl, &width, &height);
        if (flags & SDL_WINDOW_MAXIMIZED)
            kind = SIZE_MAXIMIZED;
    }
    if (w.size_sent && w.size_kind == kind && w.size_width == width && w.size_height == height)
        return;
    w.size_sent = true;
    w.size_kind = kind;
    w.size_width = width;
    w.size_height = height;
    if (kind != SIZE_MINIMIZED)
        w.invalid = true;
    send_to(index, WM_SIZE, kind, MAKELPARAM(WORD(width), WORD(height)));
}

u32 utf16_to_utf8(const char16_t* text, char* out, u32 size) {
    if (!out || size == 0)
        return 0;
    u32 used = 0;
    for (const char16_t* p = text; p && *p; ++p) {
        u32 c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        char bytes[4];
        u32 n = 0;
        if (c < 0x80) {
            bytes[n++] = char(c);
        } else if (c < 0x800) {
            bytes[n++] = char(0xC0 | (c >> 6));
            bytes[n++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes[n++] = char(0xE0 | (c >> 12));
            bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = char(0x80 | (c & 0x3F));
        } else {
            bytes[n++] = char(0xF0 | (c >> 18));
            bytes[n++] = char(0x80 | ((c >> 12) & 0x3F));
            bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = char(0x80 | (c & 0x3F));
        }
        if (used + n >= size)
            break;
        std::memcpy(out + used, bytes, n);
        used += n;
    }
    out[used] = 0;
    return used;
}

u32 next_code_point(const char*& text) {
    const u8* p = reinterpret_cast<const u8*>(text);
    u32 c = p[0];
    u32 length = 1;
    if (c >= 0xF0 && c < 0xF8)
        c &= 0x07, length = 4;
    else if (c >= 0xE0)
        c &= 0x0F, length = 3;
    else if (c >= 0xC0)
        c &= 0x1F, length = 2;
    else if (c >= 0x80)
        length = 0;
    for (u32 i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            length = 0;
            break;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (length == 0) {
        text += 1;
        return 0xFFFD;
    }
    text += length;
    return c;
}

} // namespace detail

using namespace detail;

void set_log_handler(LogHandler handler) {
    set_log(handler);
}

bool start_video() {
    if (!video_ready())
        return false;
    gl_ready();
    return true;
}

SDL_Window* sdl_window(HWND window) {
    Window* w = find_window(window);
    return w ? w->sdl : nullptr;
}

bool client_size(void* window, u32& width, u32& height) {
    RECT r = {};
    if (!GetClientRect(static_cast<HWND>(window), &r))
        return false;
    width = u32(r.right - r.left);
    height = u32(r.bottom - r.top);
    return true;
}

void shutdown() {
    for (u32 i = 0; i < MaxWindows; ++i)
        if (g_windows[i].used)
            DestroyWindow(window_handle(i));
    shutdown_messages();
    shutdown_gdi();
    shutdown_input();
    shutdown_raw_input();
    shutdown_events();
    for (WindowClass& c : g_classes)
        c = WindowClass{};
    g_active = g_focus = None;
    if (s_gl == glLoaded)
        SDL_GL_UnloadLibrary();
    s_gl = glUntried;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace win32

using namespace win32;
using namespace win32::detail;

namespace {

i32 find_class(const char* name) {
    for (u32 i = 0; i < MaxClasses; ++i)
        if (g_classes[i].used && strcasecmp(g_classes[i].name, name) == 0)
            return i32(i);
    return None;
}

ATOM register_class(bool wide, UINT style, WNDPROC proc, HBRUSH background, const char* name) {
    if (!proc || !name || !*name || std::strlen(name) > MaxClassName)
        return fail(EINVAL, ATOM(0));
    if (find_class(name) != None)
        return fail(EEXIST, ATOM(0));
    for (u32 i = 0; i < MaxClasses; ++i) {
        WindowClass& c = g_classes[i];
        if (c.used)
            continue;
        c = WindowClass{true, wide, style, proc, background, {}};
        std::strcpy(c.name, name);
        return ATOM(0xC000 + i);
    }
    log_error("window class table full (%u classes), cannot register \"%s\"\n", MaxClasses, name);
    return fail(ENOSPC, ATOM(0));
}

HWND create_window(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y, int width,
                   int height, HWND parent) {
    if (!class_name || (style & WS_CHILD) || width < 0 || height < 0)
        return fail(EINVAL, HWND(nullptr));
    u32 ignored = 0;
    u16 generation = 0;
    if (parent && !split_handle(parent, kindDesktop, ignored, generation) && !find_window(parent))
        return fail(EBADF, HWND(nullptr));
    const i32 window_class = find_class(class_name);
    if (window_class == None)
        return fail(ENOENT, HWND(nullptr));
    i32 slot = None;
    for (u32 i = 0; i < MaxWindows && slot == None; ++i)
        if (!g_windows[i].used)
            slot = i32(i);
    if (slot == None) {
        log_error("window table full (%u windows), cannot create \"%s\"\n", MaxWindows, title ? title : "");
        return fail(ENOSPC, HWND(nullptr));
    }
    if (!video_ready())
        return nullptr;

    LONG border = 0, caption = 0;
    frame_metrics(style, border, caption);
    const int client_width = width - 2 * border > 1 ? width - 2 * border : 1;
    const int client_height = height - 2 * border - caption > 1 ? height - 2 * border - caption : 1;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION)
        flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if (ex_style & WS_EX_TOPMOST)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    const int sdl_x = x + border, sdl_y = y + border + caption;
    SDL_Window* sdl = nullptr;
    if (gl_ready()) {
        sdl =
            SDL_CreateWindow(title ? title : "", sdl_x, sdl_y, client_width, client_height, flags | SDL_WINDOW_OPENGL);
        if (!sdl)
            log_error("cannot create window \"%s\" for OpenGL (%s), making it without\n", title ? title : "",
                      SDL_GetError());
    }
    if (!sdl)
        sdl = SDL_CreateWindow(title ? title : "", sdl_x, sdl_y, client_width, client_height, flags);
    if (!sdl) {
        log_error("cannot create window \"%s\": %s\n", title ? title : "", SDL_GetError());
        return fail(EIO, HWND(nullptr));
    }
    Window& w = g_windows[slot];
    const u16 next_generation = u16(w.generation + 1 ? w.generation + 1 : 1);
    w = Window{};
    w.used = true;
    w.generation = next_generation;
    w.window_class = u32(window_class);
    w.sdl = sdl;
    w.sdl_id = SDL_GetWindowID(sdl);
    w.style = style & ~WS_VISIBLE;
    w.ex_style = ex_style;
    const HWND handle = window_handle(u32(slot));
    if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

void show(u32 index, bool activate) {
    Window& w = g_windows[index];
    if (!w.visible) {
        SDL_ShowWindow(w.sdl);
        w.visible = true;
        w.invalid = true;
        report_size(index);
    }
    if (activate && g_windows[index].used)
        activate_window(index, true);
}

void hide(u32 index) {
    Window& w = g_windows[index];
    if (!w.visible)
        return;
    SDL_HideWindow(w.sdl);
    w.visible = false;
    deactivate_window(index);
}

} // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* c) {
    if (!c || c->cbSize != sizeof(WNDCLASSEXW))
        return fail(EINVAL, ATOM(0));
    char name[MaxClassName + 2];
    utf16_to_utf8(c->lpszClassName, name, sizeof(name));
    return register_class(true, c->style, c->lpfnWndProc, c->hbrBackground, c->lpszClassName ? name : nullptr);
}

ATOM RegisterClassExA(const WNDCLASSEXA* c) {
    if (!c || c->cbSize != sizeof(WNDCLASSEXA))
        return fail(EINVAL, ATOM(0));
    return register_class(false, c->style, c->lpfnWndProc, c->hbrBackground, c->lpszClassName);
}

HWND CreateWindowExW(DWORD ex_style, const WCHAR* class_name, const WCHAR* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE, void*) {
    char name[MaxClassName + 2];
    char text[512];
    utf16_to_utf8(class_name, name, sizeof(name));
    utf16_to_utf8(title, text, sizeof(text));
    return create_window(ex_style, class_name ? name : nullptr, text, style, x, y, width, height, parent);
}

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE, void*) {
    return create_window(ex_style, class_name, title, style, x, y, width, height, parent);
}

BOOL DestroyWindow(HWND window) {
    u32 index = 0;
    Window* w = find_window(window, &index);
    if (!w)
        return FALSE;
    if (w->destroying)
        return TRUE;
    w->destroying = true;
    if (w->visible) {
        SDL_HideWindow(w->sdl);
        w->visible = false;
    }
    deactivate_window(index);
    if (g_focus == i32(index))
        g_focus = None;
    send_to(index, WM_DESTROY, 0, 0);
    forget_window_messages(index);
    release_window_dc(g_windows[index]);
    SDL_DestroyWindow(g_windows[index].sdl);
    const u16 generation = g_windows[index].generation;
    g_windows[index] = Window{};
    g_windows[index].generation = generation;
    return TRUE;
}

HWND GetDesktopWindow() {
    return make_handle<HWND>(kindDesktop, 0, 1);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM lparam) {
    Window* w = find_window(window);
    if (!w)
        return 0;
    switch (message) {
    case WM_SETTEXT:
        SDL_SetWindowTitle(w->sdl, lparam ? reinterpret_cast<const char*>(lparam) : "");
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        w->invalid = false;
        return 0;
    default:
        return 0;
    }
}

BOOL ShowWindow(HWND window, int command) {
    u32 index = 0;
    Window* w = find_window(window, &index);
    if (!w)
        return FALSE;
    const BOOL was_visible = w->visible ? TRUE : FALSE;
    if (command == SW_HIDE)
        hide(index);
    else if (command == SW_SHOW || command == SW_SHOWNORMAL)
        show(index, true);
    return was_visible;
}

BOOL UpdateWindow(HWND window) {
    u32 index = 0;
    Window* w = find_window(window, &index);
    if (!w)
        return FALSE;
    if (w->visible && w->invalid)
        send_to(index, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    if (!window) {
        for (Window& w : g_windows)
            if (w.used)
                w.invalid = true;
        return TRUE;
    }
    Window* w = find_window(window);
    if (!w)
        return FALSE;
    w->invalid = true;
    return TRUE;
}

HWND SetFocus(HWND window) {
    const HWND previous = g_focus != None ? window_handle(u32(g_focus)) : nullptr;
    if (!window) {
        if (g_focus != None) {
            const u32 index = u32(g_focus);
            g_focus = None;
            send_to(index, WM_KILLFOCUS, 0, 0);
        }
        return previous;
    }
    u32 index = 0;
    if (!find_window(window, &index))
        return nullptr;
    activate_window(index, true);
    return previous;
}

HWND GetForegroundWindow() {
    return g_active != None ? window_handle(u32(g_active)) : nullptr;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    u32 index = 0;
    Window* w = find_window(window, &index);
    if (!w)
        return FALSE;
    LONG border = 0, caption = 0;
    frame_metrics(w->style, border, caption);
    if (!(flags & SWP_NOMOVE))
        SDL_SetWindowPosition(w->sdl, x + border, y + border + caption);
    if (!(flags & SWP_NOSIZE)) {
        const int client_width = width - 2 * border > 1 ? width - 2 * border : 1;
        const int client_height = height - 2 * border - caption > 1 ? height - 2 * border - caption : 1;
        SDL_SetWindowSize(w->sdl, client_width, client_height);
        if (w->size_sent)
            report_size(index);
    }
    if (flags & SWP_HIDEWINDOW)
        hide(index);
    else if (flags & SWP_SHOWWINDOW)
        show(index, !(flags & SWP_NOACTIVATE));
    return TRUE;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    Window* w = find_window(window);
    if (!w)
        return 0;
    if (index != GWL_STYLE)
        return fail(EINVAL, LONG(0));
    const DWORD previous = w->style;
    w->style = DWORD(value);
    SDL_SetWindowBordered(w->sdl, (w->style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    return LONG(previous);
}

LONG GetWindowLongA(HWND window, int index) {
    Window* w = find_window(window);
    if (!w)
        return 0;
    return index == GWL_STYLE ? LONG(w->style) : fail(EINVAL, LONG(0));
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect)
        return fail(EINVAL, FALSE);
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect)
        return fail(EINVAL, FALSE);
    LONG border = 0, caption = 0;
    frame_metrics(style, border, caption);
    rect->left -= border;
    rect->right += border;
    rect->top -= border + caption + (menu ? MenuHeight : 0);
    rect->bottom += border;
    return TRUE;
}

namespace {

bool desktop_rect(HWND window, RECT* rect) {
    u32 index = 0;
    u16 generation = 0;
    if (!split_handle(window, kindDesktop, index, generation))
        return false;
    *rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return true;
}

} // namespace

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect)
        return fail(EINVAL, FALSE);
    if (desktop_rect(window, rect))
        return TRUE;
    Window* w = find_window(window);
    if (!w)
        return FALSE;
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    *rect = {0, 0, width, height};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect)
        return fail(EINVAL, FALSE);
    if (desktop_rect(window, rect))
        return TRUE;
    u32 index = 0;
    Window* w = find_window(window, &index);
    if (!w)
        return FALSE;
    POINT origin{};
    client_origin(index, origin);
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    *rect = {origin.x, origin.y, origin.x + width, origin.y + height};
    return AdjustWindowRect(rect, w->style, FALSE);
}

BOOL ClientToScreen(HWND window, POINT* point) {
    u32 index = 0;
    if (!point)
        return fail(EINVAL, FALSE);
    if (!find_window(window, &index))
        return FALSE;
    POINT origin{};
    client_origin(index, origin);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    u32 index = 0;
    if (!point)
        return fail(EINVAL, FALSE);
    if (!find_window(window, &index))
        return FALSE;
    POINT origin{};
    client_origin(index, origin);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int GetSystemMetrics(int index) {
    if (!video_ready())
        return 0;
    if (index == SM_DIGITIZER)
        return digitizer_flags();
    SDL_Rect primary{};
    SDL_GetDisplayBounds(0, &primary);
    const int displays = SDL_GetNumVideoDisplays();
    SDL_Rect all = primary;
    for (int i = 1; i < displays; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) == 0)
            SDL_UnionRect(&all, &bounds, &all);
    }
    switch (index) {
    case SM_CXSCREEN:
        return primary.w;
    case SM_CYSCREEN:
        return primary.h;
    case SM_XVIRTUALSCREEN:
        return all.x;
    case SM_YVIRTUALSCREEN:
        return all.y;
    case SM_CXVIRTUALSCREEN:
        return all.w;
    case SM_CYVIRTUALSCREEN:
        return all.h;
    case SM_CMONITORS:
        return displays > 0 ? displays : 0;
    default:
        return 0;
    }
}

HMODULE GetModuleHandleA(const char* module_name) {
    if (module_name)
        return fail(ENOENT, HMODULE(nullptr));
    return make_handle<HMODULE>(kindInstance, 0, 1);
}

HICON LoadIconA(HINSTANCE instance, const char* name) {
    if (instance || name != IDI_APPLICATION)
        return fail(ENOENT, HICON(nullptr));
    return make_handle<HICON>(kindIcon, 0, 1);
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    if (instance || name != IDC_ARROW)
        return fail(ENOENT, HCURSOR(nullptr));
    return make_handle<HCURSOR>(kindCursor, 0, 1);
}
