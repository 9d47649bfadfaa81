// VisualFX: the engine module of the particle systems ("VisualFX"). Its initialisation prepares the visual
// effects' render-target pool, creates the particle memory ("PS-Mem", particle_mem_size bytes under the
// module's node, 1048576 without), registers the particle orientation enumeration and creates the particle
// manager and the batch renderer; every frame it updates the particle manager (recycling and reloading; the
// systems advance through their own Updatable); its uninitialisation tears all of it down again.
//
// The module also keeps the process-wide slot of the one object the visual-effects code shares, deleted at
// shutdown. Main thread only.
#pragma once

#include "Core/app/Updatable.h"

namespace vfx {

// The object kept in VisualFX's shared slot: deleted through this base.
class SharedObject {
public:
    virtual ~SharedObject() = default;
};

} // namespace vfx

class VisualFX : public Module {
public:
    static constexpr const char* ModuleName = "VisualFX";
    static constexpr u32 DefaultMemorySize = 1048576;

    static VisualFX* Instance();

    // The particle manager's update with dt in seconds (creating the manager when there is none). It runs
    // whatever the module's disabled flag says, and is not timed.
    void update(f32 dt_ms) override;
    const char* name() const override { return ModuleName; }

    // The shared slot: set takes ownership (an object already there is deleted first); release deletes the
    // object and empties the slot.
    static void set_shared_object(vfx::SharedObject* object);
    static vfx::SharedObject* shared_object();
    static void release_shared_object();

protected:
    bool do_activate() override { return true; }
    // The node may be null. The texture manager's answer is the result.
    bool do_initialize(DataTree::Node* node) override;
    void configure(DataTree::Node*) override {}
    bool do_uninitialize() override;
    void do_update(f32) override {}
};
