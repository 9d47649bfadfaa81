// ani2::ChannelSet: the named channels that animate one node of a clip, evaluated together into a
// state that the caller owns, so that many players share one set. A set is read from its binary
// "A2CS" record or loaded from its text form, then only read.
//
// Record, in the stream's byte order: the tag "A2CS"; the channel names as a stored NameTable; u32
// channel count M; M times an "A2CH" channel record followed by the u32 index of its name (an index
// outside the table gives a null name). A wrong tag, a refused channel, a record cut short or a count
// larger than the bytes left is refused with an error on "ani2::Clip" and leaves the set empty.
#pragma once

#include "Core/ct/FixedArray.h"
#include "Core/io/NameTable.h"
#include "Engine/Animation/ani_Channel.h"

namespace ani2 {

class ChannelSet {
public:
    // One entry per channel of the set the state is used with. A set of up to InlineChannels channels (a
    // converted clip's node has two: translation and rotation) keeps its entries within the state itself;
    // a larger one in storage the state keeps when it is sized again, so that a state reset for sets of
    // up to as many channels allocates nothing. The entries point into the state: it is not copied.
    struct State {
        static constexpr u32 InlineChannels = 2;
        FixedArray<Channel::State> _chan_state; // the entries, within _inline or _storage
        FixedArray<Channel::State> _storage;
        Channel::State _inline[InlineChannels];
        State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        // No entries; the storage stays.
        void clear() { _chan_state.release(); }
    };

    ChannelSet() = default;
    ChannelSet(const ChannelSet&) = delete;
    ChannelSet& operator=(const ChannelSet&) = delete;

    // The largest duration of the channels; 0 for an empty set.
    f32 duration() const;
    // Sizes the state to the channels and resets every entry.
    void reset_state(State* state) const;
    // Advances every entry by dt; a state of another length is the assertion
    // "state->_chan_state.count() == _channel.count()" and changes nothing.
    void evaluate(f32 dt, State* state) const;

    // Reads an "A2CS" record; what the set had is replaced (or, on failure, dropped).
    bool read(InStream& in);
    // Reads the text form: a "channel" child per channel, its "name" attribute and the channel's own
    // text form. False for a null node, a failed channel (the ones before it stay) or no channel.
    bool load(const DataTree::Node* node);
    // Writes the channels to the log, each led by indent spaces.
    void dump(u32 indent) const;

    // Destroys the channels and the names.
    void clear();

    u32 channel_count() const { return _channel.count(); }
    const Channel& channel(u32 i) const { return _channel[i]; }
    // The channel's name; null when it has none (or i is out of range).
    const char* channel_name(u32 i) const { return i < _channel_name.count() ? _channel_name[i] : nullptr; }

private:
    NameTable _channel_names{MemoryManager::string_allocator()};
    FixedArray<const char*> _channel_name;
    FixedArray<Channel> _channel;
};

} // namespace ani2
