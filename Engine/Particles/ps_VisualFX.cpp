#include "Engine/Particles/ps_VisualFX.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/Registration.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Particles/ps_TextureManager.h"

#include <cmath>

namespace {

// What the module registers, in this order; the enumerations stay for the process.
const Registration Registrations[] = {
    {&ps_Render::register_enums, nullptr},
};

vfx::SharedObject*& shared_slot() {
    static vfx::SharedObject* object = nullptr;
    return object;
}

// The configured size in bytes, truncated; a negative or NaN size counts as 0, one past the range as the
// largest.
u32 memory_size(const DataTree::Node* node) {
    const DataTree::Attribute* a = node ? node->find_attribute("particle_mem_size") : nullptr;
    if (!a)
        return VisualFX::DefaultMemorySize;
    if (!ASSERT(a->type() == DataTree::typeNumber || a->type() == DataTree::typeBinaryFloat))
        return VisualFX::DefaultMemorySize;
    const f64 bytes = f64(a->get_number());
    if (!(bytes > 0.0))
        return 0;
    return bytes >= 4294967295.0 ? 0xFFFFFFFFu : u32(bytes);
}

} // namespace

VisualFX* VisualFX::Instance() {
    static VisualFX* instance = new VisualFX();
    return instance;
}

void VisualFX::update(f32 dt_ms) {
    ps_Manager::Instance()->update(dt_ms * 0.001f);
}

bool VisualFX::do_initialize(DataTree::Node* node) {
    const bool ok = vfx::TextureManager::Instance()->initialize();
    ps_Container::set_memory_size(memory_size(node));
    register_all(Registrations);
    ps_Manager::Instance()->initialize_render();
    return ok;
}

bool VisualFX::do_uninitialize() {
    release_shared_object();
    if (ps_Manager::exists())
        ps_Manager::Instance()->release_pools();
    ps_Container::shutdown_memory();
    vfx::TextureManager::Instance()->uninitialize();
    unregister_all(Registrations);
    return true;
}

void VisualFX::set_shared_object(vfx::SharedObject* object) {
    vfx::SharedObject*& slot = shared_slot();
    if (slot != object)
        delete slot;
    slot = object;
}

vfx::SharedObject* VisualFX::shared_object() {
    return shared_slot();
}

void VisualFX::release_shared_object() {
    vfx::SharedObject*& slot = shared_slot();
    delete slot;
    slot = nullptr;
}
