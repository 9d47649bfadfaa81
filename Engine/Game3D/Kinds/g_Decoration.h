// Decoration: the level prop (class "Decoration", log channel "Decoration"). A decoration shows its visual
// representation, may play one skeletal animation on its first multi-mesh part, may own a collision volume that
// reacts when another actor touches it, and may live a limited time. Scripts drive it through the table
// "Decoration".
//
// The kind's class object keeps one DecorationPrototype ("game3d.Decoration.Prototype") per subclass
// (g_ActorKind.h). Creating a decoration of a subclass sets up, in order: the pivot, the visual representation,
// the representation and actor animations and a non-empty "default_visual_skin" (as the pawn's; an unknown skin
// warns on "Decoration" once per multi-mesh part); the collision action and its parameter; the flags and the
// remaining lifetime; the collision volume; the behaviour period of 100 ms, behaviours on and the default behaviour
// name. Then the subclass's initial variables are written and the decoration takes the creation transform. An
// unknown subclass logs "can't create Decoration of unknown sub-class \"%s\"\n" and gives null.
//
// The collision volume exists only when the collision record's groups or mask are not empty or collide_objects is
// set: one shape record gives a shape of its type and extent (its offset unused), any other count a compound of
// the records at their offsets. With collide_objects it is a static collision object, otherwise a phantom that
// reports contacts to the decoration; either has the user type 10 and the decoration as owner. The objects stand a
// pivot apart from the decoration: a transform M puts them at M T(-pivot), a position p alone at p - R pivot with
// their rotation R kept.
//
// A contact that begins with an actor's object (user type 10), and with continuous collision each frame every
// touching actor's object (not while single collision is set), runs the collision reaction: a game event
// {"decor", "actor"} dispatched at once, a behaviour event with "target_uid" set to the other actor's uid, or a
// script thread on the named function with the numbers decor_uid and actor_uid (then, with die on collision, the
// decoration is killed). With single collision set, the collision is switched off after every reaction.
//
// The spawn step plays "animation" looped (advanced by a start phase below one second drawn from a generator shared
// by every decoration), or else "animation_once" once. A one-shot animation stops after writing its last pose.
// With the lifetime limit, each behaviour tick counts the period off the lifetime and kills the decoration once it
// is used up. Main thread only.
#pragma once

#include "Engine/Animation/ani_Playback.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_DecorationPrototype.h"
#include "Engine/Game3D/Kinds/g_ActorKind.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Visual/MultiPartPose.h"

class CollisionShape;
class MultiPartObject3D;
class VisualMultiMesh;

namespace game3d {

class Decoration : public Actor, public PhantomListener {
public:
    static constexpr const char* Channel = "Decoration";
    static constexpr const char* ReactionChannel = "game3d.Actor.Decoration";
    static constexpr u32 BehaviourPeriod = 100;
    // The class name record "Decoration"; its hash is the class id of every decoration.
    static const ShortName ClassName;
    using Class = AliasedKindClass<DecorationPrototype>;

    enum DecorationFlags : u8 {
        flagDieOnCollision = 0x01,
        flagSingleCollision = 0x02,
        flagContinuousCollision = 0x04,
        flagLifetimeLimited = 0x08,
    };

    Decoration(const ShortName* class_name, const ShortName* subclass_name);
    // Collision objects still held (a decoration deleted without its release) go with it.
    ~Decoration() override;
    Decoration(const Decoration&) = delete;
    Decoration& operator=(const Decoration&) = delete;

    // ---- the primary interface ----
    // The static object's sphere, else the phantom's; without either radius 0.001 at the node's world position.
    void center(BoundingSphere& out) override;
    // The static object's box, else the phantom's; without either 0.001 round the node's world position.
    void aabb(AABB& out) override;
    u32 skin_count() const override { return 1; }
    const char* skin_name(u32 index) const override { return KindSkins::name(*this, index); }
    u32 current_skin() const override { return KindSkins::current(*this); }
    // Every multi-mesh part with a mesh selects the first skin of the name ignoring case, or warns
    // "ignoring unknown skin \"%s\"\n" on "Decoration" and keeps its own; true.
    bool select_skin_by_name(const char* name) override;
    // The index to every multi-mesh part's mesh; true.
    bool select_skin(u32 index) override;
    void on_spawned(const char* behaviour_name) override;
    void on_killed() override {}
    void release() override;
    // The lifetime countdown.
    void periodic_update(u32 period_ms) override;
    void place_at(f32 x, f32 y, f32 z) override;
    // Not implemented: a warning.
    void reserved_hook3(u32 a, u32 b, u32 c) override;
    void place(const Matrix4& world) override;
    void reserved_hook2a(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }
    void reserved_hook2b(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }
    // Each collision object into the physics world (on) or out of it (off).
    void on_collision_activated(bool on) override;
    // The collision action's dump line.
    void dump_details() override;

    // The base step, the animation, then the continuous contacts.
    void update(f32 dt_ms) override;

    // ---- the phantom's contacts: only a beginning contact counts ----
    void on_enter(CollisionObject* object) override;
    void on_contact(CollisionObject* object, f32 px, f32 py, f32 pz, f32 nx, f32 ny, f32 nz, f32 depth) override {
        (void)object, (void)px, (void)py, (void)pz, (void)nx, (void)ny, (void)nz, (void)depth;
    }
    void on_leave(CollisionObject* object) override { (void)object; }

    // ---- what the script table drives ----
    // With an animated mesh: the mesh's skeleton (or the mesh) becomes the target and the clip is bound at speed
    // 1; when it binds it plays once from the start at the speed scale. A clip that does not bind keeps the
    // previous clip, time and loop setting.
    void start_animation(const char* name, f32 speed_scale);
    // Not looped and past its duration less 1e-6 (also before any animation).
    bool animation_is_complete() const;
    void set_single_collision(bool on);
    void set_collision_action_none() { _action = 0; }
    // Each factor clamped to [0.01, 1000] (0.001 tolerance) as the shape's local scaling; nothing without a shape.
    void set_collision_scale(const Vector3& scale);
    // The reaction to the other actor; true when it killed the decoration.
    bool react(Actor* other);

    // ---- accessors ----
    u8 flags() const { return _flags; }
    i32 remaining_lifetime() const { return _remaining_lifetime; }
    u32 collision_action() const { return _action; }
    const ShortName& action_param() const { return _action_param; }
    CollisionShape* collision_shape() const { return _shape; }
    Phantom* phantom() const { return _phantom; }
    CollisionObject* static_object() const { return _static_object; }
    VisualMultiMesh* animated_mesh() const { return _mesh; }
    MultiPartObject3D* animation_target() const { return _target; }
    const ani2::Animation& animation() const { return _animation; }
    f32 speed_scale() const { return _speed_scale; }

    // The next output of the generator all decorations share; reset_generator puts it back to its first state.
    static u32 next_random();
    static void reset_generator();

    // The kind's class object (made on the first call) and its module hooks: the class, the action enumeration,
    // "target_uid" and, the first time, the script table "Decoration".
    static Class& actor_class();
    static void initialize_module();
    static void uninitialize_module();
    // The script type "Decoration" with its eight functions.
    static const ScriptableBase::TypeInfo& type_info();

    // The set-up from the prototype's own members (after the visual part): action, flags, lifetime, volume.
    void set_up(const DecorationPrototype& prototype);

private:
    void build_volume(const DecorationPrototype::Collision& collision);
    void destroy_volume();
    // Binds the clip to the target at speed 1; whether it bound.
    bool bind_clip(const char* name);
    void apply_pose();

    CollisionShape* _shape = nullptr;
    Phantom* _phantom = nullptr;
    CollisionObject* _static_object = nullptr;
    u32 _action = 0;
    ShortName _action_param;
    u8 _flags = 0;
    i32 _remaining_lifetime = 0;
    VisualMultiMesh* _mesh = nullptr;
    MultiPartObject3D* _target = nullptr;
    ani2::Animation _animation;
    f32 _speed_scale = 1.0f;
    MultiPartPose _pose;
};

} // namespace game3d
