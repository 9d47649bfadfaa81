// GamepadDX7: a DirectInput 7 game controller of the DevicePool read as a gamepad, in absolute, calibrated
// mode (axes asked for -10000..10000, a five percent dead zone, no auto-centring, 256 buffered records),
// with its force-feedback device.
//
// Sticks: left X and Y are the X and Y axes; the right stick is Z and Rz, or Rx and Ry on a pad with
// exactly five axes. Button maps: a five-axis pad and a DualShock 4 have built-in maps; any other pad
// takes a copy of the configurable map (load_button_map) at initialize, so later changes reach only
// gamepads initialised afterwards.
//
// Each frame: the immediate state sets buttons, sticks and directions without events; then the frame's
// records in order: a button record dispatches a press or release (buttons 0 to 31), a record of the first
// hat dispatches, for each direction that changed against the previous frame or record (up, right, down,
// left), the button event 100 + direction and then the direction event; records of other hats are ignored.
// After the records, each stick with a record dispatches one on__gamepad_stick_moved with the change of
// its normalised position against the previous frame (0 for an axis without a record) and the
// milliseconds since the last stick event's newest axis record (0 for the second stick of a batch).
#pragma once

#include "Core/da/da_Tree.h"
#include "Driver/input/input_ForceFeedbackDeviceDI7.h"
#include "Driver/input/input_Gamepad.h"

class GamepadDX7 final : public Gamepad {
public:
    static constexpr i32 AxisRange = 10000;
    static constexpr u32 BufferRecords = 256;
    static constexpr f32 DeadZone = 0.05f;

    // StringUtil::hash("GamepadDX7").
    static u32 class_key();
    // The built-in maps, indexed by virtual button.
    static const i32 DualShock4Map[VirtualButtonCount];
    static const i32 FiveAxisMap[VirtualButtonCount];

    // Fills the process-wide configurable map from the children "button" of a node, each with "vb" (a
    // virtual button's name, any case) and "id" (a physical id, truncated); later children overwrite
    // earlier ones. A child lacking either, or whose name is unknown, is skipped silently; one whose "vb" is
    // not text, whose "id" is not a number or whose id names no physical button is skipped with a warning.
    // A null node changes nothing.
    static void load_button_map(const DataTree::Node* node);
    // The configurable map (twelve ids, all 0 until filled) and its reset to zeros. A pad that is neither a
    // DualShock 4 nor a five-axis pad uses it once any entry was taken, and the five-axis map until then.
    static const u32* configured_map();
    static void clear_button_map();

    GamepadDX7();
    // Gives the device back when it is still held.
    ~GamepadDX7() override;

    int pad_kind() override;
    // Opens DevicePool::gamepad(index) ("%u gamepads exists, but no.%u is queried\n" when there is none)
    // and configures it; false when the device cannot be bound or put into absolute, calibrated mode. A
    // reported axis range whose maximum is not above its minimum is replaced by -10000..10000 with a warning.
    bool initialize(unsigned index) override;
    void uninitialize() override;
    void update(float seconds) override;
    int button_of(int vb) override;
    // The D-pad virtual buttons (6 to 9) and the directions (100 to 103) read the hat whatever the map says.
    bool is_button_down(int vb) override;

    bool begin_force_feedback() override { return true; }
    bool end_force_feedback() override { return true; }
    ForceFeedbackEffect* create_effect(unsigned kind) override { return _device.create_effect(kind); }

    ForceFeedbackDeviceDI7& device() { return _device; }
    i32 index() const { return _index; }
    bool five_axis() const { return _five_axis != 0; }
    // The DIJOYSTATE axis numbers (0 X ... 5 Rz) of left X, left Y, right X, right Y.
    const i32* stick_axes() const { return _stick_axes; }
    // The (minimum, maximum) of each stick axis.
    const i32* stick_range(u32 stick_axis) const { return _stick_ranges[stick_axis < 4 ? stick_axis : 0]; }
    const i32* map() const { return _map; }
    u32 last_axis_stamp() const { return _last_axis_stamp; }

private:
    // The embedded device, reporting to its gamepad.
    class Device final : public ForceFeedbackDeviceDI7 {
    public:
        explicit Device(GamepadDX7& pad) : _pad(pad) {}
        void on_state(const DIJOYSTATE& state) override { _pad.on_state(state); }
        void on_axes(const u8 changed[AxisCount], const i32 values[AxisCount], i32 time) override {
            _pad.on_axes(changed, values, time);
        }
        void on_sliders(const u8[SliderCount], const i32[SliderCount], i32) override {}
        void on_pov(int hat, u32 value, u32) override { _pad.on_pov(hat, value); }
        void on_button(int button, u32 value, u32 time) override { _pad.on_button(button, value, time); }

    private:
        GamepadDX7& _pad;
    };

    void on_state(const DIJOYSTATE& state);
    void on_axes(const u8 changed[DeviceDI7::AxisCount], const i32 values[DeviceDI7::AxisCount], i32 time);
    void on_pov(int hat, u32 value);
    void on_button(int button, u32 value, u32 time);
    f32 normalised(u32 stick_axis, i32 value) const;
    void read_ranges();
    void choose_map();

    Device _device{*this};
    i32 _index = -1;
    u32 _last_axis_stamp = 0;
    i32 _stick_axes[4] = {0, 1, 2, 5};
    i32 _stick_ranges[4][2] = {
        {-AxisRange, AxisRange}, {-AxisRange, AxisRange}, {-AxisRange, AxisRange}, {-AxisRange, AxisRange}};
    f32 _previous_raw[4] = {0, 0, 0, 0};
    u8 _previous_directions[DirectionCount] = {0, 0, 0, 0};
    u8 _five_axis = 0;
    i32 _map[VirtualButtonCount] = {};
};
