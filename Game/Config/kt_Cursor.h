// The settings of the mission HUD's cursor, read from "config/ui-cursor.tc" (the root's child "kt_Cursor"):
//
//   kt_Cursor: min_scale max_scale min_target_distance max_target_distance
//     default_pointer attack_pointer grab_pointer grabbed_pointer grabbed_move_pointer interaction_pointer
//       (each: image animation_fps  hotspot { x y })
//     waypoint_icon { image animation_fps fadeout_time min_extent max_extent }
//
// The pointer is drawn at max_scale at min_target_distance and at min_scale at max_target_distance (scaled by the
// window's height over 1080); an image is a texture name or "atlas.image", its frames the animation's, played at
// animation_fps frames per second; the waypoint icon marks a new waypoint for fadeout_time seconds. The hotspot is
// in pixels of the pointer's image.
//
// Fourteen attribute tables describe the record, each nested member known by its type's table name: each pointer
// has a table of its own and a "hotspot" table of its own (six tables share that name; the first, the default
// pointer's, keeps the name's factory). A record made by a class factory holds zeros and empty images until given
// its defaults. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FixedString.h"

class AttributeTable;

namespace ktw1 {

struct kt_Cursor {
    static constexpr const char* FileName = "config/ui-cursor.tc";

    struct Hotspot {
        i32 x = 0;
        i32 y = 0;
    };
    // The six pointers' layout; each pointer type adds its own tables.
    struct Pointer {
        FixedString<64> image;
        f32 animation_fps = 0;
        Hotspot hotspot;
    };
    template <u32 Which> struct PointerOf : Pointer {
        struct HotspotOf : Hotspot {
            static const AttributeTable& attribute_table();
        };
        static const AttributeTable& attribute_table();
    };
    using DefaultPointer = PointerOf<0>;
    using AttackPointer = PointerOf<1>;
    using GrabPointer = PointerOf<2>;
    using GrabbedPointer = PointerOf<3>;
    using GrabbedMovePointer = PointerOf<4>;
    using InteractionPointer = PointerOf<5>;
    static constexpr u32 PointerCount = 6;

    struct WaypointIcon {
        FixedString<64> image;
        f32 animation_fps = 0;
        f32 fadeout_time = 0; // seconds
        f32 min_extent = 0;
        f32 max_extent = 0;
        static const AttributeTable& attribute_table();
    };

    f32 min_scale = 0;
    f32 max_scale = 0;
    f32 min_target_distance = 0;
    f32 max_target_distance = 0;
    DefaultPointer default_pointer;
    AttackPointer attack_pointer;
    GrabPointer grab_pointer;
    GrabbedPointer grabbed_pointer;
    GrabbedMovePointer grabbed_move_pointer;
    InteractionPointer interaction_pointer;
    WaypointIcon waypoint_icon;

    // The defaults: scales 0.3 and 1.2, distances 1 and 500, pointers with empty images at 0 fps and hotspot (0, 0),
    // a waypoint icon with an empty image at 0 fps, fading out in 1 s, extents 0.3 and 1.
    kt_Cursor();
    // A record of zeros and empty images, as the class factory makes it (create_reflected_object).
    struct ZeroFilled {};
    explicit kt_Cursor(ZeroFilled) {}
    void reset();
    // The defaults, then what the file's "kt_Cursor" block gives (package file system). False when the file does
    // not parse or has no such block ("there's no root-node named \"kt_Cursor\" in \"%s\"\n" on channel
    // "kt_Cursor"); the defaults then stand.
    bool load(const char* file_name = FileName);

    // The table "kt_Cursor".
    static const AttributeTable& attribute_table();
};

// The fourteen tables in registration order; count receives their number.
const AttributeTable* const* cursor_tables(u32& count);

} // namespace ktw1
