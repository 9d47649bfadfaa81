// MouseDX7: the system mouse read through DirectInput 7 in buffered mode, always relative. Its device,
// notification event, time stamp and pending movement are process-wide, so the input system makes one.
//
// initialize creates the device on InputDX7's object (exclusive foreground use of Core window slot 0, the
// mouse format, a notification event, 256 buffered records, relative calibrated axes), logging each
// failure on the channel "MouseDX7" with the DirectInput result's text and answering false; what was made
// stays for uninitialize to release. Success resets the sensitivity to 1.0.
//
// update, once a frame: the immediate state sets the buttons and motion (a lost or unacquired device is
// acquired again); then the frame's records: button records dispatch at once in record order, movement is
// summed and scaled by the sensitivity. When the newest movement carries the time stamp of the last batch
// (dt 0) it is held pending, replacing what was pending; otherwise the pending and the new movement go
// out in one on__mouse_moved with dt in milliseconds. A wheel sum dispatches one step of -1 or +1 when dt is
// not 0. A failed read is followed by at most MaxAcquireTries acquisitions. A batch that reports a buffer
// overflow is still valid: it is processed, one warning is logged per run of overflowing batches, and
// then each button whose last dispatched state differs from the immediate state gets the press or
// release that the buffer lost.
#pragma once

#include "Driver/input/input_Mouse.h"
#include "Platform/dinput/dinput_Interfaces.h"

class MouseDX7 : public Mouse {
public:
    static constexpr u32 BufferRecords = 256;
    static constexpr u32 MaxAcquireTries = 3;
    static constexpr float MaxSensitivity = 10.0f;

    // StringUtil::hash("MouseDX7").
    static u32 class_key();

    MouseDX7();
    // Releases the device when this mouse still holds it.
    ~MouseDX7() override;

    bool initialize(int index) override;
    void uninitialize() override;
    // Mode 1 logs "can't operate in absolute mode, ignoring set-mode\n"; the mouse stays relative.
    void set_mode(int mode) override;
    // Below 0: a warning and 0.1; above MaxSensitivity: a warning naming both values, and the maximum.
    void set_sensitivity(float factor) override;
    void update() override;
    float sensitivity() override { return _sensitivity; }

    // The process-wide device (null while uninitialised), the time stamp of the newest movement of the last
    // processed batch, and the movement held pending.
    static IDirectInputDevice7A* device();
    static u32 last_stamp();
    static Vector2 pending();

private:
    bool create_device();
    void read_state();
    void read_buffered();
    void process(const DIDEVICEOBJECTDATA* records, u32 count);
    void press(int button, bool pressed);

    float _sensitivity = 1.0f;
    float _max_sensitivity = MaxSensitivity;
};
