// ani2::Motion: a blend tree of at most 16 nodes over clip players that turns a character's desired movement
// for one step into root velocity, root displacement and a pose. Leaves play clips; inner nodes retime their
// child by walked distance (AnimationByVelocity) or by a parameter (AnimationByParam1), pick and blend two of
// four directional clips (DirectionalBlendXZ), blend by a parameter (Param1Blend, ParamXBlend) or cross-fade
// over a time from a frozen old tree into a new one (Blend, Pose).
//
// Per step: update (dt, step, delta), then evaluate_pose. Before switching trees the owner freezes the tree
// with evaluate, which leaves one Pose node; the new tree's root and the frozen node go under a Blend node,
// which removes itself and the frozen side once the fade has ended. A tree that fails validation logs why
// and becomes empty. The node records are taken once, on the first add: the block of a tree that has gone
// (up to 16 such blocks are kept for the process, their poses' and clip players' storage with them), else a new
// one; a step allocates nothing unless a pose changes its part count. Messages go to "ani.Motion" and
// "ani2::Motion::Node".
#pragma once

#include "Engine/Animation/ani_Playback.h"
#include "Engine/Visual/MultiPartPose.h"

namespace ani2 {

class Motion {
public:
    static constexpr u32 MaxNodes = 16;
    static constexpr u32 MaxChildren = 6;
    static constexpr const char* LogChannel = "ani.Motion";
    static constexpr const char* NodeLogChannel = "ani2::Motion::Node";

    enum Kind : u32 {
        kindEmpty = 0,
        kindAnimation = 2,
        kindPose = 3, // a frozen pose
        kindBlend = 4,
        kindDirectionalBlendXZ = 6,
        kindAnimationByVelocity = 8,
        kindAnimationByParam1 = 9,
        kindParam1Blend = 10,
        kindParamXBlend = 11,
    };

    class Node {
    public:
        virtual ~Node() = default;
        // Every value as a new node's; the storage of the pose and of the clip player stays for the next use.
        void recycle();

        u32 _kind = kindEmpty;
        bool _self_eval = true; // the tree pass updates and evaluates this node
        f32 _weight = 1.0f;
        f32 _time_scale = 1.0f;
        u32 _select[2] = {0, 0};
        f32 _select_weight = 0.0f;
        Node* _child[MaxChildren] = {};
        Node* _sync_follower = nullptr;
        u32 _depth = 0;
        Node* _parent = nullptr;
        Node* _sync_master = nullptr;
        MultiPartPose _pose;
        bool _evaluated = false;
        Vector3 _velocity;
        Vector3 _delta;
        f32 _local_time = 0.0f;
        f32 _blend_duration = 0.0f;
        Animation _ani;
        char _clip_name[28] = {};
        f32 _ani_speed = 0.0f; // ground speed: one pass's travel over its real length
        f32 _param = 0.0f;     // written by the owner between updates
    };

    Motion() = default;
    virtual ~Motion();
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;

    // Empties the tree for obj.
    void reset(const MultiPartObject3D* obj);
    // Frees the node blocks kept from trees that have gone.
    static void release_spare_blocks();

    // Each takes the lowest free node record; null with the assertion "node" when all 16 are in use, or
    // "_obj" before a reset. An animation node whose clip cannot be bound is removed again: null.
    Node* add_animation_node(const char* clip_name, bool looped, f32 speed);
    Node* add_animation_by_velocity_node();
    Node* add_animation_by_param1_node();
    Node* add_directional_blend_xz_node();
    Node* add_param1_blend_node();
    Node* add_paramx_blend_node();
    Node* add_blend_node(f32 duration);

    // Puts child in parent's first free child slot (none: the assertion
    // "i < (sizeof(_child)/sizeof(_child[0]))", not linked) with weight; below it the depths are renumbered.
    void link(Node* parent, Node* child, f32 weight);
    // follower keeps master's phase when on.
    void set_sync(Node* master, Node* follower, bool on);

    // One step of dt seconds for the movement step; delta receives the root displacement (zero once the
    // tree had finished and still has). Nothing for an empty tree or dt <= 1e-6.
    void update(f32 dt, const Vector3& step, Vector3* delta);
    // The root's pose after evaluating every node; null for an empty tree.
    const MultiPartPose* evaluate_pose();
    // Freezes the tree into its root as a Pose node holding the last pose and returns it.
    Node* evaluate();
    // The phase in [0, 1] of the first Animation node in evaluation order; 0 without one.
    f32 phase();
    // Orders the nodes and checks them; false, with the reasons logged, empties the tree.
    bool validate();

    u32 node_count() const { return _node_count; }
    Node* node(u32 i) const { return i < _node_count ? _node[i] : nullptr; }
    Node* eval_order(u32 i) const { return i < _node_count ? _eval_order[i] : nullptr; }
    Node* root_node() const { return _root_node; }
    bool finished() const { return _finished; }
    const Vector3& root_velocity() const { return _root_velocity; }
    bool dirty() const { return _dirty; }

private:
    Node* add_node(u32 kind);
    void free_node(Node* node);
    void remove_from_list(Node* node);
    // The node and everything below it leave the tree; their records are free again.
    void remove_subtree(Node* node, u32 depth);
    bool update_node(Node& n, f32 dt, const Vector3& step);
    void evaluate_node(Node& n);
    bool validate_if_dirty();
    bool check_node(u32 i, const Node& n) const;
    static void renumber(Node& n, u32 depth);

    u32 _node_count = 0;
    Node* _node[MaxNodes] = {};
    Node* _eval_order[MaxNodes] = {};
    Node* _root_node = nullptr;
    Node* _node_pool = nullptr;
    u32 _node_used = 0;
    bool _dirty = true;
    const MultiPartObject3D* _obj = nullptr;
    bool _finished = true;
    Vector3 _root_velocity;
};

} // namespace ani2
