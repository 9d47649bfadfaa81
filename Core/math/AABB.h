// Axis-aligned box. Valid when max_pt - min_pt > -Mathf::Epsilon on every axis.
#pragma once

#include "Core/math/Matrix4.h"

struct AABB {
    Vector3 min_pt;
    Vector3 max_pt;

    constexpr AABB() : min_pt(), max_pt() {}
    constexpr AABB(const Vector3& lo, const Vector3& hi) : min_pt(lo), max_pt(hi) {}

    // Stores the corners; asserts "max_pt.x - min_pt.x > -Mathf::Epsilon" (and the same for y and z).
    // An inverted box is refused: the box stays as it was and the result is false.
    bool set(const Vector3& lo, const Vector3& hi);

    Vector3 center() const { return (min_pt + max_pt) * 0.5f; }
    Vector3 extent() const { return (max_pt - min_pt) * 0.5f; }

    // The box around this box transformed by rows 0 to 2 of matrix.
    AABB transform(const Matrix4& matrix) const;

    // The box around count points that lie stride bytes apart, starting at points. Count 0 leaves
    // out untouched; coordinates that give no valid box (NaN) make out all zeros.
    static void from_points(const Vector3* points, u32 count, u32 stride, AABB* out);
};
