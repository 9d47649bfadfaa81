// ScriptedBehaviour: the native side of the script table "ScriptedBehaviour" (the base script
// "game3d'ScriptedBehaviour"), which keeps the behaviours of actors: sets of tasks and event handlers made from
// registered descriptors. Every call names the actor by its uid and calls the table's function of the same
// purpose ("CreateByDesc", "Delete", "Freeze", "UnFreeze", "FireEvent") with the uid as a number and the
// name as a string; "CreateByDesc" runs on the current script thread when there is one, every other call on
// the main script state. The bridge never starts a script thread.
//
// A process-wide table remembers which uids have a behaviour (true from create_by_desc until remove or
// remove_if_any; entries are never removed), so that activation and clean-up call scripts only when needed.
// The table is updated even when the script call failed. Script errors are logged by the script service.
//
// Each function is resolved on its first call and the index kept while the script environment holds it; one
// that does not resolve is reported by the script environment (one error naming it) and the call is skipped,
// the next call trying again. A uid of 0 names no actor: the calls that reach a script log an error on the
// channel "game3d.ScriptedBehaviour" and call nothing, and change nothing. Main thread only.
#pragma once

#include "Core/base/Types.h"

namespace game3d {

class ScriptedBehaviour {
public:
    // Calls "CreateByDesc" (uid, descriptor name) and records the uid as having a behaviour.
    static void create_by_desc(u32 uid, const char* desc_name);
    // Calls "Delete" (uid) and records the uid as having none.
    static void remove(u32 uid);
    // remove, when the uid is recorded as having a behaviour; otherwise calls nothing.
    static void remove_if_any(u32 uid);
    static bool exists(u32 uid);
    // Records no uid as having a behaviour, calling nothing: the world does so when its base scripts start the
    // script side's table afresh, so a uid from before is never asked to delete a behaviour the table lost.
    static void forget_all();
    // Call "Freeze" (uid), "UnFreeze" (uid), "FireEvent" (uid, event name), whatever the table records.
    static void freeze(u32 uid);
    static void unfreeze(u32 uid);
    static void fire_event(u32 uid, const char* event_name);
    // Whether the script side holds a behaviour for the uid, however it was made (scripts create behaviours of
    // their own); false without a script state. Calls nothing and logs nothing.
    static bool has_script_behaviour(u32 uid);
};

} // namespace game3d
