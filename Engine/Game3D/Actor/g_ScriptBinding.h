// The binding steps the script tables of the actor kinds share ("Character", "Weapon"): each binding asserts its
// argument count and reads its arguments from the last to the first through a script::Args reader
// (script_ShadowImpl.h, which reports wrong types under "ScriptStack" and goes on with the converted value), then
// finds its actor by UID with find_kind, which names the binding's row in both of its messages:
//
//     int Weapon::script_reload(lua_State* L) {
//         script::Args args(L, script::argsAtLeast1);
//         Weapon* weapon = script_binding::find_kind<Weapon>(script_binding::pop_uid(args), Weapon::ClassName(),
//                                                            "game3d.Weapon", "Reload");
//         ...
//     }
#pragma once

#include "Core/base/Types.h"
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/FixedString.h"

namespace game3d {

class Actor;

namespace script_binding {

// A script number as a UID, truncated toward zero (3.9 names actor 3); what no UID can be gives 0.
u32 pop_uid(script::Args& args);

// A name argument: its first 27 characters and the hash of the whole text; a missing argument (nil or none left)
// gives the no-name value (empty text, hash 0) after the type report.
ShortName pop_name(script::Args& args);

// How a failed look-up is reported: the "Character" table logs errors, the "Weapon" table warnings.
enum class Report { error, warning };

// The live actor of uid when its class is class_name (compared by hash), else null after an error (or a warning)
// on channel: "actor with uid %u not found, ignoring <function>\n" or
// "actor with uid %u is not <class text> (\"<its class>\"), ignoring <function>\n".
Actor* find_of_class(u32 uid, const ShortName& class_name, const char* channel, const char* function,
                     Report report = Report::error);

template <class Kind>
Kind* find_kind(u32 uid, const ShortName& class_name, const char* channel, const char* function,
                Report report = Report::error) {
    return static_cast<Kind*>(find_of_class(uid, class_name, channel, function, report));
}

} // namespace script_binding

} // namespace game3d
