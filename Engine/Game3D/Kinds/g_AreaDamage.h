// AreaDamage: a short-lived volume that grows over its duration and tells the world about every actor it overlaps
// (class "AreaDamage", log channel "AreaDamage").
//
// Creating an area of a subclass (prototype "game3d.AreaDamage.Prototype", one per subclass, g_ActorKind.h): its
// visual representation from "visual", a collision shape of the prototype's type and min_extent, and a phantom of
// that shape (user type 13, so that nothing looking for actors takes it for one) in the kind-wide collision group
// and the prototype's mask, activated; then the initial variables and the creation transform. A min_extent
// component at or below 1e-6 becomes 0.001 with a warning naming the subclass (the extents divide the growth). A
// subclass without prototype logs "can't create AreaDamage of unknown sub-class \"%s\"\n"; a shape that cannot be
// made is refused with an error. Both give null.
//
// From spawning on the area simulates in fixed steps of 1/15 s of its per-frame time (the base actor update does
// not run; the remainder carries over). Each step while the duration lasts posts "AreaDamage" {"area", "actor",
// "dir"} at once through the world for every overlapping collision object of user type 10, with the area's number
// variable "energy" holding that hit's energy, fall-off (1 - distance / reach) times the step's share
// (h / duration) (1 - progress), both clamped to [0, 1]; then the shape is scaled toward max_extent. The first step
// past the duration stops the visual effects (particle systems stop emitting, billboards go transparent, looping
// 3D sounds stop); the area is killed at the first such step that finds none of its 3D sounds playing. Killing
// takes the phantom out of the physics world and stops the updates; releasing destroys the phantom and the shape.
//
// initialize_module registers the class, the world event "AreaDamage" and the number variable "energy".
// set_collision_group sets the group of the areas made afterwards (all groups before it is called). Main thread
// only.
#pragma once

#include "Core/ct/Array.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_AreaDamagePrototype.h"
#include "Engine/Game3D/Kinds/g_ActorKind.h"

class CollisionObject;
class CollisionShape;
class Phantom;

namespace game3d {

class AreaDamage : public Actor {
public:
    static constexpr const char* Channel = "AreaDamage";
    static constexpr const char* EventName = "AreaDamage";
    static constexpr i32 CollisionUserType = 13;
    // The class name record "AreaDamage"; its hash is the class id of every area.
    static const ShortName ClassName;
    using Class = KindClass<AreaDamagePrototype>;
    static constexpr f32 Step = 1.0f / 15.0f;
    // The smallest start extent a component is raised to.
    static constexpr f32 MinExtentFloor = 0.001f;

    AreaDamage(const ShortName* class_name, const ShortName* subclass_name);
    // The phantom and the shape are freed by release; one deleted without it frees them here.
    ~AreaDamage() override;
    AreaDamage(const AreaDamage&) = delete;
    AreaDamage& operator=(const AreaDamage&) = delete;

    void on_spawned(const char* behaviour_name) override;
    void on_killed() override;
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
    // The fixed steps the frame's time (milliseconds) gives.
    void update(f32 dt_ms) override;
    // One step of h seconds.
    void step(f32 h);

    CollisionShape* shape() const { return _shape; }
    Phantom* phantom() const { return _phantom; }
    f32 remaining() const { return _remaining; }
    f32 accumulator() const { return _accumulator; }
    const Vector3& min_extent() const { return _min_extent; }
    // The shape scale the last growing step set, (1, 1, 1) before.
    const Vector3& scale() const { return _scale; }

    // The kind's class object (made on the first call) and its module hooks.
    static Class& actor_class();
    static void initialize_module();
    static void uninitialize_module();
    // The group of the areas made from now on: the mask of the "CollisionGroup" names ("*" all).
    static void set_collision_group(const char* names);
    static u32 collision_group() { return s_collision_group; }

    // create's kind-specific part; false, with an error, when the shape cannot be made.
    bool build_from(const AreaDamagePrototype& prototype);

private:
    void finish();

    CollisionShape* _shape = nullptr;
    Phantom* _phantom = nullptr;
    f32 _duration = 0.0f;
    Vector3 _min_extent{1, 1, 1};
    Vector3 _growth{0, 0, 0};
    f32 _step = Step;
    f32 _accumulator = 0.0f;
    f32 _remaining = 0.0f;
    bool _finish_pending = true;
    Vector3 _scale{1, 1, 1};

    static u32 s_collision_group;
    static u32 s_event_id;
};

} // namespace game3d
