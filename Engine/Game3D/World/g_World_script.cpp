// The script class "World": the world variables and the posting of world events. A posted event goes to
// the queue and arrives with the next world step, never during the call.
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"

namespace game3d {

namespace {

SharedData& vars() {
    World::Instance();
    return SharedData::world();
}

void post(const char* event_name, Event& event) {
    event.id = StringUtil::hash(event_name);
    World::Instance()->post_event(event);
}

int script_boolean_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const char* name = args.pop_string();
    return script::push_bool(L, vars().boolean_var(World::VarOwner, name));
}

int script_number_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const char* name = args.pop_string();
    return script::push_number(L, f64(vars().number_var(World::VarOwner, name)));
}

int script_set_boolean_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const bool value = args.pop_bool();
    const char* name = args.pop_string();
    vars().set_boolean_var(World::VarOwner, name, value);
    return 0;
}

int script_set_number_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const f32 value = f32(args.pop_number());
    const char* name = args.pop_string();
    vars().set_number_var(World::VarOwner, name, value);
    return 0;
}

int script_post_event(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const char* event_name = args.pop_string();
    Event event;
    post(event_name, event);
    return 0;
}

int script_post_event_1u(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    // Narrowed to a float, then truncated toward zero (saturated, NaN giving 0).
    const i32 value = script::saturate_to_int(f64(f32(args.pop_number())));
    const char* arg = args.pop_string();
    const char* event_name = args.pop_string();
    Event event;
    event.set_int(arg, value);
    post(event_name, event);
    return 0;
}

int script_post_event_1s(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const char* text = args.pop_string();
    const char* arg = args.pop_string();
    const char* event_name = args.pop_string();
    Event event;
    event.set_string(arg, text);
    post(event_name, event);
    return 0;
}

int script_post_event_3f(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const Vector3 v = args.pop_vector();
    const char* arg = args.pop_string();
    const char* event_name = args.pop_string();
    Event event;
    event.set_vector3f(arg, v.x, v.y, v.z);
    post(event_name, event);
    return 0;
}

} // namespace

const ScriptableBase::TypeInfo& World::type_info() {
    static const ScriptableBase::Entry entries[] = {
        {ScriptableBase::kindFunction, "BooleanVar", 1, &script_boolean_var},
        {ScriptableBase::kindFunction, "NumberVar", 1, &script_number_var},
        {ScriptableBase::kindFunction, "SetBooleanVar", 2, &script_set_boolean_var},
        {ScriptableBase::kindFunction, "SetNumberVar", 2, &script_set_number_var},
        {ScriptableBase::kindFunction, "PostEvent", 1, &script_post_event},
        {ScriptableBase::kindFunction, "PostEvent1u", 3, &script_post_event_1u},
        {ScriptableBase::kindFunction, "PostEvent1s", 3, &script_post_event_1s},
        {ScriptableBase::kindFunction, "PostEvent3f", 3, &script_post_event_3f},
        {ScriptableBase::kindEnd, nullptr, 0, nullptr},
    };
    static const ScriptableBase::TypeInfo info{"World", entries};
    return info;
}

} // namespace game3d
