#include "Core/rc/rc_ResourcePool.h"

#include "Core/base/Log.h"

namespace {
constexpr const char* PoolChannel = "ResourcePool";
}

ResourcePool::ResourcePool(const char* class_name)
    : _entries(MemoryManager::tmp_allocator()), _class_name(class_name) {}

ResourcePool::~ResourcePool() = default;

void ResourcePool::destroy(Resource* resource, u32 flags) {
    if (!resource)
        return;
    resource->unload();
    if (flags & flagPooled)
        release_pooled(resource);
    else
        delete resource;
}

bool ResourcePool::enter_rest(Resource* resource, const char* package, u32 flags, HashTab<Slot>::Entry* existing) {
    if (existing) {
        Slot& old = existing->value;
        Log::error(_class_name.text(),
                   "duplicate resource detected:\nexisting : \"%s\" (package \"%s\")\nnew      : \"%s\" (package "
                   "\"%s\")\n",
                   old.resource ? old.resource->name().text() : "", old.package ? old.package : "",
                   resource->name().text(), package ? package : "");
        // The newer resource wins the entry; the older one is no longer reachable through the pool.
        const Slot replaced = old;
        old = Slot{resource, package, flags};
        if (replaced.resource != resource)
            destroy(replaced.resource, replaced.flags);
        return true;
    }
    Log::error(_class_name.text(), "no room for resource \"%s\", dropping it\n", resource->name().text());
    destroy(resource, flags);
    return false;
}

Resource* ResourcePool::use(u32 key) {
    auto* entry = _entries.find(key);
    if (!entry)
        return nullptr;
    entry->value.flags |= flagUsed;
    return entry->value.resource;
}

bool ResourcePool::recreate(const char* name, const char* package, InStream& stream) {
    if (auto* entry = _entries.find(HString(name).hash()))
        return entry->value.resource->load(stream);
    Log::warning(_class_name.text(), "\"%s\" not constructed, adding new\n", name ? name : "");
    return create(name, package, stream);
}

void ResourcePool::destroy_resource(u32 key) {
    auto* entry = _entries.find(key);
    if (!entry) {
        Log::warning(PoolChannel, "resource [%08X] not found, ignoring destroy_resource\n", key);
        return;
    }
    const Slot slot = entry->value;
    _entries.remove(key);
    destroy(slot.resource, slot.flags);
}

void ResourcePool::destroy_resource(const HString& name) {
    auto* entry = _entries.find(name.hash());
    if (!entry) {
        Log::warning(PoolChannel, "resource named \"%s\" not found, ignoring destroy_resource\n", name.text());
        return;
    }
    const Slot slot = entry->value;
    _entries.remove(name.hash());
    destroy(slot.resource, slot.flags);
}

void ResourcePool::destroy_all() {
    // Each key is cleared before its resource goes, so that no look-up meets a half-destroyed one.
    for (auto& entry : _entries) {
        const Slot slot = entry.value;
        _entries.remove(entry.key);
        destroy(slot.resource, slot.flags);
    }
}

void ResourcePool::release_device_objects() {
    for (auto& entry : _entries)
        if (entry.value.resource)
            entry.value.resource->release_device_objects();
}

void ResourcePool::restore_device_objects() {
    for (auto& entry : _entries)
        if (entry.value.resource)
            entry.value.resource->restore_device_objects();
}

bool ResourcePool::request_stream_in(u32 key) {
    auto* entry = _entries.find(key);
    if (!entry) {
        Log::warning(_class_name.text(), "\"%s\" with id %08X not found, ignoring stream-in", _class_name.text(), key);
        return false;
    }
    return entry->value.resource->request_stream_in();
}

bool ResourcePool::stream_in(u32 key) {
    auto* entry = _entries.find(key);
    if (!entry) {
        Log::warning(_class_name.text(), "\"%s\" with id %08X not found, ignoring stream-in", _class_name.text(), key);
        return false;
    }
    return entry->value.resource->stream_in();
}

Resource* ResourcePool::find_by_id(u32 key) {
    return use(key);
}

u32 ResourcePool::collect(Array<Resource*>& out, bool unused_only) {
    out.clear();
    u32 appended = 0;
    for (auto& entry : _entries) {
        if (unused_only && (entry.value.flags & flagUsed))
            continue;
        if (out.push_back(entry.value.resource) == Array<Resource*>::npos)
            break;
        ++appended;
    }
    return appended;
}

u32 ResourcePool::collect_all(Array<Resource*>& out) {
    return collect(out, false);
}

u32 ResourcePool::collect_unused(Array<Resource*>& out) {
    return collect(out, true);
}

u32 ResourcePool::memory_usage(u32 kind) {
    if (kind > memoryTotal)
        return 0;
    u32 total = 0;
    for (auto& entry : _entries) {
        const Resource* r = entry.value.resource;
        if (!r)
            continue;
        if (kind == memorySystem || kind == memoryTotal)
            total += r->system_memory();
        if (kind == memoryDevice || kind == memoryTotal)
            total += r->device_memory();
    }
    return total;
}

const char* ResourcePool::package_of(u32 key) const {
    const auto* entry = _entries.find(key);
    return entry ? entry->value.package : nullptr;
}
