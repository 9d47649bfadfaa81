#include "Core/script/script_ScriptFunction.h"

#include "Core/base/Log.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ScriptEnvSupport.h"

#include <lua.hpp>

namespace {

constexpr const char* Channel = "ScriptFunction";

// TerminateCoroutine[id] = value (nil when clear is set). Runs protected on the main state: a new key can
// need memory, and the coroutine itself may be suspended.
struct TerminateFlag {
    u32 id;
    bool value;
    bool clear;
};

int set_terminate_flag(lua_State* state) {
    const TerminateFlag* f = static_cast<const TerminateFlag*>(lua_touserdata(state, 1));
    lua_getglobal(state, "TerminateCoroutine");
    lua_pushnumber(state, f->id);
    if (f->clear)
        lua_pushnil(state);
    else
        lua_pushboolean(state, f->value);
    lua_settable(state, -3);
    return 0;
}

void terminate_flag(u32 id, bool value, bool clear) {
    lua_State* main = ScriptEnv::Instance()->context();
    if (!main || !lua_checkstack(main, 2))
        return;
    TerminateFlag flag{id, value, clear};
    lua_pushcfunction(main, &set_terminate_flag);
    lua_pushlightuserdata(main, &flag);
    if (lua_pcall(main, 1, 0, 0) != LUA_OK) {
        char buffer[script::MessageBufferSize];
        Log::error(Channel, "can't set TerminateCoroutine[%u] (%s)\n", id, script::message_text(main, -1, buffer));
        lua_pop(main, 1);
    }
}

int push_string_step(lua_State* state) {
    lua_pushstring(state, static_cast<const char*>(lua_touserdata(state, 1)));
    return 1;
}

} // namespace

// ---- pushing arguments ----

bool ScriptStack::may_push_slow(lua_State* state, bool done) {
    if (done) {
        // Reported, not fatal: the program goes on and the value is not pushed.
        Log::error(Channel, "attempt to push arg AFTER call done");
        return false;
    }
    return state && lua_checkstack(state, 2);
}

bool ScriptStack::push_string(const char* text) {
    if (!may_push())
        return false;
    // A new string needs memory: it is made in a protected step on the main state (a suspended coroutine
    // cannot run one), which hands it back as its result, and moved over from there.
    lua_State* main = ScriptEnv::Instance()->context();
    if (!main || !lua_checkstack(main, 2))
        return false;
    lua_pushcfunction(main, &push_string_step);
    lua_pushlightuserdata(main, const_cast<char*>(text ? text : ""));
    if (lua_pcall(main, 1, 1, 0) != LUA_OK) {
        char buffer[script::MessageBufferSize];
        Log::error(Channel, "can't push a string argument (%s)\n", script::message_text(main, -1, buffer));
        lua_pop(main, 1);
        return false;
    }
    if (main != _stack_state)
        lua_xmove(main, _stack_state, 1);
    ++_arg_count;
    return true;
}

// ---- the call ----

ScriptFunction::ScriptFunction(lua_State* state, i32 registry_index, const char* name, const char* table) {
    prepare(state, registry_index, name, table);
}

bool ScriptFunction::refuse_call(const char* table, const char* name) {
    Log::error(Channel, "no prepared call of %s.%s\n", table, name);
    return false;
}

void ScriptFunction::drop_values(lua_State* state, u32 count) {
    const int top = lua_gettop(state);
    lua_pop(state, int(count) < top ? int(count) : top);
}

bool ScriptFunction::resume(u32 thread_id) {
    if (!_context || _done)
        return false;
    terminate_flag(thread_id, false, false);
    ScriptEnv::CallBound bound;
    const int status = lua_resume(_context, _context, int(_arg_count));
    _arg_count = 0;
    if (status == LUA_OK || status == LUA_YIELD) {
        // What the coroutine yielded or returned is not used; the next resume passes only new arguments.
        lua_settop(_context, 0);
        _finished = status == LUA_OK;
        return true;
    }
    ScriptEnv* env = ScriptEnv::Instance();
    if (!script::is_text(_context, -1)) {
        ScriptEnv::print_call_stack();
        Log::error("ScriptStack", "expected string value (%s)\n", luaL_typename(_context, -1));
    }
    char buffer[script::MessageBufferSize];
    Log::error(Channel, "error resuming function (%s)\n  at %s\n", ScriptEnv::status_text(status),
               script::message_text(_context, -1, buffer));
    lua_pop(_context, 1);
    env->report_error(_context, false);
    return false;
}

void ScriptFunction::terminate(u32 thread_id) {
    if (!_context)
        return;
    terminate_flag(thread_id, true, false);
    ScriptEnv::CallBound bound;
    if (lua_resume(_context, _context, int(_arg_count)) == LUA_OK)
        Log::error(Channel, "failed to terminate function\n");
    lua_settop(_context, 0);
    _arg_count = 0;
    _finished = true;
    terminate_flag(thread_id, false, true);
}

void ScriptFunction::forget_thread(u32 thread_id) {
    terminate_flag(thread_id, false, true);
}
