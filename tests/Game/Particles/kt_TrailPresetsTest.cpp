// PandaTrail and Poisoned: the trail's spreading of a step's particles along the host's path, its single shot, its
// rate 0 and its colour envelope past the duration, a dead middle particle with and without keep_particle_order,
// Poisoned's alpha envelope over the age with the spawn alpha replaced and the colour kept, and 120-step runs of
// both against preset_ref.py.
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trail_presets_test {

using ktw1::PandaTrailPreset;
using ktw1::ParticlePreset;
using ktw1::PoisonedPreset;
using preset_test::configure_text;
using preset_test::place;
using preset_test::step_at;

struct TrailPresetsTest : preset_test::PresetFixture {};

TEST_F(TrailPresetsTest, PandaTrailSpreadsAStepsBatchesAlongThePath) {
    vfx::ParticleSystem* s = ParticlePreset::create<PandaTrailPreset>();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(PandaTrailPreset::ClassName, "ktw1'PandaTrail");
    EXPECT_EQ(s->container().capacity(), 1024u);
    // Still particles, one per event at 10 events a second, living long.
    configure_text(*s, "particle_system { omni_emitter { rate = 10 burst_count = 1 particle_life_time { min = 100 "
                       "max = 100 } particle_max_velocity = 0 } }");
    step_at(*s, Vector3(), 0.0f); // the first step after start: the path begins here, nothing spread
    EXPECT_EQ(s->container().alive_count(), 0u);
    // 0.35 s while moving by D = (4, 0, 8): four events at 0, 1/4, 2/4 and 3/4 of D (the particles then move by
    // nothing of their own).
    step_at(*s, Vector3(4, 0, 8), 0.35f);
    ASSERT_EQ(s->container().alive_count(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        const Vector3 at = s->container().particles()[i].position;
        EXPECT_NEAR(at.x, f32(i), 1e-5f) << i;
        EXPECT_NEAR(at.z, 2.0f * f32(i), 1e-5f) << i;
    }
    // Standing still: one point.
    step_at(*s, Vector3(4, 0, 8), 0.1f);
    ASSERT_EQ(s->container().alive_count(), 5u);
    EXPECT_NEAR(s->container().particles()[4].position.x, 4.0f, 1e-5f);
    EXPECT_NEAR(s->container().particles()[4].position.z, 8.0f, 1e-5f);

    // Rate 0: one burst in the first emitting step after start, then none.
    configure_text(*s, "particle_system { omni_emitter { rate = 0 burst_count = 3 particle_life_time { min = 100 "
                       "max = 100 } } }");
    for (int i = 0; i < 4; ++i)
        step_at(*s, Vector3(), 0.1f);
    EXPECT_EQ(s->container().alive_count(), 3u);
    delete s;
}

TEST_F(TrailPresetsTest, PandaTrailsColourPastItsDurationAndADeadMiddleParticle) {
    vfx::ParticleSystem* s = ParticlePreset::create<PandaTrailPreset>();
    ASSERT_NE(s, nullptr);
    // Fade-out 0.5, peak 1.0, final 128 / 255 in red: at duration + 0.5 and later red shows 1 + 2 x (final - 1),
    // about 0, not the final value.
    configure_text(*s, "particle_system { omni_emitter { rate = 0 particle_life_time { min = 10 max = 10 } } "
                       "color_envelope_3pt { duration = 2 fadeout_duration = 0.5 initial_color = #000000FF "
                       "peak_color = #FF0000FF final_color = #800000FF } }");
    place(*s, Vector3(), 1.5f);
    place(*s, Vector3(), 2.5f);
    place(*s, Vector3(), 4.0f);
    s->simulate(0.0f, false);
    const ps_Particle* p = s->container().particles();
    EXPECT_NEAR(p[0].color[0], 1.0f, 1e-6f);
    const f32 past = 1.0f + 2.0f * (128.0f / 255.0f - 1.0f);
    EXPECT_NEAR(p[1].color[0], past, 1e-6f);
    EXPECT_NEAR(p[2].color[0], past, 1e-6f);
    EXPECT_EQ(p[0].color[3], 1.0f); // alpha keeps its spawn value

    // A dead particle in the middle: the last takes its place, or the order stays.
    for (const bool keep : {false, true}) {
        configure_text(*s, std::string("particle_system { keep_particle_order = ") + (keep ? "true" : "false") +
                               " omni_emitter { rate = 0 particle_life_time { min = 2 max = 2 } } }");
        for (f32 x : {0.0f, 1.0f, 2.0f, 3.0f})
            place(*s, Vector3(x, 0, 0), x == 1.0f ? 1.95f : 0.0f);
        s->simulate(0.1f, false);
        ASSERT_EQ(s->container().alive_count(), 3u);
        const std::vector<f32> order = keep ? std::vector<f32>{0, 2, 3} : std::vector<f32>{0, 3, 2};
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(s->container().particles()[i].position.x, order[i]) << keep << " " << i;
            EXPECT_NEAR(s->container().particles()[i].age, 0.1f, 1e-6f) << keep << " " << i; // all visited
        }
    }
    delete s;
}

TEST_F(TrailPresetsTest, PoisonedFadesOverTheAgeAndKeepsItsColour) {
    vfx::ParticleSystem* s = ParticlePreset::create<PoisonedPreset>();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(PoisonedPreset::ClassName, "ktw1'Poisoned");
    EXPECT_EQ(s->container().capacity(), 1024u);
    struct Case {
        const char* envelope;
        std::vector<std::pair<f32, f32>> alpha_at; // age, alpha
    };
    const Case cases[] = {
        {"duration = 2 fadeout_duration = 1 initial_value = 0 peak_value = 1 final_value = 0.25",
         {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.5f, 0.625f}, {3.0f, 0.25f}}}, // falls at -0.75 a second, then holds
        {"duration = 2 fadeout_duration = 2 initial_value = 0 peak_value = 1 final_value = 0",
         {{0.0f, 1.0f}, {1.0f, 0.5f}}},
        {"duration = 2 fadeout_duration = 0.5 initial_value = 1 peak_value = 2 final_value = 0",
         {{0.5f, 1.0f}, {1.5f, 1.0f}}},
    };
    for (const Case& c : cases) {
        configure_text(*s, std::string("particle_system { omni_emitter { rate = 0 particle_life_time { min = 10 max = "
                                       "10 } } alpha_envelope_3pt { ") +
                               c.envelope + " } }");
        for (const auto& a : c.alpha_at)
            place(*s, Vector3(), a.first);
        s->simulate(0.0f, false);
        ASSERT_EQ(s->container().alive_count(), c.alpha_at.size());
        for (u32 i = 0; i < c.alpha_at.size(); ++i)
            EXPECT_NEAR(s->container().particles()[i].color[3], c.alpha_at[i].second, 1e-6f)
                << c.envelope << " at " << c.alpha_at[i].first;
    }
    // An emitter colour with alpha 0x80: opaque from the first draw; red, green and blue as emitted.
    configure_text(*s, "particle_system { omni_emitter { single_shot = true burst_count = 1 initial_particle_color = "
                       "#40C02080 particle_life_time { min = 10 max = 10 } } }");
    step_at(*s, Vector3(), 0.01f);
    ASSERT_EQ(s->container().alive_count(), 1u);
    const ps_Particle& p = s->container().particles()[0];
    EXPECT_EQ(p.color[3], 1.0f);
    EXPECT_NEAR(p.color[0], 64.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(p.color[1], 192.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(p.color[2], 32.0f / 255.0f, 1e-6f);
    delete s;
}

// ---- the reference runs ----

template <class C> void expect_reference_runs(const char* preset, const std::vector<std::string>& files) {
    preset_test::RunSpec spec;
    spec.preset = preset;
    spec.path = "circle:1.5,0.06,0.3";
    spec.checkpoints = {1, 10, 60, 120};
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        vfx::ParticleSystem* s = ParticlePreset::create<C>();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

TEST_F(TrailPresetsTest, PandaTrailAndPoisonedMatchTheModelFor120Steps) {
    const std::string trail = preset_test::test_file(
        "busy-trail.tc",
        "particle_system { keep_particle_order = true omni_emitter { rate = 90 burst_count = 2 "
        "random_rotation = true particle_size_deviation = 0.3 particle_life_time { min = 0.4 max = 0.9 "
        "} initial_particle_acceleration { y = 1 } particle_min_velocity = 0.5 "
        "particle_max_velocity = 2 particle_offset = 0.1 } color_envelope_3pt { duration = 0.9 "
        "fadeout_duration = 0.3 initial_color = #102030FF peak_color = #80C0FFFF final_color = "
        "#FFFFFFFF } rotation_envelope_2pt { duration = 0.5 initial_value = 20 final_value = -40 } }\n");
    const std::string poisoned = preset_test::test_file(
        "busy-poison.tc", "particle_system { omni_emitter { rate = 70 burst_count = 3 initial_particle_color = "
                          "#20FF2040 particle_life_time { min = 0.5 max = 1.5 } particle_max_velocity = 1 } "
                          "alpha_envelope_3pt { duration = 1 fadeout_duration = 0.4 initial_value = 0 peak_value = 1.5 "
                          "final_value = 0.3 } scale_envelope_2pt { duration = 0.7 initial_value = 0.2 final_value = 2 "
                          "} }\n");
    expect_reference_runs<PandaTrailPreset>("pandatrail", {"PandaTrail--default.tc", trail});
    expect_reference_runs<PoisonedPreset>("poisoned", {"Poisoned--default.tc", poisoned});
}

} // namespace trail_presets_test
