#include "Engine/Particles/ps_TextureManager.h"

#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include <cstdio>

namespace vfx {

namespace {

TextureManager*& instance_slot() {
    static TextureManager* manager = nullptr;
    return manager;
}

} // namespace

TextureManager* TextureManager::Instance() {
    TextureManager*& manager = instance_slot();
    if (!manager)
        manager = new TextureManager();
    return manager;
}

bool TextureManager::exists() {
    return instance_slot() != nullptr;
}

void TextureManager::destroy_instance() {
    TextureManager*& manager = instance_slot();
    delete manager;
    manager = nullptr;
}

bool TextureManager::initialize() {
    _initialized = true;
    return true;
}

void TextureManager::uninitialize() {
    for (Entry& e : _entries) {
        if (e.texture)
            e.texture->unload();
        delete e.texture;
    }
    _entries = Array<Entry>();
    _initialized = false;
}

bool TextureManager::create_entry(u32 width, u32 height) {
    const u32 index = _entries.push_back(Entry{nullptr, false});
    if (index == Array<Entry>::npos)
        return false;
    char name[32];
    std::snprintf(name, sizeof(name), NameFormat, index);
    RenderDX9* render = VideoSystem::Instance()->render();
    TextureDX9* texture = render ? render->create_texture(name) : nullptr;
    if (texture && !texture->create_render_target(TargetKind, TargetFormat, width, height)) {
        delete texture;
        texture = nullptr;
    }
    if (!texture) {
        _entries.pop_back();
        return false;
    }
    _entries[index] = Entry{texture, true};
    return true;
}

void TextureManager::alloc_render_target(Texture_ref& out, u32 width, u32 height) {
    out = Texture_ref{};
    if (!_initialized) {
        Log::error(Channel, "not initialized, alloc_render_target failed\n");
        return;
    }
    for (Entry& e : _entries)
        if (!e.in_use && e.texture->width() == width && e.texture->height() == height) {
            e.in_use = true;
            out = e.texture->ref();
            return;
        }
    if (!create_entry(width, height)) {
        Log::error(Channel, "failed to alloc render-target %ux%u\n", width, height);
        return;
    }
    out = _entries.last()->texture->ref();
}

void TextureManager::free_render_target(Texture_ref handle) {
    if (!_initialized) {
        Log::error(Channel, "not initialized, free_render_target failed\n");
        return;
    }
    const Texture* texture = static_cast<const Texture*>(Handle::get(handle.handle));
    if (texture)
        for (Entry& e : _entries)
            if (static_cast<const Texture*>(e.texture) == texture) {
                e.in_use = false;
                return;
            }
    Log::warning(Channel, "ignoring attempt to free non-allocated texture \"%s\"\n",
                 texture ? texture->name().text() : "(null)");
}

} // namespace vfx
