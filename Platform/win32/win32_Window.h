// Window classes and windows of the platform that the engine uses, over SDL2. Every window is a
// top-level SDL window (child windows are not offered); a window is created hidden unless its style has
// WS_VISIBLE. Main thread only. Windows are GL-capable (SDL_WINDOW_OPENGL) whenever the video driver has
// GL, so that the Direct3D stand-in can make its context on them; without GL they are plain windows.
//
// Geometry: the client area is the SDL window. The frame around it is this layer's own fixed metrics
// (FrameFixed for WS_CAPTION, FrameSizing for WS_THICKFRAME, CaptionHeight for WS_CAPTION, none for
// WS_POPUP), used alike by AdjustWindowRect, CreateWindowExW, GetWindowRect and SetWindowPos, so that a
// window made from an adjusted rectangle has the client size asked for.
//
// Activation: showing a window with SW_SHOW or SW_SHOWNORMAL activates it and gives it the focus
// (WM_ACTIVATE, then WM_SETFOCUS; the window losing them gets WM_ACTIVATE with WA_INACTIVE and then
// WM_KILLFOCUS). The display's own focus changes arrive the same way. Without a display (SDL's offscreen
// driver, chosen when no other driver starts) nothing else changes the activation, so a shown window
// stays active from the start.
//
// Failures return FALSE, 0 or null and set errno: EINVAL (bad argument), EBADF (invalid window),
// ENOENT (unknown class), EEXIST (class name taken), ENOSPC (table full), EIO (SDL failed).
#pragma once

#include "Core/base/Types.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Types.h"

// Class styles.
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// ShowWindow commands; other values leave the window as it is.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Get/SetWindowLongA indices: the style is the one offered.
constexpr int GWL_STYLE = -16;

// GetSystemMetrics indices.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_DIGITIZER = 94;

// Stock icon and cursor names.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

namespace win32 {
// The frame metrics of this layer, in pixels.
constexpr LONG FrameFixed = 3;
constexpr LONG FrameSizing = 8;
constexpr LONG CaptionHeight = 23;
constexpr LONG MenuHeight = 19;
} // namespace win32

struct WNDCLASSEXW {
    UINT cbSize; // sizeof(WNDCLASSEXW)
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const WCHAR* lpszMenuName;
    const WCHAR* lpszClassName;
    HICON hIconSm;
};

struct WNDCLASSEXA {
    UINT cbSize; // sizeof(WNDCLASSEXA)
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

// Registers a class by name (compared without case); 0 when the record is incomplete, the name is taken
// or the table is full. Text of windows of a class registered with the W form is UTF-16 (WM_CHAR).
ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
ATOM RegisterClassExA(const WNDCLASSEXA* window_class);

// Creates a window of a registered class; x, y, width and height are the outer rectangle (see the frame
// metrics above). The parent may be null or the desktop window. Null on failure.
HWND CreateWindowExW(DWORD ex_style, const WCHAR* class_name, const WCHAR* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Deactivates the window when active, sends WM_DESTROY, drops its timers and waiting messages and its
// device context, and closes it. The handle is invalid afterwards.
BOOL DestroyWindow(HWND window);
// The pseudo window standing for the desktop: a parent for top-level windows; its client and window
// rectangles are the primary screen.
HWND GetDesktopWindow();

// WM_SETTEXT (lParam: 8-bit text) sets the title and returns TRUE; WM_CLOSE destroys the window;
// WM_PAINT validates the window's area. Every message returns 0 otherwise.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Returns whether the window was visible before. Showing sends WM_SIZE the first time.
BOOL ShowWindow(HWND window, int command);
// Sends WM_PAINT at once when the window is visible and its area invalid.
BOOL UpdateWindow(HWND window);
// Marks the whole client area invalid (rect and erase are not used); null: every window.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Activates the window and gives it the focus; null takes the focus away (WM_KILLFOCUS). Returns the
// window that had the focus.
HWND SetFocus(HWND window);
// The active window (the one that has had WM_ACTIVATE last), null when none is.
HWND GetForegroundWindow();
// Moves and sizes the window (outer rectangle) and shows or hides it; WM_SIZE is sent when the client
// size changes. The z-order is not kept.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);

// Replaces the window's style (GWL_STYLE) and returns the previous one: a style with the whole WS_CAPTION is a
// bordered SDL window, any other (WS_POPUP) a borderless one; the client size stays, so a SetWindowPos with the
// adjusted rectangle follows. SWP_FRAMECHANGED needs nothing more here. 0 (errno EINVAL) for another index.
LONG SetWindowLongA(HWND window, int index, LONG value);
// The window's style (GWL_STYLE); 0 (errno EINVAL) for another index.
LONG GetWindowLongA(HWND window, int index);
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
// Grows a client rectangle into the outer rectangle of a window of that style.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
// (0, 0, width, height) of the client area.
BOOL GetClientRect(HWND window, RECT* rect);
// The outer rectangle in screen coordinates.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);

// The primary screen's size, the virtual screen (all displays), the number of displays, and
// SM_DIGITIZER: the touch-input capabilities (0: no touch screen). 0 for other indices.
int GetSystemMetrics(int index);

// The instance handle of the process for a null name; null for any other module.
HMODULE GetModuleHandleA(const char* module_name);
// IDI_APPLICATION / IDC_ARROW with a null instance give the stock icon and cursor; the executable holds
// no icon resources, so every other request gives null.
HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
