#include "Engine/Physics20/phys_Units.h"

namespace phys {

void set_world_scale(f32 scale) {
    s_world_scale = scale;
}

} // namespace phys
