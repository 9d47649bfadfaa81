// PhysicalRepresentation: the physics body of an actor (registration name "game3d.PhysicalRepresentation", log
// channel "game3d.PhysRep"): up to four parts, each a collision shape with either a static collision object or
// a rigid body in the physics world, built from a "physics" descriptor.
//
// Every part operation takes a part index; an index at or above the part count does nothing, and a query then
// gives the value its comment states. Each rigid-body part listens to its body's steps and forwards them to the
// owner hook with its part index (nothing while the hook is null); when a hinge link of the body is removed it
// lowers the representation's link count (never below 0). LinkHinge joins the first parts of two
// representations with a limited hinge (PhysLink) and raises both link counts; clear and UnLink remove the links
// of the bodies before anything else.
//
// The descriptor (record "Descriptor" of "game3d.PhysicalRepresentation") is plain data: arrays of fixed
// capacity inline, names as ShortNames, enum and tag-set members as values with their types. Its enum and
// tag-set types ("CollisionShape.Type", "RigidBody.Type", "CollisionGroup" from the physics world,
// "game3d.PhysicalRepresentation.PartLink" from register_enums) must be registered before a descriptor is
// reset or loaded. Main thread only, never while the physics world steps.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/AABB.h"
#include "Core/math/BoundingSphere.h"
#include "Core/math/Matrix4.h"
#include "Core/str/FixedString.h"
#include "Engine/Physics20/phys_RigidBody.h"

#include <cstddef>
#include <new>

class AttributeTable;
class CollisionObject;
class CollisionShape;
class Phantom;
struct SweepHit;
struct SweepRequest;

namespace game3d {

class PhysicalRepresentation {
public:
    static constexpr u32 MaxParts = 4;
    static constexpr u32 MaxShapes = 4;
    static constexpr const char* Channel = "game3d.PhysRep";
    static constexpr const char* PartLinkType = "game3d.PhysicalRepresentation.PartLink";

    enum PartLink : i32 { partLinkNone = 0, partLinkActor = 1, partLinkVisualPart = 2, partLinkSkeletonBone = 3 };

    // The owner's view of the steps of the rigid-body parts (the character drives its body through it).
    class StepHook {
    public:
        virtual ~StepHook() = default;
        virtual void pre_step(u32 part_index, RigidBody* body) = 0;
        // dt: the frame's simulated time in seconds.
        virtual void post_step(u32 part_index, RigidBody* body, f32 dt) = 0;
    };

    // A hinge request of LinkHinge: the pivot as a world position, the axis in the frame of the first
    // representation's part 0, the angular limits in radians.
    struct Hinge {
        Vector3 pivot;
        Vector3 axis;
        f32 lower;
        f32 upper;
    };

    // The "physics" descriptor and its nine nested records, members in the order of their tables.
    struct Descriptor {
        struct Xyz {
            f32 x = 0.0f;
            f32 y = 0.0f;
            f32 z = 0.0f;
        };
        struct Extent : Xyz {
            static const AttributeTable& attribute_table();
        };
        struct Offset : Xyz {
            static const AttributeTable& attribute_table();
        };
        // Degrees about x, y and z.
        struct Rotation : Xyz {
            static const AttributeTable& attribute_table();
        };
        struct AngularFactor : Xyz {
            static const AttributeTable& attribute_table();
        };
        struct Shape {
            Enum type; // "CollisionShape.Type"
            ShortName rc_name;
            Extent extent;
            Offset offset;
            Rotation rotation;
            static const AttributeTable& attribute_table();
        };
        struct Collision {
            TagSet group; // "CollisionGroup"
            TagSet mask;  // "CollisionGroup"
            CArray<Shape, MaxShapes> shape;
            static const AttributeTable& attribute_table();
        };
        struct Body {
            bool is_used = false;
            Enum type; // "RigidBody.Type"
            f32 gravity = 0.0f;
            f32 mass = 0.0f;
            f32 linear_damping = 0.0f;
            f32 linear_damping_k = 0.0f;
            f32 angular_damping = 0.0f;
            f32 angular_damping_k = 0.0f;
            f32 friction = 0.0f;
            f32 restitution = 0.0f;
            AngularFactor angular_factor;
            static const AttributeTable& attribute_table();
        };
        struct Link {
            Enum type; // "game3d.PhysicalRepresentation.PartLink"
            ShortName target;
            static const AttributeTable& attribute_table();
        };
        struct Part {
            ShortName uid;
            Collision collision;
            Body rigid_body;
            Link link;
            static const AttributeTable& attribute_table();
        };

        CArray<Part, MaxParts> part;

        // The default content: one part with no shape, and every slot behind both arrays' counts holding the
        // defaults. (The reflection layer's own set_defaults empties the part array instead.)
        void set_defaults();
        // The "Descriptor" table.
        static const AttributeTable& attribute_table();
        // Registers the factory under "game3d.PhysicalRepresentation" unless the name is taken (the world's
        // start-up registers it first, with the nested records' factories; g_RecordClasses.h).
        static void register_class();
    };

    PhysicalRepresentation();
    // Clears what is still built.
    virtual ~PhysicalRepresentation();
    // A representation made on the heap takes the block of one that has gone, when one was kept (up to 64): the
    // representations of spawned actors come and go with them. Null when no memory is left.
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, size_t size) noexcept;
    PhysicalRepresentation(const PhysicalRepresentation&) = delete;
    PhysicalRepresentation& operator=(const PhysicalRepresentation&) = delete;

    // The parts of the descriptor (what was built before is cleared first), each collision object with the
    // user type and owner. A single shape is made alone (offset and rotation ignored; a ConvexHull from the
    // vertices of the CollisionGeometry2 resource named by rc_name, a sphere of 0.5 when it is missing); no
    // shape or several make a compound, each child rotated by R = Rx Ry Rz (degrees x 0.017453289, column
    // vectors) and moved by its offset. True; false, building nothing, with an error for more than 4 parts.
    bool build(const Descriptor& descriptor, i32 usertype, void* owner);
    // For each part: the links of a rigid body first, then its collision object and its shape; no parts after.
    void clear();

    // A phantom (the caller releases it) of part i's shape enlarged by 1 + margin, in part i's group and mask,
    // following part i when asked; null for a bad index.
    Phantom* create_part_phantom(u32 i, bool follow, f32 margin);

    // On every rigid-body part: out of the world and the passes / back into the world.
    void disable_physics();
    void enable_physics();
    void remove_bodies();
    void wake();
    // On every part.
    void set_collision_active(bool on);
    // Lists of "CollisionGroup" names separated by ',' or ';', on part i of any kind.
    void set_part_collision_mask(u32 i, const char* names);
    void set_part_collision_group(u32 i, const char* names);
    void add_part_collision_mask(u32 i, const char* names);
    void remove_part_collision_mask(u32 i, const char* names);
    void remove_part_collision_group(u32 i, const char* names);
    // Rigid-body parts only.
    void set_part_contact_response(u32 i, bool on);
    // On every rigid-body part (1 static: nothing, 2 dynamic with its stored mass, 3 kinematic).
    void set_body_type(u32 type);
    // The rigid body's type; 1 for a bad index or a part that is not a rigid body.
    u32 part_body_type(u32 i) const;

    // Any part kind, world units.
    void set_part_position(u32 i, f32 x, f32 y, f32 z);
    void set_part_matrix(u32 i, const Matrix4& m);
    // The three axes (x, y, z, three floats each) and the position.
    void set_part_orientation_position(u32 i, const f32 axes[9], const Vector3& position);
    // out is left as it is for a bad index.
    void part_matrix(u32 i, Matrix4& out) const;

    // Rigid-body parts only.
    void apply_part_impulse(u32 i, const Vector3& impulse, const Vector3& relative_point);
    void set_part_force(u32 i, const Vector3& force);
    void set_part_linear_damping(u32 i, f32 damping, f32 k);
    // On every rigid-body part.
    void set_linear_velocity(const Vector3& v);
    void set_angular_velocity(const Vector3& w);
    // (0, 0, 0) for a bad index or a part that is not a rigid body.
    Vector3 part_linear_velocity(u32 i) const;
    // All zero for a bad index.
    BoundingSphere part_center(u32 i) const;
    AABB part_aabb(u32 i) const;

    // Whether any part's collision object is among the phantom's overlapping objects; false for null.
    bool touches_trigger(const Phantom* phantom) const;
    // The physics world's sweep of part i's object; false for a bad index.
    bool part_convex_sweep(u32 i, const SweepRequest& request, SweepHit& hit) const;
    // Every rigid-body part registered again with its stored group and mask.
    void update_collision_filters();

    bool has_links() const { return _link_count != 0; }
    u32 link_count() const { return _link_count; }
    // The rigid-body parts' link-released hook: one link fewer, never below 0.
    void on_link_removed();

    // Joins part 0 of rep1 and part 0 of rep2 (both rigid bodies) with a hinge at the pivot about the axis,
    // limited to [lower, upper] with softness 0.9, bias 0.3 and relaxation 1.0, and raises both link counts.
    // A refusal logs its error and changes nothing; false then.
    static bool LinkHinge(PhysicalRepresentation* rep1, PhysicalRepresentation* rep2, const Hinge& hinge);
    // Removes the links of part 0's body (a rigid body); a refusal logs its error.
    static void UnLink(PhysicalRepresentation* rep);
    // Registers "game3d.PhysicalRepresentation.PartLink" (None 0, Actor 1, VisualPart 2, SkeletonBone 3)
    // unless it is registered.
    static void register_enums();

    void set_step_hook(StepHook* hook) { _hook = hook; }
    StepHook* step_hook() const { return _hook; }
    u32 part_count() const { return _part_count; }
    // Part i's pieces; null for a bad index.
    CollisionShape* part_shape(u32 i) const { return i < _part_count ? _parts[i].shape : nullptr; }
    CollisionObject* part_object(u32 i) const { return i < _part_count ? _parts[i].object : nullptr; }
    // The body of a rigid-body part, else null.
    RigidBody* part_rigid_body(u32 i) const;
    i32 part_link_type(u32 i) const { return i < _part_count ? _parts[i].link_type : partLinkNone; }
    const char* part_link_target(u32 i) const { return i < _part_count ? _parts[i].link_target.text() : ""; }

private:
    // One part: the listener of its rigid body, forwarding to the owner hook with its index.
    struct Part : RigidBodyListener {
        enum Flags : u8 { flagRigidBody = 0x1 };
        void on_pre_step(RigidBody* body) override;
        void on_post_step(RigidBody* body, f32 dt) override;
        void link_released() override;

        PhysicalRepresentation* rep = nullptr;
        u32 index = 0;
        CollisionShape* shape = nullptr;
        CollisionObject* object = nullptr;
        i32 link_type = partLinkNone;
        FixedString<32> link_target;
        u8 flags = 0;
    };

    static CollisionShape* make_shape(u32 part, const Descriptor::Collision& collision);
    static CollisionShape* make_hull(const Descriptor::Shape& shape);
    void build_part(u32 k, const Descriptor::Part& desc, i32 usertype, void* owner);
    RigidBody* rigid(u32 i) const;
    CollisionObject* object(u32 i) const { return i < _part_count ? _parts[i].object : nullptr; }

    StepHook* _hook = nullptr;
    u32 _part_count = 0;
    Part _parts[MaxParts];
    u32 _link_count = 0;
};

} // namespace game3d
