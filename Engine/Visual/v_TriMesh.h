// VisualTriMesh: the triangle geometry of static meshes and multi-meshes. One vertex buffer, a list of
// elements (sub-meshes of one material each, with an optional 16-bit index buffer, a bone palette and sort
// groups for back-to-front sorting) and an optional second vertex buffer of morph maps. It is loaded from a
// "VMSH" block; its elements name their materials by index into a VisualMaterialGroup.
//
// The "VMSH" block (little-endian): "VMSH"; f32 pivot x, y, z; u32 descriptor count E (0 to 8); E x four
// descriptor bytes; f32 scale; u32 vertex data size S; u32 stride; u32 vertex count; u32 position offset;
// u32 reserved; S bytes of vertices; u32 element count M; M elements; u32 morph map count K; u32 morph data
// size T; u32 morph stride; T bytes of morph data only when K is not 0.
// An element: u32 material index; u32 triangle count; u32 first vertex; u32 sort-group count G (0 to 8);
// G x (u16 first triangle, u16 triangle count); u32 index count I (0: drawn without indices); I x u16;
// u32 bone count B (0 to 64); B x u32 bone index.
//
// The four descriptor bytes of a vertex element are, in order: the byte offset in the vertex, the type
// (0 float1, 1 float2, 2 float3, 3 float4, 4 colour, 5 ubyte4), the usage (0 position, 1 blend weight,
// 2 blend indices, 3 normal, 5 texture coordinate, 10 colour) and the usage index. They are stored,
// compared for the declaration cache and handed to the driver's build request, which refuses every list;
// a mesh therefore draws with the declaration its material's pass set-up selects.
//
// The block is read in one pass that checks it as it goes, and refused (logged with the first broken rule,
// false, whatever was made before that rule released, the stream at the end of the block, or at the end
// of the stream when a size passes it) when: the stride is 0, the position offset
// + 12 passes the stride, S is not vertex count x stride, E, G or B passes its capacity, an index is not
// below the vertex count, I is neither 0 nor 3 x the triangle count, a non-indexed element or a sort group
// runs past its range, K is not 0 and T is not K x vertex count x morph stride, or a size passes the bytes
// left. A vertex or index buffer the device cannot make ends the load with false (the mesh unloaded, the
// stream at the end of the block); a morph buffer it cannot make leaves the mesh without morph maps. A lock
// that yields no memory ends the load at once with false.
//
// Drawing (v_TriMesh_draw.cpp): draw picks a pass's elements by the blending of their materials, sets the
// pipeline's transform variables ("VP__XFORM", "VP__WORLD", "VP__WORLD_INVERSE", "VP__MORPHING_RATIO"), the
// fragment constants c15-c17 (rows 0 to 2 of the world after the pivot) and c5 (the options' colour), binds
// stream 0 (and stream 1 to a morph map below the map count) and draws each element between its material's
// begin and end. Opaque elements draw in pass 0, the others in pass 1; see_through moves Opaque elements
// into pass 1 with depth writes off; passes 3 to 7 draw every element; pass 2 and passes above 7 nothing.
// The skinned path uploads each element's palette (at most 46 matrices, vertex c67 + 4j) after the
// material's begin, whose texture-coordinate generation writes from c67 too. The inverse of a rigid world is
// taken as rows a_k / |a_k|^2 of its 3x3, exact for rotation times uniform scale.
//
// Depth sorting: with an instance, its sorted index buffers are refilled back to front (keys 1000 x the
// summed squared distances of a triangle's corners to the camera in object space, saturating at 2^32 - 1)
// at the first draw and whenever the direction from the camera to the object has turned past cos 0.97.
// Sort groups order only their own ranges. Positions are read once into a CPU copy; the triangle scratch
// array is process-wide, so drawing is not re-entrant.
//
// Messages go to the channel "VisualTriMesh"; the bone check logs on "viz2.TriMesh". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/CArray.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Driver/video/video_Types.h"

class IndexBufferDX9;
class InStream;
class MultiPartObject3D;
class RenderDX9;
class VertexBufferDX9;
class VertexDeclDX9;
class VisualMaterial;
class VisualMaterialGroup;

class VisualTriMesh {
public:
    static constexpr const char* Channel = "VisualTriMesh";
    static constexpr const char* BoneChannel = "viz2.TriMesh";
    static constexpr u32 Tag = 0x48534D56; // "VMSH"
    static constexpr u32 MaxDescriptors = 8;
    static constexpr u32 MaxSortGroups = 8;
    static constexpr u32 MaxBones = 64;
    static constexpr u32 MaxInstanceElements = 16;
    // The deepest indent of dump (the material dump below it takes at most 15).
    static constexpr u32 MaxDumpIndent = 11;

    struct SortGroup {
        u16 first_tri;
        u16 tri_count;
    };
    struct Element {
        u32 first_vertex = 0;
        u32 tri_count = 0;
        u32 material_index = 0;
        const VisualMaterial* material = nullptr;
        CArray<u32, MaxBones> bone_index;
        CArray<SortGroup, MaxSortGroups> sort_groups;
        IndexBufferDX9* index_buffer = nullptr; // owned; null: drawn without indices
    };
    struct InstanceElement {
        IndexBufferDX9* sorted_ib = nullptr; // owned, dynamic, tri_count x 3 indices
    };
    // What one instance needs for depth-sorted drawing.
    struct InstanceData {
        CArray<InstanceElement, MaxInstanceElements> elements;
        Vector3 last_view_dir;
        bool first_sort = true;
    };

    // The skin transforms of a skinned draw, the caller's.
    struct Transforms {
        const Matrix4* _data = nullptr;
        u32 _count = 0;

        u32 count() const { return _count; }
        // The transform of an index below the count; null (the assertion "index < _count") otherwise.
        const Matrix4* at(u32 index) const;
    };
    // What the owner of the mesh gives each draw.
    struct DrawOptions {
        enum Flags : u8 { flagSkinned = 1, flagRigid = 2, flagSeeThrough = 4 };

        InstanceData* instance = nullptr;               // sorted index buffers; null: unsorted
        const VisualMaterialGroup* materials = nullptr; // an override the elements are bound to; null: kept
        i32 reserved_a = -1;
        f32 colour[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // fragment c5
        i32 morph_map = -1;                       // the map streamed as stream 1; -1: none
        i32 reserved_b = -1;
        f32 morph_ratio = 0.0f;
        Transforms xform;
        u8 flags = 0;
        Texture_ref stage2_texture{}; // bound to stage 2 when it resolves
    };

    static constexpr u32 MaxPalette = 46;
    static constexpr u32 PaletteRegister = 67;

    VisualTriMesh();
    virtual ~VisualTriMesh();
    VisualTriMesh(const VisualTriMesh&) = delete;
    VisualTriMesh& operator=(const VisualTriMesh&) = delete;

    // Reads one "VMSH" block into buffers of the video system's device, replacing what the mesh held.
    bool load(InStream& stream);
    // The same on a device of the caller's (null: no device, so no vertex buffer).
    bool load(InStream& stream, RenderDX9* render);
    // True when the last load refused its block as malformed (a wrong tag or a broken rule), false after
    // a load that succeeded or failed only for the device.
    bool refused() const { return _refused; }
    // Points every element at its material in the group; false at the first index out of range (the
    // elements after it keep their pointers). The result is kept as materials_bound.
    bool bind_materials(const VisualMaterialGroup& group);
    // Before a group goes: when some element points into it, binds the shared group in its place, so no
    // element is left pointing at a destroyed material.
    void release_materials(const VisualMaterialGroup& going, const VisualMaterialGroup& shared);
    // The first element whose material index is past the group's materials, or -1 when none is.
    i32 element_past_group(const VisualMaterialGroup& group) const;
    // Releases everything load built; the declaration stays (the cache owns it).
    void unload();
    // True when the bound material of some element sorts per polygon.
    bool needs_sorting() const;
    // A record with a dynamic index buffer of tri_count x 3 indices per element; null (nothing left
    // behind) when a buffer cannot be made or the mesh has more than 16 elements.
    InstanceData* create_instance_data(RenderDX9& render) const;
    // Destroys the record and its buffers; null is ignored.
    static void destroy_instance_data(InstanceData* data);
    // True when every bone index of every element is below the skeleton's part count; each one that is not
    // is logged.
    bool validate_bone_indices(const MultiPartObject3D& skeleton) const;
    // A description with Log::write after indent spaces (at most 11).
    void dump(u32 indent) const;

    // ---- drawing (v_TriMesh_draw.cpp) ----
    // Draws the mesh for one pass with the owner's world transform: the skinned path with the skin
    // transforms when flagSkinned is set, otherwise the static path with the world's 3x3 times scale.
    void draw(RenderDX9& render, u32 pass, const Matrix4& world, const DrawOptions& opt);
    void draw_static(RenderDX9& render, u32 pass, const Matrix4& world, const DrawOptions& opt);
    void draw_skinned(RenderDX9& render, u32 pass, const Matrix4& world, const DrawOptions& opt);
    // Refills the instance's sorted index buffers back to front for a camera at camera_pos, when this is the
    // instance's first sort or the view direction has turned far enough since the last one.
    void sort_triangles(InstanceData& instance, const Vector3& camera_pos, const Matrix4& world);

    // ---- what the mesh holds ----
    Vector3 pivot;
    f32 scale = 1.0f;
    u32 vertex_stride = 0;
    u32 vertex_count = 0;
    u32 position_offset = 0;
    u32 morph_map_count = 0;
    u32 morph_stride = 0;
    bool has_pivot = true;

    u32 element_count() const { return _elem.count(); }
    const Element& element(u32 index) const { return _elem[index]; }
    u32 descriptor_count() const { return _vdecl_elem_count; }
    const u32* descriptor(u32 index) const { return _vdecl_desc[index < MaxDescriptors ? index : 0]; }
    u32 vertex_data_size() const { return _vertex_data_size; }
    u32 morph_data_size() const { return _morph_data_size; }
    u32 reserved() const { return _reserved; }
    VertexBufferDX9* vertex_buffer() const { return _vb; }
    VertexBufferDX9* morph_buffer() const { return _morph_vb; }
    VertexDeclDX9* vertex_decl() const { return _vdecl; }
    bool materials_bound() const { return _materials_bound; }
    // The CPU copy of the positions that depth sorting makes (vertex_count x 3 f32, TmpMem), null before.
    f32* positions() const { return _positions; }
    void set_positions(f32* positions) { _positions = positions; }

private:
    // Reads a block in one pass, checking its rules as it goes.
    class Reader;
    // False when a rule is broken (the reader holds the reason) or a buffer could not be made or locked
    // (lock_failed: true then); what was made is released by the caller.
    bool read_block(Reader& in, RenderDX9* render, bool& lock_failed);
    // The element list of a block of the given vertex count; false where the block is cut short.
    bool read_elements(Reader& in, RenderDX9* render, u32 vertices, bool& lock_failed);
    // The CPU copy of the positions, made from the vertex buffer on first use; null when it cannot be read.
    const f32* cpu_positions();
    // Fills the scratch keys of one element and writes its sorted indices; false when it has no index buffer.
    void sort_element(u32 index, InstanceElement* sorted, const Vector3& camera, const f32* positions);
    // The transforms of a path: W' (with the pivot) and XFORM = view-projection x W'.
    void path_transforms(u32 pass, const Matrix4& world, Matrix4& placed, Matrix4& xform) const;
    // Stream 0 at offset 0 when the first element is indexed (it serves every indexed element); whether it bound.
    bool bind_indexed_stream(RenderDX9& render);
    // The mesh's own declaration, when it has one, and the options' stage-2 texture, when it resolves.
    void bind_element_inputs(RenderDX9& render, const DrawOptions& opt);
    // Binds stream 0 and draws one element (its own indices or the instance's sorted ones).
    void draw_element(RenderDX9& render, u32 index, const DrawOptions& opt, u32 indexed_vertices,
                      bool& stream0_at_zero);

    Array<Element> _elem;
    u32 _vdecl_desc[MaxDescriptors][4] = {};
    u32 _vdecl_elem_count = 0;
    u32 _vertex_data_size = 0;
    u32 _reserved = 0;
    VertexBufferDX9* _vb = nullptr;
    VertexDeclDX9* _vdecl = nullptr;
    f32* _positions = nullptr;
    u32 _morph_data_size = 0;
    VertexBufferDX9* _morph_vb = nullptr;
    bool _materials_bound = false;
    bool _refused = false;
};
