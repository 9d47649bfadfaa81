// What the particle renderer's tests share: the video system on the null backend with the program's "BaseRP" and
// demo effects packages, the particle renderer with an orthographic camera, and the draws read back from the
// device's call log.
#pragma once

#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/VideoTestSupport.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Render.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace particle_test {

// One DrawPrimitiveUP as the device received it, with the render states set before it.
struct Draw {
    u32 kind = 0;
    u32 prims = 0;
    u32 stride = 0;
    std::map<u32, u32> states; // render state -> value, as last set before the draw
};

constexpr u32 ZEnable = 7, ZWrite = 14, SrcBlend = 19, DestBlend = 20, CullMode = 22, ZFunc = 23, AlphaBlend = 27;

class Rig {
public:
    Rig() {
        cache->initialize();
        const std::string package = TARVOS_BASE_RP_PACKAGE;
        cache->search_paths().add(package.substr(0, package.rfind('/')).c_str());
        ready = video->initialize(nullptr) && cache->load_package("BaseRP") && cache->load_package("effects");
        render = video->render();
        null = render ? d3d9::NullBackend::of(render->d3d_device()) : nullptr;
        ready = ready && null && ps_Container::set_memory_size(ps_Container::DefaultMemorySize) &&
                ps_Render::create_instance();
        renderer = ps_Render::instance();
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -20));
        camera.set_ortho(16, 16);
        ps_Render::set_camera(&camera);
        if (null)
            null->clear_calls();
    }
    ~Rig() {
        ps_Render::set_camera(nullptr);
        ps_Render::destroy_instance();
        ps_Container::shutdown_memory();
        cache->unload_all_packages();
        if (video->is_initialized())
            video->uninitialize();
        cache->uninitialize();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // The draws since the call log was last cleared; the log is cleared afterwards.
    std::vector<Draw> draws() {
        std::vector<Draw> out;
        std::map<u32, u32> states;
        for (u32 i = 0; i < null->call_count(); ++i) {
            const char* text = null->call_text(i);
            unsigned a = 0, b = 0;
            if (std::sscanf(text, "SetRenderState(%u, 0x%x)", &a, &b) == 2) {
                states[a] = b;
            } else if (std::strncmp(text, "DrawPrimitiveUP(", 16) == 0) {
                Draw d;
                unsigned kind = 0, prims = 0;
                std::sscanf(text, "DrawPrimitiveUP(%u, %u", &kind, &prims);
                const char* last = std::strrchr(text, ',');
                d.kind = kind;
                d.prims = prims;
                d.stride = last ? u32(std::strtoul(last + 1, nullptr, 10)) : 0;
                d.states = states;
                out.push_back(d);
            }
        }
        null->clear_calls();
        return out;
    }
    // One batch of the container inside a frame; the draws it made.
    std::vector<Draw> batch(const ps_Container& c, const ps_RenderParams& params) {
        EXPECT_TRUE(render->begin());
        renderer->render_batch(c, params, render);
        EXPECT_TRUE(render->end());
        return draws();
    }
    // A render state as the device holds it after the cache sent what it keeps.
    u32 state(u32 which) {
        render->flush_states();
        return null->render_state(which);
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
    bool vertex_program_is(const char* name) {
        auto* prog =
            static_cast<VertexProgDX9*>(static_cast<VertexProg*>(Handle::get(video->get_vertex_prog(name).handle)));
        IDirect3DVertexShader9* bound = nullptr;
        render->d3d_device()->GetVertexShader(&bound);
        if (bound)
            bound->Release();
        return prog && bound == prog->d3d_shader();
    }
    std::vector<f32> vs(u32 reg) const {
        std::vector<f32> v(4);
        render->d3d_device()->GetVertexShaderConstantF(reg, v.data(), 1);
        return v;
    }

    video_test::NullVideoSession session;
    ResourceCache* cache = ResourceCache::Instance();
    VideoSystem* video = VideoSystem::Instance();
    cam::Camera camera;
    RenderDX9* render = nullptr;
    d3d9::NullBackend* null = nullptr;
    ps_Render* renderer = nullptr;
    bool ready = false;
};

// A container with memory holding count white unit particles along x.
inline void fill(ps_Container& c, u32 count) {
    c.set_capacity(count > c.capacity() ? count : c.capacity());
    if (!c.has_memory())
        c.allocate();
    for (u32 i = 0; i < count; ++i) {
        ps_Particle* p = c.append();
        if (!p)
            return;
        *p = ps_Particle{};
        p->alive = 1;
        p->position = Vector3(f32(i % 8), 0, 0);
        p->color[0] = p->color[1] = p->color[2] = p->color[3] = 1.0f;
        p->size = Vector2(0.5f, 0.5f);
        p->scale = Vector2(1, 1);
        p->rotation_sign = 1.0f;
    }
}

} // namespace particle_test
