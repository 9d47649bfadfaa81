// ktw1_SaveData: the save data, the index of the current profile and up to 8 player profiles, each with its gold
// and stars, the progress of its level groups and levels, its character with the items unlocked, purchased and
// equipped, and its settings. Fourteen attribute tables describe it, every nested member known by its type's
// table name; the save-data file holds its text form:
//
//   ktw1_SaveData { cur_profile_i  profile (8) {
//       is_used name cur_level_group cur_adventure_level_uid cur_arena_level_uid cur_difficulty
//       gold { collected available }  star { collected available }  level_group_info (16) { uid }
//       level_info (128) { uid available_gold collected_gold available_stars collected_stars best_rank }
//       character { subcls strength_level vitality_level agility_level  unlocked_item (32) { guid }
//                   purchased_item (32) { guid }  equipped_item (8) { guid } }
//       settings { language  display { width height mode }  audio { sfx_volume music_volume }
//                  input { mouse_sensitivity gamepad_dead_zone } } } }
//
// Defaults: cur_adventure_level_uid and cur_arena_level_uid -1, cur_difficulty 1, subcls "CinderBoy", the three
// levels 1, language "RU", display 1280 x 720 mode 0, volumes 0.5 and 0.2, mouse 0.5, dead zone 0.3; every other
// member 0, false or empty. A loaded array element starts from its defaults, so what its block leaves out holds
// them; a record made by a class factory holds zeros and empty texts until reset. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/da/da_Tree.h"
#include "Core/str/FixedString.h"

class AttributeTable;
class OutStream;

namespace ktw1 {

struct ktw1_SaveData {
    static constexpr u32 MaxProfiles = 8;
    static constexpr u32 MaxLevelGroups = 16;
    static constexpr u32 MaxLevels = 128;
    static constexpr u32 MaxUnlockedItems = 32;
    static constexpr u32 MaxPurchasedItems = 32;
    static constexpr u32 MaxEquippedItems = 8;

    // The members of gold and star.
    struct Counter {
        i32 collected;
        i32 available;
    };
    struct Gold : Counter {
        static const AttributeTable& attribute_table();
    };
    struct Star : Counter {
        static const AttributeTable& attribute_table();
    };
    struct LevelGroupInfo {
        i32 uid;
        static const AttributeTable& attribute_table();
    };
    struct LevelInfo {
        i32 uid;
        i32 available_gold;
        i32 collected_gold;
        i32 available_stars;
        i32 collected_stars;
        i32 best_rank;
        static const AttributeTable& attribute_table();
    };
    // The member of the three item lists' elements.
    struct Item {
        i32 guid;
    };
    struct UnlockedItem : Item {
        static const AttributeTable& attribute_table();
    };
    struct PurchasedItem : Item {
        static const AttributeTable& attribute_table();
    };
    struct EquippedItem : Item {
        static const AttributeTable& attribute_table();
    };
    struct Character {
        FixedString<64> subcls;
        i32 strength_level;
        i32 vitality_level;
        i32 agility_level;
        CArray<UnlockedItem, MaxUnlockedItems> unlocked_item;
        CArray<PurchasedItem, MaxPurchasedItems> purchased_item;
        CArray<EquippedItem, MaxEquippedItems> equipped_item;
        static const AttributeTable& attribute_table();
    };
    struct Display {
        i32 width;
        i32 height;
        i32 mode;
        static const AttributeTable& attribute_table();
    };
    struct Audio {
        f32 sfx_volume;
        f32 music_volume;
        static const AttributeTable& attribute_table();
    };
    struct Input {
        f32 mouse_sensitivity;
        f32 gamepad_dead_zone;
        static const AttributeTable& attribute_table();
    };
    struct Settings {
        FixedString<64> language;
        Display display;
        Audio audio;
        Input input;
        static const AttributeTable& attribute_table();
    };
    struct Profile {
        u8 is_used;
        FixedWString<256> name;
        i32 cur_level_group;
        i32 cur_adventure_level_uid;
        i32 cur_arena_level_uid;
        i32 cur_difficulty;
        Gold gold;
        Star star;
        CArray<LevelGroupInfo, MaxLevelGroups> level_group_info;
        CArray<LevelInfo, MaxLevels> level_info;
        Character character;
        Settings settings;
        static const AttributeTable& attribute_table();
    };

    i32 cur_profile_i;
    CArray<Profile, MaxProfiles> profile;

    // The table "ktw1_SaveData".
    static const AttributeTable& attribute_table();

    // cur_profile_i 0 and no profile in use; every stored profile, and every stored element of every array of
    // each, at its type's defaults, so that a slot brought into use later starts from them.
    void reset();

    // The application's read and write of the profiles, through the profile array's handler: the "profile"
    // children of the save data's node, at most 8 in document order, each loaded over its defaults (true; false
    // for a null node); and the profiles' blocks at indent level 1 (the application writes the head, the
    // cur_profile_i line and the empty line before them, and the tail).
    bool load_profiles(const DataTree::Node* node);
    bool write_profiles(OutStream* stream) const;
};

} // namespace ktw1
