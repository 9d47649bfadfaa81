// BasePrototype: the record with which every actor prototype begins, a reflected class with the attribute table
// "BasePrototype" (registered under that name with the class factory by register_tables, which the actor module's
// start-up calls). Its keys stand directly in an actor descriptor's "/actor" block, beside the kind's own keys:
//
//   subclass, tags (of the tag-set type "game3d.Actor.Tags"), default_behaviour, default_visual_skin,
//   visual { ... }, pivot { x y z },
//   representation_animation { track { rc_name auto_start looped random_start_time } ... },
//   actor_animation { track ... }, vars { number { var { name value } ... } boolean { ... } string { ... } },
//   animation_alias { entry { alias name } ... }
//
// Capacities: 8 tracks per animation list, 8 variables of each type, 16 aliases; surplus blocks are ignored.
// Every loaded track starts from rc_name "", auto_start true, looped false, random_start_time true; every var from
// an empty name and a zero, false or empty value; every entry from an empty alias and name.
//
// "visual" is the visual representation's descriptor block (Descriptor of "game3d.VisualRepresentation"), reset to
// that table's defaults. Construction writes no float or bool member (a factory's record, zero-filled first, holds
// zeros and tags of the "Default" type until reset); the strings start empty. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/da/da_TagSet.h"
#include "Core/da/da_Tree.h"
#include "Core/str/FixedString.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"

class AttributeTable;
class Serializable;

namespace game3d {

struct BasePrototype {
    static constexpr u32 MaxTracks = 8;
    static constexpr u32 MaxVars = 8;
    static constexpr u32 MaxAliases = 16;

    struct Pivot {
        f32 x;
        f32 y;
        f32 z;
        static const AttributeTable& attribute_table();
    };
    // One animation track; the two animation lists have track record types of their own with these members.
    struct Track {
        FixedString<256> rc_name;
        u8 auto_start;
        u8 looped;
        u8 random_start_time;
    };
    struct RepTrack : Track {
        static const AttributeTable& attribute_table();
    };
    struct ActorTrack : Track {
        static const AttributeTable& attribute_table();
    };
    struct RepresentationAnimation {
        CArray<RepTrack, MaxTracks> track;
        static const AttributeTable& attribute_table();
    };
    struct ActorAnimation {
        CArray<ActorTrack, MaxTracks> track;
        static const AttributeTable& attribute_table();
    };
    struct NumberVar {
        FixedString<64> name;
        f32 value;
        static const AttributeTable& attribute_table();
    };
    struct BooleanVar {
        FixedString<64> name;
        u8 value;
        static const AttributeTable& attribute_table();
    };
    struct StringVar {
        FixedString<64> name;
        FixedString<64> value;
        static const AttributeTable& attribute_table();
    };
    struct Numbers {
        CArray<NumberVar, MaxVars> var;
        static const AttributeTable& attribute_table();
    };
    struct Booleans {
        CArray<BooleanVar, MaxVars> var;
        static const AttributeTable& attribute_table();
    };
    struct Strings {
        CArray<StringVar, MaxVars> var;
        static const AttributeTable& attribute_table();
    };
    struct Vars {
        Numbers number;
        Booleans boolean;
        Strings string;
        static const AttributeTable& attribute_table();
    };
    struct AliasEntry {
        FixedString<64> alias;
        FixedString<64> name;
        static const AttributeTable& attribute_table();
    };
    struct AnimationAlias {
        CArray<AliasEntry, MaxAliases> entry;
        static const AttributeTable& attribute_table();
    };

    ShortName subclass;
    TagSet tags;
    FixedString<64> default_behaviour;
    FixedString<64> default_visual_skin;
    VisualRepresentation::Descriptor visual;
    Pivot pivot;
    RepresentationAnimation representation_animation;
    ActorAnimation actor_animation;
    Vars vars;
    AnimationAlias animation_alias;

    // An ending prototype drops the view made of it, so that no later record at its address inherits it.
    ~BasePrototype();

    // The table "BasePrototype".
    static const AttributeTable& attribute_table();
    // The prototype's view over the table "BasePrototype": the interface filed under its address, made on the
    // first request (a derived prototype's own view, filed first, is answered instead).
    Serializable* view();
    // Registers the factories of the fifteen tables under their names, in their order (the first of equal names
    // wins). Repeating it changes nothing.
    static void register_tables();

    // The defaults of the base part of any prototype record: empty names, tags of "game3d.Actor.Tags" with no
    // bit, the visual descriptor's defaults, pivot (0, 0, 0), every list empty (the slots keep what they held).
    // Writes the record directly: no view is made or filed.
    static void reset(BasePrototype& prototype);
    // The base keys from the node over the record; members the node does not name keep their values. False for
    // a null node.
    static bool load(const DataTree::Node* node, BasePrototype& prototype);
};

} // namespace game3d
