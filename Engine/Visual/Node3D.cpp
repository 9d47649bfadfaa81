#include "Engine/Visual/Node3D.h"

#include "Core/base/Log.h"
#include "Core/mem/mem_SpareList.h"
#include "Engine/Visual/MultiPartObject3D.h"

#include <new>
#include <xmmintrin.h>

namespace {

// out = a b for affine transforms: the 3x4 product, bottom row (0, 0, 0, 1). out may not alias.
// Each row is a[r][0] b0 + a[r][1] b1 + a[r][2] b2 summed in that order, then a[r][3] added to its last
// element: the rounding of the element-by-element sums. The other elements add -0, which changes no value.
void affine_product(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    const __m128 b0 = _mm_loadu_ps(b.m), b1 = _mm_loadu_ps(b.m + 4), b2 = _mm_loadu_ps(b.m + 8);
    for (u32 r = 0; r < 3; ++r) {
        const f32* ar = a.m + 4 * r;
        __m128 row = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(ar[0]), b0), _mm_mul_ps(_mm_set1_ps(ar[1]), b1));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(ar[2]), b2));
        row = _mm_add_ps(row, _mm_set_ps(ar[3], -0.0f, -0.0f, -0.0f));
        _mm_storeu_ps(out.m + 4 * r, row);
    }
    _mm_storeu_ps(out.m + 12, _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
}

// The child lists that nodes kept at their end (an actor's scene node), with their storage, for the nodes made after
// them that take one: an actor made after another lists its parts in storage already made. Lists longer than a few
// blocks are not kept. Made on first need and never destroyed, so no list is freed after the allocators at the
// process's end. Main thread only, as the nodes.
constexpr u32 MaxSpareChildLists = 128;
constexpr u32 MaxKeptChildCapacity = 64;
SpareValues<Array<Node3D*>, MaxSpareChildLists> s_spare_lists;

} // namespace

Node3D::Node3D() = default;

Node3D::~Node3D() {
    detach();
    release_children();
}

void Node3D::keep_child_list() {
    release_children();
    if (_children.capacity() == 0 || _children.capacity() > MaxKeptChildCapacity)
        return;
    if (Array<Node3D*>* place = s_spare_lists.place_to_keep())
        *place = static_cast<Array<Node3D*>&&>(_children);
}

void Node3D::take_kept_child_list() {
    if (_children.capacity() != 0)
        return;
    if (Array<Node3D*>* kept = s_spare_lists.kept())
        _children = static_cast<Array<Node3D*>&&>(*kept);
}

void Node3D::detach() {
    if (_parent) {
        const Matrix4 world = world_xform();
        _parent->remove_child(this);
        _parent = nullptr;
        _part_object = nullptr;
        _part_index = -1;
        _local = world;
    }
    invalidate();
}

void Node3D::release_children() {
    // Children lose their parent; their cached world transforms were relative to it.
    invalidate();
    for (Node3D* child : _children) {
        child->_parent = nullptr;
        child->_part_object = nullptr;
        child->_part_index = -1;
    }
    _children.clear();
}

void Node3D::draw(RenderDX9&, u32) {}
void Node3D::end_batch() {}
void Node3D::bounding_sphere(BoundingSphere&) {}
void Node3D::bounding_box(AABB&) {}
void Node3D::advance(f32) {}

void Node3D::update_child_world() {
    if (_part_object && _part_index != -1) {
        update_part_attached_xform();
        return;
    }
    const Matrix4& parent_world = _parent->world_xform();
    if ((_flags & nodeWorldValid) && _parent_writes_seen == _parent->_world_writes)
        return;
    affine_product(_world, parent_world, _local);
    ++_world_writes;
    _parent_writes_seen = _parent->_world_writes;
}

const Matrix3& Node3D::world_orientation() {
    // A node without a parent keeps its orientation until it is invalidated; a child's world follows its
    // parents, which do not tell it when they move, so it works the orientation out again.
    constexpr u16 current = nodeWorldValid | nodeQuatValid | nodeRotValid;
    if (!_parent && (_flags & current) == current)
        return _world_rot;
    Matrix4 rotation = world_xform();
    rotation.set_column(3, Vector3());
    rotation.normalized_axes();
    Quaternion::from_matrix(&rotation, &_world_quat);
    Quaternion::to_matrix3(_world_quat.x, _world_quat.y, _world_quat.z, _world_quat.w, &_world_rot);
    _flags |= nodeQuatValid | nodeRotValid;
    return _world_rot;
}

void Node3D::invalidate_children() {
    for (Node3D* child : _children)
        child->_flags &= u16(~nodeCacheBits);
}

void Node3D::update_part_attached_xform() {
    if (!_parent || !_part_object || _part_index < 0)
        return;
    Matrix4 parent_part;
    affine_product(parent_part, _parent->world_xform(), _part_object->part_xform(u32(_part_index)));
    affine_product(_world, parent_part, _local);
    ++_world_writes;
}

bool Node3D::is_self_or_ancestor(const Node3D* node) const {
    for (const Node3D* n = this; n; n = n->_parent)
        if (n == node)
            return true;
    return false;
}

void Node3D::attach_child(Node3D* child, MultiPartObject3D* obj, const char* part_name) {
    if (!ASSERT(obj))
        return;
    if (!child || is_self_or_ancestor(child)) {
        Log::error("Node3D", "can't attach %s as a child, child attaching ignored\n",
                   child ? "a node to itself or to its descendant" : "a null node");
        return;
    }
    const i32 index = obj->find_part(part_name);
    if (index == -1) {
        Log::error("Node3D", "part named \"%s\" not found, child attaching ignored\n", part_name ? part_name : "");
        return;
    }
    if (child->_parent && child->_parent != this)
        child->_parent->remove_child(child);
    child->_parent = this;
    child->_part_object = nullptr;
    child->_part_index = -1;
    child->_flags &= u16(~(nodeWorldValid | nodePosValid | nodeQuatValid | nodeRotValid));
    bool listed = false;
    for (Node3D* c : _children)
        listed = listed || c == child;
    if (!listed && _children.push_back(child) == Array<Node3D*>::npos) {
        // Without room in the list the child cannot stay attached: the destructors could not find it.
        child->_parent = nullptr;
        return;
    }
    child->_part_object = obj;
    child->_part_index = index;
}

bool Node3D::adopt_child(Node3D* child) {
    if (!child || is_self_or_ancestor(child))
        return false;
    if (child->_parent && child->_parent != this)
        child->_parent->remove_child(child);
    child->_parent = this;
    child->_part_object = nullptr;
    child->_part_index = -1;
    child->_flags &= u16(~(nodeWorldValid | nodePosValid | nodeQuatValid | nodeRotValid));
    for (Node3D* c : _children)
        if (c == child)
            return true;
    if (_children.push_back(child) == Array<Node3D*>::npos) {
        child->_parent = nullptr;
        return false;
    }
    return true;
}

void Node3D::remove_child(Node3D* child) {
    for (Node3D*& c : _children)
        if (c == child) {
            _children.erase(&c);
            return;
        }
}

const BoundingSphere& Node3D::update_bounding_sphere() {
    bounding_sphere(_bsphere);
    _flags |= nodeSphereValid;
    return _bsphere;
}

const AABB& Node3D::update_bounding_box() {
    bounding_box(_bbox);
    _flags |= nodeBoxValid;
    return _bbox;
}

const HString& Null::static_class_name() {
    static const HString name("Null");
    return name;
}

void Null::bounding_sphere(BoundingSphere& out) {
    out.center = Vector3(0.0f, 0.0f, 0.0f);
    out.radius = 10000.0f;
    out.radius_sq = 100000000.0f;
}

void Null::bounding_box(AABB& out) {
    out.min_pt = Vector3(-5000.0f, -5000.0f, -5000.0f);
    out.max_pt = Vector3(5000.0f, 5000.0f, 5000.0f);
}
