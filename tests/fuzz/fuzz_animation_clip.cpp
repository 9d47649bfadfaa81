// Fuzz target of the animation clip loader. The input is read twice: as a payload behind a record header of
// version 7, and as a whole record of its own. A load may fail; it must not crash, allocate for counts the
// bytes cannot hold or touch memory it does not own, and a failed load keeps what the clip held. Every clip
// that loads has each node looked up by name, played a few steps and decoded under both layouts, then dumped.
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Clip.h"
#include "fuzz_Record.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using ani2::ChannelSet;
using ani2::Clip;

void play(const Clip& clip) {
    for (u32 i = 0; i < clip.node_count(); ++i) {
        const char* name = clip.node_name(i);
        const i32 found = clip.find_node(name);
        if (name && *name && (found < 0 || u32(found) > i))
            std::abort();
        const ChannelSet& set = clip.node_set(i);
        ChannelSet::State state;
        set.reset_state(&state);
        for (u32 step = 0; step < 4; ++step) {
            set.evaluate(0.25f, &state);
            Vector3 t;
            Quaternion q;
            for (u32 layout = 1; layout <= 2; ++layout) {
                Clip::node_translation(&t, set, state, layout);
                Clip::node_rotation(&q, set, state, layout);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<u8> record = fuzz::record_of(Clip::Version, data, size);

    Clip clip("fuzz");
    InMemStream payload(record.data(), u32(record.size()));
    if (clip.load(payload)) {
        // Every node takes at least its name index and an empty set's 20 bytes.
        if (u64(clip.node_count()) * 20 > size)
            std::abort();
        play(clip);
        clip.dump(0);
        clip.dump(1);
    }
    // The same clip again from the raw input: a failure keeps what the first load gave.
    const u32 nodes = clip.node_count();
    InMemStream raw(data, u32(size));
    if (clip.load(raw))
        play(clip);
    else if (clip.node_count() != nodes)
        std::abort();
    return 0;
}
