// The base prototype's fifteen attribute tables, its defaults and the registration of its factories.
#include "Engine/Game3D/Actor/g_BasePrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include <cstddef>

namespace game3d {

namespace {

using B = BasePrototype;

// The tables in their order; each owner is built before the records it embeds, whose keys its handlers ask for
// at each use.
struct Tables {
    AttributeTable base{"BasePrototype", "BasePrototype", &create_reflected_object<B>};
    AttributeTable pivot{"pivot", "pivot", &create_reflected_object<B::Pivot>};
    AttributeTable rep_animation{"representation_animation", "representation_animation",
                                 &create_reflected_object<B::RepresentationAnimation>};
    AttributeTable rep_track{"track", "track", &create_reflected_object<B::RepTrack>};
    AttributeTable actor_animation{"actor_animation", "actor_animation", &create_reflected_object<B::ActorAnimation>};
    AttributeTable actor_track{"track", "track", &create_reflected_object<B::ActorTrack>};
    AttributeTable vars{"vars", "vars", &create_reflected_object<B::Vars>};
    AttributeTable number{"number", "number", &create_reflected_object<B::Numbers>};
    AttributeTable number_var{"var", "var", &create_reflected_object<B::NumberVar>};
    AttributeTable boolean{"boolean", "boolean", &create_reflected_object<B::Booleans>};
    AttributeTable boolean_var{"var", "var", &create_reflected_object<B::BooleanVar>};
    AttributeTable string{"string", "string", &create_reflected_object<B::Strings>};
    AttributeTable string_var{"var", "var", &create_reflected_object<B::StringVar>};
    AttributeTable animation_alias{"animation_alias", "animation_alias", &create_reflected_object<B::AnimationAlias>};
    AttributeTable entry{"entry", "entry", &create_reflected_object<B::AliasEntry>};

    static void add_track(AttributeTable& t) {
        t.add_long_string("rc_name", offsetof(B::Track, rc_name), "");
        t.add_bool("auto_start", offsetof(B::Track, auto_start), 1);
        t.add_bool("looped", offsetof(B::Track, looped), 0);
        t.add_bool("random_start_time", offsetof(B::Track, random_start_time), 1);
        t.finish();
    }

    Tables() {
        base.add_name("subclass", offsetof(B, subclass), "");
        base.add_tag_set("tags", offsetof(B, tags), "game3d.Actor.Tags", "");
        base.add_string("default_behaviour", offsetof(B, default_behaviour), "");
        base.add_string("default_visual_skin", offsetof(B, default_visual_skin), "");
        base.add_struct(offsetof(B, visual), &VisualRepresentation::Descriptor::attribute_table(), "visual");
        base.add_struct(offsetof(B, pivot), &pivot, nullptr, "relative to collision-object",
                        "custom_cmd1=\"Set at Bottom (of Collision-Shape)\";", "vector3f");
        base.add_struct(offsetof(B, representation_animation), &rep_animation);
        base.add_struct(offsetof(B, actor_animation), &actor_animation);
        base.add_struct(offsetof(B, vars), &vars);
        base.add_struct(offsetof(B, animation_alias), &animation_alias);
        base.finish();

        pivot.add_float("x", offsetof(B::Pivot, x), 0.0f);
        pivot.add_float("y", offsetof(B::Pivot, y), 0.0f);
        pivot.add_float("z", offsetof(B::Pivot, z), 0.0f);
        pivot.finish();

        rep_animation.add_struct_array(offsetof(B::RepresentationAnimation, track),
                                       static_cast<decltype(B::RepresentationAnimation::track)*>(nullptr), &rep_track);
        rep_animation.finish();
        add_track(rep_track);
        actor_animation.add_struct_array(offsetof(B::ActorAnimation, track),
                                         static_cast<decltype(B::ActorAnimation::track)*>(nullptr), &actor_track);
        actor_animation.finish();
        add_track(actor_track);

        vars.add_struct(offsetof(B::Vars, number), &number);
        vars.add_struct(offsetof(B::Vars, boolean), &boolean);
        vars.add_struct(offsetof(B::Vars, string), &string);
        vars.finish();
        number.add_struct_array(offsetof(B::Numbers, var), static_cast<decltype(B::Numbers::var)*>(nullptr),
                                &number_var);
        number.finish();
        number_var.add_string("name", offsetof(B::NumberVar, name), "");
        number_var.add_float("value", offsetof(B::NumberVar, value), 0.0f);
        number_var.finish();
        boolean.add_struct_array(offsetof(B::Booleans, var), static_cast<decltype(B::Booleans::var)*>(nullptr),
                                 &boolean_var);
        boolean.finish();
        boolean_var.add_string("name", offsetof(B::BooleanVar, name), "");
        boolean_var.add_bool("value", offsetof(B::BooleanVar, value), 0);
        boolean_var.finish();
        string.add_struct_array(offsetof(B::Strings, var), static_cast<decltype(B::Strings::var)*>(nullptr),
                                &string_var);
        string.finish();
        string_var.add_string("name", offsetof(B::StringVar, name), "");
        string_var.add_string("value", offsetof(B::StringVar, value), "");
        string_var.finish();

        animation_alias.add_struct_array(offsetof(B::AnimationAlias, entry),
                                         static_cast<decltype(B::AnimationAlias::entry)*>(nullptr), &entry);
        animation_alias.finish();
        entry.add_string("alias", offsetof(B::AliasEntry, alias), "");
        entry.add_string("name", offsetof(B::AliasEntry, name), "");
        entry.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point, as the descriptors' do.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

BasePrototype::~BasePrototype() {
    Serializable::release(this);
}

const AttributeTable& BasePrototype::attribute_table() {
    return tables().base;
}

Serializable* BasePrototype::view() {
    return Serializable::get_or_create(this, &tables().base);
}
const AttributeTable& BasePrototype::Pivot::attribute_table() {
    return tables().pivot;
}
const AttributeTable& BasePrototype::RepTrack::attribute_table() {
    return tables().rep_track;
}
const AttributeTable& BasePrototype::ActorTrack::attribute_table() {
    return tables().actor_track;
}
const AttributeTable& BasePrototype::RepresentationAnimation::attribute_table() {
    return tables().rep_animation;
}
const AttributeTable& BasePrototype::ActorAnimation::attribute_table() {
    return tables().actor_animation;
}
const AttributeTable& BasePrototype::NumberVar::attribute_table() {
    return tables().number_var;
}
const AttributeTable& BasePrototype::BooleanVar::attribute_table() {
    return tables().boolean_var;
}
const AttributeTable& BasePrototype::StringVar::attribute_table() {
    return tables().string_var;
}
const AttributeTable& BasePrototype::Numbers::attribute_table() {
    return tables().number;
}
const AttributeTable& BasePrototype::Booleans::attribute_table() {
    return tables().boolean;
}
const AttributeTable& BasePrototype::Strings::attribute_table() {
    return tables().string;
}
const AttributeTable& BasePrototype::Vars::attribute_table() {
    return tables().vars;
}
const AttributeTable& BasePrototype::AliasEntry::attribute_table() {
    return tables().entry;
}
const AttributeTable& BasePrototype::AnimationAlias::attribute_table() {
    return tables().animation_alias;
}

void BasePrototype::register_tables() {
    const Tables& t = tables();
    const AttributeTable* const list[] = {
        &t.base,        &t.pivot,  &t.rep_animation, &t.rep_track,       &t.actor_animation,
        &t.actor_track, &t.vars,   &t.number,        &t.number_var,      &t.boolean,
        &t.boolean_var, &t.string, &t.string_var,    &t.animation_alias, &t.entry};
    Serializable::register_tables(list, u32(sizeof(list) / sizeof(list[0])));
}

void BasePrototype::reset(BasePrototype& prototype) {
    tables().base.set_defaults(&prototype);
}

bool BasePrototype::load(const DataTree::Node* node, BasePrototype& prototype) {
    return tables().base.load(node, &prototype);
}

} // namespace game3d
