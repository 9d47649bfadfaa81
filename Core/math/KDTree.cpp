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

} // namespace game3d
