// CollisionObject: the engine's handle on one object of the physics world.
//
// It carries the object's collision group (the "CollisionGroup" bits it belongs to) and mask (the bits
// it collides with) and knows whether it is registered in the world ("enabled"). Two objects meet in
// the broadphase only when each one's group shares a bit with the other's mask; all 32 bits of both
// reach the library. A plain object is static geometry made by create; rigid bodies derive from it.
//
// Transforms are in world units (the library gets them times the world scale, see phys_Units.h),
// except raw_transform, which is the library's as stored. set_orientation takes the three axes (x, y,
// z, three floats each), orientation gives the basis back row by row: the transposed arrangement.
//
// Group names are lists of "CollisionGroup" tags ("*" is every bit; names separated by ',', ';' or
// '|'; unknown names add nothing). Every filtering operation stores the new values and, when the object
// is enabled, registers it again so that they apply; otherwise they apply at the next registration.
//
// Registrations count against the world's broadphase limit (PhysWorld::add_object): an object past it,
// or one made while there is no world, stays out of the world (disabled) with an error. Messages of the
// group-name check go to the channel "CollisionObject". Main thread only, never while the world steps.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/AABB.h"
#include "Core/math/BoundingSphere.h"

class btCollisionObject;
class btTransform;
class CollisionShape;
struct Matrix4;

class CollisionObject {
public:
    // What create registers an object with when its group or mask is zero: the static group, and
    // every group but itself, so that static objects do not meet each other.
    enum : i32 { defaultStaticGroup = 2, defaultStaticMask = -3 };

    // A static object of the shape (which stays the caller's and must outlive the object), registered
    // with (group, mask), or with the defaults above (which it then stores) when either is zero. Null,
    // with an error, for a null shape or one without a library shape; out of the world (disabled) when
    // the world refuses it.
    static CollisionObject* create(const CollisionShape* shape, i32 group, i32 mask);
    // Null is ignored.
    static void destroy(CollisionObject* object);

    // Objects (and the rigid bodies and phantoms over them) live in "PhysMem" beside their library objects, so
    // that the world's per-frame walks read them together, wherever the objects that own them were allocated;
    // while the world is up, an object made after another of its class has gone takes the gone one's block.
    // Null when no memory is left.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    CollisionObject(const CollisionObject&) = delete;
    CollisionObject& operator=(const CollisionObject&) = delete;

    // In world units; set_matrix drops any scale in m and wakes the object, the other two do not. An
    // object in the world takes its broadphase box at the new place at once (and with it the pairs
    // there), not at the next step.
    virtual void set_matrix(const Matrix4& m);
    virtual void set_orientation(const f32 axes[9]);
    virtual void set_position(f32 x, f32 y, f32 z);
    virtual void matrix(Matrix4& out) const;
    virtual void orientation(f32 out[9]) const;
    // Leaves the world when enabled, and deletes the library object when it owns it.
    virtual ~CollisionObject();
    // The library transform: three basis rows of four floats, then the origin and a fourth float.
    virtual void raw_transform(f32 out[16]) const;

    // The box of the shape at the object's transform, in world units.
    AABB aabb() const;
    // The shape's bounding sphere, its centre moved by the object's translation (not rotated).
    BoundingSphere center() const;

    // Registers (on) or unregisters (off) the object; asserts "!_enabled" (on) or "_enabled" (off)
    // when it already is, and then leaves the world as it is.
    void enable(bool on);
    // As enable, but nothing when the state already matches.
    void set_enabled(bool on);
    bool enabled() const { return _enabled; }
    // Neither sleeping nor with its simulation disabled.
    bool is_active() const;
    void activate(bool force);

    // The name lists are checked first: each unknown name of the group list, then of the mask list,
    // gives the warning "ignoring unknown collision-group \"%s\"\n".
    void set_collision_groups(const char* group_names, const char* mask_names);
    void set_collision_filter(i32 group, i32 mask);
    void set_collision_mask(const char* names);
    void add_collision_mask(const char* names);
    void remove_collision_mask(const char* names);
    void set_collision_group(const char* names);
    void remove_collision_group(const char* names);
    // Registers an enabled object again with the stored values.
    void update_filter();
    // Off: an object in the world (an enabled one, or a rigid body in the world) stays there with mask 0
    // (meeting nothing); on: with its stored group and mask, which neither changes. Nothing for an object out of
    // the world.
    void set_collision_active(bool on);

    void set_contact_response(bool on);
    // Off hides the object from the debug drawer.
    void set_visualize(bool on);
    // Contacts of the object pass through the world's contact-added callback (the correction of
    // triangle meshes' internal edges).
    void enable_custom_material_callback();

    i32 group() const { return _group; }
    i32 mask() const { return _mask; }
    i32 usertype() const { return _usertype; }
    void set_usertype(i32 type) { _usertype = type; }
    void* owner() const { return _owner; }
    void set_owner(void* owner) { _owner = owner; }
    u32 user_word(u32 i) const { return _user[i & 1]; }
    void set_user_word(u32 i, u32 value) { _user[i & 1] = value; }
    btCollisionObject* bt_object() const { return _obj; }

    // Removes the library object from the contacts of every phantom, without a leave report, and from
    // the reports of a contact pass under way; phantoms that follow it stop following. Every collision
    // object's destruction calls it.
    static void forget_in_phantoms(const btCollisionObject* obj);

protected:
    // Stores group and mask; no library object yet.
    CollisionObject(i32 group, i32 mask);

    // Adds the library object to the world with (group, mask) by its kind, counted against the
    // broadphase limit; true when it is in the world afterwards (also when it already was).
    bool add_to_library(i32 group, i32 mask);
    // Removes the library object when it is in the world.
    void remove_from_library();
    // The transform writes of set_matrix, set_orientation and set_position, the broadphase box left as
    // it is; then the move of an object's box (when it is in the world) to its present transform.
    void place_matrix(const Matrix4& m);
    void place_orientation(const f32 axes[9]);
    void place_position(f32 x, f32 y, f32 z);
    void update_broadphase_box();
    // The three axes as the basis's columns; the basis row by row; the sixteen floats of the transform.
    static void set_axes(const f32 axes[9], btTransform& t);
    static void basis_rows(const btTransform& t, f32 out[9]);
    static void raw_floats(const btTransform& t, f32 out[16]);

    i32 _group;
    i32 _mask;
    btCollisionObject* _obj = nullptr;
    bool _owns_obj = false;

private:
    // Registers the object again with its group and the mask: an enabled one only, or any object in the world.
    void reregister(i32 mask);
    void reregister_in_world(i32 mask);
    void set_library_flag(int bit, bool set);

    i32 _usertype = 0;
    void* _owner = nullptr;
    u32 _user[2] = {0, 0};
    bool _enabled = false;
};
