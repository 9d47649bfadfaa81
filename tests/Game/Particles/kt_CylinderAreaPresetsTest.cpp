// The cylinder preset CannonShotExplode and the area preset Env: the cylinder's frame by up_axis, its placements
// on an unturned and a turned host, the area's start point, rectangle and refresh one emitting step late, both
// presets' derived values, envelopes, setters without an interface, save, load and copy, 300-step runs on a
// turning, circling host against preset_ref.py, and on llvmpipe both against the picture numpy composes.
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetPictureSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace cylinder_area_presets_test {

using ktw1::CannonShotExplodePreset;
using ktw1::EnvPreset;
using ktw1::ParticlePreset;
using preset_test::configure_text;
using preset_test::describe;
using preset_test::parse;
using preset_test::parse_variant;
using preset_test::place;

using CannonShotExplode = ktw1::ps_PresetInstance<CannonShotExplodePreset>;
using Env = ktw1::ps_PresetInstance<EnvPreset>;
using CylinderAreaPresetsTest = preset_test::PresetFixture;

// A cylinder or area emitter node whose particles live 100 s, with the emitter's extra attributes and further nodes.
std::string cylinder(const std::string& emitter, const std::string& nodes = "") {
    return "particle_system { cylinder_emitter { particle_life_time { min = 100 max = 100 } " + emitter + " } " +
           nodes + " }";
}
std::string area(const std::string& emitter, const std::string& nodes = "") {
    return "particle_system { area_emitter { particle_life_time { min = 100 max = 100 } " + emitter + " } " + nodes +
           " }";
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

// A configured, activated system of the kind whose generator is seeded with 0, emitting directly at the origin.
template <class S> struct Direct {
    explicit Direct(const std::string& text, const Matrix4& host = Matrix4()) {
        s.set_local_xform(host);
        DataTree tree;
        parse(text, tree);
        s.load_config(tree);
        s.activate();
        s.emitter_state().random.seed(0);
        s.emitter_state().origin = Vector3();
    }
    bool emit(u32 count) {
        auto emission = s.emission();
        return emission.emit(s.emitter(), s.emitter_state(), s.container(), count);
    }
    S s;
};

// ---- construction ----

TEST_F(CylinderAreaPresetsTest, NewSystemsHoldTheirCapacitiesFramesAndSlopes) {
    EXPECT_STREQ(CannonShotExplodePreset::ClassName, "ktw1'CannonShotExplode");
    EXPECT_STREQ(EnvPreset::ClassName, "ktw1'Env");
    vfx::ParticleSystem* made = ParticlePreset::create<CannonShotExplodePreset>();
    ASSERT_NE(made, nullptr);
    CannonShotExplode& x = *static_cast<CannonShotExplode*>(made);
    EXPECT_EQ(x.container().capacity(), 256u);
    const ps_CylinderEmission& c = x.emission();
    EXPECT_EQ(c.speed_range, 10.0f);
    expect_vector(c.frame[0], Vector3(0, 1, 0), 0.0f);
    expect_vector(c.frame[1], Vector3(0, 0, 1), 0.0f);
    expect_vector(c.frame[2], Vector3(1, 0, 0), 0.0f);
    EXPECT_EQ(x.effector<ps_LinVelocityDampingEnvelope2pt>().env.slope, -0.5f);
    EXPECT_EQ(x.effector<ps_ScaleEnvelope2pt>().env.slope, -0.5f);
    delete made;

    Env env;
    EXPECT_EQ(env.container().capacity(), 1024u);
    const ps_AreaEmission& a = env.emission();
    expect_vector(a.frame[0], Vector3(1, 0, 0), 0.0f);
    expect_vector(a.frame[1], Vector3(0, 1, 0), 0.0f);
    expect_vector(a.frame[2], Vector3(0, 0, 1), 0.0f);
    expect_vector(a.width_axis, Vector3(1, 0, 0), 0.0f);
    expect_vector(a.height_axis, Vector3(0, 1, 0), 0.0f);
    EXPECT_EQ(a.width_offset, -0.5f);
    EXPECT_EQ(a.height_offset, -0.5f);
    EXPECT_EQ(a.width_span, 1.0f);
    EXPECT_EQ(a.height_span, 1.0f);
    EXPECT_EQ(a.min_velocity, 0.0f);
    EXPECT_EQ(a.speed_range, 0.0f);
    EXPECT_EQ(a.cone_tan, 0.57735014f);
    EXPECT_EQ(env.effector<ps_RotationEnvelope2pt>().env.initial, 0.017453289f);
    EXPECT_EQ(env.effector<ps_AlphaEnvelope3pt>().env.peak_time, 1.5f);
}

// ---- the cylinder ----

TEST_F(CylinderAreaPresetsTest, TheCylinderFrameFollowsUpAxisAndNoneKeepsTheLastOne) {
    struct Case {
        const char* axes; // the up_axis values loaded in turn
        Vector3 up, side1, side2;
    };
    const Case cases[] = {
        {"X", {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   {"Y", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"Z", {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},    {"X none", {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {"none", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {"Z none none", {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axes);
        CannonShotExplode s;
        std::string axes = c.axes, axis;
        for (std::size_t at = 0; at <= axes.size(); ++at) {
            if (at == axes.size() || axes[at] == ' ') {
                configure_text(s, cylinder("shape { up_axis = \"" + axis + "\" }"), false);
                axis.clear();
            } else {
                axis += axes[at];
            }
        }
        expect_vector(s.emission().frame[0], c.up, 0.0f);
        expect_vector(s.emission().frame[1], c.side1, 0.0f);
        expect_vector(s.emission().frame[2], c.side2, 0.0f);
    }
}

TEST_F(CylinderAreaPresetsTest, ACylinderCallOfCountZeroDrawsNothingAndStartsLieOnItsSide) {
    {
        Direct<CannonShotExplode> c(cylinder(""));
        EXPECT_TRUE(c.emit(0));
        EXPECT_EQ(c.s.particle_count(), 0u);
        EXPECT_TRUE(same_words(c.s.emitter_state().random, words_after(0, 0)));
    }
    // Unturned, up Y: every start radius 2 from the vertical through the origin, between 0 and 0.9999 x 3 high.
    Direct<CannonShotExplode> c(cylinder("shape { radius = 2 height = 3 }"));
    ASSERT_TRUE(c.emit(200));
    ASSERT_EQ(c.s.particle_count(), 200u);
    f32 highest = 0.0f;
    for (u32 i = 0; i < 200; ++i) {
        const ps_Particle& p = c.s.container()[i];
        const f32 radial = std::sqrt(p.position.x * p.position.x + p.position.z * p.position.z);
        if (std::fabs(p.velocity.x) + std::fabs(p.velocity.z) > 0.0f) {
            EXPECT_NEAR(radial, 2.0f, 1e-5) << i;
        }
        EXPECT_GE(p.position.y, 0.0f) << i;
        EXPECT_LE(p.position.y, 0.9999f * 3.0f + 1e-6f) << i;
        highest = std::max(highest, p.position.y);
        // Radial flight: the velocity lies across the axis, along the start's direction from it.
        EXPECT_EQ(p.velocity.y, 0.0f) << i;
    }
    EXPECT_GT(highest, 2.5f);

    Direct<CannonShotExplode> axis(cylinder("shape { radius = 0 }")), plane(cylinder("shape { height = 0 }"));
    ASSERT_TRUE(axis.emit(20));
    ASSERT_TRUE(plane.emit(20));
    for (u32 i = 0; i < 20; ++i) {
        EXPECT_EQ(axis.s.container()[i].position.x, 0.0f);
        EXPECT_EQ(axis.s.container()[i].position.z, 0.0f);
        EXPECT_EQ(plane.s.container()[i].position.y, 0.0f);
    }
}

TEST_F(CylinderAreaPresetsTest, ATurnedHostTurnsTheCylinderButAnAxialFlightKeepsTheUnturnedUp) {
    // Turned 90 degrees about Z: the host's Y axis is world -X.
    Matrix4 turned;
    turned.set_column(0, Vector3(0, 1, 0));
    turned.set_column(1, Vector3(-1, 0, 0));
    turned.set_column(2, Vector3(0, 0, 1));
    Direct<CannonShotExplode> c(cylinder("shape { radius = 0.5 height = 2 } "
                                         "initial_particle_velocity { radial_direction = false min = 3 max = 3 }"),
                                turned);
    ASSERT_TRUE(c.emit(50));
    for (u32 i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const ps_Particle& p = c.s.container()[i];
        // Across the turned axis (world X) at 0.5, along it from 0 to -2.
        const f32 across = std::sqrt(p.position.y * p.position.y + p.position.z * p.position.z);
        if (across > 0.0f) {
            EXPECT_NEAR(across, 0.5f, 1e-5);
        }
        EXPECT_LE(p.position.x, 0.0f);
        EXPECT_GE(p.position.x, -2.0f);
        expect_vector(p.velocity, Vector3(0, 3, 0), 0.0f);
    }
}

// ---- the area ----

TEST_F(CylinderAreaPresetsTest, AnAreaCallSpendsThreeDrawsAndStartsAroundOnePointAlongZ) {
    {
        Direct<Env> c(area(""));
        EXPECT_TRUE(c.emit(0));
        EXPECT_EQ(c.s.particle_count(), 0u);
        EXPECT_TRUE(same_words(c.s.emitter_state().random, words_after(0, 3)));
    }
    // Angle 0 and no extent: every particle at origin + Z x size.y; the default velocities give no speed.
    Direct<Env> point(area("particle_size { x = 0.5 y = 0.75 } area { width = 0 height = 0 } "
                           "initial_velocity { angle = 0 }"));
    ASSERT_TRUE(point.emit(4));
    for (u32 i = 0; i < 4; ++i) {
        expect_vector(point.s.container()[i].position, Vector3(0, 0, 0.75f), 0.0f);
        expect_vector(point.s.container()[i].velocity, Vector3(), 0.0f);
    }
    // Width 2 spreads along X from -1 to 0.9998; the burst flies along Z, spaced by 0.02 x size.x.
    Direct<Env> wide(area("particle_size { x = 1 y = 1 } area { width = 2 height = 0 } "
                          "initial_velocity { angle = 0 min_value = 2 max_value = 2 }"));
    ASSERT_TRUE(wide.emit(400));
    f32 low = 1.0f, high = -1.0f;
    for (u32 i = 0; i < 400; ++i) {
        const ps_Particle& p = wide.s.container()[i];
        low = std::min(low, p.position.x);
        high = std::max(high, p.position.x);
        EXPECT_EQ(p.position.y, 0.0f);
        expect_vector(p.velocity, Vector3(0, 0, 2), 0.0f);
        EXPECT_NEAR(p.position.z, 1.0f + 2.0f * 0.02f * f32(i), 1e-4) << i;
    }
    EXPECT_GE(low, -1.0f);
    EXPECT_LE(high, 0.9998f + 1e-6f);
    EXPECT_LT(low, -0.98f);
    EXPECT_GT(high, 0.98f);
}

TEST_F(CylinderAreaPresetsTest, AHostTurnShowsInTheAreaOneEmittingStepLater) {
    Env s;
    configure_text(s, area("rate = 1000 area { width = 0 height = 0 } "
                           "initial_velocity { angle = 0 min_value = 1 max_value = 1 }"));
    s.simulate(0.004f, true);
    const u32 first = s.particle_count();
    ASSERT_GT(first, 0u);
    Matrix4 turned; // a quarter about Y: Z goes to world +X
    turned.set_column(0, Vector3(0, 0, -1));
    turned.set_column(1, Vector3(0, 1, 0));
    turned.set_column(2, Vector3(1, 0, 0));
    s.set_local_xform(turned);
    s.simulate(0.004f, false);
    expect_vector(s.emission().frame[2], Vector3(0, 0, 1), 0.0f);
    s.simulate(0.004f, true);
    const u32 second = s.particle_count();
    ASSERT_GT(second, first);
    for (u32 i = first; i < second; ++i)
        expect_vector(s.container()[i].velocity, Vector3(0, 0, 1));
    expect_vector(s.emission().width_axis, Vector3(0, 0, -1));
    s.simulate(0.004f, true);
    ASSERT_GT(s.particle_count(), second);
    for (u32 i = second; i < s.particle_count(); ++i)
        expect_vector(s.container()[i].velocity, Vector3(1, 0, 0));
}

// ---- CannonShotExplode ----

TEST_F(CylinderAreaPresetsTest, CannonShotExplodeLoadsItsDefaultsAndEnvelopesAsTheRulesSay) {
    CannonShotExplode s;
    configure_text(s,
                   cylinder("shape { up_axis = \"X\" } initial_particle_velocity { min = 1 max = 2 } rate = 4",
                            "lin_velocity_damping_envelope_2pt { duration = 3 initial_value = 4 final_value = 5 }"),
                   false);
    EXPECT_EQ(s.emission().speed_range, 1.0f);
    // No emitter node: the defaults, up Y and rate 100.
    configure_text(s, "particle_system { }", false);
    expect_vector(s.emission().frame[0], Vector3(0, 1, 0), 0.0f);
    EXPECT_EQ(s.emission().speed_range, 10.0f);
    EXPECT_FLOAT_EQ(s.emitter_state().emit_interval, 0.01f);
    // No damping node: the defaults after other values; a node without final_value keeps the last one.
    const ps__Envelope_2pt& damping = s.effector<ps_LinVelocityDampingEnvelope2pt>().record;
    EXPECT_EQ(damping.duration, 2.0f);
    EXPECT_EQ(damping.initial_value, 1.0f);
    EXPECT_EQ(damping.final_value, 0.0f);
    configure_text(s, cylinder("", "lin_velocity_damping_envelope_2pt { final_value = 5 }"), false);
    configure_text(s, cylinder("", "lin_velocity_damping_envelope_2pt { duration = 4 initial_value = 2 }"), false);
    EXPECT_EQ(damping.final_value, 5.0f);
    EXPECT_EQ(s.effector<ps_LinVelocityDampingEnvelope2pt>().env.slope, 0.75f);

    CannonShotExplode scaled;
    configure_text(scaled, cylinder(""), false);
    for (const f32 age : {0.0f, 1.0f, 2.0f, 3.0f})
        place(scaled, Vector3(), age);
    scaled.simulate(0.0f, false);
    EXPECT_EQ(scaled.container()[0].scale.x, 1.0f);
    EXPECT_EQ(scaled.container()[1].scale.x, 0.5f);
    EXPECT_EQ(scaled.container()[2].scale.y, 0.0f);
    EXPECT_EQ(scaled.container()[3].scale.y, 0.0f);
}

template <class S> void expect_setters_set_nothing(S& s, const char* path) {
    DataTree before, after;
    s.save_config(before);
    const ps_Random words = s.emitter_state().random;
    EXPECT_FALSE(s.set_emitter_number(path, 7.0f));
    EXPECT_FALSE(s.set_emitter_number("rate", 7.0f));
    EXPECT_FALSE(s.set_emitter_bool("single_shot", true));
    EXPECT_FALSE(s.set_emitter_color("initial_particle_color", 1, 0, 0, 1));
    EXPECT_EQ(s.emitter_interface(), nullptr);
    s.save_config(after);
    EXPECT_EQ(describe(before), describe(after));
    EXPECT_TRUE(same_words(words, s.emitter_state().random));
}

TEST_F(CylinderAreaPresetsTest, EverySetterAnswersFalseAndChangesNoEmitter) {
    CannonShotExplode x;
    configure_text(x, cylinder("shape { radius = 3 } rate = 20"));
    expect_setters_set_nothing(x, "shape.radius");
    EXPECT_EQ(x.emitter().shape.radius, 3.0f);
    EXPECT_FLOAT_EQ(x.emitter_state().emit_interval, 0.05f);
    Env e;
    configure_text(e, area("area { width = 4 height = 2 }"));
    expect_setters_set_nothing(e, "area.width");
    EXPECT_EQ(e.emission().width_span, 4.0f);
}

TEST_F(CylinderAreaPresetsTest, CannonShotExplodeSavesLoadsAndCopiesEqual) {
    CannonShotExplode a, b, c;
    DataTree variant, saved, again, copied;
    parse_variant("CannonShotExplode--default.tc", variant);
    a.load_config(variant);
    EXPECT_EQ(a.container().capacity(), 256u);
    a.save_config(saved);
    ASSERT_NE(saved.get_node("/particle_system/cylinder_emitter/shape"), nullptr);
    ASSERT_NE(saved.get_node("/particle_system/cylinder_emitter/initial_particle_velocity"), nullptr);
    b.load_config(saved);
    b.save_config(again);
    ASSERT_TRUE(c.copy_config(a));
    c.save_config(copied);
    EXPECT_EQ(describe(saved), describe(again));
    EXPECT_EQ(describe(saved), describe(copied));
    for (CannonShotExplode* other : {&b, &c}) {
        EXPECT_EQ(other->emitter().shape.up_axis.value(), a.emitter().shape.up_axis.value());
        EXPECT_EQ(other->emission().speed_range, a.emission().speed_range);
        EXPECT_EQ(other->effector<ps_LinVelocityDampingEnvelope2pt>().env.slope,
                  a.effector<ps_LinVelocityDampingEnvelope2pt>().env.slope);
        EXPECT_EQ(other->effector<ps_ScaleEnvelope2pt>().env.slope, a.effector<ps_ScaleEnvelope2pt>().env.slope);
    }
}

// ---- Env ----

TEST_F(CylinderAreaPresetsTest, EnvDerivesItsRectangleAndItsEnvelopesAsTheRulesSay) {
    Env s;
    configure_text(s, area("area { width = 4 height = 2 }"), false);
    EXPECT_EQ(s.emission().width_offset, -2.0f);
    EXPECT_EQ(s.emission().width_span, 4.0f);
    EXPECT_EQ(s.emission().height_offset, -1.0f);
    EXPECT_EQ(s.emission().height_span, 2.0f);

    // No alpha node: 1 to 1.5, 0.5 at 1.75, 0 from 2.0; no rotation node: one degree to 0 over 2.
    for (const f32 age : {0.0f, 1.5f - 1e-6f, 1.75f, 2.0f, 2.5f})
        place(s, Vector3(), age);
    s.simulate(0.0f, false);
    const ps_Particle* p = &s.container()[0];
    EXPECT_EQ(p[0].color[3], 1.0f);
    EXPECT_EQ(p[1].color[3], 1.0f);
    EXPECT_FLOAT_EQ(p[2].color[3], 0.5f);
    EXPECT_EQ(p[3].color[3], 0.0f);
    EXPECT_EQ(p[4].color[3], 0.0f);
    EXPECT_EQ(p[0].rotation, 0.017453289f);
    EXPECT_EQ(p[3].rotation, 0.0f);
    EXPECT_EQ(p[0].color[0], 1.0f); // red, green and blue keep the spawn values

    struct Case {
        f32 value, alpha;
    };
    for (const Case c : {Case{-0.5f, 0.0f}, Case{1.5f, 1.0f}, Case{-0.0005f, -0.0005f}, Case{1.0005f, 1.0005f}}) {
        Env e;
        const std::string v = std::to_string(c.value);
        configure_text(e, area("", "alpha_envelope_3pt { initial_value = " + v + " peak_value = " + v + " }"), false);
        place(e, Vector3(), 0.5f);
        e.simulate(0.0f, false);
        EXPECT_FLOAT_EQ(e.container()[0].color[3], c.alpha) << c.value;
    }

    const std::string turning = area("", "rotation_envelope_2pt { duration = 1 initial_value = 90 final_value = 0 }");
    for (u32 load = 0; load < 2; ++load) {
        configure_text(s, turning, false);
        s.container().kill_all();
        place(s, Vector3(), 0.0f);
        place(s, Vector3(), 0.5f);
        s.simulate(0.0f, false);
        EXPECT_EQ(s.container()[0].rotation, 1.5707960f) << load;
        EXPECT_FLOAT_EQ(s.container()[1].rotation, 0.7853980f) << load;
    }
}

TEST_F(CylinderAreaPresetsTest, EnvSavesLoadsAndCopiesEqual) {
    Env a, b, c;
    DataTree variant, saved, again, copied;
    parse_variant("Env--leaves.tc", variant);
    a.load_config(variant);
    a.save_config(saved);
    ASSERT_NE(saved.get_node("/particle_system/area_emitter/area"), nullptr);
    ASSERT_NE(saved.get_node("/particle_system/area_emitter/initial_velocity"), nullptr);
    b.load_config(saved);
    b.save_config(again);
    ASSERT_TRUE(c.copy_config(a));
    c.save_config(copied);
    EXPECT_EQ(describe(saved), describe(again));
    EXPECT_EQ(describe(saved), describe(copied));
    for (Env* other : {&b, &c}) {
        const ps_Envelope2pt& r = other->effector<ps_RotationEnvelope2pt>().env;
        EXPECT_NEAR(r.initial, a.effector<ps_RotationEnvelope2pt>().env.initial, 1e-6);
        EXPECT_NEAR(r.slope, a.effector<ps_RotationEnvelope2pt>().env.slope, 1e-6);
        EXPECT_EQ(other->effector<ps_AlphaEnvelope3pt>().env.rise, a.effector<ps_AlphaEnvelope3pt>().env.rise);
        EXPECT_EQ(other->emission().cone_tan, a.emission().cone_tan);
        EXPECT_EQ(other->emission().width_span, a.emission().width_span);
    }
    EXPECT_EQ(c.effector<ps_RotationEnvelope2pt>().env.slope, a.effector<ps_RotationEnvelope2pt>().env.slope);
}

// ---- the reference runs ----

preset_test::RunSpec orbiting(const char* preset, u32 steps) {
    preset_test::RunSpec spec;
    spec.preset = preset;
    spec.steps = steps;
    spec.dt = 0.016f;
    spec.path = "orbit:1.2,0.05,0.3,0.04";
    spec.checkpoints = steps == 300 ? std::vector<u32>{30, 150, 300} : std::vector<u32>{steps};
    return spec;
}

template <class C> void expect_reference_runs(const char* preset, const std::vector<std::string>& files) {
    const preset_test::RunSpec spec = orbiting(preset, 300);
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        vfx::ParticleSystem* s = ParticlePreset::create<C>();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

// The variant bursts once; a steady cylinder along X with axial flight and random frames keeps emitting.
TEST_F(CylinderAreaPresetsTest, CannonShotExplodeMatchesTheModelFor300StepsOfATurningCirclingHost) {
    const std::string steady = preset_test::test_file(
        "steady-cylinder.tc",
        "particle_system { max_particle_count = 200 cylinder_emitter { rate = 60 burst_count = 2 "
        "random_image_frame = true random_rotation = true particle_size_deviation = 0.3 "
        "particle_life_time { min = 0.8 max = 1.6 } initial_particle_acceleration { y = -2 } "
        "shape { up_axis = \"X\" radius = 0.7 height = 1.5 } "
        "initial_particle_velocity { radial_direction = false min = 1 max = 3 } } "
        "lin_velocity_damping_envelope_2pt { duration = 1 initial_value = 0.5 final_value = 3 } }\n");
    expect_reference_runs<CannonShotExplodePreset>("cannonshotexplode", {"CannonShotExplode--default.tc", steady});
}

TEST_F(CylinderAreaPresetsTest, EnvMatchesTheModelFor300StepsOfATurningCirclingHost) {
    const std::string busy = preset_test::test_file(
        "busy-area.tc", "particle_system { max_particle_count = 150 area_emitter { rate = 90 burst_count = 3 "
                        "random_image_frame = true particle_size_deviation = 0.5 particle_size { x = 0.3 y = 0.4 } "
                        "particle_life_time { min = 0.5 max = 1.5 } initial_particle_acceleration { x = 1 y = -1 } "
                        "area { width = 3 height = 1.5 } "
                        "initial_velocity { min_value = 1 max_value = 4 angle = 50 } } "
                        "alpha_envelope_3pt { duration = 1 fadeout_duration = 0.4 initial_value = 0.2 } }\n");
    expect_reference_runs<EnvPreset>("env", {"Env--leaves.tc", busy});
}

// ---- the pictures ----

TEST_F(CylinderAreaPresetsTest, CannonShotExplodeAfterTwentyStepsDrawsAsNumpyComposesTheModel) {
    preset_test::expect_picture<CannonShotExplodePreset>(orbiting("cannonshotexplode", 20),
                                                         "CannonShotExplode--default.tc", "cannonshotexplode.png", 8.0f,
                                                         1.0f, 1.0f, 20);
}

// The picture composes additive quads: the leaves' rectangle drawn additively, narrowed to the camera's view.
TEST_F(CylinderAreaPresetsTest, EnvAfterAHundredStepsDrawsAsNumpyComposesTheModel) {
    const std::string leaves = preset_test::test_file(
        "leaves-picture.tc",
        "particle_system { particle_orientation = \"Camera\" texture { image = \"fx.puff\" blending = \"Additive\" } "
        "area_emitter { rate = 60 burst_count = 2 random_rotation = true particle_size { x = 0.2 y = 0.1 } "
        "particle_life_time { min = 3 max = 4 } initial_particle_acceleration { y = -0.3 } "
        "area { width = 4 height = 3 } initial_velocity { min_value = 0.3 max_value = 1 angle = 40 } } "
        "rotation_envelope_2pt { duration = 3 initial_value = 0 final_value = 400 } }\n");
    preset_test::expect_picture<EnvPreset>(orbiting("env", 100), leaves, "env-leaves.png", 7.0f, 0.5f, 0.3f, 20);
}

} // namespace cylinder_area_presets_test
