// MouseWin32: the mouse that follows the system cursor through the main window's messages (Core window
// slot 1), registered with the MessageHook between initialize and uninitialize.
//  - absolute mode (the default): WM_MOUSEMOVE sets the buttons from its key bits and, from the second move
//    after initialize or set_mode on, dispatches the client-pixel difference to the previous move, not
//    scaled by the sensitivity; the message is consumed;
//  - relative mode: the cursor is parked at the window's centre in screen coordinates and every update
//    dispatches how far it moved from where it was parked (times the sensitivity, ms 0), then parks it
//    again;
//  - in both modes button messages dispatch the press or release and then set the state, WM_MOUSEWHEEL
//    dispatches its distance in notches (120 a notch, fractions for finer wheels); both are consumed.
//    Mouse messages that the system made from pen or touch input, double clicks and every other message
//    pass on (1).
// Main thread only.
#pragma once

#include "Core/app/MessageHook.h"
#include "Driver/input/input_Mouse.h"
#include "Platform/win32/win32_Types.h"

class MouseWin32 : public Mouse, public MessageHook::Listener {
public:
    // The cursor calls the mouse makes; the platform's unless a test sets its own.
    struct CursorCalls {
        BOOL (*get_cursor_pos)(POINT* point);
        BOOL (*set_cursor_pos)(int x, int y);
        BOOL (*get_window_rect)(HWND window, RECT* rect);
    };

    // StringUtil::hash("MouseWin32").
    static u32 class_key();

    MouseWin32();
    // Leaves the MessageHook when it is still registered there.
    ~MouseWin32() override;

    // Registers with the MessageHook, parks the cursor in relative mode and logs "initialized\n"; true (at
    // once when already initialised).
    bool initialize(int index) override;
    void uninitialize() override;
    // 0 parks the cursor; every mode change forgets the last absolute position.
    void set_mode(int mode) override;
    // Stored as given.
    void set_sensitivity(float factor) override { _sensitivity = factor; }
    // Moves the cursor to the client point (truncated to whole pixels) and stores the position unrounded.
    void set_position(const Vector2& position) override;
    void update() override;
    Vector2 position() override { return _position; }
    float sensitivity() override { return _sensitivity; }

    int on_message(u32 message, uintptr_t wparam, intptr_t lparam) override;

    // Null restores the platform's calls.
    void set_cursor_calls(const CursorCalls* calls);
    bool is_initialized() const { return _initialized; }
    // Where the cursor stood after the last parking, in screen coordinates.
    POINT parked() const { return _parked; }

private:
    void park();
    void dispatch_button(int button, bool pressed);

    bool _initialized = false;
    float _sensitivity = 1.0f;
    bool _position_valid = false;
    Vector2 _position;
    POINT _parked{0, 0};
    CursorCalls _calls;
};
