// The particle effectors: what a particle system does to each live particle in every step besides moving and
// ageing it (envelopes over the particle's age for scale, rotation, alpha, colour and velocity damping, colour by
// depth, attraction to the system, collision with the ground).
//
// Each effector is a record of configuration (reflected, read from and written to its node below
// "/particle_system", named as the effector) and the values derived from it when it is loaded or copied, never
// per particle. A system class lists its effectors as template arguments; their apply operations then run inline
// in the class's simulation loop. Main thread only.
#pragma once

#include "Core/da/da_Tree.h"
#include "Core/math/Vector3.h"
#include "Core/str/FixedString.h"
#include "Engine/Particles/ps_Particle.h"

class AttributeTable;

// What an effector may read of its system in a step.
struct ps_EffectContext {
    f32 dt = 0.0f;           // seconds
    Vector3 system_position; // the system's world position; the origin in host space
    Vector3 view_direction;  // the particle camera's forward axis
    bool has_view = false;   // a particle camera was set: view_direction is its axis
    bool host_space = false;
    u32 system_value = 0; // the system's owner UID, for ground-collision listeners
};

// ---- the records ----

struct ps__Envelope_2pt {
    f32 duration = 2.0f;
    f32 initial_value = 1.0f;
    f32 final_value = 0.0f;
    static const AttributeTable& attribute_table();
};

struct ps__Envelope_3pt {
    f32 duration = 2.0f;
    f32 fadeout_duration = 0.5f;
    f32 initial_value = 1.0f;
    f32 peak_value = 1.0f;
    f32 final_value = 0.0f;
    static const AttributeTable& attribute_table();
};

struct ps__ColorEnvelope2pt {
    f32 duration = 2.0f;
    u32 initial_color = 0xFFFFFFFFu;
    u32 final_color = 0xFF000000u;
    static const AttributeTable& attribute_table();
};

struct ps__ColorEnvelope3pt {
    f32 duration = 2.0f;
    f32 fadeout_duration = 0.5f;
    u32 initial_color = 0xFF000000u;
    u32 peak_color = 0xFFFFFFFFu;
    u32 final_color = 0xFF000000u;
    static const AttributeTable& attribute_table();
};

struct ps__ColorEnvelope4pt {
    f32 duration = 2.0f;
    f32 fadein_duration = 0.5f;
    f32 fadeout_duration = 0.5f;
    u32 initial_color = 0xFF000000u;
    u32 peak1_color = 0xFFFFFFFFu;
    u32 peak2_color = 0xFFFFFFFFu;
    u32 final_color = 0xFF000000u;
    static const AttributeTable& attribute_table();
};

struct ps__Effector_ColorByDepth {
    struct Plane {
        f32 offset;
        u32 color;
        f32 alpha;
    };
    struct NearPlane : Plane {
        NearPlane() : Plane{-1.0f, 0xFFFFFFFFu, 1.0f} {}
        static const AttributeTable& attribute_table();
    };
    struct FarPlane : Plane {
        FarPlane() : Plane{1.0f, 0xFF000000u, 0.0f} {}
        static const AttributeTable& attribute_table();
    };
    NearPlane near_plane;
    FarPlane far_plane;
    static const AttributeTable& attribute_table();
};

struct ps__Effector_AttractionA {
    f32 acceleration_k = 1.0f;
    static const AttributeTable& attribute_table();
};

// Read and written by hand (no table): "ground_y", "restitution", "kill_particle", "collision_event". A system in
// world space collides with the particle manager's ground, one in host space with the configured one.
struct ps__Effector_GroundCollision {
    ShortName collision_event; // announced on each collision; empty: none
    f32 world_ground_y = 0.0f; // the particle manager's ground height (world space), taken at activate and start
    f32 ground_y = 0.0f;       // the configured ground height (host space), "ground_y"
    f32 restitution = 1.0f;
    bool kill_particle = false;

    // From the first "/particle_system/ground_collision_effector"; an absent node or attribute keeps the member,
    // and so does an attribute of another type, reported through its getter's assertion.
    void load_config(const DataTree& tree);
    // Adds a "ground_collision_effector" below the tree's "/particle_system" (a new node on every call).
    void save_config(DataTree& tree) const;

    // The process-wide ground-collision event: listeners get the event name's hash, the system's value and its
    // world position. No listener is registered by the particle code itself.
    using Listener = void (*)(u32 event_hash, u32 system_value, const Vector3& system_position);
    static constexpr u32 MaxListeners = 8;
    // False when the listener is null, already added or the list is full.
    static bool add_listener(Listener listener);
    static void remove_listener(Listener listener);
    static void fire(u32 event_hash, u32 system_value, const Vector3& system_position);
};

// Registers the effector records' factories with the reflection registry (once at start-up).
void ps_register_effector_tables();

// ---- the effectors ----

// 0 at or below -0.001, 1 at or above 1.001, unchanged between.
inline f32 ps_clamp01(f32 v) {
    if (v <= -0.001f)
        return 0.0f;
    if (v >= 1.001f)
        return 1.0f;
    return v;
}

// An effector over a reflected record, which the system loads and saves through the record's table.
template <class Record> struct ps_RecordEffector {
    Record record;
    void reset() { record = Record(); }
};

struct ps_Envelope2pt {
    f32 initial = 1.0f, final = 0.0f, duration = 2.0f, slope = -0.5f;
    void derive(const ps__Envelope_2pt& e, f32 factor);
    f32 value(f32 age) const { return age < duration ? initial + age * slope : final; }
};

struct ps_Envelope3pt {
    f32 initial = 1.0f, peak = 1.0f, final = 0.0f, duration = 2.0f, peak_time = 1.5f;
    f32 rise = 0.0f, fall = -2.0f;
    void derive(const ps__Envelope_3pt& e, f32 factor);
    f32 value(f32 age) const {
        if (age < peak_time)
            return initial + age * rise;
        if (age < duration)
            return peak + (age - peak_time) * fall;
        return final;
    }
};

struct ps_ScaleEnvelope2pt : ps_RecordEffector<ps__Envelope_2pt> {
    static constexpr const char* Name = "scale_envelope_2pt";
    ps_Envelope2pt env;
    void derive() { env.derive(record, 1.0f); }
    void apply(ps_Particle& p, const ps_EffectContext&) const {
        const f32 v = env.value(p.age);
        p.scale = Vector2(v, v);
    }
};

// The envelope's values are degrees; the particle turns in radians. A load starts from the defaults: an attribute
// the node lacks takes its default, not the value of the previous configuration.
struct ps_RotationEnvelope2pt : ps_RecordEffector<ps__Envelope_2pt> {
    static constexpr const char* Name = "rotation_envelope_2pt";
    static constexpr bool ResetBeforeLoad = true;
    ps_Envelope2pt env;
    void derive();
    void apply(ps_Particle& p, const ps_EffectContext&) const { p.rotation = env.value(p.age); }
};

struct ps_AlphaEnvelope2pt : ps_RecordEffector<ps__Envelope_2pt> {
    static constexpr const char* Name = "alpha_envelope_2pt";
    ps_Envelope2pt env;
    void derive() { env.derive(record, 1.0f); }
    void apply(ps_Particle& p, const ps_EffectContext&) const { p.color[3] = ps_clamp01(env.value(p.age)); }
};

// The value is a time constant J in seconds: each step multiplies the velocity by 1 - dt / J, which reverses it
// when J lies below dt or is negative. A value of exactly 0 leaves the velocity as it is.
struct ps_LinVelocityDampingEnvelope2pt : ps_RecordEffector<ps__Envelope_2pt> {
    static constexpr const char* Name = "lin_velocity_damping_envelope_2pt";
    ps_Envelope2pt env;
    void derive() { env.derive(record, 1.0f); }
    void apply(ps_Particle& p, const ps_EffectContext& c) const {
        const f32 v = env.value(p.age);
        if (v != 0.0f)
            p.velocity *= 1.0f - c.dt / v;
    }
};

struct ps_AlphaEnvelope3pt : ps_RecordEffector<ps__Envelope_3pt> {
    static constexpr const char* Name = "alpha_envelope_3pt";
    ps_Envelope3pt env;
    void derive() { env.derive(record, 1.0f); }
    void apply(ps_Particle& p, const ps_EffectContext&) const { p.color[3] = ps_clamp01(env.value(p.age)); }
};

// Loaded from the defaults, as the two-point rotation envelope.
struct ps_RotationEnvelope3pt : ps_RecordEffector<ps__Envelope_3pt> {
    static constexpr const char* Name = "rotation_envelope_3pt";
    static constexpr bool ResetBeforeLoad = true;
    ps_Envelope3pt env;
    void derive();
    void apply(ps_Particle& p, const ps_EffectContext&) const { p.rotation = env.value(p.age); }
};

struct ps_ColorEnvelope2pt : ps_RecordEffector<ps__ColorEnvelope2pt> {
    static constexpr const char* Name = "color_envelope_2pt";
    f32 initial[3] = {}, delta[3] = {}, inverse_duration = 0.0f;
    void derive();
    void apply(ps_Particle& p, const ps_EffectContext&) const {
        f32 t = p.age * inverse_duration;
        if (!(t < 1.0f))
            t = 1.0f;
        for (u32 i = 0; i < 3; ++i)
            p.color[i] = ps_clamp01(initial[i] + t * delta[i]);
    }
};

struct ps_ColorEnvelope3pt : ps_RecordEffector<ps__ColorEnvelope3pt> {
    static constexpr const char* Name = "color_envelope_3pt";
    f32 initial[3] = {}, peak[3] = {}, rise[3] = {}, fall[3] = {}, peak_time = 0.0f;
    void derive();
    void apply(ps_Particle& p, const ps_EffectContext&) const {
        if (p.age < peak_time) {
            for (u32 i = 0; i < 3; ++i)
                p.color[i] = ps_clamp01(initial[i] + p.age * rise[i]);
        } else {
            // The time since the peak counts up to one second, whatever the fade-out's length.
            f32 t = p.age - peak_time;
            if (t > 1.0f)
                t = 1.0f;
            for (u32 i = 0; i < 3; ++i)
                p.color[i] = ps_clamp01(peak[i] + t * fall[i]);
        }
        p.color[3] = ps_clamp01(p.color[3]);
    }
};

struct ps_ColorEnvelope4pt : ps_RecordEffector<ps__ColorEnvelope4pt> {
    static constexpr const char* Name = "color_envelope_4pt";
    f32 initial[3] = {}, peak1[3] = {}, peak2[3] = {};
    f32 rise[3] = {}, middle[3] = {}, fall[3] = {};
    f32 fadein = 0.0f, fadeout_start = 0.0f;
    void derive();
    void apply(ps_Particle& p, const ps_EffectContext&) const {
        if (p.age < fadein) {
            for (u32 i = 0; i < 3; ++i)
                p.color[i] = ps_clamp01(initial[i] + p.age * rise[i]);
        } else if (p.age > fadeout_start) {
            f32 t = p.age - fadeout_start;
            if (t > 1.0f)
                t = 1.0f;
            for (u32 i = 0; i < 3; ++i)
                p.color[i] = ps_clamp01(peak2[i] + t * fall[i]);
        } else {
            const f32 t = p.age - fadein;
            for (u32 i = 0; i < 3; ++i)
                p.color[i] = ps_clamp01(peak1[i] + t * middle[i]);
        }
        p.color[3] = ps_clamp01(p.color[3]);
    }
};

// Loaded from the defaults, as the rotation envelopes. Without a particle camera the step leaves the colour as it
// is; equal plane offsets give every depth the near plane's factors, and a far plane before the near one runs the
// same formula with the negative range.
struct ps_ColorByDepth : ps_RecordEffector<ps__Effector_ColorByDepth> {
    static constexpr const char* Name = "color_by_depth";
    static constexpr bool ResetBeforeLoad = true;
    f32 near_depth = -1.0f, far_depth = 1.0f, inverse_range = 0.5f;
    f32 near_factor[4] = {}, far_delta[4] = {}; // r, g, b, alpha
    void derive();
    void apply(ps_Particle& p, const ps_EffectContext& c) const {
        if (!c.has_view)
            return;
        const Vector3 d = c.host_space ? p.position : p.position - c.system_position;
        f32 depth = c.view_direction.dot(d);
        if (depth - near_depth <= -0.001f)
            depth = near_depth;
        else if (depth - far_depth >= 0.001f)
            depth = far_depth;
        const f32 n = (depth - near_depth) * inverse_range;
        for (u32 i = 0; i < 4; ++i)
            p.color[i] = ps_clamp01(p.color[i] * (near_factor[i] + n * far_delta[i]));
    }
};

// Pulls each particle towards the system's position (the host's origin in host space) with acceleration_k times
// its distance. A load starts from acceleration_k 1.0, as the rotation envelopes start from their defaults.
struct ps_AttractionA : ps_RecordEffector<ps__Effector_AttractionA> {
    static constexpr const char* Name = "attraction_a_effector";
    static constexpr bool ResetBeforeLoad = true;
    f32 strength = 1.0f;
    void derive() { strength = record.acceleration_k; }
    void apply(ps_Particle& p, const ps_EffectContext& c) const {
        const Vector3 d = (c.host_space ? Vector3() : c.system_position) - p.position;
        p.acceleration = d.length() > 1e-6f ? d * strength : Vector3();
    }
};

// A system without the node keeps its record; a copy takes the whole record, the event's name with it.
struct ps_GroundCollision {
    static constexpr const char* Name = "ground_collision_effector";
    static constexpr bool KeepWithoutNode = true;
    ps__Effector_GroundCollision record;
    void reset() { record = ps__Effector_GroundCollision(); }
    void derive() {}
    void apply(ps_Particle& p, const ps_EffectContext& c) const {
        const f32 ground = c.host_space ? record.ground_y : record.world_ground_y;
        if (!(p.position.y - ground < 0.0f))
            return;
        if (record.kill_particle) {
            p.alive = 0;
        } else {
            p.velocity.x *= record.restitution;
            p.velocity.z *= record.restitution;
            p.velocity.y = -p.velocity.y * record.restitution;
        }
        if (record.collision_event.text()[0])
            ps__Effector_GroundCollision::fire(record.collision_event.hash(), c.system_value, c.system_position);
    }
};
