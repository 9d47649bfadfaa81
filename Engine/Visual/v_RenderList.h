// VisualWorld3D::RenderList: the nodes one render pass draws, collected from the scenes, ordered and
// submitted to the device.
//
// The list keeps its storage from pass to pass: once it has held its largest pass, filling, sorting
// and submitting allocate nothing.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/KDTree.h"
#include "Engine/Visual/v_World3D.h"

class Node3D;
class RenderDX9;

// One drawn node.
struct VisualWorld3D::RenderEntry {
    const game3d::KDTree::Node* tree_node; // the tree node that found the node; null outside the tree path
    f32 dist_sq;                           // squared distance from the eye to the tree point; 0 outside it
    Node3D* node;
    f32 depth; // view-space depth of the node's world position
    u32 sort_order;
};

class VisualWorld3D::RenderList {
public:
    // The orderings of sort.
    enum SortKind : u32 {
        sortNearFirst = 0, // depth ascending
        sortFarFirst = 1,  // depth descending
        sortByOrder = 2    // sort order descending (unsigned), then depth descending
    };

    RenderList() = default;
    RenderList(const RenderList&) = delete;
    RenderList& operator=(const RenderList&) = delete;

    // Orders the entries by kind 0, 1 or 2 with an in-place quicksort (not stable: equal keys end in
    // the order the partitioning leaves them); another kind leaves the list as it is.
    void sort(u32 kind);

    // Draws the entries in order: each node's draw (device, pass) with the device's depth bias set to the
    // node's and back to 0 after it, and the end_batch of the last node of every run of consecutive
    // nodes whose class names hash alike. Entries without a node are skipped. An empty list calls
    // nothing.
    void submit(RenderDX9& device, u32 pass) const;

    // One node of a submission: the depth bias set to the node's, prev's end_batch when prev (the node
    // drawn before, or null) is of another class, the node's draw, the depth bias back to 0.
    static void draw_one(RenderDX9& device, u32 pass, Node3D* prev, Node3D& node);

    // Empties the list; the storage stays.
    void clear() { _entries.clear(); }
    u32 count() const { return _entries.count(); }
    bool empty() const { return _entries.empty(); }
    const RenderEntry& operator[](u32 i) const { return _entries[i]; }
    RenderEntry* data() { return _entries.data(); }
    u32 capacity() const { return _entries.capacity(); }

    // Appends one entry (growing in steps of 8); false when no memory could be had.
    bool append(const RenderEntry& entry) { return _entries.push_back(entry) != Array<RenderEntry>::npos; }
    // Appends count default entries for the caller to fill and returns the first, or null (the list
    // unchanged) when no memory could be had; shrink_to gives back what was not used. Past the capacity the
    // storage grows by half at least.
    RenderEntry* grow(u32 count);
    // Cuts the list to count entries (no more than it holds).
    void shrink_to(u32 count);

private:
    Array<RenderEntry> _entries;
};
