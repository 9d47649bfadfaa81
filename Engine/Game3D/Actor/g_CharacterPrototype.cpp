#include "Engine/Game3D/Actor/g_CharacterPrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

#include <cstddef>

namespace game3d {

namespace {

using P = CharacterPrototype;

// The own members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The own tables; each owner is built before the records it embeds. The nested records are not registered by
// name: they are reached only through the prototype.
struct Tables {
    AttributeTable prototype{"Prototype", "game3d.Character.Prototype", &create_derived_prototype<P>};
    AttributeTable char_collision{"char_collision", nullptr};
    AttributeTable part{"part", nullptr};
    AttributeTable primitive{"primitive", nullptr};
    AttributeTable ext{"ext", nullptr};
    AttributeTable offset{"offset", nullptr};
    AttributeTable char_physics{"char_physics", nullptr};
    AttributeTable skidding{"skidding_damping", nullptr};
    AttributeTable landing{"landing", nullptr};
    AttributeTable event{"event", nullptr};
    AttributeTable action_map{"action_map", nullptr};
    AttributeTable entry{"entry", nullptr};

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
        char_collision.add_bool("anti_cd_during_attack", offsetof(C, anti_cd_during_attack), 0);
        char_collision.add_name("anti_cd_action", offsetof(C, anti_cd_action), "walk");
        char_collision.add_struct_array(offsetof(C, part), static_cast<decltype(C::part)*>(nullptr), &part);
        char_collision.finish();

        using R = P::CollisionPart;
        part.add_name("name", offsetof(R, name), "");
        part.add_tag_set("tags", offsetof(R, tags), P::CollisionTagType, "");
        part.add_name("bone_name", offsetof(R, bone_name), "");
        part.add_struct(offsetof(R, primitive), &primitive);
        part.finish();

        using M = P::Primitive;
        primitive.add_enum("type", offsetof(M, type), P::CollisionPartType, "Sphere");
        primitive.add_struct(offsetof(M, ext), &ext, nullptr, "", "", "vector3f");
        primitive.add_struct(offsetof(M, offset), &offset, nullptr, "", "", "vector3f");
        primitive.finish();
        add_xyz(ext, 1.0f);
        add_xyz(offset, 0.0f);

        char_physics.add_struct(offsetof(P::CharPhysics, skidding_damping), &skidding);
        char_physics.add_struct(offsetof(P::CharPhysics, landing), &landing);
        char_physics.finish();

        using S = P::Skidding;
        skidding.add_bool("enabled", offsetof(S, enabled), 0);
        skidding.add_float("k", offsetof(S, k), 1.0f);
        skidding.add_float("velocity_threshold", offsetof(S, velocity_threshold), 0.1f);
        skidding.finish();

        using L = P::Landing;
        landing.add_float("min_height", offsetof(L, min_height), 0.2f);
        landing.add_float("grounded_gravity", offsetof(L, grounded_gravity), 0.0f, "", "force");
        landing.add_float("airborn_gravity", offsetof(L, airborn_gravity), -1.0f, "",
                          "force; below 0 the body's gravity is taken");
        landing.add_struct(offsetof(L, event), &event);
        landing.finish();

        event.add_bool("enabled", offsetof(P::LandingEvent, enabled), 1);
        event.add_tag_set("tag_mask", offsetof(P::LandingEvent, tag_mask), "CollisionGroup", "world");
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

} // namespace

CharacterPrototype::~CharacterPrototype() {
    Serializable::release(&physics);
}

const AttributeTable& CharacterPrototype::attribute_table() {
    return tables().prototype;
}

Serializable* CharacterPrototype::view() {
    return DerivedPrototypeInterface::get_or_create(*this, &physics, tables().prototype);
}

void CharacterPrototype::reset(CharacterPrototype& prototype) {
    BasePrototype::reset(prototype);
    prototype.physics.set_defaults();
    Tables& t = tables();
    t.char_collision.set_defaults(&prototype.char_collision);
    t.char_physics.set_defaults(&prototype.char_physics);
    t.action_map.set_defaults(&prototype.action_map);
}

} // namespace game3d
