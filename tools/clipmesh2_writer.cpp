#include "tools/clipmesh2_writer.h"

#include "tools/obj_source.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tp25 {

namespace {

// The attribute key of the block as a whole number: in quotes (decimal or 0x hexadecimal; the parser
// reads a quoted decimal as a number, which must then be whole and below 2^24 to be exact); fallback
// when absent.
bool whole(const DataTree::Node& block, const char* key, u32 fallback, u32& value, std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    if (!a) {
        value = fallback;
        return true;
    }
    bool ok = false;
    if (a->type() == DataTree::typeNumber) {
        const f32 number = a->get_number();
        ok = number >= 0.0f && number <= 16777216.0f && number == f32(u32(number));
        value = ok ? u32(number) : 0;
    } else if (a->type() == DataTree::typeString) {
        const char* text = a->get_string();
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(text, &end, 0);
        ok = *text && *text != '-' && !*end && !errno && v <= 0xFFFFFFFFull;
        value = u32(v);
    }
    if (!ok)
        error = std::string(block.name()) + " " + key + ": a whole number from 0 to 4294967295 in quotes";
    return ok;
}

bool text_of(const DataTree::Node& block, const char* key, std::string& value, std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    if (!a || a->type() != DataTree::typeString) {
        error = std::string(block.name()) + ": \"" + key + "\" must be a text";
        return false;
    }
    value = a->get_string();
    return true;
}

struct Mesh {
    std::vector<f32> vertices;
    std::vector<u32> triangles;
    std::vector<u8> materials;
};

bool read_obj(const std::string& obj, const std::vector<std::string>& material_names, Mesh& mesh, std::string& error) {
    std::istringstream lines(obj);
    std::string line;
    u8 material = 0;
    for (u32 number = 1; std::getline(lines, line); ++number) {
        std::istringstream fields(line);
        std::string keyword;
        fields >> keyword;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (keyword == "v") {
            if (!obj_source::read_vertex(fields, where, mesh.vertices, error))
                return false;
        } else if (keyword == "usemtl") {
            std::string name;
            fields >> name;
            const auto found = std::find(material_names.begin(), material_names.end(), name);
            if (found == material_names.end() || found - material_names.begin() > 255) {
                error = where + "\"" + name + "\" is not one of the first 256 materials";
                return false;
            }
            material = u8(found - material_names.begin());
        } else if (keyword == "f") {
            const int added = obj_source::read_face(fields, where, mesh.vertices.size() / 3, mesh.triangles, error);
            if (added < 0)
                return false;
            mesh.materials.insert(mesh.materials.end(), size_t(added), material);
        }
    }
    return true;
}

// The mesh file's name from a description, without reading the rest.
bool mesh_name(const std::string& description, std::string& name, std::string& error) {
    DataTree tree;
    if (!tc_source::parse(description, tree, error))
        return false;
    const DataTree::Node* block = tc_source::block(tree, "ClipMesh2", error);
    return block && text_of(*block, "mesh", name, error);
}

bool write_file(const SourceFile& source, std::vector<u8>& payload, std::string& error) {
    const std::string description(source.bytes.begin(), source.bytes.end());
    std::string name;
    if (!mesh_name(description, name, error))
        return false;
    if (!tc_source::inside_folder(name)) {
        error = "mesh \"" + name + "\" must be a path inside the description's folder";
        return false;
    }
    const std::string path = tc_source::beside(source.path, name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the mesh \"" + path + "\"";
        return false;
    }
    const std::string obj((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return clipmesh2_payload(description, obj, payload, error);
}

} // namespace

bool clipmesh2_payload(const std::string& description, const std::string& obj, std::vector<u8>& payload,
                       std::string& error) {
    DataTree tree;
    if (!tc_source::parse(description, tree, error))
        return false;
    const DataTree::Node* block = tc_source::block(tree, "ClipMesh2", error);
    if (!block)
        return false;
    f32 extra = 0.0f;
    if (const DataTree::Attribute* a = block->find_attribute("extra")) {
        if (a->type() != DataTree::typeNumber) {
            error = "ClipMesh2: \"extra\" must be a number";
            return false;
        }
        extra = a->get_number();
    }

    std::vector<std::string> names;
    auto name_index = [&](const std::string& name) {
        const auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end())
            return u32(found - names.begin());
        names.push_back(name);
        return u32(names.size() - 1);
    };
    std::vector<u32> tags, materials;
    std::vector<std::string> material_names;
    for (const DataTree::Node* child : block->children()) {
        std::string name;
        if (!text_of(*child, "name", name, error))
            return false;
        if (std::strcmp(child->name(), "tag") == 0) {
            u32 mask = 0, shift = 0, third = 0;
            if (!whole(*child, "mask", 0, mask, error) || !whole(*child, "shift", 0, shift, error) ||
                !whole(*child, "third", 0, third, error))
                return false;
            tags.insert(tags.end(), {mask, shift, third, name_index(name)});
        } else if (std::strcmp(child->name(), "material") == 0) {
            u32 word = 0;
            if (!whole(*child, "tags", 0, word, error))
                return false;
            material_names.push_back(name);
            materials.insert(materials.end(), {0, word});
        } else {
            error = std::string("unknown block \"") + child->name() + "\" (tag, material)";
            return false;
        }
    }
    // Material names follow every tag name in the table.
    for (size_t i = 0; i < material_names.size(); ++i)
        materials[2 * i] = name_index(material_names[i]);

    Mesh mesh;
    if (!read_obj(obj, material_names, mesh, error))
        return false;

    payload.clear();
    put_names(payload, names);
    put32(payload, u32(tags.size() / 4));
    for (u32 w : tags)
        put32(payload, w);
    put32(payload, u32(materials.size() / 2));
    for (u32 w : materials)
        put32(payload, w);
    put_f32(payload, extra);
    put32(payload, u32(mesh.vertices.size() / 3));
    for (f32 v : mesh.vertices)
        put_f32(payload, v);
    put32(payload, u32(mesh.triangles.size() / 3));
    for (u32 i : mesh.triangles)
        put32(payload, i);
    payload.insert(payload.end(), mesh.materials.begin(), mesh.materials.end());
    return true;
}

void register_clipmesh2_writer() {
    register_file_writer("ClipMesh2", 1, write_file);
}

} // namespace tp25
