#include "Engine/Game3D/Logic/g_Trigger.h"

#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/StringUtil.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Visual/v_Scene.h"
#include "Engine/Visual/v_World3D.h"

#include <strings.h>

namespace game3d {

namespace {

constexpr const char* ShapeEnum = "game3d.Trigger.Shape";
constexpr const char* ActionEnum = "game3d.Trigger.Action";
constexpr u32 WorldVarOwner = 1;
constexpr u32 AllTags = 0xFFFFFFFFu;
constexpr u32 InsideReserved = 16;

struct State {
    Trigger* list[Trigger::MaxTriggers] = {};
    u32 count = 0;
    VisualWorld3D::Scene* scene = nullptr;
    u32 next_id = 1;
    u32 group = 0xFFFFFFFFu;
    u32 mask = 0xFFFFFFFFu;
};

State& state() {
    static State s;
    return s;
}

VisualWorld3D::Scene* trigger_scene() {
    State& s = state();
    if (!s.scene)
        s.scene = VisualWorld3D::Instance()->add_scene(nullptr);
    return s.scene;
}

u32 hash_or_zero(const char* text) {
    return StringUtil::hash(text ? text : "");
}

// The stored value of an action: an event id or variable name hash, tag bits, or the entry's integer.
u32 action_value(u32 kind, i32 number, const char* text) {
    switch (kind) {
    case Trigger::actionGameEvent:
    case Trigger::actionActorEvent0:
    case Trigger::actionGameVarInc:
    case Trigger::actionGameVarDec:
    case Trigger::actionGameVarSet:
    case Trigger::actionGameVarClear:
        return hash_or_zero(text);
    case Trigger::actionActorSetTag:
    case Trigger::actionActorClearTag:
        return TagSet::mask_from_names(Actor::TagTypeName, text ? text : "");
    case Trigger::actionScript:
        return u32(number);
    default:
        return 0;
    }
}

Actor* actor_of(const CollisionObject* object) {
    return object && object->usertype() == Trigger::ActorUserType ? static_cast<Actor*>(object->owner()) : nullptr;
}

const char* const ActionNames[] = {"None",         "GameEvent",   "GameVarInc",  "GameVarDec",    "GameVarSet",
                                   "GameVarClear", "ActorEvent0", "ActorSetTag", "ActorClearTag", "Script"};

} // namespace

Trigger::~Trigger() {
    Phantom::release(_phantom);
    _phantom = nullptr;
    CollisionShape::destroy(_shape);
    _shape = nullptr;
    detach();
}

u32 Trigger::create_from_set(const char* set_name) {
    return create_from_set(set_name, Matrix4());
}

u32 Trigger::create_from_set(const char* set_name, const Matrix4& base) {
    const Handle handle = l3d::TriggerSet::find(set_name ? set_name : "");
    l3d::TriggerSet* set = static_cast<l3d::TriggerSet*>(Handle::get(handle));
    if (!set)
        return 0;
    State& s = state();
    u32 built = 0;
    for (u32 i = 0; i < set->count(); ++i) {
        const l3d::TriggerSet::Entry& e = set->entry(i);
        if (s.count >= MaxTriggers) {
            Log::error(LogChannel, "trigger set \"%s\": entry %u (\"%s\") refused, %u triggers exist already\n",
                       set_name, i, e.name ? e.name : "", MaxTriggers);
            continue;
        }
        Trigger* t = new Trigger();
        // Room for the crowd a trigger of the level holds at once (a wave of summons about a lair's gate), so that
        // the first actor to enter it takes no block in the middle of play.
        t->_inside.reserve(InsideReserved);
        trigger_scene()->insert(t);
        t->_id = s.next_id++;
        t->_entry = &e;
        s.list[s.count++] = t;
        Matrix4 local;
        Quaternion::to_matrix4(e.orientation.x, e.orientation.y, e.orientation.z, e.orientation.w, &local);
        local.set_column(3, e.position);
        Matrix4 placed;
        Matrix4::multiply(&placed, base, local);
        t->set_local_xform(placed);
        t->_half = Vector3(e.scale.x * 0.5f, e.scale.y * 0.5f, e.scale.z * 0.5f);
        u32 shape_type = 0;
        if (e.shape == l3d::shapeSphere) {
            shape_type = CollisionShape::typeSphere;
            t->_shape_kind = shapeSphere;
        } else if (e.shape == l3d::shapeBox) {
            shape_type = CollisionShape::typeBox;
            t->_shape_kind = shapeBox;
        }
        if (shape_type) {
            t->_shape = CollisionShape::create(shape_type, t->_half.x, t->_half.y, t->_half.z);
            ASSERT_MSG(t->_shape, "new_shape");
            t->_phantom = t->_shape ? Phantom::create(t->_shape, i32(s.group), i32(s.mask)) : nullptr;
            if (t->_phantom) {
                t->_phantom->set_usertype(TriggerUserType);
                t->_phantom->set_owner(t);
                t->_phantom->set_matrix(t->world_xform());
                t->_phantom->set_visualize(false);
                t->_phantom->set_listener(t);
            }
        }
        t->_tag_mask = e.actor_tags;
        t->_target = e.target;
        t->_enter_kind = e.enter_action;
        t->_enter_value = action_value(e.enter_action, e.enter_value, e.enter_string);
        t->_enter_script = e.enter_action == actionScript ? e.enter_string : nullptr;
        t->_leave_kind = e.leave_action;
        t->_leave_value = action_value(e.leave_action, e.leave_value, e.leave_string);
        t->_leave_script = e.leave_action == actionScript ? e.leave_string : nullptr;
        t->_flags = u8(((e.flags & l3d::TriggerSet::flagAutoReactivate) ? flagAutoReactivate : 0) |
                       ((e.flags & l3d::TriggerSet::flagActivateOnSpawn) ? flagActive : 0));
        if (t->active() && t->_phantom)
            t->_phantom->clear_update_flag();
        ++built;
    }
    return built;
}

void Trigger::set_collision_group_mask(const char* group_names, const char* mask_names) {
    State& s = state();
    s.group = TagSet::mask_from_names("CollisionGroup", group_names ? group_names : "");
    s.mask = TagSet::mask_from_names("CollisionGroup", mask_names ? mask_names : "");
    Log::note(LogChannel, "collision group/mask is  %s (%08X) / %s %08X\n", group_names ? group_names : "", s.group,
              mask_names ? mask_names : "", s.mask);
}

u32 Trigger::collision_group() {
    return state().group;
}

u32 Trigger::count() {
    return state().count;
}

Trigger* Trigger::get(u32 index) {
    return index < state().count ? state().list[index] : nullptr;
}

Trigger* Trigger::find(u32 id) {
    State& s = state();
    for (u32 i = 0; i < s.count; ++i)
        if (s.list[i]->_id == id)
            return s.list[i];
    return nullptr;
}

const l3d::SetVar* Trigger::var(const char* name) const {
    if (!_entry || !name)
        return nullptr;
    for (u32 i = 0; i < _entry->var_count && i < l3d::TriggerSet::MaxVars; ++i)
        if (_entry->vars[i].name && strcasecmp(_entry->vars[i].name, name) == 0)
            return &_entry->vars[i];
    return nullptr;
}

const char* Trigger::string_var(u32 id, const char* name) {
    const Trigger* t = find(id);
    if (!t) {
        Log::error(LogChannel, "no trigger with id %u found\n", id);
        return "";
    }
    const l3d::SetVar* v = t->var(name);
    return v && v->text ? v->text : "";
}

void Trigger::destroy_all() {
    State& s = state();
    if (s.scene) {
        VisualWorld3D::Instance()->remove_scene(s.scene);
        s.scene = nullptr;
    }
    for (u32 i = 0; i < s.count; ++i) {
        delete s.list[i];
        s.list[i] = nullptr;
    }
    s.count = 0;
}

const HString& Trigger::class_name() const {
    static const HString name(ClassName);
    return name;
}

void Trigger::draw(RenderDX9&, u32 pass) {
    if (pass != 2)
        return;
    const u32 colour = active() ? 0xFF60FF60u : 0xFF606060u;
    const Matrix4& world = world_xform();
    if (_shape_kind == shapeSphere)
        DbgDraw::sphere(world, _half.x, colour);
    else if (_shape_kind == shapeBox)
        DbgDraw::box(_half, world, colour);
}

void Trigger::bounding_sphere(BoundingSphere& out) {
    if (_phantom) {
        out = _phantom->center();
        return;
    }
    out.center = Vector3(0, 0, 0);
    out.radius = 10000.0f;
    out.radius_sq = 100000000.0f;
}

void Trigger::bounding_box(AABB& out) {
    if (_phantom)
        out = _phantom->aabb();
}

bool Trigger::passes(const Actor* actor) const {
    return _tag_mask == AllTags || actor->has_tag(_tag_mask);
}

void Trigger::on_enter(CollisionObject* object) {
    Actor* a = active() ? actor_of(object) : nullptr;
    if (!a || !passes(a))
        return;
    for (u32 i = 0; i < _inside.count(); ++i)
        if (_inside[i] == a)
            return;
    run(a, _enter_kind, _enter_value, _enter_script);
    if (!auto_reactivate())
        _flags = u8(_flags & ~flagActive);
    else
        _inside.push_back(a);
}

void Trigger::on_leave(CollisionObject* object) {
    Actor* a = actor_of(object);
    if (!a)
        return;
    const bool was_active = active();
    run(a, _leave_kind, _leave_value, _leave_script);
    for (u32 i = 0; i < _inside.count(); ++i)
        if (_inside[i] == a) {
            _inside.erase(_inside.data() + i);
            break;
        }
    if (!active() && auto_reactivate() && _phantom) {
        Array<CollisionObject*> overlapping;
        _phantom->overlapping_objects(overlapping);
        bool matching = false;
        for (u32 i = 0; i < overlapping.count() && !matching; ++i) {
            const Actor* other = actor_of(overlapping[i]);
            matching = other && passes(other);
        }
        if (!matching)
            _flags = u8(_flags | flagActive);
    }
    if (!was_active && !active() && _phantom)
        _phantom->suspend_contacts();
}

void Trigger::run(Actor* a, u32 kind, u32 value, const char* script) {
    switch (kind) {
    case actionGameEvent: {
        Event event;
        event.id = value;
        event.set_actor(StringUtil::hash("actor"), "actor", a);
        event.set_int("trigger", i32(_id));
        World::Instance()->dispatch_event(event);
        break;
    }
    case actionGameVarInc:
    case actionGameVarDec: {
        SharedData& vars = SharedData::world();
        const f32 now = vars.number_var(WorldVarOwner, value);
        vars.set_number_var(WorldVarOwner, value, now + (kind == actionGameVarInc ? 1.0f : -1.0f));
        break;
    }
    case actionGameVarSet:
    case actionGameVarClear:
        SharedData::world().set_boolean_var(WorldVarOwner, value, kind == actionGameVarSet);
        break;
    case actionActorEvent0: {
        Event event;
        event.id = value;
        for (u32 slot = 0; slot < Actor::MaxListeners; ++slot)
            if (EventListener* listener = a->event_listener(slot))
                listener->on_event(event);
        break;
    }
    case actionActorSetTag:
        a->set_tag(value);
        break;
    case actionActorClearTag:
        a->clear_tag(value);
        break;
    case actionScript: {
        ScriptThreadArgs args;
        args.add_number("trigger_id", f64(_id));
        args.add_number("actor_uid", f64(a->uid()));
        args.add_string("target_label", _target ? _target : "");
        ScriptThread::create(script ? script : "", &args);
        break;
    }
    default:
        break;
    }
}

namespace {

Trigger* trigger_or_message(u32 id) {
    Trigger* t = Trigger::find(id);
    if (!t)
        Log::error(Trigger::LogChannel, "no trigger with id %u found\n", id);
    return t;
}

int script_actor_is_touching(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const u32 id = u32(args.pop_number());
    const u32 uid = u32(args.pop_number());
    const Trigger* t = trigger_or_message(id);
    Actor* a = Actor::find_by_uid ? Actor::find_by_uid(uid) : nullptr;
    const bool touching =
        t && a && a->physical_representation() && a->physical_representation()->touches_trigger(t->phantom());
    return script::push_bool(L, touching);
}

int script_is_touched_by_actor(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* names = args.pop_string();
    const u32 id = u32(args.pop_number());
    const Trigger* t = trigger_or_message(id);
    u32 n = 0;
    if (t && t->phantom()) {
        const u32 mask = TagSet::mask_from_names(Actor::TagTypeName, names ? names : "");
        Array<CollisionObject*> overlapping;
        t->phantom()->overlapping_objects(overlapping);
        for (u32 i = 0; i < overlapping.count(); ++i) {
            const Actor* a = actor_of(overlapping[i]);
            n += a && a->has_tag(mask);
        }
    }
    return script::push_number(L, f64(n));
}

int script_number_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    const Trigger* t = trigger_or_message(u32(args.pop_number()));
    const l3d::SetVar* v = t ? t->var(name) : nullptr;
    // An integer variable gives its value as a number; the others their value word read as a float.
    const f64 value = !v ? 0.0 : v->type == l3d::SetVar::typeInt ? f64(v->as_int()) : f64(v->as_float());
    return script::push_number(L, value);
}

int script_boolean_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    const Trigger* t = trigger_or_message(u32(args.pop_number()));
    const l3d::SetVar* v = t ? t->var(name) : nullptr;
    return script::push_bool(L, v && v->as_bool());
}

int script_string_var(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    const Trigger* t = trigger_or_message(u32(args.pop_number()));
    const l3d::SetVar* v = t ? t->var(name) : nullptr;
    return script::push_string(L, v && v->text ? v->text : "");
}

} // namespace

const ScriptableBase::TypeInfo& Trigger::type_info() {
    static const ScriptableBase::Entry entries[] = {
        {ScriptableBase::kindFunction, "ActorIsTouchingTrigger", 2, &script_actor_is_touching},
        {ScriptableBase::kindFunction, "IsTouchedByActor", 2, &script_is_touched_by_actor},
        {ScriptableBase::kindFunction, "NumberVar", 2, &script_number_var},
        {ScriptableBase::kindFunction, "BooleanVar", 2, &script_boolean_var},
        {ScriptableBase::kindFunction, "StringVar", 2, &script_string_var},
        {ScriptableBase::kindEnd, nullptr, 0, nullptr},
    };
    static const ScriptableBase::TypeInfo info{"Trigger", entries};
    return info;
}

void Trigger::register_types() {
    if (!Enum::is_registered(ShapeEnum)) {
        Enum::register_type(ShapeEnum);
        Enum::register_item(ShapeEnum, shapeSphere, "Sphere");
        Enum::register_item(ShapeEnum, shapeBox, "Box");
    }
    if (!Enum::is_registered(ActionEnum)) {
        Enum::register_type(ActionEnum);
        for (u32 i = 0; i < sizeof(ActionNames) / sizeof(ActionNames[0]); ++i)
            Enum::register_item(ActionEnum, i, ActionNames[i]);
    }
    static bool registered = false;
    if (!registered) {
        ScriptableBase::register_once(&type_info(), registered);
        // The script state exists already: the table goes into it now, and into later states with the others.
        ScriptableBase::create_shadow(type_info());
    }
}

} // namespace game3d
