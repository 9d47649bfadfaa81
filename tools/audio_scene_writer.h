// The payloads of a level's "AudioScene" (version 2) and of an "AudioBufferSet" (version 1) from .tc text
// sources, little-endian. Names go into the record's name table once each, in order of first use.
//
//   AudioScene {
//       ambient { buffer = "amb--wind" type = "Sphere" axis = 0 position = "0 0 0" size = "10 0 0" }
//       music { file = "music/theme.ogg" type = "Box" axis = 0 position = "0 0 0" rotation = "0 0 0 1"
//               extents = "50 3 4" }
//   }
// ambient: a 36-byte record (buffer-name index, type, axis, position, size); music: a 52-byte record
// (path index, type, axis, position, rotation x y z w, extents). Types by item name: ambient "Sphere"
// (1) or "Box" (2), absent for the whole level (0); music "None" (0), "Sphere" (1) or "Box" (2). Axis
// 0 to 4 (0 when absent); vectors are texts of three (rotation four) numbers, zero (rotation 0 0 0 1)
// when absent. A music path must be relative and stay inside the folder the program reads from.
//
//   AudioBufferSet {
//       entry { name = "steps" id = "0x00C0FFEE" buffer = "step-1" buffer = "step-2" }
//   }
// Each entry: name index, id (a whole number in quotes, decimal or 0x hexadecimal; 0 when absent), the
// buffer count and the buffer-name indexes in the order written.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

constexpr u8 AudioSceneVersion = 2;
constexpr u8 AudioBufferSetVersion = 1;

// False with the reason in error.
bool audio_scene_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error);
bool audio_buffer_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error);

// Registers both writers with the package builder.
void register_audio_scene_writers();

} // namespace tp25
