#include "tools/gltf_reader.h"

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
