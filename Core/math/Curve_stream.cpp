// The stream forms of the curve and its parts.
#include "Core/math/Curve.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"

#include <cmath>

namespace {

// Bytes of a payload before its elements: the sphere (4 f32) and the count.
constexpr u32 PayloadHead = 20;
// The smallest record: user value, tag and an empty payload.
constexpr u32 MinRecord = 8 + PayloadHead;

static_assert(sizeof(Curve::LinearKnot) == 16 && sizeof(Curve::PolylineKnot) == 40 &&
              sizeof(Curve::BezierSegment) == 52);

void read_vec(InStream& s, Vector3& v) {
    v.x = s.read_float();
    v.y = s.read_float();
    v.z = s.read_float();
}

bool write_vec(OutStream& s, const Vector3& v) {
    const u32 n = s.write_float(v.x) + s.write_float(v.y) + s.write_float(v.z);
    return n == 12;
}

void read_element(InStream& s, Curve::LinearKnot& k) {
    read_vec(s, k.position);
    k.distance = s.read_float();
}

void read_element(InStream& s, Curve::PolylineKnot& k) {
    read_vec(s, k.position);
    read_vec(s, k.curvature);
    read_vec(s, k.tangent);
    k.distance = s.read_float();
}

void read_element(InStream& s, Curve::BezierSegment& g) {
    read_vec(s, g.c0);
    read_vec(s, g.c1);
    read_vec(s, g.c2);
    read_vec(s, g.c3);
    g.end_distance = s.read_float();
}

bool write_element(OutStream& s, const Curve::LinearKnot& k) {
    return write_vec(s, k.position) && s.write_float(k.distance) == 4;
}

bool write_element(OutStream& s, const Curve::PolylineKnot& k) {
    return write_vec(s, k.position) && write_vec(s, k.curvature) && write_vec(s, k.tangent) &&
           s.write_float(k.distance) == 4;
}

bool write_element(OutStream& s, const Curve::BezierSegment& g) {
    return write_vec(s, g.c0) && write_vec(s, g.c1) && write_vec(s, g.c2) && write_vec(s, g.c3) &&
           s.write_float(g.end_distance) == 4;
}

// The payload shared by every kind. The count is checked against the bytes left before anything
// is allocated.
template <class T> bool read_payload(InStream& s, BoundingSphere& bounds, FixedArray<T>& elements, const char* channel) {
    const u32 left = s.remaining();
    if (left < PayloadHead) {
        Log::error(channel, "truncated part: %u bytes left, %u needed\n", left, PayloadHead);
        return false;
    }
    Vector3 center;
    read_vec(s, center);
    const f32 radius = s.read_float();
    bounds = BoundingSphere(center, radius);
    const u32 count = s.read_uint32();
    if (count == 0)
        return true;
    const u64 need = u64(count) * sizeof(T);
    if (need > s.remaining()) {
        Log::error(channel, "truncated part: %u elements need %llu bytes, %u left\n", count,
                   static_cast<unsigned long long>(need), s.remaining());
        return false;
    }
    if (!elements.allocate(count))
        return false;
    for (T& e : elements)
        read_element(s, e);
    return true;
}

template <class T> bool write_payload(OutStream& s, u32 tag, const BoundingSphere& bounds, const FixedArray<T>& elements) {
    bool ok = s.write_uint32(tag) == 4 && write_vec(s, bounds.center) && s.write_float(bounds.radius) == 4 &&
              s.write_uint32(elements.count()) == 4;
    for (const T& e : elements) {
        if (!ok)
            break;
        ok = write_element(s, e);
    }
    return ok;
}

template <class T> u32 payload_size(const FixedArray<T>& elements) {
    return 4 + PayloadHead + elements.count() * u32(sizeof(T));
}

} // namespace

// --- parts ---

bool Curve::LinearPart::read(InStream& stream) {
    return read_payload(stream, _bounds, _knot, "Curve::LinearPart");
}

bool Curve::LinearPart::write(OutStream& stream) const {
    return write_payload(stream, tagLinear, _bounds, _knot);
}

u32 Curve::LinearPart::stream_size() const {
    return payload_size(_knot);
}

bool Curve::PolylinePart::read(InStream& stream) {
    return read_payload(stream, _bounds, _knot, "Curve::PolylinePart");
}

bool Curve::PolylinePart::write(OutStream& stream) const {
    return write_payload(stream, tagPolyline, _bounds, _knot);
}

u32 Curve::PolylinePart::stream_size() const {
    return payload_size(_knot);
}

bool Curve::BezierPart::read(InStream& stream) {
    if (!read_payload(stream, _bounds, _segment, "Curve::BezierPart"))
        return false;
    // The end distances measure the part: finite, from 0 on, and never going down.
    f32 previous = 0.0f;
    for (u32 i = 0; i < _segment.count(); ++i) {
        const f32 end = _segment[i].end_distance;
        if (!std::isfinite(end) || end < previous) {
            Log::error("Curve::BezierPart", "damaged curve: segment %u of %u ends at distance %g, after %g\n", i,
                       _segment.count(), f64(end), f64(previous));
            _segment.release();
            return false;
        }
        previous = end;
    }
    return true;
}

bool Curve::BezierPart::write(OutStream& stream) const {
    return write_payload(stream, tagBezier, _bounds, _segment);
}

u32 Curve::BezierPart::stream_size() const {
    return payload_size(_segment);
}

// --- the curve ---

bool Curve::read(InStream* stream) {
    clear();
    if (!ASSERT(stream))
        return false;
    if (stream->read_uint32() != Signature)
        return false;
    if (stream->remaining() < 4) {
        Log::error("Curve", "truncated stream: no part count\n");
        return false;
    }
    const u32 part_count = stream->read_uint32();
    if (u64(part_count) * MinRecord > stream->remaining()) {
        Log::error("Curve", "stream holds %u parts, but only %u bytes are left\n", part_count, stream->remaining());
        return false;
    }
    for (u32 i = 0; i < part_count; ++i) {
        if (stream->remaining() < 8) {
            Log::error("Curve", "truncated stream at part %u of %u\n", i, part_count);
            clear();
            return false;
        }
        const u32 user_value = stream->read_uint32();
        const u32 tag = stream->read_uint32();
        Part* part = nullptr;
        if (tag == tagLinear)
            part = new LinearPart();
        else if (tag == tagPolyline)
            part = new PolylinePart();
        else if (tag == tagBezier)
            part = new BezierPart();
        else {
            // A record has no length: nothing after an unknown tag can be read.
            Log::warning("Curve", "unknown part type, ignoring...\n");
            clear();
            return false;
        }
        if (!part || !part->read(*stream)) {
            delete part;
            clear();
            return false;
        }
        if (!append(part, tag, user_value)) {
            clear();
            return false;
        }
    }
    return true;
}
