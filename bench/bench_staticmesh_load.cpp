// Loading a package of 200 "StaticMesh2" records (about 32 MB: spheres of 3,726 vertices and 7,200 triangles,
// 162 KB each) through ResourceCache::load_package on the null backend of the video system, against reading
// the file with read into a reused buffer and copying each vertex and index payload into a freshly allocated
// buffer with memcpy (the buffers freed at the end of the iteration). Both read the file from the page cache.
// The cache, the pool and the engine heap are reused across iterations (the package is unloaded between
// them, outside the timing); the C heap keeps the memory it frees, so neither side takes first-touch faults
// again once warm. The engine's row includes parsing the records, loading the materials, creating the vertex
// and index buffers on the device and binding the materials.
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_StaticMesh.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_NullBackend.h"
#include "tools/package_builder.h"

#include "BenchMain.h"
#include "BenchStaticMesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr u32 Meshes = 200;
constexpr u32 Bands = 45, Segments = 80;

std::string g_dir, g_file;
// Where each record's vertex and index bytes lie in the file, and their sizes.
struct Payload {
    u64 at;
    u32 bytes;
};
std::vector<Payload> g_payloads;
bool g_world = false;

// Finds every payload's file offset: the records' bytes appear in the file as written (stored, not packed).
bool locate(const std::vector<u8>& file, const std::vector<std::vector<u8>>& records,
            const std::vector<Payload>& inside) {
    u64 from = 0;
    for (u32 i = 0; i < records.size(); ++i) {
        const std::vector<u8>& r = records[i];
        const u8* hit = nullptr;
        for (u64 p = from; p + r.size() <= file.size(); ++p)
            if (file[p] == r[0] && std::memcmp(&file[p], r.data(), r.size()) == 0) {
                hit = &file[p];
                break;
            }
        if (!hit)
            return false;
        const u64 base = u64(hit - file.data());
        g_payloads.push_back({base + inside[2 * i].at, inside[2 * i].bytes});
        g_payloads.push_back({base + inside[2 * i + 1].at, inside[2 * i + 1].bytes});
        from = base + r.size();
    }
    return true;
}

void prepare() {
    char folder[] = "/tmp/bench_staticmesh_XXXXXX";
    if (!mkdtemp(folder))
        return;
    g_dir = folder;
    ResourceCache::Instance()->initialize();
    const std::string base = TARVOS_BASE_RP_PACKAGE;
    ResourceCache::Instance()->search_paths().add(base.substr(0, base.rfind('/')).c_str());
    ResourceCache::Instance()->search_paths().add(g_dir.c_str());
    g_world = VideoSystem::Instance()->initialize(nullptr) && VisualWorld3D::Instance()->initialize(nullptr);
    if (!g_world) {
        std::fprintf(stderr, "bench_staticmesh_load: no visual world on the null backend\n");
        return;
    }
    // The call log would format every call's text, and every read-only lock (each buffer's saved copy is read
    // back so) would keep a copy of its bytes to check them: both off, as for the other null-backend rows.
    if (d3d9::NullBackend* null = d3d9::NullBackend::of(VideoSystem::Instance()->render()->d3d_device())) {
        null->set_logging(false);
        null->set_readonly_checks(false);
    }
    tp25::Package package;
    std::vector<std::vector<u8>> records;
    std::vector<Payload> inside;
    for (u32 i = 0; i < Meshes; ++i) {
        u32 va = 0, vb = 0, ia = 0, ib = 0;
        records.push_back(bench::sphere_payload(Bands, Segments, 1.0f + 0.001f * f32(i),
                                                bench::lit_material(i % 4 == 3, 0.5f, 0.6f, 0.7f), &va, &vb, &ia, &ib));
        inside.push_back({va, vb});
        inside.push_back({ia, ib});
        package.add(VisualStaticMesh::ClassName, "mesh/" + std::to_string(i), VisualStaticMesh::Version,
                    records.back());
    }
    std::string error;
    g_file = g_dir + "/meshes.tp25";
    std::vector<u8> bytes;
    if (!tp25::write(package, bytes, error) || !tp25::write_file(package, g_file, error) ||
        !locate(bytes, records, inside)) {
        std::fprintf(stderr, "bench_staticmesh_load: %s\n", error.empty() ? "records not found" : error.c_str());
        g_file.clear();
        return;
    }
    std::fprintf(stderr, "bench_staticmesh_load: package of %.1f MB\n", f64(bytes.size()) / (1024.0 * 1024.0));
}

void cleanup() {
    if (g_world) {
        ResourceCache::Instance()->unload_all_packages();
        VisualWorld3D::Instance()->uninitialize();
        VideoSystem::Instance()->uninitialize();
    }
    ResourceCache::Instance()->uninitialize();
    if (!g_dir.empty())
        std::system(("rm -rf '" + g_dir + "'").c_str());
}

void bm_staticmesh_package_load(benchmark::State& state) {
    if (g_file.empty()) {
        state.SkipWithError("no package");
        return;
    }
    ResourceCache* cache = ResourceCache::Instance();
    for (auto _ : state) {
        if (!cache->load_package("meshes")) {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        cache->unload_package("meshes");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Meshes);
}

void bm_read_and_copy_payloads(benchmark::State& state) {
    if (g_file.empty()) {
        state.SkipWithError("no package");
        return;
    }
    std::vector<u8> file;
    std::vector<void*> copies(g_payloads.size());
    u64 checksum = 0;
    for (auto _ : state) {
        if (!bench::read_whole_file(g_file.c_str(), file)) {
            state.SkipWithError("cannot read the package");
            break;
        }
        for (size_t i = 0; i < g_payloads.size(); ++i) {
            copies[i] = std::malloc(g_payloads[i].bytes);
            std::memcpy(copies[i], file.data() + g_payloads[i].at, g_payloads[i].bytes);
            checksum += static_cast<const u8*>(copies[i])[0];
        }
        for (void* p : copies)
            std::free(p);
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * Meshes);
}

BENCHMARK(bm_staticmesh_package_load)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_read_and_copy_payloads)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::keep_c_heap_memory();
    const int result = bench::run(argc, argv, prepare);
    cleanup();
    return result;
}
