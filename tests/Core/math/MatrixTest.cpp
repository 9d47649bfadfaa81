#include "Core/math/AABB.h"
#include "Core/math/Color4.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Plane.h"
#include "Core/math/Quaternion.h"

#include "TestSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gsl/gsl_linalg.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr f32 Tol = 1e-5f;

#define EXPECT_VEC3_NEAR(a, b, tol)                                                                                    \
    do {                                                                                                               \
        const Vector3 va_ = (a), vb_ = (b);                                                                            \
        EXPECT_NEAR(va_.x, vb_.x, tol);                                                                                \
        EXPECT_NEAR(va_.y, vb_.y, tol);                                                                                \
        EXPECT_NEAR(va_.z, vb_.z, tol);                                                                                \
    } while (0)

void expect_matrix_near(const Matrix4& a, const Matrix4& b, f32 tol) {
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

Matrix4 rotation_z(f32 t) {
    const f32 c = std::cos(t), s = std::sin(t);
    return Matrix4(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Matrix4 translation(f32 x, f32 y, f32 z) {
    Matrix4 m;
    m.set_column(3, Vector3(x, y, z));
    return m;
}

Matrix4 random_matrix(std::mt19937& rng) {
    std::uniform_real_distribution<f32> d(-3.0f, 3.0f);
    Matrix4 m;
    for (f32& e : m.m)
        e = d(rng);
    return m;
}

TEST(Vector3, CrossProductCompletesTheLeftHandedFrame) {
    const Vector3 right(1, 0, 0), up(0, 1, 0), forward(0, 0, 1);
    EXPECT_EQ(up.cross(forward), right);
    EXPECT_EQ(forward.cross(right), up);
    EXPECT_EQ(right.cross(up), forward);
}

TEST(Vector3, NormalisationOfShortVectors) {
    test::AssertRecorder recorder;
    EXPECT_VEC3_NEAR(Vector3(3, 0, 4).normalized(), Vector3(0.6f, 0, 0.8f), Tol);
    EXPECT_EQ(Vector3(1e-7f, 0, 0).safe_normalized(), Vector3(1e-7f, 0, 0));
    EXPECT_VEC3_NEAR(Vector3(0, 2e-6f, 0).safe_normalized(), Vector3(0, 1, 0), Tol);
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(Vector3().normalized(), Vector3());
    EXPECT_TRUE(recorder.fired("Mathf::abs(len) > 0.0f"));
}

TEST(Vector3, NearlyEqualAllowsLessThanTheEpsilonOnEveryAxis) {
    const Vector3 a(1, -2, 3);
    const struct {
        Vector3 b;
        bool equal;
    } cases[] = {{a, true},
                 {{1.0000005f, -2, 3}, true},
                 {{1, -2.0000005f, 3.0000005f}, true},
                 {{1.000002f, -2, 3}, false},
                 {{1, -1.999998f, 3}, false},
                 {{1, -2, 3.000002f}, false},
                 {{1, -2, std::nanf("")}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Vector3::nearly_equal(a, c.b), c.equal) << c.b.x << " " << c.b.y << " " << c.b.z;
        EXPECT_EQ(Vector3::nearly_equal(c.b, a), c.equal);
    }
}

TEST(Vector3, MakeBasis) {
    const Vector3 directions[] = {{0, 0, 1}, {0, 0, -3}, {1, 0, 0}, {1, 2, 3}, {0, 5, 0}, {0, -1, 0}, {-2, 0.5f, 0.1f}};
    for (const Vector3& d : directions) {
        Vector3 f, r, u;
        Vector3::make_basis(d, &f, &r, &u);
        EXPECT_VEC3_NEAR(f, d.normalized(), Tol);
        EXPECT_NEAR(r.length(), 1.0f, Tol);
        EXPECT_NEAR(u.length(), 1.0f, Tol);
        EXPECT_NEAR(f.dot(r), 0.0f, Tol);
        EXPECT_NEAR(f.dot(u), 0.0f, Tol);
        EXPECT_NEAR(r.dot(u), 0.0f, Tol);
        EXPECT_VEC3_NEAR(u.cross(f), r, Tol); // right = up x forward
    }
    Vector3 f, r, u;
    Vector3::make_basis(Vector3(0, 2, 0), &f, &r, &u);
    EXPECT_VEC3_NEAR(r, Vector3(1, 0, 0), Tol); // vertical: right is +X
    test::AssertRecorder recorder;
    Vector3::make_basis(Vector3(), &f, &r, &u);
    EXPECT_TRUE(recorder.fired("Mathf::abs(len) > 0.0f"));
}

TEST(Matrix4, LayoutAndTransforms) {
    const Matrix4 m = translation(2, 3, 4);
    EXPECT_EQ(m.m[3], 2.0f);
    EXPECT_EQ(m.m[7], 3.0f);
    EXPECT_EQ(m.m[11], 4.0f);
    EXPECT_EQ(m(1, 3), 3.0f);
    EXPECT_EQ(m.transform_point(Vector3(1, 1, 1)), Vector3(3, 4, 5));
    EXPECT_EQ(m.transform_vector(Vector3(1, 1, 1)), Vector3(1, 1, 1));
    // +90 degrees about Z takes +X to +Y (column vectors).
    EXPECT_VEC3_NEAR(rotation_z(static_cast<f32>(M_PI / 2)).transform_point(Vector3(1, 0, 0)), Vector3(0, 1, 0), Tol);
}

TEST(Matrix4, MultiplyMatchesTheRowByColumnDefinitionExactly) {
    std::mt19937 rng(7);
    for (int n = 0; n < 100; ++n) {
        const Matrix4 a = random_matrix(rng), b = random_matrix(rng);
        Matrix4 expected;
        for (u32 r = 0; r < 4; ++r)
            for (u32 c = 0; c < 4; ++c)
                expected(r, c) = ((a(r, 0) * b(0, c) + a(r, 1) * b(1, c)) + a(r, 2) * b(2, c)) + a(r, 3) * b(3, c);
        Matrix4 out;
        Matrix4::multiply(&out, a, b);
        EXPECT_EQ(out, expected);
        // Operands may be the destination.
        Matrix4 in_place = a;
        Matrix4::multiply(&in_place, in_place, b);
        EXPECT_EQ(in_place, expected);
        Matrix4 squared = a, expected_sq;
        Matrix4::multiply(&expected_sq, a, a);
        squared *= squared;
        EXPECT_EQ(squared, expected_sq);
    }
}

TEST(Matrix4, CompoundMultiplyAppliesTheOtherTransformAfter) {
    // this = other . this: translate first, then rotate.
    Matrix4 m = translation(1, 0, 0);
    m *= rotation_z(static_cast<f32>(M_PI / 2));
    EXPECT_VEC3_NEAR(m.transform_point(Vector3()), Vector3(0, 1, 0), Tol);
    Matrix4 expected;
    Matrix4::multiply(&expected, rotation_z(static_cast<f32>(M_PI / 2)), translation(1, 0, 0));
    EXPECT_EQ(m, expected);
}

TEST(Matrix4, NormalizedAxes) {
    Matrix4 m = rotation_z(0.4f);
    m.set_column(0, m.column(0) * 2.0f);
    m.set_column(1, m.column(1) * 3.0f);
    m.set_column(2, Vector3(0, 0, 1e-7f));
    m.set_column(3, Vector3(5, 6, 7));
    Vector3 lengths;
    m.normalized_axes(&lengths);
    EXPECT_VEC3_NEAR(lengths, Vector3(2, 3, 1e-7f), Tol);
    expect_matrix_near(
        m,
        [] {
            Matrix4 e = rotation_z(0.4f);
            e.set_column(2, Vector3(0, 0, 1e-7f)); // too short: unchanged
            e.set_column(3, Vector3(5, 6, 7));
            return e;
        }(),
        Tol);
    m.normalized_axes(); // lengths may be null
}

TEST(Matrix4, FromDirection) {
    struct Case {
        Vector3 direction;
        Vector3 right, up, forward;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, // vertical: up (0, 1, 1)
    };
    for (const Case& c : cases) {
        const Matrix4 m = Matrix4::from_direction(c.direction);
        EXPECT_VEC3_NEAR(m.column(0), c.right, Tol);
        EXPECT_VEC3_NEAR(m.column(1), c.up, Tol);
        EXPECT_VEC3_NEAR(m.column(2), c.forward, Tol);
        EXPECT_EQ(m.column(3), Vector3());
        EXPECT_EQ(m(3, 3), 1.0f);
    }
    const Matrix4 p = Matrix4::from_direction_position(Vector3(0, 0, 1), 2, 3, 4);
    EXPECT_EQ(p, translation(2, 3, 4));
    const Matrix4 tilted = Matrix4::from_direction(Vector3(0, 0, 1), Vector3(1, 1, 0));
    EXPECT_VEC3_NEAR(tilted.column(1), Vector3(1, 1, 0).normalized(), Tol);
}

TEST(Matrix4, InterpolateRotationsAndTranslations) {
    const Matrix4 a = translation(1, 0, 0);
    Matrix4 b = rotation_z(static_cast<f32>(M_PI / 2));
    b.set_column(3, Vector3(3, 2, 0));
    struct Case {
        f32 t;
        f32 angle;
        Vector3 position;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {1, 0, 0}},
        {0.5f, static_cast<f32>(M_PI / 4), {2, 1, 0}},
        {1.0f, static_cast<f32>(M_PI / 2), {3, 2, 0}},
        // The rotation stops at b while the translation goes on half a step beyond it.
        {1.5f, static_cast<f32>(M_PI / 2), {4, 3, 0}},
        {-1.0f, 0.0f, {-1, -2, 0}},
    };
    for (const Case& c : cases) {
        Matrix4 out;
        Matrix4::interpolate(a, b, c.t, &out);
        Matrix4 expected = rotation_z(c.angle);
        expected.set_column(3, c.position);
        expect_matrix_near(out, expected, Tol);
    }
    // The shorter arc: 350 degrees apart is 10 degrees the other way.
    Matrix4 out;
    Matrix4::interpolate(rotation_z(0.0f), rotation_z(static_cast<f32>(-M_PI / 18)), 0.5f, &out);
    expect_matrix_near(out, rotation_z(static_cast<f32>(-M_PI / 36)), Tol);
    Matrix4::interpolate(rotation_z(0.3f), rotation_z(0.3f), 0.5f, &out);
    expect_matrix_near(out, rotation_z(0.3f), Tol);
}

// Against glm: the slerp of the two rotations' quaternions and the mix of the translations. The rotations
// stay below about 145 degrees: nearer a half turn the matrix-to-quaternion conversion (which keeps its
// trace branch down to a trace of 1e-6) loses the last digits that the tolerance allows.
TEST(Matrix4, InterpolateAgreesWithGlm) {
    std::mt19937 rng(57);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    auto random_rigid = [&](glm::quat* q, glm::vec3* t) {
        do
            *q = glm::normalize(glm::quat(unit(rng), unit(rng), unit(rng), unit(rng)));
        while (std::abs(q->w) < 0.3f);
        *t = glm::vec3(unit(rng), unit(rng), unit(rng)) * 10.0f;
        const glm::mat3 r = glm::mat3_cast(*q); // column-major: r[c][row]
        Matrix4 m;
        for (u32 c = 0; c < 3; ++c) {
            m.set_column(c, Vector3(r[c][0], r[c][1], r[c][2]));
        }
        m.set_column(3, Vector3(t->x, t->y, t->z));
        return m;
    };
    for (int i = 0; i < 50; ++i) {
        glm::quat qa, qb;
        glm::vec3 ta, tb;
        const Matrix4 a = random_rigid(&qa, &ta), b = random_rigid(&qb, &tb);
        const f32 t = (i % 5) * 0.25f;
        SCOPED_TRACE(i);
        Matrix4 out;
        Matrix4::interpolate(a, b, t, &out);
        // glm's slerp follows the shorter arc as the engine's does.
        const glm::mat3 r = glm::mat3_cast(glm::slerp(qa, qb, t));
        const glm::vec3 p = glm::mix(ta, tb, t);
        for (u32 c = 0; c < 3; ++c)
            EXPECT_VEC3_NEAR(out.column(c), Vector3(r[c][0], r[c][1], r[c][2]), 1e-5f);
        EXPECT_VEC3_NEAR(out.translation(), Vector3(p.x, p.y, p.z), 1e-5f);
    }
}

// Against GSL's LU inverse in double precision; a singular matrix asserts and the division goes on.
TEST(Matrix4, InverseByCofactors) {
    const Matrix4 cases[] = {
        Matrix4(0.5f, -1.2f, 3, 4, 2, 0.7f, -1, -2, 0.1f, 0.2f, 1.5f, 9, 0, 0, 0, 1),
        Matrix4(2, 1, 0, 3, -1, 4, 2, 0, 0.5f, -3, 1, 1, 1, 2, -1, 5), // not affine
        Matrix4(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1),       // a permutation
    };
    for (const Matrix4& a : cases) {
        gsl_matrix* lu = gsl_matrix_alloc(4, 4);
        gsl_matrix* inv = gsl_matrix_alloc(4, 4);
        gsl_permutation* perm = gsl_permutation_alloc(4);
        for (u32 i = 0; i < 16; ++i)
            gsl_matrix_set(lu, i / 4, i % 4, a.m[i]);
        int sign = 0;
        gsl_linalg_LU_decomp(lu, perm, &sign);
        gsl_linalg_LU_invert(lu, perm, inv);
        Matrix4 out;
        EXPECT_TRUE(a.inverse(&out));
        for (u32 i = 0; i < 16; ++i)
            EXPECT_NEAR(out.m[i], gsl_matrix_get(inv, i / 4, i % 4), 1e-5) << "element " << i;
        gsl_permutation_free(perm);
        gsl_matrix_free(inv);
        gsl_matrix_free(lu);
    }

    test::AssertRecorder recorder;
    Matrix4 out;
    // A tiny determinant: asserted, then divided by (the inverse of a uniform scale of 0.005).
    const Matrix4 tiny(0.005f, 0, 0, 0, 0, 0.005f, 0, 0, 0, 0, 0.005f, 0, 0, 0, 0, 1);
    EXPECT_FALSE(tiny.inverse(&out));
    EXPECT_TRUE(recorder.fired("!is_singular( &det )"));
    EXPECT_NEAR(out.m[0], 200.0f, 1e-2f);
    EXPECT_NEAR(out.m[10], 200.0f, 1e-2f);
    // An exactly singular matrix gives the identity rather than infinities.
    recorder.clear();
    const Matrix4 flat(1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 1, 0, 0, 0, 0, 1);
    out = Matrix4(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_FALSE(flat.inverse(&out));
    EXPECT_TRUE(recorder.fired("!is_singular( &det )"));
    EXPECT_EQ(out, Matrix4());
}

TEST(Matrix4, ConstrainToAxis) {
    Matrix4 reference = Matrix4::from_direction(Vector3(1, 0.3f, 0.2f));
    reference.set_column(0, reference.column(0) * 2.0f); // a scaled axis still gives a unit column
    const Matrix4 original = [] {
        Matrix4 t = Matrix4::from_direction(Vector3(0.2f, -0.4f, 1));
        t.set_column(3, Vector3(7, 8, 9));
        return t;
    }();
    for (u32 kind = 0; kind < 3; ++kind) {
        Matrix4 target = original;
        SCOPED_TRACE(kind);
        Matrix4::constrain_to_axis(kind, reference, &target);
        EXPECT_VEC3_NEAR(target.column(kind), reference.column(kind).normalized(), Tol);
        for (u32 c = 0; c < 3; ++c) {
            EXPECT_NEAR(target.column(c).length(), 1.0f, Tol);
            EXPECT_NEAR(target.column(c).dot(target.column((c + 1) % 3)), 0.0f, Tol);
        }
        EXPECT_VEC3_NEAR(target.column(1).cross(target.column(2)), target.column(0), Tol); // a rotation
        EXPECT_EQ(target.column(3), Vector3(7, 8, 9));
        EXPECT_EQ(target(3, 3), 1.0f);
    }
    // The nearest rotation keeps the target's other axes where they can stay: constraining to the
    // axis the target already has changes nothing.
    Matrix4 same = original;
    Matrix4::constrain_to_axis(1, original, &same);
    expect_matrix_near(same, original, Tol);

    test::AssertRecorder recorder;
    Matrix4 target = original;
    Matrix4::constrain_to_axis(3, reference, &target);
    EXPECT_TRUE(recorder.fired("kind < 3"));
    EXPECT_EQ(target, original);
}

TEST(Matrix3, CompoundMultiplyAndInverse) {
    const Matrix3 move(1, 0, 5, 0, 1, -2, 0, 0, 1);
    const Matrix3 scale(2, 0, 0, 0, 3, 0, 0, 0, 1);
    Matrix3 m = move;
    m *= scale; // move first, then scale
    EXPECT_EQ(m, Matrix3(2, 0, 10, 0, 3, -6, 0, 0, 1));

    const Matrix3 a(0.5f, -1.2f, 3, 2, 0.7f, -1, 0.1f, 0.2f, 1.5f);
    Matrix3 inv, product;
    EXPECT_TRUE(a.inverse(&inv));
    Matrix3::multiply(&product, a, inv);
    for (u32 i = 0; i < 9; ++i)
        EXPECT_NEAR(product.m[i], Matrix3().m[i], Tol);

    test::AssertRecorder recorder;
    const Matrix3 singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    Matrix3 out(9, 9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_FALSE(singular.inverse(&out));
    EXPECT_TRUE(recorder.fired("!is_singular(&det)"));
    EXPECT_EQ(out, Matrix3());
}

TEST(Plane, ConstructionDistanceAndProjection) {
    const Plane p(Vector3(1, 2, 3), Vector3(0, 0, 2));
    EXPECT_EQ(p.normal, Vector3(0, 0, 1));
    EXPECT_EQ(p.d, 3.0f);
    EXPECT_EQ(p.distance(0, 0, 5), 2.0f);
    EXPECT_EQ(p.distance(4, 4, 1), -2.0f);
    EXPECT_EQ(p.project(4, 5, 9), Vector3(4, 5, 3));

    const f32 half = 0.25f; // quaternion of +0.5 rad about X
    const Plane r = Plane::from_point_rotation(Vector3(0, 1, 0), std::sin(half), 0, 0, std::cos(half));
    EXPECT_VEC3_NEAR(r.normal, Vector3(0, -std::sin(0.5f), std::cos(0.5f)), Tol);
    EXPECT_NEAR(r.d, -std::sin(0.5f), Tol);
    EXPECT_NEAR(r.distance(0, 1, 0), 0.0f, Tol);
}

TEST(AABB, SetRefusesInvertedBoxes) {
    test::AssertRecorder recorder;
    AABB box;
    EXPECT_TRUE(box.set(Vector3(0, 0, 0), Vector3(1, 0, 2)));
    EXPECT_TRUE(box.set(Vector3(0, 0, 0), Vector3(1, -5e-7f, 2))); // within the tolerance
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_FALSE(box.set(Vector3(0, 0, 3), Vector3(1, 1, 2)));
    EXPECT_TRUE(recorder.fired("max_pt.z - min_pt.z > -Mathf::Epsilon"));
    EXPECT_EQ(box.max_pt, Vector3(1, -5e-7f, 2));
}

TEST(AABB, FromPoints) {
    const AABB marker(Vector3(-9, -9, -9), Vector3(9, 9, 9));
    AABB box = marker;
    AABB::from_points(nullptr, 0, 12, &box);
    EXPECT_EQ(box.min_pt, marker.min_pt); // count 0: untouched
    EXPECT_EQ(box.max_pt, marker.max_pt);

    const Vector3 one(1, 2, 3);
    AABB::from_points(&one, 1, sizeof(Vector3), &box);
    EXPECT_EQ(box.min_pt, one);
    EXPECT_EQ(box.max_pt, one);

    // Points inside a vertex record: a stride larger than a Vector3.
    struct Vertex {
        Vector3 position;
        f32 u, v;
    };
    const Vertex vertices[] = {{{1, -2, 0}, 100, 100}, {{-3, 4, 2}, -100, -100}, {{0, 0, 7}, 5, 5}};
    AABB::from_points(&vertices[0].position, 3, sizeof(Vertex), &box);
    EXPECT_EQ(box.min_pt, Vector3(-3, -2, 0));
    EXPECT_EQ(box.max_pt, Vector3(1, 4, 7));

    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const Vector3 bad[] = {{0, 0, 0}, {nan, 1, 1}, {2, 2, 2}};
    AABB::from_points(bad, 3, sizeof(Vector3), &box);
    EXPECT_EQ(box.min_pt, Vector3());
    EXPECT_EQ(box.max_pt, Vector3());
}

TEST(AABB, TransformEnclosesTheTransformedBox) {
    const AABB box(Vector3(0, 0, 0), Vector3(2, 1, 1));
    Matrix4 m = rotation_z(static_cast<f32>(M_PI / 2));
    m.set_column(3, Vector3(10, 0, 0));
    const AABB t = box.transform(m);
    EXPECT_VEC3_NEAR(t.min_pt, Vector3(9, 0, 0), Tol);
    EXPECT_VEC3_NEAR(t.max_pt, Vector3(10, 2, 1), Tol);
    // A 45-degree turn grows the box to hold the rotated corners.
    const AABB unit(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const AABB r = unit.transform(rotation_z(static_cast<f32>(M_PI / 4)));
    EXPECT_VEC3_NEAR(r.max_pt, Vector3(std::sqrt(2.0f), std::sqrt(2.0f), 1), Tol);
}

TEST(Color4, ComponentsAreClampedTolerantly) {
    const Color4 c(1.5f, -0.5f, 1.0005f, 0.25f);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 1.0005f);
    EXPECT_EQ(c.a, 0.25f);
}

} // namespace
