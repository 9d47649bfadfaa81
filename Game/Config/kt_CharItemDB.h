// CharItemDB: the one store of the shop's item packs (kt_ItemPackConfig) and the look-ups of the hero's items.
//
// The store is empty when the program starts. load_packs fills it at start-up, before the save data is read (the
// load unlocks items): every file of the disk file system that matches the pattern ("config/items/*.tc") and holds
// a block "kt_ItemPackConfig" is added in the order of the file names; a file that does not open or holds no pack
// is skipped with an error on the channel "KTW1". clear empties it at shutdown.
//
// Look-ups see the packs in store order. list gives the items of the packs that serve a character subclass
// (a target_character name of the same hash) whose item_type contains one of the patterns (at most 8, separated by
// ",", ";" or blanks; each token t is tried as the wildcard "*t*"), each item once, in pack and item order. find
// gives the item of a guid (a later pack's item replacing an earlier one's); find_guid the guid of the item with
// those three texts (ignoring case; the first match within a pack, a later pack replacing it), -1 when none.
// Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"

namespace ktw1 {

struct kt_ItemPackConfig;

// One item as a look-up gives it.
struct ItemInfo {
    i32 guid = 0;
    ShortName item_type;
    FixedString<64> display_name; // at most 59 characters
    ShortName decor_subclass;
    FixedString<32> skin_name; // at most 27 characters
    u32 unlock_cost = 0;
    u32 cost = 0;
};

namespace CharItemDB {

constexpr const char* PackPattern = "config/items/*.tc";
constexpr u32 MaxPatterns = 8;

// Adds a copy of the pack at the end of the store; false (logged) when there is no memory for it.
bool add_pack(const kt_ItemPackConfig& pack);
// Adds the packs of the matching files, as above; returns the number added.
u32 load_packs(const char* pattern = PackPattern);
u32 pack_count();
const kt_ItemPackConfig* pack_at(u32 index);

// The matching items into out (emptied first, its storage kept); their count. Null texts match nothing.
u32 list(const char* subclass_name, const char* patterns, Array<ItemInfo>& out);
bool find(i32 guid, ItemInfo& out);
i32 find_guid(const char* item_type, const char* decor_subclass, const char* skin_name);
// Frees the store's storage; the store is empty afterwards.
void clear();

} // namespace CharItemDB

} // namespace ktw1
