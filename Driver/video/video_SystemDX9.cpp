#include "Driver/video/video_SystemDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/ct/ClassRegistry.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_StateBlockDX9.h"
#include "Driver/video/video_TextureAtlas.h"
#include "Driver/video/video_TextureDX9.h"

#include <new>

namespace {

constexpr const char* Channel = "VideoSystem";

// ---- the render classes ----

ClassRegistry<RenderDX9>& render_classes() {
    static ClassRegistry<RenderDX9>* s_classes = new ClassRegistry<RenderDX9>(MemoryManager::default_allocator());
    return *s_classes;
}

RenderDX9* create_render_dx9() {
    return new (std::nothrow) RenderDX9();
}

// ---- the pools ----

// The pool of one driver resource class: each record becomes an object made by the render's factory of the
// class and loaded from the record.
template <class T> class DriverPool : public ResourcePool {
public:
    using Factory = T* (RenderDX9::*)(const char* name);

    DriverPool(const char* class_name, Factory factory) : ResourcePool(class_name), _factory(factory) {}

    bool create(const char* name, const char* package, InStream& stream) override {
        RenderDX9* render = VideoSystem::Instance()->render();
        if (!ASSERT(render))
            return false;
        T* resource = (render->*_factory)(name);
        if (!resource)
            return false;
        if (!static_cast<Resource*>(resource)->load(stream)) {
            delete resource;
            return false;
        }
        return enter(resource, package, 0);
    }

private:
    Factory _factory;
};

DriverPool<VertexDeclDX9> s_vertex_decls("VertexDecl", &RenderDX9::create_vertex_decl);
DriverPool<VertexProgDX9> s_vertex_progs("VertexProg", &RenderDX9::create_vertex_prog);
DriverPool<FragmentShaderDX9> s_fragment_shaders("FragmentShader", &RenderDX9::create_fragment_shader);
DriverPool<TextureDX9> s_textures("Texture", &RenderDX9::create_texture);
DriverPool<StateBlockDX9> s_state_blocks("Driver3DState", &RenderDX9::create_state_block);

// In registration order.
ResourcePool* const s_pools[] = {&s_vertex_decls, &s_vertex_progs, &s_fragment_shaders, &s_textures, &s_state_blocks};

// The resource of the name in the pool's class, through the cache.
Resource* find_in(const ResourcePool& pool, const char* name) {
    return ResourceCache::Instance()->find(pool.class_name(), HString(name));
}

} // namespace

// ---- the module ----

VideoSystem* VideoSystem::Instance() {
    static VideoSystem* instance = new VideoSystem();
    return instance;
}

VideoSystem::VideoSystem() = default;

VideoSystem::~VideoSystem() {
    destroy_render();
}

void VideoSystem::destroy_render() {
    if (!_render)
        return;
    _render->uninitialize();
    delete _render;
    _render = nullptr;
}

bool VideoSystem::do_initialize(DataTree::Node* node) {
    enter_render_class("RenderDX9", &create_render_dx9);
    TextureAtlas::register_pool();
    destroy_render();
    const RenderCreator creator = render_creator(_render_class);
    RenderDX9* render = creator ? creator() : nullptr;
    if (!render)
        return false;
    _render = render;
    _render->set_class_key(StringUtil::hash(_render_class));
    Log::note(Channel, "created \"%s\" render\n", _render_class);
    if (!_render->initialize(node ? node->find_child("render") : nullptr))
        return false;
    for (ResourcePool* pool : s_pools)
        ResourceCache::Instance()->register_class(pool);
    return true;
}

bool VideoSystem::do_uninitialize() {
    if (!_render)
        return false;
    TextureAtlas::unregister_pool();
    for (ResourcePool* pool : s_pools)
        ResourceCache::Instance()->unregister_class(pool);
    const bool ok = _render->uninitialize();
    delete _render;
    _render = nullptr;
    return ok;
}

// ---- look-ups ----

Texture_ref VideoSystem::get_texture(const char* name) {
    Resource* found = find_in(s_textures, name);
    return found ? static_cast<TextureDX9*>(found)->ref() : Texture_ref{};
}

FragmentShader_ref VideoSystem::get_fragment_shader(const char* name) {
    Resource* found = find_in(s_fragment_shaders, name);
    return found ? static_cast<FragmentShader*>(found)->ref() : FragmentShader_ref{};
}

VertexDecl_ref VideoSystem::get_vertex_decl(const char* name) {
    Resource* found = find_in(s_vertex_decls, name);
    return found ? static_cast<VertexDecl*>(found)->ref() : VertexDecl_ref{};
}

VertexProg_ref VideoSystem::get_vertex_prog(const char* name) {
    Resource* found = find_in(s_vertex_progs, name);
    return found ? static_cast<VertexProg*>(found)->ref() : VertexProg_ref{};
}

// ---- the render classes ----

void VideoSystem::enter_render_class(const char* class_name, RenderCreator creator) {
    if (!class_name || !creator)
        return;
    if (!render_classes().set(class_name, creator))
        Log::error(Channel, "no room for render class \"%s\"\n", class_name);
}

VideoSystem::RenderCreator VideoSystem::render_creator(const char* class_name) {
    return render_classes().find(class_name);
}

u32 VideoSystem::render_class_count() {
    return render_classes().count();
}
