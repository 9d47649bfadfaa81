#include "Engine/Game3D/Actor/g_ActorList.h"

namespace game3d {

namespace {

u32 index_in(const Array<Actor*>& list, const Actor* actor) {
    for (u32 i = 0; i < list.count(); ++i)
        if (list[i] == actor)
            return i;
    return Array<Actor*>::npos;
}

} // namespace

bool ActorList::s_index_valid = false;

Array<Actor*>& ActorList::live() {
    static Array<Actor*> list;
    return list;
}

Array<Actor*>& ActorList::dead() {
    static Array<Actor*> list;
    return list;
}

Array<Actor*>& ActorList::deferred() {
    static Array<Actor*> list;
    return list;
}

u32 ActorList::live_index(const Actor* actor) {
    return actor ? index_in(live(), actor) : Array<Actor*>::npos;
}

bool ActorList::is_dead(const Actor* actor) {
    return actor && index_in(dead(), actor) != Array<Actor*>::npos;
}

bool ActorList::is_kill_deferred(const Actor* actor) {
    return actor && index_in(deferred(), actor) != Array<Actor*>::npos;
}

} // namespace game3d
