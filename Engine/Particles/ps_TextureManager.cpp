#include "Engine/Particles/ps_TextureManager.h"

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
    _initialized = false;
}

} // namespace vfx
