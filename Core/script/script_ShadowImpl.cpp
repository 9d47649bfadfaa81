// The slow paths of the binding convention: wrong types, missing arguments, strings and vectors.
#include "Core/script/script_ShadowImpl.h"

#include "Core/base/Log.h"
#include "Core/script/script_ScriptEnv.h"

namespace script {

namespace {
constexpr const char* StackChannel = "ScriptStack";
} // namespace

void Args::report(lua_State* state, int index, const char* format) {
    ScriptEnv::Instance()->report_error(state, true);
    Log::error(StackChannel, format, index > 0 ? luaL_typename(state, index) : "nil");
}

f64 Args::number_slow(lua_State* state, int index) {
    report(state, index, "expected numeric value (%s)\n");
    return index > 0 ? lua_tonumber(state, index) : 0.0;
}

f64 Args::pop_number_quiet() {
    return _next > 0 ? lua_tonumber(_state, _next--) : 0.0;
}

bool Args::bool_slow(lua_State* state, int index) {
    report(state, index, "expected boolean value (%s)\n");
    return index > 0 && lua_toboolean(state, index) != 0;
}

const char* Args::pop_string() {
    if (_next <= 0 || lua_type(_state, _next) != LUA_TSTRING)
        report("expected string value (%s)\n");
    if (_next <= 0)
        return "";
    // A number converts to its text in its own slot, which stays on the stack until the binding returns.
    const char* text = lua_isstring(_state, _next) ? lua_tostring(_state, _next) : nullptr;
    --_next;
    return text ? text : "";
}

void Args::pop_fields(const char* const* names, u32 count, f32* out) {
    for (u32 i = 0; i < count; ++i)
        out[i] = 0.0f;
    if (_next <= 0 || lua_type(_state, _next) != LUA_TTABLE) {
        report("expected numeric value (%s)\n");
        if (_next > 0)
            --_next;
        return;
    }
    // Raw reads: a metamethod could raise an error across this frame. The fields go on top of the stack
    // and are read by a reader of their own, the last one first.
    const int table = _next--;
    const int base = lua_gettop(_state);
    for (u32 i = 0; i < count; ++i) {
        lua_pushstring(_state, names[i]);
        lua_rawget(_state, table);
    }
    Args fields(_state);
    for (u32 i = count; i-- > 0;)
        out[i] = f32(fields.pop_number());
    lua_settop(_state, base);
}

Vector3 Args::pop_vector() {
    static constexpr const char* Names[] = {"x", "y", "z"};
    f32 v[3];
    pop_fields(Names, 3, v);
    return {v[0], v[1], v[2]};
}

void Args::pop_color(f32 (&rgba)[4]) {
    static constexpr const char* Names[] = {"r", "g", "b", "a"};
    pop_fields(Names, 4, rgba);
}

void Args::pop_quaternion(f32 (&xyzw)[4]) {
    static constexpr const char* Names[] = {"x", "y", "z", "w"};
    pop_fields(Names, 4, xyzw);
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
