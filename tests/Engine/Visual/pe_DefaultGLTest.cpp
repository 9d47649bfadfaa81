// The post effect on the OpenGL backend (Mesa's llvmpipe): the whole chain on a small main buffer against
// tests/reference/post_effect.py, a numpy model of the four passes that samples by Direct3D 9's rules, and the
// composite of flat greys without bloom against ImageMagick's -fx of the tone-mapping curve.
#include "Engine/Visual/pe_Default.h"

#include "Core/app/Core.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "PostEffectGLSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

using visual_test::GLPostRig;

test::Image crop(const test::Image& image, u32 border) {
    test::Image out(image.width - 2 * border, image.height - 2 * border);
    for (u32 y = 0; y < out.height; ++y)
        std::memcpy(out.at(0, y), image.at(border, y + border), size_t(out.width) * 4);
    return out;
}

std::string model() {
    return std::string("/usr/bin/python3 '") + TARVOS_REFERENCE_DIR + "/post_effect.py' ";
}

TEST(PostEffectGL, TheChainMatchesTheModelOfItsFourPasses) {
    constexpr u32 W = 64, H = 32, BlurSize = 32, Border = 2;
    GLPostRig rig(W, H, BlurSize);
    ASSERT_TRUE(rig.ready());
    pe_Default::Config config;
    config.bloom.threshold = 0.4f;
    config.bloom.strength = 1.5f;
    config.bloom.color = {1.0f, 0.75f, 0.5f};
    config.color_matrix.r = {0.875f, 0.125f, 0.0f};
    config.color_matrix.b = {0.125f, 0.0f, 0.875f};
    config.tonemap.linear_white_point = 4.0f;
    rig.effect.apply_params(config);
    std::ofstream("params.json") << "{\"blur_size\": 32, \"threshold\": 0.4, \"strength\": 1.5, "
                                    "\"color\": [1, 0.75, 0.5], \"rows\": [[0.875, 0.125, 0], [0, 1, 0], "
                                    "[0.125, 0, 0.875]], \"abcdef\": [0.22, 0.3, 0.1, 0.2, 0.01, 0.3], "
                                    "\"white_point\": 4, \"border\": 2}";
    ASSERT_TRUE(test::run_command(model() + "pattern 64 32 main.png"));
    ASSERT_TRUE(test::run_command(model() + "chain params.json main.png expected.png"));
    test::Image picture;
    ASSERT_TRUE(test::load_png("main.png", picture));
    const test::Image frame = rig.frame(picture);
    ASSERT_EQ(frame.width, W);
    EXPECT_TRUE(test::matches_png(crop(frame, Border), "expected.png", "post-chain"));
}

TEST(PostEffectGL, FlatGreysWithoutBloomFollowTheToneMappingCurve) {
    constexpr u32 W = 64, H = 16;
    GLPostRig rig(W, H, 32);
    ASSERT_TRUE(rig.ready());
    pe_Default::Config config;
    config.bloom.strength = 0.0f;
    rig.effect.apply_params(config);
    // Sixteen grey columns of four pixels, from 0 to 255; the composite reads the main buffer texel for texel.
    ASSERT_TRUE(test::run_command("convert -size 16x1 gradient:black-white -filter point -resize 64x16! "
                                  "-alpha set -depth 8 PNG32:greys.png"));
    // out = f(g) / f(11.2) with f(x) = (x (A x + C B) + D E) / (x (A x + B) + D F) - E / F.
    const std::string f = "((X*(0.22*X+0.03)+0.002)/(X*(0.22*X+0.3)+0.06)-0.01/0.3)";
    std::string at_grey = f, at_white = f;
    for (size_t p; (p = at_grey.find('X')) != std::string::npos;)
        at_grey.replace(p, 1, "u");
    for (size_t p; (p = at_white.find('X')) != std::string::npos;)
        at_white.replace(p, 1, "11.2");
    ASSERT_TRUE(test::run_command("convert greys.png -channel RGB -fx '" + at_grey + "/" + at_white +
                                  "' +channel -depth 8 PNG32:expected-greys.png"));
    test::Image greys;
    ASSERT_TRUE(test::load_png("greys.png", greys));
    EXPECT_TRUE(test::matches_png(rig.frame(greys), "expected-greys.png", "post-greys"));
}

TEST(PostEffectGL, TheHorizontalBlurIsTheConvolutionItsTapsGive) {
    constexpr u32 S = 32;
    GLPostRig rig(64, 32, S);
    ASSERT_TRUE(rig.ready());
    // Drawn onto an s x s/2 target without the half-pixel shift, pixel (i, j) reads its taps at texels
    // (i + k - 0.5, j - 0.5), k = -1, -2, 1, 2: each the mean of two columns and two rows. The weights 0.25,
    // 0.2, 0.25, 0.2 give columns i - 3 to i + 2 the weights 0.1, 0.225, 0.125, 0.125, 0.225, 0.1 and rows
    // j - 1 and j a half each. ImageMagick's Convolve reflects its kernel: origin (2, 0), offsets +2 to -3
    // across and 0, -1 down.
    ASSERT_TRUE(test::run_command("convert -size 32x16 -seed 7 plasma: -alpha off -depth 8 PNG32:blur-source.png"));
    const std::string row = "0.05,0.1125,0.0625,0.0625,0.1125,0.05";
    ASSERT_TRUE(test::run_command(
        "convert blur-source.png -alpha off -virtual-pixel edge -morphology Convolve '6x2+2+0: " + row + " " + row +
        "' -alpha opaque -depth 8 PNG32:blur-expected.png"));
    test::Image picture;
    ASSERT_TRUE(test::load_png("blur-source.png", picture));
    std::unique_ptr<TextureDX9> source = rig.texture_of(picture);
    ASSERT_NE(source, nullptr);

    RenderDX9& render = *rig.render;
    VideoSystem* video = VideoSystem::Instance();
    render.set_render_target(rig.effect.blur_buffer(1));
    render.begin();
    render.set_z_enable(false);
    render.set_vertex_decl(video->get_vertex_decl("VDecl'pe.pt"));
    render.set_vertex_prog(video->get_vertex_prog("VProg'pe.blur"));
    render.set_vs_const_f(56, rig.effect.blur_offsets_h(), 4);
    render.set_fragment_shader(video->get_fragment_shader("FShader'pe.blur"));
    render.set_ps_const_f(0, rig.effect.blur_weights(), 1);
    render.set_texture(0, source.get());
    render.apply_textures();
    render.set_address(0, 3, 3);
    pe_Default::Vertex quad[pe_Default::VertexCount];
    pe_Default::quad_vertices(quad);
    render.primitive_up(D3DPT_TRIANGLELIST, 2, quad, sizeof(pe_Default::Vertex));
    render.end();
    test::Image blurred = d3d9_test::read_back_colour(render.d3d_device());
    render.set_texture(0, static_cast<Texture*>(nullptr));
    render.apply_textures();
    // The weights sum to 0.9, alpha too; only the colour is compared.
    for (u32 y = 0; y < blurred.height; ++y)
        for (u32 x = 0; x < blurred.width; ++x)
            blurred.at(x, y)[3] = 255;
    ASSERT_EQ(blurred.width, S);
    ASSERT_EQ(blurred.height, S / 2);
    EXPECT_TRUE(test::matches_png(blurred, "blur-expected.png", "post-blur"));
}

} // namespace
