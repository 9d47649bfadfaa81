// The area emitter's record: its three tables and its defaults.
#include "Engine/Particles/ps_Emitter.h"

#include "Core/da/da_AttributeTable.h"
#include "Engine/Particles/ps_Reflection.h"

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
