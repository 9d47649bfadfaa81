// Fuzz target of a particle system's configuration: every input is parsed as a configuration text (whatever form
// the parser detects) and given to a cone class with a ground effector and an omni class with colour by depth,
// which then activate, run a few steps and save and copy their configuration. Counts, rates, bursts and lives
// from the input must keep the emission bounded; nothing may crash, hang or touch memory it does not own.
#include "Core/da/da_Parser.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include <cstdint>

namespace {

using Cone = ps::ConeAlpha3Rotation2Scale2Ground;
using Depth = ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_ColorByDepth>;

template <class S> void exercise(const DataTree& tree) {
    S system;
    system.load_system_config(tree);
    system.activate();
    system.set_running(true, 100);
    for (u32 i = 0; i < 4; ++i)
        system.update(16.7f);
    DataTree saved;
    system.save_config(saved);
    S copy;
    copy.load_config(saved);
    copy.copy_config(system);
    system.deactivate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        MaterialEnums::register_enums();
        ps_Render::register_enums();
        return ps_Container::set_memory_size(ps_Container::DefaultMemorySize);
    }();
    if (!ready)
        return 0;
    DataTree tree;
    DataParser parser;
    InMemStream stream(data, u32(size));
    if (!parser.parse(&stream, &tree))
        return 0;
    exercise<Cone>(tree);
    exercise<Depth>(tree);
    return 0;
}
