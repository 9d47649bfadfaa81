// The payload of a compiled "CollisionGeometry2" resource (version 1) from a Wavefront OBJ file: the
// vertices ("v x y z" lines, in file order) and the triangle indices of the faces ("f" lines; a face of
// n corners is split into the fan (1, k, k + 1); a corner "i", "i/t", "i//n" or "i/t/n" gives i, counted
// from 1, negative counting back from the last vertex read), written as
//   u32 V, V x (f32 x, y, z), u32 I, I x u32 (0-based), all little-endian.
// Other lines (comments, normals, texture coordinates, groups, materials) are ignored.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

// False with the reason (and the line) in error for a malformed "v" or "f" line, a face of fewer than 3
// corners or an index outside the vertices read so far.
bool collision_geometry_payload(const std::string& obj, std::vector<u8>& payload, std::string& error);

// Registers the "CollisionGeometry2" writer with the package builder.
void register_collision_geometry_writer();

} // namespace tp25
