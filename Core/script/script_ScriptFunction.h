// ScriptFunction: a call of a registered script function from native code. Prepared by
// ScriptEnv::get_function (which pushes the function), given its arguments one by one, then called once
// (call) or, for a script thread, resumed as a coroutine (resume) or asked to end (terminate). Made on the
// caller's stack and not reused after call. Errors are logged and never propagate. Main thread only.
#pragma once

#include "Core/base/Types.h"

#include <lua.hpp>

namespace script {
// The message handler of the environment's protected calls: logs the failure while its stack is there.
int on__script_error(lua_State* state);
// The main state keeps the message handler at this index of its stack from its creation on, so that a call
// made from native code outside any script needs no handler of its own; a call made inside a script call,
// or on a stack that native code has emptied or filled otherwise, pushes one (see ScriptEnv::get_function).
constexpr int HandlerSlot = 1;
} // namespace script

// Pushes the arguments of a call; nothing may be pushed once the call is done.
class ScriptStack {
public:
    ScriptStack() = default;
    virtual ~ScriptStack() = default;

    // Each logs "attempt to push arg AFTER call done" under "ScriptFunction" and pushes nothing once the
    // call is done, or when the value cannot be pushed; false then.
    bool push_number(f64 value) {
        if (!may_push())
            return false;
        lua_pushnumber(_stack_state, value);
        ++_arg_count;
        return true;
    }
    bool push_bool(bool value) {
        if (!may_push())
            return false;
        lua_pushboolean(_stack_state, value);
        ++_arg_count;
        return true;
    }
    bool push_string(const char* text);

    u32 arg_count() const { return _arg_count; }
    bool done() const { return _done; }

protected:
    // Lua leaves every caller at least LUA_MINSTACK free slots; the handler, the function and this many
    // arguments take them as any caller of the Lua API does, later arguments check for room first.
    static constexpr u32 ReservedArgs = 2;

    // One compare while the call is prepared and the value fits the reserved slots; the checks otherwise.
    // The slow paths take values rather than the object, so that a call prepared, filled and made in one
    // function stays in registers there.
    bool may_push() { return _arg_count < _fast_args || may_push_slow(_stack_state, _done); }
    static bool may_push_slow(lua_State* state, bool done);
    // A prepared call on state (null: none) takes arguments; a done one takes none.
    void open_pushes(lua_State* state) {
        _stack_state = state;
        _arg_count = 0;
        _fast_args = state ? ReservedArgs : 0;
        _done = false;
    }
    void close_pushes() {
        _fast_args = 0;
        _done = true;
    }

    lua_State* _stack_state = nullptr;
    u32 _arg_count = 0;
    // Arguments below this count are pushed without a check: ReservedArgs while a prepared call is not done,
    // 0 otherwise.
    u32 _fast_args = 0;
    bool _done = false;
};

class ScriptFunction : public ScriptStack {
public:
    ScriptFunction() = default;
    // Prepares the call: pushes the function from the registry.
    ScriptFunction(lua_State* state, i32 registry_index, const char* name, const char* table);
    ~ScriptFunction() override = default;
    ScriptFunction(const ScriptFunction&) = delete;
    ScriptFunction& operator=(const ScriptFunction&) = delete;

    // Marks a call that is not the outermost one on the main state.
    static constexpr u32 NotOutermost = ~0u;

    // The message handler of call goes below the function (a coroutine's resume ignores it, and it leaves
    // with the coroutine's results), unless the call is the outermost one on the main state, which finds the
    // handler at script::HandlerSlot (see ScriptEnv::get_function): outermost is then the function's index in
    // the environment's table, which names it in a report.
    void prepare(lua_State* state, i32 registry_index, const char* name, const char* table,
                 u32 outermost = NotOutermost) {
        _context = state;
        open_pushes(state);
        _drop_count = 0;
        _finished = false;
        _outermost = outermost;
        _name = name ? name : "";
        _table = table ? table : "";
        _registry_index = registry_index;
        if (_context) [[likely]] {
            if (outermost == NotOutermost) [[unlikely]]
                lua_pushcfunction(_context, &script::on__script_error);
            lua_rawgeti(_context, LUA_REGISTRYINDEX, registry_index);
        }
    }

    // Runs the function with the pushed arguments and no results; true when it returned normally. (Defined
    // with the script environment, script_ScriptEnv.h.)
    bool call();
    // Resumes the coroutine; true while it is alive or when it has finished, false on an error.
    bool resume(u32 thread_id);
    // Resumes the coroutine with TerminateCoroutine[thread_id] set, so that it ends.
    void terminate(u32 thread_id);
    // Drops TerminateCoroutine[thread_id], for a thread that has ended otherwise.
    static void forget_thread(u32 thread_id);

    // Values popped after the call (0 unless set).
    void set_drop_count(u32 count) { _drop_count = count; }
    bool finished() const { return _finished; }
    lua_State* context() const { return _context; }
    const char* name() const { return _name; }
    const char* table() const { return _table; }
    i32 registry_index() const { return _registry_index; }

private:
    static bool refuse_call(const char* table, const char* name);
    static void drop_values(lua_State* state, u32 count);

    lua_State* _context = nullptr;
    u32 _drop_count = 0;
    const char* _name = "";
    const char* _table = "";
    i32 _registry_index = -2;
    bool _finished = false;
    // For a call on the main state outside any script call, whose handler is the one at script::HandlerSlot,
    // the function's index in the environment's table; NotOutermost when prepare pushed a handler below the
    // function.
    u32 _outermost = NotOutermost;
};

// ScriptFunction::call.
#include "Core/script/script_ScriptEnv.h"
