// CharacterPrototype: the record "game3d.Character.Prototype" that the character kind keeps per sub-class:
// BasePrototype, then
//
//   physics         the physical representation's descriptor (one part of the part defaults after the reset)
//   char_collision  { max_wall_normal_y (0.3) anti_cd_during_attack (no) anti_cd_action ("walk")
//                     part { name tags bone_name primitive { type ("Sphere") ext (1, 1, 1) offset (0, 0, 0) } } }
//   char_physics    { skidding_damping { enabled (no) k (1) velocity_threshold (0.1) }
//                     landing { min_height (0.2) grounded_gravity (0) airborn_gravity (-1)
//                               event { enabled (yes) tag_mask ("world") } } }
//   action_map      { entry { alias name } }
//
// at most MaxParts collision parts and MaxActionEntries action-map entries. "tags" of a part is a tag set of
// "Character.CollisionTag", "type" an item of "Character.CollisionPartType", "tag_mask" a "CollisionGroup" set:
// the character module registers the first two, the physics world the third, before a record is reset or loaded.
//
// Its interface is the derived prototype interface (g_DerivedPrototype.h), filed under the address of physics.
// Prototypes never move while filed; the destructor releases both interfaces. Main thread only.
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
    struct Primitive {
        Enum type; // "Character.CollisionPartType"
        Xyz ext;
        Xyz offset;
    };
    struct CollisionPart {
        ShortName name;
        TagSet tags; // "Character.CollisionTag"
        ShortName bone_name;
        Primitive primitive;
    };
    struct CharCollision {
        f32 max_wall_normal_y = 0.0f;
        bool anti_cd_during_attack = false;
        ShortName anti_cd_action;
        CArray<CollisionPart, MaxParts> part;
    };
    struct Skidding {
        bool enabled = false;
        f32 k = 0.0f;
        f32 velocity_threshold = 0.0f;
    };
    struct LandingEvent {
        bool enabled = false;
        TagSet tag_mask; // "CollisionGroup"
    };
    struct Landing {
        f32 min_height = 0.0f;
        f32 grounded_gravity = 0.0f;
        f32 airborn_gravity = 0.0f;
        LandingEvent event;
    };
    struct CharPhysics {
        Skidding skidding_damping;
        Landing landing;
    };
    struct ActionEntry {
        ShortName alias;
        ShortName name;
    };
    struct ActionMap {
        CArray<ActionEntry, MaxActionEntries> entry;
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
    // BasePrototype::reset, the descriptor's default content (one part), and the defaults above (no collision
    // parts, no action-map entries).
    static void reset(CharacterPrototype& prototype);
};

} // namespace game3d
