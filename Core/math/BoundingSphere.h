// A sphere as the culling and bounds code passes it: centre, radius and the radius squared.
#pragma once

#include "Core/math/Vector3.h"

struct BoundingSphere {
    Vector3 center;
    f32 radius;
    f32 radius_sq;

    constexpr BoundingSphere() : center(), radius(0.0f), radius_sq(0.0f) {}
    constexpr BoundingSphere(const Vector3& c, f32 r) : center(c), radius(r), radius_sq(r * r) {}

    // A sphere that contains every one of the count points: grown from the pair of extreme points
    // with the widest span (x before y before z on ties), point by point in order. Two growth rules
    // run side by side and the smaller sphere wins. No points (null or count 0) give all zeros; one
    // point gives that point with radius 0. Not the smallest enclosing sphere in general.
    static BoundingSphere from_points(const Vector3* points, u32 count);
};
