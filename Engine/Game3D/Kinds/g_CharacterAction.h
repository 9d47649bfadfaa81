// The character's action descriptions and the tables that find them.
//
// cfg_CharacterAction is the record of one action description (the block "cfg_CharacterAction" of a description
// file, registry name "game3d.Character.Action"), with its defaults:
//
//   type ("Primary")  name  is_continuous  hold_last_pose  is_attack  is_locomotion
//   motion { type ("None") ani_root_motion_x (yes) ani_root_motion_y (no) ani_root_motion_z (yes)
//            blend_in { is_enabled (no) time (0.25) damping_rise { is_enabled (no) duration (0.25) initial_k (0) } }
//            blend_out { lin_damping (-1) lin_damping_k (1) velocity_threshold (0.05) }
//            node { type ("Animation") index parent_i (-1) sync_i (-1) rc_name } }                 up to 16
//   physics { forward_force backward_force left_force right_force up_force down_force impulse
//             impulsive_torques_enabled (yes) impulsive_torque { time torque { x y z } } }
//   interrupt { is_enabled (yes) any_time (yes) time_range { begin (0) end (1) } }
//   time_range { usage begin (0) end (1) }                                                         up to 8
//   time_point { event_type ("None") event_name event_param time }                                 up to 8
//   collision_phase { usage is_single_contact (yes) source_part_tags target_part_tags
//                     target_event { type ("None") name } source_event { type ("None") name }
//                     prop { name value } }                                                        up to 8, 8 props
//
// "type" items are of "game3d.Character.ActionType", the motion's of "game3d.Character.Action.MotionType", a node's
// of "game3d.Character.Action.MotionNode", the events' of "game3d.Character.Action.EventType"; the part tags are
// "Character.CollisionTag" sets. The character module registers all of them before a record is reset or loaded.
//
// Every record of the tree has its own table, whose name is its block name and the class name of its factory (the
// description's is "game3d.Character.Action"). The seventeen tables are built each before the records it embeds:
// cfg_CharacterAction, motion, blend_in, damping_rise, blend_out, node, physics, impulsive_torque, torque, interrupt,
// the interrupt's time_range, the array's time_range, time_point, collision_phase, target_event, source_event, prop;
// the world registers their factories in this order in its record list. Two tables are named "time_range": the
// interrupt's window, listed first, whose factory that name makes, and the element of the description's time_range
// array. A factory makes a zero-filled record with "Default" enums and tag sets and empty names; reset writes the
// defaults.
//
// The action table holds every loaded description under the hash of its name (MaxActions slots). A description
// stays at its address for the whole run (layers point at it); loading a file whose action is already stored reads
// it into the stored record in place, over a reset. Each stored description keeps one view (its Serializable), which
// is bound to its file: with the core's auto-reload on, an edited file is read again into it without a reset, so the
// keys the file gives take their values, the others keep theirs, each array takes exactly the file's elements, and
// a changed name leaves the action stored under its old name's hash. The action's next start takes the new values.
//
// The alias maps: per character subclass (at most MaxAliasMaps) a map of at most MaxAliases aliases, each naming
// an action; the character module empties them at its start and shut-down. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/ct/FixedHashTab.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/str/FixedString.h"
#include "Engine/Game3D/Actor/g_CharacterPrototype.h"

class AttributeTable;

namespace game3d {

struct cfg_CharacterAction {
    static constexpr u32 MaxNodes = 16;
    static constexpr u32 MaxTimeRanges = 8;
    static constexpr u32 MaxTimePoints = 8;
    static constexpr u32 MaxCollisionPhases = 8;
    static constexpr u32 MaxProps = 8;
    static constexpr const char* ClassName = "cfg_CharacterAction";
    static constexpr const char* RegistryName = "game3d.Character.Action";
    static constexpr const char* TypeEnum = "game3d.Character.ActionType";
    static constexpr const char* MotionTypeEnum = "game3d.Character.Action.MotionType";
    static constexpr const char* MotionNodeEnum = "game3d.Character.Action.MotionNode";
    static constexpr const char* EventTypeEnum = "game3d.Character.Action.EventType";

    enum Type : u32 { actionPrimary = 1, actionSecondary = 2, actionAdditive = 3 };
    enum MotionType : u32 { motionNone = 0, motionAnimation = 1, motionPhysics = 2 };
    enum NodeType : u32 {
        nodeAnimation = 1,
        nodeAnimationByVelocity = 2,
        nodeAnimationByParam1 = 3,
        nodeDirectionalBlendXZ = 4,
        nodeVelocityBlendXZ = 5,
        nodeParam1Blend = 6,
        nodeParamXBlend = 7
    };
    enum EventType : u32 {
        eventNone = 0,
        eventGameEvent = 1,
        eventBehaviourEvent = 2,
        eventSpawnEffect = 3,
        eventSpawnTargetedEffect = 4,
        eventSetTag = 5,
        eventClearTag = 6,
        eventActivateRepresentationPart = 7,
        eventDeactivateRepresentationPart = 8,
        eventHideRepresentationPart = 9,
        eventDeactivateRepresentationPartDelayed = 10
    };

    // The records of the tree; each table() is the record's table (below), its factory a zero-filled record.
    struct Xyz { // table "torque"
        f32 x = 0.0f;
        f32 y = 0.0f;
        f32 z = 0.0f;
        static const AttributeTable& attribute_table();
    };
    struct DampingRise {
        bool is_enabled = false;
        f32 duration = 0.0f;
        f32 initial_k = 0.0f;
        static const AttributeTable& attribute_table();
    };
    struct BlendIn {
        bool is_enabled = false;
        f32 time = 0.0f;
        DampingRise damping_rise;
        static const AttributeTable& attribute_table();
    };
    struct BlendOut {
        f32 lin_damping = 0.0f;
        f32 lin_damping_k = 0.0f;
        f32 velocity_threshold = 0.0f;
        static const AttributeTable& attribute_table();
    };
    struct Node {
        Enum type; // "game3d.Character.Action.MotionNode"
        i32 index = 0;
        i32 parent_i = 0;
        i32 sync_i = 0;
        FixedString<64> rc_name; // an "Animation2" clip
        static const AttributeTable& attribute_table();
    };
    struct Motion {
        Enum type; // "game3d.Character.Action.MotionType"
        bool ani_root_motion_x = false;
        bool ani_root_motion_y = false;
        bool ani_root_motion_z = false;
        BlendIn blend_in;
        BlendOut blend_out;
        CArray<Node, MaxNodes> node;
        static const AttributeTable& attribute_table();
    };
    struct ImpulsiveTorque {
        f32 time = 0.0f;
        Xyz torque;
        static const AttributeTable& attribute_table();
    };
    struct Physics {
        f32 forward_force = 0.0f;
        f32 backward_force = 0.0f;
        f32 left_force = 0.0f;
        f32 right_force = 0.0f;
        f32 up_force = 0.0f;
        f32 down_force = 0.0f;
        f32 impulse = 0.0f;
        bool impulsive_torques_enabled = false;
        ImpulsiveTorque impulsive_torque;
        static const AttributeTable& attribute_table();
    };
    struct Window { // table "time_range" of the interrupt
        f32 begin = 0.0f;
        f32 end = 0.0f;
        static const AttributeTable& attribute_table();
    };
    struct Interrupt {
        bool is_enabled = false;
        bool any_time = false;
        Window time_range;
        static const AttributeTable& attribute_table();
    };
    struct TimeRange {
        ShortName usage;
        f32 begin = 0.0f;
        f32 end = 0.0f;
        static const AttributeTable& attribute_table();
    };
    struct TimePoint {
        Enum event_type; // "game3d.Character.Action.EventType"
        ShortName event_name;
        f32 event_param = 0.0f;
        f32 time = 0.0f;
        static const AttributeTable& attribute_table();
    };
    // The event of a collision phase; the tables "target_event" and "source_event" describe it alike.
    struct PhaseEvent {
        Enum type; // "game3d.Character.Action.EventType"
        ShortName name;
    };
    struct TargetEvent : PhaseEvent {
        static const AttributeTable& attribute_table();
    };
    struct SourceEvent : PhaseEvent {
        static const AttributeTable& attribute_table();
    };
    struct Prop {
        ShortName name;
        f32 value = 0.0f;
        static const AttributeTable& attribute_table();
    };
    struct CollisionPhase {
        ShortName usage;
        bool is_single_contact = false;
        TagSet source_part_tags; // "Character.CollisionTag"
        TagSet target_part_tags;
        TargetEvent target_event;
        SourceEvent source_event;
        CArray<Prop, MaxProps> prop;
        static const AttributeTable& attribute_table();
    };

    Enum type; // "game3d.Character.ActionType"
    ShortName name;
    bool is_continuous = false;
    bool hold_last_pose = false;
    bool is_attack = false;
    bool is_locomotion = false;
    Motion motion;
    Physics physics;
    Interrupt interrupt;
    CArray<TimeRange, MaxTimeRanges> time_range;
    CArray<TimePoint, MaxTimePoints> time_point;
    CArray<CollisionPhase, MaxCollisionPhases> collision_phase;

    // The table "cfg_CharacterAction" (registry name "game3d.Character.Action").
    static const AttributeTable& attribute_table();
    // The defaults above: type Primary, empty names, no nodes, ranges, points or phases. Every slot of every array
    // (the 16 nodes, the 8 ranges, points and phases, each phase's 8 props) holds the element defaults.
    static void reset(cfg_CharacterAction& action);
};

// The process-wide action table.
struct CharacterActions {
    static constexpr u32 MaxActions = 512;
    // The node path a stored description is bound to in its file.
    static constexpr const char* RootPath = "/cfg_CharacterAction";

    // Loads every description file matching the pattern in the package file system, in listing order; the
    // number of descriptions stored. A file that does not parse, or whose root has no "cfg_CharacterAction"
    // block, logs a warning naming it and stores nothing; a full table logs an error naming the action.
    static u32 load(const char* pattern);
    // One file; true when its description is stored.
    static bool load_file(const char* file);
    // The description stored under the name (or its hash); null when none.
    static const cfg_CharacterAction* find(u32 name_hash);
    static const cfg_CharacterAction* find(const char* name);
    static u32 count();
};

// The process-wide alias maps, one per character subclass.
struct CharacterAliasMaps {
    static constexpr u32 MaxAliasMaps = 64;
    static constexpr u32 MaxAliases = 64;
    static constexpr const char* Channel = "game3d.Actor.Character";
    using Map = FixedHashTab<ShortName, MaxAliases>;

    // Inserts or overwrites the entries of the prototype's action map, in order, in the subclass's map (nothing
    // for a map without entries). A full table logs "can't add action-map \"%s\" (hash-tab is full)\n" with the
    // subclass, a full map "action-map \"%s\" is full, ignoring alias \"%s\"\n" with the subclass and the entry.
    static void add(const char* subclass, const CharacterPrototype::ActionMap& map);
    // The subclass's map; null when it has none. The map stays at its address until the maps are emptied.
    static const Map* find(u32 subclass_hash);
    // Empties every map.
    static void clear();
};

} // namespace game3d
