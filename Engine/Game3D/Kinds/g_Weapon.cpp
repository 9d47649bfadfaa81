// The weapon kind: its class object, the trigger commands and the timed shots, one launch, and the script table
// "Weapon".
#include "Engine/Game3D/Kinds/g_Weapon.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_ScriptBinding.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/World/g_SharedData.h"

#include <cmath>
#include <new>

namespace game3d {

namespace {

constexpr f32 Epsilon = 0.000001f;
constexpr f32 TwoPi = 6.283184f;

// The command names, compared by hash only.
struct Commands {
    ShortName pull{"PullTriggerPrimary"};
    ShortName release{"ReleaseTriggerPrimary"};
    ShortName single{"SetSingleMode"};
    ShortName burst{"SetBurstMode"};
    ShortName automatic{"SetAutoMode"};
    ShortName fire{"FirePrimary"};
    ShortName fire_secondary{"FireSecundary"};
    ShortName reload{"Reload"};
};
const Commands& commands() {
    static const Commands c;
    return c;
}

constexpr const char* const VarNames[] = {"target.x", "target.y", "target.z", "missile_velocity"};
const u32 TargetX = StringUtil::hash("target.x");
const u32 TargetY = StringUtil::hash("target.y");
const u32 TargetZ = StringUtil::hash("target.z");
const u32 MissileVelocity = StringUtil::hash("missile_velocity");
const u32 InitVelocity = StringUtil::hash("InitVelocity");

f32 range(RandomLEcuyer& random, f32 a, f32 b) {
    return a + random.next() * (b - a);
}

// The record joins the scripting system's registry before the main code runs; creation repeats it only if that
// failed.
bool ensure_type_info() {
    static bool registered = false;
    ScriptableBase::register_once(&Weapon::type_info(), registered);
    return registered;
}
[[maybe_unused]] const bool s_type_info_registered = ensure_type_info();

class WeaponClass : public Weapon::Class {
public:
    WeaponClass() : Weapon::Class(Weapon::ClassName, Weapon::Channel) {}

    Actor* create(const char* subclass, const Matrix4* world) override {
        const WeaponPrototype* prototype = prototypes().find(subclass);
        if (!prototype) {
            Log::error(Weapon::Channel, "can't create Weapon of unknown sub-class \"%s\"\n", subclass ? subclass : "");
            return nullptr;
        }
        const ShortName subclass_name(prototype->subclass.text());
        Weapon* weapon = new (std::nothrow) Weapon(&subclass_name, *prototype);
        if (!weapon) {
            Log::error(Weapon::Channel, "no memory for a Weapon of sub-class \"%s\"\n", subclass);
            return nullptr;
        }
        ensure_type_info();
        weapon->set_tag(prototype->tags.mask());
        weapon->build_visual_representation(prototype->visual);
        Actor::init_vars_from_prototype(weapon);
        weapon->set_world_matrix(world ? *world : Matrix4(), false);
        return weapon;
    }

    // A subclass the table does not list yet is added, as add_prototype does.
    bool reload_prototype(const char* subclass, const DataTree::Node* node) override {
        if (subclass && !prototypes().find(subclass))
            return prototypes().add(subclass, node);
        return Weapon::Class::reload_prototype(subclass, node);
    }
};

} // namespace

const ShortName Weapon::ClassName("Weapon");

Weapon::Weapon(const ShortName* subclass_name, const WeaponPrototype& prototype)
    : Item(&ClassName, subclass_name), _cfg(prototype.weapon) {}

void Weapon::on_spawned(const char* behaviour_name) {
    Item::on_spawned(behaviour_name);
    SharedData& vars = SharedData::actors();
    vars.set_number_var(uid(), TargetX, 0.0f);
    vars.set_number_var(uid(), TargetY, 0.0f);
    vars.set_number_var(uid(), TargetZ, 0.0f);
    _mode = modeSingle;
    _timer = 0.0f;
    _firing = false;
}

// ---- commands and timed shots ----

void Weapon::handle_command(const ShortName& command) {
    const Commands& c = commands();
    const u32 h = command.hash();
    const WeaponPrototype::Firing& f = _cfg.firing;
    if (h == c.fire.hash()) {
        launch();
    } else if (h == c.fire_secondary.hash() || h == c.reload.hash()) {
        // Nothing: the weapon has no secondary fire and no magazine.
    } else if (h == c.pull.hash()) {
        _shot_count = 0;
        switch (_mode) {
        case modeSingle:
            ASSERT_TEXT(f.single_mode.available, "_cfg.firing.single_mode.available");
            if (_timer < Epsilon) {
                launch();
                _timer = f.single_mode.min_interval;
            }
            _firing = false;
            break;
        case modeBurst:
            ASSERT_TEXT(f.burst_mode.available, "_cfg.firing.burst_mode.available");
            if (_firing)
                break;
            launch();
            _timer = f.burst_mode.min_interval;
            _shot_count = 1;
            // A burst of fewer than two shots is complete with this one.
            _firing = f.burst_mode.count >= 2;
            break;
        case modeAuto:
            ASSERT_TEXT(f.auto_mode.available, "_cfg.firing.auto_mode.available");
            if (_firing)
                break;
            launch();
            _timer = f.auto_mode.min_interval;
            _shot_count = 1;
            _firing = true;
            break;
        default:
            break;
        }
    } else if (h == c.release.hash()) {
        if (_mode == modeSingle || _mode == modeAuto)
            _firing = false;
    } else if (h == c.single.hash()) {
        if (f.single_mode.available)
            _mode = modeSingle;
    } else if (h == c.burst.hash()) {
        if (f.burst_mode.available)
            _mode = modeBurst;
    } else if (h == c.automatic.hash()) {
        if (f.auto_mode.available)
            _mode = modeAuto;
    }
}

void Weapon::update(f32 dt_ms) {
    Actor::update(dt_ms);
    _timer -= 0.001f * dt_ms;
    if (!(_timer < Epsilon) || !_firing)
        return;
    const WeaponPrototype::Firing& f = _cfg.firing;
    if (_mode == modeBurst) {
        launch();
        ++_shot_count;
        // At or past the count: a burst that began in another mode ends as well.
        if (i64(_shot_count) >= i64(f.burst_mode.count))
            _firing = false;
        else
            _timer = f.burst_mode.min_interval;
    } else if (_mode == modeAuto) {
        launch();
        ++_shot_count;
        _timer = f.auto_mode.min_interval;
    }
}

// ---- one shot ----

RandomLEcuyer& Weapon::random() {
    static RandomLEcuyer generator = [] {
        RandomLEcuyer made;
        made.seed(RandomSeed);
        return made;
    }();
    return generator;
}

f32 Weapon::spread_radius() {
    const WeaponPrototype::Shot* shots = nullptr;
    u32 count = 0;
    if (_mode == modeBurst) {
        shots = _cfg.firing.burst_mode.inaccuracy.shot.data();
        count = _cfg.firing.burst_mode.inaccuracy.shot.count();
    } else if (_mode == modeAuto) {
        shots = _cfg.firing.auto_mode.inaccuracy.shot.data();
        count = _cfg.firing.auto_mode.inaccuracy.shot.count();
    }
    // An empty list means no scatter.
    if (!shots || count == 0)
        return 0.0f;
    const WeaponPrototype::Shot& shot = shots[_shot_count < count - 1 ? _shot_count : count - 1];
    f32 r = shot.value;
    if (r > Epsilon && shot.deviation > Epsilon)
        r = range(random(), shot.value - shot.deviation, shot.value + shot.deviation);
    return r <= Epsilon ? 0.0f : r;
}

Vector3 Weapon::aim_point(const Vector3& position) {
    if (_cfg.firing.fire_straight_forward)
        return position + world_xform().column(2) * ForwardAimDistance;
    return Vector3(number_var(TargetX), number_var(TargetY), number_var(TargetZ));
}

Actor* Weapon::launch() {
    const Vector3 p = world_position();
    Vector3 a = aim_point(p);
    const f32 r = spread_radius();
    const Vector3 d = (a - p).safe_normalized();
    const Vector3 side = Vector3(d.z, 0.0f, -d.x).safe_normalized();
    const Vector3 up = Vector3(-d.x * d.y, d.x * d.x + d.z * d.z, -d.y * d.z).safe_normalized();
    const f32 theta = range(random(), 0.0f, TwoPi);
    a += (side * std::cos(theta) + up * std::sin(theta)) * r;
    Matrix4 m = Matrix4::from_direction((a - p).safe_normalized());
    m.set_column(3, p);

    Actor* projectile = Actor::spawn(_cfg.missile_cls.text(), _cfg.missile_subcls.text(), &m, nullptr);
    if (projectile) {
        const Actor* holder = parent_actor();
        const Vector3 v = holder ? holder->linear_velocity() : Vector3(0, 0, 0);
        Event event;
        event.id = InitVelocity;
        event.set_vector3f("init_velocity", v.x, v.y, v.z);
        projectile->handle_event(event);
    }
    if (_cfg.shot.effect.text()[0])
        Effect::spawn_by_id(_cfg.shot.effect.hash(), m);
    if (projectile && has_number_var(MissileVelocity))
        projectile->set_linear_velocity_magnitude(number_var(MissileVelocity));
    return projectile;
}

// ---- the module ----

Weapon::Class& Weapon::actor_class() {
    static WeaponClass object;
    return object;
}

void Weapon::initialize_module() {
    Actor::register_class(&actor_class());
    static bool shadow_created = false;
    if (!shadow_created && ensure_type_info()) {
        shadow_created = true;
        ScriptableBase::create_shadow(type_info());
    }
    SharedData& store = SharedData::actors();
    for (const char* name : VarNames)
        store.register_number_var(name);
}

void Weapon::uninitialize_module() {
    Actor::unregister_class(&actor_class());
}

// ---- the script table "Weapon" ----

namespace {

// The weapon the row's first argument names, or null after the look-up's warning naming the row.
Weapon* find_weapon(script::Args& args, const char* function) {
    return script_binding::find_kind<Weapon>(script_binding::pop_uid(args), Weapon::ClassName, Weapon::ScriptChannel,
                                             function, script_binding::Report::warning);
}

int weapon_set_projectile_subclass(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const char* subclass = args.pop_string();
    if (Weapon* w = find_weapon(args, "SetProjectileSubclass"))
        w->config().missile_subcls.assign(subclass);
    return 0;
}

int weapon_set_firing_interval(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const f32 interval = f32(args.pop_number());
    const i32 mode = args.pop_int();
    Weapon* w = find_weapon(args, "SetFiringInterval");
    if (!w)
        return 0;
    WeaponPrototype::Firing& f = w->config().firing;
    if (mode == Weapon::modeSingle)
        f.single_mode.min_interval = interval;
    else if (mode == Weapon::modeBurst)
        f.burst_mode.min_interval = interval;
    else if (mode == Weapon::modeAuto)
        f.auto_mode.min_interval = interval;
    return 0;
}

int weapon_fire_primary(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    if (Weapon* w = find_weapon(args, "FirePrimary")) {
        w->command(commands().pull);
        w->command(commands().release);
    }
    return 0;
}

int weapon_set_mode(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const i32 mode = args.pop_int();
    Weapon* w = find_weapon(args, "SetMode");
    if (!w)
        return 0;
    if (mode == Weapon::modeSingle)
        w->command(commands().single);
    else if (mode == Weapon::modeBurst)
        w->command(commands().burst);
    else if (mode == Weapon::modeAuto)
        w->command(commands().automatic);
    return 0;
}

} // namespace

const ScriptableBase::TypeInfo& Weapon::type_info() {
    using SB = ScriptableBase;
    static const SB::Entry entries[] = {
        {SB::kindFunction, "SetProjectileSubclass", 2, &weapon_set_projectile_subclass},
        {SB::kindFunction, "SetFiringInterval", 3, &weapon_set_firing_interval},
        {SB::kindFunction, "FirePrimary", 1, &weapon_fire_primary},
        {SB::kindFunction, "SetMode", 2, &weapon_set_mode},
        {SB::kindConstant, "modeSingle", f64(modeSingle), nullptr},
        {SB::kindConstant, "modeBurst", f64(modeBurst), nullptr},
        {SB::kindConstant, "modeAuto", f64(modeAuto), nullptr},
        {SB::kindEnd, nullptr, 0, nullptr},
    };
    static const SB::TypeInfo info{"Weapon", entries};
    return info;
}

} // namespace game3d
