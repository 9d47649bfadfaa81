// The mesh converter: the meshes of a glTF 2.0 file (.gltf, .glb, read through the shared glTF layer) as a
// "VMGR" material group and a "VMSH" triangle mesh.
//
// Materials, one per glTF material in order (and a last default one when a primitive names none), through
// the material writer: base colour factor as colour, base colour texture in slot 0 as "tex/<image name or
// file stem>", alpha mode BLEND as Alpha blending, MASK as alpha test, double-sided as two_sided, and the
// variable VP__DIFFUSE_SPECULAR "1 1 1 0" in each.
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
#pragma once

#include <string>
#include <vector>

namespace tp25 {

bool convert_mesh(const std::string& path, std::vector<unsigned char>& vmgr, std::vector<unsigned char>& vmsh,
                  std::string& error);

} // namespace tp25
