// ScriptEnv: the script environment module, and ScriptThread, the script coroutines it runs. This is
// the part the application shell relies on: the process-wide instance and its default execution
// flags, and the dump of the running script threads. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"

class ScriptEnv : public Module {
public:
    // Default execution flags: execPrint prints every executed chunk or expression to the log.
    enum : u32 { execPrint = 2 };

    // Created on the first call.
    static ScriptEnv* Instance();

    ScriptEnv() = default;
    const char* name() const override { return "ScriptEnv"; }

    u32 default_exec_flags() const { return _default_exec_flags; }
    void set_default_exec_flags(u32 flags) { _default_exec_flags = flags; }

private:
    u32 _default_exec_flags = 0;
};

class ScriptThread {
public:
    // Prints the running script threads with their local variables to the log; nothing while none runs.
    static void dump();
    // The number of running script threads.
    static u32 running_count();
};
