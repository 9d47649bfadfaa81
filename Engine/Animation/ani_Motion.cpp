#include "Engine/Animation/ani_Motion.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpareList.h"
#include "Engine/Visual/MultiPartObject3D.h"

#include <cmath>
#include <cstring>
#include <new>

namespace ani2 {

namespace {

constexpr f32 Epsilon = Mathf::Epsilon;

// The real length of one pass: clip duration over playback speed; 0 when there is none.
f32 pass_length(const Animation& a) {
    return Mathf::abs(a.speed()) > Epsilon ? a.duration() / a.speed() : 0.0f;
}

f32 clamp01(f32 v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// The animation's time in [0, duration] over its duration; 0 for a duration of at most 1e-6.
f32 phase_of(const Animation& a) {
    const f32 d = a.duration();
    if (d <= Epsilon)
        return 0.0f;
    const f32 t = a.time() < 0.0f ? 0.0f : a.time() > d ? d : a.time();
    return t / d;
}

bool is_driven_by(u32 parent_kind) {
    return parent_kind == Motion::kindDirectionalBlendXZ || parent_kind == Motion::kindAnimationByVelocity ||
           parent_kind == Motion::kindAnimationByParam1;
}

bool has_child(const Motion::Node& n, u32 i) {
    static const char* const names[] = {"_child[0]", "_child[1]", "_child[2]", "_child[3]"};
    return ASSERT_TEXT(n._child[i] != nullptr, names[i]);
}

// The node records of trees that have gone, each block's nodes recycled with the storage of their poses and clip
// players, kept for the process: a tree made after another has gone (a character that follows one of its kind)
// takes a block whose players bind its clips in storage already made. Main thread only, as the trees.
SpareList<Motion::Node, 16> s_spare;

} // namespace

Motion::~Motion() {
    if (!_node_pool)
        return;
    if (!s_spare.full()) {
        for (u32 i = 0; i < MaxNodes; ++i)
            if (_node_used & (1u << i))
                _node_pool[i].recycle();
        s_spare.keep(_node_pool);
        return;
    }
    for (u32 i = 0; i < MaxNodes; ++i)
        _node_pool[i].~Node();
    MemoryManager::std_allocator()->free(_node_pool);
}

void Motion::release_spare_blocks() {
    while (Node* block = s_spare.take()) {
        for (u32 i = 0; i < MaxNodes; ++i)
            block[i].~Node();
        MemoryManager::std_allocator()->free(block);
    }
}

void Motion::reset(const MultiPartObject3D* obj) {
    ASSERT(obj);
    _obj = obj;
    if (_node_pool)
        for (u32 i = 0; i < MaxNodes; ++i)
            if (_node_used & (1u << i))
                free_node(&_node_pool[i]);
    _node_used = 0;
    _node_count = 0;
    _root_node = nullptr;
    _dirty = true;
    _finished = true;
    _root_velocity = Vector3();
}

void Motion::free_node(Node* node) {
    const u32 slot = u32(node - _node_pool);
    node->recycle();
    _node_used &= ~(1u << slot);
}

void Motion::Node::recycle() {
    _kind = kindEmpty;
    _self_eval = true;
    _weight = 1.0f;
    _time_scale = 1.0f;
    _select[0] = _select[1] = 0;
    _select_weight = 0.0f;
    for (Node*& c : _child)
        c = nullptr;
    _sync_follower = nullptr;
    _depth = 0;
    _parent = nullptr;
    _sync_master = nullptr;
    _pose.clear();
    _evaluated = false;
    _velocity = _delta = Vector3();
    _local_time = 0.0f;
    _blend_duration = 0.0f;
    _ani.reset();
    std::memset(_clip_name, 0, sizeof _clip_name);
    _ani_speed = 0.0f;
    _param = 0.0f;
}

void Motion::remove_subtree(Node* node, u32 depth) {
    if (depth <= MaxNodes) // a cycle ends here
        for (Node* c : node->_child)
            if (c)
                remove_subtree(c, depth + 1);
    remove_from_list(node);
    free_node(node);
}

void Motion::remove_from_list(Node* node) {
    u32 kept = 0;
    for (u32 i = 0; i < _node_count; ++i)
        if (_node[i] != node)
            _node[kept++] = _node[i];
    _node_count = kept;
}

Motion::Node* Motion::add_node(u32 kind) {
    if (!ASSERT(_obj))
        return nullptr;
    if (!_node_pool)
        _node_pool = s_spare.take();
    if (!_node_pool) {
        void* block = MemoryManager::std_allocator()->alloc_aligned(u32(sizeof(Node) * MaxNodes), 16);
        if (!block) {
            Log::error(LogChannel, "no memory for the node records\n");
            return nullptr;
        }
        _node_pool = static_cast<Node*>(block);
        for (u32 i = 0; i < MaxNodes; ++i)
            new (&_node_pool[i]) Node();
    }
    u32 slot = 0;
    while (slot < MaxNodes && (_node_used & (1u << slot)))
        ++slot;
    Node* node = slot < MaxNodes && _node_count < MaxNodes ? &_node_pool[slot] : nullptr;
    if (!ASSERT(node))
        return nullptr;
    _node_used |= 1u << slot;
    node->_kind = kind;
    _node[_node_count++] = node;
    _dirty = true;
    _finished = false;
    return node;
}

Motion::Node* Motion::add_animation_node(const char* clip_name, bool looped, f32 speed) {
    Node* node = add_node(kindAnimation);
    if (!node)
        return nullptr;
    if (!node->_ani.set_clip(_obj, clip_name, speed, false)) {
        remove_from_list(node);
        free_node(node);
        return nullptr;
    }
    node->_ani.set_looped(looped);
    std::strncpy(node->_clip_name, clip_name ? clip_name : "", sizeof(node->_clip_name) - 1);
    node->_pose.create(_obj->part_count());
    const f32 length = pass_length(node->_ani);
    node->_ani_speed = length > Epsilon ? node->_ani.total_motion().length() / length : 0.0f;
    return node;
}

Motion::Node* Motion::add_animation_by_velocity_node() {
    return add_node(kindAnimationByVelocity);
}

Motion::Node* Motion::add_animation_by_param1_node() {
    return add_node(kindAnimationByParam1);
}

Motion::Node* Motion::add_directional_blend_xz_node() {
    return add_node(kindDirectionalBlendXZ);
}

Motion::Node* Motion::add_param1_blend_node() {
    return add_node(kindParam1Blend);
}

Motion::Node* Motion::add_paramx_blend_node() {
    return add_node(kindParamXBlend);
}

Motion::Node* Motion::add_blend_node(f32 duration) {
    Node* node = add_node(kindBlend);
    if (!node)
        return nullptr;
    node->_blend_duration = duration;
    node->_local_time = 0.0f;
    node->_pose.create(_obj->part_count());
    return node;
}

void Motion::renumber(Node& n, u32 depth) {
    n._depth = depth;
    if (depth > MaxNodes) // a cycle: every node has been numbered
        return;
    for (Node* c : n._child)
        if (c)
            renumber(*c, depth + 1);
}

void Motion::link(Node* parent, Node* child, f32 weight) {
    if (!ASSERT_MSG(parent, "parent_node") || !ASSERT_MSG(child, "child_node") ||
        !ASSERT_MSG(parent != child, "parent_node != child_node"))
        return;
    u32 i = 0;
    while (i < MaxChildren && parent->_child[i])
        ++i;
    if (!ASSERT_MSG(i < MaxChildren, "i < (sizeof(_child)/sizeof(_child[0]))"))
        return;
    parent->_child[i] = child;
    child->_parent = parent;
    child->_self_eval = !is_driven_by(parent->_kind);
    child->_weight = weight;
    renumber(*child, parent->_depth + 1);
    if (parent->_kind == kindBlend) {
        if (parent->_child[0])
            parent->_child[0]->_weight = 1.0f;
        if (parent->_child[1])
            parent->_child[1]->_weight = 0.0f;
    }
    if (parent->_kind == kindAnimationByParam1)
        child->_ani.set_looped(false);
    ASSERT_MSG(parent->_child[0] != parent->_child[1], "_child[0] != _child[1]");
    _dirty = true;
}

void Motion::set_sync(Node* master, Node* follower, bool on) {
    if (!ASSERT_MSG(master, "parent_node") || !ASSERT_MSG(follower, "child_node"))
        return;
    master->_sync_follower = follower;
    follower->_sync_master = on ? master : nullptr;
}

bool Motion::check_node(u32 i, const Node& n) const {
    auto animation_child = [&](u32 c) {
        const Node* child = n._child[c];
        if (!child) {
            Log::error(NodeLogChannel, "node[%u] : missing child[%u]\n", i, c);
            return false;
        }
        if (child->_kind != kindAnimation) {
            Log::error(NodeLogChannel, "node[%u] : invalid child[%u] type (must by Animation)\n", i, c);
            return false;
        }
        bool ok = true;
        const f32 length = pass_length(child->_ani);
        if (length < Epsilon) {
            Log::error(NodeLogChannel, "node[%u] : invalid child[%u] animation \"%s\" duration (%f)\n", i, c,
                       child->_clip_name, double(length));
            ok = false;
        }
        if (child->_ani_speed < Epsilon) {
            Log::error(NodeLogChannel, "node[%u] : invalid child[%u] animation \"%s\" speed (%f)\n", i, c,
                       child->_clip_name, double(child->_ani_speed));
            ok = false;
        }
        return ok;
    };
    switch (n._kind) {
    case kindBlend: {
        bool ok = true;
        for (u32 c = 0; c < 2; ++c)
            if (!n._child[c]) {
                Log::error(NodeLogChannel, "node[%u] : missing child[%u]\n", i, c);
                ok = false;
            }
        return ok;
    }
    case kindDirectionalBlendXZ: {
        bool ok = true;
        for (u32 c = 0; c < 4; ++c)
            ok = animation_child(c) && ok;
        return ok;
    }
    case kindAnimationByVelocity:
        return animation_child(0);
    default:
        return true;
    }
}

bool Motion::validate() {
    _dirty = false;
    // Pairs of weights normalised; the parameter blends' time scales bring both children to one length.
    for (u32 k = _node_count; k-- > 0;) {
        Node& n = *_node[k];
        Node* c0 = n._child[0];
        Node* c1 = n._child[1];
        if (!c0 || !c1)
            continue;
        const f32 sum = c0->_weight + c1->_weight;
        if (Mathf::abs(sum) > Epsilon) {
            c0->_weight /= sum;
            c1->_weight /= sum;
        }
        if (n._kind == kindParam1Blend || n._kind == kindParamXBlend) {
            const f32 p = n._param;
            const f32 l0 = pass_length(c0->_ani), l1 = pass_length(c1->_ani);
            const f32 l = p * l0 + (1.0f - p) * l1;
            c0->_time_scale = l0 <= Epsilon ? 1.0f : l / l0;
            c1->_time_scale = l1 <= Epsilon ? 1.0f : l / l1;
        }
    }
    u32 roots = 0, deepest = 0;
    for (u32 k = 0; k < _node_count; ++k) {
        roots += _node[k]->_depth == 0;
        if (_node[k]->_depth > deepest)
            deepest = _node[k]->_depth;
    }
    ASSERT_MSG(roots <= 1, "root_cnt <= 1");
    // Deepest first; within a depth, sync masters before their followers.
    u32 placed = 0;
    for (u32 d = deepest + 1; d-- > 0;)
        for (u32 pass = 0; pass < 2; ++pass)
            for (u32 k = 0; k < _node_count && placed < MaxNodes; ++k)
                if (_node[k]->_depth == d && (_node[k]->_sync_master != nullptr) == (pass == 1))
                    _eval_order[placed++] = _node[k];
    ASSERT_MSG(_node_count == placed, "_node_count == i");
    _root_node = placed ? _eval_order[placed - 1] : nullptr;

    bool ok = true;
    for (u32 k = 0; k < _node_count; ++k)
        ok = check_node(k, *_node[k]) && ok;
    if (!ok || placed != _node_count) {
        Log::error(LogChannel, "tree is invalid, all nodes removed\n");
        _node_count = 0;
        _root_node = nullptr;
        return false;
    }
    return true;
}

bool Motion::validate_if_dirty() {
    if (_dirty)
        validate();
    return _node_count > 0 && _root_node;
}

void Motion::update(f32 dt, const Vector3& step, Vector3* delta) {
    if (_node_count == 0 || dt <= Epsilon || !validate_if_dirty())
        return;
    // A finished cross-fade: the new side becomes the tree.
    Node* root = _root_node;
    if (root->_kind == kindBlend && root->_local_time >= root->_blend_duration) {
        Node* old_side = root->_child[0];
        for (Node* c : root->_child)
            if (c) {
                c->_parent = nullptr;
                renumber(*c, 0);
            }
        if (old_side)
            remove_subtree(old_side, 0);
        remove_from_list(root);
        free_node(root);
        if (!validate())
            return;
    }
    const bool was_finished = _finished;
    bool all = true;
    for (u32 k = 0; k < _node_count; ++k) {
        Node& n = *_eval_order[k];
        all = update_node(n, dt, step) && all;
        n._evaluated = false;
    }
    _finished = all;
    if (delta)
        *delta = was_finished && _finished ? Vector3() : _root_node->_delta;
    _root_velocity = _root_node->_velocity;
}

bool Motion::update_node(Node& n, f32 dt, const Vector3& s) {
    if (!n._self_eval)
        return false;
    switch (n._kind) {
    case kindAnimation: {
        Animation& a = n._ani;
        if (n._sync_master) {
            const Node& m = *n._sync_master;
            const f32 phase = phase_of(m._ani);
            a.rewind();
            a.advance(phase * pass_length(a), nullptr, nullptr);
            n._velocity = m._velocity;
            n._delta = m._delta;
        } else {
            a.advance(dt * n._time_scale, &n._velocity, &n._delta);
        }
        return !a.looped() && a.time() - a.duration() > -Epsilon;
    }
    case kindPose:
        n._velocity = n._delta = Vector3();
        return true;
    case kindBlend: {
        if (!has_child(n, 0) || !has_child(n, 1))
            return false;
        Node& c0 = *n._child[0];
        Node& c1 = *n._child[1];
        const f32 t = n._local_time + dt;
        n._velocity = c0._velocity + c1._velocity;
        if (t < n._blend_duration) {
            n._local_time = t;
            const f32 w = n._blend_duration < Epsilon ? 1.0f : t / n._blend_duration;
            c0._weight = 1.0f - w;
            c1._weight = w;
            n._delta = c0._delta * (1.0f - w) + c1._delta * w;
            return false;
        }
        n._local_time = n._blend_duration;
        c0._weight = 0.0f;
        c1._weight = 1.0f;
        n._delta = c1._delta;
        return true;
    }
    case kindAnimationByVelocity: {
        if (!has_child(n, 0))
            return false;
        Node& c = *n._child[0];
        if (!ASSERT_MSG(c._ani_speed > Epsilon, "_child[0]->_ani_speed > Mathf::Epsilon"))
            return false;
        f32 speed = c._ani_speed;
        if (n._parent && n._parent->_kind == kindParam1Blend && c._sync_follower)
            speed = c._ani_speed + (c._sync_follower->_ani_speed - c._ani_speed) * n._parent->_param;
        const f32 length = pass_length(c._ani);
        if (Mathf::abs(speed) > Epsilon)
            n._local_time += s.length() / speed;
        // Wrapped into [0, length] in one step, whatever the distance: a time past the end lands in
        // (0, length], a negative one in [0, length).
        if (length > Epsilon && n._local_time > length) {
            n._local_time = std::fmod(n._local_time, length);
            if (n._local_time <= 0.0f)
                n._local_time = length;
        } else if (length > Epsilon && n._local_time < 0.0f) {
            n._local_time = std::fmod(n._local_time, length);
            if (n._local_time < 0.0f)
                n._local_time += length;
        }
        c._ani.rewind();
        c._ani.advance(n._local_time, &c._velocity, nullptr);
        c._evaluated = false;
        if (dt > Epsilon)
            n._velocity = s / dt;
        n._delta = Vector3();
        return false;
    }
    case kindAnimationByParam1: {
        if (!has_child(n, 0))
            return false;
        Node& c = *n._child[0];
        n._local_time = pass_length(c._ani) * clamp01(n._param);
        c._ani.rewind();
        c._ani.advance(n._local_time, nullptr, nullptr);
        c._evaluated = false;
        n._velocity = n._delta = Vector3();
        return false;
    }
    case kindDirectionalBlendXZ: {
        for (u32 i = 0; i < 4; ++i)
            if (!has_child(n, i))
                return false;
        const f32 h = Mathf::sqrt(s.x * s.x + s.z * s.z);
        if (h <= Epsilon) {
            n._select[0] = 0;
            n._weight = 0.0f;
            return false;
        }
        const f32 ax = Mathf::abs(s.x / h), az = Mathf::abs(s.z / h);
        n._select_weight = ax / (ax + az);
        for (u32 i = 0; i < 4; ++i) {
            Node& c = *n._child[i];
            if (c._ani_speed > Epsilon)
                c._ani.advance(h / c._ani_speed, &c._velocity, nullptr);
        }
        n._velocity = s / dt;
        n._select[0] = s.z <= 0.0f ? 1 : 0;
        n._select[1] = s.x < 0.0f ? 2 : 3;
        n._delta = Vector3();
        return false;
    }
    case kindParam1Blend: {
        if (!ASSERT_MSG(n._child[0], "child_0") || !ASSERT_MSG(n._child[1], "child_1"))
            return false;
        const f32 p = n._param;
        n._velocity = n._child[0]->_velocity * p + n._child[1]->_velocity * (1.0f - p);
        n._delta = n._child[0]->_delta * p + n._child[1]->_delta * (1.0f - p);
        return false;
    }
    default:
        return false;
    }
}

void Motion::evaluate_node(Node& n) {
    if (!n._self_eval || n._evaluated)
        return;
    n._evaluated = true;
    auto blend = [&n](const Node& a, const Node& b, f32 t) {
        if (n._pose.ensure(a._pose.part_count()))
            MultiPartPose::blend(a._pose, b._pose, t, &n._pose);
    };
    switch (n._kind) {
    case kindAnimation:
        n._ani.sample(&n._pose);
        break;
    case kindAnimationByVelocity:
    case kindAnimationByParam1:
        if (has_child(n, 0))
            n._child[0]->_ani.sample(&n._pose);
        break;
    case kindDirectionalBlendXZ: {
        for (u32 i = 0; i < 4; ++i)
            if (!has_child(n, i))
                return;
        Node& a = *n._child[n._select[0] & 3];
        Node& b = *n._child[n._select[1] & 3];
        a._ani.sample(&a._pose);
        b._ani.sample(&b._pose);
        blend(a, b, n._select_weight);
        break;
    }
    case kindParam1Blend:
        if (has_child(n, 0) && has_child(n, 1))
            blend(*n._child[0], *n._child[1], n._param);
        break;
    case kindParamXBlend:
        if (has_child(n, 0) && has_child(n, 1) && has_child(n, 2))
            blend(*n._child[0], *n._child[n._param > 0.0f ? 2 : 1], Mathf::abs(n._param));
        break;
    case kindBlend: {
        if (!has_child(n, 0) || !has_child(n, 1))
            return;
        const f32 ratio = n._blend_duration < Epsilon ? 1.0f : n._local_time / n._blend_duration;
        if (ratio < 1.0f)
            blend(*n._child[0], *n._child[1], ratio);
        else
            n._pose.copy(n._child[1]->_pose);
        break;
    }
    default:
        break;
    }
}

const MultiPartPose* Motion::evaluate_pose() {
    if (!ASSERT(_node_count))
        return nullptr;
    if (!validate_if_dirty() || !ASSERT(_root_node))
        return nullptr;
    for (u32 k = 0; k < _node_count; ++k)
        evaluate_node(*_eval_order[k]);
    return &_root_node->_pose;
}

Motion::Node* Motion::evaluate() {
    if (!ASSERT(_obj) || !ASSERT(_node_count) || !validate_if_dirty())
        return nullptr;
    for (u32 k = 0; k < _node_count; ++k)
        evaluate_node(*_eval_order[k]);
    Node* root = _root_node;
    for (u32 k = 0; k < _node_count; ++k)
        if (_node[k] != root)
            free_node(_node[k]);
    _node[0] = root;
    _eval_order[0] = root;
    _node_count = 1;
    root->_kind = kindPose;
    for (Node*& c : root->_child)
        c = nullptr;
    root->_sync_follower = root->_sync_master = root->_parent = nullptr;
    root->_depth = 0;
    root->_weight = 1.0f;
    root->_self_eval = true;
    root->_velocity = root->_delta = Vector3();
    root->_local_time = root->_blend_duration = 0.0f;
    root->_ani.unbind();
    _dirty = true;
    _finished = true;
    _root_velocity = Vector3();
    return root;
}

f32 Motion::phase() {
    if (!validate_if_dirty() || !ASSERT(_root_node))
        return 0.0f;
    for (u32 k = 0; k < _node_count; ++k)
        if (_eval_order[k]->_kind == kindAnimation)
            return phase_of(_eval_order[k]->_ani);
    return 0.0f;
}

} // namespace ani2
