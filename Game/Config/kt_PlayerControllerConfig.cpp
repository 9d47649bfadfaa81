// The player controllers' thirteen attribute tables, their resets and the set-up of a controller's configuration
// object.
#include "Game/Config/kt_PlayerControllerConfig.h"

#include "Core/base/Log.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_RecordSlots.h"

#include <cstddef>

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";

using R = kt_RacePlayerController;
using P = kt_CharPlayerController;

// The array member's type, for the handler's element layout.
#define KT_ARRAY_OF(Record, member) static_cast<decltype(Record::member)*>(nullptr)

// The tables in their order, the race controller's first (exit destroys them the other way round, the character's
// "tracker" first); each owner is built before the records it embeds, whose keys its handlers ask for at each use.
struct Tables {
    AttributeTable race{"kt_RacePlayerController", "kt_RacePlayerController", &create_reflected_object<R>};
    AttributeTable race_targetting{"targetting", "targetting", &create_reflected_object<R::Targetting>};
    AttributeTable race_tracker{"tracker", "tracker", &create_reflected_object<R::Tracker>};
    AttributeTable character{"kt_CharPlayerController", "kt_CharPlayerController", &create_reflected_object<P>};
    AttributeTable mouse{"mouse", "mouse", &create_reflected_object<P::Mouse>};
    AttributeTable targetting{"targetting", "targetting", &create_reflected_object<P::Targetting>};
    AttributeTable guide{"guide", "guide", &create_reflected_object<P::Guide>};
    AttributeTable point_and_click{"point_and_click", "point_and_click", &create_reflected_object<P::PointAndClick>};
    AttributeTable ranged_attack{"ranged_attack", "ranged_attack", &create_reflected_object<P::RangedAttack>};
    AttributeTable melee_attack{"melee_attack", "melee_attack", &create_reflected_object<P::MeleeAttack>};
    AttributeTable grab{"grab", "grab", &create_reflected_object<P::Grab>};
    AttributeTable drag{"drag", "drag", &create_reflected_object<P::Drag>};
    AttributeTable tracker{"tracker", "tracker", &create_reflected_object<P::Tracker>};

    // The reset writes every tracker slot, so an element accessor reads a slot before the count reaches it.
    static void reach_tracker_slots(AttributeRecord* r) {
        if (r && r->array)
            r->array->set_accessors_reach_slots(true);
    }

    static void add_tracker(AttributeTable& t) {
        using T = kt_TrackerMembers;
        t.add_string("bone_name", offsetof(T, bone_name), "spine");
        t.add_enum("axis", offsetof(T, axis), "Axis", "X");
        t.add_float("max_angle", offsetof(T, max_angle), 45.0f, "", "in degrees");
        t.add_float("time", offsetof(T, time), 0.1f);
        t.add_float("blend_time", offsetof(T, blend_time), 0.1f);
        t.finish();
    }

    void add_race() {
        race.add_struct(offsetof(R, targetting), &race_targetting);
        reach_tracker_slots(race.add_struct_array(offsetof(R, tracker), KT_ARRAY_OF(R, tracker), &race_tracker));
        race.finish();

        race_targetting.add_float("torque", offsetof(R::Targetting, torque), 80.0f);
        race_targetting.add_float("look_ahead", offsetof(R::Targetting, look_ahead), 50.0f);
        race_targetting.finish();

        add_tracker(race_tracker);
    }

    void add_character() {
        character.add_bool("sidestep_allowed", offsetof(P, sidestep_allowed), 0);
        character.add_bool("instant_turning", offsetof(P, instant_turning), 0);
        character.add_float("target_lookat_period", offsetof(P, target_lookat_period), 1.0f);
        character.add_float("wall_normal_max_angle", offsetof(P, wall_normal_max_angle), 30.0f);
        character.add_float("wall_slide_max_angle", offsetof(P, wall_slide_max_angle), 30.0f);
        character.add_float("walk_velocity_boost", offsetof(P, walk_velocity_boost), 0.0f);
        character.add_float("walk_damping", offsetof(P, walk_damping), 0.01f);
        character.add_float("idle_damping", offsetof(P, idle_damping), 0.94f);
        character.add_float("walk_max_velocity", offsetof(P, walk_max_velocity), 5.0f);
        character.add_float("poisoned_slowdown_k", offsetof(P, poisoned_slowdown_k), 0.5f);
        character.add_struct(offsetof(P, mouse), &mouse);
        character.add_struct(offsetof(P, targetting), &targetting);
        character.add_struct(offsetof(P, guide), &guide);
        character.add_struct(offsetof(P, point_and_click), &point_and_click);
        character.add_struct(offsetof(P, ranged_attack), &ranged_attack);
        character.add_struct(offsetof(P, melee_attack), &melee_attack);
        character.add_struct(offsetof(P, grab), &grab);
        reach_tracker_slots(character.add_struct_array(offsetof(P, tracker), KT_ARRAY_OF(P, tracker), &tracker));
        character.finish();

        mouse.add_float("sensitivity", offsetof(P::Mouse, sensitivity), 1.0f);
        mouse.add_float("horz_move_threshold", offsetof(P::Mouse, horz_move_threshold), 0.1f);
        mouse.add_float("vert_move_threshold", offsetof(P::Mouse, vert_move_threshold), 0.1f);
        mouse.finish();

        targetting.add_bool("use_torque", offsetof(P::Targetting, use_torque), 1);
        targetting.add_float("torque", offsetof(P::Targetting, torque), 100.0f);
        targetting.add_float("velocity", offsetof(P::Targetting, velocity), 180.0f);
        targetting.finish();

        guide.add_float("threshold", offsetof(P::Guide, threshold), 0.5f, "", "in seconds");
        guide.finish();

        using PC = P::PointAndClick;
        point_and_click.add_bool("enabled", offsetof(PC, enabled), 1);
        point_and_click.add_float("height_diff_threshold", offsetof(PC, height_diff_threshold), 0.5f);
        point_and_click.add_float("waypoint_threshold", offsetof(PC, waypoint_threshold), 2.0f);
        point_and_click.add_float("waypoint_force", offsetof(PC, waypoint_force), 600.0f);
        point_and_click.add_string("clipmesh_tag", offsetof(PC, clipmesh_tag), "Ground");
        point_and_click.finish();

        using RA = P::RangedAttack;
        ranged_attack.add_float("targetting_torque", offsetof(RA, targetting_torque), 100.0f);
        ranged_attack.add_float("targetting_velocity", offsetof(RA, targetting_velocity), 360.0f);
        ranged_attack.add_float("angle_threshold", offsetof(RA, angle_threshold), 18.0f, "", "degrees");
        ranged_attack.add_float("lockon_timeout", offsetof(RA, lockon_timeout), 1.0f);
        ranged_attack.add_bool("auto_repeat_enabled", offsetof(RA, auto_repeat_enabled), 0);
        ranged_attack.add_bool("instant_fire", offsetof(RA, instant_fire), 0);
        ranged_attack.finish();

        using MA = P::MeleeAttack;
        melee_attack.add_bool("is_enabled", offsetof(MA, is_enabled), 0);
        melee_attack.add_float("min_distance", offsetof(MA, min_distance), 2.0f);
        melee_attack.add_float("angle_threshold", offsetof(MA, angle_threshold), 15.0f, "", "degrees");
        melee_attack.add_float("targetting_torque", offsetof(MA, targetting_torque), 100.0f);
        melee_attack.add_float("targetting_velocity", offsetof(MA, targetting_velocity), 360.0f);
        melee_attack.add_float("lockon_timeout", offsetof(MA, lockon_timeout), 0.3f);
        melee_attack.add_long_string("action_name", offsetof(MA, action_name), "melee-attack1");
        melee_attack.add_long_string("strong_action_name", offsetof(MA, strong_action_name), "melee-attack1");
        melee_attack.add_long_string("fast_action_name", offsetof(MA, fast_action_name), "melee-attack1");
        melee_attack.finish();

        grab.add_float("distance", offsetof(P::Grab, distance), 0.5f);
        grab.add_float("vert_offset", offsetof(P::Grab, vert_offset), 0.4f);
        grab.add_float("offset", offsetof(P::Grab, offset), 0.6f, "",
                       "offset from character to object, to match hands position");
        grab.add_float("align_duration", offsetof(P::Grab, align_duration), 0.5f);
        grab.add_struct(offsetof(P::Grab, drag), &drag);
        grab.finish();

        drag.add_float("sfx_velocity_threshold", offsetof(P::Drag, sfx_velocity_threshold), 0.3f);
        drag.add_name("sfx_part_name", offsetof(P::Drag, sfx_part_name), "drag");
        drag.finish();

        add_tracker(tracker);
    }

    Tables() {
        add_race();
        add_character();
    }
};

#undef KT_ARRAY_OF

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& kt_RacePlayerController::attribute_table() {
    return tables().race;
}
const AttributeTable& kt_RacePlayerController::Targetting::attribute_table() {
    return tables().race_targetting;
}
const AttributeTable& kt_RacePlayerController::Tracker::attribute_table() {
    return tables().race_tracker;
}
const AttributeTable& kt_CharPlayerController::attribute_table() {
    return tables().character;
}
const AttributeTable& kt_CharPlayerController::Mouse::attribute_table() {
    return tables().mouse;
}
const AttributeTable& kt_CharPlayerController::Targetting::attribute_table() {
    return tables().targetting;
}
const AttributeTable& kt_CharPlayerController::Guide::attribute_table() {
    return tables().guide;
}
const AttributeTable& kt_CharPlayerController::PointAndClick::attribute_table() {
    return tables().point_and_click;
}
const AttributeTable& kt_CharPlayerController::RangedAttack::attribute_table() {
    return tables().ranged_attack;
}
const AttributeTable& kt_CharPlayerController::MeleeAttack::attribute_table() {
    return tables().melee_attack;
}
const AttributeTable& kt_CharPlayerController::Grab::attribute_table() {
    return tables().grab;
}
const AttributeTable& kt_CharPlayerController::Drag::attribute_table() {
    return tables().drag;
}
const AttributeTable& kt_CharPlayerController::Tracker::attribute_table() {
    return tables().tracker;
}

void kt_RacePlayerController::reset() {
    set_defaults_in_every_slot(tables().race, this);
}

void kt_CharPlayerController::reset() {
    set_defaults_in_every_slot(tables().character, this);
}

const AttributeTable* const* player_controller_tables(u32& count) {
    Tables& t = tables();
    static const AttributeTable* const list[] = {
        &t.race,   &t.race_targetting, &t.race_tracker,  &t.character,    &t.mouse, &t.targetting,
        &t.guide,  &t.point_and_click, &t.ranged_attack, &t.melee_attack, &t.grab,  &t.drag,
        &t.tracker};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

Serializable* bind_controller_config(void* record, const AttributeTable& table, const char* file_name,
                                     const char* node_path) {
    Serializable* config = Serializable::get_or_create(record, &table);
    if (!config) {
        Log::error(Channel, "no configuration object for \"%s\", keeping its defaults\n", table.name());
        return nullptr;
    }
    Serializable::bind_file(config, file_name, node_path);
    return config;
}

} // namespace ktw1
