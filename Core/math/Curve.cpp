#include "Core/math/Curve.h"

#include "Core/base/Log.h"

#include <cmath>

// --- Curve::Part ---

void* Curve::Part::operator new(size_t size) noexcept {
    return MemoryManager::alloc(u32(size));
}

void Curve::Part::operator delete(void* block) {
    MemoryManager::free(block);
}

void Curve::Part::dump(const char*) const {}

void Curve::Part::dump_tail() const {
    Log::print("\t\tlength = %.3f\n", double(length()));
    Log::print("%s{ %.4f %.4f %.4f }\n", "\t\tBounding Sphere center: ", double(_bounds.center.x),
               double(_bounds.center.y), double(_bounds.center.z));
    Log::print("\t\tBounding Sphere radius: %.3f\n", double(_bounds.radius));
    Log::print("\t}\n");
}

f32 Curve::Part::clamp_tolerant(f32 v, f32 lo, f32 hi) {
    if (v - lo <= -Mathf::Epsilon)
        return lo;
    if (v - hi >= Mathf::Epsilon)
        return hi;
    return v;
}

// --- Curve ---

Curve::Curve() : _parts(MemoryManager::tmp_allocator()) {}

Curve::~Curve() {
    clear();
}

void Curve::clear() {
    for (PartEntry& e : _parts)
        delete e.part;
    _parts.clear();
    _closed = true;
}

bool Curve::append(Part* part, u32 tag, u32 user_value) {
    PartEntry e;
    e.part = part;
    e.tag = tag;
    e.user_value = user_value;
    if (const PartEntry* prev = _parts.last()) {
        e.start = prev->start + prev->part->length();
        e.first_index = prev->first_index + prev->part->element_count();
    }
    if (_parts.push_back(e) == Array<PartEntry>::npos) {
        delete part;
        return false;
    }
    return true;
}

int Curve::add_bezier_part(const Vector3* points, u32 point_count) {
    BezierPart* part = new BezierPart();
    if (!part)
        return -1;
    if (!part->set_points(points, point_count)) {
        delete part;
        return -1;
    }
    if (!append(part, tagBezier, 0))
        return -1;
    return int(_parts.count() - 1);
}

f32 Curve::length() const {
    const PartEntry* last = _parts.last();
    return last ? last->start + last->part->length() : 0.0f;
}

int Curve::find_part(f32* pos, u32 start_part) const {
    if (!ASSERT(pos))
        return -1;
    if (_parts.empty()) {
        Log::warning("Curve", "There are no parts in curve\n");
        return -1;
    }
    if (start_part >= _parts.count()) {
        Log::warning("Curve", "Trying to start search from part that dont exist\n");
        return -1;
    }
    const f32 total = length();
    f32 x = *pos;
    if (_closed && total > Mathf::Epsilon && std::isfinite(x)) {
        // Far outside the curve repeated steps of total would not move x: reduce it first.
        if (Mathf::abs(x) > total * 65536.0f)
            x = std::fmod(x, total);
        while (x - total >= Mathf::Epsilon)
            x -= total;
        while (x <= -Mathf::Epsilon)
            x += total;
    } else {
        if (x <= -Mathf::Epsilon)
            x = 0.0f;
        else if (x - total >= Mathf::Epsilon)
            x = total;
    }
    *pos = x;

    const u32 last = _parts.count() - 1;
    u32 k = start_part;
    if (x - _parts[start_part].start < Mathf::Epsilon)
        k = 0;
    while (k < last && x > _parts[k].start + _parts[k].part->length())
        ++k;
    return int(k);
}

Vector3 Curve::point_at(f32 pos, u32 start_part, int* out_part, u32* out_segment, f32* out_t) const {
    Vector3 result;
    const int k = find_part(&pos, start_part);
    if (k != -1) {
        const PartEntry& e = _parts[u32(k)];
        result = e.part->point_at(pos - e.start, out_segment, out_t);
    }
    if (out_part)
        *out_part = k;
    return result;
}

Vector3 Curve::tangent_at(f32 pos, u32 start_part, int* out_part, u32* out_segment) const {
    Vector3 result;
    const int k = find_part(&pos, start_part);
    if (k != -1) {
        const PartEntry& e = _parts[u32(k)];
        result = e.part->tangent_at(pos - e.start, out_segment);
    }
    if (out_part)
        *out_part = k;
    return result;
}

bool Curve::sphere_passes(const PartEntry& e, const Vector3& point, f32 max_distance) const {
    const BoundingSphere& b = e.part->bounds();
    return Mathf::sqrt((point - b.center).length_sq()) < b.radius + max_distance;
}

f32 Curve::closest_point(const Vector3& point, f32 max_distance, f32 subd_rate, u32 start_part, int* out_part,
                         int* out_segment, f32* out_t) const {
    ASSERT(subd_rate > Mathf::Epsilon);
    f32 result = 0.0f;
    f32 best_dist_sq = 0.0f;
    int best_part = -1;
    int best_segment = -1;
    f32 best_t = -1.0f;

    const u32 count = _parts.count();
    if (count == 0) {
        Log::warning("Curve", "there are no parts in curve\n");
    } else {
        if (start_part >= count) {
            Log::warning("Curve", "trying to start search from part that doesn't exist\n");
            start_part = 0;
        }
        int k = -1;
        for (u32 n = 0; n < count && k == -1; ++n) {
            const u32 i = (start_part + n) % count;
            if (sphere_passes(_parts[i], point, max_distance))
                k = int(i);
        }
        if (k != -1) {
            const PartEntry& e = _parts[u32(k)];
            u32 segment = u32(-1);
            result = e.start + e.part->closest_point(point, subd_rate, &best_dist_sq, &segment, &best_t);
            best_segment = int(segment);
            best_part = k;

            const int neighbours[2] = {k - 1, k + 1};
            for (int n : neighbours) {
                if (n < 0 || n >= int(count)) {
                    if (!_closed)
                        continue;
                    n = n < 0 ? int(count) - 1 : 0;
                }
                const PartEntry& ne = _parts[u32(n)];
                if (!sphere_passes(ne, point, max_distance))
                    continue;
                f32 dist_sq = 0.0f;
                u32 seg = u32(-1);
                f32 t = -1.0f;
                const f32 d = ne.part->closest_point(point, subd_rate, &dist_sq, &seg, &t);
                if (best_dist_sq > dist_sq) {
                    best_dist_sq = dist_sq;
                    result = ne.start + d;
                    best_part = n;
                    best_segment = int(seg);
                    best_t = t;
                }
            }
        }
    }

    const bool within = max_distance * max_distance > best_dist_sq;
    if (out_part)
        *out_part = within ? best_part : -1;
    if (out_segment)
        *out_segment = within ? best_segment : -1;
    if (out_t)
        *out_t = within ? best_t : -1.0f;
    return result;
}
