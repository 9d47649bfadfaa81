#include "tools/staticmesh_writer.h"

#include "Core/da/da_Tree.h"
#include "tools/gltf_reader.h"
#include "tools/mesh_converter.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tp25 {

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The group and mesh blocks of every mesh of a model, with the positions written.
bool blocks(const std::string& path, std::vector<u8>& group, MeshBlock& mesh, std::string& error) {
    tinygltf::Model model;
    if (!gltf::load(path, model, error))
        return false;
    MeshSelection all;
    for (size_t m = 0; m < model.meshes.size(); ++m)
        all.meshes.push_back(int(m));
    if (!mesh_block(model, path, all, mesh, error))
        return false;
    std::vector<unsigned char> vmgr;
    if (!group_block(material_texts(model), vmgr, error)) {
        error = path + ": " + error;
        return false;
    }
    group.assign(vmgr.begin(), vmgr.end());
    return true;
}

bool read_description(const std::string& path, StaticMeshSource& source, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    DataTree tree;
    if (!tc_source::parse(text, tree, error))
        return false;
    const DataTree::Node* block = tc_source::block(tree, "StaticMesh2", error);
    if (!block)
        return false;
    for (const char* key : {"model", "proxy"}) {
        const DataTree::Attribute* a = block->find_attribute(key);
        if (!a && std::strcmp(key, "proxy") == 0)
            continue;
        if (!a || a->type() != DataTree::typeString) {
            error = std::string("StaticMesh2: \"") + key + "\" must be a text";
            return false;
        }
        (std::strcmp(key, "model") == 0 ? source.model : source.proxy) = a->get_string();
    }
    if (const DataTree::Attribute* a = block->find_attribute("vis_distance")) {
        if (a->type() != DataTree::typeNumber || !(a->get_number() > 0.0f)) {
            error = "StaticMesh2: \"vis_distance\" must be a number above 0";
            return false;
        }
        source.vis_distance = a->get_number();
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
    return true;
}

bool write_file(const SourceFile& source, std::vector<u8>& payload, std::string& error) {
    return staticmesh_payload_from_file(source.path, payload, error);
}

} // namespace

bool staticmesh_payload(const StaticMeshSource& source, std::vector<u8>& payload, std::string& error) {
    std::vector<u8> group, proxy_group;
    MeshBlock mesh, proxy;
    if (!blocks(source.model, group, mesh, error))
        return false;
    if (!source.proxy.empty() && !blocks(source.proxy, proxy_group, proxy, error))
        return false;
    if (mesh.positions.empty()) {
        error = source.model + ": the model has no vertices";
        return false;
    }
    f32 lo[3], hi[3];
    for (u32 k = 0; k < 3; ++k)
        lo[k] = hi[k] = mesh.positions[0][k];
    for (const std::array<float, 3>& p : mesh.positions)
        for (u32 k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    f32 centre[3], radius_sq = 0.0f;
    for (u32 k = 0; k < 3; ++k)
        centre[k] = 0.5f * (lo[k] + hi[k]);
    for (const std::array<float, 3>& p : mesh.positions) {
        f32 d = 0.0f;
        for (u32 k = 0; k < 3; ++k)
            d += (p[k] - centre[k]) * (p[k] - centre[k]);
        radius_sq = std::max(radius_sq, d);
    }
    payload.clear();
    put32(payload, 0);
    for (f32 v : centre)
        put_f32(payload, v);
    put_f32(payload, std::sqrt(radius_sq));
    for (f32 v : lo)
        put_f32(payload, v);
    for (f32 v : hi)
        put_f32(payload, v);
    put_f32(payload, source.vis_distance);
    payload.insert(payload.end(), group.begin(), group.end());
    const bool has_proxy = !source.proxy.empty();
    put32(payload, has_proxy ? 1 : 0);
    payload.insert(payload.end(), proxy_group.begin(), proxy_group.end());
    payload.insert(payload.end(), mesh.vmsh.begin(), mesh.vmsh.end());
    payload.insert(payload.end(), proxy.vmsh.begin(), proxy.vmsh.end());
    return true;
}

bool staticmesh_payload_from_file(const std::string& path, std::vector<u8>& payload, std::string& error) {
    StaticMeshSource source;
    if (ends_with(path, ".gltf") || ends_with(path, ".glb")) {
        source.model = path;
        return staticmesh_payload(source, payload, error);
    }
    return read_description(path, source, error) && staticmesh_payload(source, payload, error);
}

void register_staticmesh_writer() {
    register_file_writer("StaticMesh2", 20, write_file);
}

} // namespace tp25
