// The HUD's configuration record classes: the attribute tables whose factories the HUD brings to the reflection
// registry, in one list. The configuration folder lies below this one and keeps its own list
// (ktw1::register_record_classes); the game's application registers that list first and then the lists of the
// higher folders in their order, so that a name two lists share keeps the lower folder's record. Registering
// again changes nothing. Main thread only.
#pragma once

#include "Core/base/Types.h"

class AttributeTable;

namespace ktw1 {

// The tables in registration order: the minimap configuration's "kt_MiniMapConfig", "panel" and
// "player_marker", then the notification configuration's "kt_NotificationConfig" and "style". count receives
// their number.
const AttributeTable* const* hud_record_class_tables(u32& count);
// Registers the factories of the listed tables under their names.
void register_hud_record_classes();

} // namespace ktw1
