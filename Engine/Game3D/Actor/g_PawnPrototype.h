// PawnPrototype: the record "game3d.Pawn.Prototype" that the pawn kind keeps per sub-class: BasePrototype, then
// physics, the physical representation's descriptor, read from the description's block "physics":
//
//   physics { part { uid collision { group mask shape { ... } } rigid_body { ... } link { type target } } ... }
//
// at most four parts. The reset leaves one part of the part defaults (a used "bodyDynamic" body of mass 1, no
// shape); the reflection layer's set_defaults leaves none, as does a "physics" block without "part".
//
// Its interface is the derived prototype interface (g_DerivedPrototype.h), filed under the address of physics.
// Prototypes never move while filed (the kind holds each in an allocation of its own); the destructor releases
// both interfaces. Main thread only.
#pragma once

#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"

class AttributeTable;
class Serializable;

namespace game3d {

struct PawnPrototype : BasePrototype {
    PhysicalRepresentation::Descriptor physics;

    PawnPrototype() = default;
    ~PawnPrototype();
    PawnPrototype(const PawnPrototype&) = delete;
    PawnPrototype& operator=(const PawnPrototype&) = delete;

    // The table "Prototype" (class "game3d.Pawn.Prototype"): physics.
    static const AttributeTable& attribute_table();
    // The interface over both tables, made and filed on the first request; null only when no memory is left.
    Serializable* view();
    // BasePrototype::reset, then the descriptor's default content (one part).
    static void reset(PawnPrototype& prototype);
};

} // namespace game3d
