#include "Engine/Game3D/Kinds/g_CharacterAction.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_FileSystem.h"
#include "Core/str/StringUtil.h"

#include <cstddef>
#include <memory>
#include <new>

namespace game3d {

namespace {

using A = cfg_CharacterAction;
constexpr const char* Channel = "game3d.Character";
constexpr u32 PackageFs = 3;

// Each owner is built before the records it embeds. The interrupt's window comes before the array's time range, so
// the factory the name "time_range" makes is the window's.
struct Tables {
    AttributeTable action{A::ClassName, A::RegistryName, &create_reflected_object<A>};
    AttributeTable motion{"motion", "motion", &create_reflected_object<A::Motion>};
    AttributeTable blend_in{"blend_in", "blend_in", &create_reflected_object<A::BlendIn>};
    AttributeTable damping_rise{"damping_rise", "damping_rise", &create_reflected_object<A::DampingRise>};
    AttributeTable blend_out{"blend_out", "blend_out", &create_reflected_object<A::BlendOut>};
    AttributeTable node{"node", "node", &create_reflected_object<A::Node>};
    AttributeTable physics{"physics", "physics", &create_reflected_object<A::Physics>};
    AttributeTable impulsive_torque{"impulsive_torque", "impulsive_torque",
                                    &create_reflected_object<A::ImpulsiveTorque>};
    AttributeTable torque{"torque", "torque", &create_reflected_object<A::Xyz>};
    AttributeTable interrupt{"interrupt", "interrupt", &create_reflected_object<A::Interrupt>};
    AttributeTable window{"time_range", "time_range", &create_reflected_object<A::Window>};
    AttributeTable time_range{"time_range", "time_range", &create_reflected_object<A::TimeRange>};
    AttributeTable time_point{"time_point", "time_point", &create_reflected_object<A::TimePoint>};
    AttributeTable collision_phase{"collision_phase", "collision_phase", &create_reflected_object<A::CollisionPhase>};
    AttributeTable target_event{"target_event", "target_event", &create_reflected_object<A::TargetEvent>};
    AttributeTable source_event{"source_event", "source_event", &create_reflected_object<A::SourceEvent>};
    AttributeTable prop{"prop", "prop", &create_reflected_object<A::Prop>};

    Tables() {
        action.add_enum("type", offsetof(A, type), A::TypeEnum, "Primary");
        action.add_name("name", offsetof(A, name), "");
        action.add_bool("is_continuous", offsetof(A, is_continuous), 0);
        action.add_bool("hold_last_pose", offsetof(A, hold_last_pose), 0);
        action.add_bool("is_attack", offsetof(A, is_attack), 0);
        action.add_bool("is_locomotion", offsetof(A, is_locomotion), 0);
        action.add_struct(offsetof(A, motion), &motion);
        action.add_struct(offsetof(A, physics), &physics);
        action.add_struct(offsetof(A, interrupt), &interrupt);
        action.add_struct_array(offsetof(A, time_range), static_cast<decltype(A::time_range)*>(nullptr), &time_range);
        action.add_struct_array(offsetof(A, time_point), static_cast<decltype(A::time_point)*>(nullptr), &time_point);
        action.add_struct_array(offsetof(A, collision_phase), static_cast<decltype(A::collision_phase)*>(nullptr),
                                &collision_phase);
        action.finish();

        using M = A::Motion;
        motion.add_enum("type", offsetof(M, type), A::MotionTypeEnum, "None");
        motion.add_bool("ani_root_motion_x", offsetof(M, ani_root_motion_x), 1);
        motion.add_bool("ani_root_motion_y", offsetof(M, ani_root_motion_y), 0);
        motion.add_bool("ani_root_motion_z", offsetof(M, ani_root_motion_z), 1);
        motion.add_struct(offsetof(M, blend_in), &blend_in);
        motion.add_struct(offsetof(M, blend_out), &blend_out);
        // The reset writes every node slot, so an element accessor reaches a slot behind the count.
        if (AttributeRecord* nodes =
                motion.add_struct_array(offsetof(M, node), static_cast<decltype(M::node)*>(nullptr), &node))
            if (nodes->array)
                nodes->array->set_accessors_reach_slots(true);
        motion.finish();

        blend_in.add_bool("is_enabled", offsetof(A::BlendIn, is_enabled), 0);
        blend_in.add_float("time", offsetof(A::BlendIn, time), 0.25f);
        blend_in.add_struct(offsetof(A::BlendIn, damping_rise), &damping_rise);
        blend_in.finish();
        damping_rise.add_bool("is_enabled", offsetof(A::DampingRise, is_enabled), 0);
        damping_rise.add_float("duration", offsetof(A::DampingRise, duration), 0.25f, "", "in seconds");
        damping_rise.add_float("initial_k", offsetof(A::DampingRise, initial_k), 0.0f, "",
                               "K is fraction of default damping in range 0-1");
        damping_rise.finish();
        blend_out.add_float("lin_damping", offsetof(A::BlendOut, lin_damping), -1.0f, "",
                            "set negative value to use default character's damping");
        blend_out.add_float("lin_damping_k", offsetof(A::BlendOut, lin_damping_k), 1.0f);
        blend_out.add_float("velocity_threshold", offsetof(A::BlendOut, velocity_threshold), 0.05f);
        blend_out.finish();

        using N = A::Node;
        node.add_enum("type", offsetof(N, type), A::MotionNodeEnum, "Animation");
        node.add_int("index", offsetof(N, index), 0);
        node.add_int("parent_i", offsetof(N, parent_i), -1);
        node.add_int("sync_i", offsetof(N, sync_i), -1);
        node.add_string("rc_name", offsetof(N, rc_name), "", "Resource", "", "rc_class=Animation2;");
        node.finish();

        using P = A::Physics;
        physics.add_float("forward_force", offsetof(P, forward_force), 0.0f);
        physics.add_float("backward_force", offsetof(P, backward_force), 0.0f);
        physics.add_float("left_force", offsetof(P, left_force), 0.0f);
        physics.add_float("right_force", offsetof(P, right_force), 0.0f);
        physics.add_float("up_force", offsetof(P, up_force), 0.0f);
        physics.add_float("down_force", offsetof(P, down_force), 0.0f);
        physics.add_float("impulse", offsetof(P, impulse), 0.0f);
        physics.add_bool("impulsive_torques_enabled", offsetof(P, impulsive_torques_enabled), 1);
        physics.add_struct(offsetof(P, impulsive_torque), &impulsive_torque);
        physics.finish();
        impulsive_torque.add_float("time", offsetof(A::ImpulsiveTorque, time), 0.0f);
        impulsive_torque.add_struct(offsetof(A::ImpulsiveTorque, torque), &torque);
        impulsive_torque.finish();
        torque.add_float("x", offsetof(A::Xyz, x), 0.0f);
        torque.add_float("y", offsetof(A::Xyz, y), 0.0f);
        torque.add_float("z", offsetof(A::Xyz, z), 0.0f);
        torque.finish();

        using I = A::Interrupt;
        interrupt.add_bool("is_enabled", offsetof(I, is_enabled), 1);
        interrupt.add_bool("any_time", offsetof(I, any_time), 1);
        interrupt.add_struct(offsetof(I, time_range), &window);
        interrupt.finish();
        window.add_float("begin", offsetof(A::Window, begin), 0.0f);
        window.add_float("end", offsetof(A::Window, end), 1.0f);
        window.finish();

        time_range.add_name("usage", offsetof(A::TimeRange, usage), "", "",
                            "An ID used to match time-range with collision-phase");
        time_range.add_float("begin", offsetof(A::TimeRange, begin), 0.0f);
        time_range.add_float("end", offsetof(A::TimeRange, end), 1.0f);
        time_range.finish();

        using T = A::TimePoint;
        time_point.add_enum("event_type", offsetof(T, event_type), A::EventTypeEnum, "None");
        time_point.add_name("event_name", offsetof(T, event_name), "", "DynList");
        time_point.add_float("event_param", offsetof(T, event_param), 0.0f);
        time_point.add_float("time", offsetof(T, time), 0.0f);
        time_point.finish();

        using C = A::CollisionPhase;
        collision_phase.add_name("usage", offsetof(C, usage), "", "", "An ID used to get matching time-range");
        collision_phase.add_bool("is_single_contact", offsetof(C, is_single_contact), 1, "",
                                 "if TRUE, only one event will be fired (on very first collision)");
        collision_phase.add_tag_set("source_part_tags", offsetof(C, source_part_tags),
                                    CharacterPrototype::CollisionTagType, "");
        collision_phase.add_tag_set("target_part_tags", offsetof(C, target_part_tags),
                                    CharacterPrototype::CollisionTagType, "");
        collision_phase.add_struct(offsetof(C, target_event), &target_event);
        collision_phase.add_struct(offsetof(C, source_event), &source_event);
        collision_phase.add_struct_array(offsetof(C, prop), static_cast<decltype(C::prop)*>(nullptr), &prop);
        collision_phase.finish();
        for (AttributeTable* event : {&target_event, &source_event}) {
            event->add_enum("type", offsetof(A::PhaseEvent, type), A::EventTypeEnum, "None");
            event->add_name("name", offsetof(A::PhaseEvent, name), "", "DynList");
            event->finish();
        }
        prop.add_name("name", offsetof(A::Prop, name), "", "DynList");
        prop.add_float("value", offsetof(A::Prop, value), 0.0f);
        prop.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

// The stored descriptions live for the whole run: the layers point at them.
FixedHashTab<cfg_CharacterAction*, CharacterActions::MaxActions> s_actions;
u32 s_action_count = 0;

using AliasMapTable = FixedHashTab<CharacterAliasMaps::Map, CharacterAliasMaps::MaxAliasMaps>;
AliasMapTable s_alias_maps;

AliasMapTable& alias_maps() {
    return s_alias_maps;
}

const char* type_name(const cfg_CharacterAction& action) {
    return action.type.name();
}

} // namespace

// ---- the record ----

const AttributeTable& cfg_CharacterAction::attribute_table() {
    return tables().action;
}
const AttributeTable& A::Motion::attribute_table() {
    return tables().motion;
}
const AttributeTable& A::BlendIn::attribute_table() {
    return tables().blend_in;
}
const AttributeTable& A::DampingRise::attribute_table() {
    return tables().damping_rise;
}
const AttributeTable& A::BlendOut::attribute_table() {
    return tables().blend_out;
}
const AttributeTable& A::Node::attribute_table() {
    return tables().node;
}
const AttributeTable& A::Physics::attribute_table() {
    return tables().physics;
}
const AttributeTable& A::ImpulsiveTorque::attribute_table() {
    return tables().impulsive_torque;
}
const AttributeTable& A::Xyz::attribute_table() {
    return tables().torque;
}
const AttributeTable& A::Interrupt::attribute_table() {
    return tables().interrupt;
}
const AttributeTable& A::Window::attribute_table() {
    return tables().window;
}
const AttributeTable& A::TimeRange::attribute_table() {
    return tables().time_range;
}
const AttributeTable& A::TimePoint::attribute_table() {
    return tables().time_point;
}
const AttributeTable& A::CollisionPhase::attribute_table() {
    return tables().collision_phase;
}
const AttributeTable& A::TargetEvent::attribute_table() {
    return tables().target_event;
}
const AttributeTable& A::SourceEvent::attribute_table() {
    return tables().source_event;
}
const AttributeTable& A::Prop::attribute_table() {
    return tables().prop;
}

namespace {

// Every slot of the array holds the element table's defaults; the count is 0 afterwards.
template <class Element, u32 Capacity>
void reset_slots(CArray<Element, Capacity>& array, const AttributeTable& element) {
    array.set_count(Capacity);
    for (u32 i = 0; i < Capacity; ++i)
        element.set_defaults(&array.data()[i]);
    array.set_count(0);
}

} // namespace

void cfg_CharacterAction::reset(cfg_CharacterAction& action) {
    Tables& t = tables();
    t.action.set_defaults(&action);
    reset_slots(action.motion.node, t.node);
    reset_slots(action.time_range, t.time_range);
    reset_slots(action.time_point, t.time_point);
    action.collision_phase.set_count(MaxCollisionPhases);
    for (u32 i = 0; i < MaxCollisionPhases; ++i) {
        CollisionPhase& phase = action.collision_phase.data()[i];
        t.collision_phase.set_defaults(&phase);
        reset_slots(phase.prop, t.prop);
    }
    action.collision_phase.set_count(0);
}

// ---- the action table ----

bool CharacterActions::load_file(const char* file) {
    DataTree tree;
    if (!file || !DataUtility::parse_file(file, &tree)) {
        Log::warning(Channel, "action description \"%s\" does not parse, ignoring it\n", file ? file : "");
        return false;
    }
    const DataTree::Node* root = tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
    ASSERT_TEXT(root, "root");
    const DataTree::Node* node = root ? root->find_child(cfg_CharacterAction::ClassName) : nullptr;
    if (!node) {
        Log::warning(Channel, "there's no root-node named \"%s\" in \"%s\"\n", cfg_CharacterAction::ClassName, file);
        return false;
    }

    // Read once to learn the name; a stored action of that name is read again in place.
    std::unique_ptr<cfg_CharacterAction> fresh(new (std::nothrow) cfg_CharacterAction());
    if (!fresh) {
        Log::error(Channel, "no memory for the action of \"%s\"\n", file);
        return false;
    }
    Tables& t = tables();
    cfg_CharacterAction::reset(*fresh);
    t.action.load(node, fresh.get());
    const u32 key = fresh->name.hash();
    if (!ASSERT_TEXT(key != 0, "key != 0") || key == 0)
        return false;

    cfg_CharacterAction* stored = nullptr;
    if (cfg_CharacterAction** at = s_actions.find(key)) {
        stored = *at;
        cfg_CharacterAction::reset(*stored);
        t.action.load(node, stored);
    } else {
        if (s_actions.insert(key, fresh.get()) < 0) {
            Log::error(Channel, "action table full (%u), ignoring action \"%s\" of \"%s\"\n", MaxActions,
                       fresh->name.text(), file);
            return false;
        }
        stored = fresh.release();
        ++s_action_count;
    }

    Serializable* view = Serializable::find(stored);
    if (!view)
        view = Serializable::get_or_create(stored, &t.action);
    if (view)
        Serializable::bind_file(view, file, RootPath);
    Log::debug(Channel, "%s-action \"%s\" [%08X] registered\n", type_name(*stored), stored->name.text(), key);
    return true;
}

u32 CharacterActions::load(const char* pattern) {
    Array<FileSystem::Name> files;
    FileSystem* fs = FileSystem::Instance(PackageFs);
    if (!fs || StringUtil::is_empty(pattern))
        return 0;
    fs->list_files(pattern, &files);
    u32 stored = 0;
    for (const FileSystem::Name& file : files)
        stored += load_file(file.count() ? file.data() : "") ? 1 : 0;
    return stored;
}

const cfg_CharacterAction* CharacterActions::find(u32 name_hash) {
    cfg_CharacterAction* const* at = s_actions.find(name_hash);
    return at ? *at : nullptr;
}

const cfg_CharacterAction* CharacterActions::find(const char* name) {
    return find(StringUtil::hash(name ? name : ""));
}

u32 CharacterActions::count() {
    return s_action_count;
}

// ---- the alias maps ----

void CharacterAliasMaps::add(const char* subclass, const CharacterPrototype::ActionMap& map) {
    if (map.entry.count() == 0)
        return;
    const u32 key = StringUtil::hash(subclass ? subclass : "");
    auto& maps = alias_maps();
    Map* own = maps.find(key);
    if (!own) {
        static const Map empty;
        const int slot = maps.insert(key, empty);
        own = slot < 0 ? nullptr : maps.find(key);
    }
    if (!own) {
        Log::error(Channel, "can't add action-map \"%s\" (hash-tab is full)\n", subclass ? subclass : "");
        return;
    }
    for (const CharacterPrototype::ActionEntry& entry : map.entry) {
        const u32 alias = entry.alias.hash();
        if (!ASSERT_TEXT(alias != 0, "key != 0") || alias == 0)
            continue;
        if (own->insert(alias, entry.name) < 0)
            Log::error(Channel, "action-map \"%s\" is full, ignoring alias \"%s\"\n", subclass ? subclass : "",
                       entry.alias.text());
    }
}

const CharacterAliasMaps::Map* CharacterAliasMaps::find(u32 subclass_hash) {
    return alias_maps().find(subclass_hash);
}

void CharacterAliasMaps::clear() {
    auto& maps = alias_maps();
    maps.~AliasMapTable();
    new (&maps) AliasMapTable();
}

} // namespace game3d
