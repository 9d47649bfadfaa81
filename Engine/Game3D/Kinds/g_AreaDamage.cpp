#include "Engine/Game3D/Kinds/g_AreaDamage.h"

#include "Core/base/Debug.h"
#include "Core/da/da_TagSet.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_SegmentBillboard.h"

#include <new>

namespace game3d {

namespace {

constexpr f32 Epsilon = 0.000001f;
constexpr f32 ClampTolerance = 0.001f;

// The conventions' clamp to [0, 1]: at or below -0.001 gives 0, at or above 1.001 gives 1, the rest is kept.
f32 clamp_unit(f32 v) {
    if (v <= -ClampTolerance)
        return 0.0f;
    if (v - 1.0f >= ClampTolerance)
        return 1.0f;
    return v;
}

u32 energy_var() {
    static const u32 hash = StringUtil::hash("energy");
    return hash;
}

// The overlap list every area's steps share; it only grows.
Array<CollisionObject*>& overlap_list() {
    static Array<CollisionObject*> list;
    return list;
}

class AreaDamageClass : public AreaDamage::Class {
public:
    AreaDamageClass() : AreaDamage::Class(AreaDamage::ClassName, AreaDamage::Channel) {}

    Actor* create(const char* subclass, const Matrix4* world) override {
        const AreaDamagePrototype* prototype = prototypes().find(subclass);
        if (!prototype) {
            Log::error(AreaDamage::Channel, "can't create AreaDamage of unknown sub-class \"%s\"\n",
                       subclass ? subclass : "");
            return nullptr;
        }
        const ShortName subclass_name(prototype->subclass.text());
        AreaDamage* area = new (std::nothrow) AreaDamage(&AreaDamage::ClassName, &subclass_name);
        if (!area) {
            Log::error(AreaDamage::Channel, "no memory for an AreaDamage of sub-class \"%s\"\n", subclass);
            return nullptr;
        }
        area->set_tag(prototype->tags.mask());
        if (!area->build_from(*prototype)) {
            delete area;
            return nullptr;
        }
        Actor::init_vars_from_prototype(area);
        area->set_world_matrix(world ? *world : Matrix4(), false);
        return area;
    }
};

} // namespace

const ShortName AreaDamage::ClassName("AreaDamage");
u32 AreaDamage::s_collision_group = 0xFFFFFFFFu;
u32 AreaDamage::s_event_id = 0;

AreaDamage::AreaDamage(const ShortName* class_name, const ShortName* subclass_name)
    : Actor(class_name, subclass_name) {}

AreaDamage::~AreaDamage() {
    Phantom::release(_phantom);
    CollisionShape::destroy(_shape);
}

bool AreaDamage::build_from(const AreaDamagePrototype& prototype) {
    build_visual_representation(prototype.visual);
    Vector3 min_extent = prototype.collision.min_extent;
    f32* components[3] = {&min_extent.x, &min_extent.y, &min_extent.z};
    static const char* const names[3] = {"x", "y", "z"};
    for (u32 i = 0; i < 3; ++i)
        if (*components[i] <= Epsilon) {
            Log::warning(Channel, "min_extent.%s %g of sub-class \"%s\" is not above zero, using %g\n", names[i],
                         double(*components[i]), prototype.subclass.text(), double(MinExtentFloor));
            *components[i] = MinExtentFloor;
        }
    _shape = CollisionShape::create(prototype.collision.shape.value(), min_extent.x, min_extent.y, min_extent.z);
    if (_shape)
        _phantom = Phantom::create(_shape, 0.0f);
    if (!_phantom) {
        Log::error(Channel, "AreaDamage of sub-class \"%s\" has no collision shape (type %u), not created\n",
                   prototype.subclass.text(), prototype.collision.shape.value());
        return false;
    }
    _phantom->set_usertype(CollisionUserType);
    _phantom->set_owner(static_cast<Actor*>(this));
    _phantom->set_collision_filter(i32(s_collision_group), i32(prototype.collision.mask.mask()));
    _phantom->activate(true);
    _duration = prototype.duration;
    _min_extent = min_extent;
    _growth = Vector3(prototype.collision.max_extent) - min_extent;
    return true;
}

void AreaDamage::on_spawned(const char* behaviour_name) {
    (void)behaviour_name;
    _remaining = _duration;
    _step = Step;
    _accumulator = 0.0f;
    _finish_pending = true;
    SharedData::actors().set_number_var(uid(), energy_var(), 1.0f);
    const Matrix4& world = world_xform();
    if (_phantom)
        _phantom->set_matrix(world);
    set_enabled(true);
}

void AreaDamage::update(f32 dt_ms) {
    _accumulator += dt_ms * 0.001f;
    // A kill inside a step (a listener's, or the area's own finish) ends the steps of this frame.
    while (_accumulator > _step && enabled()) {
        step(_step);
        _accumulator -= _step;
    }
}

void AreaDamage::step(f32 h) {
    if (!ASSERT_TEXT(_duration > Epsilon, "duration > Mathf::Epsilon")) {
        // The step goes on: the remaining time runs out below and the area finishes.
    }
    _remaining -= h;
    if (_remaining <= 0.0f) {
        finish();
        return;
    }
    const f32 t = (_duration - _remaining) / _duration;
    const Vector3 s((_growth.x * t + _min_extent.x) / _min_extent.x, (_growth.y * t + _min_extent.y) / _min_extent.y,
                    (_growth.z * t + _min_extent.z) / _min_extent.z);
    const Vector3 p = world_xform().translation();
    const f32 reach = std::max(_min_extent.x, std::max(_min_extent.y, _min_extent.z)) +
                      std::max(_growth.x, std::max(_growth.y, _growth.z));
    const f32 share = (h / _duration) * (1.0f - t);
    Array<CollisionObject*>& list = overlap_list();
    if (_phantom)
        _phantom->overlapping_objects(list);
    else
        list.clear();
    for (u32 i = 0; i < list.count(); ++i) {
        CollisionObject* object = list[i];
        if (!object || object->usertype() != Actor::CollisionUserType || !object->owner())
            continue;
        Actor* actor = static_cast<Actor*>(object->owner());
        const Vector3 d = actor->world_xform().translation() - p;
        const Vector3 dir = d.safe_normalized();
        Event event;
        event.id = s_event_id;
        const f32 squared = d.x * d.x + d.y * d.y + d.z * d.z;
        ASSERT_TEXT(squared > -Epsilon, "val > -Epsilon");
        const f32 r = reach > 0.0f ? clamp_unit(std::sqrt(std::max(squared, 0.0f)) / reach) : 0.0f;
        const f32 falloff = 1.0f - r;
        event.set_actor(StringUtil::hash("area"), "area", this);
        event.set_actor(StringUtil::hash("actor"), "actor", actor);
        event.set_vector3f("dir", dir.x, dir.y, dir.z);
        const f32 energy = clamp_unit(falloff * share);
        SharedData::actors().set_number_var(uid(), energy_var(), energy);
        World::Instance()->dispatch_event(event);
    }
    if (_shape)
        _shape->set_scale(s.x, s.y, s.z);
    _scale = s;
}

void AreaDamage::finish() {
    bool sounding = false;
    if (VisualRepresentation* visual = visual_representation()) {
        for (u32 i = 0; i < visual->part_count(); ++i) {
            const VisualRepresentation::Part* part = visual->part(i);
            if (!part->object)
                continue;
            if (_finish_pending) {
                switch (part->type) {
                case VisualRepresentation::partParticleSystem:
                    static_cast<vfx::ParticleSystem*>(part->object)->set_running(false, 0);
                    break;
                case VisualRepresentation::partBillboard:
                    static_cast<DynamicBillboard*>(part->object)->set_opacity(0.0f);
                    break;
                case VisualRepresentation::partSegmentBillboard:
                    static_cast<SegmentBillboard*>(part->object)->set_opacity(0.0f);
                    break;
                case VisualRepresentation::partSound3D: {
                    // A looping sound never ends by itself: it stops with the other effects.
                    Sound3D* sound = static_cast<Sound3D*>(part->object);
                    if (sound->looping())
                        sound->stop();
                    break;
                }
                default:
                    break;
                }
            }
            if (part->type == VisualRepresentation::partSound3D && static_cast<Sound3D*>(part->object)->is_playing())
                sounding = true;
        }
    }
    if (!sounding)
        Actor::kill(this);
    _finish_pending = false;
}

void AreaDamage::on_killed() {
    if (_phantom)
        _phantom->set_enabled(false);
    set_enabled(false);
}

void AreaDamage::release() {
    Phantom::release(_phantom);
    _phantom = nullptr;
    CollisionShape::destroy(_shape);
    _shape = nullptr;
    release_children();
    Actor::release();
}

AreaDamage::Class& AreaDamage::actor_class() {
    static AreaDamageClass object;
    return object;
}

void AreaDamage::initialize_module() {
    Actor::register_class(&actor_class());
    EventRegistry::world().register_event(EventName);
    SharedData::actors().register_number_var("energy");
    s_event_id = StringUtil::hash(EventName);
}

void AreaDamage::uninitialize_module() {
    Actor::unregister_class(&actor_class());
}

void AreaDamage::set_collision_group(const char* names) {
    s_collision_group = TagSet::mask_from_names("CollisionGroup", names ? names : "");
}

} // namespace game3d
