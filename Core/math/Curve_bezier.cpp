// The cubic Bézier part.
#include "Core/math/Curve.h"

#include "Core/base/Log.h"

#include <cmath>
#include <limits>

namespace {

constexpr f32 Eps = Mathf::Epsilon;
constexpr const char* Channel = "Curve::BezierPart";

Vector3 eval(const Curve::BezierSegment& s, f32 u) {
    return ((s.c3 * u + s.c2) * u + s.c1) * u + s.c0;
}

Vector3 derivative(const Curve::BezierSegment& s, f32 u) {
    return s.c1 + s.c2 * (2.0f * u) + s.c3 * (3.0f * u * u);
}

Vector3 second_derivative(const Curve::BezierSegment& s, f32 u) {
    return s.c2 * 2.0f + s.c3 * (6.0f * u);
}

f64 checked_sqrt(f64 val) {
    if (val >= 0.0)
        return std::sqrt(val);
    ASSERT_TEXT(val >= -f64(Eps), "val >= -Epsilon");
    return 0.0;
}

f64 dot(const Vector3& a, const Vector3& b) {
    return f64(a.x) * b.x + f64(a.y) * b.y + f64(a.z) * b.z;
}

// The number of coarse samples a segment asks for, truncated and at most the budget of a whole query;
// 0 for a non-positive or undefined product.
u32 sample_count(f32 subd_rate, f32 seg_len) {
    const f32 n = subd_rate * 2.0f * seg_len;
    if (!(n > 0.0f))
        return 0;
    constexpr u32 most = Curve::BezierPart::MaxCoarseSamples;
    return n < f32(most) ? u32(n) : most;
}

} // namespace

f32 Curve::BezierPart::length() const {
    const u32 count = _segment.count();
    return count ? _segment[count - 1].end_distance : 0.0f;
}

u32 Curve::BezierPart::find_segment(f32 distance, f32* out_u) const {
    const u32 count = _segment.count();
    const f32 d = clamp_tolerant(distance, 0.0f, length());
    u32 i = count - 1;
    if (!(d - _segment[count - 1].end_distance > -Eps)) {
        i = 0;
        while (i < count && d > _segment[i].end_distance)
            ++i;
        if (!ASSERT_TEXT(i < count, "index < _segment.count()"))
            i = count - 1;
    }
    const f32 start = segment_start(i);
    const f32 end = _segment[i].end_distance;
    if (Mathf::abs(end - d) < Eps || end == start)
        *out_u = 1.0f;
    else
        *out_u = (d - start) / (end - start);
    return i;
}

Vector3 Curve::BezierPart::point_at_segment(u32 segment, f32 t) const {
    const u32 count = _segment.count();
    t = clamp_tolerant(t, 0.0f, 1.0f);
    if (count == 0) {
        Log::warning(Channel, "there are no segments in this part\n");
        return Vector3();
    }
    if (segment >= count) {
        Log::warning(Channel, "requested invalid segment\n");
        segment = count - 1;
    }
    return eval(_segment[segment], t);
}

Vector3 Curve::BezierPart::point_at(f32 distance, u32* out_segment, f32* out_t) const {
    u32 i = 0;
    f32 u = 0.0f;
    Vector3 result;
    if (_segment.count()) {
        i = find_segment(distance, &u);
        result = eval(_segment[i], u);
    }
    if (out_segment)
        *out_segment = i;
    if (out_t)
        *out_t = u;
    return result;
}

Vector3 Curve::BezierPart::tangent_at(f32 distance, u32* out_segment) const {
    u32 i = 0;
    Vector3 result;
    if (_segment.count()) {
        f32 u = 0.0f;
        i = find_segment(distance, &u);
        result = derivative(_segment[i], u);
        if (result.length_sq() > Eps)
            result = result.normalized();
    }
    if (out_segment)
        *out_segment = i;
    return result;
}

Vector3 Curve::BezierPart::curvature_at(f32 distance, u32* out_segment) const {
    u32 i = 0;
    Vector3 result;
    if (_segment.count()) {
        f32 u = 0.0f;
        i = find_segment(distance, &u);
        const Vector3 d1 = derivative(_segment[i], u);
        const Vector3 d2 = second_derivative(_segment[i], u);
        const Vector3 c = d1.cross(d2);
        const Vector3 n = c.cross(d1).safe_normalized();
        const f32 len1 = d1.length();
        const f32 cube = len1 * len1 * len1;
        const f32 kappa = cube > 0.0f ? c.length() / cube : 0.0f;
        if (Mathf::abs(kappa) > Eps)
            result = n / kappa;
    }
    if (out_segment)
        *out_segment = i;
    return result;
}

f32 Curve::BezierPart::closest_point(const Vector3& point, f32 subd_rate, f32* out_dist_sq, u32* out_segment,
                                     f32* out_t) const {
    const u32 count = _segment.count();
    if (count == 0) {
        if (out_dist_sq)
            *out_dist_sq = std::numeric_limits<f32>::max();
        if (out_segment)
            *out_segment = 0;
        if (out_t)
            *out_t = 0.0f;
        return 0.0f;
    }

    // Coarse scan: u = 0, then n - 1 evenly spaced parameters up to 1. When the segments ask for more
    // samples than a query may take, each gets its share of the budget.
    u64 asked = 0;
    for (u32 i = 0; i < count; ++i)
        asked += sample_count(subd_rate, _segment[i].end_distance - segment_start(i));
    const f64 share = asked > MaxCoarseSamples ? f64(MaxCoarseSamples) / f64(asked) : 1.0;
    f32 best = (point - _segment[0].c0).length_sq();
    u32 best_i = 0;
    f32 best_u = 0.0f;
    for (u32 i = 0; i < count; ++i) {
        const BezierSegment& s = _segment[i];
        u32 n = sample_count(subd_rate, s.end_distance - segment_start(i));
        if (share < 1.0)
            n = u32(f64(n) * share);
        f32 h = (point - s.c0).length_sq();
        f32 hu = 0.0f;
        if (n > 1) {
            const f32 step = 1.0f / f32(n - 1);
            for (u32 j = 1; j < n; ++j) {
                const f32 u = f32(j) * step;
                const f32 e = (point - eval(s, u)).length_sq();
                if (e < h) {
                    h = e;
                    hu = u;
                }
            }
        }
        if (h < best) {
            best = h;
            best_i = i;
            best_u = hu;
        }
    }

    // Refinement in steps of 0.01 in u, 0.1 to either side.
    const BezierSegment& s = _segment[best_i];
    const f32 lo = Mathf::clamp(best_u - 0.1f, 0.0f, 1.0f);
    const f32 hi = Mathf::clamp(best_u + 0.1f, 0.0f, 1.0f);
    f32 f = (point - eval(s, best_u)).length_sq();
    f32 u_best = best_u;
    for (f32 v = best_u; v > lo; v -= 0.01f) {
        const f32 e = (point - eval(s, v)).length_sq();
        if (e < f) {
            f = e;
            u_best = v;
        }
    }
    for (f32 v = best_u; v < hi; v += 0.01f) {
        const f32 e = (point - eval(s, v)).length_sq();
        if (e < f) {
            f = e;
            u_best = v;
        }
    }

    if (out_dist_sq)
        *out_dist_sq = f;
    if (out_segment)
        *out_segment = best_i;
    if (out_t)
        *out_t = u_best;
    const f32 start = segment_start(best_i);
    return start + (s.end_distance - start) * u_best;
}

bool Curve::BezierPart::set_points(const Vector3* points, u32 point_count) {
    if (point_count == 0)
        return true;
    ASSERT(point_count % 3 == 1);
    if (!ASSERT_TEXT(points, "point"))
        return false;
    const u32 k = (point_count - 1) / 3;
    if (!_segment.allocate(k))
        return false;
    f32 end = 0.0f;
    for (u32 j = 0; j < k; ++j) {
        const Vector3& p0 = points[3 * j];
        const Vector3& p1 = points[3 * j + 1];
        const Vector3& p2 = points[3 * j + 2];
        const Vector3& p3 = points[3 * j + 3];
        BezierSegment& s = _segment[j];
        s.c0 = p0;
        s.c1 = (p1 - p0) * 3.0f;
        s.c2 = (p0 - p1 * 2.0f + p2) * 3.0f;
        s.c3 = (p1 - p2) * 3.0f - p0 + p3;
        end += segment_length(s);
        s.end_distance = end;
    }
    _bounds = BoundingSphere::from_points(points, 3 * k + 1);
    return true;
}

f32 Curve::BezierPart::segment_length(const BezierSegment& s) {
    const f64 a = 9.0 * dot(s.c3, s.c3);
    const f64 b = 12.0 * dot(s.c3, s.c2);
    const f64 c = 4.0 * dot(s.c2, s.c2) + 6.0 * dot(s.c3, s.c1);
    const f64 d = 4.0 * dot(s.c2, s.c1);
    const f64 e = dot(s.c1, s.c1);
    auto speed = [&](f64 u) { return checked_sqrt((((a * u + b) * u + c) * u + d) * u + e); };
    const f64 sum = 5.0 * speed(0.8872983346207417) + 8.0 * speed(0.5) + 5.0 * speed(0.11270166537925831);
    return f32(sum * 0.05555555555555556);
}

void Curve::BezierPart::dump(const char* label) const {
    Log::print("\t%s\n\tbezier part{\n", label ? label : "");
    for (const BezierSegment& s : _segment) {
        for (const Vector3* c : {&s.c0, &s.c1, &s.c2, &s.c3})
            Log::print("%s{ %.4f %.4f %.4f }\n", "\t\t", double(c->x), double(c->y), double(c->z));
    }
    dump_tail();
}
