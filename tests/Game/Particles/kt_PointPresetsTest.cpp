// The point presets ShockWave and TreasureUI: still births at the emission point and its offsets, the batches along
// a moving host, the three- and four-point colour, scale and rotation envelopes at chosen ages, the setters through
// the point emitter's interface, save, load and copy, 120-step runs of every variant on a moving host against
// preset_ref.py, and TreasureUI on llvmpipe against the picture numpy composes.
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetPictureSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace point_presets_test {

using ktw1::ParticlePreset;
using ktw1::ShockWavePreset;
using ktw1::TreasureUIPreset;
using preset_test::configure_text;
using preset_test::describe;
using preset_test::parse_variant;
using preset_test::place;

using ShockWave = ktw1::ps_PresetInstance<ShockWavePreset>;
using TreasureUI = ktw1::ps_PresetInstance<TreasureUIPreset>;
using PointPresetsTest = preset_test::PresetFixture;

std::string point(const std::string& emitter, const std::string& nodes = "") {
    return "particle_system { point_emitter { " + emitter + " } " + nodes + " }";
}

void expect_vector(const Vector3& got, const Vector3& expected, f32 tolerance = 1e-6f) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

void move_to(vfx::ParticleSystem& s, const Vector3& at) {
    Matrix4 m;
    m.set_column(3, at);
    s.set_local_xform(m);
}

TEST_F(PointPresetsTest, TheClassesCarryTheirNamesAndCapacities) {
    EXPECT_STREQ(ShockWavePreset::ClassName, "ktw1'ShockWave");
    EXPECT_STREQ(TreasureUIPreset::ClassName, "ktw1'TreasureUI");
    vfx::ParticleSystem* made[2] = {ParticlePreset::create<ShockWavePreset>(),
                                    ParticlePreset::create<TreasureUIPreset>()};
    for (vfx::ParticleSystem* s : made) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->container().capacity(), 1024u);
        EXPECT_NE(s->emitter_interface(), nullptr);
        delete s;
    }
}

// ---- emission ----

TEST_F(PointPresetsTest, ASingleShotLaysItsBurstAtOneOffsetInTheFirstEmittingStepOnly) {
    ShockWave s;
    move_to(s, Vector3(2, 1, -1));
    configure_text(s, point("single_shot = true burst_count = 8 particle_life_time { min = 100 max = 100 } "
                            "initial_particle_offset { y = 0.5 }"));
    for (u32 step = 0; step < 5; ++step) {
        s.simulate(0.02f, true);
        ASSERT_EQ(s.particle_count(), 8u) << step;
    }
    // Without acceleration nothing moves.
    for (u32 i = 0; i < 8; ++i) {
        expect_vector(s.container()[i].position, Vector3(2, 1.5f, -1), 0.0f);
        expect_vector(s.container()[i].velocity, Vector3(), 0.0f);
    }
}

TEST_F(PointPresetsTest, ABatchStepsAlongItsOffsetAndTheBatchesFollowTheHostsPath) {
    ShockWave s;
    configure_text(s, point("rate = 100 burst_count = 3 particle_life_time { min = 100 max = 100 } "
                            "initial_particle_offset { x = 1 }"));
    s.simulate(0.005f, true);
    ASSERT_EQ(s.particle_count(), 3u);
    for (u32 i = 0; i < 3; ++i)
        expect_vector(s.container()[i].position, Vector3(f32(i + 1), 0, 0), 0.0f);

    // Moved by D: four batches of one at 0, 1/4, 2/4 and 3/4 of D from the last place.
    ShockWave m;
    configure_text(m, point("rate = 100 particle_life_time { min = 100 max = 100 }"));
    m.simulate(0.005f, true);
    ASSERT_EQ(m.particle_count(), 1u);
    const Vector3 d(4, -2, 8);
    move_to(m, d);
    m.simulate(0.04f, true);
    ASSERT_EQ(m.particle_count(), 5u);
    for (u32 k = 0; k < 4; ++k)
        expect_vector(m.container()[1 + k].position, d * (f32(k) / 4.0f), 1e-5f);

    // Burst 0: nothing, while the timer runs on.
    ShockWave none;
    configure_text(none, point("rate = 100 burst_count = 0"));
    none.simulate(0.005f, true);
    const f32 timer = none.emitter_state().emit_timer;
    none.simulate(0.015f, true);
    EXPECT_EQ(none.particle_count(), 0u);
    EXPECT_NE(none.emitter_state().emit_timer, timer);
}

// ---- the envelopes ----

TEST_F(PointPresetsTest, ShockWaveColourAndScaleFollowTheirEnvelopesAndFramesSpanSixteen) {
    struct Case {
        f32 age, colour, grey, scale;
    };
    // Defaults: up to 1.0 at 1.5, down to 0.0 at 2.0 and on; peak white, final grey 0x80 over a fade-out of 0.5:
    // 1 + 2 x (128/255 - 1) from peak_time + 1. Scale 1.0, 0.5 at 1.0, 0 from 2.0.
    const f32 past = 1.0f + 2.0f * (128.0f / 255.0f - 1.0f);
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f},  {0.75f, 0.5f, 0.5f, 0.625f},         {1.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.5f},
        {1.5f, 1.0f, 1.0f, 0.25f}, {2.0f, 0.0f, 128.0f / 255.0f, 0.0f}, {2.5f, 0.0f, past, 0.0f},
        {2.9f, 0.0f, past, 0.0f}};
    ShockWave plain, grey;
    configure_text(plain, point("particle_life_time { min = 3 max = 3 }"), false);
    configure_text(
        grey, point("particle_life_time { min = 3 max = 3 }", "color_envelope_3pt { final_color = #808080FF }"), false);
    for (const Case& c : cases) {
        place(plain, Vector3(), c.age);
        place(grey, Vector3(), c.age);
    }
    plain.simulate(0.0f, false);
    grey.simulate(0.0f, false);
    for (u32 i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].age);
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_NEAR(plain.container()[i].color[k], cases[i].colour, 1e-6);
            EXPECT_NEAR(grey.container()[i].color[k], cases[i].grey, 1e-6);
        }
        EXPECT_NEAR(plain.container()[i].scale.x, cases[i].scale, 1e-6);
        EXPECT_EQ(plain.container()[i].scale.y, plain.container()[i].scale.x);
        EXPECT_EQ(plain.container()[i].color[3], 1.0f);
    }

    ShockWave frames;
    configure_text(frames, "particle_system { animation { image_layout { col_count = 2 row_count = 2 } } "
                           "point_emitter { rate = 2000 random_image_frame = true } }");
    frames.simulate(0.1f, true);
    ASSERT_GT(frames.particle_count(), 150u);
    f32 highest = 0.0f;
    for (u32 i = 0; i < frames.particle_count(); ++i) {
        const f32 f = frames.container()[i].frame;
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 15.0f);
        EXPECT_EQ(f, f32(u32(f)));
        highest = std::max(highest, f);
    }
    EXPECT_EQ(highest, 15.0f);
}

TEST_F(PointPresetsTest, TreasureUIPassesItsFourColoursAndTurnsByItsEnvelope) {
    struct Case {
        const char* envelope;
        f32 age;
        f32 r, g, b;
    };
    const Case cases[] = {
        {"", 0.0f, 0, 0, 0},
        {"", 0.25f, 0.5f, 0.5f, 0.5f},
        {"", 0.5f, 1, 1, 1},
        {"", 1.0f, 1, 1, 1},
        {"", 1.5f, 1, 1, 1},
        {"", 1.75f, 0.5f, 0.5f, 0.5f},
        {"", 1.999f, 0.002f, 0.002f, 0.002f},
        // Exactly at the fade-in's end the first peak, exactly at the fall's start the second; half way between.
        {"peak1_color = #FF0000FF peak2_color = #0000FFFF", 0.5f, 1, 0, 0},
        {"peak1_color = #FF0000FF peak2_color = #0000FFFF", 1.0f, 0.5f, 0, 0.5f},
        {"peak1_color = #FF0000FF peak2_color = #0000FFFF", 1.5f, 0, 0, 1},
        // Fade-in and fade-out longer than the duration: the fall, counted from 1.0, starts part way down.
        {"fadein_duration = 1.5 fadeout_duration = 1", 1.2f, 0.8f, 0.8f, 0.8f},
        {"fadein_duration = 1.5 fadeout_duration = 1", 1.6f, 0.4f, 0.4f, 0.4f},
        // Zero-length segments hold their start colours.
        {"fadeout_duration = 0 peak2_color = #FF8000FF", 2.5f, 1, 128.0f / 255.0f, 0},
        {"fadein_duration = 1 fadeout_duration = 1 peak1_color = #00FF00FF", 1.0f, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.envelope) + " at " + std::to_string(c.age));
        TreasureUI s;
        configure_text(s,
                       point("initial_particle_color = #FFFFFF80 particle_life_time { min = 3 max = 3 }",
                             std::string("color_envelope_4pt { ") + c.envelope + " }"),
                       false);
        ps_Particle* p = place(s, Vector3(), c.age);
        ASSERT_NE(p, nullptr);
        p->color[3] = 128.0f / 255.0f;
        s.simulate(0.0f, false);
        const ps_Particle& q = s.container()[0];
        EXPECT_NEAR(q.color[0], c.r, 1e-5);
        EXPECT_NEAR(q.color[1], c.g, 1e-5);
        EXPECT_NEAR(q.color[2], c.b, 1e-5);
        EXPECT_EQ(q.color[3], 128.0f / 255.0f);
    }

    TreasureUI turning;
    configure_text(turning, point("", "rotation_envelope_2pt { duration = 1 initial_value = 90 final_value = 0 }"),
                   false);
    for (const f32 age : {0.0f, 0.25f, 1.0f})
        place(turning, Vector3(), age);
    turning.simulate(0.0f, false);
    EXPECT_EQ(turning.container()[0].rotation, 1.5707960f);
    EXPECT_FLOAT_EQ(turning.container()[1].rotation, 1.5707960f * 0.75f);
    EXPECT_EQ(turning.container()[2].rotation, 0.0f);
}

// ---- setters, save, load and copy ----

TEST_F(PointPresetsTest, SettersGoThroughThePointInterfaceAndTheirDerivedValuesFollow) {
    for (const bool ui : {false, true}) {
        ShockWave shock;
        TreasureUI treasure;
        vfx::ParticleSystem& s = ui ? static_cast<vfx::ParticleSystem&>(treasure) : shock;
        configure_text(s, "particle_system { point_emitter { } }");
        EXPECT_TRUE(s.set_emitter_number("rate", 50.0f));
        EXPECT_FLOAT_EQ(s.emitter_state().emit_interval, 0.02f);
        EXPECT_TRUE(s.set_emitter_color("initial_particle_color", 1, 0, 0, 0.5f));
        EXPECT_EQ(s.emitter().initial_particle_color, 0x7FFF0000u);
        EXPECT_FLOAT_EQ(s.emitter_state().initial_color[3], 127.0f / 255.0f);
        EXPECT_TRUE(s.set_emitter_number("particle_life_time.min", 1.0f));
        EXPECT_FLOAT_EQ(s.emitter_state().life_ratio, 1.0f);
        EXPECT_TRUE(s.set_emitter_number("initial_particle_offset.y", 0.5f));
        EXPECT_EQ(ui ? treasure.emitter().initial_particle_offset.y : shock.emitter().initial_particle_offset.y, 0.5f);
        EXPECT_FALSE(s.set_emitter_number("particle_min_velocity", 1.0f));
    }
}

template <class S> void expect_save_load_copy(const std::string& file) {
    SCOPED_TRACE(file);
    S a, b, c;
    DataTree variant, saved, again, copied;
    parse_variant(file, variant);
    a.load_config(variant);
    a.save_config(saved);
    ASSERT_NE(saved.get_node("/particle_system/point_emitter/initial_particle_offset"), nullptr);
    b.load_config(saved);
    b.save_config(again);
    ASSERT_TRUE(c.copy_config(a));
    c.save_config(copied);
    EXPECT_EQ(describe(saved), describe(again));
    EXPECT_EQ(describe(saved), describe(copied));
}

TEST_F(PointPresetsTest, LoadsKeepWhatANodeLacksButRotationAndEveryVariantSavesLoadsAndCopiesEqual) {
    expect_save_load_copy<ShockWave>("ShockWave--default.tc");
    expect_save_load_copy<ShockWave>("ShockWave--wizard.tc");
    expect_save_load_copy<TreasureUI>("TreasureUI--default.tc");

    ShockWave shock;
    configure_text(shock, point("", "color_envelope_3pt { duration = 3 } scale_envelope_2pt { final_value = 4 }"),
                   false);
    configure_text(shock, point("", "color_envelope_3pt { fadeout_duration = 1 } scale_envelope_2pt { duration = 1 }"),
                   false);
    EXPECT_EQ(shock.effector<ps_ColorEnvelope3pt>().record.duration, 3.0f);
    EXPECT_EQ(shock.effector<ps_ColorEnvelope3pt>().peak_time, 2.0f);
    EXPECT_EQ(shock.effector<ps_ScaleEnvelope2pt>().record.final_value, 4.0f);
    EXPECT_EQ(shock.effector<ps_ScaleEnvelope2pt>().env.slope, 3.0f);

    TreasureUI treasure;
    configure_text(treasure,
                   point("", "color_envelope_4pt { peak1_color = #FF0000FF } "
                             "rotation_envelope_2pt { initial_value = 10 final_value = 45 }"),
                   false);
    configure_text(
        treasure, point("", "color_envelope_4pt { duration = 3 } rotation_envelope_2pt { initial_value = 20 }"), false);
    EXPECT_EQ(treasure.effector<ps_ColorEnvelope4pt>().record.peak1_color, 0xFFFF0000u);
    EXPECT_EQ(treasure.effector<ps_ColorEnvelope4pt>().record.duration, 3.0f);
    EXPECT_EQ(treasure.effector<ps_RotationEnvelope2pt>().record.final_value, 0.0f);
    EXPECT_EQ(treasure.effector<ps_RotationEnvelope2pt>().env.final, 0.0f);
}

// ---- the reference runs ----

preset_test::RunSpec moving(const char* preset, u32 steps) {
    preset_test::RunSpec spec;
    spec.preset = preset;
    spec.steps = steps;
    spec.dt = 1.0f / 60.0f;
    spec.path = "circle:1.5,0.07,0.4";
    spec.checkpoints = steps == 120 ? std::vector<u32>{1, 10, 60, 120} : std::vector<u32>{steps};
    return spec;
}

template <class C> void expect_reference_runs(const char* preset, const std::vector<std::string>& files) {
    const preset_test::RunSpec spec = moving(preset, 120);
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        vfx::ParticleSystem* s = ParticlePreset::create<C>();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

TEST_F(PointPresetsTest, ShockWaveVariantsMatchTheModelFor120StepsOfAMovingHost) {
    // A full container refuses the rest of each step's batches.
    const std::string steady = preset_test::test_file(
        "steady-shock.tc",
        "particle_system { max_particle_count = 60 point_emitter { rate = 90 burst_count = 2 "
        "random_image_frame = true random_rotation = true particle_size_deviation = 0.3 "
        "particle_life_time { min = 0.5 max = 1.2 } initial_particle_acceleration { x = 0.5 y = -2 } "
        "initial_particle_offset { x = 0.1 y = 0.05 z = -0.2 } } "
        "color_envelope_3pt { duration = 1 fadeout_duration = 0.3 peak_color = #FFC080FF } "
        "scale_envelope_2pt { duration = 0.8 initial_value = 0.2 final_value = 1.5 } }\n");
    const std::string hosted = preset_test::test_file(
        "hosted-shock.tc", "particle_system { host_space = true keep_particle_order = true point_emitter { rate = 40 "
                           "particle_life_time { min = 0.3 max = 0.9 } initial_particle_acceleration { z = 1 } } }\n");
    expect_reference_runs<ShockWavePreset>("shockwave",
                                           {"ShockWave--default.tc", "ShockWave--wizard.tc", steady, hosted});
}

TEST_F(PointPresetsTest, TreasureUIMatchesTheModelFor120StepsOfAMovingHost) {
    const std::string steady = preset_test::test_file(
        "steady-treasure.tc", "particle_system { point_emitter { rate = 60 burst_count = 3 random_rotation = true "
                              "initial_particle_color = #FFE0C0A0 particle_life_time { min = 0.6 max = 1.5 } "
                              "initial_particle_acceleration { y = 1 } initial_particle_offset { x = 0.2 } } "
                              "color_envelope_4pt { duration = 1.5 fadein_duration = 0.9 fadeout_duration = 0.9 "
                              "peak1_color = #FF4000FF peak2_color = #2040FFFF final_color = #FFFFFFFF } "
                              "rotation_envelope_2pt { duration = 1.2 initial_value = -40 final_value = 300 } }\n");
    expect_reference_runs<TreasureUIPreset>("treasureui", {"TreasureUI--default.tc", steady});
}

// ---- the picture ----

TEST_F(PointPresetsTest, TreasureUIDrawnDirectlyShowsAsNumpyComposesTheModel) {
    const std::string stars = preset_test::test_file(
        "treasure-picture.tc",
        "particle_system { particle_orientation = \"Camera\" disable_depth_test = true "
        "texture { image = \"fx.puff\" blending = \"Additive\" } "
        "point_emitter { rate = 30 burst_count = 2 random_rotation = true particle_size { x = 0.4 y = 0.3 } "
        "particle_life_time { min = 1 max = 1.5 } initial_particle_offset { x = 0.3 y = 0.1 } "
        "initial_particle_acceleration { x = -0.5 y = 1 } } "
        "color_envelope_4pt { duration = 1.5 fadein_duration = 0.3 fadeout_duration = 0.6 "
        "initial_color = #402000FF peak1_color = #FFFFFFFF peak2_color = #FFC040FF } "
        "rotation_envelope_2pt { duration = 1.5 initial_value = 0 final_value = 200 } }\n");
    preset_test::expect_picture<TreasureUIPreset>(moving("treasureui", 50), stars, "treasureui.png", 8.0f, 0.8f, 1.0f,
                                                  10);
}

// A nearer surface everywhere (the depth buffer cleared to the near plane before the draw): one particle at the
// picture's centre still shows without the depth test, and is hidden with it.
TEST_F(PointPresetsTest, WithoutTheDepthTestTreasureUIShowsOverANearerSurface) {
    constexpr u32 Size = 64;
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.cache->load_package("effects"));
    ASSERT_TRUE(preset_test::load_flat_atlas(rig, "ffffffff"));
    ASSERT_TRUE(ps_Render::create_instance());
    cam::Camera view;
    view.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -10));
    view.set_ortho(4.0f, 4.0f);
    view.set_clip_distances(1.0f, 50.0f);
    ps_Render::set_camera(&view);
    for (const bool depth_test : {false, true}) {
        SCOPED_TRACE(depth_test);
        TreasureUI s;
        configure_text(s,
                       std::string("particle_system { disable_depth_test = ") + (depth_test ? "false" : "true") +
                           " texture { image = \"fx.puff\" blending = \"Additive\" } "
                           "point_emitter { particle_size { x = 0.5 y = 0.5 } particle_life_time { min = 9 max = 9 } "
                           "} color_envelope_4pt { fadein_duration = 0 initial_color = #FFFFFFFF } }");
        ASSERT_NE(place(s, Vector3(), 1.0f), nullptr);
        s.simulate(0.0f, false);
        const test::Image frame = rig.frame(0xFF000000u, [&](RenderDX9& render) {
            EXPECT_TRUE(render.clear(0xFF000000u, 0.0f));
            s.draw(render, 1);
        });
        const u8* centre = frame.at(Size / 2, Size / 2);
        const u8* corner = frame.at(2, 2);
        EXPECT_EQ(corner[0], 0u);
        EXPECT_EQ(centre[0], depth_test ? 0u : 255u);
        EXPECT_EQ(centre[1], depth_test ? 0u : 255u);
    }
    ps_Render::set_camera(nullptr);
    ps_Render::destroy_instance();
}

} // namespace point_presets_test
