#include "Engine/Game3D/World/g_DecorationModule.h"

#include "Core/base/Log.h"
#include "Core/da/da_Enum.h"
#include "Engine/Game3D/World/g_SharedData.h"

namespace game3d {

void DecorationModule::initialize() {
    // The registry keeps its types for the whole process; a restarted world finds them there.
    if (!Enum::is_registered(ActionEnumName)) {
        Enum::register_type(ActionEnumName);
        Enum::register_item(ActionEnumName, collisionActionNone, "None");
        Enum::register_item(ActionEnumName, collisionActionGameEvent, "GameEvent");
        Enum::register_item(ActionEnumName, collisionActionBehaviourEvent, "BehaviourEvent");
        Enum::register_item(ActionEnumName, collisionActionScript, "Script");
    }
    SharedData::actors().register_number_var(TargetUidVar);
}

void DecorationModule::dump_collision_action(u32 action, const char* text) {
    const char* t = text ? text : "";
    switch (action) {
    case collisionActionNone:
        Log::write("  collison-action : None\n");
        break;
    case collisionActionGameEvent:
        Log::write("  collison-action : GameEvent \"%s\"\n", t);
        break;
    case collisionActionBehaviourEvent:
        Log::write("  collison-action : BehaviourEvent \"%s\"\n", t);
        break;
    case collisionActionScript:
        Log::write("  collison-action : Script \"%s\"\n", t);
        break;
    default:
        Log::write("  collison-action : <unknown>\n");
    }
}

} // namespace game3d
