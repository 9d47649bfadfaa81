// ktw1_LevelGroup: one numbered, named group of at most 32 levels as the world map shows them, loaded from a
// "levelgroup-*.tcb" file (node "ktw1_LevelGroup"). Each level has its own number (unique over all groups, not
// 0), a display name, the level configuration file the mission stage loads, a target time in seconds and a place
// on the world map in the GUI's layout units. Four attribute tables describe it, each nested member known by its
// type's table name (the "ui" of a level is this family's; the UI parameters' "ui" keeps that class name):
//
//   ktw1_LevelGroup { uid name  level { uid name config  gameplay { best_time }  ui { map_pos_x map_pos_y } } ... }
//
// best_time defaults to 600 (comment "in seconds"), every other member to 0 or the empty text. A level block
// without "gameplay" or "ui" loads those defaults, since every loaded level starts from them; a group made by
// its class factory holds zeros (best_time 0) until reset. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/str/FixedString.h"

class AttributeTable;

namespace ktw1 {

struct ktw1_LevelGroup {
    static constexpr u32 MaxLevels = 32;

    struct Gameplay {
        f32 best_time; // seconds
        static const AttributeTable& attribute_table();
    };
    struct Ui {
        f32 map_pos_x;
        f32 map_pos_y;
        static const AttributeTable& attribute_table();
    };
    struct Level {
        i32 uid;
        FixedWString<256> name;
        FixedString<256> config;
        Gameplay gameplay;
        Ui ui;
        static const AttributeTable& attribute_table();
    };

    i32 uid;
    FixedWString<256> name;
    CArray<Level, MaxLevels> level;

    // The table "ktw1_LevelGroup".
    static const AttributeTable& attribute_table();

    // uid 0, the empty name, and every one of the 32 stored levels at its defaults (uid 0, empty name and
    // config, best_time 600, position (0, 0)); no level in use.
    void reset();
};

} // namespace ktw1
