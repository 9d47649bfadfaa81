// What the tests of segment billboards and trails share on the null backend: the visual world with the program's
// own "BaseRP" and a camera, the draws the device received with the render states set before each, the shaders
// bound, and an atlas of several frames.
#pragma once

#include "Core/ct/Handle.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureAtlas.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_Objects.h"
#include "tools/texture_atlas_writer.h"

#include "VisualTestSupport.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace strip_test {

constexpr u32 ZEnable = 7, ZWrite = 14, SrcBlend = 19, DestBlend = 20, CullMode = 22, AlphaBlend = 27;

// One draw call as the device received it.
struct Draw {
    std::string call; // "DrawPrimitiveUP" or "DrawPrimitive"
    u32 kind = 0;
    u32 prims = 0;
};

// The video system on the null backend with "BaseRP" on the search path, the visual world initialised and a
// camera the test places (at (0, 0, -10) looking along +Z unless moved).
class Rig {
public:
    Rig() {
        cache->initialize();
        const std::string package = TARVOS_BASE_RP_PACKAGE;
        cache->search_paths().add(package.substr(0, package.rfind('/')).c_str());
        ready = video->initialize(nullptr) && world->initialize(nullptr);
        render = video->render();
        null = render ? d3d9::NullBackend::of(render->d3d_device()) : nullptr;
        camera.set_position(Vector3(0.0f, 0.0f, -10.0f));
        world->set_camera(&camera);
        ready = ready && null;
        if (null)
            null->clear_calls();
    }
    ~Rig() {
        world->set_camera(nullptr);
        if (world->is_initialized())
            world->uninitialize();
        cache->unload_all_packages();
        RenderPipeline::uninitialize();
        if (video->is_initialized())
            video->uninitialize();
        cache->uninitialize();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // The draws since the call log was last cleared; the log is cleared.
    std::vector<Draw> draws() {
        std::vector<Draw> out;
        for (u32 i = 0; i < null->call_count(); ++i) {
            const char* text = null->call_text(i);
            if (std::strncmp(text, "DrawPrimitive", 13) == 0) {
                Draw d;
                const char* open = std::strchr(text, '(');
                d.call.assign(text, open ? size_t(open - text) : std::strlen(text));
                unsigned x = 0, y = 0, z = 0;
                if (open && std::sscanf(open, "(%u, %u, %u", &x, &y, &z) >= 2) {
                    d.kind = x;
                    // DrawPrimitive(type, start, count); DrawPrimitiveUP(type, count, data, stride).
                    d.prims = d.call == "DrawPrimitive" ? z : y;
                }
                out.push_back(d);
            }
        }
        null->clear_calls();
        return out;
    }
    // Runs the draws inside one frame and returns what reached the device.
    template <class Draws> std::vector<Draw> frame(Draws draws_in_frame) {
        EXPECT_TRUE(render->begin());
        draws_in_frame(*render);
        EXPECT_TRUE(render->end());
        return draws();
    }
    // The render states the device holds now, of those the strips set.
    std::map<u32, u32> strip_states() const {
        std::map<u32, u32> out;
        for (u32 state : {ZEnable, ZWrite, SrcBlend, DestBlend, CullMode, AlphaBlend})
            out[state] = null->render_state(state);
        return out;
    }
    std::vector<f32> vs(u32 reg) const { return visual_test::device_constant(render->d3d_device(), true, reg); }
    // Whether the device's bound shaders are the named resources of the package.
    bool vertex_program_is(const char* name) {
        auto* prog =
            static_cast<VertexProgDX9*>(static_cast<VertexProg*>(Handle::get(video->get_vertex_prog(name).handle)));
        IDirect3DVertexShader9* bound = nullptr;
        render->d3d_device()->GetVertexShader(&bound);
        if (bound)
            bound->Release();
        return prog && bound == prog->d3d_shader();
    }
    bool fragment_shader_is(const char* name) {
        auto* shader = static_cast<FragmentShaderDX9*>(
            static_cast<FragmentShader*>(Handle::get(video->get_fragment_shader(name).handle)));
        IDirect3DPixelShader9* bound = nullptr;
        render->d3d_device()->GetPixelShader(&bound);
        if (bound)
            bound->Release();
        return shader && bound == shader->d3d_shader();
    }
    // The camera's view-projection as the draws compute it (projection x view), row by row.
    std::vector<f32> view_projection_rows() {
        Matrix4 vp;
        Matrix4::multiply(&vp, camera.projection_matrix(), camera.view_matrix());
        return std::vector<f32>(vp.m, vp.m + 16);
    }

    video_test::NullVideoSession session;
    ResourceCache* cache = ResourceCache::Instance();
    VideoSystem* video = VideoSystem::Instance();
    VisualWorld3D* world = VisualWorld3D::Instance();
    cam::Camera camera;
    RenderDX9* render = nullptr;
    d3d9::NullBackend* null = nullptr;
    bool ready = false;
};

// An atlas "strips" of four frames f1 to f4 side by side on one page and one frame "one", loaded in a package.
inline bool load_frames(std::vector<std::vector<u8>>& storage) {
    tp25::Package p;
    const char* source = "page page\n"
                         "image f1 0 0 0 0.25 1\n"
                         "image f2 0 0.25 0 0.5 1\n"
                         "image f3 0 0.5 0 0.75 1\n"
                         "image f4 0 0.75 0 1 1\n"
                         "image one 0 0 0 1 1\n";
    std::vector<u8> payload;
    std::string error;
    if (!tp25::texture_atlas_payload(source, payload, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    p.add(TextureAtlas::ClassName, "strips", TextureAtlas::FormatVersion, payload);
    return visual_test::load_package("strip-atlas", p, storage);
}

} // namespace strip_test
