// The music player configuration's two attribute tables and its reset.
#include "Game/Music/kt_MusicPlayerConfig.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_RecordSlots.h"

#include <cstddef>

namespace ktw1 {

namespace {

using C = kt_MusicPlayerConfig;

// The owner is built before the record it embeds, whose key its array handler asks for at each use.
struct Tables {
    AttributeTable config{"kt_MusicPlayerConfig", "kt_MusicPlayerConfig", &create_reflected_object<C>};
    AttributeTable track{"track", "track", &create_reflected_object<C::Track>};

    Tables() {
        config.add_float("crossfade_duration", offsetof(C, crossfade_duration), 0.8f);
        config.add_struct_array(offsetof(C, track), static_cast<decltype(C::track)*>(nullptr), &track);
        config.finish();

        track.add_name("semantics", offsetof(C::Track, semantics), "");
        track.add_string("file", offsetof(C::Track, file), "");
        track.add_float("fadein_duration", offsetof(C::Track, fadein_duration), 0.0f);
        track.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& kt_MusicPlayerConfig::attribute_table() {
    return tables().config;
}
const AttributeTable& kt_MusicPlayerConfig::Track::attribute_table() {
    return tables().track;
}

void kt_MusicPlayerConfig::reset() {
    set_defaults_in_every_slot(tables().config, this);
}

} // namespace ktw1
