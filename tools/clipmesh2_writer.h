// The payload of a compiled "ClipMesh2" resource (version 1) from a .tc description:
//   ClipMesh2 {
//       mesh = "floor.obj"                       a Wavefront OBJ file beside the description
//       extra = 0.5                              the float stored after the materials (0 when absent)
//       tag { name = "Surface" mask = "0x30" shift = "4" third = "7" }
//       material { name = "stone" tags = "0x25" }
//   }
// Whole numbers are written in quotes (decimal or 0x hexadecimal, 0 to 4294967295; shift and third
// default to 0); a decimal the parser reads as a number must be below 2^24. The OBJ's "v" lines are the vertices, its
// "f" lines triangle fans (corners as in CollisionGeometry2), and "usemtl NAME" gives the following faces the material
// of that name (faces before any usemtl take material 0). The names of the tags and materials form the name table, each
// once, tags first. Everything is little-endian.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

// description: the .tc text; obj: the mesh file's text. False with the reason in error.
bool clipmesh2_payload(const std::string& description, const std::string& obj, std::vector<u8>& payload,
                       std::string& error);

// Registers the "ClipMesh2" file writer with the package builder: it reads the mesh file named by the
// description from the description's folder (a path that is absolute or climbs out with ".." is refused).
void register_clipmesh2_writer();

} // namespace tp25
