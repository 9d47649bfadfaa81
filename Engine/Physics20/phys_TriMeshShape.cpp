#include "Engine/Physics20/phys_TriMeshShape.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Physics20/phys_Memory.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <climits>
#include <cstring>

namespace {

constexpr const char* Channel = "CollisionShape";

} // namespace

CollisionShape_TriMesh::CollisionShape_TriMesh(f32 a, f32 b, f32 c) {
    set_library_shape(nullptr, typeTriMesh, a, b, c);
}

CollisionShape_TriMesh::~CollisionShape_TriMesh() {
    delete bt_shape();
    set_library_shape(nullptr, typeTriMesh, this->a(), this->b(), this->c());
    delete _mesh;
    delete _tri_info_map;
    MemoryManager::std_allocator()->free(_vertices);
    MemoryManager::std_allocator()->free(_triangles);
}

bool CollisionShape_TriMesh::build_mesh(const f32* vertices, u32 vertex_count, const u32* triangles,
                                        u32 triangle_count) {
    if (_vertices || _triangles || bt_shape()) {
        Log::error(Channel, "triangle mesh built twice, second build refused\n");
        return false;
    }
    // The copies' bytes must fit a u32, the counts the library's int.
    if (vertex_count > u32(INT_MAX) / 12 || triangle_count > u32(INT_MAX) / 12) {
        Log::error(Channel, "triangle mesh of %u vertices and %u triangles is too large\n", vertex_count,
                   triangle_count);
        return false;
    }
    Allocator* std = MemoryManager::std_allocator();
    f32* vertex_copy = vertex_count ? static_cast<f32*>(std->alloc(vertex_count * 12)) : nullptr;
    u32* triangle_copy = triangle_count ? static_cast<u32*>(std->alloc(triangle_count * 12)) : nullptr;
    if ((vertex_count && !vertex_copy) || (triangle_count && !triangle_copy)) {
        Log::error(Channel, "no memory for a triangle mesh of %u vertices and %u triangles\n", vertex_count,
                   triangle_count);
        std->free(vertex_copy);
        std->free(triangle_copy);
        return false;
    }
    if (vertex_count)
        memcpy(vertex_copy, vertices, vertex_count * 12);
    if (triangle_count)
        memcpy(triangle_copy, triangles, triangle_count * 12);
    _vertices = vertex_copy;
    _vertex_count = vertex_count;
    _triangles = triangle_copy;
    _triangle_count = triangle_count;
    if (triangle_count == 0)
        return true;

    PhysMemory::install();
    _mesh = new btTriangleIndexVertexArray(int(triangle_count), reinterpret_cast<int*>(_triangles), 12,
                                           int(vertex_count), _vertices, 12);
    if (!_mesh) {
        Log::error(Channel, "no memory for the mesh interface of a triangle mesh\n");
        return false;
    }
    btBvhTriangleMeshShape* library = new btBvhTriangleMeshShape(_mesh, true, true);
    if (!library) {
        Log::error(Channel, "no memory for the tree of a triangle mesh\n");
        return false;
    }
    set_library_shape(library, typeTriMesh, a(), b(), c());
    return true;
}

void CollisionShape_TriMesh::build_triangle_info_map() {
    btBvhTriangleMeshShape* library = static_cast<btBvhTriangleMeshShape*>(bt_shape());
    if (!library || _tri_info_map)
        return;
    PhysMemory::install();
    _tri_info_map = new btTriangleInfoMap();
    if (!ASSERT(_tri_info_map))
        return;
    btGenerateInternalEdgeInfo(library, _tri_info_map);
}
