// Projectile: a kinematic shot (class "Projectile", log channel "Projectile"). It has no body: every frame it moves
// its own transform in a straight line along its local +Z axis at its number variable "speed" (metres per second; a
// negative speed flies backwards) and tests the stretch it covered with one ray, from its tail at the old place
// (half its length behind) to its head at the new one (half its length ahead), against the collision objects of
// actors (user type 10) and the level's clip mesh (user type 20), in the collision groups of its mask (low 16 bits).
//
// On a hit it writes the point and the normal into its variables "hit.x" ... "hit.nz", delivers at once through the
// world either its prototype's object event ("prj", "actor", "pos", "normal") for an actor's object or, for an
// object in the clip mesh's collision groups while the physics world has a clip mesh, its world event ("prj", "pos",
// "normal", "face": the triangle, -1 for none), and dies; any other hit posts nothing and still kills it. Every
// frame it writes "energy": 1 without range fade; with it, 1 minus its straight distance from the spawn point over
// its effective range, clamped to [0, 1] (0 for a range at or below 1e-6). With range fade and without a hit, its
// billboard, segment-billboard and particle-system parts take an opacity: (age / fade-in duration) squared while the
// fade-in lasts, the energy afterwards; without range fade the parts are never touched.
//
// update_all, once per world step, kills every projectile outside the box (-10000, 10000] on each axis and every one
// farther than its effective range from its spawn point. A killed projectile neither moves nor tests again.
//
// The kind's class object keeps one ProjectilePrototype ("game3d.Projectile.Prototype") per subclass
// (g_ActorKind.h); creating a projectile builds the visual representation from "visual", copies the range, fade
// and collision members, writes the subclass's initial variables and takes the creation transform; no physics, no
// animation and no skin. An unknown subclass logs "can't create Projectile of unknown sub-class \"%s\"\n" and gives
// null. It has one skin, "base" (the name compared case and all). Its node draws nothing but, in the debug pass,
// a white arrow from tail to head. Main thread only.
#pragma once

#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ProjectilePrototype.h"
#include "Engine/Game3D/Kinds/g_ActorKind.h"

struct RayHit;

namespace game3d {

class SharedData;

// Cache-line aligned: a world step walks hundreds of them, and the fields each frame reads then take the fewest lines.
class alignas(64) Projectile final : public Actor {
public:
    static constexpr const char* Channel = "Projectile";
    // The class name record "Projectile"; its hash is the class id of every projectile.
    static const ShortName ClassName;
    using Class = KindClass<ProjectilePrototype>;
    // The collision user type of the level's clip mesh.
    static constexpr i32 ClipMeshUserType = 20;
    // The box a projectile must stay in: a coordinate exceeds the minimum by more than 1e-6 and stays below the
    // maximum plus 1e-6.
    static constexpr f32 WorldExtent = 10000.0f;

    Projectile(const ShortName* class_name, const ShortName* subclass_name);
    ~Projectile() override = default;
    Projectile(const Projectile&) = delete;
    Projectile& operator=(const Projectile&) = delete;

    // The sphere about the world position with the body's length as its radius.
    void center(BoundingSphere& out) override;
    // The box of the body's two ends along the flight direction (the single point at speed 0).
    void aabb(AABB& out) override;
    bool select_skin_by_name(const char* name) override;
    bool select_skin(u32 index) override { return index == 0; }
    // Takes the spawn position and starts the age at 0; the name is not used.
    void on_spawned(const char* behaviour_name) override;
    void on_killed() override {}
    void release() override;
    void place_at(f32 x, f32 y, f32 z) override {
        (void)x;
        (void)y;
        (void)z;
    }
    void reserved_hook3(u32 a, u32 b, u32 c) override {
        (void)a;
        (void)b;
        (void)c;
    }
    void place(const Matrix4& world) override { (void)world; }
    void reserved_hook2a(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }
    void reserved_hook2b(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }
    // The base step, then the flight of one frame (dt in milliseconds) as described above.
    void update(f32 dt_ms) override;
    // Pass 2 only: the arrow from tail to head in opaque white.
    void draw(RenderDX9& device, u32 pass) override;

    f32 length() const { return _length; }
    u32 object_event() const { return _object_event; }
    u32 world_event() const { return _world_event; }
    u32 collision_mask() const { return _collision_mask; }
    f32 effective_range() const { return _effective_range; }
    bool fades_by_range() const { return (_flags & flagFadeByRange) != 0; }
    f32 fadein_duration() const { return _fadein_duration; }
    // Seconds flown since on_spawned.
    f32 age() const { return _age; }
    const Vector3& spawn_origin() const { return _spawn_position; }

    // The kind's class object (made on the first call), its module hooks and the world step's range check.
    static Class& actor_class();
    // Registers the class and the variable names "speed", "energy", "hit.x", "hit.y", "hit.z", "hit.nx", "hit.ny",
    // "hit.nz".
    static void initialize_module();
    static void uninitialize_module();
    static void update_all();

private:
    enum Flags : u8 { flagFadeByRange = 0x01, flagAxisKnown = 0x02 };
    friend class ProjectileClass;

    // The velocity from the present orientation and speed ((0, 0, 0) at speed 0).
    Vector3 flight_velocity();
    // The "speed" variable, read from the actors' store at its remembered slot; inlined into the per-frame step.
    [[gnu::always_inline]] inline f32 speed(const SharedData& store);
    // The "speed" variable for the per-frame step. The step goes on with the value the last frame read while this
    // frame's read comes in from the store, and takes the read value whenever the two differ (compared as stored,
    // bit for bit): the flight never waits on the store for a speed that did not change.
    [[gnu::always_inline]] inline f32 flight_speed(const SharedData& store);
    // flight_speed's answer for a read that differs from the last one, remembered.
    [[gnu::noinline]] f32 new_flight_speed(f32 read);
    // The local +Z axis in world space as the world orientation gives it (the third column of its matrix), worked
    // out again only when the world matrix's rotation part changed (a flight keeps it from frame to frame).
    [[gnu::always_inline]] inline const Vector3& flight_axis(const Matrix4& world);
    // flight_axis's answer worked out and remembered for a rotation it has not seen.
    [[gnu::noinline]] const Vector3& new_flight_axis(const Matrix4& world);
    void set_own_number_var(u32 hash, f32 value);
    void hit(const Vector3& tail, const Vector3& head, const RayHit& hit);
    void fade_parts(f32 energy);

    // What the world step's range check and the flight read every frame first, together on one cache line, right
    // after the actor's last field.
    Vector3 _spawn_position{0, 0, 0};
    f32 _effective_range = 10000.0f;
    f32 _age = 0.0f;
    f32 _length = 1.0f;
    u32 _collision_mask = 0;
    u8 _flags = 0;
    // Where the store last found "speed" and "energy" (see SharedData::number_var_at).
    u32 _speed_slot = 0xFFFFFFFFu;
    u32 _energy_slot = 0xFFFFFFFFu;
    // flight_speed's last answer.
    f32 _speed_seen = 0.0f;
    // flight_axis's last answer and the rotation part of the world matrix it came from, row by row.
    Vector3 _axis{0, 0, 0};
    f32 _axis_rotation[9] = {};
    f32 _fadein_duration = 0.0f;
    u32 _object_event = 0;
    u32 _world_event = 0;
};

} // namespace game3d
