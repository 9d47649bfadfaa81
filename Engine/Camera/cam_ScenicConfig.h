// cam::ScenicConfig: the configuration record of the scenic camera (cam::Scenic::Config): six motion
// limits and a list of at most 64 authored areas. Each area pairs an oriented box of the level with a
// camera placement (position, rotation, offset) and carries its blend settings.
//
// The record and the eleven records nested in it are reflected classes: each has an attribute table named
// after it ("Config", "area", "blend", "camera", "position", "rotation", "offset", "box", "center",
// "extent", "rotation", "blend_by_distance", built in that order) that gives the keys, kinds and defaults
// under which it is loaded from a DataTree node (a level's "/location/camera" node, or a text file with a
// top-level block "Config"), saved, printed and reached by dotted paths such as
// "area[2].camera.position.y". Nested members are declared without keys of their own: each is known by
// its record's table name, asked when it is used. The camera's rotation and the box's rotation are two
// distinct records with the same name and layout.
//
// Units: the two rotation records are angles about x, y and z in degrees; full_slerp_time is in seconds,
// max_ang_speed in degrees per second, max_lin_speed per second.
//
// The enum types "Interpolation" and "Axis" must be registered (the core does it at start-up) before a
// record is reset or loaded. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Tree.h"
#include "Core/str/FixedString.h"

class AttributeTable;

namespace cam {

// Three f32 in the order x, y, z: the layout of a Vector3.
struct ConfigXyz {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
};

struct ScenicConfig {
    static constexpr u32 MaxAreas = 64;

    // "blend": the time of the blend into the area's placement.
    struct Blend {
        f32 time = 0.0f;
        static const AttributeTable& attribute_table();
    };
    // "position", "rotation" and "offset" of the camera placement.
    struct Position : ConfigXyz {
        static const AttributeTable& attribute_table();
    };
    struct CameraRotation : ConfigXyz {
        static const AttributeTable& attribute_table();
    };
    struct Offset : ConfigXyz {
        static const AttributeTable& attribute_table();
    };
    // "camera": the placement the area shows.
    struct Camera {
        Position position;
        CameraRotation rotation;
        Offset offset;
        static const AttributeTable& attribute_table();
    };
    // "center", "extent" and "rotation" of the box.
    struct Center : ConfigXyz {
        static const AttributeTable& attribute_table();
    };
    struct Extent : ConfigXyz {
        static const AttributeTable& attribute_table();
    };
    struct BoxRotation : ConfigXyz {
        static const AttributeTable& attribute_table();
    };
    // "box": the area's oriented box in the level.
    struct Box {
        Center center;
        Extent extent;
        BoxRotation rotation;
        static const AttributeTable& attribute_table();
    };
    // "blend_by_distance": an additional blend by the distance to the plane through the box's centre
    // across its major axis. max_distance comes before min_distance, in memory and in text.
    struct BlendByDistance {
        bool enabled = false;
        Enum major_axis;    // "Axis"
        Enum interpolation; // "Interpolation"
        f32 max_distance = 0.0f;
        f32 min_distance = 0.0f;
        static const AttributeTable& attribute_table();
    };
    // "area": one element of the area list. The name keeps at most 59 characters.
    struct Area {
        FixedString<64> name;
        f32 target_distance = 0.0f;
        Enum translation_interpolation; // "Interpolation"
        Enum rotation_interpolation;    // "Interpolation"
        Blend blend;
        Camera camera;
        Box box;
        BlendByDistance blend_by_distance;
        static const AttributeTable& attribute_table();
    };

    f32 player_radius = 0.0f;
    f32 lin_proportion_k = 0.0f;
    f32 max_lin_speed = 0.0f;
    f32 max_lin_acceleration = 0.0f;
    f32 full_slerp_time = 0.0f;
    f32 max_ang_speed = 0.0f;
    // Only the first count slots belong to the list; the others keep what they last held.
    CArray<Area, MaxAreas> area;

    // An empty list; no defaults are applied (see reset).
    ScenicConfig() = default;

    // Every default, written into all 64 slots, and an empty list. (The reflection layer's set_defaults
    // instead only empties the list and leaves the slots as they are.)
    void reset();
    // reset, then the node's members: the six limits the node gives and its "area" children, at most 64
    // (further ones are ignored without a message), each read over the area defaults. False for a null
    // node, the record then only reset.
    bool load(const DataTree::Node* node);

    // The "Config" table.
    static const AttributeTable& attribute_table();
    // Registers the twelve tables' factories with the reflection registry in their order; the registry
    // keeps the first factory of a name, so the box's "rotation" is not entered. Later calls change
    // nothing.
    static void register_tables();
};

} // namespace cam
