// The ground presets CannonShotHit and FootStepPuff and the smoke preset CannonShotSmoke: their derived values,
// the ground plane taken from the particle manager at activate with the configured height kept for host space,
// bounce and kill, the collision event, the envelopes with their load rules, save, load and copy, 300-step runs of
// every variant on a moving host with the ground height changed between starts against preset_ref.py with its
// event log, and on llvmpipe a footstep's puff against the picture numpy composes.
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetPictureSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ground_smoke_presets_test {

using ktw1::CannonShotHitPreset;
using ktw1::CannonShotSmokePreset;
using ktw1::FootStepPuffPreset;
using ktw1::ParticlePreset;
using preset_test::configure_text;
using preset_test::describe;
using preset_test::parse;
using preset_test::parse_variant;
using preset_test::place;

using CannonShotHit = ktw1::ps_PresetInstance<CannonShotHitPreset>;
using FootStepPuff = ktw1::ps_PresetInstance<FootStepPuffPreset>;
using CannonShotSmoke = ktw1::ps_PresetInstance<CannonShotSmokePreset>;

struct GroundSmokePresetsTest : preset_test::PresetFixture {
    ~GroundSmokePresetsTest() override { ps_Render::set_ground_y(0.0f); }
};

// A cone or omni emitter node whose particles live 100 s and which emits nothing by itself, with further nodes.
std::string cone(const std::string& nodes, const std::string& params = "") {
    return "particle_system { " + params + " cone_emitter { rate = 0 particle_life_time { min = 100 max = 100 } } " +
           nodes + " }";
}
std::string omni(const std::string& nodes, const std::string& params = "") {
    return "particle_system { " + params + " omni_emitter { rate = 0 particle_life_time { min = 100 max = 100 } } " +
           nodes + " }";
}

// ---- construction ----

TEST_F(GroundSmokePresetsTest, NewSystemsHoldTheirCapacitiesAndConvertedEnvelopes) {
    EXPECT_STREQ(CannonShotHitPreset::ClassName, "ktw1'CannonShotHit");
    EXPECT_STREQ(FootStepPuffPreset::ClassName, "ktw1'FootStepPuff");
    EXPECT_STREQ(CannonShotSmokePreset::ClassName, "ktw1'CannonShotSmoke");
    vfx::ParticleSystem* made = ParticlePreset::create<CannonShotHitPreset>();
    ASSERT_NE(made, nullptr);
    CannonShotHit& hit = *static_cast<CannonShotHit*>(made);
    EXPECT_EQ(hit.container().capacity(), 64u);
    EXPECT_EQ(hit.emission().cone_tan, 0.57735014f);
    const ps_Envelope2pt& r = hit.effector<ps_RotationEnvelope2pt>().env;
    EXPECT_EQ(r.initial, 0.017453289f);
    EXPECT_EQ(r.final, 0.0f);
    EXPECT_EQ(r.slope, -0.0087266443f);
    const ps_Envelope3pt& a = hit.effector<ps_AlphaEnvelope3pt>().env;
    EXPECT_EQ(a.peak_time, 1.5f);
    EXPECT_EQ(a.rise, 0.0f);
    EXPECT_EQ(a.fall, -2.0f);
    EXPECT_EQ(hit.effector<ps_ScaleEnvelope2pt>().env.slope, -0.5f);
    const ps__Effector_GroundCollision& g = hit.effector<ps_GroundCollision>().record;
    EXPECT_EQ(g.collision_event.text()[0], '\0');
    EXPECT_EQ(g.restitution, 1.0f);
    EXPECT_FALSE(g.kill_particle);
    delete made;

    FootStepPuff puff;
    EXPECT_EQ(puff.container().capacity(), 1024u);
    const ps__Envelope_3pt& held = puff.effector<ps_RotationEnvelope3pt>().record;
    EXPECT_EQ(held.duration, 2.0f);
    EXPECT_EQ(held.fadeout_duration, 0.5f);
    const ps_Envelope3pt& turn = puff.effector<ps_RotationEnvelope3pt>().env;
    EXPECT_EQ(turn.initial, 0.017453289f);
    EXPECT_EQ(turn.peak, 0.017453289f);
    EXPECT_EQ(turn.final, 0.0f);
    EXPECT_EQ(turn.peak_time, 1.5f);
    EXPECT_EQ(turn.rise, 0.0f);
    EXPECT_EQ(turn.fall, -0.034906577f);

    CannonShotSmoke smoke;
    EXPECT_EQ(smoke.container().capacity(), 128u);
    configure_text(smoke, "particle_system { }", false);
    EXPECT_EQ(smoke.container().capacity(), 1024u);
}

// ---- the ground ----

TEST_F(GroundSmokePresetsTest, ActivateTakesTheManagersHeightAndTheConfiguredOneIsKeptAndSaved) {
    CannonShotHit s;
    ps_Render::set_ground_y(3.2f);
    configure_text(s, cone("ground_collision_effector { ground_y = 5 }"), false);
    const ps__Effector_GroundCollision& g = s.effector<ps_GroundCollision>().record;
    EXPECT_EQ(g.world_ground_y, 3.2f);
    EXPECT_EQ(g.ground_y, 5.0f);
    DataTree saved;
    s.save_config(saved);
    const DataTree::Node* node = saved.get_node("/particle_system/ground_collision_effector");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->find_attribute("ground_y"), nullptr);
    EXPECT_EQ(node->find_attribute("ground_y")->get_number(), 5.0f);
    // A later change moves the plane only at the next start.
    ps_Render::set_ground_y(-1.0f);
    s.simulate(0.0f, false);
    EXPECT_EQ(g.world_ground_y, 3.2f);
    s.start();
    EXPECT_EQ(g.world_ground_y, -1.0f);
}

TEST_F(GroundSmokePresetsTest, BelowThePlaneAParticleBouncesOrIsRemovedInTheSameStep) {
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill);
        CannonShotHit s;
        ps_Render::set_ground_y(1.0f);
        configure_text(s, cone(std::string("ground_collision_effector { restitution = 0.5 kill_particle = ") +
                               (kill ? "true" : "false") + " }"));
        place(s, Vector3(0, 0.5f, 0))->velocity = Vector3(0, -4, 2);
        place(s, Vector3(0, 2.0f, 0))->velocity = Vector3(0, -4, 2);
        s.simulate(0.0f, false);
        if (kill) {
            ASSERT_EQ(s.particle_count(), 1u);
            EXPECT_EQ(s.container()[0].position.y, 2.0f);
        } else {
            ASSERT_EQ(s.particle_count(), 2u);
            const ps_Particle& p = s.container()[0];
            EXPECT_EQ(p.position.y, 0.5f);
            EXPECT_EQ(p.velocity.x, 0.0f);
            EXPECT_EQ(p.velocity.y, 2.0f);
            EXPECT_EQ(p.velocity.z, 1.0f);
            EXPECT_EQ(s.container()[1].velocity.y, -4.0f);
        }
    }
}

TEST_F(GroundSmokePresetsTest, TheEventFiresOncePerStepPerParticleBelowThePlaneWithTheSystemsPlace) {
    preset_test::EventLog log;
    FootStepPuff quiet;
    configure_text(quiet, cone(""));
    place(quiet, Vector3(0, -1, 0));
    quiet.simulate(0.0f, false);
    EXPECT_TRUE(preset_test::EventLog::lines().empty());

    FootStepPuff s;
    s.set_owner_uid(77);
    Matrix4 at;
    at.set_column(3, Vector3(3, 4, 5));
    s.set_local_xform(at);
    configure_text(s, cone("ground_collision_effector { collision_event = \"puff\" kill_particle = false }"));
    place(s, Vector3(0, -1, 0));
    place(s, Vector3(0, -2, 0));
    place(s, Vector3(0, 9, 0));
    for (u32 step = 1; step <= 2; ++step) {
        preset_test::EventLog::step() = step;
        s.simulate(0.0f, false);
    }
    const std::string line1 = preset_test::event_line(1, StringUtil::hash("puff"), 77, Vector3(3, 4, 5));
    const std::string line2 = preset_test::event_line(2, StringUtil::hash("puff"), 77, Vector3(3, 4, 5));
    EXPECT_EQ(preset_test::EventLog::lines(), (std::vector<std::string>{line1, line1, line2, line2}));
}

TEST_F(GroundSmokePresetsTest, InHostSpaceTheConfiguredHeightHoldsTheParticles) {
    FootStepPuff s;
    ps_Render::set_ground_y(-10.0f);
    Matrix4 at;
    at.set_column(3, Vector3(0, 50, 0));
    s.set_local_xform(at);
    configure_text(s, cone("ground_collision_effector { ground_y = 0.5 kill_particle = true }", "host_space = true"));
    place(s, Vector3(0, 0.4f, 0));
    place(s, Vector3(0, 0.6f, 0));
    s.simulate(0.0f, false);
    ASSERT_EQ(s.particle_count(), 1u);
    EXPECT_EQ(s.container()[0].position.y, 0.6f);
}

// ---- the envelopes ----

TEST_F(GroundSmokePresetsTest, CannonShotHitFadesScalesAndTurnsByItsDefaultsAndLoadsRotationOverThem) {
    CannonShotHit s;
    configure_text(s, cone(""), false);
    for (const f32 age : {0.0f, 1.0f, 1.5f - 1e-6f, 1.75f, 2.0f, 3.0f})
        place(s, Vector3(0, 100, 0), age);
    s.simulate(0.0f, false);
    const ps_Particle* p = &s.container()[0];
    EXPECT_EQ(p[0].color[3], 1.0f);
    EXPECT_EQ(p[2].color[3], 1.0f);
    EXPECT_FLOAT_EQ(p[3].color[3], 0.5f);
    EXPECT_EQ(p[4].color[3], 0.0f);
    EXPECT_EQ(p[5].color[3], 0.0f);
    EXPECT_EQ(p[1].scale.x, 0.5f);
    EXPECT_EQ(p[0].rotation, 0.017453289f);
    EXPECT_EQ(p[4].rotation, 0.0f);
    EXPECT_EQ(p[5].rotation, 0.0f);

    configure_text(s, cone("rotation_envelope_2pt { duration = 3 initial_value = 90 final_value = 10 }"), false);
    EXPECT_EQ(s.effector<ps_RotationEnvelope2pt>().env.initial, 1.5707960f);
    configure_text(s, cone("scale_envelope_2pt { duration = 1 }"), false);
    const ps_Envelope2pt& r = s.effector<ps_RotationEnvelope2pt>().env;
    EXPECT_EQ(r.initial, 0.017453289f);
    EXPECT_EQ(r.final, 0.0f);
    EXPECT_EQ(r.duration, 2.0f);
}

TEST_F(GroundSmokePresetsTest, FootStepPuffConvertsItsRotationEnvelopeFromTheDefaultsOnEveryLoad) {
    FootStepPuff s;
    configure_text(s, cone("rotation_envelope_3pt { initial_value = 90 peak_value = 45 fadeout_duration = 1 }"), false);
    const ps_Envelope3pt& r = s.effector<ps_RotationEnvelope3pt>().env;
    EXPECT_FLOAT_EQ(r.initial, 1.570796f);
    EXPECT_FLOAT_EQ(r.peak, 0.7853980f);
    EXPECT_EQ(r.peak_time, 1.0f);
    configure_text(s, cone(""), false);
    EXPECT_EQ(r.initial, 0.017453289f);
    EXPECT_EQ(r.peak, 0.017453289f);
    EXPECT_EQ(r.peak_time, 1.5f);
    place(s, Vector3(0, 100, 0), 1.75f);
    s.simulate(0.0f, false);
    EXPECT_FLOAT_EQ(s.container()[0].color[3], 0.5f);
    EXPECT_FLOAT_EQ(s.container()[0].rotation, 0.017453289f - 0.25f * 0.034906577f);
}

TEST_F(GroundSmokePresetsTest, CannonShotSmokeGrowsFadesAndDarkensByItsTwoPointEnvelopes) {
    CannonShotSmoke s;
    configure_text(s, omni(""), false);
    for (const f32 age : {1.0f, 2.0f, 2.5f})
        place(s, Vector3(), age);
    s.simulate(0.0f, false);
    const ps_Particle* p = &s.container()[0];
    EXPECT_EQ(p[0].scale.x, 0.5f);
    EXPECT_EQ(p[0].scale.y, 0.5f);
    EXPECT_EQ(p[0].color[3], 0.5f);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(p[0].color[i], 0.5f);
    for (u32 k = 1; k < 3; ++k) {
        EXPECT_EQ(p[k].scale.x, 0.0f);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(p[k].color[i], 0.0f) << k << " " << i;
    }

    // Duration 4 at age 6: the final colour; a node with the duration alone keeps the colours; no node resets them.
    const std::string coloured =
        "color_envelope_2pt { duration = 4 initial_color = #FF0000FF final_color = #20406080 }";
    configure_text(s, omni(coloured), false);
    s.container().kill_all();
    place(s, Vector3(), 6.0f);
    s.simulate(0.0f, false);
    EXPECT_FLOAT_EQ(s.container()[0].color[0], 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(s.container()[0].color[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(s.container()[0].color[2], 96.0f / 255.0f);
    const ps__ColorEnvelope2pt& c = s.effector<ps_ColorEnvelope2pt>().record;
    configure_text(s, omni("color_envelope_2pt { duration = 3 }"), false);
    EXPECT_EQ(c.duration, 3.0f);
    EXPECT_EQ(c.initial_color, 0xFFFF0000u);
    EXPECT_EQ(c.final_color, 0x80204060u);
    configure_text(s, omni(""), false);
    EXPECT_EQ(c.initial_color, 0xFFFFFFFFu);
    EXPECT_EQ(c.final_color, 0xFF000000u);

    // The tolerant clamp, and setters that leave the effectors alone.
    configure_text(s, omni("alpha_envelope_2pt { initial_value = -0.0005 final_value = -0.0005 }"), false);
    s.container().kill_all();
    place(s, Vector3(), 0.5f);
    s.simulate(0.0f, false);
    EXPECT_EQ(s.container()[0].color[3], -0.0005f);
    const f32 scale_slope = s.effector<ps_ScaleEnvelope2pt>().env.slope;
    const f32 inverse = s.effector<ps_ColorEnvelope2pt>().inverse_duration;
    EXPECT_TRUE(s.set_emitter_number("particle_max_velocity", 3.0f));
    EXPECT_EQ(s.effector<ps_ScaleEnvelope2pt>().env.slope, scale_slope);
    EXPECT_EQ(s.effector<ps_AlphaEnvelope2pt>().env.slope, 0.0f);
    EXPECT_EQ(s.effector<ps_ColorEnvelope2pt>().inverse_duration, inverse);
}

// ---- save, load and copy ----

template <class S> void expect_round_trip(const char* file, const char* emitter_node) {
    SCOPED_TRACE(file);
    S a, b, c;
    DataTree variant, saved, again, copied;
    parse_variant(file, variant);
    a.load_config(variant);
    a.save_config(saved);
    ASSERT_NE(saved.get_node((std::string("/particle_system/") + emitter_node).c_str()), nullptr);
    b.load_config(saved);
    b.save_config(again);
    ASSERT_TRUE(c.copy_config(a));
    c.save_config(copied);
    EXPECT_EQ(describe(saved), describe(again));
    EXPECT_EQ(describe(saved), describe(copied));
    for (S* other : {&b, &c})
        EXPECT_EQ(other->container().capacity(), a.container().capacity());
}

TEST_F(GroundSmokePresetsTest, EachVariantSavesLoadsAndCopiesEveryValue) {
    expect_round_trip<CannonShotHit>("CannonShotHit--default.tc", "cone_emitter");
    for (const char* file : {"FootStepPuff--dust.tc", "FootStepPuff--forest.tc", "FootStepPuff--forest-dark.tc"})
        expect_round_trip<FootStepPuff>(file, "cone_emitter");
    expect_round_trip<CannonShotSmoke>("CannonShotSmoke--default.tc", "omni_emitter");

    CannonShotHit a, b, c;
    configure_text(a,
                   cone("ground_collision_effector { ground_y = 5 restitution = 0.25 kill_particle = true "
                        "collision_event = \"chunk\" } rotation_envelope_2pt { initial_value = 33 }"),
                   false);
    DataTree saved;
    a.save_config(saved);
    b.load_config(saved);
    ASSERT_TRUE(c.copy_config(a));
    for (CannonShotHit* other : {&b, &c}) {
        const ps__Effector_GroundCollision& g = other->effector<ps_GroundCollision>().record;
        EXPECT_EQ(g.ground_y, 5.0f);
        EXPECT_EQ(g.restitution, 0.25f);
        EXPECT_TRUE(g.kill_particle);
        EXPECT_STREQ(g.collision_event.text(), "chunk");
        EXPECT_NEAR(other->effector<ps_RotationEnvelope2pt>().env.initial,
                    a.effector<ps_RotationEnvelope2pt>().env.initial, 1e-7);
    }
    EXPECT_EQ(c.effector<ps_RotationEnvelope2pt>().env.initial, a.effector<ps_RotationEnvelope2pt>().env.initial);
    EXPECT_EQ(c.effector<ps_RotationEnvelope2pt>().env.slope, a.effector<ps_RotationEnvelope2pt>().env.slope);
}

// ---- the reference runs ----

preset_test::RunSpec moving(const char* preset, u32 steps, std::vector<std::pair<u32, f32>> restarts) {
    preset_test::RunSpec spec;
    spec.preset = preset;
    spec.steps = steps;
    spec.dt = 0.016f;
    spec.path = "orbit:1.2,0.05,0.3,0.04";
    spec.checkpoints = steps == 300 ? std::vector<u32>{40, 150, 300} : std::vector<u32>{steps};
    spec.restarts = std::move(restarts);
    return spec;
}

template <class C> void expect_reference_runs(const preset_test::RunSpec& spec, const std::vector<std::string>& files) {
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        vfx::ParticleSystem* s = ParticlePreset::create<C>();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

// The variant sprays once; a steady spray announces every landing, and one in host space dies on its own plane.
TEST_F(GroundSmokePresetsTest, CannonShotHitMatchesTheModelAndItsEventLogFor300Steps) {
    const std::string body = "particle_life_time { min = 0.8 max = 1.4 } random_rotation = true "
                             "particle_size_deviation = 0.4 initial_particle_acceleration { y = -9.8 } "
                             "particle_min_velocity = 2 particle_max_velocity = 5 cone { angle = 50 } } ";
    const std::string landing = preset_test::test_file(
        "landing-hit.tc", "particle_system { max_particle_count = 64 cone_emitter { rate = 40 burst_count = 2 " + body +
                              "ground_collision_effector { restitution = 0.6 collision_event = \"land\" } "
                              "rotation_envelope_2pt { duration = 1 initial_value = 20 final_value = -200 } }\n");
    const std::string local = preset_test::test_file(
        "local-hit.tc", "particle_system { host_space = true keep_particle_order = true cone_emitter { rate = 30 "
                        "burst_count = 2 " +
                            body +
                            "ground_collision_effector { ground_y = -0.2 kill_particle = true "
                            "collision_event = \"gone\" } }\n");
    expect_reference_runs<CannonShotHitPreset>(moving("cannonshothit", 300, {{0, 0.0f}, {120, 0.2f}, {220, -0.3f}}),
                                               {"CannonShotHit--default.tc", landing, local});
}

TEST_F(GroundSmokePresetsTest, EachFootStepPuffMatchesTheModelAndItsEventLogFor300Steps) {
    const std::string touching = preset_test::test_file(
        "touching-puff.tc",
        "particle_system { cone_emitter { rate = 25 burst_count = 3 particle_life_time { min = 0.6 max = 0.9 } "
        "particle_size_deviation = 0.5 initial_particle_acceleration { y = -1.5 } particle_min_velocity = 0.3 "
        "particle_max_velocity = 0.9 cone { angle = 70 } } ground_collision_effector { restitution = 0.3 "
        "collision_event = \"touch\" } rotation_envelope_3pt { duration = 0.9 peak_value = 120 } }\n");
    expect_reference_runs<FootStepPuffPreset>(
        moving("footsteppuff", 300, {{0, -0.2f}, {100, 0.25f}, {200, 0.1f}}),
        {"FootStepPuff--dust.tc", "FootStepPuff--forest.tc", "FootStepPuff--forest-dark.tc", touching});
}

TEST_F(GroundSmokePresetsTest, CannonShotSmokeMatchesTheModelFor300Steps) {
    expect_reference_runs<CannonShotSmokePreset>(moving("cannonshotsmoke", 300, {{0, 0.0f}, {150, 1.0f}}),
                                                 {"CannonShotSmoke--default.tc"});
}

// ---- the picture ----

// The picture composes additive quads: the dust variant drawn additively.
TEST_F(GroundSmokePresetsTest, AFootStepPuffAfterTwelveStepsDrawsAsNumpyComposesTheModel) {
    std::string text = test::read_file(preset_test::variant_path("FootStepPuff--dust.tc"));
    const std::string alpha = "blending = \"Alpha\"";
    const std::size_t at = text.find(alpha);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, alpha.size(), "blending = \"Additive\"");
    const std::string dust = preset_test::test_file("dust-picture.tc", text);
    preset_test::expect_picture<FootStepPuffPreset>(moving("footsteppuff", 12, {{0, 0.25f}}), dust,
                                                    "footsteppuff-dust.png", 1.5f, 1.2f, 0.3f, 5);
}

} // namespace ground_smoke_presets_test
