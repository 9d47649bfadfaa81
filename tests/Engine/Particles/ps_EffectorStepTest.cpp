// The effectors' steps on single particles (colour, clamp, scale, rotation, damping, attraction, ground collision
// with its event) and the loads every preset shares: attraction from 1.0 at each load, a ground record kept without
// its node, a copy taking the whole ground record, and emitted particles shaped in their first step.
#include "Engine/Particles/ps_Classes.h"

#include "Core/str/StringUtil.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace effector_step_test {

struct Fired {
    u32 hash;
    u32 system_value;
    Vector3 position;
};
std::vector<Fired>& fired() {
    static std::vector<Fired> list;
    return list;
}
void on_collision(u32 hash, u32 system_value, const Vector3& position) {
    fired().push_back({hash, system_value, position});
}

struct EffectorStep : ::testing::Test {
    EffectorStep() {
        MaterialEnums::register_enums();
        ps_Render::register_enums();
        ps_Container::set_memory_size(ps_Container::DefaultMemorySize);
        ps__Effector_GroundCollision::add_listener(&on_collision);
        fired().clear();
        ps_Render::set_ground_y(0.0f);
    }
    ~EffectorStep() override {
        ps__Effector_GroundCollision::remove_listener(&on_collision);
        ps_Container::shutdown_memory();
    }
    static ps_Particle particle(f32 age, f32 alpha = 0.3f) {
        ps_Particle p{};
        p.alive = 1;
        p.age = age;
        p.age_rate = 1.0f;
        p.scale = Vector2(1, 1);
        for (f32& c : p.color)
            c = 0.7f;
        p.color[3] = alpha;
        return p;
    }
    static void load(vfx::ParticleSystem& s, const std::string& text) {
        const auto tree = test::parse(text);
        s.load_system_config(*tree);
    }
    test::LogSession log;
};

TEST_F(EffectorStep, TheColourEnvelopesFollowTheirCurvesAndLeaveAlphaToTheClamp) {
    struct Case {
        f32 duration, fadeout, age, grey;
    };
    // Defaults (2.0, 0.5: peak at 1.5), then a long fade-out whose time past the peak stops at one second.
    const Case three[] = {{2.0f, 0.5f, 0.0f, 0.0f},  {2.0f, 0.5f, 0.75f, 0.5f}, {2.0f, 0.5f, 1.5f, 1.0f},
                          {2.0f, 0.5f, 1.75f, 0.5f}, {2.0f, 0.5f, 2.0f, 0.0f},  {2.0f, 0.5f, 2.5f, 0.0f},
                          {4.0f, 2.0f, 3.0f, 0.5f},  {4.0f, 2.0f, 3.5f, 0.5f},  {4.0f, 2.0f, 9.0f, 0.5f}};
    for (const Case& c : three) {
        SCOPED_TRACE(std::to_string(c.duration) + " " + std::to_string(c.age));
        ps_ColorEnvelope3pt e;
        e.record.duration = c.duration;
        e.record.fadeout_duration = c.fadeout;
        e.derive();
        ps_Particle p = particle(c.age);
        e.apply(p, {});
        for (u32 i = 0; i < 3; ++i)
            EXPECT_NEAR(p.color[i], c.grey, 1e-6) << i;
        EXPECT_EQ(p.color[3], 0.3f);
    }
    const std::pair<f32, f32> two[] = {{1.0f, 0.5f}, {3.0f, 0.0f}};
    for (const auto& [age, grey] : two) {
        ps_ColorEnvelope2pt e;
        e.derive();
        ps_Particle p = particle(age);
        e.apply(p, {});
        for (u32 i = 0; i < 3; ++i)
            EXPECT_NEAR(p.color[i], grey, 1e-6) << age;
        EXPECT_EQ(p.color[3], 0.3f);
    }
    const std::pair<f32, f32> clamp[] = {{-0.0005f, -0.0005f}, {1.0005f, 1.0005f}, {-0.002f, 0.0f}, {1.002f, 1.0f}};
    for (const auto& [in, out] : clamp) {
        EXPECT_EQ(ps_clamp01(in), out) << in;
        ps_ColorEnvelope3pt e;
        e.derive();
        ps_Particle p = particle(0.0f, in);
        e.apply(p, {});
        EXPECT_EQ(p.color[3], out) << in;
    }
}

TEST_F(EffectorStep, ScaleRotationAndDampingTakeTheirTwoPointValues) {
    ps_ScaleEnvelope2pt scale;
    scale.derive();
    const std::pair<f32, f32> sizes[] = {{1.0f, 0.5f}, {2.0f, 0.0f}, {3.0f, 0.0f}};
    for (const auto& [age, s] : sizes) {
        ps_Particle p = particle(age);
        scale.apply(p, {});
        EXPECT_EQ(p.scale.x, s) << age;
        EXPECT_EQ(p.scale.y, s) << age;
    }
    ps_RotationEnvelope2pt rotation;
    rotation.record = {1.0f, 90.0f, 0.0f};
    rotation.derive();
    EXPECT_FLOAT_EQ(rotation.env.initial, 1.5707960f);
    ps_Particle turned = particle(0.5f);
    rotation.apply(turned, {});
    EXPECT_NEAR(turned.rotation, 0.785398f, 1e-6);

    ps_LinVelocityDampingEnvelope2pt damping;
    damping.record = {2.0f, 0.5f, 0.5f};
    damping.derive();
    ps_Particle moving = particle(0.4f);
    moving.velocity = Vector3(1, -2, 4);
    ps_EffectContext c;
    c.dt = 0.1f;
    damping.apply(moving, c);
    EXPECT_FLOAT_EQ(moving.velocity.x, 0.8f);
    EXPECT_FLOAT_EQ(moving.velocity.y, -1.6f);
    EXPECT_FLOAT_EQ(moving.velocity.z, 3.2f);
}

TEST_F(EffectorStep, AttractionPullsByKTimesTheDistanceAndNothingAtTheTarget) {
    ps_AttractionA a;
    a.record.acceleration_k = 2.0f;
    a.derive();
    ps_EffectContext c;
    c.system_position = Vector3(1, 2, 3);
    ps_Particle p = particle(0.0f);
    p.position = Vector3(1, 5, 3);
    p.acceleration = Vector3(7, 7, 7);
    a.apply(p, c);
    EXPECT_EQ(p.acceleration.x, 0.0f);
    EXPECT_EQ(p.acceleration.y, -6.0f);
    EXPECT_EQ(p.acceleration.z, 0.0f);
    p.position = Vector3(1, 2, 3.0000005f);
    a.apply(p, c);
    EXPECT_EQ(p.acceleration.length(), 0.0f);
}

// The ground below every particle; the event carries the name's hash, the owner's UID and the system's world
// position of this step.
TEST_F(EffectorStep, GroundCollisionBouncesOrKillsAtTheStepsEndAndANameFiresEitherWay) {
    using Ground = ps::OmniAlpha3Rotation2Ground;
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "kill" : "bounce");
        Ground s;
        load(s, std::string("particle_system { omni_emitter { particle_life_time { min = 9 max = 9 } } "
                            "ground_collision_effector { restitution = 0.5 collision_event = \"sizzle\" ") +
                    (kill ? "kill_particle = true" : "") + " } }");
        s.activate();
        s.set_owner_uid(41);
        Matrix4 m;
        m.set_column(3, Vector3(4, 5, 6));
        s.set_local_xform(m);
        ps_Particle* p = s.container().append();
        ASSERT_NE(p, nullptr);
        *p = particle(0.0f);
        p->position = Vector3(0, -0.1f, 0);
        p->velocity = Vector3(1, -2, 3);
        fired().clear();
        s.simulate(0.0f, false);
        ASSERT_EQ(fired().size(), 1u);
        EXPECT_EQ(fired()[0].hash, StringUtil::hash("sizzle"));
        EXPECT_EQ(fired()[0].system_value, 41u);
        EXPECT_EQ(fired()[0].position.x, 4.0f);
        EXPECT_EQ(fired()[0].position.y, 5.0f);
        EXPECT_EQ(fired()[0].position.z, 6.0f);
        if (kill) {
            EXPECT_EQ(s.particle_count(), 0u);
            continue;
        }
        ASSERT_EQ(s.particle_count(), 1u);
        const ps_Particle& q = s.container()[0];
        EXPECT_EQ(q.velocity.x, 0.5f);
        EXPECT_EQ(q.velocity.y, 1.0f);
        EXPECT_EQ(q.velocity.z, 1.5f);
        EXPECT_EQ(q.position.y, -0.1f);
    }
}

TEST_F(EffectorStep, AttractionLoadsFromOneAndTheGroundRecordIsKeptWithoutItsNodeAndCopiedWhole) {
    ps::OmniColor3Scale2Rotation2Attraction a;
    load(a, "particle_system { omni_emitter { } attraction_a_effector { acceleration_k = 3 } }");
    EXPECT_EQ(a.effector<ps_AttractionA>().strength, 3.0f);
    load(a, "particle_system { omni_emitter { } attraction_a_effector { } }");
    EXPECT_EQ(a.effector<ps_AttractionA>().strength, 1.0f);
    load(a, "particle_system { omni_emitter { } attraction_a_effector { acceleration_k = 3 } }");
    load(a, "particle_system { omni_emitter { } }");
    EXPECT_EQ(a.effector<ps_AttractionA>().strength, 1.0f);

    using Ground = ps::OmniAlpha3Rotation2Ground;
    Ground g, copy;
    load(g, "particle_system { omni_emitter { } ground_collision_effector { restitution = 0.3 ground_y = 1.5 "
            "kill_particle = true collision_event = \"hiss\" } }");
    load(g, "particle_system { omni_emitter { } }");
    const ps__Effector_GroundCollision& kept = g.effector<ps_GroundCollision>().record;
    EXPECT_EQ(kept.restitution, 0.3f);
    EXPECT_EQ(kept.ground_y, 1.5f);
    EXPECT_TRUE(kept.kill_particle);
    EXPECT_STREQ(kept.collision_event.text(), "hiss");
    ps_Render::set_ground_y(2.25f);
    g.activate();
    ASSERT_TRUE(copy.copy_config(g));
    const ps__Effector_GroundCollision& copied = copy.effector<ps_GroundCollision>().record;
    EXPECT_EQ(copied.restitution, 0.3f);
    EXPECT_EQ(copied.ground_y, 1.5f);
    EXPECT_EQ(copied.world_ground_y, 2.25f);
    EXPECT_TRUE(copied.kill_particle);
    EXPECT_STREQ(copied.collision_event.text(), "hiss");
    EXPECT_EQ(copied.collision_event.hash(), StringUtil::hash("hiss"));
    ps_Render::set_ground_y(0.0f);
}

// Emission comes first in a step: a new particle's random rotation and its scale (1, 1) never show.
TEST_F(EffectorStep, EmittedParticlesPassTheEffectorsInTheirFirstStep) {
    ps::OmniColor3Scale2Rotation2Attraction s;
    load(s, "particle_system { omni_emitter { single_shot = true burst_count = 6 random_rotation = true } "
            "scale_envelope_2pt { duration = 1 initial_value = 0.25 final_value = 0 } "
            "rotation_envelope_2pt { duration = 1 initial_value = 0 final_value = 0 } }");
    s.activate();
    s.start();
    s.simulate(0.1f, true);
    ASSERT_EQ(s.particle_count(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        const ps_Particle& p = s.container()[i];
        EXPECT_FLOAT_EQ(p.scale.x, 0.25f - 0.25f * p.age) << i;
        EXPECT_EQ(p.rotation, 0.0f) << i;
        // Attraction to the system at the origin: -k times the position.
        EXPECT_FLOAT_EQ(p.acceleration.x, -p.position.x) << i;
    }
}

} // namespace effector_step_test
