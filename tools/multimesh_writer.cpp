#include "tools/multimesh_writer.h"

#include "Core/da/da_Tree.h"
#include "tools/gltf_reader.h"
#include "tools/material_writer.h"
#include "tools/mesh_converter.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tp25 {

namespace {

using Matrix = std::array<double, 16>; // column-major, as glTF stores it
constexpr u32 NoText = 0xFFFFFFFF;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                out[size_t(c * 4 + r)] += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
    return out;
}

// The node's local transform: its matrix, or translation x rotation x scale.
Matrix local_matrix(const tinygltf::Node& node) {
    Matrix m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (node.matrix.size() == 16) {
        std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
        return m;
    }
    const std::vector<double>& t = node.translation;
    const std::vector<double>& q = node.rotation;
    const std::vector<double>& s = node.scale;
    const double x = q.size() == 4 ? q[0] : 0, y = q.size() == 4 ? q[1] : 0, z = q.size() == 4 ? q[2] : 0,
                 w = q.size() == 4 ? q[3] : 1;
    const double rot[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                           2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                           2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[size_t(c * 4 + r)] = rot[c * 3 + r] * (s.size() == 3 ? s[size_t(c)] : 1.0);
    if (t.size() == 3)
        for (int r = 0; r < 3; ++r)
            m[size_t(12 + r)] = t[size_t(r)];
    return m;
}

struct MeshNode {
    int node;
    int parent; // index into the list, -1 for a root
    Matrix global;
};

// The nodes with a mesh in depth-first order of the default scene (every root node when there is no scene).
std::vector<MeshNode> mesh_nodes(const tinygltf::Model& model) {
    std::vector<int> roots;
    const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (size_t(scene) < model.scenes.size()) {
        roots = model.scenes[size_t(scene)].nodes;
    } else {
        std::vector<bool> child(model.nodes.size());
        for (const tinygltf::Node& n : model.nodes)
            for (int c : n.children)
                if (c >= 0 && size_t(c) < child.size())
                    child[size_t(c)] = true;
        for (size_t i = 0; i < child.size(); ++i)
            if (!child[i])
                roots.push_back(int(i));
    }
    std::vector<MeshNode> out;
    std::vector<bool> seen(model.nodes.size());
    const Matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto visit = [&](const auto& self, int n, int parent, const Matrix& above) -> void {
        if (n < 0 || size_t(n) >= model.nodes.size() || seen[size_t(n)])
            return;
        seen[size_t(n)] = true;
        const tinygltf::Node& node = model.nodes[size_t(n)];
        const Matrix global = multiply(above, local_matrix(node));
        if (node.mesh >= 0) {
            out.push_back({n, parent, global});
            parent = int(out.size() - 1);
        }
        for (int c : node.children)
            self(self, c, parent, global);
    };
    for (int r : roots)
        visit(visit, r, -1, identity);
    return out;
}

bool load_model(const std::string& path, tinygltf::Model& model, std::vector<MeshNode>& nodes, std::string& error) {
    if (!gltf::load(path, model, error))
        return false;
    nodes = mesh_nodes(model);
    if (nodes.empty()) {
        error = path + ": no node with a mesh";
        return false;
    }
    return true;
}

// The block of one node: its mesh in model space, or as it is when the node is skinned.
bool node_block(const tinygltf::Model& model, const std::string& path, const MeshNode& node, MeshBlock& block,
                std::string& error) {
    MeshSelection selection;
    selection.meshes.push_back(model.nodes[size_t(node.node)].mesh);
    selection.matrix = model.nodes[size_t(node.node)].skin >= 0 ? nullptr : &node.global;
    return mesh_block(model, path, selection, block, error);
}

// The record's texts; a missing one is NoText.
class Names : public tp25::NameList {
public:
    u32 index(const std::string& text) { return text.empty() ? NoText : add(text); }
};

std::string quoted_name(const std::string& material_text) {
    const std::string key = "name = \"";
    const size_t at = material_text.find(key);
    if (at == std::string::npos)
        return "";
    const size_t end = material_text.find('"', at + key.size());
    return material_text.substr(at + key.size(), end - at - key.size());
}

std::vector<u8> group_of(const std::vector<std::vector<u8>>& records) {
    std::vector<u8> out = {'V', 'M', 'G', 'R'};
    put32(out, u32(records.size()));
    for (const std::vector<u8>& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

struct Skin {
    std::string name;
    std::vector<u8> group;
};

// The default skin and those of the description.
bool skins(const tinygltf::Model& model, const MultiMeshSource& source, std::vector<Skin>& out, std::string& error) {
    const std::vector<std::string> texts = material_texts(model);
    std::vector<std::vector<u8>> records(texts.size());
    std::vector<std::string> names;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!material_record(texts[i], records[i], error)) {
            error = source.model + ": material " + std::to_string(i) + ": " + error;
            return false;
        }
        names.push_back(quoted_name(texts[i]));
    }
    out.push_back({source.skin_name, group_of(records)});
    if (!source.description)
        return true;
    std::string ignored;
    const DataTree::Node* block = tc_source::block(*source.description, "MultiMesh2", ignored);
    if (!block)
        return true;
    for (const DataTree::Node* child : block->children()) {
        if (std::strcmp(child->name(), "skin") != 0) {
            error = std::string("unknown block \"") + child->name() + "\" (skin)";
            return false;
        }
        const DataTree::Attribute* name = child->find_attribute("name");
        if (!name || name->type() != DataTree::typeString) {
            error = "skin: \"name\" must be a text";
            return false;
        }
        Skin skin{name->get_string(), {}};
        std::vector<std::vector<u8>> changed = records;
        for (const DataTree::Node* material : child->children()) {
            const DataTree::Attribute* replaced = material->find_attribute("name");
            const std::string wanted =
                replaced && replaced->type() == DataTree::typeString ? replaced->get_string() : "";
            const auto found = std::find(names.begin(), names.end(), wanted);
            if (std::strcmp(material->name(), "material") != 0 || found == names.end()) {
                error = "skin \"" + skin.name + "\": \"" + wanted + "\" names no material of the model";
                return false;
            }
            if (!material_record(*material, changed[size_t(found - names.begin())], error)) {
                error = "skin \"" + skin.name + "\": " + error;
                return false;
            }
        }
        skin.group = group_of(changed);
        out.push_back(std::move(skin));
    }
    return true;
}

struct Proxies {
    std::vector<u8> group;
    std::vector<std::vector<u8>> meshes; // per part, empty when it has none
};

bool proxies(const MultiMeshSource& source, const tinygltf::Model& model, const std::vector<MeshNode>& parts,
             Proxies& out, std::string& error) {
    out.meshes.assign(parts.size(), {});
    if (source.proxy.empty())
        return true;
    tinygltf::Model proxy;
    std::vector<MeshNode> nodes;
    if (!load_model(source.proxy, proxy, nodes, error) || !group_block(material_texts(proxy), out.group, error))
        return false;
    for (const MeshNode& node : nodes) {
        const std::string& name = proxy.nodes[size_t(node.node)].name;
        size_t part = 0;
        while (part < parts.size() && model.nodes[size_t(parts[part].node)].name != name)
            ++part;
        if (part == parts.size() || !out.meshes[part].empty()) {
            error = source.proxy + ": node \"" + name + "\" names no part, or a part twice";
            return false;
        }
        MeshBlock block;
        if (!node_block(proxy, source.proxy, node, block, error))
            return false;
        out.meshes[part] = std::move(block.vmsh);
    }
    return true;
}

// The target names of the mesh's extras, as many as it has morph maps (empty texts where names are missing).
std::vector<std::string> target_names(const tinygltf::Mesh& mesh, unsigned maps) {
    std::vector<std::string> names(maps);
    const tinygltf::Value& list = mesh.extras.Get("targetNames");
    if (list.IsArray())
        for (unsigned i = 0; i < maps && i < list.ArrayLen(); ++i)
            if (list.Get(int(i)).IsString())
                names[i] = list.Get(int(i)).Get<std::string>();
    return names;
}

bool read_description(const std::string& path, MultiMeshSource& source, DataTree& tree, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    if (!tc_source::parse(text, tree, error))
        return false;
    const DataTree::Node* block = tc_source::block(tree, "MultiMesh2", error);
    if (!block)
        return false;
    struct Key {
        const char* name;
        std::string* value;
        bool required;
    };
    const Key keys[] = {{"model", &source.model, true},
                        {"proxy", &source.proxy, false},
                        {"skeleton", &source.skeleton, false},
                        {"skin_name", &source.skin_name, false}};
    for (const Key& key : keys) {
        const DataTree::Attribute* a = block->find_attribute(key.name);
        if (!a && !key.required)
            continue;
        if (!a || a->type() != DataTree::typeString) {
            error = std::string("MultiMesh2: \"") + key.name + "\" must be a text";
            return false;
        }
        *key.value = a->get_string();
    }
    for (std::string* file : {&source.model, &source.proxy}) {
        if (file->empty())
            continue;
        if (!tc_source::inside_folder(*file)) {
            error = "\"" + *file + "\" must be a path inside the description's folder";
            return false;
        }
        *file = tc_source::beside(path, *file);
    }
    source.description = &tree;
    return true;
}

bool ends_with(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool write_file(const SourceFile& source, std::vector<u8>& payload, std::string& error) {
    return multimesh_payload_from_file(source.path, payload, error);
}

} // namespace

bool multimesh_payload(const MultiMeshSource& source, std::vector<u8>& payload, std::string& error) {
    tinygltf::Model model;
    std::vector<MeshNode> parts;
    if (!load_model(source.model, model, parts, error))
        return false;
    std::vector<Skin> skin_list;
    Proxies proxy;
    if (!skins(model, source, skin_list, error) || !proxies(source, model, parts, proxy, error))
        return false;

    Names names;
    std::vector<u8> body;
    put32(body, u32(skin_list.size()));
    for (const Skin& skin : skin_list) {
        body.insert(body.end(), skin.group.begin(), skin.group.end());
        put32(body, names.index(skin.name));
    }
    put32(body, proxy.group.empty() ? 0 : 1);
    body.insert(body.end(), proxy.group.begin(), proxy.group.end());

    put32(body, u32(parts.size()));
    std::array<float, 3> lo{}, hi{};
    std::vector<std::array<float, 3>> positions;
    std::vector<std::string> morphs;
    bool morphs_found = false;
    int skinned = -1;
    for (size_t i = 0; i < parts.size(); ++i) {
        const tinygltf::Node& node = model.nodes[size_t(parts[i].node)];
        MeshBlock block;
        if (!node_block(model, source.model, parts[i], block, error))
            return false;
        if ((node.skin >= 0) != block.skinned) {
            error = source.model + ": node \"" + node.name +
                    "\": a skin needs joints and weights in its mesh, and they a skin";
            return false;
        }
        if (skinned >= 0 && skinned != int(block.skinned)) {
            error = source.model + ": skinned and unskinned parts in one model";
            return false;
        }
        skinned = int(block.skinned);
        if (!morphs_found && block.morph_maps) {
            morphs = target_names(model.meshes[size_t(node.mesh)], block.morph_maps);
            morphs_found = true;
        }
        positions.insert(positions.end(), block.positions.begin(), block.positions.end());
        put32(body, names.index(node.name));
        put32(body, names.index(model.meshes[size_t(node.mesh)].name));
        put32(body, parts[i].parent < 0 ? NoText : u32(parts[i].parent));
        const Matrix& g = parts[i].global;
        // + 0 writes a mirrored zero as 0.
        for (float v : gltf::position({float(g[12]), float(g[13]), float(g[14])}))
            put_f32(body, v + 0.0f);
        body.insert(body.end(), block.vmsh.begin(), block.vmsh.end());
        put32(body, proxy.meshes[i].empty() ? 0 : 1);
        body.insert(body.end(), proxy.meshes[i].begin(), proxy.meshes[i].end());
    }
    if (!positions.empty()) {
        lo = hi = positions[0];
        for (const auto& p : positions)
            for (size_t c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], p[c]);
                hi[c] = std::max(hi[c], p[c]);
            }
    }
    const float centre[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    double radius = 0;
    for (const auto& p : positions) {
        const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    for (float v : {centre[0], centre[1], centre[2], float(radius), lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]})
        put_f32(body, v + 0.0f);
    put32(body, names.index(source.skeleton));
    put32(body, u32(morphs.size()));
    for (const std::string& m : morphs)
        put32(body, names.index(m));
    put32(body, skinned > 0 ? 1 : 0);

    payload.clear();
    names.write(payload);
    payload.insert(payload.end(), body.begin(), body.end());
    return true;
}

bool multimesh_payload_from_file(const std::string& path, std::vector<u8>& payload, std::string& error) {
    MultiMeshSource source;
    if (ends_with(path, ".gltf") || ends_with(path, ".glb")) {
        source.model = path;
        return multimesh_payload(source, payload, error);
    }
    DataTree tree;
    return read_description(path, source, tree, error) && multimesh_payload(source, payload, error);
}

void register_multimesh_writer() {
    register_file_writer("MultiMesh2", 28, write_file);
}

} // namespace tp25
