#include "Engine/Visual/v_StaticScene.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_Scene.h"
#include "Engine/Visual/v_StaticMesh.h"
#include "Engine/Visual/v_World3D.h"
#include "VisualTestSupport.h"
#include "tools/package_builder.h"
#include "tools/staticscene_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace staticscene_test {

using Bytes = std::vector<u8>;
using Data = VisualStaticScene::Data;

std::string fixture_path(const std::string& name) {
    static const bool written = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_STATICSCENE_FIXTURE_SCRIPT + "' '" +
                                    TARVOS_STATICSCENE_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return true;
    }();
    (void)written;
    return std::string(TARVOS_STATICSCENE_FIXTURE_DIR) + "/" + name;
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

Bytes fixture(const std::string& name) {
    return read_bytes(fixture_path(name + ".ss2"));
}

std::string expected_dump(const std::string& name) {
    const Bytes bytes = read_bytes(std::string(TARVOS_STATICSCENE_EXPECTED) + "/" + name + ".dump");
    return std::string(bytes.begin(), bytes.end());
}

Bytes payload_of(const Bytes& record) {
    return Bytes(record.begin() + ResourceHeader::Size, record.end());
}

// The visual world on the null backend with a package of the mesh "rock" and the scenes that load.
class Rig : public visual_test::NullWorldRig {
public:
    Rig() {
        tp25::Package pkg;
        pkg.add(VisualStaticMesh::ClassName, "rock", VisualStaticMesh::Version,
                payload_of(read_bytes(fixture_path("rock.sm2"))));
        for (const char* name : {"full", "plain", "points1000", "orders", "extremes"})
            pkg.add(VisualStaticScene::ClassName, name, VisualStaticScene::Version, payload_of(fixture(name)));
        loaded = load("scenes", pkg);
    }

    // The world outlives the rig: the environment the scenes applied goes back to the world's first one.
    ~Rig() override {
        world->set_ambient(Vector3(0.25f, 0.25f, 0.25f));
        world->set_fog_colors(1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f);
        world->set_fog_range(100.0f, 200.0f);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ready() const { return world_up() && loaded; }

    bool loaded = false;
};

void expect_matrix(const Matrix4& actual, const std::vector<double>& expected, double tolerance) {
    ASSERT_EQ(expected.size(), 16u);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected[i], tolerance) << "element " << i;
}

TEST(VisualStaticSceneData, RecordsLoadOrAreRefusedWithTheirReason) {
    video_test::NullVideoSession session;
    ResourceCache::Instance()->initialize();
    struct Case {
        const char* name;
        bool loads;
        const char* error; // the start of the one error logged, or null
    };
    const Case cases[] = {
        {"full", true, nullptr},
        {"plain", true, nullptr},
        {"points1000", true, nullptr},
        {"version_21", false, "version mismatch in \"version_21\": need 22, got 21; package must be rebuilt\n"},
        {"overlong_cc", false, "\"overlong_cc\" states 1000 colour corrections (8000 bytes), but only "},
        {"overlong_obj", false, "\"overlong_obj\" states 1000 objects (84000 bytes), but only "},
        {"overlong_bb", false, "\"overlong_bb\" states 1000 billboards (80000 bytes), but only "},
        {"overlong_light", false, "\"overlong_light\" states 1000 lights (48000 bytes), but only "},
        {"overlong_lp", false, "\"overlong_lp\" states 1000 light points (16000 bytes), but only "},
        {"huge_objects", false, "\"huge_objects\" states 1073741824 objects (90194313216 bytes), but only "},
        {"cut_before_flags", false, "\"cut_before_flags\" is truncated before its flags and cull radius\n"},
        {"cut_in_ambient", false, "\"cut_in_ambient\" is truncated before its ambient colour\n"},
        {"cut_in_fog", false, "\"cut_in_fog\" is truncated before its fog\n"},
        {"bad_names", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogSession log;
        const Bytes bytes = fixture(c.name);
        Data data(c.name);
        InMemStream in(bytes.data(), u32(bytes.size()));
        EXPECT_EQ(data.load(in), c.loads);
        const std::vector<std::string> errors = visual_test::logged(log, "error", Data::Channel);
        if (c.loads) {
            EXPECT_TRUE(errors.empty()) << log.raw_text();
        } else if (c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        }
    }
    ResourceCache::Instance()->uninitialize();
}

TEST(VisualStaticSceneData, DumpsEqualTheTextsOfTheFormat) {
    video_test::NullVideoSession session;
    ResourceCache::Instance()->initialize();
    for (const char* name : {"full", "plain", "points1000", "extremes"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = fixture(name);
        Data data(name);
        InMemStream in(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(data.load(in));
        test::LogSession log;
        data.dump(0);
        EXPECT_EQ(log.raw_text(), expected_dump(name));
    }
    ResourceCache::Instance()->uninitialize();
}

TEST(VisualStaticSceneData, UnloadFreesTheObjectsAndNamesAndKeepsTheOtherTables) {
    video_test::NullVideoSession session;
    ResourceCache::Instance()->initialize();
    const Bytes bytes = fixture("full");
    Data data("full");
    InMemStream in(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(data.load(in));
    EXPECT_EQ(data.objects.count(), 5u);
    EXPECT_STREQ(data.objects[1].mesh_name, "nomesh");
    EXPECT_EQ(data.objects[4].mesh_name, nullptr);
    EXPECT_EQ(data.billboards[2].texture_name, nullptr);
    EXPECT_TRUE(data.unload());
    EXPECT_EQ(data.objects.count(), 0u);
    EXPECT_EQ(data.names.count(), 0u);
    EXPECT_EQ(data.billboards.count(), 3u);
    EXPECT_EQ(data.lights.count(), 5u);
    EXPECT_EQ(data.light_points.count(), 3u);
    ResourceCache::Instance()->uninitialize();
}

TEST(VisualStaticScene, EveryRotationOrderGivesTheProductOfItsAxes) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    VisualStaticScene scene;
    ASSERT_TRUE(scene.build("orders"));
    std::ifstream in(fixture_path("orders.txt"));
    std::vector<std::vector<double>> expected;
    for (std::string line; std::getline(in, line);) {
        std::istringstream numbers(line);
        expected.emplace_back(std::istream_iterator<double>(numbers), std::istream_iterator<double>());
    }
    ASSERT_EQ(expected.size(), 6u);
    ASSERT_EQ(scene.meshes().count(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        expect_matrix(scene.meshes()[i]->local_xform(), expected[i], 1e-6);
        // Each hangs on the root, whose identity makes world equal local.
        EXPECT_EQ(scene.meshes()[i]->parent(), static_cast<Node3D*>(scene.root()));
        expect_matrix(scene.meshes()[i]->world_xform(), expected[i], 1e-6);
    }
}

TEST(VisualStaticScene, ObjectsTakeTheirRecordsSettings) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    test::LogSession log;
    test::AssertRecorder asserts;
    VisualStaticScene scene;
    ASSERT_TRUE(scene.build("full"));
    // "nomesh" is not in the pool and index 99 names nothing: each is reported once and skipped.
    const std::vector<std::string> expected_errors = {"failed to construct mesh \"nomesh\" (scene \"full\")\n",
                                                      "failed to construct mesh \"\" (scene \"full\")\n"};
    EXPECT_EQ(visual_test::logged(log, "error", VisualStaticScene::Channel), expected_errors);
    EXPECT_TRUE(asserts.fired("mi"));

    struct Case {
        i32 scene_index;
        u32 sort_order;
        f32 vis_distance;
        bool rigid;
        bool sway, caster, receiver, quasi;
        bool corrected;
        f32 hsv[3];
    };
    const Case cases[] = {
        {0, 10005, 300.0f, true, true, true, false, false, true, {-30.0f, 0.5f, 1.0f}},
        {2, 9997, 100.0f, false, false, false, true, true, false, {0.0f, 1.0f, 1.0f}},
        // The correction index 5 is past the table of two: built without correction.
        {3, 10000, 10000.0f, true, false, false, false, false, false, {0.0f, 1.0f, 1.0f}},
    };
    ASSERT_EQ(scene.meshes().count(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        VisualStaticMesh* mesh = scene.meshes()[i];
        SCOPED_TRACE(c.scene_index);
        EXPECT_EQ(mesh->scene_index(), c.scene_index);
        EXPECT_EQ(mesh->sort_order(), c.sort_order);
        EXPECT_EQ(mesh->vis_distance(), c.vis_distance);
        EXPECT_EQ(VisualStaticScene::is_rigid(mesh->local_xform()), c.rigid);
        EXPECT_EQ(mesh->sway() != nullptr, c.sway);
        EXPECT_EQ(mesh->shadow_caster(), c.caster);
        EXPECT_EQ(mesh->shadow_receiver(), c.receiver);
        EXPECT_EQ(mesh->quasi_trans(), c.quasi);
        EXPECT_EQ(mesh->materials() != nullptr, c.corrected);
        for (u32 k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(mesh->hsv()[k], c.hsv[k]);
        EXPECT_TRUE(std::find(scene.scene()->nodes().begin(), scene.scene()->nodes().end(), mesh) !=
                    scene.scene()->nodes().end());
    }
    // The sway of the first object: period 3, amplitude 12 degrees, minimum height 0.25 of the mesh, gusts of 6 s.
    const VisualStaticMesh::SwayState* sway = scene.meshes()[0]->sway();
    ASSERT_NE(sway, nullptr);
    EXPECT_FLOAT_EQ(sway->period, 3.0f);
    EXPECT_NEAR(sway->amplitude, 12.0f * 3.14159265f / 180.0f, 1e-6f);
    EXPECT_FLOAT_EQ(sway->min_height, 0.25f * 3.0f); // the rock is 3 high
    EXPECT_FLOAT_EQ(sway->gust_min, 6.0f);
    // Order bytes 3, 1, 9: only the second step rotates (about Y by 0.8).
    const Matrix4 y = visual_test::rotation_y(0.8f);
    std::vector<double> expected(y.m, y.m + 16);
    expected[7] = 1.0;
    expect_matrix(scene.meshes()[2]->local_xform(), expected, 1e-6);
}

TEST(VisualStaticScene, RigidMeansUniformScaleAndAnAffineBottomRow) {
    struct Case {
        Vector3 scale;
        Vector3 angles;
        bool rigid;
    };
    const Case cases[] = {
        {{2, 2, 2}, {0.3f, -1.2f, 2.5f}, true}, {{1, 1, 1}, {0, 0, 0}, true},
        {{1, 1, 1.5f}, {0, 0, 0}, false},       {{1, 1, 1.5f}, {0.5f, 0.5f, 0.5f}, false},
        {{0.5f, 0.5f, 0.5f}, {1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        VisualStaticScene::Object o{};
        o.scale = c.scale;
        o.angles = c.angles;
        o.rotation_order[0] = 0;
        o.rotation_order[1] = 1;
        o.rotation_order[2] = 2;
        EXPECT_EQ(VisualStaticScene::is_rigid(VisualStaticScene::object_xform(o)), c.rigid)
            << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
    Matrix4 projective;
    projective.m[13] = 0.01f;
    EXPECT_FALSE(VisualStaticScene::is_rigid(projective));
}

TEST(VisualStaticScene, PrioritiesSaturateOnTheirWayToSortOrders) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    VisualStaticScene scene;
    ASSERT_TRUE(scene.build("extremes"));
    // 10000 + the priority as an unsigned number: 2^31 - 1, -2^31, 0 for NaN, and a float just below 2^31.
    const u32 expected[] = {10000u + 2147483647u, 10000u + 2147483648u, 10000u, 10000u + 2147483520u};
    ASSERT_EQ(scene.meshes().count(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(scene.meshes()[i]->sort_order(), expected[i]) << i;
}

TEST(VisualStaticScene, BillboardsTakeTheirRecordsAndTheScenesFlags) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    struct Case {
        const char* scene;
        u32 index;
        bool upright, lit, heading_locked, sway;
        i32 blending, overbright;
        u32 sort_order;
        f32 width, height;
    };
    const Case cases[] = {
        // "full" is upright and lit: its first billboard has neither flag of its own.
        {"full", 0, true, true, false, false, 2, 2, 9999, 1.5f, 0.75f},
        {"full", 1, true, true, true, true, 4, 4, 10002, 2.0f, 3.0f},
        {"full", 2, true, true, false, false, 9, 3, 10000, 1.0f, 1.0f},
        {"plain", 0, false, false, false, false, 2, 1, 10000, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(c.index));
        test::LogSession log;
        test::AssertRecorder asserts;
        VisualStaticScene scene;
        ASSERT_TRUE(scene.build(c.scene));
        ASSERT_LT(c.index, scene.billboards().count());
        DynamicBillboard* bb = scene.billboards()[c.index];
        EXPECT_EQ(bb->upright(), c.upright);
        EXPECT_EQ(bb->lit(), c.lit);
        EXPECT_EQ(bb->heading_locked(), c.heading_locked);
        EXPECT_EQ(bb->blending(), c.blending);
        EXPECT_EQ(bb->overbright(), c.overbright);
        EXPECT_EQ(bb->sort_order(), c.sort_order);
        EXPECT_EQ(bb->width(), c.width);
        EXPECT_EQ(bb->height(), c.height);
        EXPECT_EQ(bb->parent(), static_cast<Node3D*>(scene.root()));
        if (c.sway) {
            EXPECT_FLOAT_EQ(bb->sway_inverse_period(), 1.0f / 1.5f);
            EXPECT_FLOAT_EQ(bb->sway_amplitude(), 0.3f);
        }
    }
    // The first billboard of "full": colour (255, 128, 0, 51) at x2, rotated by 0.5 rad (28 whole degrees), at
    // its position.
    VisualStaticScene scene;
    ASSERT_TRUE(scene.build("full"));
    DynamicBillboard* bb = scene.billboards()[0];
    EXPECT_EQ(bb->rotation_degrees(), 28);
    EXPECT_EQ(bb->world_position(), Vector3(2.0f, 0.0f, 1.0f));
}

TEST(VisualStaticScene, BuildReplacesTheSceneAndUnloadRemovesIt) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    const u32 before = rig.world->scenes().count();
    VisualStaticScene scene;
    ASSERT_TRUE(scene.build("plain"));
    ASSERT_TRUE(scene.build("plain"));
    EXPECT_EQ(rig.world->scenes().count(), before + 1);
    EXPECT_EQ(scene.scene()->cull_radius(), 80.0f);
    EXPECT_STREQ(scene.scene()->name(),
                 ("scene#" + std::string(before < 10 ? "0" : "") + std::to_string(before)).c_str());
    EXPECT_EQ(scene.scene()->nodes().count(), 2u);
    EXPECT_EQ(scene.root()->children().count(), 2u);

    scene.unload();
    EXPECT_EQ(rig.world->scenes().count(), before);
    EXPECT_EQ(scene.scene(), nullptr);
    EXPECT_EQ(scene.root(), nullptr);
    EXPECT_EQ(scene.meshes().count(), 0u);

    // A name the pool does not hold: false, and no scene made.
    test::LogSession log;
    EXPECT_FALSE(scene.build("nowhere"));
    EXPECT_EQ(rig.world->scenes().count(), before);
    EXPECT_EQ(scene.scene(), nullptr);
    EXPECT_EQ(scene.data(), nullptr);
}

TEST(VisualStaticScene, BoundsJoinTheMeshesBoxesAndKeepThemWithoutMeshes) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    VisualStaticScene scene;
    ASSERT_TRUE(scene.build("plain"));
    // The rock's box (-1, 0, -1)-(1, 3, 1), moved to (0, 0, -5).
    EXPECT_EQ(scene.mesh_bbox().min_pt, Vector3(-1.0f, 0.0f, -6.0f));
    EXPECT_EQ(scene.mesh_bbox().max_pt, Vector3(1.0f, 3.0f, -4.0f));
    const AABB& box = scene.bbox();
    EXPECT_EQ(scene.bsphere().center, box.center());
    const Vector3 d = box.max_pt - box.min_pt;
    EXPECT_FLOAT_EQ(scene.bsphere().radius, 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    EXPECT_FLOAT_EQ(scene.bsphere().radius_sq, scene.bsphere().radius * scene.bsphere().radius);
    // A scene without meshes keeps the last mesh box.
    ASSERT_TRUE(scene.build("points1000"));
    EXPECT_EQ(scene.mesh_bbox().min_pt, Vector3(-1.0f, 0.0f, -6.0f));
    EXPECT_EQ(scene.mesh_bbox().max_pt, Vector3(1.0f, 3.0f, -4.0f));
}

TEST(VisualStaticScene, ApplyEnvironmentSetsLightsAmbientAndFog) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    VisualWorld3D& world = *rig.world;
    world.add_light(VisualWorld3D::lightPoint); // gone after the reset
    VisualStaticScene scene;
    ASSERT_TRUE(scene.build("full"));
    scene.apply_environment(world);

    EXPECT_EQ(world.ambient()[0], 0.2f);
    EXPECT_EQ(world.ambient()[1], 0.3f);
    EXPECT_EQ(world.ambient()[2], 0.4f);
    ASSERT_EQ(world.lights().count(), 3u);
    // The sun keeps its id and takes the second distant light's direction, normalised, and colour.
    const VisualWorld3D::Light* sun = world.sun_light();
    ASSERT_NE(sun, nullptr);
    EXPECT_NEAR(sun->direction.x, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(sun->direction.y, -2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(sun->direction.z, 2.0f / 3.0f, 1e-6f);
    const f32 sun_color[4] = {0.1f, 0.2f, 0.3f, 0.5f};
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(sun->color[k], sun_color[k]);
    struct Point {
        Vector3 position;
        f32 range;
        f32 color[4];
    };
    const Point points[] = {{{3, 4, 5}, 40.0f, {1.0f, 0.5f, 0.25f, 1.0f}}, {{-1, -2, -3}, 2000.0f, {0.5f, 0.5f, 1, 1}}};
    u32 seen = 0;
    for (const VisualWorld3D::Light& light : world.lights()) {
        if (light.id == world.sun_light_id())
            continue;
        ASSERT_LT(seen, 2u);
        const Point& p = points[seen++];
        EXPECT_EQ(light.type, i32(VisualWorld3D::lightPoint));
        EXPECT_EQ(light.position, p.position);
        EXPECT_EQ(light.range, p.range);
        EXPECT_EQ(light.near, 1.0f);
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(light.color[k], p.color[k]);
    }
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(world.fog_params()[0], 10.0f);
    EXPECT_EQ(world.fog_params()[1], 90.0f);

    // "plain" has fog minimum 0: the world's fog stays; it has no lights, so only the sun is left.
    world.set_fog_range(33.0f, 66.0f);
    VisualStaticScene other;
    ASSERT_TRUE(other.build("plain"));
    other.apply_environment(world);
    EXPECT_EQ(world.fog_params()[0], 33.0f);
    EXPECT_EQ(world.fog_params()[1], 66.0f);
    EXPECT_EQ(world.lights().count(), 1u);
    // The resource is still known after unload.
    world.set_ambient(Vector3(1, 1, 1));
    scene.unload();
    scene.apply_environment(world);
    EXPECT_EQ(world.ambient()[0], 0.2f);
}

TEST(VisualStaticScene, BringToFrontSwapsWithTheLastSceneOnlyWithoutKeep) {
    Rig rig;
    ASSERT_TRUE(rig.ready());
    const Array<VisualWorld3D::Scene*>& order = rig.world->scenes();
    const u32 base = order.count();
    VisualStaticScene a, b, c;
    ASSERT_TRUE(a.build("plain"));
    a.bring_to_front(false); // the only (and last) scene: nothing changes
    EXPECT_EQ(order[base], a.scene());
    ASSERT_TRUE(b.build("plain"));
    ASSERT_TRUE(c.build("plain"));
    c.bring_to_front(false); // already last
    a.bring_to_front(true);  // keep: nothing
    const std::vector<VisualWorld3D::Scene*> unchanged = {a.scene(), b.scene(), c.scene()};
    EXPECT_EQ(std::vector<VisualWorld3D::Scene*>(order.begin() + base, order.end()), unchanged);
    a.bring_to_front(false);
    const std::vector<VisualWorld3D::Scene*> swapped = {c.scene(), b.scene(), a.scene()};
    EXPECT_EQ(std::vector<VisualWorld3D::Scene*>(order.begin() + base, order.end()), swapped);
    VisualStaticScene empty;
    empty.bring_to_front(false); // no scene: nothing
    EXPECT_EQ(std::vector<VisualWorld3D::Scene*>(order.begin() + base, order.end()), swapped);
}

// The writer's description of the "plain" fixture: its payload dumps as the fixture's does.
const char* const PlainDescription = R"(StaticScene2 {
    cull_radius = 80
    fog { color1 = "1 1 0"  color2 = "0.5 0.5 1" }
    object { mesh = "rock"  position = "0 0 -5" }
    billboard { texture = "grass"  position = "1 0 -5" }
})";

TEST(StaticSceneWriter, DescriptionsBecomeTheRecordsTheLoaderReads) {
    video_test::NullVideoSession session;
    ResourceCache::Instance()->initialize();
    Bytes payload;
    std::string error;
    ASSERT_TRUE(tp25::staticscene_payload(PlainDescription, payload, error)) << error;
    Bytes record(ResourceHeader::Size, 0);
    record[12] = VisualStaticScene::Version;
    record.insert(record.end(), payload.begin(), payload.end());
    Data data("plain");
    InMemStream in(record.data(), u32(record.size()));
    ASSERT_TRUE(data.load(in));
    EXPECT_EQ(in.remaining(), 0u);
    test::LogSession log;
    data.dump(0);
    EXPECT_EQ(log.raw_text(), expected_dump("plain"));

    // The settings the dump does not show, and degrees turned into radians.
    const char* const settings = R"(StaticScene2 {
        upright = true
        lit = true
        color_correction { hue = -30  saturation = 0.5  value = 1 }
        object { mesh = "m"  rotation = "90 0 -45"  order = "zyx"  scale = 2  color_correction = 0  sway = true
                 sway_amplitude = 12  sway_period = 3  sway_interval = 4 }
        billboard { texture = "t"  blending = "Additive"  overbright = 4  rotated_uv = true  heading_locked = true
                    color = "1 2 3 4"  rotation = 180 }
        light { type = "distant"  direction = "0 -1 1" }
        light_point { position = "1 2 3"  bytes = "9 8 7 6" }
    })";
    ASSERT_TRUE(tp25::staticscene_payload(settings, payload, error)) << error;
    record.resize(ResourceHeader::Size);
    record.insert(record.end(), payload.begin(), payload.end());
    Data more("more");
    InMemStream in2(record.data(), u32(record.size()));
    ASSERT_TRUE(more.load(in2));
    EXPECT_EQ(more.flags, 0x18u);
    ASSERT_EQ(more.color_corrections.count(), 1u);
    EXPECT_EQ(more.color_corrections[0].hue, -30);
    EXPECT_EQ(more.color_corrections[0].saturation, 4096);
    EXPECT_EQ(more.color_corrections[0].value, 8192);
    ASSERT_EQ(more.objects.count(), 1u);
    const VisualStaticScene::Object& o = more.objects[0];
    EXPECT_NEAR(o.angles.x, 1.5707963f, 1e-6f);
    EXPECT_NEAR(o.angles.z, -0.7853982f, 1e-6f);
    EXPECT_EQ(o.rotation_order[0], 2);
    EXPECT_EQ(o.rotation_order[1], 1);
    EXPECT_EQ(o.rotation_order[2], 0);
    EXPECT_EQ(o.scale, Vector3(2, 2, 2));
    EXPECT_EQ(o.color_correction, 0);
    EXPECT_EQ(o.flags, u32(VisualStaticScene::objSway));
    EXPECT_EQ(o.sway_amplitude, 12.0f);
    EXPECT_EQ(o.sway_interval, 4.0f);
    ASSERT_EQ(more.billboards.count(), 1u);
    const VisualStaticScene::Billboard& b = more.billboards[0];
    EXPECT_EQ(b.blending, 4);
    EXPECT_EQ(b.overbright, 4);
    EXPECT_EQ(b.flags, u32(VisualStaticScene::bbRotatedUV | VisualStaticScene::bbHeadingLocked));
    EXPECT_EQ(std::vector<u8>(b.color, b.color + 4), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_NEAR(b.rotation, 3.1415927f, 1e-6f);
    EXPECT_STREQ(b.texture_name, "t");
    ASSERT_EQ(more.lights.count(), 1u);
    EXPECT_EQ(more.lights[0].type, 1u);
    ASSERT_EQ(more.light_points.count(), 1u);
    EXPECT_EQ(std::vector<u8>(more.light_points[0].bytes, more.light_points[0].bytes + 4),
              (std::vector<u8>{9, 8, 7, 6}));
    ResourceCache::Instance()->uninitialize();
}

TEST(StaticSceneWriter, FaultyDescriptionsAreRefusedNamingTheBlock) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"Other { }", "no \"StaticScene2\" block"},
        {"StaticScene2 { object { position = \"0 0 0\" } }", "object 0: \"mesh\" is required"},
        {"StaticScene2 { object { mesh = \"m\" order = \"xyw\" } }",
         "object 0: \"order\" must be three of the letters"},
        {"StaticScene2 { object { mesh = \"m\" position = \"1 2\" } }", "object 0: \"position\" must hold 3 numbers"},
        {"StaticScene2 { object { mesh = \"m\" color_correction = 0 } }",
         "object 0: \"color_correction\" names a correction, but the scene has none"},
        {"StaticScene2 { color_correction { } object { mesh = \"m\" } object { mesh = \"m\" color_correction = 1 } }",
         "object 1: \"color_correction\" must be a whole number from 0 to 0"},
        {"StaticScene2 { billboard { texture = \"t\" blending = \"Glow\" } }",
         "billboard 0: \"blending\" must be Opaque, Alpha or Additive"},
        {"StaticScene2 { billboard { texture = \"t\" overbright = 3 } }",
         "billboard 0: \"overbright\" must be 1, 2 or 4"},
        {"StaticScene2 { billboard { texture = \"t\" color = \"1 2 3 256\" } }",
         "billboard 0: \"color\" must hold four whole numbers"},
        {"StaticScene2 { light { type = \"spot\" } }", "light 0: \"type\" must be distant or point"},
        {"StaticScene2 { tree { } }", "StaticScene2: unknown or repeated block \"tree\""},
        {"StaticScene2 { fog { } fog { } }", "StaticScene2: unknown or repeated block \"fog\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes payload;
        std::string error;
        EXPECT_FALSE(tp25::staticscene_payload(c.text, payload, error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

} // namespace staticscene_test
