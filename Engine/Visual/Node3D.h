// Node3D: the base of everything placed in a 3D scene (meshes, billboards, trails, particle systems,
// sounds, triggers, the scene-node part of every actor).
//
// A node keeps a local transform relative to its parent node, or to a part of a MultiPartObject3D
// that it hangs on, and derives its world transform from it: world = parent world x local (column
// vectors, so local applies first). A node with a parent brings its chain of parents up to date on every
// call, so moving a parent needs no notice to its descendants: each node counts the times its world
// transform was written, and a child on no part keeps its product for as long as its parent's count is
// the one it was made from (a child on a part works it out on every call: the parts move unannounced).
// Derived values (world position, rotation, bounds) are cached behind validity flags that invalidate
// clears.
//
// The node owns the list of its children but not the children, nor its parent, nor the part object;
// a destroyed node detaches itself from its parent and its children. Nodes belong to the main thread.
//
// Derived classes supply the class name and, where they have them, the drawing, the batching, the
// bounds and the per-frame advance. A scene (VisualWorld3D::Scene) reads the render settings: the
// visibility distance, the pass mask, the sort order and the depth bias.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/AABB.h"
#include "Core/math/BoundingSphere.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "Core/str/HString.h"

class MultiPartObject3D;
class RenderDX9;

class Node3D {
public:
    enum Flags : u16 {
        nodeHidden = 0x001, // skipped by every pass
        nodeShadowCaster = 0x002,
        nodeShadowReceiver = 0x004,
        nodeQuasiTrans = 0x008,
        nodeWorldValid = 0x010, // the world transform is current
        nodePosValid = 0x020,
        nodeQuatValid = 0x040,
        nodeRotValid = 0x080,
        nodeSphereValid = 0x100,
        nodeBoxValid = 0x200,
        nodeCacheBits = 0x3F0 // the bits invalidate clears
    };

    static constexpr u32 DefaultSortOrder = 10000;

    // Identity local transform, no parent, no part, no children, no flags, every pass, sort order
    // 10000, visibility distance 10000, depth bias 0.
    Node3D();
    Node3D(const Node3D&) = delete;
    Node3D& operator=(const Node3D&) = delete;
    // Detaches the node from its parent, keeping its place in the world (its local transform becomes
    // its last world transform), and its children from it (they keep their local transforms).
    virtual ~Node3D();

    // ---- what derived classes supply ----
    // The static name of the class; consecutive nodes of one class (equal name hashes) form a batch.
    virtual const HString& class_name() const = 0;
    // Draws the node for pass kind pass. Does nothing by default.
    virtual void draw(RenderDX9& device, u32 pass);
    // Flushes what the class batched across consecutive nodes of its class. Does nothing by default.
    virtual void end_batch();
    // Writes the world-space bounding sphere. Does nothing by default.
    virtual void bounding_sphere(BoundingSphere& out);
    // Writes the world-space bounding box. Does nothing by default.
    virtual void bounding_box(AABB& out);
    // The per-frame step, dt in seconds. Does nothing by default.
    virtual void advance(f32 dt);

    // ---- transforms ----
    // The world transform, brought up to date (a node without a parent whose transform is current has nothing to
    // work out, so these two stay inline).
    const Matrix4& world_xform() {
        if (_parent)
            update_child_world();
        else if (!(_flags & nodeWorldValid))
            set_world(_local);
        _flags |= nodeWorldValid;
        return _world;
    }
    // world_position for a reader that changes nothing: a node without a parent whose position is current
    // answers it as it stands (it is its world transform's translation), any other node through world_position.
    const Vector3& current_world_position() {
        if (!_parent && (_flags & (nodeWorldValid | nodePosValid)) == (nodeWorldValid | nodePosValid))
            return _world_pos;
        return world_position();
    }
    // The translation of the world transform, brought up to date.
    const Vector3& world_position() {
        _world_pos = world_xform().translation();
        _flags |= nodePosValid;
        return _world_pos;
    }
    // The rotation of the world transform with its scale removed (each axis longer than 1e-6
    // normalised); the quaternion form is kept beside it (world_quaternion).
    const Matrix3& world_orientation();
    const Quaternion& world_quaternion() const { return _world_quat; }
    // The world position as world_position last wrote it.
    const Vector3& cached_position() const { return _world_pos; }

    const Matrix4& local_xform() const { return _local; }
    // Sets the local transform and invalidates the node.
    void set_local_xform(const Matrix4& local) {
        _local = local;
        invalidate();
    }
    // set_local_xform followed by world_position for a node without a parent, without working the world
    // transform out again: it is local itself. A node with a parent is only invalidated.
    void set_local_xform_and_world(const Matrix4& local) {
        set_local_xform(local);
        if (_parent)
            return;
        set_world(local);
        _world_pos = local.translation();
        _flags |= nodeWorldValid | nodePosValid;
    }
    // The local transform for writing in place; the writer calls invalidate afterwards, or a node
    // without a parent keeps its old world transform. A node with a parent works its world transform out
    // again at the next call, as a child always follows its own transform.
    Matrix4& local_xform_for_writing() {
        if (_parent)
            _flags &= u16(~nodeWorldValid);
        return _local;
    }
    // Clears the cache bits of this node and of its direct children (grandchildren always recompute
    // through their parents). Inline: a node without children reads nothing else of the list.
    void invalidate() {
        _flags &= u16(~nodeCacheBits);
        if (_children.count() != 0)
            invalidate_children();
    }

    // ---- the hierarchy ----
    // Hangs child on the part named part_name of obj, with this node as its parent. An unknown
    // part name logs an error on channel "Node3D" and changes nothing; so does a null child, this node
    // itself or one of its ancestors (which would make a cycle). A null object is the assertion "obj".
    // A child that hangs on another parent leaves that parent's child list.
    void attach_child(Node3D* child, MultiPartObject3D* obj, const char* part_name);
    // Hangs child directly on this node, on no part: its parent becomes this node and its world-transform
    // caches are cleared. A null child, this node or one of its ancestors changes nothing; false then, or
    // when the child list has no room.
    bool adopt_child(Node3D* child);
    // Leaves the parent keeping its place in the world (the local transform becomes the last world
    // transform, the cache bits of the node and of its children are cleared); nothing without a parent.
    void detach();
    // Every child loses its parent, keeping its local transform, and the child list is emptied.
    void release_children();
    // world = parent's world x the object's part transform x local, for a node attached to a part.
    // Does not mark the world transform valid.
    void update_part_attached_xform();

    Node3D* parent() const { return _parent; }
    MultiPartObject3D* part_object() const { return _part_object; }
    i32 part_index() const { return _part_index; }
    const Array<Node3D*>& children() const { return _children; }

    // ---- render settings ----
    u32 sort_order() const { return _sort_order; }
    // sort order = 10000 + priority (unsigned, wrapping).
    void set_sort_order(i32 priority) { _sort_order = DefaultSortOrder + u32(priority); }
    f32 vis_distance() const { return _vis_distance; }
    void set_vis_distance(f32 distance) { _vis_distance = distance; }
    f32 depth_bias() const { return _depth_bias; }
    void set_depth_bias(f32 bias) { _depth_bias = bias; }
    u32 pass_mask() const { return _pass_mask; }
    void set_pass_mask(u32 mask) { _pass_mask = mask; }
    // Whether bit pass of the pass mask is set (false for a pass of 32 or more).
    bool in_pass(u32 pass) const { return pass < 32 && (_pass_mask >> pass & 1u) != 0; }

    u16 flags() const { return _flags; }
    bool hidden() const { return (_flags & nodeHidden) != 0; }
    void set_hidden(bool on) { set_flag(nodeHidden, on); }
    bool shadow_caster() const { return (_flags & nodeShadowCaster) != 0; }
    void set_shadow_caster(bool on) { set_flag(nodeShadowCaster, on); }
    bool shadow_receiver() const { return (_flags & nodeShadowReceiver) != 0; }
    void set_shadow_receiver(bool on) { set_flag(nodeShadowReceiver, on); }
    bool quasi_trans() const { return (_flags & nodeQuasiTrans) != 0; }
    void set_quasi_trans(bool on) { set_flag(nodeQuasiTrans, on); }

    // ---- cached bounds ----
    // Calls bounding_sphere (or bounding_box) into the cache and marks it written.
    const BoundingSphere& update_bounding_sphere();
    const AABB& update_bounding_box();
    // The last values written, whatever their flags say.
    const BoundingSphere& cached_sphere() const { return _bsphere; }
    const AABB& cached_box() const { return _bbox; }

protected:
    // For a kind of node made and gone again and again (an actor's scene node): keep_child_list lets go of the
    // children (as release_children) and keeps the list's storage, up to 64 entries, for a node made later (up to
    // 128 such lists); take_kept_child_list gives a node without child storage one of the kept lists, if any.
    void keep_child_list();
    void take_kept_child_list();

private:
    void set_flag(u16 bit, bool on) { _flags = on ? u16(_flags | bit) : u16(_flags & ~bit); }
    // The world transform of a node with a parent, kept while its parent's world transform is the one it was
    // worked out from and its own is valid.
    void update_child_world();
    void set_world(const Matrix4& world) {
        _world = world;
        ++_world_writes;
    }
    void remove_child(Node3D* child);
    // invalidate's part for a node with children.
    void invalidate_children();
    bool is_self_or_ancestor(const Node3D* node) const;

    // What world_position reads and writes for a node without a parent, and the sort order, first: with the
    // table pointer they fill the object's first two cache lines.
    Node3D* _parent = nullptr;
    u32 _sort_order = DefaultSortOrder;
    Vector3 _world_pos;
    u16 _flags = 0;
    // The times _world was written.
    u32 _world_writes = 0;
    Matrix4 _world;
    Matrix4 _local;
    // Next to the local transform, its count on the local transform's last line (the list's two counts come
    // first): invalidate reads it whenever the local transform is set.
    Array<Node3D*> _children;
    // The parent's count of writes when this node's world transform was worked out from it.
    u32 _parent_writes_seen = 0;
    Quaternion _world_quat;
    Matrix3 _world_rot;
    f32 _vis_distance = 10000.0f;
    BoundingSphere _bsphere;
    AABB _bbox;
    f32 _depth_bias = 0.0f;
    u32 _pass_mask = 0xFFFFFFFFu;
    MultiPartObject3D* _part_object = nullptr;
    i32 _part_index = -1;
};

// The empty node: named "Null", a sphere of radius 10000 about the origin and a box from -5000 to
// 5000 on every axis.
class Null : public Node3D {
public:
    static const HString& static_class_name();
    const HString& class_name() const override { return static_class_name(); }
    void bounding_sphere(BoundingSphere& out) override;
    void bounding_box(AABB& out) override;
};
