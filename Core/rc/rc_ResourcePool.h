// Resource pools: all resources of one class, keyed by the hash of the resource name.
//
// Each resource class T has one pool, a ResourcePoolT<T>, registered with the ResourceCache while the
// subsystem that owns the class is initialised. The cache hands every record of a package to the pool
// of its class; the pool creates, recreates, finds and destroys the resources. An entry holds the
// resource (owned), the name of the package that brought it (text that outlives the entry: the cache's
// package names, or "<builder>") and a used flag, set when a look-up returned the resource.
//
// A name that is already present is reported as a duplicate and the newer resource takes the entry;
// the older one is unloaded and destroyed. Messages go to the class name's channel, the not-found
// messages of destroy_resource to "ResourcePool". No locks: one thread at a time.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/HashTab.h"
#include "Core/rc/rc_Resource.h"
#include "Core/str/FixedString.h"
#include "Core/str/HString.h"
#include "Core/str/StringUtil.h"

#include <cstring>
#include <new>

class InStream;

class ResourcePool {
public:
    // The package name recorded for resources that the builder made.
    static constexpr const char* BuilderPackage = "<builder>";

    // Memory kinds of memory_usage.
    enum MemoryKind : u32 { memorySystem = 0, memoryDevice = 1, memoryTotal = 2 };

    // class_name is the resource class name; its hash is the class key.
    explicit ResourcePool(const char* class_name);
    // Frees the entry table; the resources must have been destroyed through destroy_all.
    virtual ~ResourcePool();
    ResourcePool(const ResourcePool&) = delete;
    ResourcePool& operator=(const ResourcePool&) = delete;

    virtual const ShortName& class_name() const { return _class_name; }
    // Makes a resource of the class from the record stream and enters it; false when its load fails.
    virtual bool create(const char* name, const char* package, InStream& stream) = 0;
    // Loads the record into the resource already present under the name (object and entry stay);
    // a name that is absent is warned about and created.
    virtual bool recreate(const char* name, const char* package, InStream& stream);
    // Unloads and deletes the resource; an absent one is warned about.
    virtual void destroy_resource(u32 key);
    virtual void destroy_resource(const HString& name);
    // Unloads and deletes every resource; the table keeps its capacity.
    virtual void destroy_all();
    virtual void release_device_objects();
    virtual void restore_device_objects();
    // Forward to the resource; an absent key is warned about and gives false.
    virtual bool request_stream_in(u32 key);
    virtual bool stream_in(u32 key);
    // The resource under the key (marked used), or null without a message.
    virtual Resource* find_by_id(u32 key);
    // The resource of that name (marked used); otherwise the builder's resource (in the pools that have
    // one), or null.
    virtual Resource* find(const HString& name) { return use(name.hash()); }
    // Empty the output, append every resource (or those never looked up) in table order, return how
    // many were appended.
    virtual u32 collect_all(Array<Resource*>& out);
    // Sum of the system memory (kind 0), the device memory (1) or both (2) of all resources; 0 for any
    // other kind.
    virtual u32 memory_usage(u32 kind);
    virtual u32 collect_unused(Array<Resource*>& out);

    // create for a caller that has the name's hash (StringUtil::hash of the name) and length at hand.
    virtual bool create_hashed(const char* name, u32 hash, u32 length, const char* package, InStream& stream) {
        (void)hash, (void)length;
        return create(name, package, stream);
    }
    // A hint that a resource of the name hash is made or looked up next: the pool's entry for it is
    // fetched into the cache meanwhile. Changes nothing.
    void expect(u32 hash) const { _entries.prefetch(hash); }

    // The package recorded for the resource under the key, or null when there is none.
    const char* package_of(u32 key) const;
    u32 count() const { return _entries.count(); }

protected:
    struct Slot {
        Resource* resource;
        const char* package;
        u32 flags;
    };
    // flagPooled: the resource lives in memory of the pool's own (see ResourcePoolT), not on the heap.
    enum : u32 { flagUsed = 1, flagPooled = 2 };

    // Enters a freshly loaded resource under its name hash (not used yet unless marked); reports a
    // duplicate and destroys the resource it replaces. False, with the resource destroyed, when the
    // table cannot take it.
    [[gnu::always_inline]] bool enter(Resource* resource, const char* package, u32 flags) {
        HashTab<Slot>::Entry* existing = nullptr;
        const u32 slot = _entries.insert_if_absent(resource->name().hash(), Slot{resource, package, flags}, existing);
        return (!existing && slot != HashTab<Slot>::npos) || enter_rest(resource, package, flags, existing);
    }
    // The used resource under the key, or null.
    Resource* use(u32 key);
    // Unloads the resource and deletes it (flags as its slot holds them).
    void destroy(Resource* resource, u32 flags);
    // Deletes a resource of flagPooled; the pools that make such resources give their memory back.
    virtual void release_pooled(Resource* resource) { delete resource; }
    // The text the next resource made takes as its name without a copy; hash is StringUtil::hash of it.
    static void place_name(const char* text, u32 hash) {
        Resource::s_name_in_place = text;
        Resource::s_hash_in_place = hash;
    }

    HashTab<Slot> _entries;

private:
    // enter for a name that is present (existing) or that the table could not take (existing null).
    bool enter_rest(Resource* resource, const char* package, u32 flags, HashTab<Slot>::Entry* existing);
    u32 collect(Array<Resource*>& out, bool unused_only);

    ShortName _class_name;
};

// The pool of resource class T. T is constructed from the resource name; the builder (may be null)
// makes a resource that no package brought, on demand of find.
//
// The resources that create makes live in blocks of the pool's own, taken from "TmpMem" in chunks and
// kept for the next resources when one is destroyed; a name that fits its block's room is kept there
// and taken by the resource without a copy. The chunks go with the pool once no resource lives in them.
template <class T> class ResourcePoolT : public ResourcePool {
public:
    using Builder = T* (*)(const char* name);

    explicit ResourcePoolT(const char* class_name, Builder builder = nullptr)
        : ResourcePool(class_name), _builder(builder), _chunks(MemoryManager::tmp_allocator()) {}
    ~ResourcePoolT() override {
        // Blocks still holding resources (never destroyed) keep their chunks.
        if (_live)
            return;
        for (void* chunk : _chunks)
            MemoryManager::tmp_allocator()->free(chunk);
    }

    bool create(const char* name, const char* package, InStream& stream) override {
        return create_hashed(name, 0, name ? u32(std::strlen(name)) : 0, package, stream);
    }

    // hash 0: not known.
    bool create_hashed(const char* name, u32 hash, u32 length, const char* package, InStream& stream) override {
        T* resource = make(name, hash, length);
        if (!resource)
            return false;
        if (!static_cast<Resource*>(resource)->load(stream)) {
            release_pooled(resource);
            return false;
        }
        return enter(resource, package, flagPooled);
    }

    Resource* find(const HString& name) override {
        if (Resource* found = use(name.hash()))
            return found;
        if (!_builder)
            return nullptr;
        T* built = _builder(name.text());
        if (!built)
            return nullptr;
        Resource* resource = built;
        const u32 key = resource->name().hash();
        if (!enter(resource, BuilderPackage, flagUsed))
            return nullptr;
        return _entries.find(key)->value.resource;
    }

    T* find_typed(const HString& name) { return static_cast<T*>(find(name)); }

protected:
    void release_pooled(Resource* resource) override {
        T* object = static_cast<T*>(resource);
        object->~T();
        give_back(object);
    }

private:
    static_assert(alignof(T) <= 16, "resource blocks are 16-byte aligned");
    static constexpr u32 ObjectBytes = (u32(sizeof(T)) + 15) & ~15u;
    // Room for a name of up to NameRoom - 1 characters behind the object.
    static constexpr u32 NameRoom = 48;
    static constexpr u32 BlockBytes = ObjectBytes + NameRoom;
    static constexpr u32 MaxChunkBlocks = 256;

    // A resource of the name (of that length) in a block of the pool's (the name beside it when it fits), or null.
    T* make(const char* name, u32 hash, u32 length) {
        void* block = take();
        if (!block)
            return nullptr;
        if (name && length < NameRoom) {
            char* text = static_cast<char*>(block) + ObjectBytes;
            std::memcpy(text, name, length);
            text[length] = 0;
            place_name(text, hash ? hash : StringUtil::hash(text, length));
            name = text;
        }
        return new (block) T(name);
    }
    void* take() {
        if (!_free && !add_chunk())
            return nullptr;
        void* block = _free;
        std::memcpy(&_free, block, sizeof(void*));
        ++_live;
        // The next resource's block is fetched while this one loads.
        if (_free) {
            __builtin_prefetch(_free, 1);
            __builtin_prefetch(static_cast<const u8*>(_free) + ObjectBytes, 1);
        }
        return block;
    }
    void give_back(void* block) {
        std::memcpy(block, &_free, sizeof(void*));
        _free = block;
        --_live;
    }
    // A chunk twice the size of the one before (16 blocks first, 256 at most), its blocks all free.
    bool add_chunk() {
        const u32 blocks = _chunk_blocks;
        u8* chunk = static_cast<u8*>(MemoryManager::tmp_allocator()->alloc_aligned(blocks * BlockBytes, 16));
        if (!chunk || _chunks.push_back(chunk) == Array<void*>::npos) {
            MemoryManager::tmp_allocator()->free(chunk);
            return false;
        }
        for (u32 i = blocks; i-- > 0;) {
            void* block = chunk + u64(i) * BlockBytes;
            std::memcpy(block, &_free, sizeof(void*));
            _free = block;
        }
        if (_chunk_blocks < MaxChunkBlocks)
            _chunk_blocks *= 2;
        return true;
    }

    Builder _builder;
    Array<void*> _chunks;
    void* _free = nullptr;
    u32 _live = 0;
    u32 _chunk_blocks = 16;
};
