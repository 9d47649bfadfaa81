// The cylinder presets TreasureSparkles, ZombifierBarrier and LevelEnd: their births on the cylinder's wall on an
// unturned and a tilted host, setters that change nothing, save, load and copy, the colour, scale and rotation
// envelopes at chosen ages, LevelEnd's colour by depth along the view, 120-step runs of every variant on a turning,
// circling host against preset_ref.py, and LevelEnd on llvmpipe against the picture numpy composes.
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetPictureSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace cylinder_presets_test {

using ktw1::LevelEndPreset;
using ktw1::ParticlePreset;
using ktw1::TreasureSparklesPreset;
using ktw1::ZombifierBarrierPreset;
using preset_test::configure_text;
using preset_test::describe;
using preset_test::parse;
using preset_test::parse_variant;
using preset_test::place;

using TreasureSparkles = ktw1::ps_PresetInstance<TreasureSparklesPreset>;
using ZombifierBarrier = ktw1::ps_PresetInstance<ZombifierBarrierPreset>;
using LevelEnd = ktw1::ps_PresetInstance<LevelEndPreset>;
using CylinderPresetsTest = preset_test::PresetFixture;

// A cylinder emitter node whose particles live 100 s, with the emitter's extra attributes and further nodes.
std::string cylinder(const std::string& emitter, const std::string& nodes = "") {
    return "particle_system { cylinder_emitter { particle_life_time { min = 100 max = 100 } " + emitter + " } " +
           nodes + " }";
}

// Every node of the tree names each attribute once.
bool attributes_once(const DataTree::Node* node) {
    std::set<std::string> names;
    for (const DataTree::Attribute* a : node->attributes())
        if (!names.insert(a->name()).second)
            return false;
    for (const DataTree::Node* child : node->children())
        if (!attributes_once(child))
            return false;
    return true;
}

TEST_F(CylinderPresetsTest, TheClassesCarryTheirNamesCapacitiesAndDefaultSlopes) {
    EXPECT_STREQ(TreasureSparklesPreset::ClassName, "ktw1'TreasureSparkles");
    EXPECT_STREQ(ZombifierBarrierPreset::ClassName, "ktw1'ZombifierBarrier");
    EXPECT_STREQ(LevelEndPreset::ClassName, "ktw1'LevelEnd");
    vfx::ParticleSystem* made[3] = {ParticlePreset::create<TreasureSparklesPreset>(),
                                    ParticlePreset::create<ZombifierBarrierPreset>(),
                                    ParticlePreset::create<LevelEndPreset>()};
    for (vfx::ParticleSystem* s : made) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->container().capacity(), 1024u);
    }
    TreasureSparkles& t = *static_cast<TreasureSparkles*>(made[0]);
    EXPECT_EQ(t.emission().speed_range, 10.0f);
    EXPECT_EQ(t.effector<ps_ScaleEnvelope2pt>().env.slope, -0.5f);
    EXPECT_EQ(t.effector<ps_ColorEnvelope3pt>().peak_time, 1.5f);
    ZombifierBarrier& z = *static_cast<ZombifierBarrier*>(made[1]);
    EXPECT_EQ(z.effector<ps_RotationEnvelope2pt>().env.initial, 0.017453289f);
    EXPECT_FLOAT_EQ(z.effector<ps_RotationEnvelope2pt>().env.slope, -0.008726644f);
    LevelEnd& l = *static_cast<LevelEnd*>(made[2]);
    EXPECT_EQ(l.effector<ps_ColorByDepth>().inverse_range, 0.5f);
    for (vfx::ParticleSystem* s : made)
        delete s;
}

// ---- emission ----

template <class S> void expect_births_on_the_wall() {
    // Unturned, up Y: radius 2 round the vertical through the emission point, heights in [0, 3).
    S s;
    configure_text(s, cylinder("rate = 600 shape { radius = 2 height = 3 }"));
    s.simulate(0.1f, true);
    ASSERT_GT(s.particle_count(), 40u);
    for (u32 i = 0; i < s.particle_count(); ++i) {
        const ps_Particle& p = s.container()[i];
        // The birth place: back along the flight of the particle's age.
        const Vector3 born = p.position - p.velocity * (p.age / p.age_rate);
        EXPECT_NEAR(std::sqrt(born.x * born.x + born.z * born.z), 2.0f, 1e-4) << i;
        EXPECT_GE(born.y, -1e-5f) << i;
        EXPECT_LT(born.y, 3.0f) << i;
        EXPECT_EQ(p.velocity.y, 0.0f) << i;
    }
    // Tilted a quarter about Z (the host's Y is world -X): the wall tilts, the axial flight stays straight up.
    Matrix4 tilted;
    tilted.set_column(0, Vector3(0, 1, 0));
    tilted.set_column(1, Vector3(-1, 0, 0));
    tilted.set_column(2, Vector3(0, 0, 1));
    S t;
    t.set_local_xform(tilted);
    configure_text(t, cylinder("rate = 600 shape { radius = 0.5 height = 2 } "
                               "initial_particle_velocity { radial_direction = false min = 3 max = 3 }"));
    t.simulate(0.1f, true);
    ASSERT_GT(t.particle_count(), 40u);
    for (u32 i = 0; i < t.particle_count(); ++i) {
        const ps_Particle& p = t.container()[i];
        EXPECT_EQ(p.velocity.x, 0.0f) << i;
        EXPECT_EQ(p.velocity.y, 3.0f) << i;
        EXPECT_EQ(p.velocity.z, 0.0f) << i;
        const Vector3 born = p.position - p.velocity * (p.age / p.age_rate);
        EXPECT_NEAR(std::sqrt(born.y * born.y + born.z * born.z), 0.5f, 1e-4) << i;
        EXPECT_LE(born.x, 1e-5f) << i;
        EXPECT_GT(born.x, -2.0f) << i;
    }
}

TEST_F(CylinderPresetsTest, ParticlesAreBornOnTheWallAndAnAxialFlightKeepsTheUnturnedUp) {
    expect_births_on_the_wall<TreasureSparkles>();
    expect_births_on_the_wall<ZombifierBarrier>();
    expect_births_on_the_wall<LevelEnd>();
}

// ---- setters, save, load and copy ----

template <class S> void expect_setters_save_load_copy(const std::string& file) {
    SCOPED_TRACE(file);
    S a, b, c;
    DataTree variant, saved, again, copied;
    parse_variant(file, variant);
    a.load_config(variant);
    const f32 rate = a.emitter().rate;
    EXPECT_FALSE(a.set_emitter_number("rate", 50.0f));
    EXPECT_FALSE(a.set_emitter_bool("single_shot", true));
    EXPECT_FALSE(a.set_emitter_color("initial_particle_color", 1, 0, 0, 1));
    EXPECT_EQ(a.emitter().rate, rate);
    EXPECT_FLOAT_EQ(a.emitter_state().emit_interval, 1.0f / rate);
    a.save_config(saved);
    ASSERT_NE(saved.get_node("/particle_system/cylinder_emitter/shape"), nullptr);
    EXPECT_TRUE(attributes_once(saved.node(u32(saved.root()))));
    b.load_config(saved);
    b.save_config(again);
    ASSERT_TRUE(c.copy_config(a));
    c.save_config(copied);
    EXPECT_EQ(describe(saved), describe(again));
    EXPECT_EQ(describe(saved), describe(copied));
    for (S* other : {&b, &c}) {
        EXPECT_EQ(other->emission().speed_range, a.emission().speed_range);
        EXPECT_EQ(other->template effector<ps_ColorEnvelope3pt>().peak_time,
                  a.template effector<ps_ColorEnvelope3pt>().peak_time);
    }
}

TEST_F(CylinderPresetsTest, SettersChangeNothingAndEveryVariantSavesLoadsAndCopiesEqual) {
    for (const char* kind :
         {"bronze-treasure", "default", "gold-coin", "gold-treasure", "silver-coin", "silver-treasure"})
        expect_setters_save_load_copy<TreasureSparkles>(std::string("TreasureSparkles--") + kind + ".tc");
    expect_setters_save_load_copy<ZombifierBarrier>("ZombifierBarrier--default.tc");
    expect_setters_save_load_copy<LevelEnd>("LevelEnd--default.tc");
}

// ---- the envelopes ----

// The colour's red channel and the scale at each age, after a step of no time.
TEST_F(CylinderPresetsTest, TreasureSparklesColourRunsPastTheFinalValueAndTheScaleHoldsAfterItsDuration) {
    struct Case {
        f32 age, red, scale;
    };
    // Peak 1, final 127/255 over a fade-out of 0.5: 1 + 2 x (127/255 - 1) from peak_time + 1 on, clamped to 0.
    // Final 128/255: 1 + 2 x (128/255 - 1), just above 0. Scale 0 to 2 over 1: 2 x age, then 2.
    const Case cases[] = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f / 1.5f, 1.0f}, {1.5f, 1.0f, 2.0f},
                          {2.0f, 0.0f, 2.0f}, {2.5f, 0.0f, 2.0f},        {4.0f, 0.0f, 2.0f}};
    for (const char* final_color : {"#7F0000FF", "#800000FF"}) {
        TreasureSparkles s;
        configure_text(s,
                       cylinder("", std::string("color_envelope_3pt { duration = 2 fadeout_duration = 0.5 "
                                                "initial_color = #000000FF peak_color = #FFFFFFFF "
                                                "final_color = ") +
                                        final_color +
                                        " } scale_envelope_2pt { duration = 1 initial_value = 0 final_value = 2 }"),
                       false);
        for (const Case& c : cases)
            place(s, Vector3(), c.age);
        s.simulate(0.0f, false);
        const bool below = final_color[1] == '7';
        const f32 past = below ? 0.0f : 1.0f + 2.0f * (128.0f / 255.0f - 1.0f);
        for (u32 i = 0; i < 6; ++i) {
            SCOPED_TRACE(cases[i].age);
            const ps_Particle& p = s.container()[i];
            const f32 red = cases[i].age >= 2.5f ? past : cases[i].red;
            if (cases[i].age == 2.0f) // half way down the fall: 1 + 0.5 x (final - 1) / 0.5
                EXPECT_NEAR(p.color[0], below ? 127.0f / 255.0f : 128.0f / 255.0f, 1e-6);
            else
                EXPECT_NEAR(p.color[0], red, 1e-6);
            EXPECT_FLOAT_EQ(p.scale.x, cases[i].scale);
            EXPECT_EQ(p.scale.x, p.scale.y);
            EXPECT_EQ(p.color[3], 1.0f); // the spawn alpha
        }
    }
    // Fade-out 0: the colour holds the peak after it.
    TreasureSparkles held;
    configure_text(held, cylinder("", "color_envelope_3pt { fadeout_duration = 0 peak_color = #FF8000FF }"), false);
    place(held, Vector3(), 3.0f);
    held.simulate(0.0f, false);
    EXPECT_EQ(held.container()[0].color[0], 1.0f);
    EXPECT_FLOAT_EQ(held.container()[0].color[1], 128.0f / 255.0f);
}

TEST_F(CylinderPresetsTest, ZombifierBarrierTurnsByItsEnvelopeOnlyAndKeepsItsAnglesThroughSaveLoadAndCopy) {
    const std::string turning = "rotation_envelope_2pt { duration = 1 initial_value = 90 final_value = 0 }";
    ZombifierBarrier s;
    for (u32 load = 0; load < 2; ++load) {
        configure_text(s, cylinder("", turning), false);
        s.container().kill_all();
        for (const f32 age : {0.0f, 0.5f, 1.0f, 2.0f})
            place(s, Vector3(), age);
        s.simulate(0.0f, false);
        EXPECT_EQ(s.container()[0].rotation, 1.5707960f) << load;
        EXPECT_FLOAT_EQ(s.container()[1].rotation, 1.5707960f * 0.5f) << load;
        EXPECT_EQ(s.container()[2].rotation, 0.0f) << load;
        EXPECT_EQ(s.container()[3].rotation, 0.0f) << load;
    }
    DataTree saved;
    s.save_config(saved);
    ZombifierBarrier loaded, copied;
    loaded.load_config(saved);
    ASSERT_TRUE(copied.copy_config(s));
    for (ZombifierBarrier* other : {&loaded, &copied}) {
        EXPECT_NEAR(other->effector<ps_RotationEnvelope2pt>().env.initial, 1.5707960f, 1e-6);
        EXPECT_NEAR(other->effector<ps_RotationEnvelope2pt>().env.slope, -1.5707960f, 1e-6);
    }
    // A node without final_value gives 0 whatever the last configuration held.
    configure_text(s, cylinder("", "rotation_envelope_2pt { final_value = 45 }"), false);
    configure_text(s, cylinder("", "rotation_envelope_2pt { duration = 3 }"), false);
    EXPECT_EQ(s.effector<ps_RotationEnvelope2pt>().record.final_value, 0.0f);

    // random_rotation never shows: the envelope's angle replaces it in the birth step; the scale stays (1, 1).
    ZombifierBarrier random;
    configure_text(random, cylinder("rate = 300 random_rotation = true", turning));
    for (u32 step = 0; step < 30; ++step) {
        random.simulate(1.0f / 60.0f, true);
        for (u32 i = 0; i < random.particle_count(); ++i) {
            const ps_Particle& p = random.container()[i];
            EXPECT_NEAR(p.rotation, random.effector<ps_RotationEnvelope2pt>().env.value(p.age), 1e-6);
            EXPECT_EQ(p.scale.x, 1.0f);
            EXPECT_EQ(p.scale.y, 1.0f);
        }
    }
    EXPECT_GT(random.particle_count(), 50u);
}

// ---- LevelEnd's colour by depth ----

// A bright envelope colour the depth factors scale: (1, 128/255, 64/255) at every age.
const char* const Bright = "color_envelope_3pt { initial_color = #FF8040FF peak_color = #FF8040FF "
                           "final_color = #FF8040FF } ";

TEST_F(CylinderPresetsTest, LevelEndScalesColourAndCompoundsAlphaByDepthAlongTheView) {
    struct Case {
        Vector3 rel;
        f32 factor; // of the colour in every step; the alpha compounds by it
    };
    const Case cases[] = {{{0, 0, -1}, 1.0f}, {{0, 0, -5}, 1.0f}, {{3, 2, -1}, 1.0f}, {{0, 0, 1}, 0.0f},
                          {{0, 0, 7}, 0.0f},  {{0, 0, 0}, 0.5f},  {{1, -4, 0}, 0.5f}, {{0, 0, 0.5f}, 0.25f}};
    Matrix4 moved;
    moved.set_column(3, Vector3(2, 1, 3));
    for (const bool host_space : {false, true}) {
        SCOPED_TRACE(host_space);
        LevelEnd s;
        s.set_local_xform(moved);
        configure_text(s,
                       std::string("particle_system { host_space = ") + (host_space ? "true" : "false") +
                           " cylinder_emitter { particle_life_time { min = 100 max = 100 } } " + Bright + "}",
                       false);
        // In host space the stored position is the one measured; in world space it is taken from the system's.
        for (const Case& c : cases)
            place(s, host_space ? c.rel : c.rel + Vector3(2, 1, 3), 0.0f);
        for (u32 step = 1; step <= 3; ++step) {
            s.simulate(0.0f, false);
            for (u32 i = 0; i < 8; ++i) {
                const ps_Particle& p = s.container()[i];
                const f32 f = cases[i].factor;
                EXPECT_NEAR(p.color[0], f, 1e-6) << i;
                EXPECT_NEAR(p.color[1], f * 128.0f / 255.0f, 1e-6) << i;
                EXPECT_NEAR(p.color[2], f * 64.0f / 255.0f, 1e-6) << i;
                EXPECT_NEAR(p.color[3], std::pow(f, f32(step)), 1e-6) << i << " step " << step;
            }
        }
    }
}

TEST_F(CylinderPresetsTest, LevelEndWithoutACameraOrWithEqualPlanesKeepsTheNearFactors) {
    struct Case {
        const char* planes;
        bool camera;
        Vector3 at;
        f32 factor;
    };
    const Case cases[] = {
        {"", false, {0, 0, 1}, 1.0f},
        {"near_plane { offset = 0 } far_plane { offset = 0 }", true, {0, 0, 5}, 1.0f},
        {"near_plane { offset = 0.5 } far_plane { offset = 0.5 }", true, {0, 0, -5}, 1.0f},
        // A far plane before the near one runs the formula: below the near offset d is the near one, above the far
        // one the far one.
        {"near_plane { offset = 1 } far_plane { offset = -1 }", true, {0, 0, 0}, 1.0f},
        {"near_plane { offset = 1 } far_plane { offset = -1 }", true, {0, 0, 5}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planes);
        LevelEnd s;
        configure_text(s, cylinder("", std::string(Bright) + "color_by_depth { " + c.planes + " }"), false);
        place(s, c.at, 0.0f);
        ps_Render::set_camera(c.camera ? &camera : nullptr);
        s.simulate(0.0f, false);
        EXPECT_NEAR(s.container()[0].color[0], c.factor, 1e-6);
        EXPECT_NEAR(s.container()[0].color[3], c.factor, 1e-6);
    }
    ps_Render::set_camera(&camera);
}

TEST_F(CylinderPresetsTest, ALevelEndNodeLackingAnAttributeGivesItsDefaultAndTheEnvelopeKeepsItsOwn) {
    LevelEnd s;
    configure_text(s,
                   cylinder("", "color_envelope_3pt { duration = 3 } "
                                "color_by_depth { far_plane { offset = 3 alpha = 0.5 } }"),
                   false);
    EXPECT_EQ(s.effector<ps_ColorByDepth>().far_depth, 3.0f);
    configure_text(s,
                   cylinder("", "color_envelope_3pt { fadeout_duration = 1 } "
                                "color_by_depth { far_plane { color = #FFFFFFFF } }"),
                   false);
    const ps__Effector_ColorByDepth& d = s.effector<ps_ColorByDepth>().record;
    EXPECT_EQ(d.far_plane.offset, 1.0f);
    EXPECT_EQ(d.far_plane.alpha, 0.0f);
    EXPECT_EQ(d.far_plane.color, 0xFFFFFFFFu);
    EXPECT_EQ(d.near_plane.offset, -1.0f);
    EXPECT_EQ(s.effector<ps_ColorByDepth>().far_delta[0], 0.0f);
    EXPECT_EQ(s.effector<ps_ColorEnvelope3pt>().record.duration, 3.0f);
    EXPECT_EQ(s.effector<ps_ColorEnvelope3pt>().peak_time, 2.0f);
}

// ---- the reference runs ----

preset_test::RunSpec orbiting(const char* preset, u32 steps) {
    preset_test::RunSpec spec;
    spec.preset = preset;
    spec.steps = steps;
    spec.dt = 1.0f / 60.0f;
    spec.path = "orbit:1.2,0.05,0.3,0.04";
    spec.checkpoints = steps == 120 ? std::vector<u32>{10, 60, 120} : std::vector<u32>{steps};
    return spec;
}

template <class C> void expect_reference_runs(const char* preset, const std::vector<std::string>& files) {
    const preset_test::RunSpec spec = orbiting(preset, 120);
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        vfx::ParticleSystem* s = ParticlePreset::create<C>();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

TEST_F(CylinderPresetsTest, TreasureSparklesVariantsMatchTheModelFor120StepsOfATurningCirclingHost) {
    const std::string steady = preset_test::test_file(
        "steady-sparkles.tc",
        "particle_system { max_particle_count = 150 cylinder_emitter { rate = 80 burst_count = 2 "
        "random_image_frame = true random_rotation = true particle_size_deviation = 0.3 "
        "particle_life_time { min = 0.5 max = 1.2 } initial_particle_acceleration { y = -2 } "
        "shape { up_axis = \"Z\" radius = 0.7 height = 1.5 } initial_particle_velocity { min = 1 max = 3 } } "
        "color_envelope_3pt { duration = 1 fadeout_duration = 0.3 peak_color = #FFC080FF } "
        "scale_envelope_2pt { duration = 0.8 initial_value = 0.2 final_value = 1.5 } }\n");
    expect_reference_runs<TreasureSparklesPreset>(
        "treasuresparkles", {"TreasureSparkles--bronze-treasure.tc", "TreasureSparkles--default.tc",
                             "TreasureSparkles--gold-coin.tc", "TreasureSparkles--gold-treasure.tc",
                             "TreasureSparkles--silver-coin.tc", "TreasureSparkles--silver-treasure.tc", steady});
}

TEST_F(CylinderPresetsTest, ZombifierBarrierMatchesTheModelFor120StepsOfATurningCirclingHost) {
    const std::string radial = preset_test::test_file(
        "radial-barrier.tc",
        "particle_system { max_particle_count = 120 keep_particle_order = true cylinder_emitter { rate = 90 "
        "random_rotation = true particle_life_time { min = 0.4 max = 1 } "
        "shape { up_axis = \"X\" radius = 1 height = 0.5 } initial_particle_velocity { min = 0.5 max = 2 } } "
        "rotation_envelope_2pt { duration = 0.7 initial_value = 30 final_value = -200 } }\n");
    expect_reference_runs<ZombifierBarrierPreset>("zombifierbarrier", {"ZombifierBarrier--default.tc", radial});
}

TEST_F(CylinderPresetsTest, LevelEndMatchesTheModelFor120StepsOfATurningCirclingHost) {
    const std::string hosted = preset_test::test_file(
        "hosted-level-end.tc",
        "particle_system { host_space = true max_particle_count = 200 cylinder_emitter { rate = 70 burst_count = 2 "
        "initial_particle_color = #FFFFFFC0 particle_life_time { min = 1 max = 2 } "
        "shape { radius = 1.5 height = 1 } initial_particle_velocity { radial_direction = true min = 0.5 max = 1.5 } } "
        "color_envelope_3pt { duration = 2 fadeout_duration = 1 initial_color = #FFFFFFFF } "
        "color_by_depth { near_plane { offset = -0.5 color = #FFE0C0FF alpha = 0.99 } "
        "far_plane { offset = 1.5 color = #203040FF alpha = 0.6 } } }\n");
    expect_reference_runs<LevelEndPreset>("levelend", {"LevelEnd--default.tc", hosted});
}

// ---- the picture ----

TEST_F(CylinderPresetsTest, LevelEndAfterFortyStepsDrawsAsNumpyComposesTheModel) {
    preset_test::expect_picture<LevelEndPreset>(orbiting("levelend", 40), "LevelEnd--default.tc", "levelend.png", 8.0f,
                                                1.0f, 1.5f, 20);
}

// The level end's ring once it has filled (five seconds, longer than a puff lives), seen side on through the camera
// along +Z: every puff drawn as a flat cell of the mean of the additive puff's picture (ImageMagick's mean of the
// page's "glow-puff"), so that each adds the light the real one adds on average. The frame is numpy's picture, and
// where the camera looks through the ring (between its walls, from its foot to its top) the light of the near and the
// far wall added up leaves room for the brighter cores of the real puffs: below 170 in every channel.
TEST_F(CylinderPresetsTest, LevelEndsFilledRingLeavesItsMiddleUnsaturated) {
    ASSERT_TRUE(test::run_command("convert " TARVOS_FX_PAGE_DIR "/glow-puff.png -alpha off -colorspace gray -format "
                                  "'%[fx:int(255*mean+0.5)]' info: > puff-mean.txt"));
    const int mean = std::atoi(test::read_file("puff-mean.txt").c_str());
    ASSERT_GT(mean, 8);
    char cell[16];
    std::snprintf(cell, sizeof(cell), "%02x%02x%02xff", mean, mean, mean);
    preset_test::RunSpec spec;
    spec.preset = "levelend";
    spec.steps = 150;
    spec.dt = 1.0f / 30.0f;
    spec.path = "line:0,0,0";
    spec.checkpoints = {150};
    // 8 world units over 128 pixels around (0, 1.8): 16 pixels a unit, the middle x -0.6 to 0.6, y 0.3 to 2.5.
    test::Image frame;
    preset_test::expect_picture<LevelEndPreset>(spec, "LevelEnd--default.tc", "levelend-filled.png", 8.0f, 0.0f, 1.8f,
                                                60, cell, &frame);
    ASSERT_EQ(frame.width, 128u);
    u32 brightest[3] = {0, 0, 0};
    for (u32 y = 64 - 11; y < 64 + 24; ++y)
        for (u32 x = 64 - 9; x < 64 + 10; ++x)
            for (u32 k = 0; k < 3; ++k)
                brightest[k] = std::max<u32>(brightest[k], frame.at(x, y)[k]);
    for (u32 k = 0; k < 3; ++k)
        EXPECT_LT(brightest[k], 170u) << "channel " << k << " of the ring's middle";
}

} // namespace cylinder_presets_test
