// CollisionShape_TriMesh: the shape of kind TriMesh, a static triangle mesh over the library's quantized
// bounding-volume tree, with internal-edge information so that contacts on the edges between adjacent
// triangles keep the faces' normals (the world's contact-added hook adjusts the contacts of objects
// that enable the custom material callback).
//
// The shape keeps its own copies of the vertices (library units) and the triangles ("StdMem"). A mesh of
// no triangles keeps its copies but makes no library shape: the library's tree cannot hold nothing.
#pragma once

#include "Engine/Physics20/phys_Shape.h"

class RenderDX9;
class VertexBufferDX9;
class btTriangleIndexVertexArray;
struct btTriangleInfoMap;

class CollisionShape_TriMesh : public CollisionShape {
public:
    // Made by CollisionShape::create for the kind TriMesh; empty until build_mesh.
    CollisionShape_TriMesh(f32 a, f32 b, f32 c);
    // The library shape goes before the mesh interface it reads.
    ~CollisionShape_TriMesh() override;

    // Copies vertex_count (x, y, z) library-unit vertices and triangle_count index triples (each index
    // below vertex_count, which the caller has checked) and builds the tree over the copies. False, with
    // an error, when no memory is left or the mesh was built before.
    bool build_mesh(const f32* vertices, u32 vertex_count, const u32* triangles, u32 triangle_count);
    // The internal-edge information of the built tree, with the library's default thresholds.
    void build_triangle_info_map();

    // Shaded triangles (28-byte vertices: position, face normal, colour) under a wireframe (16-byte
    // vertices: position, colour) with the "DD/mesh" and "DD/pc" shaders. Both buffers are built on the
    // first draw with that draw's object transform (world units) and kept: the mesh never moves. A mesh
    // without triangles builds and draws nothing (Direct3D makes no buffer of 0 bytes).
    void debug_draw(const Matrix4& object, const Matrix4& view, const Matrix4& projection, RenderDX9& render);

    u32 vertex_count() const { return _vertex_count; }
    u32 triangle_count() const { return _triangle_count; }
    const f32* vertices() const { return _vertices; }
    const u32* triangles() const { return _triangles; }
    const btTriangleInfoMap* triangle_info_map() const { return _tri_info_map; }
    // The debug buffers; null before the first draw.
    const VertexBufferDX9* solid_buffer() const { return _viz_vb; }
    const VertexBufferDX9* wire_buffer() const { return _wired_vb; }

private:
    f32* _vertices = nullptr;
    u32 _vertex_count = 0;
    u32* _triangles = nullptr;
    u32 _triangle_count = 0;
    btTriangleInfoMap* _tri_info_map = nullptr;
    VertexBufferDX9* _viz_vb = nullptr;
    VertexBufferDX9* _wired_vb = nullptr;
    btTriangleIndexVertexArray* _mesh = nullptr;
};
