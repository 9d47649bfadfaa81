#include "Engine/Game3D/Actor/g_DecorationPrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"
#include "Engine/Game3D/World/g_DecorationModule.h"

#include <cstddef>

namespace game3d {

namespace {

using P = DecorationPrototype;
using C = P::Collision;
using S = P::Shape;

constexpr const char* GroupType = "CollisionGroup";
constexpr const char* ShapeType = "CollisionShape.Type";

// The own members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The tables from the outer record in: the unnamed nested members are known by their tables' names, asked at each
// use.
struct Tables {
    AttributeTable prototype{"Prototype", "game3d.Decoration.Prototype", &create_derived_prototype<P>};
    AttributeTable collision{"collision", "collision", &create_reflected_object<C>};
    AttributeTable shape{"shape", "shape", &create_reflected_object<S>};
    AttributeTable offset{"offset", "offset", &create_reflected_object<P::Offset>};
    AttributeTable extent{"extent", "extent", &create_reflected_object<P::Extent>};

    static void add_xyz(AttributeTable& t, f32 v) {
        t.add_float("x", offsetof(Vector3, x), v);
        t.add_float("y", offsetof(Vector3, y), v);
        t.add_float("z", offsetof(Vector3, z), v);
        t.finish();
    }

    Tables() {
        prototype.add_bool("lifetime_limited", offsetof(P, lifetime_limited), 0);
        prototype.add_int("lifetime", offsetof(P, lifetime), 1000);
        prototype.add_struct(offsetof(P, collision), &collision);
        prototype.finish();

        collision.add_tag_set("groups", offsetof(C, groups), GroupType, "");
        collision.add_tag_set("mask", offsetof(C, mask), GroupType, "*");
        collision.add_bool("collide_objects", offsetof(C, collide_objects), 0);
        collision.add_bool("cancel_collision", offsetof(C, cancel_collision), 0);
        collision.add_bool("die_on_collision", offsetof(C, die_on_collision), 0);
        collision.add_bool("single_collision", offsetof(C, single_collision), 0, "",
                           "collision de-activated after first contact");
        collision.add_bool("continous_collision", offsetof(C, continous_collision), 0);
        collision.add_enum("action", offsetof(C, action), DecorationModule::ActionEnumName, "None");
        collision.add_name("action_param", offsetof(C, action_param), "None", "DynList");
        collision.add_struct_array(offsetof(C, shape), static_cast<decltype(C::shape)*>(nullptr), &shape);
        collision.finish();

        shape.add_enum("type", offsetof(S, type), ShapeType, "sphere");
        shape.add_struct(offsetof(S, offset), &offset, nullptr, "used only for compound-shape", "", "vector3f");
        shape.add_struct(offsetof(S, extent), &extent, nullptr, "", "", "vector3f");
        shape.finish();
        add_xyz(offset, 0.0f);
        add_xyz(extent, 0.5f);
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

void set_xyz(Vector3& v, f32 value) {
    v.x = value;
    v.y = value;
    v.z = value;
}

} // namespace

DecorationPrototype::~DecorationPrototype() {
    Serializable::release(&lifetime_limited);
}

const AttributeTable& DecorationPrototype::attribute_table() {
    return tables().prototype;
}
const AttributeTable& DecorationPrototype::Collision::attribute_table() {
    return tables().collision;
}
const AttributeTable& DecorationPrototype::Shape::attribute_table() {
    return tables().shape;
}
const AttributeTable& DecorationPrototype::Offset::attribute_table() {
    return tables().offset;
}
const AttributeTable& DecorationPrototype::Extent::attribute_table() {
    return tables().extent;
}

Serializable* DecorationPrototype::view() {
    return DerivedPrototypeInterface::get_or_create(*this, &lifetime_limited, tables().prototype);
}

void DecorationPrototype::reset(DecorationPrototype& prototype) {
    BasePrototype::reset(prototype);
    prototype.lifetime_limited = false;
    prototype.lifetime = 1000;
    Collision& c = prototype.collision;
    c.groups.set_type(StringUtil::hash(GroupType));
    c.groups.assign("");
    c.mask.set_type(StringUtil::hash(GroupType));
    c.mask.assign("*");
    c.collide_objects = false;
    c.cancel_collision = false;
    c.die_on_collision = false;
    c.single_collision = false;
    c.continous_collision = false;
    c.action.set_type(StringUtil::hash(DecorationModule::ActionEnumName));
    c.action.assign("None");
    c.action_param.assign("None");
    c.shape.set_count(MaxShapes);
    for (Shape& s : c.shape) {
        s.type.set_type(StringUtil::hash(ShapeType));
        s.type.assign("sphere");
        set_xyz(s.offset, 0.0f);
        set_xyz(s.extent, 0.5f);
    }
    c.shape.set_count(0);
}

} // namespace game3d
