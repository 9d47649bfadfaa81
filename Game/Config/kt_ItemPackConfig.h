// kt_ItemPackConfig: one item pack of the shop, the characters it is meant for and up to 128 items, each with its
// identifier, its type, the decoration actor (subclass and skin) that shows it on the character, the text shown in
// the shop, its price in gold and its unlock price in stars. Three attribute tables describe it, each array member
// known by its element type's table name:
//
//   kt_ItemPackConfig { name package  target_character (4) { subclass_name }
//                       item (128) { guid item_type decor_subclass skin_name display_name cost unlock_cost } }
//
// A pack serves a character when one of its target_character names is that character's subclass (compared by
// hash). guid is what the save data's item lists hold; nothing enforces that guids are unique. Defaults: skin_name
// "base", every other member 0 or empty; a loaded element starts from them, so what its block leaves out holds
// them. A record made by a class factory holds zeros and empty texts (skin_name too) until its interface's
// set_defaults. Guids travel through the data trees as 32-bit floats, exact up to 16,777,216 in magnitude.
// Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/str/FixedString.h"

class AttributeTable;

namespace ktw1 {

struct kt_ItemPackConfig {
    static constexpr u32 MaxTargetCharacters = 4;
    static constexpr u32 MaxItems = 128;

    struct TargetCharacter {
        ShortName subclass_name;
        static const AttributeTable& attribute_table();
    };
    struct Item {
        i32 guid;
        ShortName item_type;
        ShortName decor_subclass;
        FixedString<64> skin_name;
        FixedString<64> display_name;
        i32 cost;
        i32 unlock_cost;
        static const AttributeTable& attribute_table();
    };

    FixedString<64> name; // used for debugging only
    FixedString<64> package;
    CArray<TargetCharacter, MaxTargetCharacters> target_character;
    CArray<Item, MaxItems> item;

    // The table "kt_ItemPackConfig".
    static const AttributeTable& attribute_table();
};

} // namespace ktw1
