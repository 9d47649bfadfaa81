// The script table "Comics": ShowRemark(position, character, emotion, text key, duration), ShowDialog(uid) and
// DialogIsActive(), over the comics that Comics::current names (without one the remark shows nothing, and the dialog
// is neither found nor active). Arguments follow the bindings' convention: a value of the wrong type is reported on
// "ScriptStack" and the call goes on.
#include "Core/script/script_ShadowImpl.h"
#include "Game/Comics/kt_Comics.h"

namespace ktw1 {

namespace {

// A name argument: a string, or a number as its text; any other value is reported and gives the null name.
const char* pop_name(script::Args& args) {
    const bool textual = args.type() == LUA_TSTRING || args.type() == LUA_TNUMBER;
    const char* text = args.pop_string();
    return textual ? text : nullptr;
}

int show_remark(lua_State* L) {
    script::Args args(L, script::argsAtLeast5);
    const f32 duration = f32(args.pop_number());
    const bool key_is_text = args.type() == LUA_TSTRING || args.type() == LUA_TNUMBER;
    const char* key = pop_name(args);
    const char* emotion = pop_name(args);
    const char* character = pop_name(args);
    const Vector3 at = args.pop_vector();
    Comics* comics = Comics::current();
    if (comics && key_is_text)
        comics->show_remark(at.x, at.y, at.z, character, emotion, key, duration);
    return 0;
}

int show_dialog(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const char* uid = args.pop_string();
    Comics* comics = Comics::current();
    return script::push_bool(L, comics && comics->show_dialog(uid));
}

int dialog_is_active(lua_State* L) {
    const Comics* comics = Comics::current();
    return script::push_bool(L, comics && comics->is_active());
}

} // namespace

const ScriptableBase::TypeInfo& comics_script_type_info() {
    static const ScriptableBase::Entry entries[] = {
        {ScriptableBase::kindFunction, "ShowRemark", 5, &show_remark},
        {ScriptableBase::kindFunction, "ShowDialog", 1, &show_dialog},
        {ScriptableBase::kindFunction, "DialogIsActive", 0, &dialog_is_active},
        {ScriptableBase::kindEnd, nullptr, 0, nullptr},
    };
    static const ScriptableBase::TypeInfo info{"Comics", entries};
    return info;
}

} // namespace ktw1
