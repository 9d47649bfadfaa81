// CollisionGeometry: a compiled point set with an index list (class "CollisionGeometry2", payload
// version 1), kept in the pool the physics world registers with the ResourceCache and looked up by
// name. Its vertices feed CollisionShape::create_convex_hull; the index list is kept but not read.
//
// Payload, after the 20-byte record header, in the stream's byte order:
//   u32 V, then V x 12 bytes of f32 x, y, z (world units, stored as they are)
//   u32 I, then I x 4 bytes of u32 indices
// Each count is checked against the bytes that remain before anything is allocated; a record that is
// truncated or states more than it holds is refused with an error on "CollisionGeometry2" and the
// geometry keeps what it held before. A version other than 1 logs "version mismatch ...".
#pragma once

#include "Core/ct/FixedArray.h"
#include "Core/ct/Handle.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Core/str/FixedString.h"

class CollisionGeometry : public VersionedResource {
public:
    static constexpr const char* ClassName = "CollisionGeometry2";
    static constexpr u8 Version = 1;
    // Handle::create's class number of geometries.
    static constexpr u32 HandleType = 9;

    explicit CollisionGeometry(const char* name);
    // Frees both arrays and gives the handle back.
    ~CollisionGeometry() override;

    u32 vertex_count() const { return _vertices.count() / 3; }
    // The first of 3 x vertex_count() floats; null when there are none.
    const f32* vertices() const { return _vertices.data(); }
    u32 index_count() const { return _indices.count(); }
    const u32* indices() const { return _indices.data(); }
    Handle handle() const { return _handle; }

    // The handle value of the geometry of that name, or 0 when there is none (the cache says so).
    // Resolve it with Handle::get and check the result.
    static u32 find(const char* name);
    // Creates the pool and registers it with the ResourceCache; a second call does nothing.
    static void register_pool();
    // Unregisters the pool (its geometries are destroyed) and deletes it; nothing when there is none.
    static void unregister_pool();
    static bool is_pool_registered();
    static const ShortName& class_key();

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // Frees both arrays; the geometry stays registered, empty.
    bool do_unload() override;

private:
    FixedArray<f32> _vertices;
    FixedArray<u32> _indices;
    Handle _handle;
};
