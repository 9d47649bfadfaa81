// The minimap configuration's three attribute tables, their defaults and the load of its file.
#include "Game/Hud/kt_MiniMapConfig.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include <cstddef>

namespace ktw1 {

namespace {

using C = kt_MiniMapConfig;

// The owner is built before the records it embeds, whose names its handlers ask for at each use.
struct Tables {
    AttributeTable config{"kt_MiniMapConfig", "kt_MiniMapConfig", &create_reflected_object<C>};
    AttributeTable panel{"panel", "panel", &create_reflected_object<C::Panel>};
    AttributeTable player_marker{"player_marker", "player_marker", &create_reflected_object<C::PlayerMarker>};

    Tables() {
        config.add_struct(offsetof(C, panel), &panel);
        config.add_struct(offsetof(C, player_marker), &player_marker);
        config.finish();

        panel.add_float("size", offsetof(C::Panel, size), 0.3f, "", "relative to screen-height");
        panel.add_string("image", offsetof(C::Panel, image), "");
        panel.add_float("margin", offsetof(C::Panel, margin), 4.0f, "", "in pixels");
        panel.finish();

        player_marker.add_float("size", offsetof(C::PlayerMarker, size), 0.3f, "", "relative to screen-height");
        player_marker.add_string("image", offsetof(C::PlayerMarker, image), "");
        player_marker.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& kt_MiniMapConfig::attribute_table() {
    return tables().config;
}
const AttributeTable& kt_MiniMapConfig::Panel::attribute_table() {
    return tables().panel;
}
const AttributeTable& kt_MiniMapConfig::PlayerMarker::attribute_table() {
    return tables().player_marker;
}

void kt_MiniMapConfig::reset() {
    tables().config.set_defaults(this);
}

bool kt_MiniMapConfig::load(const char* file_name) {
    reset();
    // A view of its own, filed nowhere. Every way the load can stop leaves the members it has not read at the
    // defaults just written; a value of the wrong type is reported and skipped, so its member keeps its default.
    Serializable view(this, &tables().config);
    return view.load_file(file_name);
}

} // namespace ktw1
