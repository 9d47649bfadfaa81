// The visual representation's descriptor: its seven attribute tables, its default content and the
// registration of its factories.
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"

#include <cstddef>

namespace game3d {

namespace {

using V = VisualRepresentation;
using D = V::Descriptor;
using P = V::DescriptorPart;
using S = V::DynamicShadow;

// The tables in their order; each owner is built before the records it embeds, whose keys its handlers ask
// for at each use.
struct Tables {
    AttributeTable descriptor{"Descriptor", "game3d.VisualRepresentation", &create_reflected_object<D>};
    AttributeTable part{"part", "part", &create_reflected_object<P>};
    AttributeTable scale{"scale", "scale", &create_reflected_object<V::Scale>};
    AttributeTable offset{"offset", "offset", &create_reflected_object<V::Offset>};
    AttributeTable rotation{"rotation", "rotation", &create_reflected_object<V::Rotation>};
    AttributeTable pivot{"pivot", "pivot", &create_reflected_object<V::Pivot>};
    AttributeTable dynamic_shadow{"dynamic_shadow", "dynamic_shadow", &create_reflected_object<S>};

    static void add_xyz(AttributeTable& t, f32 v, const char* comment) {
        t.add_float("x", offsetof(V::Xyz, x), v, "", comment);
        t.add_float("y", offsetof(V::Xyz, y), v, "", comment);
        t.add_float("z", offsetof(V::Xyz, z), v, "", comment);
        t.finish();
    }

    Tables() {
        descriptor.add_int("base_priority", offsetof(D, base_priority), 0, "",
                           "visualization priority, relative to default-priority");
        descriptor.add_struct_array(offsetof(D, part), static_cast<decltype(D::part)*>(nullptr), &part, "",
                                    "collapsed_by_default=yes;custom_type=transform;", "Custom");
        descriptor.add_struct(offsetof(D, dynamic_shadow), &dynamic_shadow);
        descriptor.finish();

        part.add_name("uid", offsetof(P, uid), "", "", "id used to reference part in animation or scripts");
        part.add_enum("type", offsetof(P, type), V::PartTypeName, "None");
        part.add_long_string("rc_name", offsetof(P, rc_name), "", "Resource,Custom");
        part.add_string("subcls_name", offsetof(P, subcls_name), "default");
        part.add_string("bone_name", offsetof(P, bone_name), "", "Custom",
                        "bone-name part is attached to (skeleton of first MultiMesh-part is used)",
                        "custom_type=SkeletonBone;");
        part.add_color("image_color", offsetof(P, image_color), 0xFFFFFFFFu);
        part.add_enum("image_blending", offsetof(P, image_blending), "Blending", "Opaque");
        part.add_enum("image_overbright", offsetof(P, image_overbright), "Overbright", "X1");
        part.add_enum("image_animation_type", offsetof(P, image_animation_type), "AnimationType", "None");
        part.add_float("image_animation_fps", offsetof(P, image_animation_fps), 0.0f);
        part.add_float("life_time", offsetof(P, life_time), 0.0f);
        part.add_bool("initially_visible", offsetof(P, initially_visible), 1);
        part.add_int("priority", offsetof(P, priority), 0, "", "visualization priority, relative to base_priority");
        part.add_struct(offsetof(P, scale), &scale, nullptr, "", "", "vector3f");
        part.add_struct(offsetof(P, offset), &offset, nullptr, "", "", "vector3f");
        part.add_struct(offsetof(P, rotation), &rotation, nullptr, "", "", "vector3f");
        part.add_struct(offsetof(P, pivot), &pivot, nullptr, "", "", "vector3f");
        part.finish();

        add_xyz(scale, 1.0f, "");
        add_xyz(offset, 0.0f, "");
        add_xyz(rotation, 0.0f, "angle in degrees");
        add_xyz(pivot, 0.0f, "");

        dynamic_shadow.add_bool("is_enabled", offsetof(S, is_enabled), 0);
        dynamic_shadow.add_color("color", offsetof(S, color), 0xFF000000u);
        dynamic_shadow.add_float("opacity", offsetof(S, opacity), 0.5f);
        dynamic_shadow.add_float("thickness", offsetof(S, thickness), 10.0f);
        dynamic_shadow.add_float("decal_size", offsetof(S, decal_size), 2.0f);
        dynamic_shadow.add_int("decal_texture_size", offsetof(S, decal_texture_size), 128, "", "must be power-of-two");
        dynamic_shadow.add_float("blur_radius", offsetof(S, blur_radius), 1.0f);
        dynamic_shadow.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point, as the other descriptors' do.
[[maybe_unused]] const Tables& s_tables_built = tables();

void set_enum(Enum& e, const char* type, const char* item) {
    e.set_type(StringUtil::hash(type));
    e.assign(item);
}

void set_xyz(V::Xyz& v, f32 value) {
    v.x = v.y = v.z = value;
}

} // namespace

const AttributeTable& VisualRepresentation::Descriptor::attribute_table() {
    return tables().descriptor;
}
const AttributeTable& VisualRepresentation::DescriptorPart::attribute_table() {
    return tables().part;
}
const AttributeTable& VisualRepresentation::Scale::attribute_table() {
    return tables().scale;
}
const AttributeTable& VisualRepresentation::Offset::attribute_table() {
    return tables().offset;
}
const AttributeTable& VisualRepresentation::Rotation::attribute_table() {
    return tables().rotation;
}
const AttributeTable& VisualRepresentation::Pivot::attribute_table() {
    return tables().pivot;
}
const AttributeTable& VisualRepresentation::DynamicShadow::attribute_table() {
    return tables().dynamic_shadow;
}

void VisualRepresentation::Descriptor::set_defaults(Descriptor& d) {
    d.base_priority = 0;
    d.part.set_count(d.part.max_size());
    for (u32 i = 0; i < d.part.count(); ++i) {
        DescriptorPart& p = d.part[i];
        p.uid.assign("");
        set_enum(p.type, PartTypeName, "None");
        p.rc_name.assign("");
        p.subcls_name.assign("default");
        p.bone_name.assign("");
        p.image_color = 0xFFFFFFFFu;
        set_enum(p.image_blending, "Blending", "Opaque");
        set_enum(p.image_overbright, "Overbright", "X1");
        set_enum(p.image_animation_type, "AnimationType", "None");
        p.image_animation_fps = 0.0f;
        p.life_time = 0.0f;
        p.initially_visible = true;
        p.priority = 0;
        set_xyz(p.scale, 1.0f);
        set_xyz(p.offset, 0.0f);
        set_xyz(p.rotation, 0.0f);
        set_xyz(p.pivot, 0.0f);
    }
    d.part.set_count(0);
    S& s = d.dynamic_shadow;
    s.is_enabled = false;
    s.color = 0xFF000000u;
    s.opacity = 0.5f;
    s.thickness = 10.0f;
    s.decal_size = 2.0f;
    s.decal_texture_size = 128;
    s.blur_radius = 1.0f;
}

void VisualRepresentation::Descriptor::register_class() {
    const AttributeTable& t = tables().descriptor;
    if (t.registry_name())
        Serializable::register_class(t.registry_name(), t.factory());
}

} // namespace game3d
