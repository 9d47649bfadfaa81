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
    // Pending subtrees, the next to search on top, each with its depth. The near child is pushed after the
    // far one so that it is searched first; a chain as deep as the tree keeps at most two entries per level
    // pending, and a chain's nodes have one child each, so the stack stays below twice the node count.
    struct Pending {
        u32 node;
        u32 depth;
    };
    constexpr u32 InlineDepth = 128;
    Pending inline_stack[InlineDepth];
    Pending* stack = inline_stack;
    u32 capacity = InlineDepth;
    Array<Pending> spill;
    u32 top = 0;
    stack[top++] = Pending{0, 0};
    while (top) {
        const Pending at = stack[--top];
        const Node& node = nodes[at.node];
        const u32 axis = at.depth % 3;
        const f32 d = coordinate(centre, axis) - coordinate(node.point, axis);
        const u32 near_child = d <= 0.0f ? node.lower : node.upper;
        const u32 far_child = d <= 0.0f ? node.upper : node.lower;

        const f32 dx = centre.x - node.point.x;
        const f32 dy = centre.y - node.point.y;
        const f32 dz = centre.z - node.point.z;
        const f32 distance_sq = dx * dx + dy * dy + dz * dz;
        if (radius_sq > distance_sq) {
            // Before the first pair strictly farther; equal distances keep the order found.
            u32 place = 0;
            while (place < found && result[place].distance_sq <= distance_sq)
                ++place;
            if (place < n) {
                const u32 last = found < n ? found : n - 1;
                for (u32 i = last; i > place; --i)
                    result[i] = result[i - 1];
                result[place] = Hit{&node, distance_sq};
                if (found < n)
                    ++found;
            }
        }

        if (top + 2 > capacity) {
            // Deeper than the inline stack: the rest of the walk keeps its pending subtrees on the heap.
            if (stack == inline_stack) {
                if (!spill.resize(capacity * 2))
                    return found;
                for (u32 i = 0; i < top; ++i)
                    spill[i] = inline_stack[i];
            } else if (!spill.resize(capacity * 2)) {
                return found;
            }
            stack = spill.data();
            capacity = spill.count();
        }
        const f32 plane = d < 0.0f ? -d : d;
        if (far_child != None && radius > plane)
            stack[top++] = Pending{far_child, at.depth + 1};
        if (near_child != None)
            stack[top++] = Pending{near_child, at.depth + 1};
    }
    return found;
}

} // namespace game3d
