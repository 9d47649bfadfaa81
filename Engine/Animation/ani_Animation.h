// Animation: the engine module of skeletal animation ("Animation"). Its initialisation registers the
// clip pool with the ResourceCache and creates the generic-animation registry; its shutdown undoes
// both; its update does nothing.
#pragma once

#include "Core/app/Updatable.h"

class Animation : public Module {
public:
    const char* name() const override { return "Animation"; }

protected:
    // Ignores the node; always true.
    bool do_initialize(DataTree::Node* node) override;
    bool do_uninitialize() override;
    void do_update(f32) override {}
};
