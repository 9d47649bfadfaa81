// The knot-based parts: linear and polyline.
#include "Core/math/Curve.h"

#include "Core/base/Log.h"

#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr f32 Eps = Mathf::Epsilon;

// 1 / sqrt(x) from the processor's estimate refined by one Newton step.
f32 fast_rsqrt(f32 x) {
#if defined(__SSE__)
    const f32 r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    const f32 r = 1.0f / std::sqrt(x);
#endif
    return r * (1.5f - 0.5f * x * r * r);
}

Vector3 normalized_if_long(const Vector3& v) {
    return v.length_sq() > 1e-12f ? v.normalized() : v;
}

template <class Knot> f32 knot_length(const FixedArray<Knot>& knots) {
    if (knots.count() == 0) {
        Log::warning("Curve", "There are no points in this part\n");
        return 0.0f;
    }
    return knots[knots.count() - 1].distance;
}

// The knot that starts the segment holding d (already clamped); the last knot when d is at the end.
template <class Knot> u32 find_knot(const FixedArray<Knot>& knots, f32 d) {
    const u32 count = knots.count();
    if (d >= knots[count - 1].distance)
        return count - 1;
    u32 i = 0;
    while (i < count && d - knots[i].distance > Eps)
        ++i;
    if (!ASSERT_TEXT(i < count, "index < _knot.count()"))
        return count - 1;
    return i < 2 ? 0 : i - 1;
}

template <class Knot>
Vector3 knot_point_at_segment(const FixedArray<Knot>& knots, u32 segment, f32 t, const char* channel) {
    const u32 count = knots.count();
    t = Curve::Part::clamp_tolerant(t, 0.0f, 1.0f);
    if (count == 0) {
        Log::warning(channel, "there are no segments in this part\n");
        return Vector3();
    }
    if (segment >= count) {
        Log::warning(channel, "requested invalid segment\n");
        segment = count - 1;
    }
    if (count == 1)
        return knots[0].position;
    if (segment == count - 1)
        segment = count - 2;
    const Vector3& a = knots[segment].position;
    return a + (knots[segment + 1].position - a) * t;
}

template <class Knot> Vector3 knot_point_at(const FixedArray<Knot>& knots, f32 distance, u32* out_segment, f32* out_t) {
    const u32 count = knots.count();
    u32 k = 0;
    f32 t = 0.0f;
    Vector3 result;
    if (count > 0) {
        const f32 d = Curve::Part::clamp_tolerant(distance, 0.0f, knots[count - 1].distance);
        k = find_knot(knots, d);
        if (k + 1 < count) {
            const Vector3 v = knots[k + 1].position - knots[k].position;
            const f32 len = v.length();
            const f32 b = d - knots[k].distance;
            if (!ASSERT_TEXT(len > Eps, "segment_len > Mathf::Epsilon")) {
                // No direction to move along: take the nearer end.
                t = b > 0.0f ? 1.0f : 0.0f;
                result = b > 0.0f ? knots[k + 1].position : knots[k].position;
            } else if (Mathf::abs(b) < Eps) {
                result = knots[k].position;
            } else if (len - b < Eps) {
                result = knots[k + 1].position;
                t = 1.0f;
            } else {
                t = b / len;
                result = knots[k].position + v * t;
            }
        } else {
            result = knots[k].position;
            t = 1.0f;
        }
    }
    if (out_segment)
        *out_segment = k;
    if (out_t)
        *out_t = t;
    return result;
}

// Projection onto each segment; the distance step stands for the segment's length.
template <class Knot>
f32 knot_closest_point(const FixedArray<Knot>& knots, const Vector3& point, bool strict, f32* out_dist_sq,
                       u32* out_segment, f32* out_t) {
    const u32 count = knots.count();
    if (count == 0) {
        if (out_dist_sq)
            *out_dist_sq = std::numeric_limits<f32>::max();
        if (out_segment)
            *out_segment = 0;
        if (out_t)
            *out_t = 0.0f;
        return 0.0f;
    }
    f32 best = (point - knots[0].position).length_sq();
    u32 best_k = 0;
    f32 best_a = 0.0f, best_step = 0.0f;
    for (u32 k = 0; k + 1 < count; ++k) {
        const f32 step = knots[k + 1].distance - knots[k].distance;
        if (strict)
            ASSERT_TEXT(step > Eps, "segment_length > Mathf::Epsilon");
        if (!ASSERT_TEXT(Mathf::abs(step) > 0.0f, "Mathf::abs( f ) > 0.0f"))
            continue;
        const Vector3 u = (knots[k + 1].position - knots[k].position) / step;
        const f32 a = Curve::Part::clamp_tolerant(u.dot(point - knots[k].position), 0.0f, step);
        const Vector3 q = knots[k].position + u * a;
        const f32 dist_sq = (point - q).length_sq();
        if (dist_sq < best) {
            best = dist_sq;
            best_k = k;
            best_a = a;
            best_step = step;
        }
    }
    if (out_dist_sq)
        *out_dist_sq = best;
    if (out_segment)
        *out_segment = best_k;
    if (out_t)
        *out_t = best_step > 0.0f ? best_a / best_step : 0.0f;
    return knots[best_k].distance + best_a;
}

// Spherical interpolation of the vectors a (knot k) and b (knot k + 1) at distance d, weighting the
// stored vectors by the angle between their directions.
Vector3 knot_slerp(const Curve::PolylineKnot& ka, const Curve::PolylineKnot& kb, const Vector3& a, const Vector3& b,
                   f32 d) {
    const Vector3 an = normalized_if_long(a);
    const Vector3 bn = normalized_if_long(b);
    const f32 f = (d - ka.distance) * fast_rsqrt((kb.position - ka.position).length_sq());
    const f32 c = an.dot(bn);
    const f32 theta = Mathf::acos(c);
    f32 wa, wb;
    if (1.0f - c <= Eps) {
        wa = 1.0f - f;
        wb = f;
    } else {
        const f32 s = Mathf::sin(theta);
        wa = Mathf::sin((1.0f - f) * theta) / s;
        wb = Mathf::sin(f * theta) / s;
    }
    return a * wa + b * wb;
}

} // namespace

// --- LinearPart ---

f32 Curve::LinearPart::length() const {
    return knot_length(_knot);
}

Vector3 Curve::LinearPart::point_at_segment(u32 segment, f32 t) const {
    return knot_point_at_segment(_knot, segment, t, "Curve::LinearPart");
}

Vector3 Curve::LinearPart::point_at(f32 distance, u32* out_segment, f32* out_t) const {
    return knot_point_at(_knot, distance, out_segment, out_t);
}

Vector3 Curve::LinearPart::tangent_at(f32 distance, u32* out_segment) const {
    const u32 count = _knot.count();
    u32 k = 0;
    Vector3 result;
    if (count >= 2) {
        k = find_knot(_knot, clamp_tolerant(distance, 0.0f, _knot[count - 1].distance));
        if (k == count - 1)
            --k;
        result = (_knot[k + 1].position - _knot[k].position).normalized();
    }
    if (out_segment)
        *out_segment = k;
    return result;
}

Vector3 Curve::LinearPart::curvature_at(f32 distance, u32* out_segment) const {
    const u32 count = _knot.count();
    if (out_segment)
        *out_segment = count ? find_knot(_knot, clamp_tolerant(distance, 0.0f, _knot[count - 1].distance)) : 0;
    return Vector3();
}

f32 Curve::LinearPart::closest_point(const Vector3& point, f32, f32* out_dist_sq, u32* out_segment, f32* out_t) const {
    return knot_closest_point(_knot, point, false, out_dist_sq, out_segment, out_t);
}

void Curve::LinearPart::dump(const char* label) const {
    Log::print("\t%s\n\tlinear part{\n", label ? label : "");
    for (const LinearKnot& k : _knot)
        Log::print("%s{ %.4f %.4f %.4f }\n", "\t\t", double(k.position.x), double(k.position.y), double(k.position.z));
    dump_tail();
}

// --- PolylinePart ---

f32 Curve::PolylinePart::length() const {
    return knot_length(_knot);
}

Vector3 Curve::PolylinePart::point_at_segment(u32 segment, f32 t) const {
    return knot_point_at_segment(_knot, segment, t, "Curve::PolylinePart");
}

Vector3 Curve::PolylinePart::point_at(f32 distance, u32* out_segment, f32* out_t) const {
    return knot_point_at(_knot, distance, out_segment, out_t);
}

Vector3 Curve::PolylinePart::tangent_at(f32 distance, u32* out_segment) const {
    const u32 count = _knot.count();
    u32 k = 0;
    Vector3 result;
    if (count > 0) {
        const f32 d = clamp_tolerant(distance, 0.0f, _knot[count - 1].distance);
        k = find_knot(_knot, d);
        if (k + 1 >= count || Mathf::abs(_knot[k].distance - d) < Eps)
            result = _knot[k].tangent;
        else
            result = knot_slerp(_knot[k], _knot[k + 1], _knot[k].tangent, _knot[k + 1].tangent, d);
        result = normalized_if_long(result);
    }
    if (out_segment)
        *out_segment = k;
    return result;
}

Vector3 Curve::PolylinePart::curvature_at(f32 distance, u32* out_segment) const {
    const u32 count = _knot.count();
    u32 k = 0;
    Vector3 result;
    if (count > 0) {
        const f32 d = clamp_tolerant(distance, 0.0f, _knot[count - 1].distance);
        k = find_knot(_knot, d);
        if (k + 1 >= count || Mathf::abs(_knot[k].distance - d) < Eps)
            result = _knot[k].curvature;
        else
            result = knot_slerp(_knot[k], _knot[k + 1], _knot[k].curvature, _knot[k + 1].curvature, d);
    }
    if (out_segment)
        *out_segment = k;
    return result;
}

f32 Curve::PolylinePart::closest_point(const Vector3& point, f32, f32* out_dist_sq, u32* out_segment,
                                       f32* out_t) const {
    ASSERT(_knot.count());
    return knot_closest_point(_knot, point, true, out_dist_sq, out_segment, out_t);
}

void Curve::PolylinePart::dump(const char* label) const {
    Log::print("\t%s\n\tpolyline part{\n", label ? label : "");
    for (const PolylineKnot& k : _knot)
        Log::print("%s\n\t\tpos = { %.2f %.2f %.2f }; crv = %.2f; len = %.2f\n", "\t\t", double(k.position.x),
                   double(k.position.y), double(k.position.z), double(k.curvature.length()), double(k.distance));
    dump_tail();
}
