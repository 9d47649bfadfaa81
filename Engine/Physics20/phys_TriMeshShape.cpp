#include "Engine/Physics20/phys_TriMeshShape.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_Units.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <climits>
#include <cstring>

namespace {

constexpr const char* Channel = "CollisionShape";

constexpr u32 SolidColour = 0xFF904C00u;
constexpr u32 WireColour = 0xFFAA6600u;
constexpr u32 TriangleList = 4;
constexpr u32 LineList = 2;

struct SolidVertex {
    Vector3 position;
    Vector3 normal;
    u32 colour;
};
static_assert(sizeof(SolidVertex) == 28);

struct WireVertex {
    Vector3 position;
    u32 colour;
};
static_assert(sizeof(WireVertex) == 16);

// The shaders of both passes, fetched once; handles stay valid for the program's lifetime.
struct DebugShaders {
    VertexDecl_ref mesh_decl, pc_decl;
    VertexProg_ref mesh_prog, pc_prog;
    FragmentShader_ref mesh_fs, pc_fs;
    bool fetched = false;
};
DebugShaders s_shaders;

Vector3 transform_point(const Matrix4& m, const Vector3& p) {
    return Vector3(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                   m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                   m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3));
}

// Sizes the buffer to bytes and fills it through fill(pointer); false (with the assertion "vdata")
// when it cannot be sized or locked.
template <class Fill> bool fill_buffer(VertexBufferDX9* buffer, u32 bytes, Fill fill) {
    void* vdata = buffer->create(bytes, usageStatic) ? buffer->lock(0, 0) : nullptr;
    if (!ASSERT(vdata))
        return false;
    fill(vdata);
    buffer->unlock();
    return true;
}

// The buffer of that name made and filled, or null when it cannot be.
template <class Fill> VertexBufferDX9* make_buffer(RenderDX9& render, const char* name, u32 bytes, Fill fill) {
    VertexBufferDX9* buffer = render.create_vertex_buffer(name);
    if (buffer && !fill_buffer(buffer, bytes, fill)) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

} // namespace

CollisionShape_TriMesh::CollisionShape_TriMesh(f32 a, f32 b, f32 c) {
    set_library_shape(nullptr, typeTriMesh, a, b, c);
}

CollisionShape_TriMesh::~CollisionShape_TriMesh() {
    delete bt_shape();
    set_library_shape(nullptr, typeTriMesh, this->a(), this->b(), this->c());
    delete _mesh;
    delete _tri_info_map;
    delete _viz_vb;
    delete _wired_vb;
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

void CollisionShape_TriMesh::debug_draw(const Matrix4& object, const Matrix4& view, const Matrix4& projection,
                                        RenderDX9& render) {
    auto corner = [&](u32 t, u32 k) {
        const f32* v = _vertices + 3 * _triangles[3 * t + k];
        return transform_point(object, phys::to_world_units(Vector3(v[0], v[1], v[2])));
    };
    // Direct3D makes no buffer of 0 bytes: a mesh without triangles has nothing to build or draw.
    if (!_viz_vb && _vertex_count && _triangle_count) {
        _viz_vb = make_buffer(render, "ClipMesh'VB", _triangle_count * 84, [&](void* vdata) {
            SolidVertex* out = static_cast<SolidVertex*>(vdata);
            for (u32 t = 0; t < _triangle_count; ++t) {
                const Vector3 pa = corner(t, 0), pb = corner(t, 1), pc = corner(t, 2);
                // A degenerate triangle keeps its near-zero product.
                const Vector3 normal = (pb - pa).cross(pc - pa).safe_normalized();
                for (const Vector3& p : {pa, pb, pc})
                    *out++ = {p, normal, SolidColour};
            }
        });
        ASSERT(_viz_vb);
    }
    if (!_wired_vb && _vertex_count && _triangle_count) {
        _wired_vb = make_buffer(render, "ClipMesh'wire-VB", _triangle_count * 96, [&](void* vdata) {
            WireVertex* out = static_cast<WireVertex*>(vdata);
            for (u32 t = 0; t < _triangle_count; ++t) {
                const Vector3 pa = corner(t, 0), pb = corner(t, 1), pc = corner(t, 2);
                for (const Vector3& p : {pa, pb, pb, pc, pc, pa})
                    *out++ = {p, WireColour};
            }
        });
        ASSERT(_wired_vb);
    }
    if (!s_shaders.fetched) {
        VideoSystem* video = VideoSystem::Instance();
        s_shaders.mesh_decl = video->get_vertex_decl("DD/mesh");
        s_shaders.mesh_prog = video->get_vertex_prog("DD/mesh");
        s_shaders.mesh_fs = video->get_fragment_shader("DD/mesh");
        s_shaders.pc_decl = video->get_vertex_decl("DD/pc");
        s_shaders.pc_prog = video->get_vertex_prog("DD/pc");
        s_shaders.pc_fs = video->get_fragment_shader("DD/pc");
        s_shaders.fetched = true;
    }
    render.set_cull_mode(3);
    render.set_view_matrix(view);
    render.set_proj_matrix(projection);
    render.set_vertex_decl(s_shaders.mesh_decl);
    render.set_vertex_prog(s_shaders.mesh_prog);
    render.set_fragment_shader(s_shaders.mesh_fs);

    const Matrix4 identity;
    Matrix4 view_proj = view;
    view_proj *= projection;
    const f32 eye_row[4] = {view(2, 0), view(2, 1), view(2, 2), 1.0f};
    const f32 c40[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const f32 c18[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    const f32 c1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const f32 c0[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    render.set_vs_const_f(4, identity.m, 4);
    render.set_vs_const_f(12, view_proj.m, 4);
    render.set_vs_const_f(32, eye_row, 1);
    render.set_vs_const_f(40, c40, 1);
    render.set_vs_const_f(18, c18, 1);
    render.set_vs_const_f(1, c1, 1);
    render.set_vs_const_f(0, c0, 1);
    if (_triangle_count && _viz_vb) {
        render.set_stream_source(0, _viz_vb, sizeof(SolidVertex));
        render.primitive(TriangleList, _triangle_count, 0);
    }
    render.set_vertex_decl(s_shaders.pc_decl);
    render.set_vertex_prog(s_shaders.pc_prog);
    render.set_fragment_shader(s_shaders.pc_fs);
    if (_triangle_count && _wired_vb) {
        render.set_stream_source(0, _wired_vb, sizeof(WireVertex));
        render.primitive(LineList, 3 * _triangle_count, 0);
    }
}
