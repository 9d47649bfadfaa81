// Weapon: the item kind that fires projectiles (class "Weapon", log channel "Weapon"; its script table "Weapon"
// reports on "game3d.Weapon"). A weapon usually hangs at a locator of its holder (its parent actor) and is driven
// by named commands through Item::command:
//
//   "PullTriggerPrimary"    the shot count restarts at 0; single mode fires when the cool-down has run out and
//                           starts it again; burst and automatic mode fire at once and start firing, unless a
//                           sequence is already running (then only the count restarts).
//   "ReleaseTriggerPrimary" ends automatic fire (and a single-mode sequence); a burst always completes.
//   "SetSingleMode", "SetBurstMode", "SetAutoMode"
//                           select a mode the configuration makes available; others are ignored silently.
//   "FirePrimary"           one shot at once, whatever the mode, cool-down and availability.
//   "FireSecundary", "Reload" and anything else: nothing.
//
// A pull in a mode the configuration does not make available reports the availability assertion and fires anyway.
// update counts the timer down and fires at most one timed shot per frame while a burst or automatic fire runs; a
// burst ends after its count of shots (a count below 2 after its first shot).
//
// A shot spawns the actor of "missile_cls"/"missile_subcls" at the weapon's world position, aimed 10 units along
// the weapon node's Z axis ("fire_straight_forward") or at the weapon's number variables "target.x", "target.y",
// "target.z", scattered on a circle about the aim point whose radius comes from the mode's inaccuracy list (the
// entry of the shot count, the last entry past the list's end, none for an empty list or in single mode; a
// deviation draws the radius uniformly from value +/- deviation). The scatter draws from one L'Ecuyer generator
// shared by all weapons, seeded with 777 on the first shot of the run. The projectile's event hook then receives
// "InitVelocity" with "init_velocity" the holder's velocity ((0, 0, 0) without a holder); the number variable
// "missile_velocity", when the weapon has it, then sets the projectile's speed along its forward axis. The shot's
// effect spawns at the launch transform whether or not the projectile could be made.
//
// The class object keeps one WeaponPrototype per subclass (g_ActorKind.h); reloading a subclass it does not list
// adds it. initialize_module registers the class, the script table's shadow (once per run) and the variable names;
// uninitialize_module unregisters the class. Main thread only.
#pragma once

#include "Core/math/Random.h"
#include "Engine/Game3D/Actor/g_WeaponPrototype.h"
#include "Engine/Game3D/Kinds/g_ActorKind.h"
#include "Engine/Game3D/Kinds/g_Item.h"

namespace game3d {

class Weapon : public Item {
public:
    static constexpr const char* Channel = "Weapon";
    static constexpr const char* ScriptChannel = "game3d.Weapon";
    // The class name record "Weapon"; its hash is the class id of every weapon.
    static const ShortName ClassName;
    using Class = KindClass<WeaponPrototype>;
    enum Mode : i32 { modeSingle = 1, modeBurst = 2, modeAuto = 3 };
    // The distance of the aim point when firing straight forward.
    static constexpr f32 ForwardAimDistance = 10.0f;
    static constexpr i32 RandomSeed = 777;

    Weapon(const ShortName* subclass_name, const WeaponPrototype& prototype);
    ~Weapon() override = default;
    Weapon(const Weapon&) = delete;
    Weapon& operator=(const Weapon&) = delete;

    // The item's spawn set-up, then the target variables 0, single mode, the timer 0 and no firing.
    void on_spawned(const char* behaviour_name) override;
    void on_killed() override {}
    u32 handle_event(const Event& event) override {
        (void)event;
        return 0;
    }
    void handle_command(const ShortName& command) override;
    // The actor's step, then the timer and the timed shot, dt in milliseconds.
    void update(f32 dt_ms) override;
    // One shot as described above; the projectile, or null when none could be made.
    Actor* launch();

    const WeaponPrototype::Weapon& config() const { return _cfg; }
    WeaponPrototype::Weapon& config() { return _cfg; }
    i32 mode() const { return _mode; }
    bool firing() const { return _firing; }
    f32 timer() const { return _timer; }
    u32 shot_count() const { return _shot_count; }

    // The generator every weapon draws its scatter from; seeded on the first shot of the run.
    static RandomLEcuyer& random();
    static Class& actor_class();
    // Registers the class, the script table's shadow (once per run) and the number variables "target.x",
    // "target.y", "target.z" and "missile_velocity".
    static void initialize_module();
    static void uninitialize_module();
    // The script table "Weapon".
    static const ScriptableBase::TypeInfo& type_info();

private:
    // The scatter radius of the next shot (the mode's list at the shot count).
    f32 spread_radius();
    // The aim point before the scatter.
    Vector3 aim_point(const Vector3& position);

    WeaponPrototype::Weapon _cfg;
    i32 _mode = modeSingle;
    bool _firing = false;
    f32 _timer = 0.0f;
    u32 _shot_count = 0;
};

} // namespace game3d
