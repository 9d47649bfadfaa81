#include "tools/gltf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

namespace tp25::gltf {

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path root;
};

bool inside(const fs::path& root, const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(fs::path(path), ec);
    if (ec)
        return false;
    auto r = root.begin(), f = full.begin();
    for (; r != root.end(); ++r, ++f)
        if (f == full.end() || *r != *f)
            return false;
    return f != full.end();
}

bool read_inside(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    const Folder& folder = *static_cast<const Folder*>(user);
    if (!inside(folder.root, path)) {
        if (err)
            *err += "external file \"" + path + "\" leaves the model's folder\n";
        return false;
    }
    return tinygltf::ReadWholeFile(out, err, path, nullptr);
}

// Existence alone, so that a file outside the folder is refused by the read with its reason.
bool exists(const std::string& path, void*) {
    return tinygltf::FileExists(path, nullptr);
}

bool no_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err)
        *err += "writing is not allowed\n";
    return false;
}

bool keep_image_undecoded(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                          void*) {
    return true;
}

// The bytes of an accessor's elements, each of element_size bytes; null when they pass the buffer.
const unsigned char* accessor_bytes(const tinygltf::Model& model, int index, size_t element_size, size_t& stride,
                                    std::string& error) {
    if (index < 0 || size_t(index) >= model.accessors.size()) {
        error = "accessor " + std::to_string(index) + " does not exist";
        return nullptr;
    }
    const tinygltf::Accessor& a = model.accessors[size_t(index)];
    if (a.bufferView < 0 || size_t(a.bufferView) >= model.bufferViews.size() || a.sparse.isSparse) {
        error = "accessor " + std::to_string(index) + " has no plain buffer view";
        return nullptr;
    }
    const tinygltf::BufferView& view = model.bufferViews[size_t(a.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
        error = "buffer view of accessor " + std::to_string(index) + " names no buffer";
        return nullptr;
    }
    const std::vector<unsigned char>& data = model.buffers[size_t(view.buffer)].data;
    stride = view.byteStride ? view.byteStride : element_size;
    const size_t start = view.byteOffset + a.byteOffset;
    const size_t need = a.count ? (a.count - 1) * stride + element_size : 0;
    if (a.byteOffset + need > view.byteLength || view.byteOffset + view.byteLength > data.size() ||
        start + need > data.size()) {
        error = "accessor " + std::to_string(index) + " passes its buffer";
        return nullptr;
    }
    return data.data() + start;
}

} // namespace

namespace {

// A loader whose external files stay inside the folder and whose images stay undecoded.
void set_up(tinygltf::TinyGLTF& loader, Folder& folder) {
    tinygltf::FsCallbacks callbacks = {&exists, &tinygltf::ExpandFilePath, &read_inside, &no_write, &folder};
    loader.SetFsCallbacks(callbacks);
    loader.SetImageLoader(&keep_image_undecoded, nullptr);
}

// The folder made absolute and canonical; a file named without one is in the working directory.
fs::path canonical_folder(const fs::path& folder) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder.empty() ? fs::path(".") : folder, ec);
    return fs::weakly_canonical(absolute, ec);
}

// Only glTF 2.0 is read: an older file is refused by its version before its contents are looked at.
bool supported_version(const tinygltf::Model& model, const std::string& name, std::string& error) {
    const std::string& version = model.asset.version;
    if (version.size() >= 2 && version.compare(0, 2, "2.") == 0)
        return true;
    error = name + ": glTF version \"" + version + "\" is not supported (2.0 is)";
    return false;
}

} // namespace

bool load(const std::string& path, tinygltf::Model& model, std::string& error) {
    Folder folder{canonical_folder(fs::path(path).parent_path())};
    tinygltf::TinyGLTF loader;
    set_up(loader, folder);
    std::string err, warn;
    const bool binary = path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    const bool ok = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, path)
                           : loader.LoadASCIIFromFile(&model, &err, &warn, path);
    if (!ok) {
        error = path + ": " + (err.empty() ? "not a glTF file" : err);
        return false;
    }
    return supported_version(model, path, error);
}

bool load_bytes(const std::vector<unsigned char>& bytes, const std::string& folder, const std::string& name,
                tinygltf::Model& model, std::string& error) {
    Folder root{canonical_folder(fs::path(folder))};
    tinygltf::TinyGLTF loader;
    set_up(loader, root);
    std::string err, warn;
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    const std::string base = root.root.string();
    const bool ok = binary
                        ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), unsigned(bytes.size()), base)
                        : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                     unsigned(bytes.size()), base);
    if (!ok) {
        error = name + ": " + (err.empty() ? "not a glTF file" : err);
        return false;
    }
    return supported_version(model, name, error);
}

std::array<float, 3> position(const std::array<float, 3>& v) {
    return {v[0], v[1], -v[2]};
}

std::array<float, 4> rotation(const std::array<float, 4>& q) {
    return {-q[0], -q[1], q[2], q[3]};
}

std::array<float, 16> matrix(const double* columns) {
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[size_t(4 * r + c)] = float(columns[4 * c + r] * ((r == 2) != (c == 2) ? -1.0 : 1.0));
    return out;
}

std::array<double, 16> local_matrix(const tinygltf::Node& node) {
    std::array<double, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (node.matrix.size() == 16) {
        std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
        return m;
    }
    // T R S, column by column.
    double q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1}, t[3] = {0, 0, 0};
    if (node.rotation.size() == 4)
        std::copy(node.rotation.begin(), node.rotation.end(), q);
    if (node.scale.size() == 3)
        std::copy(node.scale.begin(), node.scale.end(), s);
    if (node.translation.size() == 3)
        std::copy(node.translation.begin(), node.translation.end(), t);
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double rot[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                              {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                              {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[size_t(4 * c + r)] = rot[r][c] * s[c];
    for (int r = 0; r < 3; ++r)
        m[size_t(12 + r)] = t[r];
    return m;
}

std::array<float, 16> local_transform(const tinygltf::Node& node) {
    return matrix(local_matrix(node).data());
}

std::array<float, 4> matrix_rotation(const double* m) {
    double axis[3][3]; // axis[c]: column c made unit length
    for (int c = 0; c < 3; ++c) {
        const double x = m[4 * c], y = m[4 * c + 1], z = m[4 * c + 2];
        const double length = std::sqrt(x * x + y * y + z * z);
        const double scale = length > 1e-12 ? 1.0 / length : 0.0;
        axis[c][0] = x * scale, axis[c][1] = y * scale, axis[c][2] = z * scale;
    }
    // Element (r, c) of the rotation is axis[c][r].
    const double trace = axis[0][0] + axis[1][1] + axis[2][2];
    double q[4];
    if (trace > 0) {
        const double s = 2 * std::sqrt(1 + trace);
        q[0] = (axis[1][2] - axis[2][1]) / s, q[1] = (axis[2][0] - axis[0][2]) / s;
        q[2] = (axis[0][1] - axis[1][0]) / s, q[3] = s / 4;
    } else if (axis[0][0] >= axis[1][1] && axis[0][0] >= axis[2][2]) {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + axis[0][0] - axis[1][1] - axis[2][2]));
        q[0] = s / 4, q[1] = (axis[1][0] + axis[0][1]) / s;
        q[2] = (axis[2][0] + axis[0][2]) / s, q[3] = (axis[1][2] - axis[2][1]) / s;
    } else if (axis[1][1] >= axis[2][2]) {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + axis[1][1] - axis[0][0] - axis[2][2]));
        q[0] = (axis[1][0] + axis[0][1]) / s, q[1] = s / 4;
        q[2] = (axis[2][1] + axis[1][2]) / s, q[3] = (axis[2][0] - axis[0][2]) / s;
    } else {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + axis[2][2] - axis[0][0] - axis[1][1]));
        q[0] = (axis[2][0] + axis[0][2]) / s, q[1] = (axis[2][1] + axis[1][2]) / s;
        q[2] = s / 4, q[3] = (axis[0][1] - axis[1][0]) / s;
    }
    std::array<float, 4> out;
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = std::isfinite(q[i]) ? float(q[i]) : (i == 3 ? 1.0f : 0.0f);
    return out;
}

void rest_pose(const tinygltf::Node& node, std::array<float, 3>& translation, std::array<float, 4>& rotation) {
    translation = {0, 0, 0};
    rotation = {0, 0, 0, 1};
    if (node.matrix.size() == 16) {
        rotation = matrix_rotation(node.matrix.data());
        for (int i = 0; i < 3; ++i)
            translation[size_t(i)] = float(node.matrix[size_t(12 + i)]);
        return;
    }
    if (node.translation.size() == 3)
        for (int i = 0; i < 3; ++i)
            translation[size_t(i)] = float(node.translation[size_t(i)]);
    if (node.rotation.size() == 4)
        for (int i = 0; i < 4; ++i)
            rotation[size_t(i)] = float(node.rotation[size_t(i)]);
}

bool check_node_tree(const tinygltf::Model& model, std::string& error) {
    const size_t count = model.nodes.size();
    std::vector<int> parent(count, -1);
    for (size_t n = 0; n < count; ++n)
        for (int child : model.nodes[n].children) {
            if (child < 0 || size_t(child) >= count) {
                error = "node " + std::to_string(n) + " names child " + std::to_string(child) + ", which is no node";
                return false;
            }
            if (parent[size_t(child)] >= 0 || size_t(child) == n) {
                error = "node " + std::to_string(child) + " is the child of more than one node or of itself";
                return false;
            }
            parent[size_t(child)] = int(n);
        }
    // With one parent each, a walk up that takes more steps than there are nodes runs round a cycle.
    for (size_t n = 0; n < count; ++n) {
        size_t steps = 0;
        for (int at = parent[n]; at >= 0; at = parent[size_t(at)])
            if (++steps > count) {
                error = "the node tree has a cycle through node " + std::to_string(n);
                return false;
            }
    }
    return true;
}

std::vector<int> parent_nodes(const tinygltf::Model& model) {
    std::vector<int> parent(model.nodes.size(), -1);
    for (size_t n = 0; n < model.nodes.size(); ++n)
        for (int child : model.nodes[n].children)
            if (child >= 0 && size_t(child) < model.nodes.size())
                parent[size_t(child)] = int(n);
    return parent;
}

bool skin_order(const tinygltf::Model& model, std::vector<int>& parent_joint, std::vector<unsigned>& bone_of_joint,
                std::string& error, size_t skin) {
    parent_joint.clear();
    bone_of_joint.clear();
    if (model.skins.empty())
        return true;
    if (skin >= model.skins.size()) {
        error = "the model has no skin " + std::to_string(skin);
        return false;
    }
    if (!check_node_tree(model, error))
        return false;
    const std::vector<int>& joints = model.skins[skin].joints;
    const std::vector<int> parent_node = parent_nodes(model);
    std::vector<int> joint_of_node(model.nodes.size(), -1);
    for (size_t j = 0; j < joints.size(); ++j) {
        const int node = joints[j];
        if (node < 0 || size_t(node) >= model.nodes.size() || model.nodes[size_t(node)].name.empty() ||
            joint_of_node[size_t(node)] >= 0) {
            error = "joint " + std::to_string(j) + " is not a named node of its own";
            return false;
        }
        joint_of_node[size_t(node)] = int(j);
    }
    std::map<std::string, size_t> joint_named;
    for (size_t j = 0; j < joints.size(); ++j) {
        const std::string& name = model.nodes[size_t(joints[j])].name;
        if (auto [at, added] = joint_named.emplace(name, j); !added) {
            error = "joints " + std::to_string(at->second) + " and " + std::to_string(j) + " share the name \"" + name +
                    "\"";
            return false;
        }
    }
    const size_t count = joints.size();
    parent_joint.assign(count, -1);
    for (size_t j = 0; j < count; ++j) {
        int node = joints[j];
        for (size_t steps = 0; (node = parent_node[size_t(node)]) >= 0 && steps <= model.nodes.size(); ++steps) {
            if (joint_of_node[size_t(node)] >= 0) {
                parent_joint[j] = joint_of_node[size_t(node)];
                break;
            }
        }
    }
    std::vector<bool> placed(count, false);
    for (size_t done = 0; done < count;) {
        const size_t before = done;
        for (size_t j = 0; j < count; ++j) {
            if (!placed[j] && (parent_joint[j] < 0 || placed[size_t(parent_joint[j])])) {
                placed[j] = true;
                bone_of_joint.resize(count);
                bone_of_joint[j] = unsigned(done++);
            }
        }
        if (done == before) {
            error = "the joints' nodes form a cycle";
            return false;
        }
    }
    return true;
}

bool read_floats(const tinygltf::Model& model, int accessor, int components, std::vector<float>& out,
                 std::string& error) {
    size_t stride = 0;
    const unsigned char* bytes = accessor_bytes(model, accessor, size_t(components) * 4, stride, error);
    if (!bytes)
        return false;
    const tinygltf::Accessor& a = model.accessors[size_t(accessor)];
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || tinygltf::GetNumComponentsInType(a.type) != components) {
        error = "accessor " + std::to_string(accessor) + " is not of " + std::to_string(components) + " floats";
        return false;
    }
    out.resize(a.count * size_t(components));
    for (size_t i = 0; i < a.count; ++i)
        std::memcpy(&out[i * size_t(components)], bytes + i * stride, size_t(components) * 4);
    return true;
}

bool read_uints(const tinygltf::Model& model, int accessor, int components, std::vector<unsigned>& out,
                std::string& error) {
    if (accessor < 0 || size_t(accessor) >= model.accessors.size()) {
        error = "accessor " + std::to_string(accessor) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& a = model.accessors[size_t(accessor)];
    const int size = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                     : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                     : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT   ? 4
                                                                                 : 0;
    if (size == 0 || tinygltf::GetNumComponentsInType(a.type) != components) {
        error = "accessor " + std::to_string(accessor) + " is not of " + std::to_string(components) +
                " unsigned whole numbers";
        return false;
    }
    size_t stride = 0;
    const unsigned char* bytes = accessor_bytes(model, accessor, size_t(size * components), stride, error);
    if (!bytes)
        return false;
    out.resize(a.count * size_t(components));
    for (size_t i = 0; i < a.count; ++i)
        for (int c = 0; c < components; ++c) {
            unsigned v = 0;
            std::memcpy(&v, bytes + i * stride + size_t(c * size), size_t(size));
            out[i * size_t(components) + size_t(c)] = v;
        }
    return true;
}

bool read_indices(const tinygltf::Model& model, int accessor, std::vector<unsigned>& out, std::string& error) {
    return read_uints(model, accessor, 1, out, error);
}

bool read_sampler(const tinygltf::Model& model, const tinygltf::Animation& animation, int index, int components,
                  Sampler& out, std::string& error) {
    if (index < 0 || size_t(index) >= animation.samplers.size()) {
        error = "sampler " + std::to_string(index) + " does not exist";
        return false;
    }
    const tinygltf::AnimationSampler& s = animation.samplers[size_t(index)];
    const std::string where = "sampler " + std::to_string(index) + ": ";
    if (s.interpolation.empty() || s.interpolation == "LINEAR")
        out.interpolation = Interpolation::linear;
    else if (s.interpolation == "STEP")
        out.interpolation = Interpolation::step;
    else if (s.interpolation == "CUBICSPLINE")
        out.interpolation = Interpolation::cubic_spline;
    else {
        error = where + "unknown interpolation \"" + s.interpolation + "\"";
        return false;
    }
    std::string reason;
    if (!read_floats(model, s.input, 1, out.times, reason) ||
        !read_floats(model, s.output, components, out.values, reason)) {
        error = where + reason;
        return false;
    }
    if (out.times.empty()) {
        error = where + "no keys";
        return false;
    }
    for (size_t k = 0; k < out.times.size(); ++k)
        if (!std::isfinite(out.times[k]) || (k > 0 && !(out.times[k] > out.times[k - 1]))) {
            error = where + "key times are not finite and increasing (key " + std::to_string(k) + ")";
            return false;
        }
    const size_t groups = out.interpolation == Interpolation::cubic_spline ? 3 : 1;
    if (out.values.size() != out.times.size() * groups * size_t(components)) {
        error = where + std::to_string(out.times.size()) + " key times but " +
                std::to_string(out.values.size() / size_t(components)) + " values";
        return false;
    }
    for (float v : out.values)
        if (!std::isfinite(v)) {
            error = where + "a value is not finite";
            return false;
        }
    return true;
}

} // namespace tp25::gltf
