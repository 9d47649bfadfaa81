// OwnedPool<T>: the pool a resource class keeps for itself, made and entered into the ResourceCache by
// register_pool (a second call does nothing) and taken out again (its resources destroyed) and deleted by
// unregister_pool (nothing when there is none). Reads like a pointer to the pool, null while there is none.
// Main thread only, like the cache's class table.
#pragma once

#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"

template <class T> class OwnedPool {
public:
    void register_pool(const char* class_name) {
        if (_pool)
            return;
        _pool = new ResourcePoolT<T>(class_name);
        if (_pool)
            ResourceCache::Instance()->register_class(_pool);
    }
    void unregister_pool() {
        if (!_pool)
            return;
        ResourceCache::Instance()->unregister_class(_pool);
        delete _pool;
        _pool = nullptr;
    }
    bool registered() const { return _pool != nullptr; }

    operator ResourcePoolT<T>*() const { return _pool; }
    ResourcePoolT<T>* operator->() const { return _pool; }

private:
    ResourcePoolT<T>* _pool = nullptr;
};
