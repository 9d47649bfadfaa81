#include "Core/math/Quaternion.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr f32 QuatTol = 1e-5f;

void expect_vec3_near(const Vector3& a, const Vector3& b, f32 tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

Matrix4 rx(f32 t) {
    const f32 c = std::cos(t), s = std::sin(t);
    return Matrix4(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}
Matrix4 ry(f32 t) {
    const f32 c = std::cos(t), s = std::sin(t);
    return Matrix4(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}
Matrix4 rz(f32 t) {
    const f32 c = std::cos(t), s = std::sin(t);
    return Matrix4(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}
Matrix4 mul(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    Matrix4::multiply(&r, a, b);
    return r;
}
Matrix4 mul(const Matrix4& a, const Matrix4& b, const Matrix4& c) {
    return mul(mul(a, b), c);
}

Quaternion axis_angle(Vector3 axis, f32 angle) {
    axis = axis.normalized();
    const f32 s = std::sin(angle / 2);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

Matrix4 matrix_of(const Quaternion& q) {
    Matrix4 m;
    Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
    return m;
}

void expect_same_rotation(const Quaternion& a, const Quaternion& b, f32 tol) {
    const f32 sign = a.dot(b) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, tol);
    EXPECT_NEAR(a.y, sign * b.y, tol);
    EXPECT_NEAR(a.z, sign * b.z, tol);
    EXPECT_NEAR(a.w, sign * b.w, tol);
}

TEST(Quaternion, RotateVector) {
    struct Case {
        Vector3 v, axis;
        f32 angle;
        Vector3 expected;
    };
    const f32 quarter = static_cast<f32>(M_PI / 2);
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, quarter, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 5}, quarter, {0, 1, 0}}, // the axis is normalised
        {{1, 2, 3}, {0, 1, 0}, 0.0f, {1, 2, 3}},
        {{0, 0, 1}, {1, 0, 0}, quarter, {0, -1, 0}},
        {{0, 0, 2}, {0, 1, 0}, quarter, {2, 0, 0}},
        {{1, 1, 0}, {1, 1, 0}, 1.234f, {1, 1, 0}}, // a vector on the axis stays
    };
    for (const Case& c : cases) {
        Vector3 out;
        Quaternion::rotate_vector(c.v, c.axis, c.angle, &out);
        expect_vec3_near(out, c.expected, QuatTol);
    }
    // The same rotation as the quaternion's matrix.
    std::mt19937 rng(3);
    std::uniform_real_distribution<f32> d(-2.0f, 2.0f);
    for (int n = 0; n < 50; ++n) {
        const Vector3 v(d(rng), d(rng), d(rng)), axis(d(rng), d(rng), d(rng) + 3.0f);
        const f32 angle = d(rng) * 3.0f;
        Vector3 out;
        Quaternion::rotate_vector(v, axis, angle, &out);
        expect_vec3_near(out, matrix_of(axis_angle(axis, angle)).transform_point(v), 1e-4f);
    }
}

TEST(Quaternion, NullOutputsAndZeroAxesAreAssertions) {
    test::AssertRecorder recorder;
    Quaternion::rotate_vector(Vector3(1, 0, 0), Vector3(0, 0, 1), 1.0f, nullptr);
    EXPECT_TRUE(recorder.fired("v"));
    Vector3 out;
    Quaternion::rotate_vector(Vector3(1, 2, 3), Vector3(), 1.0f, &out);
    EXPECT_TRUE(recorder.fired("Mathf::abs(len) > 0.0f"));
    EXPECT_EQ(out, Vector3(1, 2, 3));
    const Matrix4 m;
    Quaternion::from_matrix(&m, nullptr);
    EXPECT_TRUE(recorder.fired("q"));
    Quaternion::to_matrix3(0, 0, 0, 1, nullptr);
    Quaternion::to_matrix4(0, 0, 0, 1, nullptr);
    EXPECT_TRUE(recorder.fired("m"));
    EXPECT_EQ(recorder.count(), 5u);
}

TEST(Quaternion, ToMatrixFollowsTheRightHandRule) {
    const Matrix4 m = matrix_of(axis_angle(Vector3(0, 0, 1), static_cast<f32>(M_PI / 2)));
    expect_vec3_near(m.transform_point(Vector3(1, 0, 0)), Vector3(0, 1, 0), QuatTol);
    EXPECT_EQ(m.column(3), Vector3());
    EXPECT_EQ(m(3, 3), 1.0f);
    // Normalised first; the zero quaternion gives the identity as well.
    Matrix3 m3;
    Quaternion::to_matrix3(0, 0, 0, 2, &m3);
    EXPECT_EQ(m3, Matrix3());
    Quaternion::to_matrix3(0, 0, 0, 0, &m3);
    EXPECT_EQ(m3, Matrix3());
}

TEST(Quaternion, FromMatrixBranches) {
    struct Case {
        const char* name;
        Quaternion q;
    };
    const f32 pi = static_cast<f32>(M_PI);
    const Case cases[] = {
        {"identity", {0, 0, 0, 1}},
        {"pi about X", axis_angle({1, 0, 0}, pi)},
        {"pi about Y", axis_angle({0, 1, 0}, pi)},
        {"pi about Z", axis_angle({0, 0, 1}, pi)},
        {"pi about (1, 1, 0)", axis_angle({1, 1, 0}, pi)},
        {"pi about (0.2, 1, 3)", axis_angle({0.2f, 1, 3}, pi)},
        {"pi about (3, 0.5, 0.2)", axis_angle({3, 0.5f, 0.2f}, pi)},
        {"0.5 about (1, 2, 3)", axis_angle({1, 2, 3}, 0.5f)},
        {"-2.5 about (-1, 0, 2)", axis_angle({-1, 0, 2}, -2.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion from4, from3;
        const Matrix4 m4 = matrix_of(c.q);
        Matrix3 m3;
        Quaternion::to_matrix3(c.q.x, c.q.y, c.q.z, c.q.w, &m3);
        Quaternion::from_matrix(&m4, &from4);
        Quaternion::from_matrix(&m3, &from3);
        expect_same_rotation(from4, c.q, 1e-5f);
        expect_same_rotation(from3, c.q, 1e-5f);
        // And back to the same matrix.
        const Matrix4 back = matrix_of(from4);
        for (u32 i = 0; i < 16; ++i)
            EXPECT_NEAR(back.m[i], m4.m[i], 1e-5f);
    }
    Quaternion q;
    const Matrix4 identity;
    Quaternion::from_matrix(&identity, &q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    const Matrix4 half_turn = rx(static_cast<f32>(M_PI));
    Quaternion::from_matrix(&half_turn, &q);
    EXPECT_NEAR(std::fabs(q.x), 1.0f, 1e-6f);
}

TEST(Quaternion, MatrixRoundTripOfRandomUnitQuaternions) {
    std::mt19937 rng(11);
    std::normal_distribution<f32> d;
    for (int n = 0; n < 2000; ++n) {
        Quaternion q(d(rng), d(rng), d(rng), d(rng));
        const f32 len = q.length();
        q = Quaternion(q.x / len, q.y / len, q.z / len, q.w / len);
        Quaternion back;
        const Matrix4 m = matrix_of(q);
        Quaternion::from_matrix(&m, &back);
        // Close to half turns the first branch divides by a small 2 sqrt(t): about 1e-4 is what
        // single precision gives there.
        expect_same_rotation(back, q, std::fabs(q.w) < 0.01f ? 2e-4f : 1e-5f);
    }
}

TEST(Quaternion, ToEuler) {
    struct Case {
        f32 attitude, heading, bank;
    };
    const Case cases[] = {
        {0.3f, 0.0f, 0.0f}, {0.0f, 1.1f, 0.0f}, {0.0f, 0.0f, -0.7f}, {0.4f, -2.0f, 1.2f}, {-1.2f, 2.9f, -3.0f}};
    for (const Case& c : cases) {
        // The quaternion of Ry(heading) Rz(attitude) Rx(bank).
        const Matrix4 m = mul(ry(c.heading), rz(c.attitude), rx(c.bank));
        Quaternion q;
        Quaternion::from_matrix(&m, &q);
        f32 attitude, heading, bank;
        Quaternion::to_euler(q.x, q.y, q.z, q.w, &attitude, &heading, &bank);
        EXPECT_NEAR(attitude, c.attitude, 1e-4f);
        EXPECT_NEAR(heading, c.heading, 1e-4f);
        EXPECT_NEAR(bank, c.bank, 1e-4f);
        // The quaternion need not be unit length.
        f32 a2, h2, b2;
        Quaternion::to_euler(3 * q.x, 3 * q.y, 3 * q.z, 3 * q.w, &a2, &h2, &b2);
        EXPECT_NEAR(a2, attitude, 1e-5f);
        EXPECT_NEAR(h2, heading, 1e-5f);
        EXPECT_NEAR(b2, bank, 1e-5f);
    }
    // Near the pole: x y + z w = 0.4995 for unit length.
    const f32 theta = std::asin(0.999f);
    const Quaternion pole = axis_angle(Vector3(0, 0, 1), theta);
    f32 attitude, heading, bank;
    Quaternion::to_euler(pole.x, pole.y, pole.z, pole.w, &attitude, &heading, &bank);
    EXPECT_EQ(attitude, 1.570796f);
    EXPECT_EQ(bank, 0.0f);
    Quaternion::to_euler(-pole.x, pole.y, -pole.z, pole.w, &attitude, &heading, &bank);
    EXPECT_EQ(attitude, -1.570796f);
}

TEST(EulerAngles, MatrixEulerAngles) {
    struct Case {
        const char* name;
        Matrix4 m;
        bool y_first;
        Vector3 expected;
    };
    const Case cases[] = {
        {"XYZ", mul(rx(0.3f), ry(-0.5f), rz(0.7f)), false, {0.3f, -0.5f, 0.7f}},
        {"YXZ", mul(ry(0.3f), rx(-0.5f), rz(0.7f)), true, {0.3f, -0.5f, 0.7f}},
        {"XYZ large", mul(rx(-2.5f), ry(1.2f), rz(-3.0f)), false, {-2.5f, 1.2f, -3.0f}},
        {"YXZ large", mul(ry(2.8f), rx(1.0f), rz(-1.5f)), true, {2.8f, 1.0f, -1.5f}},
        {"identity", Matrix4(), false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 out;
        Matrix4::euler_angles(&out, &c.m, c.y_first);
        expect_vec3_near(out, c.expected, 1e-5f);
        // Positive column scales and a translation change nothing.
        Matrix4 scaled = c.m;
        const f32 scale[3] = {2.0f, 0.5f, 7.0f};
        for (u32 col = 0; col < 3; ++col)
            scaled.set_column(col, scaled.column(col) * scale[col]);
        scaled.set_column(3, Vector3(10, -20, 30));
        Vector3 out2;
        Matrix4::euler_angles(&out2, &scaled, c.y_first);
        expect_vec3_near(out2, c.expected, 1e-5f);
    }
    // Gimbal lock (the second angle at +-90 degrees): the angles still rebuild the rotation.
    for (const bool y_first : {false, true}) {
        const Matrix4 m = y_first ? mul(ry(0.4f), rx(static_cast<f32>(M_PI / 2)), rz(0.2f))
                                  : mul(rx(0.4f), ry(static_cast<f32>(M_PI / 2)), rz(0.2f));
        Vector3 out;
        Matrix4::euler_angles(&out, &m, y_first);
        const Matrix4 rebuilt = y_first ? mul(ry(out.x), rx(out.y), rz(out.z)) : mul(rx(out.x), ry(out.y), rz(out.z));
        for (u32 i = 0; i < 16; ++i)
            EXPECT_NEAR(rebuilt.m[i], m.m[i], 1e-4f) << "y_first " << y_first << " element " << i;
    }
}

TEST(EulerAngles, OrderCodeIsStored) {
    const EulerAngles e = EulerAngles::from_matrix(Matrix4(), EulerAngles::OrderYXZ);
    EXPECT_EQ(e.order, 12u);
    EXPECT_EQ(e.x, 0.0f);
}

TEST(Quaternion, Slerp) {
    const Quaternion a = axis_angle(Vector3(0, 1, 0), 0.2f);
    const Quaternion b = axis_angle(Vector3(0, 1, 0), 1.4f);
    struct Case {
        f32 t, angle;
    };
    const Case cases[] = {{0.0f, 0.2f}, {0.25f, 0.5f}, {0.5f, 0.8f}, {1.0f, 1.4f}, {2.0f, 1.4f}, {-1.0f, 0.2f}};
    for (const Case& c : cases)
        expect_same_rotation(Quaternion::slerp(a, b, c.t), axis_angle(Vector3(0, 1, 0), c.angle), 1e-5f);
    // The opposite sign of b is the same rotation: the blend takes the shorter arc either way.
    const Quaternion nb(-b.x, -b.y, -b.z, -b.w);
    expect_same_rotation(Quaternion::slerp(a, nb, 0.5f), axis_angle(Vector3(0, 1, 0), 0.8f), 1e-5f);
    // Nearly equal rotations blend linearly.
    const Quaternion c = axis_angle(Vector3(0, 1, 0), 0.2f + 1e-4f);
    expect_same_rotation(Quaternion::slerp(a, c, 0.5f), axis_angle(Vector3(0, 1, 0), 0.2f + 5e-5f), 1e-6f);
}

} // namespace
