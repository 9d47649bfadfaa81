// A sphere as the culling and bounds code passes it: centre, radius and the radius squared.
#pragma once

#include "Core/Vector3.h"

struct BoundingSphere {
    Vector3 center;
    f32 radius;
    f32 radius_sq;

    constexpr BoundingSphere() : center(), radius(0.0f), radius_sq(0.0f) {}
    constexpr BoundingSphere(const Vector3& c, f32 r) : center(c), radius(r), radius_sq(r * r) {}
};
