#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"

#include <cmath>
#include <initializer_list>

bool Matrix4::operator==(const Matrix4& o) const {
    for (u32 i = 0; i < 16; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

void Matrix4::normalized_axes(Vector3* lengths) {
    f32 len[3];
    for (u32 c = 0; c < 3; ++c) {
        len[c] = column(c).length();
        if (len[c] > Mathf::Epsilon)
            set_column(c, column(c) / len[c]);
    }
    if (lengths)
        *lengths = Vector3(len[0], len[1], len[2]);
}

bool Matrix4::inverse(Matrix4* out) const {
    if (!ASSERT(out))
        return false;
    const f32* a = m;
    // The 2x2 minors of rows 0-1 and of rows 2-3, then the cofactors from them.
    const f32 s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    const f32 s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    const f32 c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11];
    const f32 c3 = a[9] * a[14] - a[13] * a[10], c2 = a[8] * a[15] - a[12] * a[11];
    const f32 c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    const f32 det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const bool regular = !(Mathf::abs(det) < Mathf::Epsilon);
    ASSERT_TEXT(regular, "!is_singular( &det )");
    if (det == 0.0f || !(Mathf::abs(det) <= 3.4e38f)) {
        out->set_identity();
        return false;
    }
    const f32 k = 1.0f / det;
    Matrix4 r;
    r.m[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * k;
    r.m[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * k;
    r.m[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * k;
    r.m[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * k;
    r.m[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * k;
    r.m[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * k;
    r.m[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * k;
    r.m[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * k;
    r.m[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * k;
    r.m[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * k;
    r.m[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * k;
    r.m[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * k;
    r.m[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * k;
    r.m[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * k;
    r.m[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * k;
    r.m[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * k;
    *out = r;
    return regular;
}

Matrix4 Matrix4::rotation_xyz(f32 x, f32 y, f32 z) {
    const f32 cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
    const f32 cz = std::cos(z), sz = std::sin(z);
    const Matrix4 rx(1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0, 0, 0, 0, 1);
    const Matrix4 ry(cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0, 0, 0, 0, 1);
    const Matrix4 rz(cz, -sz, 0, 0, sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix4 rxy, out;
    multiply(&rxy, rx, ry);
    multiply(&out, rxy, rz);
    return out;
}

Matrix4 Matrix4::from_direction(const Vector3& direction, const Vector3& up) {
    const Vector3 forward = direction.safe_normalized();
    const Vector3 right = up.cross(forward).safe_normalized();
    const Vector3 up2 = forward.cross(right).safe_normalized();
    Matrix4 r;
    r.set_column(0, right);
    r.set_column(1, up2);
    r.set_column(2, forward);
    return r;
}

Matrix4 Matrix4::from_direction(const Vector3& direction) {
    const bool vertical = Mathf::abs(direction.x) < Mathf::Epsilon && Mathf::abs(direction.z) < Mathf::Epsilon;
    return from_direction(direction, vertical ? Vector3(0.0f, 1.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f));
}

Matrix4 Matrix4::from_direction_position(const Vector3& direction, f32 x, f32 y, f32 z) {
    Matrix4 r = from_direction(direction);
    r.set_column(3, Vector3(x, y, z));
    return r;
}

void Matrix4::interpolate(const Matrix4& a, const Matrix4& b, f32 t, Matrix4* out) {
    if (!ASSERT(out))
        return;
    Quaternion qa, qb;
    Quaternion::from_matrix(&a, &qa);
    Quaternion::from_matrix(&b, &qb);
    for (Quaternion* q : {&qa, &qb}) {
        const f32 len = q->length();
        if (len > Mathf::Epsilon)
            *q = Quaternion(q->x / len, q->y / len, q->z / len, q->w / len);
    }
    const Quaternion q = Quaternion::slerp(qa, qb, t);
    const Vector3 ta = a.translation();
    const Vector3 tb = b.translation();
    Quaternion::to_matrix4(q.x, q.y, q.z, q.w, out);
    out->set_column(3, ta + (tb - ta) * t);
}

void Matrix4::constrain_to_axis(u32 kind, const Matrix4& reference, Matrix4* target) {
    if (!ASSERT(target) || !ASSERT(kind < 3))
        return;
    Vector3 c0, c1, c2;
    switch (kind) {
    case 0: {
        c0 = reference.column(0);
        const Vector3 t2 = target->column(2);
        const Vector3 p = t2 - c0 * t2.dot(c0);
        c1 = p.cross(c0);
        c2 = c0.cross(c1);
        break;
    }
    case 1: {
        c1 = reference.column(1);
        const Vector3 t2 = target->column(2);
        const Vector3 p = t2 - c1 * t2.dot(c1);
        c0 = c1.cross(p);
        c2 = c0.cross(c1);
        break;
    }
    default: {
        c2 = reference.column(2);
        const Vector3 t0 = target->column(0);
        const Vector3 p = t0 - c2 * t0.dot(c2);
        c1 = c2.cross(p);
        c0 = c1.cross(c2);
        break;
    }
    }
    target->set_column(0, c0.safe_normalized());
    target->set_column(1, c1.safe_normalized());
    target->set_column(2, c2.safe_normalized());
}
