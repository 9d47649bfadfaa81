// KeyboardWin32: the keyboard over the main window's key messages, which it takes from the MessageHook
// between initialize and uninitialize and turns into listener events at once:
//  - WM_KEYDOWN: a press, unless the message is an automatic repeat (bit 30 of lParam, the key was
//    already down); consumed (0). WM_KEYUP: a release, then the double-tap test; consumed (0);
//  - WM_CHAR: a character; passed on (1), as are the mouse-button codes 1, 2 and 4 in key messages
//    and every other message, WM_SYSKEYDOWN and WM_SYSKEYUP among them;
//  - double tap: the presses and releases of the tracked keys (below) form a history of the last four;
//    after any release, when those four are press, release, press, release of one key and the second
//    release came less than the double-tap time (500 ms unless set) after the first press, that key's
//    double tap is delivered. Untracked keys leave the history as it is, so a double tap is delivered
//    again after the release of one of them.
// The tracked keys: backspace, tab, return, shift, control, alt, escape, page up and down, end, home,
// the arrows, insert, delete, 48 to 105 (digits, letters, the Windows and applications keys, the
// numeric keypad's digits), F1 to F12 and 192 (left of 1 on a US layout): 88 keys. The space bar is not
// tracked. A release while the platform still reports the key down (the other shift key held) is not
// entered in the history.
// Main thread only.
#pragma once

#include "Core/app/MessageHook.h"
#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Driver/input/input_Keyboard.h"

class KeyboardWin32 : public Keyboard, public MessageHook::Listener {
public:
    // Where the keyboard reads the time in milliseconds; GetTickCount unless set.
    using TickSource = u32 (*)();

    static constexpr i32 DefaultDoubleTapTime = 500;
    static constexpr u32 HistorySize = 4;

    KeyboardWin32();
    // Leaves the MessageHook when it is still registered there.
    ~KeyboardWin32() override;

    // Registers with the MessageHook (once), logs "initialized\n" and sets every tracked key up.
    bool initialize(int unused) override;
    bool uninitialize() override;
    // 0 or less: no double taps.
    void set_double_tap_time(int ms) override { _double_tap_time = ms; }
    // The most significant bit of GetAsyncKeyState.
    bool device_key_down(int vk) override;
    // The query of other subsystems: device_key_down.
    bool is_key_down(int vk) { return device_key_down(vk); }

    int on_message(u32 message, uintptr_t wparam, intptr_t lparam) override;

    // Null restores GetTickCount.
    void set_tick_source(TickSource source);

    bool is_initialized() const { return _initialized; }
    i32 double_tap_time() const { return _double_tap_time; }
    // The number of tracked keys (0 before the first initialize).
    u32 tracked_key_count() const { return _tracked_keys.count(); }

private:
    struct TrackedKey {
        u32 vk;
        bool held; // from the press of the key to its release
    };
    enum RecordKind : i32 {
        kindPress = 0,
        kindRelease = 1,
    };
    struct Record {
        i32 kind;
        u32 time;
        i32 vk;
    };

    void track_keys();
    TrackedKey* tracked(u32 vk);
    void record(RecordKind kind, u32 vk);
    bool is_double_tap(i32& vk) const;
    int key_down(u32 vk, intptr_t lparam);
    int key_up(u32 vk);

    bool _initialized = false;
    Array<TrackedKey> _tracked_keys; // by vk, ascending
    i32 _double_tap_time = DefaultDoubleTapTime;
    Record _history[HistorySize] = {}; // oldest first
    u32 _history_count = 0;
    TickSource _ticks;
};
