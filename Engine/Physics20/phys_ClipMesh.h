// ClipMesh: the level's static collision geometry inside the physics world, built from the ClipMesh2
// resource of the same name: a triangle-mesh shape and a static collision object over it.
//
// Game code asks it for rays against the level (the closest hit, every hit, the closest hit on a triangle
// whose material has given tags), for the normal, material and tag values of a triangle a ray hit, and
// for the level triangles around a probe hit cut to a rectangle with texture coordinates (ground and
// shadow decals). Positions and distances are in world units.
//
// The clip mesh points into the resource's data without owning it: the resource must stay loaded while
// the clip mesh is queried. A resource without geometry (no vertices or no triangles) keeps the data for
// the material and tag queries, while the ray and clip queries find nothing. Queries that need the data
// assert "_data" without it. Messages go to the channel "ClipMesh". Main thread only; clip_triangles
// shares one hit list between calls and is not re-entrant.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"
#include "Engine/Physics20/phys_ClipMesh2.h"

template <class T> class Array;
class CollisionObject;
class CollisionShape_TriMesh;
class RenderDX9;
struct Matrix4;

class ClipMesh {
public:
    // What clip_triangles keeps of the triangles around a probe hit.
    struct ClipSettings {
        // Largest angle (radians) between a triangle's normal and the reversed probe direction.
        f32 max_angle = 0.0f;
        // How far ahead of the probe origin, along the probe direction, a vertex may lie (world units).
        f32 max_depth = 0.0f;
        // A triangle's material must have one of these tag bits; 0xFFFFFFFF applies no test.
        u32 tag_mask = 0xFFFFFFFFu;
        u8 unused = 0;
        u8 check_angle = 0;
        u8 check_tag_mask = 0;
        u8 check_depth = 0;
    };

    // One triangle a ray crossed and its distance from the ray's origin (world units).
    struct RayCastHit {
        u32 triangle;
        f32 distance;
    };

    // One position's texture coordinates in the clip output.
    struct TexCoord {
        f32 u;
        f32 v;
    };

    // The library callbacks of the rays (phys_ClipMeshRays.h).
    struct AllHitsRayCallback;
    struct FilteredRayCallback;
    struct TriangleClipCallback;

    ClipMesh() = default;
    ~ClipMesh();
    ClipMesh(const ClipMesh&) = delete;
    ClipMesh& operator=(const ClipMesh&) = delete;

    // Builds from the ClipMesh2 resource of that name, releasing what was loaded first. False without a
    // message when there is no such resource; false with the error "there's no any geometry in \"%s\",
    // clipmesh not created\n" when it has no vertices or no triangles (the data stays for the material
    // and tag queries).
    bool load(const char* name);
    // The collision object leaves the world; the shape goes; the data is forgotten.
    void release();

    // Both need a loaded clip mesh (without one they do nothing).
    void set_collision_groups(const char* group_names, const char* mask_names);
    void set_usertype(u32 type);
    // The collision object's group bits; 0 without one.
    u32 collision_group() const;
    const CollisionObject* collision_object() const { return _object; }
    const ClipMesh2::Data* data() const { return _data; }

    // The closest hit of anything in the clip mesh's collision group on the ray from origin to origin +
    // 1000 x direction (the direction as given, not normalised): its triangle (-1 when the object hit is
    // no triangle mesh) with distance set, or -1 with distance untouched. Counts one ray test.
    i32 ray_test(const Vector3& origin, const Vector3& direction, f32& distance);
    // Every triangle of this clip mesh on a ray of 1000 library units along the normalised direction, in
    // the library's report order, into hits (emptied first; untouched without data or collision object);
    // their number. Counts one ray test.
    u32 ray_cast(const Vector3& origin, const Vector3& direction, Array<RayCastHit>& hits);
    // The closest triangle of this clip mesh on the same ray whose material has a bit of mask, or -1; its
    // distance goes to distance when given (untouched on -1). Counts one ray test.
    i32 ray_cast_filtered(const Vector3& origin, const Vector3& direction, u32 mask, f32* distance = nullptr);

    // Probes from origin along direction (500 world units) and, around every hit of the clip mesh's
    // collision group, cuts the mesh triangles that pass the settings to the slab of width x height
    // across the probe (width along direction x up, height along up), each triangle once however many
    // hits it lies near (a probe on a shared edge or vertex hits every triangle there). Appends three
    // positions per output triangle and one texture coordinate per position ((0.5, 0.5) at the hit
    // point); both outputs are emptied first. True when a triangle was appended; false with the outputs untouched
    // without data or collision object, and with them emptied for a width or height that is not positive.
    bool clip_triangles(const Vector3& origin, const Vector3& direction, const Vector3& up, f32 width, f32 height,
                        Array<Vector3>& positions, Array<TexCoord>& texcoords, const ClipSettings& settings);

    // The triangle's unit normal (the unnormalised product for a degenerate one); the zero vector
    // without data or for a triangle out of range (which asserts "index < count()").
    Vector3 triangle_normal(u32 triangle) const;
    // The ClipMesh2 queries of the same names; -1, -1, 0, false, 0 and 0 without data. tag_by_name answers -1
    // for a name no tag has.
    i32 triangle_material(u32 triangle) const;
    i32 tag_by_name(const char* name) const;
    u32 tag_mask(const char* names) const;
    bool material_has_tags(u32 material, u32 mask) const;
    u32 material_tags(u32 material) const;
    u32 material_tag_value(u32 material, u32 tag) const;
    // The value of the tag (an index of tag_by_name) on the object a triangle belongs to, the object being the
    // triangle's material (triangle_material): 0 for an object or tag of -1 or out of range, and without data.
    u32 object_tag_value(i32 object, i32 tag) const;

    // Draws the mesh at the collision object's place; nothing without a collision object.
    void debug_draw(const Matrix4& view, const Matrix4& projection, RenderDX9& render);

private:
    CollisionShape_TriMesh* _shape = nullptr;
    CollisionObject* _object = nullptr;
    const ClipMesh2::Data* _data = nullptr;
};
