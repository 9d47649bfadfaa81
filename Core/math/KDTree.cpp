#include "Core/math/KDTree.h"

#include <cstring>
#include <xmmintrin.h>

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
    static_assert(sizeof(Walk) % 2 == 0, "a child offset must never equal None");
    _nodes.clear();
    _walk.clear();
    _spare.clear();
    _pending.clear();
    _depth = 0;
    _reserved = n;
    if (n <= _nodes.capacity() && n <= _walk.capacity() && n <= _spare.capacity() && n <= _pending.capacity())
        return true;
    const bool room = _nodes.resize(n) && _walk.resize(n) && _spare.resize(n) && _pending.resize(n);
    _nodes.clear();
    _walk.clear();
    _spare.clear();
    _pending.clear();
    return room;
}

u32 KDTree::insert(const Vector3& point, f32 radius, void* payload) {
    const u32 index = _nodes.push_back(Node{payload, point, radius, None, None});
    if (index == Array<Node>::npos)
        return None;
    const u32 offset = _walk.count() * u32(sizeof(Walk));
    if (_walk.push_back(Walk{{point.x, point.y, point.z}, split_key(point.x), None, None, index}) ==
        Array<Walk>::npos) {
        _nodes.pop_back();
        return None;
    }
    if (index == 0)
        return index;
    // The walk records form the same tree as the nodes, so the new point's place is found along them.
    char* records = reinterpret_cast<char*>(_walk.data());
    u32 at = 0;
    for (u32 depth = 0;; ++depth) {
        Walk& w = *reinterpret_cast<Walk*>(records + at);
        const u32 axis = depth % 3;
        const bool lower = coordinate(point, axis) <= w.point[axis];
        u32& child = lower ? w.lower : w.upper;
        if (child == None) {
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
// subtrees a query spends its time in lie together in memory. Runs once the points the last reset reserved are all
// in, with the room that reset took; without that room the records stay in insertion order.
void KDTree::order_depth_first() {
    const u32 count = _walk.count();
    if (count < 2 || _spare.capacity() < count || _pending.capacity() < count)
        return;
    // Each pending record comes with the link that is to point at its new place: the parent's new index times two,
    // plus one for its upper child (None for the root).
    const char* records = reinterpret_cast<const char*>(_walk.data());
    _spare.clear();
    _pending.clear();
    _pending.push_back(PendingRecord{0, None});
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
        // At most one pending upper child per level and the lower one: never more than the records.
        if (w.upper != None)
            _pending.push_back(PendingRecord{w.upper, placed * 2 + 1});
        if (w.lower != None)
            _pending.push_back(PendingRecord{w.lower, placed * 2});
    }
    Array<Walk> ordered(static_cast<Array<Walk>&&>(_spare));
    _spare = static_cast<Array<Walk>&&>(_walk);
    _walk = static_cast<Array<Walk>&&>(ordered);
}

namespace {

// A hit the walk has found but not yet sorted into the result: its node's index and squared distance.
struct Found {
    u32 node;
    f32 distance_sq;
};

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

} // namespace

// Sorts a batch of hits, in the order the walk found them, into the result of count pairs (room for n): each goes
// before the first pair strictly farther, the last pair falling out when the result is full. Returns the new count.
u32 KDTree::sort_in(const void* batch_data, u32 batch_count, u32 n, Hit* result, u32 count) const {
    const Found* batch = static_cast<const Found*>(batch_data);
    for (u32 b = 0; b < batch_count; ++b) {
        const f32 distance_sq = batch[b].distance_sq;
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
        result[i] = Hit{_nodes.data() + batch[b].node, distance_sq};
    }
    return count;
}

u32 KDTree::query(const Vector3& centre, f32 radius, u32 n, Hit* result) const {
    if (_nodes.count() == 0 || n == 0 || !result)
        return 0;
    // What the walk needs of each axis, the next one linked: the centre's coordinate and its key.
    struct Axis {
        f32 centre;
        i32 key;
        const Axis* next;
    };
    Axis axes[3];
    axes[0] = Axis{centre.x, centre_key(centre.x), &axes[1]};
    axes[1] = Axis{centre.y, centre_key(centre.y), &axes[2]};
    axes[2] = Axis{centre.z, centre_key(centre.z), &axes[0]};
    // The walk keeps the far subtrees still to search on a stack of its own, the next on top: a node, then its near
    // subtree, then its far one. Only far children of the nodes on the path to the current one wait, at most one per
    // level, so a stack as deep as the tree always has room; trees deeper than the inline one walk with one on the
    // heap.
    struct Pending {
        u32 offset;
        const Axis* axis;
    };
    constexpr u32 InlineDepth = 128;
    Pending inline_stack[InlineDepth];
    Pending* stack = inline_stack;
    Array<Pending> deep_stack;
    if (_depth >= InlineDepth) {
        if (!deep_stack.resize(_depth + 1))
            return 0;
        stack = deep_stack.data();
    }
    // Hits are gathered in the order found and sorted into the result a batch at a time.
    constexpr u32 BatchSize = 64;
    Found batch[BatchSize];
    u32 batch_count = 0;
    u32 found = 0;

    const f32 radius_sq = radius * radius;
    const __m128 c = _mm_setr_ps(centre.x, centre.y, centre.z, 0.0f);
    const char* records = reinterpret_cast<const char*>(_walk.data());
    u32 top = 0;
    u32 at = 0;
    const Axis* axis = axes;
    for (;;) {
        const Walk& w = *reinterpret_cast<const Walk*>(records + at);
        // dx * dx + dy * dy + dz * dz, added in that order; the fourth lane (the split key) is never read.
        const __m128 delta = _mm_sub_ps(c, _mm_loadu_ps(w.point));
        const __m128 square = _mm_mul_ps(delta, delta);
        const f32 distance_sq = _mm_cvtss_f32(
            _mm_add_ss(_mm_add_ss(square, _mm_shuffle_ps(square, square, 1)), _mm_movehl_ps(square, square)));
        batch[batch_count] = Found{w.node, distance_sq};
        batch_count += u32(radius_sq > distance_sq);
        if (batch_count == BatchSize) [[unlikely]] {
            found = sort_in(batch, batch_count, n, result, found);
            batch_count = 0;
        }
        u32 near_child;
        u32 far_child;
        choose_sides(axis->key, w, near_child, far_child);
        // Whether the far side is searched is as good as random from node to node too: the far child is written to
        // the stack and counts only when it is to be searched.
        const f32 d = axis->centre - w.point[axis - axes];
        const Axis* next_axis = axis->next;
        stack[top] = Pending{far_child, next_axis};
        top += u32(far_child != None) & u32(radius > __builtin_fabsf(d));
        if (near_child != None) {
            at = near_child;
            axis = next_axis;
        } else {
            if (top == 0)
                break;
            --top;
            at = stack[top].offset;
            axis = stack[top].axis;
        }
    }
    return sort_in(batch, batch_count, n, result, found);
}

} // namespace game3d
