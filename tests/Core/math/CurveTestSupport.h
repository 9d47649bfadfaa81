// A writer of curve streams that shares no code with the engine's readers and writers, and small
// vector helpers for the curve tests.
#pragma once

#include "Core/math/Curve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace test {

inline void expect_vec_near(const Vector3& a, const Vector3& b, f32 tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct Sphere {
    f32 x, y, z, r;
};

// Builds the bytes of a curve stream field by field, little-endian.
class CurveStreamWriter {
public:
    std::vector<u8> bytes;

    CurveStreamWriter& u32le(u32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(u8(v >> (8 * i)));
        return *this;
    }
    CurveStreamWriter& f32le(f32 f) {
        u32 v;
        std::memcpy(&v, &f, 4);
        return u32le(v);
    }
    CurveStreamWriter& text4(const char* four) {
        bytes.insert(bytes.end(), four, four + 4);
        return *this;
    }
    CurveStreamWriter& vec(const Vector3& v) { return f32le(v.x).f32le(v.y).f32le(v.z); }
    CurveStreamWriter& header(u32 part_count) { return text4("CRV1").u32le(part_count); }
    CurveStreamWriter& record(u32 user_value, const char* tag, const Sphere& s, u32 count) {
        return u32le(user_value).text4(tag).f32le(s.x).f32le(s.y).f32le(s.z).f32le(s.r).u32le(count);
    }
    CurveStreamWriter& linear(u32 user_value, const Sphere& s, const std::vector<Curve::LinearKnot>& knots) {
        record(user_value, "LINR", s, u32(knots.size()));
        for (const auto& k : knots)
            vec(k.position).f32le(k.distance);
        return *this;
    }
    CurveStreamWriter& polyline(u32 user_value, const Sphere& s, const std::vector<Curve::PolylineKnot>& knots) {
        record(user_value, "POLY", s, u32(knots.size()));
        for (const auto& k : knots)
            vec(k.position).vec(k.curvature).vec(k.tangent).f32le(k.distance);
        return *this;
    }
    CurveStreamWriter& bezier(u32 user_value, const Sphere& s, const std::vector<Curve::BezierSegment>& segs) {
        record(user_value, "BEZR", s, u32(segs.size()));
        for (const auto& g : segs)
            vec(g.c0).vec(g.c1).vec(g.c2).vec(g.c3).f32le(g.end_distance);
        return *this;
    }
};

// Knots along a polyline of positions, each distance the running straight-line length.
inline std::vector<Curve::LinearKnot> linear_knots(const std::vector<Vector3>& points) {
    std::vector<Curve::LinearKnot> knots;
    f32 d = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i)
            d += (points[i] - points[i - 1]).length();
        knots.push_back({points[i], d});
    }
    return knots;
}

} // namespace test
