// Fuzz target of the glTF clip converter: the input is a model, binary when it starts with "glTF" and text
// otherwise, read through the shared glTF reader with its external files resolved against an empty folder, and
// converted with each of the first two skins, the first joint as the motive node. Reading and conversion may
// fail; they must not crash. Every clip a conversion gives must load as an "Animation2" payload with one node
// per joint, each found again by its name, and play a few steps.
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Clip.h"
#include "fuzz_EmptyFolder.h"
#include "fuzz_Record.h"
#include "tools/gltf_clip_converter.h"
#include "tools/gltf_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(const tp25::ConvertedClip& converted) {
    const std::vector<u8> payload = tp25::clip_payload(converted.clip);
    const std::vector<u8> record = fuzz::record_of(ani2::Clip::Version, payload.data(), payload.size());
    ani2::Clip clip("fuzz");
    InMemStream stream(record.data(), u32(record.size()));
    if (!clip.load(stream) || clip.node_count() != converted.clip.nodes.size())
        std::abort();
    for (u32 i = 0; i < clip.node_count(); ++i) {
        if (clip.find_node(converted.clip.nodes[i].name.c_str()) != i32(i))
            std::abort();
        const ani2::ChannelSet& set = clip.node_set(i);
        ani2::ChannelSet::State state;
        set.reset_state(&state);
        for (u32 step = 0; step < 3; ++step)
            set.evaluate(0.3f, &state);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    tinygltf::Model model;
    std::string error;
    if (!tp25::gltf::load_bytes(bytes, fuzz::empty_folder(), "fuzz", model, error))
        return 0;
    for (size_t skin = 0; skin < 2 && skin < model.skins.size(); ++skin) {
        tp25::ClipConversion options;
        options.skin = skin;
        const std::vector<int>& joints = model.skins[skin].joints;
        if (!joints.empty() && joints[0] >= 0 && size_t(joints[0]) < model.nodes.size())
            options.motive = model.nodes[size_t(joints[0])].name;
        std::vector<tp25::ConvertedClip> clips;
        std::vector<std::string> warnings;
        if (tp25::convert_clips(model, options, clips, warnings, error))
            for (const tp25::ConvertedClip& c : clips)
                check(c);
    }
    return 0;
}
