// The store-front achievements: the game's 29 achievements, numbered by trophy uid, unlocked through the
// store front's user-statistics interface (Platform/steam).
//
// The service is down until init_achievements has started the store front's API, and for good when that
// fails; while it is down, unlocking and resetting do nothing and call nothing. Messages go to the channel
// "steam". Main thread only.
#pragma once

#include "Core/base/Types.h"

namespace ktw1 {

// The achievements' uids are 0 to TrophyCount - 1.
constexpr u32 TrophyCount = 29;

// The store's id of an achievement ("TROPHY__FIRST_TREASURE" for uid 0); null for a uid of TrophyCount or more.
const char* trophy_name(u32 trophy_uid);

// Starts the store front's API once at start-up and lists the achievements the store knows, with whether each
// is unlocked. On failure logs the error "FAILED to init API" and stays down.
void init_achievements();

// Clears every achievement and statistic and stores the result; nothing while the service is down.
void reset_achievements();

// Unlocks an achievement and stores it; an achievement already unlocked is left alone without a message. A uid
// of TrophyCount or more is reported through the assertion handler and changes nothing.
void unlock_achievement(u32 trophy_uid);

// Lets the store front deliver its callbacks; once a frame, whether the service is up or not.
void run_store_callbacks();

// True once init_achievements has started the API.
bool achievements_up();

// Tests only: the service back to its state before init_achievements.
struct AchievementsTestAccess {
    static void reset();
};

} // namespace ktw1
