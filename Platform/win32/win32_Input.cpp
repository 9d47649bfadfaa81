#include "Platform/win32/win32_Internal.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <strings.h>

using namespace win32;
using namespace win32::detail;

namespace {

// The keys as SDL has reported them (what the next key message is judged by), and as the key messages taken from
// the queue have reported them (what GetAsyncKeyState answers: a chord whose events all arrive before its
// messages are handled still shows its modifiers held while its key's messages are handled).
bool s_keys[256];
bool s_reported[256];
// For each key that is down, the modifiers held when it went down (chord bits); the chord of the key release
// being handled.
u8 s_press_chord[256];
u8 s_chord = 0;
enum ChordBit : u8 {
    chordLShift = 1,
    chordRShift = 2,
    chordLControl = 4,
    chordRControl = 8,
    chordLMenu = 16,
    chordRMenu = 32
};
POINT s_cursor{0, 0};
int s_cursor_count = 0;
HCURSOR s_cursor_shape = make_handle<HCURSOR>(kindCursor, 0, 1);
HWND s_capture = nullptr;

// Open touch-input handles, and the contacts that are down (SDL's finger id and the dwID given to it).
struct TouchRecord {
    bool used;
    u16 generation;
    u32 count;
    TOUCHINPUT inputs[MaxInputsPerTouchHandle];
};
struct Contact {
    bool used;
    SDL_FingerID finger;
};
constexpr u32 MaxContacts = 32;
TouchRecord s_touch[MaxTouchInputs];
Contact s_contacts[MaxContacts];
bool s_touch_full_logged = false;
int s_digitizer = -1; // the test hook's answer; negative: the display's
FeedbackCall s_feedback[MaxFeedbackCalls];
u32 s_feedback_count = 0;
u32 s_user32_loads = 0;
// The handle of "user32.dll"; slot 0 of the instance handles is the process.
const HMODULE User32 = make_handle<HMODULE>(kindInstance, 1, 1);

struct KeyName {
    SDL_Scancode scancode;
    u8 vk;
    bool extended;
};

// Keys found by their position; letters follow the layout (as SDL reports them) and fall back to their
// position, digits always go by position.
constexpr KeyName KeyTable[] = {
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false},
    {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, false},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
    {SDL_SCANCODE_END, VK_END, true},
    {SDL_SCANCODE_HOME, VK_HOME, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, true},
    {SDL_SCANCODE_UP, VK_UP, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, true},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDL_SCANCODE_INSERT, VK_INSERT, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_LGUI, VK_LWIN, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, true},
    {SDL_SCANCODE_APPLICATION, VK_APPS, true},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, false},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, false},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, false},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, false},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, false},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, false},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT, false},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT, false},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL, false},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL, true},
    {SDL_SCANCODE_LALT, VK_LMENU, false},
    {SDL_SCANCODE_RALT, VK_RMENU, true},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, false},
};

// The virtual key of the side the key is on (VK_LSHIFT, not VK_SHIFT); 0 for keys without one.
int key_of(const SDL_Keysym& key, bool& extended) {
    extended = false;
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return 'A' + (key.sym - SDLK_a);
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
        return 'A' + (key.scancode - SDL_SCANCODE_A);
    if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_9)
        return '1' + (key.scancode - SDL_SCANCODE_1);
    if (key.scancode == SDL_SCANCODE_0)
        return '0';
    if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12)
        return VK_F1 + (key.scancode - SDL_SCANCODE_F1);
    if (key.scancode >= SDL_SCANCODE_F13 && key.scancode <= SDL_SCANCODE_F24)
        return VK_F1 + 12 + (key.scancode - SDL_SCANCODE_F13);
    for (const KeyName& k : KeyTable)
        if (k.scancode == key.scancode) {
            extended = k.extended;
            return k.vk;
        }
    return 0;
}

int generic_key(int vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

bool down_in(const bool* keys, int vk) {
    switch (vk) {
    case VK_SHIFT:
        return keys[VK_LSHIFT] || keys[VK_RSHIFT];
    case VK_CONTROL:
        return keys[VK_LCONTROL] || keys[VK_RCONTROL];
    case VK_MENU:
        return keys[VK_LMENU] || keys[VK_RMENU];
    default:
        return vk >= 0 && vk < 256 && keys[vk];
    }
}

bool down(int vk) {
    return down_in(s_keys, vk);
}

// The chord bits that answer for a modifier's virtual key (generic or of one side); 0 for other keys.
u8 chord_bits(int vk) {
    switch (vk) {
    case VK_SHIFT:
        return chordLShift | chordRShift;
    case VK_LSHIFT:
        return chordLShift;
    case VK_RSHIFT:
        return chordRShift;
    case VK_CONTROL:
        return chordLControl | chordRControl;
    case VK_LCONTROL:
        return chordLControl;
    case VK_RCONTROL:
        return chordRControl;
    case VK_MENU:
        return chordLMenu | chordRMenu;
    case VK_LMENU:
        return chordLMenu;
    case VK_RMENU:
        return chordRMenu;
    default:
        return 0;
    }
}

// The modifiers down as SDL has reported them.
u8 held_chord() {
    u8 bits = 0;
    for (int vk : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU})
        if (s_keys[vk])
            bits |= chord_bits(vk);
    return bits;
}

WPARAM mouse_keys() {
    return (down(VK_LBUTTON) ? MK_LBUTTON : 0) | (down(VK_RBUTTON) ? MK_RBUTTON : 0) | (down(VK_SHIFT) ? MK_SHIFT : 0) |
           (down(VK_CONTROL) ? MK_CONTROL : 0) | (down(VK_MBUTTON) ? MK_MBUTTON : 0);
}

// Keyboard messages go to the window SDL names, else to the window with the focus.
i32 target(u32 sdl_id) {
    const i32 index = window_of_sdl_id(sdl_id);
    return index != None ? index : g_focus;
}

void translate_key(const SDL_KeyboardEvent& event) {
    bool extended = false;
    const int vk = key_of(event.keysym, extended);
    const i32 window = target(event.windowID);
    if (vk == 0)
        return;
    const bool pressed = event.type == SDL_KEYDOWN;
    const bool was_down = s_keys[vk];
    const bool alt_before = down(VK_MENU);
    const bool ctrl_before = down(VK_CONTROL);
    // A key's release is judged by the modifiers held at its press (as SDL orders a quick chord, its modifier
    // may be let go first).
    u8 chord = 0;
    if (!chord_bits(vk)) {
        if (pressed && !was_down)
            s_press_chord[vk] = held_chord();
        if (!pressed) {
            chord = s_press_chord[vk];
            s_press_chord[vk] = 0;
        }
    }
    s_keys[vk] = pressed;
    if (window == None) {
        s_reported[vk] = pressed;
        return;
    }
    const int key = generic_key(vk);
    // A release is judged by the modifiers held while the key was down.
    const bool alt = pressed ? down(VK_MENU) : alt_before;
    const bool ctrl = pressed ? down(VK_CONTROL) : ctrl_before;
    const bool system = key == VK_F10 || (alt && !ctrl);
    const UINT message = pressed ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    const DWORD bits = 1u | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) | (!pressed || was_down ? 1u << 30 : 0) |
                       (pressed ? 0 : 1u << 31);
    if (!queue_key_message(u32(window), message, WPARAM(key), LPARAM(bits), u8(vk), pressed, chord))
        s_reported[vk] = pressed;
    if (pressed && !system && (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE))
        queue_message(u32(window), WM_CHAR,
                      WPARAM(key == VK_BACK     ? 8
                             : key == VK_TAB    ? 9
                             : key == VK_RETURN ? 13
                                                : 27),
                      LPARAM(bits), 0);
}

void translate_text(const SDL_TextInputEvent& event) {
    const i32 window = target(event.windowID);
    if (window == None)
        return;
    const bool wide = is_wide(u32(window));
    for (const char* p = event.text; *p;) {
        const u32 c = next_code_point(p);
        if (!wide) {
            queue_message(u32(window), WM_CHAR, c < 256 ? c : '?', 1, 0);
        } else if (c >= 0x10000) {
            queue_message(u32(window), WM_CHAR, 0xD800 + ((c - 0x10000) >> 10), 1, 0);
            queue_message(u32(window), WM_CHAR, 0xDC00 + ((c - 0x10000) & 0x3FF), 1, 0);
        } else {
            queue_message(u32(window), WM_CHAR, c, 1, 0);
        }
    }
}

DWORD extra_of(Uint32 which) {
    return which == SDL_TOUCH_MOUSEID ? MI_WP_SIGNATURE | 0x80 : 0;
}

// Mouse messages go to the window the pointer is over; the cursor follows them.
i32 mouse_window(u32 sdl_id, int x, int y) {
    const i32 index = window_of_sdl_id(sdl_id);
    if (index == None)
        return None;
    POINT origin{};
    client_origin(u32(index), origin);
    s_cursor = {origin.x + x, origin.y + y};
    return index;
}

void translate_motion(const SDL_MouseMotionEvent& event) {
    const i32 window = mouse_window(event.windowID, event.x, event.y);
    SDL_Event e{};
    e.motion = event;
    if (raw_mouse_input(e, window))
        return;
    if (window != None)
        queue_message(u32(window), WM_MOUSEMOVE, mouse_keys(), MAKELPARAM(WORD(event.x), WORD(event.y)),
                      extra_of(event.which));
}

void translate_button(const SDL_MouseButtonEvent& event) {
    const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
    int vk = 0;
    UINT message = 0;
    switch (event.button) {
    case SDL_BUTTON_LEFT:
        vk = VK_LBUTTON, message = pressed ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        vk = VK_RBUTTON, message = pressed ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        vk = VK_MBUTTON, message = pressed ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    default:
        return;
    }
    s_keys[vk] = pressed;
    s_reported[vk] = pressed;
    const i32 window = mouse_window(event.windowID, event.x, event.y);
    SDL_Event e{};
    e.button = event;
    if (raw_mouse_input(e, window))
        return;
    if (window != None)
        queue_message(u32(window), message, mouse_keys(), MAKELPARAM(WORD(event.x), WORD(event.y)),
                      extra_of(event.which));
}

void translate_wheel(const SDL_MouseWheelEvent& event) {
    const i32 window = window_of_sdl_id(event.windowID);
    SDL_Event e{};
    e.wheel = event;
    if (raw_mouse_input(e, window))
        return;
    if (window == None)
        return;
    double steps = event.preciseY;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
        steps = -steps;
    const long distance = std::lround(steps * WHEEL_DELTA);
    if (distance == 0)
        return;
    const SHORT delta = SHORT(distance > 32767 ? 32767 : distance < -32768 ? -32768 : distance);
    queue_message(u32(window), WM_MOUSEWHEEL, MAKEWPARAM(WORD(mouse_keys()), WORD(delta)),
                  MAKELPARAM(WORD(s_cursor.x), WORD(s_cursor.y)), extra_of(event.which));
}

TouchRecord* find_touch(HTOUCHINPUT handle) {
    u32 index = 0;
    u16 generation = 0;
    if (!split_handle(handle, kindTouch, index, generation) || index >= MaxTouchInputs || !s_touch[index].used ||
        s_touch[index].generation != generation)
        return fail(EINVAL, static_cast<TouchRecord*>(nullptr));
    return &s_touch[index];
}

// The dwID of a finger: the contact it holds, a new one when it goes down; -1 when none is free.
i32 contact_of(SDL_FingerID finger, bool down) {
    for (u32 i = 0; i < MaxContacts; ++i)
        if (s_contacts[i].used && s_contacts[i].finger == finger)
            return i32(i);
    if (!down)
        return -1;
    for (u32 i = 0; i < MaxContacts; ++i)
        if (!s_contacts[i].used) {
            s_contacts[i] = Contact{true, finger};
            return i32(i);
        }
    return -1;
}

// A free touch-input record, made current with count inputs to be filled in; null when every one is open.
TouchRecord* open_record(u32 count, HTOUCHINPUT& handle) {
    for (u32 i = 0; i < MaxTouchInputs; ++i) {
        TouchRecord& r = s_touch[i];
        if (r.used)
            continue;
        r.used = true;
        r.generation = u16(r.generation + 1 ? r.generation + 1 : 1);
        r.count = count;
        for (u32 k = 0; k < count; ++k)
            r.inputs[k] = TOUCHINPUT{};
        handle = make_handle<HTOUCHINPUT>(kindTouch, i, r.generation);
        return &r;
    }
    return nullptr;
}

void translate_touch(const SDL_TouchFingerEvent& event) {
    i32 window = window_of_sdl_id(event.windowID);
    if (window == None)
        window = g_focus;
    const bool down = event.type == SDL_FINGERDOWN;
    const i32 contact = contact_of(event.fingerId, down);
    if (contact < 0)
        return;
    if (event.type == SDL_FINGERUP)
        s_contacts[contact] = Contact{};
    if (window == None || !g_windows[window].touch)
        return;
    HTOUCHINPUT handle = nullptr;
    TouchRecord* r = open_record(1, handle);
    if (!r) {
        if (!s_touch_full_logged)
            log_error("touch input handles exhausted (%u open), dropping touch input\n", MaxTouchInputs);
        s_touch_full_logged = true;
        return;
    }
    s_touch_full_logged = false;
    // SDL gives the position as a fraction of the window.
    POINT origin{};
    client_origin(u32(window), origin);
    int width = 0, height = 0;
    SDL_GetWindowSize(g_windows[window].sdl, &width, &height);
    TOUCHINPUT& input = r->inputs[0];
    input.x = LONG(std::lround((origin.x + double(event.x) * width) * 100.0));
    input.y = LONG(std::lround((origin.y + double(event.y) * height) * 100.0));
    input.dwID = DWORD(contact);
    input.dwFlags = down ? TOUCHEVENTF_DOWN : event.type == SDL_FINGERUP ? TOUCHEVENTF_UP : TOUCHEVENTF_MOVE;
    input.dwTime = GetTickCount();
    if (!queue_message(u32(window), WM_TOUCH, 1, LPARAM(handle), 0))
        r->used = false;
}

void capture_mouse(bool on) {
    if (SDL_WasInit(SDL_INIT_VIDEO) && !offscreen())
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void apply_cursor() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(s_cursor_count >= 0 && s_cursor_shape ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace

namespace win32::detail {

void key_message_left(u8 key, bool down) {
    s_reported[key] = down;
}

void set_key_chord(u8 chord) {
    s_chord = chord;
}

void translate_input(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translate_key(event.key);
        break;
    case SDL_TEXTINPUT:
        translate_text(event.text);
        break;
    case SDL_MOUSEMOTION:
        translate_motion(event.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        translate_button(event.button);
        break;
    case SDL_MOUSEWHEEL:
        translate_wheel(event.wheel);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        translate_touch(event.tfinger);
        break;
    default:
        break;
    }
}

POINT cursor_position() {
    return s_cursor;
}

int digitizer_flags() {
    if (s_digitizer >= 0)
        return s_digitizer;
    for (int i = 0; i < SDL_GetNumTouchDevices(); ++i)
        if (SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)) == SDL_TOUCH_DEVICE_DIRECT)
            return NID_INTEGRATED_TOUCH | NID_READY;
    return 0;
}

void drop_message(const MSG& msg) {
    if (msg.message == WM_TOUCH)
        CloseTouchInputHandle(reinterpret_cast<HTOUCHINPUT>(msg.lParam));
}

void shutdown_input() {
    for (bool& k : s_keys)
        k = false;
    for (bool& k : s_reported)
        k = false;
    for (u8& c : s_press_chord)
        c = 0;
    s_chord = 0;
    s_cursor = {0, 0};
    s_cursor_count = 0;
    s_cursor_shape = make_handle<HCURSOR>(kindCursor, 0, 1);
    if (s_capture)
        capture_mouse(false);
    s_capture = nullptr;
    for (TouchRecord& r : s_touch)
        r.used = false;
    for (Contact& c : s_contacts)
        c = Contact{};
    s_digitizer = -1;
    s_feedback_count = 0;
    s_user32_loads = 0;
}

} // namespace win32::detail

SHORT GetAsyncKeyState(int virtual_key) {
    return down_in(s_reported, virtual_key) || (s_chord & chord_bits(virtual_key)) ? SHORT(0x8000) : SHORT(0);
}

int ShowCursor(BOOL show) {
    s_cursor_count += show ? 1 : -1;
    apply_cursor();
    return s_cursor_count;
}

HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR previous = s_cursor_shape;
    s_cursor_shape = cursor;
    apply_cursor();
    return previous;
}

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return fail(EINVAL, FALSE);
    *point = s_cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    if (!video_ready())
        return FALSE;
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1;
    const int bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1;
    s_cursor = {x < left ? left : x > right ? right : x, y < top ? top : y > bottom ? bottom : y};
    if (!offscreen())
        SDL_WarpMouseGlobal(s_cursor.x, s_cursor.y);
    return TRUE;
}

HWND SetCapture(HWND window) {
    if (!find_window(window))
        return nullptr;
    const HWND previous = GetCapture();
    s_capture = window;
    capture_mouse(true);
    return previous;
}

BOOL ReleaseCapture() {
    if (s_capture)
        capture_mouse(false);
    s_capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    return s_capture && find_window(s_capture) ? s_capture : nullptr;
}

BOOL RegisterTouchWindow(HWND window, ULONG) {
    Window* w = find_window(window);
    if (!w)
        return FALSE;
    w->touch = true;
    return TRUE;
}

BOOL UnregisterTouchWindow(HWND window) {
    Window* w = find_window(window);
    if (!w)
        return FALSE;
    w->touch = false;
    return TRUE;
}

BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* inputs, int entry_size) {
    TouchRecord* r = find_touch(input);
    if (!r)
        return FALSE;
    if (count == 0 || !inputs || entry_size != int(sizeof(TOUCHINPUT)))
        return fail(EINVAL, FALSE);
    for (u32 i = 0; i < count && i < r->count; ++i)
        inputs[i] = r->inputs[i];
    return TRUE;
}

BOOL CloseTouchInputHandle(HTOUCHINPUT input) {
    TouchRecord* r = find_touch(input);
    if (!r)
        return FALSE;
    r->used = false;
    return TRUE;
}

BOOL SetWindowFeedbackSetting(HWND window, FEEDBACK_TYPE feedback, DWORD flags, UINT size, const void* configuration) {
    if (!find_window(window))
        return FALSE;
    if (feedback < FEEDBACK_TOUCH_CONTACTVISUALIZATION || feedback > FEEDBACK_GESTURE_PRESSANDTAP)
        return fail(EINVAL, FALSE);
    if (s_feedback_count < MaxFeedbackCalls) {
        FeedbackCall& call = s_feedback[s_feedback_count++];
        call = FeedbackCall{window, feedback, flags, size, configuration && size == 4, 0};
        if (call.has_value)
            std::memcpy(&call.value, configuration, 4);
    }
    return TRUE;
}

HMODULE LoadLibraryA(const char* name) {
    if (!name || strcasecmp(name, "user32.dll") != 0)
        return fail(ENOENT, HMODULE(nullptr));
    ++s_user32_loads;
    return User32;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module != User32 || s_user32_loads == 0)
        return fail(EINVAL, FARPROC(nullptr));
    if (!name || std::strcmp(name, "SetWindowFeedbackSetting") != 0)
        return fail(ENOENT, FARPROC(nullptr));
    return reinterpret_cast<FARPROC>(&SetWindowFeedbackSetting);
}

BOOL FreeLibrary(HMODULE module) {
    if (module != User32 || s_user32_loads == 0)
        return fail(EINVAL, FALSE);
    --s_user32_loads;
    return TRUE;
}

namespace win32 {

void set_digitizer(int flags) {
    s_digitizer = flags < 0 ? -1 : flags;
}

HTOUCHINPUT open_touch_input(const TOUCHINPUT* inputs, u32 count) {
    if (!inputs || count == 0 || count > MaxInputsPerTouchHandle)
        return fail(EINVAL, HTOUCHINPUT(nullptr));
    HTOUCHINPUT handle = nullptr;
    TouchRecord* r = open_record(count, handle);
    if (!r)
        return fail(ENOSPC, HTOUCHINPUT(nullptr));
    for (u32 i = 0; i < count; ++i)
        r->inputs[i] = inputs[i];
    return handle;
}

u32 feedback_calls(const FeedbackCall** calls) {
    if (calls)
        *calls = s_feedback;
    return s_feedback_count;
}

} // namespace win32
