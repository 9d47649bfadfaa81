// Fuzz target of the keyframe channel's readers. Every input is read as an "A2CH" record in each byte order
// and parsed as a text configuration whose top-level nodes are loaded as channels. A read or load may fail;
// it must not crash, hang or touch memory it does not own. A refused read keeps the keys the channel had; a
// record that reads holds no more keys than its bytes carry, with finite times that never go down. Every
// channel that loads is played: a state reset and stepped forward through every key and past the end, back
// once, then dumped.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Channel.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using ani2::Channel;

void play(const Channel& channel) {
    Channel::State state;
    channel.reset_state(&state);
    if (!channel.key_count())
        return;
    const f32 span = channel.duration() - channel.keys()[0].time;
    const f32 dt = std::isfinite(span) && span > 0.0f ? span / 37.0f : 0.25f;
    for (u32 i = 0; i < 40; ++i)
        channel.evaluate(dt, &state);
    channel.evaluate(0.0f, &state);
    channel.evaluate(-2.0f * dt, &state);
    channel.evaluate(1.0e30f, &state);
    channel.dump(3);
}

void check_record(const Channel& channel, size_t size) {
    if (u64(channel.key_count()) * 24 + 24 > size)
        std::abort();
    for (u32 i = 0; i < channel.key_count(); ++i) {
        const f32 t = channel.keys()[i].time;
        if (!std::isfinite(t) || (i && t < channel.keys()[i - 1].time))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Channel channel;
    for (const u32 order : {byteOrderLittleEndian, byteOrderBigEndian}) {
        const u32 count = channel.key_count();
        const Channel::Key* keys = channel.keys();
        InMemStream in(data, u32(size));
        in._byte_order = order;
        if (channel.read(in)) {
            check_record(channel, size);
            play(channel);
        } else if (channel.key_count() != count || channel.keys() != keys) {
            std::abort();
        }
    }

    DataTree tree;
    DataParser parser;
    InMemStream text(data, u32(size));
    if (!parser.parse(&text, &tree, DataParser::formatText) || tree.root() < 0)
        return 0;
    for (DataTree::Node* node : tree.node(0)->children()) {
        Channel loaded;
        if (loaded.load(node))
            play(loaded);
    }
    return 0;
}
