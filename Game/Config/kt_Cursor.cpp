// The cursor's fourteen attribute tables, its defaults and its load.
#include "Game/Config/kt_Cursor.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include <cstddef>

namespace ktw1 {

namespace {

using C = kt_Cursor;

constexpr const char* PointerNames[C::PointerCount] = {"default_pointer",      "attack_pointer",
                                                       "grab_pointer",         "grabbed_pointer",
                                                       "grabbed_move_pointer", "interaction_pointer"};

template <u32 W> using PointerType = C::PointerOf<W>;
template <u32 W> using HotspotType = typename C::PointerOf<W>::HotspotOf;

// The tables in registration order: the top, each pointer followed by its hotspot, the waypoint icon; each owner
// is built before the records it embeds, whose names its handlers give at each use.
struct Tables {
    AttributeTable cursor{"kt_Cursor", "kt_Cursor", &create_reflected_object<C>};
    AttributeTable default_pointer{PointerNames[0], PointerNames[0], &create_reflected_object<PointerType<0>>};
    AttributeTable default_hotspot{"hotspot", "hotspot", &create_reflected_object<HotspotType<0>>};
    AttributeTable attack_pointer{PointerNames[1], PointerNames[1], &create_reflected_object<PointerType<1>>};
    AttributeTable attack_hotspot{"hotspot", "hotspot", &create_reflected_object<HotspotType<1>>};
    AttributeTable grab_pointer{PointerNames[2], PointerNames[2], &create_reflected_object<PointerType<2>>};
    AttributeTable grab_hotspot{"hotspot", "hotspot", &create_reflected_object<HotspotType<2>>};
    AttributeTable grabbed_pointer{PointerNames[3], PointerNames[3], &create_reflected_object<PointerType<3>>};
    AttributeTable grabbed_hotspot{"hotspot", "hotspot", &create_reflected_object<HotspotType<3>>};
    AttributeTable grabbed_move_pointer{PointerNames[4], PointerNames[4], &create_reflected_object<PointerType<4>>};
    AttributeTable grabbed_move_hotspot{"hotspot", "hotspot", &create_reflected_object<HotspotType<4>>};
    AttributeTable interaction_pointer{PointerNames[5], PointerNames[5], &create_reflected_object<PointerType<5>>};
    AttributeTable interaction_hotspot{"hotspot", "hotspot", &create_reflected_object<HotspotType<5>>};
    AttributeTable waypoint_icon{"waypoint_icon", "waypoint_icon", &create_reflected_object<C::WaypointIcon>};

    AttributeTable* pointers[C::PointerCount] = {&default_pointer, &attack_pointer,       &grab_pointer,
                                                 &grabbed_pointer, &grabbed_move_pointer, &interaction_pointer};
    AttributeTable* hotspots[C::PointerCount] = {&default_hotspot, &attack_hotspot,       &grab_hotspot,
                                                 &grabbed_hotspot, &grabbed_move_hotspot, &interaction_hotspot};

    static void add_pointer(AttributeTable& pointer, AttributeTable& hotspot) {
        pointer.add_string("image", offsetof(C::Pointer, image), "");
        pointer.add_float("animation_fps", offsetof(C::Pointer, animation_fps), 0.0f);
        pointer.add_struct(offsetof(C::Pointer, hotspot), &hotspot);
        pointer.finish();
        hotspot.add_int("x", offsetof(C::Hotspot, x), 0);
        hotspot.add_int("y", offsetof(C::Hotspot, y), 0);
        hotspot.finish();
    }

    Tables() {
        cursor.add_float("min_scale", offsetof(C, min_scale), 0.3f);
        cursor.add_float("max_scale", offsetof(C, max_scale), 1.2f);
        cursor.add_float("min_target_distance", offsetof(C, min_target_distance), 1.0f);
        cursor.add_float("max_target_distance", offsetof(C, max_target_distance), 500.0f);
        cursor.add_struct(offsetof(C, default_pointer), &default_pointer);
        cursor.add_struct(offsetof(C, attack_pointer), &attack_pointer);
        cursor.add_struct(offsetof(C, grab_pointer), &grab_pointer);
        cursor.add_struct(offsetof(C, grabbed_pointer), &grabbed_pointer);
        cursor.add_struct(offsetof(C, grabbed_move_pointer), &grabbed_move_pointer);
        cursor.add_struct(offsetof(C, interaction_pointer), &interaction_pointer);
        cursor.add_struct(offsetof(C, waypoint_icon), &waypoint_icon);
        cursor.finish();

        for (u32 i = 0; i < C::PointerCount; ++i)
            add_pointer(*pointers[i], *hotspots[i]);

        using W = C::WaypointIcon;
        waypoint_icon.add_string("image", offsetof(W, image), "");
        waypoint_icon.add_float("animation_fps", offsetof(W, animation_fps), 0.0f);
        waypoint_icon.add_float("fadeout_time", offsetof(W, fadeout_time), 1.0f);
        waypoint_icon.add_float("min_extent", offsetof(W, min_extent), 0.3f);
        waypoint_icon.add_float("max_extent", offsetof(W, max_extent), 1.0f);
        waypoint_icon.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

template <u32 W> const AttributeTable& kt_Cursor::PointerOf<W>::attribute_table() {
    return *tables().pointers[W];
}
template <u32 W> const AttributeTable& kt_Cursor::PointerOf<W>::HotspotOf::attribute_table() {
    return *tables().hotspots[W];
}
template struct kt_Cursor::PointerOf<0>;
template struct kt_Cursor::PointerOf<1>;
template struct kt_Cursor::PointerOf<2>;
template struct kt_Cursor::PointerOf<3>;
template struct kt_Cursor::PointerOf<4>;
template struct kt_Cursor::PointerOf<5>;

const AttributeTable& kt_Cursor::WaypointIcon::attribute_table() {
    return tables().waypoint_icon;
}
const AttributeTable& kt_Cursor::attribute_table() {
    return tables().cursor;
}

kt_Cursor::kt_Cursor() {
    reset();
}

void kt_Cursor::reset() {
    min_scale = 0.3f;
    max_scale = 1.2f;
    min_target_distance = 1.0f;
    max_target_distance = 500.0f;
    for (Pointer* p : {static_cast<Pointer*>(&default_pointer), static_cast<Pointer*>(&attack_pointer),
                       static_cast<Pointer*>(&grab_pointer), static_cast<Pointer*>(&grabbed_pointer),
                       static_cast<Pointer*>(&grabbed_move_pointer), static_cast<Pointer*>(&interaction_pointer)}) {
        p->image.assign("");
        p->animation_fps = 0.0f;
        p->hotspot.x = 0;
        p->hotspot.y = 0;
    }
    waypoint_icon.image.assign("");
    waypoint_icon.animation_fps = 0.0f;
    waypoint_icon.fadeout_time = 1.0f;
    waypoint_icon.min_extent = 0.3f;
    waypoint_icon.max_extent = 1.0f;
}

bool kt_Cursor::load(const char* file_name) {
    reset();
    Serializable config(this, &attribute_table());
    return config.load_file(file_name);
}

const AttributeTable* const* cursor_tables(u32& count) {
    Tables& t = tables();
    static const AttributeTable* const list[] = {&t.cursor,
                                                 &t.default_pointer,
                                                 &t.default_hotspot,
                                                 &t.attack_pointer,
                                                 &t.attack_hotspot,
                                                 &t.grab_pointer,
                                                 &t.grab_hotspot,
                                                 &t.grabbed_pointer,
                                                 &t.grabbed_hotspot,
                                                 &t.grabbed_move_pointer,
                                                 &t.grabbed_move_hotspot,
                                                 &t.interaction_pointer,
                                                 &t.interaction_hotspot,
                                                 &t.waypoint_icon};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

} // namespace ktw1
