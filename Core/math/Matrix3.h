// 3x3 float matrix: the 2D affine transform of the HUD, the cursor, the minimap and the fonts.
//
// Stored row by row: element (r, c) is m[3r + c]. A point is the column (x, y, 1), transformed as
// p' = M p; the translation lies in column 2 (m[2] and m[5]).
#pragma once

#include "Core/math/Math.h"

struct Matrix3 {
    f32 m[9];

    // The identity.
    Matrix3() : m{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f} {}
    Matrix3(f32 m00, f32 m01, f32 m02, f32 m10, f32 m11, f32 m12, f32 m20, f32 m21, f32 m22)
        : m{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}

    f32 operator()(u32 r, u32 c) const { return m[3 * r + c]; }
    f32& operator()(u32 r, u32 c) { return m[3 * r + c]; }
    bool operator==(const Matrix3& o) const;

    void set_identity() { *this = Matrix3(); }

    // out = a b (out may be a or b).
    static void multiply(Matrix3* out, const Matrix3& a, const Matrix3& b);

    // this = other this: the existing transform is applied first, other after it. other may be this.
    Matrix3& operator*=(const Matrix3& other) {
        multiply(this, other, *this);
        return *this;
    }

    // out = the inverse (adjugate over determinant). A determinant below 1e-6 in magnitude is the
    // assertion "!is_singular(&det)"; out then becomes the identity and the result is false.
    bool inverse(Matrix3* out) const;
};
