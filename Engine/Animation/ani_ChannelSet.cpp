#include "Engine/Animation/ani_ChannelSet.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"

#include <cstring>

namespace ani2 {

namespace {

constexpr const char* LogChannel = "ani2::Clip";
// The smallest channel record: its 24-byte header and no keys; each is followed by a u32 name index.
constexpr u32 MinChannelBytes = 24 + 4;

} // namespace

void ChannelSet::clear() {
    _channel.release();
    _channel_name.release();
    _channel_names.clear();
}

f32 ChannelSet::duration() const {
    f32 longest = 0.0f;
    for (const Channel& c : _channel)
        if (c.duration() > longest)
            longest = c.duration();
    return longest;
}

void ChannelSet::reset_state(State* state) const {
    if (!ASSERT(state))
        return;
    const u32 n = _channel.count();
    if (state->_chan_state.count() != n) {
        Channel::State* entries = state->_inline;
        if (n > State::InlineChannels) {
            if (state->_storage.count() < n && !state->_storage.allocate(n)) {
                state->_chan_state.release();
                return;
            }
            entries = state->_storage.data();
        }
        state->_chan_state.assign(n ? entries : nullptr, n, false);
    }
    for (u32 i = 0; i < _channel.count(); ++i)
        _channel[i].reset_state(&state->_chan_state[i]);
}

void ChannelSet::evaluate(f32 dt, State* state) const {
    if (!ASSERT(state) ||
        !ASSERT_MSG(state->_chan_state.count() == _channel.count(), "state->_chan_state.count() == _channel.count()"))
        return;
    Channel::evaluate_all(_channel.data(), state->_chan_state.data(), _channel.count(), dt);
}

bool ChannelSet::read(InStream& in) {
    clear();
    u8 tag[4] = {};
    if (in.read(4, tag) != 4 || std::memcmp(tag, "A2CS", 4) != 0) {
        Log::error(LogChannel, "no \"A2CS\" channel set record\n");
        return false;
    }
    if (!_channel_names.read(in))
        return false;
    if (in.remaining() < 4) {
        Log::error(LogChannel, "channel set cut short before its channel count\n");
        return false;
    }
    const u32 count = in.read_uint32_ordered();
    if (u64(count) * MinChannelBytes > in.remaining()) {
        Log::error(LogChannel, "channel set states %u channels, but only %u bytes are left\n", count, in.remaining());
        clear();
        return false;
    }
    if (!_channel.allocate(count) || !_channel_name.allocate(count)) {
        Log::error(LogChannel, "no memory for a channel set of %u channels\n", count);
        clear();
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        if (!_channel[i].read(in) || in.remaining() < 4) {
            Log::error(LogChannel, "channel [%u] of the set is refused or cut short\n", i);
            clear();
            return false;
        }
        const u32 name = in.read_uint32_ordered();
        _channel_name[i] = name < _channel_names.count() ? _channel_names.name(name) : nullptr;
    }
    return true;
}

bool ChannelSet::load(const DataTree::Node* node) {
    clear();
    if (!node)
        return false;
    Array<DataTree::Node*> nodes;
    node->find_children("channel", nodes);
    if (nodes.count() == 0)
        return false;
    // Channels cannot move, so the array is made at its final length: all of them, or, when one fails,
    // the ones before it and the failed one again (as its load left it).
    u32 loaded = nodes.count();
    for (u32 pass = 0; pass < 2; ++pass) {
        clear();
        if (!_channel.allocate(loaded) || !_channel_name.allocate(loaded)) {
            clear();
            return false;
        }
        for (u32 i = 0; i < loaded; ++i) {
            const DataTree::Attribute* a = nodes[i]->find_attribute("name");
            const char* text = a && a->type() == DataTree::typeString ? a->get_string() : "";
            const i32 index = _channel_names.add(text);
            _channel_name[i] = index >= 0 ? _channel_names.name(u32(index)) : nullptr;
            if (!_channel[i].load(nodes[i])) {
                if (pass == 1 || i + 1 == loaded)
                    return false;
                loaded = i + 1;
                break;
            }
            if (i + 1 == loaded && pass == 0)
                return true;
        }
    }
    return false;
}

void ChannelSet::dump(u32 indent) const {
    if (indent > 64)
        indent = 64;
    for (u32 i = 0; i < _channel.count(); ++i) {
        const char* name = channel_name(i);
        Log::write("%*schannel [%02u] \"%s\"\n", int(indent), "", i, name ? name : "");
        _channel[i].dump(indent + 2);
    }
}

} // namespace ani2
