// The payload of a compiled "StaticScene2" resource (version 22) from a .tc scene description: the name table of
// the mesh and texture names, the scene flags and cull radius, then the colour corrections, objects, billboards,
// ambient colour, lights, fog and light points, each table as its u32 count and its records laid out field by
// field (little-endian; the bytes the engine does not interpret are written as 0).
//
// The description, for tp25pack "StaticScene2:name:file.tc" (every key optional unless marked; vectors are texts
// of numbers separated by spaces; blocks of one kind keep their order, which is their index):
//   StaticScene2 {
//       upright = true               every billboard upright (scene flag 0x08)
//       lit = true                   every billboard lit (scene flag 0x10)
//       cull_radius = 500            default 500
//       ambient = "0.3 0.3 0.3"
//       fog { min = 20  max = 150  color1 = "r g b"  color2 = "r g b" }     min 0 (default): no fog
//       color_correction { hue = -30  saturation = 0.5  value = 1 }      hue in degrees, the others 1 = 1.0
//       object {
//           mesh = "rock"                        required: a "StaticMesh2" resource name
//           position = "x y z"  rotation = "x y z" (degrees about X, Y, Z)  order = "xyz" (first, second, third)
//           scale = "x y z" (or one number)      priority = 0  vis_distance = 10000
//           sway = true  sway_min_height = 0.1  sway_amplitude = 15 (degrees)  sway_period = 2  sway_interval = 5
//           shadow_caster = true  shadow_receiver = true  quasi_trans = true
//           color_correction = 0                 index of a color_correction block; default none
//       }
//       billboard {
//           texture = "grass"                    required
//           position = "x y z"  pivot = 0  width = 1  height = 1  extent_z = 0  rotation = 0 (degrees)
//           color = "255 255 255 255"  blending = "Alpha" (Opaque, Alpha, Additive)  overbright = 1 (1, 2, 4)
//           uv1 = "0 0"  uv2 = "1 1"  rotated_uv = true  upright = true  lit = true  heading_locked = true
//           waving = true  waving_period = 2  waving_magnitude = 0.1  priority = 0
//       }
//       light { type = "point" (or "distant")  color = "r g b a"  range = 10  position = "x y z"  direction = "x y z" }
//       light_point { position = "x y z"  bytes = "0 0 0 0" }
//   }
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

// The payload from the description's text; false with the reason (naming the block) in error.
bool staticscene_payload(const std::string& description, std::vector<u8>& payload, std::string& error);

// Registers the "StaticScene2" file writer with the package builder.
void register_staticscene_writer();

} // namespace tp25
