// Rotations: the Quaternion value type, its conversions to and from rotation matrices, the rotation
// of a vector about an axis, and Euler angles. All functions are pure and allocate nothing.
//
// A positive angle about an axis follows the right-hand rule: +90 degrees about +Z takes +X to +Y.
// Angles are radians.
#pragma once

#include "Core/math/Matrix3.h"
#include "Core/math/Matrix4.h"

struct Quaternion {
    // w is the scalar part; (0, 0, 0, 1) is the identity.
    f32 x, y, z, w;

    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(f32 x_, f32 y_, f32 z_, f32 w_) : x(x_), y(y_), z(z_), w(w_) {}

    f32 dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    f32 length() const { return Mathf::sqrt(x * x + y * y + z * z + w * w); }

    // out = v rotated by angle about axis (normalised first; a zero axis is the assertion
    // "Mathf::abs(len) > 0.0f"). A null out is the assertion "v".
    static void rotate_vector(const Vector3& v, const Vector3& axis, f32 angle, Vector3* out);

    // The quaternion of the rotation in the upper-left 3x3, which must be orthonormal; normalised
    // when its length exceeds 1e-6. A null out is the assertion "q".
    static void from_matrix(const Matrix4* m, Quaternion* out);
    static void from_matrix(const Matrix3* m, Quaternion* out);

    // The rotation matrix of (x, y, z, w), divided by its length first when that exceeds 1e-6. The
    // 4x4 form has no translation and the last row (0, 0, 0, 1). A null out is the assertion "m".
    static void to_matrix3(f32 x, f32 y, f32 z, f32 w, Matrix3* out);
    static void to_matrix4(f32 x, f32 y, f32 z, f32 w, Matrix4* out);

    // Angles with matrix Ry(heading) Rz(attitude) Rx(bank); the quaternion need not be unit length.
    // Near the poles (|xy + zw| > 0.499 of the squared length) attitude is +-1.570796 and bank 0.
    static void to_euler(f32 x, f32 y, f32 z, f32 w, f32* attitude, f32* heading, f32* bank);

    // The blend of the rotation blends of the engine: s = t clamped to [0, 1]; b is negated when
    // a . b < 0; a (1 - s) + b s when the two are closer than 1e-6, else the spherical weights
    // sin((1 - s) angle) / sin(angle) and sin(s angle) / sin(angle). The result is not normalised.
    static Quaternion slerp(const Quaternion& a, const Quaternion& b, f32 t);
};

// Euler angles extracted by an axis-order code. x is the angle of the first axis of the order, y of
// the second, z of the third.
struct EulerAngles {
    f32 x, y, z;
    u32 order;

    // Axis-order code bits: 0 frame (1 rotating: the first and third angles swap), 1 repetition
    // (first axis repeated as the third), 2 odd parity, 3 and 4 the first axis (0 X, 1 Y, 2 Z).
    static constexpr u32 OrderXYZ = 0;  // static frame, X then Y then Z
    static constexpr u32 OrderYXZ = 12; // static frame, Y then X then Z

    // The angles of the rotation in rows and columns 0 to 2 of h (row-major; h(r, c) = h.m[4r + c]).
    static EulerAngles from_matrix(const Matrix4& h, u32 order);
};
