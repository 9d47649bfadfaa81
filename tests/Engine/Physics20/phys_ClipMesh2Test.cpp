// ClipMesh2: loading the Python reference payloads from a package, the tag and material queries, the
// dump against the reference text, and the refusals of a wrong version and of damaged records.
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Engine/Physics20/phys_ClipMesh2.h"
#include "tools/clipmesh2_writer.h"
#include "tools/package_builder.h"

#include "PhysicsTestSupport.h"

#include <cstdlib>

namespace clipmesh2_test {

using phys_test::has_line;

const std::string FixtureDir = TARVOS_PHYSICS_TEST_DIR;

// The reference payload of the named case and the dump text expected for it.
std::vector<u8> reference(const std::string& name, std::string* dump = nullptr) {
    const std::string bin = "clipmesh2_" + name + ".bin", txt = "clipmesh2_" + name + ".txt";
    const std::string command = "/usr/bin/python3 " + FixtureDir + "/clipmesh2_ref.py " + name + " " + bin + " " + txt;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    if (dump)
        *dump = test::read_file(txt);
    const std::string bytes = test::read_file(bin);
    return std::vector<u8>(bytes.begin(), bytes.end());
}

std::vector<u8> record(const std::vector<u8>& payload) {
    ResourceHeader header;
    header.record_size = 16 + u32(payload.size());
    header.class_key = StringUtil::hash("ClipMesh2");
    header.version = 1;
    header.payload_size = u32(payload.size());
    std::vector<u8> bytes(ResourceHeader::Size);
    header.encode(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

void put_u32(std::vector<u8>& bytes, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = u8(v >> (8 * i));
}

struct ClipMesh2Test : phys_test::ScaleFixture {
    ClipMesh2Test() {
        ResourceCache::Instance()->initialize();
        ClipMesh2::register_pool();
    }
    ~ClipMesh2Test() override {
        ResourceCache::Instance()->unload_package("Level");
        ClipMesh2::unregister_pool();
    }
    bool load(const tp25::Package& package) {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tp25::write(package, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        return ResourceCache::Instance()->load_builtin_package(stream, "Level");
    }
    const ClipMesh2* load_case(const char* name, std::string* dump = nullptr) {
        tp25::Package package;
        package.add("ClipMesh2", name, 1, reference(name, dump), tp25::methodLZ4);
        EXPECT_TRUE(load(package));
        return ClipMesh2::find(name);
    }
    // The text the dump wrote, whichever way each line went.
    std::string dumped(ClipMesh2* mesh) {
        log.clear();
        mesh->dump(0);
        std::string text;
        for (const std::string& line : log.lines())
            text += line.substr(line.rfind('|') + 1);
        return text;
    }
    ResourcePool* pool() { return ResourceCache::Instance()->pool(StringUtil::hash("ClipMesh2")); }
};

TEST_F(ClipMesh2Test, TheLevelCaseLoadsScaledAndDumpsAsTheReferenceSays) {
    set_scale(2.0f);
    std::string expected;
    const ClipMesh2* mesh = load_case("level", &expected);
    ASSERT_NE(mesh, nullptr);
    const ClipMesh2::Data& d = mesh->data();
    ASSERT_EQ(d.vertex_count(), 4u);
    ASSERT_EQ(d.triangle_count(), 2u);
    EXPECT_EQ(d.vertices[0], 2.0f);
    EXPECT_EQ(d.vertices[1], 4.0f);
    EXPECT_EQ(d.vertices[2], 6.0f);
    EXPECT_EQ(d.triangles[5], 3u);
    EXPECT_EQ(d.extra, 0.5f);
    EXPECT_EQ(d.tags[0].third, 7u);
    EXPECT_EQ(d.tags[4].name, nullptr);
    EXPECT_EQ(d.materials[2].name, nullptr);
    EXPECT_EQ(dumped(const_cast<ClipMesh2*>(mesh)), expected);
}

TEST_F(ClipMesh2Test, TagAndMaterialQueries) {
    const ClipMesh2* mesh = load_case("level");
    ASSERT_NE(mesh, nullptr);
    const ClipMesh2::Data& d = mesh->data();
    EXPECT_EQ(d.tag_by_name("surface"), 0u);
    EXPECT_EQ(d.tag_by_name("LADDER"), 3u);
    const u32 miss = d.tag_by_name("lava");
    EXPECT_EQ(miss, d.tag_count());
    EXPECT_EQ(d.material_tag_value(0, miss), 0u);
    EXPECT_EQ(d.material_tag_value(0, 0), 2u);
    EXPECT_EQ(d.material_tag_value(3, 0), 0u);

    std::string long_list(1000, ' ');
    long_list += "ladder";
    const struct {
        const char* names;
        u32 mask;
    } lists[] = {
        {"WATER,lava Ladder;", 0xA}, {"", 0}, {"Surface;solid", 0x31}, {"(null)", 0}, {long_list.c_str(), 0x8},
    };
    for (const auto& c : lists)
        EXPECT_EQ(d.tag_mask(c.names), c.mask) << c.names;

    EXPECT_EQ(d.triangle_material(1), 1);
    EXPECT_EQ(d.triangle_material(2), -1);
    EXPECT_EQ(d.material_tags(0), 0x25u);
    EXPECT_EQ(d.material_tags(3), 0u);
    EXPECT_TRUE(d.material_has_tags(1, 0x2));
    EXPECT_FALSE(d.material_has_tags(1, 0x1));
    EXPECT_FALSE(d.material_has_tags(0xFFFFFFFFu, 0xFFFFFFFFu));
}

TEST_F(ClipMesh2Test, NoTagsAndNoMaterialsLoadAndTheDumpEndsAfterTheMaterialsLine) {
    std::string expected;
    const ClipMesh2* mesh = load_case("empty", &expected);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->data().tag_mask("any"), 0u);
    const std::string text = dumped(const_cast<ClipMesh2*>(mesh));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.substr(text.size() - 17), "      materials:\n");
}

TEST_F(ClipMesh2Test, AnotherVersionIsRefusedWithItsMessage) {
    tp25::Package package;
    package.add("ClipMesh2", "old", 2, reference("empty"));
    load(package);
    EXPECT_EQ(ClipMesh2::find("old"), nullptr);
    EXPECT_TRUE(
        has_line(log.lines(), "error|ClipMesh2|version mismatch in \"old\": need 1, got 2; package must be rebuilt\n"));
}

TEST_F(ClipMesh2Test, DamagedRecordsAreRefusedAndKeepWhatWasLoaded) {
    const ClipMesh2* mesh = load_case("level");
    ASSERT_NE(mesh, nullptr);
    const std::vector<u8> whole = reference("level");
    // Offsets in the level payload: tag count at 52, material count at 136, extra at 164, V at 168, N at 220.
    std::vector<u8> huge_tags = whole, huge_triangles = whole, huge_vertices = whole;
    put_u32(huge_tags, 52, 0x10000000u);
    put_u32(huge_vertices, 168, 0x40000000u);
    put_u32(huge_triangles, 168 + 4 + 48, 0xFFFFFFFFu);
    const struct {
        std::vector<u8> payload;
        const char* error;
    } cases[] = {
        {std::vector<u8>(whole.begin(), whole.begin() + 52), "\"level\" is truncated before its tags count\n"},
        {huge_tags, "\"level\" states 268435456 tags (4294967296 bytes), but only 194 bytes are left\n"},
        {std::vector<u8>(whole.begin(), whole.begin() + 166), "\"level\" is truncated before its extra value\n"},
        {huge_vertices, "\"level\" states 1073741824 vertices (12884901888 bytes), but only 78 bytes are left\n"},
        {huge_triangles, "\"level\" states 4294967295 triangles (55834574835 bytes), but only 26 bytes are left\n"},
        {std::vector<u8>(whole.begin(), whole.end() - 1),
         "\"level\" states 2 triangles (26 bytes), but only 25 bytes are left\n"},
        {reference("bad_index"), "\"level\": triangle 1 uses vertex 3, but there are only 3 vertices\n"},
    };
    for (const auto& c : cases) {
        log.clear();
        const std::vector<u8> bytes = record(c.payload);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        EXPECT_FALSE(pool()->recreate("level", "Level", stream)) << c.error;
        EXPECT_TRUE(has_line(log.lines(), std::string("error|ClipMesh2|") + c.error)) << c.error;
        EXPECT_EQ(mesh->data().vertex_count(), 4u);
        EXPECT_EQ(mesh->data().tag_count(), 5u);
    }
}

TEST_F(ClipMesh2Test, TheWriterLaysOutTheDescriptionAsThePythonReferenceDoes) {
    const std::string command =
        "/usr/bin/python3 " + FixtureDir + "/clipmesh2_ref.py --tc " + FixtureDir + "/data/level.tc clipmesh2_tc.bin";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(tp25::clipmesh2_payload(test::read_file(FixtureDir + "/data/level.tc"),
                                        test::read_file(FixtureDir + "/data/level.obj"), payload, error))
        << error;
    EXPECT_EQ(std::string(payload.begin(), payload.end()), test::read_file("clipmesh2_tc.bin"));

    tp25::register_clipmesh2_writer();
    EXPECT_EQ(tp25::class_version("ClipMesh2"), 1);
    ASSERT_NE(tp25::file_writer("ClipMesh2"), nullptr);
    const struct {
        const char* tc;
        const char* obj;
        const char* error;
    } cases[] = {
        {"ClipMesh2 { mesh = \"m.obj\" material { name = \"a\" } }", "v 0 0 0\nusemtl b\n",
         "line 2: \"b\" is not one of the first 256 materials"},
        {"ClipMesh2 { mesh = \"m.obj\" tag { name = \"t\" mask = 2.5 } }", "",
         "tag mask: a whole number from 0 to "
         "4294967295 in quotes"},
        {"ClipMesh2 { mesh = \"m.obj\" tag { name = \"t\" mask = \"-1\" } }", "",
         "tag mask: a whole number from 0 to 4294967295 in quotes"},
        {"ClipMesh2 { mesh = \"m.obj\" slope { name = \"s\" } }", "", "unknown block \"slope\" (tag, material)"},
        {"ClipMesh2 { mesh = \"m.obj\" }", "v 0 0 0\nf 1 1 2\n",
         "line 2: \"2\" is not one of the 1 vertices before it"},
        {"Mesh { }", "", "no \"ClipMesh2\" block"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(tp25::clipmesh2_payload(c.tc, c.obj, payload, error)) << c.tc;
        EXPECT_EQ(error, c.error);
    }
    // The mesh file must stay inside the description's folder.
    for (const char* mesh : {"../level.obj", "/etc/level.obj", "a/../../level.obj"}) {
        const std::string tc = std::string("ClipMesh2 { mesh = \"") + mesh + "\" }";
        tp25::SourceFile source{FixtureDir + "/data/x.tc", std::vector<u8>(tc.begin(), tc.end())};
        EXPECT_FALSE(tp25::file_writer("ClipMesh2")(source, payload, error)) << mesh;
        EXPECT_EQ(error, std::string("mesh \"") + mesh + "\" must be a path inside the description's folder");
    }
}

TEST_F(ClipMesh2Test, ThePackageToolBuildsTheLevelFromItsDescription) {
    const std::string command =
        std::string(TARVOS_TP25PACK) + " clipmesh.tp25 ClipMesh2:level:" + FixtureDir + "/data/level.tc";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = test::read_file("clipmesh.tp25");
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "Level"));
    const ClipMesh2* mesh = ClipMesh2::find("level");
    ASSERT_NE(mesh, nullptr);
    const ClipMesh2::Data& d = mesh->data();
    EXPECT_EQ(d.vertex_count(), 5u);
    EXPECT_EQ(d.triangle_count(), 3u);
    EXPECT_EQ(d.triangle_material(0), 1);
    EXPECT_EQ(d.triangle_material(2), 0);
    EXPECT_EQ(d.triangles[8], 4u);
    EXPECT_EQ(d.extra, 0.25f);
    EXPECT_EQ(d.material_tag_value(0, d.tag_by_name("SURFACE")), 2u);
    EXPECT_EQ(std::string(d.materials[2].name), "solid");
    EXPECT_EQ(d.materials[2].name, d.tags[1].name);
}

} // namespace clipmesh2_test
