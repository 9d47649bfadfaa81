#include "Engine/Game3D/Actor/g_ItemPrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

namespace game3d {

namespace {

struct Tables {
    AttributeTable prototype{"Prototype", "game3d.Item.Prototype", &create_derived_prototype<ItemPrototype>};

    Tables() { prototype.finish(); }
};

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

ItemPrototype::~ItemPrototype() {
    Serializable::release(&anchor);
}

const AttributeTable& ItemPrototype::attribute_table() {
    return tables().prototype;
}

Serializable* ItemPrototype::view() {
    return DerivedPrototypeInterface::get_or_create(*this, &anchor, tables().prototype);
}

void ItemPrototype::reset(ItemPrototype& prototype) {
    BasePrototype::reset(prototype);
}

} // namespace game3d
