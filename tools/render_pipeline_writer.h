// The payloads of the compiled "RenderPipeline2" and "RenderPipelineCfg2" resources (both version 1, a
// version their loaders do not check), written from text configuration (.tc) descriptions.
//
// A pipeline:
//     pipeline {
//         class = "base"              // optional: no class
//         no_z_test = false           // flag 1; the three flags are optional, false by default
//         no_z_write = false          // flag 2
//         no_cull = true              // flag 4
//         variant {                   // any number, in file order
//             lighting = "PerVertex"  // the nine key fields by their item names, all required
//             blending = "Opaque"
//             reflection = "None"
//             morphing = "None"
//             bump = "None"
//             shadows = "None"
//             detail = "None"
//             color_corr = "None"
//             diffuse_alpha = "Opacity"
//             further = "0 0 0"       // optional: the three further values, 0 to 255 each
//             vdecl = "VDecl/PNTC"    // the shader resources, each optional (none)
//             vprog = "VProg/base"
//             fshader = "FShader/base"
//         }
//     }
// The payload: the names as a stored NameTable (the class, then each variant's vdecl, vprog and fshader,
// each name once in the order of its first appearance), the class-name index, the flags, the variant count
// and 48 bytes per variant; a name that is not given is written as index 0xFFFFFFFF.
//
// A configuration:
//     pipeline_config {
//         variables {                 // name = vertex constant register (0 to 255), in file order
//             VP__XFORM = 4
//         }
//         statics {                   // four numbers: a vector (kind 1); sixteen: a matrix (kind 4)
//             VP__AMBIENT = "0.2 0.2 0.2 1"
//         }
//     }
// The payload: the string pool (each name once, NUL-terminated, in the order of its first appearance:
// variables, then statics), the variable words (register << 24 | name offset), the static count and each
// static's word (kind << 24 | name offset) followed by its values as f32.
//
// Errors are false with the reason in error, naming the entry.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

constexpr u8 RenderPipelineVersion = 1;

bool render_pipeline_payload(const std::string& source, std::vector<u8>& payload, std::string& error);
bool render_pipeline_config_payload(const std::string& source, std::vector<u8>& payload, std::string& error);

// Registers the "RenderPipeline2" and "RenderPipelineCfg2" writers with the package builder.
void register_render_pipeline_writers();

} // namespace tp25
