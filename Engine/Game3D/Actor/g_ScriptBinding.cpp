// The binding steps of the actor kinds' script tables (see g_ScriptBinding.h).
#include "Engine/Game3D/Actor/g_ScriptBinding.h"

#include "Core/base/Log.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Actor/g_Actor_script.h"

#include <cstdio>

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

Actor* find_of_class(u32 uid, const ShortName& class_name, const char* channel, const char* function, Report report) {
    char text[160];
    Actor* actor = ActorList::find_by_uid(uid);
    if (!actor)
        std::snprintf(text, sizeof(text), "actor with uid %u not found, ignoring %s\n", uid, function);
    else if (actor->class_id() != class_name.hash())
        std::snprintf(text, sizeof(text), "actor with uid %u is not %s (\"%s\"), ignoring %s\n", uid, class_name.text(),
                      actor->actor_class_name().text(), function);
    else
        return actor;
    if (report == Report::warning)
        Log::warning(channel, "%s", text);
    else
        Log::error(channel, "%s", text);
    return nullptr;
}

} // namespace script_binding

} // namespace game3d
