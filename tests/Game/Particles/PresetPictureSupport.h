// The pictures of the preset tests: the flat-cell test atlas "fx" (the five images of the effects atlas, each one
// flat cell: white, and the fifth, "puff", of the given colour RRGGBBAA; their additive "glow-" images the same cells),
// stored by the texture tool (point sampling, clamped) and named by the atlas tool; a preset's run drawn on llvmpipe
// against numpy's picture.
#pragma once

#include "tools/package_builder.h"
#include "tools/texture_atlas_writer.h"
#include "tools/texture_writer.h"

#include "Engine/Visual/VisualGLSupport.h"
#include "PresetTestSupport.h"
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
    // The additive images ("glow-<name>") are the same flat cells.
    for (const char* prefix : {"", "glow-"})
        for (u32 i = 0; i < 5; ++i)
            text += "image " + std::string(prefix) + names[i] + " 0 " + std::to_string((f32(i) + 0.1f) / 5.0f) +
                    " 0.1 " + std::to_string((f32(i) + 0.9f) / 5.0f) + " 0.9\n";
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

// A system of the preset class C run by the RunSpec from the file against preset_ref.py, holding more than
// min_particles, then drawn through an orthographic camera at (x, y) looking along +Z, width world units over 128
// pixels, over a dark grey background, with the flat cell "puff" (and "glow-puff") of the colour RRGGBBAA: within
// 2/255 of the picture numpy composes (written to png). The frame drawn goes to *drawn when given.
template <class C>
void expect_picture(const RunSpec& spec, const std::string& file, const char* png, f32 width, f32 x, f32 y,
                    u32 min_particles, const char* puff = "503018ff", test::Image* drawn = nullptr) {
    constexpr u32 Size = 128;
    const char* const Puff = puff;
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.cache->load_package("effects"));
    ASSERT_TRUE(load_flat_atlas(rig, Puff));
    ASSERT_TRUE(ps_Render::create_instance());
    cam::Camera camera;
    camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(x, y, -10));
    camera.set_ortho(width, width);
    camera.set_clip_distances(1.0f, 50.0f);
    ps_Render::set_camera(&camera);

    const std::vector<Run> runs = reference_runs(spec, {file});
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(reference_picture(spec, file, png, Puff, "202020", Size, width, x, y));
    vfx::ParticleSystem* s = ktw1::ParticlePreset::create<C>();
    ASSERT_NE(s, nullptr);
    expect_run(*s, spec, runs[0]);
    EXPECT_GT(s->particle_count(), min_particles);
    const test::Image frame = rig.frame(0xFF202020u, [&](RenderDX9& render) { s->draw(render, 1); });
    EXPECT_TRUE(test::matches_png(frame, png, spec.preset.c_str(), 2));
    if (drawn)
        *drawn = frame;
    delete s;
    ps_Render::set_camera(nullptr);
    ps_Render::destroy_instance();
}

} // namespace preset_test
