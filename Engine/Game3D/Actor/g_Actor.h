// Actor: the common base of every object that lives in the game world (characters, weapons, items, pawns,
// decorations, projectiles, area damage, missiles).
//
// An actor is at once a per-frame object (its Updatable's enabled flag is the switch of its updates, off at
// construction), a scene node (class name "game3d.Actor"), a receiver of world events (its EventListener part
// forwards to handle_event), an event source with four listener slots, the owner of a handle of type 1 in the
// handle table and a script object of the class "Actor". Each actor takes a UID from a process-wide counter
// (the first actor of the process gets 1) that is never reused. It carries a class and a subclass name (their
// hashes are the class and subclass ids), a label, tags of the type "game3d.Actor.Tags", a behaviour group, the
// setters of its motion controls and its dynamic response.
//
// The kinds derive from it and supply the pure operations: place_at and place move their physics to a position
// or a transform; the three reserved hooks are kept with their arities and are empty in every kind here.
// The physical representation stays null in the base (the kinds own it); the visual one is the actor's own,
// made by build_visual_representation and deleted with the actor.
//
// The actor module (initialize_module, uninitialize_module; the world's "actor" row) keeps the scene "Actor",
// the actors' kd-tree, the tag type, the script class and the frame counters. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Core/ct/BitArray.h"
#include "Core/ct/CArray.h"
#include "Core/ct/Handle.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/AABB.h"
#include "Core/math/BoundingSphere.h"
#include "Core/math/KDTree.h"
#include "Core/script/script_ScriptableBase.h"
#include "Core/str/FixedString.h"
#include "Engine/Game3D/Actor/g_ActorClass.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_PropSet.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_World3D.h"

#include <new>

class RigidBody;
namespace l3d {
class Graph;
}

namespace game3d {

class PhysicalRepresentation;
class BehaviorGroup;

// One behaviour of an actor's behaviour group, supplied by the kinds and the game. Enabled at construction.
class Behavior {
public:
    explicit Behavior(u32 priority = 0, u32 period_ms = 0) : priority(priority), period_ms(period_ms) {}
    virtual ~Behavior() = default;
    Behavior(const Behavior&) = delete;
    Behavior& operator=(const Behavior&) = delete;

    virtual const char* name() const = 0;
    virtual void update(u32 dt_ms) = 0;
    virtual void start() {}
    virtual void stop() {}
    virtual void on_inserted() {}
    virtual i32 query() { return 0; }
    virtual void reset() {}
    virtual bool can_run() { return true; }
    virtual void draw(RenderDX9& device) { (void)device; }

    BehaviorGroup* owner = nullptr;
    u32 priority;
    Behavior* next = nullptr;
    // 0: updated at every group update; else once per period, with that update's dt.
    u32 period_ms;
    u32 accumulated_ms = 0;
    bool enabled = true;
};

// An owner of per-owner number variables, kept sorted by id.
class SharedDataOwner {
public:
    virtual ~SharedDataOwner() = default;
    // Overwrites the id's value or inserts it at its sorted place; true (false only when no memory could be had).
    virtual bool set_number_var(u32 id, f32 value);
    // The id's value; a missing id gives 0 and false with "unknown variable [%08X], returning zero\n".
    virtual bool number_var(u32 id, f32& value) const;
    u32 number_var_count() const { return _vars.count(); }

protected:
    struct Var {
        u32 id;
        f32 value;
    };
    // The index of the first entry whose id is not below id.
    u32 lower_bound(u32 id) const;
    Array<Var> _vars;
};

// The behaviours of an actor: an exclusive list, of which one behaviour runs at a time, and a concurrent list,
// all of which run. Both lists are ordered by priority, highest first, the newest first among equals. The
// group does not own its behaviours.
class BehaviorGroup : public SharedDataOwner {
public:
    enum List : u32 { listExclusive, listConcurrent };

    virtual void stop_all();
    virtual void draw(RenderDX9& device);
    virtual void update(u32 dt_ms);
    virtual void insert(Behavior* behavior, List list);

    Behavior* exclusive() const { return _exclusive; }
    Behavior* concurrent() const { return _concurrent; }
    Behavior* current() const { return _current; }
    // The query answer of the first behaviour of that name, exclusive list first; 0 for none or null.
    i32 query(const char* name) const;

private:
    static void period_step(Behavior* behavior, u32 dt_ms);

    Behavior* _exclusive = nullptr;
    Behavior* _concurrent = nullptr;
    Behavior* _current = nullptr;
};

class Actor : public Updatable, public Node3D, public EventListener, public ScriptableBase {
public:
    static constexpr u32 MaxListeners = 4;
    static constexpr u32 MaxForces = 8;
    static constexpr u32 MaxMotionConstraints = 4;
    static constexpr u32 MaxAttached = 8;
    static constexpr u32 HandleType = 1;
    static constexpr const char* TagTypeName = "game3d.Actor.Tags";
    static constexpr const char* SceneName = "Actor";

    // The active bit last: the actor's per-frame step tests it with the flags that follow the control, on their line.
    struct WaypointControl {
        Array<Vector3> waypoints;
        Vector3 direction{0, 0, 0};
        f32 motive_force = 200.0f;
        f32 threshold = 0.1f;
        u32 follow_uid = 0;
        bool last_reached = false;
        bool force_along_body_axis = false;
        bool path_changed = true;
        bool ignore_y = true;
        bool active = false;

        // The motion steps (Actor/g_Actor_motion.cpp). The per-frame step: follows the followed actor, aims
        // at waypoint 0 from the actor's world position and advances past a reached point.
        void update(const Vector3& position);
        // The force toward waypoint 0 (or along the body's Z axis) on the body; whether the control is active.
        bool apply(RigidBody& body) const;
        // The defaults of every field but the list.
        void reset();
        bool is_active() const { return active; }
        // Waypoint 0 while active, else (0, 0, 0).
        Vector3 target_point() const;
        void debug_draw(const Vector3& position) const;
    };
    struct TargetingControl {
        enum Flags : u8 {
            targetTorqueMode = 0x01,
            targetLocked = 0x02,
            targetLockChanged = 0x04,
            targetYawRateApplied = 0x08,
            targetStopRequested = 0x10
        };
        Vector3 target_point{0, 0, 0};
        u32 target_uid = 0;
        f32 torque = 0.0f;
        f32 torque_command = 0.0f;
        f32 yaw_rate = 3.141592f;
        f32 yaw_rate_command = 0.0f;
        u8 flags = targetTorqueMode;

        // The torque or yaw-rate command toward the target, from the actor's world position and rotation.
        void update(const Vector3& position, const Matrix3& rotation);
        // Before the library step: the torque about the body's Y axis, then the yaw-rate command (or the stop).
        void apply_torque(RigidBody& body) const;
        void apply_velocity(RigidBody& body);
        // After the library step: the yaw-rate command taken off the body's spin again.
        void remove_yaw_rate(RigidBody& body) const;
        // The defaults but the mode bit and the torque.
        void reset();
        void debug_draw(const Vector3& position) const;
    };
    struct BounceControl {
        f32 params[4] = {1.0f, 0.5f, 0.0f, 100.0f};
        Vector3 force{0, 0, 0};
        bool enabled = false;
        bool active = false;

        // Does nothing: no bounce is defined, so the control never becomes active.
        void update(const Vector3& position) { (void)position; }
        // While active: the bounce force on the body; a null body is the assertion "body".
        void apply(RigidBody* body) const;
        void debug_draw(const Vector3& position) const;
    };
    struct Force {
        f32 x, y, z, time;
    };
    // What count_down reads and writes every frame first, then the queue from its head: a frame with a force or
    // two queued reads one line of the response.
    struct DynResponse {
        u32 force_count = 0;
        f32 impulse_hold = 0.0f;
        bool forces_pending = false;
        Force forces[MaxForces] = {};
        Vector3 impulse{0, 0, 0};

        // Before the library step: every queued force, then the pending impulse once.
        void apply(RigidBody& body);
        // The per-frame step's timers (dt in seconds): expired forces leave the queue in order, the hold time
        // runs down.
        void count_down(f32 dt) {
            if (force_count != 0)
                expire_forces(dt);
            else
                forces_pending = false;
            impulse_hold -= dt;
        }
        // The queue part of count_down.
        void expire_forces(f32 dt);
    };
    enum MotionConstraintType : u32 { mcNone, mcHeading, mcPath, mcPathVelocity };
    struct MotionConstraint {
        u32 type = mcNone;
        Vector3 direction{0, 0, 0};
        const l3d::Graph* path_graph = nullptr;
    };
    // One actor a host carries: the locator or bone it hangs on (its first 11 characters), empty for a
    // skeleton attach.
    struct AttachedActor {
        Actor* actor = nullptr;
        FixedString<16> locator;
    };
    enum StateFlags : u8 { stateVelocityLimit = 0x01, stateBehavioursEnabled = 0x02 };
    enum ActivationFlags : u8 { activationDeactivated = 0x01, activationFoundFar = 0x02 };
    enum MotionFlags : u8 { motionAutoSnap = 0x01, motionZLocked = 0x02 };

    // A null class name gives the empty name with hash 0 (class id 0); so does a null subclass name.
    Actor(const ShortName* class_name, const ShortName* subclass_name);
    ~Actor() override;
    // Actors are made from blocks of places of their kind's size, one after the other on cache lines of their own,
    // which are kept for the next ones (g_ActorPlaces.cpp): a walk over many of them then reads memory at an even
    // stride. A place given back is the next one of its size handed out; the nothrow form gives null when no block
    // can be had.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* place, size_t size) noexcept;
    static void operator delete(void* place, const std::nothrow_t&) noexcept;

    // ---- the primary interface ----
    // The bounding sphere: physics part 0's, or without a physical representation the world position with
    // radius 0.
    virtual void center(BoundingSphere& out);
    // The world box: physics part 0's, or without a physical representation the box of 0.1 around the world
    // position.
    virtual void aabb(AABB& out);
    virtual u32 skin_count() const { return 1; }
    virtual const char* skin_name(u32 index) const {
        (void)index;
        return "base";
    }
    virtual u32 current_skin() const { return 0; }
    virtual bool select_skin_by_name(const char* name) {
        (void)name;
        return false;
    }
    virtual bool select_skin(u32 index) {
        (void)index;
        return false;
    }
    // Calls dump_details.
    virtual void dump();
    virtual i32 query_behaviour(const char* name) { return _behaviours.query(name); }
    // The base part of the spawn set-up: activation flags off, the spawn position taken, the pending dynamic
    // response cleared (the force records stay), physics part 0's body type saved, the actor's UID written into
    // its particle systems. The name is the kinds' to use.
    virtual void on_spawned(const char* behaviour_name);
    virtual void on_killed() {}
    // Just before deletion: the nodes hanging on the multi-mesh parts are let go, the visual representation
    // is cleared (it stays until the destructor) and the generic and representation animations are deleted.
    virtual void release();
    virtual void periodic_update(u32 period_ms) { (void)period_ms; }
    virtual void place_at(f32 x, f32 y, f32 z) = 0;
    virtual void reserved_hook3(u32 a, u32 b, u32 c) = 0;
    virtual void place(const Matrix4& world) = 0;
    virtual void reserved_hook2a(u32 a, u32 b) = 0;
    virtual void reserved_hook2b(u32 a, u32 b) = 0;
    // 0: not handled.
    virtual u32 handle_event(const Event& event) {
        (void)event;
        return 0;
    }
    virtual void on_collision_activated(bool on) { (void)on; }
    virtual void dump_details() {}

    // ---- the bases' slots ----
    // The base per-frame step, dt in milliseconds (below, its parts in Actor/g_Actor_update.cpp): waypoint step
    // from the world position, timed forces, representation parts and animations, generic animations (placed
    // from the spawn position), behaviours and the periodic update (a period of 0 fires once in a frame with
    // time accumulated), ground snapping, Z lock, speed limit. The kinds call it from their own update, which
    // inlines it.
    inline void update(f32 dt_ms) override;
    // Pass 2 only: the behaviours' debug drawing.
    void draw(RenderDX9& device, u32 pass) override;
    const HString& class_name() const override;
    void on_event(const Event& event) override { handle_event(event); }

    // ---- the event source ----
    // Takes the first free slot unless the listener is already held; a fifth or a null one changes nothing.
    void add_event_listener(EventListener* listener);
    void remove_event_listener(EventListener* listener);
    EventListener* event_listener(u32 slot) const { return slot < MaxListeners ? _listeners[slot] : nullptr; }

    // ---- classes, prototypes and creation (g_ActorClass.cpp, g_Actor_create.cpp) ----
    using CreateDesc = ActorCreateDesc;
    // Appends the class object to the registry and claims its class slot ("\"%s\" class registered\n"); a full
    // table of class slots logs an error naming the class.
    static void register_class(ActorClass* actor_class);
    // Removes it and frees its slot ("\"%s\" class un-registered\n"); one not registered is warned about.
    static void unregister_class(ActorClass* actor_class);
    // The registered class object of the id, or null.
    static ActorClass* find_class(u32 class_id);
    // The class's answer; 0 when the class is not registered.
    static u32 prototype_tags(const char* cls, const char* subcls);
    // Reads a descriptor file (package file system) and adds the prototype of its "/actor" node, recording the
    // path with the subclass. False when the file does not open or parse (silently) or the prototype is refused.
    static bool load_desc(const char* path);
    static bool add_prototype(const DataTree::Node* node);
    // The node's "vars" into the class.subclass's initial variables (appended to a set that exists).
    static void load_prototype_vars(const DataTree::Node* node);
    // The developer reload of a descriptor file: the class re-reads the prototype, and the class.subclass's
    // initial variables are replaced by the file's.
    static bool reload_desc(const char* path);
    static bool reload_prototype(const DataTree::Node* node);
    // The class.subclass's initial variables into the actors' store under the actor's UID, in order.
    static void init_vars_from_prototype(Actor* actor);
    // The first initial number of that name; 0 with a message when there is none.
    static f32 prototype_number_var(const char* cls, const char* subcls, const char* name);
    static bool prototype_has_number_var(const char* cls, const char* subcls, const char* name);
    // Creates the actor of the descriptor's class, puts it in the actor list and into play; null when the class
    // is not registered or makes no actor.
    static Actor* create(const CreateDesc* desc);
    // create with an identity rotation and the translation, or with the transform; the other fields default.
    static Actor* spawn_at(const char* cls, const char* subcls, f32 x, f32 y, f32 z, const char* label);
    static Actor* spawn(const char* cls, const char* subcls, const Matrix4* world, const char* label);
    // Takes a live actor out of play at once and hands it to the dead list; for null nothing happens, for an
    // actor not in play only the spatial index is reset.
    static void kill(Actor* actor);
    // Every live actor: its scripted behaviour deleted when it has one, then killed.
    static void kill_all();
    // At most one processor at a time ("!_Processor"); clearing another than the installed one asserts
    // "_Processor == processor" and changes nothing.
    static void set_processor(ActorProcessor* processor);
    static void clear_processor(ActorProcessor* processor);
    static ActorProcessor* processor();
    // Run by the kinds' set-up after the visual representation is built: one representation animation per
    // "representation_animation" track (an actor without a visual representation is refused with an error).
    void bind_rep_animations(const BasePrototype& prototype);
    // One generic animation per "actor_animation" track, on the targets "pos_x", "pos_y", "pos_z"; a track
    // whose file does not bind leaves an empty slot.
    void bind_generic_animations(const BasePrototype& prototype);
    const GenericAnimationSet& generic_animations() const { return _generic_animations; }
    const RepAniSet& rep_animations() const { return _rep_animations; }
    RepAniSet& rep_animations() { return _rep_animations; }

    // ---- accessors ----
    u32 uid() const { return _uid; }
    Handle handle() const { return _handle; }
    const ShortName& actor_class_name() const { return _class_name; }
    const ShortName& subclass_name() const { return _subclass_name; }
    u32 class_id() const { return _class_id; }
    // Where the class id is kept, for a walk over many actors that asks for its line ahead of the test.
    const u32* class_id_location() const { return &_class_id; }
    u32 subclass_id() const { return _subclass_name.hash(); }
    const FixedString<32>& label() const { return _label; }
    void set_label(const char* label) { _label = label; }
    i32 spawn_point() const { return _spawn_point; }
    void set_spawn_point(i32 value) { _spawn_point = value; }

    bool has_tag(u32 mask) const { return _tags.test(mask); }
    void set_tag(u32 mask) { _tags.set(mask); }
    void clear_tag(u32 mask) { _tags.clear(mask); }
    const TagSet& tags() const { return _tags; }

    // The actor's script variables in SharedData::actors() under its UID.
    bool has_number_var(u32 name_hash) const;
    f32 number_var(u32 name_hash) const;
    bool has_boolean_var(u32 name_hash) const;
    bool boolean_var(u32 name_hash) const;

    // The actor keeps its own copy of the name (at most 59 characters; null gives the empty name), so that it
    // stays valid whatever becomes of the text it came from.
    void set_default_behaviour(const char* name) { _default_behaviour.assign(name ? name : ""); }
    const char* default_behaviour() const { return _default_behaviour.text(); }
    const Vector3& pivot() const { return _pivot; }
    void set_pivot(const Vector3& pivot) { _pivot = pivot; }
    // The pivot becomes the prototype's "pivot" (the actor's origin relative to its physics part 0).
    void set_offset_from_prototype(const BasePrototype& prototype);
    // The actor's own record of its linear velocity (world units per second), (0, 0, 0) at construction; the
    // kinds that follow a body copy the body's into it. Setting it moves no body.
    const Vector3& linear_velocity() const { return _linear_velocity; }
    void set_linear_velocity(const Vector3& velocity) { _linear_velocity = velocity; }
    const Vector3& spawn_position() const { return _spawn_position; }
    u8 state_flags() const { return _state_flags; }
    u8 activation_flags() const { return _activation_flags; }
    u32 behaviour_period() const { return _behaviour_period; }
    BehaviorGroup& behaviours() { return _behaviours; }
    PhysicalRepresentation* physical_representation() const { return _physical; }
    // Physics part 0's body type as taken at spawn; 0 before.
    i32 saved_body_type() const { return _saved_body_type; }
    VisualRepresentation* visual_representation() const { return _visual; }
    // Creates the visual representation when the actor has none, then loads it from the descriptor onto the
    // actor's node; the load's answer (false, with nothing built, when no representation could be made).
    bool build_visual_representation(const VisualRepresentation::Descriptor& descriptor);

    // ---- transforms ----
    // A pure translation as the local transform, the node and its children invalidated, then place_at; the
    // physical representation's rigid bodies are then registered again.
    void set_position(f32 x, f32 y, f32 z);
    // The matrix as the local transform, the node and its children invalidated, then place; with
    // refresh_physics the physical representation's rigid bodies are then registered again.
    void set_world_matrix(const Matrix4& matrix, bool refresh_physics);
    // With a physical representation: every rigid-body part moves along the world matrix's Z axis at speed.
    void set_linear_velocity_magnitude(f32 speed);
    // With a physical representation: the impulse at the relative point on physics part 0.
    void apply_impulse(f32 ix, f32 iy, f32 iz, f32 px, f32 py, f32 pz);

    // ---- motion controls ----
    const WaypointControl& waypoint_control() const { return _waypoints; }
    const TargetingControl& targeting_control() const { return _targeting; }
    // For the motion steps, which keep their commands and state bits in them.
    WaypointControl& waypoint_control() { return _waypoints; }
    TargetingControl& targeting_control() { return _targeting; }
    BounceControl& bounce_control() { return _bounce; }
    DynResponse& dyn_response() { return _dyn_response; }
    const BounceControl& bounce_control() const { return _bounce; }
    const DynResponse& dyn_response() const { return _dyn_response; }
    const MotionConstraint& motion_constraint(u32 i) const { return _constraints[i < MaxMotionConstraints ? i : 0]; }
    void clear_motion_constraints();
    // Fills a slot (Actor/g_Actor_motion.cpp). A slot index or type out of range logs an error and stores
    // nothing; a heading without a horizontal direction, or a path type without a graph, is stored but has no
    // effect and logs an error. False in all these cases.
    bool set_motion_constraint(u32 slot, u32 type, const Vector3& direction, const l3d::Graph* graph);
    // After the library step: the slots in order up to the first empty one, on the body.
    void apply_motion_constraints(RigidBody& body);
    // The waypoint list grows by the point (threshold, active on, followed actor off); the path counts as changed
    // when the list then holds that one point.
    void add_waypoint(f32 x, f32 y, f32 z, f32 threshold);
    // The same on the live actor of the UID; a missing one is reported as AddWaypoint.
    static void add_waypoint(u32 uid, f32 x, f32 y, f32 z, f32 threshold);
    // Waypoint 0 follows the live actor of the UID (ignore Y off, path changed); the list keeps its first point
    // only. An empty list gets the followed actor's present position, (0, 0, 0) when it is not found, until the
    // next waypoint step replaces it.
    void set_waypoint_actor(u32 uid, f32 threshold);
    void ignore_waypoint_y(bool on) { _waypoints.ignore_y = on; }
    void limit_waypoint_motive_force_by_direction(bool on) { _waypoints.force_along_body_axis = on; }
    // The motion controls' debug drawings (the debug pass), from the actor's world position.
    void draw_motion_controls();
    bool has_active_waypoint() const { return _waypoints.active; }
    void clear_waypoints();
    void set_waypoint(f32 x, f32 y, f32 z, f32 threshold);
    void set_waypoint_motive_force(f32 force) { _waypoints.motive_force = force; }
    void set_target_point(const Vector3& point);
    // The UID is kept; the target point becomes the world position of a live actor of that UID when the
    // actor lookup finds one.
    void set_target_actor(u32 uid);
    // The same on the live actor of uid; a missing one is reported as SetTargetActor.
    static void set_target_actor_by_uid(u32 uid, u32 target_uid);
    void lock_on_target(bool lock);
    // Both assert that the value exceeds 1e-6 and store it anyway.
    void set_targetting_torque(f32 torque);
    void set_targetting_velocity(f32 velocity);
    bool has_dyn_response() const;
    void add_dyn_response_impulse(f32 x, f32 y, f32 z);
    // A ninth queued force is dropped silently.
    void add_dyn_response_force(f32 x, f32 y, f32 z, f32 w);
    void clear_dyn_response();

    // ---- behaviours, collision, locks and the representation (Actor/g_Actor_update.cpp) ----
    // On also enables the per-frame update; off stops every behaviour.
    void enable_behaviours(bool on);
    void set_behaviour_period(u32 ms) { _behaviour_period = ms; }
    u32 behaviour_accumulator() const { return _period_accumulator; }
    // The collision of every physical part (when there is a physical representation), then on_collision_activated.
    void activate_collision(bool on);
    // The marker NoBehaviour starts nothing; null or empty takes the default behaviour; a non-empty name is
    // created through ScriptedBehaviour::create_by_desc.
    void start_scripted_behaviour(const char* name);
    static const char NoBehaviour[];
    // The speed limit (world units per second) and the Z lock, applied at the end of each step.
    void limit_linear_velocity(bool on, f32 max_speed);
    void lock_z(bool on, f32 z);
    bool z_locked() const { return (_motion_flags & motionZLocked) != 0; }
    // With auto-snap on, every step ends with snap_to_ground (before the Z lock).
    void auto_snap_to_ground(bool on) {
        _motion_flags = on ? u8(_motion_flags | motionAutoSnap) : u8(_motion_flags & ~motionAutoSnap);
    }
    bool auto_snaps_to_ground() const { return (_motion_flags & motionAutoSnap) != 0; }
    // Forwarded to the visual representation; nothing without one. A part animation's name is first resolved
    // as an alias by the actor's registered class.
    void set_color(f32 r, f32 g, f32 b, f32 a);
    void activate_representation_part(u32 index, bool on);
    void activate_representation_part_by_name(const char* uid, bool on);
    void deactivate_representation_part_delayed(u32 index, f32 delay);
    void hide_representation_part(u32 index, bool hidden);
    void hide_representation_part_by_name(const char* uid, bool hidden);
    void start_representation_part_animation(u32 index, const char* name, bool looped);
    // The actor whose body part (user type CollisionUserType, owner the actor) is hit first by the ray of 1000
    // units from origin along direction; hit_point, when given, receives the hit. Null on a miss, hit_point kept.
    static Actor* ray_pick(const Vector3& origin, const Vector3& direction, u32 collision_mask, Vector3* hit_point);
    static constexpr i32 CollisionUserType = 10;
    static void set_scene_cull_param(f32 value);
    // Replaces the actor tag names by the "tag" children's "name" attributes, in order (the world
    // configuration's "tag-list"); null changes nothing.
    static void register_tags(const DataTree::Node* node);
    // The mask of tag names separated by ",;|"; "*" is every bit; unknown names add nothing.
    static u32 tag_mask(const char* names);
    // The shadow settings: clip-mesh tag list (null ignored), spatial-tree name (null or empty ignored), both
    // kept to 59 characters; the geometry offset clamped to [0.0001, 0.1] with a tolerance of 0.001.
    static void set_shadow_clipmesh_tags(const char* tags);
    static void set_shadow_sptree_name(const char* name);
    static void set_shadow_geometry_offset(f32 offset);
    static const char* shadow_clipmesh_tags();
    static const char* shadow_sptree_name();
    static f32 shadow_geometry_offset();
    // Places and draws the dynamic shadow of every live actor whose visual representation has one.
    static void update_shadows(RenderDX9& device);

    // ---- the actor list and attachment (g_ActorList.cpp, g_Actor_attach.cpp) ----
    // Puts the actor to sleep: behaviour frozen, bodies out of the physics world, active parts faded out.
    void deactivate();
    // The skeleton attach: the actor's node hangs on the host's node and its multi-mesh parts follow the host's
    // skeleton. A host that is full or has no skinned multi-mesh refuses it with an error.
    static void attach(Actor* host, Actor* actor);
    // The rigid attach at a named locator or bone of the host's skeleton; the actor's body is kinematic while
    // it hangs there.
    static void attach_to_locator(Actor* host, Actor* actor, const char* locator_name);
    // Undoes either attach, leaving the actor where it is in the world; false with a warning for an actor the
    // host does not carry.
    static bool detach(Actor* host, Actor* actor);
    const AttachedActor* attached_actors(u32& count) const {
        count = _attached.count();
        return _attached.data();
    }
    Actor* parent_actor() const { return _parent_actor; }
    using Node3D::detach;
    // The script functions "SpawnAtPos" (class, subclass, position → UID or 0) and "AttachActor" (host UID,
    // actor UID, locator name) of the script class "Actor".
    static int script_spawn_at_pos(lua_State* L);
    static int script_attach_actor(lua_State* L);

    // ---- the script class "Actor" (Actor/g_Actor_script.cpp) ----
    // The answers of HitTestActor.
    enum HitCode : u32 { hitUnknown = 0, hitNone = 1, hitActor = 2, hitWorld = 3 };
    // The UIDs of the actors with any bit of the tag names' mask among the 32 nearest whose position lies
    // strictly within radius, nearest first (a scratch list, valid until the next call).
    static const Array<u32>& nearest_alive_tagged(f32 x, f32 y, f32 z, f32 radius, const char* tag_names);
    // The world position; (0, 0, 0) with a warning for a missing actor.
    static Vector3 position_by_uid(u32 uid);
    // The world forward axis (the rotation's third column, scale removed); (0, 0, 1) with a warning.
    static Vector3 forward_direction(u32 uid);
    // The distance of the two world positions; 0 with a warning naming the first missing UID.
    static f32 distance_between(u32 uid_a, u32 uid_b);
    // Whether the line between the two actors' centres is free (hitNone), blocked by the level's clip mesh
    // (hitWorld) or by another actor's body (hitActor); the two actors' own bodies are ignored. hitUnknown with
    // a warning naming the first missing UID.
    static u32 hit_test(u32 uid_a, u32 uid_b);
    // The UIDs the actor carries, all of them or those at the locator (case-blind), in attachment order (scratch
    // lists, valid until the next call); empty with a warning for a missing actor.
    static const Array<u32>& attached_uids(u32 uid);
    static const Array<u32>& attached_uids_at_locator(u32 uid, const char* locator);
    static int script_alive_tagged(lua_State* L);
    static int script_nearest_alive_tagged(lua_State* L);
    static int script_alive_labeled(lua_State* L);
    static int script_is_alive(lua_State* L);
    static int script_class(lua_State* L);
    static int script_sub_class(lua_State* L);
    static int script_label(lua_State* L);
    static int script_default_behaviour(lua_State* L);
    static int script_dump(lua_State* L);
    static int script_kill_deferred(lua_State* L);
    static int script_position(lua_State* L);
    static int script_forward_direction(lua_State* L);
    static int script_distance(lua_State* L);
    static int script_hit_test_actor(lua_State* L);
    static int script_has_number_var(lua_State* L);
    static int script_has_boolean_var(lua_State* L);
    static int script_has_string_var(lua_State* L);
    static int script_number_var(lua_State* L);
    static int script_boolean_var(lua_State* L);
    static int script_string_var(lua_State* L);
    static int script_set_number_var(lua_State* L);
    static int script_set_boolean_var(lua_State* L);
    static int script_set_string_var(lua_State* L);
    static int script_has_tag(lua_State* L);
    static int script_set_tag(lua_State* L);
    static int script_clear_tag(lua_State* L);
    static int script_all_attached_actors(lua_State* L);
    static int script_attached_actors(lua_State* L);
    static int script_detach_actor_by_locator(lua_State* L);

    // ---- motion, physics and the representations from scripts (Actor/g_Actor_script_motion.cpp) ----
    // On the live actor of uid: set_linear_velocity_magnitude; warnings for a missing actor and for one without
    // a physical representation.
    static void set_linear_velocity_magnitude_by_uid(u32 uid, f32 speed);
    // Turns the live actor of uid to face (x, 0, z) (the y is ignored; normalised when longer than 1e-6) with the
    // automatic up vector, keeping its world position; the new transform has no scale. A missing actor is
    // reported as RotateToDirection.
    static void rotate_to_direction(u32 uid, f32 x, f32 y, f32 z);
    // Rests the bottom of physics part 0's box on the first surface of the physics world's clip mesh below the
    // point one box height above the actor's origin (the locked Z kept); the rotation stays. Nothing without a
    // physical representation, without a clip mesh or without a hit.
    void snap_to_ground();
    // Rewinds the first generic animation of that name, loops it or not, plays it from the actor's present world
    // position (taken as the spawn position). Every animation already playing is reported as an assertion; they
    // go on playing. A name no animation has is warned about.
    void start_animation(const char* name, bool looped);
    static int script_has_active_waypoint(lua_State* L);
    static int script_active_waypoint(lua_State* L);
    static int script_last_waypoint_is_reached(lua_State* L);
    static int script_clear_waypoints(lua_State* L);
    static int script_set_waypoint(lua_State* L);
    static int script_add_waypoint(lua_State* L);
    static int script_set_waypoint_actor(lua_State* L);
    static int script_set_waypoint_motive_force(lua_State* L);
    static int script_limit_waypoint_motive_force_by_direction(lua_State* L);
    static int script_ignore_waypoint_y(lua_State* L);
    static int script_set_target_point(lua_State* L);
    static int script_set_target_actor(lua_State* L);
    static int script_set_targetting_torque(lua_State* L);
    static int script_set_targetting_velocity(lua_State* L);
    static int script_lock_on_target(lua_State* L);
    static int script_targetting_is_active(lua_State* L);
    static int script_set_linear_velocity_magnitude(lua_State* L);
    static int script_add_dyn_responce_impulse(lua_State* L);
    static int script_limit_linear_velocity(lua_State* L);
    static int script_lock_z(lua_State* L);
    static int script_rotate_to_direction(lua_State* L);
    static int script_snap_to_ground(lua_State* L);
    static int script_auto_snap_to_ground(lua_State* L);
    static int script_activate_collision(lua_State* L);
    static int script_deactivate_collision(lua_State* L);
    static int script_set_collision_mask(lua_State* L);
    static int script_add_collision_mask(lua_State* L);
    static int script_remove_collision_mask(lua_State* L);
    static int script_set_collision_group(lua_State* L);
    static int script_add_collision_group(lua_State* L);
    static int script_remove_collision_group(lua_State* L);
    static int script_set_body_kinematic_type(lua_State* L);
    static int script_restore_body_type(lua_State* L);
    static int script_disable_physics(lua_State* L);
    static int script_enable_world_bouncing(lua_State* L);
    static int script_set_visual_skin(lua_State* L);
    static int script_hide(lua_State* L);
    static int script_activate_representation_part(lua_State* L);
    static int script_hide_representation_part(lua_State* L);
    static int script_deactivate_representation_part_delayed(lua_State* L);
    static int script_set_representation_part_ranges(lua_State* L);
    static int script_set_representation_part_emitter_float_prop(lua_State* L);
    static int script_set_representation_part_emitter_color_prop(lua_State* L);
    static int script_set_representation_part_emitter_bool_prop(lua_State* L);
    static int script_start_representation_part_animation(lua_State* L);
    static int script_start_representation_part_animation_looped(lua_State* L);
    static int script_stop_representation_part_animation(lua_State* L);
    static int script_start_representation_animation(lua_State* L);
    static int script_start_representation_animation_looped(lua_State* L);
    static int script_stop_representation_animation(lua_State* L);
    static int script_start_animation(lua_State* L);
    static int script_start_animation_looped(lua_State* L);
    static int script_stop_animation(lua_State* L);
    static int script_animation_is_complete(lua_State* L);

    // ---- the module ----
    static void initialize_module();
    static void uninitialize_module();
    static VisualWorld3D::Scene* scene() { return s_scene; }
    static KDTree* kd_tree() { return s_kd_tree; }
    // The bit of the collision tag "ground", read at start-up.
    static u32 ground_mask() { return s_ground_mask; }
    // The frame counters "game3d'actor-count.total", "game3d'actor-count.active", "game3d'character-count.active".
    static i32 counter(u32 i) { return i < 3 ? s_counters[i] : -1; }
    // The last UID given (0 before the first actor).
    static u32 last_uid() { return s_uid_counter; }
    // Keeps storage for the sleeping parts' bits of count actors (at most the kept lists' bound): room made at the
    // world's start for the crowd of a busy level, so that the first time as many actors sleep at once takes no
    // block.
    static void keep_room_for_sleepers(u32 count);
    // The live actor of a UID, for the setters that follow another actor; null until an actor list installs it.
    static Actor* (*find_by_uid)(u32 uid);
    // The script class "Actor".
    static const ScriptableBase::TypeInfo& type_info();

protected:
    // The kind's physical representation, which the kind owns (the base never deletes it).
    void set_physical_representation(PhysicalRepresentation* physical) { _physical = physical; }

private:
    // The sleeping parts' bits take the storage a gone actor kept, when they have none (at the first sleep).
    void take_kept_parts_active();
    // The parts of update an actor may have none of, each run only when it has something to step: the
    // representation's animations, the generic animations, and the steps its state and motion flags ask for.
    void update_rep_animations(f32 dt);
    void update_generic_animations(f32 dt);
    void update_flagged(f32 dt_ms);

    static VisualWorld3D::Scene* s_scene;
    static KDTree* s_kd_tree;
    static u32 s_ground_mask;
    static i32 s_counters[3];
    static u32 s_uid_counter;

    // What the frame reads of every actor comes first, after the bases (an actor's place starts on a line, and the
    // bases end half-way into their sixth), on the two lines that follow: the waypoint control fills the rest of
    // the bases' last line and ends with its active bit on the first of the two, which the flags, the class id the
    // world step's passes test, the visual, the generic animations' count and the uid (which the kinds' steps read)
    // fill; the representation's animations (whose count the step tests for every actor with a visual) and the
    // dynamic response, with its timers and the head of its queue, are on the second. What a step reads only when
    // it has something to do (the behaviours, the speed limit, the locked Z and the physical representation), and
    // what the frame never reads, follows.
    WaypointControl _waypoints;
    u8 _state_flags = 0;
    u8 _activation_flags = 0;
    u8 _motion_flags = 0;
    // The visual's step signal: whether its parts have something to step.
    bool _visual_stepping = false;
    u32 _class_id = 0;
    VisualRepresentation* _visual = nullptr;
    GenericAnimationSet _generic_animations;
    u32 _uid;
    u32 _behaviour_period = 20;
    u32 _period_accumulator = 0;
    RepAniSet _rep_animations;
    DynResponse _dyn_response;
    BehaviorGroup _behaviours;
    f32 _velocity_limit = 0.0f;
    f32 _locked_z = 0.0f;
    PhysicalRepresentation* _physical = nullptr;
    ShortName _class_name;

    EventListener* _listeners[MaxListeners] = {};
    Handle _handle;
    TargetingControl _targeting;
    BounceControl _bounce;
    Vector3 _pivot{0, 0, 0};
    i32 _spawn_point = -1;
    FixedString<32> _label;
    ShortName _subclass_name;
    FixedString<64> _default_behaviour;
    Vector3 _spawn_position{0, 0, 0};
    MotionConstraint _constraints[MaxMotionConstraints];
    i32 _saved_body_type = 0;
    TagSet _tags;
    CArray<AttachedActor, MaxAttached> _attached;
    Actor* _parent_actor = nullptr;
    BitArray _parts_active;
    // The object's last field, which the kind's own fields follow: the velocity a kind's step writes with them.
    Vector3 _linear_velocity{0, 0, 0};

    friend class ActorList;
};

void Actor::update(f32 dt_ms) {
    const f32 dt = dt_ms * 0.001f;
    if (_waypoints.active)
        _waypoints.update(world_position());
    _dyn_response.count_down(dt);
    // What an actor has none of costs a test here: the loops and the flagged steps run out of line, in this
    // order, only when there is something to step.
    if (_visual) {
        if (_visual_stepping)
            _visual->update_parts(dt);
        if (_rep_animations.count() != 0)
            update_rep_animations(dt);
    }
    if (_generic_animations.count() != 0)
        update_generic_animations(dt);
    if ((_state_flags | _motion_flags) != 0)
        update_flagged(dt_ms);
}

} // namespace game3d
