// Creation, ground snapping and kill of actors, the actor processor, and the animations an actor binds from its
// prototype.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_RepAni.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/v_Scene.h"

#include <new>

namespace game3d {

namespace {

constexpr const char* Channel = "game3d::Actor";

ActorProcessor* s_processor = nullptr;

void reset_spatial_index() {
    if (KDTree* tree = Actor::kd_tree())
        tree->reset(0);
    ActorList::set_index_valid(false);
}

// Lifts the actor onto the ground below it (the level's clip mesh, else the bodies of the collision group
// "ground") when its box reaches below the ground; an actor above the ground stays.
void lift_onto_ground(Actor& actor) {
    AABB box;
    actor.aabb(box);
    const Vector3 p = actor.world_position();
    PhysWorld* physics = PhysWorld::Instance();
    f32 ground = 0.0f;
    if (ClipMesh* clip = physics->clipmesh()) {
        // The distance is written only on a hit.
        f32 d = -1.0f;
        clip->ray_test(Vector3(p.x, p.y + 5.0f, p.z), Vector3(0.0f, -1.0f, 0.0f), d);
        if (d < 0.0f)
            return;
        ground = p.y + 5.0f - d;
    } else {
        const f32 h = box.max_pt.y - box.min_pt.y;
        RayHit hit;
        if (!physics->ray_test(p.x, p.y + h, p.z, p.x, p.y - h, p.z, i32(Actor::ground_mask()), hit))
            return;
        ground = p.y + h - hit.distance;
    }
    const f32 lift = ground - box.min_pt.y;
    if (!(lift > 0.0f))
        return;
    Matrix4 world = actor.world_xform();
    world.m[7] += lift;
    actor.set_local_xform(world);
    actor.place(world);
}

// One representation animation per "representation_animation" track of the prototype, bound to the actor's visual
// representation: the actor's representation animations are replaced by one entry per track; a track whose
// "rc_name" binds is started on the representation, looped by "looped", advanced by
// StartTimeGenerator::representation() when "random_start_time" is set and kept with "auto_start"; one that does
// not bind leaves an empty entry.
void bind_representation_tracks(Actor& actor, const BasePrototype& prototype) {
    VisualRepresentation& visual = *actor.visual_representation();
    const auto& tracks = prototype.representation_animation.track;
    RepAniSet& set = actor.rep_animations();
    if (!set.reset(tracks.count())) {
        Log::error(Channel, "no memory for the representation animations of {%u}\n", actor.uid());
        return;
    }
    for (u32 i = 0; i < tracks.count(); ++i) {
        const BasePrototype::Track& track = tracks.data()[i];
        RepAniSet::Slot* slot = set.slot(i);
        RepAni* animation = new (std::nothrow) RepAni();
        if (!animation || !animation->bind(track.rc_name.text(), visual)) {
            delete animation;
            *slot = RepAniSet::Slot{nullptr, false};
            continue;
        }
        animation->start(visual);
        animation->set_looping(track.looped != 0);
        if (track.random_start_time)
            animation->update(StartTimeGenerator::representation().next_seconds(), visual);
        *slot = RepAniSet::Slot{animation, track.auto_start != 0};
    }
}

} // namespace

Actor* Actor::create(const CreateDesc* desc) {
    if (!desc) {
        Log::error(Channel, "no creation descriptor, no actor created\n");
        return nullptr;
    }
    ActorClass* actor_class = desc->class_name ? find_class(StringUtil::hash(desc->class_name)) : nullptr;
    if (!actor_class) {
        Log::error(Channel, "can't create actor of unknown class \"%s\"\n", desc->class_name ? desc->class_name : "");
        return nullptr;
    }
    Actor* actor = actor_class->create(desc->subclass_name, &desc->world);
    if (!actor)
        return nullptr;
    if (ActorList::live().push_back(actor) == Array<Actor*>::npos) {
        Log::error(Channel, "no memory for the actor list, actor {%u} not created\n", actor->uid());
        delete actor;
        return nullptr;
    }
    actor->_spawn_point = desc->spawn_point;
    if (desc->label)
        actor->_label.assign(desc->label);
    actor->add_event_listener(actor);
    if (actor->_visual) {
        actor->_visual->insert_into_scene(s_scene);
        actor->_visual->add_priority(desc->priority_offset);
    }
    actor->set_hidden((desc->flags & CreateDesc::flagHidden) != 0);
    if (desc->flags & CreateDesc::flagSnapToGround)
        lift_onto_ground(*actor);
    actor->on_spawned(desc->behaviour);
    actor->set_enabled(true);
    if (s_scene)
        s_scene->insert(actor);
    SharedData& store = SharedData::actors();
    const u32 numbers =
        desc->number_var_count < CreateDesc::MaxNumberVars ? desc->number_var_count : CreateDesc::MaxNumberVars;
    for (u32 i = 0; i < numbers; ++i)
        store.set_number_var(actor->_uid, desc->number_vars[i].name_hash, desc->number_vars[i].value);
    const u32 booleans =
        desc->boolean_var_count < CreateDesc::MaxBooleanVars ? desc->boolean_var_count : CreateDesc::MaxBooleanVars;
    for (u32 i = 0; i < booleans; ++i)
        store.set_boolean_var(actor->_uid, desc->boolean_vars[i].name_hash, desc->boolean_vars[i].value != 0);
    const u32 strings =
        desc->string_var_count < CreateDesc::MaxStringVars ? desc->string_var_count : CreateDesc::MaxStringVars;
    for (u32 i = 0; i < strings; ++i)
        store.set_string_var(actor->_uid, desc->string_vars[i].name_hash, desc->string_vars[i].value.text());
    if (s_processor)
        s_processor->on_created(actor);
    ActorList::set_index_valid(false);
    return actor;
}

Actor* Actor::spawn_at(const char* cls, const char* subcls, f32 x, f32 y, f32 z, const char* label) {
    Matrix4 world;
    world.set_column(3, Vector3(x, y, z));
    const CreateDesc desc = CreateDesc::make(cls, subcls, world, label);
    return create(&desc);
}

Actor* Actor::spawn(const char* cls, const char* subcls, const Matrix4* world, const char* label) {
    const CreateDesc desc = CreateDesc::make(cls, subcls, world ? *world : Matrix4(), label);
    return create(&desc);
}

void Actor::kill(Actor* actor) {
    if (!actor)
        return;
    if (ActorList::live_index(actor) == Array<Actor*>::npos || ActorList::is_dead(actor)) {
        reset_spatial_index();
        return;
    }
    if (s_processor)
        s_processor->on_killed(actor);
    if (actor->_physical)
        actor->_physical->set_collision_active(false);
    actor->on_collision_activated(false);
    // Its particle systems stop emitting and stay where they are while their particles run out.
    if (actor->_visual)
        actor->_visual->remove_from_scene(s_scene, true);
    if (s_scene)
        s_scene->remove(actor);
    actor->set_enabled(false);
    if (actor->_parent_actor)
        detach(actor->_parent_actor, actor);
    actor->on_killed();
    if (ActorList::dead().push_back(actor) == Array<Actor*>::npos)
        Log::error(Channel, "no memory for the dead list, actor {%u} is not deleted\n", actor->_uid);
    // The hooks above may have added actors; the entry keeps its index (entries leave only by compaction).
    const u32 at = ActorList::live_index(actor);
    if (at != Array<Actor*>::npos)
        ActorList::live()[at] = nullptr;
    reset_spatial_index();
}

void Actor::kill_all() {
    Array<Actor*>& live = ActorList::live();
    for (u32 i = 0; i < live.count(); ++i)
        if (Actor* actor = live[i]) {
            ScriptedBehaviour::remove_if_any(actor->_uid);
            kill(actor);
        }
}

void Actor::set_processor(ActorProcessor* processor) {
    if (ASSERT_TEXT(!s_processor, "!_Processor"))
        s_processor = processor;
}

void Actor::clear_processor(ActorProcessor* processor) {
    if (ASSERT_TEXT(s_processor == processor, "_Processor == processor"))
        s_processor = nullptr;
}

ActorProcessor* Actor::processor() {
    return s_processor;
}

void Actor::set_offset_from_prototype(const BasePrototype& prototype) {
    _pivot = Vector3(prototype.pivot.x, prototype.pivot.y, prototype.pivot.z);
}

void Actor::bind_rep_animations(const BasePrototype& prototype) {
    if (!_visual) {
        Log::error(Channel, "actor {%u} %s.%s has no visual representation, ignoring representation animations\n", _uid,
                   _class_name.text(), _subclass_name.text());
        return;
    }
    bind_representation_tracks(*this, prototype);
}

void Actor::bind_generic_animations(const BasePrototype& prototype) {
    static const ani2::GenericAnimation::Target targets[3] = {
        {"pos_x", 0, 1, {0, 0, 0, 0}}, {"pos_y", 1, 1, {0, 0, 0, 0}}, {"pos_z", 2, 1, {0, 0, 0, 0}}};
    const auto& tracks = prototype.actor_animation.track;
    if (!_generic_animations.reset(tracks.count())) {
        Log::error(Channel, "no memory for the generic animations of {%u}\n", _uid);
        return;
    }
    for (u32 i = 0; i < tracks.count(); ++i) {
        const BasePrototype::Track& track = tracks.data()[i];
        GenericAnimationSet::Slot* slot = _generic_animations.slot(i);
        ani2::GenericAnimation* animation = new (std::nothrow) ani2::GenericAnimation();
        if (!animation || !animation->bind(track.rc_name.text())) {
            delete animation;
            *slot = GenericAnimationSet::Slot{nullptr, false};
            continue;
        }
        animation->bind_targets(3, targets);
        animation->rewind();
        animation->set_looped(track.looped != 0);
        if (track.random_start_time)
            animation->advance(StartTimeGenerator::generic().next_seconds());
        *slot = GenericAnimationSet::Slot{animation, track.auto_start != 0};
    }
}

} // namespace game3d
