// The frame machinery: Updatable objects advanced once per frame, the Module base of the engine
// subsystems and the TimeLine that freezes, scales and steps game time.
//
// Every Updatable joins one process-wide list when it is constructed and leaves it when it is
// destroyed. Updatable::update_all runs one pass: each enabled object gets update(dt), dt in
// milliseconds, multiplied by the global time scale unless the object asks for unscaled time; while
// the TimeLine is frozen only objects marked to run when frozen take part. The first pass runs in
// construction order; at its end, and again after every Updatable::link, the list is sorted into
// descending priority by an unstable quicksort, and objects constructed later are appended behind.
// Objects constructed during a pass join at its end; objects destroyed during a pass are not called
// after their destruction. Main thread only; nothing here locks.
#pragma once

#include "Core/base/Types.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"
#include "Core/da/da_Tree.h"

class Updatable {
public:
    // Priority 0, every flag false; joins the list (the pending list while a pass runs).
    Updatable();
    // Leaves a hole where the object stood; the next pass closes it.
    virtual ~Updatable();

    Updatable(const Updatable&) = delete;
    Updatable& operator=(const Updatable&) = delete;

    // One frame's work; dt in milliseconds.
    virtual void update(f32 dt) = 0;

    i32 priority() const { return _priority; }
    // Takes effect at the next sort (the first pass, or after Updatable::link).
    void set_priority(i32 priority) { _priority = priority; }
    bool enabled() const { return _enabled; }
    void set_enabled(bool enabled) { _enabled = enabled; }
    bool run_when_frozen() const { return _run_when_frozen; }
    void set_run_when_frozen(bool run) { _run_when_frozen = run; }
    bool unscaled_time() const { return _unscaled_time; }
    void set_unscaled_time(bool unscaled) { _unscaled_time = unscaled; }

    // One update pass over the list, then the clean-up (merge_pending).
    static void update_all(f32 dt);
    // Appends the objects constructed during the pass, closes the holes of destroyed objects (order
    // kept) and sorts the list when it is not sorted.
    static void merge_pending();
    // Makes second update after first: second's priority becomes first's minus 100 and the list is
    // sorted again at the end of the next pass. Asserts "first" and "second"; null changes nothing.
    static void link(Updatable* first, Updatable* second);
    // Sorts list[lo..hi] into descending priority, in place; equal priorities do not keep their
    // order (four equal entries A, B, C, D become C, D, A, B). Null entries count as priority 0.
    static void sort_by_priority(Array<Updatable*>& list, i32 lo, i32 hi);

    // The slow-motion factor of the pass, clamped to [0.001, 100] with the engine's tolerant clamp.
    static void set_time_scale(f32 scale);
    static f32 time_scale();

    // Entries of the main list, holes included (for statistics and tests).
    static u32 list_count();

private:
    i32 _priority = 0;
    bool _enabled = false;
    bool _run_when_frozen = false;
    bool _unscaled_time = false;
};

// The base of every engine subsystem: a named Updatable with an initialise and an uninitialise
// step that take the module's configuration node, a timed update and a lock. Its messages go to the
// channel name(). Modules are registered with Core, which enables them for the update pass.
class Module : public Updatable {
public:
    Module() = default;
    ~Module() override = default;

    // Unless disabled: do_update(dt), timed; the milliseconds it took become last_update_time().
    void update(f32 dt) override;
    // The module's name: its log channel and the name of its configuration node.
    virtual const char* name() const = 0;

    // do_activate(); when it answers true the module is enabled for the update pass.
    bool activate();
    // node may be null. A second call logs "already initialized, ignoring second initialize()\n"
    // and returns true. Otherwise logs "initializing...\n", then "initialized in %3.2fms\n" or the
    // error "initialization FAILED\n", and returns what do_initialize answered.
    bool initialize(DataTree::Node* node);
    // On a module that is not initialized: the warning "not initialized, ignoring uninitialize()\n"
    // and true. Otherwise "un-initializing...\n", do_uninitialize(), then "un-initialized\n" (the
    // module is disabled for updates and no longer initialized) or the error
    // "un-initialization FAILED\n" (flags unchanged); returns what do_uninitialize answered.
    bool uninitialize();

    bool is_initialized() const { return (_flags & flagInitialized) != 0; }
    // A disabled module's update does nothing at all.
    bool is_disabled() const { return (_flags & flagDisabled) != 0; }
    void set_disabled(bool disabled) { _flags = u8(disabled ? (_flags | flagDisabled) : (_flags & ~flagDisabled)); }
    // Milliseconds the latest do_update took.
    f32 last_update_time() const { return _last_update_time; }

    // The module's lock, for derived modules around their shared state.
    void lock() { _lock.lock(); }
    void unlock() { _lock.unlock(); }

protected:
    virtual bool do_activate() { return true; }
    virtual bool do_initialize(DataTree::Node*) { return true; }
    virtual void configure(DataTree::Node*) {}
    virtual bool do_uninitialize() { return true; }
    virtual void do_update(f32) {}

private:
    enum : u8 { flagInitialized = 1, flagDisabled = 2 };

    Mutex _lock;
    f32 _last_update_time = 0.0f;
    u8 _flags = 0;
};

// Process-wide control of game time: freeze, time scale and single steps. The frame loop applies
// the scale to the time it accumulates, runs only Updatable::update_all while frozen and runs one
// frame of the pending step's length when a step was requested. Messages go to the channel
// "TimeLine". Main thread only.
class TimeLine {
public:
    static TimeLine* Instance();

    // Logs "frozen" or "un-frozen" when the state changes; the same state again logs nothing.
    void freeze(bool frozen);
    bool is_frozen() const { return _frozen; }

    // Stores a scale above 1e-6 and logs "scale set to %.3f\n"; anything else (NaN included) logs
    // the warning "invalid scale (%f), ignoring\n" and keeps the old one.
    void set_scale(f32 scale);
    f32 scale() const { return _scale; }

    // While frozen, adds seconds > 0 to the pending step; steps add up until the frame loop takes
    // them. Warnings: "can't step if not frozen\n", "invalid step (%f), ignoring\n".
    void step(f32 seconds);
    f32 pending_step() const { return _pending_step; }
    // The frame loop calls it once it has run the pending step.
    void clear_step() { _pending_step = 0.0f; }

    // The frame loop's accumulator after a pass that took elapsed_ms of real time: the elapsed time
    // enters scaled by the time scale, and the result is limited to max_span_ms. Time already in the
    // accumulator is not scaled again, so with any scale the accumulator keeps growing until a frame
    // takes it.
    f64 accumulate(f64 accumulator, f64 elapsed_ms, f64 max_span_ms) const;

private:
    TimeLine() = default;

    bool _frozen = false;
    f32 _scale = 1.0f;
    f32 _pending_step = 0.0f;
};
