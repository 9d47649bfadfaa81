// ScriptThread: script functions that run as coroutines over many frames.
//
// Threads live in a fixed table of 512 records, made when the script environment starts. A thread is
// addressed by a 32-bit id, unique for the life of the process (the first is 1). Native code starts one
// with create (the function name, optionally with up to four named arguments); the environment's update
// resumes every live thread once per frame after its wait has run out, passing the id and the arguments:
// on the first resume they start the function, on later ones they are the results of the coroutine.yield
// the script waits in. Scripts control threads through the script class ScriptThread:
//
//     local id = ScriptThread.Create("patrol")    -- 4294967295 when no thread could be made
//     ScriptThread.WaitFor(id, 0.5) coroutine.yield()
//     ScriptThread.Suspend(id) / Resume(id) / Freeze(id) / UnFreeze(id) / Destroy(id)
//
// A thread's coroutine is released when the thread finishes, fails or is terminated; the record keeps its
// id (state finished) until its slot is reused. Stopping a thread (stop, Destroy) terminates it at the
// next update: it is resumed once more with TerminateCoroutine[id] set. Main thread only; the debugger's
// hold flag is the one field other threads may change (under the debugger's lock).
#pragma once

#include "Core/base/Types.h"
#include "Core/script/script_ScriptableBase.h"
#include "Core/str/FixedString.h"

struct lua_State;

// The arguments a thread is resumed with: up to four named numbers, booleans or strings. Numbers are kept
// as doubles, as Lua's own numbers are, so that an actor's 32-bit uid reaches the script exactly.
struct ScriptThreadArgs {
    static constexpr u32 MaxCount = 4;
    static constexpr u32 ValueSize = 32; // a string keeps at most 31 characters
    enum : u32 { kindNumber = 0, kindBool = 1, kindString = 2 };

    struct Entry {
        ShortName name;
        u32 kind = kindNumber;
        union {
            f64 number;
            u8 boolean;
            char text[ValueSize];
        } value = {};
    };

    // Appends an argument; false when four are there already. A string is cut to 31 characters.
    bool add_number(const char* name, f64 value);
    bool add_bool(const char* name, bool value);
    bool add_string(const char* name, const char* value);

    u32 count = 0;
    Entry entries[MaxCount];
};

class ScriptThread : public ScriptableBase {
public:
    static constexpr u32 TableSize = 512;
    static constexpr i32 InvalidId = -1;
    static constexpr u32 NameCapacity = 59;
    // Suspend's wait, in seconds.
    static constexpr f32 SuspendedWait = 1.0e20f;
    enum State : u32 { stateFree = 0, stateWaiting = 1, stateRunning = 2, stateFinished = 3, stateStopRequested = 4 };
    enum Flag : u8 { flagHeld = 1, flagFrozen = 2 };

    ScriptThread();
    ~ScriptThread() override = default;

    // A new thread of the global function name; its id, or -1 when the table is full (no message), the
    // function is not there or no coroutine could be made (both logged). args is copied (null: none).
    static i32 create(const char* function_name, const ScriptThreadArgs* args = nullptr);
    // Asks the thread to stop at the next update, unless it has finished; false for -1 or an unknown id.
    static bool stop(i32 id);
    // The per-frame pass (dt in seconds): terminates the threads asked to stop and resumes the others whose
    // wait has run out, then sets the thread counters.
    static void update_all(f32 dt);
    // Runs down the thread's wait and resumes it when it has run out and the debugger does not hold it;
    // the milliseconds spent in the coroutine (0 when it was not resumed).
    static f32 resume(ScriptThread& thread, f32 dt);
    // Terminates every live thread.
    static void terminate_all();
    // Makes the table (and on the first call the script class); a second call starts a fresh table.
    static void initialize();
    // Drops the table without resuming or terminating any thread.
    static void shutdown();
    // The statistics of the table to the log.
    static void dump();
    // The debugger's hold: every thread but the given one, resp. none.
    static void hold_all_but(i32 id);
    static void release_all();

    // The record of a thread that has a coroutine (waiting, running or asked to stop); null for an unknown
    // id and for a finished thread, whose coroutine is gone.
    static ScriptThread* find_live(i32 id);
    // The record in slot index, or null outside the table or without one.
    static ScriptThread* at(u32 index);
    // The id of the thread being resumed; -1 outside a resume.
    static i32 current_id();

    u32 state() const { return _state; }
    i32 id() const { return _id; }
    i32 function() const { return _function; }
    lua_State* context() const { return _context; }
    const char* name() const { return _name.text(); }
    const ScriptThreadArgs& args() const { return _args; }
    f32 wait() const { return _wait; }
    u8 flags() const { return _flags; }

    // The script class's record.
    static const TypeInfo& type_info();

private:
    bool is_alive() const { return _state != stateFree && _state != stateStopRequested && _id != InvalidId; }
    // Terminates the coroutine (the terminate protocol) and releases it.
    void terminate();
    // Releases the coroutine and leaves the record finished; the id stays unless clear_id.
    void finish(bool clear_id);
    void push_args(class ScriptFunction& call) const;

    friend struct ScriptThreadBindings;

    u32 _state = stateFree;
    i32 _id = InvalidId;
    i32 _function = -1;
    lua_State* _context = nullptr;
    FixedString<64> _name;
    ScriptThreadArgs _args;
    f32 _wait = 0.0f;
    u8 _flags = 0;
};
