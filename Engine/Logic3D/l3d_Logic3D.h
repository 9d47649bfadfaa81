// Logic3D: the engine module of the level-logic sets ("Logic3D"). Its initialisation creates the pools
// of the marker, graph and trigger sets and registers them with the ResourceCache in that order; its
// shutdown unregisters them (destroying their sets) and deletes them in the order trigger, marker,
// graph sets.
#pragma once

#include "Core/app/Updatable.h"

class ResourcePool;

class Logic3D : public Module {
public:
    ~Logic3D() override;
    const char* name() const override { return "Logic3D"; }

protected:
    // Ignores the node; always true.
    bool do_initialize(DataTree::Node* node) override;
    bool do_uninitialize() override;

private:
    void drop(ResourcePool*& pool);

    ResourcePool* _markers = nullptr;
    ResourcePool* _graphs = nullptr;
    ResourcePool* _triggers = nullptr;
};
