#include "tools/animation_clip_writer.h"

#include "Engine/Animation/ani_ChannelSet.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <cstring>

namespace tp25 {

namespace {

// Names stored once each, in order of first use.
class Names {
public:
    u32 index(const std::string& name) {
        for (u32 i = 0; i < _names.size(); ++i)
            if (_names[i] == name)
                return i;
        _names.push_back(name);
        return u32(_names.size() - 1);
    }
    void write(std::vector<u8>& out) const { put_names(out, _names); }

private:
    std::vector<std::string> _names;
};

void put_channel(std::vector<u8>& out, const ClipChannel& c) {
    out.insert(out.end(), {'A', '2', 'C', 'H'});
    put32(out, c.data_type);
    put32(out, c.interp_type);
    put16(out, c.pre_mode);
    put16(out, c.post_mode);
    put32(out, 24);
    put32(out, u32(c.keys.size() * 24));
    for (const ClipKey& k : c.keys) {
        put32(out, k.type);
        put_f32(out, k.time);
        for (f32 v : k.value)
            put_f32(out, v);
    }
}

void put_set(std::vector<u8>& out, const ClipNode& node) {
    out.insert(out.end(), {'A', '2', 'C', 'S'});
    Names names;
    std::vector<u32> index;
    for (const ClipChannel& c : node.channels)
        index.push_back(names.index(c.name));
    names.write(out);
    put32(out, u32(node.channels.size()));
    for (size_t i = 0; i < node.channels.size(); ++i) {
        put_channel(out, node.channels[i]);
        put32(out, index[i]);
    }
}

f32 number(const DataTree::Node* node, const char* name, f32 otherwise) {
    const DataTree::Attribute* a = node->find_attribute(name);
    return a && (a->type() == DataTree::typeNumber || a->type() == DataTree::typeBinaryFloat) ? a->get_number()
                                                                                              : otherwise;
}

const char* text(const DataTree::Node* node, const char* name) {
    const DataTree::Attribute* a = node->find_attribute(name);
    return a && a->type() == DataTree::typeString ? a->get_string() : nullptr;
}

bool write_source(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    ClipDescription clip;
    if (!clip_description(std::string(source.begin(), source.end()), clip, error))
        return false;
    payload = clip_payload(clip);
    return true;
}

} // namespace

std::vector<u8> clip_payload(const ClipDescription& clip) {
    std::vector<u8> out;
    Names names;
    std::vector<u32> index;
    for (const ClipNode& n : clip.nodes)
        index.push_back(names.index(n.name));
    names.write(out);
    put32(out, clip.layout);
    put32(out, u32(clip.nodes.size()));
    for (size_t i = 0; i < clip.nodes.size(); ++i) {
        put32(out, index[i]);
        put_set(out, clip.nodes[i]);
    }
    put32(out, clip.motive < 0 ? 0xFFFFFFFFu : u32(clip.motive));
    for (f32 v : clip.motive_offset)
        put_f32(out, v);
    return out;
}

bool clip_description(const std::string& source, ClipDescription& clip, std::string& error) {
    DataTree tree;
    if (!tc_source::parse(source, tree, error))
        return false;
    const DataTree::Node* root = tc_source::block(tree, "clip", error);
    if (!root)
        return false;
    clip = ClipDescription();
    const f32 layout = number(root, "layout", 1.0f);
    if (layout != 1.0f && layout != 2.0f) {
        error = "the layout must be 1 or 2";
        return false;
    }
    clip.layout = u32(layout);
    clip.motive_offset[0] = number(root, "motive_x", 0.0f);
    clip.motive_offset[1] = number(root, "motive_y", 0.0f);
    clip.motive_offset[2] = number(root, "motive_z", 0.0f);
    Array<DataTree::Node*> nodes;
    root->find_children("node", nodes);
    for (u32 i = 0; i < nodes.count(); ++i) {
        const char* name = text(nodes[i], "name");
        const std::string where = "node [" + std::to_string(i) + "]";
        if (!name || !*name) {
            error = where + " has no name";
            return false;
        }
        ani2::ChannelSet set;
        if (!set.load(nodes[i])) {
            error = where + " \"" + name + "\" has no channels or a channel that does not load";
            return false;
        }
        ClipNode node;
        node.name = name;
        for (u32 c = 0; c < set.channel_count(); ++c) {
            const ani2::Channel& from = set.channel(c);
            ClipChannel channel;
            channel.name = set.channel_name(c) ? set.channel_name(c) : "";
            channel.data_type = from.data_type();
            channel.interp_type = from.interp_type();
            channel.pre_mode = u16(from.pre_mode());
            channel.post_mode = u16(from.post_mode());
            for (u32 k = 0; k < from.key_count(); ++k) {
                ClipKey key;
                key.type = from.keys()[k].type;
                key.time = from.keys()[k].time;
                std::memcpy(key.value, from.keys()[k].value, sizeof(key.value));
                channel.keys.push_back(key);
            }
            node.channels.push_back(channel);
        }
        clip.nodes.push_back(node);
    }
    if (const char* motive = text(root, "motive")) {
        for (size_t i = 0; i < clip.nodes.size() && clip.motive < 0; ++i)
            if (clip.nodes[i].name == motive)
                clip.motive = i32(i);
        if (clip.motive < 0) {
            error = std::string("the motive node \"") + motive + "\" is no node of the clip";
            return false;
        }
    }
    return true;
}

void register_animation_clip_writer() {
    register_writer("Animation2", 7, write_source);
}

} // namespace tp25
