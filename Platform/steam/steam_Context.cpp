// The module's API context: its interfaces, created by their version texts when the API has started.
#include "Platform/steam/steam_Api.h"

void SteamContext::init() {
    const HSteamUser user = SteamAPI_GetHSteamUser();
    const HSteamPipe pipe = SteamAPI_GetHSteamPipe();
    _user_stats =
        static_cast<ISteamUserStats*>(SteamInternal_CreateInterface(user, pipe, STEAMUSERSTATS_INTERFACE_VERSION));
}

namespace {

void init_context(void* context) {
    static_cast<SteamContext*>(context)->init();
}

} // namespace

ISteamUserStats* SteamUserStats() {
    static SteamContext context;
    static SteamContextInitData data = {&init_context, 0, &context};
    const SteamContext* filled = static_cast<const SteamContext*>(SteamInternal_ContextInit(&data));
    return filled ? filled->user_stats() : nullptr;
}
