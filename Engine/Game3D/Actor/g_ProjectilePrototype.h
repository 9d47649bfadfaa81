// ProjectilePrototype: the record "game3d.Projectile.Prototype" that the projectile kind keeps per sub-class:
// BasePrototype, then the flight range, the fading and the hit test, read from a description as
//
//   effective_range = 1000 fade_by_range = false fadein_duration = 0.01
//   collision { mask = "*" length = 1 object_event = "" world_event = "" }
//
// effective_range (metres) is how far a projectile may fly from its spawn point and, with fade_by_range, the
// distance over which its energy falls to 0; fadein_duration (seconds) the time over which its visual parts fade
// in; collision.mask the collision groups ("CollisionGroup") its hit ray may hit, collision.length its body's
// length, and the two event names (27 characters kept, the whole text hashed) the events an actor hit and a clip
// mesh hit fire. The reset writes the values above, which are also the tables' defaults.
//
// Its interface is the derived prototype interface (g_DerivedPrototype.h), filed under the address of
// effective_range; a lone Collision record has the plain interface of its table "collision". Prototypes never move
// while filed (the kind holds each in an allocation of its own); the destructor releases both interfaces. Main
// thread only.
#pragma once

#include "Core/da/da_TagSet.h"
#include "Core/str/FixedString.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"

class AttributeTable;
class Serializable;

namespace game3d {

struct ProjectilePrototype : BasePrototype {
    struct Collision {
        TagSet mask; // "CollisionGroup"
        f32 length;
        ShortName object_event;
        ShortName world_event;

        // The table "collision" (class "collision").
        static const AttributeTable& attribute_table();
    };

    f32 effective_range;
    bool fade_by_range;
    f32 fadein_duration;
    Collision collision;

    ProjectilePrototype() = default;
    ~ProjectilePrototype();
    ProjectilePrototype(const ProjectilePrototype&) = delete;
    ProjectilePrototype& operator=(const ProjectilePrototype&) = delete;

    // The table "Prototype" (class "game3d.Projectile.Prototype"): effective_range, fade_by_range, fadein_duration,
    // collision.
    static const AttributeTable& attribute_table();
    // The interface over both tables, made and filed on the first request; null only when no memory is left.
    Serializable* view();
    // BasePrototype::reset, then the own members' defaults.
    static void reset(ProjectilePrototype& prototype);
};

} // namespace game3d
