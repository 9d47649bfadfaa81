#include "Engine/Game3D/Actor/g_Actor.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Sort.h"
#include "Core/mem/mem_SpareList.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Visual/v_MultiMesh.h"

#include <new>

#include <cstring>

namespace game3d {

namespace {

constexpr const char* Channel = "game3d::Actor";
constexpr const char* GroupScope = "game3d::BehaviorGroup<game3d::Actor>";

u32 tag_type_hash() {
    static const u32 hash = StringUtil::hash(Actor::TagTypeName);
    return hash;
}

// The script class "Actor" is registered when the program starts; its rows come with the actor's script table.
[[maybe_unused]] const bool s_type_info_registered = ScriptableBase::register_type_info(&Actor::type_info());

// The waypoint lists and the sleeping parts' bits of actors that have gone, with their storage, for the actors made
// after them: a summons made after another sets its waypoints and, put to sleep, notes its parts in storage already
// made. Lists longer than a few blocks are not kept. Made on first need and never destroyed, so no list is freed
// after the allocators at the process's end. Main thread only, as the actors.
constexpr u32 MaxSpareLists = 64;
constexpr u32 MaxKeptWaypointCapacity = 64;
constexpr u32 SleepingPartsReserved = 64;
SpareValues<Array<Vector3>, MaxSpareLists> s_spare_waypoints;
SpareValues<BitArray, MaxSpareLists> s_spare_parts;

void keep_lists(Array<Vector3>& waypoints, BitArray& parts) {
    if (waypoints.capacity() != 0 && waypoints.capacity() <= MaxKeptWaypointCapacity) {
        if (Array<Vector3>* place = s_spare_waypoints.place_to_keep()) {
            waypoints.clear();
            *place = static_cast<Array<Vector3>&&>(waypoints);
        }
    }
    if (parts.capacity() != 0) {
        if (BitArray* place = s_spare_parts.place_to_keep()) {
            parts.resize(0);
            parts.swap(*place);
        }
    }
}

void take_kept_waypoints(Array<Vector3>& waypoints) {
    if (waypoints.capacity() != 0)
        return;
    if (Array<Vector3>* kept = s_spare_waypoints.kept())
        waypoints = static_cast<Array<Vector3>&&>(*kept);
}

} // namespace

// ---- number variables of an owner ----

u32 SharedDataOwner::lower_bound(u32 id) const {
    return containers::lower_bound(_vars.data(), _vars.count(), [id](const Var& v) { return v.id < id; });
}

bool SharedDataOwner::set_number_var(u32 id, f32 value) {
    const u32 at = lower_bound(id);
    if (at < _vars.count() && _vars.data()[at].id == id) {
        _vars.data()[at].value = value;
        return true;
    }
    const Var var{id, value};
    return _vars.insert_raw(at, 1, &var) != Array<Var>::npos;
}

bool SharedDataOwner::number_var(u32 id, f32& value) const {
    const u32 at = lower_bound(id);
    if (at < _vars.count() && _vars.data()[at].id == id) {
        value = _vars.data()[at].value;
        return true;
    }
    Log::error(GroupScope, "unknown variable [%08X], returning zero\n", id);
    value = 0.0f;
    return false;
}

// ---- the behaviour group ----

void BehaviorGroup::period_step(Behavior* behavior, u32 dt_ms) {
    if (behavior->period_ms == 0) {
        behavior->update(dt_ms);
        return;
    }
    u32 sum = behavior->accumulated_ms + dt_ms;
    if (sum < behavior->period_ms) {
        behavior->accumulated_ms = sum;
        return;
    }
    sum %= behavior->period_ms;
    behavior->accumulated_ms = sum;
    behavior->update(dt_ms);
}

void BehaviorGroup::update(u32 dt_ms) {
    for (Behavior* b = _exclusive; b; b = b->next) {
        if (!b->enabled || !b->can_run())
            continue;
        if (b != _current) {
            if (_current)
                _current->stop();
            b->start();
            _current = b;
        }
        period_step(b, dt_ms);
        break;
    }
    for (Behavior* b = _concurrent; b; b = b->next)
        if (b->enabled && b->can_run())
            period_step(b, dt_ms);
}

void BehaviorGroup::insert(Behavior* behavior, List list) {
    if (!behavior) {
        Log::error(GroupScope, "null behaviour, ignoring insertion\n");
        return;
    }
    Behavior** link = list == listExclusive ? &_exclusive : &_concurrent;
    while (*link && (*link)->priority > behavior->priority)
        link = &(*link)->next;
    behavior->next = *link;
    *link = behavior;
    behavior->owner = this;
    behavior->on_inserted();
}

void BehaviorGroup::stop_all() {
    if (_current)
        _current->stop();
    _current = nullptr;
    for (Behavior* list : {_exclusive, _concurrent})
        for (Behavior* b = list; b; b = b->next) {
            b->accumulated_ms = 0;
            b->reset();
        }
}

void BehaviorGroup::draw(RenderDX9& device) {
    if (_current && _current->enabled)
        _current->draw(device);
    for (Behavior* b = _concurrent; b; b = b->next)
        if (b->enabled)
            b->draw(device);
}

i32 BehaviorGroup::query(const char* name) const {
    if (!name)
        return 0;
    for (Behavior* list : {_exclusive, _concurrent})
        for (Behavior* b = list; b; b = b->next) {
            const char* own = b->name();
            if (own && std::strcmp(own, name) == 0)
                return b->query();
        }
    return 0;
}

// ---- the actor ----

VisualWorld3D::Scene* Actor::s_scene = nullptr;
KDTree* Actor::s_kd_tree = nullptr;
u32 Actor::s_ground_mask = 0;
i32 Actor::s_counters[3] = {-1, -1, -1};
u32 Actor::s_uid_counter = 0;
Actor* (*Actor::find_by_uid)(u32 uid) = nullptr;

Actor::Actor(const ShortName* class_name, const ShortName* subclass_name) : _uid(++s_uid_counter) {
    Handle::create(_handle, this, HandleType);
    if (class_name)
        _class_name.assign(class_name->text());
    _class_id = _class_name.hash();
    if (subclass_name)
        _subclass_name = *subclass_name;
    _tags.set_type(tag_type_hash());
    // Actors come and go all the time: the node lists its parts in the storage a gone one kept.
    take_kept_child_list();
    take_kept_waypoints(_waypoints.waypoints);
}

void Actor::keep_room_for_sleepers(u32 count) {
    while (s_spare_parts.count() < count) {
        BitArray made;
        if (!made.resize(SleepingPartsReserved))
            return;
        made.resize(0);
        BitArray* place = s_spare_parts.place_to_keep();
        if (!place)
            return;
        made.swap(*place);
    }
}

void Actor::take_kept_parts_active() {
    if (_parts_active.capacity() != 0)
        return;
    if (BitArray* kept = s_spare_parts.kept())
        _parts_active.swap(*kept);
}

Actor::~Actor() {
    VisualRepresentation::give_back(_visual);
    _visual = nullptr;
    keep_child_list();
    keep_lists(_waypoints.waypoints, _parts_active);
    // A full handle table left the null handle (its assertion was reported at construction).
    if (!_handle.is_null())
        Handle::release(_handle);
}

const HString& Actor::class_name() const {
    static const HString name("game3d.Actor");
    return name;
}

void Actor::center(BoundingSphere& out) {
    out = _physical ? _physical->part_center(0) : BoundingSphere(world_position(), 0.0f);
}

void Actor::dump() {
    ActorList::dump(*this);
}

void Actor::on_spawned(const char* behaviour_name) {
    (void)behaviour_name;
    _activation_flags &= u8(~(activationDeactivated | activationFoundFar));
    _spawn_position = world_position();
    _dyn_response.impulse = Vector3(0, 0, 0);
    _dyn_response.impulse_hold = 0.0f;
    _dyn_response.forces_pending = false;
    if (_physical)
        _saved_body_type = i32(_physical->part_body_type(0));
    if (_visual)
        for (u32 i = 0; i < _visual->part_count(); ++i) {
            const VisualRepresentation::Part* part = _visual->part(i);
            if (part->type == VisualRepresentation::partParticleSystem && part->object)
                static_cast<vfx::ParticleSystem*>(part->object)->set_owner_uid(_uid);
        }
}

void Actor::release() {
    if (_parent_actor)
        detach(_parent_actor, this);
    if (_visual) {
        for (u32 i = 0; i < _visual->part_count(); ++i) {
            const VisualRepresentation::Part* part = _visual->part(i);
            if (part->type == VisualRepresentation::partMultiMesh && part->object)
                part->object->release_children();
        }
        _visual->clear();
    }
    _generic_animations.clear();
    _rep_animations.clear();
}

bool Actor::build_visual_representation(const VisualRepresentation::Descriptor& descriptor) {
    if (!_visual) {
        _visual = VisualRepresentation::take();
        if (_visual)
            _visual->set_step_signal(&_visual_stepping);
    }
    if (!_visual) {
        Log::error(Channel, "no memory for the visual representation of {%u}\n", _uid);
        return false;
    }
    return _visual->load(descriptor, this);
}

void Actor::add_event_listener(EventListener* listener) {
    if (!listener)
        return;
    for (EventListener* held : _listeners)
        if (held == listener)
            return;
    for (EventListener*& slot : _listeners)
        if (!slot) {
            slot = listener;
            return;
        }
}

void Actor::remove_event_listener(EventListener* listener) {
    for (EventListener*& slot : _listeners)
        if (slot == listener && listener) {
            slot = nullptr;
            return;
        }
}

bool Actor::has_number_var(u32 name_hash) const {
    return SharedData::actors().has_number_var(_uid, name_hash);
}
f32 Actor::number_var(u32 name_hash) const {
    return SharedData::actors().number_var(_uid, name_hash);
}
bool Actor::has_boolean_var(u32 name_hash) const {
    return SharedData::actors().has_boolean_var(_uid, name_hash);
}
bool Actor::boolean_var(u32 name_hash) const {
    return SharedData::actors().boolean_var(_uid, name_hash);
}

void Actor::set_position(f32 x, f32 y, f32 z) {
    Matrix4 local;
    local.set_column(3, Vector3(x, y, z));
    set_local_xform(local);
    place_at(x, y, z);
    if (_physical)
        _physical->update_collision_filters();
}

void Actor::set_world_matrix(const Matrix4& matrix, bool refresh_physics) {
    set_local_xform(matrix);
    place(matrix);
    if (refresh_physics && _physical)
        _physical->update_collision_filters();
}

void Actor::set_linear_velocity_magnitude(f32 speed) {
    if (_physical)
        _physical->set_linear_velocity(world_xform().column(2) * speed);
}

void Actor::apply_impulse(f32 ix, f32 iy, f32 iz, f32 px, f32 py, f32 pz) {
    if (_physical)
        _physical->apply_part_impulse(0, Vector3(ix, iy, iz), Vector3(px, py, pz));
}

void Actor::clear_motion_constraints() {
    for (MotionConstraint& c : _constraints)
        c = MotionConstraint();
}

void Actor::clear_waypoints() {
    _waypoints.waypoints.clear();
    _waypoints.active = false;
    _waypoints.last_reached = false;
    _waypoints.follow_uid = 0;
}

void Actor::set_waypoint(f32 x, f32 y, f32 z, f32 threshold) {
    _waypoints.waypoints.clear();
    if (_waypoints.waypoints.push_back(Vector3(x, y, z)) == Array<Vector3>::npos)
        Log::error(Channel, "no memory for a waypoint, ignoring it\n");
    _waypoints.active = _waypoints.waypoints.count() != 0;
    _waypoints.last_reached = false;
    _waypoints.threshold = threshold;
    _waypoints.follow_uid = 0;
    _waypoints.path_changed = true;
}

void Actor::set_target_point(const Vector3& point) {
    _targeting.target_point = point;
    _targeting.target_uid = 0;
}

void Actor::set_target_actor(u32 uid) {
    _targeting.target_uid = uid;
    if (Actor* target = find_by_uid ? find_by_uid(uid) : nullptr)
        _targeting.target_point = target->world_position();
}

void Actor::lock_on_target(bool lock) {
    u8& flags = _targeting.flags;
    if (!(flags & TargetingControl::targetLocked))
        flags &= u8(~(TargetingControl::targetYawRateApplied | TargetingControl::targetStopRequested));
    flags = lock ? u8(flags | TargetingControl::targetLocked) : u8(flags & ~TargetingControl::targetLocked);
    flags |= TargetingControl::targetLockChanged;
}

void Actor::set_targetting_torque(f32 torque) {
    ASSERT_TEXT(torque > 1e-6f, "torque > Mathf::Epsilon");
    _targeting.flags |= TargetingControl::targetTorqueMode;
    _targeting.torque = torque;
}

void Actor::set_targetting_velocity(f32 velocity) {
    ASSERT_TEXT(velocity > 1e-6f, "velocity > Mathf::Epsilon");
    _targeting.flags &= u8(~TargetingControl::targetTorqueMode);
    _targeting.yaw_rate = velocity;
}

bool Actor::has_dyn_response() const {
    return _dyn_response.forces_pending || _dyn_response.impulse_hold > 1e-6f;
}

void Actor::add_dyn_response_impulse(f32 x, f32 y, f32 z) {
    _dyn_response.impulse = _dyn_response.impulse + Vector3(x, y, z);
    _dyn_response.impulse_hold = 1.0f;
}

void Actor::add_dyn_response_force(f32 x, f32 y, f32 z, f32 w) {
    if (_dyn_response.force_count >= MaxForces)
        return;
    _dyn_response.forces[_dyn_response.force_count++] = Force{x, y, z, w};
}

void Actor::clear_dyn_response() {
    _dyn_response.impulse = Vector3(0, 0, 0);
    _dyn_response.impulse_hold = 0.0f;
    _dyn_response.forces_pending = false;
}

// ---- the module ----

void Actor::initialize_module() {
    const bool scene_free = ASSERT_TEXT(!s_scene, "!_Scene");
    const bool tree_free = ASSERT_TEXT(!s_kd_tree, "!_KDTree");
    if (scene_free)
        s_scene = VisualWorld3D::Instance()->add_scene(SceneName);
    if (tree_free)
        s_kd_tree = new KDTree();
    if (!TagSet::is_registered(TagTypeName))
        TagSet::register_type(TagTypeName);
    static bool shadow_created = false;
    if (!shadow_created) {
        shadow_created = true;
        ScriptableBase::create_shadow(type_info());
    }
    // The counters table only grows: they are registered once per process.
    if (s_counters[0] < 0) {
        s_counters[0] = FrameStats::register_counter("game3d'actor-count.total", "total", FrameStats::AllGroups);
        s_counters[1] = FrameStats::register_counter("game3d'actor-count.active", "active", FrameStats::AllGroups);
        s_counters[2] =
            FrameStats::register_counter("game3d'character-count.active", "char.active", FrameStats::AllGroups);
    }
    s_ground_mask = TagSet::mask_from_names("CollisionGroup", "ground");
    BasePrototype::register_tables();
}

void Actor::uninitialize_module() {
    if (s_scene)
        VisualWorld3D::Instance()->remove_scene(s_scene);
    s_scene = nullptr;
    delete s_kd_tree;
    s_kd_tree = nullptr;
}

} // namespace game3d
