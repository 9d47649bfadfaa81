// The payload of a compiled "MultiMesh2" resource (version 28) from a glTF 2.0 model, through the mesh
// converter's blocks (tools/mesh_converter.h):
//   - one part per node with a mesh, in depth-first order of the default scene (a parent before its children):
//     name = the node's name, label = its mesh's name, parent = the nearest node with a mesh above it, pivot =
//     the node's origin in model space; the mesh's vertices in model space (a skinned node's as they are, in
//     the skin's bind space);
//   - the default skin from the model's materials, and further skins each a copy of it in which the materials
//     named in the description replace the default materials of the same name;
//   - proxy meshes from an optional second model, one per node with a mesh there, given to the part whose node
//     has the same name, with that model's materials as the proxy material group;
//   - the box around every part vertex, the sphere about the box's centre through the farthest vertex;
//   - the skeleton name; the morph names from the "targetNames" of the first part mesh with morph targets;
//   - flag bit 0 when the parts are skinned (every part, or none, must be); palettes of at most 46 bones that
//     index the skin's joints.
// Texts are written once each in a name table; a missing text is the index 0xFFFFFFFF. All little-endian.
//
// The description (.tc), for tp25pack "MultiMesh2:name:file.tc"; a .gltf or .glb file instead is the model
// alone, with the default skin only:
//   MultiMesh2 {
//       model = "hero.gltf"          the model, beside the description
//       proxy = "hero-proxy.gltf"    optional
//       skeleton = "skel/hero"       optional
//       skin_name = "default"        the name of the default skin ("default" when absent)
//       skin { name = "blue" material { name = "mat/body" ... } }
//   }
// A skin's material blocks are those of tools/material_writer.h.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

class DataTree;

namespace tp25 {

struct MultiMeshSource {
    std::string model;
    std::string proxy;    // empty: no proxy meshes
    std::string skeleton; // empty: no skeleton name
    std::string skin_name = "default";
    // The description's tree, whose "skin" blocks of the "MultiMesh2" block give the further skins (may be
    // null).
    DataTree* description = nullptr;
};

bool multimesh_payload(const MultiMeshSource& source, std::vector<u8>& payload, std::string& error);
// From a description file (or a model file) at path.
bool multimesh_payload_from_file(const std::string& path, std::vector<u8>& payload, std::string& error);

// Registers the "MultiMesh2" file writer with the package builder.
void register_multimesh_writer();

} // namespace tp25
