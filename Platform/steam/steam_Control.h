// What tests control of the Steamworks stand-in: a count of every call, refusals of the calls that answer
// with a result, a failing rename in StoreStats and a return to the state of a new process. Process-wide,
// main thread only.
#pragma once

#include "Platform/steam/steam_Api.h"

namespace steam {

// The stand-in's calls, counted whatever the API's state.
enum Method : u32 {
    methodInit = 0,
    methodRunCallbacks,
    methodGetHSteamUser,
    methodGetHSteamPipe,
    methodCreateInterface,
    methodContextInit,
    methodGetNumAchievements,
    methodGetAchievementName,
    methodGetAchievement,
    methodSetAchievement,
    methodStoreStats,
    methodResetAllStats,
    methodCount
};

// "SetAchievement"; "?" outside the list.
const char* method_name(Method method);

// The calls of one method, and of all of them, since the last reset.
u32 call_count(Method method);
u32 call_total();
void clear_call_counts();

// While refused, SetAchievement, StoreStats or ResetAllStats answers false and changes nothing; other methods
// are not refused (an assertion).
void refuse(Method method, bool refused);

// While set, StoreStats' rename of the temporary file fails (an input/output error), as a write cut short
// before the new file is in place.
void fail_rename(bool fail);

// True once SteamAPI_Init has succeeded.
bool is_up();

// Back to the state of a process that has not started the API: down, the settings and state forgotten (the
// files stay), counts zero, nothing refused or failing.
void reset();

} // namespace steam
