#include "Engine/Camera/cam_Camera.h"

#include "Core/app/Core.h"
#include "TestSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using cam::Camera;

// The client size Core reports for the main window while a WindowSize lives.
u32 g_window[2] = {640, 480};
int g_window_object = 0;
bool window_client_size(void*, u32& width, u32& height) {
    width = g_window[0];
    height = g_window[1];
    return true;
}

// Gives Core a main window of the size; restores Core's windows when it goes.
struct WindowSize {
    WindowSize(u32 width, u32 height) {
        g_window[0] = width;
        g_window[1] = height;
        WindowServices services;
        services.client_size = &window_client_size;
        Core::Instance()->set_window_services(services);
        Core::Instance()->set_window(&g_window_object, 1);
    }
    ~WindowSize() {
        Core::Instance()->set_window_services(WindowServices());
        Core::Instance()->set_window(nullptr, 1);
    }
};

constexpr f64 kDeg = M_PI / 180.0;

// Every element of ours (row-major, column vectors) against glm's (column-major m[column][row]).
void expect_matrix(const Matrix4& ours, const glm::dmat4& ref, f64 tolerance = 1e-6) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_NEAR(ours(r, c), ref[c][r], tolerance) << "row " << r << " column " << c;
}

void expect_vector(const Vector3& v, f64 x, f64 y, f64 z, f64 tolerance = 1e-6) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(Camera, ConstructionTakesTheFieldsOfViewFromAUsableWindow) {
    const f64 wide = 2.0 * std::atan(std::tan(42.5 * kDeg) * 0.75); // about 1.2042
    struct Case {
        u32 width, height;
        f64 horz, vert;
    } cases[] = {
        {800, 600, 85 * kDeg, wide},  {640, 480, 85 * kDeg, wide},        {400, 400, 85 * kDeg, 85 * kDeg},
        {0, 0, 60 * kDeg, 60 * kDeg}, {20000, 600, 60 * kDeg, 60 * kDeg}, {800, 0, 60 * kDeg, 60 * kDeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        WindowSize window(c.width, c.height);
        Camera camera;
        EXPECT_NEAR(camera.horz_fov(), c.horz, 1e-6);
        EXPECT_NEAR(camera.vert_fov(), c.vert, 1e-6);
        EXPECT_FALSE(camera.view_valid());
        EXPECT_FALSE(camera.projection_valid());
        expect_vector(camera.direction(), 0, 0, 1, 0);
        expect_vector(camera.up(), 0, 1, 0, 0);
        expect_vector(camera.side(), 1, 0, 0, 0);
        EXPECT_EQ(camera.near_distance(), 1.0f);
        EXPECT_EQ(camera.far_distance(), 10000.0f);
    }
}

TEST(Camera, EveryCameraHoldsAHandleUntilItGoes) {
    Handle handle;
    {
        Camera camera;
        handle = camera.handle();
        EXPECT_EQ(Handle::get(handle), static_cast<cam::HandleOwner*>(&camera));
    }
    EXPECT_EQ(Handle::get(handle), nullptr);
}

TEST(Camera, PerspectiveProjectionIsTheLeftHandedZeroToOneProjection) {
    struct Case {
        f32 horz_deg, aspect, near_dist, far_dist;
    } cases[] = {
        {60, 1.0f, 1, 10000},
        {85, 4.0f / 3.0f, 0.5f, 500},
        {90, 16.0f / 9.0f, 2, 100},
        {30, 0.5f, 10, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horz_deg);
        Camera camera;
        camera.set_horz_fov(c.horz_deg, c.aspect);
        camera.set_clip_distances(c.near_dist, c.far_dist);
        const f64 horz = (c.horz_deg == 90 ? 90.001 : c.horz_deg) * f64(Camera::DegToRad);
        const f64 fovy = 2.0 * std::atan(std::tan(horz / 2) / c.aspect);
        EXPECT_NEAR(camera.vert_fov(), fovy, 1e-6);
        expect_matrix(camera.projection_matrix(),
                      glm::perspectiveLH_ZO(fovy, f64(c.aspect), f64(c.near_dist), f64(c.far_dist)));
        EXPECT_TRUE(camera.projection_valid());
    }
}

TEST(Camera, DegenerateLensesDivideByOneMillionth) {
    test::AssertRecorder asserts;
    Camera camera;
    camera.set_fov(0);
    camera.set_clip_distances(5, 5);
    const Matrix4& p = camera.projection_matrix();
    EXPECT_FLOAT_EQ(p(0, 0), 1e6f);
    EXPECT_FLOAT_EQ(p(1, 1), 1e6f);
    EXPECT_FLOAT_EQ(p(2, 2), 5e6f);
    EXPECT_FLOAT_EQ(p(2, 3), -25e6f);
    EXPECT_EQ(asserts.count(), 0u);

    camera.set_ortho(0, 10);
    const Matrix4& o = camera.projection_matrix();
    EXPECT_TRUE(asserts.fired("Mathf::abs(w)> 1e-6f"));
    EXPECT_TRUE(asserts.fired("Mathf::abs(fp-np) > 1e-6f"));
    EXPECT_FALSE(asserts.fired("Mathf::abs(h)> 1e-6f"));
    EXPECT_FLOAT_EQ(o(0, 0), 2e6f);
    EXPECT_FLOAT_EQ(o(1, 1), 0.2f);
    EXPECT_TRUE(std::isfinite(o(2, 2)) && std::isfinite(o(2, 3)));
}

TEST(Camera, ViewMatrixIsTheLeftHandedLookAt) {
    struct Case {
        Vector3 eye, target, up;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 10}, {0, 1, 0}},
        {{3, 4, -5}, {-2, 1, 7}, {0, 1, 0}},
        {{10, 2, 3}, {0, 0, 0}, {0.2f, 1, 0.1f}},
        {{-1, 8, 2}, {4, -3, 6}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eye.x << " " << c.eye.y << " " << c.eye.z);
        const glm::dvec3 eye(c.eye.x, c.eye.y, c.eye.z), target(c.target.x, c.target.y, c.target.z);
        Camera camera;
        camera.set_position(c.eye);
        camera.look_at(c.up, c.target);
        expect_matrix(camera.view_matrix(), glm::lookAtLH(eye, target, glm::dvec3(c.up.x, c.up.y, c.up.z)), 1e-5);
        // The one-argument form keeps up nearest to +Y: the same as looking with up (0, 1, 0).
        Camera level;
        level.set_position(c.eye);
        level.look_at(c.target);
        expect_matrix(level.view_matrix(), glm::lookAtLH(eye, target, glm::dvec3(0, 1, 0)), 1e-5);
    }
}

TEST(Camera, OrthographicProjectionIsTheLeftHandedZeroToOneOrtho) {
    struct Case {
        f32 width, height, near_dist, far_dist;
    } cases[] = {{20, 10, 1, 1000}, {1, 1, 0, 1}, {640, 480, -100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Camera camera;
        camera.set_clip_distances(c.near_dist, c.far_dist);
        camera.set_ortho(c.width, c.height);
        expect_matrix(camera.projection_matrix(), glm::orthoLH_ZO(-c.width / 2.0, c.width / 2.0, -c.height / 2.0,
                                                                  c.height / 2.0, f64(c.near_dist), f64(c.far_dist)));
    }
}

TEST(Camera, SettersMarkOnlyWhatDependsOnThem) {
    struct Case {
        const char* what;
        void (*change)(Camera&);
        bool view, projection, frustum; // still valid afterwards
    } cases[] = {
        {"set_position",
         [](Camera& c) {
             c.set_position({1, 2, 3});
         },
         false, true, false},
        {"set_axes",
         [](Camera& c) {
             c.set_axes({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {});
         },
         false, true, false},
        {"look_at",
         [](Camera& c) {
             c.look_at({1, 0, 5});
         },
         false, true, false},
        {"turn", [](Camera& c) { c.turn(0.1f); }, false, true, false},
        {"move_side", [](Camera& c) { c.move_side(2); }, false, true, false},
        {"set_fov", [](Camera& c) { c.set_fov(45); }, true, false, false},
        {"set_clip_distances", [](Camera& c) { c.set_clip_distances(2, 200); }, true, false, false},
        {"set_horz_fov with aspect", [](Camera& c) { c.set_horz_fov(70, 2); }, true, false, false},
        {"set_ortho", [](Camera& c) { c.set_ortho(4, 3); }, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera;
        camera.view_matrix();
        camera.projection_matrix();
        camera.frustum();
        c.change(camera);
        EXPECT_EQ(camera.view_valid(), c.view);
        EXPECT_EQ(camera.projection_valid(), c.projection);
        EXPECT_EQ(camera.frustum_valid(), c.frustum);
    }
}

TEST(Camera, FrustumFollowsThePoseAndTheLens) {
    Camera camera;
    camera.set_fov(90);
    camera.set_clip_distances(1, 100);
    EXPECT_EQ(camera.frustum().test_sphere(BoundingSphere(Vector3(0, 0, 50), 1)), u32(Frustum::resultInside));
    EXPECT_EQ(camera.frustum().test_sphere(BoundingSphere(Vector3(0, 0, -50), 1)), u32(Frustum::resultOutside));
    camera.turn(f32(M_PI));
    EXPECT_EQ(camera.frustum().test_sphere(BoundingSphere(Vector3(0, 0, -50), 1)), u32(Frustum::resultInside));
    camera.set_clip_distances(1, 10);
    EXPECT_EQ(camera.frustum().test_sphere(BoundingSphere(Vector3(0, 0, -50), 1)), u32(Frustum::resultOutside));
}

TEST(Camera, HorizontalFieldOfViewFromTheWindow) {
    test::AssertRecorder asserts;
    WindowSize window(800, 400);
    Camera camera;
    camera.set_horz_fov(90);
    EXPECT_FLOAT_EQ(camera.horz_fov(), 90.001f * Camera::DegToRad);
    EXPECT_NEAR(camera.vert_fov(), 2 * std::atan(std::tan(90.001 * f64(Camera::DegToRad) / 2) * 0.5), 1e-6);
    camera.set_horz_fov(0);
    EXPECT_TRUE(asserts.fired("horz_fov_deg > Mathf::Epsilon"));
    EXPECT_FLOAT_EQ(camera.horz_fov(), 90.001f * Camera::DegToRad);

    g_window[0] = 0; // an unusable window keeps the fields of view
    camera.set_horz_fov(45);
    EXPECT_FLOAT_EQ(camera.horz_fov(), 90.001f * Camera::DegToRad);
}

TEST(Camera, LookingStraightUpOrDownPicksTheUpAxis) {
    test::AssertRecorder asserts;
    struct Case {
        Vector3 target;
        Vector3 up, side;
    } cases[] = {
        {{0, 5, 0}, {0, 0, -1}, {1, 0, 0}},
        {{0, -5, 0}, {0, 0, 1}, {1, 0, 0}},
        {{3, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.look_at(c.target);
        expect_vector(camera.up(), c.up.x, c.up.y, c.up.z);
        expect_vector(camera.side(), c.side.x, c.side.y, c.side.z);
    }
    EXPECT_EQ(asserts.count(), 0u);

    Camera camera;
    camera.look_at({1, 1, 1});
    const Vector3 dir = camera.direction();
    camera.look_at(camera.position());
    EXPECT_TRUE(asserts.fired("pos != _pos"));
    EXPECT_EQ(camera.direction(), dir);
}

TEST(Camera, TurnPitchAndRollFromTheConstructionPose) {
    const f32 a = 0.3f;
    Camera turned, pitched, rolled;
    turned.turn(a);
    pitched.pitch(a);
    rolled.roll(a);
    expect_vector(turned.direction(), std::sin(a), 0, std::cos(a));
    expect_vector(turned.side(), std::cos(a), 0, -std::sin(a));
    expect_vector(turned.up(), 0, 1, 0);
    expect_vector(pitched.direction(), 0, -std::sin(a), std::cos(a));
    expect_vector(pitched.up(), 0, std::cos(a), std::sin(a));
    expect_vector(rolled.side(), std::cos(a), std::sin(a), 0);
    expect_vector(rolled.up(), -std::sin(a), std::cos(a), 0);
    expect_vector(rolled.direction(), 0, 0, 1);
}

TEST(Camera, WorldPointsToViewportPixels) {
    WindowSize window(640, 480);
    struct Case {
        Vector3 point;
        bool ortho;
        bool in_front;
        f32 x, y;
    } cases[] = {
        {{0, 0, 10}, false, true, 320, 240},           {{5, 5, 10}, false, true, 494.61f, 65.39f},
        {{-5, -5, 10}, false, true, 145.39f, 414.61f}, {{0, 0, 0.5f}, false, false, 320, 240},
        {{5, 2.5f, 100}, true, true, 480, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
        Camera camera;
        if (c.ortho)
            camera.set_ortho(20, 10);
        Vector2 pixel;
        EXPECT_EQ(camera.world_to_viewport(c.point.x, c.point.y, c.point.z, 640, 480, pixel), c.in_front);
        EXPECT_NEAR(pixel.x, c.x, 0.01);
        EXPECT_NEAR(pixel.y, c.y, 0.01);
        Vector2 screen;
        EXPECT_EQ(camera.world_to_screen(c.point.x, c.point.y, c.point.z, screen), c.in_front);
        EXPECT_EQ(screen.x, pixel.x);
        EXPECT_EQ(screen.y, pixel.y);
    }
}

TEST(Camera, ViewportPixelsToWorldPoints) {
    test::AssertRecorder asserts;
    Camera camera;
    camera.set_fov(90);
    camera.set_position({1, 2, 3});
    Vector3 out;
    camera.viewport_to_world(320, 240, 640, 480, 7, &out);
    expect_vector(out, 1, 2, 10);
    camera.viewport_to_world(0, 0, 640, 480, 7, &out);
    expect_vector(out, 1 - 7, 2 + 7, 10, 1e-5);        // up and to the left: half the view at depth 7 each way
    camera.viewport_to_world(400, 300, 0, 0, 7, &out); // the centre of the 800 x 600 stand-in
    expect_vector(out, 1, 2, 10);
    EXPECT_EQ(asserts.count(), 0u);
    camera.viewport_to_world(0, 0, 640, 480, 7, nullptr);
    EXPECT_TRUE(asserts.fired("world_point"));
}

TEST(Camera, TheOrientationOfATurnHandedBackTurnsTheOtherWay) {
    Camera turned;
    turned.turn(f32(M_PI / 2));
    expect_vector(turned.direction(), 1, 0, 0);
    const Quaternion q = turned.orientation();
    Camera restored;
    restored.set_orientation(Quaternion(-q.x, -q.y, -q.z, q.w), Vector3());
    expect_vector(restored.direction(), 1, 0, 0);
    turned.set_orientation(q, Vector3(4, 5, 6));
    expect_vector(turned.direction(), -1, 0, 0);
    expect_vector(turned.position(), 4, 5, 6, 0);
}

} // namespace
