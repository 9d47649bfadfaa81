// The Fire preset end to end: its life under the run state and the particle manager (made, spawned, run,
// stopped, released, reused), its configuration, the emission schedule's cases, the omni emission's draws, the
// draw with its sort, dummy frame and illumination, 300-step runs of the program's two variants on a circling host
// against preset_ref.py, and on llvmpipe the default variant after 60 steps against the picture numpy composes.
#include "Game/Particles/kt_ParticlePresets.h"

#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Particles/ps_Manager.h"

#include "Engine/Particles/ParticleTestSupport.h"
#include "PresetPictureSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fire_test {

using ktw1::FirePreset;
using ktw1::ParticlePreset;
using preset_test::configure;
using preset_test::configure_text;
using preset_test::describe;
using preset_test::parse;
using preset_test::parse_variant;
using preset_test::place;

using Fire = ktw1::ps_PresetInstance<FirePreset>;
using FireTest = preset_test::PresetFixture;

// The generator's words after count steps from the seed of time t, from its rule.
ps_Random draws_after(u32 t, u32 count) {
    ps_Random r;
    r.a = t, r.b = t ^ 0x5a5a5a5au, r.c = t ^ 0xaa55aa55u;
    for (u32 i = 0; i < count; ++i) {
        const u32 s = r.a + r.b + r.c;
        const u32 n = (s << 1) | ((s & 0x70000000u) ? 1u : 0u);
        r.a = r.b, r.b = r.c, r.c = n;
    }
    return r;
}

void expect_words(const ps_Random& got, const ps_Random& expected) {
    EXPECT_EQ(got.a, expected.a);
    EXPECT_EQ(got.b, expected.b);
    EXPECT_EQ(got.c, expected.c);
}

// A system whose particles live 100 s and, unless the emitter says otherwise, stand still.
std::string lasting(const std::string& emitter, const std::string& params = "") {
    return "particle_system { " + params + " omni_emitter { particle_life_time { min = 100 max = 100 } " +
           (emitter.find("velocity") == std::string::npos ? "particle_max_velocity = 0 " : "") + emitter + " } }";
}

// ---- lifecycle ----

TEST_F(FireTest, ANewFireIsEmptyWithoutMemoryAndKillingOrDeactivatingItChangesNothing) {
    EXPECT_STREQ(FirePreset::ClassName, "ktw1'Fire");
    vfx::ParticleSystem* s = ParticlePreset::create<FirePreset>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->particle_count(), 0u);
    EXPECT_FALSE(s->has_particles());
    EXPECT_EQ(s->container().capacity(), 1024u);
    EXPECT_FALSE(s->container().has_memory());
    EXPECT_EQ(static_cast<Fire*>(s)->effector<ps_ColorEnvelope3pt>().peak_time, 1.5f);
    s->kill_particles();
    s->deactivate();
    EXPECT_EQ(s->particle_count(), 0u);
    EXPECT_FALSE(s->container().has_memory());
    EXPECT_EQ(s->container().capacity(), 1024u);
    delete s;
}

TEST_F(FireTest, TheRunTimeCountsDownByWholeMillisecondsThenStops) {
    Fire s;
    configure_text(s, lasting(""), false);
    s.set_running(true, 50);
    EXPECT_TRUE(s.enabled());
    for (const u32 left : {34u, 18u, 2u}) {
        s.update(16.0f);
        EXPECT_EQ(s.remaining_run_time(), left);
        EXPECT_FALSE(s.run_state() & vfx::ParticleSystem::runStopping);
    }
    s.update(16.0f);
    EXPECT_TRUE(s.run_state() & vfx::ParticleSystem::runStopping);
}

TEST_F(FireTest, AStoppingFireEmitsNothingAndEndsWithItsLastParticle) {
    Fire s;
    configure_text(s, "particle_system { omni_emitter { rate = 100 particle_life_time { min = 0.1 max = 0.1 } } }",
                   false);
    s.set_running(true, 100000);
    for (u32 i = 0; i < 3; ++i)
        s.update(16.0f);
    u32 count = s.particle_count();
    ASSERT_GT(count, 0u);
    s.set_running(false, 0);
    u32 frames = 0;
    while (s.particle_count() && frames++ < 20) {
        EXPECT_TRUE(s.enabled());
        EXPECT_TRUE(s.run_state() & vfx::ParticleSystem::runRunning);
        s.update(16.0f);
        EXPECT_LE(s.particle_count(), count);
        count = s.particle_count();
    }
    EXPECT_EQ(s.particle_count(), 0u);
    EXPECT_FALSE(s.enabled());
    EXPECT_EQ(s.run_state() & (vfx::ParticleSystem::runRunning | vfx::ParticleSystem::runStopping), 0);
}

// The particle manager over the program's own data folder, with Fire and its two variants.
struct FireManager : FireTest {
    FireManager() {
        content = new ArchiveFS;
        content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, content);
        manager = ps_Manager::Instance();
        manager->register_class(&ParticlePreset::create<FirePreset>, FirePreset::ClassName);
        manager->register_subclass(FirePreset::ClassName, "default", "config/particles/Fire--default.tc");
        manager->register_subclass(FirePreset::ClassName, "spawner", "config/particles/Fire--spawner.tc");
    }
    ~FireManager() override {
        manager->release_pools();
        ps_Manager::destroy_instance();
        delete FileSystem::set_slot(3, previous);
    }
    ArchiveFS* content = nullptr;
    FileSystem* previous = nullptr;
    ps_Manager* manager = nullptr;
};

TEST_F(FireManager, AReleasedFireIsDeactivatedOnceEmptyAndTheNextSpawnReusesIt) {
    const u32 id = StringUtil::hash(FirePreset::ClassName);
    vfx::ParticleSystem* s = manager->spawn(FirePreset::ClassName, "default", Matrix4());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->container().capacity(), 160u);
    EXPECT_TRUE(s->container().has_memory());
    s->set_running(true, 86400000);
    for (u32 i = 0; i < 10; ++i)
        s->update(16.0f);
    ASSERT_GT(s->particle_count(), 0u);
    // The owner lets it go: it burns out, and only then does the manager take it back.
    s->set_running(false, 0);
    s->set_released(true);
    manager->update(0.016f);
    EXPECT_TRUE(s->container().has_memory());
    EXPECT_EQ(manager->free_count(id), 0u);
    for (u32 i = 0; i < 200 && s->particle_count(); ++i)
        s->update(16.0f);
    ASSERT_EQ(s->particle_count(), 0u);
    manager->update(0.016f);
    EXPECT_FALSE(s->container().has_memory());
    EXPECT_EQ(manager->free_count(id), 1u);

    vfx::ParticleSystem* again = manager->spawn(FirePreset::ClassName, "spawner", Matrix4());
    EXPECT_EQ(again, s);
    EXPECT_EQ(manager->system_count(id), 1u);
    EXPECT_EQ(again->container().capacity(), 96u);
    EXPECT_TRUE(again->emitter_state().host_space());
    EXPECT_EQ(again->run_state() & (vfx::ParticleSystem::runStopping | vfx::ParticleSystem::runReleased), 0);
}

// ---- configuration ----

TEST_F(FireTest, ATreeWithoutTheSystemNodeChangesNothingNotEvenTheCapacity) {
    Fire s;
    DataTree fire, other, before, after;
    parse_variant("Fire--default.tc", fire);
    s.load_config(fire);
    s.save_config(before);
    parse("omni_emitter { rate = 1 }", other);
    s.load_config(other);
    s.save_config(after);
    EXPECT_EQ(describe(before), describe(after));
    EXPECT_EQ(s.container().capacity(), 160u);
}

TEST_F(FireTest, TheSystemNodeAloneGivesEveryDefault) {
    Fire s;
    DataTree fire, bare;
    parse_variant("Fire--default.tc", fire);
    s.load_config(fire);
    parse("particle_system { }", bare);
    s.load_config(bare);
    EXPECT_FLOAT_EQ(s.emitter_state().emit_interval, 0.01f);
    EXPECT_EQ(s.emitter_state().life_ratio, 0.0f);
    EXPECT_EQ(s.emission().speed_range, 10.0f);
    EXPECT_EQ(s.effector<ps_ColorEnvelope3pt>().peak_time, 1.5f);
    EXPECT_EQ(s.container().capacity(), 1024u);
    for (const f32 c : s.emitter_state().initial_color)
        EXPECT_EQ(c, 1.0f);
}

TEST_F(FireTest, TheSpawnColourAndTheAnimationRateFollowTheirRules) {
    Fire s;
    DataTree red;
    parse("particle_system { animation { enabled = true frame_rate = 12 } "
          "omni_emitter { initial_particle_color = #FF000080 } }",
          red);
    s.load_config(red);
    const f32* c = s.emitter_state().initial_color;
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_EQ(c[3], 128.0f / 255.0f);
    EXPECT_EQ(s.animation_frame_rate(), 12.0f);
    struct Case {
        const char* rate;
        f32 expected;
    };
    for (const Case& k : {Case{"-1", 12.0f}, Case{"0", 0.0f}}) {
        DataTree t;
        parse(std::string("particle_system { animation { frame_rate = ") + k.rate + " } }", t);
        s.load_config(t);
        EXPECT_EQ(s.animation_frame_rate(), k.expected) << k.rate;
    }
}

TEST_F(FireTest, HostSpaceReachesTheFlagOnLoadAndCopyAndASavedFireLoadsEqual) {
    Fire a, b, c;
    DataTree spawner, saved, again, copied;
    parse_variant("Fire--spawner.tc", spawner);
    a.load_config(spawner);
    EXPECT_TRUE(a.emitter_state().host_space());
    EXPECT_TRUE(c.copy_config(a));
    EXPECT_TRUE(c.emitter_state().host_space());
    a.save_config(saved);
    b.load_config(saved);
    b.save_config(again);
    c.save_config(copied);
    EXPECT_EQ(describe(saved), describe(again));
    EXPECT_EQ(describe(saved), describe(copied));
    EXPECT_TRUE(b.emitter_state().host_space());
    EXPECT_EQ(b.emitter_state().emit_interval, a.emitter_state().emit_interval);
    EXPECT_EQ(b.emitter_state().life_ratio, a.emitter_state().life_ratio);
    EXPECT_EQ(b.emission().speed_range, a.emission().speed_range);
    EXPECT_EQ(b.effector<ps_ColorEnvelope3pt>().peak_time, a.effector<ps_ColorEnvelope3pt>().peak_time);
    EXPECT_EQ(b.effector<ps_ColorEnvelope3pt>().fall[2], a.effector<ps_ColorEnvelope3pt>().fall[2]);
    // Each emitter attribute once in the saved node.
    std::vector<std::string> seen;
    for (const DataTree::Attribute* attribute : saved.get_node("/particle_system/omni_emitter")->attributes()) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), attribute->name()), 0) << attribute->name();
        seen.push_back(attribute->name());
    }
}

// ---- the step ----

TEST_F(FireTest, RateTenInSixteenMillisecondStepsEmitsAtTheFirstAndSeventhStep) {
    Fire s;
    configure_text(s, lasting("rate = 10"));
    const u32 counts[] = {1, 1, 1, 1, 1, 1, 2, 2};
    for (const u32 expected : counts) {
        s.simulate(0.016f, true);
        EXPECT_EQ(s.particle_count(), expected);
    }
}

TEST_F(FireTest, OneLongStepGivesThreeBurstsAlongThePath) {
    Fire s;
    configure_text(s, lasting("rate = 10"));
    s.simulate(0.00001f, true);
    ASSERT_EQ(s.particle_count(), 1u);
    Matrix4 moved;
    moved.set_column(3, Vector3(3, 0, 0));
    s.set_local_xform(moved);
    s.simulate(0.35f, true);
    ASSERT_EQ(s.particle_count(), 4u);
    EXPECT_NEAR(s.emitter_state().emit_timer, 0.05f, 1e-4);
    for (u32 i = 1; i < 4; ++i)
        EXPECT_NEAR(s.container()[i].position.x, f32(i - 1), 1e-5) << i;
}

TEST_F(FireTest, ASingleShotEmitsItsBurstAtTheFirstStepOnly) {
    // Five particles of five draws each (spin, direction x, y, z, speed), then nothing until the next start.
    Fire s;
    configure_text(s, lasting("single_shot = true burst_count = 5"));
    s.simulate(0.016f, true);
    EXPECT_EQ(s.particle_count(), 5u);
    expect_words(s.emitter_state().random, draws_after(Core::Instance()->time(), 5 * 5));
    for (u32 i = 0; i < 3; ++i)
        s.simulate(0.016f, true);
    EXPECT_EQ(s.particle_count(), 5u);
    expect_words(s.emitter_state().random, draws_after(Core::Instance()->time(), 5 * 5));
}

TEST_F(FireTest, BurstsAreTruncatedAndAStepWithoutEmittingNeverEmits) {
    Fire a, b;
    configure_text(a, lasting("rate = 10 burst_count = 2.9"));
    a.simulate(0.016f, true);
    EXPECT_EQ(a.particle_count(), 2u);
    configure_text(b, lasting("rate = 1000"));
    for (u32 i = 0; i < 5; ++i)
        b.simulate(0.016f, false);
    EXPECT_EQ(b.particle_count(), 0u);
    EXPECT_TRUE(b.emitter_state().flags & ps_EmitterState::flagRestartPending);
}

TEST_F(FireTest, AParticleAgeingAtOneAndAQuarterDiesAfterOnePointSixSeconds) {
    Fire s;
    configure_text(s, "particle_system { omni_emitter { particle_life_time { min = 2 max = 2 } } }", false);
    place(s, Vector3())->age_rate = 1.25f;
    for (u32 i = 0; i < 15; ++i)
        s.simulate(0.1f, false);
    EXPECT_EQ(s.particle_count(), 1u);
    s.simulate(0.1f, false);
    EXPECT_EQ(s.particle_count(), 0u);
}

// ---- the omni emission ----

// An emission state and container as a configured omni system holds them, the generator seeded with 0.
struct Omni {
    explicit Omni(const std::string& emitter, u32 capacity = 64) {
        DataTree tree;
        parse("particle_system { max_particle_count = " + std::to_string(capacity) + " omni_emitter { " + emitter +
                  " } }",
              tree);
        s.load_config(tree);
        s.activate();
        state().random.seed(0);
    }
    ps_EmitterState& state() { return s.emitter_state(); }
    // The kind's emission with the system's derived values.
    bool emit(u32 count) {
        ps_OmniEmission emission = s.emission();
        return emission.emit(s.emitter(), state(), s.container(), count);
    }
    Fire s;
};

TEST_F(FireTest, TheOmniEmissionDrawsInItsOrder) {
    {
        SCOPED_TRACE("count 0");
        Omni o("");
        EXPECT_TRUE(o.emit(0));
        EXPECT_EQ(o.s.particle_count(), 0u);
        expect_words(o.state().random, draws_after(0, 0));
    }
    for (const bool spread : {false, true}) {
        SCOPED_TRACE(spread ? "full, life spread" : "full");
        Omni o(spread ? "particle_life_time { min = 1 max = 2 }" : "", 1);
        EXPECT_TRUE(o.emit(1));
        const ps_Random before = o.state().random;
        EXPECT_FALSE(o.emit(7));
        ps_Random after = before;
        for (u32 i = 0; i < (spread ? 2u : 1u); ++i)
            after.next();
        expect_words(o.state().random, after);
    }
    {
        SCOPED_TRACE("seed 0");
        Omni o("particle_min_velocity = 2 particle_max_velocity = 12");
        ASSERT_TRUE(o.emit(1));
        const ps_Particle& p = o.s.container()[0];
        EXPECT_EQ(p.rotation_sign, -1.0f);
        const Vector3 v(-0.823f, 0.7596f, 0.2788f);
        const f32 speed = 2.0f + 0.4859f * 10.0f;
        const Vector3 expected = v * (speed / v.length());
        EXPECT_NEAR(p.velocity.x, expected.x, 1e-5);
        EXPECT_NEAR(p.velocity.y, expected.y, 1e-5);
        EXPECT_NEAR(p.velocity.z, expected.z, 1e-5);
        EXPECT_EQ(p.position.x, 0.0f); // offset 0: at the origin
        EXPECT_EQ(p.age, 0.0f);
        EXPECT_EQ(p.age_rate, 1.0f);
        expect_words(o.state().random, draws_after(0, 5));
    }
}

TEST_F(FireTest, OmniParticlesKeepTheirSpeedSizeAndFrameRanges) {
    Omni o("particle_min_velocity = 3 particle_max_velocity = 3 particle_offset = 0 particle_size_deviation = 0.5 "
           "particle_size { x = 2 y = 4 } random_image_frame = true",
           1024);
    ASSERT_TRUE(o.emit(1000));
    bool frames[16] = {};
    f32 smallest = 2.0f, largest = 0.0f;
    for (u32 i = 0; i < o.s.particle_count(); ++i) {
        const ps_Particle& p = o.s.container()[i];
        EXPECT_NEAR(p.velocity.length(), 3.0f, 1e-5);
        EXPECT_EQ(p.position.length(), 0.0f);
        const f32 factor = p.size.x / 2.0f;
        smallest = std::min(smallest, factor);
        largest = std::max(largest, factor);
        EXPECT_GE(factor, 1.0f);
        EXPECT_LE(factor, 1.49995f);
        EXPECT_FLOAT_EQ(p.size.y, 4.0f * factor);
        ASSERT_TRUE(p.frame >= 0.0f && p.frame <= 15.0f && p.frame == std::floor(p.frame)) << p.frame;
        frames[u32(p.frame)] = true;
    }
    EXPECT_LT(smallest, 1.01f);
    EXPECT_GT(largest, 1.49f);
    for (const bool seen : frames)
        EXPECT_TRUE(seen);
}

// ---- drawing ----

TEST_F(FireTest, TheDrawSortsFarthestFirstAndOnlyInPassOne) {
    particle_test::Rig rig;
    ASSERT_TRUE(rig.ready);
    Fire s;
    configure_text(s, "particle_system { sorted_particles = true omni_emitter { } }", false);
    // The camera is at (0, 0, -20): squared distances 1, 9, 4.
    for (const f32 z : {-19.0f, -17.0f, -18.0f})
        place(s, Vector3(0, 0, z));
    auto frame = [&](u32 pass) {
        EXPECT_TRUE(rig.render->begin());
        s.draw(*rig.render, pass);
        EXPECT_TRUE(rig.render->end());
        return rig.draws().size();
    };
    EXPECT_EQ(frame(0), 0u);
    EXPECT_EQ(s.container()[0].depth_key, 0.0f);
    EXPECT_EQ(frame(1), 1u);
    const f32 depths[] = {9.0f, 4.0f, 1.0f};
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(s.container()[i].depth_key, depths[i]) << i;
}

TEST_F(FireTest, AFramelessImageWarnsAtItsFirstDrawOnlyAndTheIlluminationScalesTheLight) {
    particle_test::Rig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        const char* params;
        u32 red; // the vertex colour's red byte of a white particle
    };
    const Case cases[] = {{"particle_illumination { enabled = true base = 0.3 scale = 1 }", 204},
                          {"particle_illumination { enabled = false base = 0.3 scale = 1 }", 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Fire s;
        configure_text(s, std::string("particle_system { ") + c.params + " omni_emitter { } }", false);
        s.set_light_color(Vector3(0.5f, 0.5f, 0.5f));
        place(s, Vector3());
        log.clear();
        for (u32 i = 0; i < 2; ++i) {
            ASSERT_TRUE(rig.render->begin());
            s.draw(*rig.render, 1);
            ASSERT_TRUE(rig.render->end());
        }
        u32 warnings = 0;
        for (const std::string& line : log.lines())
            warnings += line == "warning|TextureImage|invalid frame requested (0/0),returning dummy\n" ? 1 : 0;
        EXPECT_EQ(warnings, 1u) << "two draws, one warning";
        EXPECT_EQ(rig.renderer->vertices()[0].color >> 16 & 0xFFu, c.red);
    }
}

// ---- the reference runs ----

preset_test::RunSpec circling(u32 steps) {
    preset_test::RunSpec spec;
    spec.preset = "fire";
    spec.steps = steps;
    spec.dt = 0.016f;
    spec.path = "circle:1.5,0.05,0.2";
    spec.checkpoints = steps == 300 ? std::vector<u32>{60, 150, 300} : std::vector<u32>{steps};
    return spec;
}

TEST_F(FireTest, EachVariantMatchesTheModelFor300StepsOfAHostOnACircle) {
    const preset_test::RunSpec spec = circling(300);
    const std::vector<std::string> files = {"Fire--default.tc", "Fire--spawner.tc"};
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        vfx::ParticleSystem* s = ParticlePreset::create<FirePreset>();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

TEST_F(FireTest, TheDefaultVariantAfterSixtyStepsDrawsAsNumpyComposesTheModel) {
    constexpr u32 Size = 128;
    constexpr f32 Width = 4.0f, CameraX = 0.0f, CameraY = 1.0f;
    const char* const Puff = "705030ff";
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

    const preset_test::RunSpec spec = circling(60);
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, {"Fire--default.tc"});
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(preset_test::reference_picture(spec, "Fire--default.tc", "fire.png", Puff, "404040", Size, Width,
                                               CameraX, CameraY));
    vfx::ParticleSystem* s = ParticlePreset::create<FirePreset>();
    ASSERT_NE(s, nullptr);
    preset_test::expect_run(*s, spec, runs[0]);
    EXPECT_GT(s->particle_count(), 50u);
    const test::Image frame = rig.frame(0xFF404040u, [&](RenderDX9& render) { s->draw(render, 1); });
    EXPECT_TRUE(test::matches_png(frame, "fire.png", "fire-default", 2));
    delete s;
    ps_Render::set_camera(nullptr);
    ps_Render::destroy_instance();
}

} // namespace fire_test
