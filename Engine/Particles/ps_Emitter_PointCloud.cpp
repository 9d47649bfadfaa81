// The point-cloud emitter's record: its eight tables and its defaults.
#include "Engine/Particles/ps_Emitter.h"

#include "Core/da/da_AttributeTable.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Reflection.h"
#include "Engine/Visual/Node3D.h"

#include <cstddef>

namespace {

using PC = ps__Emitter_PointCloud;

// The kind derives from ps__Emitter, so its members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// Built in this order, each containing table before its nested ones; a nested member is named by its table.
struct Tables {
    AttributeTable cloud{"ps__Emitter_PointCloud", "Visualization.Effect.Emitter_PointCloud",
                         &ps_create_zero_filled<PC>};
    AttributeTable shape{"shape", "shape", &ps_create_zero_filled<PC::Shape>};
    AttributeTable point{"point", "point", &ps_create_zero_filled<PC::Point>};
    AttributeTable position{"position", "position", &ps_create_zero_filled<PC::Position>};
    AttributeTable normal{"normal", "normal", &ps_create_zero_filled<PC::Normal>};
    AttributeTable velocity{"initial_particle_velocity", "initial_particle_velocity",
                            &ps_create_zero_filled<PC::InitialParticleVelocity>};
    AttributeTable offset{"particle_offset", "particle_offset", &ps_create_zero_filled<PC::ParticleOffset>};
    AttributeTable direction{"direction", "direction", &ps_create_zero_filled<PC::Direction>};

    Tables() {
        cloud.add_struct(offsetof(PC, shape), &shape);
        cloud.add_struct(offsetof(PC, initial_particle_velocity), &velocity);
        cloud.add_struct(offsetof(PC, particle_offset), &offset);
        cloud.finish();

        using S = PC::Shape;
        shape.add_long_string("mesh_src", offsetof(S, mesh_src), "", "Custom", "", "custom_type=Emitter_PointCloud");
        shape.add_struct_array(offsetof(S, point), static_cast<decltype(S::point)*>(nullptr), &point);
        shape.finish();

        point.add_struct(offsetof(PC::Point, position), &position, nullptr, "", "", "vector3f");
        point.add_struct(offsetof(PC::Point, normal), &normal, nullptr, "", "", "vector3f");
        point.finish();
        ps_add_xyz(position, 0, 0.0f, 0.0f, 0.0f);
        ps_add_xyz(normal, 0, 0.0f, 1.0f, 0.0f);

        using V = PC::InitialParticleVelocity;
        velocity.add_float("min", offsetof(V, min), 0.0f, "", "meters per second");
        velocity.add_float("max", offsetof(V, max), 10.0f, "", "meters per second");
        velocity.finish();

        using O = PC::ParticleOffset;
        offset.add_float("min_value", offsetof(O, min_value), 0.0f);
        offset.add_float("max_value", offsetof(O, max_value), 0.0f);
        offset.add_struct(offsetof(O, direction), &direction, nullptr, "", "", "vector3f");
        offset.finish();
        ps_add_xyz(direction, 0, 0.0f, 1.0f, 0.0f);
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

} // namespace

const AttributeTable& ps__Emitter_PointCloud::attribute_table() {
    return tables().cloud;
}
const AttributeTable& ps__Emitter_PointCloud::Shape::attribute_table() {
    return tables().shape;
}
const AttributeTable& ps__Emitter_PointCloud::Point::attribute_table() {
    return tables().point;
}
const AttributeTable& ps__Emitter_PointCloud::Position::attribute_table() {
    return tables().position;
}
const AttributeTable& ps__Emitter_PointCloud::Normal::attribute_table() {
    return tables().normal;
}
const AttributeTable& ps__Emitter_PointCloud::InitialParticleVelocity::attribute_table() {
    return tables().velocity;
}
const AttributeTable& ps__Emitter_PointCloud::ParticleOffset::attribute_table() {
    return tables().offset;
}
const AttributeTable& ps__Emitter_PointCloud::Direction::attribute_table() {
    return tables().direction;
}

ps__Emitter_PointCloud::ps__Emitter_PointCloud() {
    reset_attributes();
    shape.mesh_src.assign("");
    // The whole storage holds defined points, so an element inserted later starts from them.
    shape.point.set_count(Shape::MaxPoints);
    for (Point& p : shape.point)
        p = Point();
    shape.point.clear();
    initial_particle_velocity = InitialParticleVelocity();
    particle_offset = ParticleOffset();
}

// ---- the emission ----

void ps_PointCloudEmission::derive(const ps__Emitter_PointCloud& e, Node3D* system) {
    node = system;
    velocity_span = e.initial_particle_velocity.max - e.initial_particle_velocity.min;
    const PC::Direction& d = e.particle_offset.direction;
    const Vector3 direction(d.x, d.y, d.z);
    const f32 len = direction.length();
    offset_direction = len > 1e-6f ? Vector3(direction.x / len, direction.y / len, direction.z / len) : direction;
    offset_span = e.particle_offset.max_value - e.particle_offset.min_value;
}

bool ps_PointCloudEmission::emit(const ps__Emitter_PointCloud& e, ps_EmitterState& state, ps_Container& container,
                                 u32 count) {
    const u32 points = e.shape.point.count();
    if (points == 0)
        return true;
    // Directions only: the node's rotation and scale, never its translation.
    const Matrix4 r = node ? node->world_xform() : Matrix4();
    const Vector3 w = r.transform_vector(offset_direction);
    ps_Random& random = state.random;
    for (u32 k = 0; k < count; ++k) {
        ps_Particle* p = state.begin_particle(container);
        if (!p)
            return false;
        const PC::Point& point = e.shape.point[random.next() % points];
        const f32 speed = e.initial_particle_velocity.min + random.uniform() * velocity_span;
        const f32 offset = e.particle_offset.min_value + random.uniform() * offset_span;
        state.size_particle(*p);
        const PC::Position& at = point.position;
        const PC::Normal& n = point.normal;
        p->position = r.transform_vector(Vector3(at.x, at.y, at.z)) + state.origin + w * offset;
        p->velocity = r.transform_vector(Vector3(n.x, n.y, n.z)) * speed;
        state.finish_after_size(*p);
    }
    return true;
}
