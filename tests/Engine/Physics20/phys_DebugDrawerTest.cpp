// The physics debug drawer on the video driver's recording backend: the line counts the library's world
// drawing gives for each shape, the frame's limit of lines, whole spheres and capsules against the space
// left, colours and the world scale, the sphere and capsule vertices against the Python reference, a
// refused lock, the flush's constants and draw call, and the clip mesh drawn before the world.
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/VideoTestSupport.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_DebugDrawer.h"
#include "tools/clipmesh2_writer.h"
#include "tools/package_builder.h"

#include "PhysicsTestSupport.h"

#include <LinearMath/btTransform.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace debug_drawer_test {

const std::string FixtureDir = TARVOS_PHYSICS_TEST_DIR;

struct Vertex {
    f32 x, y, z;
    u32 colour;
};

struct DebugDrawerTest : phys_test::SceneFixture {
    DebugDrawerTest() {
        start();
        for (u32 i = 0; i < 16; ++i) {
            view.m[i] = f32(i % 5) - 1.5f;
            projection.m[i] = 0.25f * f32(i) - 1.0f;
        }
    }
    // Everything of the world goes before the render device its buffers came from.
    ~DebugDrawerTest() override {
        for (CollisionObject* o : objects)
            CollisionObject::destroy(o);
        objects.clear();
        for (CollisionShape* s : shapes)
            CollisionShape::destroy(s);
        shapes.clear();
        PhysWorld::Instance()->uninitialize();
    }
    PhysDebugDrawer& drawer() { return *PhysWorld::Instance()->debug_drawer(); }
    // One frame: the device calls it made, without results and object numbers.
    std::vector<std::string> frame() {
        return calls_of([&] { PhysWorld::Instance()->debug_draw(view, projection, *rig.render); });
    }
    template <class Fn> std::vector<std::string> calls_of(Fn fn) {
        rig.settle();
        fn();
        std::vector<std::string> out;
        for (const std::string& call : rig.calls_since(0))
            out.push_back(std::regex_replace(call.substr(0, call.find(" = ")), std::regex("#[0-9]+"), "#"));
        return out;
    }
    std::vector<std::string> draws(const std::vector<std::string>& calls) {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.rfind("DrawPrimitive", 0) == 0)
                out.push_back(call);
        return out;
    }
    std::vector<std::string> world_draws() { return draws(frame()); }
    // The drawer's vertices of the last flush.
    Vertex vertex(u32 index) {
        Vertex v;
        const VertexBufferDX9* vb = drawer().vertex_buffer();
        EXPECT_NE(vb, nullptr);
        EXPECT_LE((index + 1) * 16, vb ? vb->saved_size() : 0u);
        if (!vb || (index + 1) * 16 > vb->saved_size())
            return {};
        memcpy(&v, vb->saved_copy() + index * 16, 16);
        return v;
    }
    void flush() { drawer().flush(Matrix4(), *rig.render); }
    // Lines of (0, 0, 0) to (1, 1, 1) until the frame has room for `left` more.
    void fill_leaving(u32 left) {
        for (u32 i = 0; i < PhysDebugDrawer::MaxLines - left; ++i)
            drawer().drawLine(btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(1, 1, 1));
    }

    video_test::RenderRig rig;
    Matrix4 view, projection;
};

btTransform at(f32 x, f32 y, f32 z) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(x, y, z));
    return t;
}

TEST_F(DebugDrawerTest, WithTheWorldOffNothingIsLockedWrittenOrDrawn) {
    ASSERT_TRUE(rig.ready());
    EXPECT_FALSE(PhysWorld::Instance()->draw_world());
    EXPECT_TRUE(PhysWorld::Instance()->draw_clipmesh());
    EXPECT_EQ(drawer().getDebugMode(), 1);
    place(shape(CollisionShape::typeSphere, 1.0f), 0, 0, 0);
    const std::vector<std::string> calls = frame();
    EXPECT_EQ(calls, std::vector<std::string>());
    EXPECT_EQ(drawer().vertex_buffer(), nullptr);
    EXPECT_EQ(rig.null->draws(), 0u);

    // Switched off after a drawn frame: the buffer stays, but is neither locked nor drawn.
    PhysWorld::Instance()->set_draw_world(true);
    EXPECT_EQ(world_draws(), (std::vector<std::string>{"DrawPrimitive(2, 0, 900)"}));
    PhysWorld::Instance()->set_draw_world(false);
    EXPECT_EQ(frame(), std::vector<std::string>());
    EXPECT_NE(drawer().vertex_buffer(), nullptr);
}

TEST_F(DebugDrawerTest, EachShapeDrawsItsLinesAndTheFlushSetsItsConstants) {
    ASSERT_TRUE(rig.ready());
    PhysWorld::Instance()->set_draw_world(true);
    // An empty world makes the buffer once but draws nothing.
    const std::vector<std::string> empty = frame();
    EXPECT_EQ(phys_test::count_prefix(empty, "CreateVertexBuffer(2097152, 0x00000200"), 1u);
    EXPECT_EQ(draws(empty), std::vector<std::string>());

    const struct {
        u32 kind;
        f32 a, b, c;
        u32 lines;
    } shapes_drawn[] = {
        {CollisionShape::typeSphere, 1.0f, 0, 0, 900},     {CollisionShape::typeCapsuleX, 0.5f, 2.0f, 0, 56},
        {CollisionShape::typeCapsuleY, 0.5f, 2.0f, 0, 56}, {CollisionShape::typeCapsuleZ, 0.5f, 2.0f, 0, 56},
        {CollisionShape::typeBox, 1.0f, 2.0f, 3.0f, 12},
    };
    u32 total = 0;
    for (const auto& s : shapes_drawn) {
        CollisionObject* alone = place(shape(s.kind, s.a, s.b, s.c), 0, 0, 0);
        EXPECT_EQ(world_draws(), (std::vector<std::string>{"DrawPrimitive(2, 0, " + std::to_string(s.lines) + ")"}))
            << s.kind;
        alone->set_visualize(false);
        total += s.lines;
    }
    for (CollisionObject* o : objects)
        o->set_visualize(true);
    // An object whose visualisation is off adds nothing.
    place(shape(CollisionShape::typeSphere, 2.0f), 5, 0, 0)->set_visualize(false);

    const std::vector<std::string> calls = frame();
    EXPECT_EQ(draws(calls), (std::vector<std::string>{"DrawPrimitive(2, 0, " + std::to_string(total) + ")"}));
    EXPECT_TRUE(phys_test::has_line(calls, "SetStreamSource(0, #, 0, 16)"));
    // One lock for writing (the device copy is read back at the unlock).
    EXPECT_EQ(phys_test::count_prefix(calls, "VertexBuffer9::Lock(#, 0, 2097152, 0x00000000)"), 1u);
    EXPECT_EQ(phys_test::count_prefix(calls, "CreateVertexBuffer"), 0u);
    // The view-projection matrix is projection x view, summed here element by element.
    std::vector<f32> view_proj(16, 0.0f);
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            for (u32 k = 0; k < 4; ++k)
                view_proj[4 * r + c] += projection.m[4 * r + k] * view.m[4 * k + c];
    const f32* identity = rig.null->constants(true, 4);
    const f32* product = rig.null->constants(true, 12);
    ASSERT_NE(identity, nullptr);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(std::vector<f32>(identity, identity + 16),
              (std::vector<f32>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], view_proj[i], 1e-5f) << i;
    EXPECT_EQ(drawer().vertex_count(), 0u);
}

TEST_F(DebugDrawerTest, AFrameDrawsAtMostTheLinesItsBufferHolds) {
    ASSERT_TRUE(rig.ready());
    PhysWorld::Instance()->set_draw_world(true);
    // 72 spheres (64,800 lines) leave room for 735 lines: 61 boxes and 3 of the 62nd box's 12 edges.
    CollisionShape* sphere = shape(CollisionShape::typeSphere, 0.5f);
    CollisionShape* box = shape(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f);
    for (u32 i = 0; i < 72; ++i)
        place(sphere, f32(i % 9) * 2.0f, 0, f32(i / 9) * 2.0f);
    for (u32 i = 0; i < 62; ++i)
        place(box, f32(i % 9) * 2.0f, 5, f32(i / 9) * 2.0f);
    EXPECT_EQ(world_draws(), (std::vector<std::string>{"DrawPrimitive(2, 0, 65535)"}));
    EXPECT_EQ(PhysDebugDrawer::MaxLines, 65535u);

    // Straight lines alone stop at the same count, frame after frame.
    for (u32 round = 0; round < 2; ++round) {
        for (u32 i = 0; i < 70000; ++i)
            drawer().drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 1, 1));
        EXPECT_EQ(drawer().vertex_count(), 2u * 65535u);
        EXPECT_EQ(draws(calls_of([&] { flush(); })), (std::vector<std::string>{"DrawPrimitive(2, 0, 65535)"}));
    }
}

TEST_F(DebugDrawerTest, SpheresAndCapsulesAreWrittenWholeOrNotAtAll) {
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(drawer().create_buffer(*rig.render));
    const struct {
        bool sphere;
        u32 free_lines;
        bool drawn;
    } cases[] = {{true, 899, false}, {true, 900, true}, {false, 55, false}, {false, 56, true}};
    for (const auto& c : cases) {
        fill_leaving(c.free_lines);
        const u32 before = drawer().vertex_count();
        if (c.sphere)
            drawer().drawSphere(1.0f, at(0, 0, 0), btVector3(1, 0, 0));
        else
            drawer().drawCapsule(1.0f, 2.0f, 1, at(0, 0, 0), btVector3(1, 0, 0));
        const u32 written = c.drawn ? (c.sphere ? 1800 : 112) : 0;
        EXPECT_EQ(drawer().vertex_count() - before, written) << c.sphere << " " << c.free_lines;
        // A following line still fits when the shape did not.
        drawer().drawLine(btVector3(0, 0, 0), btVector3(3, 0, 0), btVector3(0, 0, 1));
        EXPECT_EQ(drawer().vertex_count() - before, written + (c.drawn ? 0 : 2)) << c.sphere << " " << c.free_lines;
        flush();
    }
}

TEST_F(DebugDrawerTest, LinesKeepTheirColoursAndComeBackToWorldUnits) {
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(drawer().create_buffer(*rig.render));
    // Expected bytes: each channel within the tolerance kept, times 255 and truncated.
    const struct {
        btVector3 colour;
        u32 expected;
    } colours[] = {
        {btVector3(1.0005f, -0.0005f, 0.5f), 0xFFFF007Fu},
        {btVector3(1.001f, -0.001f, 0.999f), 0xFFFF00FEu},
        {btVector3(7.0f, -3.0f, 0.0039f), 0xFFFF0000u},
        {btVector3(0.5f, 0.25f, 1.0f), 0xFF7F3FFFu},
    };
    set_scale(2.0f);
    for (const auto& c : colours)
        drawer().drawLine(btVector3(0, 0, 0), btVector3(2, 0, 0), c.colour);
    drawer().drawLine(btVector3(-4, 6, 8), btVector3(1, 3, -5), btVector3(0, 0, 1), btVector3(1, 1, 0));
    flush();
    for (u32 i = 0; i < 4; ++i) {
        const Vertex from = vertex(2 * i), to = vertex(2 * i + 1);
        EXPECT_EQ(std::vector<f32>({from.x, from.y, from.z, to.x, to.y, to.z}), std::vector<f32>({0, 0, 0, 1, 0, 0}));
        EXPECT_EQ(from.colour, colours[i].expected) << i;
        EXPECT_EQ(to.colour, colours[i].expected) << i;
    }
    const Vertex from = vertex(8), to = vertex(9);
    EXPECT_EQ(std::vector<f32>({from.x, from.y, from.z, to.x, to.y, to.z}),
              std::vector<f32>({-2, 3, 4, 0.5f, 1.5f, -2.5f}));
    EXPECT_EQ(from.colour, 0xFF0000FFu);
    EXPECT_EQ(to.colour, 0xFFFFFF00u);
}

TEST_F(DebugDrawerTest, SphereAndCapsuleVerticesFollowTheReference) {
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(drawer().create_buffer(*rig.render));
    const std::string command = "/usr/bin/python3 " + FixtureDir + "/debug_draw_ref.py debug_draw_ref.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in("debug_draw_ref.txt");
    std::string tag, name, kind, colour_word;
    u32 cases = 0;
    while (in >> tag >> name >> kind) {
        ASSERT_EQ(tag, "case");
        f32 radius, half, scale, r, g, b, m[12];
        int up;
        u32 count;
        in >> radius >> half >> up >> scale >> r >> g >> b;
        for (f32& v : m)
            in >> v;
        in >> tag >> colour_word >> count;
        ASSERT_TRUE(in) << name;
        set_scale(scale);
        btTransform t;
        t.setBasis(btMatrix3x3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]));
        t.setOrigin(btVector3(m[9], m[10], m[11]));
        if (kind == "sphere")
            drawer().drawSphere(radius, t, btVector3(r, g, b));
        else
            drawer().drawCapsule(radius, half, up, t, btVector3(r, g, b));
        ASSERT_EQ(drawer().vertex_count(), count) << name;
        flush();
        const u32 colour = u32(std::stoul(colour_word, nullptr, 16));
        for (u32 i = 0; i < count; ++i) {
            f32 x, y, z;
            in >> x >> y >> z;
            const Vertex v = vertex(i);
            EXPECT_NEAR(v.x, x, 1e-6f) << name << " vertex " << i;
            EXPECT_NEAR(v.y, y, 1e-6f) << name << " vertex " << i;
            EXPECT_NEAR(v.z, z, 1e-6f) << name << " vertex " << i;
            EXPECT_EQ(v.colour, colour) << name << " vertex " << i;
        }
        ++cases;
    }
    EXPECT_EQ(cases, 5u);
}

TEST_F(DebugDrawerTest, ARefusedLockDropsTheLineAndTheNextOneLocksAgain) {
    ASSERT_TRUE(rig.ready());
    // Before the first drawn frame there is no buffer: lines are ignored.
    drawer().drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 1, 1));
    EXPECT_EQ(drawer().vertex_count(), 0u);
    ASSERT_TRUE(drawer().create_buffer(*rig.render));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodVertexBufferLock, 1, E_FAIL));
    drawer().drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 1, 1));
    EXPECT_EQ(drawer().vertex_count(), 0u);
    EXPECT_EQ(video_test::errors(log, "VertexBufferDX9").size(), 1u);
    drawer().drawLine(btVector3(0, 0, 0), btVector3(0, 4, 0), btVector3(1, 1, 1));
    EXPECT_EQ(drawer().vertex_count(), 2u);
    flush();
    EXPECT_EQ(vertex(1).y, 4.0f);
}

TEST_F(DebugDrawerTest, WithoutABufferTheWorldIsNotDrawnAndTheNextFrameTriesAgain) {
    ASSERT_TRUE(rig.ready());
    PhysWorld::Instance()->set_draw_world(true);
    place(shape(CollisionShape::typeSphere, 1.0f), 0, 0, 0);
    {
        // A render device without a Direct3D device gives no buffer object.
        test::AssertRecorder asserts;
        RenderDX9 detached;
        PhysWorld::Instance()->debug_draw(view, projection, detached);
        EXPECT_TRUE(asserts.fired("_vb"));
        EXPECT_EQ(drawer().vertex_buffer(), nullptr);
    }
    // The device refuses the buffer: an error, and nothing drawn.
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateVertexBuffer, 1, E_OUTOFMEMORY));
    EXPECT_EQ(world_draws(), std::vector<std::string>());
    EXPECT_EQ(video_test::errors(log, "VertexBufferDX9").size(), 1u);
    EXPECT_EQ(drawer().vertex_buffer(), nullptr);
    EXPECT_EQ(rig.null->draws(), 0u);
    EXPECT_EQ(world_draws(), (std::vector<std::string>{"DrawPrimitive(2, 0, 900)"}));
}

// The clip mesh of one floor quad (two triangles) in the level package.
struct ClipMeshDrawTest : DebugDrawerTest {
    ClipMeshDrawTest() { ResourceCache::Instance()->initialize(); }
    ~ClipMeshDrawTest() override { ResourceCache::Instance()->unload_package("Level"); }
    void assign_floor() {
        const char* description = "ClipMesh2 { mesh = \"floor.obj\" material { name = \"plain\" tags = \"0\" } }";
        const char* obj = "v -1 0 -1\nv -1 0 1\nv 1 0 1\nv 1 0 -1\nusemtl plain\nf 1 2 3\nf 1 3 4\n";
        std::vector<u8> payload;
        std::string error;
        ASSERT_TRUE(tp25::clipmesh2_payload(description, obj, payload, error)) << error;
        tp25::Package package;
        package.add("ClipMesh2", "floor", 1, payload);
        std::vector<u8> bytes;
        ASSERT_TRUE(tp25::write(package, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "Level"));
        ASSERT_TRUE(PhysWorld::Instance()->assign_clipmesh("floor", "A", 0));
    }
};

TEST_F(ClipMeshDrawTest, TheClipMeshDrawsItselfBeforeTheWorld) {
    ASSERT_TRUE(rig.ready());
    assign_floor();
    place(shape(CollisionShape::typeBox, 1.0f, 1.0f, 1.0f), 0, 3, 0);
    const std::vector<std::string> mesh = {"DrawPrimitive(4, 0, 2)", "DrawPrimitive(2, 0, 6)"};
    const std::vector<std::string> world = {"DrawPrimitive(2, 0, 12)"};
    const struct {
        bool clipmesh, world;
        std::vector<std::string> draws;
    } cases[] = {
        {true, false, mesh},
        {true, true, {mesh[0], mesh[1], world[0]}},
        {false, true, world},
        {false, false, {}},
    };
    for (const auto& c : cases) {
        PhysWorld::Instance()->set_draw_clipmesh(c.clipmesh);
        PhysWorld::Instance()->set_draw_world(c.world);
        EXPECT_EQ(world_draws(), c.draws) << c.clipmesh << " " << c.world;
    }
}

} // namespace debug_drawer_test
