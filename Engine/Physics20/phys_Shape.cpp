#include "Engine/Physics20/phys_Shape.h"

#include "Core/base/Log.h"
#include "Core/da/da_Enum.h"
#include "Core/mem/HeapAllocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpareBlocks.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_Transform.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_TriMeshShape.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>

#include <cstdint>

namespace {

constexpr const char* Channel = "CollisionShape";

// The blocks of wrappers that have gone, for the next ones made.
SpareBlocks<64, true> s_spare_wrappers(sizeof(CollisionShape));

// The library shapes a compound child may be: spheres, capsules and boxes.
btCollisionShape* make_primitive(u32 kind, f32 a, f32 b, f32 c) {
    using phys::to_library_length;
    switch (kind) {
    case CollisionShape::typeSphere:
        return new btSphereShape(to_library_length(a));
    case CollisionShape::typeCapsuleY:
        return new btCapsuleShape(to_library_length(a), to_library_length(b));
    case CollisionShape::typeCapsuleX:
        return new btCapsuleShapeX(to_library_length(a), to_library_length(b));
    case CollisionShape::typeCapsuleZ:
        return new btCapsuleShapeZ(to_library_length(a), to_library_length(b));
    case CollisionShape::typeBox:
        return new btBoxShape(phys::to_library_vector(a, b, c));
    default:
        return nullptr;
    }
}

btCollisionShape* make_library_shape(u32 kind, f32 a, f32 b, f32 c) {
    using phys::to_library_vector;
    switch (kind) {
    case CollisionShape::typeCylinderY:
        return new btCylinderShape(to_library_vector(a, b, a));
    case CollisionShape::typeCylinderX:
        return new btCylinderShapeX(to_library_vector(b, a, a));
    case CollisionShape::typeCylinderZ:
        return new btCylinderShapeZ(to_library_vector(a, a, b));
    case CollisionShape::typePlane: {
        const btVector3 normal = to_library_vector(a, b, c);
        // A normal without length has no direction to normalise to.
        if (!(normal.length2() > 0.0f)) {
            Log::error(Channel, "plane normal (%g, %g, %g) has no length, no shape made\n", a, b, c);
            return nullptr;
        }
        return new btStaticPlaneShape(normal.normalized(), 0.0f);
    }
    default:
        return make_primitive(kind, a, b, c);
    }
}

// A wrapper holding the library shape; null (and the library shape deleted) when no memory is left.
CollisionShape* wrap(CollisionShape* shape, btCollisionShape* library) {
    if (!shape)
        delete library;
    return shape;
}

} // namespace

void* CollisionShape::operator new(size_t size) noexcept {
    return s_spare_wrappers.take_or_alloc(size);
}

void CollisionShape::operator delete(void* block, size_t size) noexcept {
    s_spare_wrappers.keep_or_free(block, size);
}

CollisionShape::~CollisionShape() {
    if (!_shape)
        return;
    if (_kind == typeCompound) {
        btCompoundShape* compound = static_cast<btCompoundShape*>(_shape);
        for (int i = compound->getNumChildShapes(); i-- > 0;) {
            btCollisionShape* child = compound->getChildShape(i);
            compound->removeChildShapeByIndex(i);
            delete child;
        }
    }
    delete _shape;
}

CollisionShape* CollisionShape::create(u32 kind, f32 a, f32 b, f32 c) {
    if (kind < typeSphere || kind > typePlane || kind == typeConvexHull)
        return nullptr;
    PhysMemory::install();
    if (kind == typeTriMesh)
        return new CollisionShape_TriMesh(a, b, c);
    btCollisionShape* library = make_library_shape(kind, a, b, c);
    if (!library)
        return nullptr;
    CollisionShape* shape = wrap(new CollisionShape(), library);
    if (!shape)
        return nullptr;
    shape->_shape = library;
    shape->_kind = kind;
    shape->_a = a;
    shape->_b = b;
    shape->_c = c;
    return shape;
}

CollisionShape* CollisionShape::create_convex_hull(const f32* points, u32 count) {
    // The library cannot step a body whose hull has no points.
    if (count == 0 || !points) {
        Log::error(Channel, "convex hull of no points, no shape made\n");
        return nullptr;
    }
    // The scaled copy's bytes must fit a u32 (and the count the library's int).
    if (count > UINT32_MAX / 12) {
        Log::error(Channel, "convex hull of %u points is too large, no shape made\n", count);
        return nullptr;
    }
    PhysMemory::install();
    f32* scaled = static_cast<f32*>(PhysMemory::allocator()->alloc_aligned(count * 12, 16));
    if (!scaled) {
        Log::error(Channel, "no memory for the %u points of a convex hull\n", count);
        return nullptr;
    }
    for (u32 i = 0; i < count * 3; ++i)
        scaled[i] = phys::to_library_length(points[i]);
    btConvexHullShape* library = new btConvexHullShape(scaled, int(count), 12);
    PhysMemory::allocator()->free(scaled);
    CollisionShape* shape = wrap(new CollisionShape(), library);
    if (shape) {
        shape->_shape = library;
        shape->_kind = typeConvexHull;
    }
    return shape;
}

CollisionShape* CollisionShape::create_compound(u32 count, const CompoundChild* children) {
    PhysMemory::install();
    btCompoundShape* compound = new btCompoundShape(true);
    CollisionShape* shape = wrap(new CollisionShape(), compound);
    if (!shape)
        return nullptr;
    shape->_shape = compound;
    shape->_kind = typeCompound;
    for (u32 i = 0; children && i < count; ++i) {
        const CompoundChild& child = children[i];
        btCollisionShape* library =
            child.kind > 0 ? make_primitive(u32(child.kind), child.a, child.b, child.c) : nullptr;
        if (!library)
            continue;
        btTransform place;
        to_bt_transform(child.transform, place);
        compound->addChildShape(place, library);
    }
    return shape;
}

CollisionShape* CollisionShape::clone(const CollisionShape* shape) {
    return shape ? create(shape->_kind, shape->_a, shape->_b, shape->_c) : nullptr;
}

void CollisionShape::destroy(CollisionShape* shape) {
    delete shape;
}

void CollisionShape::set_scale(f32 x, f32 y, f32 z) {
    if (_shape)
        _shape->setLocalScaling(btVector3(x, y, z));
}

void CollisionShape::register_types() {
    static const char* const Type = "CollisionShape.Type";
    if (Enum::is_registered(Type))
        return;
    Enum::register_type(Type);
    static const EnumItem items[] = {{typeSphere, "Sphere"},         {typeCapsuleY, "CapsuleY"},
                                     {typeCapsuleX, "CapsuleX"},     {typeCapsuleZ, "CapsuleZ"},
                                     {typeCylinderY, "CylinderY"},   {typeCylinderX, "CylinderX"},
                                     {typeCylinderZ, "CylinderZ"},   {typeBox, "Box"},
                                     {typeConvexHull, "ConvexHull"}, {typeTriMesh, "TriMesh"}};
    for (const EnumItem& item : items)
        Enum::register_item(Type, item.value, item.name);
}
