// Phantom: a collision object with a shape and a place in the world but no dynamics and no contact
// response (a pair-caching ghost object of the physics library).
//
// Once per frame, before the world step, every active phantom that is not suspended finds the objects it
// touches (at most MaxHits contacts a pass; the rest are dropped) and tells its listener which of them
// left, entered and touched for the first time, in that order. A phantom may follow another collision
// object: when the followed object moved since the last pass, the phantom sweeps its cast shape (the
// shape of its creation) from its place to the followed object's, against every object the swept volume
// touches on the way (also one it passes through within one frame, and one it still touches at the followed
// object's place, which the library's cast misses when the phantom moves along or away from it), and every
// contact then has depth 0; otherwise the pass is a contact test with signed depths (negative when
// penetrating). A phantom whose
// cast shape is not convex never sweeps: it moves to the followed object first and takes the contact
// test there. Either way the phantom ends the pass at the followed object's place, where the next pass
// starts. Points and depths are in world units, normals point from the touching object towards the
// phantom; a sweep's point is the library's hit point in world units.
//
// Phantoms are made by create and given up by release; they join the contact pass at the flush after
// the world step of the frame that made them, and are deleted at the flush after their release (also
// when released before they joined). A listener may release its phantom or destroy a touching object:
// the pass reads the listener again before every call, and the reports of a destroyed object are dropped
// (a destroyed object leaves every phantom's contacts without a leave report). A destroyed object is
// also no longer followed. The contact records keep their storage for the process: a phantom made after others
// have gone records its contacts in theirs; and it takes the library object of a deleted one (out of the world,
// touching nothing, set back to a new object's state) in place of a new one. Main thread only, never while the
// world steps.
#pragma once

#include "Engine/Physics20/phys_CollisionObject.h"

#include "Core/ct/Array.h"
#include "Core/math/Vector3.h"

class btCollisionShape;
class btPairCachingGhostObject;

// Told by the contact pass about the objects that touch a phantom.
class PhantomListener {
public:
    virtual ~PhantomListener() = default;
    virtual void on_enter(CollisionObject* object) = 0;
    // One call per contact of an object that entered in this pass.
    virtual void on_contact(CollisionObject* object, f32 px, f32 py, f32 pz, f32 nx, f32 ny, f32 nz, f32 depth) = 0;
    virtual void on_leave(CollisionObject* object) = 0;
};

// The contacts of one touching object in the last pass: equal numbers of points, normals and depths.
struct PhantomContact {
    PhantomContact() : points(), normals(), depths() {}
    btCollisionObject* object = nullptr;
    Array<Vector3> points;
    Array<Vector3> normals;
    Array<f32> depths;
};

// Points or normals of one contact record; {null, 0} when there is none.
struct PhantomPoints {
    const Vector3* data;
    u32 count;
};

class Phantom : public CollisionObject {
public:
    static constexpr u32 MaxHits = 128;
    enum Stat : u32 { statTotal = 0, statActive = 1, statCount = 2 };

    // A phantom of the shape at the identity, with group and mask 0 (touching nothing until the owner
    // sets them). With a margin above 1e-6 it takes a clone of the shape scaled by 1 + margin, which it
    // owns; a shape that cannot be cloned (a hull, a compound, a mesh) is taken itself, unenlarged, with a
    // warning. Null, with an error, for a null shape or one without a library shape.
    static Phantom* create(const CollisionShape* shape, f32 margin);
    // A phantom of the shape itself (the caller's; it must outlive the phantom) with group and mask.
    static Phantom* create(const CollisionShape* shape, i32 group, i32 mask);
    // Leaves the world, stops following, suspends and forgets the contacts and the listener; the
    // phantom is deleted by the next flush_released and must not be used after this call. Null is
    // ignored, and so is a second release.
    static void release(Phantom* phantom);

    // The ghost takes the shape's library shape; the pass keeps sweeping the cast shape.
    void set_shape(const CollisionShape* shape);
    // Takes the object's place at once (and registers again there); null stops following.
    void follow(CollisionObject* object);
    CollisionObject* followed() const { return _followed; }
    // Takes the followed object's place and registers again (also when nothing is followed).
    void update_from_followed();
    // Takes the followed object's place without registering again.
    void snap_to_followed();
    // Suspended phantoms keep their contacts and report nothing until clear_update_flag.
    void suspend_contacts();
    void clear_update_flag();
    bool suspended() const { return (_flags & flagSuspended) != 0; }

    void set_listener(PhantomListener* listener) { _listener = listener; }
    PhantomListener* listener() const { return _listener; }

    bool is_overlapping(const CollisionObject* object) const;
    // Resizes out to the number of touching objects and fills it in record order; returns the number.
    u32 overlapping_objects(Array<CollisionObject*>& out) const;
    // The points (normals) of the first record whose object has the user type and a group sharing a bit
    // with the mask.
    PhantomPoints contact_point_with(i32 usertype, i32 mask) const;
    PhantomPoints contact_normal_with(i32 usertype, i32 mask) const;
    const Array<PhantomContact>& contacts() const { return _contacts; }

    btPairCachingGhostObject* ghost() const;
    const btCollisionShape* cast_shape() const { return _cast_shape; }

    // One phantom's pass (see above); nothing when its ghost is not in the world.
    void update_contacts();

    // The pass over the active phantoms, before the world step; sets the counters.
    static void update_all();
    // After the world step: deletes the released phantoms and lets the new ones join the pass.
    static void flush_released();
    // Keeps count contact lists with room for a crowd's contacts and count library objects (at most the kept
    // objects' bound) for phantoms to come: room made at the world's start for the crowd of a busy level, so that
    // the first time as many phantoms are about at once takes no block.
    static void keep_room(u32 count);
    // "phys'phantom.total-count" and "phys'phantom.active-count", unless registered.
    static void register_counters();
    // The FrameStats index of a counter; -1 before register_counters.
    static i32 stat_index(Stat stat);
    // The phantoms in the pass (released ones leave null slots until the flush) and those waiting to join.
    static u32 active_count();
    static u32 new_count();

    ~Phantom() override;

private:
    enum : u8 { flagOwnsShape = 0x1, flagSuspended = 0x2, flagFlushing = 0x4 };

    Phantom(i32 group, i32 mask);
    static Phantom* make(const CollisionShape* shape, CollisionShape* owned, i32 group, i32 mask);
    void followed_transform(btTransform& out) const;
    const PhantomContact* record_with(i32 usertype, i32 mask) const;
    // Empties the records, keeping their storage for new_record (of any phantom).
    void free_contacts();
    // Appends an empty record, on the storage of a former one (of any phantom) when there is one, to the list of a
    // gone phantom when this one has none yet; false without memory.
    bool new_record();

    PhantomListener* _listener = nullptr;
    CollisionObject* _followed = nullptr;
    btCollisionShape* _cast_shape = nullptr;
    CollisionShape* _owned_shape = nullptr;
    Array<PhantomContact> _contacts; // the list of a phantom that has gone, when one was kept
    u8 _flags = 0;

    friend class CollisionObject;
};
