#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"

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
