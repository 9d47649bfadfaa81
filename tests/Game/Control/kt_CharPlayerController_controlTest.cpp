// The character controller's per-frame control on the world harness at a fixed frame of 16 ms, under keys pushed
// through SDL and the window messages, a scripted five-axis gamepad and the scripted system mouse: walking relative
// to the camera against control_ref.py (a Python model of the flags, the move vector, the forces, the parameters,
// the damping and the speed limit), the speed held by the clamp against a twin body driven directly in Bullet, the
// stick read with its dead zone, the right stick's lock and trigger, the ranged and melee locks' clocks, sliding
// along a wall, the locked controls, the second player without keys, and no allocation over 600 frames; and the
// program's content: the heroes' actions on their layers, the skeleton's pickable body and every character's
// anti-collision action.
#include "Game/Control/kt_CharPlayerController.h"

#include "Core/app/ValueAnimation.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Driver/input/input_Gamepad.h"
#include "Driver/input/input_Mouse.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Kinds/g_CharacterAction.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "ConfigTestSupport.h"
#include "ControllerWorld.h"
#include "Engine/Game3D/BulletTwinSupport.h"
#include "Engine/Game3D/ProbeClass.h"
#include "ReferenceScript.h"
#include "Game/Hud/HudWorldSupport.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <SDL.h>

#include <cmath>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace char_control_test {

using game3d::Actor;
using game3d::Character;
using ktw1::CharPlayerController;

// A hero without gravity, so that it walks in the air with nothing but its own forces and damping.
constexpr const char* Hero = R"(actor { class = "Character" subclass = "t_walker"
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 mass = 70 } } } })";

struct Expected {
    f32 yaw = 0.0f;
    bool walk = false;
    std::string action;
    f32 params[4] = {};
    Vector3 m, p;
    f32 damping = 0.0f, factor = 0.0f, limit = 0.0f;
};

class CharControlTest : public world_test::WorldHarness {
protected:
    void SetUp() override {
        if (with_pad) {
            pad_id = world_test::attach_five_axis_pad();
            ASSERT_NE(pad_id, 0u);
        }
        WorldHarness::SetUp();
        controller_world::configure("tag { name = \"Stunned\" } tag { name = \"Poisoned\" } tag { name = \"Falling\" } "
                                    "tag { name = \"Respawning\" } ");
        Actor::register_class(&boxes);
        boxes.half_extent = Vector3(0.25f, 0.25f, 0.25f);
        load_program_package("hero.tp25");
        const std::unique_ptr<DataTree> tree = test::parse(Hero);
        ASSERT_TRUE(Actor::add_prototype(tree->get_node("/actor")));

        mkdir((root + "/config").c_str(), 0755);
        mkdir((root + "/config/action").c_str(), 0755);
        content = new ArchiveFS();
        content->bind("", root.c_str(), ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, content);
        const std::string loop = "is_continuous = yes motion { type = Animation node { rc_name = \"hero/idle\" } }";
        ASSERT_TRUE(action("idle", loop));
        ASSERT_TRUE(action("walk", "is_continuous = yes is_locomotion = yes "
                                   "motion { type = Animation node { rc_name = \"hero/idle\" } } "
                                   "physics { forward_force = 700 }"));
        ASSERT_TRUE(action("melee-attack1", "is_attack = yes " + loop));
        ASSERT_TRUE(action("ranged-attack1", "type = Secondary " + loop));
        for (const char* name : {"pull-trigger1", "release-trigger1"})
            ASSERT_TRUE(action(name, "type = Additive " + loop));
        sections = test::script_sections(TARVOS_CONTROL_REF);
        log.clear();
    }
    void TearDown() override {
        CharPlayerController::lock_controls_all(false);
        release_keys();
        dinput::mouse::set_button(0, false);
        Actor::kill_all();
        step();
        Actor::unregister_class(&boxes);
        WorldHarness::TearDown();
        delete FileSystem::set_slot(3, previous);
    }

    bool action(const std::string& name, const std::string& body) {
        const std::string path = "config/action/" + name + ".tc";
        file(path, "cfg_CharacterAction {\n    name = \"" + name + "\"\n    " + body + "\n}\n");
        return game3d::CharacterActions::load_file(path.c_str());
    }
    // The camera 5 m behind the origin looking along the yaw (0 looks along +z).
    void aim_camera(f32 yaw) {
        const Vector3 forward(std::sin(yaw), 0, std::cos(yaw));
        const Vector3 right(std::cos(yaw), 0, -std::sin(yaw));
        camera.set_axes(forward, Vector3(0, 1, 0), right, Vector3(0, 1.5f, 0) - forward * 5.0f);
    }
    // The hero at the point facing +z, the controller attached and active in input mode 0, standing idle.
    Character* start(CharPlayerController& c, const Vector3& at = Vector3(0, 0, 0)) {
        Matrix4 world;
        world.set_column(3, at);
        Actor::CreateDesc desc = Actor::CreateDesc::make("Character", "t_walker", world, nullptr);
        desc.behaviour = Actor::NoBehaviour;
        Actor* a = Actor::create(&desc);
        if (!a || a->class_id() != Character::ClassName.hash())
            return nullptr;
        Character* h = static_cast<Character*>(a);
        c.attach(h, &camera);
        c.set_active(true);
        c.set_input_mode(CharPlayerController::inputKeyboardMouse);
        h->set_primary_action("idle");
        step();
        return h;
    }
    Actor* box(const Vector3& at, const char* tags) {
        Actor* a = Actor::spawn_at("Probe", "plain", at.x, at.y, at.z, nullptr);
        EXPECT_NE(a, nullptr);
        if (a)
            a->set_tag(Actor::tag_mask(tags));
        return a;
    }

    // A key through SDL and the window messages, as the game's main window receives it.
    void key(SDL_Scancode scancode, bool pressed) {
        sdl_key(scancode, pressed);
        if (pressed)
            held.push_back(scancode);
    }
    void press(std::initializer_list<SDL_Scancode> keys) {
        for (SDL_Scancode k : keys)
            key(k, true);
    }
    void release_keys() {
        std::vector<SDL_Scancode> keys;
        keys.swap(held);
        for (SDL_Scancode k : keys)
            key(k, false);
        held.clear();
    }
    // The scripted pad's sticks for the next frame, in -1..1 (Y downward).
    void sticks(f32 lx, f32 ly, f32 rx = 0.0f, f32 ry = 0.0f) {
        DIJOYSTATE s{};
        for (DWORD& pov : s.rgdwPOV)
            pov = dinput::HatCentred;
        s.lX = LONG(std::lround(lx * 10000.0f));
        s.lY = LONG(std::lround(ly * 10000.0f));
        s.lRx = LONG(std::lround(rx * 10000.0f));
        s.lRy = LONG(std::lround(ry * 10000.0f));
        ASSERT_TRUE(dinput::script::queue_state(pad_id, s));
    }

    static std::string current(const Character* h, u32 layer = 0) {
        const char* name = h->layer(layer) ? h->layer(layer)->current_action() : nullptr;
        return name ? name : "";
    }
    static f32 param(const Character* h, u32 i) { return h->layer(0)->state.parameters[i]; }
    static u32 starts(const Character* h, u32 layer) { return h->layer(layer) ? h->layer(layer)->state.starts : 0; }
    // Force slot i in world axes (the hero's rotation applied), (0, 0, 0) when the slot is clear.
    static Vector3 world_force(Character* h, u32 i) {
        const Character::ForceSlot& f = h->force(i);
        if (!f.active)
            return Vector3(0, 0, 0);
        const Matrix4& w = h->world_xform();
        return w.column(0).safe_normalized() * f.direction.x + w.column(1).safe_normalized() * f.direction.y +
               w.column(2).safe_normalized() * f.direction.z;
    }
    static btRigidBody* body(const Character* h) { return h->physical_representation()->part_rigid_body(0)->body(); }
    static Vector3 velocity(const Character* h) { return h->physical_representation()->part_linear_velocity(0); }

    Expected scenario(const std::string& name) {
        std::istringstream lines(sections["scenarios"]);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream in(line);
            std::string n;
            Expected e;
            int walk = 0;
            f32 mx, mz, px, pz;
            in >> n >> e.yaw >> walk >> e.action >> e.params[0] >> e.params[1] >> e.params[2] >> e.params[3] >> mx >>
                mz >> px >> pz >> e.damping >> e.factor >> e.limit;
            EXPECT_FALSE(in.fail()) << line;
            if (n != name)
                continue;
            e.walk = walk != 0;
            e.m = Vector3(mx, 0, mz);
            e.p = Vector3(px, 0, pz);
            return e;
        }
        ADD_FAILURE() << "no scenario " << name;
        return Expected();
    }
    // The end state of a frame against the model: the action, the parameters, the forces and the damping.
    void expect_state(Character* h, const Expected& e, const std::string& what) {
        EXPECT_EQ(current(h), e.action) << what;
        for (u32 i = 0; i < 4; ++i)
            EXPECT_NEAR(param(h, i), e.params[i], 1e-5f) << what << " parameter " << i;
        const Vector3 expected[4] = {e.m, -e.m, -e.p, e.p};
        for (u32 i = 0; i < 4; ++i) {
            const Vector3 f = world_force(h, i);
            EXPECT_NEAR(f.x, expected[i].x, 2e-3f) << what << " force " << i;
            EXPECT_NEAR(f.y, 0.0f, 2e-3f) << what << " force " << i;
            EXPECT_NEAR(f.z, expected[i].z, 2e-3f) << what << " force " << i;
        }
        EXPECT_NEAR(body(h)->getLinearDamping(), e.damping, 1e-6f) << what;
        EXPECT_NEAR(h->physical_representation()->part_rigid_body(0)->linear_multiplier(), e.factor, 1e-6f) << what;
    }

    bool with_pad = false;
    u32 pad_id = 0;
    world_test::ProbeClass boxes;
    cam::Camera camera;
    ArchiveFS* content = nullptr;
    FileSystem* previous = nullptr;
    std::vector<SDL_Scancode> held;
    std::map<std::string, std::string> sections;
};

// ---- walking under the keys ----

TEST_F(CharControlTest, TheKeysWalkTheHeroRelativeToTheCameraAsTheModelSays) {
    const struct {
        const char* name;
        std::initializer_list<SDL_Scancode> keys;
        const char* tag;
        f32 k;
    } cases[] = {
        {"forward", {SDL_SCANCODE_W}, nullptr, 1.0f},
        {"a_and_d", {SDL_SCANCODE_A, SDL_SCANCODE_D}, nullptr, 1.0f},
        {"w_and_s", {SDL_SCANCODE_W, SDL_SCANCODE_S}, nullptr, 1.0f},
        {"arrows", {SDL_SCANCODE_LEFT, SDL_SCANCODE_UP}, nullptr, 1.0f},
        {"poisoned", {SDL_SCANCODE_W}, "Poisoned", 1.0f},
        {"fast", {SDL_SCANCODE_W}, nullptr, 1.5f},
    };
    for (const auto& k : cases) {
        const Expected e = scenario(k.name);
        aim_camera(e.yaw);
        CharPlayerController c;
        Character* h = start(c);
        ASSERT_NE(h, nullptr);
        if (k.tag)
            h->set_tag(Actor::tag_mask(k.tag));
        if (k.k != 1.0f)
            game3d::SharedData::actors().set_number_var(h->uid(), "movement_rate", k.k);
        h->add_waypoint(0, 0, -30, 0.5f);
        const Vector3 from = h->world_position();
        press(k.keys);
        f32 fastest = 0.0f;
        for (int frame = 0; frame < 125; ++frame) {
            step();
            const Vector3 v = velocity(h);
            fastest = std::fmax(fastest, std::hypot(v.x, v.z));
        }
        // One more control pass without a world step: the forces are read in the rotation they were made in.
        c.update(16.0f);
        expect_state(h, e, k.name);
        EXPECT_EQ(h->waypoint_control().waypoints.count(), 0u) << k.name << ": walking clears the waypoints";
        // Two seconds of walking along the move direction, held near the limit.
        const Vector3 d = h->world_position() - from;
        const f32 travelled = std::hypot(d.x, d.z);
        EXPECT_GT(travelled, 0.5f * e.limit) << k.name;
        EXPECT_NEAR(d.x / travelled, e.m.x, 0.02f) << k.name;
        EXPECT_NEAR(d.z / travelled, e.m.z, 0.02f) << k.name;
        // The clamp holds the speed at the limit; read after a frame, it may carry one frame's push of the walk's
        // force (700 k on 70 for 16 ms) when the controller ran before the physics step.
        EXPECT_LT(fastest, e.limit + 0.17f * k.k) << k.name;
        EXPECT_GT(fastest, e.limit - 0.05f) << k.name;
        release_keys();
        Actor::kill(h);
        step();
    }
}

TEST_F(CharControlTest, TheClampHoldsTheSpeedAsATwinBodyClampedInTheLibraryDoes) {
    aim_camera(0.0f);
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    btRigidBody* engine = body(h);
    // The twin: the hero's box, mass and damping, pushed along +z with the walk's force and clamped after each frame
    // as the controller clamps; both worlds stepped as the module steps them.
    btBoxShape* shape = static_cast<btBoxShape*>(engine->getCollisionShape());
    ASSERT_NE(shape, nullptr);
    world_test::BulletTwinWorld twin;
    btRigidBody* twin_body = twin.add_body(shape, 1.0f / engine->getInvMass(), btVector3(0, 0, 0));
    twin_body->setActivationState(DISABLE_DEACTIVATION);
    twin_body->setAngularFactor(btVector3(0, 0, 0));
    const f32 scale = phys::world_scale();
    press({SDL_SCANCODE_W});
    step();
    // The controller runs after each world frame here, so that its clamp follows the step as the twin's does.
    c.set_enabled(false);
    c.update(16.0f);
    // The twin world's clock in step with the module's: as many frames as the harness has run.
    for (u32 i = 0; i < frame; ++i)
        twin.frame(16.0f);
    twin_body->setLinearVelocity(engine->getLinearVelocity());
    twin_body->setDamping(engine->getLinearDamping(), 0.0f);
    for (int i = 0; i < 90; ++i) {
        twin_body->applyCentralForce(btVector3(0, 0, 700.0f * scale));
        twin.frame(16.0f);
        step();
        c.update(16.0f);
        // The controller's clamp, after the frame's step.
        const btVector3 v = twin_body->getLinearVelocity();
        const btScalar speed = std::sqrt(v.x() * v.x() + v.z() * v.z());
        const btScalar limit = 5.0f * scale;
        if (speed > limit)
            twin_body->setLinearVelocity(btVector3(v.x() * limit / speed, v.y(), v.z() * limit / speed));
        if (i == 20) {
            // Still accelerating: the two bodies agree before the clamp holds them.
            EXPECT_NEAR(velocity(h).z, twin_body->getLinearVelocity().z() / scale, 0.02f);
            EXPECT_LT(velocity(h).z, 4.5f);
        }
    }
    const Vector3 v = velocity(h);
    const btVector3 t = twin_body->getLinearVelocity() / scale;
    EXPECT_NEAR(v.x, t.x(), 0.02f);
    EXPECT_NEAR(v.z, t.z(), 0.02f);
    EXPECT_GT(v.z, 4.5f) << "walking at the limit";
}

TEST_F(CharControlTest, StunnedWalksNowhereAndReleasingTheKeysGoesIdle) {
    aim_camera(0.4f);
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    h->set_tag(Actor::tag_mask("Stunned"));
    h->add_waypoint(0, 0, -30, 0.5f);
    const Vector3 from = h->world_position();
    press({SDL_SCANCODE_W});
    step(30);
    EXPECT_EQ(current(h), "idle");
    EXPECT_EQ(h->waypoint_control().waypoints.count(), 0u) << "a stun clears the waypoints";
    EXPECT_NEAR(body(h)->getLinearDamping(), 0.01f, 1e-6f) << "with walk damping";
    EXPECT_LT((h->world_position() - from).length(), 1e-3f) << "and walks nowhere";
    EXPECT_FALSE(h->force(0).active);

    h->clear_tag(Actor::tag_mask("Stunned"));
    step(30);
    ASSERT_EQ(current(h), "walk");
    release_keys();
    step(30);
    c.update(16.0f);
    expect_state(h, scenario("released"), "released");
}

// ---- the gamepad ----

class CharControlPadTest : public CharControlTest {
protected:
    void SetUp() override {
        with_pad = true;
        CharControlTest::SetUp();
    }
};

TEST_F(CharControlPadTest, TheLeftStickWalksPastItsDeadZoneAtThePaceOfItsTilt) {
    aim_camera(0.0f);
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    c.set_input_mode(CharPlayerController::inputGamepad);
    ASSERT_NE(InputSystem::Instance()->gamepad(0), nullptr);
    std::istringstream lines(sections["sticks"]);
    u32 rows = 0;
    for (std::string line; std::getline(lines, line); ++rows) {
        std::istringstream in(line);
        f32 x, y, z, k, p0, mx, mz;
        int moving;
        in >> x >> y >> z >> k >> moving >> p0 >> mx >> mz;
        ASSERT_FALSE(in.fail()) << line;
        c.set_gamepad_dead_zone(z);
        game3d::SharedData::actors().set_number_var(h->uid(), "movement_rate", k);
        h->set_primary_action("idle");
        for (int frame = 0; frame < 3; ++frame) {
            sticks(x, y);
            step();
        }
        EXPECT_EQ(current(h), moving ? "walk" : "idle") << line;
        EXPECT_NEAR(param(h, 0), p0, 1e-4f) << line;
        const Vector3 f = world_force(h, 0);
        EXPECT_NEAR(f.x, mx, 0.03f) << line;
        EXPECT_NEAR(f.z, mz, 0.03f) << line;
    }
    EXPECT_EQ(rows, 7u);
}

TEST_F(CharControlPadTest, TheRightStickLocksOnTheEnemyInItsConeAndLettingGoReleasesTheTrigger) {
    aim_camera(0.0f);
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    c.set_input_mode(CharPlayerController::inputGamepad);
    // An enemy 20 degrees off the stick's aim (to the right) and one 40 degrees off (to the left).
    const f32 a20 = 20.0f * 0.017453289f, a40 = 40.0f * 0.017453289f;
    Actor* inside = box(Vector3(6 * std::sin(a20), 0, 6 * std::cos(a20)), "Enemy");
    box(Vector3(-4 * std::sin(a40), 0, 4 * std::cos(a40)), "Enemy");
    ASSERT_NE(inside, nullptr);
    step();
    c.config().ranged_attack.instant_fire = 1;
    c.config().ranged_attack.targetting_torque = 0.001f;
    c.config().target_lookat_period = 0.0f;
    c.set_target(inside->uid(), ktw1::ControllerQueries::targetActor, inside->world_position());
    c.on__mouse_button_pressed(0);
    ASSERT_TRUE(c.trigger_pulled()) << "an instant shot pulls the trigger";

    // Stick 1 just short of 0.9 looks but does not lock; past 0.9 it locks on the enemy in the cone. The pad's state
    // reaches the controller in the frame after the one that polled it.
    const auto hold = [&](f32 ry) {
        for (int frame = 0; frame < 2; ++frame) {
            sticks(0, 0, 0, ry);
            step();
        }
    };
    hold(0);
    EXPECT_FALSE(c.looking_at()) << "the press's look has run out";
    hold(-0.85f);
    EXPECT_FALSE(c.ranged_locked());
    EXPECT_TRUE(c.looking_at()) << "past the dead zone it looks along the stick";
    hold(-1.0f);
    EXPECT_TRUE(c.ranged_locked());
    EXPECT_EQ(starts(h, 1), 0u) << "20 degrees off: the shot waits for the hero to turn";
    EXPECT_NEAR(c.lock_point().x, inside->world_position().x, 1e-4f) << "the enemy in the cone, not the one outside";
    EXPECT_NEAR(c.lock_point().z, inside->world_position().z, 1e-4f);
    EXPECT_TRUE(c.trigger_pulled());
    hold(-0.5f);
    EXPECT_FALSE(c.trigger_pulled()) << "below 0.9 again the trigger is released";
    EXPECT_EQ(current(h, 2), "release-trigger1");
}

// ---- the locks ----

TEST_F(CharControlTest, ARangedLockBehindWaitsForItsTimeoutAndOneInFrontFiresAtOnce) {
    aim_camera(0.0f);
    const std::string frames = sections["locks"];
    const u32 timeout_frame = u32(std::stoul(frames.substr(frames.find("ranged_timeout\t") + 15)));
    for (const bool behind : {true, false}) {
        CharPlayerController c;
        Character* h = start(c);
        ASSERT_NE(h, nullptr);
        c.set_scripted_mode(true);
        // A turn too weak to face the point in time.
        c.config().ranged_attack.targetting_torque = 0.001f;
        Actor* enemy = box(Vector3(0.3f, 0, behind ? -6.0f : 6.0f), "Enemy");
        ASSERT_NE(enemy, nullptr);
        step();
        c.set_target(enemy->uid(), ktw1::ControllerQueries::targetActor, enemy->world_position());
        c.on__mouse_button_pressed(0);
        ASSERT_TRUE(c.ranged_locked());
        const u32 before = starts(h, 1);
        if (!behind) {
            step();
            EXPECT_EQ(starts(h, 1), before + 1) << "facing the point, the shot leaves in the first frame";
            EXPECT_EQ(current(h, 1), "ranged-attack1");
            EXPECT_FALSE(c.ranged_locked());
            continue;
        }
        step(timeout_frame - 1);
        EXPECT_EQ(starts(h, 1), before) << "waiting for the hero to turn";
        EXPECT_TRUE(c.ranged_locked());
        step();
        EXPECT_EQ(starts(h, 1), before + 1) << "the timeout fires it unturned";
        EXPECT_FALSE(c.ranged_locked());
        Actor::kill(enemy);
    }
}

TEST_F(CharControlTest, AutoRepeatWithButtonZeroHeldFiresEveryFrameThatDoesNotWait) {
    aim_camera(0.0f);
    const std::string frames = sections["locks"];
    const u32 timeout_frame = u32(std::stoul(frames.substr(frames.find("ranged_timeout\t") + 15)));
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    c.set_scripted_mode(true);
    c.config().ranged_attack.auto_repeat_enabled = 1;
    c.config().ranged_attack.targetting_torque = 0.001f;
    Actor* enemy = box(Vector3(0.3f, 0, -6.0f), "Enemy");
    ASSERT_NE(enemy, nullptr);
    step();
    c.set_target(enemy->uid(), ktw1::ControllerQueries::targetActor, enemy->world_position());
    // The press reaches the controller through the mouse in the next frame, which starts counting the lock.
    ASSERT_TRUE(dinput::mouse::set_button(0, true));
    step();
    ASSERT_TRUE(c.ranged_locked());
    ASSERT_EQ(InputSystem::Instance()->mouse(0)->button(0), 1);
    const u32 before = starts(h, 1);
    step(timeout_frame - 1);
    EXPECT_EQ(starts(h, 1), before) << "the lock behind waits first";
    for (u32 frame = 1; frame <= 10; ++frame) {
        step();
        EXPECT_EQ(starts(h, 1), before + frame) << "frame " << frame << " past the timeout";
        EXPECT_TRUE(c.ranged_locked()) << "the lock starts again at once";
    }
    dinput::mouse::set_button(0, false);
    step(2);
    EXPECT_FALSE(c.ranged_locked()) << "without the button the last shot ends the lock";
}

TEST_F(CharControlTest, TheMeleeLockEndsAtItsTimeoutOrWhenTheHeroDies) {
    aim_camera(0.0f);
    const std::string frames = sections["locks"];
    const u32 timeout_frame = u32(std::stoul(frames.substr(frames.find("melee_timeout\t") + 14)));
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    c.set_scripted_mode(true);
    c.config().melee_attack.is_enabled = 1;
    c.config().melee_attack.action_name = "melee-attack1";
    Actor* enemy = box(Vector3(0, 0, 1.0f), "Enemy");
    ASSERT_NE(enemy, nullptr);
    step();
    for (const bool dies : {false, true}) {
        h->set_primary_action("idle");
        c.set_target(enemy->uid(), ktw1::ControllerQueries::targetActor, enemy->world_position());
        c.on__mouse_button_pressed(2);
        ASSERT_TRUE(c.melee_locked());
        EXPECT_EQ(c.melee_target_uid(), enemy->uid());
        if (dies) {
            game3d::SharedData::actors().set_boolean_var(h->uid(), "is_dying", true);
            step();
            EXPECT_FALSE(c.melee_locked()) << "a dying hero holds no lock";
            EXPECT_EQ(c.melee_target_uid(), 0u);
            continue;
        }
        step(timeout_frame - 1);
        EXPECT_TRUE(c.melee_locked());
        step();
        EXPECT_FALSE(c.melee_locked()) << "past lockon_timeout";
        EXPECT_EQ(c.melee_target_uid(), 0u);
        EXPECT_FALSE(h->targeting_control().flags & Actor::TargetingControl::targetLocked);
    }
}

TEST_F(CharControlTest, LockedControlsOnlyRefreshTheTrackers) {
    aim_camera(0.0f);
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    CharPlayerController::lock_controls_all(true);
    const Vector3 from = h->world_position();
    press({SDL_SCANCODE_W});
    Actor* enemy = box(Vector3(1, 0, 8), "Enemy");
    ASSERT_NE(enemy, nullptr);
    step(20);
    EXPECT_EQ(current(h), "idle");
    EXPECT_LT((h->world_position() - from).length(), 1e-3f);
    EXPECT_FALSE(h->force(0).active);
    EXPECT_NEAR(c.look_point().x, enemy->world_position().x, 1e-5f) << "the trackers follow the enemy";
    EXPECT_NEAR(c.look_point().z, enemy->world_position().z, 1e-5f);
    CharPlayerController::lock_controls_all(false);
    step(5);
    EXPECT_EQ(current(h), "walk");
}

// ---- the players ----

TEST_F(CharControlTest, TheSecondPlayerHasNoKeysAndAControllerWithoutHeroSwitchesItselfOff) {
    aim_camera(0.0f);
    CharPlayerController c;
    c.set_player_index(1);
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    const Vector3 from = h->world_position();
    press({SDL_SCANCODE_W, SDL_SCANCODE_J});
    step(20);
    EXPECT_EQ(current(h), "idle") << "no walking with keys";
    EXPECT_LT((h->world_position() - from).length(), 1e-3f);
    EXPECT_FALSE(c.looking_at()) << "no aiming with IJKL";
    EXPECT_FALSE(c.ranged_locked());

    ASSERT_TRUE(c.is_active());
    Actor::kill(h);
    step(2);
    EXPECT_FALSE(c.is_active());
}

// ---- the way ahead ----

TEST_F(CharControlTest, AWallAheadMakesTheHeroSlideToTheFreeSide) {
    aim_camera(0.0f);
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    AABB box;
    h->aabb(box);
    const Vector3 e = box.extent();
    // A wall across the way 0.2 m before the hero's front and one along its left, meeting in a corner; the right is
    // free. Each is a static body in the group "world".
    const f32 front = e.z + 0.2f;
    const f32 r = std::fmax(e.x, e.z);
    std::vector<std::unique_ptr<CollisionShape, void (*)(CollisionShape*)>> shapes;
    std::vector<CollisionObject*> walls;
    const auto wall = [&](const Vector3& centre, const Vector3& half) {
        CollisionShape* s = CollisionShape::create(CollisionShape::typeBox, half.x, half.y, half.z);
        ASSERT_NE(s, nullptr);
        shapes.emplace_back(s, [](CollisionShape* x) { CollisionShape::destroy(x); });
        const i32 group = i32(TagSet::mask_from_names("CollisionGroup", "world"));
        CollisionObject* o = CollisionObject::create(s, group, -1);
        ASSERT_NE(o, nullptr);
        Matrix4 at;
        at.set_column(3, centre);
        o->set_matrix(at);
        walls.push_back(o);
    };
    wall(Vector3(-3.0f + 2.0f * r, box.center().y, front + 0.25f), Vector3(3.0f, 3.0f, 0.25f));
    wall(Vector3(-r - 0.45f, box.center().y, 0.0f), Vector3(0.25f, 3.0f, 3.0f));
    step();
    press({SDL_SCANCODE_W});
    step(20);
    const Vector3 f = world_force(h, 0);
    EXPECT_GT(f.x, 0.7f) << "pushed to the free side";
    EXPECT_LT(h->world_position().z, front) << "not through the wall";
    EXPECT_GT(h->world_position().x, 0.05f) << "sliding to the right";
    for (CollisionObject* o : walls)
        CollisionObject::destroy(o);
}

// ---- the cost ----

TEST_F(CharControlPadTest, SixHundredFramesOfControlAllocateNothing) {
    aim_camera(0.3f);
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 6; ++i)
        box(Vector3(f32(i) - 3.0f, 0, 6), i % 2 ? "Enemy" : "Interactive");
    step();
    // The controller runs here only, between the world's frames, so that only its own work is counted. A frame in
    // which the hero starts an action is left out: starting one is the character's work, which builds its motion.
    c.set_enabled(false);
    const auto all_starts = [h] {
        u32 n = 0;
        for (u32 i = 0; i < h->layer_count(); ++i)
            n += h->layer(i)->state.starts;
        return n;
    };
    i64 calls = 0;
    u32 counted = 0;
    const SDL_Scancode keys[] = {SDL_SCANCODE_W, SDL_SCANCODE_D, SDL_SCANCODE_J, SDL_SCANCODE_LSHIFT};
    for (int frame = 0; frame < 600; ++frame) {
        if (frame % 50 == 0) {
            release_keys();
            press({keys[(frame / 50) % 4]});
        }
        c.set_input_mode(frame < 300 ? CharPlayerController::inputKeyboardMouse : CharPlayerController::inputGamepad);
        sticks(std::sin(f32(frame) * 0.05f), -0.8f, frame % 100 < 50 ? 1.0f : 0.0f, 0.0f);
        step();
        const u32 started = all_starts();
        const i64 before = hud_test::allocation_calls();
        c.update(16.0f);
        const i64 after = hud_test::allocation_calls();
        // The first frames fill the searches' arrays, which they keep.
        if (frame >= 10 && all_starts() == started) {
            calls += after - before;
            ++counted;
        }
    }
    EXPECT_EQ(calls, 0);
    EXPECT_GT(counted, 500u) << "walking, aiming, locking and the stick, nearly every frame counted";
    c.set_enabled(true);
}

// A press of an instant shot, once one has been shot, takes nothing from an allocator: the enemy that makes it a shot
// is looked for without a list.
TEST_F(CharControlPadTest, AnInstantShotsPressAllocatesNothingOnceTheFirstIsShot) {
    aim_camera(0.0f);
    CharPlayerController c;
    Character* h = start(c);
    ASSERT_NE(h, nullptr);
    Actor* enemy = box(Vector3(0, 0, 6), "Enemy");
    ASSERT_NE(enemy, nullptr);
    step();
    c.config().ranged_attack.instant_fire = 1;
    for (u32 shot = 0; shot < 3; ++shot) {
        c.set_target(enemy->uid(), ktw1::ControllerQueries::targetActor, enemy->world_position());
        const i64 before = hud_test::allocation_calls();
        c.on__mouse_button_pressed(0);
        const i64 after = hud_test::allocation_calls();
        ASSERT_TRUE(c.trigger_pulled()) << shot;
        if (shot > 0) {
            EXPECT_EQ(after - before, 0) << "shot " << shot;
        }
        c.on__mouse_button_released(0);
        for (u32 i = 0; i < 60; ++i)
            step();
    }
}

} // namespace char_control_test

namespace char_control_content_test {

std::string attribute(const DataTree::Node* node, const char* key, const char* otherwise = "") {
    const auto* a = node ? node->find_attribute(key) : nullptr;
    return a ? std::string(a->get_string()) : std::string(otherwise);
}

// Every action the controller plays on the player's heroes, and the rules' reactions, name an action file of the
// program on the layer they are played on (the rules' hit reactions on the Additive layer); the skeleton's and the
// wizard's bodies are in the cursor's target group.
TEST(CharControllerContent, ThePlayersHeroesHaveEveryActionTheControllerPlaysOnItsLayerAndEnemiesArePickable) {
    const std::string data = TARVOS_PROGRAM_DATA_DIR;
    const std::pair<const char*, const char*> played[] = {
        {"idle", "Primary"},
        {"walk", "Primary"},
        {"walk-grab", "Primary"},
        {"jump", "Primary"},
        {"melee", "Primary"},
        {"melee-attack1", "Primary"},
        {"melee-attack2", "Primary"},
        {"melee-attack3", "Primary"},
        {"ranged-attack1", "Secondary"},
        {"pull-trigger1", "Additive"},
        {"release-trigger1", "Additive"},
        {"fall-down", "Primary"},
        {"death1", "Primary"},
        {"take-damage1", "Additive"},
        {"take-damage2", "Additive"},
    };
    for (const char* hero : {"cinderboy", "cindergal"}) {
        const auto desc = test::parse(test::read_file(data + "/config/actor/" + hero + ".tc"));
        std::map<std::string, std::string> aliases;
        for (const DataTree::Node* entry : desc->get_node("/actor/action_map")->children())
            aliases[attribute(entry, "alias")] = attribute(entry, "name");
        for (const auto& [alias, layer] : played) {
            ASSERT_EQ(aliases.count(alias), 1u) << hero << " " << alias;
            const std::string path = data + "/config/action/" + aliases[alias] + ".tc";
            const auto action = test::parse(test::read_file(path));
            const DataTree::Node* record = action->get_node("/cfg_CharacterAction");
            ASSERT_NE(record, nullptr) << path;
            EXPECT_EQ(attribute(record, "name"), aliases[alias]) << path;
            EXPECT_EQ(attribute(record, "type", "Primary"), layer) << hero << " " << alias;
        }
    }
    for (const char* enemy : {"skeleton", "wizard"}) {
        const auto desc = test::parse(test::read_file(data + "/config/actor/" + enemy + ".tc"));
        const std::string groups = attribute(desc->get_node("/actor/physics/part/collision"), "group");
        EXPECT_NE(("," + groups + ",").find(",enemy,"), std::string::npos) << enemy << ": " << groups;
    }
}

// A character pushed while it stands idle plays its anti-collision action with auto-deactivation, which ends only
// a physics action (on its speed threshold): every character of the program has one of that motion type.
TEST(CharControllerContent, EveryCharactersAntiCollisionActionIsAPhysicsActionThatEndsOnItsSpeed) {
    const std::string data = TARVOS_PROGRAM_DATA_DIR;
    u32 characters = 0;
    for (const auto& item : std::filesystem::directory_iterator(data + "/config/actor")) {
        const auto desc = test::parse(test::read_file(item.path().string()));
        if (attribute(desc->get_node("/actor"), "class") != "Character")
            continue;
        ++characters;
        const std::string alias = attribute(desc->get_node("/actor/char_collision"), "anti_cd_action", "walk");
        std::string name = alias;
        for (const DataTree::Node* entry : desc->get_node("/actor/action_map")->children())
            if (attribute(entry, "alias") == alias)
                name = attribute(entry, "name");
        const std::string path = data + "/config/action/" + name + ".tc";
        ASSERT_TRUE(std::filesystem::exists(path)) << item.path() << " " << alias;
        const auto action = test::parse(test::read_file(path));
        const DataTree::Node* motion = action->get_node("/cfg_CharacterAction/motion");
        EXPECT_EQ(attribute(motion, "type"), "Physics") << item.path() << " " << name;
        const DataTree::Node* out = action->get_node("/cfg_CharacterAction/motion/blend_out");
        const auto* threshold = out ? out->find_attribute("velocity_threshold") : nullptr;
        EXPECT_TRUE(!threshold || threshold->get_number() > 0.0f) << name; // 0.05 when not given
    }
    EXPECT_GE(characters, 5u);
}

} // namespace char_control_content_test
