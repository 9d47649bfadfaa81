// The level clip mesh: its rays against closed-form distances and against the library's own all-hits ray
// test on the Stanford bunny, the filtered ray in either report order, the clip query against analytic
// areas of the slab and the exact clipping of single triangles, the settings, the surface queries, the
// empty and geometry-less clip meshes and the physics world's assignment. Levels are written by the
// ClipMesh2 writer from OBJ text.
#include "Core/app/FrameStats.h"
#include "Core/ct/Array.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_ClipMeshRays.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "tools/clipmesh2_writer.h"
#include "tools/package_builder.h"

#include "PhysicsTestSupport.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace clipmesh_test {

using phys_test::has_line;

// Two tags and three materials: "plain" (no tags), "decal" (tag decal), "wet" (decal and wet).
const char* const Description = R"(ClipMesh2 {
    mesh = "level.obj"
    tag { name = "decal" mask = "1" }
    tag { name = "wet" mask = "2" }
    material { name = "plain" tags = "0" }
    material { name = "decal" tags = "1" }
    material { name = "wet" tags = "3" }
})";

// OBJ text of triangles, each listed with its own three vertices.
struct Obj {
    std::ostringstream text;
    u32 vertices = 0;
    Obj& material(const char* name) {
        text << "usemtl " << name << "\n";
        return *this;
    }
    Obj& tri(const Vector3& a, const Vector3& b, const Vector3& c) {
        for (const Vector3& p : {a, b, c})
            text << "v " << p.x << " " << p.y << " " << p.z << "\n";
        text << "f " << vertices + 1 << " " << vertices + 2 << " " << vertices + 3 << "\n";
        vertices += 3;
        return *this;
    }
    // The rectangle [x0, x1] x [z0, z1] at height y, facing up: (x0 z0, x0 z1, x1 z1) and (x0 z0, x1 z1, x1 z0).
    Obj& quad(f32 x0, f32 x1, f32 z0, f32 z1, f32 y) { return tilted(x0, x1, z0, z1, y, 0.0f); }
    // The same rectangle on the plane y = y0 + z tan(angle), the tilt about the x axis.
    Obj& tilted(f32 x0, f32 x1, f32 z0, f32 z1, f32 y0, f32 angle) {
        auto at = [&](f32 x, f32 z) { return Vector3(x, y0 + z * std::tan(angle), z); };
        tri(at(x0, z0), at(x0, z1), at(x1, z1));
        return tri(at(x0, z0), at(x1, z1), at(x1, z0));
    }
    // A vertical wall at x from z0 to z1 and y0 to y1, facing -x.
    Obj& wall(f32 x, f32 z0, f32 z1, f32 y0, f32 y1) {
        tri({x, y0, z0}, {x, y1, z0}, {x, y1, z1});
        return tri({x, y0, z0}, {x, y1, z1}, {x, y0, z1});
    }
    std::string str() const { return text.str(); }
};

std::vector<u8> payload_of(const std::string& obj) {
    std::vector<u8> payload;
    std::string error;
    EXPECT_TRUE(tp25::clipmesh2_payload(Description, obj, payload, error)) << error;
    return payload;
}

f32 area(const Array<Vector3>& p) {
    f32 sum = 0.0f;
    for (u32 i = 0; i + 2 < p.count(); i += 3)
        sum += 0.5f * (p[i + 1] - p[i]).cross(p[i + 2] - p[i]).length();
    return sum;
}

const Vector3 Down(0, -1, 0);
const Vector3 North(0, 0, 1);

struct ClipMeshTest : phys_test::SceneFixture {
    ClipMeshTest() { ResourceCache::Instance()->initialize(); }
    // The world's shutdown releases the clip mesh it holds.
    ~ClipMeshTest() override { ResourceCache::Instance()->unload_package("Level"); }
    // Starts the world at the scale and loads the level package of the named meshes.
    void level(f32 scale, const std::vector<std::pair<std::string, std::vector<u8>>>& meshes) {
        start(scale);
        tp25::Package package;
        for (const auto& [name, payload] : meshes)
            package.add("ClipMesh2", name, 1, payload);
        std::vector<u8> bytes;
        std::string error;
        ASSERT_TRUE(tp25::write(package, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "Level"));
    }
    void level(f32 scale, const std::string& name, const Obj& obj) { level(scale, {{name, payload_of(obj.str())}}); }
    // The world's clip mesh of that name in the group "A" (0x1).
    ClipMesh* assign(const char* name) {
        EXPECT_TRUE(PhysWorld::Instance()->assign_clipmesh(name, "A", 7)) << name;
        return PhysWorld::Instance()->clipmesh();
    }
    // A box of the group at (x, y, z), half extents (hx, hy, hz).
    CollisionObject* box(f32 x, f32 y, f32 z, f32 hx, f32 hy, f32 hz, i32 group = 0x1) {
        return place(shape(CollisionShape::typeBox, hx, hy, hz), x, y, z, group);
    }
};

TEST_F(ClipMeshTest, RayTestReachesAThousandTimesTheDirectionAndHitsTheWholeGroup) {
    level(1.0f, "floor", Obj().quad(-50, 50, -50, 50, 0));
    ClipMesh* mesh = assign("floor");
    ASSERT_NE(mesh, nullptr);
    box(20, 1, 0, 1, 1, 1);
    box(30, 1, 0, 1, 1, 1, 0x2);
    // A compound of two boxes, the second (child 1) at x = 40.
    CollisionShape::CompoundChild children[2] = {{CollisionShape::typeBox, 1, 1, 1, {}},
                                                 {CollisionShape::typeBox, 1, 1, 1, {}}};
    children[0].transform(0, 3) = -100;
    children[1].transform(0, 3) = 40;
    shapes.push_back(CollisionShape::create_compound(2, children));
    place(shapes.back(), 0, 1, 0);
    // Triangle 0 lies where z > x, triangle 1 where z < x.
    const struct {
        Vector3 origin, direction;
        i32 triangle;
        f32 distance;
    } cases[] = {
        {{10, 1500, -5}, {0, -2, 0}, 1, 1500}, {{-10, 1500, 5}, {0, -2, 0}, 0, 1500},
        {{10, 1500, -5}, {0, -1, 0}, -1, -7},  {{-10, 3, 5}, {0, 1, 0}, -1, -7},
        {{-10, 3, 5}, {0, 0, 0}, -1, -7},      {{20, 10, 0}, {0, -1, 0}, -1, 8},
        {{30, 10, 0}, {0, -0.5f, 0}, 1, 10},   {{40, 10, 0}, {0, -1, 0}, -1, 8},
    };
    for (const auto& c : cases) {
        f32 distance = -7;
        EXPECT_EQ(mesh->ray_test(c.origin, c.direction, distance), c.triangle) << c.origin.x << " " << c.origin.y;
        EXPECT_NEAR(distance, c.distance, 1e-3f) << c.origin.x << " " << c.origin.y;
    }
}

class ClipMeshScales : public ClipMeshTest, public ::testing::WithParamInterface<f32> {};

TEST_P(ClipMeshScales, RayCastGivesEveryFloorOfTheMeshWithinAThousandLibraryUnits) {
    const f32 scale = GetParam();
    // The upper floor is triangles 0 and 1, the lower 2 and 3; (1, -2) lies in the second of each.
    level(scale, "floors", Obj().quad(-5, 5, -5, 5, 10).quad(-50, 50, -50, 50, 0));
    ClipMesh* mesh = assign("floors");
    ASSERT_NE(mesh, nullptr);
    box(1, 5, -2, 0.5f, 0.5f, 0.5f);
    const f32 reach = 1000.0f / scale;
    const struct {
        f32 height;
        Vector3 direction;
    } cases[] = {{20, {0, -3, 0}}, {20, {0, -0.001f, 0}}, {600, {0, -1, 0}}, {1100, {0, -1, 0}}};
    for (const auto& c : cases) {
        Array<ClipMesh::RayCastHit> hits;
        hits.push_back({99, 99});
        const u32 n = mesh->ray_cast({1, c.height, -2}, c.direction, hits);
        ASSERT_EQ(n, hits.count());
        std::vector<std::pair<f32, u32>> found;
        for (const auto& h : hits)
            found.push_back({h.distance, h.triangle});
        std::sort(found.begin(), found.end());
        std::vector<std::pair<f32, u32>> expected;
        if (c.height - 10 <= reach)
            expected.push_back({c.height - 10, 1});
        if (c.height <= reach)
            expected.push_back({c.height, 3});
        ASSERT_EQ(found.size(), expected.size()) << c.height;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].first, expected[i].first, 1e-4f * c.height) << c.height;
            EXPECT_EQ(found[i].second, expected[i].second) << c.height;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WorldScales, ClipMeshScales, ::testing::Values(1.0f, 2.0f));

TEST_F(ClipMeshTest, FilteredRayReturnsTheNearestTaggedTriangleInEitherReportOrder) {
    // The nearer floor has no tag: listed first, then listed last.
    level(
        2.0f,
        {{"near-first",
          payload_of(Obj().material("plain").quad(-5, 5, -5, 5, 10).material("decal").quad(-50, 50, -50, 50, 0).str())},
         {"far-first",
          payload_of(
              Obj().material("decal").quad(-50, 50, -50, 50, 0).material("plain").quad(-5, 5, -5, 5, 10).str())}});
    const struct {
        const char* mesh;
        u32 mask;
        i32 triangle;
        f32 distance;
    } cases[] = {
        {"near-first", 0x1, 3, 20}, {"far-first", 0x1, 1, 20}, {"near-first", 0x2, -1, -7}, {"far-first", 0x3, 1, 20}};
    for (const auto& c : cases) {
        ClipMesh* mesh = assign(c.mesh);
        ASSERT_NE(mesh, nullptr);
        f32 distance = -7;
        EXPECT_EQ(mesh->ray_cast_filtered({1, 20, -2}, {0, -5, 0}, c.mask, &distance), c.triangle) << c.mesh;
        EXPECT_NEAR(distance, c.distance, 1e-3f) << c.mesh;
        EXPECT_EQ(mesh->ray_cast_filtered({1, 20, -2}, {0, -5, 0}, c.mask), c.triangle) << c.mesh;
    }

    // The callback itself, fed the two reports in both orders, and a report of another object.
    ClipMesh* mesh = assign("near-first");
    const btCollisionObject* own = mesh->collision_object()->bt_object();
    btCollisionObject other;
    btCollisionWorld::LocalShapeInfo near_info{0, 1}, far_info{0, 3};
    btCollisionWorld::LocalRayResult near_hit(own, &near_info, btVector3(0, 1, 0), 0.01f);
    btCollisionWorld::LocalRayResult far_hit(own, &far_info, btVector3(0, 1, 0), 0.02f);
    btCollisionWorld::LocalRayResult other_hit(&other, &near_info, btVector3(0, 1, 0), 0.005f);
    for (bool far_first : {false, true}) {
        ClipMesh::FilteredRayCallback cb(own, *mesh->data(), 0x1);
        if (far_first) {
            EXPECT_EQ(cb.addSingleResult(far_hit, true), 0.02f);
            EXPECT_EQ(cb.addSingleResult(near_hit, true), 1e10f);
        } else {
            EXPECT_EQ(cb.addSingleResult(near_hit, true), 1e10f);
            EXPECT_EQ(cb.addSingleResult(far_hit, true), 0.02f);
        }
        EXPECT_EQ(cb.addSingleResult(other_hit, true), 1e10f);
        EXPECT_EQ(cb._triangle, 3);
        EXPECT_EQ(cb.m_closestHitFraction, 0.02f);
    }
    // After a rejected report has left the ray at full length, a farther tagged triangle changes nothing.
    ClipMesh::FilteredRayCallback nearest(own, *mesh->data(), 0x1);
    btCollisionWorld::LocalShapeInfo tagged_info{0, 2};
    btCollisionWorld::LocalRayResult tagged_hit(own, &tagged_info, btVector3(0, 1, 0), 0.01f);
    EXPECT_EQ(nearest.addSingleResult(tagged_hit, true), 0.01f);
    EXPECT_EQ(nearest.addSingleResult(near_hit, true), 1e10f);
    EXPECT_EQ(nearest.addSingleResult(far_hit, true), 1e10f);
    EXPECT_EQ(nearest._triangle, 2);

    test::AssertRecorder asserts;
    ClipMesh::FilteredRayCallback cb(own, *mesh->data(), 0x1);
    btCollisionWorld::LocalRayResult bare(own, nullptr, btVector3(0, 1, 0), 0.5f);
    EXPECT_EQ(cb.addSingleResult(bare, true), 1e10f);
    EXPECT_TRUE(asserts.fired("ray_result.m_localShapeInfo"));
    EXPECT_EQ(cb._triangle, -1);
}

// The bunny's triangles and distances on 1000 random rays, against the library's all-hits test on its own
// tree of the same mesh.
struct LibraryHits : btCollisionWorld::RayResultCallback {
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
        hits.push_back({r.m_hitFraction, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1});
        m_collisionObject = r.m_collisionObject;
        return 1.0f;
    }
    std::vector<std::pair<f32, i32>> hits;
};

TEST_F(ClipMeshTest, RayCastOnTheBunnyFindsWhatTheLibraryFinds) {
    const std::filesystem::path file = TARVOS_BUNNY_OBJ;
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "the bunny mesh is not installed (npm unavailable): " << file;
    const std::string obj = test::read_file(file.string());
    const f32 scale = 2.0f;
    level(scale, {{"bunny", payload_of(obj)}});
    ClipMesh* mesh = assign("bunny");
    ASSERT_NE(mesh, nullptr);

    // The reference: the OBJ read here, in library units, in a collision world of its own.
    std::vector<f32> vertices;
    std::vector<int> triangles;
    std::istringstream lines(obj);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        f32 x = 0, y = 0, z = 0;
        if (kind == "v" && in >> x >> y >> z) {
            for (f32 v : {x, y, z})
                vertices.push_back(v * scale);
        } else if (kind == "f") {
            for (int i = 0, k = 0; i < 3 && in >> k; ++i)
                triangles.push_back(k - 1);
        }
    }
    ASSERT_EQ(triangles.size(), size_t(3 * mesh->data()->triangle_count()));
    btTriangleIndexVertexArray array(int(triangles.size() / 3), triangles.data(), 12, int(vertices.size() / 3),
                                     vertices.data(), 12);
    btBvhTriangleMeshShape reference_shape(&array, true, true);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld reference_world(&dispatcher, &broadphase, &config);
    btCollisionObject reference_object;
    reference_object.setCollisionShape(&reference_shape);
    reference_world.addCollisionObject(&reference_object);

    // Rays from a sphere of radius 20 around the bunny towards points inside its box.
    u32 state = 12345;
    auto uniform = [&](f32 lo, f32 hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * f32(state >> 8) / f32(1 << 24);
    };
    u32 rays_with_hits = 0;
    for (int i = 0; i < 1000; ++i) {
        const Vector3 centre(0, 5, 0);
        Vector3 from(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        from = centre + from.safe_normalized() * 20.0f;
        const Vector3 target(uniform(-5, 5), uniform(0, 9.7f), uniform(-3.8f, 3.8f));
        const Vector3 direction = target - from;
        Array<ClipMesh::RayCastHit> hits;
        mesh->ray_cast(from, direction, hits);

        LibraryHits expected;
        const btVector3 a(from.x * scale, from.y * scale, from.z * scale);
        const Vector3 unit = direction.safe_normalized() * 1000.0f;
        reference_world.rayTest(a, a + btVector3(unit.x, unit.y, unit.z), expected);
        std::vector<std::pair<i32, f32>> want, got;
        for (const auto& [fraction, triangle] : expected.hits)
            want.push_back({triangle, fraction * 1000.0f / scale});
        for (const auto& h : hits)
            got.push_back({i32(h.triangle), h.distance});
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), want.size()) << "ray " << i;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].first, want[k].first) << "ray " << i;
            EXPECT_NEAR(got[k].second, want[k].second, 1e-4f) << "ray " << i;
        }
        rays_with_hits += got.empty() ? 0 : 1;
    }
    // Most rays aim at the bunny's body.
    EXPECT_GT(rays_with_hits, 300u);
    reference_world.removeCollisionObject(&reference_object);
}

// A probe straight down from (0, 10, 0) onto the top of a small box of the group at the origin: the slab is
// x and z in [-1, 1]. Each level has one triangle at height 0 that the probe misses.
TEST_F(ClipMeshTest, TrianglesAreCutToTheSlabAroundTheProbeHit) {
    const struct {
        const char* name;
        Vector3 a, b, c;
        u32 triangles;
        f32 area;
    } cases[] = {
        {"outside", {2, 0, 0}, {3, 0, 0}, {2.5f, 0, 1}, 0, 0},
        {"inside", {0.2f, 0, 0.2f}, {0.8f, 0, 0.2f}, {0.5f, 0, 0.8f}, 1, 0.18f},
        {"one corner beyond", {0.2f, 0, 0.2f}, {0.8f, 0, 0.2f}, {0.5f, 0, 1.8f}, 2, 0.36f},
        {"two corners beyond", {0.5f, 0, 0.2f}, {0.8f, 0, 1.8f}, {0.2f, 0, 1.8f}, 1, 0.12f},
    };
    std::vector<std::pair<std::string, std::vector<u8>>> meshes;
    for (const auto& c : cases)
        meshes.push_back({c.name, payload_of(Obj().tri(c.a, c.b, c.c).str())});
    level(1.0f, meshes);
    box(0, -0.5f, 0, 0.1f, 0.5f, 0.1f);
    for (const auto& c : cases) {
        ClipMesh* mesh = assign(c.name);
        ASSERT_NE(mesh, nullptr);
        Array<Vector3> positions;
        Array<ClipMesh::TexCoord> texcoords;
        EXPECT_EQ(mesh->clip_triangles({0, 10, 0}, Down, North, 2, 2, positions, texcoords, {}), c.triangles > 0)
            << c.name;
        EXPECT_EQ(positions.count(), 3 * c.triangles) << c.name;
        EXPECT_EQ(texcoords.count(), positions.count()) << c.name;
        EXPECT_NEAR(area(positions), c.area, 1e-5f) << c.name;
        for (const Vector3& p : positions) {
            EXPECT_LE(std::fabs(p.x), 1 + 1e-5f) << c.name;
            EXPECT_LE(std::fabs(p.z), 1 + 1e-5f) << c.name;
        }
    }
}

TEST_F(ClipMeshTest, PolygonClippingFollowsEachEdgeAcrossThePlane) {
    using Clip = ClipMesh::TriangleClipCallback;
    const Clip::Plane keep_below_one{{0, 0, -1}, 1};
    const Vector3 tri[3] = {{0, 0, 0}, {2, 0, 2}, {0, 0, 2}};
    Vector3 out[Clip::MaxVertices];
    // Edge (2 -> 0) comes in: its crossing, then corner 0; edge (0 -> 1) goes out: its crossing; edge (1 -> 2)
    // stays out.
    ASSERT_EQ(Clip::clip_polygon(tri, 3, keep_below_one, out), 3u);
    EXPECT_EQ(out[0], Vector3(0, 0, 1));
    EXPECT_EQ(out[1], Vector3(0, 0, 0));
    EXPECT_EQ(out[2], Vector3(1, 0, 1));
    const Clip::Plane keep_above_three{{0, 0, 1}, -3};
    EXPECT_EQ(Clip::clip_polygon(tri, 3, keep_above_three, out), 0u);
    EXPECT_EQ(Clip::clip_polygon(tri, 0, keep_below_one, out), 0u);
    const Clip::Plane keep_all{{0, 0, 1}, 5};
    ASSERT_EQ(Clip::clip_polygon(tri, 3, keep_all, out), 3u);
    EXPECT_EQ(out[2], tri[2]);
}

TEST_P(ClipMeshScales, GroundOfAnyTiltGivesTheSlabsAreaAndItsTextureSquare) {
    const f32 scale = GetParam();
    const struct { f32 angle, w, h; } cases[] = {{0, 2, 2}, {0, 1, 3}, {0.5f, 2, 1}, {1.0f, 1.5f, 1.5f}};
    std::vector<std::pair<std::string, std::vector<u8>>> meshes;
    for (const auto& c : cases)
        meshes.push_back(
            {"tilt " + std::to_string(meshes.size()), payload_of(Obj().tilted(-20, 20, -20, 20, 0, c.angle).str())});
    level(scale, meshes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ClipMesh* mesh = assign(("tilt " + std::to_string(i)).c_str());
        ASSERT_NE(mesh, nullptr);
        const Vector3 origin(0.3f, 10, -0.2f), hit(0.3f, -0.2f * std::tan(c.angle), -0.2f);
        Array<Vector3> positions;
        Array<ClipMesh::TexCoord> texcoords;
        ASSERT_TRUE(mesh->clip_triangles(origin, {0, -4, 0}, North, c.w, c.h, positions, texcoords, {})) << c.angle;
        EXPECT_NEAR(area(positions), c.w * c.h / std::cos(c.angle), 2e-4f) << c.angle;
        ASSERT_EQ(texcoords.count(), positions.count());
        f32 lo = 1, hi = 0;
        for (u32 k = 0; k < positions.count(); ++k) {
            // The width runs along down x north = -x, the height along north.
            const f32 u = 0.5f + (positions[k].x - hit.x) / c.w, v = 0.5f - (positions[k].z - hit.z) / c.h;
            EXPECT_NEAR(texcoords[k].u, u, 1e-5f) << c.angle;
            EXPECT_NEAR(texcoords[k].v, v, 1e-5f) << c.angle;
            lo = std::min({lo, texcoords[k].u, texcoords[k].v});
            hi = std::max({hi, texcoords[k].u, texcoords[k].v});
            EXPECT_NEAR(positions[k].y, positions[k].z * std::tan(c.angle), 1e-4f) << c.angle;
        }
        EXPECT_NEAR(lo, 0.0f, 1e-5f) << c.angle;
        EXPECT_NEAR(hi, 1.0f, 1e-5f) << c.angle;
    }
}

TEST_F(ClipMeshTest, AngleDepthAndTagSettingsChooseTheTriangles) {
    // A floor with a decal half (x < 0) and a plain half, and a wall through the slab at x = 0.5 from y -1
    // to 1. The probe from (-0.3, 1, 0.4) hits the floor's decal half; the slab is x in [-1.3, 0.7] and z
    // in [-0.6, 1.4]: 2.6 of decal floor, 1.4 of plain floor, 4 of wall.
    level(
        1.0f, "room",
        Obj().material("decal").quad(-3, 0, -3, 3, 0).material("plain").quad(0, 3, -3, 3, 0).wall(0.5f, -3, 3, -1, 1));
    ClipMesh* mesh = assign("room");
    ASSERT_NE(mesh, nullptr);
    auto settings = [](u8 angle, f32 max_angle, u8 depth, f32 max_depth, u8 tags, u32 mask) {
        ClipMesh::ClipSettings s;
        s.check_angle = angle, s.max_angle = max_angle, s.check_depth = depth, s.max_depth = max_depth;
        s.check_tag_mask = tags, s.tag_mask = mask;
        return s;
    };
    const struct {
        const char* name;
        ClipMesh::ClipSettings settings;
        f32 area;
    } cases[] = {
        {"no checks", settings(0, 0.5f, 0, 0.5f, 0, 0x2), 8},
        {"walls skipped", settings(1, 0.5f, 0, 0, 0, 0), 4},
        {"walls kept above a right angle", settings(1, 2.0f, 0, 0, 0, 0), 8},
        {"deep wall corners", settings(0, 0, 1, 1.5f, 0, 0), 4},
        {"everything too deep", settings(0, 0, 1, 0.5f, 0, 0), 0},
        {"decal tag", settings(0, 0, 0, 0, 1, 0x1), 2.6f},
        {"decal or wet", settings(0, 0, 0, 0, 1, 0x3), 2.6f},
        {"wet tag", settings(0, 0, 0, 0, 1, 0x2), 0},
        {"all tags test nothing", settings(0, 0, 0, 0, 1, 0xFFFFFFFFu), 8},
        {"decal floor only", settings(1, 0.5f, 1, 1.5f, 1, 0x1), 2.6f},
    };
    for (const auto& c : cases) {
        Array<Vector3> positions;
        Array<ClipMesh::TexCoord> texcoords;
        EXPECT_EQ(mesh->clip_triangles({-0.3f, 1, 0.4f}, Down, North, 2, 2, positions, texcoords, c.settings),
                  c.area > 0)
            << c.name;
        EXPECT_NEAR(area(positions), c.area, 1e-4f) << c.name;
    }
}

TEST_F(ClipMeshTest, MaterialIndicesOutsideTheTableFailTheTagTest) {
    std::vector<u8> payload = payload_of(Obj().quad(-3, 3, -3, 3, 0).str());
    payload[payload.size() - 1] = 9;
    payload[payload.size() - 2] = 9;
    level(1.0f, {{"broken", payload}});
    ClipMesh* mesh = assign("broken");
    ASSERT_NE(mesh, nullptr);
    Array<Vector3> positions;
    Array<ClipMesh::TexCoord> texcoords;
    ClipMesh::ClipSettings settings;
    settings.check_tag_mask = 1;
    settings.tag_mask = 0x1;
    test::AssertRecorder asserts;
    EXPECT_FALSE(mesh->clip_triangles({-0.3f, 1, 0.4f}, Down, North, 2, 2, positions, texcoords, settings));
    EXPECT_TRUE(asserts.fired("index < count()"));
    EXPECT_EQ(positions.count(), 0u);
    settings.tag_mask = 0xFFFFFFFFu;
    EXPECT_TRUE(mesh->clip_triangles({-0.3f, 1, 0.4f}, Down, North, 2, 2, positions, texcoords, settings));
    EXPECT_NEAR(area(positions), 4, 1e-4f);
    EXPECT_EQ(mesh->ray_cast_filtered({-0.3f, 1, 0.4f}, Down, 0xFFFFFFFFu), -1);
}

TEST_F(ClipMeshTest, TwoFloorsUnderTheProbeAreEachClippedAroundTheirOwnHit) {
    level(1.0f, "floors", Obj().quad(-5, 5, -5, 5, 0).quad(-5, 5, -5, 5, -20));
    ClipMesh* mesh = assign("floors");
    ASSERT_NE(mesh, nullptr);
    Array<Vector3> positions;
    Array<ClipMesh::TexCoord> texcoords;
    ASSERT_TRUE(mesh->clip_triangles({0.3f, 5, -0.2f}, Down, North, 2, 2, positions, texcoords, {}));
    Array<Vector3> upper, lower;
    for (const Vector3& p : positions)
        (p.y > -10 ? upper : lower).push_back(p);
    EXPECT_NEAR(area(upper), 4, 1e-4f);
    EXPECT_NEAR(area(lower), 4, 1e-4f);
    for (const ClipMesh::TexCoord& t : texcoords) {
        EXPECT_GE(t.u, -1e-5f);
        EXPECT_LE(t.u, 1 + 1e-5f);
        EXPECT_GE(t.v, -1e-5f);
        EXPECT_LE(t.v, 1 + 1e-5f);
    }
    // A probe that misses the level leaves empty outputs.
    EXPECT_FALSE(mesh->clip_triangles({30, 5, 0}, Down, North, 2, 2, positions, texcoords, {}));
    EXPECT_EQ(positions.count(), 0u);
    // A rectangle without area gives nothing.
    for (const auto& [w, h] : {std::pair<f32, f32>{0, 2}, {2, 0}, {-1, 2}, {2, std::nanf("")}}) {
        positions.push_back({1, 2, 3});
        EXPECT_FALSE(mesh->clip_triangles({0.3f, 5, -0.2f}, Down, North, w, h, positions, texcoords, {})) << w << h;
        EXPECT_EQ(positions.count(), 0u);
    }
    // An up along the probe has no width axis: the hit adds nothing.
    test::AssertRecorder asserts;
    EXPECT_FALSE(mesh->clip_triangles({0.3f, 5, -0.2f}, Down, Down, 2, 2, positions, texcoords, {}));
    EXPECT_TRUE(asserts.fired("Mathf::abs(len) > 0.0f"));
    EXPECT_EQ(positions.count(), 0u);
}

// A floor of four quads over [-2, 2] x [-2, 2], each split along its diagonal from (x0, z0) to (x1, z1).
// A probe on an edge hits both triangles there, one on a vertex the six that meet at it; the flat floor
// still gives the slab's area once, as a probe inside one triangle does.
TEST_F(ClipMeshTest, AProbeOnASharedEdgeOrVertexClipsEachTriangleOnce) {
    Obj floor;
    for (f32 x0 : {-2.0f, 0.0f})
        for (f32 z0 : {-2.0f, 0.0f})
            floor.quad(x0, x0 + 2, z0, z0 + 2, 0);
    level(1.0f, "floor", floor);
    ClipMesh* mesh = assign("floor");
    ASSERT_NE(mesh, nullptr);
    const struct {
        const char* name;
        Vector3 origin;
        u32 hits;
    } cases[] = {
        {"inside a triangle", {0.5f, 5, 0.25f}, 1},
        {"on a diagonal", {0.5f, 5, 0.5f}, 2},
        {"on an edge between quads", {0, 5, 1}, 2},
        {"on the middle vertex", {0, 5, 0}, 6},
    };
    for (const auto& c : cases) {
        Array<RayHit> hits;
        EXPECT_EQ(PhysWorld::Instance()->ray_test_all(c.origin, c.origin + Down * 10, -1, hits), c.hits) << c.name;
        Array<Vector3> positions;
        Array<ClipMesh::TexCoord> texcoords;
        ASSERT_TRUE(mesh->clip_triangles(c.origin, Down, North, 2, 2, positions, texcoords, {})) << c.name;
        EXPECT_NEAR(area(positions), 4, 1e-4f) << c.name;
        EXPECT_EQ(texcoords.count(), positions.count()) << c.name;
    }
}

TEST_F(ClipMeshTest, SurfaceQueriesAnswerFromTheResource) {
    const f32 angle = 0.4f;
    level(2.0f, "slope", Obj().material("wet").tilted(-5, 5, -5, 5, 0, angle).material("decal").quad(-1, 1, -1, 1, 9));
    ClipMesh* mesh = assign("slope");
    ASSERT_NE(mesh, nullptr);
    for (u32 t : {0u, 1u}) {
        const Vector3 n = mesh->triangle_normal(t);
        EXPECT_NEAR(n.x, 0, 1e-6f);
        EXPECT_NEAR(n.y, std::cos(angle), 1e-6f);
        EXPECT_NEAR(n.z, -std::sin(angle), 1e-6f);
    }
    test::AssertRecorder asserts;
    EXPECT_EQ(mesh->triangle_normal(4), Vector3(0, 0, 0));
    EXPECT_EQ(mesh->triangle_normal(0x60000000u), Vector3(0, 0, 0));
    EXPECT_TRUE(asserts.fired("index < count()"));

    EXPECT_EQ(mesh->triangle_material(0), 2);
    EXPECT_EQ(mesh->triangle_material(3), 1);
    EXPECT_EQ(mesh->triangle_material(4), -1);
    EXPECT_EQ(mesh->tag_by_name("WET"), 1);
    EXPECT_EQ(mesh->tag_by_name("lava"), -1); // no such tag, not the tag count
    EXPECT_EQ(mesh->tag_by_name(""), -1);
    EXPECT_EQ(mesh->tag_mask("decal;wet"), 0x3u);
    EXPECT_TRUE(mesh->material_has_tags(2, 0x2));
    EXPECT_FALSE(mesh->material_has_tags(1, 0x2));
    EXPECT_EQ(mesh->material_tags(2), 3u);
    EXPECT_EQ(mesh->material_tag_value(2, 1), 2u);
    EXPECT_EQ(mesh->material_tag_value(0, 1), 0u);

    // The triangle a ray found, then its material's tag: the upper square is decal, not wet.
    f32 distance = 0;
    const i32 hit = mesh->ray_test({0.5f, 20, -0.2f}, Down, distance);
    EXPECT_NEAR(distance, 11, 1e-4f);
    ASSERT_GE(hit, 2);
    EXPECT_FALSE(mesh->material_has_tags(u32(mesh->triangle_material(u32(hit))), mesh->tag_mask("wet")));
}

// The footstep probe: a ray down onto the Python-built floor of five tagged squares finds each square's
// triangle, and the object it belongs to answers each tag's value as clipmesh2_ref.py computes it.
TEST_F(ClipMeshTest, TheObjectOfTheTriangleBelowAnswersItsTagValuesAsThePythonFloor) {
    const std::string dir = TARVOS_PHYSICS_TEST_DIR;
    const std::string command = "/usr/bin/python3 " + dir + "/clipmesh2_ref.py";
    ASSERT_EQ(std::system((command + " footstep footstep.bin footstep.txt").c_str()), 0);
    ASSERT_EQ(std::system((command + " --probes footstep footstep-probes.txt").c_str()), 0);
    const std::string bytes = test::read_file("footstep.bin");
    level(1.0f, {{"footstep", std::vector<u8>(bytes.begin(), bytes.end())}});
    ClipMesh* mesh = assign("footstep");
    ASSERT_NE(mesh, nullptr);
    const i32 tags[] = {mesh->tag_by_name("FootStep"), mesh->tag_by_name("ground"), mesh->tag_by_name("DecalType")};
    EXPECT_EQ(tags[0], 0);
    std::istringstream probes(test::read_file("footstep-probes.txt"));
    u32 checked = 0;
    for (std::string line; std::getline(probes, line); ++checked) {
        std::istringstream in(line);
        f32 x = 0, z = 0;
        i32 triangle = 0, object = 0;
        u32 values[3] = {};
        ASSERT_TRUE(in >> x >> z >> triangle >> object >> values[0] >> values[1] >> values[2]) << line;
        f32 distance = -1;
        const i32 hit = mesh->ray_test({x, 10, z}, Down, distance);
        EXPECT_EQ(hit, triangle) << line;
        if (hit < 0)
            continue;
        EXPECT_NEAR(distance, 10, 1e-4f) << line;
        EXPECT_EQ(mesh->triangle_material(u32(hit)), object) << line;
        for (u32 t = 0; t < 3; ++t)
            EXPECT_EQ(mesh->object_tag_value(object, tags[t]), values[t]) << line << " tag " << t;
    }
    EXPECT_EQ(checked, 7u);
    // No object, no tag, a tag or object out of range, no data: 0.
    EXPECT_EQ(mesh->object_tag_value(-1, tags[0]), 0u);
    EXPECT_EQ(mesh->object_tag_value(3, -1), 0u);
    EXPECT_EQ(mesh->object_tag_value(3, mesh->tag_by_name("lava")), 0u);
    EXPECT_EQ(mesh->object_tag_value(5, 0), 0u);
    EXPECT_EQ(ClipMesh().object_tag_value(3, 0), 0u);
}

TEST_F(ClipMeshTest, WithoutDataOrGeometryTheQueriesFindNothingAndKeepTheirOutputs) {
    Obj bare;
    bare.text << "v 0 0 0\nv 1 0 0\nv 0 0 1\n";
    level(1.0f, "bare", bare);

    test::AssertRecorder asserts;
    ClipMesh empty;
    f32 distance = -7;
    Array<ClipMesh::RayCastHit> hits;
    hits.push_back({5, 5});
    Array<Vector3> positions;
    positions.push_back({1, 2, 3});
    Array<ClipMesh::TexCoord> texcoords;
    texcoords.push_back({0.25f, 0.75f});
    EXPECT_EQ(empty.ray_test({0, 1, 0}, Down, distance), -1);
    EXPECT_EQ(empty.ray_cast({0, 1, 0}, Down, hits), 0u);
    EXPECT_TRUE(asserts.fired("_data"));
    asserts.clear();
    EXPECT_EQ(empty.ray_cast_filtered({0, 1, 0}, Down, 1, &distance), -1);
    EXPECT_TRUE(asserts.fired("_data"));
    EXPECT_FALSE(empty.clip_triangles({0, 1, 0}, Down, North, 2, 2, positions, texcoords, {}));
    EXPECT_EQ(distance, -7);
    EXPECT_EQ(hits.count(), 1u);
    EXPECT_EQ(positions.count(), 1u);
    EXPECT_EQ(texcoords.count(), 1u);
    EXPECT_EQ(empty.triangle_normal(0), Vector3(0, 0, 0));
    EXPECT_EQ(empty.triangle_material(0), -1);
    EXPECT_EQ(empty.tag_by_name("decal"), -1);
    EXPECT_EQ(empty.tag_mask("decal"), 0u);
    EXPECT_FALSE(empty.material_has_tags(0, 1));
    EXPECT_EQ(empty.material_tags(1), 0u);
    EXPECT_EQ(empty.material_tag_value(1, 0), 0u);
    EXPECT_EQ(empty.collision_group(), 0u);

    // Vertices without triangles: the data answers, the rays and the clip find nothing.
    log.clear();
    ClipMesh geometryless;
    EXPECT_FALSE(geometryless.load("bare"));
    EXPECT_TRUE(has_line(log.lines(), "error|ClipMesh|there's no any geometry in \"bare\", clipmesh not created\n"));
    ASSERT_NE(geometryless.data(), nullptr);
    EXPECT_EQ(geometryless.tag_by_name("wet"), 1);
    EXPECT_EQ(geometryless.material_tags(2), 3u);
    asserts.clear();
    EXPECT_EQ(geometryless.ray_cast({0, 1, 0}, Down, hits), 0u);
    EXPECT_EQ(geometryless.ray_cast_filtered({0, 1, 0}, Down, 1), -1);
    EXPECT_FALSE(asserts.fired("_data"));
    EXPECT_FALSE(geometryless.clip_triangles({0, 1, 0}, Down, North, 2, 2, positions, texcoords, {}));
    EXPECT_EQ(positions.count(), 1u);

    // No resource: false without a message of the clip mesh or the world (the cache warns), and the world
    // holds no clip mesh.
    log.clear();
    EXPECT_FALSE(geometryless.load("missing"));
    EXPECT_EQ(geometryless.data(), nullptr);
    EXPECT_FALSE(PhysWorld::Instance()->assign_clipmesh("missing", "A", 0));
    EXPECT_EQ(PhysWorld::Instance()->clipmesh(), nullptr);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.rfind("warning|ResourceCache|", 0), 0u) << line;
}

TEST_F(ClipMeshTest, AssigningAgainReplacesTheWorldsClipMeshAndEveryRayCounts) {
    level(1.0f, {{"first", payload_of(Obj().quad(-5, 5, -5, 5, 0).str())},
                 {"second", payload_of(Obj().quad(-5, 5, -5, 5, 3).quad(-5, 5, -5, 5, 1).str())},
                 {"bare", payload_of("v 0 0 0\n")}});
    PhysWorld* w = PhysWorld::Instance();
    log.clear();
    ClipMesh* first = assign("first");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(has_line(log.lines(), "note|PhysWorld|assigned clipmesh \"first\", cd-group \"A\" (00000001)\n"));
    EXPECT_EQ(first->collision_group(), 0x1u);
    EXPECT_EQ(first->collision_object()->usertype(), 7);
    EXPECT_EQ(first->collision_object()->owner(), first);
    EXPECT_EQ(world()->getNumCollisionObjects(), 1);

    ASSERT_TRUE(w->assign_clipmesh("second", "A;B", 9));
    ClipMesh* second = w->clipmesh();
    EXPECT_EQ(world()->getNumCollisionObjects(), 1);
    EXPECT_EQ(second->collision_group(), 0x3u);
    Array<ClipMesh::RayCastHit> hits;
    EXPECT_EQ(second->ray_cast({1, 10, -2}, Down, hits), 2u);

    const i32 rays = PhysWorld::stat_index(PhysWorld::statRaytestCount);
    ASSERT_GE(rays, 0);
    FrameStats::reset(-1);
    f32 distance = 0;
    Array<Vector3> positions;
    Array<ClipMesh::TexCoord> texcoords;
    second->ray_test({1, 10, -2}, Down, distance);
    second->ray_test({1, 10, -2}, {0, 0, 0}, distance);
    second->ray_cast({1, 10, -2}, Down, hits);
    second->ray_cast({1, 10, -2}, {0, 0, 0}, hits);
    second->ray_cast_filtered({1, 10, -2}, Down, 1);
    second->clip_triangles({1, 10, -2}, Down, North, 1, 1, positions, texcoords, {});
    ClipMesh geometryless;
    geometryless.load("bare");
    geometryless.ray_test({1, 10, -2}, Down, distance);
    EXPECT_EQ(FrameStats::value(u32(rays)), 7u);

    w->release_clipmesh();
    EXPECT_EQ(w->clipmesh(), nullptr);
    EXPECT_EQ(world()->getNumCollisionObjects(), 0);
    ASSERT_NE(assign("first"), nullptr);
    EXPECT_FALSE(w->assign_clipmesh("bare", "A", 0));
    EXPECT_EQ(w->clipmesh(), nullptr);
    EXPECT_EQ(world()->getNumCollisionObjects(), 0);
    // The shutdown takes a held clip mesh out of the world.
    ASSERT_NE(assign("first"), nullptr);
}

} // namespace clipmesh_test
