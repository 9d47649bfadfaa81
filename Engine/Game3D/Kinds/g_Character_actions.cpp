// The character's actions: alias resolution, the three layers, their action states, time points and the blending
// of the layers into the pose.
//
// A layer's state is finished (after initialisation or its end), active (after a start) or replaced by a later
// start; a start ends the running action without notice. The Primary layer leaves the finished state through its
// queue or its idle action in its next update; the other layers stay finished until the game starts another
// action on them. Normalised times are time / duration, or the time itself for a duration of at most 1e-6 (a
// physics action's time is its tree's phase).
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Core/mem/mem_SpareList.h"
#include "Core/str/StringUtil.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Visual/MeshSkeleton.h"

#include <cmath>
#include <new>

namespace game3d {

namespace {

using A = cfg_CharacterAction;
constexpr f32 Eps = 0.000001f;
constexpr const char* NodeChannel = "Action";
bool s_tracing = false;

const char* layer_type_name(u32 type) {
    Enum e(StringUtil::hash(A::TypeEnum));
    e.set_value(type);
    return e.name();
}

// An actor variable, 0 when the actor has none.
f32 variable(const Actor& actor, const char* name) {
    const u32 hash = StringUtil::hash(name);
    return actor.has_number_var(hash) ? actor.number_var(hash) : 0.0f;
}

f32 clip_duration(const char* clip_name) {
    const ani2::Clip* clip = static_cast<const ani2::Clip*>(Handle::get(ani2::Clip::find_handle(clip_name)));
    return clip ? clip->duration() : 0.0f;
}

// v less as many whole cycles as leave it in (0, 1] when it exceeds 1 (the result of subtracting 1 while it exceeds
// 1, in one step whatever the count).
f32 into_cycle(f32 v) {
    if (!(v > 1.0f))
        return v;
    const f32 rest = v - std::floor(v);
    return rest > 0.0f ? rest : 1.0f;
}

// The tree passes its validation (an empty tree does).
bool tree_valid(ani2::Motion& tree) {
    return !tree.dirty() || tree.validate();
}

// The clip players of the Secondary and Additive layers of characters that have gone, unbound with the storage of
// their bindings, kept for the process: a character that follows one of its kind binds its layers' clips in storage
// already made. Main thread only, as the characters.
SpareList<ani2::Animation, 32> s_spare_players;

} // namespace

// ---- the action state ----

Character::ActionState::~ActionState() {
    if (animation && !s_spare_players.full()) {
        animation->reset();
        s_spare_players.keep(animation);
        return;
    }
    delete animation;
}

f32 Character::ActionState::normalised_time() const {
    return duration > Eps ? time / duration : time;
}

void Character::ActionState::finish_quietly() {
    auto_deactivation = 0;
    speed = 1.0f;
    flags = flagFinished;
    duration = 0.0f;
    no_clip = 0;
    parameters.set_count(ParamCount);
    for (f32& p : parameters)
        p = 0.0f;
}

void Character::ActionState::start(const cfg_CharacterAction& started, MeshSkeleton* skeleton, f32 play_speed) {
    action = &started;
    flags = 0;
    total_time = time = previous_time = duration = 0.0f;
    auto_deactivation = 0;
    auto_deactivation_delay = 0.0f;
    speed = play_speed;
    no_clip = 0;
    fired_points = 0;
    parameters.set_count(ParamCount);
    for (f32& p : parameters)
        p = 0.0f;
    ++starts;

    const u32 type = started.type.value();
    if (type == A::actionSecondary || type == A::actionAdditive) {
        if (!animation)
            animation = s_spare_players.take();
        if (!animation)
            animation = new (std::nothrow) ani2::Animation();
        ASSERT_TEXT(started.motion.node.count() <= 1, "_cfg->motion.node.count() <= 1");
        if (started.motion.node.count() > 0 && animation) {
            // A clip that does not bind leaves the animation unbound, so it ends at once rather than playing
            // the previous action's clip; the storage of its entries stays for the next clip.
            animation->unbind();
            animation->set_clip(skeleton, started.motion.node[0].rc_name.text(), play_speed, false);
            animation->set_looped(started.is_continuous);
        } else {
            no_clip = 1;
        }
    }

    if (owner && started.physics.impulse > Eps) {
        const f32 k = variable(*owner, "impulse_k");
        const Vector3 direction(variable(*owner, "impulse_dir.x"), variable(*owner, "impulse_dir.y"),
                                variable(*owner, "impulse_dir.z"));
        owner->add_pending_impulse(direction * (k * started.physics.impulse));
    }
    const A::Xyz& t = started.physics.impulsive_torque.torque;
    if (owner && t.x * t.x + t.y * t.y + t.z * t.z > Eps)
        owner->start_impulsive_torque(Vector3(t.x, t.y, t.z), started.physics.impulsive_torque.time);

    for (const A::Node& node : started.motion.node)
        if (node.type.value() == A::nodeAnimation) {
            const f32 d = clip_duration(node.rc_name.text());
            duration = d > duration ? d : duration;
        }
    if (owner && type == A::actionPrimary)
        owner->set_default_body_damping();
}

void Character::ActionState::build_motion(ani2::Motion& tree, ani2::Motion::Node* blend_source) {
    if (!ASSERT_TEXT(action && action->type.value() == A::actionPrimary, "_cfg->type == actionPrimary") || !action)
        return;
    constexpr u32 Slots = cfg_CharacterAction::MaxNodes;
    nodes.set_count(Slots);
    i32 parents[Slots], syncs[Slots];
    for (u32 i = 0; i < Slots; ++i) {
        nodes[i] = nullptr;
        parents[i] = syncs[i] = -1;
    }
    for (const A::Node& record : action->motion.node) {
        if (record.index < 0 || u32(record.index) >= Slots) {
            Log::error(NodeChannel, "action \"%s\": node index %d is not below %u, ignoring the node\n",
                       action->name.text(), record.index, Slots);
            continue;
        }
        ani2::Motion::Node* node = nullptr;
        switch (record.type.value()) {
        case A::nodeAnimation:
            node = tree.add_animation_node(record.rc_name.text(), action->is_continuous, speed);
            break;
        case A::nodeAnimationByVelocity:
            node = tree.add_animation_by_velocity_node();
            break;
        case A::nodeAnimationByParam1:
            node = tree.add_animation_by_param1_node();
            break;
        case A::nodeDirectionalBlendXZ:
            node = tree.add_directional_blend_xz_node();
            break;
        case A::nodeParam1Blend:
            node = tree.add_param1_blend_node();
            break;
        case A::nodeParamXBlend:
            node = tree.add_paramx_blend_node();
            break;
        default:
            Log::error(NodeChannel, "ignoring unknown node-type \"%s\"\n", record.type.name());
            continue;
        }
        nodes[u32(record.index)] = node;
        parents[record.index] = record.parent_i;
        syncs[record.index] = record.sync_i;
    }
    for (u32 i = 0; i < Slots; ++i) {
        if (!nodes[i])
            continue;
        const i32 p = parents[i];
        if (p >= 0 && u32(p) < Slots && nodes[u32(p)])
            tree.link(nodes[u32(p)], nodes[i], 1.0f);
        const i32 s = syncs[i];
        if (s != -1)
            tree.set_sync(s >= 0 && u32(s) < Slots ? nodes[u32(s)] : nullptr, nodes[i], true);
    }
    ani2::Motion::Node* root = nodes[0];
    if (action->motion.blend_in.is_enabled && blend_source && root) {
        ani2::Motion::Node* blend = tree.add_blend_node(action->motion.blend_in.time);
        if (blend) {
            tree.link(blend, blend_source, 1.0f);
            tree.link(blend, root, 1.0f);
        }
    }
}

bool Character::ActionState::advance(f32 dx, f32 dy, f32 dz, f32 dt, ani2::Motion* tree) {
    if (!ASSERT_TEXT(action, "_cfg") || !action)
        return true;
    switch (action->type.value()) {
    case A::actionPrimary:
        advance_primary(dt, dx, dy, dz, tree);
        break;
    case A::actionSecondary:
    case A::actionAdditive:
        if (no_clip) {
            flags = flagFinished;
        } else if (is_active() && animation) {
            animation->advance(dt, nullptr, nullptr);
            const bool ended = !animation->looped() && animation->time() >= animation->duration() - Eps;
            flags = ended ? flagFinished : flagActive;
        }
        previous_time = time;
        time += dt * speed;
        break;
    default:
        break;
    }
    return !is_active();
}

void Character::ActionState::advance_primary(f32 dt, f32 dx, f32 dy, f32 dz, ani2::Motion* tree) {
    (void)dy;
    if (!ASSERT_TEXT(action->type.value() == A::actionPrimary, "_cfg->type == actionPrimary"))
        return;
    previous_time = time;
    total_time += dt;
    const A::BlendOut& out = action->motion.blend_out;
    if (auto_deactivation & autoPending) {
        auto_deactivation_delay -= dt;
        if (auto_deactivation_delay < Eps) {
            auto_deactivation = u8((auto_deactivation | autoOn) & ~autoPending);
            if (owner && out.lin_damping > 0.0f)
                owner->set_body_damping(out.lin_damping, out.lin_damping_k);
            else if (owner)
                owner->set_default_body_damping();
        }
    }
    const u32 uid = owner ? owner->uid() : 0;
    switch (action->motion.type.value()) {
    case A::motionNone:
    case A::motionAnimation:
        time += dt * speed;
        if (tree && tree->finished() && !action->hold_last_pose) {
            flags = flagFinished;
            if (s_tracing)
                Log::note(ModuleChannel, "  {%u}\"%s\" (ani) de-activated\n", uid, action->name.text());
        }
        break;
    case A::motionPhysics: {
        if (dt <= Eps)
            break;
        const f32 square = dx * dx + dz * dz;
        ASSERT_TEXT(square > -Eps, "val > -Epsilon");
        const f32 s = std::sqrt(square > 0.0f ? square : 0.0f) / dt;
        const A::DampingRise& rise = action->motion.blend_in.damping_rise;
        if ((auto_deactivation & autoOn) && s < out.velocity_threshold) {
            flags = flagFinished;
            if (s_tracing)
                Log::note(ModuleChannel, "  {%u}\"%s\" (phys) de-activated\n", uid, action->name.text());
            if (owner)
                owner->set_default_body_damping();
        } else if (rise.is_enabled && total_time < rise.duration && owner) {
            f32 u = total_time / rise.duration;
            if (u <= -0.001f)
                u = 0.0f;
            else if (u >= 1.001f)
                u = 1.0f;
            const f32 k = rise.initial_k;
            owner->set_body_damping((k + (3.0f - 2.0f * u) * u * u * (1.0f - k)) * owner->default_linear_damping(),
                                    owner->default_linear_damping_k());
        }
        time = tree ? tree->phase() : 0.0f;
        break;
    }
    default:
        break;
    }
}

// The normalised times now (d) and one advance earlier (c) are both taken into the cycle for a continuous action,
// whose fired marks are cleared when its cycle wraps: each point then fires once per cycle, as it fires once per run
// without is_continuous.
void Character::ActionState::fire_time_points(ani2::Motion* tree) {
    if (!action)
        return;
    const A* const running = action;
    const u32 run = starts;
    const bool physics = running->motion.type.value() == A::motionPhysics;
    f32 d, c;
    if (physics) {
        if (!tree)
            return;
        previous_time = time;
        time = tree->phase();
        d = time;
        c = previous_time;
    } else if (running->time_point.count() == 0) {
        return;
    } else if (duration > Eps) {
        d = time / duration;
        c = previous_time / duration;
    } else {
        d = 0.001f;
        c = 0.0f;
    }
    if (running->is_continuous && !physics) {
        d = into_cycle(d);
        c = into_cycle(c);
    }
    if (running->is_continuous && d < c)
        fired_points = 0;
    for (u32 i = 0; i < running->time_point.count(); ++i) {
        // A listener of an earlier point may have started another action.
        if (action != running || starts != run)
            return;
        const u32 bit = 1u << i;
        if (fired_points & bit)
            continue;
        const f32 e = running->time_point[i].time;
        bool fire = d < c ? (e > c - Eps && e < 1.0f + Eps) || (e > -Eps && d > e) : e > c - Eps && d > e;
        fire = fire || (std::fabs(e - 1.0f) < 0.00001f && std::fabs(d - 1.0f) < 0.00001f);
        if (!fire)
            continue;
        fired_points |= bit;
        if (owner)
            owner->fire_time_point(*running, i);
    }
}

// ---- the layer ----

namespace {

// The Primary trees of characters that have gone, each made over into a new tree, kept for the process so that a
// character made after another takes one. Main thread only, as the characters.
SpareList<ani2::Motion, 16> s_spare_trees;

} // namespace

Character::ActionLayer::~ActionLayer() {
    if (!motion)
        return;
    if (s_spare_trees.full()) {
        delete motion;
        return;
    }
    motion->~Motion();
    new (motion) ani2::Motion();
    s_spare_trees.keep(motion);
}

void Character::ActionLayer::init(u32 layer_type, Character* layer_owner) {
    type = layer_type;
    owner = layer_owner;
    state.owner = layer_owner;
    state.finish_quietly();
    queue.clear();
    idle.clear();
    if (type == layerPrimary) {
        if (!motion)
            motion = s_spare_trees.take();
        if (!motion)
            motion = new (std::nothrow) ani2::Motion();
        auto_start = 1;
    } else {
        auto_start = 0;
    }
    rebuild = 1;
    phase = 0.0f;
    displacement = Vector3(0, 0, 0);
    dt = 0.0f;
    updates = 0;
}

bool Character::ActionLayer::interruptible() const {
    if (!state.action)
        return true;
    const A::Interrupt& rule = state.action->interrupt;
    const f32 t = state.normalised_time();
    if (rule.is_enabled && (rule.any_time || (rule.time_range.begin - Eps < t && t < rule.time_range.end + Eps)))
        return true;
    return state.is_finished();
}

bool Character::ActionLayer::start(const ShortName& name, MeshSkeleton* skeleton, f32 speed, bool forced) {
    if (!skeleton)
        return false;
    if (type == layerAdditive && name.hash() == 0) {
        state.finish_quietly();
    }
    const cfg_CharacterAction* action = name.hash() ? CharacterActions::find(name.hash()) : nullptr;
    if (!action) {
        bool reported = false;
        u32* free_slot = nullptr;
        for (u32& h : unknown) {
            reported = reported || h == name.hash();
            free_slot = free_slot || h ? free_slot : &h;
        }
        if (!reported) {
            Log::error(Channel, "{%u} (%s) ignoring unknown action \"%s\" [%08X] (%s)\n", owner ? owner->uid() : 0,
                       owner ? owner->subclass_name().text() : "", name.text(), name.hash(), layer_type_name(type));
            if (free_slot)
                *free_slot = name.hash();
        }
        return false;
    }
    if (action->type.value() != type) {
        Log::error(Channel, "layer/action type mismatch (%s/%s), ignoring action \"%s\"\n", layer_type_name(type),
                   action->type.name(), name.text());
        return false;
    }
    if (!forced && !interruptible())
        return false;

    state.start(*action, skeleton, speed);
    if (motion) {
        ani2::Motion::Node* source = nullptr;
        if (action->motion.blend_in.is_enabled && motion->node_count() > 0)
            source = motion->evaluate();
        if (!source)
            motion->reset(skeleton);
        state.build_motion(*motion, source);
    }
    rebuild = 0;
    ASSERT_TEXT(state.action, "_cfg");
    state.flags = ActionState::flagActive;
    state.total_time = state.time = state.previous_time = 0.0f;
    state.fired_usages = FixedHashTab<u8, 64>();
    if (s_tracing)
        Log::note(ModuleChannel, "  {%u} \"%s\" activated\n", owner ? owner->uid() : 0, name.text());
    return true;
}

bool Character::ActionLayer::set_action(const ShortName& name, MeshSkeleton* skeleton, f32 speed) {
    return start(name, skeleton, speed, false);
}

void Character::ActionLayer::force_action(const ShortName& name, MeshSkeleton* skeleton, f32 speed) {
    start(name, skeleton, speed, true);
}

bool Character::ActionLayer::is_idle() const {
    if (!is_active() || !state.action)
        return false;
    for (const ShortName& name : idle)
        if (name.hash() == state.action->name.hash())
            return true;
    return false;
}

void Character::ActionLayer::update(f32 dx, f32 dy, f32 dz, f32 step_dt, MeshSkeleton* skeleton) {
    displacement = Vector3(dx, dy, dz);
    dt = step_dt;
    ++updates;
    if (!skeleton)
        return;
    bool advanced = false;
    if (state.is_active()) {
        rebuild = state.advance(dx, dy, dz, step_dt, motion) ? 1 : 0;
        advanced = true;
    }
    if (auto_start && state.is_finished()) {
        if (queue.count() > 0) {
            const ShortName next = queue[0];
            for (u32 i = 1; i < queue.count(); ++i)
                queue[i - 1] = queue[i];
            queue.set_count(queue.count() - 1);
            set_action(next, skeleton, 1.0f);
        } else if (idle.count() > 0 && !state.is_active()) {
            set_action(idle[0], skeleton, 1.0f);
        }
    }
    if (motion) {
        if (rebuild) {
            motion->reset(skeleton);
            if (!state.is_finished())
                state.build_motion(*motion, nullptr);
            rebuild = 0;
        }
        if (tree_valid(*motion)) {
            Vector3 delta(0, 0, 0);
            motion->update(step_dt, Vector3(dx, dy, dz), &delta);
            phase = motion->node_count() ? motion->phase() : 0.0f;
            if (type == layerPrimary && owner && state.action) {
                // Only the components the action's switches take move the body; the others are left to
                // its forces and the physics.
                const cfg_CharacterAction::Motion& m = state.action->motion;
                owner->add_root_motion(Vector3(m.ani_root_motion_x ? delta.x : 0.0f,
                                               m.ani_root_motion_y ? delta.y : 0.0f,
                                               m.ani_root_motion_z ? delta.z : 0.0f));
            }
        } else {
            Log::note(ModuleChannel, "motion is not valid, falling back to idle action\n");
            motion->reset(skeleton);
            if (idle.count() > 0)
                force_action(idle[0], skeleton, 1.0f);
        }
    }
    if (advanced)
        state.fire_time_points(motion);
}

f32 Character::ActionLayer::blend_weight() const {
    if (!state.action || !state.action->motion.blend_in.is_enabled)
        return 1.0f;
    const f32 b = state.action->motion.blend_in.time;
    if (b <= Eps)
        return 1.0f;
    if (state.time < b)
        return state.time / b;
    if (state.time > state.duration - b)
        return 1.0f - (state.time - state.duration + b) / b;
    return 1.0f;
}

void Character::ActionLayer::apply_pose(Pose& pose) {
    switch (type) {
    case layerPrimary:
        if (motion && motion->node_count() > 0)
            if (const MultiPartPose* evaluated = motion->evaluate_pose())
                // The matrices are made from the rotations and translations when the pose is written.
                pose.copy_transforms(*evaluated);
        break;
    case layerSecondary: {
        if (!is_active() || !state.animation || !state.action)
            break;
        const f32 b = state.action->motion.blend_in.time;
        const bool fading =
            state.action->motion.blend_in.is_enabled && b > Eps && (state.time < b || state.time > state.duration - b);
        if (fading)
            state.animation->blend(blend_weight(), &pose);
        else
            state.animation->apply(&pose);
        break;
    }
    case layerAdditive:
        if (is_active() && state.animation)
            state.animation->apply_relative(&pose);
        break;
    default:
        break;
    }
}

// ---- time point events ----

void Character::fire_time_point(const cfg_CharacterAction& action, u32 i) {
    const cfg_CharacterAction::TimePoint& point = action.time_point[i];
    const char* name = point.event_name.text();
    switch (point.event_type.value()) {
    case A::eventGameEvent: {
        Event event;
        event.id = point.event_name.hash();
        event.set_actor(StringUtil::hash("actor"), "actor", this);
        event.set_string(StringUtil::hash("action"), "action", action.name.text());
        event.set_int(StringUtil::hash("i"), "i", i32(i));
        World::Instance()->dispatch_event(event);
        break;
    }
    case A::eventBehaviourEvent:
        ScriptedBehaviour::fire_event(uid(), name);
        break;
    case A::eventSpawnEffect:
        Effect::spawn_by_id(point.event_name.hash(), world_xform());
        break;
    case A::eventSpawnTargetedEffect: {
        const Vector3 target(variable(*this, "target.x"), variable(*this, "target.y"), variable(*this, "target.z"));
        const Vector3 p = world_position();
        Effect::spawn_by_id(point.event_name.hash(), Matrix4::from_direction_position(target - p, p.x, p.y, p.z));
        break;
    }
    case A::eventSetTag:
        set_tag(Actor::tag_mask(name));
        break;
    case A::eventClearTag:
        clear_tag(Actor::tag_mask(name));
        break;
    case A::eventActivateRepresentationPart:
        if (visual_representation()) {
            activate_representation_part_by_name(name, true);
            hide_representation_part_by_name(name, false);
        }
        break;
    case A::eventDeactivateRepresentationPart:
        if (visual_representation())
            activate_representation_part_by_name(name, false);
        break;
    case A::eventHideRepresentationPart:
        if (visual_representation())
            hide_representation_part_by_name(name, true);
        break;
    case A::eventDeactivateRepresentationPartDelayed:
        if (VisualRepresentation* visual = visual_representation()) {
            const i32 part = visual->find_part(name);
            if (part >= 0)
                deactivate_representation_part_delayed(u32(part), point.event_param > 0.0f ? point.event_param : 0.0f);
        }
        break;
    default:
        break;
    }
}

// ---- the character's operations ----

u32 Character::load_actions(const char* pattern) {
    return CharacterActions::load(pattern);
}

ShortName Character::resolve_action(const char* alias) const {
    if (StringUtil::is_empty(alias))
        Log::warning(ModuleChannel, "empty alias\n");
    const ShortName own(alias);
    if (!_alias_map)
        return own;
    const ShortName* mapped = _alias_map->find(own.hash());
    if (!mapped)
        return own;
    if (StringUtil::is_empty(mapped->text()))
        Log::warning(ModuleChannel, "invalid mapping \"%s\" - \"%s\"\n", own.text(), mapped->text());
    return *mapped;
}

bool Character::set_primary_action(const char* alias, f32 speed) {
    const ShortName name = resolve_action(alias);
    return _layers.count() > 0 && _layers[0].set_action(name, _skeleton, speed);
}

void Character::force_primary_action(const char* alias, f32 speed) {
    const ShortName name = resolve_action(alias);
    if (_layers.count() > 0)
        _layers[0].force_action(name, _skeleton, speed);
}

void Character::enqueue_primary_action(const char* alias) {
    const ShortName name = resolve_action(alias);
    if (_layers.count() > 0 && _layers[0].queue.count() < ActionLayer::MaxQueued)
        _layers[0].queue.push_back(name);
}

bool Character::set_secondary_action(const char* alias, f32 speed) {
    const ShortName name = resolve_action(alias);
    return _layers.count() > 1 && _layers[1].set_action(name, _skeleton, speed);
}

bool Character::set_additive_action(const char* alias, f32 speed) {
    const ShortName name = resolve_action(alias);
    return _layers.count() > 2 && _layers[2].set_action(name, _skeleton, speed);
}

void Character::set_idle_action(u32 layer_type, const char* alias) {
    ActionLayer* layer = layer_of(layer_type);
    if (!layer)
        return;
    layer->idle.clear();
    layer->idle.push_back(resolve_action(alias));
}

void Character::set_action_param(u32 i, f32 value) {
    if (_layers.count() == 0)
        return;
    CArray<f32, ActionState::ParamCount>& parameters = _layers[0].state.parameters;
    if (!ASSERT_TEXT(i < parameters.count(), "i<_size") || i >= parameters.count())
        return;
    parameters[i] = value;
}

void Character::set_primary_action_value(const char* alias, f32 delay) {
    const ShortName name = resolve_action(alias);
    if (_layers.count() == 0 || !_layers[0].state.action || _layers[0].state.action->name.hash() != name.hash())
        return;
    ActionState& state = _layers[0].state;
    state.auto_deactivation |= ActionState::autoPending;
    state.auto_deactivation_delay = delay;
}

void Character::set_primary_action_auto_deactivation(const char* alias, bool on) {
    const ShortName name = resolve_action(alias);
    if (_layers.count() == 0 || !_layers[0].state.action || _layers[0].state.action->name.hash() != name.hash())
        return;
    ActionState& state = _layers[0].state;
    state.auto_deactivation =
        u8(on ? state.auto_deactivation | ActionState::autoOn : state.auto_deactivation & ~ActionState::autoOn);
    const cfg_CharacterAction::BlendOut& out = state.action->motion.blend_out;
    if (on && out.lin_damping > 0.0f)
        set_body_damping(out.lin_damping, out.lin_damping_k);
    else
        set_default_body_damping();
}

bool Character::primary_action_active(const char* alias) const {
    const ShortName name = resolve_action(alias);
    return _layers.count() > 0 && _layers[0].is_active() && _layers[0].state.action &&
           _layers[0].state.action->name.hash() == name.hash();
}

bool Character::primary_attack_action_active() const {
    return _layers.count() > 0 && _layers[0].is_active() && _layers[0].state.action &&
           _layers[0].state.action->is_attack;
}

bool Character::any_action_in_range(const char* usage) const {
    const u32 key = usage ? StringUtil::hash(usage) : 0u;
    for (const ActionLayer& layer : _layers) {
        if (!layer.is_active() || !layer.state.action)
            continue;
        f32 t = layer.state.normalised_time();
        if (layer.state.action->hold_last_pose && t > 1.0f)
            t = 1.0f;
        for (const cfg_CharacterAction::TimeRange& range : layer.state.action->time_range)
            if (range.usage.hash() == key && range.begin <= t && t <= range.end)
                return true;
    }
    return false;
}

bool Character::primary_action_interruptible() const {
    if (_layers.count() == 0 || !_layers[0].is_active() || !_layers[0].state.action)
        return true;
    const ActionState& state = _layers[0].state;
    const cfg_CharacterAction::Interrupt& rule = state.action->interrupt;
    if (!rule.is_enabled)
        return state.is_finished();
    if (rule.any_time)
        return true;
    const f32 t = state.normalised_time();
    if (t > rule.time_range.begin - Eps)
        return t < rule.time_range.end + Eps || state.is_finished();
    return state.is_finished();
}

void Character::set_action_tracing(bool on) {
    s_tracing = on;
    Log::note(CharacterAliasMaps::Channel, "action tracing %s\n", on ? "enabled" : "disabled");
}

bool Character::action_tracing() {
    return s_tracing;
}

void Character::start_impulsive_torque(const Vector3& torque, f32 time) {
    _torque = torque;
    _torque_remaining = time;
    _torque_total = time;
}

void Character::set_body_damping(f32 damping, f32 k) {
    PhysicalRepresentation* physical = physical_representation();
    if (physical && physical->part_count() > 0)
        physical->set_part_linear_damping(0, damping, k);
}

} // namespace game3d
