// The payload of a compiled "Animation2" clip (version 7), from an in-memory description or from a .tc
// text source, all little-endian:
//   node names as a stored name table (each name once, in order of first use); u32 layout; u32 N;
//   N times: u32 name index, "A2CS", the set's channel names as a name table, u32 M, M times an "A2CH"
//   channel record (24-byte header: tag, data type, interpolation, u16 pre and post mode, u32 stride 24,
//   u32 key bytes; then the 24-byte keys) and the u32 index of the channel's name;
//   u32 motive node index (0xFFFFFFFF for none); f32 motive offset x, y, z.
//
// Text source: a root "clip" block with "layout" (1 or 2), "motive" (a node's name; none when missing)
// and "motive_x", "motive_y", "motive_z", and one "node" child per node with its "name" and its
// "channel" children in the channel set's text form.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

struct ClipKey {
    u32 type = 3; // linear
    f32 time = 0.0f;
    f32 value[4] = {};
};

struct ClipChannel {
    std::string name;
    u32 data_type = 1;   // float1
    u32 interp_type = 1; // linear
    u16 pre_mode = 1, post_mode = 1;
    std::vector<ClipKey> keys;
};

struct ClipNode {
    std::string name;
    std::vector<ClipChannel> channels;
};

struct ClipDescription {
    u32 layout = 1;
    std::vector<ClipNode> nodes;
    // The index of the motive node, or -1 for none.
    i32 motive = -1;
    f32 motive_offset[3] = {};
};

// The payload bytes of the description.
std::vector<u8> clip_payload(const ClipDescription& clip);

// Reads the text source into a description; false with the reason in error for a text that does not
// parse, no "clip" block, a layout other than 1 or 2, a node without a name or channels, a channel the
// engine refuses or a motive name that is no node's.
bool clip_description(const std::string& source, ClipDescription& clip, std::string& error);

// Registers the "Animation2" writer (text sources) with the package builder.
void register_animation_clip_writer();

} // namespace tp25
