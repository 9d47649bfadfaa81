// What the 2D tests share: the video system and Render2D initialised on a backend of the Direct3D 9 stand-in
// (the null backend's call log, or the OpenGL backend on an offscreen window), textures made on the render,
// and quads and lines queued the way the primitives queue them.
#pragma once

#include "Engine/Render2D/Render2D.h"

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "TestSupport.h"
#include "VideoConfigSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Fresh texture slots for each test (the module keeps its slots for its whole life).
struct Render2DTestAccess {
    static void forget_textures(Render2D* r2d) {
        r2d->_texture_list.clear();
        for (Render2D::BatchCacheEntry& entry : r2d->_batch_cache)
            entry = {};
    }
};

namespace r2d_test {

inline u32 g_client[2] = {320, 200};
inline int g_window = 0;
inline bool client_size(void*, u32& width, u32& height) {
    width = g_client[0];
    height = g_client[1];
    return true;
}

// The video system on the chosen backend with a width x height back buffer and Core's render window of that
// client size (a window of the caller's when given, otherwise a stand-in whose size is reported as given),
// the resource cache, and Render2D initialised. Everything is uninitialised when it goes.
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
        const i32 video_node = test::video_config(tree, width, height);
        video_ok = video->initialize(tree.node(u32(video_node)));
        d3d9::select_backend(d3d9::backendNull);
        Render2DTestAccess::forget_textures(r2d);
        r2d_ok = video_ok && r2d->initialize(nullptr);
        render = video->render();
        null = render ? d3d9::NullBackend::of(render->d3d_device()) : nullptr;
        // On the null backend the test runs inside one scene, as the game draws 2D inside its scene.
        scene = null && render->begin();
    }
    ~Rig() {
        if (r2d->in_frame())
            r2d->end();
        if (scene)
            render->end();
        r2d->uninitialize();
        Render2DTestAccess::forget_textures(r2d);
        textures.clear();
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

    bool ready() const { return video_ok && r2d_ok && render; }

    // A 4x4 A8R8G8B8 texture filled with the colour, owned by the rig.
    Texture_ref texture(u32 colour = 0xFFFFFFFFu) {
        TextureDX9* t = render->create_texture(("t" + std::to_string(textures.size())).c_str());
        textures.emplace_back(t);
        if (!t->create(Texture::type2D, D3DFMT_A8R8G8B8, 4, 4, 1)) {
            ADD_FAILURE() << "texture not created";
            return {};
        }
        u32 pitch = 0;
        if (u8* texels = static_cast<u8*>(t->lock(0, &pitch))) {
            for (u32 y = 0; y < 4; ++y)
                for (u32 x = 0; x < 4; ++x)
                    memcpy(texels + y * pitch + x * 4, &colour, 4);
            t->unlock(0);
        }
        return t->ref();
    }

    test::LogSession log;
    VideoSystem* video = VideoSystem::Instance();
    ResourceCache* cache = ResourceCache::Instance();
    Render2D* r2d = Render2D::Instance();
    DataTree tree;
    RenderDX9* render = nullptr;
    d3d9::NullBackend* null = nullptr;
    bool video_ok = false, r2d_ok = false, scene = false;
    std::vector<std::unique_ptr<TextureDX9>> textures;
};

// Queues the rectangle [left, right) x [top, bottom) in pixels as two triangles of the image batch, the
// texture's whole area over it, as the image primitives do. False when the batch refused it.
inline bool quad(Render2D* r2d, u32 layer, Texture_ref texture, u32 blend, f32 left, f32 top, f32 right, f32 bottom,
                 u32 colour) {
    Render2D::ImageBatch* batch = r2d->insert_drawable(layer, texture, blend);
    Vertex2D* v = batch ? batch->add_triangles(2) : nullptr;
    if (!v)
        return false;
    const f32 z = Render2D::layer_depth(layer);
    const Vertex2D a{left, -top, z, 0, 0, colour}, b{right, -top, z, 1, 0, colour};
    const Vertex2D c{left, -bottom, z, 0, 1, colour}, d{right, -bottom, z, 1, 1, colour};
    v[0] = a, v[1] = b, v[2] = c, v[3] = c, v[4] = b, v[5] = d;
    r2d->register_drawable(batch);
    return true;
}

// Queues the line from (x0, y0) to (x1, y1) in pixels on the line batch.
inline bool line(Render2D* r2d, u32 layer, u32 blend, f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    Render2D::LineBatch* batch = r2d->line_batch(layer, blend);
    LineVertex2D* v = batch ? batch->reserve(2) : nullptr;
    if (!v)
        return false;
    const f32 z = Render2D::layer_depth(layer);
    v[0] = {x0, -y0, z, colour};
    v[1] = {x1, -y1, z, colour};
    return true;
}

} // namespace r2d_test
