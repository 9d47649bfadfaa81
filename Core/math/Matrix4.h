// 4x4 float matrix: the engine's 3D transform.
//
// Stored row by row: element (r, c) is m[4r + c]. Vectors are columns, transformed as v' = M v. An
// affine transform keeps its translation in column 3 (m[3], m[7], m[11]) and (0, 0, 0, 1) in row 3;
// its axes are its columns: 0 right (x), 1 up (y), 2 forward (z).
//
// Products form their result in a temporary, so an operand may also be the destination.
#pragma once

#include "Core/math/Vector3.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

struct Matrix4 {
    f32 m[16];

    // The identity.
    Matrix4() : m{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f} {}
    // The sixteen elements row by row.
    Matrix4(f32 m00, f32 m01, f32 m02, f32 m03, f32 m10, f32 m11, f32 m12, f32 m13, f32 m20, f32 m21, f32 m22, f32 m23,
            f32 m30, f32 m31, f32 m32, f32 m33)
        : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33} {}

    f32 operator()(u32 r, u32 c) const { return m[4 * r + c]; }
    f32& operator()(u32 r, u32 c) { return m[4 * r + c]; }
    bool operator==(const Matrix4& o) const;

    void set_identity() { *this = Matrix4(); }

    // Column c (0 to 3) of rows 0 to 2: an axis, or the translation for c = 3.
    Vector3 column(u32 c) const { return {m[c & 3], m[4 + (c & 3)], m[8 + (c & 3)]}; }
    void set_column(u32 c, const Vector3& v) {
        m[c & 3] = v.x;
        m[4 + (c & 3)] = v.y;
        m[8 + (c & 3)] = v.z;
    }
    Vector3 translation() const { return column(3); }

    // M (p, 1): the point transformed by rows 0 to 2, translation included.
    Vector3 transform_point(const Vector3& p) const {
#if defined(__SSE__)
        // The three row sums at once, in the same order as the scalar form.
        const __m128 c0 = _mm_setr_ps(m[0], m[4], m[8], 0.0f);
        const __m128 c1 = _mm_setr_ps(m[1], m[5], m[9], 0.0f);
        const __m128 c2 = _mm_setr_ps(m[2], m[6], m[10], 0.0f);
        const __m128 c3 = _mm_setr_ps(m[3], m[7], m[11], 0.0f);
        __m128 r = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(p.x)), _mm_mul_ps(c1, _mm_set1_ps(p.y)));
        r = _mm_add_ps(_mm_add_ps(r, _mm_mul_ps(c2, _mm_set1_ps(p.z))), c3);
        alignas(16) f32 v[4];
        _mm_store_ps(v, r);
        return {v[0], v[1], v[2]};
#else
        return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
#endif
    }
    // M (v, 0): the direction transformed by the 3x3 part only.
    Vector3 transform_vector(const Vector3& v) const {
        return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                m[8] * v.x + m[9] * v.y + m[10] * v.z};
    }

    // out = a b.
    static void multiply(Matrix4* out, const Matrix4& a, const Matrix4& b);

    // this = other this: with column vectors the existing transform is applied first and other after it.
    Matrix4& operator*=(const Matrix4& other) {
        multiply(this, other, *this);
        return *this;
    }

    // out = the inverse by cofactors (adjugate over determinant). A determinant below 1e-6 in magnitude
    // is the assertion "!is_singular( &det )" and the division goes on with it; only a determinant of
    // exactly zero (or one that is not finite) gives the identity instead. False after the assertion.
    bool inverse(Matrix4* out) const;

    // Divides each axis column of the 3x3 part by its length when that is greater than 1e-6 (a
    // shorter column stays as it is); the three lengths go to lengths when it is given.
    void normalized_axes(Vector3* lengths = nullptr);

    // The rotation whose forward axis is direction: right = up x forward, up' = forward x right, each
    // normalised when longer than 1e-6; no translation.
    static Matrix4 from_direction(const Vector3& direction, const Vector3& up);
    // As above with up (0, 1, 0), or (0, 1, 1) for a vertical direction.
    static Matrix4 from_direction(const Vector3& direction);
    // from_direction (direction) with the translation (x, y, z).
    static Matrix4 from_direction_position(const Vector3& direction, f32 x, f32 y, f32 z);

    // Blends two rigid transforms: the rotations along the shorter great arc with t clamped to
    // [0, 1], the translations linearly with t as given (so t outside [0, 1] extrapolates them).
    static void interpolate(const Matrix4& a, const Matrix4& b, f32 t, Matrix4* out);

    // Replaces the rotation part of target by the rotation nearest to it that shares reference's
    // axis number kind (0 right, 1 up, 2 forward); target's translation and row 3 stay. Another
    // kind is the assertion "kind < 3" and leaves target unchanged.
    static void constrain_to_axis(u32 kind, const Matrix4& reference, Matrix4* target);

    // The Euler angles of m's rotation after its axis columns are scaled to unit length (scale and
    // translation do not change the result). y_first false: out = (x, y, z) with rotation
    // Rx(x) Ry(y) Rz(z); y_first true: out = (y angle, x angle, z angle) with rotation
    // Ry(out.x) Rx(out.y) Rz(out.z).
    static void euler_angles(Vector3* out, const Matrix4* m, bool y_first);
    // The rotation Rx(x) Ry(y) Rz(z) by angles in radians (right-handed, for column vectors), no translation.
    static Matrix4 rotation_xyz(f32 x, f32 y, f32 z);
};

inline void Matrix4::multiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
    if (!ASSERT(out))
        return;
#if defined(__SSE__)
    // Row i of the product is the rows of b weighted by row i of a; the same sums in the same order
    // as the scalar form, four columns at a time.
    const __m128 b0 = _mm_loadu_ps(b.m);
    const __m128 b1 = _mm_loadu_ps(b.m + 4);
    const __m128 b2 = _mm_loadu_ps(b.m + 8);
    const __m128 b3 = _mm_loadu_ps(b.m + 12);
    auto row = [&](const f32* a_row) {
        __m128 sum = _mm_mul_ps(_mm_set1_ps(a_row[0]), b0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a_row[1]), b1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a_row[2]), b2));
        return _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a_row[3]), b3));
    };
    const __m128 r0 = row(a.m), r1 = row(a.m + 4), r2 = row(a.m + 8), r3 = row(a.m + 12);
    _mm_storeu_ps(out->m, r0);
    _mm_storeu_ps(out->m + 4, r1);
    _mm_storeu_ps(out->m + 8, r2);
    _mm_storeu_ps(out->m + 12, r3);
#else
    f32 r[16];
    for (u32 i = 0; i < 4; ++i)
        for (u32 c = 0; c < 4; ++c)
            r[4 * i + c] = a.m[4 * i] * b.m[c] + a.m[4 * i + 1] * b.m[4 + c] + a.m[4 * i + 2] * b.m[8 + c] +
                           a.m[4 * i + 3] * b.m[12 + c];
    for (u32 i = 0; i < 16; ++i)
        out->m[i] = r[i];
#endif
}
