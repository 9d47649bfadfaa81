// MissilePrototype: the record "game3d.Missile.Prototype" that the missile kind keeps per sub-class: BasePrototype,
// then the missile's bodies, its lock-on and its contact settings, read from a description as
//
//   physics { part { ... } ... }
//   lock_on { enabled = false target_cd_mask = "*" target_tag = "" }
//   contact { die_on_contact = true response_enabled = true object_event = "MissileHitObject"
//             world_event = "MissileHitWorld" }
//
// physics is the physical representation's descriptor (at most four parts); target_cd_mask the collision groups
// ("CollisionGroup") the forward ray looks for a target in, target_tag the actor tags ("game3d.Actor.Tags", 59
// characters kept) that pick a target around the missile; the event names (27 characters kept, the whole text
// hashed) the events a contact with an actor and with the clip mesh fire. The reset writes the values above and
// leaves one physics part of the part defaults; the reflection layer's set_defaults leaves none. The record applies
// no range: a "physics" block without "part" leaves no part.
//
// Its interface is the derived prototype interface (g_DerivedPrototype.h), filed under the address of physics; the
// nested records have the plain interfaces of their tables "lock_on" and "contact". Prototypes never move while
// filed (the kind holds each in an allocation of its own); the destructor releases both interfaces. Main thread
// only.
#pragma once

#include "Core/da/da_TagSet.h"
#include "Core/str/FixedString.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"

class AttributeTable;
class Serializable;

namespace game3d {

struct MissilePrototype : BasePrototype {
    struct LockOn {
        bool enabled;
        TagSet target_cd_mask; // "CollisionGroup"
        FixedString<64> target_tag;
        static const AttributeTable& attribute_table();
    };
    struct Contact {
        bool die_on_contact;
        bool response_enabled;
        ShortName object_event;
        ShortName world_event;
        static const AttributeTable& attribute_table();
    };

    PhysicalRepresentation::Descriptor physics;
    LockOn lock_on;
    Contact contact;

    MissilePrototype() = default;
    ~MissilePrototype();
    MissilePrototype(const MissilePrototype&) = delete;
    MissilePrototype& operator=(const MissilePrototype&) = delete;

    // The table "Prototype" (class "game3d.Missile.Prototype"): physics, lock_on, contact.
    static const AttributeTable& attribute_table();
    // The interface over both tables, made and filed on the first request; null only when no memory is left.
    Serializable* view();
    // BasePrototype::reset, the descriptor's default content (one part), then the lock-on and contact defaults.
    static void reset(MissilePrototype& prototype);
};

} // namespace game3d
