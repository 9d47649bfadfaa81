// The window messages, the message queue and the timers of the platform that the engine uses. Windows
// stand on SDL2 (win32_Window.h); its events arrive as these messages. Main thread only.
//
// PeekMessageW returns, in this order: input messages and window-state changes in the order they
// happened (state changes - activation, focus, size, close - are delivered to the window procedure
// inside the call, as the platform sends them; touch input read in the same call follows), WM_QUIT after
// PostQuitMessage, WM_PAINT for a shown window whose area is invalid (until DefWindowProcA validates it), and WM_TIMER
// for a timer that is due. A timer has at most one WM_TIMER waiting; its next tick is counted from the moment it was
// taken.
#pragma once

#include "Core/base/Types.h"
#include "Platform/win32/win32_Types.h"

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_INPUT = 0x00FF;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_TOUCH = 0x0240;

// WM_ACTIVATE: the low word of wParam.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE: wParam; the client width and height are the low and high words of lParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SETICON: wParam.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// Mouse messages: the buttons and keys held, in wParam (the low word for WM_MOUSEWHEEL, whose high word
// is the signed wheel distance in steps of WHEEL_DELTA and whose lParam holds screen coordinates). The
// other mouse messages carry client coordinates in lParam (GET_X_LPARAM, GET_Y_LPARAM).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr i32 WHEEL_DELTA = 120;
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM value) {
    return SHORT(HIWORD(value));
}

// Key messages: wParam is the virtual key (win32_Input.h); lParam holds the repeat count (bits 0-15,
// always 1 here), the extended-key flag (bit 24), the context code (bit 29: Alt held), the previous key
// state (bit 30: 1 when the key was already down, so an automatic repeat has it set) and the transition
// state (bit 31: 1 for a release). Keys pressed with Alt and without Ctrl, and F10, come as
// WM_SYSKEYDOWN / WM_SYSKEYUP. WM_CHAR carries a character of the text typed (UTF-16 for windows of a
// class registered with RegisterClassExW); backspace, tab, return and escape give 8, 9, 13 and 27.

// PeekMessageW: wRemoveMsg.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// GetMessageExtraInfo: mouse messages that the system made from pen or touch input carry this signature
// in their high 24 bits.
constexpr DWORD MI_WP_SIGNATURE = 0xFF515700;
constexpr DWORD SIGNATURE_MASK = 0xFFFFFF00;

// The minimum and maximum timer periods; SetTimer clamps into this range.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // GetTickCount when the message arose
    POINT pt;   // the cursor in screen coordinates at that time
};

using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

// Takes the next message for the window (null: any window, and WM_QUIT) whose number lies in
// [filter_min, filter_max] (0, 0: any). False when none waits. Input and state changes are read from SDL
// on every call; state changes are delivered whatever the filter.
BOOL PeekMessageW(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
// True for key presses. Characters arrive as WM_CHAR from the typed text whether or not this is called.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of msg->hwnd and returns its result; 0 for messages without a window.
LRESULT DispatchMessageW(const MSG* msg);
// Calls the window procedure at once and returns its result; 0 for an invalid window.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// WM_QUIT with the exit code in wParam becomes due once.
void PostQuitMessage(int exit_code);
// The extra information of the last message PeekMessageW removed (MI_WP_SIGNATURE for mouse messages
// made from touch input, otherwise 0).
LPARAM GetMessageExtraInfo();

// MsgWaitForMultipleObjects: the wake mask (every kind of input counts here) and the results.
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Waits until a message may be taken from the queue (input, a change of window state, WM_QUIT, WM_PAINT
// or a timer that has come due) or milliseconds have passed (INFINITE: no limit): WAIT_OBJECT_0 + count
// for a message (also for any other event SDL reports meanwhile, so a caller may find none), WAIT_TIMEOUT
// when the time ran out. No object handles are offered: count must be 0 (else WAIT_FAILED, EINVAL). The
// wait itself has SDL's millisecond resolution.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask);

// Starts (or restarts) timer id of the window: WM_TIMER with wParam id every period ms. Returns id (1
// for id 0), or 0 for an invalid window, a timer procedure (not supported) or a full timer table.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT period_ms, TIMERPROC procedure);
// Stops the timer; a WM_TIMER not yet taken is dropped. False when there is no such timer.
BOOL KillTimer(HWND window, UINT_PTR id);
// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
