// ParticlePreset: the creators of the game's particle presets. A preset class is one row of the engine's particle
// system template (an emitter kind and its effectors, ps_System) with the creation capacity of its effect; the
// particle manager makes its systems through ParticlePreset::create<C>, registered under the class's name, and
// deletes them through their vfx::ParticleSystem part (kt_PresetInstance.h).
//
// A preset class C gives:
//   - ClassName: the name it is registered under ("ktw1'HitSplash");
//   - Capacity: the particle capacity of a new system (before any configuration);
//   - a default constructor leaving the system as every preset starts: not updated, no particle memory, the
//     emitter, envelopes and parameters at their defaults.
// Main thread only.
#pragma once

#include "Core/mem/MemoryManager.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Game/Particles/kt_PresetInstance.h"

#include <new>

namespace ktw1 {

struct ParticlePreset {
    // A new system of the preset class C from the memory manager's default allocator: its vfx::ParticleSystem part,
    // or null when the block cannot be had. Allocate is the allocation entry point (the memory manager's unless a
    // caller names another of the same contract).
    template <class C, void* (*Allocate)(u32) = &MemoryManager::alloc> static vfx::ParticleSystem* create() {
        void* block = Allocate(u32(sizeof(ps_PresetInstance<C>)));
        if (!block)
            return nullptr;
        ps_PresetInstance<C>* preset = new (block) ps_PresetInstance<C>();
        return preset;
    }

    // Hands the particle manager every preset class of the game under its name, each followed by its variants and
    // their configuration files ("config/particles/<effect>--<variant>.tc"), in the table's order. A class already
    // known is kept silently, a variant already known or whose file does not load is skipped with the manager's
    // message. Run once at start-up, after the packages are loaded.
    static void register_all();
};

// The base of a preset class: the engine row Row with the capacity N set on construction.
template <class Row, u32 N> class ps_Preset : public Row {
public:
    static constexpr u32 Capacity = N;
    ps_Preset() { this->container().set_capacity(N); }
};

} // namespace ktw1
