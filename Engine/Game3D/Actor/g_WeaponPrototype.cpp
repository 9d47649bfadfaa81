// The weapon prototype's eleven attribute tables, its reset and its view.
#include "Engine/Game3D/Actor/g_WeaponPrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

#include <cstddef>

namespace game3d {

namespace {

using P = WeaponPrototype;
using W = P::Weapon;
using F = P::Firing;

constexpr f32 DefaultInterval = 0.1f;
constexpr i32 DefaultBurst = 3;

// The weapon member's place is taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The tables in registration order, each owner before the records it embeds; the unnamed nested members are known
// by their tables' names, asked at each use.
struct Tables {
    AttributeTable prototype{"Prototype", "game3d.ItemWeapon.Prototype", &create_derived_prototype<P>};
    AttributeTable weapon{"weapon", "weapon", &create_reflected_object<W>};
    AttributeTable firing{"firing", "firing", &create_reflected_object<F>};
    AttributeTable single_mode{"single_mode", "single_mode", &create_reflected_object<P::SingleMode>};
    AttributeTable burst_mode{"burst_mode", "burst_mode", &create_reflected_object<P::BurstMode>};
    AttributeTable burst_inaccuracy{"inaccuracy", "inaccuracy", &create_reflected_object<P::BurstInaccuracy>};
    AttributeTable burst_shot{"shot", "shot", &create_reflected_object<P::BurstShot>};
    AttributeTable auto_mode{"auto_mode", "auto_mode", &create_reflected_object<P::AutoMode>};
    AttributeTable auto_inaccuracy{"inaccuracy", "inaccuracy", &create_reflected_object<P::AutoInaccuracy>};
    AttributeTable auto_shot{"shot", "shot", &create_reflected_object<P::AutoShot>};
    AttributeTable shot_effect{"shot", "shot", &create_reflected_object<P::ShotEffect>};

    template <class S> static void add_shot(AttributeTable& t) {
        t.add_float("value", offsetof(S, value), 0.0f);
        t.add_float("deviation", offsetof(S, deviation), 0.0f);
        t.finish();
    }

    Tables() {
        prototype.add_struct(offsetof(P, weapon), &weapon);
        prototype.finish();

        weapon.add_name("missile_cls", offsetof(W, missile_cls), "");
        weapon.add_name("missile_subcls", offsetof(W, missile_subcls), "");
        weapon.add_struct(offsetof(W, firing), &firing);
        weapon.add_struct(offsetof(W, shot), &shot_effect);
        weapon.finish();

        firing.add_bool("fire_straight_forward", offsetof(F, fire_straight_forward), 0);
        firing.add_struct(offsetof(F, single_mode), &single_mode);
        firing.add_struct(offsetof(F, burst_mode), &burst_mode);
        firing.add_struct(offsetof(F, auto_mode), &auto_mode);
        firing.finish();

        single_mode.add_bool("available", offsetof(P::SingleMode, available), 1);
        single_mode.add_float("min_interval", offsetof(P::SingleMode, min_interval), DefaultInterval);
        single_mode.finish();

        burst_mode.add_bool("available", offsetof(P::BurstMode, available), 0);
        burst_mode.add_float("min_interval", offsetof(P::BurstMode, min_interval), DefaultInterval);
        burst_mode.add_int("count", offsetof(P::BurstMode, count), DefaultBurst);
        burst_mode.add_struct(offsetof(P::BurstMode, inaccuracy), &burst_inaccuracy);
        burst_mode.finish();

        burst_inaccuracy.add_struct_array(offsetof(P::BurstInaccuracy, shot),
                                          static_cast<decltype(P::BurstInaccuracy::shot)*>(nullptr), &burst_shot);
        burst_inaccuracy.finish();
        add_shot<P::BurstShot>(burst_shot);

        auto_mode.add_bool("available", offsetof(P::AutoMode, available), 0);
        auto_mode.add_float("min_interval", offsetof(P::AutoMode, min_interval), DefaultInterval);
        auto_mode.add_struct(offsetof(P::AutoMode, inaccuracy), &auto_inaccuracy);
        auto_mode.finish();

        auto_inaccuracy.add_struct_array(offsetof(P::AutoInaccuracy, shot),
                                         static_cast<decltype(P::AutoInaccuracy::shot)*>(nullptr), &auto_shot);
        auto_inaccuracy.finish();
        add_shot<P::AutoShot>(auto_shot);

        shot_effect.add_name("effect", offsetof(P::ShotEffect, effect), "");
        shot_effect.finish();
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

// Every slot of the list zero, then no element counted.
template <class List> void empty_shots(List& list) {
    list.set_count(list.max_size());
    for (u32 i = 0; i < list.max_size(); ++i) {
        list[i].value = 0.0f;
        list[i].deviation = 0.0f;
    }
    list.set_count(0);
}

} // namespace

WeaponPrototype::~WeaponPrototype() {
    Serializable::release(&weapon);
}

const AttributeTable& WeaponPrototype::attribute_table() {
    return tables().prototype;
}
const AttributeTable& WeaponPrototype::Weapon::attribute_table() {
    return tables().weapon;
}
const AttributeTable& WeaponPrototype::Firing::attribute_table() {
    return tables().firing;
}
const AttributeTable& WeaponPrototype::SingleMode::attribute_table() {
    return tables().single_mode;
}
const AttributeTable& WeaponPrototype::BurstMode::attribute_table() {
    return tables().burst_mode;
}
const AttributeTable& WeaponPrototype::BurstInaccuracy::attribute_table() {
    return tables().burst_inaccuracy;
}
const AttributeTable& WeaponPrototype::BurstShot::attribute_table() {
    return tables().burst_shot;
}
const AttributeTable& WeaponPrototype::AutoMode::attribute_table() {
    return tables().auto_mode;
}
const AttributeTable& WeaponPrototype::AutoInaccuracy::attribute_table() {
    return tables().auto_inaccuracy;
}
const AttributeTable& WeaponPrototype::AutoShot::attribute_table() {
    return tables().auto_shot;
}
const AttributeTable& WeaponPrototype::ShotEffect::attribute_table() {
    return tables().shot_effect;
}

Serializable* WeaponPrototype::view() {
    return DerivedPrototypeInterface::get_or_create(*this, &weapon, tables().prototype);
}

void WeaponPrototype::reset(WeaponPrototype& prototype) {
    BasePrototype::reset(prototype);
    Weapon& w = prototype.weapon;
    w.missile_cls.assign("");
    w.missile_subcls.assign("");
    Firing& f = w.firing;
    f.fire_straight_forward = false;
    f.single_mode.available = true;
    f.single_mode.min_interval = DefaultInterval;
    f.burst_mode.available = false;
    f.burst_mode.min_interval = DefaultInterval;
    f.burst_mode.count = DefaultBurst;
    empty_shots(f.burst_mode.inaccuracy.shot);
    f.auto_mode.available = false;
    f.auto_mode.min_interval = DefaultInterval;
    empty_shots(f.auto_mode.inaccuracy.shot);
    w.shot.effect.assign("");
}

} // namespace game3d
