// The stand-in's calls over its store, and what tests control of it.
#include "Platform/steam/steam_Api.h"

#include "Core/base/Debug.h"
#include "Platform/steam/steam_Control.h"
#include "Platform/steam/steam_Store.h"

#include <cerrno>
#include <cstring>

namespace {

using steam::Method;

constexpr const char* SettingsFile = "steam-standin.tc";
constexpr HSteamUser CurrentUser = 1;
constexpr HSteamPipe CurrentPipe = 1;

const char* const MethodNames[] = {"SteamAPI_Init",
                                   "SteamAPI_RunCallbacks",
                                   "SteamAPI_GetHSteamUser",
                                   "SteamAPI_GetHSteamPipe",
                                   "SteamInternal_CreateInterface",
                                   "SteamInternal_ContextInit",
                                   "GetNumAchievements",
                                   "GetAchievementName",
                                   "GetAchievement",
                                   "SetAchievement",
                                   "StoreStats",
                                   "ResetAllStats"};
static_assert(sizeof(MethodNames) / sizeof(MethodNames[0]) == steam::methodCount, "a name for every method");

struct Standin {
    steam::Store store;
    bool up = false;
    u32 calls[steam::methodCount] = {};
    bool refused[steam::methodCount] = {};
    bool fail_rename = false;
};

Standin& standin() {
    static Standin s;
    return s;
}

// The starts of the API in this process, never reset: a context filled for an earlier start is filled again.
uintptr_t s_starts = 0;

void count(Method method) {
    ++standin().calls[method];
}

// True when the call may go on: the API is up and the test has not refused the call.
bool admitted(Method method) {
    return standin().up && !standin().refused[method];
}

int failing_rename(const char*, const char*) {
    errno = EIO;
    return -1;
}

class UserStats final : public ISteamUserStats {
public:
    bool GetAchievement(const char* name, bool* achieved) override {
        count(steam::methodGetAchievement);
        const u32 index = standin().store.find(name);
        if (!admitted(steam::methodGetAchievement) || !achieved || index == steam::Store::npos)
            return false;
        *achieved = standin().store.unlocked(index);
        return true;
    }

    bool SetAchievement(const char* name) override {
        count(steam::methodSetAchievement);
        const u32 index = standin().store.find(name);
        if (!admitted(steam::methodSetAchievement) || index == steam::Store::npos)
            return false;
        standin().store.unlock(index);
        return true;
    }

    bool StoreStats() override {
        count(steam::methodStoreStats);
        if (!admitted(steam::methodStoreStats))
            return false;
        return standin().store.save(standin().fail_rename ? &failing_rename : nullptr);
    }

    u32 GetNumAchievements() override {
        count(steam::methodGetNumAchievements);
        return standin().up ? standin().store.count() : 0;
    }

    const char* GetAchievementName(u32 index) override {
        count(steam::methodGetAchievementName);
        return standin().up ? standin().store.id(index) : "";
    }

    bool ResetAllStats(bool achievements_too) override {
        count(steam::methodResetAllStats);
        if (!admitted(steam::methodResetAllStats))
            return false;
        if (achievements_too)
            standin().store.lock_all();
        return true;
    }
};

UserStats& user_stats() {
    static UserStats s;
    return s;
}

} // namespace

bool SteamAPI_Init() {
    count(steam::methodInit);
    Standin& s = standin();
    if (s.up)
        return true;
    if (!s.store.load(SettingsFile))
        return false;
    s.up = true;
    ++s_starts;
    return true;
}

void SteamAPI_RunCallbacks() {
    count(steam::methodRunCallbacks);
}

HSteamUser SteamAPI_GetHSteamUser() {
    count(steam::methodGetHSteamUser);
    return standin().up ? CurrentUser : 0;
}

HSteamPipe SteamAPI_GetHSteamPipe() {
    count(steam::methodGetHSteamPipe);
    return standin().up ? CurrentPipe : 0;
}

void* SteamInternal_CreateInterface(HSteamUser user, HSteamPipe pipe, const char* version) {
    count(steam::methodCreateInterface);
    if (!standin().up || user != CurrentUser || pipe != CurrentPipe || !version ||
        std::strcmp(version, STEAMUSERSTATS_INTERFACE_VERSION) != 0)
        return nullptr;
    return static_cast<ISteamUserStats*>(&user_stats());
}

void* SteamInternal_ContextInit(SteamContextInitData* data) {
    count(steam::methodContextInit);
    if (!standin().up || !data || !data->init || !data->context)
        return nullptr;
    if (data->counter != s_starts) {
        data->counter = s_starts;
        data->init(data->context);
    }
    return data->context;
}

namespace steam {

const char* method_name(Method method) {
    return method < methodCount ? MethodNames[method] : "?";
}

u32 call_count(Method method) {
    return method < methodCount ? standin().calls[method] : 0;
}

u32 call_total() {
    u32 total = 0;
    for (u32 calls : standin().calls)
        total += calls;
    return total;
}

void clear_call_counts() {
    for (u32& calls : standin().calls)
        calls = 0;
}

void refuse(Method method, bool refused) {
    if (!ASSERT(method == methodSetAchievement || method == methodStoreStats || method == methodResetAllStats))
        return;
    standin().refused[method] = refused;
}

void fail_rename(bool fail) {
    standin().fail_rename = fail;
}

bool is_up() {
    return standin().up;
}

void reset() {
    Standin& s = standin();
    s.store.clear();
    s.up = false;
    clear_call_counts();
    for (bool& refused : s.refused)
        refused = false;
    s.fail_rename = false;
}

} // namespace steam
