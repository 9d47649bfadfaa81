// Two- and three-component float vectors.
//
// The frame is left-handed: with forward +Z and up +Y, right is +X. The cross product is the usual
// a x b = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x), so a basis completes as
// right = up x forward and up = forward x right. Lengths go through Mathf::sqrt.
#pragma once

#include "Core/math/Math.h"

struct Vector2 {
    f32 x, y;

    constexpr Vector2() : x(0.0f), y(0.0f) {}
    constexpr Vector2(f32 x_, f32 y_) : x(x_), y(y_) {}

    Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    Vector2 operator*(f32 s) const { return {x * s, y * s}; }
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }

    f32 dot(const Vector2& o) const { return x * o.x + y * o.y; }
    // The 2D cross product x y' - y x' (positive when o lies counter-clockwise of this).
    f32 cross(const Vector2& o) const { return x * o.y - y * o.x; }
    f32 length() const { return Mathf::sqrt(x * x + y * y); }
};

struct Vector3 {
    f32 x, y, z;

    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3(f32 x_, f32 y_, f32 z_) : x(x_), y(y_), z(z_) {}

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(f32 s) const { return {x * s, y * s, z * s}; }
    Vector3 operator/(f32 s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(f32 s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }

    f32 dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 cross(const Vector3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    f32 length_sq() const { return x * x + y * y + z * z; }
    f32 length() const { return Mathf::sqrt(x * x + y * y + z * z); }

    // Each component divided by the length; asserts "Mathf::abs(len) > 0.0f". A zero vector is
    // returned unchanged.
    Vector3 normalized() const {
        const f32 len = length();
        if (!ASSERT(Mathf::abs(len) > 0.0f))
            return *this;
        return {x / len, y / len, z / len};
    }

    // The vector divided by its length when the length is greater than 1e-6, otherwise unchanged.
    Vector3 safe_normalized() const {
        const f32 len = length();
        if (len > Mathf::Epsilon)
            return {x / len, y / len, z / len};
        return *this;
    }

    // Whether every axis of a and b differs by less than 1e-6.
    static bool nearly_equal(const Vector3& a, const Vector3& b) {
        return Mathf::abs(a.x - b.x) < Mathf::Epsilon && Mathf::abs(a.y - b.y) < Mathf::Epsilon &&
               Mathf::abs(a.z - b.z) < Mathf::Epsilon;
    }

    // Completes an orthonormal basis around a view direction: right is (1, 0, 0) for a vertical
    // direction, else (direction.z, 0, -direction.x); up = forward x right. All three are
    // normalised; a zero direction fails the normalisation assertion.
    static void make_basis(const Vector3& direction, Vector3* forward, Vector3* right, Vector3* up);
};

inline Vector3 operator*(f32 s, const Vector3& v) {
    return v * s;
}

inline void Vector3::make_basis(const Vector3& direction, Vector3* forward, Vector3* right, Vector3* up) {
    if (!ASSERT(forward && right && up))
        return;
    const Vector3 f = direction;
    const Vector3 r = (Mathf::abs(direction.x) < Mathf::Epsilon && Mathf::abs(direction.z) < Mathf::Epsilon)
                          ? Vector3(1.0f, 0.0f, 0.0f)
                          : Vector3(direction.z, 0.0f, -direction.x);
    *up = f.cross(r).normalized();
    *forward = f.normalized();
    *right = r.normalized();
}
