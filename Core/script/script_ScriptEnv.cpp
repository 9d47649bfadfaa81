#include "Core/script/script_ScriptEnv.h"

ScriptEnv* ScriptEnv::Instance() {
    static ScriptEnv* instance = new ScriptEnv();
    return instance;
}

void ScriptThread::dump() {}

u32 ScriptThread::running_count() {
    return 0;
}
