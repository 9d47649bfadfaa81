// WeaponPrototype: the record "game3d.ItemWeapon.Prototype" that the weapon kind keeps per sub-class:
// BasePrototype, then the weapon record, read from a description's block "weapon":
//
//   weapon {
//       missile_cls = "Missile" missile_subcls = "bolt"
//       firing {
//           fire_straight_forward = false
//           single_mode { available = true min_interval = 0.1 }
//           burst_mode { available = false min_interval = 0.1 count = 3
//                        inaccuracy { shot { value = 0.2 deviation = 0 } shot { ... } } }
//           auto_mode { available = false min_interval = 0.1 inaccuracy { shot { ... } } }
//       }
//       shot { effect = "sparks" }
//   }
//
// missile_cls and missile_subcls name the actor every shot launches, shot.effect the effect class spawned with
// it (empty: none); names keep 27 characters and hash the whole text. Each mode says whether the weapon offers it
// and the least time between two of its shots (seconds); a burst fires count shots. An inaccuracy block holds at
// most four "shot" elements, one per shot of a sequence: value is the scatter radius at the aim point and
// deviation the half-width of its uniform variation; further elements are dropped without a word, and an
// inaccuracy block without elements empties the list. The tables are eleven: "Prototype" (class
// "game3d.ItemWeapon.Prototype"), "weapon", "firing", "single_mode", "burst_mode", the burst mode's "inaccuracy"
// and "shot", "auto_mode", the automatic mode's "inaccuracy" and "shot", and the shot effect's "shot", in that
// order; the records of equal names are distinct classes.
//
// Construction leaves the weapon record zero (names empty, flags false, numbers 0, both lists empty); reset
// writes the tables' defaults: only single fire available, every interval 0.1, bursts of 3, both lists empty with
// all four slots zero behind their counts, no names.
//
// Two views serve a prototype: BasePrototype::view over the base table alone, filed under the object's address,
// and view, the derived prototype interface (g_DerivedPrototype.h) over both tables, filed under the address of
// weapon; the factory answers the latter. Prototypes never move while filed (the kind's store,
// KindPrototypes<WeaponPrototype> of g_ActorKind.h, holds each in an allocation of its own); the destructor
// releases both views. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/str/FixedString.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"

class AttributeTable;
class Serializable;

namespace game3d {

template <class P> class KindPrototypes;

struct WeaponPrototype : BasePrototype {
    // The elements of an inaccuracy list.
    static constexpr u32 MaxShots = 4;

    // The spread of one shot of a sequence.
    struct Shot {
        f32 value = 0.0f;     // scatter radius at the aim point, world units
        f32 deviation = 0.0f; // half-width of the radius's uniform variation
    };
    // The two modes' element records ("shot", table of their own each).
    struct BurstShot : Shot {
        static const AttributeTable& attribute_table();
    };
    struct AutoShot : Shot {
        static const AttributeTable& attribute_table();
    };
    // The two modes' "inaccuracy" records.
    struct BurstInaccuracy {
        CArray<BurstShot, MaxShots> shot;
        static const AttributeTable& attribute_table();
    };
    struct AutoInaccuracy {
        CArray<AutoShot, MaxShots> shot;
        static const AttributeTable& attribute_table();
    };
    struct SingleMode {
        bool available = false;
        f32 min_interval = 0.0f; // seconds
        static const AttributeTable& attribute_table();
    };
    struct BurstMode {
        bool available = false;
        f32 min_interval = 0.0f; // seconds between the shots of a burst
        i32 count = 0;           // shots per burst
        BurstInaccuracy inaccuracy;
        static const AttributeTable& attribute_table();
    };
    struct AutoMode {
        bool available = false;
        f32 min_interval = 0.0f; // seconds between the shots of automatic fire
        AutoInaccuracy inaccuracy;
        static const AttributeTable& attribute_table();
    };
    struct Firing {
        bool fire_straight_forward = false;
        SingleMode single_mode;
        BurstMode burst_mode;
        AutoMode auto_mode;
        static const AttributeTable& attribute_table();
    };
    // The shot effect ("shot").
    struct ShotEffect {
        ShortName effect;
        static const AttributeTable& attribute_table();
    };
    // The record a weapon copies from its sub-class.
    struct Weapon {
        ShortName missile_cls;
        ShortName missile_subcls;
        Firing firing;
        ShotEffect shot;
        static const AttributeTable& attribute_table();
    };

    Weapon weapon;

    WeaponPrototype() = default;
    ~WeaponPrototype();
    WeaponPrototype(const WeaponPrototype&) = delete;
    WeaponPrototype& operator=(const WeaponPrototype&) = delete;

    // The table "Prototype" (class "game3d.ItemWeapon.Prototype"): weapon.
    static const AttributeTable& attribute_table();
    // The interface over both tables, made and filed on the first request; null only when no memory is left.
    Serializable* view();
    // BasePrototype::reset, then the weapon record's defaults.
    static void reset(WeaponPrototype& prototype);
};

// The weapon kind's store: one prototype per sub-class hash, each in an allocation of its own.
using WeaponPrototypes = KindPrototypes<WeaponPrototype>;

} // namespace game3d
