// What the scripts see of Lua's standard libraries. A level is data, and so are its scripts (mission scripts,
// behaviours, the modules and LuaScript resources of a package): they get the standard safe set, the base
// library without dofile, loadfile, require and module, with load and loadstring taking text only, and the
// string (without dump), table, math, bit32 and coroutine libraries with os.time, os.clock and os.date. No
// io, no debug, no package and nothing else of os: a script runs no shell command, opens or removes no file,
// runs no file by its name, loads no native code, reaches neither the registry nor the hooks, and builds no
// compiled chunk (Lua does not verify those). The developer console's own texts see besides what the
// developer works with there: io, the whole os, debug, package, require, dofile, loadfile and module.
#pragma once

struct lua_State;

namespace script {

// Runs on the state with the standard libraries open, once the prelude has taken what it keeps of them: the
// console's libraries go to a table in the registry and the global table keeps the safe set. A Lua error
// (out of memory) propagates; the state is then no state to run a level's scripts on.
int restrict_libraries(lua_State* state);

// Makes the console's table the environment of the chunk on top of the state (a loaded text, whose one
// upvalue is its environment): the globals it reads come from that table, then from the global table, and
// the globals it sets go to the global table. Nothing changes when there is no such table. Raises no error.
void give_console_libraries(lua_State* state);

} // namespace script
