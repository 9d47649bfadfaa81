// What the 3D visualization tests on the OpenGL backend share: the video system on Mesa's llvmpipe through
// SDL's offscreen driver, with the program's own "post-effect" package and the post effect made.
#pragma once

#include "Core/app/Core.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Engine/Visual/pe_Default.h"
#include "Platform/d3d9/GLTestSupport.h"
#include "Platform/win32/win32_Support.h"

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "VideoConfigSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace visual_test {

// The video system on the OpenGL backend over a width x height offscreen window, the program's own
// "post-effect" package loaded and the effect made with the blur size given (none for a blur size of 0).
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
        const i32 video_node = test::video_config(tree, width, height);
        d3d9::select_backend(d3d9::backendOpenGL);
        const bool video_ok = window && video->initialize(tree.node(u32(video_node)));
        d3d9::select_backend(d3d9::backendNull);
        render = video_ok ? video->render() : nullptr;
        gl = render ? d3d9::GLBackend::of(render->d3d_device()) : nullptr;
        if (gl && blur_size && cache->load_package("post-effect")) {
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

    // A texture of the render holding the picture (A8R8G8B8), or null with a failure.
    std::unique_ptr<TextureDX9> texture_of(const test::Image& picture) {
        std::unique_ptr<TextureDX9> texture(render->create_texture("input"));
        if (!texture || !texture->create(Texture::type2D, 21, picture.width, picture.height, 1)) {
            ADD_FAILURE() << "no texture for the picture";
            return nullptr;
        }
        u32 pitch = 0;
        u8* texels = static_cast<u8*>(texture->lock(0, &pitch));
        EXPECT_NE(texels, nullptr);
        for (u32 y = 0; texels && y < picture.height; ++y)
            for (u32 x = 0; x < picture.width; ++x) {
                const u8* p = picture.at(x, y);
                u8* t = texels + size_t(y) * pitch + size_t(x) * 4;
                t[0] = p[2], t[1] = p[1], t[2] = p[0], t[3] = p[3];
            }
        texture->unlock(0);
        return texture;
    }

    // One frame: the picture copied texel for texel into the main buffer (through the bright pass's shaders
    // with a threshold of 0 and the half-pixel quad), then the effect's passes onto the back buffer, read back.
    test::Image frame(const test::Image& picture) {
        input = texture_of(picture);
        if (!input)
            return {};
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

} // namespace visual_test
