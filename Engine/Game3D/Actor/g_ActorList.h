// ActorList: the storage of the actor module's list of actors: the live entries in creation order (an entry
// becomes null when its actor is killed and stays until the list is compacted), the killed actors waiting for
// deletion, the actors whose kill was deferred to the next list maintenance, and whether the actors' spatial index
// is valid. Actor::create appends to the live entries, Actor::kill moves an actor to the dead list; the list's
// maintenance deletes the dead ones. Main thread only.
#pragma once

#include "Core/ct/Array.h"

namespace game3d {

class Actor;

class ActorList {
public:
    static Array<Actor*>& live();
    static Array<Actor*>& dead();
    static Array<Actor*>& deferred();

    // The index of the actor's live entry; Array<Actor*>::npos when it has none.
    static u32 live_index(const Actor* actor);
    static bool is_dead(const Actor* actor);
    static bool is_kill_deferred(const Actor* actor);

    static bool index_valid() { return s_index_valid; }
    static void set_index_valid(bool valid) { s_index_valid = valid; }

private:
    static bool s_index_valid;
};

} // namespace game3d
