// The cylinder emitter's record: its three tables and its defaults; the cylinder emission.
#include "Engine/Particles/ps_Emitter.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/str/StringUtil.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Particle.h"
#include "Engine/Particles/ps_Reflection.h"
#include "Engine/Visual/Node3D.h"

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

// ---- the emission ----

void ps_CylinderEmission::derive(const ps__Emitter_Cylinder& e, Node3D*) {
    speed_range = e.initial_particle_velocity.max - e.initial_particle_velocity.min;
    switch (e.shape.up_axis.value()) {
    case 0:
        frame[0] = Vector3(1, 0, 0), frame[1] = Vector3(0, -1, 0), frame[2] = Vector3(0, 0, 1);
        break;
    case 1:
        frame[0] = Vector3(0, 1, 0), frame[1] = Vector3(0, 0, 1), frame[2] = Vector3(1, 0, 0);
        break;
    case 2:
        frame[0] = Vector3(0, 0, 1), frame[1] = Vector3(0, 1, 0), frame[2] = Vector3(1, 0, 0);
        break;
    default: // "none" and any other value keep the frame
        break;
    }
}

bool ps_CylinderEmission::emit(const ps__Emitter_Cylinder& e, ps_EmitterState& state, ps_Container& container,
                               u32 count) {
    Matrix4 identity;
    const Matrix4& w = state.host ? state.host->world_xform() : identity;
    const Vector3 up = w.transform_vector(frame[0]);
    const Vector3 side1 = w.transform_vector(frame[1]);
    const Vector3 side2 = w.transform_vector(frame[2]);
    const Vector3 origin = state.origin;
    ps_Random& r = state.random;
    for (u32 k = 0; k < count; ++k) {
        ps_Particle* p = state.begin_particle(container);
        if (!p)
            return false;
        const f32 s1 = 2.0f * r.uniform() - 1.0f;
        const f32 s2 = 2.0f * r.uniform() - 1.0f;
        const Vector3 n = (side2 * s1 + side1 * s2).safe_normalized();
        const f32 h = r.uniform() * e.shape.height;
        const f32 speed = e.initial_particle_velocity.min + r.uniform() * speed_range;
        p->position = origin + n * e.shape.radius + up * h;
        p->velocity = e.initial_particle_velocity.radial_direction ? n * speed : frame[0] * speed;
        state.finish_particle(*p);
    }
    return true;
}
