// The enumerations the camera records name, registered as the core registers them at start-up, for tests that
// run without Core::initialize.
#pragma once

#include "Core/da/da_Enum.h"

namespace camera_test {

inline void register_core_enums() {
    if (!Enum::is_registered("Interpolation")) {
        Enum::register_type("Interpolation");
        Enum::register_item("Interpolation", 1, "Linear");
        Enum::register_item("Interpolation", 2, "Square");
        Enum::register_item("Interpolation", 3, "Bicubic");
    }
    if (!Enum::is_registered("Axis")) {
        Enum::register_type("Axis");
        Enum::register_item("Axis", 0, "X");
        Enum::register_item("Axis", 1, "Y");
        Enum::register_item("Axis", 2, "Z");
        Enum::register_item("Axis", 4, "none");
    }
}

} // namespace camera_test
