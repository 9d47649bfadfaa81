// The HitSplash preset and the frame every preset shares: its creator and construction, configuration (load over
// the members, defaults for absent nodes, save and copy), the emission schedule, the particle rules and its
// envelopes, 120-step runs of the program's three variants against preset_ref.py (float32 from the rules), the
// draw on the null backend and, on llvmpipe, the "mid" variant against the picture numpy composes of the model's
// particles, and deletion through each base.
#include "Game/Particles/kt_ParticlePresets.h"

#include "Core/app/Updatable.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "tools/package_builder.h"
#include "tools/texture_atlas_writer.h"
#include "tools/texture_writer.h"

#include "Engine/Particles/ParticleTestSupport.h"
#include "Engine/Visual/VisualGLSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace hitsplash_test {

using ktw1::HitSplashPreset;
using ktw1::ParticlePreset;
using preset_test::configure;
using preset_test::configure_text;
using preset_test::describe;
using preset_test::parse;
using preset_test::parse_variant;
using preset_test::place;

using HitSplash = ktw1::ps_PresetInstance<HitSplashPreset>;
using HitSplashTest = preset_test::PresetFixture;

void* no_memory(u32) {
    return nullptr;
}

HitSplash* make() {
    return static_cast<HitSplash*>(ParticlePreset::create<HitSplashPreset>());
}

// ---- creation ----

TEST_F(HitSplashTest, TheCreatorMakesAnIdleSystemWithTheDefaultsOrNothing) {
    EXPECT_STREQ(HitSplashPreset::ClassName, "ktw1'HitSplash");
    EXPECT_EQ((ParticlePreset::create<HitSplashPreset, &no_memory>()), nullptr);

    HitSplash* s = make();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sort_order(), 9800u);
    EXPECT_FALSE(s->enabled());
    EXPECT_EQ(s->container().capacity(), 1024u);
    EXPECT_FALSE(s->container().has_memory());
    EXPECT_EQ(s->particle_count(), 0u);
    EXPECT_EQ(s->run_state(), 0);
    EXPECT_EQ(s->owner_uid(), 0u);
    const ps_Random& r = s->emitter_state().random;
    EXPECT_EQ(r.a, 0xABCDABCDu);
    EXPECT_EQ(r.b, 0xDEADBEAFu);
    EXPECT_EQ(r.c, 0xBEBEBEBEu);
    EXPECT_EQ(s->emission().speed_range, 10.0f);
    const auto& color = s->effector<ps_ColorEnvelope3pt>();
    EXPECT_EQ(color.peak_time, 1.5f);
    EXPECT_EQ(color.record.initial_color, 0xFF000000u);
    EXPECT_EQ(color.record.peak_color, 0xFFFFFFFFu);
    EXPECT_EQ(s->effector<ps_LinVelocityDampingEnvelope2pt>().env.slope, -0.5f);
    EXPECT_EQ(s->effector<ps_ScaleEnvelope2pt>().env.slope, -0.5f);
    delete s;
}

// ---- configuration ----

TEST_F(HitSplashTest, ATreeWithoutTheSystemNodeChangesNothing) {
    HitSplash s;
    DataTree mid, other, before, after;
    parse_variant("HitSplash--mid.tc", mid);
    s.load_config(mid);
    s.save_config(before);
    parse("something_else { max_particle_count = 7 }", other);
    s.load_config(other);
    s.save_config(after);
    EXPECT_EQ(describe(before), describe(after));
    EXPECT_EQ(s.container().capacity(), 128u);
}

TEST_F(HitSplashTest, EnvelopeNodesAreReadOverTheMembersAndAbsentOnesGiveTheDefaults) {
    HitSplash s;
    DataTree mid, partial;
    parse_variant("HitSplash--mid.tc", mid);
    s.load_config(mid);
    EXPECT_EQ(s.effector<ps_LinVelocityDampingEnvelope2pt>().record.initial_value, 0.3f);
    // The colour node lacks its duration, the damping and scale nodes are missing.
    parse("particle_system { color_envelope_3pt { peak_color = #FF0000FF } }", partial);
    s.load_config(partial);
    const auto& color = s.effector<ps_ColorEnvelope3pt>();
    EXPECT_EQ(color.record.duration, 0.7f);
    EXPECT_EQ(color.record.fadeout_duration, 0.5f);
    EXPECT_EQ(color.record.peak_color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(color.peak_time, 0.2f);
    for (const ps_Envelope2pt* env :
         {&s.effector<ps_LinVelocityDampingEnvelope2pt>().env, &s.effector<ps_ScaleEnvelope2pt>().env}) {
        EXPECT_EQ(env->initial, 1.0f);
        EXPECT_EQ(env->final, 0.0f);
        EXPECT_EQ(env->duration, 2.0f);
        EXPECT_EQ(env->slope, -0.5f);
    }
    // The emitter node is missing too: the emitter and the values emission derives from it are the defaults.
    EXPECT_EQ(s.emitter().rate, 100.0f);
    EXPECT_FLOAT_EQ(s.emitter_state().emit_interval, 0.01f);
    EXPECT_EQ(s.container().capacity(), 1024u);
}

TEST_F(HitSplashTest, SaveWritesTheNodesInOrderEachAttributeOnceAndReadsBackEqual) {
    HitSplash a, b;
    DataTree evil, first, second;
    parse_variant("HitSplash--mid-evil.tc", evil);
    a.load_config(evil);
    a.save_config(first);
    const DataTree::Node* system = first.get_node("/particle_system");
    ASSERT_NE(system, nullptr);
    std::vector<std::string> names;
    for (const DataTree::Node* child : system->children())
        names.push_back(child->name());
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"omni_emitter", "color_envelope_3pt", "lin_velocity_damping_envelope_2pt",
                                        "scale_envelope_2pt"}));
    for (const char* path :
         {"/particle_system/omni_emitter", "/particle_system/color_envelope_3pt",
          "/particle_system/lin_velocity_damping_envelope_2pt", "/particle_system/scale_envelope_2pt"}) {
        std::vector<std::string> seen;
        for (const DataTree::Attribute* attribute : first.get_node(path)->attributes()) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), attribute->name()), 0) << path << " " << attribute->name();
            seen.push_back(attribute->name());
        }
    }
    b.load_config(first);
    b.save_config(second);
    EXPECT_EQ(describe(first), describe(second));
    EXPECT_TRUE(b.emitter_state().host_space());
    EXPECT_FLOAT_EQ(b.emission().speed_range, 2.5f);
}

TEST_F(HitSplashTest, ACopyKeepsParticlesPositionAndTimerAndTakesHostSpace) {
    HitSplash running, source;
    DataTree mid, evil;
    parse_variant("HitSplash--mid.tc", mid);
    parse_variant("HitSplash--mid-evil.tc", evil);
    configure(running, mid);
    for (u32 i = 0; i < 5; ++i)
        running.simulate(0.02f, true);
    source.load_config(evil);
    const u32 count = running.particle_count();
    const Vector3 position = running.container()[0].position;
    const f32 timer = running.emitter_state().emit_timer;
    EXPECT_FALSE(running.emitter_state().host_space());
    EXPECT_TRUE(running.copy_config(source));
    EXPECT_EQ(running.particle_count(), count);
    EXPECT_EQ(running.container()[0].position.x, position.x);
    EXPECT_EQ(running.emitter_state().emit_timer, timer);
    EXPECT_TRUE(running.emitter_state().host_space());
    EXPECT_FLOAT_EQ(running.emitter_state().emit_interval, 1.0f / 30.0f);
    EXPECT_EQ(running.effector<ps_ScaleEnvelope2pt>().env.final, 0.2f);
}

// ---- the schedule ----

// A system whose particles stand still for 100 s.
std::string still(const std::string& emitter, const std::string& params = "") {
    return "particle_system { " + params +
           " omni_emitter { particle_life_time { min = 100 max = 100 } particle_max_velocity = 0 " + emitter +
           " } lin_velocity_damping_envelope_2pt { duration = 200 initial_value = 1 final_value = 1 } }";
}

TEST_F(HitSplashTest, TheFirstStepAfterStartEmitsAndASingleShotFiresOnce) {
    HitSplash s;
    configure_text(s, still("single_shot = true burst_count = 5"));
    s.simulate(0.001f, true);
    EXPECT_EQ(s.particle_count(), 5u);
    Matrix4 moved;
    moved.set_column(3, Vector3(3, 0, 0));
    s.set_local_xform(moved);
    for (u32 i = 0; i < 3; ++i)
        s.simulate(0.5f, true);
    EXPECT_EQ(s.particle_count(), 5u);
    EXPECT_EQ(s.emitter_state().previous_position.x, 0.0f); // no longer refreshed by emission
    s.start();
    s.simulate(0.001f, true);
    EXPECT_EQ(s.particle_count(), 5u); // the start killed the old ones (autokill) and fired again
    EXPECT_EQ(s.container()[0].position.x, 3.0f);
}

TEST_F(HitSplashTest, ThreeAndAHalfIntervalsGiveFourBatchesAlongThePathOrAtTheOrigin) {
    for (const bool host_space : {false, true}) {
        SCOPED_TRACE(host_space ? "host space" : "world space");
        HitSplash s;
        configure_text(s, still("rate = 10", host_space ? "host_space = true" : ""));
        s.simulate(0.0001f, true); // the first batch, at once; the timer is one interval less a tenth of a ms
        ASSERT_EQ(s.particle_count(), 1u);
        Matrix4 moved;
        moved.set_column(3, Vector3(4, 0, 0));
        s.set_local_xform(moved);
        s.simulate(0.0999f + 0.35f, true);
        ASSERT_EQ(s.particle_count(), 5u);
        for (u32 i = 1; i < 5; ++i)
            EXPECT_NEAR(s.container()[i].position.x, host_space ? 0.0f : f32(i - 1), 1e-5) << i;
    }
}

TEST_F(HitSplashTest, ParticlesDieAtTheMaximumAgeAndLeaveInTheConfiguredOrder) {
    struct Case {
        bool keep;
        f32 first, second;
    };
    for (const Case& c : {Case{false, 2.0f, 1.0f}, Case{true, 1.0f, 2.0f}}) {
        SCOPED_TRACE(c.keep ? "kept order" : "swapped");
        HitSplash s;
        configure_text(s,
                       "particle_system { " + std::string(c.keep ? "keep_particle_order = true" : "") +
                           " omni_emitter { particle_life_time { min = 1 max = 1 } } }",
                       false);
        place(s, Vector3(0, 0, 0), 0.75f); // reaches exactly 1.0
        place(s, Vector3(1, 0, 0));
        place(s, Vector3(2, 0, 0));
        s.simulate(0.25f, false);
        ASSERT_EQ(s.particle_count(), 2u);
        EXPECT_EQ(s.container()[0].position.x, c.first);
        EXPECT_EQ(s.container()[1].position.x, c.second);
    }
}

// ---- HitSplash's envelopes ----

TEST_F(HitSplashTest, TheDefaultsBrightenToWhiteAtOneAndAHalfDarkenAfterAndShrinkKeepingAlpha) {
    HitSplash s;
    configure_text(s, "particle_system { omni_emitter { particle_life_time { min = 9 max = 9 } } }", false);
    struct Case {
        f32 age, rgb, scale;
    };
    // rgb rises by 1 / 1.5 a second to the peak, then falls by 1 / 0.5; scale 1 - age / 2.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f}, {0.75f, 0.5f, 0.625f}, {1.5f, 1.0f, 0.25f}, {1.75f, 0.5f, 0.125f}, {1.99f, 0.02f, 0.005f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        s.kill_particles();
        ps_Particle* p = place(s, Vector3(), c.age);
        p->color[3] = 0.4f;
        s.simulate(0.0f, false);
        const ps_Particle& q = s.container()[0];
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(q.color[k], c.rgb, 1e-5);
        EXPECT_EQ(q.color[3], 0.4f);
        EXPECT_NEAR(q.scale.x, c.scale, 1e-5);
        EXPECT_EQ(q.scale.y, q.scale.x);
    }
}

TEST_F(HitSplashTest, DampingMultipliesByOneLessDtOverItsValue) {
    struct Case {
        f32 value, factor; // velocity after one step of 0.1 s
    };
    const Case cases[] = {{0.1f, 0.0f}, {0.05f, -1.0f}, {0.4f, 0.75f}, {-0.1f, 2.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        HitSplash s;
        const std::string v = std::to_string(c.value);
        configure_text(s,
                       "particle_system { omni_emitter { particle_life_time { min = 9 max = 9 } } "
                       "lin_velocity_damping_envelope_2pt { duration = 5 initial_value = " +
                           v + " final_value = " + v + " } }",
                       false);
        place(s, Vector3())->velocity = Vector3(2, -4, 1);
        s.simulate(0.1f, false);
        const Vector3& velocity = s.container()[0].velocity;
        EXPECT_NEAR(velocity.x, 2.0f * c.factor, 1e-5);
        EXPECT_NEAR(velocity.y, -4.0f * c.factor, 1e-5);
        EXPECT_NEAR(velocity.z, 1.0f * c.factor, 1e-5);
    }
}

TEST_F(HitSplashTest, AlphaIsClampedOnlyPastItsTolerance) {
    HitSplash s;
    configure_text(s, "particle_system { omni_emitter { particle_life_time { min = 9 max = 9 } } }", false);
    for (const auto& c : {std::pair{1.0005f, 1.0005f}, std::pair{1.002f, 1.0f}, std::pair{-0.0005f, -0.0005f},
                          std::pair{-0.002f, 0.0f}}) {
        s.kill_particles();
        place(s, Vector3())->color[3] = c.first;
        s.simulate(0.0f, false);
        EXPECT_EQ(s.container()[0].color[3], c.second) << c.first;
    }
}

// ---- the reference runs ----

TEST_F(HitSplashTest, EachVariantMatchesTheModelFor120StepsOfAMovingHost) {
    const preset_test::RunSpec spec;
    const std::vector<std::string> files = {"HitSplash--default.tc", "HitSplash--mid.tc", "HitSplash--mid-evil.tc"};
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        HitSplash* s = make();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

// ---- drawing ----

TEST_F(HitSplashTest, OnlyPassOneDrawsAndALoneSortedParticleGetsItsDepth) {
    particle_test::Rig rig;
    ASSERT_TRUE(rig.ready);
    HitSplash s;
    configure_text(s, "particle_system { sorted_particles = true omni_emitter { } }", false);
    place(s, Vector3(3, 4, 0));
    for (const u32 pass : {0u, 2u, 1u}) {
        ASSERT_TRUE(rig.render->begin());
        s.draw(*rig.render, pass);
        ASSERT_TRUE(rig.render->end());
        EXPECT_EQ(rig.draws().size(), pass == 1 ? 1u : 0u) << pass;
        EXPECT_EQ(s.container()[0].depth_key, pass == 1 ? 9.0f + 16.0f + 400.0f : 0.0f) << pass;
    }
}

// The flat-cell test atlas "fx": ImageMagick's 4 x 4 cells of 8 pixels, stored by the texture tool (point
// sampling, clamped) and named by the atlas tool, each image one cell inset by half a texel (its additive twin
// "glow-<name>" the same cell).
const char* const Cells[16] = {"ffe0c0ff", "40ff80ff", "8080ffff", "ff40ffff", "c0c0c0ff", "00ffffff",
                               "804020ff", "204080ff", "ffffffff", "808080ff", "ff8000ff", "80ff80ff",
                               "8080ffff", "c0c000ff", "00c0c0ff", "c000c0ff"};
const char* const Images[5] = {"dot", "spark", "star", "ring", "puff"};

bool load_test_atlas(visual_gl::WorldRig& rig) {
    std::string command = "convert";
    for (u32 row = 0; row < 4; ++row) {
        command += " \\(";
        for (u32 col = 0; col < 4; ++col)
            command += " -size 8x8 'xc:#" + std::string(Cells[row * 4 + col]) + "'";
        command += " +append \\)";
    }
    command += " -append -alpha set -define dds:compression=none -define dds:mipmaps=0 fx-test.dds";
    if (!test::run_command(command))
        return false;
    const std::string dds = test::read_file("fx-test.dds");
    tp25::TextureSampler sampler;
    sampler.address_u = sampler.address_v = 3; // D3DTADDRESS_CLAMP
    sampler.filter = 1;                        // D3DTEXF_POINT
    sampler.mip_filter = 0;
    std::vector<u8> texture, atlas;
    std::string error;
    tp25::register_texture_writer();
    tp25::register_texture_atlas_writer();
    std::string text = "page fx-test\n";
    const f32 half = 0.5f / 32.0f;
    // The additive images ("glow-<name>") are the same cells.
    for (const char* prefix : {"", "glow-"}) {
        for (u32 i = 0; i < 5; ++i) {
            const f32 u = f32(i % 4) * 0.25f, v = f32(i / 4) * 0.25f;
            text += "image " + std::string(prefix) + Images[i] + " 0 " + std::to_string(u + half) + " " +
                    std::to_string(v + half) + " " + std::to_string(u + 0.25f - half) + " " +
                    std::to_string(v + 0.25f - half) + "\n";
        }
    }
    if (!tp25::texture_payload(std::vector<u8>(dds.begin(), dds.end()), sampler, texture, error) ||
        !tp25::texture_atlas_payload(text, atlas, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    tp25::Package package;
    package.add("Texture", "fx-test", u8(tp25::class_version("Texture")), texture);
    package.add("TextureAtlas", "fx", u8(tp25::class_version("TextureAtlas")), atlas);
    return visual_test::load_package("fx-test", package, rig.packages);
}

TEST_F(HitSplashTest, TheMidVariantAfterThirtyStepsDrawsAsNumpyComposesTheModel) {
    constexpr u32 Size = 128;
    constexpr f32 Width = 4.0f, CameraX = 0.5f, CameraY = 0.0f;
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.cache->load_package("effects"));
    ASSERT_TRUE(load_test_atlas(rig));
    ASSERT_TRUE(ps_Render::create_instance());
    cam::Camera camera;
    camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(CameraX, CameraY, -10));
    camera.set_ortho(Width, Width);
    camera.set_clip_distances(1.0f, 50.0f);
    ps_Render::set_camera(&camera);

    preset_test::RunSpec spec;
    spec.steps = 30;
    spec.checkpoints = {30};
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, {"HitSplash--mid.tc"});
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(preset_test::reference_picture(spec, "HitSplash--mid.tc", "mid.png", Cells[0], "404040", Size, Width,
                                               CameraX, CameraY));

    HitSplash* s = make();
    ASSERT_NE(s, nullptr);
    preset_test::expect_run(*s, spec, runs[0]);
    EXPECT_GT(s->particle_count(), 20u);
    const test::Image frame = rig.frame(0xFF404040u, [&](RenderDX9& render) { s->draw(render, 1); });
    EXPECT_TRUE(test::matches_png(frame, "mid.png", "hitsplash-mid", 2));
    delete static_cast<vfx::ParticleSystem*>(s);
    ps_Render::set_camera(nullptr);
    ps_Render::destroy_instance();
}

// ---- deletion ----

TEST_F(HitSplashTest, DeletingThroughEachBaseGivesTheParticleMemoryBack) {
    DataTree mid;
    parse_variant("HitSplash--mid.tc", mid);
    for (u32 base = 0; base < 3; ++base) {
        SCOPED_TRACE(base);
        const u32 free_bytes = ps_Container::memory()->free_bytes();
        vfx::ParticleSystem* s = ParticlePreset::create<HitSplashPreset>();
        ASSERT_NE(s, nullptr);
        configure(*s, mid);
        s->simulate(0.1f, true);
        EXPECT_GT(s->particle_count(), 0u);
        EXPECT_LT(ps_Container::memory()->free_bytes(), free_bytes);
        if (base == 0)
            delete s;
        else if (base == 1)
            delete static_cast<Updatable*>(s);
        else
            delete static_cast<ktw1::ps_Disposable*>(static_cast<HitSplash*>(s));
        EXPECT_EQ(ps_Container::memory()->free_bytes(), free_bytes);
    }
}

} // namespace hitsplash_test
