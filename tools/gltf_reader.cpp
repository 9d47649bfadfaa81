#include "tools/gltf_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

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

bool load(const std::string& path, tinygltf::Model& model, std::string& error) {
    std::error_code ec;
    Folder folder{fs::weakly_canonical(fs::absolute(fs::path(path)).parent_path(), ec)};
    tinygltf::TinyGLTF loader;
    tinygltf::FsCallbacks callbacks = {&exists, &tinygltf::ExpandFilePath, &read_inside, &no_write, &folder};
    loader.SetFsCallbacks(callbacks);
    loader.SetImageLoader(&keep_image_undecoded, nullptr);
    std::string err, warn;
    const bool binary = path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    const bool ok = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, path)
                           : loader.LoadASCIIFromFile(&model, &err, &warn, path);
    if (!ok) {
        error = path + ": " + (err.empty() ? "not a glTF file" : err);
        return false;
    }
    return true;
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

std::array<float, 16> local_transform(const tinygltf::Node& node) {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (node.matrix.size() == 16) {
        std::copy(node.matrix.begin(), node.matrix.end(), m);
        return matrix(m);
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
            m[4 * c + r] = rot[r][c] * s[c];
    for (int r = 0; r < 3; ++r)
        m[12 + r] = t[r];
    return matrix(m);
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
                std::string& error) {
    parent_joint.clear();
    bone_of_joint.clear();
    if (model.skins.empty())
        return true;
    const std::vector<int>& joints = model.skins[0].joints;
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

} // namespace tp25::gltf
