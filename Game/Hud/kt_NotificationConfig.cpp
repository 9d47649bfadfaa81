// The notification configuration's two attribute tables and its reset.
#include "Game/Hud/kt_NotificationConfig.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_RecordSlots.h"

#include <cstddef>

namespace ktw1 {

namespace {

using C = kt_NotificationConfig;

// The owner is built before the record it embeds, whose key its array handler asks for at each use.
struct Tables {
    AttributeTable config{"kt_NotificationConfig", "kt_NotificationConfig", &create_reflected_object<C>};
    AttributeTable style{"style", "style", &create_reflected_object<C::Style>};

    Tables() {
        config.add_struct_array(offsetof(C, style), static_cast<decltype(C::style)*>(nullptr), &style);
        config.finish();

        style.add_name("name", offsetof(C::Style, name), "");
        style.add_string("font", offsetof(C::Style, font), "");
        style.add_color("color", offsetof(C::Style, color), 0xFFFFFFFFu);
        style.add_string("animation", offsetof(C::Style, animation), "");
        style.add_float("opaque_time", offsetof(C::Style, opaque_time), 1.0f);
        style.add_float("fadeout_time", offsetof(C::Style, fadeout_time), 1.0f);
        style.add_float("speed", offsetof(C::Style, speed), 10.0f, "", "pixels per second");
        style.add_float("pos_deviation", offsetof(C::Style, pos_deviation), 0.0f, "", "pixels");
        style.add_float("height", offsetof(C::Style, height), 0.02f, "", "relative to screen height");
        style.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& kt_NotificationConfig::attribute_table() {
    return tables().config;
}
const AttributeTable& kt_NotificationConfig::Style::attribute_table() {
    return tables().style;
}

void kt_NotificationConfig::reset() {
    set_defaults_in_every_slot(tables().config, this);
}

} // namespace ktw1
