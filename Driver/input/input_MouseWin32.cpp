#include "Driver/input/input_MouseWin32.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Window.h"

namespace {

constexpr const char* Channel = "MouseWin32";

constexpr MouseWin32::CursorCalls PlatformCalls = {GetCursorPos, SetCursorPos, GetWindowRect};

HWND main_window() {
    return static_cast<HWND>(Core::Instance()->window(1));
}

} // namespace

u32 MouseWin32::class_key() {
    static const u32 key = StringUtil::hash("MouseWin32");
    return key;
}

MouseWin32::MouseWin32() : _calls(PlatformCalls) {
    _mode = modeAbsolute;
}

MouseWin32::~MouseWin32() {
    MessageHook::remove_listener(this);
}

void MouseWin32::set_cursor_calls(const CursorCalls* calls) {
    _calls = calls ? *calls : PlatformCalls;
}

bool MouseWin32::initialize(int) {
    if (_initialized)
        return true;
    MessageHook::add_listener(this);
    _position_valid = false;
    _initialized = true;
    if (_mode == modeRelative)
        park();
    Log::note(Channel, "initialized\n");
    return true;
}

void MouseWin32::uninitialize() {
    if (!_initialized)
        return;
    MessageHook::remove_listener(this);
    Log::note(Channel, "un-initialized\n");
    _initialized = false;
}

void MouseWin32::set_mode(int mode) {
    _mode = mode;
    if (mode == modeRelative)
        park();
    _position_valid = false;
}

void MouseWin32::set_position(const Vector2& position) {
    POINT p{LONG(position.x), LONG(position.y)};
    ClientToScreen(main_window(), &p);
    _calls.set_cursor_pos(p.x, p.y);
    _position = position;
}

void MouseWin32::park() {
    // The centre of the window on the screen, so that the cursor stays over the window wherever it is.
    RECT r{};
    if (_calls.get_window_rect(main_window(), &r))
        _calls.set_cursor_pos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    POINT p{};
    if (_calls.get_cursor_pos(&p))
        _parked = p;
}

void MouseWin32::update() {
    if (_mode != modeRelative)
        return;
    POINT p{};
    if (_calls.get_cursor_pos(&p) && (p.x != _parked.x || p.y != _parked.y))
        _listeners.dispatch(&MouseListener::on__mouse_moved, float(p.x - _parked.x) * _sensitivity,
                            float(p.y - _parked.y) * _sensitivity, 0);
    park();
}

void MouseWin32::dispatch_button(int button, bool pressed) {
    if (pressed)
        _listeners.dispatch(&MouseListener::on__mouse_button_pressed, button);
    else
        _listeners.dispatch(&MouseListener::on__mouse_button_released, button);
    _buttons[button] = pressed ? 1 : 0;
}

int MouseWin32::on_message(u32 message, uintptr_t wparam, intptr_t lparam) {
    if ((DWORD(GetMessageExtraInfo()) & SIGNATURE_MASK) == MI_WP_SIGNATURE)
        return 1;
    switch (message) {
    case WM_MOUSEMOVE: {
        _buttons[0] = (wparam & MK_LBUTTON) ? 1 : 0;
        _buttons[1] = (wparam & MK_RBUTTON) ? 1 : 0;
        _buttons[2] = (wparam & MK_MBUTTON) ? 1 : 0;
        if (_mode != modeAbsolute)
            return 1;
        const float x = float(GET_X_LPARAM(lparam));
        const float y = float(GET_Y_LPARAM(lparam));
        if (_position_valid)
            _listeners.dispatch(&MouseListener::on__mouse_moved, x - _position.x, y - _position.y, 0);
        _position = Vector2(x, y);
        _position_valid = true;
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        dispatch_button(0, message == WM_LBUTTONDOWN);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        dispatch_button(1, message == WM_RBUTTONDOWN);
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        dispatch_button(2, message == WM_MBUTTONDOWN);
        return 0;
    case WM_MOUSEWHEEL:
        _listeners.dispatch(&MouseListener::on__mouse_wheel, float(GET_WHEEL_DELTA_WPARAM(wparam)) / 120.0f, 0);
        return 0;
    default:
        return 1;
    }
}
