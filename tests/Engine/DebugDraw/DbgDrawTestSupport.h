// What the debug-draw tests share: the video system on a backend of the Direct3D 9 stand-in (the null backend,
// or the OpenGL backend on an offscreen window) with Core's render window, inside a scene; DbgDraw is
// uninitialised (normal font selected) and everything taken down when the rig goes.
#pragma once

#include "Engine/DebugDraw/dbg_Draw.h"

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "TestSupport.h"

namespace dd_test {

inline u32 g_client[2] = {320, 200};
inline int g_window = 0;
inline bool client_size(void*, u32& width, u32& height) {
    width = g_client[0];
    height = g_client[1];
    return true;
}

class Rig {
public:
    Rig(u32 width = 320, u32 height = 200, d3d9::BackendKind backend = d3d9::backendNull, void* window = nullptr,
        bool (*size_of)(void*, u32&, u32&) = &client_size) {
        d3d9::clear_failures();
        d3d9::select_backend(backend);
        g_client[0] = width;
        g_client[1] = height;
        WindowServices services;
        services.client_size = size_of;
        Core::Instance()->set_window_services(services);
        Core::Instance()->set_window(window ? window : &g_window, 0);
        Core::Instance()->set_window(window ? window : &g_window, 1);
        cache->initialize();
        tree.create_root();
        const i32 config = tree.add_node(0, "config");
        const i32 modules = tree.add_node(u32(config), "module");
        const i32 video_node = tree.add_node(u32(modules), "VideoSystem");
        const i32 render_node = tree.add_node(u32(video_node), "render");
        const i32 size = tree.add_node(u32(render_node), "backbuffer_size");
        tree.add_attribute(u32(size), "width")->set_number(f32(width));
        tree.add_attribute(u32(size), "height")->set_number(f32(height));
        const bool video_ok = video->initialize(tree.node(u32(video_node)));
        d3d9::select_backend(d3d9::backendNull);
        render = video_ok ? video->render() : nullptr;
        null = render ? d3d9::NullBackend::of(render->d3d_device()) : nullptr;
    }
    ~Rig() {
        DbgDraw::uninitialize();
        DbgDraw::select_normal_font();
        if (scene)
            render->end();
        if (video->is_initialized())
            video->uninitialize();
        cache->unload_all_packages();
        cache->uninitialize();
        Core::Instance()->set_window_services(WindowServices());
        Core::Instance()->set_window(nullptr, 0);
        Core::Instance()->set_window(nullptr, 1);
        d3d9::clear_failures();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    test::LogSession log;
    VideoSystem* video = VideoSystem::Instance();
    ResourceCache* cache = ResourceCache::Instance();
    DataTree tree;
    RenderDX9* render = nullptr;
    d3d9::NullBackend* null = nullptr;
    bool scene = false;
};

} // namespace dd_test
