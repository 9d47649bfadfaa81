#include "Driver/input/input_KeyboardWin32.h"

#include "Core/base/Log.h"
#include "Core/ct/Sort.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"

namespace {

constexpr const char* Channel = "KeyboardWin32";

u32 system_ticks() {
    return GetTickCount();
}

// The mouse-button codes, which key messages may carry and the keyboard passes on untouched.
bool is_mouse_button(u32 vk) {
    return vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON;
}

// Bit 30 of a key message: the key was down before it.
bool was_down(intptr_t lparam) {
    return (uintptr_t(lparam) >> 30) & 1;
}

} // namespace

Keyboard::~Keyboard() = default;

KeyboardWin32::KeyboardWin32() : _ticks(system_ticks) {}

KeyboardWin32::~KeyboardWin32() {
    MessageHook::remove_listener(this);
}

bool KeyboardWin32::initialize(int) {
    if (_initialized)
        return true;
    MessageHook::add_listener(this);
    Log::note(Channel, "initialized\n");
    track_keys();
    _initialized = true;
    return true;
}

bool KeyboardWin32::uninitialize() {
    if (_initialized) {
        MessageHook::remove_listener(this);
        _initialized = false;
    }
    return true;
}

bool KeyboardWin32::device_key_down(int vk) {
    return (u16(GetAsyncKeyState(vk)) & 0x8000) != 0;
}

void KeyboardWin32::set_tick_source(TickSource source) {
    _ticks = source ? source : system_ticks;
}

void KeyboardWin32::track_keys() {
    if (!_tracked_keys.empty()) {
        for (TrackedKey& k : _tracked_keys)
            k.held = false;
        return;
    }
    auto add_range = [this](u32 first, u32 last) {
        for (u32 vk = first; vk <= last; ++vk)
            _tracked_keys.push_back(TrackedKey{vk, false});
    };
    add_range(VK_BACK, VK_TAB);
    add_range(VK_RETURN, VK_RETURN);
    add_range(VK_SHIFT, VK_MENU);
    add_range(VK_ESCAPE, VK_ESCAPE);
    add_range(VK_PRIOR, VK_DOWN);
    add_range(VK_INSERT, VK_DELETE);
    add_range('0', VK_NUMPAD0 + 9);
    add_range(VK_F1, VK_F12);
    add_range(VK_OEM_3, VK_OEM_3);
}

KeyboardWin32::TrackedKey* KeyboardWin32::tracked(u32 vk) {
    TrackedKey* keys = _tracked_keys.data();
    const u32 low =
        containers::lower_bound(keys, _tracked_keys.count(), [vk](const TrackedKey& k) { return k.vk < vk; });
    return low < _tracked_keys.count() && keys[low].vk == vk ? keys + low : nullptr;
}

void KeyboardWin32::record(RecordKind kind, u32 vk) {
    if (_history_count == HistorySize) {
        for (u32 i = 1; i < HistorySize; ++i)
            _history[i - 1] = _history[i];
        --_history_count;
    }
    _history[_history_count++] = Record{kind, _ticks(), i32(vk)};
}

bool KeyboardWin32::is_double_tap(i32& vk) const {
    if (_history_count != HistorySize)
        return false;
    constexpr i32 Pattern[HistorySize] = {kindPress, kindRelease, kindPress, kindRelease};
    for (u32 i = 0; i < HistorySize; ++i)
        if (_history[i].vk != _history[0].vk || _history[i].kind != Pattern[i])
            return false;
    const u32 span = _history[HistorySize - 1].time - _history[0].time;
    if (i64(span) >= i64(_double_tap_time))
        return false;
    vk = _history[0].vk;
    return true;
}

int KeyboardWin32::key_down(u32 vk, intptr_t lparam) {
    if (is_mouse_button(vk))
        return 1;
    TrackedKey* key = tracked(vk);
    if (key && !key->held) {
        record(kindPress, vk);
        key->held = true;
    }
    if (was_down(lparam))
        return 0;
    listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, int(vk));
    return 0;
}

int KeyboardWin32::key_up(u32 vk) {
    if (is_mouse_button(vk))
        return 1;
    TrackedKey* key = tracked(vk);
    if (key && key->held && !is_key_down(int(vk))) {
        record(kindRelease, vk);
        key->held = false;
    }
    listeners().dispatch(&KeyboardListener::on__keyboard_key_released, int(vk));
    i32 tapped = 0;
    if (is_double_tap(tapped))
        listeners().dispatch(&KeyboardListener::on__keyboard_key_double_tapped, int(tapped));
    return 0;
}

int KeyboardWin32::on_message(u32 message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
    case WM_KEYDOWN:
        return key_down(u32(wparam), lparam);
    case WM_KEYUP:
        return key_up(u32(wparam));
    case WM_CHAR:
        listeners().dispatch(&KeyboardListener::on__keyboard_char, int(wparam));
        return 1;
    default:
        return 1;
    }
}
