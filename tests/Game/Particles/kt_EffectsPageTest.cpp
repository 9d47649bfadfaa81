// The program's additive effects on the effects pages the build draws: one particle of each additive preset's image,
// drawn on llvmpipe with the program's KT-FX package, covers exactly its quad, one texel a pixel, and adds the colour
// times the image's picture to the background, as effects_page_ref.py computes it from the page's PNG and the atlas
// text: a soft shape inside the quad, nothing in its corners or along its edges, never a lit square.
#include "Game/Particles/kt_ParticlePresets.h"

#include "Engine/Visual/VisualGLSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

namespace effects_page_test {

using preset_test::configure_text;
using preset_test::place;

using Carrier = ktw1::ps_PresetInstance<ktw1::ShockWavePreset>;
using EffectsPageTest = preset_test::PresetFixture;

// The image of every program preset that blends additively, by file.
std::map<std::string, std::string> additive_images() {
    std::map<std::string, std::string> out;
    const std::regex image("image\\s*=\\s*\"([^\"]+)\""), additive("blending\\s*=\\s*\"Additive\"");
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/particles")) {
        const std::string text = test::read_file(entry.path().string());
        std::smatch m;
        if (std::regex_search(text, additive) && std::regex_search(text, m, image))
            out[entry.path().filename().string()] = m[1];
    }
    return out;
}

TEST_F(EffectsPageTest, EveryAdditivePresetsImageAddsItsSoftPictureWithinItsQuad) {
    constexpr u32 Size = 64;
    const auto images = additive_images();
    ASSERT_GE(images.size(), 20u);
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.cache->load_package("KT-FX"));
    ASSERT_TRUE(ps_Render::create_instance());
    // The quad's half-size 1 over a view 2 units wide: its 64 pixels are the cell's 64 texels.
    cam::Camera view;
    view.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -10));
    view.set_ortho(2.0f, 2.0f);
    view.set_clip_distances(1.0f, 50.0f);
    ps_Render::set_camera(&view);
    std::map<std::string, bool> checked;
    for (const auto& [file, name] : images) {
        if (checked.count(name))
            continue;
        checked[name] = true;
        SCOPED_TRACE(file + ": " + name);
        const std::string image = name.substr(name.find('.') + 1);
        const std::string png = "effect-" + image + ".png";
        ASSERT_TRUE(test::run_command("/usr/bin/python3 " TARVOS_EFFECTS_PAGE_REF " " TARVOS_FX_PAGE_DIR
                                      " " TARVOS_PROGRAM_DATA_DIR "/fx/fx.atlas " +
                                      image + " ff7f3f 202020 " + png + " > /dev/null"));
        Carrier s;
        configure_text(s,
                       "particle_system { particle_orientation = \"Camera\" texture { image = \"" + name +
                           "\" blending = \"Additive\" } point_emitter { rate = 0 } }",
                       false);
        ps_Particle* p = place(s, Vector3(0, 0, 0));
        ASSERT_NE(p, nullptr);
        p->color[0] = 1.0f, p->color[1] = 0.5f, p->color[2] = 0.25f; // the bytes ff 7f 3f
        const test::Image frame = rig.frame(0xFF202020u, [&](RenderDX9& render) { s.draw(render, 1); });
        EXPECT_TRUE(test::matches_png(frame, png, image, 2));
    }
    ps_Render::set_camera(nullptr);
    ps_Render::destroy_instance();
}

} // namespace effects_page_test
