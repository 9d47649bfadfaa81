// The actor's per-frame base step, its bounds and ray pick, the behaviour, collision and representation switches,
// the scripted behaviour start, the actor tag names, and the shadow settings and pass.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringPool.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_RepAni.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_Scene.h"

#include <cmath>
#include <cstring>

namespace game3d {

namespace {

constexpr u32 ShadowTextChars = 59;
constexpr f32 ForceEpsilon = 1e-6f;

char s_shadow_clipmesh_tags[ShadowTextChars + 1] = {};
char s_shadow_sptree_name[ShadowTextChars + 1] = {};
f32 s_shadow_geometry_offset = 0.01f;
// No operation reads the spatial tree by name yet; the index is reset whenever the name is set.
i32 s_shadow_sptree_index = -1;

void copy_setting(char* out, const char* text) {
    const size_t n = std::min<size_t>(std::strlen(text), ShadowTextChars);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The actor tag names, which the tag-set type keeps by pointer.
StringPool& tag_names() {
    static StringPool pool;
    return pool;
}

// A frame's milliseconds as the behaviours count them: truncated, non-positive or NaN as 0.
u32 whole_ms(f32 dt_ms) {
    if (!(dt_ms > 0.0f))
        return 0;
    return dt_ms >= 4294967296.0f ? 0xFFFFFFFFu : u32(dt_ms);
}

} // namespace

const char Actor::NoBehaviour[] = "";

void Actor::update_rep_animations(f32 dt) {
    for (u32 i = 0; i < _rep_animations.count(); ++i) {
        RepAniSet::Slot* slot = _rep_animations.slot(i);
        if (!slot->playing || !slot->animation)
            continue;
        slot->animation->update(dt, *_visual);
        if (!slot->animation->looping() && slot->animation->time() > slot->animation->duration() - 1e-5f)
            slot->playing = false;
    }
}

void Actor::update_generic_animations(f32 dt) {
    for (u32 i = 0; i < _generic_animations.count(); ++i) {
        GenericAnimationSet::Slot* slot = _generic_animations.slot(i);
        ani2::GenericAnimation* animation = slot->animation;
        if (!slot->playing || !animation)
            continue;
        animation->advance(dt);
        if (animation->value_count() && ASSERT_TEXT(animation->value_count() >= 3, "value_count >= 3")) {
            const f32* v = animation->values();
            Matrix4 world = world_xform();
            world.set_column(3, Vector3(_spawn_position.x + v[0], _spawn_position.y + v[1], _spawn_position.z + v[2]));
            set_local_xform(world);
            place(world);
        }
        if (!animation->looped() && animation->time() > animation->duration())
            slot->playing = false;
    }
}

void Actor::update_flagged(f32 dt_ms) {
    if (_state_flags & stateBehavioursEnabled) {
        const u32 ms = whole_ms(dt_ms);
        _behaviours.update(ms);
        _period_accumulator += ms;
        if (_behaviour_period == 0) {
            // A period of 0 fires once in a frame that has time accumulated.
            if (_period_accumulator > 0) {
                periodic_update(0);
                _period_accumulator = 0;
            }
        } else {
            while (_period_accumulator > _behaviour_period) {
                periodic_update(_behaviour_period);
                _period_accumulator -= _behaviour_period;
            }
        }
    }

    if (_motion_flags & motionAutoSnap)
        snap_to_ground();

    if (_motion_flags & motionZLocked) {
        Matrix4 world = world_xform();
        world.m[11] = _locked_z;
        set_local_xform(world);
        place(world);
    }

    if ((_state_flags & stateVelocityLimit) && _physical) {
        const Vector3 v = _physical->part_linear_velocity(0);
        const f32 speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (speed > _velocity_limit) {
            const Vector3 u = speed > 1e-6f ? v * (1.0f / speed) : v;
            _physical->set_linear_velocity(u * _velocity_limit);
        }
    }
}

void Actor::draw(RenderDX9& device, u32 pass) {
    if (pass == 2)
        _behaviours.draw(device);
}

void Actor::aabb(AABB& out) {
    if (_physical) {
        out = _physical->part_aabb(0);
        return;
    }
    const Vector3 p = world_position();
    out.min_pt = Vector3(p.x - 0.1f, p.y - 0.1f, p.z - 0.1f);
    out.max_pt = Vector3(p.x + 0.1f, p.y + 0.1f, p.z + 0.1f);
}

Actor* Actor::ray_pick(const Vector3& origin, const Vector3& direction, u32 collision_mask, Vector3* hit_point) {
    const f32 length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    const Vector3 u = length > 1e-6f ? direction * (1.0f / length) : direction;
    const Vector3 end = origin + u * 1000.0f;
    RayHit hit;
    if (!PhysWorld::Instance()->ray_test_usertype(origin, end, CollisionUserType, i32(collision_mask), hit) ||
        !hit.object)
        return nullptr;
    if (!ASSERT_TEXT(hit.object->usertype() == CollisionUserType, "res.object->usertype() == cutActor"))
        return nullptr;
    if (hit_point)
        *hit_point = origin + u * hit.distance;
    return static_cast<Actor*>(hit.object->owner());
}

void Actor::enable_behaviours(bool on) {
    if (on) {
        _state_flags |= stateBehavioursEnabled;
        set_enabled(true);
    } else {
        _state_flags &= u8(~stateBehavioursEnabled);
        _behaviours.stop_all();
    }
}

void Actor::activate_collision(bool on) {
    if (_physical)
        _physical->set_collision_active(on);
    on_collision_activated(on);
}

void Actor::start_scripted_behaviour(const char* name) {
    if (name == NoBehaviour)
        return;
    if (!name || !*name)
        name = _default_behaviour.text();
    if (name && *name)
        ScriptedBehaviour::create_by_desc(_uid, name);
}

void Actor::limit_linear_velocity(bool on, f32 max_speed) {
    _state_flags = on ? u8(_state_flags | stateVelocityLimit) : u8(_state_flags & ~stateVelocityLimit);
    _velocity_limit = max_speed;
}

void Actor::lock_z(bool on, f32 z) {
    _motion_flags = on ? u8(_motion_flags | motionZLocked) : u8(_motion_flags & ~motionZLocked);
    _locked_z = z;
}

// ---- the representation pass-throughs ----

void Actor::set_color(f32 r, f32 g, f32 b, f32 a) {
    if (!_visual)
        return;
    for (u32 i = 0; i < _visual->part_count(); ++i) {
        const VisualRepresentation::Part* part = _visual->part(i);
        if (part->type == VisualRepresentation::partMultiMesh && part->object)
            static_cast<VisualMultiMesh*>(part->object)->set_color(r, g, b, a);
    }
}

void Actor::activate_representation_part(u32 index, bool on) {
    if (_visual)
        _visual->activate_part(index, on);
}

void Actor::activate_representation_part_by_name(const char* uid, bool on) {
    if (_visual)
        _visual->activate_part_by_uid(uid, on);
}

void Actor::deactivate_representation_part_delayed(u32 index, f32 delay) {
    if (_visual)
        _visual->deactivate_part_delayed(index, delay);
}

void Actor::hide_representation_part(u32 index, bool hidden) {
    if (_visual)
        _visual->hide_part(index, hidden);
}

void Actor::hide_representation_part_by_name(const char* uid, bool hidden) {
    if (_visual)
        _visual->hide_part_by_uid(uid, hidden);
}

void Actor::start_representation_part_animation(u32 index, const char* name, bool looped) {
    if (!_visual)
        return;
    if (ActorClass* actor_class = find_class(class_id()))
        name = actor_class->resolve_alias(subclass_id(), name);
    if (looped)
        _visual->start_part_animation_looped(index, name);
    else
        _visual->start_part_animation(index, name);
}

void Actor::set_scene_cull_param(f32 value) {
    if (s_scene)
        s_scene->set_cull_param(value);
}

// ---- the tag names ----

void Actor::register_tags(const DataTree::Node* node) {
    if (!node)
        return;
    if (TagSet::is_registered(TagTypeName)) {
        TagSet::unregister_tags(TagTypeName);
        // No tag keeps a name of the pool now.
        tag_names().clear();
    }
    for (const DataTree::Node* child : node->children()) {
        if (std::strcmp(child->name(), "tag") != 0)
            continue;
        const DataTree::Attribute* name = child->find_attribute("name");
        if (!name)
            continue;
        if (!ASSERT_TEXT(name->type() == DataTree::typeString, "tag name is a string"))
            continue;
        const char* copy = tag_names().add(name->get_string());
        if (!copy)
            continue;
        if (!TagSet::is_registered(TagTypeName))
            TagSet::register_type(TagTypeName);
        TagSet::register_tag(TagTypeName, copy);
    }
}

u32 Actor::tag_mask(const char* names) {
    return TagSet::mask_from_names(TagTypeName, names);
}

// ---- the shadows ----

void Actor::set_shadow_clipmesh_tags(const char* tags) {
    if (tags)
        copy_setting(s_shadow_clipmesh_tags, tags);
}

void Actor::set_shadow_sptree_name(const char* name) {
    if (name && *name)
        copy_setting(s_shadow_sptree_name, name);
    s_shadow_sptree_index = -1;
}

void Actor::set_shadow_geometry_offset(f32 offset) {
    if (offset - 0.0001f <= -0.001f)
        s_shadow_geometry_offset = 0.0001f;
    else if (offset - 0.1f >= 0.001f)
        s_shadow_geometry_offset = 0.1f;
    else
        s_shadow_geometry_offset = offset;
}

const char* Actor::shadow_clipmesh_tags() {
    return s_shadow_clipmesh_tags;
}

const char* Actor::shadow_sptree_name() {
    return s_shadow_sptree_name;
}

f32 Actor::shadow_geometry_offset() {
    return s_shadow_geometry_offset;
}

void Actor::update_shadows(RenderDX9& device) {
    PhysWorld* physics = PhysWorld::Instance();
    u32 mask = 0;
    if (ClipMesh* clip = physics->clipmesh())
        mask = clip->tag_mask(s_shadow_clipmesh_tags);
    if (mask == 0)
        mask = 0xFFFFFFFFu;
    Array<Actor*>& live = ActorList::live();
    for (u32 i = 0; i < live.count(); ++i) {
        Actor* actor = live[i];
        if (!actor || !actor->_visual || !actor->_visual->shadow_state())
            continue;
        const Vector3 p = actor->world_position();
        actor->_visual->update_shadow(p.x, p.y, p.z, i32(mask), s_shadow_geometry_offset, device);
        device.begin();
        actor->_visual->draw_shadow(device);
        device.end();
    }
}

} // namespace game3d
