// Keyboard, cursor, raw-input and touch calls of the platform that the engine uses, over SDL2. The key
// and button state is the one the window messages have reported: a key changes as its key message leaves the
// queue (taken or dropped), so while a key's message is handled the keys pressed and released around it in
// the same burst of events still show as they were then; while a key's release is handled, the modifiers held
// when it went down count as held (a chord whose modifier was let go first is still the chord); a mouse button
// changes as SDL reports it. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Types.h"

// Virtual keys. Letters and digits are their upper-case characters ('A' to 'Z', '0' to '9'). The
// modifier messages carry VK_SHIFT, VK_CONTROL and VK_MENU; GetAsyncKeyState also answers for either side.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60; // to VK_NUMPAD9 = 0x69
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70; // to VK_F24 = 0x87
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_1 = 0xBA;     // ;:
constexpr int VK_OEM_PLUS = 0xBB;  // =+
constexpr int VK_OEM_COMMA = 0xBC; // ,<
constexpr int VK_OEM_MINUS = 0xBD; // -_
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF; // /?
constexpr int VK_OEM_3 = 0xC0; // the key left of 1 (`~)
constexpr int VK_OEM_4 = 0xDB; // [{
constexpr int VK_OEM_5 = 0xDC; // backslash |
constexpr int VK_OEM_6 = 0xDD; // ]}
constexpr int VK_OEM_7 = 0xDE; // '"
constexpr int VK_OEM_102 = 0xE2;

// The most significant bit is set while the key or mouse button is down.
SHORT GetAsyncKeyState(int virtual_key);

// The cursor display counter: the cursor shows while it is at least 0 and a cursor is set. Returns the
// new counter.
int ShowCursor(BOOL show);
// Sets the cursor shape (null hides the cursor) and returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
// The cursor in screen coordinates: where the last mouse message or SetCursorPos put it.
BOOL GetCursorPos(POINT* point);
// Moves the cursor, kept inside the virtual screen; the display's pointer moves with it when the
// driver can do that.
BOOL SetCursorPos(int x, int y);

// Mouse capture: the window keeps the mouse's input while the pointer is outside it (SDL_CaptureMouse,
// where the display offers it). SetCapture returns the window that had the capture before, null for none
// or for an invalid window (EBADF; the capture then stays as it was).
HWND SetCapture(HWND window);
// Ends the capture, if any; TRUE.
BOOL ReleaseCapture();
// The window with the capture; null when none has it or that window is gone.
HWND GetCapture();

// Raw input. One raw mouse is offered, the display's pointer (SDL cannot tell mice apart): once a window
// registers for mice (usage page 1, usage 2; hwndTarget null: the window with the focus when the input
// arrives), each SDL mouse motion, button and wheel event also becomes a WM_INPUT for that window whose
// lParam reads, through GetRawInputData, as a relative report (lLastX, lLastY: SDL's relative motion) with
// the button flags of the event, or RI_MOUSE_WHEEL with the wheel distance in usButtonData. Input that
// the system made from touch gives no reports. With RIDEV_NOLEGACY that window gets no mouse messages
// (WM_MOUSEMOVE, buttons, wheel) of its own; RIDEV_REMOVE ends the registration. A report stays readable
// until MaxRawReports newer ones have arrived. Test hooks (namespace win32, below) replace the device list
// and make reports for any device handle.
struct RawInputHandle;
using HRAWINPUT = RawInputHandle*;

constexpr DWORD RIM_TYPEMOUSE = 0;
constexpr DWORD RIM_TYPEKEYBOARD = 1;
constexpr DWORD RIM_TYPEHID = 2;
constexpr UINT RID_INPUT = 0x10000003;
constexpr UINT RID_HEADER = 0x10000005;
constexpr UINT RIDI_DEVICENAME = 0x20000007;
constexpr DWORD RIDEV_REMOVE = 0x00000001;
constexpr DWORD RIDEV_NOLEGACY = 0x00000030;
constexpr DWORD RIDEV_CAPTUREMOUSE = 0x00000200;
constexpr WORD HID_USAGE_PAGE_GENERIC = 0x01;
constexpr WORD HID_USAGE_GENERIC_MOUSE = 0x02;
constexpr WORD MOUSE_MOVE_RELATIVE = 0x00;
constexpr WORD MOUSE_MOVE_ABSOLUTE = 0x01;
constexpr WORD MOUSE_ATTRIBUTES_CHANGED = 0x04;
constexpr WORD RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
constexpr WORD RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
constexpr WORD RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
constexpr WORD RI_MOUSE_RIGHT_BUTTON_UP = 0x0008;
constexpr WORD RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
constexpr WORD RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020;
constexpr WORD RI_MOUSE_WHEEL = 0x0400;

struct RAWINPUTDEVICELIST {
    HANDLE hDevice;
    DWORD dwType;
};

struct RAWINPUTDEVICE {
    WORD usUsagePage;
    WORD usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};

// sizeof is 24 here (pointer-sized handle and wParam), the header size GetRawInputData asks for.
struct RAWINPUTHEADER {
    DWORD dwType;
    DWORD dwSize; // the whole report's size
    HANDLE hDevice;
    WPARAM wParam;
};

struct RAWMOUSE {
    WORD usFlags;
    union {
        DWORD ulButtons;
        struct {
            WORD usButtonFlags;
            WORD usButtonData;
        };
    };
    DWORD ulRawButtons;
    LONG lLastX;
    LONG lLastY;
    DWORD ulExtraInformation;
};

struct RAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
    } data;
};

// With a null list *count receives the number of devices and the result is 0; otherwise the devices are
// copied when *count has room for them all (their number is the result), else (UINT)-1 (ENOBUFS) with
// *count set to the number needed.
UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count, UINT entry_size);
// RIDI_DEVICENAME: the device's name in *size characters with its terminator; null data or too small a
// size sets *size to the characters needed (the result 0, or (UINT)-1 with ENOBUFS). (UINT)-1 (EINVAL) for
// an unknown device or command.
UINT GetRawInputDeviceInfoA(HANDLE device, UINT command, void* data, UINT* size);
// Only mice (usage page 1, usage 2) can be registered; FALSE (ENODEV) for anything else.
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT entry_size);
// header_size must be sizeof(RAWINPUTHEADER). RID_INPUT reads the whole report, RID_HEADER its header: with
// null data *size receives the bytes needed and the result is 0; otherwise the bytes copied, or
// (UINT)-1 (ENOBUFS) when *size is too small. (UINT)-1 (EINVAL) for an unknown or overwritten handle.
UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT header_size);

namespace win32 {

constexpr u32 MaxRawReports = 256;
constexpr u32 MaxRawDevices = 16;

// A device of the test hook's list.
struct RawDevice {
    const char* name; // copied, at most 255 characters
    DWORD type;       // RIM_TYPEMOUSE, RIM_TYPEKEYBOARD or RIM_TYPEHID
};
// Replaces the device list (SDL's pointer is then none of them, so it sends no reports); null and 0
// restore the display's one mouse. False for more than MaxRawDevices devices.
bool set_raw_devices(const RawDevice* devices, u32 count);

// A report as a device would send it: size is the whole report's size as GetRawInputData gives it
// (0: sizeof(RAWINPUT); a larger size reads as the report followed by zeros).
struct RawReport {
    HANDLE device = nullptr;
    DWORD type = RIM_TYPEMOUSE;
    RAWMOUSE mouse{};
    UINT size = 0;
};
// Keeps the report and returns its handle (null, EINVAL, for a size above 65536 bytes).
HRAWINPUT make_raw_input(const RawReport& report);
// Also queues WM_INPUT (wParam 0) with it for the window. False for an invalid window or a full queue.
bool queue_raw_input(HWND window, const RawReport& report);

} // namespace win32

// Touch input from the display's touch screens (GetSystemMetrics(SM_DIGITIZER) tells whether there is
// one). A window registered with RegisterTouchWindow receives WM_TOUCH: wParam's low word is the number of
// inputs (one per message from the display; a handle made with win32::open_touch_input holds several),
// lParam the handle to read them with GetTouchInputInfo and to give back with CloseTouchInputHandle. A
// contact keeps its dwID from TOUCHEVENTF_DOWN to TOUCHEVENTF_UP; the position is in hundredths of a
// screen pixel. At most MaxTouchInputs handles are open at a time; input beyond that is dropped with a
// log line.
struct TouchInputHandle;
using HTOUCHINPUT = TouchInputHandle*;

constexpr int NID_INTEGRATED_TOUCH = 0x01;
constexpr int NID_EXTERNAL_TOUCH = 0x02;
constexpr int NID_INTEGRATED_PEN = 0x04;
constexpr int NID_EXTERNAL_PEN = 0x08;
constexpr int NID_READY = 0x80;
constexpr ULONG TWF_FINETOUCH = 0x01;
constexpr ULONG TWF_WANTPALM = 0x02;
constexpr DWORD TOUCHEVENTF_MOVE = 0x0001;
constexpr DWORD TOUCHEVENTF_DOWN = 0x0002;
constexpr DWORD TOUCHEVENTF_UP = 0x0004;

struct TOUCHINPUT {
    LONG x; // hundredths of a screen pixel
    LONG y;
    HANDLE hSource;
    DWORD dwID;
    DWORD dwFlags;
    DWORD dwMask;
    DWORD dwTime;
    uintptr_t dwExtraInfo;
    DWORD cxContact;
    DWORD cyContact;
};

namespace win32 {
constexpr u32 MaxTouchInputs = 64;
// The inputs one touch-input handle holds at most.
constexpr u32 MaxInputsPerTouchHandle = 32;
} // namespace win32

BOOL RegisterTouchWindow(HWND window, ULONG flags);
BOOL UnregisterTouchWindow(HWND window);
// Copies the first count inputs of the handle (all of them when it holds fewer).
BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* inputs, int entry_size);
BOOL CloseTouchInputHandle(HTOUCHINPUT input);

// The feedback the platform draws for touch and pen input on a window. The display here draws none, so
// SetWindowFeedbackSetting only records its calls (win32::feedback_calls); it is found at run time in
// "user32.dll", as on systems that may lack it.
enum FEEDBACK_TYPE : int {
    FEEDBACK_TOUCH_CONTACTVISUALIZATION = 1,
    FEEDBACK_PEN_BARRELVISUALIZATION = 2,
    FEEDBACK_PEN_TAP = 3,
    FEEDBACK_PEN_DOUBLETAP = 4,
    FEEDBACK_PEN_PRESSANDHOLD = 5,
    FEEDBACK_PEN_RIGHTTAP = 6,
    FEEDBACK_TOUCH_TAP = 7,
    FEEDBACK_TOUCH_DOUBLETAP = 8,
    FEEDBACK_TOUCH_PRESSANDHOLD = 9,
    FEEDBACK_TOUCH_RIGHTTAP = 10,
    FEEDBACK_GESTURE_PRESSANDTAP = 11,
};

// FALSE (EBADF) for an invalid window, FALSE (EINVAL) for a type outside 1 to 11.
BOOL SetWindowFeedbackSetting(HWND window, FEEDBACK_TYPE feedback, DWORD flags, UINT size, const void* configuration);

// Run-time lookup of platform functions. The one library offered is "user32.dll" (the name compared
// without case), and in it only SetWindowFeedbackSetting; other names give null (ENOENT). Every
// LoadLibraryA that succeeds needs its FreeLibrary; a library freed as often as it was loaded is gone.
// A generic function pointer: cast to the function's own type before calling.
using FARPROC = void (*)();
HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

// Test hooks for the touch calls. win32::shutdown restores the defaults.
namespace win32 {

// Makes GetSystemMetrics(SM_DIGITIZER) answer flags; a negative value restores the answer from the
// display's touch screens.
void set_digitizer(int flags);

// Opens a touch-input handle holding copies of the count inputs, as if one WM_TOUCH carried them; the
// caller gives it back with CloseTouchInputHandle. Null (EINVAL) for no inputs or more than
// MaxInputsPerTouchHandle, null (ENOSPC) when every handle is open.
HTOUCHINPUT open_touch_input(const TOUCHINPUT* inputs, u32 count);

struct FeedbackCall {
    HWND window;
    FEEDBACK_TYPE feedback;
    DWORD flags;
    UINT size;
    bool has_value; // a configuration of 4 bytes was given
    u32 value;
};
constexpr u32 MaxFeedbackCalls = 64;
// The SetWindowFeedbackSetting calls that succeeded, oldest first (the first MaxFeedbackCalls); the count.
u32 feedback_calls(const FeedbackCall** calls);

} // namespace win32
