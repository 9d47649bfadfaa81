#include "Core/math/Quaternion.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// 1 / len from the processor's reciprocal estimate refined by one Newton step.
f32 fast_reciprocal(f32 len) {
#if defined(__SSE__)
    const f32 r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(len)));
#else
    const f32 r = 1.0f / len;
#endif
    return 2.0f * r - len * r * r;
}

// Algorithm of the rotation matrix to quaternion conversion over any row stride.
template <u32 Stride> void quaternion_from_rows(const f32* m, Quaternion* q) {
    auto M = [m](u32 r, u32 c) { return m[Stride * r + c]; };
    const f32 t = 1.0f + M(0, 0) + M(1, 1) + M(2, 2);
    if (t >= Mathf::Epsilon) {
        const f32 s = 2.0f * Mathf::sqrt(t);
        q->x = (M(2, 1) - M(1, 2)) / s;
        q->y = (M(0, 2) - M(2, 0)) / s;
        q->z = (M(1, 0) - M(0, 1)) / s;
        q->w = s / 4.0f;
    } else if (M(0, 0) > M(1, 1) && M(0, 0) > M(2, 2)) {
        const f32 s = 2.0f * Mathf::sqrt(1.0f + M(0, 0) - M(1, 1) - M(2, 2));
        q->x = s / 4.0f;
        q->y = (M(0, 1) + M(1, 0)) / s;
        q->z = (M(0, 2) + M(2, 0)) / s;
        q->w = (M(2, 1) - M(1, 2)) / s;
    } else if (M(1, 1) > M(2, 2)) {
        const f32 s = 2.0f * Mathf::sqrt(1.0f - M(0, 0) + M(1, 1) - M(2, 2));
        q->y = s / 4.0f;
        q->x = (M(0, 1) + M(1, 0)) / s;
        q->z = (M(1, 2) + M(2, 1)) / s;
        q->w = (M(0, 2) - M(2, 0)) / s;
    } else {
        const f32 s = 2.0f * Mathf::sqrt(1.0f - M(0, 0) - M(1, 1) + M(2, 2));
        q->z = s / 4.0f;
        q->x = (M(0, 2) + M(2, 0)) / s;
        q->y = (M(1, 2) + M(2, 1)) / s;
        q->w = (M(1, 0) - M(0, 1)) / s;
    }
    const f32 len = q->length();
    if (len > Mathf::Epsilon) {
        const f32 r = fast_reciprocal(len);
        q->x *= r;
        q->y *= r;
        q->z *= r;
        q->w *= r;
    }
}

// The rotation matrix rows of a quaternion, normalised first when longer than 1e-6.
template <u32 Stride> void quaternion_to_rows(f32 x, f32 y, f32 z, f32 w, f32* m) {
    const f32 len = Mathf::sqrt(x * x + y * y + z * z + w * w);
    if (len > Mathf::Epsilon) {
        x /= len;
        y /= len;
        z /= len;
        w /= len;
    }
    m[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m[1] = 2.0f * x * y - 2.0f * w * z;
    m[2] = 2.0f * x * z + 2.0f * w * y;
    m[Stride + 0] = 2.0f * x * y + 2.0f * w * z;
    m[Stride + 1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m[Stride + 2] = 2.0f * y * z - 2.0f * w * x;
    m[2 * Stride + 0] = 2.0f * x * z - 2.0f * w * y;
    m[2 * Stride + 1] = 2.0f * y * z + 2.0f * w * x;
    m[2 * Stride + 2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

f32 atan2f64(f32 y, f32 x) {
    return static_cast<f32>(std::atan2(static_cast<f64>(y), static_cast<f64>(x)));
}

} // namespace

void Quaternion::rotate_vector(const Vector3& v, const Vector3& axis, f32 angle, Vector3* out) {
    if (!ASSERT_TEXT(out != nullptr, "v"))
        return;
    const f32 len = axis.length();
    if (!ASSERT(Mathf::abs(len) > 0.0f)) {
        *out = v;
        return;
    }
    const Vector3 k(axis.x / len, axis.y / len, axis.z / len);
    const f64 half = static_cast<f64>(angle) * 0.5;
    const f32 s = static_cast<f32>(std::sin(half));
    const f32 c = static_cast<f32>(std::cos(half));
    const Vector3 qv = k * s;
    // p = q (v, 0); out = vector part of p q*.
    const f32 pw = -qv.dot(v);
    const Vector3 pv = v * c + qv.cross(v);
    const Vector3 nq = -qv;
    *out = nq * pw + pv * c + pv.cross(nq);
}

void Quaternion::from_matrix(const Matrix4* m, Quaternion* out) {
    if (!ASSERT_TEXT(out != nullptr, "q") || !ASSERT(m))
        return;
    quaternion_from_rows<4>(m->m, out);
}

void Quaternion::from_matrix(const Matrix3* m, Quaternion* out) {
    if (!ASSERT_TEXT(out != nullptr, "q") || !ASSERT(m))
        return;
    quaternion_from_rows<3>(m->m, out);
}

void Quaternion::to_matrix3(f32 x, f32 y, f32 z, f32 w, Matrix3* out) {
    if (!ASSERT_TEXT(out != nullptr, "m"))
        return;
    quaternion_to_rows<3>(x, y, z, w, out->m);
}

void Quaternion::to_matrix4(f32 x, f32 y, f32 z, f32 w, Matrix4* out) {
    if (!ASSERT_TEXT(out != nullptr, "m"))
        return;
    quaternion_to_rows<4>(x, y, z, w, out->m);
    out->m[3] = out->m[7] = out->m[11] = 0.0f;
    out->m[12] = out->m[13] = out->m[14] = 0.0f;
    out->m[15] = 1.0f;
}

void Quaternion::to_euler(f32 x, f32 y, f32 z, f32 w, f32* attitude, f32* heading, f32* bank) {
    if (!ASSERT(attitude && heading && bank))
        return;
    const f32 test = x * y + z * w;
    const f32 unit = x * x + y * y + z * z + w * w;
    if (test > 0.499f * unit) {
        *attitude = Mathf::HalfPi;
        *heading = 2.0f * atan2f64(x, w);
        *bank = 0.0f;
    } else if (test < -0.499f * unit) {
        *attitude = -Mathf::HalfPi;
        *heading = -2.0f * atan2f64(x, w);
        *bank = 0.0f;
    } else {
        *attitude = static_cast<f32>(std::asin(static_cast<f64>(2.0f * test / unit)));
        *heading = atan2f64(2.0f * y * w - 2.0f * x * z, x * x - y * y - z * z + w * w);
        *bank = atan2f64(2.0f * x * w - 2.0f * y * z, -x * x + y * y - z * z + w * w);
    }
}

Quaternion Quaternion::slerp(const Quaternion& a, const Quaternion& b, f32 t) {
    const f32 s = Mathf::clamp(t, 0.0f, 1.0f);
    Quaternion q = b;
    f32 d = a.dot(b);
    if (d < 0.0f) {
        q = Quaternion(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    f32 wa, wb;
    if (1.0f - d > Mathf::Epsilon) {
        const f32 angle = Mathf::max(Mathf::acos(d), Mathf::Epsilon);
        const f64 sin_angle = std::sin(static_cast<f64>(angle));
        wa = static_cast<f32>(std::sin(static_cast<f64>((1.0f - s) * angle)) / sin_angle);
        wb = static_cast<f32>(std::sin(static_cast<f64>(s * angle)) / sin_angle);
    } else {
        wa = 1.0f - s;
        wb = s;
    }
    return {a.x * wa + q.x * wb, a.y * wa + q.y * wb, a.z * wa + q.z * wb, a.w * wa + q.w * wb};
}

EulerAngles EulerAngles::from_matrix(const Matrix4& h, u32 order) {
    static constexpr u32 safe[4] = {0, 1, 2, 0};
    static constexpr u32 next[4] = {1, 2, 0, 1};
    const u32 frame = order & 1;
    const u32 repetition = (order >> 1) & 1;
    const u32 parity = (order >> 2) & 1;
    const u32 i = safe[(order >> 3) & 3];
    const u32 j = next[i + parity];
    const u32 k = next[i + 1 - parity];
    auto H = [&h](u32 r, u32 c) { return h.m[4 * r + c]; };

    EulerAngles e;
    if (repetition) {
        const f64 sy = std::sqrt(static_cast<f64>(H(i, j) * H(i, j) + H(i, k) * H(i, k)));
        if (sy > 0.00016) {
            e.x = atan2f64(H(i, j), H(i, k));
            e.y = static_cast<f32>(std::atan2(sy, static_cast<f64>(H(i, i))));
            e.z = atan2f64(H(j, i), -H(k, i));
        } else {
            e.x = atan2f64(-H(j, k), H(j, j));
            e.y = static_cast<f32>(std::atan2(sy, static_cast<f64>(H(i, i))));
            e.z = 0.0f;
        }
    } else {
        const f64 cy = std::sqrt(static_cast<f64>(H(i, i) * H(i, i) + H(j, i) * H(j, i)));
        if (cy > 0.00016) {
            e.x = atan2f64(H(k, j), H(k, k));
            e.y = static_cast<f32>(std::atan2(static_cast<f64>(-H(k, i)), cy));
            e.z = atan2f64(H(j, i), H(i, i));
        } else {
            e.x = atan2f64(-H(j, k), H(j, j));
            e.y = static_cast<f32>(std::atan2(static_cast<f64>(-H(k, i)), cy));
            e.z = 0.0f;
        }
    }
    if (parity) {
        e.x = -e.x;
        e.y = -e.y;
        e.z = -e.z;
    }
    if (frame) {
        const f32 swap = e.x;
        e.x = e.z;
        e.z = swap;
    }
    e.order = order;
    return e;
}

void Matrix4::euler_angles(Vector3* out, const Matrix4* m, bool y_first) {
    if (!ASSERT(out && m))
        return;
    Matrix4 n = *m;
    for (u32 c = 0; c < 3; ++c) {
        const f32 len = n.column(c).length();
        if (len > Mathf::Epsilon) {
            n.m[c] /= len;
            n.m[4 + c] /= len;
            n.m[8 + c] /= len;
        }
    }
    // H is the transpose of the 3x3 part (the translation would land in the last row and does not
    // take part).
    Matrix4 h;
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            h.m[4 * r + c] = n.m[4 * c + r];
    const EulerAngles e = EulerAngles::from_matrix(h, y_first ? EulerAngles::OrderYXZ : EulerAngles::OrderXYZ);
    *out = Vector3(-e.x, -e.y, -e.z);
}
