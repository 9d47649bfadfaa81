// cam::VehicleConfig: the configuration record of the vehicle camera (cam::Vehicle::Config), six values.
// It is a reflected class: its attribute table "Config" gives the keys, kinds and defaults under which it
// is loaded from a DataTree node (a level's "/location/camera" node, or a text file with a top-level block
// "Config"), saved, printed and reached by path.
//
// Units: fullslerp_time is in milliseconds (the scenic camera's full_slerp_time, a key of another record,
// is in seconds). Main thread only.
#pragma once

#include "Core/da/da_Tree.h"

class AttributeTable;

namespace cam {

struct VehicleConfig {
    f32 distance = 5.0f;
    f32 height = 2.5f;
    f32 lookahead_distance = 10.0f;
    f32 lookahead_height = 0.0f;
    f32 fullslerp_time = 500.0f;
    bool lock_orientation_horizontal = false;

    // The defaults above (equal to the table's).
    VehicleConfig() = default;

    // Stores each key the node gives over the current value; the others keep theirs (no reset first).
    // False, changing nothing, for a null node.
    bool load(const DataTree::Node* node);

    // The "Config" table.
    static const AttributeTable& attribute_table();
    // Registers the scenic camera's tables and then this one; the scenic record holds the name "Config"
    // first, so this factory is not entered. Later calls change nothing.
    static void register_tables();
};

} // namespace cam
