#include "Engine/Game3D/Kinds/g_KindScript.h"

#include "Core/base/Log.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"

namespace game3d::kind_script {

Actor* find_of_class(u32 uid, const ShortName& class_name, const char* channel, const char* function) {
    Actor* actor = ActorList::find_by_uid(uid);
    if (!actor) {
        Log::warning(channel, "actor with uid %u not found, ignoring %s\n", uid, function);
        return nullptr;
    }
    if (actor->class_id() != class_name.hash()) {
        Log::warning(channel, "actor with uid %u is not %s (\"%s\"), ignoring %s\n", uid, class_name.text(),
                     actor->actor_class_name().text(), function);
        return nullptr;
    }
    return actor;
}

} // namespace game3d::kind_script
