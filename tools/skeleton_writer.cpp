#include "tools/skeleton_writer.h"

#include "tools/gltf_reader.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace tp25 {

namespace {

using Matrix = std::array<f32, 16>;

constexpr Matrix Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr f32 Radians = 3.14159265358979f / 180.0f;

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out[size_t(4 * r + c)] += a[size_t(4 * r + k)] * b[size_t(4 * k + c)];
    return out;
}

class Names {
public:
    explicit Names(std::vector<std::string>& names) : _names(names) {
        for (size_t i = 0; i < names.size(); ++i)
            _index.emplace(names[i], u32(i));
    }
    u32 index(const std::string& name) {
        if (auto found = _index.find(name); found != _index.end())
            return found->second;
        _names.push_back(name);
        return _index[name] = u32(_names.size() - 1);
    }

private:
    std::vector<std::string>& _names;
    std::map<std::string, u32> _index;
};

// The skin's joints as bones, parents first, with their names in the table.
bool joint_bones(const tinygltf::Model& model, SkeletonSource& out, std::string& error) {
    if (model.skins.empty()) {
        error = "the model has no skin";
        return false;
    }
    const tinygltf::Skin& skin = model.skins[0];
    std::vector<int> parent_joint;
    std::vector<unsigned> bone_of_joint;
    if (!gltf::skin_order(model, parent_joint, bone_of_joint, error))
        return false;
    const std::vector<int> parent_node = gltf::parent_nodes(model);
    const size_t count = skin.joints.size();
    // Each joint's local transform times those of the nodes between it and its parent joint (or above it).
    std::vector<Matrix> bind(count);
    std::vector<size_t> joint_of_bone(count);
    for (size_t j = 0; j < count; ++j) {
        joint_of_bone[bone_of_joint[j]] = j;
        const int parent_node_of_joint = parent_joint[j] < 0 ? -1 : skin.joints[size_t(parent_joint[j])];
        int node = skin.joints[j];
        bind[j] = gltf::local_transform(model.nodes[size_t(node)]);
        for (size_t steps = 0;
             (node = parent_node[size_t(node)]) >= 0 && node != parent_node_of_joint && steps < model.nodes.size();
             ++steps)
            bind[j] = product(gltf::local_transform(model.nodes[size_t(node)]), bind[j]);
    }
    std::vector<f32> inverse;
    if (skin.inverseBindMatrices >= 0 &&
        (!gltf::read_floats(model, skin.inverseBindMatrices, 16, inverse, error) || inverse.size() < count * 16)) {
        if (error.empty())
            error = "fewer inverse bind matrices than joints";
        return false;
    }
    Names names(out.names);
    out.bones.assign(count, {});
    for (size_t b = 0; b < count; ++b) {
        const size_t j = joint_of_bone[b];
        SkeletonSource::Bone& bone = out.bones[b];
        bone.name = names.index(model.nodes[size_t(skin.joints[j])].name);
        bone.parent = parent_joint[j] < 0 ? -1 : i32(bone_of_joint[size_t(parent_joint[j])]);
        bone.bind = bind[j];
        if (!inverse.empty()) {
            double columns[16];
            for (size_t k = 0; k < 16; ++k)
                columns[k] = inverse[j * 16 + k];
            bone.inv_bind = gltf::matrix(columns);
        }
    }
    for (size_t b = 0; b < count; ++b) {
        SkeletonSource::Bone& bone = out.bones[b];
        for (size_t c = b + 1; c < count; ++c) {
            if (out.bones[c].parent == int(b)) {
                bone.length = out.bones[c].bind[11];
                break;
            }
        }
    }
    return true;
}

bool text_of(const DataTree::Node& block, const char* key, bool required, std::string& value, std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    if (!a) {
        value.clear();
        if (required)
            error = std::string(block.name()) + ": \"" + key + "\" is missing";
        return !required;
    }
    if (a->type() != DataTree::typeString) {
        error = std::string(block.name()) + ": \"" + key + "\" must be a text";
        return false;
    }
    value = a->get_string();
    return true;
}

bool three_floats(const DataTree::Node& block, const char* key, std::array<f32, 3>& out, std::string& error) {
    std::string text;
    if (!text_of(block, key, false, text, error))
        return false;
    out = {0, 0, 0};
    if (text.empty())
        return true;
    std::istringstream in(text);
    std::string rest;
    if (!(in >> out[0] >> out[1] >> out[2]) || (in >> rest)) {
        error = std::string(block.name()) + ": \"" + key + "\" must be three numbers";
        return false;
    }
    return true;
}

// The bone of the named key of a block; -2 for an absent key when that is allowed.
bool bone_of(const DataTree::Node& block, const char* key, const std::map<std::string, i32>& bones, bool required,
             i32& bone, std::string& error) {
    std::string name;
    if (!text_of(block, key, required, name, error))
        return false;
    if (name.empty() && !required) {
        bone = -2;
        return true;
    }
    const auto found = bones.find(name);
    if (found == bones.end()) {
        error = std::string(block.name()) + ": no bone \"" + name + "\"";
        return false;
    }
    bone = found->second;
    return true;
}

bool apply_description(const std::string& description, SkeletonSource& out, std::string& error) {
    DataTree tree;
    if (!tc_source::parse(description, tree, error))
        return false;
    const DataTree::Node* root = tc_source::block(tree, "MeshSkeleton", error);
    if (!root)
        return false;
    std::map<std::string, i32> bones;
    for (size_t b = 0; b < out.bones.size(); ++b)
        bones.emplace(out.names[out.bones[b].name], i32(b));
    Names names(out.names);
    // Labels follow every bone name.
    std::vector<std::string> labels(out.bones.size());
    for (const DataTree::Node* node : root->children()) {
        const std::string kind = node->name();
        if (kind == "bone") {
            i32 bone = 0, mirror = -1;
            if (!bone_of(*node, "name", bones, true, bone, error) ||
                !bone_of(*node, "mirror", bones, false, mirror, error) ||
                !text_of(*node, "label", false, labels[size_t(bone)], error))
                return false;
            out.bones[size_t(bone)].mirror = mirror == -2 ? -1 : mirror;
        }
    }
    for (size_t b = 0; b < out.bones.size(); ++b)
        out.bones[b].label = names.index(labels[b]);
    for (const DataTree::Node* node : root->children()) {
        const std::string kind = node->name();
        std::string name;
        if (kind == "alias") {
            i32 bone = 0;
            if (!text_of(*node, "name", true, name, error) || !bone_of(*node, "bone", bones, true, bone, error))
                return false;
            out.aliases.push_back({names.index(name), u32(bone)});
        } else if (kind == "locator") {
            SkeletonSource::Locator locator;
            if (!text_of(*node, "name", true, name, error) ||
                !bone_of(*node, "bone", bones, false, locator.bone, error) ||
                !three_floats(*node, "offset", locator.offset, error) ||
                !three_floats(*node, "rotation", locator.rotation, error))
                return false;
            locator.name = names.index(name);
            for (f32& angle : locator.rotation)
                angle *= Radians;
            out.locators.push_back(locator);
        } else if (kind != "bone") {
            error = "unknown block \"" + kind + "\"";
            return false;
        }
    }
    return true;
}

bool write_file(const SourceFile& source, std::vector<u8>& payload, std::string& error) {
    return convert_skeleton(source.path, payload, error);
}

} // namespace

void skeleton_payload(const SkeletonSource& source, std::vector<u8>& payload) {
    payload.clear();
    put_names(payload, source.names);
    put32(payload, u32(source.bones.size()));
    auto put_columns = [&](const Matrix& m) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                put_f32(payload, m[size_t(4 * r + c)]);
    };
    for (const SkeletonSource::Bone& bone : source.bones) {
        put32(payload, bone.name);
        put32(payload, bone.label);
        put32(payload, u32(bone.parent));
        put32(payload, u32(bone.mirror));
        put_f32(payload, bone.length);
        put_columns(bone.inv_bind);
        put_columns(bone.bind);
    }
    put32(payload, u32(source.aliases.size()));
    for (const SkeletonSource::Alias& alias : source.aliases) {
        put32(payload, alias.name);
        put32(payload, alias.bone);
    }
    put32(payload, u32(source.locators.size()));
    for (const SkeletonSource::Locator& locator : source.locators) {
        put32(payload, locator.name);
        put32(payload, u32(locator.bone));
        for (f32 v : locator.offset)
            put_f32(payload, v);
        for (f32 v : locator.rotation)
            put_f32(payload, v);
    }
}

bool convert_skeleton(const std::string& model_path, SkeletonSource& out, std::string& error) {
    out = {};
    tinygltf::Model model;
    if (!gltf::load(model_path, model, error) || !joint_bones(model, out, error)) {
        error = model_path + ": " + error;
        return false;
    }
    const size_t dot = model_path.rfind('.');
    const size_t slash = model_path.rfind('/');
    const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                 ? model_path
                                 : model_path.substr(0, dot);
    std::ifstream in(stem + ".tc", std::ios::binary);
    if (in) {
        const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!apply_description(description, out, error)) {
            error = stem + ".tc: " + error;
            return false;
        }
    } else {
        Names names(out.names);
        const u32 empty = names.index("");
        for (SkeletonSource::Bone& bone : out.bones)
            bone.label = empty;
    }
    return true;
}

bool convert_skeleton(const std::string& model_path, std::vector<u8>& payload, std::string& error) {
    SkeletonSource source;
    if (!convert_skeleton(model_path, source, error))
        return false;
    skeleton_payload(source, payload);
    return true;
}

void register_skeleton_writer() {
    register_file_writer("MeshSkeleton", 5, write_file);
}

} // namespace tp25
