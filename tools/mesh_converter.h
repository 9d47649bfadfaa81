// The mesh converter: the meshes of a glTF 2.0 file (.gltf, .glb, read through the shared glTF layer) as a
// "VMGR" material group and a "VMSH" triangle mesh.
//
// Materials, one per glTF material in order (and a last default one when a primitive names none), through
// the material writer, of the pipeline class "skinned" when a primitive of the model has joints and "base"
// otherwise: base colour factor as colour, base colour texture in slot 0 as "tex/<image name or
// file stem>" (the base package's white DefaultTexture for a material without one), alpha mode BLEND as
// Alpha blending, MASK as alpha test, double-sided as two_sided, and the variable VP__DIFFUSE_SPECULAR
// "1 1 1 0" in each.
// Vertices: position (float3 at 0), normal (float3 at 12, (0, 0, 0) without normals) and texture
// coordinates (float2 at 24, (0, 0) without), stride 32, in the engine's frame; descriptors (offset, type,
// usage, usage index): (0, 2, 0, 0), (12, 2, 3, 0), (24, 1, 5, 0).
// Elements: one per triangle primitive of every mesh, in order (node transforms are not applied). Indexed
// draws start at vertex 0 and indices have 16 bits, so a primitive whose vertices end at or below 65,536 in
// the buffer is one indexed element; the triangles of a primitive past that are written out vertex by
// vertex, in elements of at most 21,845 triangles (below 65,536 vertices each) drawn without indices.
// Primitives other than triangle lists are refused.
// The joints of skinned primitives are written as the bone indices of the skeleton that the skeleton writer
// makes of the model's first skin (its joints reordered so that parents come first).
// Morph targets: one morph map per target (every primitive of a block must have as many), stride 24, each
// vertex the morphed position and normal (base plus the target's offsets, float3 each, in the engine's frame).
#pragma once

#include <array>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace tp25 {

// The meshes of a model that one "VMSH" block holds, in order, and the column-major glTF matrix their
// positions and normals go through before the frame rule (null: none).
struct MeshSelection {
    std::vector<int> meshes;
    const std::array<double, 16>* matrix = nullptr;
};

// A written block: its bytes, the position of every vertex written (engine frame), its morph map count and
// whether its vertices are in the skinned layout.
struct MeshBlock {
    std::vector<unsigned char> vmsh;
    std::vector<std::array<float, 3>> positions;
    unsigned morph_maps = 0;
    bool skinned = false;
};

// The "VMSH" block of the selected meshes of a loaded model (path names it in errors).
bool mesh_block(const tinygltf::Model& model, const std::string& path, const MeshSelection& selection, MeshBlock& block,
                std::string& error);
// The texture in slot 0 of a material that has none of its own: the base package's opaque white.
constexpr const char* DefaultTexture = "def-white";
// The material descriptions of a model (see above), one per glTF material and a last default one when a
// primitive of any mesh names none; material index i of every block of the model is texts[i].
std::vector<std::string> material_texts(const tinygltf::Model& model);
// A "VMGR" block of the material descriptions, in order.
bool group_block(const std::vector<std::string>& texts, std::vector<unsigned char>& vmgr, std::string& error);

bool convert_mesh(const std::string& path, std::vector<unsigned char>& vmgr, std::vector<unsigned char>& vmsh,
                  std::string& error);

} // namespace tp25
