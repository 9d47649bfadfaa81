// The decoration module's start-up, which the world runs with the actor-kind modules: the enumeration
// "game3d.DecorationCollisionAction" of what a decoration does when something collides with it, and the
// actors' number variable "target_uid", in which a decoration puts the colliding actor's uid before it fires
// its behaviour event. Main thread only.
#pragma once

#include "Core/base/Types.h"

namespace game3d {

// A decoration's collision action, with its text: the event name for a game or behaviour event, the script
// function's name for a script.
enum DecorationCollisionAction : u32 {
    collisionActionNone = 0,
    collisionActionGameEvent = 1,
    collisionActionBehaviourEvent = 2,
    collisionActionScript = 3,
};

class DecorationModule {
public:
    static constexpr const char* ActionEnumName = "game3d.DecorationCollisionAction";
    static constexpr const char* TargetUidVar = "target_uid";

    // Registers the enumeration with its four items (once per process) and "target_uid" as a number variable
    // name of the actors' store.
    static void initialize();

    // Writes the action's dump line through Log::write, without a level check: "  collison-action : None\n",
    // or the action's name and its text quoted ("  collison-action : GameEvent \"%s\"\n" and the like); a
    // value that is no action gives "  collison-action : <unknown>\n".
    static void dump_collision_action(u32 action, const char* text);
};

} // namespace game3d
