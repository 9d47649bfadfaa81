// Fuzz target of the Steamworks stand-in's readers: every input is split at its first line "----" into the
// settings file and the state file, which the stand-in's start reads from a folder of this process's own; when
// the start succeeds, every achievement is looked up and the first one unlocked and stored. The start may fail;
// it must not crash, hang or touch memory it does not own, and a stored state must start again.
#include "Platform/steam/steam_Api.h"
#include "Platform/steam/steam_Control.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool write_file(const std::string& path, const char* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    return true;
}

// The user data folder of the run and the working folder of each input, outside the fuzzer's own working
// folder (which keeps the corpus when its path is relative); removed at the end of the run.
const std::string& folder() {
    static char name[] = "/tmp/fuzz-steam-XXXXXX";
    static const std::string made = [] {
        if (!mkdtemp(name))
            return std::string();
        setenv("XDG_DATA_HOME", name, 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(name, ignored);
        });
        return std::string(name);
    }();
    return made;
}

// The inputs' runs, in the run's folder.
void run(const std::string& settings, const std::string& state) {
    steam::reset();
    write_file(folder() + "/steam-standin.tc", settings.data(), settings.size());
    // The state goes where the settings' app name puts it when that name is the seeds' one.
    mkdir((folder() + "/Brightfold").c_str(), 0755);
    mkdir((folder() + "/Brightfold/steam-standin").c_str(), 0755);
    mkdir((folder() + "/Brightfold/steam-standin/Fuzz").c_str(), 0755);
    write_file(folder() + "/Brightfold/steam-standin/Fuzz/achievements.txt", state.data(), state.size());
    if (!SteamAPI_Init())
        return;
    ISteamUserStats* stats = SteamUserStats();
    if (!stats)
        std::abort();
    const u32 count = stats->GetNumAchievements();
    for (u32 i = 0; i < count; ++i) {
        bool unlocked = false;
        stats->GetAchievement(stats->GetAchievementName(i), &unlocked);
    }
    if (count > 0 && stats->SetAchievement(stats->GetAchievementName(0)) && stats->StoreStats()) {
        steam::reset();
        if (!SteamAPI_Init())
            std::abort(); // what the stand-in stored, it reads back
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char previous[4096];
    if (folder().empty() || !getcwd(previous, sizeof(previous)) || chdir(folder().c_str()) != 0)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find("\n----\n");
    run(input.substr(0, cut), cut == std::string::npos ? "" : input.substr(cut + 6));
    if (chdir(previous) != 0)
        std::abort();
    return 0;
}
