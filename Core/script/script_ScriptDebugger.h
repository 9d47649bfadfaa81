// ScriptDebugger: the break state of the script debugger and the remote requests that drive it.
//
// A debugger outside the program sets breakpoints (module index, line), halts the main thread at a script
// line, steps, runs on and inspects the script threads through named requests ("script-env/...") served by
// the RequestServer that ScriptEnv starts when debugging is enabled and a port is configured. The Lua half
// is ScriptEnv::line_hook, which halts the main thread while the debugger holds it and freezes the TimeLine.
//
// Lua is entered on the main thread only. The requests arrive on the server's thread: those that read the
// Lua state, the module list, the thread table or the breakpoints are handed to the main thread, which
// takes them at its safe points (each line-hook call, the hook's halted loop, once per frame in the
// environment's update, and once per frame while the TimeLine is frozen), and every wait of the server's
// thread is bounded by WaitLimitMs: a request the main thread has not taken by then is withdrawn and
// answered with status 503; debug-break and debug-step answer with the position as it stands. The debugger
// lock guards the break position, break mode, step pending, the thread holds and the breakpoint list.
// Notes go to the channel "ScriptEnv".
#pragma once

#include "Core/base/Types.h"

class SimpleConfig;
class OutStream;

class ScriptDebugger {
public:
    static constexpr u32 WaitLimitMs = 3000;
    static constexpr u32 WaitStepMs = 100;

    struct Breakpoint {
        u32 file_id;
        u32 line;
        u32 thread_id;
    };

    // The break position and flags, read under the debugger lock.
    struct Position {
        bool break_mode;
        bool step_pending;
        bool halted;
        i32 break_thread;
        i32 break_module;
        u32 break_line;
    };

    // The eight requests of the environment and the three of the thread table.
    static void register_env_requests();
    static void register_thread_requests();

    // Called on the thread that runs Lua when the environment starts: requests made on it run at once.
    // Clears the breakpoints and the break state.
    static void start(bool debug_enabled);
    // Withdraws a request still waiting for the main thread and clears the break state (the environment
    // stops its server first).
    static void stop();

    // Runs the request handed to the main thread, if any (one flag test when there is none).
    static void run_pending();

    static Position position();
    static u32 breakpoint_count();
    // Breakpoint i of the list in insertion order; false past its end.
    static bool breakpoint(u32 i, Breakpoint& out);

    // A request parameter as an unsigned 32-bit number through a 64-bit integer: -1 and 4294967295 both
    // give 4294967295, a missing key 0, a value outside the 64-bit range or NaN 4294967295.
    static u32 param_u32(const SimpleConfig& params, const char* key);
};
