#include "Engine/Visual/v_MultiMesh.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/VideoTestSupport.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Engine/Visual/v_TriMesh.h"
#include "tools/multimesh_writer.h"

#include "VisualTestSupport.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace multimesh_test {

using Bytes = std::vector<u8>;
using Data = VisualMultiMesh::Data;

std::string fixture_path(const std::string& name) {
    static const bool written = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_MULTIMESH_FIXTURE_SCRIPT + "' '" +
                                    TARVOS_MULTIMESH_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return true;
    }();
    (void)written;
    return std::string(TARVOS_MULTIMESH_FIXTURE_DIR) + "/" + name;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

Bytes fixture(const std::string& name) {
    const std::string text = read_text(fixture_path(name));
    return Bytes(text.begin(), text.end());
}

// The record of a converted model: the writer's payload behind a header of version 28.
Bytes converted(const std::string& file) {
    Bytes payload;
    std::string error;
    EXPECT_TRUE(tp25::multimesh_payload_from_file(fixture_path(file), payload, error)) << error;
    ResourceHeader header;
    header.record_size = u32(payload.size()) + ResourceHeader::CountedSize;
    header.version = VisualMultiMesh::Version;
    header.payload_size = u32(payload.size());
    Bytes out(ResourceHeader::Size);
    header.encode(out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The video system on the null backend with the resource cache the materials look their pipelines up in.
class Rig {
public:
    Rig() {
        cache->initialize();
        ready = video->initialize(nullptr);
    }
    ~Rig() {
        if (video->is_initialized())
            video->uninitialize();
        cache->uninitialize();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    static bool load(Data& data, const Bytes& bytes) {
        InMemStream in(bytes.data(), u32(bytes.size()));
        return data.load(in);
    }
    static u32 buffers() { return VertexBufferDX9::list_count() + IndexBufferDX9::list_count(); }

    video_test::NullVideoSession session;
    ResourceCache* cache = ResourceCache::Instance();
    VideoSystem* video = VideoSystem::Instance();
    bool ready = false;
};

std::string dump_of(Data& data) {
    test::LogSession log;
    data.dump(0);
    return log.raw_text();
}

// The dump without the material dumps that follow each "material :" line up to its "bones    :" line (the
// materials describe themselves; their text is the material's own concern).
std::string without_materials(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.find("bones    :") != std::string::npos)
            inside = false;
        if (!inside)
            out += line + "\n";
        if (line.find("material :") != std::string::npos)
            inside = true;
    }
    return out;
}

TEST(VisualMultiMeshData, LaidOutRecordsLoadAndDump) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (const char* name : {"one_part", "null_name", "skinned", "morphs", "proxy"}) {
        SCOPED_TRACE(name);
        test::LogSession log;
        test::AssertRecorder asserts;
        Data data(name);
        ASSERT_TRUE(Rig::load(data, fixture(std::string(name) + ".mm2")));
        EXPECT_TRUE(visual_test::logged(log, "error", Data::Channel).empty());
        EXPECT_EQ(asserts.count(), 0u);
        EXPECT_EQ(dump_of(data), read_text(fixture_path(std::string(name) + ".dump")));
    }
}

TEST(VisualMultiMeshData, ReadAccess) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    Data one("one"), null_name("null"), skinned("skinned"), morphs("morphs"), proxy("proxy");
    ASSERT_TRUE(Rig::load(one, fixture("one_part.mm2")));
    ASSERT_TRUE(Rig::load(null_name, fixture("null_name.mm2")));
    ASSERT_TRUE(Rig::load(skinned, fixture("skinned.mm2")));
    ASSERT_TRUE(Rig::load(morphs, fixture("morphs.mm2")));
    ASSERT_TRUE(Rig::load(proxy, fixture("proxy.mm2")));

    // A root: no parent mesh; the mesh bound to the first skin as far as its indices reach.
    ASSERT_EQ(one.part_count(), 1u);
    const VisualMultiMesh::Part& root = one.part(0);
    EXPECT_EQ(root.parent, -1);
    EXPECT_EQ(root.parent_mesh, nullptr);
    EXPECT_STREQ(root.name, "body");
    EXPECT_STREQ(root.label, "torso");
    EXPECT_EQ(root.pivot.z, 3.0f);
    ASSERT_NE(root.mesh, nullptr);
    EXPECT_EQ(root.mesh->element(0).material, &(*one.skin(0).materials)[0]);
    EXPECT_EQ(root.proxy_mesh, nullptr);
    EXPECT_EQ(one.proxy_material_group(), nullptr);
    EXPECT_EQ(one.skin_count(), 1u);
    EXPECT_EQ(one.bsphere().radius_sq, 1.0f);
    EXPECT_EQ(one.bbox().max_pt.x, 1.0f);
    EXPECT_FALSE(one.skinned());

    // Index N names no text.
    EXPECT_EQ(null_name.part(0).name, nullptr);
    EXPECT_EQ(null_name.skin(0).name, nullptr);
    EXPECT_EQ(null_name.skeleton_name(), nullptr);

    EXPECT_TRUE(skinned.skinned());
    EXPECT_STREQ(skinned.skeleton_name(), "skel/legs");
    EXPECT_EQ(skinned.part(1).parent, 0);
    EXPECT_EQ(skinned.part(1).parent_mesh, skinned.part(0).mesh);
    EXPECT_EQ(skinned.bsphere().radius_sq, 6.25f);

    ASSERT_EQ(morphs.morph_name_count(), 2u);
    EXPECT_STREQ(morphs.morph_name(0), "smile");
    EXPECT_STREQ(morphs.morph_name(1), "blink");
    EXPECT_EQ(morphs.morph_name(2), nullptr);
    EXPECT_STREQ(morphs.skin(1).name, "red");

    ASSERT_NE(proxy.proxy_material_group(), nullptr);
    ASSERT_NE(proxy.part(1).proxy_mesh, nullptr);
    EXPECT_EQ(proxy.part(1).proxy_mesh->element(0).material, &(*proxy.proxy_material_group())[0]);
    EXPECT_EQ(proxy.part(0).proxy_mesh, nullptr);
}

TEST(VisualMultiMeshData, RefusesBrokenRecordsAndKeepsWhatItHeld) {
    struct Case {
        const char* fixture;
        const char* logged; // a text of the error on the data's channel
        const char* assertion;
    };
    const Case cases[] = {
        {"no_skin", "it has no skin", "_skin.count()"},
        {"parent_past_count", "names the parent 1 of 1 parts", "parent_i < _part.count()"},
        {"parent_cycle", "the parents of part 0 form a cycle", nullptr},
        {"parent_self", "the parents of part 0 form a cycle", nullptr},
        {"proxy_without_group", "part 0 has a proxy mesh but there is no proxy group", nullptr},
        {"skins_past_end", "100000 skins cannot fit", nullptr},
        {"parts_past_end", "1073741824 parts cannot fit", nullptr},
        {"morphs_past_end", "1073741825 morph names cannot fit", nullptr},
        {"damaged_group", "a material group is damaged", nullptr},
        {"damaged_mesh", "a mesh block is damaged", nullptr},
        {"damaged_proxy_mesh", "a mesh block is damaged", nullptr},
        {"cut_before_flags", "cannot fit", nullptr},
        {"damaged_names", "its name table is damaged", nullptr},
        {"version_27", "version mismatch", nullptr},
    };
    // Every refused fixture the script writes is in the table.
    std::istringstream listed(read_text(fixture_path("refused.txt")));
    for (std::string name; std::getline(listed, name);) {
        bool found = false;
        for (const Case& c : cases)
            found = found || name == c.fixture;
        EXPECT_TRUE(found) << name;
    }
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Data data("kept");
        ASSERT_TRUE(Rig::load(data, fixture("skinned.mm2")));
        const u32 buffers = Rig::buffers();
        test::LogSession log;
        test::AssertRecorder asserts;
        EXPECT_FALSE(Rig::load(data, fixture(std::string(c.fixture) + ".mm2")));
        const std::vector<std::string> errors = visual_test::logged(log, "error", Data::Channel);
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find(c.logged), std::string::npos) << errors.back();
        if (c.assertion) {
            EXPECT_TRUE(asserts.fired(c.assertion));
        }
        // Nothing half-built stays; the record loaded before is intact.
        EXPECT_EQ(Rig::buffers(), buffers);
        EXPECT_EQ(data.part_count(), 2u);
        EXPECT_STREQ(data.part(1).name, "leg");
        EXPECT_STREQ(data.skeleton_name(), "skel/legs");
    }
}

TEST(VisualMultiMeshData, VersionMismatchNamesBothVersions) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    test::LogSession log;
    Data data("mm/old");
    EXPECT_FALSE(Rig::load(data, fixture("version_27.mm2")));
    EXPECT_EQ(visual_test::logged(log, "error", Data::Channel),
              std::vector<std::string>{"version mismatch in \"mm/old\": need 28, got 27; package must be rebuilt\n"});
}

TEST(VisualMultiMeshData, InvertedBoxIsReportedAndStored) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    test::AssertRecorder asserts;
    Data data("box");
    ASSERT_TRUE(Rig::load(data, fixture("inverted_box.mm2")));
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_TRUE(asserts.fired("max_pt.x - min_pt.x > -Mathf::Epsilon"));
    EXPECT_EQ(data.bbox().max_pt.x, -1.0f);
}

TEST(VisualMultiMeshData, DeviceFailureLeavesThatMeshEmpty) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    test::LogSession log;
    Data data("device");
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateVertexBuffer, 1, E_OUTOFMEMORY, 0));
    EXPECT_TRUE(Rig::load(data, fixture("skinned.mm2")));
    d3d9::clear_failures();
    ASSERT_EQ(data.part_count(), 2u);
    EXPECT_EQ(data.part(0).mesh->vertex_buffer(), nullptr);
    EXPECT_EQ(data.part(0).mesh->element_count(), 0u);
    EXPECT_NE(data.part(1).mesh->vertex_buffer(), nullptr);
    EXPECT_STREQ(data.part(1).name, "leg");
    EXPECT_TRUE(visual_test::logged(log, "error", Data::Channel).empty());
}

TEST(VisualMultiMeshData, UnloadEmptiesAndALoadRefills) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    Data data("again");
    ASSERT_TRUE(Rig::load(data, fixture("morphs.mm2")));
    EXPECT_TRUE(data.unload());
    EXPECT_EQ(Rig::buffers(), 0u);
    EXPECT_EQ(data.part_count(), 0u);
    EXPECT_EQ(data.skin_count(), 0u);
    EXPECT_EQ(data.morph_name_count(), 0u);
    EXPECT_EQ(data.morph_name(0), nullptr);
    EXPECT_EQ(data.skeleton_name(), nullptr);
    EXPECT_EQ(dump_of(data), "\"again\" (0 parts):\n  skins (0) :\n  morphs (0) :\n");
    ASSERT_TRUE(Rig::load(data, fixture("morphs.mm2")));
    EXPECT_STREQ(data.morph_name(1), "blink");
}

TEST(VisualMultiMeshData, PoolLoadsFromPackagesAndGoesWithIt) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualMultiMesh::register_pool();
    EXPECT_TRUE(VisualMultiMesh::is_pool_registered());
    VisualMultiMesh::register_pool();
    EXPECT_TRUE(VisualMultiMesh::is_pool_registered());
    tp25::Package package;
    const Bytes one = fixture("one_part.mm2"), bad = fixture("no_skin.mm2");
    package.add("MultiMesh2", "mm/one", VisualMultiMesh::Version, Bytes(one.begin() + 20, one.end()));
    package.add("MultiMesh2", "mm/bad", VisualMultiMesh::Version, Bytes(bad.begin() + 20, bad.end()));
    std::vector<Bytes> storage;
    ASSERT_TRUE(visual_test::load_package("multimesh", package, storage));
    Data* data = VisualMultiMesh::find_data("mm/one");
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->part(0).name, "body");
    test::LogSession log;
    EXPECT_EQ(VisualMultiMesh::find_data("mm/bad"), nullptr);
    // The package takes its resources with it.
    EXPECT_TRUE(ResourceCache::Instance()->unload_package("multimesh"));
    EXPECT_EQ(VisualMultiMesh::find_data("mm/one"), nullptr);
    EXPECT_EQ(Rig::buffers(), 0u);
    VisualMultiMesh::unregister_pool();
    EXPECT_FALSE(VisualMultiMesh::is_pool_registered());
}

// ---- the converter ----

TEST(VisualMultiMeshData, ConvertedModelsDumpAsExpected) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        const char* model;
        const char* expected;
    };
    for (const Case& c : {Case{"parts.tc", "parts.dump"}, Case{"creature.gltf", "creature.dump"}}) {
        SCOPED_TRACE(c.model);
        test::LogSession log;
        Data data(c.model);
        ASSERT_TRUE(Rig::load(data, converted(c.model)));
        EXPECT_TRUE(visual_test::logged(log, "error", Data::Channel).empty());
        const std::string expected = read_text(std::string(TARVOS_MULTIMESH_EXPECTED) + "/" + c.expected);
        EXPECT_EQ(without_materials(dump_of(data)), expected);
    }
}

TEST(VisualMultiMeshData, PackageToolWritesWhatThePoolLoads) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    const std::string package = fixture_path("parts.tp25");
    const std::string command = std::string("'") + TARVOS_TP25PACK + "' '" + package +
                                "' 'MultiMesh2:parts.tc:" + fixture_path("parts.tc") + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes bytes = fixture("parts.tp25");
    VisualMultiMesh::register_pool();
    InMemStream in(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(in, "parts"));
    Data* data = VisualMultiMesh::find_data("parts.tc");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(without_materials(dump_of(*data)), read_text(std::string(TARVOS_MULTIMESH_EXPECTED) + "/parts.dump"));
    ResourceCache::Instance()->unload_package("parts");
    VisualMultiMesh::unregister_pool();
}

TEST(VisualMultiMeshData, ConvertedSkinsAndProxies) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    Data data("parts");
    ASSERT_TRUE(Rig::load(data, converted("parts.tc")));
    ASSERT_EQ(data.skin_count(), 2u);
    const VisualMaterialGroup& plain = *data.skin(0).materials;
    const VisualMaterialGroup& blue = *data.skin(1).materials;
    ASSERT_EQ(plain.count(), 2u);
    ASSERT_EQ(blue.count(), 2u);
    // The second skin replaces "mat/cloth" only.
    EXPECT_STREQ(blue[1].source_name(), "mat/cloth");
    EXPECT_NEAR(blue[0].tex_factor()[1], 0.8f, 1e-6f);
    EXPECT_NEAR(plain[1].tex_factor()[2], 0.2f, 1e-6f);
    EXPECT_EQ(blue[1].tex_factor()[2], 1.0f);
    EXPECT_EQ(blue[1].tex_factor()[1], 0.0f);
    ASSERT_NE(data.proxy_material_group(), nullptr);
    EXPECT_EQ(data.proxy_material_group()->count(), 1u);
    for (u32 i = 0; i < 2; ++i) {
        ASSERT_NE(data.part(i).proxy_mesh, nullptr);
        EXPECT_EQ(data.part(i).proxy_mesh->vertex_count, 3u);
    }
}

std::vector<f32> vertex_floats(const VisualTriMesh& mesh) {
    const VertexBufferDX9* vb = mesh.vertex_buffer();
    std::vector<f32> out(vb ? vb->saved_size() / 4 : 0);
    if (vb)
        std::memcpy(out.data(), vb->saved_copy(), out.size() * 4);
    return out;
}

std::vector<u16> indices(const VisualTriMesh::Element& e) {
    std::vector<u16> out(e.index_buffer ? e.index_buffer->saved_size() / 2 : 0);
    if (e.index_buffer)
        std::memcpy(out.data(), e.index_buffer->saved_copy(), out.size() * 2);
    return out;
}

void expect_near(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(VisualMultiMeshData, ConverterWritesWhatTheRecordLayoutGives) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    Data made("made"), laid("laid");
    ASSERT_TRUE(Rig::load(made, converted("parts.gltf")));
    ASSERT_TRUE(Rig::load(laid, fixture("parts_layout.mm2")));
    ASSERT_EQ(made.part_count(), laid.part_count());
    for (u32 i = 0; i < made.part_count(); ++i) {
        SCOPED_TRACE(i);
        const VisualMultiMesh::Part &a = made.part(i), &b = laid.part(i);
        EXPECT_STREQ(a.name, b.name);
        EXPECT_STREQ(a.label, b.label);
        EXPECT_EQ(a.parent, b.parent);
        expect_near(a.pivot, b.pivot);
        EXPECT_EQ(a.mesh->vertex_stride, b.mesh->vertex_stride);
        const std::vector<f32> va = vertex_floats(*a.mesh), vb = vertex_floats(*b.mesh);
        ASSERT_EQ(va.size(), vb.size());
        for (size_t k = 0; k < va.size(); ++k)
            EXPECT_NEAR(va[k], vb[k], 1e-5f) << k;
        ASSERT_EQ(a.mesh->element_count(), b.mesh->element_count());
        for (u32 e = 0; e < a.mesh->element_count(); ++e) {
            EXPECT_EQ(a.mesh->element(e).material_index, b.mesh->element(e).material_index);
            EXPECT_EQ(indices(a.mesh->element(e)), indices(b.mesh->element(e)));
        }
        EXPECT_EQ(a.proxy_mesh, nullptr);
    }
    expect_near(made.bsphere().center, laid.bsphere().center);
    EXPECT_NEAR(made.bsphere().radius, laid.bsphere().radius, 1e-5f);
    expect_near(made.bbox().min_pt, laid.bbox().min_pt);
    expect_near(made.bbox().max_pt, laid.bbox().max_pt);
    EXPECT_EQ(made.skin_count(), laid.skin_count());
    EXPECT_STREQ(made.skin(0).name, laid.skin(0).name);
    EXPECT_EQ(made.skin(0).materials->count(), laid.skin(0).materials->count());
    EXPECT_EQ(made.skeleton_name(), nullptr);
    EXPECT_EQ(made.morph_name_count(), 0u);
    EXPECT_EQ(made.flags(), laid.flags());
}

TEST(VisualMultiMeshData, ConvertedSkinnedPartCarriesMorphMapsAndPalette) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    Data data("creature");
    ASSERT_TRUE(Rig::load(data, converted("creature.gltf")));
    EXPECT_TRUE(data.skinned());
    ASSERT_EQ(data.part_count(), 1u);
    const VisualTriMesh& mesh = *data.part(0).mesh;
    EXPECT_EQ(mesh.vertex_stride, 52u);
    ASSERT_EQ(mesh.element_count(), 1u);
    EXPECT_EQ(mesh.element(0).bone_index.count(), 2u);
    ASSERT_EQ(mesh.morph_map_count, 3u);
    EXPECT_EQ(mesh.morph_stride, 24u);
    // Map k moves every vertex by 0.1 (k + 1) along glTF's +z, the engine's -z.
    const VertexBufferDX9* morphs = mesh.morph_buffer();
    ASSERT_NE(morphs, nullptr);
    ASSERT_EQ(morphs->saved_size(), 3u * 4u * 24u);
    for (u32 k = 0; k < 3; ++k) {
        f32 z = 0;
        std::memcpy(&z, morphs->saved_copy() + (k * 4 + 2) * 24 + 8, 4);
        EXPECT_NEAR(z, -0.1f * f32(k + 1), 1e-6f) << k;
    }
    ASSERT_EQ(data.morph_name_count(), 3u);
    EXPECT_STREQ(data.morph_name(2), "frown");
}

TEST(VisualMultiMeshData, ConverterRefusesModelsOutsideTheFolderAndUnknownMaterials) {
    const std::string folder = fixture_path("");
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"MultiMesh2 { model = \"../parts.gltf\" }", "must be a path inside"},
        {"MultiMesh2 { model = \"parts.gltf\" skin { name = \"x\" material { name = \"mat/none\" } } }",
         "names no material"},
        {"MultiMesh2 { proxy = \"parts.gltf\" }", "\"model\" must be a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = folder + "case.tc";
        std::ofstream(path) << c.text;
        Bytes payload;
        std::string error;
        EXPECT_FALSE(tp25::multimesh_payload_from_file(path, payload, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Joints and weights on a node without a skin.
    std::string model = read_text(folder + "creature.gltf");
    const size_t skin = model.find(", \"skin\": 0");
    ASSERT_NE(skin, std::string::npos);
    std::ofstream(folder + "no_skin.gltf") << model.erase(skin, 11);
    Bytes payload;
    std::string error;
    EXPECT_FALSE(tp25::multimesh_payload_from_file(folder + "no_skin.gltf", payload, error));
    EXPECT_NE(error.find("a skin needs joints"), std::string::npos) << error;
}

} // namespace multimesh_test
