#include "Engine/Visual/v_TriMesh.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/VideoTestSupport.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Core/str/StringUtil.h"
#include "tools/mesh_converter.h"

#include "VisualTestSupport.h"

#include <cstring>
#include <rapidjson/document.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <type_traits>

namespace trimesh_test {

using Bytes = std::vector<u8>;
using Lines = std::vector<std::string>;

// The blocks the fixture script lays out from the blocks' tables; each file ends with "NEXT".
Bytes fixture(const std::string& name) {
    static const bool written = [] {
        const std::string command =
            std::string("/usr/bin/python3 '") + TARVOS_MESH_FIXTURE_SCRIPT + "' '" + TARVOS_MESH_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return true;
    }();
    (void)written;
    std::ifstream in(std::string(TARVOS_MESH_FIXTURE_DIR) + "/" + name, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

constexpr u32 Next = 0x5458454E; // "NEXT"

// The video system on the null backend, with the resource cache the materials look their pipelines up in.
class MeshRig {
public:
    MeshRig() {
        cache->initialize();
        ready = video->initialize(nullptr);
    }
    ~MeshRig() {
        if (video->is_initialized())
            video->uninitialize();
        cache->uninitialize();
    }
    MeshRig(const MeshRig&) = delete;
    MeshRig& operator=(const MeshRig&) = delete;

    // Loads the mesh (.vmsh) or group (.vmgr) fixture; next is whether the stream was left at the "NEXT"
    // that follows the block.
    template <class Loaded> bool load(Loaded& loaded, const std::string& name, bool* next = nullptr) {
        const char* ext = std::is_same_v<Loaded, VisualTriMesh> ? ".vmsh" : ".vmgr";
        const Bytes bytes = fixture(name + ext);
        InMemStream in(bytes.data(), u32(bytes.size()));
        const bool ok = loaded.load(in);
        if (next)
            *next = in.remaining() == 4 && in.read_uint32() == Next;
        return ok;
    }
    u32 buffers() const { return VertexBufferDX9::list_count() + IndexBufferDX9::list_count(); }

    video_test::NullVideoSession session;
    ResourceCache* cache = ResourceCache::Instance();
    VideoSystem* video = VideoSystem::Instance();
    bool ready = false;
};

std::vector<f32> floats(const u8* bytes, u32 count) {
    std::vector<f32> out(count);
    std::memcpy(out.data(), bytes, count * 4);
    return out;
}

TEST(VisualTriMesh, LoadsTheMainBlockIntoDeviceBuffers) {
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    test::LogSession log;
    VisualTriMesh mesh;
    bool next = false;
    ASSERT_TRUE(rig.load(mesh, "main", &next));
    EXPECT_TRUE(next);
    EXPECT_TRUE(visual_test::logged(log, "error", VisualTriMesh::Channel).empty());
    EXPECT_TRUE(mesh.has_pivot);
    EXPECT_EQ(mesh.pivot.x, 1.0f);
    EXPECT_EQ(mesh.scale, 2.0f);
    EXPECT_EQ(mesh.vertex_stride, 24u);
    EXPECT_EQ(mesh.vertex_count, 4u);
    EXPECT_EQ(mesh.reserved(), 0xDEADBEEFu);
    ASSERT_EQ(mesh.descriptor_count(), 2u);
    EXPECT_EQ(std::vector<u32>(mesh.descriptor(1), mesh.descriptor(1) + 4), (std::vector<u32>{12, 2, 3, 0}));
    // The driver builds no declaration from descriptors: the mesh has none of its own.
    EXPECT_EQ(mesh.vertex_decl(), nullptr);
    ASSERT_NE(mesh.vertex_buffer(), nullptr);
    ASSERT_EQ(mesh.vertex_buffer()->saved_size(), 96u);
    EXPECT_EQ(floats(mesh.vertex_buffer()->saved_copy() + 24 * 3, 6), (std::vector<f32>{1, 1, 0, 0, 0, -1}));
    ASSERT_EQ(mesh.element_count(), 2u);
    const VisualTriMesh::Element& e0 = mesh.element(0);
    ASSERT_NE(e0.index_buffer, nullptr);
    std::vector<u16> indices(6);
    ASSERT_EQ(e0.index_buffer->saved_size(), 12u);
    std::memcpy(indices.data(), e0.index_buffer->saved_copy(), 12);
    EXPECT_EQ(indices, (std::vector<u16>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(e0.sort_groups.count(), 2u);
    EXPECT_EQ(e0.sort_groups[1].first_tri, 1u);
    EXPECT_EQ(e0.bone_index.count(), 2u);
    // Index count 0: no index buffer, the first vertex kept for drawing without indices.
    const VisualTriMesh::Element& e1 = mesh.element(1);
    EXPECT_EQ(e1.index_buffer, nullptr);
    EXPECT_EQ(e1.first_vertex, 1u);
    EXPECT_EQ(e1.material_index, 1u);
    // Morph count 0: the block ends after the stride although the size field says 99.
    EXPECT_EQ(mesh.morph_map_count, 0u);
    EXPECT_EQ(mesh.morph_buffer(), nullptr);
    EXPECT_FALSE(mesh.materials_bound());

    mesh.unload();
    EXPECT_EQ(mesh.vertex_buffer(), nullptr);
    EXPECT_EQ(mesh.element_count(), 0u);
    EXPECT_EQ(rig.buffers(), 0u);
}

TEST(VisualTriMesh, MorphMapsAndZeroElements) {
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    VisualTriMesh mesh;
    bool next = false;
    ASSERT_TRUE(rig.load(mesh, "morph", &next));
    EXPECT_TRUE(next);
    EXPECT_EQ(mesh.morph_map_count, 2u);
    EXPECT_EQ(mesh.morph_stride, 8u);
    ASSERT_NE(mesh.morph_buffer(), nullptr);
    ASSERT_EQ(mesh.morph_buffer()->saved_size(), 64u);
    EXPECT_EQ(mesh.morph_buffer()->saved_copy()[63], 63u);

    // A block without elements loads, binds and validates.
    ASSERT_TRUE(rig.load(mesh, "zero_elements", &next));
    EXPECT_TRUE(next);
    EXPECT_EQ(mesh.element_count(), 0u);
    EXPECT_EQ(mesh.morph_buffer(), nullptr);
    VisualMaterialGroup group;
    EXPECT_TRUE(mesh.bind_materials(group));
    EXPECT_TRUE(mesh.materials_bound());
    visual_test::TestParts parts;
    EXPECT_TRUE(mesh.validate_bone_indices(parts));
}

TEST(VisualTriMesh, SwappedTagIsNamed) {
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    test::LogSession log;
    VisualTriMesh mesh;
    EXPECT_FALSE(rig.load(mesh, "hsmv"));
    EXPECT_EQ(visual_test::logged(log, "error", VisualTriMesh::Channel),
              (Lines{"invalid bin-tag: expected \"VMSH\", got \"HSMV\"\n"}));
    EXPECT_EQ(rig.buffers(), 0u);
}

// Each block breaks one rule: refused before any buffer is made, the stream left after the block (at the
// end of the stream when a size passes it), and a mesh loaded before is gone.
TEST(VisualTriMesh, RefusesBrokenBlocksBeforeMakingAnything) {
    struct Case {
        const char* fixture;
        const char* reason;
        bool next;
    };
    const Case cases[] = {
        {"stride_zero", "vertex stride 0", true},
        {"position_past_stride", "position offset 16 + 12 passes the stride 24", true},
        {"size_not_count_by_stride", "vertex data of 96 bytes is not 3 vertices of 24 bytes", true},
        {"nine_descriptors", "9 vertex element descriptors, at most 8", true},
        {"nine_sort_groups", "element 0: 9 sort groups, at most 8", true},
        {"bones_past_palette", "element 0: 65 bone indices, at most 64", true},
        {"index_past_vertices", "element 0: index 4 is not below the 4 vertices", true},
        {"indices_not_three_per_triangle", "element 0: 3 indices for 2 triangles", true},
        {"non_indexed_past_vertices", "element 0: 1 triangles from vertex 2 pass the 4 vertices", true},
        {"sort_group_past_triangles", "element 0: sort group 0 (1 + 2) passes its 2 triangles", true},
        {"morph_size_wrong", "morph data of 30 bytes is not 1 maps of 4 vertices of 8 bytes", true},
        {"vertex_size_past_end", "vertex data: 4294967284 bytes, 188 left", false},
    };
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        test::LogSession log;
        VisualTriMesh mesh;
        ASSERT_TRUE(rig.load(mesh, "main"));
        const u32 before = VertexBufferDX9::list_count();
        bool next = false;
        EXPECT_FALSE(rig.load(mesh, c.fixture, &next));
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(visual_test::logged(log, "error", VisualTriMesh::Channel),
                  (Lines{std::string("block refused: ") + c.reason + "\n"}));
        EXPECT_EQ(VertexBufferDX9::list_count(), before - 1);
        EXPECT_EQ(mesh.vertex_buffer(), nullptr);
        EXPECT_EQ(mesh.element_count(), 0u);
    }
    // An element count that passes the end is refused too, wherever the walk runs out.
    VisualTriMesh mesh;
    EXPECT_FALSE(rig.load(mesh, "elements_past_end"));
    EXPECT_EQ(rig.buffers(), 0u);
}

// Buffers the device cannot make or lock: false, nothing left behind, the stream after the block.
TEST(VisualTriMesh, BufferFailuresEndCleanly) {
    struct Case {
        const char* fixture;
        d3d9::Method method;
        u32 after;
        bool loads;
        bool vb_message;
    };
    const Case cases[] = {
        {"main", d3d9::methodCreateVertexBuffer, 0, false, true},
        {"main", d3d9::methodVertexBufferLock, 0, false, false},
        {"main", d3d9::methodCreateIndexBuffer, 0, false, false},
        {"main", d3d9::methodIndexBufferLock, 0, false, false},
        // The morph buffer (the second vertex buffer) fails quietly: no morph maps. Its lock is the second
        // vertex-buffer lock, the unlock of the first saving the locked bytes without one.
        {"morph", d3d9::methodCreateVertexBuffer, 1, true, false},
        {"morph", d3d9::methodVertexBufferLock, 1, false, false},
    };
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + d3d9::method_name(c.method));
        test::LogSession log;
        {
            VisualTriMesh mesh;
            ASSERT_TRUE(d3d9::inject_failure(c.method, 1, E_OUTOFMEMORY, c.after));
            bool next = false;
            EXPECT_EQ(rig.load(mesh, c.fixture, &next), c.loads);
            EXPECT_TRUE(next);
            d3d9::clear_failures();
            const Lines vb = visual_test::logged(log, "error", VisualTriMesh::Channel);
            EXPECT_EQ(vb, c.vb_message ? Lines{"failed to construct VB\n"} : Lines{});
            if (c.loads) {
                EXPECT_EQ(mesh.morph_buffer(), nullptr);
                EXPECT_EQ(mesh.element_count(), 2u);
            } else {
                EXPECT_EQ(rig.buffers(), 0u);
            }
            // The mesh loads again once the device recovers.
            EXPECT_TRUE(rig.load(mesh, c.fixture));
        }
        EXPECT_EQ(rig.buffers(), 0u);
    }
}

TEST(VisualTriMesh, BindsMaterialsUpToTheFirstMissingOne) {
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    VisualMaterialGroup two, one;
    ASSERT_TRUE(rig.load(two, "two"));
    ASSERT_TRUE(rig.load(one, "one"));
    VisualTriMesh mesh;
    ASSERT_TRUE(rig.load(mesh, "three_materials"));
    // Material index 2 equals the count: the elements before it are bound, the mesh is not.
    EXPECT_FALSE(mesh.bind_materials(two));
    EXPECT_FALSE(mesh.materials_bound());
    EXPECT_EQ(mesh.element(0).material, &two[0]);
    EXPECT_EQ(mesh.element(1).material, &two[1]);
    EXPECT_EQ(mesh.element(2).material, nullptr);
    // The second group stops at element 1, which keeps the first group's material.
    EXPECT_FALSE(mesh.bind_materials(one));
    EXPECT_EQ(mesh.element(0).material, &one[0]);
    EXPECT_EQ(mesh.element(1).material, &two[1]);

    ASSERT_TRUE(rig.load(mesh, "main"));
    EXPECT_TRUE(mesh.bind_materials(two));
    EXPECT_TRUE(mesh.materials_bound());
    // The second material sorts per polygon.
    EXPECT_TRUE(mesh.needs_sorting());
    ASSERT_TRUE(rig.load(mesh, "main"));
    EXPECT_FALSE(mesh.materials_bound());
    VisualMaterialGroup* copy = VisualMaterialGroup::create(one);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count(), 1u);
    EXPECT_NE(&(*copy)[0], &one[0]);
    EXPECT_EQ((*copy)[0].flags(), one[0].flags());
    EXPECT_STREQ((*copy)[0].source_name(), "mat/plain");
    delete copy;
}

TEST(VisualTriMesh, ValidateBoneIndicesLogsEveryOffender) {
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    test::LogSession log;
    VisualTriMesh mesh;
    ASSERT_TRUE(rig.load(mesh, "bones"));
    visual_test::TestParts parts;
    EXPECT_FALSE(mesh.validate_bone_indices(parts));
    EXPECT_EQ(visual_test::logged(log, "error", VisualTriMesh::BoneChannel),
              (Lines{"bone-index exceeds skeleton-part-cnt : 5 >= 3 (elem#0)\n",
                     "bone-index exceeds skeleton-part-cnt : 7 >= 3 (elem#1)\n"}));
    ASSERT_TRUE(rig.load(mesh, "main"));
    EXPECT_TRUE(mesh.validate_bone_indices(parts));
}

TEST(VisualTriMesh, InstanceData) {
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    VisualTriMesh mesh;
    ASSERT_TRUE(rig.load(mesh, "main"));
    RenderDX9& render = *rig.video->render();
    const u32 before = IndexBufferDX9::list_count();
    VisualTriMesh::InstanceData* data = mesh.create_instance_data(render);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->first_sort);
    EXPECT_EQ(data->last_view_dir.x, 0.0f);
    ASSERT_EQ(data->elements.count(), 2u);
    EXPECT_EQ(IndexBufferDX9::list_count(), before + 2);
    // The dynamic buffers hold tri_count x 3 indices.
    EXPECT_EQ(data->elements[1].sorted_ib->lock(0, 0, false) != nullptr, true);
    data->elements[1].sorted_ib->unlock();
    EXPECT_EQ(data->elements[1].sorted_ib->saved_size(), 6u);
    VisualTriMesh::destroy_instance_data(data);
    VisualTriMesh::destroy_instance_data(nullptr);
    EXPECT_EQ(IndexBufferDX9::list_count(), before);

    // The second buffer fails: null, the first one destroyed.
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateIndexBuffer, 1, E_OUTOFMEMORY, 1));
    EXPECT_EQ(mesh.create_instance_data(render), nullptr);
    EXPECT_EQ(IndexBufferDX9::list_count(), before);
}

TEST(VisualTriMesh, Dump) {
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    VisualTriMesh mesh;
    ASSERT_TRUE(rig.load(mesh, "main"));
    test::LogSession log;
    mesh.dump(2);
    const Bytes expected = fixture("main.dump");
    EXPECT_EQ(log.raw_text(), std::string(expected.begin(), expected.end()));
    // Bound: the materials' own dumps in place of the indices.
    VisualMaterialGroup group;
    ASSERT_TRUE(rig.load(group, "two"));
    ASSERT_TRUE(mesh.bind_materials(group));
    log.clear();
    mesh.dump(40);
    EXPECT_NE(log.raw_text().find("           0 morph-maps\n"), std::string::npos);
    EXPECT_EQ(log.raw_text().find("#0"), std::string::npos);
    EXPECT_NE(log.raw_text().find("source-name"), std::string::npos);
}

TEST(VisualMaterialGroup, Loads) {
    struct Case {
        const char* fixture;
        bool loads;
        u32 count;
        bool next;
    };
    const Case cases[] = {
        {"two", true, 2, true},         {"empty", false, 0, true},           {"third_fails", false, 0, false},
        {"wrong_tag", false, 1, false}, {"count_past_end", false, 0, false},
    };
    MeshRig rig;
    ASSERT_TRUE(rig.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        VisualMaterialGroup group;
        ASSERT_TRUE(rig.load(group, "one"));
        bool next = false;
        EXPECT_EQ(rig.load(group, c.fixture, &next), c.loads);
        EXPECT_EQ(group.count(), c.count);
        EXPECT_EQ(next, c.next);
    }
    test::LogSession log;
    VisualMaterialGroup group;
    EXPECT_FALSE(rig.load(group, "wrong_tag"));
    EXPECT_EQ(visual_test::logged(log, "error", VisualMaterialGroup::Channel),
              (Lines{"invalid bin-tag: expected \"VMGR\", got \"VMXR\"\n"}));
}

} // namespace trimesh_test

namespace trimesh_test {

// The converter's blocks of the glTF fixtures, loaded through the loaders and compared with what the
// fixture script says they hold.
class ConvertedMesh : public ::testing::Test {
protected:
    static const rapidjson::Document& expected() {
        static rapidjson::Document doc = [] {
            const std::string command =
                std::string("/usr/bin/python3 '") + TARVOS_GLTF_FIXTURE_SCRIPT + "' '" + TARVOS_GLTF_FIXTURE_DIR + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            std::ifstream in(std::string(TARVOS_GLTF_FIXTURE_DIR) + "/expected.json");
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            rapidjson::Document d;
            d.Parse(text.c_str());
            return d;
        }();
        return doc;
    }
    // Converts and loads the model; false (with the reason) when a step fails.
    bool convert(const std::string& file) {
        expected();
        Bytes vmgr, vmsh;
        std::string error;
        if (!tp25::convert_mesh(std::string(TARVOS_GLTF_FIXTURE_DIR) + "/" + file, vmgr, vmsh, error)) {
            last_error = error;
            return false;
        }
        InMemStream g(vmgr.data(), u32(vmgr.size()));
        InMemStream m(vmsh.data(), u32(vmsh.size()));
        EXPECT_TRUE(group.load(g));
        EXPECT_TRUE(mesh.load(m));
        EXPECT_EQ(m.remaining(), 0u);
        return mesh.bind_materials(group);
    }
    std::vector<f32> vertex(u32 index) const {
        return floats(mesh.vertex_buffer()->saved_copy() + index * mesh.vertex_stride, 8);
    }
    static std::vector<f32> row(const rapidjson::Value& v) {
        std::vector<f32> out;
        for (const auto& x : v.GetArray())
            out.push_back(x.GetFloat());
        return out;
    }
    void expect_elements(const rapidjson::Value& elements) {
        ASSERT_EQ(mesh.element_count(), elements.Size());
        for (u32 i = 0; i < mesh.element_count(); ++i) {
            SCOPED_TRACE(i);
            const VisualTriMesh::Element& e = mesh.element(i);
            const rapidjson::Value& x = elements[i];
            EXPECT_EQ(e.material_index, x["material"].GetUint());
            EXPECT_EQ(e.tri_count, x["tris"].GetUint());
            EXPECT_EQ(e.first_vertex, x["first"].GetUint());
            std::vector<u32> want, got;
            for (const auto& k : x["indices"].GetArray())
                want.push_back(k.GetUint());
            if (e.index_buffer)
                for (u32 k = 0; k < e.index_buffer->saved_size() / 2; ++k)
                    got.push_back(e.index_buffer->saved_copy()[k * 2] | (e.index_buffer->saved_copy()[k * 2 + 1] << 8));
            EXPECT_EQ(got, want);
            if (x.HasMember("bones")) {
                std::vector<u32> bones;
                for (const auto& b : x["bones"].GetArray())
                    bones.push_back(b.GetUint());
                EXPECT_EQ(std::vector<u32>(e.bone_index.begin(), e.bone_index.end()), bones);
            }
        }
    }

    MeshRig rig;
    VisualMaterialGroup group;
    VisualTriMesh mesh;
    std::string last_error;
};

TEST_F(ConvertedMesh, CubeWithBufferBesideIt) {
    ASSERT_TRUE(rig.ready);
    ASSERT_TRUE(convert("cube.gltf")) << last_error;
    const rapidjson::Value& x = expected()["cube"];
    EXPECT_EQ(group.count(), x["materials"].GetUint());
    EXPECT_STREQ(group[0].source_name(), "mat/default");
    ASSERT_NE(group[0].find_variable(StringUtil::hash("VP__DIFFUSE_SPECULAR")), nullptr);
    EXPECT_EQ(mesh.vertex_stride, 32u);
    ASSERT_EQ(mesh.vertex_count, x["positions"].Size());
    ASSERT_EQ(mesh.descriptor_count(), 3u);
    EXPECT_EQ(std::vector<u32>(mesh.descriptor(2), mesh.descriptor(2) + 4), (std::vector<u32>{24, 1, 5, 0}));
    for (u32 v = 0; v < mesh.vertex_count; ++v) {
        SCOPED_TRACE(v);
        std::vector<f32> want = row(x["positions"][v]);
        const std::vector<f32> n = row(x["normals"][v]), t = row(x["uvs"][v]);
        want.insert(want.end(), n.begin(), n.end());
        want.insert(want.end(), t.begin(), t.end());
        EXPECT_EQ(vertex(v), want);
    }
    expect_elements(x["elements"]);
}

TEST_F(ConvertedMesh, TwoQuadsOfTwoMaterials) {
    ASSERT_TRUE(rig.ready);
    ASSERT_TRUE(convert("quads.glb")) << last_error;
    const rapidjson::Value& x = expected()["quads"];
    ASSERT_EQ(group.count(), x["materials"].GetUint());
    for (u32 i = 0; i < group.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(group[i].source_name(), x["material_names"][i].GetString());
        EXPECT_EQ(group[i].flags() & VisualMaterial::flagTwoSided, x["flags"][i].GetUint());
        EXPECT_EQ(std::vector<f32>(group[i].tex_factor(), group[i].tex_factor() + 4), row(x["colors"][i]));
    }
    EXPECT_EQ(group[1].key().fields[MaterialKey::fieldBlending], 2); // Alpha
    EXPECT_EQ(group[0].key().fields[MaterialKey::fieldBlending], 1); // Opaque
    for (u32 v = 0; v < mesh.vertex_count; ++v) {
        std::vector<f32> got = vertex(v);
        got.resize(3);
        EXPECT_EQ(got, row(x["positions"][v])) << v;
    }
    expect_elements(x["elements"]);
}

TEST_F(ConvertedMesh, OverSixtyFiveThousandVerticesSplitsBelowIt) {
    ASSERT_TRUE(rig.ready);
    ASSERT_TRUE(convert("big.gltf")) << last_error;
    const rapidjson::Value& x = expected()["big"];
    const u32 expanded = x["elements"][0]["tris"].GetUint() * 3 + x["elements"][1]["tris"].GetUint() * 3;
    EXPECT_EQ(mesh.vertex_count, expanded);
    EXPECT_EQ(expanded, x["vertex_count"].GetUint());
    for (const auto& probe : x["probe"].GetArray()) {
        std::vector<f32> got = vertex(probe[0].GetUint());
        got.resize(3);
        EXPECT_EQ(got, row(probe[1])) << probe[0].GetUint();
    }
    expect_elements(x["elements"]);
    for (u32 i = 0; i < mesh.element_count(); ++i)
        EXPECT_LT(mesh.element(i).tri_count * 3, 65536u);
}

TEST_F(ConvertedMesh, SkinnedPalettesOfAtMost46Bones) {
    ASSERT_TRUE(rig.ready);
    ASSERT_TRUE(convert("skin.gltf")) << last_error;
    const rapidjson::Value& x = expected()["skin"];
    EXPECT_EQ(mesh.vertex_stride, 52u);
    ASSERT_EQ(mesh.descriptor_count(), 5u);
    EXPECT_EQ(std::vector<u32>(mesh.descriptor(3), mesh.descriptor(3) + 4), (std::vector<u32>{32, 5, 2, 0}));
    EXPECT_EQ(std::vector<u32>(mesh.descriptor(4), mesh.descriptor(4) + 4), (std::vector<u32>{36, 3, 1, 0}));
    ASSERT_EQ(mesh.vertex_count, x["positions"].Size());
    for (u32 v = 0; v < mesh.vertex_count; ++v) {
        SCOPED_TRACE(v);
        const u8* at = mesh.vertex_buffer()->saved_copy() + v * mesh.vertex_stride;
        EXPECT_EQ(floats(at, 3), row(x["positions"][v]));
        std::vector<u32> bones(at + 32, at + 36), want;
        for (const auto& b : x["bone_bytes"][v].GetArray())
            want.push_back(b.GetUint());
        EXPECT_EQ(bones, want);
        EXPECT_EQ(floats(at + 36, 4), row(x["weights"][v]));
    }
    expect_elements(x["elements"]);
    visual_test::TestParts three;
    EXPECT_FALSE(mesh.validate_bone_indices(three));
}

TEST_F(ConvertedMesh, CountsTrianglesNotElementsAndRefusesOlderGltfByItsVersion) {
    ASSERT_TRUE(rig.ready);
    EXPECT_FALSE(convert("short.gltf"));
    EXPECT_NE(last_error.find("short.gltf: no triangles"), std::string::npos) << last_error;
    ASSERT_TRUE(convert("short2.gltf")) << last_error;
    expect_elements(expected()["short2"]["elements"]);
    EXPECT_EQ(mesh.vertex_count, 4u);
    EXPECT_FALSE(convert("gltf1.gltf"));
    EXPECT_NE(last_error.find("gltf1.gltf: glTF version \"1.0\" is not supported"), std::string::npos) << last_error;
}

TEST_F(ConvertedMesh, RefusesFilesOutsideTheModelsFolder) {
    ASSERT_TRUE(rig.ready);
    EXPECT_FALSE(convert("models/escape.gltf"));
    EXPECT_NE(last_error.find("leaves the model's folder"), std::string::npos) << last_error;
    EXPECT_FALSE(convert("missing.gltf"));
}

} // namespace trimesh_test
