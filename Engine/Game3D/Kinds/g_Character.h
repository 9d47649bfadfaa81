// Character: the actor kind of animated, physically driven creatures (class "Character", log channels
// "Character" and "game3d.Character"). Besides the actor's parts a character has the skeleton of its first
// multi-mesh part with a pose buffer, three action layers (Primary, Secondary, Additive) that pose that
// skeleton, a fixed-rate step, six force slots, collision parts bound to bones, four tracker slots and a
// ground phantom that follows its body part 0.
//
// The kind's class object keeps one CharacterPrototype ("game3d.Character.Prototype") per subclass, at most
// MaxPrototypes of them (a further subclass is refused with an error naming it). Creating a character: the
// prototype's tags, pivot, visual representation, representation and actor animations and default skin; the
// root-motion frame (the node of the first multi-mesh part, identity without one); the physical representation
// from "physics" (user type 10, the character as owner and step hook) and, when part 0 is a used rigid body that
// is not kinematic, a ground phantom of part 0 enlarged by 0.08, following it, in part 0's groups with the mask
// "world", whose first contact with an object is touched(); the ground, skidding and damping values; the collision
// parts (bone indices -1, transforms zero) and the default behaviour; then the initial variables and the
// creation transform. An unknown subclass logs "can't create Character of unknown sub-class \"%s\"\n" and gives
// null.
//
// Spawning enters the character in the live-character table (MaxLive slots keyed by UID; a full table logs an
// error naming the UID and leaves the character out), takes its skeleton and sizes the pose to it (identity
// bones), makes the three layers, resets the motion state, links its per-frame update after the physics
// world's and writes the pose into the skeleton. Each frame then runs the actor's update and as many fixed
// steps of 1/60 s as the accumulated time strictly exceeds; the rest carries over.
//
// Killing takes the bodies out of the physics world and stops the physics hooks; releasing leaves the table,
// releases the phantom, destroys the physical representation, lets every node hanging on the character's node
// go and runs the actor's release. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/CArray.h"
#include "Core/ct/FixedHashTab.h"
#include "Core/math/Quaternion.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_CharacterPrototype.h"
#include "Engine/Game3D/Kinds/g_ActorKind.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Physics20/phys_Phantom.h"

class MeshSkeleton;

namespace game3d {

class Character : public Actor, public PhysicalRepresentation::StepHook, public PhantomListener {
public:
    static constexpr const char* Channel = "Character";
    static constexpr const char* ModuleChannel = "game3d.Character";
    static constexpr u32 MaxForceCount = 6;
    static constexpr u32 MaxTrackers = 4;
    static constexpr u32 MaxPrototypes = 64;
    static constexpr u32 MaxLive = 128;
    static constexpr f32 FixedStep = 1.0f / 60.0f;
    static constexpr f32 PhantomMargin = 0.08f;
    // The class name record "Character"; its hash is the class id of every character.
    static const ShortName ClassName;
    using Class = AliasedKindClass<CharacterPrototype>;
    using LiveTable = FixedHashTab<Character*, MaxLive>;

    enum LayerType : u32 { layerPrimary = 1, layerSecondary = 2, layerAdditive = 3 };
    enum CollisionFlags : u8 {
        collisionOverlapping = 0x1,
        collisionCharacters = 0x2,
        collisionDuringAttack = 0x4,
        collisionParts = 0x8
    };
    enum GroundBits : u8 {
        groundGrounded = 0x01,
        groundChanged = 0x02,
        groundLanded = 0x04,
        groundWall = 0x08,
        groundWallHit = 0x10,
        groundEventsEnabled = 0x20,
        groundLandedRaised = 0x40,
        groundKeep = 0x80
    };

    // The pose buffer: bone matrices, rotations and positions in one 16-byte-aligned block.
    struct Pose {
        u32 count = 0;
        Matrix4* matrices = nullptr;
        Quaternion* rotations = nullptr;
        Vector3* positions = nullptr;
        void* block = nullptr;
    };
    // One action layer: what it plays comes with the character's actions; until then a layer has no action,
    // and its step only records the displacement and time it was given.
    struct ActionLayer {
        u32 type = 0;
        const char* current_action = nullptr; // the current action's name; null for none
        Vector3 displacement{0, 0, 0};        // the last step's input
        f32 dt = 0.0f;
        u32 updates = 0;

        void init(u32 layer_type);
        bool is_active() const { return current_action != nullptr; }
        void update(f32 dx, f32 dy, f32 dz, f32 step_dt, MeshSkeleton* skeleton);
        // Writes the current action's pose; nothing without one.
        void apply_pose(Pose& pose) const { (void)pose; }
    };
    struct ForceSlot {
        bool active = false;
        Vector3 direction{0, 0, 0};
    };
    struct TrackerSlot {
        i32 index = -1;
    };

    Character(const ShortName* class_name, const ShortName* subclass_name);
    ~Character() override;
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    // ---- the primary interface ----
    u32 skin_count() const override { return KindSkins::count(*this); }
    const char* skin_name(u32 index) const override { return KindSkins::name(*this, index); }
    u32 current_skin() const override { return KindSkins::current(*this); }
    bool select_skin(u32 index) override { return KindSkins::select(*this, index); }
    // On every multi-mesh part by name ignoring case; true without a visual representation. A multi-mesh part
    // without such a skin logs "ignoring unknown skin \"%s\" for part [%u]\n" and makes the answer false.
    bool select_skin_by_name(const char* name) override;
    void on_spawned(const char* behaviour_name) override;
    void on_killed() override;
    void release() override;
    // The body's placement comes with the character's physics; until then the physical representation's part 0
    // takes the position or transform.
    void place_at(f32 x, f32 y, f32 z) override;
    void place(const Matrix4& world) override;
    void reserved_hook3(u32 a, u32 b, u32 c) override {
        (void)a;
        (void)b;
        (void)c;
    }
    void reserved_hook2a(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }
    void reserved_hook2b(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }
    void on_collision_activated(bool on) override;
    // "  primary-action:\n" and "    cur : \"%s\"\n" (the name or "<none>"), the same for the secondary and the
    // additive layer.
    void dump_details() override;

    // ---- the per-frame update and the fixed step ----
    void update(f32 dt_ms) override;
    // One fixed step of dt seconds.
    void step(f32 dt);

    // ---- forces ----
    // Slot below MaxForceCount (assertion "force_i < MaxForceCount", nothing written otherwise): active, the
    // direction normalised when its length exceeds 1e-6, else stored as given.
    void apply_force(u32 slot, f32 x, f32 y, f32 z);
    void clear_force(u32 slot);
    // Every rigid-body part's linear and angular velocity become zero.
    void reset_velocities();

    // ---- the physics hooks (the steps of the physics come with the character's physics) ----
    void pre_step(u32 part_index, RigidBody* body) override;
    void post_step(u32 part_index, RigidBody* body, f32 dt) override;
    // The contact hook: the ground phantom's first contact with an object. An actor's body part (user type 10)
    // raises "CharacterTouchedActor" with "character" and "actor" at once; other objects are ignored.
    void on_touched_actor(CollisionObject* object);
    void on_enter(CollisionObject* object) override { on_touched_actor(object); }
    void on_contact(CollisionObject* object, f32 px, f32 py, f32 pz, f32 nx, f32 ny, f32 nz, f32 depth) override;
    void on_leave(CollisionObject* object) override { (void)object; }

    // ---- state ----
    f32 fixed_step() const { return _fixed_step; }
    f32 step_accumulator() const { return _accumulator; }
    const Vector3& horizontal_displacement() const { return _horizontal; }
    f32 vertical_displacement() const { return _vertical; }
    MeshSkeleton* skeleton() const { return _skeleton; }
    const Pose& pose() const { return _pose; }
    u32 layer_count() const { return _layers.count(); }
    const ActionLayer* layer(u32 i) const { return i < _layers.count() ? &_layers[i] : nullptr; }
    const Matrix4& root_motion_frame() const { return _root_motion_frame; }
    const ForceSlot& force(u32 slot) const { return _forces[slot < MaxForceCount ? slot : 0]; }
    const TrackerSlot& tracker(u32 i) const { return _trackers[i < MaxTrackers ? i : 0]; }
    Phantom* ground_phantom() const { return _phantom; }
    u8 ground_state() const { return _ground; }
    u32 ground_ray_mask() const { return _ground_ray_mask; }
    u8 collision_flags() const { return _collision_flags; }
    f32 landing_height() const { return _landing_height; }
    f32 grounded_gravity() const { return _grounded_gravity; }
    f32 airborne_gravity() const { return _airborne_gravity; }
    f32 max_wall_normal_y() const { return _max_wall_normal_y; }
    f32 skidding_k() const { return _skidding_k; }
    f32 skidding_threshold() const { return _skidding_threshold; }
    f32 default_linear_damping() const { return _default_damping; }
    f32 default_linear_damping_k() const { return _default_damping_k; }
    u32 collision_part_count() const { return _part_count; }
    i32 part_bone_index(u32 i) const { return i < _bone_indices.count() ? _bone_indices[i] : -1; }
    const Matrix4* part_transform(u32 i) const { return i < _part_xforms.count() ? &_part_xforms[i] : nullptr; }
    f32 last_step_duration() const { return _last_step_duration; }
    bool hooks_attached() const;

    // ---- the class and the module ----
    static Class& actor_class();
    // The live character of the UID, or null.
    static Character* find_live(u32 uid);
    static const LiveTable& live_table();
    // The class, the enumerations, the collision tags, the events and the variables.
    static void initialize_module();
    static void uninitialize_module();

    // The set-up from the prototype (creation's step between construction and the initial variables).
    void set_up(const CharacterPrototype& prototype);

private:
    void build_physics(const PhysicalRepresentation::Descriptor& descriptor);
    void destroy_physics();
    void take_skeleton();
    bool size_pose(u32 count);
    void free_pose();
    void write_pose();

    f32 _fixed_step = 0.01f;
    f32 _accumulator = 0.0f;
    Vector3 _horizontal{0, 0, 0};
    f32 _vertical = 0.0f;
    Vector3 _last_step_position{0, 0, 0};
    u8 _step_flags = 0;
    f32 _last_step_duration = 0.0f;
    MeshSkeleton* _skeleton = nullptr;
    Pose _pose;
    CArray<ActionLayer, 3> _layers;
    const void* _alias_map = nullptr;
    Vector3 _root_motion{0, 0, 0};
    Matrix4 _root_motion_frame;
    Vector3 _pending_impulse{0, 0, 0};
    Vector3 _torque{0, 0, 0};
    f32 _torque_remaining = 0.0f;
    f32 _torque_total = 0.0f;
    u8 _torque_enabled = 0;
    f32 _landing_height = 0.0f;
    f32 _landing_normal_y = 0.0f;
    f32 _grounded_gravity = 0.0f;
    f32 _airborne_gravity = 0.0f;
    u8 _ground = 0;
    u32 _ground_ray_mask = 0;
    f32 _max_wall_normal_y = 0.0f;
    f32 _default_damping = 0.0f;
    f32 _default_damping_k = 0.0f;
    f32 _skidding_k = 0.0f;
    f32 _skidding_threshold = 0.0f;
    ForceSlot _forces[MaxForceCount];
    TrackerSlot _trackers[MaxTrackers];
    const CharacterPrototype::CharCollision* _collision_parts = nullptr;
    u32 _part_count = 0;
    Array<Matrix4> _part_xforms;
    Array<Matrix4> _previous_part_xforms;
    Array<i32> _bone_indices;
    f32 _reach_radius = 1.0f;
    Vector3 _anti_collision{0, 0, 0};
    u8 _collision_flags = 0;
    Phantom* _phantom = nullptr;
};

} // namespace game3d
