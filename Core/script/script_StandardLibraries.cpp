// What the scripts see of Lua's standard libraries, and the console's own table of them.
#include "Core/script/script_StandardLibraries.h"

#include <cstring>
#include <lua.hpp>

namespace script {

namespace {

// The registry key of the console's table: the address of this byte.
const char ConsoleLibrariesKey = 0;

// The globals only the console's texts see.
constexpr const char* ConsoleGlobals[] = {"io", "debug", "package", "require", "dofile", "loadfile", "module"};
// What a level's scripts keep of os.
constexpr const char* LevelOsFunctions[] = {"time", "clock", "date"};

bool is_level_os_function(lua_State* state, int key) {
    if (lua_type(state, key) != LUA_TSTRING)
        return false;
    const char* name = lua_tostring(state, key);
    for (const char* kept : LevelOsFunctions)
        if (std::strcmp(name, kept) == 0)
            return true;
    return false;
}

// load and loadstring of every script: Lua's own load (the one upvalue) with every 'b' taken out of the mode,
// so that a compiled chunk is refused with Lua's message. The arguments are checked here first as Lua's load
// checks them, so that a wrong one is reported under the name the script called.
int load_text_only(lua_State* state) {
    const int top = lua_gettop(state);
    if (!lua_isstring(state, 1))
        luaL_checktype(state, 1, LUA_TFUNCTION);
    luaL_optstring(state, 2, nullptr);
    const char* mode = luaL_optstring(state, 3, "bt");
    luaL_gsub(state, mode, "b", "");
    const int text_mode = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushvalue(state, 1);
    if (top >= 2)
        lua_pushvalue(state, 2);
    else
        lua_pushnil(state);
    lua_pushvalue(state, text_mode);
    // The environment only when it was given: a nil one is an environment too.
    if (top >= 4)
        lua_pushvalue(state, 4);
    lua_call(state, top >= 4 ? 4 : 3, LUA_MULTRET);
    return lua_gettop(state) - text_mode;
}

bool has_global(lua_State* state, const char* name) {
    lua_getglobal(state, name);
    const bool present = !lua_isnil(state, -1);
    lua_pop(state, 1);
    return present;
}

// A table with every field of the table at index.
void push_copy(lua_State* state, int index) {
    lua_newtable(state);
    if (!lua_istable(state, index))
        return;
    lua_pushnil(state);
    while (lua_next(state, index)) {
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, -4);
    }
}

} // namespace

int restrict_libraries(lua_State* state) {
    lua_settop(state, 0);
    lua_getglobal(state, "load");
    lua_pushcclosure(state, &load_text_only, 1);
    const int load = lua_gettop(state);

    // The console's table: its own libraries and the whole os; the rest it finds in the global table.
    lua_createtable(state, 0, 8);
    const int console = lua_gettop(state);
    for (const char* name : ConsoleGlobals) {
        lua_getglobal(state, name);
        lua_setfield(state, console, name);
    }
    lua_getglobal(state, "os");
    const int os = lua_gettop(state);
    push_copy(state, os);
    lua_setfield(state, console, "os");
    lua_createtable(state, 0, 2);
    lua_pushglobaltable(state);
    lua_setfield(state, -2, "__index");
    lua_pushglobaltable(state);
    lua_setfield(state, -2, "__newindex");
    lua_setmetatable(state, console);
    lua_pushvalue(state, console);
    lua_rawsetp(state, LUA_REGISTRYINDEX, &ConsoleLibrariesKey);

    // The global table keeps the safe set.
    const bool loadstring = has_global(state, "loadstring");
    lua_pushvalue(state, load);
    lua_setglobal(state, "load");
    if (loadstring) {
        lua_pushvalue(state, load);
        lua_setglobal(state, "loadstring");
    }
    for (const char* name : ConsoleGlobals) {
        lua_pushnil(state);
        lua_setglobal(state, name);
    }
    // os in place, so that no other reference to it keeps more.
    if (lua_istable(state, os)) {
        lua_pushnil(state);
        while (lua_next(state, os)) {
            lua_pop(state, 1);
            if (!is_level_os_function(state, -1)) {
                lua_pushvalue(state, -1);
                lua_pushnil(state);
                lua_rawset(state, os); // clearing a field the traversal has reached is allowed
            }
        }
    }
    lua_getglobal(state, "string");
    if (lua_istable(state, -1)) {
        lua_pushnil(state);
        lua_setfield(state, -2, "dump");
    }
    lua_settop(state, 0);
    return 0;
}

void give_console_libraries(lua_State* state) {
    if (!lua_checkstack(state, 1))
        return;
    lua_rawgetp(state, LUA_REGISTRYINDEX, &ConsoleLibrariesKey);
    if (lua_istable(state, -1) && lua_setupvalue(state, -2, 1))
        return;
    lua_pop(state, 1);
}

} // namespace script
