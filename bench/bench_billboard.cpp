// 10,000 billboards in runs over 8 textures, drawn into the shared batch and flushed per frame on the null
// backend (call log off), against a plain loop that writes the same 60,000 vertices into a buffer it keeps and
// issues the same primitive_up calls (one per 171 quads of a texture's run, as the batch splits them) with the same
// vertex declaration. The base pipeline package is loaded and a scene is open for the whole run, so every draw of
// both sides reaches the backend; the counter reports the draws per frame the backend took (64 on each side). Both
// sides reuse their memory: after the first frame nothing is allocated.
#include "Core/ct/Handle.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "BenchMain.h"
#include "BenchVideo.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 Billboards = 10000;
constexpr u32 Textures = 8;
constexpr u32 QuadsPerDraw = 171; // the batch holds 1026 vertices when it flushes

HWND g_window = nullptr;
DataTree g_tree;
RenderDX9* g_render = nullptr;
d3d9::NullBackend* g_null = nullptr;
VertexDecl_ref g_decl;
std::vector<std::unique_ptr<DynamicBillboard>> g_boards;
std::vector<DynamicBillboard::Vertex> g_plain;

// The draws the backend took per frame.
void report(benchmark::State& state, u32 draws_before) {
    state.counters["draws_per_frame"] = f64(g_null->draws() - draws_before) / f64(state.iterations());
    state.SetItemsProcessed(i64(state.iterations()) * Billboards);
}

Texture_ref texture(u32 i) {
    return Texture_ref{Handle(0x3FFF0F00u + i)};
}

void prepare() {
    DataTree::Node* node = bench::open_video_window("BenchBillboard", "billboards", 64, g_window, g_tree);
    const std::string package = TARVOS_BASE_RP_PACKAGE;
    ResourceCache* cache = ResourceCache::Instance();
    cache->search_paths().add(package.substr(0, package.rfind('/')).c_str());
    d3d9::select_backend(d3d9::backendNull);
    VideoSystem* video = VideoSystem::Instance();
    if (!video->initialize(node) || !cache->load_package("BaseRP"))
        return;
    g_decl = video->get_vertex_decl("VDecl/PNTC");
    g_null = d3d9::NullBackend::of(video->render()->d3d_device());
    if (g_decl.handle.is_null() || !g_null)
        return;
    g_null->set_logging(false);
    g_render = video->render();
    g_render->begin();
    g_boards.reserve(Billboards);
    for (u32 i = 0; i < Billboards; ++i) {
        auto b = std::make_unique<DynamicBillboard>();
        Matrix4 at;
        at.m[3] = f32(i % 100);
        at.m[7] = f32(i / 100 % 10);
        at.m[11] = f32(i / 1000);
        b->set_local_xform(at);
        b->set_image_uv(texture(i * Textures / Billboards), Vector2(0, 0), Vector2(1, 1), false);
        g_boards.push_back(std::move(b));
    }
    g_plain.resize(size_t(QuadsPerDraw) * 6);
}

void BM_BillboardBatch(benchmark::State& state) {
    if (!g_render) {
        state.SkipWithError("no video system on the null backend");
        return;
    }
    const u32 draws = g_null->draws();
    for (auto _ : state) {
        for (auto& b : g_boards)
            b->draw(*g_render, 1);
        DynamicBillboard::flush_batch();
    }
    report(state, draws);
}
BENCHMARK(BM_BillboardBatch)->Unit(benchmark::kMicrosecond);

// The same vertices (centre, corner, texture coordinates, colour) written by a loop into a buffer of one draw, and
// the same draws with the same declaration.
void BM_PlainVertexLoop(benchmark::State& state) {
    if (!g_render) {
        state.SkipWithError("no video system on the null backend");
        return;
    }
    static constexpr f32 Corners[6][4] = {{-0.5f, 0.5f, 1, 0}, {0.5f, 0.5f, 0, 0},  {0.5f, -0.5f, 0, 1},
                                          {-0.5f, 0.5f, 1, 0}, {0.5f, -0.5f, 0, 1}, {-0.5f, -0.5f, 1, 1}};
    const u32 per_run = Billboards / Textures;
    const u32 draws = g_null->draws();
    for (auto _ : state) {
        g_render->set_vertex_decl(g_decl);
        for (u32 run = 0; run < Textures; ++run) {
            for (u32 first = 0; first < per_run; first += QuadsPerDraw) {
                const u32 quads = per_run - first < QuadsPerDraw ? per_run - first : QuadsPerDraw;
                DynamicBillboard::Vertex* v = g_plain.data();
                for (u32 q = 0; q < quads; ++q) {
                    const Vector3& c = g_boards[run * per_run + first + q]->world_position();
                    for (const auto& corner : Corners)
                        *v++ = {c.x, c.y, c.z, corner[0], corner[1], 0.0f, corner[2], corner[3], 0xFFFFFFFFu};
                }
                g_render->primitive_up(4, quads * 2, g_plain.data(), sizeof(DynamicBillboard::Vertex));
            }
        }
    }
    report(state, draws);
}
BENCHMARK(BM_PlainVertexLoop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
