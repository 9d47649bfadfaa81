#include "Engine/Game3D/World/g_ScriptedBehaviour.h"

#include "Core/base/Log.h"
#include "Core/ct/HashTab.h"
#include "Core/script/script_ScriptEnv.h"

#include <cstring>

#include <lua.hpp>

namespace game3d {

namespace {

constexpr const char* Channel = "game3d.ScriptedBehaviour";
constexpr const char* Table = "ScriptedBehaviour";

enum Function : u32 { funcCreateByDesc, funcDelete, funcFreeze, funcUnFreeze, funcFireEvent, FunctionCount };
constexpr const char* FunctionNames[FunctionCount] = {"CreateByDesc", "Delete", "Freeze", "UnFreeze", "FireEvent"};

HashTab<bool>& behaviours() {
    static HashTab<bool>* table = new HashTab<bool>();
    return *table;
}

// The function's index in the script environment, resolved on first use; -1 until it resolves.
i32 s_index[FunctionCount] = {-1, -1, -1, -1, -1};

// Whether the kept index still names the function: a restarted environment registers its functions anew.
bool holds(const ScriptEnv* env, i32 index, const char* name) {
    const ScriptFunctionInfo* info = index >= 0 ? env->function_info(u32(index)) : nullptr;
    return info && std::strcmp(info->name.text(), name) == 0 && std::strcmp(info->table.text(), Table) == 0;
}

// Prepares the call of the function; false, with one error naming it, when it cannot be called.
bool prepare(Function f, ScriptFunction& call) {
    const char* name = FunctionNames[f];
    ScriptEnv* env = ScriptEnv::Instance();
    if (!env->context()) {
        Log::error(Channel, "no script state, skipping %s.%s\n", Table, name);
        return false;
    }
    i32& index = s_index[f];
    if (!holds(env, index, name))
        index = env->register_function(name, Table); // a failure is logged there, naming the function
    if (index < 0)
        return false;
    if (env->function_info(u32(index))->registry_index == ScriptFunctionInfo::InvalidRegistryIndex) {
        Log::error(Channel, "%s.%s is no longer resolved, skipping the call\n", Table, name);
        return false;
    }
    return f == funcCreateByDesc ? env->get_current_function(call, u32(index)) : env->get_function(call, u32(index));
}

// False, with the error naming the call, for uid 0.
bool valid_uid(u32 uid, Function f) {
    if (uid != 0)
        return true;
    Log::error(Channel, "uid 0 names no actor, ignoring %s\n", FunctionNames[f]);
    return false;
}

void call_with_uid(Function f, u32 uid, const char* text) {
    ScriptFunction call;
    if (!prepare(f, call))
        return;
    call.push_number(f64(uid));
    if (f == funcCreateByDesc || f == funcFireEvent)
        call.push_string(text ? text : "");
    call.call();
}

} // namespace

void ScriptedBehaviour::create_by_desc(u32 uid, const char* desc_name) {
    if (!valid_uid(uid, funcCreateByDesc))
        return;
    call_with_uid(funcCreateByDesc, uid, desc_name);
    behaviours().insert(uid, true);
}

void ScriptedBehaviour::remove(u32 uid) {
    if (!valid_uid(uid, funcDelete))
        return;
    call_with_uid(funcDelete, uid, nullptr);
    // The entry goes rather than staying false: uids are never reused, and stale entries would grow the table
    // with every actor that ever had a behaviour.
    behaviours().remove(uid);
}

void ScriptedBehaviour::remove_if_any(u32 uid) {
    if (exists(uid))
        remove(uid);
}

bool ScriptedBehaviour::exists(u32 uid) {
    if (uid == 0)
        return false;
    const HashTab<bool>::Entry* e = behaviours().find(uid);
    return e && e->value;
}

void ScriptedBehaviour::forget_all() {
    for (auto& e : behaviours())
        e.value = false;
}

void ScriptedBehaviour::freeze(u32 uid) {
    if (valid_uid(uid, funcFreeze))
        call_with_uid(funcFreeze, uid, nullptr);
}

void ScriptedBehaviour::unfreeze(u32 uid) {
    if (valid_uid(uid, funcUnFreeze))
        call_with_uid(funcUnFreeze, uid, nullptr);
}

bool ScriptedBehaviour::has_script_behaviour(u32 uid) {
    lua_State* L = uid ? ScriptEnv::Instance()->context() : nullptr;
    if (!L)
        return false;
    const int top = lua_gettop(L);
    bool found = false;
    lua_getglobal(L, Table);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "_ActorBhv");
        if (lua_istable(L, -1)) {
            lua_pushnumber(L, lua_Number(uid));
            lua_rawget(L, -2);
            found = !lua_isnil(L, -1);
        }
    }
    lua_settop(L, top);
    return found;
}

void ScriptedBehaviour::fire_event(u32 uid, const char* event_name) {
    if (valid_uid(uid, funcFireEvent))
        call_with_uid(funcFireEvent, uid, event_name);
}

} // namespace game3d
