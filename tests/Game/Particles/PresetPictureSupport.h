// The pictures of the preset tests: the flat-cell test atlas "fx" (the five images of the effects atlas, each one
// flat cell: white, and the fifth, "puff", of the given colour RRGGBBAA), stored by the texture tool (point
// sampling, clamped) and named by the atlas tool.
#pragma once

#include "tools/package_builder.h"
#include "tools/texture_atlas_writer.h"
#include "tools/texture_writer.h"

#include "Engine/Visual/VisualGLSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace preset_test {

inline bool load_flat_atlas(visual_gl::WorldRig& rig, const char* puff) {
    const std::string cells = std::string("convert -size 8x8 xc:'#ffffffff' xc:'#ffffffff' xc:'#ffffffff' "
                                          "xc:'#ffffffff' xc:'#") +
                              puff +
                              "' +append -alpha set -define dds:compression=none -define dds:mipmaps=0 fx-flat.dds";
    if (!test::run_command(cells))
        return false;
    const std::string dds = test::read_file("fx-flat.dds");
    tp25::TextureSampler sampler;
    sampler.address_u = sampler.address_v = 3; // D3DTADDRESS_CLAMP
    sampler.filter = 1;                        // D3DTEXF_POINT
    sampler.mip_filter = 0;
    std::vector<u8> texture, atlas;
    std::string error;
    tp25::register_texture_writer();
    tp25::register_texture_atlas_writer();
    const char* const names[5] = {"dot", "spark", "star", "ring", "puff"};
    std::string text = "page fx-flat\n";
    for (u32 i = 0; i < 5; ++i)
        text += "image " + std::string(names[i]) + " 0 " + std::to_string((f32(i) + 0.1f) / 5.0f) + " 0.1 " +
                std::to_string((f32(i) + 0.9f) / 5.0f) + " 0.9\n";
    if (!tp25::texture_payload(std::vector<u8>(dds.begin(), dds.end()), sampler, texture, error) ||
        !tp25::texture_atlas_payload(text, atlas, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    tp25::Package package;
    package.add("Texture", "fx-flat", u8(tp25::class_version("Texture")), texture);
    package.add("TextureAtlas", "fx", u8(tp25::class_version("TextureAtlas")), atlas);
    return visual_test::load_package("fx-flat", package, rig.packages);
}

} // namespace preset_test
