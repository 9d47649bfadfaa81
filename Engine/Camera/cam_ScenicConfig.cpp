#include "Engine/Camera/cam_ScenicConfig.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/str/StringUtil.h"

#include <cstddef>

namespace cam {

namespace {

using C = ScenicConfig;

// The twelve tables, built in their registration order; each owner is built before the records it
// embeds, whose keys its handlers therefore ask for at each use.
struct Tables {
    AttributeTable config{"Config", "Config", &create_reflected_object<C>};
    AttributeTable area{"area", "area", &create_reflected_object<C::Area>};
    AttributeTable blend{"blend", "blend", &create_reflected_object<C::Blend>};
    AttributeTable camera{"camera", "camera", &create_reflected_object<C::Camera>};
    AttributeTable position{"position", "position", &create_reflected_object<C::Position>};
    AttributeTable camera_rotation{"rotation", "rotation", &create_reflected_object<C::CameraRotation>};
    AttributeTable offset{"offset", "offset", &create_reflected_object<C::Offset>};
    AttributeTable box{"box", "box", &create_reflected_object<C::Box>};
    AttributeTable center{"center", "center", &create_reflected_object<C::Center>};
    AttributeTable extent{"extent", "extent", &create_reflected_object<C::Extent>};
    AttributeTable box_rotation{"rotation", "rotation", &create_reflected_object<C::BoxRotation>};
    AttributeTable blend_by_distance{"blend_by_distance", "blend_by_distance",
                                     &create_reflected_object<C::BlendByDistance>};

    static void add_xyz(AttributeTable& t, f32 x, f32 y, f32 z) {
        t.add_float("x", offsetof(ConfigXyz, x), x);
        t.add_float("y", offsetof(ConfigXyz, y), y);
        t.add_float("z", offsetof(ConfigXyz, z), z);
        t.finish();
    }

    Tables() {
        config.add_float("player_radius", offsetof(C, player_radius), 1.0f);
        config.add_float("lin_proportion_k", offsetof(C, lin_proportion_k), 1.0f);
        config.add_float("max_lin_speed", offsetof(C, max_lin_speed), 200.0f);
        config.add_float("max_lin_acceleration", offsetof(C, max_lin_acceleration), 0.1f);
        config.add_float("full_slerp_time", offsetof(C, full_slerp_time), 0.2f);
        config.add_float("max_ang_speed", offsetof(C, max_ang_speed), 180.0f);
        config.add_struct_array(offsetof(C, area), static_cast<decltype(C::area)*>(nullptr), &area);
        config.finish();

        using A = C::Area;
        area.add_string("name", offsetof(A, name), "");
        area.add_float("target_distance", offsetof(A, target_distance), 10.0f);
        area.add_enum("translation_interpolation", offsetof(A, translation_interpolation), "Interpolation", "Bicubic");
        area.add_enum("rotation_interpolation", offsetof(A, rotation_interpolation), "Interpolation", "Bicubic");
        area.add_struct(offsetof(A, blend), &blend);
        area.add_struct(offsetof(A, camera), &camera);
        area.add_struct(offsetof(A, box), &box);
        area.add_struct(offsetof(A, blend_by_distance), &blend_by_distance, nullptr,
                        "additional blend by distance to plane of box-center,major-axis");
        area.finish();

        blend.add_float("time", offsetof(C::Blend, time), 1.0f);
        blend.finish();

        using K = C::Camera;
        camera.add_struct(offsetof(K, position), &position, nullptr, "", "", "vector3f");
        camera.add_struct(offsetof(K, rotation), &camera_rotation);
        camera.add_struct(offsetof(K, offset), &offset, nullptr, "", "", "vector3f");
        camera.finish();
        add_xyz(position, 0.0f, 10.0f, 10.0f);
        add_xyz(camera_rotation, 0.0f, 0.0f, 0.0f);
        add_xyz(offset, 0.0f, 0.0f, 0.0f);

        using B = C::Box;
        box.add_struct(offsetof(B, center), &center, nullptr, "", "", "vector3f");
        box.add_struct(offsetof(B, extent), &extent, nullptr, "", "", "vector3f");
        box.add_struct(offsetof(B, rotation), &box_rotation);
        box.finish();
        add_xyz(center, 0.0f, 0.0f, 0.0f);
        add_xyz(extent, 10.0f, 10.0f, 10.0f);
        add_xyz(box_rotation, 0.0f, 0.0f, 0.0f);

        using D = C::BlendByDistance;
        blend_by_distance.add_bool("enabled", offsetof(D, enabled), 0);
        blend_by_distance.add_enum("major_axis", offsetof(D, major_axis), "Axis", "X");
        blend_by_distance.add_enum("interpolation", offsetof(D, interpolation), "Interpolation", "Bicubic");
        blend_by_distance.add_float("max_distance", offsetof(D, max_distance), 50.0f);
        blend_by_distance.add_float("min_distance", offsetof(D, min_distance), 5.0f);
        blend_by_distance.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

void set_xyz(ConfigXyz& v, f32 x, f32 y, f32 z) {
    v.x = x;
    v.y = y;
    v.z = z;
}

// An enum member switched to its type, then set to the item.
void set_enum(Enum& e, const char* type, const char* item) {
    e.set_type(StringUtil::hash(type));
    e.assign(item);
}

} // namespace

const AttributeTable& ScenicConfig::attribute_table() {
    return tables().config;
}
const AttributeTable& ScenicConfig::Area::attribute_table() {
    return tables().area;
}
const AttributeTable& ScenicConfig::Blend::attribute_table() {
    return tables().blend;
}
const AttributeTable& ScenicConfig::Camera::attribute_table() {
    return tables().camera;
}
const AttributeTable& ScenicConfig::Position::attribute_table() {
    return tables().position;
}
const AttributeTable& ScenicConfig::CameraRotation::attribute_table() {
    return tables().camera_rotation;
}
const AttributeTable& ScenicConfig::Offset::attribute_table() {
    return tables().offset;
}
const AttributeTable& ScenicConfig::Box::attribute_table() {
    return tables().box;
}
const AttributeTable& ScenicConfig::Center::attribute_table() {
    return tables().center;
}
const AttributeTable& ScenicConfig::Extent::attribute_table() {
    return tables().extent;
}
const AttributeTable& ScenicConfig::BoxRotation::attribute_table() {
    return tables().box_rotation;
}
const AttributeTable& ScenicConfig::BlendByDistance::attribute_table() {
    return tables().blend_by_distance;
}

void ScenicConfig::reset() {
    player_radius = 1.0f;
    lin_proportion_k = 1.0f;
    max_lin_speed = 200.0f;
    max_lin_acceleration = 0.1f;
    full_slerp_time = 0.2f;
    max_ang_speed = 180.0f;
    area.set_count(MaxAreas);
    for (Area& a : area) {
        a.name.assign("");
        a.target_distance = 10.0f;
        set_enum(a.translation_interpolation, "Interpolation", "Bicubic");
        set_enum(a.rotation_interpolation, "Interpolation", "Bicubic");
        a.blend.time = 1.0f;
        set_xyz(a.camera.position, 0.0f, 10.0f, 10.0f);
        set_xyz(a.camera.rotation, 0.0f, 0.0f, 0.0f);
        set_xyz(a.camera.offset, 0.0f, 0.0f, 0.0f);
        set_xyz(a.box.center, 0.0f, 0.0f, 0.0f);
        set_xyz(a.box.extent, 10.0f, 10.0f, 10.0f);
        set_xyz(a.box.rotation, 0.0f, 0.0f, 0.0f);
        a.blend_by_distance.enabled = false;
        set_enum(a.blend_by_distance.major_axis, "Axis", "X");
        set_enum(a.blend_by_distance.interpolation, "Interpolation", "Bicubic");
        a.blend_by_distance.max_distance = 50.0f;
        a.blend_by_distance.min_distance = 5.0f;
    }
    area.set_count(0);
}

bool ScenicConfig::load(const DataTree::Node* node) {
    reset();
    return node && attribute_table().load(node, this);
}

void ScenicConfig::register_tables() {
    const Tables& t = tables();
    const AttributeTable* const list[] = {
        &t.config, &t.area, &t.blend,  &t.camera, &t.position,     &t.camera_rotation,
        &t.offset, &t.box,  &t.center, &t.extent, &t.box_rotation, &t.blend_by_distance};
    Serializable::register_tables(list, 12);
}

} // namespace cam
