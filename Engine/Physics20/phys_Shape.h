// CollisionShape: the engine's wrapper of one physics-library collision shape.
//
// A shape is made from a kind and up to three dimensions in world units, which it keeps unchanged so
// that it can be cloned; the library shape gets them times the world scale (a is always the radius;
// b is the length of a capsule's cylindrical part and half a cylinder's length along its axis):
//   1 Sphere     radius a              5 CylinderY  half extents (a, b, a)
//   2 CapsuleY   radius a, height b    6 CylinderX  half extents (b, a, a)
//   3 CapsuleX   radius a, height b    7 CylinderZ  half extents (a, a, b)
//   4 CapsuleZ   radius a, height b    8 Box        half extents (a, b, c)
//   9 ConvexHull (create_convex_hull only)         10 TriMesh   a CollisionShape_TriMesh, empty
//  11 an infinite static plane through the origin, normal (a, b, c) normalised (no enum name)
//  16 a compound (create_compound only; no enum name)
// Collision objects refer to a shape without owning it; the owner destroys it after them. A shape is
// immutable after creation apart from its local scaling. Library shapes and the hull's point copy come
// from "PhysMem", the wrapper from the engine allocator; the blocks of wrappers (up to 64) and, while the world is
// up, of primitive library shapes that have gone are kept for the next shapes made. Messages go to the channel
// "CollisionShape".
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"

#include <cstddef>

class btCollisionShape;

class CollisionShape {
public:
    enum Type : u32 {
        typeSphere = 1,
        typeCapsuleY = 2,
        typeCapsuleX = 3,
        typeCapsuleZ = 4,
        typeCylinderY = 5,
        typeCylinderX = 6,
        typeCylinderZ = 7,
        typeBox = 8,
        typeConvexHull = 9,
        typeTriMesh = 10,
        typePlane = 11,
        typeCompound = 16,
    };

    // One element of the descriptor array of create_compound: kind, dimensions in world units and the
    // child's place in the compound (row-major, translation in the fourth column).
    struct CompoundChild {
        i32 kind;
        f32 a, b, c;
        Matrix4 transform;
    };

    // Everything zero.
    CollisionShape() = default;
    // A wrapper of this class (not of a subclass) takes the block of one that has gone, when one was kept: the
    // wrappers of the actors' shapes come and go with them. Null when no memory is left.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size) noexcept;
    // Deletes the library shape; a compound's child shapes with it (the compound owns them).
    virtual ~CollisionShape();
    CollisionShape(const CollisionShape&) = delete;
    CollisionShape& operator=(const CollisionShape&) = delete;

    // The shape of the kind (see above), or null for 9, for a kind outside 1..11, for a plane whose
    // normal has no length (an error says so) and when no memory is left.
    static CollisionShape* create(u32 kind, f32 a, f32 b, f32 c);
    // A hull of count (x, y, z) points in world units (scaled into a temporary copy). Null, with an
    // error, for no points.
    static CollisionShape* create_convex_hull(const f32* points, u32 count);
    // A compound with its dynamic AABB tree: children of kind 1 (sphere), 2-4 (capsules) and 8 (box),
    // scaled as above and placed at their transform (read as to_bt_transform reads an object's); other
    // kinds add nothing.
    static CollisionShape* create_compound(u32 count, const CompoundChild* children);
    // create with the stored kind and dimensions: null for hulls and compounds.
    static CollisionShape* clone(const CollisionShape* shape);
    // Null is ignored.
    static void destroy(CollisionShape* shape);
    // Registers the enum "CollisionShape.Type" unless it is registered.
    static void register_types();

    // The library shape's local scaling, unitless (not multiplied by the world scale).
    void set_scale(f32 x, f32 y, f32 z);

    btCollisionShape* bt_shape() const { return _shape; }
    u32 kind() const { return _kind; }
    f32 a() const { return _a; }
    f32 b() const { return _b; }
    f32 c() const { return _c; }

protected:
    // For the kinds made by subclasses: the library shape (owned from then on) and what it was made of.
    void set_library_shape(btCollisionShape* shape, u32 kind, f32 a, f32 b, f32 c) {
        _shape = shape;
        _kind = kind;
        _a = a;
        _b = b;
        _c = c;
    }

private:
    btCollisionShape* _shape = nullptr;
    f32 _a = 0.0f;
    f32 _b = 0.0f;
    f32 _c = 0.0f;
    u32 _kind = 0;
};
