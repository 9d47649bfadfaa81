// Missile: a pawn launched along its forward axis (class "Missile", log channel "Missile"). Its body may be pushed
// by a constant forward force, it may lock on to an actor or a point and keep its body turned toward it, and a
// phantom that follows body part 0 reports what the missile touches as world events.
//
// Creating a missile of a subclass (prototype "game3d.Missile.Prototype", one per subclass, g_ActorKind.h): the
// pawn's naming and tags, the prototype's pivot, its visual representation and representation animations (no actor
// animations, no default skin), the physical representation from "physics" (user type 10, the missile as owner and
// step hook), a phantom of part 0's shape in part 0's group and mask following part 0, the default behaviour, the
// lock-on and contact settings and part 0's contact response; then the initial variables and the creation
// transform. A subclass without prototype logs "can't create Missile of unknown sub-class \"%s\"\n"; one whose
// physics gives no part 0 is refused with an error as well. Both give null.
//
// At spawn the pawn's spawn step runs, the behaviour ticks are set to every 20 ms, the number variable
// "force_forward" becomes the forward force (0 when absent) and "initial_velocity" v the launch velocity v times the
// node's forward axis. A locked-on missile picks its target once: the first actor carrying the target tags within
// 100 m, or without target tags what a 100 m forward ray in the target collision mask hits first (a point on the
// clip mesh, or an actor). It then aims at once and at every tick: the body, and the actor with it, turn to face the
// live target actor or the target point. A missile that has neither holds its heading. The tick that finds no live
// target actor stops the ticks.
//
// Before each physics step part 0 is pushed by the forward force along its forward axis; without lock-on the push
// is horizontal at the full force. After each step a missile chasing an actor found by the forward ray is kept
// 2 m above the ground height its per-frame probe (1 m straight down onto the clip mesh) last measured; then the
// pawn follows its body.
//
// Contact begun with an actor's collision object posts the object event {"missile", "actor", "pos", "dir"}, with
// the clip mesh the world event {"missile", "pos", "dir"} (the point and normal an upward ray from 1 m below the
// missile finds on the clip mesh; the missile's position and (0, 1, 0) without a hit), at once through the world;
// other objects post nothing. The missile's own collision objects are never reported. With die_on_contact the
// missile is killed after the first contact of any kind. The event "InitVelocity" sets every body's velocity to
// its "init_velocity"; every event is answered 1. Main thread only.
#pragma once

#include "Engine/Game3D/Actor/g_MissilePrototype.h"
#include "Engine/Game3D/Kinds/g_Pawn.h"
#include "Engine/Physics20/phys_Phantom.h"

namespace game3d {

class Missile : public Pawn, public PhantomListener {
public:
    static constexpr const char* Channel = "Missile";
    // The class name record "Missile"; its hash is the class id of every missile.
    static const ShortName ClassName;
    using Class = AliasedKindClass<MissilePrototype>;
    // How far above the measured ground a chasing missile is kept, in metres.
    static constexpr f32 GroundLift = 2.0f;
    static constexpr u32 BehaviourPeriodMs = 20;
    static constexpr f32 TargetRange = 100.0f;

    Missile(const ShortName* class_name, const ShortName* subclass_name);
    // A phantom still held (a missile deleted without its release) is released with it.
    ~Missile() override;
    Missile(const Missile&) = delete;
    Missile& operator=(const Missile&) = delete;

    void center(BoundingSphere& out) override { Actor::center(out); }
    void aabb(AABB& out) override { Actor::aabb(out); }
    void on_spawned(const char* behaviour_name) override;
    void release() override;
    // The behaviour tick: aims again while locked on; the tick that finds no live target actor stops the ticks.
    void periodic_update(u32 period_ms) override;
    void place_at(f32 x, f32 y, f32 z) override;
    void reserved_hook3(u32 a, u32 b, u32 c) override;
    void place(const Matrix4& world) override;
    u32 handle_event(const Event& event) override;
    // The base actor step, then the ground probe of a missile chasing an actor found by the forward ray.
    void update(f32 dt_ms) override;

    void pre_step(u32 part_index, RigidBody* body) override;
    void post_step(u32 part_index, RigidBody* body, f32 dt) override;

    void on_enter(CollisionObject* object) override;
    void on_contact(CollisionObject*, f32, f32, f32, f32, f32, f32, f32) override {}
    void on_leave(CollisionObject*) override {}

    Phantom* phantom() const { return _phantom; }
    bool has_target_actor() const { return (_flags2 & flagHasTargetActor) != 0; }
    u32 target_uid() const { return _target_uid; }
    const Vector3& target_point() const { return _target_point; }
    f32 ground_clearance() const { return _ground_clearance; }
    f32 force_forward() const { return _force_forward; }

    // The kind's class object (made on the first call) and its module hooks.
    static Class& actor_class();
    static void initialize_module();
    static void uninitialize_module();

    // create's kind-specific part; false, with an error, when the physics gives no part 0.
    bool build_from(const MissilePrototype& prototype);

private:
    enum : u8 { flagDieOnContact = 0x1, flagLockOn = 0x2 };
    enum : u8 { flagHasTargetPoint = 0x1, flagHasTargetActor = 0x2 };

    void acquire_target();
    void aim();
    void follow_phantom();
    bool lock_on() const { return (_flags & flagLockOn) != 0; }

    Phantom* _phantom = nullptr;
    ShortName _world_event;
    ShortName _object_event;
    u8 _flags = 0;
    u32 _target_cd_mask = 0;
    u32 _target_tags = 0;
    u8 _flags2 = 0;
    u32 _target_uid = 0;
    Vector3 _target_point{0, 0, 0};
    f32 _ground_clearance = -1.0f;
    // The ground height under the missile when the probe last hit, valid while _ground_clearance > 0.
    f32 _ground_height = 0.0f;
    f32 _force_forward = 0.0f;
};

} // namespace game3d
