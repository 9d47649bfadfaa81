// The primitive contact tests: the boundary cases of each (touching spheres, a face touch, ties between
// faces, the same centre) worked out by hand, the negative radius, and a thousand random cases against
// the Python version written from the same rules.
#include "Engine/Physics20/phys_CollisionDetection.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace collision_detection_test {

const std::string FixtureDir = TARVOS_PHYSICS_TEST_DIR;

struct Contact {
    bool hit;
    Vector3 normal, point;
    f32 depth;
};

void expect_contact(const Contact& expected, bool hit, const Vector3& normal, const Vector3& point, f32 depth,
                    f32 tolerance, const std::string& what) {
    ASSERT_EQ(hit, expected.hit) << what;
    if (!hit)
        return;
    const f32 got[7] = {normal.x, normal.y, normal.z, point.x, point.y, point.z, depth};
    const f32 want[7] = {expected.normal.x, expected.normal.y, expected.normal.z, expected.point.x,
                         expected.point.y,  expected.point.z,  expected.depth};
    for (u32 i = 0; i < 7; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " output " << i;
}

Contact spheres(const CollisionSphere& s1, const CollisionSphere& s2) {
    Contact c{};
    c.hit = CollisionDetection::sphere_sphere(s1, s2, c.normal, c.point, c.depth);
    return c;
}

Contact box_sphere(const CollisionBox& box, const CollisionSphere& s) {
    Contact c{};
    c.hit = CollisionDetection::sphere_box(box, s, c.normal, c.point, c.depth);
    return c;
}

CollisionBox box(const Vector3& centre, const Vector3& half, const Matrix3& rotation = Matrix3()) {
    CollisionBox b;
    b.centre = centre;
    b.rotation = rotation;
    b.half_extents = half;
    return b;
}

TEST(CollisionDetectionTest, SpheresTouchOnlyWhenTheyOverlap) {
    const struct {
        const char* what;
        CollisionSphere s1, s2;
        Contact expected;
    } cases[] = {
        {"distance 2, radii 1: touching is no contact", {{2, 0, 0}, 1}, {{0, 0, 0}, 1}, {false, {}, {}, 0}},
        {"distance 1.5: depth 0.5, point on the first sphere",
         {{0, 1.5f, 0}, 1},
         {{0, 0, 0}, 1},
         {true, {0, 1, 0}, {0, 0.5f, 0}, 0.5f}},
        {"normal from the second to the first",
         {{1, 1, 0}, 2},
         {{4, 5, 0}, 3.5f},
         {true, {-0.6f, -0.8f, 0}, {2.2f, 2.6f, 0}, 0.5f}},
        {"same centre: +X and the radii's sum",
         {{3, -2, 1}, 0.5f},
         {{3, -2, 1}, 2},
         {true, {1, 0, 0}, {2.5f, -2, 1}, 2.5f}},
        {"points of zero radius at the same place", {{0, 0, 0}, 0}, {{0, 0, 0}, 0}, {true, {1, 0, 0}, {0, 0, 0}, 0}},
    };
    for (const auto& c : cases) {
        const Contact got = spheres(c.s1, c.s2);
        expect_contact(c.expected, got.hit, got.normal, got.point, got.depth, 1e-6f, c.what);
    }
}

TEST(CollisionDetectionTest, ANegativeRadiusIsReportedAndTheTestGoesOn) {
    test::AssertRecorder asserts;
    const Contact got = spheres({{0, 0, 0}, -1}, {{0, 0, 3}, -2});
    EXPECT_FALSE(got.hit);
    EXPECT_EQ(got.depth, -6.0f);
    EXPECT_EQ(asserts.count(), 2u);
    EXPECT_TRUE(asserts.fired("s1.radius >= 0"));
    EXPECT_TRUE(asserts.fired("s2.radius >= 0"));
}

TEST(CollisionDetectionTest, SpheresAgainstBoxesTouchAtTheSurfaceOrPushOutOfTheNearestFace) {
    // A quarter turn about Z: the box's local X runs along world +Y, its local Y along world -X.
    const Matrix3 quarter(0, -1, 0, 1, 0, 0, 0, 0, 1);
    const struct {
        const char* what;
        CollisionBox b;
        CollisionSphere s;
        Contact expected;
    } cases[] = {
        {"1 unit outside a face with radius 1: depth 0 is a contact",
         box({0, 0, 0}, {1, 1, 1}),
         {{2, 0, 0}, 1},
         {true, {-1, 0, 0}, {1, 0, 0}, 0}},
        {"beyond the radius: none", box({0, 0, 0}, {1, 1, 1}), {{2.5f, 0, 0}, 1}, {false, {}, {}, 0}},
        {"near an edge: towards the closest point",
         box({0, 0, 0}, {1, 1, 1}),
         {{1.3f, 1.4f, 0.5f}, 1},
         {true, {-0.6f, -0.8f, 0}, {1, 1, 0.5f}, 0.5f}},
        {"outside a turned box",
         box({5, 0, 0}, {2, 1, 1}, quarter),
         {{5, 2.5f, 0}, 1},
         {true, {0, -1, 0}, {5, 2, 0}, 0.5f}},
        {"centre on a face: inside, out through that face",
         box({0, 0, 0}, {1, 1, 1}),
         {{1, 0.5f, 0}, 0.25f},
         {true, {-1, 0, 0}, {1, 0.5f, 0}, 0.25f}},
        {"inside, equally far from the X and Y faces: X",
         box({0, 0, 0}, {1, 1, 2}),
         {{0.5f, 0.5f, 0}, 0.25f},
         {true, {-1, 0, 0}, {0.5f, 0.5f, 0}, 0.75f}},
        {"inside, nearest the -Y face",
         box({0, 0, 0}, {1, 1, 1}),
         {{0.2f, -0.7f, 0.1f}, 0.5f},
         {true, {0, 1, 0}, {0.2f, -0.7f, 0.1f}, 0.8f}},
        {"inside, Z only when below both",
         box({0, 0, 0}, {1, 1, 1}),
         {{0.5f, 0.5f, 0.5f}, 0},
         {true, {-1, 0, 0}, {0.5f, 0.5f, 0.5f}, 0.5f}},
        {"inside, nearest +Z",
         box({0, 0, 0}, {1, 1, 1}),
         {{0.5f, 0.5f, 0.75f}, 1},
         {true, {0, 0, -1}, {0.5f, 0.5f, 0.75f}, 1.25f}},
        {"the centre of a cube: the box's +X axis",
         box({1, 2, 3}, {1, 1, 1}),
         {{1, 2, 3}, 0.5f},
         {true, {1, 0, 0}, {1, 2, 3}, 1.5f}},
        {"the centre of a turned cube: its X axis in the world",
         box({0, 0, 0}, {1, 1, 1}, quarter),
         {{0, 0, 0}, 0},
         {true, {0, 1, 0}, {0, 0, 0}, 1}},
    };
    for (const auto& c : cases) {
        const Contact got = box_sphere(c.b, c.s);
        expect_contact(c.expected, got.hit, got.normal, got.point, got.depth, 1e-6f, c.what);
    }
}

TEST(CollisionDetectionTest, RandomCasesAgreeWithThePythonVersion) {
    const std::string command = "/usr/bin/python3 " + FixtureDir + "/contact_ref.py 1000 contact_ref.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in("contact_ref.txt");
    std::string text;
    u32 cases = 0, hits = 0;
    while (std::getline(in, text)) {
        std::istringstream line(text);
        std::string kind;
        line >> kind;
        std::vector<f32> v;
        for (f32 x; line >> x;)
            v.push_back(x);
        Contact got{};
        size_t at = 0;
        if (kind == "ss") {
            ASSERT_EQ(v.size(), 16u) << text;
            got.hit = CollisionDetection::sphere_sphere({{v[0], v[1], v[2]}, v[3]}, {{v[4], v[5], v[6]}, v[7]},
                                                        got.normal, got.point, got.depth);
            at = 8;
        } else {
            ASSERT_EQ(kind, "sb");
            ASSERT_EQ(v.size(), 27u) << text;
            const Matrix3 m(v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
            got.hit = CollisionDetection::sphere_box(box({v[0], v[1], v[2]}, {v[12], v[13], v[14]}, m),
                                                     {{v[15], v[16], v[17]}, v[18]}, got.normal, got.point, got.depth);
            at = 19;
        }
        const Contact expected = {
            v[at] != 0.0f, {v[at + 1], v[at + 2], v[at + 3]}, {v[at + 4], v[at + 5], v[at + 6]}, v[at + 7]};
        expect_contact(expected, got.hit, got.normal, got.point, got.depth, 1e-5f, text);
        hits += got.hit ? 1 : 0;
        ++cases;
    }
    EXPECT_EQ(cases, 1000u);
    // Both answers occur among the cases.
    EXPECT_GT(hits, 0u);
    EXPECT_LT(hits, cases);
}

} // namespace collision_detection_test
