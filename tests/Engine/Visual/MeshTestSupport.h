// What the mesh drawing tests share: "VMSH" blocks laid out field by field from the block's table (vertices of the
// content tools' layout: position, normal, texture coordinate, 32 bytes), "VMGR" groups of materials written from
// their text descriptions, unlit material descriptions, and a mesh with its group loaded and bound.
#pragma once

#include "Core/io/io_MemStream.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Engine/Visual/v_TriMesh.h"
#include "tools/material_writer.h"
#include "tools/package_builder.h"
#include "tools/texture_writer.h"

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "VisualTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mesh_test {

using Bytes = std::vector<u8>;

struct Vertex {
    f32 x, y, z;
    f32 u = 0.0f, v = 0.0f;
};

struct ElementSpec {
    u32 material = 0;
    u32 tris = 0;
    u32 first_vertex = 0;
    std::vector<u16> indices;                     // empty: drawn without indices
    std::vector<std::pair<u16, u16>> sort_groups; // (first triangle, triangle count)
    std::vector<u32> bones;
};

struct MeshSpec {
    f32 pivot[3] = {0, 0, 0};
    f32 scale = 1.0f;
    std::vector<Vertex> vertices;
    std::vector<ElementSpec> elements;
    u32 morph_maps = 0;
    u32 morph_stride = 12;
};

class Writer {
public:
    void u32_(u32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(u8(v >> (8 * i)));
    }
    void u16_(u32 v) {
        bytes.push_back(u8(v));
        bytes.push_back(u8(v >> 8));
    }
    void f32_(f32 f) {
        u32 v = 0;
        std::memcpy(&v, &f, 4);
        u32_(v);
    }
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    Bytes bytes;
};

constexpr u32 Stride = 32;

// The block: positions at offset 0, normals (0, 0, -1) at 12, texture coordinates at 24; the morph data (when
// there are maps) is each map's vertex index as bytes.
inline Bytes vmsh(const MeshSpec& spec) {
    Writer w;
    w.tag("VMSH");
    for (f32 p : spec.pivot)
        w.f32_(p);
    w.u32_(0); // no descriptors
    w.f32_(spec.scale);
    const u32 count = u32(spec.vertices.size());
    w.u32_(count * Stride);
    w.u32_(Stride);
    w.u32_(count);
    w.u32_(0); // position offset
    w.u32_(0); // reserved
    for (const Vertex& v : spec.vertices) {
        for (f32 f : {v.x, v.y, v.z, 0.0f, 0.0f, -1.0f, v.u, v.v})
            w.f32_(f);
    }
    w.u32_(u32(spec.elements.size()));
    for (const ElementSpec& e : spec.elements) {
        w.u32_(e.material);
        w.u32_(e.tris);
        w.u32_(e.first_vertex);
        w.u32_(u32(e.sort_groups.size()));
        for (const auto& [first, n] : e.sort_groups) {
            w.u16_(first);
            w.u16_(n);
        }
        w.u32_(u32(e.indices.size()));
        for (u16 i : e.indices)
            w.u16_(i);
        w.u32_(u32(e.bones.size()));
        for (u32 b : e.bones)
            w.u32_(b);
    }
    w.u32_(spec.morph_maps);
    const u32 morph_size = spec.morph_maps * count * spec.morph_stride;
    w.u32_(morph_size);
    w.u32_(spec.morph_stride);
    for (u32 i = 0; i < morph_size; ++i)
        w.bytes.push_back(u8(i));
    return w.bytes;
}

// An unlit material of the blending ("Opaque", "Alpha", "Additive") with further settings of the material
// description (tools/material_writer.h), and the diffuse and specular factors every material carries.
inline std::string unlit(const std::string& blending, const std::string& extra = "") {
    return "material { class = \"base\" lighting = \"None\" blending = \"" + blending +
           "\" reflection = \"None\" morphing = \"None\" bump = \"None\" detail = \"None\" diffuse_alpha = "
           "\"Opacity\" variable { name = \"VP__DIFFUSE_SPECULAR\" kind = \"VP\" value = \"1 1 1 0\" } " +
           extra + " }";
}

// The "VMGR" block of the materials' descriptions; empty, with a failure, when one does not write.
inline Bytes vmgr(const std::vector<std::string>& materials) {
    Writer w;
    w.tag("VMGR");
    w.u32_(u32(materials.size()));
    for (const std::string& text : materials) {
        Bytes record;
        std::string error;
        if (!tp25::material_record(text, record, error)) {
            ADD_FAILURE() << error << "\n" << text;
            return {};
        }
        w.bytes.insert(w.bytes.end(), record.begin(), record.end());
    }
    return w.bytes;
}

// A group and a mesh loaded from their blocks on a render (the video system's when null), the mesh bound to the
// group.
struct LoadedMesh {
    VisualMaterialGroup group;
    VisualTriMesh mesh;
    bool ready = false;

    LoadedMesh(const Bytes& group_bytes, const Bytes& mesh_bytes, RenderDX9* render = nullptr) {
        InMemStream g(group_bytes.data(), u32(group_bytes.size()));
        InMemStream m(mesh_bytes.data(), u32(mesh_bytes.size()));
        const bool group_ok = group.load(g);
        const bool mesh_ok = render ? mesh.load(m, render) : mesh.load(m);
        ready = group_ok && mesh_ok && mesh.bind_materials(group);
        EXPECT_TRUE(ready) << "group " << group_ok << " mesh " << mesh_ok;
    }
};

// A quad facing -Z at depth z, centred on (cx, cy), half size h: four vertices from base, two triangles
// (0, 1, 2), (2, 1, 3) clockwise seen from -Z.
inline void add_quad(MeshSpec& spec, std::vector<u16>& indices, f32 cx, f32 cy, f32 z, f32 h) {
    const u16 base = u16(spec.vertices.size());
    spec.vertices.push_back({cx - h, cy + h, z, 0.0f, 0.0f});
    spec.vertices.push_back({cx + h, cy + h, z, 1.0f, 0.0f});
    spec.vertices.push_back({cx - h, cy - h, z, 0.0f, 1.0f});
    spec.vertices.push_back({cx + h, cy - h, z, 1.0f, 1.0f});
    for (u16 i : {0, 1, 2, 2, 1, 3})
        indices.push_back(u16(base + i));
}

// Loads a package of "Texture" records, each (name, DDS file) with the default sampler (wrap, linear); false, with
// a failure, when a file does not read or write.
inline bool load_textures(const char* package_name, const std::vector<std::pair<std::string, std::string>>& textures,
                          std::vector<Bytes>& storage) {
    tp25::register_texture_writer();
    tp25::Package package;
    for (const auto& [name, file] : textures) {
        const std::string text = test::read_file(file);
        Bytes payload;
        std::string error;
        if (text.empty() ||
            !tp25::texture_payload(Bytes(text.begin(), text.end()), tp25::TextureSampler(), payload, error)) {
            ADD_FAILURE() << file << ": " << error;
            return false;
        }
        package.add("Texture", name, u8(tp25::class_version("Texture")), payload);
    }
    return visual_test::load_package(package_name, package, storage);
}

// A uniform DDS texture (A8R8G8B8, no mipmaps) that ImageMagick writes into the working directory.
inline bool write_flat_dds(const std::string& file, const std::string& colour, u32 size = 4) {
    return test::run_command("convert -size " + std::to_string(size) + "x" + std::to_string(size) + " 'xc:" + colour +
                             "' -alpha set -define dds:compression=none -define dds:mipmaps=0 " + file);
}

} // namespace mesh_test
