#include "Engine/Animation/ani_Clip.h"

#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"

namespace ani2 {

namespace {
ResourcePoolT<Clip>* s_pool = nullptr;
}

void Clip::register_pool() {
    if (s_pool)
        return;
    s_pool = new ResourcePoolT<Clip>(ClassName);
    ResourceCache::Instance()->register_class(s_pool);
}

void Clip::unregister_pool() {
    if (!s_pool)
        return;
    ResourceCache::Instance()->unregister_class(s_pool);
    delete s_pool;
    s_pool = nullptr;
}

bool Clip::is_pool_registered() {
    return s_pool != nullptr;
}

} // namespace ani2
