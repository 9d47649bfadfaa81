// The game's list of configuration record classes: the attribute tables whose factories the game registers
// with the reflection registry, in one place. The registry keeps the first factory of a name, so the list's
// order decides which record a name that several record families share makes: the UI parameters come first
// ("ui" makes their ui record, never the level groups'), then the game settings, the level groups, the save data
// (whose "character" comes before any later family's) and the shop's item packs. Registering again changes
// nothing. Main thread only.
#pragma once

#include "Core/base/Types.h"

class AttributeTable;

namespace ktw1 {

// The tables in registration order; count receives their number.
const AttributeTable* const* record_class_tables(u32& count);
// Registers the factories of the listed tables under their names.
void register_record_classes();

} // namespace ktw1
