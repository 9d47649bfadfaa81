// The post effect on the OpenGL backend (Mesa's llvmpipe): the whole chain on a small main buffer against
// tests/reference/post_effect.py, a numpy model of the four passes that samples by Direct3D 9's rules, and the
// composite of flat greys without bloom against ImageMagick's -fx of the tone-mapping curve.
#include "Engine/Visual/pe_Default.h"

#include "Core/app/Core.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Platform/d3d9/GLTestSupport.h"
#include "Platform/win32/win32_Support.h"

#include "ImageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The video system on the OpenGL backend over a width x height offscreen window, the program's own
// "post-effect" package loaded and the effect made with the blur size given.
class GLPostRig {
public:
    GLPostRig(u32 width, u32 height, u32 blur_size) {
        // The tests' environment sets these; a run by hand gets the same.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        d3d9::clear_failures();
        window = d3d9_test::make_gl_window(int(width), int(height));
        WindowServices services;
        services.client_size = &win32::client_size;
        core->set_window_services(services);
        core->set_window(window, 0);
        core->set_window(window, 1);
        cache->initialize();
        const std::string package = TARVOS_POST_EFFECT_PACKAGE;
        cache->search_paths().add(package.substr(0, package.rfind('/')).c_str());
        tree.create_root();
        const i32 video_node = tree.add_node(u32(tree.add_node(0, "config")), "VideoSystem");
        const i32 size = tree.add_node(u32(tree.add_node(u32(video_node), "render")), "backbuffer_size");
        tree.add_attribute(u32(size), "width")->set_number(f32(width));
        tree.add_attribute(u32(size), "height")->set_number(f32(height));
        d3d9::select_backend(d3d9::backendOpenGL);
        const bool video_ok = window && video->initialize(tree.node(u32(video_node)));
        d3d9::select_backend(d3d9::backendNull);
        render = video_ok ? video->render() : nullptr;
        gl = render ? d3d9::GLBackend::of(render->d3d_device()) : nullptr;
        if (gl && cache->load_package("post-effect")) {
            effect.blur_size = blur_size;
            effect.create_resources(*render);
        }
    }
    ~GLPostRig() {
        input.reset();
        effect.release_resources();
        if (gl) {
            gl->check_gl("the test's end");
            EXPECT_EQ(gl->gl_errors(), 0u);
        }
        cache->unload_all_packages();
        if (video->is_initialized())
            video->uninitialize();
        cache->uninitialize();
        core->set_window_services(WindowServices());
        core->set_window(nullptr, 0);
        core->set_window(nullptr, 1);
        win32::shutdown();
    }
    GLPostRig(const GLPostRig&) = delete;
    GLPostRig& operator=(const GLPostRig&) = delete;

    bool ready() {
        if (!gl || !effect.enabled())
            ADD_FAILURE() << "no post effect on the OpenGL backend: " << log.raw_text();
        return gl && effect.enabled();
    }

    // One frame: the picture copied texel for texel into the main buffer (through the bright pass's shaders
    // with a threshold of 0 and the half-pixel quad), then the effect's passes onto the back buffer, read back.
    test::Image frame(const test::Image& picture) {
        input.reset(render->create_texture("input"));
        EXPECT_TRUE(input->create(Texture::type2D, 21, picture.width, picture.height, 1));
        u32 pitch = 0;
        u8* texels = static_cast<u8*>(input->lock(0, &pitch));
        EXPECT_NE(texels, nullptr);
        for (u32 y = 0; texels && y < picture.height; ++y)
            for (u32 x = 0; x < picture.width; ++x) {
                const u8* p = picture.at(x, y);
                u8* t = texels + size_t(y) * pitch + size_t(x) * 4;
                t[0] = p[2], t[1] = p[1], t[2] = p[0], t[3] = p[3];
            }
        input->unlock(0);

        effect.begin(*render);
        render->begin();
        VideoSystem* v = VideoSystem::Instance();
        render->set_vertex_decl(v->get_vertex_decl("VDecl'pe.pt"));
        render->set_vertex_prog(v->get_vertex_prog("VProg'pe.copy"));
        render->set_fragment_shader(v->get_fragment_shader("FShader'pe.copy"));
        const f32 zero[4] = {};
        render->set_ps_const_f(0, zero, 1);
        render->set_z_enable(false);
        render->set_texture(0, input.get());
        pe_Default::Vertex quad[pe_Default::VertexCount];
        pe_Default::quad_vertices(quad, picture.width, picture.height);
        render->primitive_up(D3DPT_TRIANGLELIST, 2, quad, sizeof(pe_Default::Vertex));
        render->end();
        effect.end(*render);
        effect.render(*render);
        // The frame goes without an error or a warning.
        for (const std::string& line : log.lines())
            if (line.rfind("error|", 0) == 0 || line.rfind("warning|", 0) == 0)
                ADD_FAILURE() << line;
        return d3d9_test::read_back_colour(render->d3d_device());
    }

    test::LogSession log;
    Core* core = Core::Instance();
    ResourceCache* cache = ResourceCache::Instance();
    VideoSystem* video = VideoSystem::Instance();
    DataTree tree;
    HWND window = nullptr;
    RenderDX9* render = nullptr;
    d3d9::GLBackend* gl = nullptr;
    std::unique_ptr<TextureDX9> input;
    pe_Default effect;
};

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

} // namespace
