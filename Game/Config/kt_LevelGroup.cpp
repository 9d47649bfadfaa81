// The level groups' four attribute tables and their reset.
#include "Game/Config/kt_LevelGroup.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_RecordSlots.h"

#include <cstddef>

namespace ktw1 {

namespace {

using LG = ktw1_LevelGroup;

// The tables in their order; each owner is built before the records it embeds, whose keys its handlers ask for
// at each use.
struct Tables {
    AttributeTable group{"ktw1_LevelGroup", "ktw1_LevelGroup", &create_reflected_object<LG>};
    AttributeTable level{"level", "level", &create_reflected_object<LG::Level>};
    AttributeTable gameplay{"gameplay", "gameplay", &create_reflected_object<LG::Gameplay>};
    AttributeTable ui{"ui", "ui", &create_reflected_object<LG::Ui>};

    Tables() {
        group.add_int("uid", offsetof(LG, uid), 0);
        group.add_wstring("name", offsetof(LG, name), u"");
        group.add_struct_array(offsetof(LG, level), static_cast<decltype(LG::level)*>(nullptr), &level);
        group.finish();

        level.add_int("uid", offsetof(LG::Level, uid), 0);
        level.add_wstring("name", offsetof(LG::Level, name), u"");
        level.add_long_string("config", offsetof(LG::Level, config), "");
        level.add_struct(offsetof(LG::Level, gameplay), &gameplay);
        level.add_struct(offsetof(LG::Level, ui), &ui);
        level.finish();

        gameplay.add_float("best_time", offsetof(LG::Gameplay, best_time), 600.0f, "", "in seconds");
        gameplay.finish();

        ui.add_float("map_pos_x", offsetof(LG::Ui, map_pos_x), 0.0f);
        ui.add_float("map_pos_y", offsetof(LG::Ui, map_pos_y), 0.0f);
        ui.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& ktw1_LevelGroup::attribute_table() {
    return tables().group;
}
const AttributeTable& ktw1_LevelGroup::Level::attribute_table() {
    return tables().level;
}
const AttributeTable& ktw1_LevelGroup::Gameplay::attribute_table() {
    return tables().gameplay;
}
const AttributeTable& ktw1_LevelGroup::Ui::attribute_table() {
    return tables().ui;
}

void ktw1_LevelGroup::reset() {
    set_defaults_in_every_slot(tables().group, this);
}

} // namespace ktw1
