#include "Driver/input/input_MouseRaw.h"

#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* Channel = "MouseRaw";
constexpr float Epsilon = 1e-6f;

struct ButtonFlag {
    WORD flag;
    int button;
    bool pressed;
};

// In the order in which they are looked at; only the first that is set is handled.
constexpr ButtonFlag ButtonFlags[] = {
    {RI_MOUSE_LEFT_BUTTON_DOWN, 0, true}, {RI_MOUSE_LEFT_BUTTON_UP, 0, false},    {RI_MOUSE_RIGHT_BUTTON_DOWN, 1, true},
    {RI_MOUSE_RIGHT_BUTTON_UP, 1, false}, {RI_MOUSE_MIDDLE_BUTTON_DOWN, 2, true}, {RI_MOUSE_MIDDLE_BUTTON_UP, 2, false},
};

} // namespace

u32 MouseRaw::class_key() {
    static const u32 key = StringUtil::hash("MouseRaw");
    return key;
}

MouseRaw::~MouseRaw() {
    MessageHook::remove_listener(this);
}

bool MouseRaw::initialize(int index) {
    if (!_initialized) {
        MessageHook::add_listener(this);
        _device = index >= 0 && u32(index) < RawMouseSlots ? raw_mouse_handles()[index] : nullptr;
        _position_valid = false;
        _initialized = true;
        Log::note(Channel, "initialized\n");
    }
    for (u8& b : _buttons)
        b = 0;
    return true;
}

void MouseRaw::uninitialize() {
    if (!_initialized)
        return;
    MessageHook::remove_listener(this);
    Log::note(Channel, "un-initialized\n");
    _initialized = false;
}

int MouseRaw::on_message(u32 message, uintptr_t, intptr_t lparam) {
    if (message != WM_INPUT)
        return 1;
    const HRAWINPUT input = reinterpret_cast<HRAWINPUT>(lparam);
    UINT size = 0;
    if (GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size >= MaxReportSize)
        return 1;
    RAWINPUTHEADER header{};
    UINT header_size = sizeof(header);
    if (GetRawInputData(input, RID_HEADER, &header, &header_size, sizeof(RAWINPUTHEADER)) != sizeof(header) ||
        header.dwType != RIM_TYPEMOUSE || header.hDevice != _device)
        return 1;
    // A report too short to hold the mouse fields is not read.
    if (size < sizeof(RAWINPUT))
        return 1;
    alignas(RAWINPUT) unsigned char buffer[MaxReportSize];
    UINT read_size = size;
    if (GetRawInputData(input, RID_INPUT, buffer, &read_size, sizeof(RAWINPUTHEADER)) != size)
        return 1;
    RAWINPUT raw;
    static_assert(sizeof(raw) <= sizeof(buffer));
    std::memcpy(&raw, buffer, sizeof(raw));
    report(raw.data.mouse);
    return 1;
}

void MouseRaw::report(const RAWMOUSE& mouse) {
    if (mouse.usFlags & MOUSE_ATTRIBUTES_CHANGED)
        return;
    const float x = float(mouse.lLastX);
    const float y = float(mouse.lLastY);
    if (mouse.usFlags & MOUSE_MOVE_ABSOLUTE) {
        const float cx = x - _position.x;
        const float cy = y - _position.y;
        if (_position_valid && (std::fabs(cx) > Epsilon || std::fabs(cy) > Epsilon))
            _listeners.dispatch(&MouseListener::on__mouse_moved, cx * _sensitivity, cy * _sensitivity, 0);
        _position = Vector2(x, y);
        _mode = modeAbsolute;
        _position_valid = true;
    } else {
        _mode = modeRelative;
        if (std::fabs(x) > Epsilon || std::fabs(y) > Epsilon)
            _listeners.dispatch(&MouseListener::on__mouse_moved, x * _sensitivity, y * _sensitivity, 0);
    }
    for (const ButtonFlag& f : ButtonFlags) {
        if (!(mouse.usButtonFlags & f.flag))
            continue;
        _buttons[f.button] = f.pressed ? 1 : 0;
        if (f.pressed)
            _listeners.dispatch(&MouseListener::on__mouse_button_pressed, f.button);
        else
            _listeners.dispatch(&MouseListener::on__mouse_button_released, f.button);
        break;
    }
}
