// The slow paths of the binding convention: wrong types, missing arguments, strings and vectors.
#include "Core/script/script_ShadowImpl.h"

#include "Core/base/Log.h"
#include "Core/script/script_ScriptEnv.h"

#include <cstring>

namespace script {

namespace {

constexpr const char* StackChannel = "ScriptStack";

// The type of the value at the top, "nil" when the stack is empty.
const char* top_type(lua_State* state) {
    return lua_gettop(state) > 0 ? luaL_typename(state, -1) : "nil";
}

void report_type(lua_State* state, const char* format) {
    ScriptEnv::Instance()->report_error(state, true);
    Log::error(StackChannel, format, top_type(state));
}

void pop_present(lua_State* state) {
    if (lua_gettop(state) > 0)
        lua_settop(state, -2);
}

} // namespace

f64 pop_number_slow(lua_State* state) {
    if (lua_gettop(state) > 0 && lua_type(state, -1) == LUA_TNUMBER)
        return pop_number(state);
    report_type(state, "expected numeric value (%s)\n");
    const f64 value = lua_gettop(state) > 0 ? lua_tonumber(state, -1) : 0.0;
    pop_present(state);
    return value;
}

i32 pop_int(lua_State* state) {
    return saturate_to_int(pop_number(state));
}

bool pop_bool_slow(lua_State* state) {
    if (lua_gettop(state) > 0 && lua_type(state, -1) == LUA_TBOOLEAN)
        return pop_bool(state);
    report_type(state, "expected boolean value (%s)\n");
    const bool value = lua_gettop(state) > 0 && lua_toboolean(state, -1) != 0;
    pop_present(state);
    return value;
}

u32 pop_string(lua_State* state, char* buffer, u32 size) {
    if (!buffer || size == 0) {
        pop_present(state);
        return 0;
    }
    const bool present = lua_gettop(state) > 0;
    if (!present || lua_type(state, -1) != LUA_TSTRING)
        report_type(state, "expected string value (%s)\n");
    size_t length = 0;
    // A number converts to its text (in its own stack slot, which is popped below).
    const char* text = present && lua_isstring(state, -1) ? lua_tolstring(state, -1, &length) : nullptr;
    const u32 copied = text ? u32(length < size - 1 ? length : size - 1) : 0;
    if (copied)
        std::memcpy(buffer, text, copied);
    buffer[copied] = 0;
    pop_present(state);
    return copied;
}

Vector3 pop_vector(lua_State* state) {
    if (lua_gettop(state) < 1 || lua_type(state, -1) != LUA_TTABLE) {
        report_type(state, "expected numeric value (%s)\n");
        pop_present(state);
        return {};
    }
    // Raw reads: a metamethod could raise an error across this frame.
    f32 fields[3];
    const char* names[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        lua_pushstring(state, names[i]);
        lua_rawget(state, -2);
        fields[i] = f32(pop_number(state));
    }
    lua_settop(state, -2);
    return {fields[0], fields[1], fields[2]};
}

int push_vector(lua_State* state, const Vector3& value) {
    lua_createtable(state, 0, 3);
    lua_pushnumber(state, value.x);
    lua_setfield(state, -2, "x");
    lua_pushnumber(state, value.y);
    lua_setfield(state, -2, "y");
    lua_pushnumber(state, value.z);
    lua_setfield(state, -2, "z");
    return 1;
}

} // namespace script
