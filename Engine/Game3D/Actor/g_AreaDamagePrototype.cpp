#include "Engine/Game3D/Actor/g_AreaDamagePrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

#include <cstddef>

namespace game3d {

namespace {

using P = AreaDamagePrototype;
using C = P::Collision;

constexpr const char* GroupType = "CollisionGroup";
constexpr const char* ShapeType = "CollisionShape.Type";

// The own members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The tables from the outer record in: the unnamed nested members are known by their tables' names, asked at each
// use.
struct Tables {
    AttributeTable prototype{"Prototype", "game3d.AreaDamage.Prototype", &create_derived_prototype<P>};
    AttributeTable collision{"collision", "collision", &create_reflected_object<C>};
    AttributeTable min_extent{"min_extent", "min_extent", &create_reflected_object<P::MinExtent>};
    AttributeTable max_extent{"max_extent", "max_extent", &create_reflected_object<P::MaxExtent>};

    static void add_xyz(AttributeTable& t) {
        t.add_float("x", offsetof(Vector3, x), 1.0f);
        t.add_float("y", offsetof(Vector3, y), 1.0f);
        t.add_float("z", offsetof(Vector3, z), 1.0f);
        t.finish();
    }

    Tables() {
        prototype.add_float("duration", offsetof(P, duration), 1.0f, "", "in seconds");
        prototype.add_struct(offsetof(P, collision), &collision);
        prototype.finish();

        collision.add_enum("shape", offsetof(C, shape), ShapeType, "sphere");
        collision.add_tag_set("mask", offsetof(C, mask), GroupType, "*");
        collision.add_struct(offsetof(C, min_extent), &min_extent, nullptr, "", "", "vector3f");
        collision.add_struct(offsetof(C, max_extent), &max_extent, nullptr, "", "", "vector3f");
        collision.finish();

        add_xyz(min_extent);
        add_xyz(max_extent);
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

AreaDamagePrototype::~AreaDamagePrototype() {
    Serializable::release(&duration);
}

const AttributeTable& AreaDamagePrototype::attribute_table() {
    return tables().prototype;
}
const AttributeTable& AreaDamagePrototype::Collision::attribute_table() {
    return tables().collision;
}
const AttributeTable& AreaDamagePrototype::MinExtent::attribute_table() {
    return tables().min_extent;
}
const AttributeTable& AreaDamagePrototype::MaxExtent::attribute_table() {
    return tables().max_extent;
}

Serializable* AreaDamagePrototype::view() {
    return DerivedPrototypeInterface::get_or_create(*this, &duration, tables().prototype);
}

void AreaDamagePrototype::reset(AreaDamagePrototype& prototype) {
    BasePrototype::reset(prototype);
    prototype.duration = 1.0f;
    Collision& c = prototype.collision;
    c.shape.set_type(StringUtil::hash(ShapeType));
    c.shape.assign("sphere");
    c.mask.set_type(StringUtil::hash(GroupType));
    c.mask.assign("*");
    c.min_extent.x = c.min_extent.y = c.min_extent.z = 1.0f;
    c.max_extent.x = c.max_extent.y = c.max_extent.z = 1.0f;
}

} // namespace game3d
