// CollisionGeometry2: the OBJ writer against the Python reference payload, loading from a package,
// lookup by handle, and the refusals of a wrong version and of truncated or oversized records.
#include "Core/ct/Handle.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_Shape.h"
#include "tools/collision_geometry_writer.h"
#include "tools/package_builder.h"

#include "PhysicsTestSupport.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include <cstdlib>

namespace {

using phys_test::count_prefix;
using phys_test::has_line;

const std::string FixtureDir = TARVOS_PHYSICS_TEST_DIR;

std::vector<u8> cube_payload() {
    std::vector<u8> payload;
    std::string error;
    EXPECT_TRUE(tp25::collision_geometry_payload(test::read_file(FixtureDir + "/data/cube.obj"), payload, error))
        << error;
    return payload;
}

void put_u32(std::vector<u8>& bytes, u32 v) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(u8(v >> (8 * i)));
}

// The record a pool is handed: its 20-byte header, then the payload.
std::vector<u8> record(const std::vector<u8>& payload, u8 version = 1) {
    ResourceHeader header;
    header.record_size = 16 + u32(payload.size());
    header.class_key = StringUtil::hash("CollisionGeometry2");
    header.version = version;
    header.payload_size = u32(payload.size());
    std::vector<u8> bytes(ResourceHeader::Size);
    header.encode(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

struct CollisionGeometryTest : phys_test::ScaleFixture {
    CollisionGeometryTest() {
        ResourceCache::Instance()->initialize();
        CollisionGeometry::register_pool();
    }
    ~CollisionGeometryTest() override {
        ResourceCache::Instance()->unload_package("Geometry");
        CollisionGeometry::unregister_pool();
    }
    bool load(const tp25::Package& package) {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tp25::write(package, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        return ResourceCache::Instance()->load_builtin_package(stream, "Geometry");
    }
    CollisionGeometry* get(const char* name) {
        return static_cast<CollisionGeometry*>(Handle::get(Handle(CollisionGeometry::find(name))));
    }
    ResourcePool* pool() { return ResourceCache::Instance()->pool(StringUtil::hash("CollisionGeometry2")); }
};

TEST_F(CollisionGeometryTest, TheWriterLaysOutThePayloadAsThePythonReferenceDoes) {
    const std::string reference = "collision_geometry_ref.bin";
    const std::string command =
        "/usr/bin/python3 " + FixtureDir + "/collision_geometry_ref.py " + FixtureDir + "/data/cube.obj " + reference;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string expected = test::read_file(reference);
    const std::vector<u8> payload = cube_payload();
    ASSERT_EQ(payload.size(), 4u + 8u * 12u + 4u + 36u * 4u);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), expected);

    tp25::register_collision_geometry_writer();
    EXPECT_EQ(tp25::class_version("CollisionGeometry2"), 1);
    EXPECT_NE(tp25::writer("CollisionGeometry2"), nullptr);
}

TEST_F(CollisionGeometryTest, TheWriterRefusesMalformedLinesWithTheirNumber) {
    const struct {
        const char* obj;
        const char* error;
    } cases[] = {
        {"v 1 2\n", "line 1: a vertex needs three numbers"},
        {"v 0 0 0\nv 1 x 0\n", "line 2: a vertex needs three numbers"},
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "line 3: a face needs at least three corners"},
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "line 3: \"3\" is not one of the 2 vertices before it"},
        {"v 0 0 0\nf 1 -2 1\n", "line 2: \"-2\" is not one of the 1 vertices before it"},
        {"v 0 0 0\nf 0 1 1\n", "line 2: \"0\" is not one of the 1 vertices before it"},
    };
    for (const auto& c : cases) {
        std::vector<u8> payload;
        std::string error;
        EXPECT_FALSE(tp25::collision_geometry_payload(c.obj, payload, error)) << c.obj;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(CollisionGeometryTest, APackageBringsTheCubeByName) {
    tp25::Package package;
    package.add("CollisionGeometry2", "cube", 1, cube_payload(), tp25::methodLZ4);
    ASSERT_TRUE(load(package));
    CollisionGeometry* cube = get("cube");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->name().text(), std::string("cube"));
    EXPECT_EQ(cube->vertex_count(), 8u);
    EXPECT_EQ(cube->index_count(), 36u);
    EXPECT_EQ(cube->vertices()[3], 0.5f);
    EXPECT_EQ(cube->indices()[35], 5u);
    EXPECT_EQ(CollisionGeometry::find("sphere"), 0u);

    // The vertices are stored as written; the hull builder scales them.
    set_scale(2.0f);
    CollisionShape* hull = CollisionShape::create_convex_hull(cube->vertices(), cube->vertex_count());
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(cube->vertices()[0], -0.5f);
    EXPECT_EQ(static_cast<btConvexHullShape*>(hull->bt_shape())->getUnscaledPoints()[6], btVector3(1, 1, 1));
    CollisionShape::destroy(hull);

    cube->unload();
    EXPECT_EQ(cube->vertex_count(), 0u);
    EXPECT_EQ(cube->vertices(), nullptr);
}

TEST_F(CollisionGeometryTest, ThePackageToolTurnsAnObjFileIntoTheGeometry) {
    const std::string command =
        std::string(TARVOS_TP25PACK) + " geometry.tp25 CollisionGeometry2:level/cube:" + FixtureDir + "/data/cube.obj";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = test::read_file("geometry.tp25");
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "Geometry"));
    CollisionGeometry* cube = get("level/cube");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->vertex_count(), 8u);
    const std::vector<u8> payload = cube_payload();
    EXPECT_EQ(std::vector<u8>(reinterpret_cast<const u8*>(cube->vertices()),
                              reinterpret_cast<const u8*>(cube->vertices() + 24)),
              std::vector<u8>(payload.begin() + 4, payload.begin() + 100));
    EXPECT_EQ(cube->index_count(), 36u);
}

TEST_F(CollisionGeometryTest, AnotherVersionIsRefusedWithItsMessage) {
    tp25::Package package;
    package.add("CollisionGeometry2", "old", 2, cube_payload());
    load(package);
    EXPECT_EQ(CollisionGeometry::find("old"), 0u);
    EXPECT_TRUE(has_line(log.lines(), "error|CollisionGeometry2|version mismatch in \"old\": need 1, got 2; package "
                                      "must be rebuilt\n"));
    EXPECT_EQ(get("old"), nullptr);
}

TEST_F(CollisionGeometryTest, DamagedRecordsAreRefusedAndKeepWhatWasLoaded) {
    tp25::Package package;
    package.add("CollisionGeometry2", "cube", 1, cube_payload());
    ASSERT_TRUE(load(package));
    CollisionGeometry* cube = get("cube");
    ASSERT_NE(cube, nullptr);

    const std::vector<u8> whole = cube_payload();
    std::vector<u8> huge_vertices, huge_indices(whole.begin(), whole.begin() + 100);
    put_u32(huge_vertices, 0xFFFFFFFFu);
    put_u32(huge_indices, 0x40000000u);
    const struct {
        std::vector<u8> payload;
        const char* error;
    } cases[] = {
        {{}, "\"cube\" is truncated before its vertices count\n"},
        {{8, 0, 0}, "\"cube\" is truncated before its vertices count\n"},
        {std::vector<u8>(whole.begin(), whole.begin() + 50),
         "\"cube\" states 8 vertices (96 bytes), but only 46 bytes are left\n"},
        {std::vector<u8>(whole.begin(), whole.begin() + 100), "\"cube\" is truncated before its indices count\n"},
        {std::vector<u8>(whole.begin(), whole.end() - 1),
         "\"cube\" states 36 indices (144 bytes), but only 143 bytes are left\n"},
        {huge_vertices, "\"cube\" states 4294967295 vertices (51539607540 bytes), but only 0 bytes are left\n"},
        {huge_indices, "\"cube\" states 1073741824 indices (4294967296 bytes), but only 0 bytes are left\n"},
    };
    for (const auto& c : cases) {
        log.clear();
        const std::vector<u8> bytes = record(c.payload);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        EXPECT_FALSE(pool()->recreate("cube", "Geometry", stream)) << c.error;
        EXPECT_TRUE(has_line(log.lines(), std::string("error|CollisionGeometry2|") + c.error)) << c.error;
        EXPECT_EQ(cube->vertex_count(), 8u);
        EXPECT_EQ(cube->index_count(), 36u);
    }
    // A new record of the right form replaces both arrays.
    std::vector<u8> one;
    put_u32(one, 1);
    for (u32 bits : {0x3F800000u, 0x40000000u, 0x40400000u})
        put_u32(one, bits);
    put_u32(one, 0);
    const std::vector<u8> bytes = record(one);
    InMemStream stream(bytes.data(), u32(bytes.size()));
    EXPECT_TRUE(pool()->recreate("cube", "Geometry", stream));
    EXPECT_EQ(cube->vertex_count(), 1u);
    EXPECT_EQ(cube->vertices()[2], 3.0f);
    EXPECT_EQ(cube->index_count(), 0u);
    EXPECT_EQ(cube->indices(), nullptr);
}

} // namespace
