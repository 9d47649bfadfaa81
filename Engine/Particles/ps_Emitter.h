// The particle emitters: the reflected attributes every emitter shares (ps__Emitter), the point, omni and cone
// kinds that place and launch new particles, the records of the point-cloud, cylinder and area kinds (their
// emission comes with the presets that carry them), the emission state a particle system keeps of its emitter
// (ps_EmitterState) and the generator every random draw of emission comes from.
//
// An emitter is configuration only: the system reads it from its emitter node ("point_emitter", "omni_emitter",
// "cone_emitter", "cylinder_emitter", "area_emitter" below "/particle_system"), keeps a copy of the shared attributes
// and the values derived from them in its emission state, and calls the kind's emit from its emission schedule. A
// kind's attribute table holds its own members; the shared members come from the ps__Emitter table, which every load,
// save and dotted path of a kind consults as its base. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/da/da_Enum.h"
#include "Core/math/Vector3.h"
#include "Core/str/FixedString.h"

class AttributeTable;
class Node3D;
class Serializable;
class ps_Container;
struct ps_Particle;

// The emission generator: three words (a, b, c). A step yields the old b and shifts in 2 (a + b + c), with its
// low bit set when any of bits 28-30 of the sum is set.
struct ps_Random {
    u32 a = 0xabcdabcdu;
    u32 b = 0xdeadbeafu;
    u32 c = 0xbebebebeu;

    u32 next() {
        const u32 s = a + b + c;
        u32 n = s * 2u;
        if (s & 0x70000000u)
            n |= 1u;
        a = b;
        b = c;
        c = n;
        return a;
    }
    // (word mod 10000) / 10000: 0 to 0.9999.
    f32 uniform() { return f32(next() % 10000u) / 10000.0f; }
    // From a time in milliseconds.
    void seed(u32 t) {
        a = t;
        b = t ^ 0x5a5a5a5au;
        c = t ^ 0xaa55aa55u;
    }
};

// The attributes every emitter kind shares.
struct ps__Emitter {
    struct LifeTime {
        f32 min = 2.0f; // seconds
        f32 max = 2.0f;
        static const AttributeTable& attribute_table();
    };
    struct Size {
        f32 x = 1.0f; // half-width and half-height of a particle's quad, metres
        f32 y = 1.0f;
        static const AttributeTable& attribute_table();
    };
    struct Acceleration {
        f32 x = 0.0f, y = 0.0f, z = 0.0f;
        static const AttributeTable& attribute_table();
    };

    f32 rate = 100.0f;      // emission events per second
    f32 burst_count = 1.0f; // particles per event (its integer part)
    bool single_shot = false;
    bool random_image_frame = false;
    bool random_rotation = false;
    f32 particle_size_deviation = 0.0f;
    u32 initial_particle_color = 0xFFFFFFFFu; // ARGB
    LifeTime particle_life_time;
    Size particle_size;
    Acceleration initial_particle_acceleration;

    // The defaults, written straight into the members.
    ps__Emitter() = default;
    // Gives up the interface registered for the emitter's address, if any.
    ~ps__Emitter();
    ps__Emitter(const ps__Emitter&) = default;
    ps__Emitter& operator=(const ps__Emitter&) = default;

    // Every shared member at its table default (equal to the constructor's).
    void reset_attributes();

    // The table "ps__Emitter" and the tables of its three records.
    static const AttributeTable& attribute_table();
    // Registers the factories of ps__Emitter, its records and the kinds with their records with the reflection
    // registry, in one list whose order decides which of two equal names wins (the first): the application does
    // it once at start-up; later calls change nothing.
    static void register_tables();
};

struct ps__Emitter_Point : ps__Emitter {
    struct Offset {
        f32 x = 0.0f, y = 0.0f, z = 0.0f;
        static const AttributeTable& attribute_table();
    };
    Offset initial_particle_offset;

    ps__Emitter_Point();
    static constexpr const char* NodeName = "point_emitter";
    static const AttributeTable& attribute_table();
    static const AttributeTable& base_attribute_table() { return ps__Emitter::attribute_table(); }
};

struct ps__Emitter_Omni : ps__Emitter {
    f32 particle_min_velocity = 0.0f; // metres per second
    f32 particle_max_velocity = 10.0f;
    f32 particle_offset = 0.0f; // the radius of the sphere particles start on

    ps__Emitter_Omni();
    static constexpr const char* NodeName = "omni_emitter";
    static const AttributeTable& attribute_table();
    static const AttributeTable& base_attribute_table() { return ps__Emitter::attribute_table(); }
};

struct ps__Emitter_Cone : ps__Emitter {
    struct Direction {
        f32 x = 0.0f, y = 0.0f, z = 1.0f;
        static const AttributeTable& attribute_table();
    };
    struct Cone {
        f32 angle = 30.0f;   // degrees
        Direction direction; // kept with the configuration; emission always runs along the system's local Z axis
        static const AttributeTable& attribute_table();
    };
    f32 particle_min_velocity = 0.0f;
    f32 particle_max_velocity = 10.0f;
    f32 particle_offset = 0.0f; // metres along the axis before the particle size
    Cone cone;

    ps__Emitter_Cone();
    static constexpr const char* NodeName = "cone_emitter";
    static const AttributeTable& attribute_table();
    static const AttributeTable& base_attribute_table() { return ps__Emitter::attribute_table(); }
};

// The emitter that spawns particles at the points of a fixed cloud of at most 256 points, each a position with a
// normal in the emitter's local space, kept in the configuration itself. A particle leaves a random point along
// its normal, pushed off it by a random offset along a direction.
struct ps__Emitter_PointCloud : ps__Emitter {
    struct Position {
        f32 x = 0.0f, y = 0.0f, z = 0.0f;
        static const AttributeTable& attribute_table();
    };
    struct Normal {
        f32 x = 0.0f, y = 1.0f, z = 0.0f; // its length scales the particle's speed
        static const AttributeTable& attribute_table();
    };
    struct Point {
        Position position;
        Normal normal;
        static const AttributeTable& attribute_table();
    };
    struct Shape {
        static constexpr u32 MaxPoints = 256;
        FixedString<256> mesh_src;      // the mesh the points stand for; kept with the configuration, never opened
        CArray<Point, MaxPoints> point; // a load keeps the first 256 "point" blocks
        static const AttributeTable& attribute_table();
    };
    struct InitialParticleVelocity {
        f32 min = 0.0f; // metres per second
        f32 max = 10.0f;
        static const AttributeTable& attribute_table();
    };
    struct Direction {
        f32 x = 0.0f, y = 1.0f, z = 0.0f;
        static const AttributeTable& attribute_table();
    };
    struct ParticleOffset {
        f32 min_value = 0.0f; // metres
        f32 max_value = 0.0f;
        Direction direction;
        static const AttributeTable& attribute_table();
    };

    Shape shape;
    InitialParticleVelocity initial_particle_velocity;
    ParticleOffset particle_offset;

    // The defaults: the shared members reset, an empty mesh name, every one of the 256 point slots at position
    // (0, 0, 0) and normal (0, 1, 0) with none of them counted, velocity 0 to 10, offset 0 to 0 along (0, 1, 0).
    ps__Emitter_PointCloud();
    static constexpr const char* NodeName = "point_cloud_emitter";
    static const AttributeTable& attribute_table();
    static const AttributeTable& base_attribute_table() { return ps__Emitter::attribute_table(); }
};

// The emitter that spawns particles on the side of a cylinder standing on the emitter's position, flying away
// from its axis or along it.
struct ps__Emitter_Cylinder : ps__Emitter {
    struct Shape {
        Enum up_axis;      // "Axis": the cylinder's axis ("X", "Y", "Z"; "none" keeps the emission frame)
        f32 radius = 1.0f; // metres from the axis
        f32 height = 1.0f; // metres along the axis from the emitter's position
        static const AttributeTable& attribute_table();
    };
    struct InitialParticleVelocity {
        bool radial_direction = true; // away from the axis; false: along it
        f32 min = 0.0f;               // metres per second
        f32 max = 10.0f;
        static const AttributeTable& attribute_table();
    };

    Shape shape;
    InitialParticleVelocity initial_particle_velocity;

    // The defaults: the shared members reset, up_axis "Y" of "Axis" (which must be registered), radius and height
    // 1, radial flight at 0 to 10.
    ps__Emitter_Cylinder();
    // Its systems keep no attribute interface: their setters set nothing and answer false.
    static constexpr bool NoInterface = true;
    static constexpr const char* NodeName = "cylinder_emitter";
    static const AttributeTable& attribute_table();
    static const AttributeTable& base_attribute_table() { return ps__Emitter::attribute_table(); }
};

// The emitter that releases its particles from a rectangle spanned by its local X and Y axes, leaning away from
// its local Z axis by at most an angle.
struct ps__Emitter_Area : ps__Emitter {
    struct Area {
        f32 width = 1.0f;  // metres along the local X axis
        f32 height = 1.0f; // metres along the local Y axis
        static const AttributeTable& attribute_table();
    };
    struct InitialVelocity {
        f32 min_value = 0.0f; // metres per second
        f32 max_value = 0.0f;
        f32 angle = 30.0f; // degrees of the largest tilt from the local Z axis
        static const AttributeTable& attribute_table();
    };

    Area area;
    InitialVelocity initial_velocity;

    // The defaults: the shared members reset, a 1 by 1 rectangle, particles at rest within 30 degrees.
    ps__Emitter_Area();
    // Its systems keep no attribute interface: their setters set nothing and answer false.
    static constexpr bool NoInterface = true;
    static constexpr const char* NodeName = "area_emitter";
    static const AttributeTable& attribute_table();
    static const AttributeTable& base_attribute_table() { return ps__Emitter::attribute_table(); }
};

// What a particle system keeps of its emitter between steps.
struct ps_EmitterState {
    enum Flags : u8 { flagRestartPending = 1, flagHostSpace = 2 };

    Node3D* host = nullptr; // the node whose world position is the emitter's position
    Vector3 previous_position;
    u8 emitting = 0;
    f32 initial_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 emit_interval = 0.1f; // seconds, 1 / rate
    f32 emit_timer = 0.1f;
    ps_Random random;
    Vector3 origin; // where the next emission event starts
    u8 flags = flagRestartPending;
    void* host_mesh = nullptr;
    f32 life_ratio = 0.0f; // particle_life_time max / min - 1
    ps__Emitter base;      // the shared attributes emission reads

    bool host_space() const { return (flags & flagHostSpace) != 0; }
    // base from the emitter, then emit_interval, life_ratio and initial_color.
    void refresh(const ps__Emitter& emitter);
    // The integer part of burst_count, 0 for a negative or NaN count, at most capacity.
    u32 burst(u32 capacity) const;

    // A new particle's shared start (age rate and sign draws, then the record taken from the container with age
    // 0 and alive set); null, after the two draws, when the container has no memory or is full.
    ps_Particle* begin_particle(ps_Container& container);
    // The rest of the shared start: size (with its deviation draw), acceleration, scale, rotation and frame
    // draws, colour.
    void finish_particle(ps_Particle& p) {
        size_particle(p);
        finish_after_size(p);
    }
    // The two halves of finish_particle, for a kind that draws between them.
    void size_particle(ps_Particle& p);
    void finish_after_size(ps_Particle& p);
};

// The derived values and the emission of each kind. emit appends up to count particles at state.origin and
// answers false when the container refused one (the call then ended there).
struct ps_PointEmission {
    void derive(const ps__Emitter_Point&, Node3D*) {}
    void follow(Node3D*) {}
    bool emit(const ps__Emitter_Point& e, ps_EmitterState& state, ps_Container& container, u32 count);
};

struct ps_OmniEmission {
    f32 speed_range = 10.0f;
    void derive(const ps__Emitter_Omni& e, Node3D*) { speed_range = e.particle_max_velocity - e.particle_min_velocity; }
    void follow(Node3D*) {}
    bool emit(const ps__Emitter_Omni& e, ps_EmitterState& state, ps_Container& container, u32 count);
};

struct ps_ConeEmission {
    f32 speed_range = 10.0f;
    f32 cone_tan = 0.57735014f;                           // tan(30 x 0.017453289) in single precision
    Vector3 frame[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // the system's world X, Y and Z axes
    void derive(const ps__Emitter_Cone& e, Node3D* node);
    // Takes the node's current world axes.
    void follow(Node3D* node);
    bool emit(const ps__Emitter_Cone& e, ps_EmitterState& state, ps_Container& container, u32 count);
};

// The cylinder's frame (up, side1, side2) in the emitter's own frame, chosen by shape.up_axis; "none" keeps the
// frame the last refresh left. Each call turns it by the host's rotation as it is then: positions use the turned
// axes, an axial velocity the unturned up axis.
struct ps_CylinderEmission {
    f32 speed_range = 10.0f;
    Vector3 frame[3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    void derive(const ps__Emitter_Cylinder& e, Node3D*);
    void follow(Node3D*) {}
    bool emit(const ps__Emitter_Cylinder& e, ps_EmitterState& state, ps_Container& container, u32 count);
};

// The area's rectangle is spanned by the host's world X (width) and Y (height) axes around one start point per
// call, particle_size.y along the host's Z axis and leaning from it within initial_velocity.angle; every particle
// of the call flies along the direction to that point, spaced along it as in the cone. With particle_size.y 0
// the direction is zero and the particles are not spaced.
struct ps_AreaEmission {
    f32 min_velocity = 0.0f;
    f32 speed_range = 0.0f;
    Vector3 frame[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // the host's world X, Y and Z axes
    f32 cone_tan = 0.57735014f;
    Vector3 height_axis{0, 1, 0};
    Vector3 width_axis{1, 0, 0};
    f32 width_offset = -0.5f, width_span = 1.0f;
    f32 height_offset = -0.5f, height_span = 1.0f;
    void derive(const ps__Emitter_Area& e, Node3D* node);
    // Takes the node's current world axes.
    void follow(Node3D* node);
    bool emit(const ps__Emitter_Area& e, ps_EmitterState& state, ps_Container& container, u32 count);
};

// The point cloud moves, turns and scales with the system's node: each call takes the node's world matrix without
// its translation (R) and starts a particle at R times its point plus the emission cursor plus the unit offset
// direction turned by R times a random offset, flying along R times the point's normal (not normalised) at a
// random speed; the acceleration stays in world axes. An empty list emits nothing and is not a refusal.
struct ps_PointCloudEmission {
    f32 velocity_span = 10.0f;         // initial_particle_velocity max - min
    Vector3 offset_direction{0, 1, 0}; // particle_offset.direction over its length above 1e-6, else as given
    f32 offset_span = 0.0f;            // particle_offset max_value - min_value
    Node3D* node = nullptr;            // the system whose world matrix carries the cloud
    void derive(const ps__Emitter_PointCloud& e, Node3D* system);
    void follow(Node3D* system) { node = system; }
    bool emit(const ps__Emitter_PointCloud& e, ps_EmitterState& state, ps_Container& container, u32 count);
};

// Which emission goes with which kind.
template <class Emitter> struct ps_EmissionOf;
template <> struct ps_EmissionOf<ps__Emitter_Point> { using Type = ps_PointEmission; };
template <> struct ps_EmissionOf<ps__Emitter_Omni> { using Type = ps_OmniEmission; };
template <> struct ps_EmissionOf<ps__Emitter_Cone> { using Type = ps_ConeEmission; };
template <> struct ps_EmissionOf<ps__Emitter_Cylinder> { using Type = ps_CylinderEmission; };
template <> struct ps_EmissionOf<ps__Emitter_Area> { using Type = ps_AreaEmission; };
template <> struct ps_EmissionOf<ps__Emitter_PointCloud> { using Type = ps_PointCloudEmission; };
