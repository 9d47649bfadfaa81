// The weapon kind on the world harness with recording projectiles (the class "Shot"): the single, burst and
// automatic trigger rules over time, the mended burst counts and empty scatter lists, the shot directions against
// weapon_fire_ref.py (its L'Ecuyer generator and aim rules in Python) with their radii measured from the directions,
// the launch speed, the "InitVelocity" event, a projectile class that makes nothing, the reload of a new subclass,
// and the script table "Weapon".
#include "Engine/Game3D/Kinds/g_Weapon.h"

#include "ActorScriptSupport.h"
#include "ReferenceScript.h"

#include "Core/io/io_FileSystemArchive.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Kinds/g_Projectile.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/World/g_SharedData.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace weapon_test {

using game3d::Actor;
using game3d::Weapon;
using Lines = std::vector<std::string>;

// A projectile that keeps the "init_velocity" of every "InitVelocity" event its hook receives.
class ShotProbe : public world_test::ProbeActor {
public:
    using ProbeActor::ProbeActor;
    u32 handle_event(const game3d::Event& event) override {
        if (event.id == StringUtil::hash("InitVelocity"))
            init_velocities.push_back(event.get_vector3f("init_velocity"));
        return ProbeActor::handle_event(event);
    }
    std::vector<Vector3> init_velocities;
};

// The class "Shot": every creation's transform and actor, in order.
class ShotClass : public world_test::ProbeClass {
public:
    ShotClass() : ProbeClass("Shot") {}
    Actor* create(const char* subclass, const Matrix4* world) override {
        const ShortName subclass_name(subclass);
        ShotProbe* shot = new ShotProbe(class_name(), &subclass_name);
        shot->set_world_matrix(*world, false);
        worlds.push_back(*world);
        shots.push_back(shot);
        return shot;
    }
    std::vector<Matrix4> worlds;
    std::vector<ShotProbe*> shots;
};

// A projectile with a body (so that the launch speed has something to set) that keeps the "init_velocity" of every
// "InitVelocity" event, with the body's velocity at that moment; the class "BodyShot".
class BodyShot : public world_test::BodyProbe {
public:
    using BodyProbe::BodyProbe;
    u32 handle_event(const game3d::Event& event) override {
        if (event.id == StringUtil::hash("InitVelocity"))
            init_velocities.push_back(event.get_vector3f("init_velocity"));
        return BodyProbe::handle_event(event);
    }
    std::vector<Vector3> init_velocities;
};

class BodyShotClass : public world_test::ProbeClass {
public:
    BodyShotClass() : ProbeClass("BodyShot") {}
    Actor* create(const char* subclass, const Matrix4* world) override {
        const ShortName subclass_name(subclass);
        BodyShot* shot = new BodyShot(class_name(), &subclass_name, world->translation());
        shots.push_back(shot);
        return shot;
    }
    std::vector<BodyShot*> shots;
};

class WeaponTest : public world_test::ActorScript {
protected:
    void SetUp() override {
        ActorScript::SetUp();
        Weapon::actor_class().prototypes().clear();
        Actor::register_class(&shots);
        Actor::register_class(&body_shots);
        log.clear();
    }
    void TearDown() override {
        Actor::unregister_class(&body_shots);
        Actor::unregister_class(&shots);
        ActorScript::TearDown();
    }

    // A weapon subclass "w" firing "Shot" actors, with the firing block's text.
    void describe(const std::string& firing, const std::string& projectile = "missile_cls = \"Shot\"") {
        const auto tree = test::parse("actor { class = \"Weapon\" subclass = \"w\" weapon { " + projectile +
                                      " missile_subcls = \"bolt\" firing { " + firing + " } } }");
        ASSERT_TRUE(Actor::add_prototype(tree->get_node("/actor")));
    }
    Weapon* spawn_weapon(const Matrix4& world = Matrix4()) {
        Actor* actor = Actor::spawn("Weapon", "w", &world, nullptr);
        EXPECT_NE(actor, nullptr);
        return static_cast<Weapon*>(actor);
    }
    // Steps the weapon alone in steps of dt ms up to t ms after the start of the clock; the times of the shots
    // (ms) that the pulls and steps fired are collected in fired.
    void run_to(Weapon* w, f32 t, f32 dt = 10.0f) {
        while (clock + dt <= t + 0.01f) {
            clock += dt;
            w->update(dt);
            note();
        }
    }
    // A Probe showing the demo hero's body, whose skeleton has the locator "weapon1".
    Actor* hero_host() {
        std::ifstream in(TARVOS_HERO_PACKAGE, std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_FALSE(bytes.empty()) << TARVOS_HERO_PACKAGE;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        EXPECT_TRUE(ResourceCache::Instance()->read_package(stream, "hero.tp25"));
        packages.push_back("hero");
        Actor* host = spawn(0, 0, 0);
        game3d::VisualRepresentation::Descriptor desc;
        game3d::VisualRepresentation::Descriptor::set_defaults(desc);
        desc.part.set_count(1);
        desc.part[0].type.assign("MultiMesh");
        desc.part[0].rc_name.assign("hero/body");
        EXPECT_TRUE(host->build_visual_representation(desc));
        return host;
    }
    void command(Weapon* w, const char* name) {
        w->command(ShortName(name));
        note();
    }
    void note() {
        while (seen < shots.shots.size()) {
            fired.push_back(clock);
            ++seen;
        }
    }

    ShotClass shots;
    BodyShotClass body_shots;
    f32 clock = 0.0f;
    size_t seen = 0;
    std::vector<f32> fired;
};

using Times = std::vector<f32>;

// ---- trigger rules ----

TEST_F(WeaponTest, SingleModeFiresOnAPullAndRefusesAnotherUntilTheCoolDownHasRunOut) {
    describe("single_mode { available = true }");
    Weapon* w = spawn_weapon();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mode(), Weapon::modeSingle);
    command(w, "PullTriggerPrimary");
    EXPECT_FLOAT_EQ(w->timer(), 0.1f) << "the default cool-down";
    command(w, "ReleaseTriggerPrimary");
    run_to(w, 50);
    command(w, "PullTriggerPrimary");
    run_to(w, 100);
    command(w, "PullTriggerPrimary");
    EXPECT_EQ(fired, (Times{0, 100}));
    EXPECT_FALSE(w->firing());
    // The command "FirePrimary" fires in the cool-down and leaves the timer and the count alone.
    const f32 timer = w->timer();
    command(w, "FirePrimary");
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(w->timer(), timer);
    EXPECT_EQ(w->shot_count(), 0u);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(WeaponTest, ABurstFiresItsCountAtTheIntervalAndARunningBurstOnlyRestartsItsCountOnAPull) {
    describe("burst_mode { available = true count = 3 min_interval = 0.1 }");
    Weapon* w = spawn_weapon();
    command(w, "SetBurstMode");
    ASSERT_EQ(w->mode(), Weapon::modeBurst);
    command(w, "PullTriggerPrimary");
    command(w, "ReleaseTriggerPrimary");
    run_to(w, 500);
    EXPECT_EQ(fired, (Times{0, 100, 200})) << "a release does not shorten a burst";
    EXPECT_FALSE(w->firing());

    fired.clear();
    clock = 0.0f;
    command(w, "PullTriggerPrimary");
    run_to(w, 150);
    command(w, "PullTriggerPrimary");
    run_to(w, 800);
    EXPECT_EQ(fired, (Times{0, 100, 200, 300, 400})) << "three more timed shots after the pull at 0.15 s";
}

TEST_F(WeaponTest, AutomaticFireRunsWhileHeldAndANewPullFiresAtOnce) {
    describe("auto_mode { available = true min_interval = 0.1 }");
    Weapon* w = spawn_weapon();
    command(w, "SetAutoMode");
    command(w, "PullTriggerPrimary");
    run_to(w, 250);
    command(w, "ReleaseTriggerPrimary");
    run_to(w, 260);
    EXPECT_GT(w->timer(), 0.01f) << "the interval has not run out";
    command(w, "PullTriggerPrimary");
    run_to(w, 300);
    command(w, "ReleaseTriggerPrimary");
    run_to(w, 600);
    EXPECT_EQ(fired, (Times{0, 100, 200, 260}));
}

TEST_F(WeaponTest, BurstCountsBelowTwoFireOneShotAndABurstBegunInAutoModeEnds) {
    for (const char* count : {"1", "0", "-2"}) {
        Weapon::actor_class().prototypes().clear();
        describe(std::string("burst_mode { available = true count = ") + count + " }");
        Weapon* w = spawn_weapon();
        command(w, "SetBurstMode");
        fired.clear();
        clock = 0.0f;
        command(w, "PullTriggerPrimary");
        run_to(w, 1000, 50);
        EXPECT_EQ(fired, (Times{0})) << count;
        EXPECT_FALSE(w->firing()) << count;
    }
    // Automatic fire switched to bursts of 3 after five shots ends with the next timed shot.
    Weapon::actor_class().prototypes().clear();
    describe("burst_mode { available = true count = 3 } auto_mode { available = true }");
    Weapon* w = spawn_weapon();
    command(w, "SetAutoMode");
    fired.clear();
    clock = 0.0f;
    command(w, "PullTriggerPrimary");
    run_to(w, 400);
    command(w, "SetBurstMode");
    run_to(w, 1000);
    EXPECT_EQ(fired, (Times{0, 100, 200, 300, 400, 500}));
}

TEST_F(WeaponTest, APullInAnUnavailableModeReportsTheAssertionAndFires) {
    describe("single_mode { available = false }");
    Weapon* w = spawn_weapon();
    command(w, "SetBurstMode");
    command(w, "SetAutoMode");
    EXPECT_EQ(w->mode(), Weapon::modeSingle) << "unavailable modes are not selected";
    command(w, "PullTriggerPrimary");
    EXPECT_EQ(fired, (Times{0}));
    EXPECT_TRUE(asserts.fired("_cfg.firing.single_mode.available"));
    // Commands without a rule change nothing.
    const f32 timer = w->timer();
    command(w, "FireSecundary");
    command(w, "Reload");
    command(w, "Jump");
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(w->timer(), timer);
}

// ---- the shots ----

struct RefShot {
    std::string name;
    u32 index;
    f64 radius;
    Vector3 direction;
};

std::vector<RefShot> reference_shots() {
    std::vector<RefShot> out;
    std::istringstream in(test::script_sections(TARVOS_WEAPON_FIRE_REF_SCRIPT)["shots"]);
    std::string line;
    while (std::getline(in, line)) {
        const auto f = test::split_tabs(line);
        if (f.size() != 6)
            continue;
        out.push_back(
            {f[0], u32(std::stoul(f[1])), std::stod(f[2]), Vector3(std::stof(f[3]), std::stof(f[4]), std::stof(f[5]))});
    }
    return out;
}

// The scatter radius at the aim point a, measured from the shot's direction f out of p.
f64 measured_radius(const Vector3& p, const Vector3& a, const Vector3& f) {
    const Vector3 to = a - p;
    const f64 length = std::sqrt(f64(to.x) * to.x + f64(to.y) * to.y + f64(to.z) * to.z);
    const Vector3 d = to * f32(1.0 / length);
    const f64 t = length / (f64(f.x) * d.x + f64(f.y) * d.y + f64(f.z) * d.z);
    const f64 x = p.x + f.x * t - a.x, y = p.y + f.y * t - a.y, z = p.z + f.z * t - a.z;
    return std::sqrt(x * x + y * y + z * z);
}

TEST_F(WeaponTest, ShotDirectionsFollowTheScatterListsAsThePythonModelGivesThem) {
    const std::vector<RefShot> ref = reference_shots();
    ASSERT_EQ(ref.size(), 13u);
    const f32 yaw = 30.0f * 3.14159265f / 180.0f;
    struct Case {
        const char* name;
        const char* firing;
        const char* mode;
        Matrix4 world;
        bool straight;
        Vector3 target;
    } cases[] = {
        {"burst",
         "burst_mode { available = true count = 6 inaccuracy { shot { value = 0 deviation = 0 } "
         "shot { value = 0.5 deviation = 0 } shot { value = 1.0 deviation = 0.2 } } }",
         "SetBurstMode", Matrix4::from_direction_position(Vector3(0, 0, 1), 1, 2, 3), false, Vector3(4, 2, 13)},
        {"straight",
         "fire_straight_forward = true auto_mode { available = true inaccuracy { shot { value = 1 deviation = 0 } } }",
         "SetAutoMode", Matrix4::from_direction_position(Vector3(std::sin(yaw), 0, std::cos(yaw)), 0, 1, 0), true,
         Vector3(0, 0, 0)},
        {"single-entry", "auto_mode { available = true inaccuracy { shot { value = 0.5 deviation = 0.2 } } }",
         "SetAutoMode", Matrix4::from_direction_position(Vector3(1, 0, 0), -2, 0.5f, 1), false, Vector3(3, 4, -5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Weapon::actor_class().prototypes().clear();
        describe(c.firing);
        Weapon* w = spawn_weapon(c.world);
        command(w, c.mode);
        game3d::SharedData& vars = game3d::SharedData::actors();
        vars.set_number_var(w->uid(), "target.x", c.target.x);
        vars.set_number_var(w->uid(), "target.y", c.target.y);
        vars.set_number_var(w->uid(), "target.z", c.target.z);
        Weapon::random().seed(Weapon::RandomSeed);
        shots.worlds.clear();
        const Vector3 p = c.world.translation();
        const Vector3 aim = c.straight ? p + c.world.column(2) * 10.0f : c.target;
        command(w, "PullTriggerPrimary");
        std::vector<const RefShot*> expected;
        for (const RefShot& r : ref)
            if (r.name == c.name)
                expected.push_back(&r);
        for (size_t i = 1; i < expected.size(); ++i)
            w->update(100.0f);
        ASSERT_EQ(shots.worlds.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Matrix4& m = shots.worlds[i];
            const Vector3 f = m.column(2);
            EXPECT_NEAR(f.x, expected[i]->direction.x, 1e-5) << i;
            EXPECT_NEAR(f.y, expected[i]->direction.y, 1e-5) << i;
            EXPECT_NEAR(f.z, expected[i]->direction.z, 1e-5) << i;
            EXPECT_TRUE(Vector3::nearly_equal(m.translation(), p)) << i;
            // The radius at the aim point, from the rules rather than the model.
            const f64 r = measured_radius(p, aim, f);
            EXPECT_NEAR(r, expected[i]->radius, 2e-4) << i;
            if (std::string(c.name) == "burst") {
                if (i == 0)
                    EXPECT_NEAR(r, 0.0, 1e-4);
                else if (i == 1)
                    EXPECT_NEAR(r, 0.5, 1e-4);
                else
                    EXPECT_TRUE(r > 0.8 - 1e-4 && r < 1.2 + 1e-4) << r;
            }
        }
        if (c.straight) {
            // A radius of 1 at 10 units is an angle of about 5.7 degrees.
            const Vector3 axis = c.world.column(2);
            const Vector3 f = shots.worlds[0].column(2);
            const f64 angle = std::acos(f64(f.x) * axis.x + f64(f.y) * axis.y + f64(f.z) * axis.z);
            EXPECT_NEAR(angle * 180.0 / 3.14159265358979, 5.71, 0.01);
        }
        command(w, "ReleaseTriggerPrimary");
    }
}

TEST_F(WeaponTest, AnEmptyScatterListOrSingleModeGivesStraightShotsAtTheTarget) {
    describe("burst_mode { available = true count = 3 } auto_mode { available = true }");
    Weapon* w = spawn_weapon(Matrix4::from_direction_position(Vector3(0, 0, 1), 1, 0, 0));
    // The target variables are 0 right after the spawn: the first shot aims at the origin.
    command(w, "PullTriggerPrimary");
    game3d::SharedData::actors().set_number_var(w->uid(), "target.x", 1.0f);
    game3d::SharedData::actors().set_number_var(w->uid(), "target.z", 5.0f);
    run_to(w, 200);
    command(w, "SetBurstMode");
    command(w, "PullTriggerPrimary");
    run_to(w, 500);
    command(w, "SetAutoMode");
    command(w, "PullTriggerPrimary");
    run_to(w, 700);
    ASSERT_EQ(shots.worlds.size(), 7u);
    EXPECT_TRUE(Vector3::nearly_equal(shots.worlds[0].column(2), Vector3(-1, 0, 0)));
    for (size_t i = 1; i < shots.worlds.size(); ++i)
        EXPECT_TRUE(Vector3::nearly_equal(shots.worlds[i].column(2), Vector3(0, 0, 1))) << i;
}

TEST_F(WeaponTest, TheProjectileSeesTheHoldersVelocityThenTakesTheLaunchSpeed) {
    describe("single_mode { available = true }");
    Weapon* w = spawn_weapon(Matrix4::from_direction_position(Vector3(0, 0, 1), 0, 1, 0));
    game3d::SharedData::actors().set_number_var(w->uid(), "target.z", 11.0f);
    game3d::SharedData::actors().set_number_var(w->uid(), "target.y", 1.0f);
    command(w, "FirePrimary");
    ASSERT_EQ(shots.shots.size(), 1u);
    ASSERT_EQ(shots.shots[0]->init_velocities.size(), 1u);
    EXPECT_TRUE(Vector3::nearly_equal(shots.shots[0]->init_velocities[0], Vector3(0, 0, 0))) << "no holder";

    // Held by a host moving at (2, 0, 1), with "missile_velocity" 30, firing bodies: the shot's "InitVelocity"
    // carries the holder's velocity, and the launch speed then replaces it along the shot's axis.
    Weapon::actor_class().prototypes().clear();
    describe("single_mode { available = true }", "missile_cls = \"BodyShot\"");
    Actor* host = hero_host();
    host->set_linear_velocity(Vector3(2, 0, 1));
    ASSERT_TRUE(Vector3::nearly_equal(host->linear_velocity(), Vector3(2, 0, 1)));
    Weapon* held = spawn_weapon();
    Actor::attach_to_locator(host, held, "weapon1");
    ASSERT_EQ(held->parent_actor(), host);
    game3d::SharedData::actors().set_number_var(held->uid(), "target.z", 10.0f);
    game3d::SharedData::actors().set_number_var(held->uid(), "missile_velocity", 30.0f);
    command(held, "FirePrimary");
    ASSERT_EQ(body_shots.shots.size(), 1u);
    BodyShot* body = body_shots.shots[0];
    ASSERT_EQ(body->init_velocities.size(), 1u);
    EXPECT_TRUE(Vector3::nearly_equal(body->init_velocities[0], Vector3(2, 0, 1)))
        << body->init_velocities[0].x << " " << body->init_velocities[0].y << " " << body->init_velocities[0].z;
    const Vector3 v = body->rep.part_linear_velocity(0);
    EXPECT_NEAR(v.x, 0.0f, 1e-4);
    EXPECT_NEAR(v.y, 0.0f, 1e-4);
    EXPECT_NEAR(v.z, 30.0f, 1e-4);
}

TEST_F(WeaponTest, AnUnknownProjectileClassLogsAndTheShotStillSpawnsItsEffect) {
    // The effect classes stay loaded for the process: the effect's is a name no other case loads.
    const u32 effect = StringUtil::hash("weapon_test_unloaded_flash");
    ASSERT_EQ(game3d::Effect::find_class(effect), nullptr);
    const auto tree = test::parse(R"(actor { class = "Weapon" subclass = "w" weapon { missile_cls = "Ghost"
        missile_subcls = "bolt" shot { effect = "weapon_test_unloaded_flash" } } })");
    ASSERT_TRUE(Actor::add_prototype(tree->get_node("/actor")));
    Weapon* w = spawn_weapon();
    game3d::SharedData::actors().set_number_var(w->uid(), "missile_velocity", 30.0f);
    log.clear();
    EXPECT_EQ(w->launch(), nullptr);
    EXPECT_EQ(lines("error", "game3d::Actor"), (Lines{"can't create actor of unknown class \"Ghost\"\n"}));
    // The effect's spawn was tried: the effect module reports the class it does not know.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08X", effect);
    EXPECT_EQ(lines("warning", "game3d.Effect"),
              (Lines{std::string("can't spawn Effect of unknown class [") + hex + "]\n"}));
}

TEST_F(WeaponTest, UnknownSubclassesAreRefusedAndReloadingANewSubclassAddsIt) {
    EXPECT_EQ(Actor::spawn("Weapon", "none", nullptr, nullptr), nullptr);
    EXPECT_EQ(lines("error", "Weapon"), (Lines{"can't create Weapon of unknown sub-class \"none\"\n"}));
    const auto tree = test::parse(R"(actor { class = "Weapon" subclass = "fresh" weapon { missile_cls = "Shot"
        firing { burst_mode { available = true count = 5 } } } })");
    EXPECT_TRUE(Actor::reload_prototype(tree->get_node("/actor")));
    const game3d::WeaponPrototype* p = Weapon::actor_class().prototypes().find("fresh");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->weapon.firing.burst_mode.count, 5);
    EXPECT_FALSE(asserts.fired("proto"));
}

// ---- the script table ----

TEST_F(WeaponTest, TheScriptTableSetsModesIntervalsAndSubclassesAndFiresAPullAndARelease) {
    describe("burst_mode { available = true count = 3 } auto_mode { available = false }");
    Weapon* w = spawn_weapon();
    const std::string id = uid(w);
    EXPECT_EQ(lua("return Weapon.modeSingle + 10 * Weapon.modeBurst + 100 * Weapon.modeAuto"), "321");
    EXPECT_EQ(lua("Weapon.SetMode(" + id + ", Weapon.modeAuto) return 0"), "0");
    EXPECT_EQ(w->mode(), Weapon::modeSingle) << "automatic fire is not available";
    lua("Weapon.SetFiringInterval(" + id + ", 4, 0.5)");
    EXPECT_FLOAT_EQ(w->config().firing.single_mode.min_interval, 0.1f);
    EXPECT_FLOAT_EQ(w->config().firing.burst_mode.min_interval, 0.1f);
    EXPECT_FLOAT_EQ(w->config().firing.auto_mode.min_interval, 0.1f);
    lua("Weapon.SetFiringInterval(" + id + ", 2.7, 0.2)");
    EXPECT_FLOAT_EQ(w->config().firing.burst_mode.min_interval, 0.2f);
    lua("Weapon.SetProjectileSubclass(" + id + ", 'a-subclass-name-longer-than-27-characters')");
    EXPECT_STREQ(w->config().missile_subcls.text(), "a-subclass-name-longer-than");
    EXPECT_EQ(w->config().missile_subcls.hash(), StringUtil::hash("a-subclass-name-longer-than-27-characters"));
    lua("Weapon.SetProjectileSubclass(" + id + ", 'bolt')");

    // Single mode in its cool-down fires nothing.
    command(w, "PullTriggerPrimary");
    lua("Weapon.FirePrimary(" + id + ")");
    note();
    EXPECT_EQ(fired.size(), 1u);
    // Burst mode: a whole burst.
    lua("Weapon.SetMode(" + id + ", Weapon.modeBurst)");
    EXPECT_EQ(w->mode(), Weapon::modeBurst);
    fired.clear();
    clock = 0.0f;
    lua("Weapon.FirePrimary(" + id + ")");
    note();
    run_to(w, 1000, 50);
    EXPECT_EQ(fired, (Times{0, 200, 400}));
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(WeaponTest, AutomaticFirePrimaryFromAScriptFiresExactlyOneShot) {
    describe("auto_mode { available = true }");
    Weapon* w = spawn_weapon();
    lua("Weapon.SetMode(" + uid(w) + ", Weapon.modeAuto)");
    ASSERT_EQ(w->mode(), Weapon::modeAuto);
    lua("Weapon.FirePrimary(" + uid(w) + ")");
    note();
    run_to(w, 1000);
    EXPECT_EQ(fired, (Times{0}));
}

TEST_F(WeaponTest, ScriptCallsOnMissingActorsAndOtherKindsAreReportedByTheirFunctionName) {
    Actor* probe = spawn(0, 0, 0);
    const std::string id = uid(probe);
    lua("Weapon.FirePrimary(" + id + ")");
    lua("Weapon.SetMode(" + id + ", 2)");
    lua("Weapon.SetFiringInterval(9999, 1, 0.5)");
    lua("Weapon.SetProjectileSubclass(9999, 'x')");
    EXPECT_EQ(lines("warning", "game3d.Weapon"),
              (Lines{"actor with uid " + id + " is not Weapon (\"Probe\"), ignoring FirePrimary\n",
                     "actor with uid " + id + " is not Weapon (\"Probe\"), ignoring SetMode\n",
                     "actor with uid 9999 not found, ignoring SetFiringInterval\n",
                     "actor with uid 9999 not found, ignoring SetProjectileSubclass\n"}));
    // A wrong argument type is reported and converted; a short stack is the assertion.
    log.clear();
    lua("Weapon.SetMode(true, 2)");
    EXPECT_EQ(lines("warning", "game3d.Weapon"), (Lines{"actor with uid 0 not found, ignoring SetMode\n"}));
    EXPECT_FALSE(lines("error", "ScriptStack").empty());
    lua("Weapon__SetFiringInterval(1, 2)");
    EXPECT_TRUE(asserts.fired("stack.size() == 3"));
}

// ---- the program's blaster ----

TEST_F(WeaponTest, TheDemoWorldConfigurationLoadsTheBlasterWhichShowsItsMeshAndFiresBolts) {
    auto* content = new ArchiveFS();
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    load_program_package("KT-Items.tp25");
    ASSERT_TRUE(process_program_world_config());
    const game3d::WeaponPrototype* p = Weapon::actor_class().prototypes().find("blaster");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->weapon.missile_cls.text(), "Projectile");
    EXPECT_STREQ(p->weapon.missile_subcls.text(), "bolt");
    EXPECT_STREQ(p->weapon.shot.effect.text(), "sparks");
    EXPECT_EQ(p->weapon.firing.burst_mode.count, 3);
    Weapon* w = static_cast<Weapon*>(Actor::spawn("Weapon", "blaster", nullptr, nullptr));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->visual_representation(), nullptr);
    ASSERT_EQ(w->visual_representation()->part_count(), 1u);
    EXPECT_EQ(w->visual_representation()->part(0)->type, game3d::VisualRepresentation::partStaticMesh);
    EXPECT_NE(w->visual_representation()->part(0)->object, nullptr) << "the mesh \"items/blaster\" of KT-Items";
    command(w, "SetBurstMode");
    game3d::SharedData::actors().set_number_var(w->uid(), "target.z", 10.0f);
    Actor* bolt = w->launch();
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->class_id(), game3d::Projectile::ClassName.hash());
    EXPECT_STREQ(bolt->subclass_name().text(), "bolt");
    FileSystem::set_slot(3, previous);
    delete content;
}

} // namespace weapon_test
