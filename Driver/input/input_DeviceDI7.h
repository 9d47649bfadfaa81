// DeviceDI7: one DirectInput game controller read in the standard joystick format (c_dfDIJoystick). It is
// configured for exclusive foreground use of the main window (Core window slot 0) and read once a frame:
// the immediate state goes to on_state, then the buffered records of the frame to the other callbacks.
// The callbacks do nothing here; the embedding device overrides them. Main thread only.
//
// Callback values are the records' dwData: axis positions in the range set_axis_ranges gave, hats in
// hundredths of a degree clockwise from north (low word 0xFFFF when centred), buttons with bit 7 set while
// pressed; time stamps are the records' dwTimeStamp in milliseconds. Axis tables are X, Y, Z, Rx, Ry, Rz,
// slider tables slider 0 and slider 1.
#pragma once

#include "Core/base/Types.h"
#include "Platform/dinput/dinput_Interfaces.h"

class DeviceDI7 {
public:
    static constexpr u32 MaxBufferSize = 256;
    static constexpr u32 AxisCount = 6;
    static constexpr u32 SliderCount = 2;

    DeviceDI7() = default;
    // Leaves a device still held to uninitialize; the embedding device does that.
    virtual ~DeviceDI7();
    DeviceDI7(const DeviceDI7&) = delete;
    DeviceDI7& operator=(const DeviceDI7&) = delete;

    virtual void on_state(const DIJOYSTATE& state);
    virtual void on_axes(const u8 changed[AxisCount], const i32 values[AxisCount], i32 time);
    virtual void on_sliders(const u8 changed[SliderCount], const i32 values[SliderCount], i32 time);
    virtual void on_pov(int hat, u32 value, u32 time);
    virtual void on_button(int button, u32 value, u32 time);

    // Configures the device and keeps a reference to it: counts its axis kinds, sets the cooperative level
    // ("FAILED to set cooperative level:\n%s\n") and the data format ("FAILED to set data-format:\n%s\n"),
    // both fatal to the call, reads its description (a failure is the warning
    // "FAILED to get device info:\n%s\n"; success notes "device initialized, using \"%s\"\n" with the
    // product name) and whether it is a PlayStation 4 controller (product 054C:05C4 or 054C:0BA0). False for
    // a null device. A device held from before is given back first.
    bool initialize(IDirectInputDevice7A* device);
    // Unacquires and releases the device when one is held; false in every case.
    bool uninitialize();

    // The frame's read: acquire (nothing more when that fails), Poll, the immediate state (a lost or
    // unacquired device is acquired again silently and the frame ends), on_state, read_buffered.
    void update();
    // The frame's records, at most buffer_size of them: hats and buttons are reported at once in record
    // order; the axes and sliders that changed are gathered, the latest record of each winning, and
    // reported with one on_axes and one on_sliders call every frame, also when nothing changed.
    void read_buffered();
    // True when a device is held and its Acquire succeeds.
    bool acquire();
    // The device held; a null device is reported through the assertion handler.
    IDirectInputDevice7A* device();

    // The property setters log "%s\n" with a failed call's text, then their own error, and return false;
    // without a device they log only their own error.
    bool set_auto_center(bool on);
    bool set_absolute_axes(bool absolute);
    // n is limited to MaxBufferSize; buffer_size takes the limited value when the call succeeds.
    bool set_buffer_size(u32 n);
    bool set_calibrated(bool cooked);
    // The fraction is limited to 0 to 100 (a value at or below -0.001 becomes 0, one at least 0.001 above
    // 100 becomes 100) and passed as fraction * 10000 truncated (DirectInput's unit: 10000 the whole range);
    // a product below 0 passes 0.
    bool set_dead_zone(float fraction);
    // Sets each axis's range to -range..range and reads back the range it has: mins and maxs (six entries
    // each, may be null) receive it, -range and range for an axis the device lacks.
    void set_axis_ranges(int range, i32* mins, i32* maxs);

    bool is_dualshock4() const { return _is_dualshock4 != 0; }
    u32 buffer_size() const { return _buffer_size; }
    u32 axis_count() const { return _axis_count; }

private:
    bool set_dword(DIPROPERTY property, DWORD value, const char* failure);

    u8 _is_dualshock4 = 0;
    u32 _buffer_size = 0;
    IDirectInputDevice7A* _device = nullptr;
    u32 _axis_count = 0;
};
