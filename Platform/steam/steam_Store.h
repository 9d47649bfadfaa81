// The stand-in's store: the achievement list of the settings file and which of them are unlocked, read from
// and kept in the user's state file (the formats and rules in steam_Api.h). Internal to Platform/steam.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"

namespace steam {

class Store {
public:
    static constexpr u32 MaxAchievements = 256;
    static constexpr u32 MaxIdLength = 127;
    static constexpr u32 MaxAppLength = 63;
    static constexpr u32 MaxFileBytes = 64 * 1024; // of the settings file and of the state file
    static constexpr u32 MaxPath = 1024;           // bytes of the state file's path, terminator included
    static constexpr u32 npos = 0xFFFFFFFFu;

    // Reads the settings file and the state file. True when the stand-in is enabled and both are sound;
    // otherwise false with the store empty, the faults logged.
    bool load(const char* settings_file);
    void clear();

    u32 count() const { return _achievements.count(); }
    // The id at that place of the list; "" past its end.
    const char* id(u32 index) const;
    // The place of the id in the list; npos for a null or unknown id.
    u32 find(const char* id) const;
    bool unlocked(u32 index) const { return index < count() && _achievements[index].unlocked; }
    void unlock(u32 index);
    void lock_all();

    // Replaces the state file with the unlocked ids, through a temporary file beside it; false, logged, with
    // the old file as it was. rename_step stands in for rename(2) when given.
    bool save(int (*rename_step)(const char* from, const char* to));

private:
    struct Achievement {
        FixedString<MaxIdLength + 5> id;
        bool unlocked = false;
    };

    bool read_settings(const char* settings_file, bool& enabled);
    bool add_id(const char* settings_file, const char* id);
    bool set_paths(const char* app);
    bool read_state();

    Array<Achievement> _achievements;
    char _folder[MaxPath] = "";
    char _file[MaxPath] = "";
};

} // namespace steam
