#include "Engine/Physics20/phys_Units.h"

namespace {

f32 s_world_scale = 1.0f;

} // namespace

namespace phys {

f32 world_scale() {
    return s_world_scale;
}

void set_world_scale(f32 scale) {
    s_world_scale = scale;
}

} // namespace phys
