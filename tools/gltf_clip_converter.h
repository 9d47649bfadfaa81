// The clip converter: the animations of a glTF 2.0 model as "Animation2" clips (layout 2), through the shared
// glTF reader and its frame rule. One clip per animation, named by the animation with an optional prefix, and
// one clip node per joint of the chosen skin, named by the joint's node and in the skeleton's order (parents
// first). Every node has both channels:
//   "translation"  float3, Linear keys, the position in the engine's frame;
//   "rotation"     float4, Slerp keys, the rotation in the engine's frame (glTF's linear rotation is spherical).
// A translation or rotation the animation does not key is one key at time 0 holding the joint's rest value. Keys
// are relative to the parent joint: the transforms of the nodes between a joint and its parent joint (or above
// a joint without one), which the skeleton folds into its bone as well, are folded into the joint's keys, their
// scale dropped from the rotations.
// Key times are shifted so that each clip starts at 0, and a channel whose first key comes later gets a key at 0
// holding its first value (the engine plays a channel from its first key's time). A STEP key becomes a pair of keys 0.1
// ms apart (the earlier one holding the previous value); a CUBICSPLINE curve is sampled at a rate of keys per second
// from its first to its last key, both included. Scale and morph-weight channels, and channels of nodes that are not
// joints of the skin, are skipped with a warning. Tools only.
#pragma once

#include "tools/animation_clip_writer.h"

#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

namespace tp25 {

struct ClipConversion {
    std::string prefix;     // put before every animation's name
    std::string motive;     // the joint that carries the root motion; none when empty
    f32 cubic_rate = 30.0f; // keys per second of a sampled cubic spline
    size_t skin = 0;        // the skin whose joints become the clip nodes
};

struct ConvertedClip {
    std::string name;
    ClipDescription clip;
};

// The step of a STEP key's pair: the earlier key comes this long before the key itself.
constexpr f32 StepPairGap = 1e-4f;
// The longest clip name the engine's players keep.
constexpr size_t MaxClipName = 27;

// The clips of every animation of the model; warnings receives one line per skipped channel. False with the
// reason in error for a model without the skin, joints without names of their own, nodes that do not form
// trees, a motive that is no joint, an animation without a name or with a name used twice or too long, two
// channels keying one joint's property, broken samplers, accessors or buffers, or a cubic rate outside
// (0, 1000].
bool convert_clips(const tinygltf::Model& model, const ClipConversion& options, std::vector<ConvertedClip>& clips,
                   std::vector<std::string>& warnings, std::string& error);
// The same for a .gltf or .glb file; its errors start with the path.
bool convert_clip_file(const std::string& path, const ClipConversion& options, std::vector<ConvertedClip>& clips,
                       std::vector<std::string>& warnings, std::string& error);

} // namespace tp25
