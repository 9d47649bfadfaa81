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
// Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/io/NameTable.h"
#include "Core/math/AABB.h"
#include "Core/math/BoundingSphere.h"
#include "Core/rc/rc_VersionedResource.h"

class VisualMaterialGroup;
class VisualTriMesh;

class VisualMultiMesh {
public:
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

        explicit Data(const char* name);
        ~Data() override;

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
    };

    // Creates the process-wide "MultiMesh2" pool and registers it with the resource cache (a second call
    // does nothing); true in every case.
    static bool register_pool();
    // Unregisters the pool (its resources are destroyed) and deletes it; nothing when there is none.
    static void unregister_pool();
    static bool is_pool_registered();
    // The data of that name, or null (the cache reports a missing name).
    static Data* find_data(const char* name);
};
