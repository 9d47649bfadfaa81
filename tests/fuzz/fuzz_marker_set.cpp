// Fuzz target of the marker-set loader. A load may fail; it must not crash, allocate for counts the bytes cannot
// hold or touch memory it does not own. What loads holds no more markers and variables than the bytes can,
// dumps, and is collected by a pattern.
#include "Engine/Logic3D/l3d_Marker.h"
#include "fuzz_level_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::load_both_ways<l3d::MarkerSet>(data, size, [](l3d::MarkerSet& set, size_t bytes) {
        u64 used = u64(set.count()) * l3d::MarkerSet::MarkerBytes;
        for (u32 i = 0; i < set.count(); ++i)
            used += u64(set.marker(i).vars.count()) * l3d::SetVar::StoredBytes;
        if (used > bytes)
            std::abort();
        set.dump(0);
        Array<l3d::Marker*> found;
        if (set.collect("*", &found) > set.count() || found.count() > set.count())
            std::abort();
    });
    return 0;
}
