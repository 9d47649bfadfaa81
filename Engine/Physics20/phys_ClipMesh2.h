// ClipMesh2: the compiled collision geometry of a level (class "ClipMesh2", payload version 1): a
// triangle soup with one material index per triangle, named materials with a 32-bit tag word each, and
// named tags, each a bit field (mask, shift) of a tag word. The pool is registered by the physics world.
//
// Payload, after the 20-byte record header (u32 and f32 in the stream's byte order, blocks raw):
//   name table (u32 bytes, u32 count, the names)
//   u32 T, T x {u32 mask, u32 shift, u32 (not read), u32 name index}
//   u32 M, M x {u32 name index, u32 tag word}
//   f32 extra value (not read by the system)
//   u32 V, V x {f32 x, y, z} in world units
//   u32 N, N x {u32 a, b, c} vertex indices, then N bytes of material indices
// Every count is checked against the bytes that remain before anything is allocated, and every vertex
// index must be below V; a damaged record is refused with an error on "ClipMesh2" and the resource keeps
// what it held. Material indices are kept as stored (the queries check them). Once loaded the vertices
// are in library units (times the world scale).
#pragma once

#include "Core/ct/FixedArray.h"
#include "Core/ct/Handle.h"
#include "Core/io/NameTable.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Core/str/FixedString.h"

class ClipMesh2 : public VersionedResource {
public:
    static constexpr const char* ClassName = "ClipMesh2";
    static constexpr u8 Version = 1;

    struct Tag {
        u32 mask;
        u32 shift;
        u32 third;
        // Into the name table; null when the stored index is outside it.
        const char* name;
    };
    struct Material {
        const char* name;
        u32 tags;
    };

    struct Data {
        FixedArray<f32> vertices;
        FixedArray<u32> triangles;
        FixedArray<u8> triangle_materials;
        NameTable names;
        FixedArray<Tag> tags;
        FixedArray<Material> materials;
        f32 extra = 0.0f;

        u32 vertex_count() const { return vertices.count() / 3; }
        u32 triangle_count() const { return triangles.count() / 3; }
        u32 tag_count() const { return tags.count(); }
        u32 material_count() const { return materials.count(); }

        // Index of the first tag whose name equals name ignoring case; tag_count() when none does.
        u32 tag_by_name(const char* name) const;
        // OR of the masks of the tags named in the list (split at ' ', ',' and ';', at most 32 names).
        u32 tag_mask(const char* names) const;
        // The triangle's material index, or -1 when triangle is not below the triangle count.
        i32 triangle_material(u32 triangle) const;
        // The material's tag word, or 0 for a material index out of range.
        u32 material_tags(u32 material) const;
        bool material_has_tags(u32 material, u32 mask) const;
        // (tag word AND mask) >> (shift AND 31); 0 when either index is out of range.
        u32 material_tag_value(u32 material, u32 tag) const;
        // Converts every coordinate from world units to library units.
        void to_library_units();
        void dump() const;
        void clear();
    };

    explicit ClipMesh2(const char* name);
    ~ClipMesh2() override;

    // Empty until a load succeeds.
    const Data& data() const;
    // The name, then the data's description.
    void dump(u32 detail) override;

    // The resource of that name, or null when the cache has none.
    static ClipMesh2* find(const char* name);
    // Creates the pool and registers it with the ResourceCache; a second call does nothing.
    static void register_pool();
    // Unregisters the pool (its resources are destroyed) and deletes it; nothing when there is none.
    static void unregister_pool();
    static bool is_pool_registered();
    static const ShortName& class_key();

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // The geometry stays until the resource is destroyed.
    bool do_unload() override { return true; }

private:
    // Replaced whole by a load that succeeds; null while nothing was loaded.
    Data* _data = nullptr;
};
