// The item pack's three attribute tables.
#include "Game/Config/kt_ItemPackConfig.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include <cstddef>

namespace ktw1 {

namespace {

using IP = kt_ItemPackConfig;

// The array member's type, for the handler's element layout.
#define KT_ARRAY_OF(Record, member) static_cast<decltype(Record::member)*>(nullptr)

// The tables in their order (exit destroys them the other way round, "item" first); the pack is built before the
// records of its arrays, whose keys its handlers ask for at each use.
struct Tables {
    AttributeTable pack{"kt_ItemPackConfig", "kt_ItemPackConfig", &create_reflected_object<IP>};
    AttributeTable target_character{"target_character", "target_character",
                                    &create_reflected_object<IP::TargetCharacter>};
    AttributeTable item{"item", "item", &create_reflected_object<IP::Item>};

    Tables() {
        pack.add_string("name", offsetof(IP, name), "", "", "used just for debug");
        pack.add_string("package", offsetof(IP, package), "");
        pack.add_struct_array(offsetof(IP, target_character), KT_ARRAY_OF(IP, target_character), &target_character);
        pack.add_struct_array(offsetof(IP, item), KT_ARRAY_OF(IP, item), &item);
        pack.finish();

        target_character.add_name("subclass_name", offsetof(IP::TargetCharacter, subclass_name), "");
        target_character.finish();

        using I = IP::Item;
        item.add_int("guid", offsetof(I, guid), 0, "", "muas be unique across ALL the char.items");
        item.add_name("item_type", offsetof(I, item_type), "");
        item.add_name("decor_subclass", offsetof(I, decor_subclass), "");
        item.add_string("skin_name", offsetof(I, skin_name), "base");
        item.add_string("display_name", offsetof(I, display_name), "", "", "string displayed in shop");
        item.add_int("cost", offsetof(I, cost), 0, "", "cost, gold pieces");
        item.add_int("unlock_cost", offsetof(I, unlock_cost), 0, "", "unlocking cost, stars");
        item.finish();
    }
};

#undef KT_ARRAY_OF

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& kt_ItemPackConfig::attribute_table() {
    return tables().pack;
}
const AttributeTable& kt_ItemPackConfig::TargetCharacter::attribute_table() {
    return tables().target_character;
}
const AttributeTable& kt_ItemPackConfig::Item::attribute_table() {
    return tables().item;
}

} // namespace ktw1
