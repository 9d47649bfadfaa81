// The area emitter's record: its three tables and its defaults; the area emission.
#include "Engine/Particles/ps_Emitter.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/math/Math.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Particle.h"
#include "Engine/Particles/ps_Reflection.h"
#include "Engine/Visual/Node3D.h"

#include <cmath>
#include <cstddef>

namespace {

using A = ps__Emitter_Area;

// The kind derives from ps__Emitter, so its members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

struct Tables {
    AttributeTable emitter{"ps__Emitter_Area", "Visualization.Effect.Emitter_Area", &ps_create_zero_filled<A>};
    AttributeTable area{"area", "area", &ps_create_zero_filled<A::Area>};
    AttributeTable velocity{"initial_velocity", "initial_velocity", &ps_create_zero_filled<A::InitialVelocity>};

    Tables() {
        emitter.add_struct(offsetof(A, area), &area);
        emitter.add_struct(offsetof(A, initial_velocity), &velocity);
        emitter.finish();

        area.add_float("width", offsetof(A::Area, width), 1.0f, "", "meters");
        area.add_float("height", offsetof(A::Area, height), 1.0f, "", "meters");
        area.finish();

        using V = A::InitialVelocity;
        velocity.add_float("min_value", offsetof(V, min_value), 0.0f, "", "meters per second");
        velocity.add_float("max_value", offsetof(V, max_value), 0.0f, "", "meters per second");
        velocity.add_float("angle", offsetof(V, angle), 30.0f, "", "degrees");
        velocity.finish();
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

} // namespace

const AttributeTable& ps__Emitter_Area::attribute_table() {
    return tables().emitter;
}
const AttributeTable& ps__Emitter_Area::Area::attribute_table() {
    return tables().area;
}
const AttributeTable& ps__Emitter_Area::InitialVelocity::attribute_table() {
    return tables().velocity;
}

ps__Emitter_Area::ps__Emitter_Area() {
    reset_attributes();
    area = Area();
    initial_velocity = InitialVelocity();
}

// ---- the emission ----

void ps_AreaEmission::derive(const ps__Emitter_Area& e, Node3D* node) {
    min_velocity = e.initial_velocity.min_value;
    speed_range = e.initial_velocity.max_value - e.initial_velocity.min_value;
    cone_tan = f32(std::tan(f64(e.initial_velocity.angle * Mathf::DegToRad)));
    width_offset = e.area.width * -0.5f;
    width_span = e.area.width;
    height_offset = e.area.height * -0.5f;
    height_span = e.area.height;
    follow(node);
}

void ps_AreaEmission::follow(Node3D* node) {
    if (!node)
        return;
    const Matrix4& w = node->world_xform();
    for (u32 i = 0; i < 3; ++i)
        frame[i] = w.column(i);
    width_axis = frame[0];
    height_axis = frame[1];
}

bool ps_AreaEmission::emit(const ps__Emitter_Area&, ps_EmitterState& state, ps_Container& container, u32 count) {
    ps_Random& r = state.random;
    const f32 b = state.base.particle_size.y;
    const f32 s1 = 2.0f * r.uniform() - 1.0f;
    const f32 s2 = 2.0f * r.uniform() - 1.0f;
    const f32 u = r.uniform();
    const Vector3 n = (frame[0] * s1 + frame[1] * s2).safe_normalized();
    const f32 t = u * cone_tan * b;
    const Vector3 start = state.origin + frame[2] * b + n * t;
    const Vector3 direction = (start - state.origin).safe_normalized();
    // A zero direction (particle_size.y 0) would divide by zero: its particles are not spaced.
    const f32 length = direction.length();
    const f32 spacing = length > 0.0f ? 0.02f * state.base.particle_size.x / length : 0.0f;
    for (u32 k = 0; k < count; ++k) {
        ps_Particle* p = state.begin_particle(container);
        if (!p)
            return false;
        const f32 speed = min_velocity + r.uniform() * speed_range;
        state.size_particle(*p);
        const f32 w = width_offset + r.uniform() * width_span;
        const f32 h = height_offset + r.uniform() * height_span;
        p->position = start + width_axis * w + height_axis * h;
        p->velocity = direction * speed;
        state.finish_after_size(*p);
        const f32 time = f32(k) * spacing;
        p->position += p->velocity * time + p->acceleration * (0.5f * time * time);
        p->velocity += p->acceleration * time;
        p->age += p->age_rate * time;
    }
    return true;
}
