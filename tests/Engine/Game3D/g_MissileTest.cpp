// The missile kind on the world harness: the launch velocity, the forward push (horizontal without lock-on, along
// the pitched axis with it) against a twin body in a world of Bullet's own, the lock-on by tags and by the forward
// ray, the lift over the measured ground, the contact events and kills of its phantom (never for its own body),
// "InitVelocity", the refusals of create, and the program's rocket and shock wave.
#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Physics20/phys_RigidBody.h"

#include "BulletTwinSupport.h"
#include "MissileTestSupport.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace missile_test {

using game3d::Actor;
using game3d::ActorList;
using game3d::Missile;

// A missile body: a box of half extent (0.1, 0.1, 0.4) in the group "missile", without gravity.
std::string missile_text(const std::string& subclass, const std::string& settings, f32 velocity = 0.0f,
                         f32 force = 0.0f) {
    return "actor { class = \"Missile\" subclass = \"" + subclass +
           "\" vars { number { var { name = \"initial_velocity\" value = " + std::to_string(velocity) +
           " } var { name = \"force_forward\" value = " + std::to_string(force) +
           " } } } physics { part { collision { group = \"missile\" shape { type = \"Box\" extent { x = 0.1 y = 0.1 z "
           "= 0.4 } } } "
           "rigid_body { gravity = 0 } } } " +
           settings + " }";
}

// Pitched up by 45 degrees at the position: x (1, 0, 0), y (0, c, -s), z (0, s, c).
Matrix4 pitched(const Vector3& at) {
    const f32 c = std::cos(0.78539816f), s = std::sin(0.78539816f);
    return Matrix4(1, 0, 0, at.x, 0, c, s, at.y, 0, -s, c, at.z, 0, 0, 0, 1);
}

class MissileTest : public MissileHarness {
protected:
    Missile* missile(const char* subclass, const Matrix4& world) {
        return static_cast<Missile*>(spawn("Missile", subclass, world));
    }
    bool alive(u32 uid) const { return ActorList::find_by_uid(uid) != nullptr; }
    static Vector3 forward(const Actor& a) { return a.local_xform().column(2); }
    static Vector3 body_position(const Actor& a) {
        Matrix4 m;
        a.physical_representation()->part_matrix(0, m);
        return m.translation();
    }
    static bool ticking(const Actor& a) { return (a.state_flags() & Actor::stateBehavioursEnabled) != 0; }
};

// ---- launch and push ----

TEST_F(MissileTest, TheLaunchVelocityRunsAlongTheForwardAxisAndLaunchingDoesNotKillIt) {
    ASSERT_TRUE(describe(missile_text("shot", "", 30.0f)));
    // A second body part, which the missile does not move: it stays at the origin, where the phantom starts.
    ASSERT_TRUE(describe(R"(actor { class = "Missile" subclass = "pair" vars { number {
        var { name = "initial_velocity" value = 30 } } } physics {
        part { collision { shape { type = "Box" extent { x = 0.1 y = 0.1 z = 0.4 } } } rigid_body { gravity = 0 } }
        part { collision { shape { type = "Box" extent { x = 0.1 y = 0.1 z = 0.4 } } } rigid_body { gravity = 0 } }
        } })"));
    Missile* m = missile("shot", moved_to(Vector3(0, 5, 0)));
    ASSERT_NE(m, nullptr);
    const u32 uid = m->uid();
    EXPECT_EQ(m->physical_representation()->part_linear_velocity(0), Vector3(0, 0, 30));
    EXPECT_EQ(m->physical_representation()->step_hook(), static_cast<Missile*>(m));
    ASSERT_NE(m->phantom(), nullptr);
    EXPECT_EQ(m->phantom()->followed(), m->physical_representation()->part_object(0));
    EXPECT_EQ(m->phantom()->group(), m->physical_representation()->part_object(0)->group());
    EXPECT_EQ(m->phantom()->mask(), m->physical_representation()->part_object(0)->mask());
    // The phantom shares its bodies' group and mask and touches the second body from its first pass on: the
    // missile does not count its own objects as contacts.
    Missile* pair = missile("pair", Matrix4());
    ASSERT_NE(pair, nullptr);
    const u32 second = pair->uid();
    step(10);
    EXPECT_TRUE(alive(uid));
    EXPECT_TRUE(alive(second));
    EXPECT_TRUE(listener.lines.empty());
    EXPECT_GT(m->world_position().z, 3.5f);
}

TEST_F(MissileTest, APitchedMissileIsPushedHorizontallyWithoutLockOnAndAlongItsAxisWithItAsATwinBodyIs) {
    const f32 force = 6.0f, speed = 3.0f;
    ASSERT_TRUE(describe(missile_text("free", "", speed, force)));
    ASSERT_TRUE(describe(missile_text("locked", "lock_on { enabled = true }", speed, force)));
    const f32 c = std::cos(0.78539816f), s = std::sin(0.78539816f);
    const struct {
        const char* subclass;
        btVector3 push;
    } cases[] = {{"free", btVector3(0, 0, force)}, {"locked", btVector3(0, s * force, c * force)}};
    // The twin world steps with the engine's from the start, so that both keep the same sub-step phase.
    world_test::BulletTwinWorld twin;
    btBoxShape box(btVector3(0.1f, 0.1f, 0.4f));
    for (const auto& c_ : cases) {
        // Far from the origin, so that a missile aiming at it would turn.
        const Vector3 start(4, 3, -2);
        Missile* m = missile(c_.subclass, pitched(start));
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(forward(*m).y, s, 1e-6f) << c_.subclass << ": no target, the heading holds";
        // The twin: the same box, mass 1, damping 0.1 and 0.1, pitched alike, launched alike and pushed by the
        // force each frame.
        btRigidBody* reference = twin.add_body(&box, 1.0f, btVector3(start.x, start.y, start.z));
        reference->setDamping(0.1f, 0.1f);
        btTransform t = reference->getWorldTransform();
        t.setBasis(btMatrix3x3(1, 0, 0, 0, c, s, 0, -s, c));
        reference->setWorldTransform(t);
        reference->getMotionState()->setWorldTransform(t);
        reference->setLinearVelocity(btVector3(0, s * speed, c * speed));
        for (int n = 1; n <= 60; ++n) {
            reference->applyCentralForce(c_.push);
            twin.frame(16.0f);
            step();
            btTransform r;
            reference->getMotionState()->getWorldTransform(r);
            const btVector3 o = r.getOrigin(), v = reference->getLinearVelocity();
            const std::string what = std::string(c_.subclass) + ", frame " + std::to_string(n);
            expect_near(body_position(*m), Vector3(o.x(), o.y(), o.z()), 1e-4f, what);
            expect_near(m->physical_representation()->part_linear_velocity(0), Vector3(v.x(), v.y(), v.z()), 1e-4f,
                        what);
            if (HasFailure())
                break;
        }
        Actor::kill(m);
        twin.world->removeRigidBody(reference);
        delete reference->getMotionState();
        delete reference;
        twin.frame(16.0f);
        step();
    }
}

// ---- lock-on ----

TEST_F(MissileTest, ALockOnByTagsFollowsTheFirstActorWhileItLivesAndTheTickAfterItGoesIsTheLast) {
    ASSERT_TRUE(describe(missile_text("seeker", "lock_on { enabled = true target_tag = \"enemy\" }")));
    Actor* enemy = box(Vector3(0, 0, 30));
    Actor* far = box(Vector3(0, 0, -150));
    ASSERT_TRUE(enemy && far);
    Missile* m = missile("seeker", moved_to(Vector3(30, 0, 30)));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->has_target_actor());
    EXPECT_EQ(m->target_uid(), enemy->uid());
    expect_near(forward(*m), Vector3(-1, 0, 0), 1e-5f, "turned at spawn");
    expect_near(m->physical_representation()->part_object(0) ? body_position(*m) : Vector3(), Vector3(30, 0, 30), 1e-5f,
                "the body keeps its place");
    // The target moves: each tick turns the missile toward it.
    enemy->set_position(30, 0, 60);
    step(3);
    expect_near(forward(*m), Vector3(0, 0, 1), 1e-5f, "turned at a tick");
    EXPECT_TRUE(ticking(*m));
    // The target goes: the next tick is the last, the heading holds from then on.
    Actor::kill(enemy);
    step(3);
    EXPECT_FALSE(m->has_target_actor());
    EXPECT_FALSE(ticking(*m));
    const Vector3 held = forward(*m);
    step(5);
    EXPECT_EQ(forward(*m), held);
}

TEST_F(MissileTest, AForwardRayHitOnTheLevelIsAimedAtOnceMoreAtTheFirstTickAndThenTheHeadingHolds) {
    flat_level(0.0f);
    ASSERT_TRUE(describe(missile_text("diver", "lock_on { enabled = true }")));
    // Pitched down by 45 degrees from (0, 10, 0): the ray meets the ground at (0, 0, 10).
    const f32 c = std::cos(0.78539816f), s = std::sin(0.78539816f);
    Missile* m = missile("diver", Matrix4(1, 0, 0, 0, 0, c, -s, 10, 0, s, c, 0, 0, 0, 0, 1));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->has_target_actor());
    expect_near(m->target_point(), Vector3(0, 0, 10), 1e-3f, "the ray's point");
    // Moved away before the first tick: it aims at the point again.
    m->set_position(0, 10, 20);
    step(2);
    expect_near(forward(*m), Vector3(0, -10, -10).safe_normalized(), 1e-5f, "aimed once more");
    EXPECT_FALSE(ticking(*m));
    m->set_position(0, 10, 40);
    step(3);
    expect_near(forward(*m), Vector3(0, -10, -10).safe_normalized(), 1e-5f, "then it holds");
}

TEST_F(MissileTest, AChasingMissileIsKeptTwoMetresAboveTheGroundItMeasured) {
    // The ground at y = 0 and at y = 10; the missile skims 0.5 m above it, locked on a box ahead found by the ray.
    for (const f32 ground : {0.0f, 10.0f}) {
        flat_level(ground);
        ASSERT_TRUE(describe(missile_text("skimmer", "lock_on { enabled = true }")));
        Actor* target = box(Vector3(0, ground + 0.5f, 30));
        ASSERT_NE(target, nullptr);
        Missile* m = missile("skimmer", moved_to(Vector3(0, ground + 0.5f, 0)));
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->has_target_actor()) << ground;
        EXPECT_EQ(m->target_uid(), target->uid());
        step(6);
        EXPECT_NEAR(m->ground_clearance(), 0.5f, 1e-4f) << ground;
        EXPECT_NEAR(body_position(*m).y, ground + 2.0f, 1e-4f) << ground;
        EXPECT_NEAR(m->world_position().y, ground + 2.0f, 1e-4f) << ground;
        Actor::kill_all();
        step();
        PhysWorld::Instance()->release_clipmesh();
        ResourceCache::Instance()->unload_package("flat-level");
        packages.clear();
    }
}

// ---- contacts ----

TEST_F(MissileTest, WithoutDieOnContactEachObjectTouchedPostsOneEventAndAnAreaVolumeNone) {
    ASSERT_TRUE(describe(missile_text("ghost", "contact { die_on_contact = false response_enabled = false }", 20.0f)));
    ASSERT_TRUE(describe(R"(actor { class = "AreaDamage" subclass = "cloud" duration = 100 })"));
    Actor* a = box(Vector3(0, 0, 5));
    Actor* b = box(Vector3(0, 0, 10));
    Actor* area = spawn("AreaDamage", "cloud", moved_to(Vector3(0, 0, 15)));
    ASSERT_TRUE(a && b && area);
    Missile* m = missile("ghost", Matrix4());
    ASSERT_NE(m, nullptr);
    const u32 uid = m->uid();
    step(70);
    EXPECT_TRUE(alive(uid));
    EXPECT_GT(m->world_position().z, 20.0f) << "it flew on";
    const Lines hits = events("MissileHitObject");
    ASSERT_EQ(hits.size(), 2u);
    for (const std::string& line : hits)
        EXPECT_NE(line.find(" missile=<actor> actor=<actor> pos=("), std::string::npos) << line;
    EXPECT_NE(hits[0].find("dir=(0,0,1)"), std::string::npos) << hits[0];
    EXPECT_TRUE(events("MissileHitWorld").empty());
}

TEST_F(MissileTest, WithDieOnContactAnyTouchKillsAndTwoTouchesInOnePassGiveBothEvents) {
    ASSERT_TRUE(describe(missile_text("dart", "", 20.0f)));
    ASSERT_TRUE(describe(R"(actor { class = "AreaDamage" subclass = "cloud" duration = 100 })"));
    // Two boxes side by side across its path.
    ASSERT_TRUE(box(Vector3(-0.45f, 0, 5)) && box(Vector3(0.45f, 0, 5)));
    Missile* m = missile("dart", Matrix4());
    ASSERT_NE(m, nullptr);
    const u32 uid = m->uid();
    step(30);
    EXPECT_FALSE(alive(uid));
    const Lines hits = events("MissileHitObject");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].substr(0, hits[0].find(' ')), hits[1].substr(0, hits[1].find(' '))) << "in one frame";
    // An area volume posts nothing, yet kills.
    listener.lines.clear();
    ASSERT_NE(spawn("AreaDamage", "cloud", moved_to(Vector3(20, 0, 5))), nullptr);
    Missile* n = missile("dart", moved_to(Vector3(20, 0, 0)));
    ASSERT_NE(n, nullptr);
    const u32 second = n->uid();
    step(30);
    EXPECT_FALSE(alive(second));
    EXPECT_TRUE(events("MissileHitObject").empty());
    EXPECT_TRUE(events("MissileHitWorld").empty());
}

TEST_F(MissileTest, TheWorldEventCarriesThePointAndNormalOfTheUpwardRay) {
    flat_level(0.0f);
    ASSERT_TRUE(describe(missile_text("bomb", "")));
    // Falling onto the ground at (3, 0, 4).
    Missile* m = missile("bomb", moved_to(Vector3(3, 1.5f, 4)));
    ASSERT_NE(m, nullptr);
    const u32 uid = m->uid();
    m->physical_representation()->set_linear_velocity(Vector3(0, -10, 0));
    step(20);
    EXPECT_FALSE(alive(uid));
    const Lines hits = events("MissileHitWorld");
    ASSERT_EQ(hits.size(), 1u);
    // The point within the world scale's rounding (earlier cases of the program may leave another scale).
    const size_t at = hits[0].find(" missile=<actor> pos=(");
    ASSERT_NE(at, std::string::npos) << hits[0];
    float x = 0, y = 0, z = 0, nx = 0, ny = 0, nz = 0;
    ASSERT_EQ(std::sscanf(hits[0].c_str() + at, " missile=<actor> pos=(%f,%f,%f) dir=(%f,%f,%f)", &x, &y, &z, &nx, &ny,
                          &nz),
              6)
        << hits[0];
    EXPECT_NEAR(x, 3.0f, 1e-5f);
    EXPECT_NEAR(y, 0.0f, 1e-5f);
    EXPECT_NEAR(z, 4.0f, 1e-5f);
    EXPECT_NEAR(nx, 0.0f, 1e-5f);
    EXPECT_NEAR(ny, 1.0f, 1e-5f);
    EXPECT_NEAR(nz, 0.0f, 1e-5f);
}

// ---- events and create ----

TEST_F(MissileTest, InitVelocitySetsTheBodysVelocityAndEveryEventIsAnsweredOne) {
    ASSERT_TRUE(describe(missile_text("shot", "", 30.0f)));
    Missile* m = missile("shot", Matrix4());
    ASSERT_NE(m, nullptr);
    game3d::Event other;
    other.id = StringUtil::hash("Ping");
    other.set_vector3f("init_velocity", 1, 2, 3);
    EXPECT_EQ(m->handle_event(other), 1u);
    EXPECT_EQ(m->physical_representation()->part_linear_velocity(0), Vector3(0, 0, 30));
    game3d::Event init;
    init.id = StringUtil::hash("InitVelocity");
    init.set_vector3f("init_velocity", 1, 2, 3);
    EXPECT_EQ(m->handle_event(init), 1u);
    EXPECT_EQ(m->physical_representation()->part_linear_velocity(0), Vector3(1, 2, 3));
}

TEST_F(MissileTest, CreateRefusesAnUnknownSubclassAndAMissileWithoutPartZero) {
    EXPECT_EQ(missile("nope", Matrix4()), nullptr);
    EXPECT_EQ(lines("error", "Missile"), Lines{"can't create Missile of unknown sub-class \"nope\"\n"});
    ASSERT_TRUE(describe(R"(actor { class = "Missile" subclass = "bare" physics { } })"));
    log.clear();
    const u32 live = ActorList::live().count();
    EXPECT_EQ(missile("bare", Matrix4()), nullptr);
    EXPECT_EQ(lines("error", "Missile"), Lines{"Missile of sub-class \"bare\" has no physics part 0, not created\n"});
    EXPECT_EQ(ActorList::live().count(), live);
    // The class answers the prototype's tags.
    ASSERT_TRUE(describe(R"(actor { class = "Missile" subclass = "tagged" tags = "heavy" })"));
    EXPECT_EQ(Actor::prototype_tags("Missile", "tagged"), Actor::tag_mask("heavy"));
}

// ---- the program's descriptors ----

TEST_F(MissileTest, TheDemoWorldConfigurationLoadsTheRocketAndTheShockwaveQuietly) {
    auto* content = new ArchiveFS();
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    load_program_package("hero.tp25");
    load_program_package("demo-level.tp25");
    ASSERT_TRUE(process_program_world_config());
    for (const char* kind : {"error", "warning"})
        for (const std::string& line : log.lines())
            EXPECT_NE(line.rfind(std::string(kind) + "|", 0), 0u) << line;
    const Lines added = lines("note", "game3d::Actor");
    for (const char* name : {"added \"Missile.rocket\" prototype\n", "added \"AreaDamage.shockwave\" prototype\n"})
        EXPECT_NE(std::find(added.begin(), added.end(), name), added.end()) << name;

    // The rocket locks on to the enemy and flies at 30 m/s; the shock wave lasts 0.8 s with its ring and sound.
    const u32 enemy_tag = Actor::tag_mask("enemy");
    ASSERT_NE(enemy_tag, 0u);
    Actor* enemy = box(Vector3(0, 0, 40));
    ASSERT_NE(enemy, nullptr);
    // The configuration's tag list numbers the tags afresh.
    enemy->set_tag(enemy_tag);
    Missile* rocket = static_cast<Missile*>(spawn("Missile", "rocket", moved_to(Vector3(10, 0, 0))));
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->target_uid(), enemy->uid());
    EXPECT_NEAR(rocket->physical_representation()->part_linear_velocity(0).length(), 30.0f, 1e-4f);
    EXPECT_GT(rocket->force_forward(), 0.0f);
    game3d::AreaDamage* wave =
        static_cast<game3d::AreaDamage*>(spawn("AreaDamage", "shockwave", moved_to(Vector3(0, 0, -20))));
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->remaining(), 0.8f);
    ASSERT_EQ(wave->visual_representation()->part_count(), 2u);
    EXPECT_EQ(wave->visual_representation()->part(1)->type, game3d::VisualRepresentation::partSound3D);
    // After 0.8 s the ring is gone; the wave stays while its sound plays and ends at the step after it stops.
    step(80);
    const u32 wave_uid = wave->uid();
    ASSERT_EQ(ActorList::find_by_uid(wave_uid), wave);
    EXPECT_LE(wave->remaining(), 0.0f);
    EXPECT_EQ(static_cast<DynamicBillboard*>(wave->visual_representation()->part(0)->object)->opacity(), 0.0f);
    Sound3D* sound = static_cast<Sound3D*>(wave->visual_representation()->part(1)->object);
    EXPECT_TRUE(sound->is_playing());
    sound->stop();
    step(6);
    EXPECT_EQ(ActorList::find_by_uid(wave_uid), nullptr) << "the shock wave has ended";
    for (const std::string& line : log.lines())
        EXPECT_NE(line.rfind("error|", 0), 0u) << line;
    Actor::kill_all();
    step();
    world->process_config(file("empty.tc", "game { }\n").c_str());
    FileSystem::set_slot(3, previous);
    delete content;
}

} // namespace missile_test
