// LevelGroups: the game's level groups, loaded once at start-up from every "levelgroup-*.tcb" file of the disk
// file system, sorted by uid, logged and checked; afterwards the answers to the game's questions about levels
// (which file a level loads, where the world map draws it, which time earns the time bonus). The game
// application owns one; nothing is saved or re-loaded.
//
// Start-up (load): "%u level-groups found:\n" with the number of files; one reset group per file, loaded from the
// file's block "ktw1_LevelGroup" (a file that does not open, parse or hold that block keeps its group at uid 0
// without levels); the groups sorted by uid; every group logged as "  {%i} \"%s\"  %u levels\n" and each of its
// levels as "    [%02u]  {%u} \"%s\"\n", names in UTF-8 cut to 128 bytes. Then the checks, each failure an error
// on the channel "KTW1" while the checks go on: no group at all ("no level-groups found, there must be at least
// one!\n", then the assertion "_level_group.count()"); a group without levels ("level-group {%u} has no levels,
// must have at least one\n"); a level uid met before, or a level uid 0, which no uid may be ("duplicate level-uid
// detected (%u), level-uid must be unique\n", for each such level). Either of the last two ends in one assertion
// "lg_valid". The groups stay as loaded.
//
// Questions that find nothing answer 0, -1, the empty text or (0, 0); a level uid found in several groups
// answers its first place in uid order. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Vector3.h"
#include "Game/Config/kt_LevelGroup.h"

namespace ktw1 {

class LevelGroups {
public:
    static constexpr const char* FilePattern = "levelgroup-*.tcb";
    // The side of a level's square button on the world map, in screen heights.
    static constexpr f32 MapButtonSize = 0.07f;

    LevelGroups();

    // Replaces the groups by those of the files matching the pattern on the disk file system, as above.
    void load(const char* pattern = FilePattern);

    // The groups in uid order.
    u32 count() const { return _level_group.count(); }
    const ktw1_LevelGroup* group_at(u32 index) const;
    // The group of that uid, or null.
    const ktw1_LevelGroup* find_group(i32 group_uid) const;

    // The level count of the group; 0 without such a group.
    u32 level_count(i32 group_uid) const;
    // Level index of the group: its uid (-1), name (empty) and configuration file (empty) when the group has it.
    i32 level_uid(i32 group_uid, u32 index) const;
    const char16_t* level_name(i32 group_uid, u32 index) const;
    const char* level_config(i32 group_uid, u32 index) const;

    // The level of that uid, searched group by group, or null.
    const ktw1_LevelGroup::Level* find_level(i32 level_uid) const;
    // Its name (empty), world-map position ((0, 0)) and target time in whole seconds (the time truncated; 0).
    const char16_t* name_of_level(i32 level_uid) const;
    Vector2 map_position(i32 level_uid) const;
    u32 target_seconds(i32 level_uid) const;
    // The uid of the level whose configuration file is the path ('\' and '/' alike, case ignored); -1 when none.
    i32 level_uid_of_config(const char* path) const;

    // A play time of whole seconds earns the time bonus when it is below the level's target in whole seconds.
    bool earns_time_bonus(i32 level_uid, u32 play_seconds) const;
    // The centre of a level's button on the world map, in screen heights from the screen's left and top edges:
    // x = map_pos_x - 8/9 + half the screen's width in screen heights, y = map_pos_y (the map's positions count
    // from the left edge of a 16:9 area centred on the screen).
    static Vector2 map_button_centre(const ktw1_LevelGroup::Ui& position, f32 screen_width, f32 screen_height);

private:
    void load_file(const char* path, ktw1_LevelGroup& group);
    void log_groups() const;
    void check_groups() const;
    const ktw1_LevelGroup::Level* level_at(i32 group_uid, u32 index) const;

    Array<ktw1_LevelGroup> _level_group;
};

} // namespace ktw1
