// The music player's list of configuration record classes, for the game's registration: the application runs
// Game/Config's list (ktw1::register_record_classes) first and then the lists of the folders above it in their
// order. The registry keeps the first factory of a name: "track" is also the actor base prototype's track, which
// the engine registers before the game, so by name it makes that record; the player never makes its tracks by
// name. Registering again changes nothing. Main thread only.
#pragma once

#include "Core/base/Types.h"

class AttributeTable;

namespace ktw1 {

// The tables in registration order ("kt_MusicPlayerConfig", "track"); count receives their number.
const AttributeTable* const* music_record_class_tables(u32& count);
// Registers the factories of the listed tables under their names.
void register_music_record_classes();

} // namespace ktw1
