// VisualWorld3D::Scene: a named, unordered collection of scene nodes that the passes draw, with an
// optional spatial tree of the node positions. A scene does not own its nodes: their owners remove them
// before destroying them.
//
// Visibility of node n for pass p with eye e: n is not hidden, bit p of its pass mask is set, its world
// position lies strictly within its visibility distance of e, and, when the frustum is set up, its
// bounding sphere is inside or intersects the frustum.
//
// A scene with a tree finds only nodes within its cull radius of the eye, the nearest MaxTreeResults
// of them per pass; the tree holds the positions of the moment it was built, and is built again after
// an insertion, a removal or rebuild_tree. A scene without a tree tests every node.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Frustum.h"
#include "Core/math/KDTree.h"
#include "Core/math/Matrix4.h"
#include "Core/str/FixedString.h"
#include "Engine/Visual/v_RenderList.h"

class Node3D;
class RenderDX9;

class VisualWorld3D::Scene {
public:
    enum SceneFlags : u8 { sceneEnabled = 0x1, sceneUsesTree = 0x2, sceneTreeValid = 0x4 };

    // The most entries the tree path adds per scene and pass.
    static constexpr u32 MaxTreeResults = 4096;

    // The name is cut to its first 27 characters (null gives ""). Enabled; uses a tree when use_tree,
    // from the first rebuild_tree on. The cull radius is the default current now.
    Scene(const char* name, bool use_tree);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    // Destroys the tree; the nodes are not touched.
    ~Scene();

    const char* name() const { return _name.text(); }
    u8 flags() const { return _scene_flags; }
    bool enabled() const { return (_scene_flags & sceneEnabled) != 0; }
    void set_enabled(bool on) {
        _scene_flags = on ? u8(_scene_flags | sceneEnabled) : u8(_scene_flags & ~sceneEnabled);
    }
    const Array<Node3D*>& nodes() const { return _nodes; }
    const game3d::KDTree* tree() const { return _tree; }

    // Appends the node (a node already in the scene changes nothing; null is the assertion "node").
    void insert(Node3D* node);
    // Removes the node's first occurrence, keeping the order of the others; an absent node changes
    // nothing.
    void remove(Node3D* node);
    // Calls advance (dt in seconds) of every node in insertion order, hidden ones included.
    void update(f32 dt);

    f32 cull_radius() const { return _cull_radius; }
    void set_cull_param(f32 radius) { _cull_radius = radius; }
    // The cull radius that scenes constructed from now on start with (500 until changed).
    static void set_default_cull_param(f32 radius);
    static f32 default_cull_param();

    // Marks the tree out of date; creates the (empty) tree of a scene that uses one and has none yet.
    void rebuild_tree();
    // Fills the tree from the nodes' current world positions and bounding spheres, unless it is
    // current (or the scene has none).
    void build_tree();

    // Appends the scene's visible nodes for pass to the list, each with its view depth (row 2 of view
    // applied to its world position) and sort order. With a tree: the nearest visible nodes within the
    // cull radius, nearest first, at most MaxTreeResults; without: every visible node in insertion order.
    // A disabled scene adds nothing.
    void cull_tree(const Matrix4& view, const Frustum& frustum, u32 pass, RenderList& list);

    // Draws the scene's visible nodes in insertion order, straight to the device, with the depth bias
    // and batch rules of RenderList::submit. For the Debug pass, or when test is false, only the hidden
    // flag and the pass mask decide visibility. A disabled scene draws nothing.
    void draw_direct(RenderDX9& device, const Frustum& frustum, u32 pass, bool test);

    // The walk of the tree path from tree node start (axis 0 x, 1 y, 2 z): every node within radius of
    // eye that is visible goes into out, which stays ordered by distance (equal distances in the order of
    // discovery) and holds at most capacity entries (count of them in use); the farthest fall out.
    // Visits each node before its subtree on the eye's side of the splitting plane, then the other
    // subtree when the sphere about the eye reaches across the plane.
    void query_tree(const game3d::KDTree::Node* start, u32 axis, const Vector3& eye, f32 radius, const f32* view_row,
                    const Frustum& frustum, u32 pass, RenderEntry* out, u32 capacity, u32& count);

    // The visibility test above; full false skips the distance and frustum steps. Brings the node's world
    // position (and, with the frustum step, its bounding sphere) up to date.
    static bool visible(Node3D& node, u32 pass, const Vector3& eye, const Frustum& frustum, bool full);

private:
    struct WalkStep {
        u32 node;
        u32 axis;
    };

    FixedString<32> _name;
    u8 _scene_flags;
    game3d::KDTree* _tree = nullptr;
    f32 _cull_radius;
    Array<Node3D*> _nodes;
    Array<WalkStep> _walk; // the tree walk's pending subtrees, kept between passes
};
