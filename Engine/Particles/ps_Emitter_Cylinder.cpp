// The cylinder emitter's record: its three tables and its defaults.
#include "Engine/Particles/ps_Emitter.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/str/StringUtil.h"
#include "Engine/Particles/ps_Reflection.h"

#include <cstddef>

namespace {

using C = ps__Emitter_Cylinder;

// The kind derives from ps__Emitter, so its members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

struct Tables {
    AttributeTable cylinder{"ps__Emitter_Cylinder", "Visualization.Effect.Emitter_Cylinder", &ps_create_zero_filled<C>};
    AttributeTable shape{"shape", "shape", &ps_create_zero_filled<C::Shape>};
    AttributeTable velocity{"initial_particle_velocity", "initial_particle_velocity",
                            &ps_create_zero_filled<C::InitialParticleVelocity>};

    Tables() {
        cylinder.add_struct(offsetof(C, shape), &shape);
        cylinder.add_struct(offsetof(C, initial_particle_velocity), &velocity);
        cylinder.finish();

        shape.add_enum("up_axis", offsetof(C::Shape, up_axis), "Axis", "Y");
        shape.add_float("radius", offsetof(C::Shape, radius), 1.0f);
        shape.add_float("height", offsetof(C::Shape, height), 1.0f);
        shape.finish();

        using V = C::InitialParticleVelocity;
        velocity.add_bool("radial_direction", offsetof(V, radial_direction), 1);
        velocity.add_float("min", offsetof(V, min), 0.0f, "", "meters per second");
        velocity.add_float("max", offsetof(V, max), 10.0f, "", "meters per second");
        velocity.finish();
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

} // namespace

const AttributeTable& ps__Emitter_Cylinder::attribute_table() {
    return tables().cylinder;
}
const AttributeTable& ps__Emitter_Cylinder::Shape::attribute_table() {
    return tables().shape;
}
const AttributeTable& ps__Emitter_Cylinder::InitialParticleVelocity::attribute_table() {
    return tables().velocity;
}

ps__Emitter_Cylinder::ps__Emitter_Cylinder() {
    reset_attributes();
    shape.up_axis.set_type(StringUtil::hash("Axis"));
    shape.up_axis.assign("Y");
    shape.radius = 1.0f;
    shape.height = 1.0f;
    initial_particle_velocity = InitialParticleVelocity();
}
