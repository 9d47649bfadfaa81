// Application: the engine's application object. The game derives its application from it.
//
// It holds a table of 64 stages keyed by stage id (the stages are the game's: the table never deletes
// them), keeps one of them current and drives it from the main loop: update enters a pending stage
// first, then runs the game's per-frame hook and the current stage's update; visualize draws the current
// stage. Switching leaves the current stage at once; before initialize the new stage enters at once,
// afterwards at the start of the next update, so between a switch and that update there is no current
// stage. end_frame refreshes the profiler report once per profiler ring.
//
// Stage ids: 0 is taken as 1. The home slot of a key is key & 63; lookups probe from the home slot to
// slot 63 and on from slot 0 up to it.
//
// Input: the application listens to the input system's keyboard, gamepad 0 and mouse 0 from the end of
// initialize to the start of shutdown (a device that is missing then is skipped). Each event stamps the
// elapsed time as the last use of its device class (0 keyboard, 1 gamepad, 2 mouse) and goes on to the
// current stage, when there is one; the gamepad's button and pad change places on the way. Double taps,
// characters and the pad's direction events are not listened to. Stick movements go nowhere, but while
// stick navigation is on (set_stage_flag) the sticks of the moved pad act as a D-pad: a stick that crosses
// 0.8 from the centre, up, down, left or right, presses the pad's button of vb_PS_Up, vb_PS_Down,
// vb_PS_Left or vb_PS_Right on the stage as pad 0, without a release.
//
// Messages go to the channel "Application". Main thread only.
#pragma once

#include "Core/app/App.h"
#include "Core/ct/Array.h"
#include "Core/diag/ProfilerEx.h"
#include "Driver/input/input_Listeners.h"
#include "Engine/Shell/g_Stage.h"

class Application : public App, public KeyboardListener, public GamepadListener, public MouseListener {
public:
    static constexpr u32 StageSlots = 64;
    enum : u8 { stateRunning = 1, stateSwitchPending = 2, stateStickNavigation = 4 };
    enum InputDeviceClass : u32 { inputKeyboard = 0, inputGamepad = 1, inputMouse = 2, InputDeviceClassCount };
    // A stick position beyond it, from the centre, is a direction of the stick navigation.
    static constexpr f32 StickThreshold = 0.8f;

    Application();
    // The stages are left alone.
    ~Application() override;

    // Registers the engine's record classes (register_engine_record_classes) and the material enumerations, then
    // on_pre_initialize.
    void pre_initialize() override;
    // 0: the shell paints its splash.
    int on_paint() override { return 0; }
    // Sets the running flag, runs on_initialize (the game adds its stages and chooses the first), warns
    // "no stages added\n" for an empty table, initialises every stage in slot order, then listens to the
    // input devices.
    void initialize() override;
    // Stops listening to the input devices, uninitialises every stage in slot order, then on_uninitialize.
    // The current stage is not left.
    void shutdown() override;
    // Adds dt to the elapsed time, enters a pending stage, runs on_update and the current stage's update,
    // and records Core's last frame time while recording is on.
    void update(u32 dt_ms) override;
    // The current stage's draw, when there is one.
    void visualize() override;
    void on_window_resized(i32 width, i32 height) override {
        (void)width;
        (void)height;
    }
    // Rebuilds the profiler report when the profiler has completed a ring.
    virtual void end_frame();

    // The game's hooks; they do nothing here.
    virtual void on_pre_initialize() {}
    virtual void on_initialize() {}
    virtual void on_uninitialize() {}
    // Called at the start of every update.
    virtual void on_update() {}

    // Stores the stage under the id and makes this application its owner. A duplicate id warns
    // "duplicate stage id (%u), ignoring add\n"; a null stage or a full table is refused with a warning.
    void add_stage(Stage* stage, u32 id);
    // Leaves the current stage and enters the stage of the id (see above); a second switch before the
    // next update replaces the pending stage. An unknown id warns "invalid stage id (%i), ignore
    // switch_to\n" and changes nothing.
    void switch_to(u32 id);

    // The device class used last: the one with the latest time stamp, the lower class on equal stamps (so
    // inputKeyboard before any input).
    u32 last_input_device_class() const;
    // Switches the stick navigation on or off.
    void set_stage_flag(bool on);

    void on__keyboard_key_pressed(int vk) override;
    void on__keyboard_key_released(int vk) override;
    void on__gamepad_button_pressed(int button, int pad) override;
    void on__gamepad_button_released(int button, int pad) override;
    void on__gamepad_stick_moved(int stick, float dx, float dy, int ms, int pad) override;
    void on__mouse_button_pressed(int button) override;
    void on__mouse_button_released(int button) override;
    void on__mouse_moved(float dx, float dy, int ms) override;
    void on__mouse_wheel(float steps, int ms) override;

    // Uploads the first log file of the working directory to the report server (see LogUpload); true
    // only when the server accepted it. The game calls it at shutdown when its settings ask for it.
    static bool send_logs(const char* host, const char* project, int build, const char* description);

    // The stage stored under the id, or null.
    Stage* find_stage(u32 id) const;
    // The key of a table slot (0 for a free slot or a slot past the table).
    u32 stage_key(u32 slot) const { return slot < StageSlots ? _stages[slot].key : 0; }
    Stage* current_stage() const { return _current; }
    Stage* pending_stage() const { return _pending; }
    u8 state_flags() const { return _state; }
    // The sum of every dt passed to update, in milliseconds.
    u32 elapsed_time() const { return _elapsed; }
    const Array<ProfilerEx::ReportRow>& profiler_report() const { return _profiler_report; }

protected:
    // While the flag is set, every update appends Core's last frame time (ms) to the samples.
    Array<f32> _frame_times;
    bool _record_frame_times = false;

private:
    struct Slot {
        u32 key;
        Stage* stage;
    };

    // The slot holding the key, or StageSlots.
    u32 slot_of(u32 key) const;
    // Adds or removes the application's listeners on the input system's devices.
    void listen_to_input(bool on);
    // The stage, after stamping the time of the device class.
    Stage* stamp(InputDeviceClass device);
    void navigate(int pad);

    Slot _stages[StageSlots] = {};
    Stage* _current = nullptr;
    Stage* _pending = nullptr;
    u8 _state = 0;
    u32 _elapsed = 0;
    Array<ProfilerEx::ReportRow> _profiler_report;
    // Left x, left y, right x, right y as the stick navigation saw them last.
    f32 _previous_sticks[4] = {0, 0, 0, 0};
    u32 _last_input[InputDeviceClassCount] = {0, 0, 0};
};
