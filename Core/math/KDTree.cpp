#include "Core/math/KDTree.h"

namespace game3d {

namespace {

f32 coordinate(const Vector3& v, u32 axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

bool KDTree::reset(u32 n) {
    _nodes.clear();
    if (n <= _nodes.capacity())
        return true;
    if (!_nodes.resize(n))
        return false;
    _nodes.clear();
    return true;
}

u32 KDTree::insert(const Vector3& point, f32 radius, void* payload) {
    const u32 index = _nodes.push_back(Node{payload, point, radius, None, None});
    if (index == Array<Node>::npos)
        return None;
    if (index == 0)
        return index;
    u32 at = 0;
    for (u32 depth = 0;; ++depth) {
        Node& n = _nodes.data()[at];
        const u32 axis = depth % 3;
        u32& child = coordinate(point, axis) <= coordinate(n.point, axis) ? n.lower : n.upper;
        if (child == None) {
            child = index;
            return index;
        }
        at = child;
    }
}

u32 KDTree::query(const Vector3& centre, f32 radius, u32 n, Hit* result) const {
    if (_nodes.count() == 0 || n == 0 || !result)
        return 0;
    const f32 radius_sq = radius * radius;
    const Node* nodes = _nodes.data();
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
        const Node& node = nodes[at];
        const f32 dx = centre.x - node.point.x;
        const f32 dy = centre.y - node.point.y;
        const f32 dz = centre.z - node.point.z;
        const f32 distance_sq = dx * dx + dy * dy + dz * dz;
        if (radius_sq > distance_sq) {
            // Before the first pair strictly farther; equal distances keep the order found.
            u32 place = found;
            while (place > 0 && result[place - 1].distance_sq > distance_sq)
                --place;
            if (place < n) {
                const u32 last = found < n ? found : n - 1;
                for (u32 i = last; i > place; --i)
                    result[i] = result[i - 1];
                result[place] = Hit{&node, distance_sq};
                if (found < n)
                    ++found;
            }
        }
        const f32 d = axis == 0 ? dx : axis == 1 ? dy : dz;
        const u32 next_axis = axis == 2 ? 0 : axis + 1;
        const bool centre_lower = d <= 0.0f;
        const u32 near_child = centre_lower ? node.lower : node.upper;
        const u32 far_child = centre_lower ? node.upper : node.lower;
        if (far_child != None && radius > (centre_lower ? -d : d)) {
            if (top == capacity) {
                // Deeper than the inline stack: the rest of the walk keeps its pending subtrees on the heap.
                if (!spill.resize(capacity * 2))
                    return found;
                if (stack == inline_stack)
                    for (u32 i = 0; i < top; ++i)
                        spill[i] = inline_stack[i];
                stack = spill.data();
                capacity = spill.count();
            }
            stack[top++] = Pending{far_child, next_axis};
        }
        if (near_child != None) {
            at = near_child;
            axis = next_axis;
        } else if (top) {
            --top;
            at = stack[top].node;
            axis = stack[top].axis;
        } else {
            return found;
        }
    }
}

} // namespace game3d
