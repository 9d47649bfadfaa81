#include "Core/math/KDTree.h"

#include <cstring>
#include <emmintrin.h>

namespace game3d {

namespace {

f32 coordinate(const Vector3& v, u32 axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// An integer that orders as the coordinate does under <=: -0 and +0 give the same key, and a NaN split gets the
// least key, so that no centre lies on its lower side (as no comparison with NaN holds).
i32 split_key(f32 v) {
    if (v != v)
        return i32(0x80000000u);
    if (v == 0.0f)
        v = 0.0f;
    i32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits ^ ((bits >> 31) & 0x7FFFFFFF);
}

// The key of a centre's coordinate: a NaN gets the greatest key, which is on the lower side of no split.
i32 centre_key(f32 v) {
    return v != v ? 0x7FFFFFFF : split_key(v);
}

} // namespace

bool KDTree::reset(u32 n) {
    _nodes.clear();
    _walk.clear();
    _spare.clear();
    _pending.clear();
    _run_points.clear();
    _run_stride = 0;
    _depth = 0;
    _reserved = n;
    // The walk records are the nodes' and the empty record; a run's coordinates can be read 3 past the last.
    const u64 records = u64(n) + 1;
    const u64 run_floats = 3 * (records + 3);
    if (run_floats > 0xFFFFFFFFull)
        return false;
    if (n <= _nodes.capacity() && records <= _walk.capacity() && records <= _spare.capacity() &&
        n <= _pending.capacity() && run_floats <= _run_points.capacity())
        return true;
    // Growing, the room goes up in steps of 64 points, so that a few points more than the tree ever held (another
    // actor in the world) take no new room.
    constexpr u64 Step = 64;
    const u64 room = (u64(n) + Step - 1) / Step * Step;
    const u64 room_floats = 3 * (room + 1 + 3);
    const bool stepped = room_floats <= 0xFFFFFFFFull;
    const u32 points = stepped ? u32(room) : n;
    const u32 walk_records = stepped ? u32(room + 1) : u32(records);
    const u32 floats = stepped ? u32(room_floats) : u32(run_floats);
    const bool room_made = _nodes.resize(points) && _walk.resize(walk_records) && _spare.resize(walk_records) &&
                           _pending.resize(points) && _run_points.resize(floats);
    _nodes.clear();
    _walk.clear();
    _spare.clear();
    _pending.clear();
    _run_points.clear();
    return room_made;
}

namespace {

constexpr f32 Infinity = __builtin_inff();

bool has_nan(const Vector3& v) {
    return v.x != v.x || v.y != v.y || v.z != v.z;
}

// Widens a record's box to hold a point without a NaN coordinate, given as (x, y, z, 0) and negated.
template <class Walk> inline void extend_box(Walk& w, __m128 point, __m128 minus_point) {
    _mm_storeu_ps(w.low, _mm_min_ps(_mm_loadu_ps(w.low), point));
    _mm_storeu_ps(w.minus_high, _mm_min_ps(_mm_loadu_ps(w.minus_high), minus_point));
}

} // namespace

u32 KDTree::insert(const Vector3& point, f32 radius, void* payload) {
    const u32 index = _nodes.push_back(Node{payload, point, radius, None, None});
    if (index == Array<Node>::npos)
        return None;
    const Walk empty{{0, 0, 0, 0}, {Infinity, Infinity, Infinity, 0}, {Infinity, Infinity, Infinity, 0}, 0, 0, 0, 0};
    if (_walk.empty() && _walk.push_back(empty) == Array<Walk>::npos) {
        _nodes.pop_back();
        return None;
    }
    const u32 offset = _walk.count() * u32(sizeof(Walk));
    Walk record = empty;
    record.point[0] = point.x;
    record.point[1] = point.y;
    record.point[2] = point.z;
    record.split = split_key(point.x);
    record.node = index;
    // A point with a NaN coordinate is at no distance less than any radius, so it stays out of every box.
    const bool boxed = !has_nan(point);
    const __m128 p = _mm_setr_ps(point.x, point.y, point.z, 0.0f);
    const __m128 minus_p = _mm_sub_ps(_mm_setzero_ps(), p);
    if (boxed)
        extend_box(record, p, minus_p);
    if (_walk.push_back(record) == Array<Walk>::npos) {
        _nodes.pop_back();
        return None;
    }
    if (index == 0)
        return index;
    // The walk records form the same tree as the nodes, so the new point's place is found along them; every box on
    // the way comes to hold the point, and no run on the way stays one.
    char* records = reinterpret_cast<char*>(_walk.data());
    u32 at = sizeof(Walk);
    for (u32 depth = 0;; ++depth) {
        Walk& w = *reinterpret_cast<Walk*>(records + at);
        if (boxed)
            extend_box(w, p, minus_p);
        w.point[3] = 0.0f;
        const u32 axis = depth % 3;
        const bool lower = coordinate(point, axis) <= w.point[axis];
        u32& child = lower ? w.lower : w.upper;
        if (child == 0) {
            child = offset;
            Node& parent = _nodes.data()[w.node];
            (lower ? parent.lower : parent.upper) = index;
            reinterpret_cast<Walk*>(records + offset)->split = split_key(coordinate(point, axis == 2 ? 0 : axis + 1));
            if (depth + 1 > _depth)
                _depth = depth + 1;
            break;
        }
        at = child;
    }
    if (index + 1 == _reserved)
        order_depth_first();
    return index;
}

// Rewrites the walk records in depth-first order (a node, its lower subtree, then its upper one), so that the small
// subtrees a query spends its time in lie together in memory, and marks the runs. Runs once the points the last
// reset reserved are all in, with the room that reset took; without that room the records stay in insertion order.
void KDTree::order_depth_first() {
    const u32 count = _walk.count();
    if (count < 3 || _spare.capacity() < count || _pending.capacity() < count - 1)
        return;
    // Each pending record comes with the link that is to point at its new place: the parent's new index times two,
    // plus one for its upper child (None for the root). The empty record keeps its place and offset 0.
    const char* records = reinterpret_cast<const char*>(_walk.data());
    _spare.clear();
    _pending.clear();
    _spare.push_back(_walk.data()[0]);
    _pending.push_back(PendingRecord{u32(sizeof(Walk)), None});
    while (!_pending.empty()) {
        const PendingRecord p = *_pending.last();
        _pending.pop_back();
        const u32 placed = _spare.count();
        _spare.push_back(*reinterpret_cast<const Walk*>(records + p.offset));
        if (p.link != None) {
            Walk& parent = _spare.data()[p.link >> 1];
            ((p.link & 1) ? parent.upper : parent.lower) = placed * u32(sizeof(Walk));
        }
        const Walk& w = _spare.data()[placed];
        // At most one pending upper child per level and the lower one: never more than the nodes.
        if (w.upper != 0)
            _pending.push_back(PendingRecord{w.upper, placed * 2 + 1});
        if (w.lower != 0)
            _pending.push_back(PendingRecord{w.lower, placed * 2});
    }
    Array<Walk> ordered(static_cast<Array<Walk>&&>(_spare));
    _spare = static_cast<Array<Walk>&&>(_walk);
    _walk = static_cast<Array<Walk>&&>(ordered);
    mark_runs();
}

// Finds the runs of the depth-first records and copies their coordinates, see Walk.
void KDTree::mark_runs() {
    const u32 count = _walk.count();
    const u32 stride = count + 3;
    if (u64(stride) * 3 > _run_points.capacity() || !_run_points.resize(stride * 3))
        return;
    Walk* w = _walk.data();
    // The sizes of the subtrees, up to RunLength + 1: each record's children come after it.
    constexpr f32 Many = f32(RunLength + 1);
    for (u32 i = count - 1; i > 0; --i) {
        const f32 size = 1.0f + w[w[i].lower / sizeof(Walk)].point[3] + w[w[i].upper / sizeof(Walk)].point[3];
        w[i].point[3] = size < Many ? size : Many;
    }
    // A subtree that is small enough is a run unless it lies in one: the first such record on the way down from the
    // root, whose subtree is the next records.
    for (u32 i = 1; i < count;) {
        const u32 size = u32(w[i].point[3]);
        if (size > RunLength) {
            w[i].point[3] = 0.0f;
            ++i;
            continue;
        }
        for (u32 k = i + 1; k < i + size; ++k)
            w[k].point[3] = 0.0f;
        i += size;
    }
    f32* x = _run_points.data();
    for (u32 i = 0; i < count; ++i) {
        x[i] = w[i].point[0];
        x[stride + i] = w[i].point[1];
        x[2 * stride + i] = w[i].point[2];
    }
    for (u32 a = 0; a < 3; ++a)
        for (u32 i = count; i < stride; ++i)
            x[a * stride + i] = 0.0f;
    _run_stride = stride;
}

// What one query carries: the centre, the squared radius, the centre's key on each axis, the caller's result with
// its count, and the hits found but not yet sorted into it (a node's index and squared distance each), in the order
// found.
struct KDTree::Search {
    struct Found {
        u32 node;
        f32 distance_sq;
    };
    static constexpr u32 BatchSize = 64;

    __m128 centre;
    f32 radius_sq;
    i32 key[3];
    Hit* result;
    u32 n;
    u32 count;
    u32 batch_count;
    Found batch[BatchSize];
};

namespace {

// The near and far children of w for a centre whose coordinate on w's axis has the given key: the lower child is
// near when the centre lies on or below the split. The choice sits on the walk's critical path and is as good as
// random from node to node, so it is made with conditional moves, which the compiler does not choose by itself here.
template <class Walk> inline void choose_sides(i32 key, const Walk& w, u32& near_child, u32& far_child) {
#if defined(__x86_64__) && defined(__GNUC__)
    const u32 lower = w.lower;
    const u32 upper = w.upper;
    asm("movl %[upper], %[near]\n\t"
        "movl %[lower], %[far]\n\t"
        "cmpl %[split], %[key]\n\t"
        "cmovle %[lower], %[near]\n\t"
        "cmovle %[upper], %[far]"
        : [near] "=&r"(near_child), [far] "=&r"(far_child)
        : [key] "r"(key), [split] "m"(w.split), [lower] "r"(lower), [upper] "r"(upper)
        : "cc");
#else
    const u32 swap = (w.lower ^ w.upper) & (0u - u32(key <= w.split));
    near_child = w.upper ^ swap;
    far_child = w.lower ^ swap;
#endif
}

// The squared distance of a record's point from the centre: (x differences squared + y's) + z's, as every caller
// and test adds them.
inline f32 distance_sq(const f32* point, __m128 centre) {
    const __m128 delta = _mm_sub_ps(_mm_loadu_ps(point), centre);
    const __m128 square = _mm_mul_ps(delta, delta);
    return _mm_cvtss_f32(
        _mm_add_ss(_mm_add_ss(square, _mm_shuffle_ps(square, square, 1)), _mm_movehl_ps(square, square)));
}

// How far a finite centre lies outside a record's box on each axis (0 inside), then 0: the greater of the box's least
// coordinate less the centre's and the centre's less the greatest, at least 0.
template <class Walk> inline __m128 box_offsets(const Walk& w, __m128 centre, __m128 zero) {
    const __m128 below = _mm_sub_ps(_mm_loadu_ps(w.low), centre);
    const __m128 above = _mm_add_ps(_mm_loadu_ps(w.minus_high), centre);
    return _mm_max_ps(_mm_max_ps(below, above), zero);
}

// x -> y -> z -> x, without a branch: the next axis of a is the two bits at 2a of 0b001001.
inline u32 next_axis(u32 axis) {
    return (9u >> (2 * axis)) & 3u;
}

// The length of the run that starts at a record, 0 when none does (its bits are those of 0.0f then).
template <class Walk> inline u32 run_bits(const Walk& w) {
    u32 bits;
    std::memcpy(&bits, &w.point[3], sizeof bits);
    return bits;
}

} // namespace

// Sorts the batch, in the order the walk found it, into the result (room for n pairs): each hit goes before the
// first pair strictly farther, the last pair falling out when the result is full. Empties the batch.
void KDTree::sort_in(Search& s) const {
    const u32 n = s.n;
    Hit* result = s.result;
    u32 count = s.count;
    if (count == 0 && s.batch_count > 1) {
        // Into an empty result, the same comes of a stable sort of the batch by distance, cut at n: a hit's place
        // is the number of hits nearer than it plus those as near found before it. The places are counted eight
        // hits at a time without a branch on the distances, which are as good as random.
        const u32 found = s.batch_count;
        const u32 kept = found < n ? found : n;
        alignas(16) f32 distance[Search::BatchSize]; // past the hits: lanes whose places are never read
        for (u32 b = 0; b < found; ++b)
            distance[b] = s.batch[b].distance_sq;
        for (u32 b = found; b % 8 != 0; ++b)
            distance[b] = 0.0f;
        const __m128i lane_low = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i lane_high = _mm_setr_epi32(4, 5, 6, 7);
        for (u32 first = 0; first < found; first += 8) {
            const __m128 low = _mm_load_ps(distance + first);
            const __m128 high = _mm_load_ps(distance + first + 4);
            __m128i place_low = _mm_setzero_si128();
            __m128i place_high = _mm_setzero_si128();
            u32 j = 0;
            // Hits found before all eight count when as near, those found after all eight when nearer.
            for (; j < first; ++j) {
                const __m128 other = _mm_set1_ps(distance[j]);
                place_low = _mm_sub_epi32(place_low, _mm_castps_si128(_mm_cmple_ps(other, low)));
                place_high = _mm_sub_epi32(place_high, _mm_castps_si128(_mm_cmple_ps(other, high)));
            }
            const u32 own_end = first + 8 < found ? first + 8 : found;
            for (; j < own_end; ++j) {
                const __m128 other = _mm_set1_ps(distance[j]);
                const __m128i at = _mm_set1_epi32(i32(j - first));
                const __m128 later_low = _mm_castsi128_ps(_mm_cmpgt_epi32(lane_low, at));
                const __m128 later_high = _mm_castsi128_ps(_mm_cmpgt_epi32(lane_high, at));
                const __m128 before_low =
                    _mm_or_ps(_mm_cmplt_ps(other, low), _mm_and_ps(_mm_cmpeq_ps(other, low), later_low));
                const __m128 before_high =
                    _mm_or_ps(_mm_cmplt_ps(other, high), _mm_and_ps(_mm_cmpeq_ps(other, high), later_high));
                place_low = _mm_sub_epi32(place_low, _mm_castps_si128(before_low));
                place_high = _mm_sub_epi32(place_high, _mm_castps_si128(before_high));
            }
            for (; j < found; ++j) {
                const __m128 other = _mm_set1_ps(distance[j]);
                place_low = _mm_sub_epi32(place_low, _mm_castps_si128(_mm_cmplt_ps(other, low)));
                place_high = _mm_sub_epi32(place_high, _mm_castps_si128(_mm_cmplt_ps(other, high)));
            }
            alignas(16) u32 places[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(places), place_low);
            _mm_store_si128(reinterpret_cast<__m128i*>(places + 4), place_high);
            for (u32 k = 0; k < own_end - first; ++k) {
                if (places[k] < kept) {
                    const Search::Found& f = s.batch[first + k];
                    result[places[k]] = Hit{_nodes.data() + f.node, f.distance_sq};
                }
            }
        }
        s.count = kept;
        s.batch_count = 0;
        return;
    }
    for (u32 b = 0; b < s.batch_count; ++b) {
        const f32 distance_sq = s.batch[b].distance_sq;
        u32 i = count;
        if (count == n) {
            if (!(result[n - 1].distance_sq > distance_sq))
                continue;
            i = n - 1;
        } else {
            ++count;
        }
        for (; i > 0 && result[i - 1].distance_sq > distance_sq; --i)
            result[i] = result[i - 1];
        result[i] = Hit{_nodes.data() + s.batch[b].node, distance_sq};
    }
    s.count = count;
    s.batch_count = 0;
}

// Adds the hits of the subtree at offset, whose root splits on axis, in the walk's order, testing every node: a node,
// its near subtree, then its far one, which is left out when far_sides is false. With far sides the subtree must
// have at most RunLength nodes.
void KDTree::walk_in_order(Search& s, u32 offset, u32 axis, bool far_sides) const {
    struct Pending {
        u32 offset;
        u32 axis;
    } stack[RunLength];
    u32 top = 0;
    const char* records = reinterpret_cast<const char*>(_walk.data());
    for (;;) {
        const Walk& w = *reinterpret_cast<const Walk*>(records + offset);
        const f32 d = distance_sq(w.point, s.centre);
        if (s.radius_sq > d) {
            s.batch[s.batch_count++] = Search::Found{w.node, d};
            if (s.batch_count == Search::BatchSize)
                sort_in(s);
        }
        u32 near_child;
        u32 far_child;
        choose_sides(s.key[axis], w, near_child, far_child);
        axis = next_axis(axis);
        if (far_sides && far_child != 0 && top < RunLength)
            stack[top++] = Pending{far_child, axis};
        if (near_child != 0) {
            offset = near_child;
        } else {
            if (top == 0)
                return;
            --top;
            offset = stack[top].offset;
            axis = stack[top].axis;
        }
    }
}

// Adds the hits of the run at offset, whose root splits on axis, testing four points at a time. The hits of a
// subtree are found together in the walk, so whichever order they are found in among themselves changes nothing
// unless two of them are at the same distance; then the run is walked in order instead.
[[gnu::always_inline]] inline void KDTree::scan_run(Search& s, u32 offset, u32 length, u32 axis) const {
    // Room for every node of the run, and the batch never left full.
    if (s.batch_count + RunLength >= Search::BatchSize)
        sort_in(s);
    const u32 first = s.batch_count;
    const u32 index = offset / u32(sizeof(Walk));
    const f32* xs = _run_points.data() + index;
    const f32* ys = xs + _run_stride;
    const f32* zs = ys + _run_stride;
    const __m128 cx = _mm_shuffle_ps(s.centre, s.centre, 0x00);
    const __m128 cy = _mm_shuffle_ps(s.centre, s.centre, 0x55);
    const __m128 cz = _mm_shuffle_ps(s.centre, s.centre, 0xAA);
    const __m128 limit = _mm_set1_ps(s.radius_sq);
    const Walk* records = _walk.data() + index;
    // The distances of the whole run first, its hits as one mask, then the hits in record order.
    alignas(16) f32 lanes[RunLength];
    u32 within = 0;
    for (u32 i = 0; i < length; i += 4) {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(xs + i), cx);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(ys + i), cy);
        const __m128 dz = _mm_sub_ps(_mm_loadu_ps(zs + i), cz);
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        _mm_store_ps(lanes + i, d);
        within |= u32(_mm_movemask_ps(_mm_cmplt_ps(d, limit))) << i;
    }
    static_assert(RunLength <= 32, "a run's hits fit one mask");
    if (length < 32)
        within &= (1u << length) - 1;
    if (within == 0)
        return;
    const bool several = (within & (within - 1)) != 0;
    do {
        const u32 k = u32(__builtin_ctz(within));
        s.batch[s.batch_count++] = Search::Found{records[k].node, lanes[k]};
        within &= within - 1;
    } while (within);
    if (!several)
        return;
    for (u32 a = first; a + 1 < s.batch_count; ++a) {
        for (u32 b = a + 1; b < s.batch_count; ++b) {
            if (s.batch[a].distance_sq == s.batch[b].distance_sq) {
                s.batch_count = first;
                walk_in_order(s, offset, axis, true);
                return;
            }
        }
    }
}

u32 KDTree::query(const Vector3& centre, f32 radius, u32 n, Hit* result) const {
    if (_nodes.count() == 0 || n == 0 || !result)
        return 0;
    // From a centre with an infinite or NaN coordinate every distance is infinite or NaN, and no distance is less
    // than a squared radius of 0 or NaN: nothing is a hit.
    const f32 radius_sq = radius * radius;
    if (!(centre.x - centre.x == 0.0f && centre.y - centre.y == 0.0f && centre.z - centre.z == 0.0f) ||
        !(radius_sq > 0.0f))
        return 0;
    Search s;
    s.centre = _mm_setr_ps(centre.x, centre.y, centre.z, 0.0f);
    s.radius_sq = radius_sq;
    s.key[0] = centre_key(centre.x);
    s.key[1] = centre_key(centre.y);
    s.key[2] = centre_key(centre.z);
    s.result = result;
    s.n = n;
    s.count = 0;
    s.batch_count = 0;
    // A negative radius searches no far side: only the nodes on the way down on the centre's side.
    if (!(radius > 0.0f)) {
        walk_in_order(s, sizeof(Walk), 0, false);
        sort_in(s);
        return s.count;
    }
    // The walk keeps the far subtrees still to search on a stack of its own, the next on top: a node, then its near
    // subtree, then its far one. Only far children of the nodes on the path to the current one wait, at most one per
    // level, so a stack as deep as the tree always has room; trees deeper than the inline one walk with one on the
    // heap. An entry is a record's offset (a multiple of 64) plus its axis.
    static_assert(sizeof(Walk) == 64, "an offset leaves room for the axis");
    constexpr u32 InlineDepth = 128;
    u32 inline_stack[InlineDepth];
    u32* stack = inline_stack;
    Array<u32> deep_stack;
    if (_depth >= InlineDepth) {
        if (!deep_stack.resize(_depth + 1))
            return 0;
        stack = deep_stack.data();
    }

    // A subtree is entered only when its box comes within the radius, which skips subtrees that hold no hit and
    // nothing else: the box's offset from the centre on an axis is never greater than the coordinate difference of a
    // point inside it (rounding is monotonic), so its squares, added in the same order as a point's, never exceed
    // that point's squared distance. The box limit is the squared radius made larger by 2^-16 of itself, far more
    // than the few roundings by which another way of evaluating the sums (contracted multiply-adds, another order)
    // could differ, so that no build can lose a hit to rounding; the point itself is tested against the squared
    // radius exactly. Missing children are the empty record, whose box is nowhere near a finite centre.
    const f32 box_limit = radius_sq + radius_sq * (1.0f / 65536.0f);
    const __m128 limit = _mm_setr_ps(radius_sq, box_limit, box_limit, 0.0f);
    const __m128 c = s.centre;
    const __m128 zero = _mm_setzero_ps();
    const char* records = reinterpret_cast<const char*>(_walk.data());
    u32 top = 0;
    u32 at = sizeof(Walk);
    u32 axis = 0;
    u32 batch_count = 0;
    for (;;) {
        const Walk& w = *reinterpret_cast<const Walk*>(records + at);
        if (run_bits(w) != 0) {
            s.batch_count = batch_count;
            scan_run(s, at, u32(w.point[3]), axis);
            batch_count = s.batch_count;
        } else {
            u32 near_child;
            u32 far_child;
            choose_sides(s.key[axis], w, near_child, far_child);
            const Walk& near_walk = *reinterpret_cast<const Walk*>(records + near_child);
            const Walk& far_walk = *reinterpret_cast<const Walk*>(records + far_child);
            // The point's coordinate differences and the children's boxes' offsets, squared; then, per lane, the sums
            // x + y, then + z: the point's squared distance, the near box's and the far box's.
            const __m128 to_point = _mm_sub_ps(_mm_loadu_ps(w.point), c);
            const __m128 to_near = box_offsets(near_walk, c, zero);
            const __m128 to_far = box_offsets(far_walk, c, zero);
            const __m128 point_sq = _mm_mul_ps(to_point, to_point);
            const __m128 near_sq = _mm_mul_ps(to_near, to_near);
            const __m128 far_sq = _mm_mul_ps(to_far, to_far);
            const __m128 xy_low = _mm_unpacklo_ps(point_sq, near_sq); // point x, near x, point y, near y
            const __m128 xy_high = _mm_unpacklo_ps(far_sq, zero);     // far x, 0, far y, 0
            const __m128 z_low = _mm_unpackhi_ps(point_sq, near_sq);  // point z, near z, -, -
            const __m128 z_high = _mm_unpackhi_ps(far_sq, zero);      // far z, 0, -, -
            const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_movelh_ps(xy_low, xy_high), _mm_movehl_ps(xy_high, xy_low)),
                                          _mm_movelh_ps(z_low, z_high));
            const u32 within = u32(_mm_movemask_ps(_mm_cmplt_ps(sum, limit)));
            s.batch[batch_count] = Search::Found{w.node, _mm_cvtss_f32(sum)};
            batch_count += within & 1;
            if (batch_count == Search::BatchSize) [[unlikely]] {
                s.batch_count = batch_count;
                sort_in(s);
                batch_count = 0;
            }
            // Whether the far side is searched is as good as random from node to node: the far child is written to
            // the stack and counts only when it is to be searched.
            const u32 child_axis = next_axis(axis);
            stack[top] = far_child | child_axis;
            top += (within >> 2) & 1;
            if (within & 2) {
                at = near_child;
                axis = child_axis;
                continue;
            }
        }
        if (top == 0)
            break;
        --top;
        at = stack[top] & ~63u;
        axis = stack[top] & 63u;
    }
    s.batch_count = batch_count;
    sort_in(s);
    return s.count;
}

} // namespace game3d
