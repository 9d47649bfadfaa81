// One particle system of 10,000 camera-facing particles drawn by the batch renderer on the null backend (call log
// off), against a plain loop that writes the same six vertices per particle (corners along the camera's axes,
// the whole frame's texture coordinates, the packed colour) into a buffer of the renderer's size and issues the
// same primitive_up calls, one per 170 particles. Both sides reuse their memory; the counter reports the
// allocations per frame (engine heap, both general allocators).
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Render.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "BenchMain.h"
#include "BenchVideo.h"

#include <string>
#include <vector>

namespace {

constexpr u32 Particles = 10000;

HWND g_window = nullptr;
DataTree g_tree;
RenderDX9* g_render = nullptr;
cam::Camera g_camera;
ps_Container g_container;
std::vector<ps_Render::Vertex> g_plain;

void prepare() {
    DataTree::Node* node = bench::open_video_window("BenchParticles", "particles", 64, g_window, g_tree);
    const std::string package = TARVOS_BASE_RP_PACKAGE;
    ResourceCache* cache = ResourceCache::Instance();
    cache->search_paths().add(package.substr(0, package.rfind('/')).c_str());
    d3d9::select_backend(d3d9::backendNull);
    VideoSystem* video = VideoSystem::Instance();
    if (!video->initialize(node) || !cache->load_package("BaseRP") || !cache->load_package("effects"))
        return;
    if (d3d9::NullBackend* null = d3d9::NullBackend::of(video->render()->d3d_device()))
        null->set_logging(false);
    if (!ps_Container::set_memory_size(2 * ps_Container::DefaultMemorySize) || !ps_Render::create_instance())
        return;
    g_camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -50));
    ps_Render::set_camera(&g_camera);
    TextureImage::Frame frame;
    frame.ub = frame.vb = 1.0f;
    ps_Render::instance()->set_texture(frame, ps_Render::BlendingAlpha);
    g_container.set_capacity(Particles);
    if (!g_container.allocate())
        return;
    for (u32 i = 0; i < Particles; ++i) {
        ps_Particle* p = g_container.append();
        *p = ps_Particle{};
        p->alive = 1;
        p->position = Vector3(f32(i % 100) * 0.5f, f32(i / 100 % 10), f32(i / 1000));
        p->color[0] = 1.0f, p->color[1] = f32(i % 7) / 7.0f, p->color[2] = 0.5f, p->color[3] = 0.75f;
        p->size = Vector2(0.25f, 0.5f);
        p->scale = Vector2(1.0f, 1.0f);
        p->rotation_sign = 1.0f;
    }
    g_plain.resize(ps_Render::BatchVCount);
    g_render = video->render();
}

i32 allocs_now() {
    return MemoryManager::std_allocator()->stats().alloc + MemoryManager::tmp_allocator()->stats().alloc;
}

void report(benchmark::State& state, i32 before) {
    state.counters["allocs_per_frame"] = f64(allocs_now() - before) / f64(state.iterations());
    state.SetItemsProcessed(i64(state.iterations()) * Particles);
}

void BM_RenderBatch(benchmark::State& state) {
    if (!g_render) {
        state.SkipWithError("no video system on the null backend");
        return;
    }
    ps_RenderParams params;
    params.opacity = 0.9f;
    ps_Render* renderer = ps_Render::instance();
    const i32 before = allocs_now();
    for (auto _ : state)
        renderer->render_batch(g_container, params, g_render);
    report(state, before);
}
BENCHMARK(BM_RenderBatch)->Unit(benchmark::kMicrosecond);

// A byte of a colour channel, clamped.
u32 byte_of(f32 v) {
    return v <= 0.0f ? 0u : v >= 1.0f ? 255u : u32(v * 255.0f);
}

void BM_PlainVertexLoop(benchmark::State& state) {
    if (!g_render) {
        state.SkipWithError("no video system on the null backend");
        return;
    }
    const Vector3 right = g_camera.side(), up = g_camera.up();
    const f32 opacity = 0.9f;
    const i32 before = allocs_now();
    for (auto _ : state) {
        ps_Render::Vertex* v = g_plain.data();
        u32 batch = 0;
        for (u32 i = 0; i < Particles; ++i) {
            const ps_Particle& p = g_container[i];
            const f32 sx = p.size.x * p.scale.x, sy = p.size.y * p.scale.y;
            const u32 color = byte_of(p.color[3] * opacity) << 24 | byte_of(p.color[0]) << 16 |
                              byte_of(p.color[1]) << 8 | byte_of(p.color[2]);
            const Vector3& c = p.position;
            const ps_Render::Vertex q[4] = {
                {c.x + sx * right.x - sy * up.x, c.y + sx * right.y - sy * up.y, c.z + sx * right.z - sy * up.z, 0, 0,
                 color},
                {c.x - sx * right.x - sy * up.x, c.y - sx * right.y - sy * up.y, c.z - sx * right.z - sy * up.z, 1, 0,
                 color},
                {c.x - sx * right.x + sy * up.x, c.y - sx * right.y + sy * up.y, c.z - sx * right.z + sy * up.z, 1, 1,
                 color},
                {c.x + sx * right.x + sy * up.x, c.y + sx * right.y + sy * up.y, c.z + sx * right.z + sy * up.z, 0, 1,
                 color}};
            v[0] = q[0], v[1] = q[1], v[2] = q[2], v[3] = q[0], v[4] = q[2], v[5] = q[3];
            v += 6;
            if (++batch == ps_Render::ParticlesPerDraw || i + 1 == Particles) {
                g_render->primitive_up(4, batch * 2, g_plain.data(), sizeof(ps_Render::Vertex));
                v = g_plain.data();
                batch = 0;
            }
        }
    }
    report(state, before);
}
BENCHMARK(BM_PlainVertexLoop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
