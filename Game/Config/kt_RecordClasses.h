// The game's list of configuration record classes: the attribute tables whose factories the game registers
// with the reflection registry, in one place. The registry keeps the first factory of a name, so the list's
// order decides which record a name that several record families share makes: the UI parameters come first
// ("ui" makes their ui record, never the level groups'), then the game settings, the level groups, the save data
// (whose "character" comes before any later family's) and the shop's item packs, then the families of the game's
// folders above this one in their slots' order (the comics), then the player controllers' records, the race
// controller's before the character controller's ("targetting" and "tracker" make the race controller's records),
// and last the cursor's ("hotspot" makes the default pointer's hotspot).
// Registering again changes nothing. Main thread only.
#pragma once

#include "Core/base/Types.h"

class AttributeTable;

namespace ktw1 {

// The record families of the game's folders above this one, in the list's order: each folder hands its tables in
// (set_record_family, at its static set-up), so that this folder fixes their place without including them.
enum RecordFamily : u32 {
    familyComics, // Game/Comics: the comics configuration and the dialogs
    familyCount,
};

// The family's tables, kept by pointer (static tables in their registration order); a later call replaces them.
void set_record_family(RecordFamily family, const AttributeTable* const* tables, u32 count);

// The tables in registration order; count receives their number.
const AttributeTable* const* record_class_tables(u32& count);
// Registers the factories of the listed tables under their names.
void register_record_classes();

} // namespace ktw1
