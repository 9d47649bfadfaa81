// CollisionShape_TriMesh: the tree over its copies against one built directly in the library over the
// same arrays (bounds and ray hits), the empty mesh, and the internal-edge information keeping a box's
// contacts on a tessellated floor at the floor's normal.
#include "Driver/video/VideoTestSupport.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_TriMeshShape.h"

#include "PhysicsTestSupport.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <cmath>

namespace trimesh_test {

// A flat floor at y = 0 of size x size unit quads from (-size/2, -size/2), two triangles each, both
// facing +y.
struct Floor {
    explicit Floor(int size) {
        for (int z = 0; z <= size; ++z)
            for (int x = 0; x <= size; ++x)
                vertices.insert(vertices.end(), {f32(x - size / 2), 0.0f, f32(z - size / 2)});
        auto at = [&](int x, int z) { return u32(z * (size + 1) + x); };
        for (int z = 0; z < size; ++z)
            for (int x = 0; x < size; ++x)
                triangles.insert(triangles.end(),
                                 {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x + 1, z)});
    }
    u32 vertex_count() const { return u32(vertices.size() / 3); }
    u32 triangle_count() const { return u32(triangles.size() / 3); }
    std::vector<f32> vertices;
    std::vector<u32> triangles;
};

struct RayHit {
    bool hit;
    f32 fraction;
    btVector3 normal;
};

RayHit cast(btCollisionShape* shape, const btVector3& from, const btVector3& to) {
    btCollisionObject object;
    object.setCollisionShape(shape);
    btTransform from_t, to_t;
    from_t.setIdentity();
    to_t.setIdentity();
    from_t.setOrigin(from);
    to_t.setOrigin(to);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    btCollisionWorld::rayTestSingle(from_t, to_t, &object, shape, object.getWorldTransform(), result);
    return {result.hasHit(), f32(result.m_closestHitFraction), result.m_hitNormalWorld};
}

struct TriMeshShapeTest : phys_test::SceneFixture {
    CollisionShape_TriMesh* mesh() {
        return static_cast<CollisionShape_TriMesh*>(shape(CollisionShape::typeTriMesh, 1.0f, 2.0f, 3.0f));
    }
};

TEST_F(TriMeshShapeTest, TheTreeAnswersAsOneBuiltDirectlyOverTheSameArrays) {
    // A bumpy floor: every other vertex raised, so the hits differ in height and normal.
    Floor floor(6);
    for (size_t i = 1; i < floor.vertices.size(); i += 6)
        floor.vertices[i] = 0.25f;
    CollisionShape_TriMesh* trimesh = mesh();
    ASSERT_NE(trimesh, nullptr);
    EXPECT_EQ(trimesh->kind(), u32(CollisionShape::typeTriMesh));
    EXPECT_EQ(trimesh->bt_shape(), nullptr);
    EXPECT_EQ(trimesh->c(), 3.0f);
    ASSERT_TRUE(trimesh->build_mesh(floor.vertices.data(), floor.vertex_count(), floor.triangles.data(),
                                    floor.triangle_count()));
    trimesh->build_triangle_info_map();
    ASSERT_NE(trimesh->triangle_info_map(), nullptr);
    // The shape reads its copies, not the caller's arrays.
    EXPECT_NE(trimesh->vertices(), floor.vertices.data());
    EXPECT_EQ(trimesh->vertex_count(), 49u);
    EXPECT_EQ(trimesh->triangle_count(), 72u);

    btTriangleIndexVertexArray direct_mesh(int(floor.triangle_count()), reinterpret_cast<int*>(floor.triangles.data()),
                                           12, int(floor.vertex_count()), floor.vertices.data(), 12);
    btBvhTriangleMeshShape direct(&direct_mesh, true, true);
    phys_test::expect_same_aabb(trimesh->bt_shape(), direct);

    const btVector3 rays[][2] = {
        {{0.2f, 5, 0.3f}, {0.2f, -5, 0.3f}}, {{-2.7f, 5, 2.1f}, {-2.7f, -5, 2.1f}}, {{1, 5, 1}, {1, -5, 1}},
        {{-5, 2, -5}, {5, -1, 4}},           {{2.9f, 1, -2.9f}, {-3, -1, 3}},       {{4, 5, 4}, {4, -5, 4}},
        {{0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}},
    };
    for (const auto& ray : rays) {
        const RayHit ours = cast(trimesh->bt_shape(), ray[0], ray[1]);
        const RayHit theirs = cast(&direct, ray[0], ray[1]);
        EXPECT_EQ(ours.hit, theirs.hit) << ray[0].x() << " " << ray[0].z();
        EXPECT_EQ(ours.fraction, theirs.fraction);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ours.normal[i], theirs.normal[i]);
    }
}

TEST_F(TriMeshShapeTest, VerticesWithoutTrianglesKeepTheirCopyAndMakeNoLibraryShape) {
    const f32 vertices[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    CollisionShape_TriMesh* trimesh = mesh();
    ASSERT_TRUE(trimesh->build_mesh(vertices, 3, nullptr, 0));
    trimesh->build_triangle_info_map();
    EXPECT_EQ(trimesh->bt_shape(), nullptr);
    EXPECT_EQ(trimesh->triangle_info_map(), nullptr);
    EXPECT_EQ(trimesh->vertex_count(), 3u);
    EXPECT_EQ(trimesh->vertices()[3], 1.0f);
    EXPECT_FALSE(trimesh->build_mesh(vertices, 3, nullptr, 0));
}

TEST_F(TriMeshShapeTest, ABoxSlidingOverInternalEdgesKeepsTheFloorNormal) {
    start();
    Floor floor(10);
    CollisionShape_TriMesh* trimesh = mesh();
    ASSERT_TRUE(trimesh->build_mesh(floor.vertices.data(), floor.vertex_count(), floor.triangles.data(),
                                    floor.triangle_count()));
    trimesh->build_triangle_info_map();
    CollisionObject* ground = place(trimesh, 0, 0, 0);
    ground->enable_custom_material_callback();

    RigidBody* box = RigidBody::create(shape(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f), RigidBody::bodyDynamic, 1, 1);
    ASSERT_NE(box, nullptr);
    objects.push_back(box);
    box->set_position(-3.0f, 0.5f, 0.3f);
    box->set_friction(0.0f);
    u32 contacts = 0;
    f32 worst = 0.0f;
    for (int step = 0; step < 120; ++step) {
        box->set_linear_velocity(4.0f, box->linear_velocity().y, 0.0f);
        world()->stepSimulation(1.0f / 60.0f, 0);
        btDispatcher* dispatcher = world()->getDispatcher();
        for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
            const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                btVector3 n = manifold->getContactPoint(p).m_normalWorldOnB;
                if (n.y() < 0)
                    n = -n;
                worst = std::max(worst, f32((n - btVector3(0, 1, 0)).length()));
                ++contacts;
            }
        }
    }
    EXPECT_GT(contacts, 100u);
    EXPECT_LT(worst, 1e-3f);
    Matrix4 place;
    box->matrix(place);
    EXPECT_GT(place(0, 3), 3.0f);
}

// A recorded debug draw: the calls in order with the constants and buffers the device ended with.
// Without the "DD" package the shaders are null handles and the device refuses the draws; the calls
// are compared without their results and object numbers.
struct TriMeshDrawTest : TriMeshShapeTest {
    // The debug buffers go before the device.
    ~TriMeshDrawTest() override {
        for (CollisionShape* s : shapes)
            CollisionShape::destroy(s);
        shapes.clear();
    }
    std::vector<std::string> draw(CollisionShape_TriMesh* trimesh, const Matrix4& object) {
        rig.settle();
        trimesh->debug_draw(object, view, projection, *rig.render);
        std::vector<std::string> out;
        for (const std::string& call : rig.calls_since(0))
            if (call.rfind("DrawPrimitive", 0) == 0 || call.rfind("SetStreamSource(0", 0) == 0)
                out.push_back(std::regex_replace(call.substr(0, call.find(" = ")), std::regex("#[0-9]+"), "#"));
        return out;
    }
    std::vector<f32> floats(const VertexBufferDX9* buffer) {
        std::vector<f32> out(buffer->saved_size() / 4);
        memcpy(out.data(), buffer->saved_copy(), out.size() * 4);
        return out;
    }
    u32 word(const VertexBufferDX9* buffer, u32 byte) {
        u32 w;
        memcpy(&w, buffer->saved_copy() + byte, 4);
        return w;
    }
    video_test::RenderRig rig;
    Matrix4 view, projection;
};

TEST_F(TriMeshDrawTest, SolidTrianglesThenTheirEdgesWithTheirConstants) {
    ASSERT_TRUE(rig.ready());
    set_scale(2.0f);
    // Library units: two triangles, the second degenerate (its corners all but collinear).
    const f32 vertices[] = {0, 0, 0, 0, 0, 2, 2, 0, 0, 4, 0, 0, 4.000002f, 0, 0.000001f};
    const u32 triangles[] = {0, 1, 2, 2, 3, 4};
    CollisionShape_TriMesh* trimesh = mesh();
    ASSERT_TRUE(trimesh->build_mesh(vertices, 5, triangles, 2));
    for (u32 i = 0; i < 16; ++i)
        view.m[i] = f32(i + 1) * 0.125f;
    for (u32 i = 0; i < 16; ++i)
        projection.m[i] = f32(16 - i) * 0.25f;
    Matrix4 object;
    object(1, 3) = 10.0f;

    EXPECT_EQ(draw(trimesh, object),
              (std::vector<std::string>{"SetStreamSource(0, #, 0, 28)", "DrawPrimitive(4, 0, 2)",
                                        "SetStreamSource(0, #, 0, 16)", "DrawPrimitive(2, 0, 6)"}));
    const VertexBufferDX9* solid = trimesh->solid_buffer();
    const VertexBufferDX9* wire = trimesh->wire_buffer();
    ASSERT_NE(solid, nullptr);
    ASSERT_NE(wire, nullptr);
    ASSERT_EQ(solid->saved_size(), 2u * 84u);
    ASSERT_EQ(wire->saved_size(), 2u * 96u);
    const std::vector<f32> s = floats(solid);
    // Corner b of the first triangle: (0, 0, 1) world units, moved up by 10; the face normal
    // (b - a) x (c - a) = (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
    EXPECT_EQ(std::vector<f32>(s.begin() + 7, s.begin() + 13), (std::vector<f32>{0, 10, 1, 0, 1, 0}));
    EXPECT_EQ(word(solid, 24), 0xFF904C00u);
    // The degenerate triangle keeps its unnormalised product: (1, 0, 0) x (1.0000005, 0, 5e-7) in world
    // units is (0, -5e-7, 0).
    EXPECT_EQ(s[24], 0.0f);
    EXPECT_NEAR(s[25], -5e-7f, 1e-8f);
    EXPECT_EQ(s[26], 0.0f);
    const std::vector<f32> w = floats(wire);
    // Segments (a, b), (b, c), (c, a): vertex 2 is b again, vertex 5 is a again.
    EXPECT_EQ(std::vector<f32>(w.begin() + 8, w.begin() + 11), (std::vector<f32>{0, 10, 1}));
    EXPECT_EQ(std::vector<f32>(w.begin() + 20, w.begin() + 23), (std::vector<f32>{0, 10, 0}));
    EXPECT_EQ(word(wire, 12), 0xFFAA6600u);

    Matrix4 view_proj = view;
    view_proj *= projection;
    const struct {
        u32 reg;
        std::vector<f32> values;
    } constants[] = {
        {4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {12, std::vector<f32>(view_proj.m, view_proj.m + 16)},
        {32, {view(2, 0), view(2, 1), view(2, 2), 1}},
        {40, {0.5f, 0.5f, 0.5f, 1}},
        {18, {0.4f, 0.4f, 0.4f, 1}},
        {1, {1, 1, 1, 1}},
        {0, {0, 0, 0, 0}},
    };
    for (const auto& c : constants) {
        const float* got = rig.null->constants(true, c.reg);
        ASSERT_NE(got, nullptr) << c.reg;
        EXPECT_EQ(std::vector<f32>(got, got + c.values.size()), c.values) << c.reg;
    }
    EXPECT_EQ(rig.null->render_state(D3DRS_CULLMODE), u32(D3DCULL_CCW));

    // A second draw under another transform keeps the first draw's buffers and positions.
    object(1, 3) = -5.0f;
    EXPECT_EQ(draw(trimesh, object).size(), 4u);
    EXPECT_EQ(trimesh->solid_buffer(), solid);
    EXPECT_EQ(memcmp(solid->saved_copy(), s.data(), s.size() * 4), 0);
}

TEST_F(TriMeshDrawTest, VerticesWithoutTrianglesDrawNothing) {
    ASSERT_TRUE(rig.ready());
    const f32 vertices[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    CollisionShape_TriMesh* trimesh = mesh();
    ASSERT_TRUE(trimesh->build_mesh(vertices, 3, nullptr, 0));
    EXPECT_EQ(draw(trimesh, Matrix4()), std::vector<std::string>());
    EXPECT_EQ(rig.null->draws(), 0u);
    EXPECT_EQ(trimesh->solid_buffer(), nullptr);
    // No buffer was attempted: no refusal and no assertion (the missing shaders are the cache's to report).
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("|ResourceCache|"), line.find('|')) << line;
}

} // namespace trimesh_test
