// AreaDamagePrototype: the record "game3d.AreaDamage.Prototype" that the area-damage kind keeps per sub-class:
// BasePrototype, then the area's lifetime and its growing volume, read from a description as
//
//   duration = 1 collision { shape = Sphere mask = "*" min_extent { x = 1 y = 1 z = 1 } max_extent { x y z } }
//
// duration counts seconds; shape is a "CollisionShape.Type", mask the collision groups ("CollisionGroup") the area
// overlaps, min_extent the dimensions the shape starts with and max_extent those it reaches at the end. The reset
// writes the values above (every extent 1), which are also the tables' defaults. The record applies no range: a
// duration of 0, a zero extent or a shape the kind cannot make are stored as read.
//
// Its interface is the derived prototype interface (g_DerivedPrototype.h), filed under the address of duration; the
// nested records have the plain interfaces of their tables "collision", "min_extent" and "max_extent". Prototypes
// never move while filed (the kind holds each in an allocation of its own); the destructor releases both
// interfaces. Main thread only.
#pragma once

#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/Vector3.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"

class AttributeTable;
class Serializable;

namespace game3d {

struct AreaDamagePrototype : BasePrototype {
    struct MinExtent : Vector3 {
        static const AttributeTable& attribute_table();
    };
    struct MaxExtent : Vector3 {
        static const AttributeTable& attribute_table();
    };
    struct Collision {
        Enum shape;  // "CollisionShape.Type"
        TagSet mask; // "CollisionGroup"
        MinExtent min_extent;
        MaxExtent max_extent;
        static const AttributeTable& attribute_table();
    };

    f32 duration;
    Collision collision;

    AreaDamagePrototype() = default;
    ~AreaDamagePrototype();
    AreaDamagePrototype(const AreaDamagePrototype&) = delete;
    AreaDamagePrototype& operator=(const AreaDamagePrototype&) = delete;

    // The table "Prototype" (class "game3d.AreaDamage.Prototype"): duration, collision.
    static const AttributeTable& attribute_table();
    // The interface over both tables, made and filed on the first request; null only when no memory is left.
    Serializable* view();
    // BasePrototype::reset, then the own members' defaults.
    static void reset(AreaDamagePrototype& prototype);
};

} // namespace game3d
