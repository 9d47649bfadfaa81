#include "Engine/Physics20/phys_ClipMesh.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/ct/Sort.h"
#include "Core/math/Math.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Engine/Physics20/phys_ClipMeshRays.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_TriMeshShape.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_World.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>

namespace {

constexpr const char* Channel = "ClipMesh";
// Rays of the ray queries: 1000 times the direction (ray_test) or 1000 library units (the casts).
constexpr f32 RayReach = 1000.0f;
// The probe of the clip query, in world units.
constexpr f32 ProbeReach = 500.0f;
// What a report that is not accepted returns, so that it does not shorten the ray.
constexpr btScalar NoShortening = 1e10f;
constexpr u32 AllTags = 0xFFFFFFFFu;

void count_ray_test() {
    const i32 index = PhysWorld::stat_index(PhysWorld::statRaytestCount);
    if (index >= 0)
        FrameStats::add(u32(index), 1, 0);
}

Vector3 transform_point(const Matrix4& m, const Vector3& p) {
    return Vector3(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                   m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                   m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3));
}

// The probe hits of clip_triangles and the triangles it clipped, kept for the process.
Array<RayHit>& probe_hits() {
    static Array<RayHit> hits(MemoryManager::tmp_allocator());
    return hits;
}

Array<u32>& clipped_triangles() {
    static Array<u32> triangles(MemoryManager::tmp_allocator());
    return triangles;
}

} // namespace

// ---- the library callbacks ----------------------------------------------------------------------------

btScalar ClipMesh::AllHitsRayCallback::addSingleResult(btCollisionWorld::LocalRayResult& ray_result, bool) {
    if (ray_result.m_collisionObject != _own)
        return 1.0f;
    if (!ASSERT(ray_result.m_localShapeInfo))
        return 1.0f;
    m_collisionObject = _own;
    _hits.push_back(
        {u32(ray_result.m_localShapeInfo->m_triangleIndex), phys::to_world_length(ray_result.m_hitFraction * _length)});
    return 1.0f;
}

btScalar ClipMesh::FilteredRayCallback::addSingleResult(btCollisionWorld::LocalRayResult& ray_result, bool) {
    if (!(ray_result.m_hitFraction < m_closestHitFraction) || ray_result.m_collisionObject != _own)
        return NoShortening;
    if (!ASSERT(ray_result.m_localShapeInfo))
        return NoShortening;
    const i32 triangle = ray_result.m_localShapeInfo->m_triangleIndex;
    if (triangle < 0 || !_data.material_has_tags(u32(_data.triangle_material(u32(triangle))), _mask))
        return NoShortening;
    m_closestHitFraction = ray_result.m_hitFraction;
    m_collisionObject = ray_result.m_collisionObject;
    _triangle = triangle;
    return ray_result.m_hitFraction;
}

u32 ClipMesh::TriangleClipCallback::clip_polygon(const Vector3* in, u32 count, const Plane& plane, Vector3* out) {
    u32 kept = 0;
    if (count == 0)
        return 0;
    auto side = [&](const Vector3& p) { return plane.normal.dot(p) + plane.offset; };
    auto cut = [&](const Vector3& inside, const Vector3& outside) {
        const f32 t = side(inside) / plane.normal.dot(inside - outside);
        return inside + (outside - inside) * t;
    };
    for (u32 current = 0; current < count && kept < MaxVertices; ++current) {
        const Vector3& p = in[current];
        const Vector3& prev = in[current == 0 ? count - 1 : current - 1];
        const bool p_in = side(p) >= 0.0f, prev_in = side(prev) >= 0.0f;
        if (prev_in && p_in) {
            out[kept++] = p;
        } else if (prev_in) {
            out[kept++] = cut(prev, p);
        } else if (p_in) {
            out[kept++] = cut(p, prev);
            if (kept < MaxVertices)
                out[kept++] = p;
        }
    }
    return kept;
}

void ClipMesh::TriangleClipCallback::processTriangle(btVector3* triangle, int, int triangle_index) {
    const Vector3 a = transform_point(transform, phys::to_world_unscaled(triangle[0]));
    const Vector3 b = transform_point(transform, phys::to_world_unscaled(triangle[1]));
    const Vector3 c = transform_point(transform, phys::to_world_unscaled(triangle[2]));
    if (settings->check_angle) {
        const Vector3 n = (b - a).cross(c - a).safe_normalized();
        if (!(cos_max < (-direction).dot(n)))
            return;
    }
    if (settings->check_depth) {
        for (const Vector3& v : {a, b, c})
            if ((v - origin_scaled).dot(direction) > depth)
                return;
    }
    if (settings->check_tag_mask && settings->tag_mask != AllTags) {
        const i32 material = triangle_index < 0 ? -1 : data->triangle_material(u32(triangle_index));
        if (!ASSERT_TEXT(material >= 0, "index < count()") ||
            !ASSERT_TEXT(u32(material) < data->material_count(), "index < count()"))
            return;
        if ((data->materials[u32(material)].tags & settings->tag_mask) == 0)
            return;
    }
    if (clipped) {
        const u32 index = u32(triangle_index);
        const u32 at = containers::lower_bound(clipped->data(), sorted, [index](u32 t) { return t < index; });
        if (at < sorted && (*clipped)[at] == index)
            return;
        clipped->push_back(index);
    }
    Vector3 buffers[2][MaxVertices] = {{a, b, c}};
    u32 count = 3, from = 0;
    for (const Plane& plane : planes) {
        count = clip_polygon(buffers[from], count, plane, buffers[from ^ 1]);
        from ^= 1;
    }
    if (count < 3)
        return;
    const Vector3* kept = buffers[from];
    for (u32 i = 1; i + 1 < count; ++i) {
        for (const Vector3* q : {&kept[0], &kept[i], &kept[i + 1]}) {
            const Vector3 p = phys::to_world_units(*q);
            positions->push_back(p);
            const Vector3 offset = p - centre;
            texcoords->push_back({0.5f - offset.dot(right) / width, 0.5f - offset.dot(up) / height});
        }
    }
    appended = true;
}

// ---- the clip mesh ------------------------------------------------------------------------------------

ClipMesh::~ClipMesh() {
    release();
}

bool ClipMesh::load(const char* name) {
    release();
    if (!name)
        name = "";
    // The cache itself warns about a name it does not hold.
    const ClipMesh2* resource = static_cast<const ClipMesh2*>(
        ResourceCache::Instance()->find_by_id(ClipMesh2::class_key(), StringUtil::hash(name)));
    if (!resource)
        return false;
    _data = &resource->data();
    // The library's tree over no triangles cannot be made: a mesh without them is no geometry either.
    if (_data->vertex_count() == 0 || _data->triangle_count() == 0) {
        Log::error(Channel, "there's no any geometry in \"%s\", clipmesh not created\n", name);
        return false;
    }
    _shape = static_cast<CollisionShape_TriMesh*>(CollisionShape::create(CollisionShape::typeTriMesh, 0, 0, 0));
    if (!_shape || !_shape->build_mesh(_data->vertices.data(), _data->vertex_count(), _data->triangles.data(),
                                       _data->triangle_count())) {
        release();
        return false;
    }
    _shape->build_triangle_info_map();
    _object = CollisionObject::create(_shape, 0, 0);
    if (!_object) {
        release();
        return false;
    }
    _object->set_visualize(false);
    _object->set_owner(this);
    _object->enable_custom_material_callback();
    return true;
}

void ClipMesh::release() {
    CollisionObject::destroy(_object);
    _object = nullptr;
    CollisionShape::destroy(_shape);
    _shape = nullptr;
    _data = nullptr;
}

void ClipMesh::set_collision_groups(const char* group_names, const char* mask_names) {
    if (ASSERT(_object))
        _object->set_collision_groups(group_names, mask_names);
}

void ClipMesh::set_usertype(u32 type) {
    if (ASSERT(_object))
        _object->set_usertype(i32(type));
}

u32 ClipMesh::collision_group() const {
    return _object ? u32(_object->group()) : 0u;
}

i32 ClipMesh::ray_test(const Vector3& origin, const Vector3& direction, f32& distance) {
    if (!_object) {
        count_ray_test();
        return -1;
    }
    const Vector3 to = origin + direction * RayReach;
    RayHit hit;
    if (!PhysWorld::Instance()->ray_test(origin.x, origin.y, origin.z, to.x, to.y, to.z, i32(collision_group()), hit))
        return -1;
    distance = hit.distance;
    // Compounds report their child's index where meshes report the triangle's.
    const btCollisionObject* obj = hit.object ? hit.object->bt_object() : nullptr;
    const btCollisionShape* shape = obj ? obj->getCollisionShape() : nullptr;
    return shape && shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE ? hit.triangle_index : -1;
}

u32 ClipMesh::ray_cast(const Vector3& origin, const Vector3& direction, Array<RayCastHit>& hits) {
    btDiscreteDynamicsWorld* world = PhysWorld::Instance()->collision_world();
    if (!ASSERT(_data) || !_object || !world)
        return 0;
    hits.clear();
    const btVector3 from = phys::to_library_point(origin);
    const btVector3 to = from + phys::to_library_unscaled(direction.safe_normalized() * RayReach);
    AllHitsRayCallback cb(_object->bt_object(), hits, (to - from).length());
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = i32(collision_group());
    if (direction.length_sq() > 0.0f)
        world->rayTest(from, to, cb);
    count_ray_test();
    return hits.count();
}

i32 ClipMesh::ray_cast_filtered(const Vector3& origin, const Vector3& direction, u32 mask, f32* distance) {
    btDiscreteDynamicsWorld* world = PhysWorld::Instance()->collision_world();
    if (!ASSERT(_data) || !_object || !world)
        return -1;
    const btVector3 from = phys::to_library_point(origin);
    const btVector3 to = from + phys::to_library_unscaled(direction.safe_normalized() * RayReach);
    FilteredRayCallback cb(_object->bt_object(), *_data, mask);
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = i32(collision_group());
    if (direction.length_sq() > 0.0f)
        world->rayTest(from, to, cb);
    count_ray_test();
    if (distance && cb._triangle >= 0)
        *distance = phys::to_world_length(cb.m_closestHitFraction * (to - from).length());
    return cb._triangle;
}

bool ClipMesh::clip_triangles(const Vector3& origin, const Vector3& direction, const Vector3& up, f32 width, f32 height,
                              Array<Vector3>& positions, Array<TexCoord>& texcoords, const ClipSettings& settings) {
    if (!_object || !_data || !_shape || !_shape->bt_shape())
        return false;
    const Vector3 d = direction.safe_normalized();
    positions.clear();
    texcoords.clear();
    // A rectangle without area has no texture square to map onto.
    if (!(width > 0.0f) || !(height > 0.0f))
        return false;
    Array<RayHit>& hits = probe_hits();
    if (PhysWorld::Instance()->ray_test_all(origin, origin + d * ProbeReach, i32(collision_group()), hits) == 0)
        return false;

    const f32 box = phys::to_library_length(3.0f * std::max(width, height));
    TriangleClipCallback clip;
    clip.data = _data;
    clip.settings = &settings;
    _object->matrix(clip.transform);
    for (u32 row = 0; row < 3; ++row)
        clip.transform(row, 3) = phys::to_library_length(clip.transform(row, 3));
    clip.origin_scaled = phys::to_library_units(origin);
    clip.direction = direction;
    clip.up = up;
    clip.cos_max = Mathf::cos(settings.max_angle);
    clip.depth = phys::to_library_length(settings.max_depth);
    clip.width = width;
    clip.height = height;
    clip.positions = &positions;
    clip.texcoords = &texcoords;
    clip.clipped = &clipped_triangles();
    clip.clipped->clear();
    // The mesh's tree visits only the triangles whose boxes meet the box around each hit.
    btBvhTriangleMeshShape* tree = static_cast<btBvhTriangleMeshShape*>(_shape->bt_shape());
    for (const RayHit& hit : hits) {
        const Vector3 c = phys::to_library_units(origin + d * hit.distance);
        const Vector3 across = d.cross(up);
        const Vector3 r = across.normalized();
        // Without a width axis the slab is undefined: this hit adds nothing.
        if (r.length_sq() == 0.0f)
            continue;
        clip.right = r;
        clip.centre = phys::to_world_units(c);
        const f32 half_height = phys::to_library_length(height) / 2, half_width = phys::to_library_length(width) / 2;
        clip.planes[0] = {up, half_height - c.dot(up)};
        clip.planes[1] = {-up, half_height + c.dot(up)};
        clip.planes[2] = {r, half_width - c.dot(r)};
        clip.planes[3] = {-r, half_width + c.dot(r)};
        const Vector3 half(box, box, box);
        tree->processAllTriangles(&clip, phys::to_library_unscaled(c - half), phys::to_library_unscaled(c + half));
        containers::sort(clip.clipped->data(), clip.clipped->count(), [](u32 x, u32 y) { return x < y; });
        clip.sorted = clip.clipped->count();
    }
    return clip.appended;
}

Vector3 ClipMesh::triangle_normal(u32 triangle) const {
    if (!_data)
        return Vector3(0.0f, 0.0f, 0.0f);
    const u64 last = 3 * u64(triangle) + 2;
    if (!ASSERT_TEXT(last < _data->triangles.count(), "index < count()"))
        return Vector3(0.0f, 0.0f, 0.0f);
    auto corner = [&](u32 k) {
        const u32 v = _data->triangles[3 * triangle + k];
        return Vector3(_data->vertices[3 * v], _data->vertices[3 * v + 1], _data->vertices[3 * v + 2]);
    };
    const Vector3 p0 = corner(0), p1 = corner(1), p2 = corner(2);
    return (p1 - p0).cross(p2 - p0).safe_normalized();
}

i32 ClipMesh::triangle_material(u32 triangle) const {
    return _data ? _data->triangle_material(triangle) : -1;
}

i32 ClipMesh::tag_by_name(const char* name) const {
    if (!_data)
        return -1;
    const u32 tag = _data->tag_by_name(name);
    return tag < _data->tag_count() ? i32(tag) : -1;
}

u32 ClipMesh::tag_mask(const char* names) const {
    return _data ? _data->tag_mask(names) : 0u;
}

bool ClipMesh::material_has_tags(u32 material, u32 mask) const {
    return _data && _data->material_has_tags(material, mask);
}

u32 ClipMesh::material_tags(u32 material) const {
    return _data ? _data->material_tags(material) : 0u;
}

u32 ClipMesh::material_tag_value(u32 material, u32 tag) const {
    return _data ? _data->material_tag_value(material, tag) : 0u;
}

u32 ClipMesh::object_tag_value(i32 object, i32 tag) const {
    if (!_data || object < 0 || tag < 0)
        return 0u;
    return _data->material_tag_value(u32(object), u32(tag));
}

void ClipMesh::debug_draw(const Matrix4& view, const Matrix4& projection, RenderDX9& render) {
    if (!_object || !_shape)
        return;
    Matrix4 object;
    _object->matrix(object);
    _shape->debug_draw(object, view, projection, render);
}
