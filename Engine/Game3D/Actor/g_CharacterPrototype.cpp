// The character prototype's twelve attribute tables, its defaults and its interfaces.
#include "Engine/Game3D/Actor/g_CharacterPrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

#include <cstddef>

namespace game3d {

namespace {

using P = CharacterPrototype;

constexpr const char* GroupType = "CollisionGroup";

// The own members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The tables in their order; each owner is built before the records it embeds, whose keys its handlers ask for at
// each use.
struct Tables {
    AttributeTable prototype{"Prototype", "game3d.Character.Prototype", &create_derived_prototype<P>};
    AttributeTable char_collision{"char_collision", "char_collision", &create_reflected_object<P::CharCollision>};
    AttributeTable part{"part", "part", &create_reflected_object<P::CollisionPart>};
    AttributeTable primitive{"primitive", "primitive", &create_reflected_object<P::Primitive>};
    AttributeTable ext{"ext", "ext", &create_reflected_object<P::Ext>};
    AttributeTable offset{"offset", "offset", &create_reflected_object<P::Offset>};
    AttributeTable char_physics{"char_physics", "char_physics", &create_reflected_object<P::CharPhysics>};
    AttributeTable skidding{"skidding_damping", "skidding_damping", &create_reflected_object<P::Skidding>};
    AttributeTable landing{"landing", "landing", &create_reflected_object<P::Landing>};
    AttributeTable event{"event", "event", &create_reflected_object<P::LandingEvent>};
    AttributeTable action_map{"action_map", "action_map", &create_reflected_object<P::ActionMap>};
    AttributeTable entry{"entry", "entry", &create_reflected_object<P::ActionEntry>};

    static void add_xyz(AttributeTable& t, f32 v) {
        t.add_float("x", offsetof(P::Xyz, x), v);
        t.add_float("y", offsetof(P::Xyz, y), v);
        t.add_float("z", offsetof(P::Xyz, z), v);
        t.finish();
    }

    Tables() {
        prototype.add_struct(offsetof(P, physics), &PhysicalRepresentation::Descriptor::attribute_table(), "physics");
        prototype.add_struct(offsetof(P, char_collision), &char_collision);
        prototype.add_struct(offsetof(P, char_physics), &char_physics);
        prototype.add_struct(offsetof(P, action_map), &action_map);
        prototype.finish();

        using C = P::CharCollision;
        char_collision.add_float("max_wall_normal_y", offsetof(C, max_wall_normal_y), 0.3f);
        char_collision.add_bool("anti_cd_during_attack", offsetof(C, anti_cd_during_attack), 1);
        char_collision.add_float("anti_cd_force", offsetof(C, anti_cd_force), 5000.0f);
        char_collision.add_float("attack_cd_cylinder_scale", offsetof(C, attack_cd_cylinder_scale), 0.3f);
        char_collision.add_float("nonattack_cd_cylinder_scale", offsetof(C, nonattack_cd_cylinder_scale), 1.3f);
        char_collision.add_name("anti_cd_action", offsetof(C, anti_cd_action), "walk");
        char_collision.add_float("body_width", offsetof(C, body_width), 0.0f);
        char_collision.add_float("body_min_y", offsetof(C, body_min_y), 0.0f);
        char_collision.add_float("body_max_y", offsetof(C, body_max_y), 0.0f);
        char_collision.add_float("chest_min_y", offsetof(C, chest_min_y), 0.0f);
        char_collision.add_float("chest_max_y", offsetof(C, chest_max_y), 0.0f);
        char_collision.add_struct_array(offsetof(C, part), static_cast<decltype(C::part)*>(nullptr), &part);
        char_collision.finish();

        using R = P::CollisionPart;
        part.add_string("name", offsetof(R, name), "");
        part.add_tag_set("tags", offsetof(R, tags), P::CollisionTagType, "");
        part.add_string("bone_name", offsetof(R, bone_name), "", "Custom", "", "custom_type=SkeletonBone;");
        part.add_struct(offsetof(R, primitive), &primitive);
        part.finish();

        using M = P::Primitive;
        primitive.add_enum("type", offsetof(M, type), P::CollisionPartType, "Sphere");
        primitive.add_struct(offsetof(M, ext), &ext, nullptr, "", "", "vector3f");
        primitive.add_struct(offsetof(M, offset), &offset, nullptr, "", "", "vector3f");
        primitive.finish();
        add_xyz(ext, 1.0f);
        add_xyz(offset, 0.0f);

        using H = P::CharPhysics;
        char_physics.add_float("linear_velocity_threshold", offsetof(H, linear_velocity_threshold), 0.1f);
        char_physics.add_float("world_anti_cd_force", offsetof(H, world_anti_cd_force), 100.0f);
        char_physics.add_float("world_anti_cd_voffset", offsetof(H, world_anti_cd_voffset), 0.0f);
        char_physics.add_float("world_anti_cd_margin", offsetof(H, world_anti_cd_margin), 0.5f);
        char_physics.add_struct(offsetof(H, skidding_damping), &skidding);
        char_physics.add_struct(offsetof(H, landing), &landing);
        char_physics.finish();

        using S = P::Skidding;
        skidding.add_bool("enabled", offsetof(S, enabled), 0);
        skidding.add_float("k", offsetof(S, k), 0.0f, "",
                           "in range 0..1; when 1, lin.velocity always oriented by actor forward-direction");
        skidding.add_float("velocity_threshold", offsetof(S, velocity_threshold), 0.1f);
        skidding.finish();

        using L = P::Landing;
        landing.add_float("min_height", offsetof(L, min_height), 0.2f, "",
                          "minimal distance to clipmesh when character considered 'grounded'");
        landing.add_float("min_normal_y", offsetof(L, min_normal_y), 0.3f, "",
                          "minimal clipmesh-face normal.y when it's considered 'ground'");
        landing.add_float("grounded_gravity", offsetof(L, grounded_gravity), 0.0f);
        landing.add_float("airborn_gravity", offsetof(L, airborn_gravity), -1.0f, "",
                          "set negative value to use default char.gravity");
        landing.add_struct(offsetof(L, event), &event);
        landing.finish();

        event.add_bool("enabled", offsetof(P::LandingEvent, enabled), 0);
        event.add_tag_set("tag_mask", offsetof(P::LandingEvent, tag_mask), GroupType, "world");
        event.finish();

        action_map.add_struct_array(offsetof(P::ActionMap, entry), static_cast<decltype(P::ActionMap::entry)*>(nullptr),
                                    &entry);
        action_map.finish();
        entry.add_name("alias", offsetof(P::ActionEntry, alias), "");
        entry.add_name("name", offsetof(P::ActionEntry, name), "");
        entry.finish();
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

void set_xyz(P::Xyz& v, f32 value) {
    v.x = value;
    v.y = value;
    v.z = value;
}

} // namespace

CharacterPrototype::~CharacterPrototype() {
    Serializable::release(&physics);
}

const AttributeTable& CharacterPrototype::attribute_table() {
    return tables().prototype;
}
const AttributeTable& CharacterPrototype::CharCollision::attribute_table() {
    return tables().char_collision;
}
const AttributeTable& CharacterPrototype::CollisionPart::attribute_table() {
    return tables().part;
}
const AttributeTable& CharacterPrototype::Primitive::attribute_table() {
    return tables().primitive;
}
const AttributeTable& CharacterPrototype::Ext::attribute_table() {
    return tables().ext;
}
const AttributeTable& CharacterPrototype::Offset::attribute_table() {
    return tables().offset;
}
const AttributeTable& CharacterPrototype::CharPhysics::attribute_table() {
    return tables().char_physics;
}
const AttributeTable& CharacterPrototype::Skidding::attribute_table() {
    return tables().skidding;
}
const AttributeTable& CharacterPrototype::Landing::attribute_table() {
    return tables().landing;
}
const AttributeTable& CharacterPrototype::LandingEvent::attribute_table() {
    return tables().event;
}
const AttributeTable& CharacterPrototype::ActionMap::attribute_table() {
    return tables().action_map;
}
const AttributeTable& CharacterPrototype::ActionEntry::attribute_table() {
    return tables().entry;
}

Serializable* CharacterPrototype::view() {
    return DerivedPrototypeInterface::get_or_create(*this, &physics, tables().prototype);
}

void CharacterPrototype::reset(CharacterPrototype& prototype) {
    BasePrototype::reset(prototype);
    prototype.physics.set_defaults();
    PhysicalRepresentation::Descriptor::register_class();

    CharCollision& c = prototype.char_collision;
    c.max_wall_normal_y = 0.3f;
    c.anti_cd_during_attack = true;
    c.anti_cd_force = 5000.0f;
    c.attack_cd_cylinder_scale = 0.3f;
    c.nonattack_cd_cylinder_scale = 1.3f;
    c.anti_cd_action.assign("walk");
    c.body_width = 0.0f;
    c.body_min_y = 0.0f;
    c.body_max_y = 0.0f;
    c.chest_min_y = 0.0f;
    c.chest_max_y = 0.0f;
    const u32 tag_type = StringUtil::hash(CollisionTagType);
    const u32 part_type = StringUtil::hash(CollisionPartType);
    c.part.set_count(MaxParts);
    for (CollisionPart& part : c.part) {
        part.name.assign("");
        part.tags.set_type(tag_type);
        part.tags.assign("");
        part.bone_name.assign("");
        part.primitive.type.set_type(part_type);
        part.primitive.type.assign("Sphere");
        set_xyz(part.primitive.ext, 1.0f);
        set_xyz(part.primitive.offset, 0.0f);
    }
    c.part.set_count(0);

    CharPhysics& h = prototype.char_physics;
    h.linear_velocity_threshold = 0.1f;
    h.world_anti_cd_force = 100.0f;
    h.world_anti_cd_voffset = 0.0f;
    h.world_anti_cd_margin = 0.5f;
    h.skidding_damping.enabled = false;
    h.skidding_damping.k = 0.0f;
    h.skidding_damping.velocity_threshold = 0.1f;
    Landing& l = h.landing;
    l.min_height = 0.2f;
    l.min_normal_y = 0.3f;
    l.grounded_gravity = 0.0f;
    l.airborn_gravity = -1.0f;
    l.event.enabled = false;
    l.event.tag_mask.set_type(StringUtil::hash(GroupType));
    l.event.tag_mask.assign("world");

    CArray<ActionEntry, MaxActionEntries>& entries = prototype.action_map.entry;
    entries.set_count(MaxActionEntries);
    for (ActionEntry& e : entries) {
        e.alias.assign("");
        e.name.assign("");
    }
    entries.set_count(0);
}

} // namespace game3d
