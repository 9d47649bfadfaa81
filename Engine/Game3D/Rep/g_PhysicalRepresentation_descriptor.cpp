// The "physics" descriptor's ten attribute tables and its default content.
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"

#include <cstddef>

namespace game3d {

namespace {

using D = PhysicalRepresentation::Descriptor;

constexpr const char* GroupType = "CollisionGroup";
constexpr const char* ShapeType = "CollisionShape.Type";
constexpr const char* BodyType = "RigidBody.Type";

// The ten tables in their registration order; each owner is built before the records it embeds.
struct Tables {
    AttributeTable descriptor{"Descriptor", "game3d.PhysicalRepresentation", &create_reflected_object<D>};
    AttributeTable part{"part", "part", &create_reflected_object<D::Part>};
    AttributeTable collision{"collision", "collision", &create_reflected_object<D::Collision>};
    AttributeTable shape{"shape", "shape", &create_reflected_object<D::Shape>};
    AttributeTable extent{"extent", "extent", &create_reflected_object<D::Extent>};
    AttributeTable offset{"offset", "offset", &create_reflected_object<D::Offset>};
    AttributeTable rotation{"rotation", "rotation", &create_reflected_object<D::Rotation>};
    AttributeTable rigid_body{"rigid_body", "rigid_body", &create_reflected_object<D::Body>};
    AttributeTable angular_factor{"angular_factor", "angular_factor", &create_reflected_object<D::AngularFactor>};
    AttributeTable link{"link", "link", &create_reflected_object<D::Link>};

    static void add_xyz(AttributeTable& t, f32 v, const char* comment) {
        t.add_float("x", offsetof(D::Xyz, x), v, "", comment);
        t.add_float("y", offsetof(D::Xyz, y), v, "", comment);
        t.add_float("z", offsetof(D::Xyz, z), v, "", comment);
        t.finish();
    }

    Tables() {
        descriptor.add_struct_array(offsetof(D, part), static_cast<decltype(D::part)*>(nullptr), &part, "",
                                    "collapsed_by_default=yes;");
        descriptor.finish();

        part.add_name("uid", offsetof(D::Part, uid), "");
        part.add_struct(offsetof(D::Part, collision), &collision);
        part.add_struct(offsetof(D::Part, rigid_body), &rigid_body);
        part.add_struct(offsetof(D::Part, link), &link);
        part.finish();

        using C = D::Collision;
        collision.add_tag_set("group", offsetof(C, group), GroupType, "", "",
                              "comma-separated list of collision-groups object belongs to");
        collision.add_tag_set("mask", offsetof(C, mask), GroupType, "*", "",
                              "comma-separated list of collision-groups object collides with");
        collision.add_struct_array(offsetof(C, shape), static_cast<decltype(C::shape)*>(nullptr), &shape);
        collision.finish();

        using S = D::Shape;
        shape.add_enum("type", offsetof(S, type), ShapeType, "sphere");
        shape.add_name("rc_name", offsetof(S, rc_name), "", "Resource,Custom", "", "rc_class=CollisionGeometry2;");
        shape.add_struct(offsetof(S, extent), &extent, nullptr, "", "", "vector3f");
        shape.add_struct(offsetof(S, offset), &offset, nullptr, "used only for compound-shapes",
                         "collapsed_by_default=yes;", "vector3f");
        shape.add_struct(offsetof(S, rotation), &rotation, nullptr, "used only for compound-shapes",
                         "collapsed_by_default=yes;", "vector3f");
        shape.finish();
        add_xyz(extent, 0.5f, "");
        add_xyz(offset, 0.0f, "");
        add_xyz(rotation, 0.0f, "in degrees");

        using B = D::Body;
        rigid_body.add_bool("is_used", offsetof(B, is_used), 1, "",
                            "when 'no', the CollisionObject is created instead of RigidBody");
        rigid_body.add_enum("type", offsetof(B, type), BodyType, "bodyDynamic");
        rigid_body.add_float("gravity", offsetof(B, gravity), 10.0f, "", "gravity force (NOT accelearation)");
        rigid_body.add_float("mass", offsetof(B, mass), 1.0f);
        rigid_body.add_float("linear_damping", offsetof(B, linear_damping), 0.1f);
        rigid_body.add_float("linear_damping_k", offsetof(B, linear_damping_k), 1.0f);
        rigid_body.add_float("angular_damping", offsetof(B, angular_damping), 0.1f);
        rigid_body.add_float("angular_damping_k", offsetof(B, angular_damping_k), 1.0f);
        rigid_body.add_float("friction", offsetof(B, friction), 0.1f);
        rigid_body.add_float("restitution", offsetof(B, restitution), 0.5f);
        rigid_body.add_struct(offsetof(B, angular_factor), &angular_factor, nullptr, "", "", "vector3f");
        rigid_body.finish();
        add_xyz(angular_factor, 1.0f, "");

        link.add_enum("type", offsetof(D::Link, type), PhysicalRepresentation::PartLinkType, "none");
        link.add_name("target", offsetof(D::Link, target), "");
        link.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's entry point.
[[maybe_unused]] const bool s_tables_built = (tables(), true);

void set_xyz(D::Xyz& v, f32 value) {
    v.x = value;
    v.y = value;
    v.z = value;
}

void set_enum(Enum& e, const char* type, const char* item) {
    e.set_type(StringUtil::hash(type));
    e.assign(item);
}

void set_tags(TagSet& t, const char* tags) {
    t.set_type(StringUtil::hash(GroupType));
    t.assign(tags);
}

} // namespace

const AttributeTable& D::attribute_table() {
    return tables().descriptor;
}
const AttributeTable& D::Part::attribute_table() {
    return tables().part;
}
const AttributeTable& D::Collision::attribute_table() {
    return tables().collision;
}
const AttributeTable& D::Shape::attribute_table() {
    return tables().shape;
}
const AttributeTable& D::Extent::attribute_table() {
    return tables().extent;
}
const AttributeTable& D::Offset::attribute_table() {
    return tables().offset;
}
const AttributeTable& D::Rotation::attribute_table() {
    return tables().rotation;
}
const AttributeTable& D::Body::attribute_table() {
    return tables().rigid_body;
}
const AttributeTable& D::AngularFactor::attribute_table() {
    return tables().angular_factor;
}
const AttributeTable& D::Link::attribute_table() {
    return tables().link;
}

void D::set_defaults() {
    part.set_count(PhysicalRepresentation::MaxParts);
    for (Part& p : part) {
        p.uid.assign("");
        set_tags(p.collision.group, "");
        set_tags(p.collision.mask, "*");
        p.collision.shape.set_count(PhysicalRepresentation::MaxShapes);
        for (Shape& s : p.collision.shape) {
            set_enum(s.type, ShapeType, "sphere");
            s.rc_name.assign("");
            set_xyz(s.extent, 0.5f);
            set_xyz(s.offset, 0.0f);
            set_xyz(s.rotation, 0.0f);
        }
        p.collision.shape.set_count(0);
        Body& b = p.rigid_body;
        b.is_used = true;
        set_enum(b.type, BodyType, "bodyDynamic");
        b.gravity = 10.0f;
        b.mass = 1.0f;
        b.linear_damping = 0.1f;
        b.linear_damping_k = 1.0f;
        b.angular_damping = 0.1f;
        b.angular_damping_k = 1.0f;
        b.friction = 0.1f;
        b.restitution = 0.5f;
        set_xyz(b.angular_factor, 1.0f);
        set_enum(p.link.type, PhysicalRepresentation::PartLinkType, "none");
        p.link.target.assign("");
    }
    part.set_count(1);
}

void D::register_class() {
    const AttributeTable& t = tables().descriptor;
    if (t.registry_name())
        Serializable::register_class(t.registry_name(), t.factory());
}

} // namespace game3d
