// The TreasureSparkles preset simulated at 1/60 s per step with about 10,000 live particles (5,000 one-particle
// events per second born on a cylinder's wall, 2 s lives), against a plain loop doing the same maths on a plain
// array: the same generator and cylinder placement for the new particles, then motion, ageing, swap-with-last
// removal, the three-point colour and the two-point scale envelope per particle. Both sides start from the same
// steady state and reuse their memory; the counters give the nanoseconds per live particle and the allocations
// per step (engine heap, both general allocators).
#include "Core/da/da_Parser.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "Game/Particles/kt_ParticlePresets.h"

#include "BenchMain.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Sparkles = ktw1::ps_PresetInstance<ktw1::TreasureSparklesPreset>;

constexpr u32 Capacity = 10240;
constexpr f32 Dt = 1.0f / 60.0f;
constexpr u32 WarmSteps = 150; // past one life, so births and deaths balance

const char* const Config = "particle_system { max_particle_count = 10240 "
                           "cylinder_emitter { rate = 5000 particle_life_time { min = 2 max = 2 } "
                           "initial_particle_acceleration { y = -1 } shape { radius = 0.5 height = 0.8 } "
                           "initial_particle_velocity { min = 1 max = 5 } } "
                           "color_envelope_3pt { duration = 1.5 fadeout_duration = 0.5 } "
                           "scale_envelope_2pt { duration = 2 initial_value = 0.5 final_value = 2 } }";

std::unique_ptr<Sparkles> g_system;

i32 allocs_now() {
    return MemoryManager::std_allocator()->stats().alloc + MemoryManager::tmp_allocator()->stats().alloc;
}

void prepare() {
    MaterialEnums::register_enums();
    ps_Render::register_enums();
    if (!ps_Container::set_memory_size(2 * ps_Container::DefaultMemorySize))
        return;
    DataTree tree;
    DataParser parser;
    InMemStream stream(Config, u32(std::strlen(Config)));
    if (!parser.parse(&stream, &tree))
        return;
    g_system = std::make_unique<Sparkles>();
    g_system->load_system_config(tree);
    g_system->activate();
    g_system->start();
}

// ---- the plain peer ----

struct PlainSystem {
    std::vector<ps_Particle> p;
    u32 count = 0;
    u32 ra = 0, rb = 0x5a5a5a5au, rc = 0xaa55aa55u;
    f32 timer = 0.0f;
    f32 peak_time = 1.0f, initial[3] = {0, 0, 0}, peak[3] = {1, 1, 1}, rise[3] = {1, 1, 1}, fall[3] = {-2, -2, -2};
    f32 scale0 = 0.5f, scale_slope = 0.75f, scale1 = 2.0f, scale_duration = 2.0f;
    f32 frame_step = 0.0f;

    PlainSystem() : p(Capacity) {}

    u32 next() {
        const u32 s = ra + rb + rc;
        u32 n = s * 2u;
        if (s & 0x70000000u)
            n |= 1u;
        ra = rb;
        rb = rc;
        rc = n;
        return ra;
    }
    f32 uniform() { return f32(next() % 10000u) / 10000.0f; }

    // Up Y: the wall round the vertical, radial flight.
    void emit_one() {
        const f32 sign = (next() & 1u) ? 1.0f : -1.0f;
        if (count == Capacity)
            return;
        ps_Particle& q = p[count++];
        f32 x = 2.0f * uniform() - 1.0f, z = 2.0f * uniform() - 1.0f;
        const f32 len = std::sqrt(x * x + z * z);
        if (len > 1e-6f)
            x /= len, z /= len;
        const f32 h = uniform() * 0.8f;
        const f32 speed = 1.0f + 4.0f * uniform();
        q.position = Vector3(x * 0.5f, h, z * 0.5f);
        q.velocity = Vector3(x * speed, 0.0f, z * speed);
        q.acceleration = Vector3(0, -1, 0);
        q.size = Vector2(1, 1);
        q.scale = Vector2(1, 1);
        q.color[0] = q.color[1] = q.color[2] = q.color[3] = 1.0f;
        q.age = 0.0f;
        q.age_rate = 1.0f;
        q.rotation = 0.0f;
        q.frame = 0.0f;
        q.rotation_sign = sign;
        q.alive = 1;
    }

    static f32 clamp01(f32 v) { return v <= -0.001f ? 0.0f : (v >= 1.001f ? 1.0f : v); }

    void step(f32 dt) {
        timer -= dt;
        if (timer < -1e-6f) {
            const u32 steps = u32(std::fabs(timer * 5000.0f)) + 1;
            for (u32 e = 0; e < steps && timer < -1e-6f; ++e) {
                emit_one();
                timer += 1.0f / 5000.0f;
            }
        }
        const f32 half = 0.5f * dt * dt;
        u32 i = 0;
        while (i < count) {
            ps_Particle& q = p[i];
            q.position += q.velocity * dt + q.acceleration * half;
            q.velocity += q.acceleration * dt;
            q.age += q.age_rate * dt;
            if (q.age >= 2.0f) {
                q = p[--count];
                continue;
            }
            q.frame += frame_step; // no animation: 0, as the preset's
            if (q.age < peak_time) {
                for (u32 k = 0; k < 3; ++k)
                    q.color[k] = clamp01(initial[k] + q.age * rise[k]);
            } else {
                const f32 t = q.age - peak_time;
                for (u32 k = 0; k < 3; ++k)
                    q.color[k] = clamp01(peak[k] + (t > 1.0f ? 1.0f : t) * fall[k]);
            }
            q.color[3] = clamp01(q.color[3]);
            const f32 sc = q.age < scale_duration ? scale0 + q.age * scale_slope : scale1;
            q.scale = Vector2(sc, sc);
            ++i;
        }
    }
};

void report(benchmark::State& state, i32 before, f64 particles) {
    state.counters["allocs_per_step"] = f64(allocs_now() - before) / f64(state.iterations());
    state.counters["ns_per_particle"] =
        benchmark::Counter(particles * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["particles"] = particles / f64(state.iterations());
}

void BM_TreasureSparklesStep(benchmark::State& state) {
    if (!g_system) {
        state.SkipWithError("the particle system could not be configured");
        return;
    }
    for (u32 i = 0; i < WarmSteps; ++i)
        g_system->simulate(Dt, true);
    f64 particles = 0.0;
    const i32 before = allocs_now();
    for (auto _ : state) {
        g_system->simulate(Dt, true);
        particles += g_system->particle_count();
    }
    report(state, before, particles);
}
BENCHMARK(BM_TreasureSparklesStep)->Unit(benchmark::kMicrosecond);

void BM_PlainSparklesLoop(benchmark::State& state) {
    PlainSystem plain;
    for (u32 i = 0; i < WarmSteps; ++i)
        plain.step(Dt);
    f64 particles = 0.0;
    const i32 before = allocs_now();
    for (auto _ : state) {
        plain.step(Dt);
        particles += plain.count;
    }
    report(state, before, particles);
}
BENCHMARK(BM_PlainSparklesLoop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
