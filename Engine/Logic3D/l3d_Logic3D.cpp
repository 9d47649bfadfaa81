#include "Engine/Logic3D/l3d_Logic3D.h"

#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"

namespace {

template <class T> ResourcePool* make_pool(ResourcePool* existing) {
    if (existing)
        return existing;
    ResourcePool* pool = new ResourcePoolT<T>(T::ClassName);
    ResourceCache::Instance()->register_class(pool);
    return pool;
}

} // namespace

Logic3D::~Logic3D() {
    do_uninitialize();
}

bool Logic3D::do_initialize(DataTree::Node*) {
    _markers = make_pool<l3d::MarkerSet>(_markers);
    _graphs = make_pool<l3d::GraphSet>(_graphs);
    _triggers = make_pool<l3d::TriggerSet>(_triggers);
    return true;
}

void Logic3D::drop(ResourcePool*& pool) {
    if (!pool)
        return;
    ResourceCache::Instance()->unregister_class(pool);
    delete pool;
    pool = nullptr;
}

bool Logic3D::do_uninitialize() {
    drop(_triggers);
    drop(_markers);
    drop(_graphs);
    return true;
}
