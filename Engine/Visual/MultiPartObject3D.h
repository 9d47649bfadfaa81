// MultiPartObject3D: the interface and common base of objects with named parts that carry transforms
// (skeletons, multi-meshes). Animation writes part transforms through it, scene nodes hang on its parts
// (Node3D::attach_child), and characters use its motive part and its four look-at trackers, which turn
// one part each towards a target point within an optional angle limit.
//
// Part transforms are Matrix4 values (row-major, column vectors): a part's full transform is in the
// object's model space, its local transform relative to its parent part. Messages go to the channel
// "MultiPartObject3D". Main thread only.
#pragma once

#include "Core/math/Matrix4.h"

class MultiPartObject3D {
public:
    static constexpr u32 MaxTrackers = 4;

    // A look-at tracker: turns its part so that the part looks at a target.
    struct Tracker {
        Vector3 last_target;         // the target of the last solve, after the angle limit
        i32 part = -1;               // the tracked part
        Matrix4 ref_inverse;         // inverse of the reference transform given to add_tracker
        i32 axis_kind = 4;           // 0, 1, 2: the axis the solve keeps; 3: like a kept axis for the limit; 4: free
        f32 angle_limit = 1.570796f; // radians between the reference axis and the target direction
        bool used = false;
        bool enabled = false;
        bool limit_on = false;
    };

    MultiPartObject3D() = default;
    MultiPartObject3D(const MultiPartObject3D&) = delete;
    MultiPartObject3D& operator=(const MultiPartObject3D&) = delete;
    virtual ~MultiPartObject3D() = default;

    virtual u32 part_count() const = 0;
    // The name of part index (below part_count).
    virtual const char* part_name(u32 index) const = 0;
    // The index of the first part whose name equals name exactly (case-sensitive); -1 when there is
    // none, when the object has no parts or when name is null.
    virtual i32 find_part(const char* name) const;
    // The second name of a part.
    virtual const char* part_label(u32 index) const = 0;
    virtual Vector3 part_offset(u32 index) const = 0;
    // The parent part, -1 for a root.
    virtual i32 part_parent(u32 index) const = 0;
    // The mirror part; none (-1) unless the object knows one.
    virtual i32 part_mirror(u32) const { return -1; }
    // No recomputation of the pose is pending.
    virtual bool is_pose_current() const = 0;
    // The default (bind) local transform.
    virtual Matrix4 part_default_xform(u32 index) const = 0;
    virtual Matrix4 part_local_xform(u32 index) const = 0;
    virtual void set_part_local_xform(u32 index, const Matrix4& xform) = 0;
    // Writes the local transforms of the first count parts.
    virtual void set_part_local_xforms(const Matrix4* xforms, u32 count) = 0;
    // The full (model-space) transform of part index.
    virtual Matrix4 do_part_xform(u32 index) const = 0;

    // The transform of part index as every user reads it: do_part_xform, or, with the motive-part
    // correction on, that transform less the motive part's translation for every part but the motive
    // part itself.
    Matrix4 part_xform(u32 index) const;
    // Switches the correction and names the motive part; a part not below part_count is the assertion
    // "motive_part_i < part_count()" and changes nothing.
    void set_motive_part(bool on, u32 part);
    bool motive_correction() const { return _motive_flags & 1; }
    i32 motive_part() const { return _motive_part; }

    // Frees all four trackers.
    void reset_trackers();
    // Takes the first free tracker for the part of that name, turned by reference R (kept as its inverse)
    // and keeping axis axis_kind, and returns its index; the tracker starts disabled. A fifth tracker is
    // an error and -1; an unknown part is an error and gives the free slot's index, which stays free.
    i32 add_tracker(const char* part_name, const Matrix4& reference, i32 axis_kind);
    // Each ignores an index of 4 or more.
    void remove_tracker(u32 index);
    void enable_tracker(u32 index);
    void disable_tracker(u32 index);
    void remove_tracker_angle_limit(u32 index);
    // The tracker, for its owner to set the angle limit and limit_on; null for an index of 4 or more.
    Tracker* tracker(u32 index) { return index < MaxTrackers ? &_tracker[index] : nullptr; }
    // The target of the last solve; (0, 0, 0) for a free tracker or an index of 4 or more.
    Vector3 tracker_target(u32 index) const;
    // Turns a used, enabled tracker's part towards target T (world space) for the object at world
    // transform W: the part's local transform moves by weight (0 keeps it, 1 sets the solved one).
    void solve_trackers(u32 index, const Matrix4& world, const Vector3& target, f32 weight);

private:
    // The target moved onto the cone of the angle limit about the tracker's reference axis, at its
    // distance from the object's origin; the target itself when it is inside.
    Vector3 limited_target(const Tracker& t, const Matrix4& world, const Vector3& target) const;

    i32 _motive_part = -1;
    u8 _motive_flags = 0; // bit 0: motive-part correction on
    Tracker _tracker[MaxTrackers];
};
