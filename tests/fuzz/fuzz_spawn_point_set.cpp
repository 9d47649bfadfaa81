// Fuzz target of the spawn-point set loader. A load may fail; it must not crash, allocate for counts the bytes
// cannot hold or touch memory it does not own. What loads holds no more records and variables than the bytes can,
// and dumps.
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "fuzz_level_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Set = game3d::SpawnPoint::Set;
    fuzz::load_both_ways<Set>(data, size, [](Set& set, size_t bytes) {
        u64 vars = 0;
        for (u32 i = 0; i < set.count(); ++i) {
            const game3d::SpawnPoint::Desc& d = set.record(i);
            vars += u64(d.numbers.count) + d.booleans.count + d.strings.count;
        }
        if (u64(set.count()) * Set::MinRecordBytes + vars * Set::VarBytes > bytes)
            std::abort();
        set.dump(0);
        set.unload();
        if (set.count() != 0)
            std::abort();
    });
    return 0;
}
