// The hole-spawn presets HoleSpawnDebris and HoleSpawnDust: the debris's ground plane (touch, bounce, kill, the
// collision event with its hash, owner and place) in world and host space and the heights it takes at activate and
// start, both presets' envelopes at chosen ages, save, load and copy, and 120-step runs of a moving host against
// preset_ref.py with the event log line for line.
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hole_spawn_presets_test {

using ktw1::HoleSpawnDebrisPreset;
using ktw1::HoleSpawnDustPreset;
using ktw1::ParticlePreset;
using preset_test::configure_text;
using preset_test::describe;
using preset_test::event_line;
using preset_test::parse_variant;
using preset_test::place;

using HoleSpawnDebris = ktw1::ps_PresetInstance<HoleSpawnDebrisPreset>;
using HoleSpawnDust = ktw1::ps_PresetInstance<HoleSpawnDustPreset>;

struct HoleSpawnPresetsTest : preset_test::PresetFixture {
    ~HoleSpawnPresetsTest() override { ps_Render::set_ground_y(0.0f); }
};

// An omni emitter node whose particles live 100 s and which emits nothing by itself, with further nodes.
std::string omni(const std::string& nodes, const std::string& params = "") {
    return "particle_system { " + params + " omni_emitter { rate = 0 particle_life_time { min = 100 max = 100 } } " +
           nodes + " }";
}

void move_to(vfx::ParticleSystem& s, const Vector3& at) {
    Matrix4 m;
    m.set_column(3, at);
    s.set_local_xform(m);
}

TEST_F(HoleSpawnPresetsTest, TheClassesCarryTheirNamesCapacitiesAndDefaults) {
    EXPECT_STREQ(HoleSpawnDebrisPreset::ClassName, "ktw1'HoleSpawnDebris");
    EXPECT_STREQ(HoleSpawnDustPreset::ClassName, "ktw1'HoleSpawnDust");
    vfx::ParticleSystem* made[2] = {ParticlePreset::create<HoleSpawnDebrisPreset>(),
                                    ParticlePreset::create<HoleSpawnDustPreset>()};
    for (vfx::ParticleSystem* s : made) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->container().capacity(), 1024u);
        EXPECT_NE(s->emitter_interface(), nullptr);
    }
    HoleSpawnDebris& d = *static_cast<HoleSpawnDebris*>(made[0]);
    const ps__Effector_GroundCollision& g = d.effector<ps_GroundCollision>().record;
    EXPECT_EQ(g.collision_event.text()[0], '\0');
    EXPECT_EQ(g.ground_y, 0.0f);
    EXPECT_EQ(g.restitution, 1.0f);
    EXPECT_FALSE(g.kill_particle);
    EXPECT_EQ(d.effector<ps_RotationEnvelope2pt>().env.initial, 0.017453289f);
    EXPECT_EQ(d.effector<ps_AlphaEnvelope3pt>().env.peak_time, 1.5f);
    for (vfx::ParticleSystem* s : made)
        delete s;
}

// ---- the ground ----

// One particle placed at a height with a velocity, a step of no time, in world space over the manager's ground 1.0
// or in host space over ground_y 1.0 with the system elsewhere.
TEST_F(HoleSpawnPresetsTest, TheGroundTableHoldsInWorldAndHostSpace) {
    struct Case {
        const char* effector;
        f32 y;
        Vector3 velocity;
        bool alive;
        Vector3 after;
        u32 events;
    };
    const Case cases[] = {
        {"restitution = 0.5", 1.0f, {2, -4, 1}, true, {2, -4, 1}, 0}, // exactly at the plane: untouched
        {"restitution = 0.5", 0.999f, {2, -4, 1}, true, {1, 2, 0.5f}, 0},
        {"restitution = 0.5 collision_event = \"thud\"", 0.5f, {2, -4, 1}, true, {1, 2, 0.5f}, 1},
        {"kill_particle = true collision_event = \"thud\"", 0.5f, {2, -4, 1}, false, {}, 1},
        {"kill_particle = true", 0.5f, {2, -4, 1}, false, {}, 0},
        {"kill_particle = true collision_event = \"thud\"", 1.5f, {2, -4, 1}, true, {2, -4, 1}, 0},
    };
    for (const bool host_space : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.effector) + (host_space ? " host space" : " world space"));
            preset_test::EventLog log;
            preset_test::EventLog::step() = 0;
            HoleSpawnDebris s;
            s.set_owner_uid(77);
            move_to(s, Vector3(3, host_space ? 9.0f : 0.25f, -2));
            ps_Render::set_ground_y(host_space ? -20.0f : 1.0f);
            configure_text(s, omni(std::string("ground_collision_effector { ground_y = ") + (host_space ? "1" : "-20") +
                                       " " + c.effector + " }",
                                   host_space ? "host_space = true" : ""));
            place(s, Vector3(0.5f, c.y, 0))->velocity = c.velocity;
            s.simulate(0.0f, false);
            ASSERT_EQ(s.particle_count(), c.alive ? 1u : 0u);
            if (c.alive) {
                const ps_Particle& p = s.container()[0];
                EXPECT_EQ(p.position.y, c.y); // never moved back above the plane
                EXPECT_EQ(p.velocity.x, c.after.x);
                EXPECT_EQ(p.velocity.y, c.after.y);
                EXPECT_EQ(p.velocity.z, c.after.z);
            }
            const std::vector<std::string>& got = preset_test::EventLog::lines();
            ASSERT_EQ(got.size(), c.events);
            if (c.events) {
                EXPECT_EQ(got[0],
                          event_line(0, StringUtil::hash("thud"), 77, Vector3(3, host_space ? 9.0f : 0.25f, -2)));
            }
        }
    }
}

TEST_F(HoleSpawnPresetsTest, WithoutRestitutionAParticleSinksAndFiresEveryStepUntilItDies) {
    preset_test::EventLog log;
    HoleSpawnDebris s;
    configure_text(s, "particle_system { omni_emitter { rate = 0 particle_life_time { min = 1 max = 1 } "
                      "initial_particle_acceleration { y = -10 } } "
                      "ground_collision_effector { restitution = 0 collision_event = \"sink\" } }");
    ps_Particle* p = place(s, Vector3(0, -0.01f, 0), 0.5f);
    p->acceleration = Vector3(0, -10, 0);
    f32 last = p->position.y;
    u32 steps = 0;
    while (s.particle_count() && steps < 100) {
        preset_test::EventLog::step() = ++steps;
        s.simulate(0.125f, false);
        if (s.particle_count()) {
            EXPECT_LT(s.container()[0].position.y, last);
            last = s.container()[0].position.y;
            EXPECT_EQ(s.container()[0].velocity.y, 0.0f);
            EXPECT_EQ(s.container()[0].velocity.length(), 0.0f);
        }
    }
    // Ages 0.625 to 0.875 live and hit; at 1.0 it dies of age before the plane is tested. An unowned system says 0.
    EXPECT_EQ(steps, 4u);
    const std::vector<std::string>& got = preset_test::EventLog::lines();
    ASSERT_EQ(got.size(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(got[i], event_line(i + 1, StringUtil::hash("sink"), 0, Vector3()));
}

TEST_F(HoleSpawnPresetsTest, WorldSpaceTakesTheManagersHeightAtActivateAndStartHostSpaceItsOwn) {
    HoleSpawnDebris world, host;
    ps_Render::set_ground_y(1.5f);
    configure_text(world, omni("ground_collision_effector { ground_y = -4 }"), false);
    configure_text(host, omni("ground_collision_effector { ground_y = -4 }", "host_space = true"), false);
    const ps__Effector_GroundCollision& g = world.effector<ps_GroundCollision>().record;
    // Before start: 1.5; the manager's 3.0 shows from the next start and stays while running.
    auto below = [](HoleSpawnDebris& s, f32 y) {
        s.container().kill_all();
        place(s, Vector3(0, y, 0))->velocity = Vector3(0, -1, 0);
        s.simulate(0.0f, false);
        return s.container()[0].velocity.y > 0.0f;
    };
    EXPECT_EQ(g.world_ground_y, 1.5f);
    EXPECT_TRUE(below(world, 1.4f));
    EXPECT_FALSE(below(world, 1.6f));
    ps_Render::set_ground_y(3.0f);
    EXPECT_FALSE(below(world, 2.0f));
    world.start();
    EXPECT_TRUE(below(world, 2.9f));
    ps_Render::set_ground_y(1.5f);
    EXPECT_TRUE(below(world, 2.9f));
    EXPECT_EQ(g.world_ground_y, 3.0f);
    world.start();
    EXPECT_FALSE(below(world, 2.9f));
    // Host space: y = ground_y whatever the manager says.
    host.start();
    EXPECT_FALSE(below(host, -3.9f));
    EXPECT_TRUE(below(host, -4.1f));
}

// ---- the envelopes ----

TEST_F(HoleSpawnPresetsTest, DebrisFadesAfterItsPeakTime) {
    HoleSpawnDebris s;
    configure_text(s, "particle_system { omni_emitter { rate = 0 particle_life_time { min = 2 max = 2 } } }", false);
    struct Case {
        f32 age, alpha;
    };
    const Case cases[] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {1.75f, 0.5f}, {1.9f, 0.2f}};
    for (const Case& c : cases)
        place(s, Vector3(0, 5, 0), c.age);
    s.simulate(0.0f, false);
    for (u32 i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(s.container()[i].color[3], cases[i].alpha, 1e-6) << cases[i].age;
}

TEST_F(HoleSpawnPresetsTest, DustIsColouredFadedAndTurnedWhollyByItsEnvelopes) {
    struct Case {
        const char* nodes;
        f32 age;
        f32 rgb, alpha, rotation;
    };
    const Case cases[] = {
        // Defaults: alpha 1 to 1.5, then down; colour from white to black over 2.0; one degree towards 0.
        {"", 0.0f, 1.0f, 1.0f, 0.017453289f},
        {"", 1.0f, 0.5f, 1.0f, 0.0087266445f},
        {"", 1.75f, 0.125f, 0.5f, 0.0021816611f},
        // Colours differing only in alpha: one colour.
        {"color_envelope_2pt { initial_color = #808080FF final_color = #80808000 }", 1.5f, 128.0f / 255.0f, 1.0f,
         0.0043633222f},
        // A colour duration shorter than the life holds the final colour.
        {"color_envelope_2pt { duration = 0.5 final_color = #404040FF }", 1.0f, 64.0f / 255.0f, 1.0f, 0.0087266445f},
        // Fade-out equal to the duration falls from the first step.
        {"alpha_envelope_3pt { fadeout_duration = 2 }", 0.5f, 0.75f, 0.75f, 0.013089967f},
        // Peak 2.0 clamps to 1; 1.0005 and -0.0005 stay.
        {"alpha_envelope_3pt { initial_value = 2 peak_value = 2 }", 0.5f, 0.75f, 1.0f, 0.013089967f},
        {"alpha_envelope_3pt { initial_value = 1.0005 peak_value = 1.0005 }", 0.5f, 0.75f, 1.0005f, 0.013089967f},
        {"alpha_envelope_3pt { initial_value = -0.0005 peak_value = -0.0005 }", 0.5f, 0.75f, -0.0005f, 0.013089967f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nodes) + " at " + std::to_string(c.age));
        HoleSpawnDust s;
        // Half-transparent red from the emitter never shows.
        configure_text(s,
                       std::string("particle_system { omni_emitter { rate = 0 initial_particle_color = #FF000080 "
                                   "particle_life_time { min = 2 max = 2 } } ") +
                           c.nodes + " }",
                       false);
        ps_Particle* p = place(s, Vector3(), c.age);
        p->color[0] = 1.0f, p->color[1] = 0.0f, p->color[2] = 0.0f, p->color[3] = 128.0f / 255.0f;
        s.simulate(0.0f, false);
        const ps_Particle& q = s.container()[0];
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(q.color[k], c.rgb, 1e-6);
        EXPECT_NEAR(q.color[3], c.alpha, 1e-6);
        EXPECT_NEAR(q.rotation, c.rotation, 1e-7);
    }

    // Emitted: white and opaque from the first step.
    HoleSpawnDust born;
    configure_text(born, "particle_system { omni_emitter { rate = 100 initial_particle_color = #FF000080 } }");
    born.simulate(0.05f, true);
    ASSERT_GT(born.particle_count(), 0u);
    for (u32 i = 0; i < born.particle_count(); ++i) {
        EXPECT_GT(born.container()[i].color[1], 0.9f);
        EXPECT_EQ(born.container()[i].color[3], 1.0f);
    }
}

// ---- save, load and copy ----

TEST_F(HoleSpawnPresetsTest, SaveWritesTheNodesInOrderAndReloadAndCopyKeepEveryValue) {
    const std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";
    HoleSpawnDebris a, b, c;
    ps_Render::set_ground_y(0.0f);
    configure_text(a,
                   omni("ground_collision_effector { ground_y = 2.5 restitution = 0.3 kill_particle = true "
                        "collision_event = \"" +
                        name30 + "\" } rotation_envelope_2pt { initial_value = 45 final_value = 45 }"),
                   false);
    const ps__Effector_GroundCollision& g = a.effector<ps_GroundCollision>().record;
    EXPECT_EQ(std::string(g.collision_event.text()), name30.substr(0, 27));
    EXPECT_EQ(g.collision_event.hash(), StringUtil::hash(name30.c_str()));

    DataTree saved, again, copied;
    a.save_config(saved);
    const DataTree::Node* system = saved.get_node("/particle_system");
    ASSERT_NE(system, nullptr);
    // After the system parameters' own child nodes.
    std::vector<std::string> names;
    for (const DataTree::Node* child : system->children())
        names.push_back(child->name());
    ASSERT_GE(names.size(), 4u);
    names.erase(names.begin(), names.end() - 4);
    EXPECT_EQ(names, (std::vector<std::string>{"omni_emitter", "ground_collision_effector", "alpha_envelope_3pt",
                                               "rotation_envelope_2pt"}));
    b.load_config(saved);
    b.save_config(again);
    ASSERT_TRUE(c.copy_config(a));
    c.save_config(copied);
    EXPECT_EQ(describe(saved), describe(again));
    EXPECT_EQ(describe(saved), describe(copied));
    for (HoleSpawnDebris* other : {&b, &c}) {
        const ps__Effector_GroundCollision& o = other->effector<ps_GroundCollision>().record;
        EXPECT_EQ(o.ground_y, 2.5f);
        EXPECT_EQ(o.restitution, 0.3f);
        EXPECT_TRUE(o.kill_particle);
        EXPECT_EQ(std::string(o.collision_event.text()), name30.substr(0, 27));
        EXPECT_NEAR(other->effector<ps_RotationEnvelope2pt>().record.initial_value, 45.0f, 1e-5);
        EXPECT_NEAR(other->effector<ps_RotationEnvelope2pt>().env.initial, 45.0f * 0.017453289f, 1e-7);
    }
    // The saved, shortened name hashes as its 27 characters.
    EXPECT_EQ(b.effector<ps_GroundCollision>().record.collision_event.hash(),
              StringUtil::hash(name30.substr(0, 27).c_str()));

    // A node without the effector keeps it; a number where the name belongs is reported and the name kept.
    configure_text(b, omni("ground_collision_effector { restitution = 0.7 collision_event = 5 }"), false);
    const ps__Effector_GroundCollision& kept = b.effector<ps_GroundCollision>().record;
    EXPECT_EQ(kept.restitution, 0.7f);
    EXPECT_EQ(kept.ground_y, 2.5f);
    EXPECT_EQ(std::string(kept.collision_event.text()), name30.substr(0, 27));
    configure_text(b, omni(""), false);
    EXPECT_EQ(kept.restitution, 0.7f);

    for (const char* file : {"HoleSpawnDebris--default.tc", "HoleSpawnDust--default.tc"}) {
        SCOPED_TRACE(file);
        DataTree variant, first, second, third;
        parse_variant(file, variant);
        HoleSpawnDebris d1, d2, d3;
        HoleSpawnDust u1, u2, u3;
        const bool debris = std::string(file).find("Debris") != std::string::npos;
        vfx::ParticleSystem& x = debris ? static_cast<vfx::ParticleSystem&>(d1) : u1;
        vfx::ParticleSystem& y = debris ? static_cast<vfx::ParticleSystem&>(d2) : u2;
        vfx::ParticleSystem& z = debris ? static_cast<vfx::ParticleSystem&>(d3) : u3;
        x.load_config(variant);
        x.save_config(first);
        y.load_config(first);
        y.save_config(second);
        ASSERT_TRUE(z.copy_config(x));
        z.save_config(third);
        EXPECT_EQ(describe(first), describe(second));
        EXPECT_EQ(describe(first), describe(third));
    }
}

TEST_F(HoleSpawnPresetsTest, DustReloadKeepsAMissingPeakButNotAMissingFinalAngle) {
    HoleSpawnDust s;
    configure_text(s, omni("alpha_envelope_3pt { peak_value = 0.6 } rotation_envelope_2pt { final_value = 30 }"),
                   false);
    configure_text(s, omni("alpha_envelope_3pt { duration = 3 } rotation_envelope_2pt { initial_value = 10 }"), false);
    EXPECT_EQ(s.effector<ps_AlphaEnvelope3pt>().record.peak_value, 0.6f);
    EXPECT_EQ(s.effector<ps_AlphaEnvelope3pt>().record.duration, 3.0f);
    EXPECT_EQ(s.effector<ps_RotationEnvelope2pt>().record.final_value, 0.0f);
    EXPECT_EQ(s.effector<ps_RotationEnvelope2pt>().env.final, 0.0f);
}

// ---- the reference runs ----

preset_test::RunSpec moving(const char* preset) {
    preset_test::RunSpec spec;
    spec.preset = preset;
    spec.steps = 120;
    spec.dt = 1.0f / 60.0f;
    spec.path = "circle:1.5,0.06,0.3";
    spec.checkpoints = {1, 10, 60, 120};
    return spec;
}

template <class C> void expect_reference_runs(preset_test::RunSpec spec, const std::vector<std::string>& files) {
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        vfx::ParticleSystem* s = ParticlePreset::create<C>();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

// The manager's ground changes and the system starts again part way; a steady bouncing spray, a killing one in
// host space and the variant.
TEST_F(HoleSpawnPresetsTest, HoleSpawnDebrisMatchesTheModelAndItsEventLogFor120Steps) {
    const std::string steady = preset_test::test_file(
        "steady-debris.tc",
        "particle_system { max_particle_count = 80 omni_emitter { rate = 60 burst_count = 2 random_rotation = true "
        "particle_life_time { min = 0.8 max = 1.6 } initial_particle_acceleration { y = -9 } "
        "particle_min_velocity = 1 particle_max_velocity = 4 particle_offset = 0.1 } "
        "ground_collision_effector { restitution = 0.6 collision_event = \"clack\" } "
        "alpha_envelope_3pt { duration = 1.6 fadeout_duration = 0.4 initial_value = 0.3 } "
        "rotation_envelope_2pt { duration = 1 initial_value = 10 final_value = 300 } }\n");
    const std::string hosted = preset_test::test_file(
        "hosted-debris.tc", "particle_system { host_space = true omni_emitter { rate = 40 "
                            "particle_life_time { min = 1 max = 1 } initial_particle_acceleration { y = -6 } "
                            "particle_min_velocity = 1 particle_max_velocity = 3 } "
                            "ground_collision_effector { ground_y = -0.2 kill_particle = true "
                            "collision_event = \"gone\" } }\n");
    preset_test::RunSpec spec = moving("holespawndebris");
    spec.restarts = {{0, -0.1f}, {50, 0.2f}};
    expect_reference_runs<HoleSpawnDebrisPreset>(spec, {"HoleSpawnDebris--default.tc", steady, hosted});
}

TEST_F(HoleSpawnPresetsTest, HoleSpawnDustMatchesTheModelFor120Steps) {
    const std::string steady = preset_test::test_file(
        "steady-dust.tc", "particle_system { keep_particle_order = true omni_emitter { rate = 50 burst_count = 2 "
                          "random_image_frame = true particle_size_deviation = 0.4 "
                          "particle_life_time { min = 0.6 max = 1.3 } initial_particle_acceleration { y = 0.5 } "
                          "particle_min_velocity = 0.2 particle_max_velocity = 1 } "
                          "alpha_envelope_3pt { duration = 1.2 fadeout_duration = 0.5 initial_value = 0 } "
                          "color_envelope_2pt { duration = 0.9 initial_color = #A08060FF final_color = #303030FF } "
                          "rotation_envelope_2pt { duration = 1.3 initial_value = -20 final_value = 90 } }\n");
    expect_reference_runs<HoleSpawnDustPreset>(moving("holespawndust"), {"HoleSpawnDust--default.tc", steady});
}

} // namespace hole_spawn_presets_test
