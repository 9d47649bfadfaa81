// The cone presets FireballShot, BreathBlow and FireBreath: the cone's derived values at construction and after a
// setter, the cone emission's draws and placements, the frame refresh at the end of emitting steps, at start and
// on a copy, single shots, each preset's envelopes, save, load and copy, 300-step runs of the program's variants on
// a turning, circling host against preset_ref.py, and on llvmpipe FireBreath against the picture numpy composes.
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetPictureSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace cone_presets_test {

using ktw1::BreathBlowPreset;
using ktw1::FireballShotPreset;
using ktw1::FireBreathPreset;
using ktw1::ParticlePreset;
using preset_test::configure_text;
using preset_test::describe;
using preset_test::parse;
using preset_test::parse_variant;
using preset_test::place;

using FireballShot = ktw1::ps_PresetInstance<FireballShotPreset>;
using BreathBlow = ktw1::ps_PresetInstance<BreathBlowPreset>;
using FireBreath = ktw1::ps_PresetInstance<FireBreathPreset>;
using ConePresetsTest = preset_test::PresetFixture;

// A cone whose particles live 100 s, with the emitter's extra attributes and further nodes.
std::string cone(const std::string& emitter, const std::string& nodes = "", const std::string& params = "") {
    return "particle_system { " + params + " cone_emitter { particle_life_time { min = 100 max = 100 } " + emitter +
           " } " + nodes + " }";
}

// The host turned by the angle (radians) about Y, at the place: its Z axis goes to (sin a, 0, cos a).
Matrix4 turned(f32 angle, const Vector3& place = Vector3()) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    Matrix4 m;
    m.set_column(0, Vector3(c, 0, -s));
    m.set_column(1, Vector3(0, 1, 0));
    m.set_column(2, Vector3(s, 0, c));
    m.set_column(3, place);
    return m;
}

void expect_vector(const Vector3& got, const Vector3& expected, f32 tolerance = 1e-6f) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

// The generator's words after count draws from the seed of time t, from its rule.
ps_Random words_after(u32 t, u32 count) {
    ps_Random r;
    r.a = t, r.b = t ^ 0x5a5a5a5au, r.c = t ^ 0xaa55aa55u;
    for (u32 i = 0; i < count; ++i) {
        const u32 s = r.a + r.b + r.c;
        const u32 n = (s << 1) | ((s & 0x70000000u) ? 1u : 0u);
        r.a = r.b, r.b = r.c, r.c = n;
    }
    return r;
}

bool same_words(const ps_Random& a, const ps_Random& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c;
}

// A configured, activated BreathBlow whose generator is seeded with 0, and the cone emission with its values.
struct Cone {
    explicit Cone(const std::string& emitter, const std::string& params = "") {
        DataTree tree;
        parse(cone(emitter, "", params), tree);
        s.load_config(tree);
        s.activate();
        s.emitter_state().random.seed(0);
    }
    bool emit(u32 count) {
        ps_ConeEmission emission = s.emission();
        return emission.emit(s.emitter(), s.emitter_state(), s.container(), count);
    }
    BreathBlow s;
};

// ---- construction ----

TEST_F(ConePresetsTest, ANewConeHoldsItsOwnAxesTheTangentOfThirtyDegreesAndASetterRederivesAtOnce) {
    EXPECT_STREQ(FireballShotPreset::ClassName, "ktw1'FireballShot");
    EXPECT_STREQ(BreathBlowPreset::ClassName, "ktw1'BreathBlow");
    EXPECT_STREQ(FireBreathPreset::ClassName, "ktw1'FireBreath");
    vfx::ParticleSystem* made = ParticlePreset::create<FireballShotPreset>();
    ASSERT_NE(made, nullptr);
    FireballShot& s = *static_cast<FireballShot*>(made);
    EXPECT_EQ(s.container().capacity(), 1024u);
    const ps_ConeEmission& e = s.emission();
    expect_vector(e.frame[0], Vector3(1, 0, 0), 0.0f);
    expect_vector(e.frame[1], Vector3(0, 1, 0), 0.0f);
    expect_vector(e.frame[2], Vector3(0, 0, 1), 0.0f);
    EXPECT_EQ(e.cone_tan, 0.57735014f);
    EXPECT_EQ(e.speed_range, 10.0f);
    EXPECT_TRUE(s.set_emitter_number("cone.angle", 45.0f));
    EXPECT_EQ(s.emission().cone_tan, 0.9999997f);
    EXPECT_TRUE(s.set_emitter_number("cone.angle", 90.0f));
    EXPECT_NEAR(s.emission().cone_tan, 3185560.8f, 1.0f);
    delete made;
    EXPECT_EQ(FireBreath().container().capacity(), 1024u);
    EXPECT_EQ(BreathBlow().emission().cone_tan, 0.57735014f);
}

// ---- the cone emission ----

TEST_F(ConePresetsTest, ACallOfCountZeroSpendsThreeDrawsAndAngleZeroShootsAlongZ) {
    {
        Cone c("");
        EXPECT_TRUE(c.emit(0));
        EXPECT_EQ(c.s.particle_count(), 0u);
        EXPECT_TRUE(same_words(c.s.emitter_state().random, words_after(0, 3)));
    }
    Cone c("particle_offset = 0.5 particle_size { x = 1 y = 1 } cone { angle = 0 }");
    for (u32 i = 0; i < 4; ++i)
        ASSERT_TRUE(c.emit(1));
    for (u32 i = 0; i < 4; ++i) {
        const ps_Particle& p = c.s.container()[i];
        expect_vector(p.position, Vector3(0, 0, 1.5f), 0.0f);
        EXPECT_EQ(p.velocity.x, 0.0f);
        EXPECT_EQ(p.velocity.y, 0.0f);
        EXPECT_GE(p.velocity.z, 0.0f);
    }
}

TEST_F(ConePresetsTest, ABurstLinesUpAlongItsDirectionTwoHundredthsOfTheSizeApart) {
    Cone c("particle_size { x = 1 y = 1 } particle_min_velocity = 4 particle_max_velocity = 4");
    ASSERT_TRUE(c.emit(3));
    ASSERT_EQ(c.s.particle_count(), 3u);
    const ps_Particle* p = &c.s.container()[0];
    const Vector3 d = p[0].velocity * 0.25f;
    EXPECT_NEAR(d.length(), 1.0f, 1e-6);
    for (u32 k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        expect_vector(p[k].velocity, p[0].velocity);
        expect_vector(p[k].position, p[0].position + d * (0.02f * 4.0f * f32(k)), 1e-6f);
        EXPECT_FLOAT_EQ(p[k].age, 0.02f * f32(k) * p[k].age_rate);
    }
    // Within 30 degrees of Z, starting one size along it.
    EXPECT_GE(d.z, std::cos(30.0f * 0.017453289f) - 1e-6f);
    EXPECT_NEAR(p[0].position.z, 1.0f, 1e-6);
}

TEST_F(ConePresetsTest, ANegativeStartAimsAroundMinusZAndTheDirectionAttributeChangesNothing) {
    Cone back("particle_offset = -3 particle_size { x = 1 y = 1 }");
    for (u32 i = 0; i < 20; ++i)
        ASSERT_TRUE(back.emit(1));
    for (u32 i = 0; i < 20; ++i) {
        const Vector3& v = back.s.container()[i].velocity;
        if (v.length() > 0.0f) {
            EXPECT_LE(v.z / v.length(), -std::cos(30.0f * 0.017453289f) + 1e-6f) << i;
        }
    }
    Cone a("rate = 50 burst_count = 2"), b("rate = 50 burst_count = 2 cone { direction { x = 1 y = 0 z = 0 } }");
    for (Cone* c : {&a, &b}) {
        c->s.start();
        for (u32 i = 0; i < 10; ++i)
            c->s.simulate(0.016f, true);
    }
    ASSERT_EQ(a.s.particle_count(), b.s.particle_count());
    ASSERT_GT(a.s.particle_count(), 0u);
    for (u32 i = 0; i < a.s.particle_count(); ++i)
        EXPECT_EQ(preset_test::values_of(a.s.container()[i]), preset_test::values_of(b.s.container()[i])) << i;
}

// ---- the frame refresh ----

TEST_F(ConePresetsTest, ATurnShowsOneEmittingStepLaterAndAStepWithoutEmittingTakesNothing) {
    BreathBlow s;
    configure_text(s, cone("rate = 1000 cone { angle = 0 } particle_min_velocity = 1 particle_max_velocity = 1"));
    s.simulate(0.004f, true);
    const u32 first = s.particle_count();
    ASSERT_GT(first, 0u);
    s.set_local_xform(turned(1.5707964f));
    s.simulate(0.004f, false);
    expect_vector(s.emission().frame[2], Vector3(0, 0, 1), 0.0f);
    s.simulate(0.004f, true);
    const u32 second = s.particle_count();
    ASSERT_GT(second, first);
    for (u32 i = first; i < second; ++i)
        expect_vector(s.container()[i].velocity, Vector3(0, 0, 1));
    expect_vector(s.emission().frame[2], Vector3(1, 0, 0));
    s.simulate(0.004f, true);
    ASSERT_GT(s.particle_count(), second);
    for (u32 i = second; i < s.particle_count(); ++i)
        expect_vector(s.container()[i].velocity, Vector3(1, 0, 0));
}

TEST_F(ConePresetsTest, StartTakesATurnMadeWhileStoppedAndACopyKeepsItsOwnAxesWithTheOthersAngle) {
    BreathBlow s;
    configure_text(s, cone(""));
    s.stop();
    s.set_local_xform(turned(1.5707964f));
    s.start();
    expect_vector(s.emission().frame[0], Vector3(0, 0, -1));
    expect_vector(s.emission().frame[2], Vector3(1, 0, 0));

    BreathBlow other;
    configure_text(other, cone("cone { angle = 10 }"));
    BreathBlow& copy = s;
    copy.set_local_xform(turned(-1.5707964f));
    ASSERT_TRUE(copy.copy_config(other));
    expect_vector(copy.emission().frame[2], Vector3(-1, 0, 0));
    EXPECT_EQ(copy.emission().cone_tan, other.emission().cone_tan);
    expect_vector(other.emission().frame[2], Vector3(0, 0, 1), 0.0f);
}

TEST_F(ConePresetsTest, HostSpaceStartsAtTheOriginAlongTheHostsWorldAxes) {
    BreathBlow s;
    s.set_local_xform(turned(1.5707964f, Vector3(5, 0, 0)));
    configure_text(s, cone("rate = 200 particle_size { x = 0.1 y = 1 } cone { angle = 0 }", "", "host_space = true"));
    expect_vector(s.emission().frame[2], Vector3(1, 0, 0));
    s.simulate(0.001f, true);
    ASSERT_GT(s.particle_count(), 0u);
    const ps_Particle& p = s.container()[0];
    expect_vector(p.position, Vector3(1, 0, 0) + p.velocity * 0.001f, 1e-5f);
}

TEST_F(ConePresetsTest, ASingleShotGivesEachParticleItsDirectionAtTheFirstStepOnly) {
    BreathBlow s;
    configure_text(s, cone("single_shot = true burst_count = 4 particle_min_velocity = 1 particle_max_velocity = 1"));
    s.simulate(0.016f, true);
    ASSERT_EQ(s.particle_count(), 4u);
    // Per call three direction draws, then the particle's sign and speed.
    EXPECT_TRUE(same_words(s.emitter_state().random, words_after(Core::Instance()->time(), 4 * 5)));
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = i + 1; j < 4; ++j)
            EXPECT_GT((s.container()[i].velocity - s.container()[j].velocity).length(), 1e-4f) << i << " " << j;
    const ps_Random after = s.emitter_state().random;
    for (u32 i = 0; i < 5; ++i)
        s.simulate(0.016f, true);
    EXPECT_EQ(s.particle_count(), 4u);
    EXPECT_TRUE(same_words(s.emitter_state().random, after));
}

// ---- the presets' envelopes and configuration ----

TEST_F(ConePresetsTest, FireBreathTurnsByItsEnvelopeWhichLoadsOverTheDefaults) {
    FireBreath s;
    configure_text(s, cone(""), false);
    place(s, Vector3(), 0.0f);
    place(s, Vector3(), 2.0f);
    s.simulate(0.0f, false);
    EXPECT_EQ(s.container()[0].rotation, 0.017453289f);
    EXPECT_EQ(s.container()[1].rotation, 0.0f);

    configure_text(s, cone("", "rotation_envelope_2pt { duration = 1 initial_value = 90 final_value = 0 }"), false);
    const ps_Envelope2pt& r = s.effector<ps_RotationEnvelope2pt>().env;
    EXPECT_FLOAT_EQ(r.slope, -1.570796f);
    s.container().kill_all();
    place(s, Vector3(), 0.5f);
    s.simulate(0.0f, false);
    EXPECT_NEAR(s.container()[0].rotation, 0.785398f, 1e-6);
    // A node with the duration alone gives the default angles.
    configure_text(s, cone("", "rotation_envelope_2pt { duration = 3 }"), false);
    EXPECT_EQ(r.duration, 3.0f);
    EXPECT_EQ(r.initial, 0.017453289f);
    EXPECT_EQ(r.final, 0.0f);

    FireBreath spun;
    configure_text(spun, cone("random_rotation = true rate = 300"));
    for (u32 i = 0; i < 3; ++i)
        spun.simulate(0.016f, true);
    ASSERT_GT(spun.particle_count(), 0u);
    const ps_Envelope2pt& e = spun.effector<ps_RotationEnvelope2pt>().env;
    for (u32 i = 0; i < spun.particle_count(); ++i)
        EXPECT_EQ(spun.container()[i].rotation, e.value(spun.container()[i].age)) << i;
}

TEST_F(ConePresetsTest, WithoutTheirNodesBreathBlowShootsThirtyDegreesAndFireballShotShrinksOverTwoSeconds) {
    BreathBlow blow;
    configure_text(blow, "particle_system { }", false);
    EXPECT_EQ(blow.emitter().cone.angle, 30.0f);
    EXPECT_EQ(blow.emitter().particle_min_velocity, 0.0f);
    EXPECT_EQ(blow.emitter().particle_max_velocity, 10.0f);
    EXPECT_EQ(blow.emission().speed_range, 10.0f);
    EXPECT_EQ(blow.emission().cone_tan, 0.57735014f);
    configure_text(blow, cone(""), false);
    place(blow, Vector3(), 1.5f);
    place(blow, Vector3(), 2.0f);
    blow.simulate(0.0f, false);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(blow.container()[0].color[i], 1.0f);
        EXPECT_EQ(blow.container()[1].color[i], 0.0f);
    }

    FireballShot shot;
    configure_text(shot, cone(""), false);
    for (const f32 age : {1.0f, 2.0f, 2.5f})
        place(shot, Vector3(), age);
    shot.simulate(0.0f, false);
    EXPECT_EQ(shot.container()[0].scale.x, 0.5f);
    EXPECT_EQ(shot.container()[1].scale.x, 0.0f);
    EXPECT_EQ(shot.container()[2].scale.y, 0.0f);
}

template <class S> void expect_round_trip(const char* file) {
    SCOPED_TRACE(file);
    S a, b, c;
    DataTree variant, saved, again, copied;
    parse_variant(file, variant);
    a.load_config(variant);
    a.save_config(saved);
    ASSERT_NE(saved.get_node("/particle_system/cone_emitter"), nullptr);
    ASSERT_NE(saved.get_node("/particle_system/cone_emitter/cone"), nullptr);
    b.load_config(saved);
    b.save_config(again);
    ASSERT_TRUE(c.copy_config(a));
    c.save_config(copied);
    EXPECT_EQ(describe(saved), describe(again));
    EXPECT_EQ(describe(saved), describe(copied));
    for (S* other : {&b, &c}) {
        EXPECT_EQ(other->emitter().cone.angle, a.emitter().cone.angle);
        EXPECT_EQ(other->emission().cone_tan, a.emission().cone_tan);
        EXPECT_EQ(other->emission().speed_range, a.emission().speed_range);
        EXPECT_EQ(other->container().capacity(), a.container().capacity());
    }
}

TEST_F(ConePresetsTest, EachVariantSavesItsConeEmitterAndLoadsAndCopiesEqual) {
    expect_round_trip<FireballShot>("FireballShot--default.tc");
    expect_round_trip<BreathBlow>("BreathBlow--default.tc");
    expect_round_trip<FireBreath>("FireBreath--default.tc");
    FireBreath a, b;
    DataTree variant;
    parse_variant("FireBreath--default.tc", variant);
    a.load_config(variant);
    ASSERT_TRUE(b.copy_config(a));
    EXPECT_EQ(b.effector<ps_RotationEnvelope2pt>().env.initial, a.effector<ps_RotationEnvelope2pt>().env.initial);
    EXPECT_EQ(b.effector<ps_RotationEnvelope2pt>().env.slope, a.effector<ps_RotationEnvelope2pt>().env.slope);
}

// ---- the reference runs ----

preset_test::RunSpec orbiting(const char* preset, u32 steps) {
    preset_test::RunSpec spec;
    spec.preset = preset;
    spec.steps = steps;
    spec.dt = 0.016f;
    spec.path = "orbit:1.2,0.05,0.3,0.04";
    spec.checkpoints = steps == 300 ? std::vector<u32>{60, 150, 300} : std::vector<u32>{steps};
    return spec;
}

template <class C> void expect_reference_run(const char* preset, const char* file) {
    SCOPED_TRACE(file);
    const preset_test::RunSpec spec = orbiting(preset, 300);
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, {file});
    ASSERT_EQ(runs.size(), 1u);
    vfx::ParticleSystem* s = ParticlePreset::create<C>();
    ASSERT_NE(s, nullptr);
    preset_test::expect_run(*s, spec, runs[0]);
    delete s;
}

TEST_F(ConePresetsTest, EachPresetMatchesTheModelFor300StepsOfATurningCirclingHost) {
    expect_reference_run<FireballShotPreset>("fireballshot", "FireballShot--default.tc");
    expect_reference_run<BreathBlowPreset>("breathblow", "BreathBlow--default.tc");
    expect_reference_run<FireBreathPreset>("firebreath", "FireBreath--default.tc");
}

// A container that fills passes the step's remaining events without their draws; a burst below one runs no event
// and draws nothing.
TEST_F(ConePresetsTest, AFullContainerAndABurstBelowOneRunAsTheModelSays) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const std::string full = std::string(cwd) + "/full-cone.tc", none = std::string(cwd) + "/half-burst-cone.tc";
    const std::string body = "particle_life_time { min = 0.3 max = 0.5 } particle_size_deviation = 0.2 "
                             "particle_min_velocity = 1 particle_max_velocity = 2 } }\n";
    std::ofstream(full) << "particle_system { max_particle_count = 12 cone_emitter { rate = 200 burst_count = 3 " +
                               body;
    std::ofstream(none) << "particle_system { cone_emitter { rate = 200 burst_count = 0.5 " + body;
    const preset_test::RunSpec spec = orbiting("breathblow", 120);
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, {full, none});
    ASSERT_EQ(runs.size(), 2u);
    for (const preset_test::Run& run : runs) {
        BreathBlow s;
        preset_test::expect_run(s, spec, run);
        if (run.file == none) {
            EXPECT_EQ(s.particle_count(), 0u);
            EXPECT_TRUE(same_words(s.emitter_state().random, words_after(Core::Instance()->time(), 0)));
        } else {
            EXPECT_EQ(*std::max_element(run.counts.begin(), run.counts.end()), 12u);
        }
    }
}

TEST_F(ConePresetsTest, FireBreathAfterFortyStepsDrawsAsNumpyComposesTheModel) {
    constexpr u32 Size = 128;
    constexpr f32 Width = 6.0f, CameraX = 0.5f, CameraY = 0.5f;
    const char* const Puff = "503018ff";
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.cache->load_package("effects"));
    ASSERT_TRUE(preset_test::load_flat_atlas(rig, Puff));
    ASSERT_TRUE(ps_Render::create_instance());
    cam::Camera camera;
    camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(CameraX, CameraY, -10));
    camera.set_ortho(Width, Width);
    camera.set_clip_distances(1.0f, 50.0f);
    ps_Render::set_camera(&camera);

    const preset_test::RunSpec spec = orbiting("firebreath", 40);
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, {"FireBreath--default.tc"});
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(preset_test::reference_picture(spec, "FireBreath--default.tc", "firebreath.png", Puff, "202020", Size,
                                               Width, CameraX, CameraY));
    vfx::ParticleSystem* s = ParticlePreset::create<FireBreathPreset>();
    ASSERT_NE(s, nullptr);
    preset_test::expect_run(*s, spec, runs[0]);
    EXPECT_GT(s->particle_count(), 100u);
    const test::Image frame = rig.frame(0xFF202020u, [&](RenderDX9& render) { s->draw(render, 1); });
    EXPECT_TRUE(test::matches_png(frame, "firebreath.png", "firebreath-default", 2));
    delete s;
    ps_Render::set_camera(nullptr);
    ps_Render::destroy_instance();
}

} // namespace cone_presets_test
