// The payload of a compiled "StaticMesh2" resource (version 20) from a glTF 2.0 model, through the mesh
// converter's blocks (tools/mesh_converter.h): the model's materials as the main group and all its meshes as the
// main mesh; the box around every vertex written and the sphere about the box's centre through the farthest
// vertex; the visibility distance (10000 unless given); and, from an optional second model, the proxy group and
// mesh. All little-endian; the 4 bytes before the bounds are written as 0.
//
// The description (.tc), for tp25pack "StaticMesh2:name:file.tc"; a .gltf or .glb file instead is the model
// alone:
//   StaticMesh2 {
//       model = "rock.gltf"          the model, beside the description
//       proxy = "rock-proxy.gltf"    optional
//       vis_distance = 300           optional
//   }
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

struct StaticMeshSource {
    std::string model;
    std::string proxy; // empty: no proxy
    f32 vis_distance = 10000.0f;
};

bool staticmesh_payload(const StaticMeshSource& source, std::vector<u8>& payload, std::string& error);
// From a description file (or a model file) at path.
bool staticmesh_payload_from_file(const std::string& path, std::vector<u8>& payload, std::string& error);

// Registers the "StaticMesh2" file writer with the package builder.
void register_staticmesh_writer();

} // namespace tp25
