// VisualMultiMesh: a mesh made of parts (characters, creatures, items). Its shared, read-only description
// is a VisualMultiMesh::Data resource of the class "MultiMesh2" (payload version 28), kept in a pool that
// the visual world registers: parts, each with its triangle mesh, an optional proxy mesh, a parent and a
// pivot; skins, each a complete material group with a name; an optional material group of the proxy
// meshes; model-space bounds; the name of the skeleton the parts bind to; the morph target names; flags
// (bit 0: the part meshes are skinned to the skeleton's bone palette; the other bits are carried).
//
// Payload after the 20-byte record header (little-endian):
//   name table (u32 bytes, u32 count N, the names); every text below is an index into it, and an index at
//     or beyond N names no text (null)
//   u32 S (at least 1), S x ("VMGR" block, u32 skin name index)
//   u32 has proxy group, then a "VMGR" block when it is not 0
//   u32 P, P x part {u32 name index, u32 label index, u32 parent (0xFFFFFFFF for a root, else below P),
//     f32 pivot x, y, z, "VMSH" block, i32 has proxy mesh, then a "VMSH" block when it is not 0}
//   f32 sphere centre x, y, z, radius; f32 box minimum x, y, z, maximum x, y, z
//   u32 skeleton name index; u32 M, M x u32 morph name index; u32 flags
//
// A record is refused (logged on "VisualMultiMesh::Data", the load false, the resource as it was) when it
// has no skin, a parent that is neither 0xFFFFFFFF nor below P, parents that form a cycle, a proxy mesh
// without a proxy group, a count that the bytes left cannot hold, fields cut short, or a material group or
// triangle mesh block that its own loader refuses as malformed. A device failure inside a well-formed mesh
// block is that mesh's own (it is left empty and draws nothing); the record still loads.
//
// The node (VisualMultiMesh itself) is a Node3D that draws the data and a MultiPartObject3D whose parts are
// the data's parts. It binds its parts by name to the bones of a skeleton it builds from the data's skeleton
// name (or follows a skeleton shared from another object), keeps a local transform per part and derives full
// transforms (pivots and parents included), selects a skin and can give every skin a private recoloured copy
// of its materials. Skinned data draws with the skeleton's skinning matrices as the bone palette; rigid data
// draws every part with its own full transform, so it is refused at build beyond 256 parts. A part counts as
// bound only while a skeleton is attached and its bone index is below that skeleton's bone count. Messages go
// to "VisualMultiMesh", the skeleton's construction error to "viz.MultiMesh", the binding check to
// "viz2.MultiMesh".
//
// Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/Handle.h"
#include "Core/io/NameTable.h"
#include "Core/math/AABB.h"
#include "Core/math/BoundingSphere.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Driver/video/video_Types.h"
#include "Engine/Visual/MultiPartObject3D.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_TriMesh.h"

class MeshSkeleton;
class VisualMaterialGroup;

class VisualMultiMesh : public Node3D, public MultiPartObject3D {
public:
    static constexpr const char* Channel = "VisualMultiMesh";
    static constexpr const char* SkeletonChannel = "viz.MultiMesh";
    static constexpr const char* BindingChannel = "viz2.MultiMesh";
    // The most part transforms a rigid draw hands the triangle-mesh draw.
    static constexpr u32 MaxRigidParts = 256;
    // The pass kind that draws the parts' proxy meshes.
    static constexpr u32 ProxyPass = 7;
    static constexpr const char* ClassName = "MultiMesh2";
    static constexpr u8 Version = 28;
    static constexpr u32 NoParent = 0xFFFFFFFF;
    enum Flags : u32 { flagSkinned = 1 };

    struct Part {
        VisualTriMesh* mesh = nullptr;       // owned
        VisualTriMesh* proxy_mesh = nullptr; // owned, or null
        i32 parent = -1;
        const VisualTriMesh* parent_mesh = nullptr; // the parent's mesh, null for a root
        Vector3 pivot;
        const char* name = nullptr; // parts bind to skeleton bones of the same name
        const char* label = nullptr;
    };

    struct Skin {
        VisualMaterialGroup* materials = nullptr; // owned; one material per material index of the meshes
        const char* name = nullptr;
    };

    class Data : public VersionedResource {
    public:
        static constexpr const char* Channel = "VisualMultiMesh::Data";

        static constexpr u32 HandleType = 12;

        explicit Data(const char* name);
        ~Data() override;

        // The handle the nodes hold the data by; it resolves to null once the data is destroyed.
        Handle handle() const { return _handle; }

        // "\"name\" (P parts):", a block per part, the skins and the morphs of the first part's mesh.
        void dump(u32 detail) override;

        // Read access; an index out of range gives an empty part or skin and a null text. Between unload
        // and the next load the record holds nothing.
        u32 part_count() const;
        const Part& part(u32 index) const;
        u32 skin_count() const;
        const Skin& skin(u32 index) const;
        const VisualMaterialGroup* proxy_material_group() const;
        const BoundingSphere& bsphere() const;
        const AABB& bbox() const;
        const char* skeleton_name() const;
        u32 morph_name_count() const;
        const char* morph_name(u32 index) const;
        u32 flags() const;
        bool skinned() const { return (flags() & flagSkinned) != 0; }
        // A copy of the materials of skin index that a node gave back, or null; the caller owns it.
        VisualMaterialGroup* take_skin_copy(u32 index) const;
        // Keeps a node's copy of the materials of skin index for the next node that colours that skin, until the
        // data is unloaded; false (the caller keeps it) without a record or room.
        bool keep_skin_copy(u32 index, VisualMaterialGroup* copy) const;

    protected:
        bool load_payload(InStream& stream, const ResourceHeader& header) override;
        // Releases the meshes, groups and texts; the object stays for the next load.
        bool do_unload() override;

    public:
        // What a load read (defined with the loader).
        struct Record;

    private:
        // Replaced whole by a load that succeeds; null while nothing is loaded.
        Record* _record = nullptr;
        Handle _handle;
    };

    // Creates the process-wide "MultiMesh2" pool and registers it with the resource cache (a second call
    // does nothing).
    static void register_pool();
    // Unregisters the pool (its resources are destroyed) and deletes it; nothing when there is none.
    static void unregister_pool();
    static bool is_pool_registered();
    // The data of that name, or null (the cache reports a missing name).
    static Data* find_data(const char* name);

    VisualMultiMesh();
    ~VisualMultiMesh() override;
    // Makes the node over into a new one, as VisualMultiMesh() leaves it (no data, no skeleton, no skin copies, no
    // parent or children), keeping the storage of its part and palette lists and its own skeleton, made over, for
    // the next build.
    void make_over();

    static const HString& static_class_name();

    // Binds the node to the "MultiMesh2" resource of that name and builds its skeleton from the data's
    // skeleton name; false (no data, no skeleton) when the pool has no such resource or when rigid data has
    // more than 256 parts. A skeleton that cannot be built is logged and leaves every part unbound.
    bool build(const char* name);
    // Follows another object's skeleton (null: none) instead of the node's own, keeping the bone indices
    // found by name against the data's skeleton. True.
    bool set_skeleton(MeshSkeleton* skeleton);
    // Brings the bone palette up to date after the skeleton was posed; false without a skeleton (the
    // assertion "_skeleton") or when the palette could not be filled whole.
    bool sync_skeleton();
    const MeshSkeleton* skeleton() const { return _skeleton; }
    MeshSkeleton* skeleton() { return _skeleton; }
    // The data, or null when none is bound or it has been destroyed.
    const Data* data() const;

    u32 skin_count() const;
    // The skin's name; null beyond the count or without data.
    const char* skin_name(u32 index) const;
    // Selects a skin below the skin count; another index is a warning and keeps the selection.
    void select_skin(u32 index);
    u32 skin_index() const { return _skin_index; }
    // Colour and colour correction of the selected skin's private materials (made for every skin on the
    // first call). Without data the assertion "_data" and nothing changes.
    void set_color(f32 r, f32 g, f32 b, f32 a);
    void set_hsv(f32 hue, f32 saturation, f32 value);
    // The private copy of a skin's materials, null until set_color or set_hsv or for an index beyond them.
    const VisualMaterialGroup* skin_materials(u32 index) const;
    const Vector3& hsv() const { return _hsv; }

    // The bone a part follows; -1 for none, for an index beyond the parts and while no skeleton is attached.
    i32 bone_of_part(u32 part) const;

    // Node3D.
    const HString& class_name() const override { return static_class_name(); }
    void draw(RenderDX9& device, u32 pass) override;
    void bounding_sphere(BoundingSphere& out) override;
    void bounding_box(AABB& out) override;

    // MultiPartObject3D.
    u32 part_count() const override;
    const char* part_name(u32 index) const override;
    const char* part_label(u32 index) const override;
    Vector3 part_offset(u32 index) const override;
    i32 part_parent(u32 index) const override;
    bool is_pose_current() const override { return !_pose_changed; }
    Matrix4 part_default_xform(u32 index) const override;
    Matrix4 part_local_xform(u32 index) const override;
    void set_part_local_xform(u32 index, const Matrix4& xform) override;
    void set_part_local_xforms(const Matrix4* xforms, u32 count) override;
    // A bound part: the bone's model-space transform; an unbound one: its full transform. Brings every
    // part's full transform up to date first.
    Matrix4 do_part_xform(u32 index) const override;

    // The full transform of a part as the rigid draw uses it (a bound part: the bone times its inverse
    // bind), brought up to date; identity beyond the parts.
    Matrix4 full_part_xform(u32 index) const;

private:
    // A new node over the storage of a skin list (emptied).
    explicit VisualMultiMesh(Array<VisualMaterialGroup*>&& skin_materials);
    // Builds an owned skeleton from the name and binds the parts to its bones by name.
    bool bind_skeleton_data(const char* skeleton_name);
    bool validate_skeleton_binding() const;
    // The binding check as an assertion; the caller goes on either way.
    void check_binding() const;
    // Deletes the owned skeleton; the pointer becomes null.
    void drop_skeleton();
    void drop_skin_materials();
    // Makes the private copy of every skin that has none (one a node gone before gave back to the data, with the
    // skin's own colours again, or a new one); the selected skin's copy, or null (the assertion "_data" without
    // data).
    VisualMaterialGroup* selected_skin_copy();
    // The bone of a bound part, or -1.
    i32 bound_bone(u32 part) const;
    // The bone's transform times its inverse bind.
    Matrix4 skinning_xform(i32 bone) const;
    // Brings the full transform of one part up to date, walking unbound parent chains without recursion.
    const Matrix4& update_full_xform(u32 index) const;
    // Fills the palette from the skeleton; false when it cannot be filled whole.
    bool fill_palette();
    void draw_parts(RenderDX9& device, u32 pass, const Data& data, const VisualTriMesh::DrawOptions& options);

    u32 _skin_index = 0;
    i32 _morph_map = -1;
    f32 _morph_ratio = 0.0f;
    Vector3 _hsv{0.0f, 1.0f, 1.0f};
    f32 _color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Texture_ref _texture2{};
    bool _rigid = false;
    Handle _data;
    VisualTriMesh::InstanceData* _instance = nullptr;
    bool _instance_tried = false;
    Array<VisualMaterialGroup*> _skin_materials;
    MeshSkeleton* _skeleton = nullptr;
    bool _owns_skeleton = false;
    Array<Matrix4> _part_xform;
    Array<Matrix4> _bone_xform;
    bool _bone_xform_valid = false;
    mutable bool _pose_changed = false;
    Array<i32> _bone_of_part;
    mutable Array<Matrix4> _full_part_xfrm;
    mutable Array<u8> _full_valid;
    // An own skeleton kept by make_over for the next build, owned.
    MeshSkeleton* _spare_skeleton = nullptr;
};
