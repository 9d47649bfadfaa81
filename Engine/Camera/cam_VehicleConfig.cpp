#include "Engine/Camera/cam_VehicleConfig.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Engine/Camera/cam_ScenicConfig.h"

#include <cstddef>

namespace cam {

namespace {

using V = VehicleConfig;

struct Tables {
    AttributeTable config{"Config", "Config", &create_reflected_object<V>};

    Tables() {
        config.add_float("distance", offsetof(V, distance), 5.0f);
        config.add_float("height", offsetof(V, height), 2.5f);
        config.add_float("lookahead_distance", offsetof(V, lookahead_distance), 10.0f);
        config.add_float("lookahead_height", offsetof(V, lookahead_height), 0.0f);
        config.add_float("fullslerp_time", offsetof(V, fullslerp_time), 500.0f);
        config.add_bool("lock_orientation_horizontal", offsetof(V, lock_orientation_horizontal), 0);
        config.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

} // namespace

bool VehicleConfig::load(const DataTree::Node* node) {
    return node && attribute_table().load(node, this);
}

const AttributeTable& VehicleConfig::attribute_table() {
    return tables().config;
}

void VehicleConfig::register_tables() {
    ScenicConfig::register_tables();
    const AttributeTable* const list[] = {&tables().config};
    Serializable::register_tables(list, 1);
}

} // namespace cam
