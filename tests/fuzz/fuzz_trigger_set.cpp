// Fuzz target of the trigger-set loader. A load may fail; it must not crash, allocate for counts the bytes cannot
// hold or touch memory it does not own. What loads holds no more entries than the bytes can, at most 8 variables
// each, and dumps.
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "fuzz_level_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::load_both_ways<l3d::TriggerSet>(data, size, [](l3d::TriggerSet& set, size_t bytes) {
        if (u64(set.count()) * l3d::TriggerSet::EntryBytes > bytes)
            std::abort();
        for (u32 i = 0; i < set.count(); ++i)
            if (set.entry(i).var_count > l3d::TriggerSet::MaxVars)
                std::abort();
        set.dump(0);
        set.unload();
        if (set.count() != 0)
            std::abort();
    });
    return 0;
}
