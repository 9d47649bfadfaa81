#include "Engine/Game3D/Kinds/g_Decoration.h"

#include "Core/base/Log.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Actor/g_Actor_script.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_DecorationModule.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_PropSet.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"

#include <new>
#include <strings.h>

namespace game3d {

namespace {

constexpr f32 Epsilon = 0.000001f;

class DecorationClass : public Decoration::Class {
public:
    DecorationClass() : Decoration::Class(Decoration::ClassName, Decoration::Channel) {}

    Actor* create(const char* subclass, const Matrix4* world) override {
        const DecorationPrototype* prototype = prototypes().find(subclass);
        if (!prototype) {
            Log::error(Decoration::Channel, "can't create Decoration of unknown sub-class \"%s\"\n",
                       subclass ? subclass : "");
            return nullptr;
        }
        const ShortName subclass_name(prototype->subclass.text());
        Decoration* decoration = new (std::nothrow) Decoration(&Decoration::ClassName, &subclass_name);
        if (!decoration) {
            Log::error(Decoration::Channel, "no memory for a Decoration of sub-class \"%s\"\n", subclass);
            return nullptr;
        }
        decoration->set_tag(prototype->tags.mask());
        decoration->set_offset_from_prototype(*prototype);
        decoration->build_visual_representation(prototype->visual);
        decoration->bind_rep_animations(*prototype);
        decoration->bind_generic_animations(*prototype);
        if (!StringUtil::is_empty(prototype->default_visual_skin.text()))
            decoration->select_skin_by_name(prototype->default_visual_skin.text());
        decoration->set_up(*prototype);
        decoration->set_default_behaviour(prototype->default_behaviour.text());
        Actor::init_vars_from_prototype(decoration);
        decoration->set_world_matrix(world ? *world : Matrix4(), false);
        return decoration;
    }
};

// The decorations' shared generator.
struct Generator {
    u32 s0 = 0xABCDABCDu, s1 = 0xDEADBEAFu, s2 = 0xBEBEBEBEu;
};
Generator& generator() {
    static Generator g;
    return g;
}

// The objects overlapping a phantom, one list for every decoration's pass.
Array<CollisionObject*>& overlap_scratch() {
    static Array<CollisionObject*> list;
    return list;
}

// Calls f on every multi-mesh part's mesh object, in part order.
template <class F> void for_each_mesh(Actor& actor, F f) {
    VisualRepresentation* visual = actor.visual_representation();
    if (!visual)
        return;
    for (u32 i = 0; i < visual->part_count(); ++i) {
        const VisualRepresentation::Part* part = visual->part(i);
        if (part->type == VisualRepresentation::partMultiMesh && part->object)
            f(*static_cast<VisualMultiMesh*>(part->object));
    }
}

f32 clamp_scale(f32 v) {
    if (v - 0.01f <= -0.001f)
        return 0.01f;
    if (v - 1000.0f >= 0.001f)
        return 1000.0f;
    return v;
}

// ---- the script table "Decoration" ----

using actor_script::to_uid;

// The decoration of the uid, or null after the error naming the function.
Decoration* find_decoration(u32 uid, const char* function) {
    Actor* actor = ActorList::find_by_uid(uid);
    if (!actor) {
        Log::error(Decoration::Channel, "Actor with uid %u not found, ignoring %s\n", uid, function);
        return nullptr;
    }
    if (actor->class_id() != Decoration::ClassName.hash()) {
        Log::error(Decoration::Channel, "Actor with uid %u is not Decoration (%s), ignoring %s\n", uid,
                   actor->actor_class_name().text(), function);
        return nullptr;
    }
    return static_cast<Decoration*>(actor);
}

int decor_start_animation(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* name = args.pop_string();
    if (Decoration* d = find_decoration(to_uid(args.pop_number()), "StartAnimation"))
        d->start_animation(name, 1.0f);
    return 0;
}

int decor_start_animation_scaled(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const f32 scale = f32(args.pop_number());
    const char* name = args.pop_string();
    if (Decoration* d = find_decoration(to_uid(args.pop_number()), "StartAnimationScaled"))
        d->start_animation(name, scale);
    return 0;
}

int decor_animation_is_complete(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    const Decoration* d = find_decoration(to_uid(args.pop_number()), "AnimationIsComplete");
    return script::push_bool(L, d ? d->animation_is_complete() : true);
}

int decor_enable_object_collision(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    if (Decoration* d = find_decoration(to_uid(args.pop_number()), "EnableObjectCollision"))
        d->activate_collision(true);
    return 0;
}

int decor_disable_object_collision(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    if (Decoration* d = find_decoration(to_uid(args.pop_number()), "DisableObjectCollision"))
        d->activate_collision(false);
    return 0;
}

int decor_set_single_collision(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const bool on = args.pop_bool();
    if (Decoration* d = find_decoration(to_uid(args.pop_number()), "SetSingleCollision"))
        d->set_single_collision(on);
    return 0;
}

int decor_set_collision_action_none(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    if (Decoration* d = find_decoration(to_uid(args.pop_number()), "SetCollisionActionNone"))
        d->set_collision_action_none();
    return 0;
}

int decor_set_collision_scale(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const Vector3 scale = args.pop_vector();
    if (Decoration* d = find_decoration(to_uid(args.pop_number()), "SetCollisionScale"))
        d->set_collision_scale(scale);
    return 0;
}

// The record joins the scripting system's registry before the main code runs.
bool ensure_type_info() {
    static bool registered = false;
    ScriptableBase::register_once(&Decoration::type_info(), registered);
    return registered;
}
[[maybe_unused]] const bool s_type_info_registered = ensure_type_info();

} // namespace

const ShortName Decoration::ClassName("Decoration");

Decoration::Decoration(const ShortName* class_name, const ShortName* subclass_name) : Actor(class_name, subclass_name) {
    ensure_type_info();
}

Decoration::~Decoration() {
    destroy_volume();
}

// ---- set-up ----

void Decoration::set_up(const DecorationPrototype& prototype) {
    const DecorationPrototype::Collision& c = prototype.collision;
    _action = c.action.value();
    _action_param = ShortName(c.action_param.text());
    _flags = u8((c.die_on_collision ? flagDieOnCollision : 0) | (c.single_collision ? flagSingleCollision : 0) |
                (c.continous_collision ? flagContinuousCollision : 0) |
                (prototype.lifetime_limited ? flagLifetimeLimited : 0));
    _remaining_lifetime = prototype.lifetime;
    build_volume(c);
    set_behaviour_period(BehaviourPeriod);
    enable_behaviours(true);
}

void Decoration::build_volume(const DecorationPrototype::Collision& c) {
    destroy_volume();
    const u32 groups = c.groups.mask();
    const u32 mask = c.mask.mask();
    if (groups == 0 && mask == 0 && !c.collide_objects)
        return;
    const u32 count = c.shape.count();
    if (count == 1) {
        const DecorationPrototype::Shape& s = c.shape[0];
        _shape = CollisionShape::create(s.type.value(), s.extent.x, s.extent.y, s.extent.z);
    } else {
        CollisionShape::CompoundChild children[DecorationPrototype::MaxShapes];
        for (u32 i = 0; i < count && i < DecorationPrototype::MaxShapes; ++i) {
            const DecorationPrototype::Shape& s = c.shape[i];
            Matrix4 at;
            at.set_column(3, s.offset);
            children[i] = CollisionShape::CompoundChild{i32(s.type.value()), s.extent.x, s.extent.y, s.extent.z, at};
        }
        _shape = CollisionShape::create_compound(count, children);
    }
    if (!_shape) {
        Log::error(Channel, "no collision shape for \"%s\" {%u}\n", subclass_name().text(), uid());
        return;
    }
    CollisionObject* object = nullptr;
    if (c.collide_objects) {
        _static_object = CollisionObject::create(_shape, i32(groups), i32(mask));
        object = _static_object;
    } else {
        _phantom = Phantom::create(_shape, i32(groups), i32(mask));
        if (_phantom)
            _phantom->set_listener(this);
        object = _phantom;
    }
    if (object) {
        object->set_usertype(CollisionUserType);
        object->set_owner(static_cast<Actor*>(this));
    }
}

void Decoration::destroy_volume() {
    Phantom::release(_phantom);
    _phantom = nullptr;
    CollisionObject::destroy(_static_object);
    _static_object = nullptr;
    CollisionShape::destroy(_shape);
    _shape = nullptr;
}

// ---- the primary interface ----

void Decoration::center(BoundingSphere& out) {
    if (_static_object)
        out = _static_object->center();
    else if (_phantom)
        out = _phantom->center();
    else
        out = BoundingSphere(world_position(), 0.001f);
}

void Decoration::aabb(AABB& out) {
    if (_static_object) {
        out = _static_object->aabb();
    } else if (_phantom) {
        out = _phantom->aabb();
    } else {
        const Vector3 p = world_position();
        const Vector3 d(0.001f, 0.001f, 0.001f);
        out = AABB(p - d, p + d);
    }
}

bool Decoration::select_skin_by_name(const char* name) {
    for_each_mesh(*this, [name](VisualMultiMesh& mesh) {
        const u32 skins = mesh.skin_count();
        for (u32 i = 0; name && i < skins; ++i) {
            const char* skin = mesh.skin_name(i);
            if (skin && strcasecmp(skin, name) == 0) {
                mesh.select_skin(i);
                return;
            }
        }
        Log::warning(Channel, "ignoring unknown skin \"%s\"\n", name ? name : "");
    });
    return true;
}

bool Decoration::select_skin(u32 index) {
    for_each_mesh(*this, [index](VisualMultiMesh& mesh) { mesh.select_skin(index); });
    return true;
}

void Decoration::on_spawned(const char* behaviour_name) {
    Actor::on_spawned(behaviour_name);
    _mesh = KindSkins::first_mesh(*this);
    _target = nullptr;
    const SharedData& vars = SharedData::actors();
    const char* looped = vars.has_string_var(uid(), "animation") ? vars.string_var(uid(), "animation") : nullptr;
    const char* once =
        vars.has_string_var(uid(), "animation_once") ? vars.string_var(uid(), "animation_once") : nullptr;
    if (!StringUtil::is_empty(looped) && _mesh) {
        if (bind_clip(looped)) {
            _animation.set_looped(true);
            _animation.rewind();
            _speed_scale = 1.0f;
        }
        if (_target)
            _animation.advance(f32(next_random() % 10000u) / 10000.0f, nullptr, nullptr);
    } else if (!StringUtil::is_empty(once) && _mesh) {
        if (bind_clip(once)) {
            _animation.set_looped(false);
            _animation.rewind();
            _speed_scale = 1.0f;
        }
    }
    start_scripted_behaviour(behaviour_name);
}

void Decoration::release() {
    destroy_volume();
    _target = nullptr;
    _mesh = nullptr;
    release_children();
    Actor::release();
}

void Decoration::periodic_update(u32 period_ms) {
    if (!(_flags & flagLifetimeLimited))
        return;
    _remaining_lifetime -= i32(period_ms);
    if (_remaining_lifetime <= 0)
        Actor::kill(this);
}

void Decoration::place_at(f32 x, f32 y, f32 z) {
    CollisionObject* objects[2] = {_phantom, _static_object};
    for (CollisionObject* object : objects) {
        if (!object)
            continue;
        Matrix4 m;
        object->matrix(m);
        const Vector3 at = Vector3(x, y, z) - m.transform_vector(pivot());
        object->set_position(at.x, at.y, at.z);
    }
}

void Decoration::reserved_hook3(u32 a, u32 b, u32 c) {
    (void)a;
    (void)b;
    (void)c;
    Log::warning("", "not-implemented function %s called\n", "game3d::Decoration::_on__rotate_to");
}

void Decoration::place(const Matrix4& world) {
    Matrix4 m = world;
    m.set_column(3, world.transform_point(-pivot()));
    if (_phantom)
        _phantom->set_matrix(m);
    if (_static_object)
        _static_object->set_matrix(m);
}

void Decoration::on_collision_activated(bool on) {
    if (_phantom)
        _phantom->set_enabled(on);
    if (_static_object)
        _static_object->set_enabled(on);
}

void Decoration::dump_details() {
    DecorationModule::dump_collision_action(_action, _action_param.text());
}

// ---- the frame ----

void Decoration::update(f32 dt_ms) {
    Actor::update(dt_ms);
    if (_mesh && _target) {
        _animation.advance(0.001f * dt_ms * _speed_scale, nullptr, nullptr);
        apply_pose();
        if (animation_is_complete())
            _target = nullptr;
    }
    if (_phantom && (_flags & flagContinuousCollision) && !(_flags & flagSingleCollision)) {
        Array<CollisionObject*>& touching = overlap_scratch();
        _phantom->overlapping_objects(touching);
        for (u32 i = 0; i < touching.count(); ++i) {
            CollisionObject* object = touching[i];
            if (object && object->usertype() == CollisionUserType && react(static_cast<Actor*>(object->owner())))
                break;
        }
    }
}

void Decoration::apply_pose() {
    const u32 parts = _target->part_count();
    if (parts == 0 || !_pose.ensure(parts))
        return;
    for (u32 i = 0; i < parts; ++i) {
        _pose.matrix(i) = Matrix4();
        _pose.rotation(i) = Quaternion(0, 0, 0, 1);
        _pose.translation(i) = Vector3(0, 0, 0);
    }
    _animation.sample(&_pose);
    for (u32 i = 0; i < parts; ++i) {
        const Quaternion& q = _pose.rotation(i);
        Matrix4& m = _pose.matrix(i);
        Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
        m.set_column(3, _pose.translation(i));
    }
    _target->set_part_local_xforms(&_pose.matrix(0), parts);
}

void Decoration::on_enter(CollisionObject* object) {
    if (object && object->usertype() == CollisionUserType)
        react(static_cast<Actor*>(object->owner()));
}

bool Decoration::react(Actor* other) {
    bool killed = false;
    if (other) {
        switch (_action) {
        case collisionActionGameEvent:
            if (EventRegistry::world().has(_action_param.hash())) {
                Event event;
                event.id = _action_param.hash();
                event.set_actor(StringUtil::hash("decor"), "decor", this);
                event.set_actor(StringUtil::hash("actor"), "actor", other);
                World::Instance()->dispatch_event(event);
            } else {
                Log::error(ReactionChannel, "unknown event \"%s\" in %s.%s {%u}\n", _action_param.text(),
                           actor_class_name().text(), subclass_name().text(), uid());
            }
            break;
        case collisionActionBehaviourEvent:
            SharedData::actors().set_number_var(uid(), StringUtil::hash(DecorationModule::TargetUidVar),
                                                f32(other->uid()));
            ScriptedBehaviour::fire_event(uid(), _action_param.text());
            break;
        case collisionActionScript: {
            ScriptThreadArgs args;
            args.add_number("decor_uid", f64(uid()));
            args.add_number("actor_uid", f64(other->uid()));
            ScriptThread::create(_action_param.text(), &args);
            if (_flags & flagDieOnCollision) {
                if (_phantom)
                    _phantom->set_enabled(false);
                Actor::kill(this);
                killed = true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (_flags & flagSingleCollision)
        activate_collision(false);
    return killed;
}

// ---- what scripts drive ----

bool Decoration::bind_clip(const char* name) {
    const MeshSkeleton* skeleton = _mesh->skeleton();
    _target = skeleton ? static_cast<MultiPartObject3D*>(const_cast<MeshSkeleton*>(skeleton))
                       : static_cast<MultiPartObject3D*>(_mesh);
    return _animation.set_clip(_target, name, 1.0f, false);
}

void Decoration::start_animation(const char* name, f32 speed_scale) {
    if (!_mesh)
        return;
    if (bind_clip(name)) {
        _animation.set_looped(false);
        _animation.rewind();
        _speed_scale = speed_scale;
    }
}

bool Decoration::animation_is_complete() const {
    return !_animation.looped() && _animation.time() > _animation.duration() - Epsilon;
}

void Decoration::set_single_collision(bool on) {
    _flags = on ? u8(_flags | flagSingleCollision) : u8(_flags & ~flagSingleCollision);
}

void Decoration::set_collision_scale(const Vector3& scale) {
    if (_shape)
        _shape->set_scale(clamp_scale(scale.x), clamp_scale(scale.y), clamp_scale(scale.z));
}

// ---- the generator and the module ----

u32 Decoration::next_random() {
    Generator& g = generator();
    const u32 out = g.s1;
    const u32 t = g.s0 + g.s1 + g.s2;
    g.s0 = g.s1;
    g.s1 = g.s2;
    g.s2 = (t << 1) | ((t & 0x70000000u) ? 1u : 0u);
    return out;
}

void Decoration::reset_generator() {
    generator() = Generator();
}

Decoration::Class& Decoration::actor_class() {
    static DecorationClass object;
    return object;
}

void Decoration::initialize_module() {
    Actor::register_class(&actor_class());
    DecorationModule::initialize();
    static bool shadow_created = false;
    if (!shadow_created && ensure_type_info()) {
        shadow_created = true;
        ScriptableBase::create_shadow(type_info());
    }
}

void Decoration::uninitialize_module() {
    Actor::unregister_class(&actor_class());
}

const ScriptableBase::TypeInfo& Decoration::type_info() {
    using SB = ScriptableBase;
    static const SB::Entry entries[] = {
        {SB::kindFunction, "StartAnimation", 2, &decor_start_animation},
        {SB::kindFunction, "StartAnimationScaled", 3, &decor_start_animation_scaled},
        {SB::kindFunction, "AnimationIsComplete", 1, &decor_animation_is_complete},
        {SB::kindFunction, "EnableObjectCollision", 1, &decor_enable_object_collision},
        {SB::kindFunction, "DisableObjectCollision", 1, &decor_disable_object_collision},
        {SB::kindFunction, "SetSingleCollision", 2, &decor_set_single_collision},
        {SB::kindFunction, "SetCollisionActionNone", 1, &decor_set_collision_action_none},
        {SB::kindFunction, "SetCollisionScale", 2, &decor_set_collision_scale},
        {SB::kindEnd, nullptr, 0, nullptr},
    };
    static const SB::TypeInfo info{"Decoration", entries};
    return info;
}

} // namespace game3d
