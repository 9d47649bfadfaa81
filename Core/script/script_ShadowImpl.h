// The argument convention of every native binding that scripts call. A binding works on the lua_State it is
// called with (the main state, a script thread's coroutine or a coroutine a script made itself), checks its
// argument count and takes its arguments from the top of the stack downwards (the last argument first)
// through an Args reader, then pushes its results and returns their count. The arguments a reader has
// taken stay in their stack slots until the binding returns (Lua drops them with the call), so a string
// stays valid while the binding runs. A missing argument reads as nil and nothing below the stack's bottom
// is touched. An argument of the wrong type is reported with the call stack under "ScriptStack" and read
// with Lua's own conversions; the binding goes on and never raises a Lua error.
//
//     int weapon_set_range(lua_State* L) {
//         script::Args args(L, script::argsAtLeast2);
//         const f64 range = args.pop_number();
//         const f64 id = args.pop_number();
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

// Takes a binding's arguments from the last one down.
class Args {
public:
    explicit Args(lua_State* state) : _state(state), _next(lua_gettop(state)) {}
    // Asserts the count first (see check).
    Args(lua_State* state, ArgCount count) : Args(state) { check(count); }

    // Asserts the count ("stack.size() >= 1" and the like) of the arguments not yet taken; a failure is
    // reported and the binding goes on.
    bool check(ArgCount count) const {
        static constexpr const char* Texts[] = {"stack.size() >= 1", "stack.size() >= 2", "stack.size() == 3",
                                                "stack.size() >= 4", "stack.size() >= 5"};
        static constexpr int Counts[] = {1, 2, 3, 4, 5};
        const bool ok = count == argsExactly3 ? _next == 3 : _next >= Counts[count];
        return ASSERT_TEXT(ok, Texts[count]);
    }

    // The arguments not yet taken.
    int left() const { return _next; }
    // The Lua type of the next argument; LUA_TNIL when there is none left.
    int type() const { return _next > 0 ? lua_type(_state, _next) : LUA_TNIL; }

    f64 pop_number() {
        if (_next > 0 && lua_type(_state, _next) == LUA_TNUMBER)
            return lua_tonumber(_state, _next--);
        const f64 value = number_slow(_state, _next);
        if (_next > 0)
            --_next;
        return value;
    }
    // The number saturated to a 32-bit integer (NaN gives 0).
    i32 pop_int() { return saturate_to_int(pop_number()); }
    bool pop_bool() {
        if (_next > 0 && lua_type(_state, _next) == LUA_TBOOLEAN)
            return lua_toboolean(_state, _next--) != 0;
        const bool value = bool_slow(_state, _next);
        if (_next > 0)
            --_next;
        return value;
    }
    // The text, valid until the binding returns; a number gives its text, a value with no text form "".
    const char* pop_string();
    // A table with the number fields "x", "y" and "z". Any other value is reported as a wrong numeric value
    // and gives the zero vector; a field that is not a number is reported and converted.
    Vector3 pop_vector();
    // A table with the number fields "r", "g", "b" and "a", read as pop_vector reads its fields.
    void pop_color(f32 (&rgba)[4]);
    // A table with the number fields "x", "y", "z" and "w" (a quaternion), read as pop_vector reads its fields.
    void pop_quaternion(f32 (&xyzw)[4]);
    // The number by Lua's conversion without a report (a missing argument gives 0), for bindings that check
    // their types with the assertion handler.
    f64 pop_number_quiet();

private:
    // The wrong-type paths of pop_number and pop_bool: report the argument at index (none when index is 0)
    // and convert it. They take values rather than the reader, so that a binding that reads only numbers
    // and booleans keeps its reader in registers.
    static f64 number_slow(lua_State* state, int index);
    static bool bool_slow(lua_State* state, int index);
    // Reports the type of the argument at index (nil when index is 0) with the call stack under "ScriptStack".
    static void report(lua_State* state, int index, const char* format);
    void report(const char* format) const { report(_state, _next, format); }
    // The named number fields of the table argument, in order; all 0 after the report for a value that is no table.
    void pop_fields(const char* const* names, u32 count, f32* out);

    lua_State* _state;
    int _next; // the stack index of the next argument, 0 when none is left
};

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
