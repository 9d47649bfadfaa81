// CharacterPrototype: the record "game3d.Character.Prototype" that the character kind keeps per sub-class:
// BasePrototype, then (defaults in brackets)
//
//   physics         the physical representation's descriptor (one part of the part defaults after the reset)
//   char_collision  { max_wall_normal_y (0.3) anti_cd_during_attack (true) anti_cd_force (5000)
//                     attack_cd_cylinder_scale (0.3) nonattack_cd_cylinder_scale (1.3) anti_cd_action ("walk")
//                     body_width body_min_y body_max_y chest_min_y chest_max_y (0)
//                     part { name tags bone_name primitive { type ("Sphere") ext (1, 1, 1) offset (0, 0, 0) } } }
//   char_physics    { linear_velocity_threshold (0.1) world_anti_cd_force (100) world_anti_cd_voffset (0)
//                     world_anti_cd_margin (0.5) skidding_damping { enabled (false) k (0) velocity_threshold (0.1) }
//                     landing { min_height (0.2) min_normal_y (0.3) grounded_gravity (0) airborn_gravity (-1)
//                               event { enabled (false) tag_mask ("world") } } }
//   action_map      { entry { alias name } }
//
// at most MaxParts collision parts and MaxActionEntries action-map entries; a block with more keeps the first ones,
// each read over the element defaults. name and bone_name keep 59 characters, the names 27. "tags" of a part is a
// tag set of "Character.CollisionTag", "type" an item of "Character.CollisionPartType", "tag_mask" a
// "CollisionGroup" set: the character module registers the first two, the physics world the third, before a record
// is reset or loaded (without a group "world" a reset mask is empty).
//
// Its interface is the derived prototype interface (g_DerivedPrototype.h), filed under the address of physics;
// the object's start keeps its BasePrototype interface. The eleven nested records have the plain interfaces of
// their tables "char_collision", "part", "primitive", "ext", "offset", "char_physics", "skidding_damping",
// "landing", "event", "action_map" and "entry" (their factories make such a record alone). Prototypes never move
// while filed; the destructor releases both interfaces. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/str/FixedString.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"

class AttributeTable;
class Serializable;

namespace game3d {

struct CharacterPrototype : BasePrototype {
    static constexpr u32 MaxParts = 16;
    static constexpr u32 MaxActionEntries = 64;
    static constexpr const char* CollisionTagType = "Character.CollisionTag";
    static constexpr const char* CollisionPartType = "Character.CollisionPartType";

    struct Xyz {
        f32 x = 0.0f;
        f32 y = 0.0f;
        f32 z = 0.0f;
    };
    struct Ext : Xyz {
        static const AttributeTable& attribute_table();
    };
    struct Offset : Xyz {
        static const AttributeTable& attribute_table();
    };
    struct Primitive {
        Enum type; // "Character.CollisionPartType"
        Ext ext;
        Offset offset;
        static const AttributeTable& attribute_table();
    };
    struct CollisionPart {
        FixedString<64> name;
        TagSet tags; // "Character.CollisionTag"
        FixedString<64> bone_name;
        Primitive primitive;
        static const AttributeTable& attribute_table();
    };
    struct CharCollision {
        f32 max_wall_normal_y = 0.0f;
        bool anti_cd_during_attack = false;
        f32 anti_cd_force = 0.0f;
        f32 attack_cd_cylinder_scale = 0.0f;
        f32 nonattack_cd_cylinder_scale = 0.0f;
        ShortName anti_cd_action;
        f32 body_width = 0.0f;
        f32 body_min_y = 0.0f;
        f32 body_max_y = 0.0f;
        f32 chest_min_y = 0.0f;
        f32 chest_max_y = 0.0f;
        CArray<CollisionPart, MaxParts> part;
        static const AttributeTable& attribute_table();
    };
    struct Skidding {
        bool enabled = false;
        f32 k = 0.0f;
        f32 velocity_threshold = 0.0f;
        static const AttributeTable& attribute_table();
    };
    struct LandingEvent {
        bool enabled = false;
        TagSet tag_mask; // "CollisionGroup"
        static const AttributeTable& attribute_table();
    };
    struct Landing {
        f32 min_height = 0.0f;
        f32 min_normal_y = 0.0f;
        f32 grounded_gravity = 0.0f;
        f32 airborn_gravity = 0.0f;
        LandingEvent event;
        static const AttributeTable& attribute_table();
    };
    struct CharPhysics {
        f32 linear_velocity_threshold = 0.0f;
        f32 world_anti_cd_force = 0.0f;
        f32 world_anti_cd_voffset = 0.0f;
        f32 world_anti_cd_margin = 0.0f;
        Skidding skidding_damping;
        Landing landing;
        static const AttributeTable& attribute_table();
    };
    struct ActionEntry {
        ShortName alias;
        ShortName name;
        static const AttributeTable& attribute_table();
    };
    struct ActionMap {
        CArray<ActionEntry, MaxActionEntries> entry;
        static const AttributeTable& attribute_table();
    };

    PhysicalRepresentation::Descriptor physics;
    CharCollision char_collision;
    CharPhysics char_physics;
    ActionMap action_map;

    CharacterPrototype() = default;
    ~CharacterPrototype();
    CharacterPrototype(const CharacterPrototype&) = delete;
    CharacterPrototype& operator=(const CharacterPrototype&) = delete;

    // The table "Prototype" (class "game3d.Character.Prototype"): physics, char_collision, char_physics,
    // action_map.
    static const AttributeTable& attribute_table();
    // The interface over both tables, made and filed on the first request; null only when no memory is left.
    Serializable* view();
    // BasePrototype::reset, the descriptor's default content (one part; its class registered unless the name is
    // taken), then the values above written directly, every part and entry slot prepared with the element defaults
    // before both counts become 0.
    static void reset(CharacterPrototype& prototype);
};

} // namespace game3d
