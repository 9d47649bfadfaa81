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
// null. Reading a prototype also files its action map as the subclass's alias map (g_CharacterAction.h), which the
// character takes at its creation.
//
// Spawning enters the character in the live-character table (MaxLive slots keyed by UID; a full table logs an
// error naming the UID and leaves the character out), takes its skeleton and sizes the pose to it (identity
// bones), makes the three layers, resets the motion state, links its per-frame update after the physics
// world's, makes the alias "idle" the Primary layer's idle action and starts it, updates and applies the layers
// once and writes the pose into the skeleton (which keeps its bind pose until a layer has started an action). Each
// frame then runs the actor's update and as many fixed steps of 1/60 s as the accumulated time strictly exceeds; the
// rest carries over.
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
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Game3D/Actor/g_CharacterPrototype.h"
#include "Engine/Game3D/Kinds/g_ActorKind.h"
#include "Engine/Game3D/Kinds/g_CharacterAction.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Visual/MultiPartPose.h"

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

    // The pose buffer: per bone a matrix, a rotation and a position in one 16-byte-aligned block.
    using Pose = MultiPartPose;

    // The hit records of the interaction pass (g_Character_interact.cpp).
    struct PhaseEntry {
        ShortName usage;
        ShortName action;
        u32 source_mask = 0;
        u32 source_event_type = 0;
        ShortName source_event;
        u32 target_mask = 0;
        u32 target_event_type = 0;
        ShortName target_event;
    };
    struct Contact {
        ShortName usage;
        Character* source = nullptr;
        Character* target = nullptr;
        u32 source_part = 0;
        u32 target_part = 0;
        Vector3 position{0, 0, 0};
    };
    // The state of the action a layer plays (see g_Character_actions.cpp).
    struct ActionState {
        static constexpr u32 ParamCount = 6;
        enum Flags : u8 { flagActive = 0x1, flagFinished = 0x2 };
        enum AutoDeactivation : u8 { autoOn = 0x1, autoPending = 0x2 };

        const cfg_CharacterAction* action = nullptr; // null when none was ever started
        f32 total_time = 0.0f;                       // seconds since the start
        f32 time = 0.0f;                             // the action's clock
        f32 previous_time = 0.0f;                    // its value one advance earlier
        u8 flags = flagFinished;
        ani2::Animation* animation = nullptr; // owned: the clip of a Secondary or Additive action (a player kept
                                              // from a gone character's layer, or a new one)
        f32 speed = 1.0f;
        u8 no_clip = 0; // a Secondary or Additive action without a node: it ends on its first advance
        Character* owner = nullptr;
        u32 fired_points = 0; // bit i: time point i has fired
        f32 duration = 0.0f;  // the longest clip of the action's Animation nodes; 0 when none
        FixedHashTab<u8, 64> fired_usages;
        CArray<f32, ParamCount> parameters;
        f32 auto_deactivation_delay = 0.0f;
        u8 auto_deactivation = 0;
        CArray<ani2::Motion::Node*, cfg_CharacterAction::MaxNodes> nodes;
        u32 starts = 0; // counts the starts, so that time points notice a start made by one of their events

        ActionState() = default;
        ~ActionState();
        ActionState(const ActionState&) = delete;
        ActionState& operator=(const ActionState&) = delete;

        bool is_active() const { return flags & flagActive; }
        bool is_finished() const { return flags & flagFinished; }
        // time / duration; the time itself for a duration of at most 1e-6 (a physics action's time is its
        // tree's phase).
        f32 normalised_time() const;
        // Finished with the defaults of an initialised layer: auto-deactivation off, speed 1, no clip off,
        // duration 0, six zero parameters.
        void finish_quietly();
        void start(const cfg_CharacterAction& started, MeshSkeleton* skeleton, f32 play_speed);
        // The Primary action's tree; blend_source (may be null) is faded out under a Blend node.
        void build_motion(ani2::Motion& tree, ani2::Motion::Node* blend_source);
        // True when the state is not active afterwards.
        bool advance(f32 dx, f32 dy, f32 dz, f32 dt, ani2::Motion* tree);
        void advance_primary(f32 dt, f32 dx, f32 dy, f32 dz, ani2::Motion* tree);
        void fire_time_points(ani2::Motion* tree);
        // The hit phases open now (g_Character_interact.cpp): for each time range holding the normalised time
        // (clamped to [0, 1], 0.001 of slack at both ends), each collision phase of its usage whose usage has not
        // fired, in order; out is emptied first (a null out is the assertion "info" and 0). The count.
        u32 collect_collision_phases(Array<PhaseEntry>* out) const;
    };

    // One action layer: Primary drives the body through its motion tree, Secondary plays a clip over it with
    // fades, Additive adds one on top.
    struct ActionLayer {
        static constexpr u32 MaxQueued = 16;

        u32 type = 0;
        u8 auto_start = 0; // Primary only: its update starts queued and idle actions
        ActionState state;
        CArray<ShortName, MaxQueued> queue;
        CArray<ShortName, MaxQueued> idle; // only entry 0 is used
        ani2::Motion* motion = nullptr;    // owned: the Primary layer's tree
        f32 phase = 0.0f;
        u8 rebuild = 0;
        Character* owner = nullptr;
        // The last update's input, for the step's diagnostics.
        Vector3 displacement{0, 0, 0};
        f32 dt = 0.0f;
        u32 updates = 0;
        // The unknown actions already reported, so that one asked for every frame is reported once.
        static constexpr u32 ReportedUnknown = 4;
        u32 unknown[ReportedUnknown] = {};

        ActionLayer() = default;
        ~ActionLayer();
        ActionLayer(const ActionLayer&) = delete;
        ActionLayer& operator=(const ActionLayer&) = delete;

        void init(u32 layer_type, Character* layer_owner);
        // Starts the action of that name; false (logged, an unknown one once for the layer) for an unknown action
        // or another layer's, false
        // (silently) while the current one may not be interrupted or without a skeleton.
        bool set_action(const ShortName& name, MeshSkeleton* skeleton, f32 speed);
        // The same without the interruption rule.
        void force_action(const ShortName& name, MeshSkeleton* skeleton, f32 speed);
        void update(f32 dx, f32 dy, f32 dz, f32 step_dt, MeshSkeleton* skeleton);
        void apply_pose(Pose& pose);
        bool is_active() const { return state.is_active(); }
        // Active and playing its idle action.
        bool is_idle() const;
        // The current action's name, whether or not it still runs; null when none was ever started.
        const char* current_action() const { return state.action ? state.action->name.text() : nullptr; }
        // The Secondary layer's weight over the pose: the fade in or out, 1 between them or without a blend-in.
        f32 blend_weight() const;

    private:
        bool start(const ShortName& name, MeshSkeleton* skeleton, f32 speed, bool forced);
        bool interruptible() const;
    };
    struct ForceSlot {
        bool active = false;
        Vector3 direction{0, 0, 0};
    };
    // A look-at tracker slot over the skeleton's tracker of the same index (g_Character_trackers.cpp).
    struct TrackerSlot {
        enum Flags : u8 {
            flagBlending = 0x01,   // a fade runs
            flagFadingIn = 0x02,   // clear: the fade runs out
            flagTakeAtOnce = 0x04, // the next target is taken without a transition
            flagPrimary = 0x08,    // the aim point goes to "target.x", "target.y", "target.z"
            flagLimited = 0x10,    // the horizontal angle limit applies
            flagFrozen = 0x20      // the target actor is not followed
        };
        i32 index = -1; // the skeleton tracker; -1 for a free slot
        f32 weight = 1.0f;
        f32 time = 1.0f; // seconds from the previous target to the new one
        f32 progress = 0.0f;
        Vector3 previous_target{0, 0, 0};
        Vector3 new_target{0, 0, 0};
        f32 blend_time = 0.1f; // seconds of a fade in or out
        f32 blend_timer = 0.0f;
        u32 target_uid = 0; // the actor aimed at; 0 none
        f32 cos_limit = 0.0f;
        u8 flags = 0;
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
    // Part 0 and the ground phantom go to the place less the pivot (unrotated), the character counts as airborne and
    // part 0 takes the airborne gravity force.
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

    // ---- actions (g_Character_actions.cpp) ----
    // An alias is resolved through the subclass's alias map: an empty alias warns "empty alias\n", an alias the map
    // does not hold names its own action, a mapped empty name warns "invalid mapping \"%s\" - \"%s\"\n" (and
    // names no action).
    ShortName resolve_action(const char* alias) const;
    // Loads every action description file matching the pattern (the package file system); the number stored.
    static u32 load_actions(const char* pattern);
    bool set_primary_action(const char* alias, f32 speed = 1.0f);
    void force_primary_action(const char* alias, f32 speed = 1.0f);
    // Appends to the Primary layer's queue; a full queue (16) ignores the request.
    void enqueue_primary_action(const char* alias);
    bool set_secondary_action(const char* alias, f32 speed = 1.0f);
    bool set_additive_action(const char* alias, f32 speed = 1.0f);
    // The layer's idle action (layer type 1 to 3; other values do nothing); starts nothing.
    void set_idle_action(u32 layer_type, const char* alias);
    // Primary parameter i (assertion "i<_size" from 6 on, nothing written).
    void set_action_param(u32 i, f32 value);
    // When the Primary action has the resolved name: its auto-deactivation switches on after the delay.
    void set_primary_action_value(const char* alias, f32 delay);
    // When the Primary action has the resolved name: auto-deactivation on or off, with the body's damping.
    void set_primary_action_auto_deactivation(const char* alias, bool on);
    bool primary_action_active(const char* alias) const;
    bool primary_attack_action_active() const;
    // Some active layer's action has a time range of the usage holding its normalised time; a null usage stands for
    // the no-name value (hash 0).
    bool any_action_in_range(const char* usage) const;
    bool primary_action_interruptible() const;
    // The note lines of actions starting and ending ("game3d.Character"); off at start.
    static void set_action_tracing(bool on);
    static bool action_tracing();
    // The Primary layer's root motion since the physics last took it.
    const Vector3& root_motion() const { return _root_motion; }
    void add_root_motion(const Vector3& delta) { _root_motion += delta; }
    const Vector3& pending_impulse() const { return _pending_impulse; }
    void add_pending_impulse(const Vector3& impulse) { _pending_impulse += impulse; }
    const Vector3& impulsive_torque() const { return _torque; }
    f32 impulsive_torque_remaining() const { return _torque_remaining; }
    void start_impulsive_torque(const Vector3& torque, f32 time);
    // Body part 0's linear damping: the pair given, or the character's default one.
    void set_body_damping(f32 damping, f32 k);
    void set_default_body_damping() { set_body_damping(_default_damping, _default_damping_k); }
    u8 impulsive_torque_enabled() const { return _torque_enabled; }

    // ---- the physics hooks (g_Character_physics.cpp) ----
    // Before the library's step: part 0 turns the Primary action's force profile, the motion controls, the pending
    // impulse, the impulsive torque and the anti-collision push into forces; then every part's call decides from the
    // ground phantom's contacts with the clip mesh whether the character stands or touches a wall and sets part 0's
    // gravity force for that state (left to the link while the representation has a hinge link).
    void pre_step(u32 part_index, RigidBody* body) override;
    // After it, part 0 only: the motion constraints, the root motion, the body's transform into the node (the pivot
    // added unrotated), the body's velocity into the actor and the skidding damping of locomotion actions.
    void post_step(u32 part_index, RigidBody* body, f32 dt) override;
    // The contact hook: the ground phantom's first contact with an object. An actor's body part (user type 10)
    // raises "CharacterTouchedActor" with "character" and "actor" at once; other objects are ignored.
    void on_touched_actor(CollisionObject* object);
    void on_enter(CollisionObject* object) override { on_touched_actor(object); }
    void on_contact(CollisionObject* object, f32 px, f32 py, f32 pz, f32 nx, f32 ny, f32 nz, f32 depth) override;
    void on_leave(CollisionObject* object) override { (void)object; }

    // ---- trackers (g_Character_trackers.cpp) ----
    // Each operation that needs the skeleton raises the assertion "_skeleton" without one and then changes
    // nothing; slot indices of MaxTrackers or more are ignored.
    //
    // Takes the lowest free slot for a skeleton tracker on the bone (its reference the bone's transform,
    // identity for an unknown bone) and returns the slot; -1 when every slot is taken or the skeleton takes no
    // tracker (an unknown bone). The slot starts with weight 1, time 1 s, blend time 0.1 s, both targets at the
    // tracker's aim and takes its first target at once; it keeps its primary-target flag.
    i32 add_tracker(const char* bone_name, i32 axis);
    void remove_tracker(u32 i);
    // The lowest slot in use; nothing when none is.
    void remove_first_tracker();
    // Fades the tracker in (continuing a fade-out from the same weight) and aims from where it aims now.
    void enable_tracker(u32 i);
    // Fades an enabled tracker out (continuing a fade-in from the same weight).
    void disable_tracker(u32 i);
    void disable_trackers();
    void set_tracker_time(u32 i, f32 seconds);
    void set_tracker_blend_time(u32 i, f32 seconds);
    void set_tracker_weight(u32 i, f32 weight);
    // The actor the tracker follows each step (0 none).
    void set_tracker_target(u32 i, u32 uid);
    void set_tracker_as_primary_target(u32 i, bool on);
    void freeze_tracker(u32 i, bool frozen);
    // Targets outside angle radians of the node's facing, in its horizontal plane, are moved onto the limit at
    // their horizontal distance and the node's height.
    void limit_tracker_angle(u32 i, f32 angle);
    // The skeleton tracker's angle limit and the slot's own (bit 4) both go, so the limit is really gone.
    void remove_tracker_angle_limit(u32 i);
    // A new target: the aim moves to it from where it aims now over the slot's time (or at once after add).
    void update_tracker(u32 i, const Vector3& target);
    // Step 7 of the step: follow target actors, move the aims, run the fades (weight b^2 (3 - 2b)), solve the
    // skeleton's trackers and publish the primary target. A time or blend time of at most 1e-6 takes the target
    // or ends the fade at once.
    void advance_trackers(f32 dt);

    // ---- bones, drawing, poses (g_Character_trackers.cpp) ----
    // The bone's world transform; identity without a skeleton, and identity with "{%u} character-skeleton has
    // no bone named \"%s\", returning identity-xform\n" for an unknown bone.
    Matrix4 bone_transform(const char* bone_name);
    // Pass 2: the collision parts as wire spheres and boxes (magenta to red by part index) and the motion
    // controls, then the actor's own drawing; other passes only the actor's.
    void draw(RenderDX9& device, u32 pass) override;
    // One step of 0.001 s of the live character of the UID ("EnsurePoseValid"); a missing actor or one of
    // another class is logged and ignored.
    static void ensure_pose_valid_by_uid(u32 uid);

    // ---- interactions and events (g_Character_interact.cpp) ----
    // The world's first step each frame: characters too close push apart (an idle one starts its
    // anti-collision action), and attack swings raise hit events on both sides. Characters that are killed or
    // not in the live table take no part.
    static void update_interactions();
    // Appends one contact per pair of S's parts carrying every tag of source_mask and T's parts carrying every
    // tag of target_mask (sphere against sphere or box; two boxes are not tested) that overlap at one of the
    // samples of S's last step, both parts moving from their previous to their current transform.
    static void test_part_contacts(Character* s, Character* t, u32 source_mask, u32 target_mask,
                                   Array<Contact>& contacts);
    // Step 8: "CharacterLanded" on the first step the ground ray finds ground, "ActorLanded" and
    // "CharacterHitWall" for the landed and wall-hit bits the physics step set.
    void raise_ground_events();
    // Step 9: the collision parts follow their bones (a missing bone logs and leaves the part at the actor's
    // feet) and the reach radius follows the parts.
    void update_collision_parts();
    f32 reach_radius() const { return _reach_radius; }
    const Vector3& anti_collision_force() const { return _anti_collision; }
    const Matrix4* previous_part_transform(u32 i) const {
        return i < _previous_part_xforms.count() ? &_previous_part_xforms[i] : nullptr;
    }
    const CharacterPrototype::CharCollision* collision_description() const { return _collision_parts; }
    // The collision flags bit 3 (hits), for EnablePartCollision.
    void enable_part_collision(bool on) {
        _collision_flags = on ? u8(_collision_flags | collisionParts) : u8(_collision_flags & ~collisionParts);
    }
    // The collision flags bit 1 (character collision), for EnableCharacterCollision.
    void enable_character_collision(bool on) {
        _collision_flags =
            on ? u8(_collision_flags | collisionCharacters) : u8(_collision_flags & ~collisionCharacters);
    }
    // The ground and wall state the physics step writes (GroundBits) and step 8 reads.
    void set_ground_state(u8 bits) { _ground = bits; }
    void set_wall_contact(const Vector3& normal, const Vector3& point) {
        _wall_normal = normal;
        _wall_point = point;
    }
    void set_velocity_before_wall(const Vector3& v) { _velocity_before_wall = v; }
    void set_airborne_velocity(const Vector3& v) { _airborne_velocity = v; }
    const Vector3& falling_velocity() const { return _falling_velocity; }

    // ---- state ----
    f32 fixed_step() const { return _fixed_step; }
    f32 step_accumulator() const { return _accumulator; }
    const Vector3& horizontal_displacement() const { return _horizontal; }
    f32 vertical_displacement() const { return _vertical; }
    MeshSkeleton* skeleton() const { return _skeleton; }
    const Pose& pose() const { return _pose; }
    const CharacterAliasMaps::Map* alias_map() const { return _alias_map; }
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
    // Written by the pre-step: the wall contact that began last, the body's velocity before it and while airborne.
    const Vector3& wall_normal() const { return _wall_normal; }
    const Vector3& wall_point() const { return _wall_point; }
    const Vector3& velocity_before_wall() const { return _velocity_before_wall; }
    const Vector3& airborne_velocity() const { return _airborne_velocity; }
    f32 default_linear_damping() const { return _default_damping; }
    f32 default_linear_damping_k() const { return _default_damping_k; }
    u32 collision_part_count() const { return _part_count; }
    i32 part_bone_index(u32 i) const { return i < _bone_indices.count() ? _bone_indices[i] : -1; }
    const Matrix4* part_transform(u32 i) const { return i < _part_xforms.count() ? &_part_xforms[i] : nullptr; }
    f32 last_step_duration() const { return _last_step_duration; }
    bool hooks_attached() const;

    // ---- the script table "Character" (g_Character_script.cpp) ----
    // Turns the character of the UID to look at the point from where it stands (pitching up or down with it); its
    // position stays. A missing actor or one of another class is logged ("RotateToPoint") and ignored.
    static void rotate_to_point(u32 uid, f32 x, f32 y, f32 z);
    // The table's 34 functions; registered when the program starts, its Lua table made by initialize_module.
    static const ScriptableBase::TypeInfo& type_info();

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
    // The collision parts' lists and the pose's block go to the storage kept for the next character (at the end),
    // or come from it (at the set-up of one that has none).
    void keep_storage();
    void take_storage();
    void write_pose();
    // The skeleton's part that the clips of the action's Animation nodes name as their motive node (the first
    // clip that names one), -1 when they name none or no part is bound to it.
    i32 motive_part_of(const cfg_CharacterAction* action) const;
    // Time point i of the action fires: its event, effect, tag or representation part.
    void fire_time_point(const cfg_CharacterAction& action, u32 i);
    ActionLayer* layer_of(u32 type) { return type >= 1 && type <= _layers.count() ? &_layers[type - 1] : nullptr; }

    f32 _fixed_step = 0.01f;
    f32 _accumulator = 0.0f;
    Vector3 _horizontal{0, 0, 0};
    f32 _vertical = 0.0f;
    Vector3 _last_step_position{0, 0, 0};
    u8 _step_flags = 0;
    f32 _last_step_duration = 0.0f;
    MeshSkeleton* _skeleton = nullptr;
    Pose _pose;
    // The Primary action whose clips decided the skeleton's motive part, and that part (-1: none).
    const cfg_CharacterAction* _motive_action = nullptr;
    i32 _motive_part = -1;
    CArray<ActionLayer, 3> _layers;
    const CharacterAliasMaps::Map* _alias_map = nullptr;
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
    Vector3 _wall_normal{0, 0, 0};
    Vector3 _wall_point{0, 0, 0};
    Vector3 _velocity_before_wall{0, 0, 0};
    Vector3 _airborne_velocity{0, 0, 0};
    Vector3 _falling_velocity{0, 0, 0};
    u8 _collision_flags = 0;
    Phantom* _phantom = nullptr;
};

} // namespace game3d
