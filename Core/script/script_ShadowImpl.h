// The argument convention of every native binding that scripts call. A binding works on the lua_State it is
// called with (the main state, a script thread's coroutine or a coroutine a script made itself), checks its
// argument count, reads its arguments from the top of the stack downwards (the last argument first),
// popping each, and pushes its results. A missing argument reads as nil and nothing below the stack's
// bottom is touched. An argument of the wrong type is reported with the call stack under "ScriptStack" and
// read with Lua's own conversions; the binding goes on and never raises a Lua error.
//
//     int weapon_set_range(lua_State* L) {
//         script::check_args(L, script::argsAtLeast2);
//         const f64 range = script::pop_number(L);
//         const f64 id = script::pop_number(L);
//         ...
//         return script::push_bool(L, ok);
//     }
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Types.h"
#include "Core/math/Vector3.h"

#include <lua.hpp>

namespace script {

// The argument counts a binding asserts.
enum ArgCount : u8 { argsAtLeast1, argsAtLeast2, argsExactly3, argsAtLeast4, argsAtLeast5 };

// Asserts the count ("stack.size() >= 1" and the like); a failure is reported and the binding goes on.
inline bool check_args(lua_State* state, ArgCount count) {
    static constexpr const char* Texts[] = {"stack.size() >= 1", "stack.size() >= 2", "stack.size() == 3",
                                            "stack.size() >= 4", "stack.size() >= 5"};
    static constexpr int Counts[] = {1, 2, 3, 4, 5};
    const int size = lua_gettop(state);
    const bool ok = count == argsExactly3 ? size == 3 : size >= Counts[count];
    return Debug::check(ok, Texts[count], "", __FILE__, __LINE__, false);
}

// A number as a 32-bit integer: truncated toward zero, saturated to the i32 range, NaN gives 0 (the rules of
// Mathf::truncate_to_int, on the full double so that integers above 2^24 keep their value).
inline i32 saturate_to_int(f64 value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return i32(-2147483647 - 1);
    return i32(value);
}

// The out-of-line paths: a wrong type (reported, then converted) or a missing argument (read as nil).
f64 pop_number_slow(lua_State* state);
bool pop_bool_slow(lua_State* state);
// The value at the top as a number, popped.
inline f64 pop_number(lua_State* state) {
    if (lua_gettop(state) > 0 && lua_type(state, -1) == LUA_TNUMBER) {
        const f64 value = lua_tonumber(state, -1);
        lua_settop(state, -2);
        return value;
    }
    return pop_number_slow(state);
}
// The number saturated to a 32-bit integer (NaN gives 0).
i32 pop_int(lua_State* state);
inline bool pop_bool(lua_State* state) {
    if (lua_gettop(state) > 0 && lua_type(state, -1) == LUA_TBOOLEAN) {
        const bool value = lua_toboolean(state, -1) != 0;
        lua_settop(state, -2);
        return value;
    }
    return pop_bool_slow(state);
}
// Copies the text into the buffer (cut to fit, always terminated) and pops it; a value with no text form
// gives the empty string. The length copied.
u32 pop_string(lua_State* state, char* buffer, u32 size);
template <u32 N> u32 pop_string(lua_State* state, char (&buffer)[N]) {
    return pop_string(state, buffer, N);
}
// A table with the number fields "x", "y" and "z". Any other value is reported as a wrong numeric value and
// gives the zero vector; a field that is not a number is reported and converted.
Vector3 pop_vector(lua_State* state);

// The results; each returns the number of values it pushed.
inline int push_number(lua_State* state, f64 value) {
    lua_pushnumber(state, value);
    return 1;
}
inline int push_bool(lua_State* state, bool value) {
    lua_pushboolean(state, value);
    return 1;
}
inline int push_string(lua_State* state, const char* text) {
    lua_pushstring(state, text ? text : "");
    return 1;
}
// A table {x, y, z}.
int push_vector(lua_State* state, const Vector3& value);
// A list: a table with the field "count" and the items under the number keys 0 to count - 1, each pushed by
// push_item(state, index).
template <class PushItem> int push_list(lua_State* state, u32 count, PushItem push_item) {
    lua_createtable(state, int(count < 0x7FFFFFFFu ? count : 0x7FFFFFFFu), 1);
    lua_pushnumber(state, f64(count));
    lua_setfield(state, -2, "count");
    for (u32 i = 0; i < count; ++i) {
        push_item(state, i);
        lua_rawseti(state, -2, int(i));
    }
    return 1;
}

} // namespace script
