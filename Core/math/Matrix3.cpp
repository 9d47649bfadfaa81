#include "Core/math/Matrix3.h"

bool Matrix3::operator==(const Matrix3& o) const {
    for (u32 i = 0; i < 9; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

void Matrix3::multiply(Matrix3* out, const Matrix3& a, const Matrix3& b) {
    if (!ASSERT(out))
        return;
    Matrix3 r;
    for (u32 i = 0; i < 3; ++i)
        for (u32 c = 0; c < 3; ++c)
            r.m[3 * i + c] = a.m[3 * i] * b.m[c] + a.m[3 * i + 1] * b.m[3 + c] + a.m[3 * i + 2] * b.m[6 + c];
    *out = r;
}

namespace {

bool is_singular(const f32* det) {
    return Mathf::abs(*det) < Mathf::Epsilon;
}

} // namespace

bool Matrix3::inverse(Matrix3* out) const {
    if (!ASSERT(out))
        return false;
    const f32* a = m;
    const f32 c0 = a[4] * a[8] - a[7] * a[5];
    const f32 c1 = a[5] * a[6] - a[8] * a[3];
    const f32 c2 = a[7] * a[3] - a[4] * a[6];
    const f32 det = a[0] * c0 + a[1] * c1 + a[2] * c2;
    if (!ASSERT(!is_singular(&det))) {
        out->set_identity();
        return false;
    }
    Matrix3 r;
    r.m[0] = c0 / det;
    r.m[1] = (a[2] * a[7] - a[1] * a[8]) / det;
    r.m[2] = (a[1] * a[5] - a[2] * a[4]) / det;
    r.m[3] = c1 / det;
    r.m[4] = (a[0] * a[8] - a[2] * a[6]) / det;
    r.m[5] = (a[2] * a[3] - a[0] * a[5]) / det;
    r.m[6] = c2 / det;
    r.m[7] = (a[1] * a[6] - a[0] * a[7]) / det;
    r.m[8] = (a[0] * a[4] - a[1] * a[3]) / det;
    *out = r;
    return true;
}
