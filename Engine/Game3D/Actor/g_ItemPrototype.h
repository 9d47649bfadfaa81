// ItemPrototype: the record "game3d.Item.Prototype" that the item kind keeps per sub-class. It is BasePrototype and
// nothing more: its own table ("Prototype") is empty, and an item description holds BasePrototype's keys only.
//
// Its interface is the derived prototype interface (g_DerivedPrototype.h), filed under the address of anchor, a
// byte that no table names: with no member after the base part, the key would lie at the object's end, which may be
// the start of another object and so replace that object's interface. Prototypes never move while filed (the kind
// holds each in an allocation of its own); the destructor releases both interfaces. Main thread only.
#pragma once

#include "Engine/Game3D/Actor/g_BasePrototype.h"

class AttributeTable;
class Serializable;

namespace game3d {

struct ItemPrototype : BasePrototype {
    u8 anchor = 0; // the interface's key

    ItemPrototype() = default;
    ~ItemPrototype();
    ItemPrototype(const ItemPrototype&) = delete;
    ItemPrototype& operator=(const ItemPrototype&) = delete;

    // The table "Prototype" (class "game3d.Item.Prototype"), without members.
    static const AttributeTable& attribute_table();
    // The interface over both tables, made and filed on the first request; null only when no memory is left.
    Serializable* view();
    // BasePrototype::reset: nothing else.
    static void reset(ItemPrototype& prototype);
};

} // namespace game3d
