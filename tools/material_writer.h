// The material record "VMAT" that mesh data embeds, written from a text configuration (.tc) description;
// the mesh converter calls it for each material block of a mesh.
//
//     material {
//         name = "mat/stone"              // optional: no source name
//         class = "base"                  // optional: the pipeline class (none: "base" when read)
//         lighting = "PerPixel"           // the stored key fields by their item names, all required
//         blending = "Alpha"
//         reflection = "None"
//         morphing = "None"
//         bump = "EMBM"
//         detail = "WorldPlanar"
//         diffuse_alpha = "Luminosity"
//         further = "3 7 255"             // optional: key fields 9 to 11, 0 to 255 each
//         two_sided = false               // the flags, each optional and false by default
//         glow = false
//         per_poly_sort = true
//         alpha_test = true
//         color_correction = false
//         vertex_factor = 0.75            // the numbers, each optional, with the material's defaults:
//         color = "1 0.5 0.25 1"          //   vertex_factor 1, color and color2 "1 1 1 1", color_matrix
//         color2 = "0.5 0.5 0.5 1"        //   nine zeros (row by row, -4 to 4), specular "1 1 1",
//         color_matrix = "1 0 0 0 1 0 0 0 1"  // specular_level, reflection_level and aux_factor 0,
//         specular = "1 0.5 0.25"         //   glow_intensity 1; texel_offset none (u from 1/255 to
//         specular_level = 2              //   257, v from 0 to 257)
//         reflection_level = 0.5
//         glow_intensity = 1.5
//         aux_factor = 0.25
//         texel_offset = "2 1"
//         reserved = "0xDEADBEEF"         // optional: the carried word, a whole number in quotes
//         animation {                     // optional: none
//             type = "Frame"              // "None", "Scroll" or "Frame"
//             rows = 2                    // 1 to 65535, 1 by default
//             cols = 4
//             u_speed = 1                 // frames per second for Frame
//             v_speed = 0.5
//         }
//         variable {                      // any number; one name given twice keeps the later
//             name = "VP__DIFFUSE_SPECULAR"
//             kind = "VP"                 // "VP" (vertex program) or "FS" (fragment shader)
//             value = "1 0.5 8 0"
//         }
//         texture {                       // at most one per slot
//             slot = 0                    // 0 to 7
//             name = "tex/stone"
//             s = "1 0 0.25 0"            // texgen vectors, optional: zeros
//             t = "0 1 0 0.5"
//             texgen = true               // optional: false
//         }
//     }
// The record: the names (source name, class, variable names, texture names, each once in the order of its
// first appearance), the fields, the variables in the order of their name hashes, the textures in slot order,
// and slot 0's texgen again (zeros without a slot-0 texture).
//
// Errors are false with the reason in error, naming the entry; the output is then left as it was.
#pragma once

#include "Core/base/Types.h"
#include "Core/da/da_Tree.h"

#include <string>
#include <vector>

namespace tp25 {

// From a description whose root holds a "material" block.
bool material_record(const std::string& source, std::vector<u8>& record, std::string& error);
// From the material block itself.
bool material_record(const DataTree::Node& material, std::vector<u8>& record, std::string& error);

} // namespace tp25
