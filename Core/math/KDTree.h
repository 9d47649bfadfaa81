// game3d::KDTree: the spatial tree of the game world's scenes, a k-d tree over points in space that
// carry a radius and a payload pointer.
//
// It lives with the maths rather than with the game world so that the 3D scenes, which sit below the
// game world, can keep one.
//
// How it differs from a balanced k-d tree: a point is linked in at once when it is inserted, never
// rebalanced. At depth d the axis is d mod 3 (x, y, z); a point whose coordinate on that axis is not
// greater than the node's goes to the lower child, else to the upper child. Points that arrive sorted
// therefore give a tree as deep as the number of points: whoever walks it must not recurse.
//
// Nodes live in one array that keeps its storage across reset, and children are node indices, so a
// growing tree never leaves a dangling link.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Vector3.h"

namespace game3d {

class KDTree {
public:
    static constexpr u32 None = 0xFFFFFFFFu;

    struct Node {
        void* payload;
        Vector3 point;
        f32 radius;
        u32 lower; // index of the lower child, None when there is none
        u32 upper; // index of the upper child, None when there is none
    };

    // One pair of a query's result: a node that lies within the radius and its squared distance.
    struct Hit {
        const Node* node;
        f32 distance_sq;
    };

    KDTree() = default;
    KDTree(const KDTree&) = delete;
    KDTree& operator=(const KDTree&) = delete;

    // Empties the tree and makes room for n points; the storage is kept for the next fill. False, with
    // the tree empty, when the room could not be had (inserting may still succeed point by point).
    bool reset(u32 n);

    // Appends a node for the point and links it into the tree; returns its index, None (with the tree
    // unchanged) when no memory could be had. The insert that brings the count to the n of the last reset also
    // lays out what queries read in depth-first order, in a few passes over the tree in the room reset took;
    // queries answer the same either way, only faster.
    u32 insert(const Vector3& point, f32 radius, void* payload);

    // The nodes strictly within radius of centre, nearest first, at most n of them, written to result (room
    // for n pairs); returns how many pairs are valid. Hits at equal distance keep the order the walk finds
    // them in: a node before its subtrees, the subtree on the centre's side of the split (the lower one when
    // the centre lies on the plane) before the other, which is searched only when radius exceeds the
    // centre's distance from the plane (the walk also passes over subtrees that can hold no hit, which changes
    // no answer). An empty tree, n 0, a null result or a centre with an infinite or NaN coordinate (which no
    // point is strictly within any radius of) gives 0 with result untouched.
    // Allocates nothing for trees up to 128 levels deep, and walks with a stack of its own however deep the tree is.
    u32 query(const Vector3& centre, f32 radius, u32 n, Hit* result) const;

    u32 count() const { return _nodes.count(); }
    // The first node inserted, null when the tree is empty.
    const Node* root() const { return _nodes.count() ? _nodes.data() : nullptr; }
    // Node i, null for None or an index past the end.
    const Node* node(u32 i) const { return i < _nodes.count() ? _nodes.data() + i : nullptr; }
    const Node* lower(const Node& n) const { return node(n.lower); }
    const Node* upper(const Node& n) const { return node(n.upper); }
    // The index of a node of this tree.
    u32 index_of(const Node& n) const { return u32(&n - _nodes.data()); }

private:
    // What the query's walk reads of a node, kept in step with the node by insert: the point, then the length of
    // the run of records that starts here (a float; see below); the least coordinates and the negated greatest ones
    // of the points of its subtree that have no NaN coordinate (+inf for both when there is none), each with a 0
    // last; the key of the point's coordinate on the axis of the node's depth (an integer ordered as the
    // coordinate, see KDTree.cpp); the byte offsets of its children's records in _walk and the node's index. The
    // first record holds no node: it stands for every missing child (offset 0), with an empty box that no query
    // comes near. The root's record follows it.
    //
    // Once the records are in depth-first order, each subtree of at most RunLength nodes whose parent's subtree is
    // larger is a run: its records lie together, its root holds the count, and _run_points holds the coordinates
    // of every record (all x, then all y, then all z, each with room to read 3 past the last) for the query to test
    // the whole run at once. Every other record holds 0, and an insertion after the reordering clears the count of
    // every record on its way down.
    struct Walk {
        f32 point[4];
        f32 low[4];
        f32 minus_high[4];
        i32 split;
        u32 lower;
        u32 upper;
        u32 node;
    };
    struct PendingRecord {
        u32 offset;
        u32 link;
    };
    struct Search;
    static constexpr u32 RunLength = 32;

    void order_depth_first();
    void mark_runs();
    void walk_in_order(Search& s, u32 offset, u32 axis, bool far_sides) const;
    void scan_run(Search& s, u32 offset, u32 length, u32 axis) const;
    void sort_in(Search& s) const;

    Array<Node> _nodes;
    Array<Walk> _walk;             // the empty record, then the nodes in insertion or (once reserved) depth-first order
    Array<Walk> _spare;            // room for reordering _walk
    Array<PendingRecord> _pending; // the reordering's stack
    Array<f32> _run_points;        // the records' coordinates by axis once they are depth first, see Walk
    u32 _run_stride = 0;           // the floats of one axis in _run_points
    u32 _depth = 0;                // the greatest depth of a node, 0 for the root alone
    u32 _reserved = 0;             // the number of points the last reset made room for
};

} // namespace game3d
