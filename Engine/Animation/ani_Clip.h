// ani2::Clip: the animation clip resource (class "Animation2", payload version 7), kept in the clip
// pool that the animation module registers with the ResourceCache. For every animated node it holds a
// channel set whose channels encode the node's translation and rotation in one of two layouts:
//   1: channels 0, 1, 2 (float1) x, y, z; channels 3, 4, 5 (float1) angles a3, a4, a5 in radians, the
//      rotation Ry(a3) * Rx(a4) * Rz(a5); a missing channel gives 0.
//   2: channel 0 (float3) the translation, channel 1 (float4) the rotation quaternion x, y, z, w.
//
// Payload after the 20-byte record header, in the stream's byte order: the node names as a stored
// NameTable; u32 layout; u32 node count N; N times the u32 index of the node's name (outside the table:
// no name) and an "A2CS" channel set; u32 motive node index (0xFFFFFFFF for none); 3 x f32 motive offset.
// A version other than 7 logs "version mismatch ..." and fails before anything else is read. A wrong
// tag, a refused channel, a truncated record or a count larger than the bytes left fails the load with
// an error on "ani2::Clip" naming the node, and the clip keeps what it held.
#pragma once

#include "Core/ct/FixedArray.h"
#include "Core/ct/Handle.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Engine/Animation/ani_ChannelSet.h"

namespace ani2 {

class Clip : public VersionedResource {
public:
    static constexpr const char* ClassName = "Animation2";
    static constexpr const char* LogChannel = "ani2::Clip";
    static constexpr u8 Version = 7;
    // Handle::create's class number of clips.
    static constexpr u32 HandleType = 1;
    static constexpr u32 NoMotiveNode = 0xFFFFFFFFu;

    enum ChannelLayout : u32 {
        layoutEuler = 1,
        layoutQuaternion = 2,
    };

    explicit Clip(const char* name);
    ~Clip() override;

    // Mode 1 lists every node's channels with their keys; any other mode one line per node.
    void dump(u32 mode) override;

    // The index of the node of exactly that name (case-sensitive); -1 for null, "" or no match.
    i32 find_node(const char* name) const;
    // The largest duration of the node sets; 0 without nodes.
    f32 duration() const;

    // One node's current values from its set's state by the layout; (0, 0, 0) and (0, 0, 0, 1) where
    // channels are missing. Another layout is the assertion "unsupported channel-layout".
    // The quaternion layout is read inline: playback reads every bone's values every frame.
    static void node_translation(Vector3* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout) {
        if (layout != layoutQuaternion || !out)
            return other_node_translation(out, set, state, layout);
        const Channel::State* v = state._chan_state.data();
        *out = set_values(set, state) > 0 ? v[0].float3() : Vector3(0.0f, 0.0f, 0.0f);
    }
    static void node_rotation(Quaternion* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout) {
        if (layout != layoutQuaternion || !out)
            return other_node_rotation(out, set, state, layout);
        const Channel::State* v = state._chan_state.data();
        *out = set_values(set, state) > 1 ? v[1].float4() : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    }

    u32 channel_layout() const { return _channel_layout; }
    u32 node_count() const { return _num_nodes; }
    const ChannelSet& node_set(u32 i) const { return _node_set[i]; }
    // The node's name; null when it has none.
    const char* node_name(u32 i) const { return i < _node_name.count() ? _node_name[i] : nullptr; }
    i32 motive_node() const { return _motive_node; }
    const Vector3& motive_offset() const { return _motive_offset; }
    Handle handle() const { return _handle; }

    // The handle of the clip of that name in the "Animation2" pool, or the null handle.
    static Handle find_handle(const char* name);
    // Creates the "Animation2" pool and registers it with the ResourceCache; a second call does nothing.
    static void register_pool();
    // Unregisters the pool (which destroys its clips) and deletes it; nothing when there is none.
    static void unregister_pool();
    static bool is_pool_registered();
    static const ShortName& class_key();

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // Destroys the node sets and names; the clip and its handle stay.
    bool do_unload() override;

private:
    // The values the state holds for the set: the smaller of the two counts.
    static u32 set_values(const ChannelSet& set, const ChannelSet::State& state) {
        const u32 n = state._chan_state.count();
        return n < set.channel_count() ? n : set.channel_count();
    }
    static void other_node_translation(Vector3* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout);
    static void other_node_rotation(Quaternion* out, const ChannelSet& set, const ChannelSet::State& state, u32 layout);

    Handle _handle;
    NameTable _node_names{MemoryManager::string_allocator()};
    u32 _channel_layout = layoutEuler;
    u32 _num_nodes = 0;
    FixedArray<ChannelSet> _node_set;
    FixedArray<const char*> _node_name;
    i32 _motive_node = -1;
    Vector3 _motive_offset{0.0f, 0.0f, 0.0f};
};

} // namespace ani2
