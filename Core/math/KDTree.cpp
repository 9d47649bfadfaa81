#include "Core/math/KDTree.h"

namespace game3d {

namespace {

f32 coordinate(const Vector3& v, u32 axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

bool KDTree::reset(u32 n) {
    _nodes.clear();
    _walk.clear();
    if (n <= _nodes.capacity() && n <= _walk.capacity())
        return true;
    const bool room = _nodes.resize(n) && _walk.resize(n);
    _nodes.clear();
    _walk.clear();
    return room;
}

u32 KDTree::insert(const Vector3& point, f32 radius, void* payload) {
    const u32 index = _nodes.push_back(Node{payload, point, radius, None, None});
    if (index == Array<Node>::npos)
        return None;
    if (_walk.push_back(Walk{{point.x, point.y, point.z}, point.x, None, None}) == Array<Walk>::npos) {
        _nodes.pop_back();
        return None;
    }
    if (index == 0)
        return index;
    u32 at = 0;
    for (u32 depth = 0;; ++depth) {
        Node& n = _nodes.data()[at];
        const u32 axis = depth % 3;
        const bool lower = coordinate(point, axis) <= coordinate(n.point, axis);
        u32& child = lower ? n.lower : n.upper;
        if (child == None) {
            child = index;
            (lower ? _walk.data()[at].lower : _walk.data()[at].upper) = index;
            _walk.data()[index].split = coordinate(point, axis == 2 ? 0 : axis + 1);
            return index;
        }
        at = child;
    }
}

u32 KDTree::query(const Vector3& centre, f32 radius, u32 n, Hit* result) const {
    if (_nodes.count() == 0 || n == 0 || !result)
        return 0;
    const f32 radius_sq = radius * radius;
    const f32 c[3] = {centre.x, centre.y, centre.z};
    const Walk* walk = _walk.data();
    u32 found = 0;
    // The walk goes straight down the near children and keeps the far subtrees still to search on a stack of
    // its own, the next on top: a node, then its near subtree, then its far one. At most one far subtree per
    // level of the tree waits at a time.
    struct Pending {
        u32 node;
        u32 axis;
    };
    constexpr u32 InlineDepth = 128;
    Pending inline_stack[InlineDepth];
    Pending* stack = inline_stack;
    u32 capacity = InlineDepth;
    Array<Pending> spill;
    u32 top = 0;
    u32 at = 0;
    u32 axis = 0;
    for (;;) {
        const Walk& w = walk[at];
        const f32 dx = c[0] - w.point[0];
        const f32 dy = c[1] - w.point[1];
        const f32 dz = c[2] - w.point[2];
        const f32 distance_sq = dx * dx + dy * dy + dz * dz;
        if (radius_sq > distance_sq) [[unlikely]] {
            // Before the first pair strictly farther; equal distances keep the order found.
            u32 place = found;
            while (place > 0 && result[place - 1].distance_sq > distance_sq)
                --place;
            if (place < n) {
                const u32 last = found < n ? found : n - 1;
                for (u32 i = last; i > place; --i)
                    result[i] = result[i - 1];
                result[place] = Hit{_nodes.data() + at, distance_sq};
                if (found < n)
                    ++found;
            }
        }
        // Which side the centre lies on and whether the far side is searched are as good as random from node to
        // node, so the walk does not branch on them: the far child is written to the stack and counts only when
        // it is to be searched.
        const f32 d = c[axis] - w.split;
        const u32 next_axis = axis == 2 ? 0 : axis + 1;
        const u32 centre_lower = d <= 0.0f;
        const u32 swap = (w.lower ^ w.upper) & (0u - centre_lower);
        const u32 near_child = w.upper ^ swap;
        const u32 far_child = w.lower ^ swap;
        if (top == capacity) [[unlikely]] {
            // Deeper than the inline stack: the rest of the walk keeps its pending subtrees on the heap.
            if (!spill.resize(capacity * 2))
                return found;
            if (stack == inline_stack)
                for (u32 i = 0; i < top; ++i)
                    spill[i] = inline_stack[i];
            stack = spill.data();
            capacity = spill.count();
        }
        stack[top] = Pending{far_child, next_axis};
        top += u32(far_child != None) & u32(radius > __builtin_fabsf(d));
        if (near_child != None) {
            at = near_child;
            axis = next_axis;
        } else {
            if (top == 0)
                return found;
            --top;
            at = stack[top].node;
            axis = stack[top].axis;
        }
    }
}

} // namespace game3d
