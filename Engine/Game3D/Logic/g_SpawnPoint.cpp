#include "Engine/Game3D/Logic/g_SpawnPoint.h"

#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_Actor.h"

#include <cstring>

namespace game3d {

namespace {

constexpr f32 PeriodTolerance = 0.001f;
constexpr f32 MaxPeriod = 1000.0f;
constexpr u32 MaxStringChars = 27;

Array<SpawnPoint*>& points() {
    static Array<SpawnPoint*> list;
    return list;
}

Vector3& focus() {
    static Vector3 point(0.0f, 0.0f, 0.0f);
    return point;
}

ResourcePool*& pool() {
    static ResourcePool* p = nullptr;
    return p;
}

const ShortName& set_class_key() {
    static const ShortName key(SpawnPoint::Set::ClassName);
    return key;
}

f32 clamp_period(f32 period) {
    if (period <= -PeriodTolerance)
        return 0.0f;
    if (period - MaxPeriod >= PeriodTolerance)
        return MaxPeriod;
    return period;
}

Matrix4 transform_of(const Quaternion& q, const Vector3& position) {
    Matrix4 m;
    Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
    m.set_column(3, position);
    return m;
}

} // namespace

void SpawnPoint::initialize_module() {
    if (pool())
        return;
    pool() = new ResourcePoolT<Set>(Set::ClassName);
    ResourceCache::Instance()->register_class(pool());
}

void SpawnPoint::uninitialize_module() {
    remove_all();
    if (!pool())
        return;
    ResourceCache::Instance()->unregister_class(pool());
    delete pool();
    pool() = nullptr;
}

void SpawnPoint::add_set(const char* set_name) {
    add_set(set_name, Matrix4());
}

void SpawnPoint::add_set(const char* set_name, const Matrix4& placement) {
    const char* name = set_name ? set_name : "";
    Resource* found = ResourceCache::Instance()->find_by_id(set_class_key(), StringUtil::hash(name));
    if (!found) {
        Log::error(LogChannel, "SpawnPointSet named \"%s\" not found, spawn-points not added\n", name);
        return;
    }
    const Set* set = static_cast<const Set*>(found);
    Array<SpawnPoint*>& list = points();
    for (u32 i = 0; i < set->count(); ++i) {
        const Desc& d = set->record(i);
        SpawnPoint* p = new SpawnPoint();
        p->_index = list.count();
        list.push_back(p);
        Matrix4 world;
        Matrix4::multiply(&world, placement, transform_of(d.orientation, d.position));
        p->_position = world.translation();
        Quaternion::from_matrix(&world, &p->_orientation);
        // A record whose name resolves to no string gives the empty name with hash 0.
        p->_name = d.name ? d.name : "";
        p->_name_hash = d.name ? StringUtil::hash(d.name) : 0;
        p->_type = d.type;
        p->_period = clamp_period(d.period);
        p->_priority_offset = truncated_priority(d.priority_offset);
        p->_vis_distance_sq = d.vis_distance_sq;
        p->_class_name = d.class_name;
        p->_subclass_name = d.subclass_name;
        p->_label = d.label;
        p->_behaviour = d.behaviour;
        p->_script = d.script;
        p->_record = &d;
        p->_flags = flagEnabled;
    }
}

u32 SpawnPoint::count() {
    return points().count();
}

SpawnPoint* SpawnPoint::get(u32 index) {
    if (index >= points().count()) {
        Log::warning(LogChannel, "invalid spawn-point index (%u/%u) returning null-ptr\n", index, points().count());
        return nullptr;
    }
    return points()[index];
}

void SpawnPoint::set_enabled(SpawnPoint* point, bool enabled) {
    if (!point)
        return;
    point->_flags = enabled ? u8(point->_flags | flagEnabled) : u8(point->_flags & ~flagEnabled);
}

bool SpawnPoint::has_number_var(const SpawnPoint* point, const char* name) {
    if (!point || !point->_record)
        return false;
    const u32 hash = StringUtil::hash(name ? name : "");
    const VarArray& vars = point->_record->numbers;
    for (u32 i = 0; i < vars.count; ++i)
        if (vars.data[i].name_hash == hash)
            return true;
    return false;
}

f32 SpawnPoint::number_var(const SpawnPoint* point, const char* name) {
    if (!point || !point->_record)
        return 0.0f;
    const u32 hash = StringUtil::hash(name ? name : "");
    const VarArray& vars = point->_record->numbers;
    for (u32 i = 0; i < vars.count; ++i)
        if (vars.data[i].name_hash == hash)
            return vars.data[i].number();
    return 0.0f;
}

void SpawnPoint::set_focus_point(const Vector3& position) {
    focus() = position;
}

const Vector3& SpawnPoint::focus_point() {
    return focus();
}

void SpawnPoint::update_spawners(f32) {
    const Vector3& f = focus();
    Array<SpawnPoint*>& list = points();
    for (u32 i = 0; i < list.count(); ++i) {
        SpawnPoint* p = list[i];
        if (!p->enabled() || p->_type != typeOnce)
            continue;
        const f32 dx = f.x - p->_position.x, dy = f.y - p->_position.y, dz = f.z - p->_position.z;
        if (!(p->_vis_distance_sq > dx * dx + dy * dy + dz * dz))
            continue;
        p->fire();
    }
}

void SpawnPoint::fire() {
    Actor::CreateDesc desc;
    desc.class_name = _class_name;
    desc.subclass_name = _subclass_name;
    desc.world = transform_of(_orientation, _position);
    desc.label = _label;
    desc.behaviour = _behaviour;
    desc.spawn_point = i32(_index);
    desc.priority_offset = _priority_offset;
    desc.flags = (_record->flags & 1u) ? u8(Actor::CreateDesc::flagHidden) : u8(0);
    const VarArray& numbers = _record->numbers;
    if (numbers.count > Actor::CreateDesc::MaxNumberVars)
        Log::warning(LogChannel, "spawner \"%s\" number-var count exceeds maximum (%u > %u), some variables ignored\n",
                     _name, numbers.count, Actor::CreateDesc::MaxNumberVars);
    desc.number_var_count =
        numbers.count < Actor::CreateDesc::MaxNumberVars ? numbers.count : Actor::CreateDesc::MaxNumberVars;
    for (u32 i = 0; i < desc.number_var_count; ++i)
        desc.number_vars[i] = {numbers.data[i].name_hash, numbers.data[i].number()};
    const VarArray& booleans = _record->booleans;
    if (booleans.count > Actor::CreateDesc::MaxBooleanVars)
        Log::warning(LogChannel, "spawner \"%s\" boolean-var count exceeds maximum (%u > %u), some variables ignored\n",
                     _name, booleans.count, Actor::CreateDesc::MaxBooleanVars);
    desc.boolean_var_count =
        booleans.count < Actor::CreateDesc::MaxBooleanVars ? booleans.count : Actor::CreateDesc::MaxBooleanVars;
    for (u32 i = 0; i < desc.boolean_var_count; ++i)
        desc.boolean_vars[i] = {booleans.data[i].name_hash, u8(booleans.data[i].value != 0)};
    const VarArray& strings = _record->strings;
    if (strings.count > Actor::CreateDesc::MaxStringVars)
        Log::warning(LogChannel, "spawner \"%s\" string-var count exceeds maximum (%u > %u), some variables ignored\n",
                     _name, strings.count, Actor::CreateDesc::MaxStringVars);
    desc.string_var_count =
        strings.count < Actor::CreateDesc::MaxStringVars ? strings.count : Actor::CreateDesc::MaxStringVars;
    for (u32 i = 0; i < desc.string_var_count; ++i) {
        desc.string_vars[i].name_hash = strings.data[i].name_hash;
        char text[MaxStringChars + 1] = {};
        if (const char* value = strings.data[i].text)
            std::strncpy(text, value, MaxStringChars);
        desc.string_vars[i].value = FixedString<32>(text);
    }
    Actor* actor = Actor::create(&desc);
    if (actor && _script && *_script) {
        ScriptThreadArgs args;
        args.add_number("", f64(actor->uid()));
        ScriptThread::create(_script, &args);
    }
    _flags = u8(_flags & ~flagEnabled);
}

void SpawnPoint::remove_all() {
    Array<SpawnPoint*>& list = points();
    for (u32 i = 0; i < list.count(); ++i)
        delete list[i];
    list = Array<SpawnPoint*>();
}

} // namespace game3d
