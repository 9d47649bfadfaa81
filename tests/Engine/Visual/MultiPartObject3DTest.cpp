// Multi-part objects: the motive-part correction and the look-at trackers on a chain of three parts. The
// expected transforms and limited targets are built with glm from the rules (inverses, the look rotation
// and the turn onto the cone by glm::angleAxis), not by our matrices.
#include "Engine/Visual/MultiPartObject3D.h"

#include "TestSupport.h"
#include "VisualTestSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using visual_test::NoParts;
using visual_test::rotation_y;
using visual_test::TestParts;
using visual_test::translation;

constexpr f32 Tol = 1e-5f;

// Our row-major matrix as glm's column-major one, and back.
glm::mat4 to_glm(const Matrix4& m) {
    glm::mat4 g;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            g[c][r] = m(r, c);
    return g;
}

glm::vec3 to_glm(const Vector3& v) {
    return {v.x, v.y, v.z};
}

void expect_near(const Matrix4& a, const glm::mat4& b, f32 tol) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b[c][r], tol) << "row " << r << " column " << c;
}

void expect_near(const Vector3& a, const glm::vec3& b, f32 tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

glm::vec3 translation_of(const glm::mat4& m) {
    return glm::vec3(m[3]);
}

// The lines logged on the object's channel.
std::vector<std::string> own_lines(test::LogSession& log) {
    std::vector<std::string> own;
    for (const std::string& line : log.lines())
        if (line.find("|MultiPartObject3D|") != std::string::npos)
            own.push_back(line);
    return own;
}

TEST(MultiPartObject3D, FindPartComparesNamesExactly) {
    TestParts parts;
    const std::pair<const char*, i32> cases[] = {
        {"root", 0}, {"tip", 2}, {"Tip", -1}, {"tip ", -1}, {"", -1}, {nullptr, -1},
    };
    for (const auto& [name, index] : cases)
        EXPECT_EQ(parts.find_part(name), index) << (name ? name : "null");
    NoParts none;
    EXPECT_EQ(none.find_part("root"), -1);
    EXPECT_EQ(none.find_part(""), -1);
}

TEST(MultiPartObject3D, TheMotiveCorrectionTakesTheMotivePartsTranslationFromTheOthers) {
    TestParts parts;
    Matrix4 hand = rotation_y(0.5f);
    hand.set_column(3, Vector3(1, 2, 3));
    parts.set_part_local_xform(1, hand);
    // The full transforms by glm: root identity, hand its local, tip hand x tip's local.
    const glm::mat4 full[3] = {glm::mat4(1.0f), to_glm(hand), to_glm(hand) * to_glm(translation(0, -2, 1))};

    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(parts.part_xform(i), parts.do_part_xform(i)) << i;

    parts.set_motive_part(true, 1);
    EXPECT_TRUE(parts.motive_correction());
    const glm::vec3 motive = translation_of(full[1]);
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        glm::mat4 expected = full[i];
        if (i != 1)
            expected[3] -= glm::vec4(motive, 0.0f);
        expect_near(parts.part_xform(i), expected, Tol);
    }

    // Switched off again: the plain transforms.
    parts.set_motive_part(false, 1);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(parts.part_xform(i), parts.do_part_xform(i)) << i;
}

TEST(MultiPartObject3D, AMotivePartBeyondThePartsIsRefused) {
    test::AssertRecorder asserts;
    TestParts parts;
    parts.set_motive_part(true, 2);
    parts.set_motive_part(false, 3);
    EXPECT_TRUE(asserts.fired("motive_part_i < part_count()"));
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_TRUE(parts.motive_correction());
    EXPECT_EQ(parts.motive_part(), 2);
    // Still corrected by the tip: the root less the tip's translation (0, 0, 1).
    expect_near(parts.part_xform(0), to_glm(translation(0, 0, -1)), Tol);

    NoParts none;
    asserts.clear();
    none.set_motive_part(true, 0);
    EXPECT_TRUE(asserts.fired("motive_part_i < part_count()"));
    EXPECT_FALSE(none.motive_correction());
    EXPECT_EQ(none.motive_part(), -1);
}

TEST(MultiPartObject3D, TrackersTakeTheFirstFreeSlot) {
    test::LogSession log;
    TestParts parts;
    const char* full = "error|MultiPartObject3D|can't have more than 4 trackers, tracker for \"tip\" ignored\n";
    const char* unknown = "error|MultiPartObject3D|part named \"elbow\" not found, tracker ignored\n";
    struct Case {
        const char* name;
        i32 index;
        const char* message;
    };
    const Case cases[] = {
        {"root", 0, nullptr},
        // An unknown part gives the free slot, which the next call takes.
        {"elbow", 1, unknown},
        {"hand", 1, nullptr},
        {"tip", 2, nullptr},
        {"root", 3, nullptr},
        {"tip", -1, full},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(parts.add_tracker(c.name, Matrix4(), 4), c.index) << c.name;
        EXPECT_EQ(own_lines(log), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.name;
    }
    for (u32 i = 0; i < 4; ++i) {
        const MultiPartObject3D::Tracker& t = *parts.tracker(i);
        EXPECT_TRUE(t.used);
        EXPECT_FALSE(t.enabled) << "a new tracker waits for its owner to enable it";
        EXPECT_EQ(t.axis_kind, 4);
        EXPECT_FLOAT_EQ(t.angle_limit, 1.570796f);
    }
    EXPECT_EQ(parts.tracker(1)->part, 1);

    // A removed tracker frees its slot; indices of 4 and more are ignored.
    parts.remove_tracker(2);
    for (u32 index : {4u, 100u}) {
        parts.remove_tracker(index);
        parts.enable_tracker(index);
        parts.disable_tracker(index);
        parts.remove_tracker_angle_limit(index);
        parts.solve_trackers(index, Matrix4(), Vector3(1, 2, 3), 1.0f);
        EXPECT_EQ(parts.tracker_target(index), Vector3());
        EXPECT_EQ(parts.tracker(index), nullptr);
    }
    EXPECT_EQ(parts.tracker_target(2), Vector3());
    EXPECT_EQ(parts.add_tracker("tip", Matrix4(), 1), 2);
    EXPECT_EQ(parts.tracker(2)->axis_kind, 1);

    parts.reset_trackers();
    EXPECT_EQ(parts.add_tracker("tip", Matrix4(), 4), 0);
    EXPECT_EQ(parts.writes, 0u);
}

// The local transform the solve sets at weight 1, from the rules in glm: D = L R^-1 with L looking from the
// part along the target direction (up (0, 1, 0)), and N = Q^-1 W^-1 D with the part's own local translation (a
// tracker turns its part and never moves it).
glm::mat4 solved_local(const TestParts& parts, u32 part, const Matrix4& reference, const Matrix4& world,
                       const Vector3& target) {
    const glm::mat4 w = to_glm(world);
    const glm::vec3 at = translation_of(w * to_glm(parts.do_part_xform(part)));
    const glm::vec3 forward = glm::normalize(to_glm(target) - at);
    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), forward));
    const glm::vec3 up = glm::cross(forward, right);
    const glm::mat4 look(glm::vec4(right, 0), glm::vec4(up, 0), glm::vec4(forward, 0), glm::vec4(0, 0, 0, 1));
    const glm::mat4 parent = part ? to_glm(parts.do_part_xform(part - 1)) : glm::mat4(1.0f);
    glm::mat4 solved = glm::inverse(parent) * glm::inverse(w) * look * glm::inverse(to_glm(reference));
    solved[3] = to_glm(parts.part_local_xform(part))[3];
    return solved;
}

TEST(MultiPartObject3D, TheSolveMovesThePartByItsWeight) {
    Matrix4 world = rotation_y(0.4f);
    world.set_column(3, Vector3(3, 1, -2));
    Matrix4 reference = rotation_y(-0.25f);
    reference.set_column(3, Vector3(0, 0.5f, 0));
    const Vector3 target(6, 4, 5);

    TestParts parts;
    ASSERT_EQ(parts.add_tracker("tip", reference, 4), 0);
    const Matrix4 before = parts.part_local_xform(2);
    const glm::mat4 solved = solved_local(parts, 2, reference, world, target);

    // Disabled: nothing moves and no target is kept.
    parts.solve_trackers(0, world, target, 1.0f);
    EXPECT_EQ(parts.writes, 0u);
    EXPECT_EQ(parts.tracker_target(0), Vector3());

    parts.enable_tracker(0);
    struct Case {
        f32 weight;
        glm::mat4 expected;
    };
    const Case cases[] = {{0.0f, to_glm(before)}, {1.0f, solved}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        parts.set_part_local_xform(2, before);
        parts.solve_trackers(0, world, target, c.weight);
        expect_near(parts.part_local_xform(2), c.expected, Tol);
        EXPECT_EQ(parts.tracker_target(0), target);
    }
    // At weight 1 the part, seen through the reference, looks from where it was towards the target.
    const Vector3 was = world.transform_point(Vector3(0, 0, 1)); // the tip before the solve
    Matrix4 seen;
    Matrix4::multiply(&seen, world, parts.part_xform(2));
    Matrix4::multiply(&seen, seen, reference);
    expect_near(seen.column(2), glm::normalize(to_glm(target - was)), Tol);

    parts.disable_tracker(0);
    const u32 writes = parts.writes;
    parts.solve_trackers(0, world, Vector3(-9, 0, 0), 1.0f);
    EXPECT_EQ(parts.writes, writes);
}

// A target outside the angle limit moves onto the cone about the reference axis, at its distance from the
// object's origin: the same point as the reference direction turned towards the target by the limit
// (glm::angleAxis).
TEST(MultiPartObject3D, TheAngleLimitPutsTheTargetOnTheCone) {
    Matrix4 world = rotation_y(0.7f);
    world.set_column(3, Vector3(2, 0, -1));
    Matrix4 reference = rotation_y(0.2f);
    struct Case {
        i32 axis_kind;
        Vector3 axis;      // the object axis the kind measures from
        Vector3 local_way; // the target's way from the object, in object space
        bool limited;
    };
    const Case cases[] = {
        {0, {0, 0, 1}, {0.3f, 0.5f, -4}, true}, // behind
        {3, {0, 0, 1}, {0.3f, 0.5f, -4}, true}, // kind 3 measures like a kept axis
        {1, {0, 1, 0}, {1, -3, 0.5f}, true},    {2, {1, 0, 0}, {-2, 0.2f, 1}, true},
        {0, {0, 0, 1}, {0.2f, 0.1f, 3}, false}, // inside the cone: kept
    };
    const f32 limit = f32(M_PI / 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis_kind);
        TestParts parts;
        ASSERT_EQ(parts.add_tracker("hand", reference, c.axis_kind), 0);
        parts.enable_tracker(0);
        parts.tracker(0)->angle_limit = limit;
        parts.tracker(0)->limit_on = true;
        const Vector3 target = world.transform_point(c.local_way);

        const glm::mat4 w = to_glm(world), r_inv = glm::inverse(to_glm(reference));
        const glm::vec3 origin = translation_of(w);
        const glm::vec3 d_ref = glm::normalize(glm::vec3(r_inv * w * glm::vec4(to_glm(c.axis), 1.0f)) -
                                               glm::vec3(r_inv * glm::vec4(origin, 1.0f)));
        const glm::vec3 hand_at = translation_of(w * to_glm(parts.do_part_xform(1)));
        const glm::vec3 d_t = glm::normalize(to_glm(target) - hand_at);
        const f32 distance = glm::length(to_glm(target) - origin);
        const glm::vec3 turned = glm::angleAxis(limit, glm::normalize(glm::cross(d_ref, d_t))) * d_ref;
        const glm::vec3 expected = c.limited ? origin + turned * distance : to_glm(target);

        parts.solve_trackers(0, world, target, 1.0f);
        const Vector3 got = parts.tracker_target(0);
        expect_near(got, expected, 1e-4f);
        EXPECT_NEAR(glm::length(to_glm(got) - origin), distance, 1e-4f);
        if (c.limited) {
            EXPECT_NEAR(std::acos(glm::dot(glm::normalize(to_glm(got) - origin), d_ref)), limit, 1e-4f);
        }

        // Without the limit the target is used as it is.
        parts.remove_tracker_angle_limit(0);
        parts.solve_trackers(0, world, target, 1.0f);
        EXPECT_EQ(parts.tracker_target(0), target);
    }
}

// Straight behind, every turn is as short: the target still lands on the cone, at its distance.
TEST(MultiPartObject3D, ATargetStraightBehindLandsOnTheCone) {
    test::AssertRecorder asserts;
    TestParts parts;
    ASSERT_EQ(parts.add_tracker("root", Matrix4(), 0), 0);
    parts.enable_tracker(0);
    parts.tracker(0)->angle_limit = f32(M_PI / 4);
    parts.tracker(0)->limit_on = true;
    parts.solve_trackers(0, Matrix4(), Vector3(0, 0, -5), 1.0f);
    const Vector3 got = parts.tracker_target(0);
    EXPECT_NEAR(got.length(), 5.0f, 1e-4f);
    EXPECT_NEAR(got.z, 5.0f * std::cos(f32(M_PI / 4)), 1e-4f);
    EXPECT_TRUE(asserts.failures().empty());
}

// A singular reference or world asserts and the solve goes on to a finite result.
TEST(MultiPartObject3D, SingularMatricesAssertAndStayFinite) {
    const Matrix4 zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const Matrix4 flat(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    struct Case {
        const char* what;
        Matrix4 reference, world;
    };
    const Case cases[] = {{"zero reference", zero, Matrix4()}, {"flat world", Matrix4(), flat}, {"both", flat, zero}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AssertRecorder asserts;
        TestParts parts;
        ASSERT_EQ(parts.add_tracker("tip", c.reference, 1), 0);
        parts.enable_tracker(0);
        parts.tracker(0)->limit_on = true;
        parts.solve_trackers(0, c.world, Vector3(1, 2, 3), 0.5f);
        EXPECT_TRUE(asserts.fired("!is_singular( &det )"));
        const Matrix4 local = parts.part_local_xform(2);
        for (f32 v : local.m)
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(parts.writes, 1u);
    }
}

} // namespace
