// The game world's list of configuration record classes: the attribute tables whose factories the world
// registers with the reflection registry when it starts, before any prototype loads. The registry keeps the
// first factory of a name, so the list's order decides which record a name that several record families
// share makes: the physical descriptor's ten tables come first ("part", "offset" and "rotation" make physical
// records), then the actor base prototype's fifteen ("pivot" makes its pivot, "track" the representation track,
// "var" the number variable), then the visual descriptor's seven, the character action's seventeen ("time_range"
// makes the interrupt's window), the effect prototype's two and the weapon prototype's eleven ("inaccuracy" and
// "shot" make the burst mode's records). Registering again changes nothing.
//
// A second list holds the records that extend the actor base prototype: the item's, the pawn's, the projectile's with
// its "collision", then the decoration's five, the area damage's four, the missile's three and the character's twelve
// tables (later kinds append theirs). The world's actor row registers it right after the base prototype's tables, so a
// name these records share with the lists before ("collision", "shape", "offset", "extent") keeps its earlier factory.
// Main thread only.
#pragma once

#include "Core/base/Types.h"

class AttributeTable;

namespace game3d {

// The tables in registration order; count receives their number.
const AttributeTable* const* record_class_tables(u32& count);
// Registers the factories of the listed tables that carry a class name.
void register_record_classes();

// The derived prototypes' tables in registration order; count receives their number.
const AttributeTable* const* prototype_record_tables(u32& count);
// Registers the factories of those tables.
void register_prototype_record_classes();

} // namespace game3d
