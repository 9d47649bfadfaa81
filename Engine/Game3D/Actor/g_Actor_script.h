// What the files of the script class "Actor" share: the UID of a script number and the look-ups that report a
// missing actor on "game3d::Actor". Only those files and the script tables of the actor kinds include it.
#pragma once

#include "Core/base/Types.h"

namespace game3d {

class Actor;

namespace actor_script {

constexpr const char* Channel = "game3d::Actor";

// A script number as a UID, truncated toward zero; what no UID can be (negative, too large, NaN) gives 0, which
// no actor has.
u32 to_uid(f64 value);

// The live actor of uid, or null after the warning "actor with UID <uid> not found, " followed by the rest.
[[gnu::format(printf, 2, 3)]] Actor* find_or_warn(u32 uid, const char* rest, ...);

// The live actor of uid, or null after the error "actor with uid <uid> not found, ignoring <function>".
Actor* find_or_report(u32 uid, const char* function);

} // namespace actor_script

} // namespace game3d
