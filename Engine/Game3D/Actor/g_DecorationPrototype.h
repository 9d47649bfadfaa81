// DecorationPrototype: the record "game3d.Decoration.Prototype" that the decoration kind keeps per sub-class:
// BasePrototype, then the lifetime and the collision set-up, read from a description as
//
//   lifetime_limited = false lifetime = 1000
//   collision { groups = "" mask = "*" collide_objects = false cancel_collision = false die_on_collision = false
//               single_collision = false continous_collision = false action = None action_param = "None"
//               shape { type = Sphere offset { x y z } extent { x y z } } ... }
//
// lifetime counts milliseconds; groups and mask are collision groups ("CollisionGroup"); action is an item of
// "game3d.DecorationCollisionAction" (registered by the decoration module's start-up) and action_param its event or
// function name; at most four shapes, each of a "CollisionShape.Type" with its offset (for compound shapes) and
// extent. The reset writes the values above, which are also the tables' defaults, and prepares all four shape
// slots (sphere, offset 0, extent 0.5) before the count becomes 0; the reflection layer's set_defaults only empties
// the array. The record applies no range: the kind decides what a value means.
//
// Its interface is the derived prototype interface (g_DerivedPrototype.h), filed under the address of
// lifetime_limited; the nested records have the plain interfaces of their tables "collision", "shape", "offset" and
// "extent". Prototypes never move while filed (the kind holds each in an allocation of its own); the destructor
// releases both interfaces. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/Vector3.h"
#include "Core/str/FixedString.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"

class AttributeTable;
class Serializable;

namespace game3d {

struct DecorationPrototype : BasePrototype {
    static constexpr u32 MaxShapes = 4;

    struct Offset : Vector3 {
        static const AttributeTable& attribute_table();
    };
    struct Extent : Vector3 {
        static const AttributeTable& attribute_table();
    };
    struct Shape {
        Enum type; // "CollisionShape.Type"
        Offset offset;
        Extent extent;
        static const AttributeTable& attribute_table();
    };
    struct Collision {
        TagSet groups; // "CollisionGroup"
        TagSet mask;   // "CollisionGroup"
        bool collide_objects;
        bool cancel_collision;
        bool die_on_collision;
        bool single_collision;
        bool continous_collision;
        Enum action; // "game3d.DecorationCollisionAction"
        ShortName action_param;
        CArray<Shape, MaxShapes> shape;
        static const AttributeTable& attribute_table();
    };

    bool lifetime_limited;
    i32 lifetime;
    Collision collision;

    DecorationPrototype() = default;
    ~DecorationPrototype();
    DecorationPrototype(const DecorationPrototype&) = delete;
    DecorationPrototype& operator=(const DecorationPrototype&) = delete;

    // The table "Prototype" (class "game3d.Decoration.Prototype"): lifetime_limited, lifetime, collision.
    static const AttributeTable& attribute_table();
    // The interface over both tables, made and filed on the first request; null only when no memory is left.
    Serializable* view();
    // BasePrototype::reset, then the own members' defaults with four prepared shape slots and no shape.
    static void reset(DecorationPrototype& prototype);
};

} // namespace game3d
