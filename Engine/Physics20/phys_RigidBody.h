// RigidBody: a collision object moved by the library's dynamics (static, dynamic or kinematic).
//
// The world's gravity is off for every body: each carries its own force vector (world units, (0, -10, 0)
// unless set), which the step before every world step adds to the body's total force times the world
// scale, not times the mass (so a body of mass 1 falls at 10 world units per second squared, one of
// mass 2 at half that). Forces, impulses and velocities are in world units (times the scale for the
// library, torques times its square); angular velocities, masses and damping are unscaled.
//
// The library damps each body in every sub-step; after each world step the body's linear and angular
// velocities are further multiplied by its two multipliers (in [0, 1], 1 unless set).
//
// All bodies are kept in one list in creation order. Before each world step every body in the world
// has its listener's on_pre_step called and its forces added; after it, its velocities multiplied, its
// listener's on_post_step called and its activity counted ("phys'rigid-body.active-count" and
// "phys'rigid-body.total-count"). A disabled body takes no part until it is added to the world again.
//
// A body registers itself without the collision object's enabled flag: its filtering operations store
// new values, which apply when add_to_world registers it again; switching its collision off and on
// (set_collision_active) applies at once. Transforms are read and written through the body's motion
// state, so reads give the interpolated transform. Main thread only, outside the step.
#pragma once

#include "Engine/Physics20/phys_CollisionObject.h"

#include "Core/math/Vector3.h"

class btDefaultMotionState;
class btRigidBody;
class RigidBody;

// Told about every world step of the body it is installed on.
class RigidBodyListener {
public:
    virtual ~RigidBodyListener() = default;
    virtual void on_pre_step(RigidBody* body) = 0;
    // dt: the frame's simulated time in seconds.
    virtual void on_post_step(RigidBody* body, f32 dt) = 0;
    // One hinge link of the body was removed (once per removed link); nothing unless overridden.
    virtual void link_released() {}
};

class RigidBody : public CollisionObject {
public:
    enum Type : u32 { bodyStatic = 1, bodyDynamic = 2, bodyKinematic = 3 };
    // The FrameStats counters, registered by register_types.
    enum Stat : u32 { statTotal = 0, statActive = 1, statCount = 2 };

    // A body of the shape (the caller's; it must outlive the body) at the identity: dynamic ones with
    // mass 1 and the shape's inertia, static and kinematic ones with mass 0 (another type: mass 1 and
    // no inertia). It is registered with (group, mask), or when either is zero with the library's
    // defaults (dynamic bodies group 1 and mask -1, others 2 and -3), which it then stores. Null, with
    // an error, for a null shape or one without a library shape; disabled (out of the world until
    // add_to_world) when the world refuses it.
    static RigidBody* create(const CollisionShape* shape, u32 type, i32 group, i32 mask);

    void set_matrix(const Matrix4& m) override;
    void set_orientation(const f32 axes[9]) override;
    void set_position(f32 x, f32 y, f32 z) override;
    void matrix(Matrix4& out) const override;
    void orientation(f32 out[9]) const override;
    // Leaves the world and the list of bodies.
    ~RigidBody() override;
    void raw_transform(f32 out[16]) const override;

    // 3 when kinematic, else 1 when the mass is below 1e-6, else 2.
    u32 body_type() const;
    // 3 makes the body kinematic (mass 0, the stored mass kept); 2 dynamic again with the stored mass
    // (a body in the world is registered again with the filter it has there, so that the world moves a
    // body that entered it without mass); anything else does nothing.
    void set_body_type(u32 type);

    Vector3 linear_velocity() const;
    void set_linear_velocity(f32 x, f32 y, f32 z);
    Vector3 angular_velocity() const;
    void set_angular_velocity(f32 x, f32 y, f32 z);
    // Inertia from the shape for a mass above 1e-6, none otherwise; neither type nor registration change.
    void set_mass(f32 mass);
    f32 mass() const { return _mass; }
    // Wakes the body.
    void set_force_vector(f32 x, f32 y, f32 z);
    Vector3 force_vector() const { return _force_vector; }
    void set_angular_factor(f32 x, f32 y, f32 z);
    // The library's damping (clamped by it to [0, 1]) and the multiplier: 0 at or below -0.001, 1 at or
    // above 1.001, anything between as given.
    void set_linear_damping(f32 damping, f32 multiplier);
    void set_angular_damping(f32 damping, f32 multiplier);
    f32 linear_multiplier() const { return _linear_multiplier; }
    f32 angular_multiplier() const { return _angular_multiplier; }
    void set_restitution(f32 r);
    void set_friction(f32 f);

    // Each wakes the body; forces and impulses pass the body's linear factor, torques its angular one.
    void apply_central_force(f32 x, f32 y, f32 z);
    void apply_torque(f32 x, f32 y, f32 z);
    void apply_central_impulse(f32 x, f32 y, f32 z);
    // impulse at the position relative to the centre of mass; nothing for a body without inverse mass.
    void apply_impulse(const Vector3& impulse, const Vector3& relative_position);
    void activate();

    // Takes the body out of the world and leaves its flags (the passes still see it).
    void remove_from_world();
    // Takes the body out of the world and out of the passes.
    void disable();
    // Registers a disabled body again with its stored group and mask (when the world takes it).
    void add_to_world();
    bool is_removed() const { return _removed; }

    void set_listener(RigidBodyListener* listener) { _listener = listener; }
    RigidBodyListener* listener() const { return _listener; }
    // Library units, added every step when on (no scaling).
    void set_constant_force(const Vector3& force, const Vector3& torque, bool on);

    btRigidBody* body() const { return _body; }

    // Before and after the world step (PhysWorld's update): dt in seconds.
    static void pre_step_all();
    static void count_active(f32 dt);
    // The bodies in creation order.
    static u32 body_count();
    static RigidBody* body_at(u32 i);
    // The enum "RigidBody.Type" and the two counters, unless registered.
    static void register_types();
    // The FrameStats index of a counter; -1 before register_types.
    static i32 stat_index(Stat stat);

private:
    RigidBody(i32 group, i32 mask);
    // Registers a body in the world again with its present filter, for the world to file it by its kind.
    void refile();
    // The motion state's transform; false without one.
    bool motion_transform(btTransform& t) const;
    void place_in_library(const btTransform& t);

    RigidBodyListener* _listener = nullptr;
    btRigidBody* _body = nullptr;
    btDefaultMotionState* _motion = nullptr;
    f32 _linear_multiplier = 1.0f;
    f32 _angular_multiplier = 1.0f;
    Vector3 _constant_force{0.0f, 0.0f, 0.0f};
    Vector3 _constant_torque{0.0f, 0.0f, 0.0f};
    bool _constant_on = false;
    bool _removed = false;
    f32 _mass = 1.0f;
    Vector3 _force_vector{0.0f, -10.0f, 0.0f};
};
