#include "tools/gltf_clip_converter.h"

#include "tools/gltf_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace tp25 {

namespace {

constexpr u32 KeyLinear = 3, KeySlerp = 77;
constexpr u32 DataFloat3 = 3, DataFloat4 = 4;
constexpr u32 InterpLinear = 1, InterpSpherical = 2;
// More keys than this in one sampled curve is a broken file, not an animation.
constexpr double MaxSampledKeys = 1e6;

// One property of a joint: translation (3 components) or rotation (4).
struct Property {
    explicit Property(int c) : components(c) {}
    int components;
    bool keyed = false;
    gltf::Sampler sampler;
};

// The nodes between a joint and its parent joint (or above a joint without one): their transforms, which the
// skeleton folds into the bone, are folded into the joint's keys. Column by column, glTF's frame.
struct Fold {
    std::array<f64, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<f64, 4> q = {0, 0, 0, 1};
};

ClipKey make_key(f64 time, const f32* v, int components, const Fold& fold) {
    ClipKey key;
    key.type = components == 4 ? KeySlerp : KeyLinear;
    key.time = f32(time);
    const std::array<f64, 16>& m = fold.m;
    if (components == 4) {
        const f64 ax = fold.q[0], ay = fold.q[1], az = fold.q[2], aw = fold.q[3];
        const f64 bx = v[0], by = v[1], bz = v[2], bw = v[3];
        const std::array<f32, 4> q =
            gltf::rotation({f32(aw * bx + ax * bw + ay * bz - az * by), f32(aw * by - ax * bz + ay * bw + az * bx),
                            f32(aw * bz + ax * by - ay * bx + az * bw), f32(aw * bw - ax * bx - ay * by - az * bz)});
        std::copy(q.begin(), q.end(), key.value);
    } else {
        f32 p[3];
        for (int r = 0; r < 3; ++r)
            p[r] = f32(m[size_t(r)] * v[0] + m[size_t(4 + r)] * v[1] + m[size_t(8 + r)] * v[2] + m[size_t(12 + r)]);
        const std::array<f32, 3> e = gltf::position({p[0], p[1], p[2]});
        std::copy(e.begin(), e.end(), key.value);
    }
    return key;
}

// Appends a key unless its time (as stored) does not follow the last key's.
void append(std::vector<ClipKey>& keys, const ClipKey& key) {
    if (keys.empty() || key.time > keys.back().time)
        keys.push_back(key);
}

// glTF's cubic Hermite spline at time t (within the keys), normalised for a rotation.
void cubic_value(const gltf::Sampler& s, int components, f64 t, f32* out) {
    const size_t n = s.times.size();
    size_t k = 0;
    while (k + 2 < n && t > s.times[k + 1])
        ++k;
    const size_t c = size_t(components);
    if (n == 1) {
        for (size_t i = 0; i < c; ++i)
            out[i] = s.values[c + i];
        return;
    }
    const f64 dt = f64(s.times[k + 1]) - f64(s.times[k]);
    const f64 u = std::clamp((t - f64(s.times[k])) / dt, 0.0, 1.0);
    const f64 u2 = u * u, u3 = u2 * u;
    const f32* a = &s.values[3 * c * k];       // in-tangent, value, out-tangent of key k
    const f32* b = &s.values[3 * c * (k + 1)]; // those of key k + 1
    f64 v[4] = {};
    f64 length = 0;
    for (size_t i = 0; i < c; ++i) {
        v[i] = (2 * u3 - 3 * u2 + 1) * a[c + i] + (u3 - 2 * u2 + u) * dt * a[2 * c + i] +
               (-2 * u3 + 3 * u2) * b[c + i] + (u3 - u2) * dt * b[i];
        length += v[i] * v[i];
    }
    length = std::sqrt(length);
    for (size_t i = 0; i < c; ++i)
        out[i] = f32(components == 4 && length > 1e-12 ? v[i] / length : v[i]);
}

// The keys of a sampler in the engine's form, times less start.
bool sampler_keys(const gltf::Sampler& s, int components, const Fold& fold, f64 start, f32 rate,
                  std::vector<ClipKey>& keys, std::string& error) {
    const size_t c = size_t(components);
    const size_t n = s.times.size();
    switch (s.interpolation) {
    case gltf::Interpolation::linear:
        for (size_t k = 0; k < n; ++k)
            append(keys, make_key(f64(s.times[k]) - start, &s.values[c * k], components, fold));
        break;
    case gltf::Interpolation::step:
        for (size_t k = 0; k < n; ++k) {
            const f64 t = f64(s.times[k]) - start;
            if (k > 0) {
                const f64 gap = std::min(f64(StepPairGap), (f64(s.times[k]) - f64(s.times[k - 1])) / 2);
                append(keys, make_key(t - gap, &s.values[c * (k - 1)], components, fold));
            }
            append(keys, make_key(t, &s.values[c * k], components, fold));
        }
        break;
    case gltf::Interpolation::cubic_spline: {
        const f64 first = s.times.front(), length = f64(s.times.back()) - first;
        const f64 segments = std::max(1.0, std::ceil(length * f64(rate) - 1e-6));
        if (segments > MaxSampledKeys) {
            error = "a cubic spline of " + std::to_string(length) + " s would need more than a million keys";
            return false;
        }
        f32 v[4];
        for (size_t i = 0; i <= size_t(segments); ++i) {
            const f64 t = i == size_t(segments) ? f64(s.times.back()) : first + length * f64(i) / segments;
            cubic_value(s, components, t, v);
            append(keys, make_key(t - start, v, components, fold));
            if (n == 1)
                break;
        }
        break;
    }
    }
    return true;
}

ClipChannel channel(const char* name, const Property& p, const f32* rest, const Fold& fold, f64 start, f32 rate,
                    std::string& error) {
    ClipChannel out;
    out.name = name;
    out.data_type = p.components == 4 ? DataFloat4 : DataFloat3;
    out.interp_type = p.components == 4 ? InterpSpherical : InterpLinear;
    if (!p.keyed)
        out.keys.push_back(make_key(0.0, rest, p.components, fold));
    else if (!sampler_keys(p.sampler, p.components, fold, start, rate, out.keys, error))
        out.keys.clear();
    for (const ClipKey& k : out.keys)
        if (!std::isfinite(k.time) || !std::isfinite(k.value[0]) || !std::isfinite(k.value[1]) ||
            !std::isfinite(k.value[2]) || !std::isfinite(k.value[3])) {
            error = std::string("the ") + name + " is not finite (the joint's or its parents' transform)";
            out.keys.clear();
            return out;
        }
    // A channel plays from its first key's time, so every channel starts at the clip's 0, holding its first
    // value up to its first key as glTF does.
    if (!out.keys.empty() && out.keys.front().time > 0.0f) {
        ClipKey first = out.keys.front();
        first.time = 0.0f;
        out.keys.insert(out.keys.begin(), first);
    }
    return out;
}

struct Joints {
    std::vector<int> node_of_bone;
    std::vector<int> bone_of_node;
    std::vector<Fold> fold; // per bone
    i32 motive = -1;
};

// The transform of the nodes from below the parent joint (or the top) down to the joint's parent node.
Fold fold_above(const tinygltf::Model& model, const std::vector<int>& parent_node, const std::vector<int>& bone_of_node,
                int joint) {
    Fold fold;
    for (int n = parent_node[size_t(joint)]; n >= 0 && bone_of_node[size_t(n)] < 0; n = parent_node[size_t(n)]) {
        const std::array<f64, 16> a = gltf::local_matrix(model.nodes[size_t(n)]);
        std::array<f64, 16> product{};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    product[size_t(4 * c + r)] += a[size_t(4 * k + r)] * fold.m[size_t(4 * c + k)];
        fold.m = product;
    }
    const std::array<f32, 4> q = gltf::matrix_rotation(fold.m.data());
    fold.q = {q[0], q[1], q[2], q[3]};
    return fold;
}

bool skin_joints(const tinygltf::Model& model, const ClipConversion& options, Joints& out, std::string& error) {
    if (model.skins.empty()) {
        error = "the model has no skin";
        return false;
    }
    std::vector<int> parent_joint;
    std::vector<unsigned> bone_of_joint;
    if (!gltf::skin_order(model, parent_joint, bone_of_joint, error, options.skin))
        return false;
    const std::vector<int>& joints = model.skins[options.skin].joints;
    if (joints.empty()) {
        error = "skin " + std::to_string(options.skin) + " has no joints";
        return false;
    }
    out.node_of_bone.assign(joints.size(), -1);
    out.bone_of_node.assign(model.nodes.size(), -1);
    for (size_t j = 0; j < joints.size(); ++j) {
        out.node_of_bone[bone_of_joint[j]] = joints[j];
        out.bone_of_node[size_t(joints[j])] = int(bone_of_joint[j]);
    }
    const std::vector<int> parent_node = gltf::parent_nodes(model);
    out.fold.resize(joints.size());
    for (size_t b = 0; b < joints.size(); ++b)
        out.fold[b] = fold_above(model, parent_node, out.bone_of_node, out.node_of_bone[b]);
    if (!options.motive.empty()) {
        for (size_t b = 0; b < out.node_of_bone.size() && out.motive < 0; ++b)
            if (model.nodes[size_t(out.node_of_bone[b])].name == options.motive)
                out.motive = i32(b);
        if (out.motive < 0) {
            error = "the motive \"" + options.motive + "\" is no joint of skin " + std::to_string(options.skin);
            return false;
        }
    }
    return true;
}

// Reads the animation's translation and rotation samplers into the joints' properties.
bool keyed_properties(const tinygltf::Model& model, const tinygltf::Animation& a, const std::string& clip,
                      const Joints& joints, std::vector<Property>& translation, std::vector<Property>& rotation,
                      std::vector<std::string>& warnings, std::string& error) {
    for (size_t c = 0; c < a.channels.size(); ++c) {
        const tinygltf::AnimationChannel& ch = a.channels[c];
        const std::string where = "animation \"" + clip + "\" channel " + std::to_string(c);
        const bool known = ch.target_node >= 0 && size_t(ch.target_node) < model.nodes.size();
        const std::string node = known ? "node \"" + model.nodes[size_t(ch.target_node)].name + "\"" : "no node";
        if (ch.target_path != "translation" && ch.target_path != "rotation") {
            warnings.push_back(where + ": the " + ch.target_path + " of " + node + " is skipped");
            continue;
        }
        const int bone = known ? joints.bone_of_node[size_t(ch.target_node)] : -1;
        if (bone < 0) {
            warnings.push_back(where + ": " + node + " is no joint of the skin; skipped");
            continue;
        }
        Property& p = (ch.target_path == "rotation" ? rotation : translation)[size_t(bone)];
        if (p.keyed) {
            error = where + ": the " + ch.target_path + " of " + node + " is keyed twice";
            return false;
        }
        std::string reason;
        if (!gltf::read_sampler(model, a, ch.sampler, p.components, p.sampler, reason)) {
            error = where + ": " + reason;
            return false;
        }
        p.keyed = true;
    }
    return true;
}

bool convert_animation(const tinygltf::Model& model, const tinygltf::Animation& a, const std::string& name,
                       const ClipConversion& options, const Joints& joints, ClipDescription& clip,
                       std::vector<std::string>& warnings, std::string& error) {
    const size_t bones = joints.node_of_bone.size();
    std::vector<Property> translation(bones, Property(3)), rotation(bones, Property(4));
    if (!keyed_properties(model, a, name, joints, translation, rotation, warnings, error))
        return false;
    f64 start = INFINITY;
    for (const std::vector<Property>* list : {&translation, &rotation})
        for (const Property& p : *list)
            if (p.keyed)
                start = std::min(start, f64(p.sampler.times.front()));
    if (!std::isfinite(start))
        start = 0;
    clip = ClipDescription();
    clip.layout = 2;
    clip.motive = joints.motive;
    for (size_t b = 0; b < bones; ++b) {
        const tinygltf::Node& node = model.nodes[size_t(joints.node_of_bone[b])];
        std::array<f32, 3> rest_t;
        std::array<f32, 4> rest_r;
        gltf::rest_pose(node, rest_t, rest_r);
        ClipNode out;
        out.name = node.name;
        std::string reason;
        const Fold& fold = joints.fold[b];
        out.channels.push_back(
            channel("translation", translation[b], rest_t.data(), fold, start, options.cubic_rate, reason));
        out.channels.push_back(
            channel("rotation", rotation[b], rest_r.data(), fold, start, options.cubic_rate, reason));
        if (!reason.empty()) {
            error = "animation \"" + name + "\" joint \"" + node.name + "\": " + reason;
            return false;
        }
        clip.nodes.push_back(std::move(out));
    }
    return true;
}

bool convert_all(const tinygltf::Model& model, const ClipConversion& options, std::vector<ConvertedClip>& clips,
                 std::vector<std::string>& warnings, std::string& error) {
    if (!(options.cubic_rate > 0.0f && options.cubic_rate <= 1000.0f)) {
        error = "the cubic spline rate must be above 0 and at most 1000 keys per second";
        return false;
    }
    Joints joints;
    if (!skin_joints(model, options, joints, error))
        return false;
    std::set<std::string> names;
    for (size_t i = 0; i < model.animations.size(); ++i) {
        const tinygltf::Animation& a = model.animations[i];
        const std::string name = options.prefix + a.name;
        if (a.name.empty()) {
            error = "animation " + std::to_string(i) + " has no name";
            return false;
        }
        if (name.size() > MaxClipName) {
            error = "the clip name \"" + name + "\" is longer than " + std::to_string(MaxClipName) + " characters";
            return false;
        }
        if (!names.insert(name).second) {
            error = "two animations are named \"" + a.name + "\"";
            return false;
        }
        ConvertedClip out;
        out.name = name;
        if (!convert_animation(model, a, name, options, joints, out.clip, warnings, error))
            return false;
        clips.push_back(std::move(out));
    }
    return true;
}

} // namespace

bool convert_clips(const tinygltf::Model& model, const ClipConversion& options, std::vector<ConvertedClip>& clips,
                   std::vector<std::string>& warnings, std::string& error) {
    clips.clear();
    warnings.clear();
    if (convert_all(model, options, clips, warnings, error))
        return true;
    clips.clear();
    return false;
}

bool convert_clip_file(const std::string& path, const ClipConversion& options, std::vector<ConvertedClip>& clips,
                       std::vector<std::string>& warnings, std::string& error) {
    tinygltf::Model model;
    clips.clear();
    warnings.clear();
    if (!gltf::load(path, model, error))
        return false;
    if (convert_clips(model, options, clips, warnings, error))
        return true;
    error = path + ": " + error;
    return false;
}

} // namespace tp25
