// What the script tables of the actor kinds ("Weapon", "Character") share on top of the argument reader of
// script_ShadowImpl.h (the stack-size assertion, the arguments taken last first, the type reports on "ScriptStack")
// and actor_script::to_uid: the look-up of the addressed actor by UID and kind. Every call looks the actor up anew.
//
//     int weapon_fire_primary(lua_State* L) {
//         script::Args args(L, script::argsAtLeast1);
//         if (Weapon* w = kind_script::find<Weapon>(args.pop_number(), "FirePrimary"))
//             ...
//     }
//
// Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FixedString.h"

namespace game3d {

class Actor;

namespace kind_script {

// The live actor of uid when its class id is the hash of class_name; null otherwise, after the warning
// "actor with uid <uid> not found, ignoring <function>\n" or "actor with uid <uid> is not <class> (\"<its
// class>\"), ignoring <function>\n" on channel. function is the table row's own name.
Actor* find_of_class(u32 uid, const ShortName& class_name, const char* channel, const char* function);

// The same for the kind K (its ClassName and ScriptChannel), the UID given as the script's number (truncated;
// what no UID can be gives 0, which no actor has).
template <class K> K* find(f64 uid, const char* function);

} // namespace kind_script

} // namespace game3d

#include "Engine/Game3D/Actor/g_Actor_script.h"

namespace game3d::kind_script {

template <class K> K* find(f64 uid, const char* function) {
    return static_cast<K*>(find_of_class(actor_script::to_uid(uid), K::ClassName, K::ScriptChannel, function));
}

} // namespace game3d::kind_script
