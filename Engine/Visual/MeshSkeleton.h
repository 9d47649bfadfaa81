// MeshSkeleton: a hierarchy of named bones with a bind pose, the inverse bind matrices that skinning
// needs, aliases (other names of bones), mirror pairs and locators (attachment points fixed to a bone).
//
// MeshSkeleton::Data is the compiled resource (class "MeshSkeleton", payload version 5), shared by every
// user; a MeshSkeleton object is one posed instance of it, a MultiPartObject3D whose parts are the bones.
// Pose writers set local transforms; the full (model-space) transforms are recomputed once per pose
// change, on the first read, in one forward pass when parents precede their children (recorded as
// `ordered` at load) and by walking each bone's parent chain otherwise.
//
// Payload after the 20-byte record header (little-endian):
//   name table (u32 bytes, u32 count, the names)
//   u32 N, N x 148-byte bone {u32 name, u32 label, i32 parent, i32 mirror, f32 length,
//                             16 f32 inverse bind, 16 f32 bind}   (matrices column by column)
//   u32 A, A x {u32 name index, u32 bone index}
//   u32 L, L x 32-byte locator {u32 name, i32 bone (-2: none), f32 tx ty tz, f32 rx ry rz (radians)}
// A locator's transform is Rx(rx) Ry(ry) Rz(rz) with the translation in its last column. Name indices
// outside the table give null names. Counts are checked against the bytes that remain before anything is
// allocated; a parent that is neither -1 nor below N or is the bone itself, parent chains that form a
// cycle, a mirror neither -1 nor below N, an alias bone not below N and a locator bone neither -2 nor below
// N are refused with an error on "MeshSkeleton", and the resource then keeps what it held. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/FixedArray.h"
#include "Core/io/NameTable.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Core/str/FixedString.h"
#include "Engine/Visual/MultiPartObject3D.h"

class MeshSkeleton : public MultiPartObject3D {
public:
    static constexpr const char* ClassName = "MeshSkeleton";
    static constexpr u8 Version = 5;
    // Stored sizes of the records.
    static constexpr u32 BoneBytes = 148;
    static constexpr u32 AliasBytes = 8;
    static constexpr u32 LocatorBytes = 32;
    // The bone index of a locator that hangs on no bone, and of bone_position's and bone_tip's origin.
    static constexpr i32 NoBone = -2;

    struct Bone {
        const char* name = nullptr;  // null when the stored index is outside the name table
        const char* label = nullptr; // the same rule
        i32 parent = -1;             // -1 for a root
        i32 mirror = -1;             // -1 for none
        f32 length = 0.0f;           // from the bone's origin to its tip along its z axis
        Matrix4 bind;                // local transform relative to the parent in the bind pose
    };
    struct Alias {
        u32 name; // index into the name table
        u32 bone;
    };
    struct Locator {
        const char* name = nullptr;
        i32 bone = NoBone;
        Matrix4 xform; // relative to the bone
    };

    class Data : public VersionedResource {
    public:
        explicit Data(const char* name);
        ~Data() override = default;

        // The bone's index; -2 for a null or empty name, -1 when neither a bone nor an alias has it. Bone
        // names come first (byte by byte, case-sensitive), then the first alias of that name.
        i32 find_bone(const char* name) const;
        // The index of the first locator of that name; -1 for none and for a null or empty name.
        i32 find_locator(const char* name) const;
        u32 bone_count() const { return bones.count(); }

        // The hierarchy, the motive bone, aliases, mirror pairs and locators, through Log::write.
        void dump(u32 detail) override;

        NameTable names;
        Array<Bone> bones;
        Array<Matrix4> bone_inv_bind; // inverse of each bone's model-space bind transform
        FixedArray<Alias> aliases;
        Array<Locator> locators;
        bool ordered = true; // every parent index is below its bone's

    protected:
        bool load_payload(InStream& stream, const ResourceHeader& header) override;
        // Empties the names, bones and locators; the inverse binds and aliases keep their storage.
        bool do_unload() override;
    };

    MeshSkeleton();
    ~MeshSkeleton() override = default;
    // Makes the skeleton over into a new one (no data, no pose, the trackers reset), keeping the storage of its
    // pose lists for the next construct.
    void make_over();

    // Creates the pool of "MeshSkeleton" and registers it with the ResourceCache; a second call does
    // nothing.
    static void register_pool();
    // Unregisters the pool (its resources are destroyed) and deletes it; nothing when there is none.
    static void unregister_pool();
    static bool is_pool_registered();
    static const ShortName& class_key();

    // Builds the pose from the resource of that name; false when the cache has none.
    bool construct(const char* name);
    // Builds the pose from data (the bind pose); false for null data.
    bool construct(const Data* data);

    const Data* data() const { return _data; }
    // The name the data is registered under, or null without data.
    const char* data_name() const;
    // As Data::find_bone; -1 without data.
    i32 find_bone(const char* name) const;
    // The bone's name; "" without data or for an index out of range.
    const char* bone_name(u32 index) const;

    // The full transform of the bone with the motive correction.
    void full_part_xform(u32 index, Matrix4* out) const;
    // The skinning matrices of the first count bones: full transform (motive-corrected) times inverse
    // bind. False without data or when count is not the bone count (then only the bones both have).
    bool skin_xforms(Matrix4* out, u32 count) const;
    // The bone's origin as part_xform gives it; the origin (0, 0, 0) for -2.
    void bone_position(Vector3* out, i32 index) const;
    // length times the z axis of the bone's part_xform: from its origin to its tip; (0, 0, 1) for -2.
    void bone_tip(Vector3* out, i32 index) const;

    // MultiPartObject3D.
    u32 part_count() const override;
    const char* part_name(u32 index) const override;
    i32 find_part(const char* name) const override;
    const char* part_label(u32 index) const override;
    Vector3 part_offset(u32 index) const override;
    i32 part_parent(u32 index) const override;
    i32 part_mirror(u32 index) const override;
    bool is_pose_current() const override { return !_dirty; }
    Matrix4 part_default_xform(u32 index) const override;
    Matrix4 part_local_xform(u32 index) const override;
    // An index not below the count changes nothing (the pose stays as current as it was).
    void set_part_local_xform(u32 index, const Matrix4& xform) override;
    // count must be the bone count; no more than that is copied.
    void set_part_local_xforms(const Matrix4* xforms, u32 count) override;
    // The full transform without the motive correction.
    Matrix4 do_part_xform(u32 index) const override;

private:
    // The bone of the data; null without data, and after the assertion "i < _used" for an index out of range.
    const Bone* checked_bone(u32 index) const;
    // Recomputes the full transforms when the pose changed.
    void update() const;
    // The translation the motive correction takes off, (0, 0, 0) when it is off.
    Vector3 motive_offset() const;

    const Data* _data = nullptr;
    Array<Matrix4> _part_xform;
    mutable Array<Matrix4> _full_part_xfrm;
    Array<const Matrix4*> _parent_full_xfrm;
    mutable bool _dirty = true;
};
