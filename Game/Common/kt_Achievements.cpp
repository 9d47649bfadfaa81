#include "Game/Common/kt_Achievements.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Platform/steam/steam_Api.h"

namespace ktw1 {

namespace {

constexpr const char* Channel = "steam";

// The store's ids by trophy uid.
constexpr const char* TrophyNames[TrophyCount] = {
    "TROPHY__FIRST_TREASURE",   "TROPHY__FIRST_MONSTER",     "TROPHY__FOREST1_FINISHED",  "TROPHY__FOREST1_COMPLETED",
    "TROPHY__FOREST2_FINISHED", "TROPHY__FOREST2_COMPLETED", "TROPHY__FOREST3_FINISHED",  "TROPHY__FOREST3_COMPLETED",
    "TROPHY__FOREST4_FINISHED", "TROPHY__FOREST4_COMPLETED", "TROPHY__FOREST5_FINISHED",  "TROPHY__FOREST5_COMPLETED",
    "TROPHY__FOREST6_FINISHED", "TROPHY__FOREST6_COMPLETED", "TROPHY__RUINS1_FINISHED",   "TROPHY__RUINS1_COMPLETED",
    "TROPHY__RUINS2_FINISHED",  "TROPHY__RUINS2_COMPLETED",  "TROPHY__RUINS3_FINISHED",   "TROPHY__RUINS3_COMPLETED",
    "TROPHY__RUINS4_FINISHED",  "TROPHY__RUINS4_COMPLETED",  "TROPHY__RUINS5_FINISHED",   "TROPHY__RUINS5_COMPLETED",
    "TROPHY__RUINS6_FINISHED",  "TROPHY__RUINS6_COMPLETED",  "TROPHY__LANTERNS_BURN_LOW", "TROPHY__CURIOUS",
    "TROPHY__PATIENT"};

bool s_api_up = false;

} // namespace

const char* trophy_name(u32 trophy_uid) {
    return trophy_uid < TrophyCount ? TrophyNames[trophy_uid] : nullptr;
}

void init_achievements() {
    if (!SteamAPI_Init()) {
        Log::error(Channel, "FAILED to init API\n");
        return;
    }
    s_api_up = true;
    Log::note(Channel, "API inited\n");
    ISteamUserStats* stats = SteamUserStats();
    if (!ASSERT(stats))
        return;
    const u32 count = stats->GetNumAchievements();
    Log::note(Channel, "achievements (%u) :\n", count);
    for (u32 i = 0; i < count; ++i) {
        const char* id = stats->GetAchievementName(i);
        bool unlocked = false;
        stats->GetAchievement(id, &unlocked);
        Log::write("%s  (%s)\n", id ? id : "", unlocked ? "unlocked" : "locked");
    }
}

void reset_achievements() {
    if (!s_api_up)
        return;
    ISteamUserStats* stats = SteamUserStats();
    if (!ASSERT(stats))
        return;
    if (stats->ResetAllStats(true))
        Log::note(Channel, "all achievements cleared\n");
    else
        Log::error(Channel, "FAILED to clear all achievements/stats\n");
    stats->StoreStats();
}

void unlock_achievement(u32 trophy_uid) {
    if (!s_api_up)
        return;
    if (!ASSERT_TEXT(trophy_uid < TrophyCount, "trophy_uid < (sizeof(_TrophyName)/sizeof(_TrophyName[0]))"))
        return;
    ISteamUserStats* stats = SteamUserStats();
    if (!ASSERT(stats))
        return;
    const char* id = TrophyNames[trophy_uid];
    bool unlocked = false;
    stats->GetAchievement(id, &unlocked);
    if (unlocked)
        return;
    if (!stats->SetAchievement(id)) {
        Log::error(Channel, "FAILED to unlock achievement \"%s\"\n", id);
        return;
    }
    stats->StoreStats();
    Log::note(Channel, "unlocked achievement \"%s\"\n", id);
}

void run_store_callbacks() {
    SteamAPI_RunCallbacks();
}

bool achievements_up() {
    return s_api_up;
}

void AchievementsTestAccess::reset() {
    s_api_up = false;
}

} // namespace ktw1
