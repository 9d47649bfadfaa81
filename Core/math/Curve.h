// Curve: a 3D path measured by arc length, an ordered chain of parts (linear, polyline and cubic
// Bézier) that one distance runs along, from 0 at the start of the first part to length() at the
// end of the last.
//
// A curve is used by one thread at a time; queries allocate nothing and change nothing but their
// out-arguments, every one of which may be null. Distances are world units.
//
// Closed curves (the default) wrap a distance around the total length and treat the first and last
// parts as neighbours; open ones clamp distances to [0, length()].
//
// The curve stream, little-endian:
//     "CRV1" | u32 part count | per part: u32 user value, u32 tag ("LINR", "POLY", "BEZR"), payload
// where a payload is the part's bounding sphere (centre x, y, z and radius as f32), a u32 element
// count and the elements as f32 fields. Parts write their own tag and payload; the curve reads the
// whole stream and refuses one that is truncated, holds more elements than bytes, has an unknown
// tag, or holds a Bézier part whose end distances are not finite or go down.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/FixedArray.h"
#include "Core/math/BoundingSphere.h"
#include "Core/math/Vector3.h"

class InStream;
class OutStream;

class Curve {
public:
    class Part;
    class LinearPart;
    class PolylinePart;
    class BezierPart;

    // Tags as stored: the little-endian u32 of the four letters.
    enum PartTag : u32 {
        tagLinear = 'L' | 'I' << 8 | 'N' << 16 | u32('R') << 24,
        tagPolyline = 'P' | 'O' << 8 | 'L' << 16 | u32('Y') << 24,
        tagBezier = 'B' | 'E' << 8 | 'Z' << 16 | u32('R') << 24,
    };
    static constexpr u32 Signature = 'C' | 'R' << 8 | 'V' << 16 | u32('1') << 24;

    // A knot's distance is the arc length from the part's first knot: 0 at the first, increasing,
    // each step the straight-line distance to the previous knot.
    struct LinearKnot {
        Vector3 position;
        f32 distance;
    };
    // A knot that also carries the direction of travel and a curvature vector, both interpolated
    // between knots.
    struct PolylineKnot {
        Vector3 position;
        Vector3 curvature;
        Vector3 tangent;
        f32 distance;
    };
    // A cubic segment in power form, B(u) = c0 + c1 u + c2 u² + c3 u³ for u in [0, 1], with the arc
    // length from the part's start to the segment's end.
    struct BezierSegment {
        Vector3 c0, c1, c2, c3;
        f32 end_distance;
    };

    struct PartEntry {
        Part* part = nullptr; // owned
        f32 start = 0.0f;     // distance along the curve at which the part begins
        u32 first_index = 0;  // elements of all earlier parts
        u32 tag = 0;
        u32 user_value = 0; // kept from the stream, never interpreted; 0 for added parts
    };

    Curve();
    ~Curve();
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    // Destroys every part; the curve is empty and closed.
    void clear();

    // Replaces the parts with those of a curve stream and consumes exactly its bytes. False, with
    // an empty curve and the reason logged, for a null stream (assertion "stream"), a wrong
    // signature (nothing logged), a count or record that does not fit the bytes left, an unknown
    // tag, a damaged Bézier part, or memory that cannot be had. Afterwards the curve is closed.
    bool read(InStream* stream);

    // Appends a Bézier part built from 3k + 1 control points (see BezierPart::set_points); returns
    // its index, or -1 with nothing appended when the part cannot be built.
    int add_bezier_part(const Vector3* points, u32 point_count);

    f32 length() const;
    u32 part_count() const { return _parts.count(); }
    // Entry i; out of range asserts "i < _used" and gives an empty entry.
    const PartEntry& entry(u32 i) const { return _parts[i]; }
    bool closed() const { return _closed; }
    void set_closed(bool closed) { _closed = closed; }

    // The part that holds *pos, after *pos is wrapped (closed) or clamped (open) onto the curve;
    // values up to 1e-6 outside [0, length()] stay. A distance on a boundary belongs to the earlier
    // part; one at or before the start of start_part restarts the search at part 0. -1, with a
    // warning and *pos unchanged, without parts or for a start_part that does not exist.
    int find_part(f32* pos, u32 start_part) const;

    // The point and the direction of travel at a distance (wrapped or clamped as in find_part).
    // out_part receives the part or -1 (the result is then the zero vector and out_segment and
    // out_t are untouched).
    Vector3 point_at(f32 pos, u32 start_part, int* out_part, u32* out_segment, f32* out_t) const;
    Vector3 tangent_at(f32 pos, u32 start_part, int* out_part, u32* out_segment) const;

    // The distance along the curve of the nearest point found to point. The first part from
    // start_part on (wrapping) whose bounding sphere comes within max_distance of point is asked,
    // then its two neighbours; the nearest answer wins. The outputs receive the part, the segment
    // and the parameter when that answer lies within max_distance, else -1, -1 and -1.0; the
    // distance is returned either way (0 when no part was asked). subd_rate is half the number of
    // coarse samples per unit length on Bézier parts and must be positive.
    f32 closest_point(const Vector3& point, f32 max_distance, f32 subd_rate, u32 start_part, int* out_part,
                      int* out_segment, f32* out_t) const;

private:
    // Appends an entry for a part; on failure the part is destroyed and false returned.
    bool append(Part* part, u32 tag, u32 user_value);
    bool sphere_passes(const PartEntry& e, const Vector3& point, f32 max_distance) const;

    Array<PartEntry> _parts;
    bool _closed = true;
};

// A piece of path measured by arc length from its own start. Parts are made by the curve, own
// their element storage (unless it is marked as not owned) and live on the global allocation.
class Curve::Part {
public:
    virtual ~Part() = default;
    Part() = default;
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Reads the payload that follows the tag. A count of 0 keeps the elements the part had. False,
    // with an error logged, when the payload does not fit the bytes left or memory cannot be had.
    virtual bool read(InStream& stream) = 0;
    // Writes tag and payload; false when the stream did not take every byte.
    virtual bool write(OutStream& stream) const = 0;
    // The number of bytes write produces.
    virtual u32 stream_size() const = 0;
    virtual u32 element_count() const = 0;
    virtual f32 length() const = 0;
    // The point at parameter t in [0, 1] of one segment (t clamped, a segment out of range replaced
    // by the last, with a warning).
    virtual Vector3 point_at_segment(u32 segment, f32 t) const = 0;
    // Queries at a distance, clamped to [0, length()] (values up to 1e-6 outside pass unchanged).
    virtual Vector3 point_at(f32 distance, u32* out_segment, f32* out_t) const = 0;
    virtual Vector3 tangent_at(f32 distance, u32* out_segment) const = 0;
    virtual Vector3 curvature_at(f32 distance, u32* out_segment) const = 0;
    // The distance along the part of its point nearest to point; out_dist_sq receives the squared
    // distance to it (the largest float for a part without elements). Ties keep the earlier segment.
    virtual f32 closest_point(const Vector3& point, f32 subd_rate, f32* out_dist_sq, u32* out_segment,
                              f32* out_t) const = 0;
    // Prints the part to the log.
    virtual void dump(const char* label) const;

    const BoundingSphere& bounds() const { return _bounds; }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    // lo when v - lo <= -1e-6, hi when v - hi >= 1e-6, otherwise v unchanged.
    static f32 clamp_tolerant(f32 v, f32 lo, f32 hi);

protected:
    // The closing lines of dump: length, bounds and the brace.
    void dump_tail() const;

    BoundingSphere _bounds;
};

// A polyline of positions.
class Curve::LinearPart : public Curve::Part {
public:
    bool read(InStream& stream) override;
    bool write(OutStream& stream) const override;
    u32 stream_size() const override;
    u32 element_count() const override { return _knot.count(); }
    f32 length() const override;
    Vector3 point_at_segment(u32 segment, f32 t) const override;
    Vector3 point_at(f32 distance, u32* out_segment, f32* out_t) const override;
    // The direction of the segment (the last one at the part's end).
    Vector3 tangent_at(f32 distance, u32* out_segment) const override;
    // Always the zero vector.
    Vector3 curvature_at(f32 distance, u32* out_segment) const override;
    f32 closest_point(const Vector3& point, f32 subd_rate, f32* out_dist_sq, u32* out_segment,
                      f32* out_t) const override;
    void dump(const char* label) const override;

    const FixedArray<LinearKnot>& knots() const { return _knot; }

private:
    FixedArray<LinearKnot> _knot;
};

// A polyline whose tangents and curvature vectors turn smoothly (spherical interpolation) between
// the knots.
class Curve::PolylinePart : public Curve::Part {
public:
    bool read(InStream& stream) override;
    bool write(OutStream& stream) const override;
    u32 stream_size() const override;
    u32 element_count() const override { return _knot.count(); }
    f32 length() const override;
    Vector3 point_at_segment(u32 segment, f32 t) const override;
    Vector3 point_at(f32 distance, u32* out_segment, f32* out_t) const override;
    // The interpolated knot tangent, normalised unless nearly zero.
    Vector3 tangent_at(f32 distance, u32* out_segment) const override;
    // The interpolated knot curvature vector.
    Vector3 curvature_at(f32 distance, u32* out_segment) const override;
    f32 closest_point(const Vector3& point, f32 subd_rate, f32* out_dist_sq, u32* out_segment,
                      f32* out_t) const override;
    void dump(const char* label) const override;

    const FixedArray<PolylineKnot>& knots() const { return _knot; }

private:
    FixedArray<PolylineKnot> _knot;
};

// A chain of cubic segments joined end to end. Inside a segment the parameter is proportional to
// the distance (no re-parameterisation by arc length).
class Curve::BezierPart : public Curve::Part {
public:
    // The most coarse samples one closest_point query takes, over all segments.
    static constexpr u32 MaxCoarseSamples = 65536;

    // Besides the checks of every part, refuses (logged, false, no segments) end distances that are
    // not finite or that go down from one segment to the next (or below 0 at the first).
    bool read(InStream& stream) override;
    bool write(OutStream& stream) const override;
    u32 stream_size() const override;
    u32 element_count() const override { return _segment.count(); }
    // The last segment's end distance; 0 without segments.
    f32 length() const override;
    Vector3 point_at_segment(u32 segment, f32 t) const override;
    // A distance on a boundary between segments belongs to the earlier one, with u = 1.
    Vector3 point_at(f32 distance, u32* out_segment, f32* out_t) const override;
    // The normalised derivative (unnormalised when its squared length is at most 1e-6).
    Vector3 tangent_at(f32 distance, u32* out_segment) const override;
    // The radius-of-curvature vector: length 1/curvature, toward the centre of curvature; zero on
    // a straight piece.
    Vector3 curvature_at(f32 distance, u32* out_segment) const override;
    // Coarse samples (subd_rate × 2 per unit length of each segment), then a local refinement in
    // steps of 0.01 in u around the best sample. A query takes at most MaxCoarseSamples coarse
    // samples over all segments: when the lengths ask for more, each segment gets its share.
    f32 closest_point(const Vector3& point, f32 subd_rate, f32* out_dist_sq, u32* out_segment,
                      f32* out_t) const override;
    void dump(const char* label) const override;

    // Replaces the segments with those of 3k + 1 control points (segment j uses points 3j to 3j + 3)
    // and the bounds with the sphere around the points. 0 points change nothing. Another count
    // asserts "point_count % 3 == 1" and uses the first 3k + 1 points. False for a null array
    // (assertion "point") or when memory cannot be had.
    virtual bool set_points(const Vector3* points, u32 point_count);

    // The arc length of one segment by three-point Gauss–Legendre quadrature.
    static f32 segment_length(const BezierSegment& segment);

    const FixedArray<BezierSegment>& segments() const { return _segment; }

private:
    // The segment and parameter that hold a distance; count must not be 0.
    u32 find_segment(f32 distance, f32* out_u) const;
    f32 segment_start(u32 i) const { return i == 0 ? 0.0f : _segment[i - 1].end_distance; }

    FixedArray<BezierSegment> _segment;
};
