// Fuzz target of the generic-animation loader. Every input is written to a file and bound as a channel-set
// file through a fresh table: the load may fail, but must not crash, hang or touch memory it does not own.
// Data that loads is played: its channels bound to targets of their own names (one value each, and one
// target with four values that reaches past the outputs), rewound and advanced, looped and not; the outputs
// stay within the 32 floats and the table frees the data at its shutdown.
#include "Engine/Animation/ani_GenericAnimation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ani2::GenericAnimation;

// One file per process (targets run side by side), removed at the end of the run.
const std::string& input_path() {
    static const std::string path = "/tmp/fuzz_generic_animation_" + std::to_string(getpid()) + ".tc";
    static const bool removed_at_exit = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)removed_at_exit;
    return path;
}

void play(GenericAnimation& animation, const GenericAnimation::Data& data) {
    std::vector<GenericAnimation::Target> targets;
    for (u32 i = 0; i < data.count() && i < 40; ++i)
        targets.push_back({data.name(i), i, 1, {f32(i), 0, 0, 0}});
    targets.push_back({data.count() ? data.name(0) : "", 30, 4, {1, 2, 3, 4}});
    animation.bind_targets(u32(targets.size()), targets.data());
    if (animation.value_count() > GenericAnimation::MaxSize)
        std::abort();
    for (const bool looped : {false, true}) {
        animation.set_looped(looped);
        animation.rewind();
        for (const f32 dt : {0.0f, 0.25f, 1.5f, 7.0f, 1.0e30f})
            animation.advance(dt);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(input_path().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    GenericAnimation::init_registry();
    {
        GenericAnimation animation;
        if (animation.bind(input_path().c_str()))
            play(animation, *GenericAnimation::find_data(input_path().c_str()));
    }
    GenericAnimation::shutdown_registry();
    return 0;
}
