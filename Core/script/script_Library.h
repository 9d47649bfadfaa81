// The built-in script library that the script environment installs at start-up: the log functions (Log,
// Note, Warning, Error), the random functions, CurTime, IsNullPtr and the Lua prelude (copies, dumps,
// vectors, rectangles, sizes, lists, colours). The natives follow the binding convention of
// script_ShadowImpl.h.
#pragma once

#include "Core/base/Types.h"

#include <lua.hpp>

class ScriptEnv;

namespace script {

// Log, Note, Warning and Error.
void register_log_functions(ScriptEnv& env);
// The prelude chunks, with IsNullPtr registered after the first; the "expression" chunk defines
// InvalidIndex and InvalidHash.
void run_prelude(ScriptEnv& env);
// Random, RandomInt, RandomDeviation, RandomDice1 and CurTime.
void register_random_functions(ScriptEnv& env);

// The text Log prints for the arguments from first on (the format, then the values), at most size - 1
// characters. The script's format text never reaches the C formatter as a format.
void format_log_text(lua_State* state, int first, char* out, u32 size);

} // namespace script
