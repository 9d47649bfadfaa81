#include "Engine/Visual/v_RenderList.h"

#include "Core/ct/Sort.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Visual/Node3D.h"

namespace {

using Entry = VisualWorld3D::RenderEntry;

struct NearFirst {
    bool operator()(const Entry& a, const Entry& b) const { return a.depth < b.depth; }
};
struct FarFirst {
    bool operator()(const Entry& a, const Entry& b) const { return a.depth > b.depth; }
};
struct ByOrder {
    bool operator()(const Entry& a, const Entry& b) const {
        return a.sort_order > b.sort_order || (a.sort_order == b.sort_order && a.depth > b.depth);
    }
};

} // namespace

VisualWorld3D::RenderList& VisualWorld3D::render_list() {
    static RenderList list;
    return list;
}

void VisualWorld3D::RenderList::sort(u32 kind) {
    if (_entries.count() < 2)
        return;
    if (kind == sortNearFirst)
        containers::sort(_entries.data(), _entries.count(), NearFirst());
    else if (kind == sortFarFirst)
        containers::sort(_entries.data(), _entries.count(), FarFirst());
    else if (kind == sortByOrder)
        containers::sort(_entries.data(), _entries.count(), ByOrder());
}

void VisualWorld3D::RenderList::draw_one(RenderDX9& device, u32 pass, Node3D* prev, Node3D& node) {
    device.set_depth_bias(node.depth_bias());
    if (prev && prev->class_name().hash() != node.class_name().hash())
        prev->end_batch();
    node.draw(device, pass);
    device.set_depth_bias(0.0f);
}

void VisualWorld3D::RenderList::submit(RenderDX9& device, u32 pass) const {
    Node3D* prev = nullptr;
    for (const Entry& e : _entries) {
        if (!e.node)
            continue;
        draw_one(device, pass, prev, *e.node);
        prev = e.node;
    }
    if (prev)
        prev->end_batch();
}

VisualWorld3D::RenderEntry* VisualWorld3D::RenderList::grow(u32 count) {
    const u32 first = _entries.count();
    const u64 need = u64(first) + count;
    if (need > 0xFFFFFFFFull)
        return nullptr;
    // Past its capacity the list takes room for half as much again, so that a pass with a few more entries than
    // any before (a pass grows the list by the tree's most results, then gives back what they did not use) does
    // not move the whole list once more.
    if (need > _entries.capacity()) {
        const u64 roomy = u64(_entries.capacity()) + _entries.capacity() / 2;
        const bool grown = roomy > need && roomy <= 0xFFFFFFFFull && _entries.resize(u32(roomy));
        if (!grown && !_entries.resize(u32(need)))
            return nullptr;
    }
    _entries.resize(u32(need));
    return _entries.data() + first;
}

void VisualWorld3D::RenderList::shrink_to(u32 count) {
    if (count < _entries.count())
        _entries.resize(count);
}
