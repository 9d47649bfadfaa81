// The camera controller base (control steps, shakes, roll ramp, pose write-back) and the vehicle chase camera.
// Expected values come from control_ref.py beside this file, a Python model of the documented rules.
#include "Engine/Camera/Control/cam_Vehicle.h"

#include "Core/app/Core.h"
#include "Core/da/Configurable.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_Stream.h"
#include "Core/math/Math.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Visual/Node3D.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace camera_control_test {

using cam::Camera;
using cam::CameraController;
using cam::Vehicle;

constexpr f64 kTolerance = 1e-4;

void expect_vector(const Vector3& v, const Vector3& e, const char* what) {
    EXPECT_NEAR(v.x, e.x, kTolerance) << what;
    EXPECT_NEAR(v.y, e.y, kTolerance) << what;
    EXPECT_NEAR(v.z, e.z, kTolerance) << what;
}

// Records each control step's length and the shakes it saw.
class Recording : public CameraController {
public:
    bool sync_with_camera() override { return false; }
    bool load_config(const DataTree::Node*) override { return false; }
    bool dump_config(const char*) override { return false; }
    void activate(bool) override {}
    void set_target(Node3D*) override {}
    void clear_targets() override {}
    void control(f32 dt) override {
        steps.push_back(dt);
        counts.push_back(shake().count());
        offsets.push_back(shake().offset());
    }
    std::vector<f32> steps;
    std::vector<u32> counts;
    std::vector<Vector3> offsets;
};

TEST(CameraController, UpdateSplitsTheTimeIntoStepsOfAtMostAFifteenthOfASecond) {
    struct Case {
        f32 dt;
        std::vector<f32> steps;
    };
    const Case cases[] = {{0.0f, {}}, {-5.0f, {}}, {100.0f, {66.66667f, 33.33333f}}, {50.0f, {50.0f}}};
    for (const Case& c : cases) {
        Recording r;
        r.update(c.dt);
        ASSERT_EQ(r.steps.size(), c.steps.size()) << c.dt;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_NEAR(r.steps[i], c.steps[i], kTolerance) << c.dt;
    }
    Recording r;
    EXPECT_FALSE(r.enabled());
    EXPECT_TRUE(r.run_when_frozen());
    EXPECT_FALSE(r.unscaled_time());
    EXPECT_EQ(r.priority(), 0);
}

TEST(CameraController, ShakeEnvelopeAndTheListOfFour) {
    // One shake: period 0.25 s, duration 1 s, strength 1 along +Y.
    Recording r;
    r.shake().add(Vector3(0.0f, 1.0f, 0.0f), 1.0f, 0.25f);
    const struct { f32 dt, offset; } samples[] = {{62.5f, 1.423846f}, {187.5f, 0.0f}, {250.0f, 0.0f}};
    for (const auto& s : samples) {
        r.update(s.dt);
        EXPECT_NEAR(r.offsets.back().y, s.offset, kTolerance) << s.dt;
        EXPECT_NEAR(r.offsets.back().x, 0.0f, kTolerance);
    }
    // Three more fill the list; a fifth changes nothing.
    for (f32 duration : {2.0f, 2.0f, 2.0f})
        r.shake().add(Vector3(3.0f, 0.0f, 0.0f), duration, 0.5f);
    ASSERT_EQ(r.shake().count(), 4u);
    r.shake().add(Vector3(0.0f, 0.0f, 9.0f), 5.0f, 0.5f);
    EXPECT_EQ(r.shake().count(), 4u);
    EXPECT_EQ(r.shake()[0].direction, Vector3(0.0f, 1.0f, 0.0f)) << "the first entry stays first";
    EXPECT_EQ(r.shake()[3].strength, 3.0f);

    // The first one (elapsed 0.5 s) ends in the last of the steps of 520 ms, where elapsed passes 1 s: that
    // control step still sees four entries but not the first one's offset, and it is removed after the step.
    r.counts.clear();
    r.offsets.clear();
    r.update(520.0f);
    ASSERT_EQ(r.counts.size(), 8u);
    EXPECT_EQ(r.counts[6], 4u);
    EXPECT_EQ(r.counts[7], 4u);
    EXPECT_EQ(r.shake()[0].strength, 3.0f);
    EXPECT_EQ(r.shake().count(), 3u);
    Vector3 sum;
    for (u32 i = 0; i < 3; ++i)
        sum += r.shake()[i].offset;
    EXPECT_EQ(r.shake().offset(), sum);
    EXPECT_EQ(r.offsets[7], sum) << "the ended entry is out of the sum in its last step";
    EXPECT_NE(r.offsets[6].y, 0.0f);
    r.shake().add(Vector3(0.0f, 0.0f, 9.0f), 5.0f, 0.5f);
    EXPECT_EQ(r.shake().count(), 4u);
}

TEST(CameraController, RollRampTakesSmoothStepsAndOscillatorsHaveStarters) {
    Recording r;
    r.roll_ramp().ramp_to(0.8f, 1.0f);
    const struct { f32 dt, value; } samples[] = {{250.0f, 0.125f}, {250.0f, 0.4f}, {500.0f, 0.8f}};
    for (const auto& s : samples) {
        r.update(s.dt);
        EXPECT_NEAR(r.roll_ramp_value(), s.value, kTolerance) << r.roll_ramp().elapsed;
    }
    r.roll_ramp().ramp_back(0.1f);
    r.update(200.0f);
    EXPECT_EQ(r.roll_ramp_value(), 0.0f);
    EXPECT_EQ(r.roll_ramp().flags, 0u);

    r.start_look_shake(Vector3(0.0f, 2.0f, 0.0f), 1.0f, 0.25f);
    r.start_roll_shake(Vector3(0.5f, 0.0f, 0.0f), 1.0f, 0.25f);
    r.update(62.5f);
    EXPECT_NEAR(r.look_shake_offset().y, 2.0f * 1.423846f, kTolerance);
    EXPECT_NEAR(r.roll_shake_angle(), 0.5f * 1.423846f, kTolerance);
    r.update(1000.0f);
    EXPECT_EQ(r.look_shake_offset(), Vector3());
    EXPECT_EQ(r.roll_shake_angle(), 0.0f);
}

TEST(CameraController, UpdateLeavesTheCameraAxesOrthonormal) {
    Camera camera;
    Recording r;
    r.set_camera(&camera);
    // A rotation of 30 degrees about +Y with its axes scaled by 2.
    const f32 c = 2.0f * std::cos(0.5235988f), s = 2.0f * std::sin(0.5235988f);
    camera.set_transform(Matrix4(c, 0, -s, 0, 0, 2, 0, 0, s, 0, c, 0, 0, 0, 0, 1), Vector3(1, 2, 3));
    ASSERT_NEAR(camera.side().length(), 2.0f, 1e-5);
    r.update(10.0f);
    const Vector3 axes[] = {camera.side(), camera.up(), camera.direction()};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_NEAR(axes[i].length(), 1.0f, 1e-5) << i;
        EXPECT_NEAR(axes[i].dot(axes[(i + 1) % 3]), 0.0f, 1e-5) << i;
    }
    EXPECT_EQ(camera.position(), Vector3(1, 2, 3));
}

// A node whose forward axis is turned by yaw degrees about +Y, its nose first raised by nose_up degrees.
void place(Null& node, f32 yaw, f32 nose_up, const Vector3& at = Vector3()) {
    const f64 p = nose_up * M_PI / 180.0, y = yaw * M_PI / 180.0;
    const Vector3 f(f32(std::cos(p) * std::sin(y)), f32(std::sin(p)), f32(std::cos(p) * std::cos(y)));
    const Vector3 side(f32(std::cos(y)), 0.0f, f32(-std::sin(y)));
    Matrix4 m;
    m.set_column(0, side);
    m.set_column(1, f.cross(side));
    m.set_column(2, f);
    m.set_column(3, at);
    node.set_local_xform(m);
}

struct VehicleFixture : ::testing::Test {
    VehicleFixture() { vehicle.set_camera(&camera); }
    Camera camera;
    Vehicle vehicle;
    Null node;
};

TEST_F(VehicleFixture, PoseTable) {
    enum Action { update100, turnTo90, update62, placeOnly, step250, update5000, update200 };
    struct Case {
        const char* name;
        Vector3 pos, side, up, dir; // control_ref.py's rows
        f32 yaw, nose_up;
        Action action;
        f32 dt = 0.0f;
        f32 lookahead_height = 0.0f;
        bool lock = false;
    };
    const Case cases[] = {
        {"facing +Z", {0, 2.5f, -5}, {1, 0, 0}, {0, 0.986394f, 0.164399f}, {0, -0.164399f, 0.986394f}, 0, 0, update100},
        {"facing +X",
         {-5, 2.5f, 0},
         {0, 0, -1},
         {0.164399f, 0.986394f, 0},
         {0.986394f, -0.164399f, 0},
         90,
         0,
         update100},
        {"turn in 66.6667 ms",
         {-1.039559f, 2.5f, -4.890738f},
         {0.978148f, 0, -0.207912f},
         {0.034180f, 0.986394f, 0.160806f},
         {0.205083f, -0.164399f, 0.964839f},
         0,
         0,
         turnTo90,
         66.66667f},
        {"turn in 250 ms",
         {-3.535534f, 2.5f, -3.535534f},
         {0.707107f, 0, -0.707107f},
         {0.116248f, 0.986394f, 0.116248f},
         {0.697486f, -0.164399f, 0.697486f},
         0,
         0,
         turnTo90,
         250.0f},
        {"turn in 1000 ms",
         {-5, 2.5f, 0},
         {0, 0, -1},
         {0.164399f, 0.986394f, 0},
         {0.986394f, -0.164399f, 0},
         0,
         0,
         turnTo90,
         1000.0f},
        {"level look-ahead point", {0, 2.5f, -5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 0, update100, 0, 2.5f},
        {"look-ahead point above",
         {0, 2.5f, -5},
         {1, 0, 0},
         {0, 0.986394f, -0.164399f},
         {0, 0.164399f, 0.986394f},
         0,
         0,
         update100,
         0,
         5.0f},
        {"levelled: placed by set_target",
         {0, -0.334936f, -5.580127f},
         {1, 0, 0},
         {0, 1, 0},
         {0, 0, 1},
         0,
         30,
         placeOnly,
         0,
         0,
         true},
        {"levelled: one step of 250 ms",
         {0, 1.120719f, -5.476677f},
         {1, 0, 0},
         {0, 0.995333f, -0.096500f},
         {0, 0.096500f, 0.995333f},
         0,
         30,
         step250,
         0,
         0,
         true},
        {"levelled: converged",
         {0, 2.499943f, -5.000029f},
         {1, 0, 0},
         {0, 0.986396f, 0.164388f},
         {0, -0.164388f, 0.986396f},
         0,
         30,
         update5000,
         0,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam;
        Vehicle v;
        v.set_camera(&cam);
        Null target;
        place(target, c.yaw, c.nose_up);
        const std::string text = "Config\n{\n    lookahead_height = " + std::to_string(c.lookahead_height) +
                                 "\n    lock_orientation_horizontal = " + (c.lock ? "true" : "false") + "\n}\n";
        InMemStream stream(text.data(), u32(text.size()));
        DataTree tree;
        DataParser parser;
        ASSERT_TRUE(parser.parse(&stream, &tree));
        ASSERT_TRUE(v.load_config(tree.get_node("/Config")));
        ASSERT_EQ(v.config().lock_orientation_horizontal, c.lock);
        v.set_target(&target);
        switch (c.action) {
        case update100:
            v.update(100.0f);
            break;
        case turnTo90:
            place(target, 90, 0);
            v.control(c.dt);
            break;
        case placeOnly:
            break;
        case step250:
            v.control(250.0f);
            break;
        case update5000:
            v.update(5000.0f);
            break;
        default:
            break;
        }
        expect_vector(cam.position(), c.pos, "position");
        expect_vector(cam.side(), c.side, "side");
        expect_vector(cam.up(), c.up, "up");
        expect_vector(cam.direction(), c.dir, "direction");
    }
}

TEST_F(VehicleFixture, ShakesAndRollMoveWhatTheyShould) {
    place(node, 0, 0);
    vehicle.set_target(&node);
    struct Case {
        const char* name;
        void (*start)(Vehicle&);
        f32 dt;
        Vector3 pos, side, up, dir; // control_ref.py's rows
    };
    const Case cases[] = {
        {"positional shake",
         [](Vehicle& v) { v.shake().add(Vector3(0, 2, 0), 1.0f, 0.25f); },
         62.5f,
         {0, 5.347693f, -5},
         {1, 0, 0},
         {0, 0.986394f, 0.164399f},
         {0, -0.164399f, 0.986394f}},
        {"look shake",
         [](Vehicle& v) { v.start_look_shake(Vector3(0, 4, 0), 1.0f, 0.25f); },
         62.5f,
         {0, 2.5f, -5},
         {1, 0, 0},
         {0, 0.978054f, -0.208351f},
         {0, 0.208351f, 0.978054f}},
        {"roll ramp",
         [](Vehicle& v) { v.roll_ramp().ramp_to(0.3f, 0.1f); },
         200.0f,
         {0, 2.5f, -5},
         {0.955336f, 0.291499f, 0.048583f},
         {-0.295520f, 0.942338f, 0.157056f},
         {0, -0.164399f, 0.986394f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam;
        Vehicle v;
        v.set_camera(&cam);
        v.set_target(&node);
        c.start(v);
        v.update(c.dt);
        expect_vector(cam.position(), c.pos, "position");
        expect_vector(cam.side(), c.side, "side");
        expect_vector(cam.up(), c.up, "up");
        expect_vector(cam.direction(), c.dir, "direction");
    }
}

TEST_F(VehicleFixture, TargetsAndTheirAbsence) {
    test::AssertRecorder asserts;
    Null other;
    place(node, 0, 0, Vector3(10, 0, 0));
    place(other, 90, 0, Vector3(0, 0, 50));
    vehicle.set_target(nullptr);
    EXPECT_EQ(vehicle.target(), nullptr);
    vehicle.set_target(&node);
    vehicle.update(100.0f);
    expect_vector(camera.position(), Vector3(10, 2.5f, -5), "followed");

    vehicle.add_target(&other);
    EXPECT_EQ(vehicle.target(), &other);
    expect_vector(camera.position(), Vector3(10, 2.5f, -5), "add_target does not move the camera");
    vehicle.remove_target(&node);
    EXPECT_EQ(vehicle.target(), &other) << "another node's removal changes nothing";
    vehicle.remove_target(&other);
    EXPECT_EQ(vehicle.target(), nullptr);
    vehicle.update(100.0f);
    expect_vector(camera.position(), Vector3(10, 2.5f, -5), "without a target the camera stays");
    EXPECT_EQ(asserts.count(), 0u);

    // A target without a camera: the assertion, and nothing moves.
    Vehicle lone;
    lone.add_target(&node);
    lone.update(100.0f);
    EXPECT_TRUE(asserts.fired("_camera()"));
    EXPECT_EQ(lone.orientation().w, 1.0f);
    asserts.clear();
    lone.set_target(&other);
    EXPECT_TRUE(asserts.fired("_camera()"));
    EXPECT_EQ(lone.target(), &node);
    EXPECT_TRUE(vehicle.sync_with_camera());
}

TEST_F(VehicleFixture, DegenerateRecords) {
    test::AssertRecorder asserts;
    place(node, 0, 0);
    vehicle.set_target(&node);
    // A fullslerp_time of 0 takes the target's orientation in one step.
    vehicle.set_fullslerp_time(0.0f);
    place(node, 90, 0);
    vehicle.control(10.0f);
    expect_vector(camera.side(), Vector3(0, 0, -1), "side");
    EXPECT_EQ(asserts.count(), 0u);

    // A look-ahead point on the camera: the normalisation assertion, and the view is not pitched.
    vehicle.set_lookahead_distance(-5.0f);
    const std::string text = "Config\n{\n    lookahead_height = 2.5\n}\n";
    InMemStream stream(text.data(), u32(text.size()));
    DataTree tree;
    DataParser parser;
    ASSERT_TRUE(parser.parse(&stream, &tree));
    ASSERT_TRUE(vehicle.load_config(tree.get_node("/Config")));
    vehicle.control(10.0f);
    EXPECT_TRUE(asserts.fired("Mathf::abs(len) > 0.0f"));
    expect_vector(camera.position(), Vector3(-5, 2.5f, 0), "position");
    expect_vector(camera.direction(), Vector3(1, 0, 0), "direction");
    expect_vector(camera.up(), Vector3(0, 1, 0), "up");
}

TEST_F(VehicleFixture, ConfigurationDumpsLoadsAndReloadsFromAWatchedFile) {
    char pattern[] = "/tmp/camera-control-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, dumped = dir + "/vehicle.tc", level = dir + "/level.tc";

    EXPECT_TRUE(vehicle.set_distance(7.25f));
    EXPECT_TRUE(vehicle.set_height(-1.5f));
    EXPECT_TRUE(vehicle.set_lookahead_distance(3.0f));
    EXPECT_TRUE(vehicle.set_fullslerp_time(125.0f));
    ASSERT_TRUE(vehicle.dump_config(dumped.c_str()));
    EXPECT_EQ(test::read_file(dumped).rfind("Config", 0), 0u) << "one block named Config";
    DataTree tree;
    DataParser parser;
    ASSERT_TRUE(parser.parse_file(dumped.c_str(), &tree));
    Vehicle loaded;
    ASSERT_TRUE(loaded.load_config(tree.get_node("/Config")));
    EXPECT_EQ(loaded.config().distance, 7.25f);
    EXPECT_EQ(loaded.config().height, -1.5f);
    EXPECT_EQ(loaded.config().lookahead_distance, 3.0f);
    EXPECT_EQ(loaded.config().fullslerp_time, 125.0f);
    EXPECT_FALSE(loaded.load_config(nullptr));

    // A level file whose camera node gives only the height; a later edit reloads it.
    auto write = [&](const char* height, long when) {
        FILE* f = std::fopen(level.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "location\n{\n    camera\n    {\n        height = %s\n    }\n}\n", height);
        std::fclose(f);
        struct utimbuf times = {when, when};
        ASSERT_EQ(utime(level.c_str(), &times), 0);
    };
    write("4.5", 1000000);
    Vehicle watched;
    Configurable::watch(&watched, level.c_str(), "/location/camera");
    EXPECT_EQ(watched.config().height, 4.5f);
    EXPECT_EQ(watched.config().distance, 5.0f);
    EXPECT_EQ(watched.config().lookahead_distance, 10.0f);
    EXPECT_EQ(watched.config().lookahead_height, 0.0f);
    EXPECT_EQ(watched.config().fullslerp_time, 500.0f);
    EXPECT_FALSE(watched.config().lock_orientation_horizontal);

    write("6", 2000000);
    Core::Instance()->set_auto_reload(true);
    Configurable::check_reload(Configurable::Period + Configurable::countdown() + 0.5f);
    Core::Instance()->set_auto_reload(false);
    EXPECT_EQ(watched.config().height, 6.0f);
    Configurable::clear_watch_list();
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace camera_control_test
