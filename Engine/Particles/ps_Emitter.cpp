#include "Engine/Particles/ps_Emitter.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/math/Math.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Reflection.h"
#include "Engine/Visual/Node3D.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// The kinds derive from ps__Emitter, so their members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

struct Tables {
    using E = ps__Emitter;
    AttributeTable life_time{"particle_life_time", "particle_life_time", &ps_create_zero_filled<E::LifeTime>};
    AttributeTable size{"particle_size", "particle_size", &ps_create_zero_filled<E::Size>};
    AttributeTable acceleration{"initial_particle_acceleration", "initial_particle_acceleration",
                                &ps_create_zero_filled<E::Acceleration>};
    AttributeTable emitter{"ps__Emitter", "ps__Emitter", &ps_create_zero_filled<E>};
    AttributeTable offset{"initial_particle_offset", "initial_particle_offset",
                          &ps_create_zero_filled<ps__Emitter_Point::Offset>};
    AttributeTable point{"ps__Emitter_Point", "Visualization.Effect.Emitter_Point",
                         &ps_create_zero_filled<ps__Emitter_Point>};
    AttributeTable omni{"ps__Emitter_Omni", "Visualization.Effect.Emitter_Omni",
                        &ps_create_zero_filled<ps__Emitter_Omni>};
    AttributeTable direction{"direction", "direction", &ps_create_zero_filled<ps__Emitter_Cone::Direction>};
    AttributeTable cone_record{"cone", "cone", &ps_create_zero_filled<ps__Emitter_Cone::Cone>};
    AttributeTable cone{"ps__Emitter_Cone", "Visualization.Effect.Emitter_Cone",
                        &ps_create_zero_filled<ps__Emitter_Cone>};

    Tables() {
        life_time.add_float("min", offsetof(E::LifeTime, min), 2.0f);
        life_time.add_float("max", offsetof(E::LifeTime, max), 2.0f);
        life_time.finish();
        size.add_float("x", offsetof(E::Size, x), 1.0f);
        size.add_float("y", offsetof(E::Size, y), 1.0f);
        size.finish();
        ps_add_xyz(acceleration, 0, 0.0f, 0.0f, 0.0f);

        emitter.add_float("rate", offsetof(E, rate), 100.0f, "", "emission rate, particles per second");
        emitter.add_float("burst_count", offsetof(E, burst_count), 1.0f, "", "burst count");
        emitter.add_bool("single_shot", offsetof(E, single_shot), 0, "",
                         "if TRUE, 'burst_count' amount of particles will be spawn once");
        emitter.add_bool("random_image_frame", offsetof(E, random_image_frame), 0, "",
                         "if TRUE, each particle image will have random image at spawn");
        emitter.add_bool("random_rotation", offsetof(E, random_rotation), 0, "",
                         "if TRUE, each particle randomly rotated at spawn");
        emitter.add_float("particle_size_deviation", offsetof(E, particle_size_deviation), 0.0f, "",
                          "each spawn particle will be scaled to rnd(1+deviation)");
        emitter.add_color("initial_particle_color", offsetof(E, initial_particle_color), 0xFFFFFFFFu);
        emitter.add_struct(offsetof(E, particle_life_time), &life_time);
        emitter.add_struct(offsetof(E, particle_size), &size);
        emitter.add_struct(offsetof(E, initial_particle_acceleration), &acceleration, nullptr, "", "", "vector3f");
        emitter.finish();

        ps_add_xyz(offset, 0, 0.0f, 0.0f, 0.0f);
        point.add_struct(offsetof(ps__Emitter_Point, initial_particle_offset), &offset, nullptr, "", "", "vector3f");
        point.finish();

        using O = ps__Emitter_Omni;
        omni.add_float("particle_min_velocity", offsetof(O, particle_min_velocity), 0.0f, "", "meters per second");
        omni.add_float("particle_max_velocity", offsetof(O, particle_max_velocity), 10.0f, "", "meters per second");
        omni.add_float("particle_offset", offsetof(O, particle_offset), 0.0f, "", "from emitter position, meters");
        omni.finish();

        using C = ps__Emitter_Cone;
        ps_add_xyz(direction, 0, 0.0f, 0.0f, 1.0f);
        cone_record.add_float("angle", offsetof(C::Cone, angle), 30.0f, "", "in degrees");
        cone_record.add_struct(offsetof(C::Cone, direction), &direction, nullptr, "", "", "vector3f");
        cone_record.finish();
        cone.add_float("particle_min_velocity", offsetof(C, particle_min_velocity), 0.0f);
        cone.add_float("particle_max_velocity", offsetof(C, particle_max_velocity), 10.0f);
        cone.add_float("particle_offset", offsetof(C, particle_offset), 0.0f, "", "from emitter position, meters");
        cone.add_struct(offsetof(C, cone), &cone_record);
        cone.finish();
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

} // namespace

// ---- tables ----

const AttributeTable& ps__Emitter::LifeTime::attribute_table() {
    return tables().life_time;
}
const AttributeTable& ps__Emitter::Size::attribute_table() {
    return tables().size;
}
const AttributeTable& ps__Emitter::Acceleration::attribute_table() {
    return tables().acceleration;
}
const AttributeTable& ps__Emitter::attribute_table() {
    return tables().emitter;
}
const AttributeTable& ps__Emitter_Point::Offset::attribute_table() {
    return tables().offset;
}
const AttributeTable& ps__Emitter_Point::attribute_table() {
    return tables().point;
}
const AttributeTable& ps__Emitter_Omni::attribute_table() {
    return tables().omni;
}
const AttributeTable& ps__Emitter_Cone::Direction::attribute_table() {
    return tables().direction;
}
const AttributeTable& ps__Emitter_Cone::Cone::attribute_table() {
    return tables().cone_record;
}
const AttributeTable& ps__Emitter_Cone::attribute_table() {
    return tables().cone;
}

void ps__Emitter::register_tables() {
    const Tables& t = tables();
    using PC = ps__Emitter_PointCloud;
    // Of two equal names the first wins: the cone's "direction" over the point cloud's, the point cloud's "shape"
    // and "initial_particle_velocity" over the cylinder's.
    const AttributeTable* const list[] = {
        &t.emitter,
        &t.life_time,
        &t.size,
        &t.acceleration,
        &t.point,
        &t.offset,
        &t.omni,
        &t.cone_record,
        &t.cone,
        &t.direction,
        &PC::attribute_table(),
        &PC::Shape::attribute_table(),
        &PC::Point::attribute_table(),
        &PC::Position::attribute_table(),
        &PC::Normal::attribute_table(),
        &PC::InitialParticleVelocity::attribute_table(),
        &PC::ParticleOffset::attribute_table(),
        &PC::Direction::attribute_table(),
        &ps__Emitter_Cylinder::attribute_table(),
        &ps__Emitter_Cylinder::Shape::attribute_table(),
        &ps__Emitter_Cylinder::InitialParticleVelocity::attribute_table(),
        &ps__Emitter_Area::attribute_table(),
        &ps__Emitter_Area::Area::attribute_table(),
        &ps__Emitter_Area::InitialVelocity::attribute_table(),
    };
    Serializable::register_tables(list, u32(sizeof(list) / sizeof(list[0])));
}

// ---- construction ----

ps__Emitter::~ps__Emitter() {
    Serializable::release(this);
}

void ps__Emitter::reset_attributes() {
    attribute_table().set_defaults(this);
}

ps__Emitter_Point::ps__Emitter_Point() {
    reset_attributes();
    initial_particle_offset = Offset();
}

ps__Emitter_Omni::ps__Emitter_Omni() {
    reset_attributes();
    particle_min_velocity = 0.0f;
    particle_max_velocity = 10.0f;
    particle_offset = 0.0f;
}

ps__Emitter_Cone::ps__Emitter_Cone() {
    reset_attributes();
    particle_min_velocity = 0.0f;
    particle_max_velocity = 10.0f;
    particle_offset = 0.0f;
    cone = Cone();
}

// ---- the emission state ----

void ps_EmitterState::refresh(const ps__Emitter& emitter) {
    base = emitter;
    emit_interval = 1.0f / base.rate;
    life_ratio = base.particle_life_time.max / base.particle_life_time.min - 1.0f;
    const u32 c = base.initial_particle_color;
    initial_color[0] = f32(c >> 16 & 0xFFu) / 255.0f;
    initial_color[1] = f32(c >> 8 & 0xFFu) / 255.0f;
    initial_color[2] = f32(c & 0xFFu) / 255.0f;
    initial_color[3] = f32(c >> 24 & 0xFFu) / 255.0f;
}

u32 ps_EmitterState::burst(u32 capacity) const {
    const f32 n = base.burst_count;
    if (!(n >= 1.0f))
        return 0;
    return n >= f32(capacity) ? capacity : u32(n);
}

ps_Particle* ps_EmitterState::begin_particle(ps_Container& container) {
    f32 age_rate = 1.0f;
    if (life_ratio > Mathf::Epsilon)
        age_rate = 1.0f + life_ratio * random.uniform();
    const f32 sign = (random.next() & 1u) ? 1.0f : -1.0f;
    ps_Particle* p = container.append();
    if (!p)
        return nullptr;
    p->age = 0.0f;
    p->age_rate = age_rate;
    p->rotation_sign = sign;
    p->alive = 1;
    p->depth_key = 0.0f;
    return p;
}

void ps_EmitterState::size_particle(ps_Particle& p) {
    p.size = Vector2(base.particle_size.x, base.particle_size.y);
    if (base.particle_size_deviation > 0.0f) {
        const f32 f = 1.0f + base.particle_size_deviation * random.uniform();
        p.size = Vector2(p.size.x * f, p.size.y * f);
    }
}

void ps_EmitterState::finish_after_size(ps_Particle& p) {
    const ps__Emitter::Acceleration& a = base.initial_particle_acceleration;
    p.acceleration = Vector3(a.x, a.y, a.z);
    p.scale = Vector2(1.0f, 1.0f);
    p.rotation = base.random_rotation ? random.uniform() * 6.283184f : 0.0f;
    p.frame = base.random_image_frame ? f32(random.next() & 15u) : 0.0f;
    for (u32 i = 0; i < 4; ++i)
        p.color[i] = initial_color[i];
}

// ---- the kinds ----

bool ps_PointEmission::emit(const ps__Emitter_Point& e, ps_EmitterState& state, ps_Container& container, u32 count) {
    const Vector3 offset(e.initial_particle_offset.x, e.initial_particle_offset.y, e.initial_particle_offset.z);
    for (u32 k = 1; k <= count; ++k) {
        ps_Particle* p = state.begin_particle(container);
        if (!p)
            return false;
        p->position = state.origin + offset * f32(k);
        p->velocity = Vector3();
        state.finish_particle(*p);
    }
    return true;
}

bool ps_OmniEmission::emit(const ps__Emitter_Omni& e, ps_EmitterState& state, ps_Container& container, u32 count) {
    for (u32 k = 0; k < count; ++k) {
        ps_Particle* p = state.begin_particle(container);
        if (!p)
            return false;
        ps_Random& r = state.random;
        const f32 x = 2.0f * r.uniform() - 1.0f;
        const f32 y = 2.0f * r.uniform() - 1.0f;
        const f32 z = 2.0f * r.uniform() - 1.0f;
        const Vector3 direction = Vector3(x, y, z).safe_normalized();
        const f32 speed = e.particle_min_velocity + speed_range * r.uniform();
        p->position = state.origin + direction * e.particle_offset;
        p->velocity = direction * speed;
        state.finish_particle(*p);
    }
    return true;
}

void ps_ConeEmission::derive(const ps__Emitter_Cone& e, Node3D* node) {
    speed_range = e.particle_max_velocity - e.particle_min_velocity;
    cone_tan = f32(std::tan(f64(e.cone.angle * Mathf::DegToRad)));
    follow(node);
}

void ps_ConeEmission::follow(Node3D* node) {
    if (!node)
        return;
    const Matrix4& w = node->world_xform();
    for (u32 i = 0; i < 3; ++i)
        frame[i] = w.column(i);
}

bool ps_ConeEmission::emit(const ps__Emitter_Cone& e, ps_EmitterState& state, ps_Container& container, u32 count) {
    ps_Random& r = state.random;
    const f32 u1 = r.uniform();
    const f32 u2 = r.uniform();
    const f32 u3 = r.uniform();
    const Vector3 side = (frame[0] * (2.0f * u1 - 1.0f) + frame[1] * (2.0f * u2 - 1.0f)).safe_normalized();
    const f32 d = e.particle_offset + state.base.particle_size.y;
    const f32 radius = u3 * cone_tan * d;
    const Vector3 spawn = state.origin + frame[2] * d + side * radius;
    const Vector3 to_spawn = spawn - state.origin;
    const Vector3 direction = to_spawn.safe_normalized();
    // A zero direction (the spawn point on the origin) would divide by zero: its particles are not spread.
    const f32 length = direction.length();
    const f32 spacing = length > 0.0f ? 0.02f * state.base.particle_size.x / length : 0.0f;
    for (u32 k = 0; k < count; ++k) {
        ps_Particle* p = state.begin_particle(container);
        if (!p)
            return false;
        const f32 speed = e.particle_min_velocity + speed_range * r.uniform();
        p->position = spawn;
        p->velocity = direction * speed;
        state.finish_particle(*p);
        const f32 t = f32(k) * spacing;
        p->position += p->velocity * t + p->acceleration * (0.5f * t * t);
        p->velocity += p->acceleration * t;
        p->age += p->age_rate * t;
    }
    return true;
}
