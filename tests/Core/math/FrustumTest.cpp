#include "Core/math/Frustum.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The camera of the worked example: eye (1, 2, 3) looking along +Z, near 0.5, far 100, 90 by 60 degrees.
Frustum example() {
    Frustum f;
    f.setup(Vector3(1, 2, 3), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), 0.5f, 100.0f,
            static_cast<f32>(M_PI / 2), static_cast<f32>(M_PI / 3));
    return f;
}

TEST(Frustum, SetupWorkedExample) {
    const Frustum f = example();
    const f32 expected[6][4] = {
        {0.7071f, 0, 0.7071f, -2.8284f},
        {-0.7071f, 0, 0.7071f, -1.4142f},
        {0, -0.866f, 0.5f, 0.2321f},
        {0, 0.866f, 0.5f, -3.2321f},
        {0, 0, 1, -3.5f},
        {0, 0, -1, 103.0f},
    };
    for (u32 i = 0; i < 6; ++i) {
        const Frustum::PlaneEq& p = f.plane(i);
        EXPECT_NEAR(p.normal.x, expected[i][0], 1e-4f) << "plane " << i;
        EXPECT_NEAR(p.normal.y, expected[i][1], 1e-4f) << "plane " << i;
        EXPECT_NEAR(p.normal.z, expected[i][2], 1e-4f) << "plane " << i;
        EXPECT_NEAR(p.d, expected[i][3], 1e-4f) << "plane " << i;
    }
    EXPECT_NEAR(f.inv_sin(), 1.3229f, 1e-4f);
    EXPECT_NEAR(f.sin_sq(), 0.5714f, 1e-4f);
    EXPECT_NEAR(f.cos_sq(), 0.4286f, 1e-4f);
    EXPECT_EQ(f.far_distance(), 100.0f);
    EXPECT_TRUE(f.valid());
}

TEST(Frustum, SphereTests) {
    const Frustum f = example();
    struct Case {
        const char* name;
        Vector3 center;
        f32 radius;
        u32 expected;
    };
    const Case cases[] = {
        // Contains the eye: accepted by the cone test, straddles the left plane.
        {"around the eye", {1, 2, 3}, 1.0f, Frustum::resultIntersecting},
        {"behind the eye", {1, 2, -5}, 1.0f, Frustum::resultOutside},
        {"inside", {1, 2, 20}, 1.0f, Frustum::resultInside},
        {"before the far range", {1, 2, 3 + 100 + 1 - 0.01f}, 1.0f, Frustum::resultIntersecting},
        {"beyond the far range", {1, 2, 3 + 100 + 1 + 0.01f}, 1.0f, Frustum::resultOutside},
        // Centre on the left plane (x - 1 = -(z - 3)).
        {"on the left plane", {-9, 2, 13}, 0.5f, Frustum::resultIntersecting},
        {"on the top plane", {1, 2 + 10 * std::tan(static_cast<f32>(M_PI / 6)), 13}, 0.5f, Frustum::resultIntersecting},
        // Inside the enclosing cone but beyond the right plane: rejected by the planes.
        {"in the cone, right of the volume", {1 + 10 * std::tan(0.82f), 2, 13}, 0.2f, Frustum::resultOutside},
        {"far to the side", {200, 2, 13}, 1.0f, Frustum::resultOutside},
        {"before the near plane", {1, 2, 3.2f}, 0.05f, Frustum::resultOutside},
        {"large and around everything", {1, 2, 50}, 500.0f, Frustum::resultIntersecting},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.test_sphere(BoundingSphere(c.center, c.radius)), c.expected) << c.name;
    EXPECT_TRUE(f.cone_test(BoundingSphere(Vector3(1, 2, 3), 1.0f)));
    EXPECT_FALSE(f.cone_test(BoundingSphere(Vector3(1, 2, -5), 1.0f)));
    EXPECT_TRUE(f.cone_test(BoundingSphere(Vector3(1, 2, 103.99f), 1.0f)));
    EXPECT_FALSE(f.cone_test(BoundingSphere(Vector3(1, 2, 104.01f), 1.0f)));
}

TEST(Frustum, NeverSetUpRejectsEverything) {
    const Frustum f;
    EXPECT_FALSE(f.valid());
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(f.plane(i).normal, Vector3());
        EXPECT_EQ(f.plane(i).d, 0.0f);
    }
    EXPECT_EQ(f.test_sphere(BoundingSphere(Vector3(0, 0, 1), 1.0f)), Frustum::resultOutside);
    EXPECT_EQ(f.test_sphere(BoundingSphere(Vector3(), 5.0f)), Frustum::resultOutside);
}

TEST(Frustum, ZeroFieldOfViewIsAnAssertion) {
    test::AssertRecorder recorder;
    Frustum f;
    f.setup(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), 0.1f, 10.0f, 0.0f, 0.0f);
    EXPECT_TRUE(recorder.fired("sina > Mathf::Epsilon"));
    EXPECT_TRUE(std::isfinite(f.inv_sin()));
    EXPECT_EQ(f.test_sphere(BoundingSphere(Vector3(50, 0, 5), 1.0f)), Frustum::resultOutside);
}

} // namespace
