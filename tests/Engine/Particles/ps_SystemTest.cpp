// The particle system template: a 120-step run of an omni and a cone class against system_ref.py (float32 from the
// rules of emission and simulation), the emission schedule's cases and bounds, the particle rules (death, removal
// orders, envelopes, clamps, ground), the point, omni and cone placements, the run state, and the configuration's
// save, load, copy and dotted-path setters.
#include "Engine/Particles/ps_Classes.h"

#include "Core/app/Core.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/mem/MemoryManager.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace system_test {

// The class that runs color_by_depth on the colour the three-point envelope has just set.
using OmniColor3Depth = ps_System<ps__Emitter_Omni, ps_ColorEnvelope3pt, ps_ColorByDepth>;

struct ParticleSystemTest : ::testing::Test {
    ParticleSystemTest() {
        MaterialEnums::register_enums();
        ps_Render::register_enums();
        ps_Container::set_memory_size(ps_Container::DefaultMemorySize);
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -20));
        ps_Render::set_camera(&camera);
        ps_Render::set_ground_y(0.0f);
    }
    ~ParticleSystemTest() override {
        ps_Render::set_camera(nullptr);
        ps_Container::shutdown_memory();
    }
    // The system configured from the text, activated and started.
    template <class S> void configure(S& s, const std::string& text, bool start = true) {
        DataTree tree;
        parse(text, tree);
        s.load_system_config(tree);
        s.activate();
        if (start)
            s.start();
    }
    static void parse(const std::string& text, DataTree& tree) {
        DataParser parser;
        InMemStream stream(text.data(), u32(text.size()));
        EXPECT_TRUE(parser.parse(&stream, &tree)) << text;
    }
    test::LogSession log;
    cam::Camera camera;
};

// The generator's words after count steps from the seed of time t, from its rule.
void reference_draws(u32 t, u32 count, u32 out[3]) {
    u32 a = t, b = t ^ 0x5a5a5a5au, c = t ^ 0xaa55aa55u;
    for (u32 i = 0; i < count; ++i) {
        const u32 s = a + b + c;
        const u32 n = (s * 2u) | ((s & 0x70000000u) ? 1u : 0u);
        a = b;
        b = c;
        c = n;
    }
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

// ---- the reference run ----

struct Scenario {
    std::string name, config;
    u32 steps = 0;
    f32 dt = 0, move[3] = {}, axes[9] = {};
    std::vector<u32> counts;
    std::vector<std::vector<f32>> particles;
};

std::vector<Scenario> read_scenarios(u32 run_time) {
    const std::string path = "system-ref.txt";
    const std::string command =
        std::string("/usr/bin/python3 ") + TARVOS_SYSTEM_REF_SCRIPT + " " + path + " " + std::to_string(run_time);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(path);
    std::vector<Scenario> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "scenario") {
            out.emplace_back();
            s >> out.back().name;
        } else if (kind == "config") {
            out.back().config = line.substr(7);
        } else if (kind == "steps") {
            Scenario& c = out.back();
            s >> c.steps >> c.dt >> c.move[0] >> c.move[1] >> c.move[2];
            for (f32& a : c.axes)
                s >> a;
        } else if (kind == "count") {
            u32 n = 0;
            while (s >> n)
                out.back().counts.push_back(n);
        } else if (kind == "particle") {
            std::vector<f32> v;
            f32 x = 0;
            while (s >> x)
                v.push_back(x);
            out.back().particles.push_back(v);
        }
    }
    return out;
}

template <class S> void run_reference(ParticleSystemTest& t, const Scenario& c) {
    SCOPED_TRACE(c.name);
    S s;
    Matrix4 m;
    for (u32 i = 0; i < 3; ++i)
        m.set_column(i, Vector3(c.axes[3 * i], c.axes[3 * i + 1], c.axes[3 * i + 2]));
    s.set_local_xform(m);
    t.configure(s, c.config);
    ASSERT_EQ(c.counts.size(), c.steps);
    for (u32 i = 0; i < c.steps; ++i) {
        m.set_column(3, Vector3(f32(i) * c.move[0], f32(i) * c.move[1], f32(i) * c.move[2]));
        s.set_local_xform(m);
        s.simulate(c.dt, true);
        ASSERT_EQ(s.particle_count(), c.counts[i]) << "step " << i;
    }
    ASSERT_EQ(c.particles.size(), s.particle_count());
    for (u32 i = 0; i < s.particle_count(); ++i) {
        const ps_Particle& p = s.container()[i];
        const f32 got[] = {p.position.x, p.position.y, p.position.z, p.velocity.x,   p.velocity.y,
                           p.velocity.z, p.color[0],   p.color[1],   p.color[2],     p.color[3],
                           p.size.x,     p.size.y,     p.age,        p.age_rate,     p.frame,
                           p.rotation,   p.scale.x,    p.scale.y,    p.rotation_sign};
        ASSERT_EQ(c.particles[i].size(), std::size(got));
        for (u32 k = 0; k < std::size(got); ++k)
            EXPECT_NEAR(got[k], c.particles[i][k], 1e-5) << "particle " << i << " value " << k;
    }
}

TEST_F(ParticleSystemTest, ARunMatchesTheReferenceAfter120Steps) {
    const std::vector<Scenario> scenarios = read_scenarios(Core::Instance()->time());
    ASSERT_EQ(scenarios.size(), 2u);
    run_reference<OmniColor3Depth>(*this, scenarios[0]);
    run_reference<ps::ConeColor3Rotation2Scale2>(*this, scenarios[1]);
}

// ---- emission ----

using Point = ps::PointColor3Scale2;

// A point system's configuration; particles live 100 s unless the emitter text says otherwise.
std::string point_config(const std::string& emitter, const std::string& params = "") {
    const bool life = emitter.find("particle_life_time") == std::string::npos;
    return "particle_system { " + params + " point_emitter { " +
           (life ? "particle_life_time { min = 100 max = 100 } " : "") + emitter + " } }";
}

TEST_F(ParticleSystemTest, TheScheduleEmitsItsEventsAndBursts) {
    struct Case {
        const char* emitter;
        f32 dt;
        std::vector<u32> counts; // alive after each step
    };
    const Case cases[] = {
        {"rate = 0", 1.0f / 30, {1, 1, 1, 1}},
        {"single_shot = true burst_count = 2.9 rate = 1000", 1.0f / 30, {2, 2, 2}},
        {"single_shot = true burst_count = 5", 0.5f, {5, 5}},
        {"rate = 10 burst_count = 2.7", 0.1f, {2, 4, 6}},
        {"rate = 10 burst_count = 0.5", 0.1f, {0, 0, 0}},
        {"rate = -5", 0.1f, {0, 0}},
        {"rate = 10 burst_count = -5", 0.1f, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emitter);
        Point s;
        configure(s, point_config(c.emitter));
        for (u32 expected : c.counts) {
            s.simulate(c.dt, true);
            EXPECT_EQ(s.particle_count(), expected);
        }
    }
}

TEST_F(ParticleSystemTest, ADefaultRateGivesThreeOrFourEventsPerThirtiethAndKeepsTheTimerInOneInterval) {
    Point s;
    configure(s, point_config(""));
    u32 before = 0, total = 0;
    for (u32 i = 0; i < 30; ++i) {
        s.simulate(1.0f / 30, true);
        const u32 events = s.particle_count() - before;
        before = s.particle_count();
        total += events;
        EXPECT_TRUE(events == 3 || events == 4) << events;
        EXPECT_GE(s.emitter_state().emit_timer, -1e-6f);
        EXPECT_LE(s.emitter_state().emit_timer, s.emitter_state().emit_interval);
    }
    EXPECT_NEAR(f32(total), 100.0f, 1.0f);
}

TEST_F(ParticleSystemTest, HugeRatesAndBurstsStayBoundedByTheContainer) {
    const char* emitters[] = {"rate = 1000000000", "rate = 1000000000 burst_count = 1000000",
                              "single_shot = true burst_count = 100000000"};
    for (const char* e : emitters) {
        SCOPED_TRACE(e);
        Point s;
        configure(s, point_config(e, "max_particle_count = 64"));
        for (u32 i = 0; i < 3; ++i)
            s.simulate(1.0f / 60, true);
        EXPECT_EQ(s.particle_count(), 64u);
        if (!s.emitter_state().base.single_shot) {
            EXPECT_GE(s.emitter_state().emit_timer, -1e-6f);
        }
    }
}

TEST_F(ParticleSystemTest, ARefusedParticleHasAlreadyDrawnItsAgeRateAndSign) {
    Point s;
    configure(s, point_config("rate = 10 particle_life_time { min = 50 max = 100 }", "max_particle_count = 1"));
    s.simulate(0.1f, true); // one particle: age rate and sign draws
    ASSERT_EQ(s.particle_count(), 1u);
    s.simulate(0.1f, true); // one refused event: two draws more
    EXPECT_EQ(s.particle_count(), 1u);
    u32 expected[3];
    reference_draws(Core::Instance()->time(), 4, expected);
    const ps_Random& r = s.emitter_state().random;
    EXPECT_EQ(r.a, expected[0]);
    EXPECT_EQ(r.b, expected[1]);
    EXPECT_EQ(r.c, expected[2]);
}

TEST_F(ParticleSystemTest, RunTimeStopsEmissionAndTheSystemEndsWithItsLastParticle) {
    Point s;
    configure(s, point_config("rate = 1000 particle_life_time { min = 0.03 max = 0.03 }"), false);
    s.set_running(true, 5);
    EXPECT_TRUE(s.enabled());
    s.update(16.7f);
    EXPECT_TRUE(s.run_state() & vfx::ParticleSystem::runStopping);
    const u32 emitted = s.particle_count();
    EXPECT_GT(emitted, 0u);
    s.update(16.7f); // no emission: the particles reach their age and the system stops
    EXPECT_EQ(s.particle_count(), 0u);
    EXPECT_FALSE(s.enabled());
    EXPECT_EQ(s.run_state() & (vfx::ParticleSystem::runRunning | vfx::ParticleSystem::runStopping), 0);
}

TEST_F(ParticleSystemTest, AutokillDecidesWhetherAStartKeepsTheOldParticles) {
    for (const bool autokill : {true, false}) {
        Point s;
        configure(s, point_config("rate = 10", autokill ? "" : "autokill_old_particles = false"));
        s.simulate(0.1f, true);
        s.start();
        s.simulate(0.1f, true);
        EXPECT_EQ(s.particle_count(), autokill ? 1u : 2u) << autokill;
    }
}

// ---- particles ----

// A system with three records A, B, C (ages 0, 0.5, 0.5 of a 1 s life, rates 1), A about to die.
template <class S> void three_records(S& s) {
    ps_Container& c = s.container();
    for (u32 i = 0; i < 3; ++i) {
        ps_Particle* p = c.append();
        *p = ps_Particle{};
        p->alive = 1;
        p->age_rate = 1.0f;
        p->age = i == 0 ? 0.75f : 0.0f;
        p->position = Vector3(f32(i), 0, 0); // A at x 0, B at 1, C at 2
        p->scale = Vector2(1, 1);
    }
}

TEST_F(ParticleSystemTest, ADeathAtTheMaximumAgeRemovesByTheConfiguredOrder) {
    struct Case {
        bool keep;
        f32 first, second;
    };
    for (const Case& c : {Case{false, 2.0f, 1.0f}, Case{true, 1.0f, 2.0f}}) {
        Point s;
        configure(s, point_config("particle_life_time { min = 1 max = 1 }", c.keep ? "keep_particle_order = true" : ""),
                  false);
        three_records(s);
        s.simulate(0.25f, false); // A reaches exactly 1.0
        ASSERT_EQ(s.particle_count(), 2u);
        EXPECT_EQ(s.container()[0].position.x, c.first);
        EXPECT_EQ(s.container()[1].position.x, c.second);
    }
}

TEST_F(ParticleSystemTest, TheColourEnvelopeRunsPastItsFinalColourForOneSecondAfterThePeak) {
    ps::PointColor3Scale2 s;
    configure(s,
              "particle_system { point_emitter { particle_life_time { min = 10 max = 10 } } "
              "color_envelope_3pt { duration = 1 fadeout_duration = 0.5 initial_color = #FFFFFFFF "
              "peak_color = #FFFFFFFF final_color = #7F7F7FFF } }",
              false);
    struct Case {
        f32 age, rgb;
    };
    // peak at 0.5; from there 1 - t / 0.5 x (1 - 127/255), t capped at 1 s.
    const f32 drop = (1.0f - 127.0f / 255.0f) / 0.5f;
    const Case cases[] = {{0.25f, 1.0f}, {1.0f, 1.0f - 0.5f * drop}, {1.5f, 0.0f}, {3.0f, 0.0f}};
    for (const Case& c : cases) {
        s.container().kill_all();
        ps_Particle* p = s.container().append();
        *p = ps_Particle{};
        p->alive = 1;
        p->age = c.age - 0.125f;
        p->age_rate = 1.0f;
        s.simulate(0.125f, false);
        EXPECT_NEAR(s.container()[0].color[0], c.rgb, 1e-5) << c.age;
    }
}

TEST_F(ParticleSystemTest, ClampingToTheUnitRangeKeepsValuesWithinItsTolerance) {
    const f32 cases[][2] = {{-0.0005f, -0.0005f}, {-0.001f, 0.0f}, {1.0005f, 1.0005f}, {1.001f, 1.0f},
                            {0.5f, 0.5f},         {-3.0f, 0.0f},   {7.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(ps_clamp01(c[0]), c[1]) << c[0];
}

TEST_F(ParticleSystemTest, GroundCollisionReflectsScalesOrKills) {
    using Ground = ps::OmniAlpha3Rotation2Ground;
    struct Case {
        const char* node;
        Vector3 velocity;
        bool alive;
    };
    const Case cases[] = {
        {"restitution = 0.5", Vector3(1.0f, 1.0f, -2.0f), true},
        {"restitution = 0.5 kill_particle = true", Vector3(2.0f, -2.0f, -4.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        Ground s;
        configure(s,
                  std::string("particle_system { omni_emitter { particle_life_time { min = 9 max = 9 } } "
                              "ground_collision_effector { ") +
                      c.node + " } }",
                  false);
        ps_Particle* p = s.container().append();
        *p = ps_Particle{};
        p->alive = 1;
        p->age_rate = 1.0f;
        p->position = Vector3(0, -1, 0);
        p->velocity = Vector3(2, -2, -4);
        s.simulate(0.0f, false);
        if (!c.alive) {
            EXPECT_EQ(s.particle_count(), 0u);
            continue;
        }
        ASSERT_EQ(s.particle_count(), 1u);
        const Vector3& v = s.container()[0].velocity;
        EXPECT_EQ(v.x, c.velocity.x);
        EXPECT_EQ(v.y, c.velocity.y);
        EXPECT_EQ(v.z, c.velocity.z);
    }
}

TEST_F(ParticleSystemTest, NewParticlesTakeLivesSizesColoursAndFramesFromTheEmitter) {
    struct Case {
        const char* emitter;
        f32 life_lo, life_hi; // life = max / age rate in (lo, hi]
        f32 size_lo[2], size_hi[2];
    };
    const Case cases[] = {
        {"particle_life_time { min = 1 max = 3 }", 1.0f, 3.0f, {1, 1}, {1, 1}},
        {"particle_life_time { min = 3 max = 1 }", 0.999999f, 1.0f, {1, 1}, {1, 1}},
        {"particle_size_deviation = 0.5 particle_size { x = 1 y = 2 }", 1.999999f, 2.0f, {1, 2}, {1.5f, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emitter);
        ps_System<ps__Emitter_Point> s; // no effector changes what the emitter gave
        configure(s, std::string("particle_system { point_emitter { rate = 1000 random_image_frame = true "
                                 "initial_particle_color = #FF000080 ") +
                         c.emitter + " } }");
        s.simulate(0.5f, true);
        ASSERT_GT(s.particle_count(), 400u);
        bool frames[16] = {};
        for (u32 i = 0; i < s.particle_count(); ++i) {
            const ps_Particle& p = s.container()[i];
            const f32 life = s.emitter_state().base.particle_life_time.max / p.age_rate;
            EXPECT_GT(life, c.life_lo);
            EXPECT_LE(life, c.life_hi);
            const f32 factor = p.size.x / c.size_lo[0];
            EXPECT_GE(p.size.x, c.size_lo[0]);
            EXPECT_LE(p.size.x, c.size_hi[0]);
            EXPECT_FLOAT_EQ(p.size.y, c.size_lo[1] * factor);
            EXPECT_EQ(p.color[0], 1.0f);
            EXPECT_EQ(p.color[1], 0.0f);
            EXPECT_EQ(p.color[3], 128.0f / 255.0f);
            ASSERT_TRUE(p.frame >= 0 && p.frame <= 15 && p.frame == std::floor(p.frame)) << p.frame;
            frames[u32(p.frame)] = true;
        }
        for (u32 f = 0; f < 16; ++f)
            EXPECT_TRUE(frames[f]) << "frame " << f;
    }
}

// ---- emitters ----

TEST_F(ParticleSystemTest, OmniParticlesStartOnTheirSphereMovingOutward) {
    for (const f32 radius : {0.0f, 2.0f}) {
        ps::OmniColor3 s;
        configure(s,
                  "particle_system { omni_emitter { rate = 1000 particle_offset = " + std::to_string(radius) + " } }");
        s.simulate(0.2f, true);
        ASSERT_GT(s.particle_count(), 100u);
        f32 fastest = 0.0f;
        for (u32 i = 0; i < s.particle_count(); ++i) {
            const ps_Particle& p = s.container()[i];
            const f32 speed = p.velocity.length();
            fastest = std::max(fastest, speed);
            EXPECT_GE(speed, 0.0f);
            EXPECT_LT(speed, 10.0f);
            // Position minus the travel since birth lies on the sphere, along the velocity.
            const Vector3 start = p.position - p.velocity * p.age;
            EXPECT_NEAR(start.length(), radius, 1e-4);
            if (radius > 0 && speed > 1e-3f) {
                EXPECT_NEAR(start.dot(p.velocity) / (radius * speed), 1.0f, 1e-4);
            }
        }
        EXPECT_GT(fastest, 9.0f);
    }
}

TEST_F(ParticleSystemTest, ConeParticlesLeaveOneSpawnPointAlongLocalZWhateverTheDirection) {
    for (const char* direction : {"", "direction { x = 1 y = 0 z = 0 }"}) {
        SCOPED_TRACE(direction);
        ps::ConeColor3 s;
        configure(s, std::string("particle_system { cone_emitter { rate = 0 burst_count = 4 cone { ") + direction +
                         " } } }");
        const f32 dt = 0.001f;
        s.simulate(dt, true);
        ASSERT_EQ(s.particle_count(), 4u);
        // Without acceleration each particle left the shared spawn point age seconds ago.
        const ps_Particle& first = s.container()[0];
        const Vector3 spawn = first.position - first.velocity * first.age;
        EXPECT_NEAR(spawn.z, 1.0f, 1e-6);
        EXPECT_LE(std::hypot(spawn.x, spawn.y), std::tan(30.0 * M_PI / 180.0) + 1e-6);
        const Vector3 dir = first.velocity * (1.0f / first.velocity.length());
        for (u32 k = 0; k < 4; ++k) {
            const ps_Particle& p = s.container()[k];
            EXPECT_NEAR(p.age, 0.02f * f32(k) + dt, 1e-6) << k;
            const Vector3 along = p.velocity * (1.0f / p.velocity.length());
            EXPECT_NEAR(along.dot(dir), 1.0f, 1e-6);
            EXPECT_NEAR((p.position - p.velocity * p.age - spawn).length(), 0.0f, 1e-5) << k;
        }
    }
}

TEST_F(ParticleSystemTest, ConeParticlesAreNotSpreadWhenTheyStartOnTheOrigin) {
    ps::ConeColor3 s;
    configure(s, "particle_system { cone_emitter { rate = 0 burst_count = 3 particle_size { x = 1 y = 0 } } }");
    s.simulate(0.001f, true);
    ASSERT_EQ(s.particle_count(), 3u);
    for (u32 k = 0; k < 3; ++k) {
        const ps_Particle& p = s.container()[k];
        EXPECT_FALSE(std::isnan(p.position.x) || std::isnan(p.age));
        EXPECT_EQ(p.age, 0.001f);
    }
}

TEST_F(ParticleSystemTest, PointParticlesLineUpAlongTheOffsetPerEvent) {
    struct Case {
        const char* emitter;
        std::vector<f32> y;
    };
    const Case cases[] = {
        {"rate = 0 burst_count = 3", {1, 2, 3}},
        {"single_shot = true burst_count = 3", {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emitter);
        Point s;
        configure(s, point_config(std::string(c.emitter) + " initial_particle_offset { y = 1 }"));
        s.simulate(0.001f, true);
        ASSERT_EQ(s.particle_count(), c.y.size());
        for (u32 i = 0; i < c.y.size(); ++i) {
            EXPECT_EQ(s.container()[i].position.y, c.y[i]);
            EXPECT_EQ(s.container()[i].velocity.length(), 0.0f);
        }
    }
}

// ---- configuration ----

// The tree as text: nodes, attributes with their types and values.
void describe(const DataTree::Node* node, std::string& out) {
    out += std::string("{") + node->name();
    for (const DataTree::Attribute* a : node->attributes()) {
        out += std::string(" ") + a->name() + ":" + std::to_string(a->type()) + "=";
        out += a->type() == DataTree::typeString ? a->get_string() : std::to_string(a->value_bits());
    }
    for (const DataTree::Node* child : node->children())
        describe(child, out);
    out += "}";
}

std::string describe(const DataTree& tree) {
    std::string out;
    if (tree.root() >= 0)
        describe(tree.node(u32(tree.root())), out);
    return out;
}

TEST_F(ParticleSystemTest, SaveLoadSaveIsIdenticalAndCopiesMatch) {
    using Ground = ps::ConeAlpha3Rotation2Scale2Ground;
    Ground a;
    configure(a,
              "particle_system { max_particle_count = 77 host_space = true "
              "cone_emitter { rate = 12.5 particle_life_time { min = 0.5 max = 1.25 } cone { angle = 12 } } "
              "alpha_envelope_3pt { peak_value = 0.5 } rotation_envelope_2pt { final_value = 45 } "
              "ground_collision_effector { restitution = 0.25 kill_particle = true collision_event = \"splash\" } }",
              false);
    DataTree first, second, third;
    a.save_config(first);
    Ground b;
    b.load_config(first);
    b.save_config(second);
    EXPECT_EQ(describe(first), describe(second));
    EXPECT_NE(describe(first).find("splash"), std::string::npos);
    EXPECT_EQ(b.container().capacity(), 77u);
    EXPECT_EQ(b.emitter().cone.angle, 12.0f);
    EXPECT_FLOAT_EQ(b.emitter_state().emit_interval, 0.08f);
    EXPECT_TRUE(b.emitter_state().host_space());

    Ground c;
    EXPECT_TRUE(c.copy_config(a));
    c.save_config(third);
    EXPECT_EQ(describe(first), describe(third));
    EXPECT_FLOAT_EQ(c.emitter_state().life_ratio, 1.5f);
    ps::OmniColor3 other;
    EXPECT_FALSE(other.copy_config(a));
}

TEST_F(ParticleSystemTest, DottedPathSettersRecomputeTheDerivedValues) {
    ps::ConeColor3 s;
    configure(s, "particle_system { cone_emitter { } }", false);
    EXPECT_TRUE(s.set_emitter_number("rate", 50.0f));
    EXPECT_FLOAT_EQ(s.emitter_state().emit_interval, 0.02f);
    EXPECT_TRUE(s.set_emitter_number("particle_life_time.min", 0.5f));
    EXPECT_FLOAT_EQ(s.emitter_state().life_ratio, 3.0f);
    EXPECT_TRUE(s.set_emitter_number("particle_max_velocity", 4.0f));
    EXPECT_FLOAT_EQ(s.emission().speed_range, 4.0f);
    EXPECT_TRUE(s.set_emitter_number("cone.angle", 45.0f));
    EXPECT_NEAR(s.emission().cone_tan, 1.0f, 1e-6);
    EXPECT_TRUE(s.set_emitter_color("initial_particle_color", 1.0f, 0.5f, 0.0f, 0.25f));
    EXPECT_EQ(s.emitter().initial_particle_color, 0x3FFF7F00u);
    EXPECT_FLOAT_EQ(s.emitter_state().initial_color[1], 127.0f / 255.0f);
    EXPECT_TRUE(s.set_emitter_bool("single_shot", true));
    EXPECT_TRUE(s.emitter_state().base.single_shot);
    EXPECT_FALSE(s.set_emitter_number("no_such.member", 1.0f));
}

TEST_F(ParticleSystemTest, ConstructionDefaultsAndTheNodeValues) {
    ps::OmniColor3 s;
    EXPECT_STREQ(s.class_name().text(), "vfx.ParticleSystem");
    EXPECT_EQ(s.sort_order(), 9800u);
    EXPECT_EQ(s.container().capacity(), 1024u);
    EXPECT_FALSE(s.container().has_memory());
    EXPECT_EQ(s.opacity(), 1.0f);
    EXPECT_EQ(s.emitter_state().emit_interval, 0.1f);
    EXPECT_EQ(s.emitter_state().random.a, 0xabcdabcdu);
    EXPECT_FALSE(s.enabled());
    BoundingSphere b;
    s.bounding_sphere(b);
    EXPECT_EQ(b.radius, 10.0f);
    EXPECT_EQ(b.radius_sq, 100.0f);
    vfx::ParticleSystem& base = s;
    EXPECT_EQ(&base.emitter(), static_cast<ps__Emitter*>(&s.emitter()));
    EXPECT_TRUE(s.update_alive());
    s.set_released(true);
    EXPECT_FALSE(s.update_alive());
}

TEST_F(ParticleSystemTest, TheFactoriesMakeZeroFilledRecordsReachableByTheirPaths) {
    ps__Emitter::register_tables();
    ps_register_effector_tables();
    struct Case {
        const char* registry_name;
        const char* path; // a float member, read through the interface
    };
    const Case cases[] = {
        {"ps__Emitter", "particle_life_time.max"},
        {"Visualization.Effect.Emitter_Point", "burst_count"},
        {"Visualization.Effect.Emitter_Omni", "rate"},
        {"Visualization.Effect.Emitter_Cone", "cone.direction.z"},
        {"Visualization.Effect.Emitter_Cone", "particle_size.x"},
        {"ps__Envelope_3pt", "fadeout_duration"},
        {"Visualization.Effect.Effector_ColorEnvelope4pt", "fadein_duration"},
        {"Visualization.Effect.Effector_ColorByDepth", "far_plane.offset"},
        {"Visualization.Effect.Effector_AttractionA", "acceleration_k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registry_name);
        Serializable* made = Serializable::create_object(c.registry_name);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->has_float(c.path)) << c.path;
        EXPECT_EQ(made->get_float(c.path), 0.0f);
        made->set_defaults();
        EXPECT_NE(made->get_float(c.path), 0.0f) << c.path;
        void* object = made->object();
        Serializable::release(object);
        MemoryManager::free(object);
    }
}

TEST_F(ParticleSystemTest, TheDepthSortPutsTheFarthestFirst) {
    const std::vector<std::vector<f32>> cases = {
        {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {3, 3, 3}, {2, 9, 2, 9, 0, 7, 7, 1}, {0.5f}, {4, 1},
    };
    for (const std::vector<f32>& keys : cases) {
        std::vector<ps_Particle> records(keys.size());
        for (u32 i = 0; i < keys.size(); ++i) {
            records[i] = ps_Particle{};
            records[i].depth_key = keys[i];
            records[i].frame = keys[i] * 10.0f; // the whole record moves with its key
        }
        vfx::ParticleSystem::sort_by_depth(records.data(), 0, i32(records.size()) - 1);
        std::vector<f32> expected = keys;
        std::sort(expected.begin(), expected.end(), std::greater<f32>());
        for (u32 i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(records[i].depth_key, expected[i]);
            EXPECT_EQ(records[i].frame, expected[i] * 10.0f);
        }
    }
}

} // namespace system_test

namespace system_test {

// The rotation envelopes and colour by depth start every load from their defaults; the other envelopes are read
// over their current values.
TEST_F(ParticleSystemTest, RotationAndDepthNodesLoadOverTheDefaultsAndTheOtherEnvelopesOverTheirValues) {
    using Depth = ps_System<ps__Emitter_Omni, ps_ColorByDepth, ps_ScaleEnvelope2pt>;
    ps::OmniColor3Rotation2Scale2 r;
    Depth d;
    configure(r,
              "particle_system { omni_emitter { } rotation_envelope_2pt { duration = 3 final_value = 90 } "
              "scale_envelope_2pt { duration = 3 final_value = 2 } }",
              false);
    configure(d, "particle_system { omni_emitter { } color_by_depth { far_plane { offset = 5 } } }", false);
    DataTree second;
    parse("particle_system { omni_emitter { } rotation_envelope_2pt { initial_value = 30 } "
          "scale_envelope_2pt { initial_value = 0.5 } color_by_depth { near_plane { alpha = 0.5 } } }",
          second);
    r.load_config(second);
    d.load_config(second);
    const ps__Envelope_2pt& rotation = r.effector<ps_RotationEnvelope2pt>().record;
    EXPECT_EQ(rotation.duration, 2.0f);
    EXPECT_EQ(rotation.initial_value, 30.0f);
    EXPECT_EQ(rotation.final_value, 0.0f);
    EXPECT_FLOAT_EQ(r.effector<ps_RotationEnvelope2pt>().env.initial, 30.0f * 0.017453289f);
    const ps__Envelope_2pt& scale = r.effector<ps_ScaleEnvelope2pt>().record;
    EXPECT_EQ(scale.duration, 3.0f);
    EXPECT_EQ(scale.initial_value, 0.5f);
    EXPECT_EQ(scale.final_value, 2.0f);
    const ps__Effector_ColorByDepth& depth = d.effector<ps_ColorByDepth>().record;
    EXPECT_EQ(depth.far_plane.offset, 1.0f);
    EXPECT_EQ(depth.near_plane.alpha, 0.5f);
}

// A system's derived values follow its defaults before any configuration.
TEST_F(ParticleSystemTest, ANewSystemsEnvelopesCarryTheirDerivedValues) {
    ps::OmniColor3Rotation2Scale2 s;
    EXPECT_EQ(s.effector<ps_ColorEnvelope3pt>().peak_time, 1.5f);
    EXPECT_FLOAT_EQ(s.effector<ps_ColorEnvelope3pt>().rise[0], 1.0f / 1.5f);
    EXPECT_FLOAT_EQ(s.effector<ps_RotationEnvelope2pt>().env.initial, 0.017453289f);
}

} // namespace system_test
