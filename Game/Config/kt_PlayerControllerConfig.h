// The tuning records of the player controllers, each bound to its own file while its controller lives:
//
//   kt_RacePlayerController ("config/race-player-controller.tc", node "/racer_player_controller"):
//     targetting { torque look_ahead }  tracker (4)
//   kt_CharPlayerController ("config/player-controller.tc", node "/char_player_controller"):
//     sidestep_allowed instant_turning target_lookat_period wall_normal_max_angle wall_slide_max_angle
//     walk_velocity_boost walk_damping idle_damping walk_max_velocity poisoned_slowdown_k
//     mouse { sensitivity horz_move_threshold vert_move_threshold }  targetting { use_torque torque velocity }
//     guide { threshold }  point_and_click { enabled height_diff_threshold waypoint_threshold waypoint_force
//     clipmesh_tag }  ranged_attack { targetting_torque targetting_velocity angle_threshold lockon_timeout
//     auto_repeat_enabled instant_fire }  melee_attack { is_enabled min_distance angle_threshold targetting_torque
//     targetting_velocity lockon_timeout action_name strong_action_name fast_action_name }
//     grab { distance vert_offset offset align_duration  drag { sfx_velocity_threshold sfx_part_name } }  tracker (4)
//   a tracker, in both: bone_name axis max_angle time blend_time
//
// Thirteen attribute tables describe them (each nested member known by its type's table name); both records have
// a "targetting" and a "tracker" table of their own, and the race controller's are registered first. Angles are
// degrees, times seconds; an axis is of the core's enum "Axis" (X 0, Y 1, Z 2, none 4). The defaults are the tables'
// (the race targetting 80 and 50, a tracker "spine", X, 45, 0.1, 0.1; the character's are listed with its table);
// reset writes them, and the tracker defaults into all four slots, so that an element inserted later holds them.
// A record made by a class factory holds zeros and an empty tracker until reset or given its defaults. Loading
// keeps what a file leaves out, except the trackers, which the file's "tracker" blocks replace (at most four,
// each over the tracker defaults). Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/da/da_Enum.h"
#include "Core/str/FixedString.h"

class AttributeTable;
class Serializable;

namespace ktw1 {

// The members of both controllers' trackers: a bone of the controlled character that turns towards the target.
struct kt_TrackerMembers {
    FixedString<64> bone_name;
    Enum axis;
    f32 max_angle; // degrees
    f32 time;
    f32 blend_time;
};

struct kt_RacePlayerController {
    static constexpr u32 MaxTrackers = 4;
    static constexpr const char* FileName = "config/race-player-controller.tc";
    static constexpr const char* NodePath = "/racer_player_controller";

    struct Targetting {
        f32 torque;
        f32 look_ahead; // metres
        static const AttributeTable& attribute_table();
    };
    struct Tracker : kt_TrackerMembers {
        static const AttributeTable& attribute_table();
    };

    Targetting targetting;
    CArray<Tracker, MaxTrackers> tracker;

    // The table "kt_RacePlayerController".
    static const AttributeTable& attribute_table();
    void reset();
};

struct kt_CharPlayerController {
    static constexpr u32 MaxTrackers = 4;
    static constexpr const char* FileName = "config/player-controller.tc";
    static constexpr const char* NodePath = "/char_player_controller";

    struct Mouse {
        f32 sensitivity;
        f32 horz_move_threshold;
        f32 vert_move_threshold;
        static const AttributeTable& attribute_table();
    };
    struct Targetting {
        u8 use_torque;
        f32 torque;
        f32 velocity;
        static const AttributeTable& attribute_table();
    };
    struct Guide {
        f32 threshold; // seconds
        static const AttributeTable& attribute_table();
    };
    struct PointAndClick {
        u8 enabled;
        f32 height_diff_threshold;
        f32 waypoint_threshold;
        f32 waypoint_force;
        FixedString<64> clipmesh_tag;
        static const AttributeTable& attribute_table();
    };
    struct RangedAttack {
        f32 targetting_torque;
        f32 targetting_velocity;
        f32 angle_threshold; // degrees
        f32 lockon_timeout;
        u8 auto_repeat_enabled;
        u8 instant_fire;
        static const AttributeTable& attribute_table();
    };
    struct MeleeAttack {
        u8 is_enabled;
        f32 min_distance;
        f32 angle_threshold; // degrees
        f32 targetting_torque;
        f32 targetting_velocity;
        f32 lockon_timeout;
        FixedString<256> action_name;
        FixedString<256> strong_action_name;
        FixedString<256> fast_action_name;
        static const AttributeTable& attribute_table();
    };
    struct Drag {
        f32 sfx_velocity_threshold;
        ShortName sfx_part_name;
        static const AttributeTable& attribute_table();
    };
    struct Grab {
        f32 distance;
        f32 vert_offset;
        f32 offset; // from the character to the object, to match the hands' position
        f32 align_duration;
        Drag drag;
        static const AttributeTable& attribute_table();
    };
    struct Tracker : kt_TrackerMembers {
        static const AttributeTable& attribute_table();
    };

    u8 sidestep_allowed;
    u8 instant_turning;
    f32 target_lookat_period;
    f32 wall_normal_max_angle;
    f32 wall_slide_max_angle;
    f32 walk_velocity_boost;
    f32 walk_damping;
    f32 idle_damping;
    f32 walk_max_velocity;
    f32 poisoned_slowdown_k;
    Mouse mouse;
    Targetting targetting;
    Guide guide;
    PointAndClick point_and_click;
    RangedAttack ranged_attack;
    MeleeAttack melee_attack;
    Grab grab;
    CArray<Tracker, MaxTrackers> tracker;

    // The table "kt_CharPlayerController".
    static const AttributeTable& attribute_table();
    void reset();
};

// The thirteen tables in registration order, the race controller's three first; count receives their number.
const AttributeTable* const* player_controller_tables(u32& count);

// The configuration object of a controller's record, made by the controller's constructor: resets the record, takes
// its interface from the registry (one found is kept, with its bindings and macros) or makes and files one, and
// binds it to the record type's file at its node, which loads it now and again whenever the file changes while
// auto-reload is on (a missing file is warned about and stays unbound; one that does not parse keeps the defaults
// until its next write). The interface, or null when none can be made (logged; the defaults stay). A controller that
// ends before shutdown releases the interface (Serializable::release of the record), so that no re-load reaches the
// freed record.
Serializable* bind_controller_config(void* record, const AttributeTable& table, const char* file_name,
                                     const char* node_path);
template <class Record> Serializable* set_up_controller_config(Record& record) {
    record.reset();
    return bind_controller_config(&record, Record::attribute_table(), Record::FileName, Record::NodePath);
}

} // namespace ktw1
