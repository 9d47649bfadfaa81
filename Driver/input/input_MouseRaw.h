// MouseRaw: one raw-input mouse, the device whose handle the input system recorded for its slot in
// raw_mouse_handles(). Between initialize and uninitialize it reads the WM_INPUT messages of the
// MessageHook that come from its device and passes every message on (1), so that further listeners and the
// window see them too:
//  - reports of another device, of another type, of 1024 bytes or more, or that cannot be read are
//    ignored, and so is a report with MOUSE_ATTRIBUTES_CHANGED, buttons included;
//  - a relative report sets mode 0 and dispatches its motion times the sensitivity when it is not zero;
//    an absolute report (0 to 65535) sets mode 1 and dispatches the change from the previous absolute
//    report, times the sensitivity;
//  - of the button flags only the first set one of left down, left up, right down, right up, middle
//    down, middle up is handled: the state is set, then the press or release dispatched.
// update has no work. Main thread only.
#pragma once

#include "Core/app/MessageHook.h"
#include "Driver/input/input_Mouse.h"
#include "Platform/win32/win32_Input.h"

class MouseRaw : public Mouse, public MessageHook::Listener {
public:
    // Reports of this size or more are refused.
    static constexpr u32 MaxReportSize = 1024;

    // StringUtil::hash("MouseRaw").
    static u32 class_key();

    MouseRaw() = default;
    // Leaves the MessageHook when it is still registered there.
    ~MouseRaw() override;

    // The first time: registers with the MessageHook, takes entry index of raw_mouse_handles() (none for
    // an index outside 0 to RawMouseSlots - 1) and logs "initialized\n". Every time: all buttons up; true.
    bool initialize(int index) override;
    void uninitialize() override;
    // The next report sets the mode again from its own flags.
    void set_mode(int mode) override {
        _mode = mode;
        _position_valid = false;
    }
    void set_sensitivity(float factor) override { _sensitivity = factor; }
    void update() override {}
    Vector2 position() override { return _position; }
    float sensitivity() override { return _sensitivity; }

    int on_message(u32 message, uintptr_t wparam, intptr_t lparam) override;

    HANDLE device() const { return _device; }
    bool is_initialized() const { return _initialized; }

private:
    void report(const RAWMOUSE& mouse);

    bool _initialized = false;
    HANDLE _device = nullptr;
    float _sensitivity = 1.0f;
    bool _position_valid = false;
    Vector2 _position;
};
