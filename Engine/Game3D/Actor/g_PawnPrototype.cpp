#include "Engine/Game3D/Actor/g_PawnPrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

#include <cstddef>

namespace game3d {

namespace {

// The own members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

struct Tables {
    AttributeTable prototype{"Prototype", "game3d.Pawn.Prototype", &create_derived_prototype<PawnPrototype>};

    Tables() {
        prototype.add_struct(offsetof(PawnPrototype, physics), &PhysicalRepresentation::Descriptor::attribute_table(),
                             "physics");
        prototype.finish();
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

PawnPrototype::~PawnPrototype() {
    Serializable::release(&physics);
}

const AttributeTable& PawnPrototype::attribute_table() {
    return tables().prototype;
}

Serializable* PawnPrototype::view() {
    return DerivedPrototypeInterface::get_or_create(*this, &physics, tables().prototype);
}

void PawnPrototype::reset(PawnPrototype& prototype) {
    BasePrototype::reset(prototype);
    prototype.physics.set_defaults();
}

} // namespace game3d
