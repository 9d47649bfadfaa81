#include "Engine/Visual/v_Scene.h"

#include "Core/ct/Sort.h"
#include "Engine/Visual/Node3D.h"

#include <cstring>
#include <new>

namespace {

f32 s_default_cull_radius = 500.0f;

f32 coordinate(const Vector3& v, u32 axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

f32 view_depth(const f32* row, const Vector3& p) {
    return row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
}

// Puts entry into out[0, count), ordered by dist_sq, before the first entry that is farther; with
// capacity entries held the last one falls out, and an entry farther than all of them stays out.
void insert_by_distance(VisualWorld3D::RenderEntry* out, u32 capacity, u32& count,
                        const VisualWorld3D::RenderEntry& entry) {
    const u32 lo = containers::lower_bound(
        out, count, [&entry](const VisualWorld3D::RenderEntry& e) { return !(e.dist_sq > entry.dist_sq); });
    if (lo >= capacity)
        return;
    const u32 kept = count < capacity ? count : capacity - 1;
    if (kept > lo)
        std::memmove(static_cast<void*>(out + lo + 1), static_cast<const void*>(out + lo),
                     size_t(kept - lo) * sizeof(*out));
    out[lo] = entry;
    if (count < capacity)
        ++count;
}

} // namespace

VisualWorld3D::Scene::Scene(const char* name, bool use_tree)
    : _name(name), _scene_flags(u8(sceneEnabled | (use_tree ? sceneUsesTree : 0))),
      _cull_radius(s_default_cull_radius) {}

VisualWorld3D::Scene::~Scene() {
    _nodes.clear();
    _scene_flags &= u8(~sceneTreeValid);
    delete _tree;
    _tree = nullptr;
}

void VisualWorld3D::Scene::set_default_cull_param(f32 radius) {
    s_default_cull_radius = radius;
}

f32 VisualWorld3D::Scene::default_cull_param() {
    return s_default_cull_radius;
}

void VisualWorld3D::Scene::insert(Node3D* node) {
    if (!ASSERT(node))
        return;
    for (Node3D* n : _nodes)
        if (n == node)
            return;
    if (_nodes.push_back(node) != Array<Node3D*>::npos)
        _scene_flags &= u8(~sceneTreeValid);
}

void VisualWorld3D::Scene::remove(Node3D* node) {
    for (Node3D*& n : _nodes)
        if (n == node) {
            _nodes.erase(&n);
            _scene_flags &= u8(~sceneTreeValid);
            return;
        }
}

void VisualWorld3D::Scene::update(f32 dt) {
    for (u32 i = 0; i < _nodes.count(); ++i)
        _nodes.data()[i]->advance(dt);
}

void VisualWorld3D::Scene::rebuild_tree() {
    _scene_flags &= u8(~sceneTreeValid);
    if (!_tree && (_scene_flags & sceneUsesTree))
        _tree = new (std::nothrow) game3d::KDTree();
}

void VisualWorld3D::Scene::build_tree() {
    if (!_tree || (_scene_flags & sceneTreeValid))
        return;
    _tree->reset(_nodes.count());
    for (Node3D* node : _nodes) {
        const Vector3& position = node->world_position();
        const BoundingSphere& sphere = node->update_bounding_sphere();
        if (_tree->insert(position, sphere.radius, node) == game3d::KDTree::None)
            return; // out of memory: the tree stays out of date and is tried again next pass
    }
    _scene_flags |= sceneTreeValid;
}

bool VisualWorld3D::Scene::visible(Node3D& node, u32 pass, const Vector3& eye, const Frustum& frustum, bool full) {
    if (node.hidden() || !node.in_pass(pass))
        return false;
    const Vector3& position = node.world_position();
    if (!full)
        return true;
    const f32 reach = node.vis_distance();
    if (!(reach * reach > (position - eye).length_sq()))
        return false;
    if (frustum.valid())
        return frustum.test_sphere(node.update_bounding_sphere()) != Frustum::resultOutside;
    return true;
}

void VisualWorld3D::Scene::cull_tree(const Matrix4& view, const Frustum& frustum, u32 pass, RenderList& list) {
    if (!enabled())
        return;
    const Vector3& eye = frustum.eye();
    const f32* row = view.m + 8;
    if (_tree) {
        build_tree();
        const u32 first = list.count();
        RenderEntry* room = list.grow(MaxTreeResults);
        if (!room)
            return;
        u32 found = 0;
        query_tree(_tree->root(), 0, eye, _cull_radius, row, frustum, pass, room, MaxTreeResults, found);
        list.shrink_to(first + found);
        return;
    }
    for (u32 i = 0; i < _nodes.count(); ++i) {
        Node3D* node = _nodes.data()[i];
        if (!visible(*node, pass, eye, frustum, true))
            continue;
        if (!list.append({nullptr, 0.0f, node, view_depth(row, node->cached_position()), node->sort_order()}))
            return;
    }
}

void VisualWorld3D::Scene::query_tree(const game3d::KDTree::Node* start, u32 axis, const Vector3& eye, f32 radius,
                                      const f32* view_row, const Frustum& frustum, u32 pass, RenderEntry* out,
                                      u32 capacity, u32& count) {
    if (!_tree || !start || !out || capacity == 0)
        return;
    // The recursion of the walk, unrolled: a tree filled without rebalancing can be as deep as the scene.
    // The far subtree waits below the near one, so the visiting order is the recursive one.
    _walk.clear();
    if (_walk.push_back({_tree->index_of(*start), axis % 3}) == Array<WalkStep>::npos)
        return;
    const f32 radius_sq = radius * radius;
    while (!_walk.empty()) {
        const WalkStep step = *_walk.last();
        _walk.pop_back();
        const game3d::KDTree::Node* t = _tree->node(step.node);
        if (!t)
            continue;
        const f32 d = coordinate(eye, step.axis) - coordinate(t->point, step.axis);
        const game3d::KDTree::Node* near = d <= 0.0f ? _tree->lower(*t) : _tree->upper(*t);
        const game3d::KDTree::Node* far = nullptr;
        if (d <= 0.0f ? radius > -d : radius > d)
            far = d <= 0.0f ? _tree->upper(*t) : _tree->lower(*t);

        const f32 s = (eye - t->point).length_sq();
        if (radius_sq > s) {
            Node3D* node = static_cast<Node3D*>(t->payload);
            if (node && visible(*node, pass, eye, frustum, true))
                insert_by_distance(out, capacity, count,
                                   {t, s, node, view_depth(view_row, node->cached_position()), node->sort_order()});
        }

        const u32 next = (step.axis + 1) % 3;
        if (far && _walk.push_back({_tree->index_of(*far), next}) == Array<WalkStep>::npos)
            return;
        if (near && _walk.push_back({_tree->index_of(*near), next}) == Array<WalkStep>::npos)
            return;
    }
}

void VisualWorld3D::Scene::draw_direct(RenderDX9& device, const Frustum& frustum, u32 pass, bool test) {
    if (!enabled())
        return;
    const bool full = test && pass != PassDebug;
    Node3D* prev = nullptr;
    for (u32 i = 0; i < _nodes.count(); ++i) {
        Node3D* node = _nodes.data()[i];
        if (!visible(*node, pass, frustum.eye(), frustum, full))
            continue;
        RenderList::draw_one(device, pass, prev, *node);
        prev = node;
    }
    if (prev)
        prev->end_batch();
}
