#include "Engine/Physics20/phys_CollisionGeometry.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"

namespace {

constexpr const char* Channel = CollisionGeometry::ClassName;

OwnedPool<CollisionGeometry> s_pool;

// Reads a count of items of item_size bytes and the items into out; false, with an error naming what,
// when the count or the items are not all there or no memory is left.
template <class T>
bool read_array(InStream& stream, const char* name, const char* what, u32 per_item, FixedArray<T>& out) {
    u32 count = 0;
    if (!stream.read_record_count(Channel, name, what, u64(per_item) * sizeof(T), count))
        return false;
    const u64 bytes = u64(count) * per_item * sizeof(T);
    if (!out.allocate(count * per_item)) {
        Log::error(Channel, "no memory for the %u %s of \"%s\"\n", count, what, name);
        return false;
    }
    if (bytes)
        stream.read(u32(bytes), out.data());
    return true;
}

} // namespace

CollisionGeometry::CollisionGeometry(const char* name) : VersionedResource(name, Channel, Version) {
    Handle::create(_handle, this, HandleType);
}

CollisionGeometry::~CollisionGeometry() {
    do_unload();
    if (!_handle.is_null())
        Handle::release(_handle);
}

bool CollisionGeometry::load_payload(InStream& stream, const ResourceHeader&) {
    // Read aside, so that a damaged record leaves the geometry as it was.
    FixedArray<f32> vertices;
    FixedArray<u32> indices;
    if (!read_array(stream, name().text(), "vertices", 3, vertices) ||
        !read_array(stream, name().text(), "indices", 1, indices))
        return false;
    _vertices = static_cast<FixedArray<f32>&&>(vertices);
    _indices = static_cast<FixedArray<u32>&&>(indices);
    return true;
}

bool CollisionGeometry::do_unload() {
    _vertices.release();
    _indices.release();
    return true;
}

const ShortName& CollisionGeometry::class_key() {
    static const ShortName key(ClassName);
    return key;
}

u32 CollisionGeometry::find(const char* name) {
    Resource* found = ResourceCache::Instance()->find(class_key(), HString(name ? name : ""));
    return found ? static_cast<CollisionGeometry*>(found)->_handle.value() : 0;
}

void CollisionGeometry::register_pool() {
    s_pool.register_pool(ClassName);
}

void CollisionGeometry::unregister_pool() {
    s_pool.unregister_pool();
}

bool CollisionGeometry::is_pool_registered() {
    return s_pool.registered();
}
