// The binding steps of the actor kinds' script tables (see g_ScriptBinding.h).
#include "Engine/Game3D/Actor/g_ScriptBinding.h"

#include "Core/base/Log.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Actor/g_Actor_script.h"

namespace game3d {

namespace script_binding {

u32 pop_uid(script::Args& args) {
    return actor_script::to_uid(args.pop_number());
}

ShortName pop_name(script::Args& args) {
    const bool missing = args.type() == LUA_TNIL;
    const char* text = args.pop_string();
    return missing ? ShortName() : ShortName(text);
}

Actor* find_of_class(u32 uid, const ShortName& class_name, const char* channel, const char* function) {
    Actor* actor = ActorList::find_by_uid(uid);
    if (!actor) {
        Log::error(channel, "actor with uid %u not found, ignoring %s\n", uid, function);
        return nullptr;
    }
    if (actor->class_id() != class_name.hash()) {
        Log::error(channel, "actor with uid %u is not %s (\"%s\"), ignoring %s\n", uid, class_name.text(),
                   actor->actor_class_name().text(), function);
        return nullptr;
    }
    return actor;
}

} // namespace script_binding

} // namespace game3d
