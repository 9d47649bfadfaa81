// The scenic camera: the Euler rotation and the box test, the blend clocks and weights, the blend of the areas'
// placements, the capped move and turn, the targets, the configuration's text form and the demo level's
// camera configuration walked along a scripted path. Expected values are worked out by hand in the tables
// or come from scenic_ref.py beside this file, a Python model of the documented rules.
#include "Engine/Camera/Control/cam_Scenic.h"

#include "Core/da/da_Parser.h"
#include "Core/math/Math.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Visual/Node3D.h"
#include "ReferenceTable.h"
#include "TestSupport.h"
#include "Engine/Camera/CameraTestEnums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace scenic_test {

using cam::Camera;
using cam::Scenic;
using Area = cam::ScenicConfig::Area;

constexpr f64 kTol = 1e-4;

void expect_near(const Vector3& v, const Vector3& e, const std::string& what) {
    EXPECT_NEAR(v.x, e.x, kTol) << what;
    EXPECT_NEAR(v.y, e.y, kTol) << what;
    EXPECT_NEAR(v.z, e.z, kTol) << what;
}

// The rotation by degrees about +Y as a quaternion.
Quaternion about_y(f64 degrees) {
    const f64 h = degrees * M_PI / 360.0;
    return {0.0f, f32(std::sin(h)), 0.0f, f32(std::cos(h))};
}

void expect_near(const Quaternion& q, const Quaternion& e, const std::string& what) {
    // q and -q are the same rotation.
    const f32 sign = q.dot(e) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.x, e.x, kTol) << what;
    EXPECT_NEAR(sign * q.y, e.y, kTol) << what;
    EXPECT_NEAR(sign * q.z, e.z, kTol) << what;
    EXPECT_NEAR(sign * q.w, e.w, kTol) << what;
}

void put(Null& node, const Vector3& p) {
    Matrix4 m;
    m.set_column(3, p);
    node.set_local_xform(m);
}

void set(cam::ConfigXyz& v, f32 x, f32 y, f32 z) {
    v.x = x;
    v.y = y;
    v.z = z;
}

// A scenic camera (its record is large: on the heap) on a camera at the origin, following one node.
struct ScenicFixture : ::testing::Test {
    ScenicFixture() {
        camera_test::register_core_enums();
        scenic = std::make_unique<Scenic>();
        scenic->set_camera(&camera);
        camera.set_orientation(Quaternion(), Vector3());
    }
    // Appends an area with default settings but the camera's rotation and the box's centre and half extents.
    Area& add_area(const Vector3& camera_rotation, const Vector3& center = Vector3(),
                   const Vector3& extent = Vector3(20, 20, 20)) {
        auto& list = scenic->config().area;
        list.set_count(list.count() + 1);
        Area& a = list[list.count() - 1];
        set(a.camera.rotation, camera_rotation.x, camera_rotation.y, camera_rotation.z);
        set(a.box.center, center.x, center.y, center.z);
        set(a.box.extent, extent.x, extent.y, extent.z);
        return a;
    }
    void follow(const Vector3& at) {
        put(node, at);
        scenic->set_target(&node);
    }
    // Long enough for every area of blend time 1 s to be fully blended.
    void settle() {
        for (int i = 0; i < 40; ++i)
            scenic->control(50.0f);
    }
    const DataTree::Node* parse(const std::string& file) {
        tree.clear();
        EXPECT_TRUE(parser.parse_file(file.c_str(), &tree)) << file;
        return tree.get_node("/Config");
    }
    test::AssertRecorder asserts;
    Camera camera;
    std::unique_ptr<Scenic> scenic;
    Null node;
    DataTree tree;
    DataParser parser;
};

TEST(ScenicGeometry, EulerRotationAndTheSphereAgainstTheBox) {
    // Rz Ry Rx: the X turn first, then Y, then Z (the vector turned, worked out by hand).
    const struct {
        Vector3 angles, v, expected;
    } turns[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},  {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 90, 90}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const auto& t : turns) {
        Matrix4 m;
        Scenic::euler_rotation(&m, t.angles.x, t.angles.y, t.angles.z);
        expect_near(m.transform_vector(t.v), t.expected, "turn");
        EXPECT_EQ(m.translation(), Vector3());
    }

    const struct {
        Vector3 point, half, box_rotation;
        bool inside;
    } cases[] = {
        {{5.9f, 0, 0}, {5, 5, 5}, {0, 0, 0}, true},
        {{6.1f, 0, 0}, {5, 5, 5}, {0, 0, 0}, false},
        {{0, 0, 0}, {5, 5, 5}, {0, 0, 0}, true},
        {{5.6f, 5.6f, 0}, {5, 5, 5}, {0, 0, 0}, true},  // 0.85 from the edge
        {{5.8f, 5.8f, 0}, {5, 5, 5}, {0, 0, 0}, false}, // 1.13 from the edge
        {{0, 0, 8}, {10, 1, 1}, {0, 90, 0}, true},
        {{8, 0, 0}, {10, 1, 1}, {0, 90, 0}, false},
    };
    for (const auto& c : cases) {
        Matrix4 r;
        Scenic::euler_rotation(&r, c.box_rotation.x, c.box_rotation.y, c.box_rotation.z);
        EXPECT_EQ(Scenic::sphere_touches_box(c.point, 1.0f, Vector3(), r, c.half), c.inside)
            << c.point.x << " " << c.point.z;
    }
}

TEST_F(ScenicFixture, DesiredPoseOfTheAreas) {
    struct Case {
        const char* name;
        Vector3 rotations[2];
        u32 areas;
        Vector3 offset;
        Vector3 position;
        Quaternion orientation;
    };
    // Positions: centre - 10 n + R offset, averaged; n the area camera's view direction.
    const f32 s30 = 0.5f, c30 = 0.8660254f;
    const Case cases[] = {
        {"one area at 90", {{0, 90, 0}}, 1, {}, {-10, 0, 0}, about_y(90)},
        {"offset (1, 2, 3)", {{0, 90, 0}}, 1, {1, 2, 3}, {-7, 2, -1}, about_y(90)},
        {"90 and 30 at one half each",
         {{0, 90, 0}, {0, 30, 0}},
         2,
         {},
         {(-10 - 10 * s30) / 2, 0, -10 * c30 / 2},
         about_y(60)},
        {"unrotated alone", {{0, 0, 0}}, 1, {}, {0, 0, -10}, Quaternion()},
        {"unrotated and 90", {{0, 0, 0}, {0, 90, 0}}, 2, {}, {-5, 0, -5}, about_y(45)},
        {"unrotated and 90 about +X",
         {{0, 0, 0}, {90, 0, 0}},
         2,
         {},
         {0, 5, -5},
         {f32(std::sin(M_PI / 8)), 0, 0, f32(std::cos(M_PI / 8))}},
    };
    for (const Case& c : cases) {
        scenic = std::make_unique<Scenic>();
        scenic->set_camera(&camera);
        // A start turned 30 degrees about +X: a desired pose left unchanged would show.
        camera.set_orientation(Quaternion(-0.258819f, 0, 0, 0.9659258f), Vector3(0, 0, 0));
        for (u32 i = 0; i < c.areas; ++i) {
            Area& a = add_area(c.rotations[i]);
            set(a.camera.offset, c.offset.x, c.offset.y, c.offset.z);
        }
        follow(Vector3());
        settle();
        ASSERT_EQ(scenic->area_state_count(), c.areas) << c.name;
        expect_near(scenic->desired_position(), c.position, c.name);
        expect_near(scenic->desired_orientation(), c.orientation, c.name);
    }
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ScenicFixture, FirstStepMovesProportionallyAndTurnsAtTheCappedRate) {
    add_area(Vector3(0, 90, 0));
    follow(Vector3());
    scenic->control(66.67f);
    // Speed 10 per second (distance 10, k 1) for 66.67 ms; t = 0.06667 / 0.2 = 1/3 would turn 30 degrees,
    // the cap of 180 degrees per second allows 12 (t = 2/15).
    expect_near(scenic->position(), Vector3(-0.6667f, 0, 0), "position");
    expect_near(scenic->velocity(), Vector3(-10, 0, 0), "velocity");
    expect_near(scenic->orientation(), about_y(12.0006), "orientation");
    expect_near(camera.position(), Vector3(-0.6667f, 0, 0), "camera position");
    expect_near(camera.direction(), Vector3(std::sin(12.0006 * M_PI / 180), 0, std::cos(12.0006 * M_PI / 180)),
                "camera direction");
}

TEST_F(ScenicFixture, BlendByDistanceScalesTheWeightsBeforeTheyAreNormalised) {
    // Area 0 fades by the distance from the plane x = 0 (Linear, 0 to 10); area 1 does not: after both
    // are fully blended the weights are f / (f + 1) and 1 / (f + 1), f the fade.
    struct Case {
        const char* name;
        f32 min, max, x;
        u32 axis;
        f32 fade;
    };
    const Case cases[] = {
        {"halfway", 0, 10, 5, 0, 0.5f},
        {"beyond", 0, 10, 11, 0, 0.0f},
        {"within", 0, 10, 0, 0, 1.0f},
        {"along +Y: the plane y = 0", 0, 10, 5, 1, 1.0f},
        {"no axis: the distance to the centre", 0, 10, 5, 4, 0.5f},
        {"equal limits, at the distance", 5, 5, 5, 0, 0.0f},
        {"equal limits, short of it", 5, 5, 4, 0, 1.0f},
    };
    for (const Case& c : cases) {
        scenic = std::make_unique<Scenic>();
        scenic->set_camera(&camera);
        Area& a = add_area(Vector3(0, 90, 0));
        a.blend_by_distance.enabled = true;
        a.blend_by_distance.major_axis.set_value(c.axis);
        a.blend_by_distance.interpolation.set_value(1);
        a.blend_by_distance.min_distance = c.min;
        a.blend_by_distance.max_distance = c.max;
        add_area(Vector3(0, 30, 0));
        follow(Vector3(c.x, 0, 0));
        settle();
        ASSERT_EQ(scenic->area_state_count(), 2u);
        // The state of area 1 entered at the front after area 0's: both entered in the first step.
        for (u32 i = 0; i < 2; ++i) {
            const Scenic::AreaState& s = scenic->area_state(i);
            const f32 expected = s.area == 0 ? c.fade / (c.fade + 1) : 1 / (c.fade + 1);
            EXPECT_NEAR(s.translation_weight, expected, kTol) << c.name;
            EXPECT_NEAR(s.rotation_weight, expected, kTol) << c.name;
        }
    }
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ScenicFixture, AnAreaWithoutBlendTimeCountsAsFullyBlended) {
    add_area(Vector3(0, 90, 0), Vector3(), Vector3(5, 5, 5)).blend.time = 0.0f;
    add_area(Vector3(0, 30, 0), Vector3(20, 0, 0), Vector3(5, 5, 5));
    follow(Vector3());
    scenic->control(50.0f);
    ASSERT_EQ(scenic->area_state_count(), 1u);
    EXPECT_EQ(scenic->area_state(0).translation_weight, 1.0f);
    // Into area 1: area 0 leaves at once, at weight 1 beside area 1's 0.5 (Bicubic at half its time).
    put(node, Vector3(20, 0, 0));
    scenic->control(500.0f);
    ASSERT_EQ(scenic->area_state_count(), 2u);
    EXPECT_TRUE(asserts.fired("area.blend.time > Mathf::Epsilon"));
    const Scenic::AreaState& leaving = scenic->area_state(1);
    EXPECT_EQ(leaving.area, 0u);
    EXPECT_TRUE(leaving.leaving);
    EXPECT_NEAR(leaving.translation_weight, 2.0f / 3, kTol);
    EXPECT_NEAR(leaving.rotation_weight, 2.0f / 3, kTol);
    EXPECT_NEAR(scenic->area_state(0).translation_weight, 1.0f / 3, kTol);
    EXPECT_TRUE(std::isfinite(scenic->desired_orientation().w));
    scenic->control(50.0f);
    ASSERT_EQ(scenic->area_state_count(), 1u);
    EXPECT_EQ(scenic->area_state(0).area, 1u);
}

TEST_F(ScenicFixture, MovingFromOneAreaToAnotherFadesAcrossAndAReloadRestarts) {
    // A at the origin, B at x = 20, both with blend time 1 s (Bicubic).
    add_area(Vector3(0, 90, 0), Vector3(), Vector3(5, 5, 5)).name = "A";
    add_area(Vector3(0, 30, 0), Vector3(20, 0, 0), Vector3(5, 5, 5)).name = "B";
    follow(Vector3());
    settle();
    ASSERT_EQ(scenic->area_state_count(), 1u);
    EXPECT_FALSE(scenic->area_state(0).entering);

    put(node, Vector3(20, 0, 0));
    // Step 1: B enters at the front at time 0.25; A becomes leaving (its clock still 1).
    scenic->control(250.0f);
    ASSERT_EQ(scenic->area_state_count(), 2u);
    const Scenic::AreaState b = scenic->area_state(0), a = scenic->area_state(1);
    EXPECT_EQ(b.area, 1u);
    EXPECT_TRUE(b.entering);
    EXPECT_NEAR(b.time, 0.25f, 1e-6);
    EXPECT_EQ(a.area, 0u);
    EXPECT_TRUE(a.leaving);
    EXPECT_NEAR(a.time, 0.75f, 1e-6);
    // Bicubic: 0.15625 for B and 0.84375 for A, which sum to 1.
    EXPECT_NEAR(b.translation_weight, 0.15625f, kTol);
    EXPECT_NEAR(a.translation_weight, 0.84375f, kTol);

    // Three more steps: A's clock reaches 0, B is fully in; A stays until the step after.
    for (int i = 0; i < 3; ++i)
        scenic->control(250.0f);
    ASSERT_EQ(scenic->area_state_count(), 2u);
    EXPECT_EQ(scenic->area_state(1).time, 0.0f);
    EXPECT_EQ(scenic->area_state(0).translation_weight, 1.0f);
    scenic->control(250.0f);
    ASSERT_EQ(scenic->area_state_count(), 1u);
    EXPECT_EQ(scenic->area_state(0).area, 1u);
    EXPECT_FALSE(scenic->area_state(0).entering);
    EXPECT_EQ(scenic->area_state(0).translation_weight, 1.0f);

    // A reload with a third area: the blending starts again from 0.
    add_area(Vector3(0, 0, 0), Vector3(100, 0, 0));
    scenic->control(250.0f);
    ASSERT_EQ(scenic->area_state_count(), 1u);
    EXPECT_TRUE(scenic->area_state(0).entering);
    EXPECT_NEAR(scenic->area_state(0).time, 0.25f, 1e-6);
    // The same count again keeps the states; activate empties them.
    scenic->control(250.0f);
    EXPECT_NEAR(scenic->area_state(0).time, 0.5f, 1e-6);
    scenic->activate(true);
    EXPECT_EQ(scenic->area_state_count(), 0u);

    // Leaving every area: the state fades out and goes; the camera then stays at the last desired pose.
    settle();
    put(node, Vector3(200, 0, 0));
    settle();
    EXPECT_EQ(scenic->area_state_count(), 0u);
    const Vector3 desired = scenic->desired_position();
    const Quaternion turned = scenic->desired_orientation();
    put(node, Vector3(300, 0, 0));
    for (int i = 0; i < 200; ++i)
        scenic->control(50.0f);
    EXPECT_EQ(scenic->desired_position(), desired);
    EXPECT_EQ(scenic->desired_orientation().y, turned.y);
    EXPECT_LT((scenic->position() - desired).length(), 0.01f) << "on its way there, by k = 1 per second";
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ScenicFixture, TargetsAndTheirSafeForms) {
    add_area(Vector3(0, 90, 0));
    Null other, third;
    put(other, Vector3(4, 0, 0));
    put(third, Vector3(0, 6, 0));
    camera.set_orientation(Quaternion(), Vector3(1, 2, 3));
    follow(Vector3());
    EXPECT_EQ(scenic->position(), Vector3(1, 2, 3));
    EXPECT_EQ(scenic->desired_position(), Vector3(1, 2, 3));
    scenic->add_target(&other);
    scenic->add_target(&other);
    scenic->add_target(nullptr);
    scenic->add_target(&third);
    ASSERT_EQ(scenic->target_count(), 3u);
    scenic->control(10.0f);
    expect_near(scenic->center(), Vector3(4.0f / 3, 2, 0), "mean of the targets");
    scenic->remove_target(&other);
    ASSERT_EQ(scenic->target_count(), 2u);
    EXPECT_EQ(scenic->target(0), &node);
    EXPECT_EQ(scenic->target(1), &third);

    // Without a camera set_target asserts and changes nothing.
    scenic->set_camera(nullptr);
    scenic->set_target(&other);
    EXPECT_TRUE(asserts.fired("_camera()"));
    EXPECT_EQ(scenic->target_count(), 2u);
    scenic->set_camera(&camera);

    // A null target empties the list; the control step then does nothing.
    scenic->set_target(nullptr);
    EXPECT_EQ(scenic->target_count(), 0u);
    const Vector3 position = scenic->position();
    scenic->control(50.0f);
    EXPECT_EQ(scenic->position(), position);
    scenic->add_target(&node);
    scenic->clear_targets();
    EXPECT_EQ(scenic->target_count(), 0u);
    EXPECT_FALSE(scenic->sync_with_camera());
}

TEST_F(ScenicFixture, TheDemoLevelCameraAlongAScriptedPath) {
    ASSERT_TRUE(scenic->load_config(parse(TARVOS_PROGRAM_DATA_DIR "/level/camera.tc")));
    ASSERT_EQ(scenic->config().area.count(), 2u);
    EXPECT_STREQ(scenic->config().area[1].name.text(), "open ground");
    EXPECT_TRUE(scenic->config().area[1].blend_by_distance.enabled);

    const test::ReferenceTable ref =
        test::reference_table(TARVOS_SCENIC_REF_SCRIPT, TARVOS_SCENIC_FIXTURE_DIR, "scenic.txt");
    camera.set_orientation(Quaternion(), Vector3(0, 5, -10));
    follow(Vector3(-3.1f, 0, 1));
    u32 most = 0;
    for (u32 k = 0; k < 120; ++k) {
        const u32 j = k < 104 ? k : 104;
        put(node, Vector3(-3.1f + 0.25f * j, 0, 1 - 0.02f * j));
        scenic->control(50.0f);
        const auto it = ref.find("step" + std::to_string(k));
        ASSERT_NE(it, ref.end()) << k;
        const std::vector<double>& e = it->second;
        const std::string at = "step " + std::to_string(k);
        expect_near(scenic->position(), Vector3(e[0], e[1], e[2]), at);
        expect_near(scenic->orientation(), Quaternion(e[3], e[4], e[5], e[6]), at);
        ASSERT_EQ(scenic->area_state_count(), u32(e[7])) << at;
        most = std::max(most, scenic->area_state_count());
        for (u32 i = 0; i < scenic->area_state_count(); ++i) {
            const Scenic::AreaState& s = scenic->area_state(i);
            EXPECT_EQ(s.area, u32(e[8 + 3 * i])) << at;
            EXPECT_NEAR(s.translation_weight, e[9 + 3 * i], kTol) << at;
            EXPECT_NEAR(s.rotation_weight, e[10 + 3 * i], kTol) << at;
        }
    }
    EXPECT_EQ(most, 2u) << "the path crosses from one area into the other";
    EXPECT_EQ(asserts.count(), 0u);

    // The record dumped and loaded again is the same record.
    char pattern[] = "/tmp/camera-scenic-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, first = dir + "/first.tc", second = dir + "/second.tc";
    ASSERT_TRUE(scenic->dump_config(first.c_str()));
    Scenic loaded;
    ASSERT_TRUE(loaded.load_config(parse(first)));
    ASSERT_TRUE(loaded.dump_config(second.c_str()));
    EXPECT_EQ(test::read_file(first), test::read_file(second));
    EXPECT_EQ(test::read_file(first).rfind("Config", 0), 0u);
    const auto& x = scenic->config();
    const auto& y = loaded.config();
    EXPECT_EQ(y.lin_proportion_k, x.lin_proportion_k);
    ASSERT_EQ(y.area.count(), x.area.count());
    for (u32 i = 0; i < x.area.count(); ++i) {
        EXPECT_STREQ(y.area[i].name.text(), x.area[i].name.text());
        EXPECT_EQ(y.area[i].blend.time, x.area[i].blend.time);
        EXPECT_EQ(y.area[i].camera.rotation.y, x.area[i].camera.rotation.y);
        EXPECT_EQ(y.area[i].box.rotation.y, x.area[i].box.rotation.y);
        EXPECT_EQ(y.area[i].translation_interpolation.value(), x.area[i].translation_interpolation.value());
        EXPECT_EQ(y.area[i].blend_by_distance.max_distance, x.area[i].blend_by_distance.max_distance);
    }
    EXPECT_FALSE(loaded.load_config(nullptr));
    EXPECT_EQ(loaded.config().area.count(), 2u) << "a missing node changes nothing";
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace scenic_test
