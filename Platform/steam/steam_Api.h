// The Steamworks calls the game makes, with the platform's names, over a local stand-in that keeps the
// achievements of one application for the user in a text file (steam_Control.h: what tests control).
//
// The API is down until SteamAPI_Init succeeds and then up for the rest of the process. SteamAPI_Init
// reads "steam-standin.tc" in the working folder:
//
//     steam_standin {
//         enabled = true
//         app = "Kitewing01"              // the name of the application's state folder
//         achievements {                  // the achievement ids, in the order the API lists them
//             id = "TROPHY__FIRST_TREASURE"
//             id = "TROPHY__FIRST_MONSTER"
//         }
//     }
//
// and the state file "<user data>/Brightfold/steam-standin/<app>/achievements.txt" (user data: $XDG_DATA_HOME
// when it is an absolute path, else $HOME/.local/share), one unlocked id a line in the order of the list; a
// missing state file means nothing is unlocked. SteamAPI_Init fails without a message when the settings file
// is missing or `enabled` is not true, and with an error on the channel "steam-standin" when the settings are
// faulty (the app name not a plain file name of at most 63 characters; no ids, more than 256, an id repeated,
// empty, longer than 127 characters or holding a blank or a control character) or when the state file cannot
// be read or names an id the list lacks; the state file is then left as it is.
//
// Main thread only. Callbacks: the stand-in has none to deliver.
#pragma once

#include "Core/base/Types.h"

#include <cstdint>

using HSteamUser = i32;
using HSteamPipe = i32;

#define STEAMUSERSTATS_INTERFACE_VERSION "STEAMUSERSTATS_INTERFACE_VERSION011"

// The achievements of the application for the current user. Changes are made in memory; StoreStats keeps
// them. While the API is down every call answers false, 0 or "".
class ISteamUserStats {
public:
    // True for an id of the list, with *achieved telling whether it is unlocked; false for any other id (or a
    // null flag), the flag untouched.
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    // Unlocks an id of the list (one already unlocked stays so); false for any other id.
    virtual bool SetAchievement(const char* name) = 0;
    // Writes the state file whole: to a temporary file beside it, renamed over the old one. False, with an
    // error on the channel "steam-standin" and the old file as it was, when that fails.
    virtual bool StoreStats() = 0;
    // The number of ids in the list.
    virtual u32 GetNumAchievements() = 0;
    // The id at that place of the list; "" past its end.
    virtual const char* GetAchievementName(u32 index) = 0;
    // Locks every achievement when achievements_too is set (the application has no other statistics).
    virtual bool ResetAllStats(bool achievements_too) = 0;

protected:
    ~ISteamUserStats() = default;
};

// Starts the API (above); true when it is up, also when it already was.
bool SteamAPI_Init();
// Delivers the pending callbacks: with no callbacks to deliver, the call is only counted.
void SteamAPI_RunCallbacks();
// The handles of the current user and of the pipe to the client; 0 while the API is down.
HSteamUser SteamAPI_GetHSteamUser();
HSteamPipe SteamAPI_GetHSteamPipe();
// The interface of that version text for the user over the pipe, always the same object; null for another
// version text, handles other than the current ones, or while the API is down.
void* SteamInternal_CreateInterface(HSteamUser user, HSteamPipe pipe, const char* version);

// What an API context needs to be filled: init creates the context's interfaces; counter is the API start the
// context was last filled for (0 before the first).
struct SteamContextInitData {
    void (*init)(void* context);
    uintptr_t counter;
    void* context;
};

// The context of the data, filled by its init function once for each start of the API; null while the API is
// down or for incomplete data.
void* SteamInternal_ContextInit(SteamContextInitData* data);

// The interfaces one module uses, each created by its version text over the current user and pipe.
class SteamContext {
public:
    void init();
    ISteamUserStats* user_stats() const { return _user_stats; }

private:
    ISteamUserStats* _user_stats = nullptr;
};

// The user-statistics interface of this module's context; null while the API is down.
ISteamUserStats* SteamUserStats();
