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
// slot 63 and on from slot 0 up to it. Messages go to the channel "Application". Main thread only.
#pragma once

#include "Core/app/App.h"
#include "Core/ct/Array.h"
#include "Core/diag/ProfilerEx.h"
#include "Engine/Shell/g_Stage.h"

class Application : public App {
public:
    static constexpr u32 StageSlots = 64;
    enum : u8 { stateRunning = 1, stateSwitchPending = 2, stateStickNavigation = 4 };

    Application();
    // The stages are left alone.
    ~Application() override;

    // Registers the material enumerations, then on_pre_initialize.
    void pre_initialize() override;
    // 0: the shell paints its splash.
    int on_paint() override { return 0; }
    // Sets the running flag, runs on_initialize (the game adds its stages and chooses the first), warns
    // "no stages added\n" for an empty table, then initialises every stage in slot order.
    void initialize() override;
    // Uninitialises every stage in slot order, then on_uninitialize. The current stage is not left.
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

    Slot _stages[StageSlots] = {};
    Stage* _current = nullptr;
    Stage* _pending = nullptr;
    u8 _state = 0;
    u32 _elapsed = 0;
    Array<ProfilerEx::ReportRow> _profiler_report;
};
