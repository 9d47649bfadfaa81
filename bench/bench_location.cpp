// The demo level loaded and unloaded ten times through its location file (data/level/level-Demo.tc: the package
// "demo-level", its static scene, audio scene, markers, patrol graph, trigger, spawn points, clip mesh and area)
// against the same package loaded, the same scene built with its environment applied, the same audio scene loaded and
// the same clip mesh assigned directly, and all of it taken out again, ten times. Both run on the same modules the program
// registers, the video system on the Direct3D 9 stand-in's null backend (call log off) and the audio system on
// OpenAL Soft's loopback device, in the program's data folder (where the level's music lies). Pinned to one core;
// compare the medians of the interleaved repetitions (BenchMain.h); the ratio is location / direct.
#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/script/script_ScriptEnv.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Game3D/World/g_Location.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/v_StaticScene.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "BenchMain.h"
#include "BenchProgram.h"
#include "BenchVideo.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

#ifndef TARVOS_BENCH_DATA_DIR
#error "the benchmark needs TARVOS_BENCH_DATA_DIR and TARVOS_BENCH_PACKAGE_DIR"
#endif

namespace {

constexpr int Rounds = 10;
const std::string LocationFile = std::string(TARVOS_BENCH_DATA_DIR) + "/level/level-Demo.tc";

HWND g_window = nullptr;
DataTree g_config;
bool g_ready = false;

// The program's modules in its order, initialised with the clip mesh's collision group "world".
bool start_modules() {
    DataTree::Node* video = bench::open_video_window("BenchLocation", "location", 64, g_window, g_config);
    if (!g_window || !video)
        return false;
    const u32 modules = u32(g_config.get_node_id("/config/module"));
    const i32 list = g_config.add_node(u32(g_config.add_node(modules, "PhysWorld")), "collision-group-list");
    g_config.add_attribute(u32(g_config.add_node(u32(list), "group")), "name")->set_string(&g_config, "world");
    ResourceCache::Instance()->search_paths().add(TARVOS_BENCH_PACKAGE_DIR);
    return bench::start_program_modules(g_config);
}

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The level's music is read relative to the working directory, the program's data folder.
    if (chdir(TARVOS_BENCH_DATA_DIR) != 0)
        std::fprintf(stderr, "bench_location: cannot enter %s\n", TARVOS_BENCH_DATA_DIR);
    g_ready = start_modules();
    if (!g_ready)
        std::fprintf(stderr, "bench_location: the modules did not start\n");
    // Only problems are logged while timing.
    Log::set_level(2);
}

void BM_LocationLoadUnload(benchmark::State& state) {
    if (!g_ready) {
        state.SkipWithError("the modules did not start");
        return;
    }
    game3d::Location location;
    for (auto _ : state) {
        for (int i = 0; i < Rounds; ++i) {
            if (!location.load(LocationFile.c_str())) {
                state.SkipWithError("the demo level's location did not load");
                return;
            }
            location.unload();
        }
    }
    state.SetItemsProcessed(i64(state.iterations()) * Rounds);
}
BENCHMARK(BM_LocationLoadUnload)->Unit(benchmark::kMillisecond);

// The package, the scene, the audio scene and the clip mesh of the same level, directly.
void BM_DirectLoadUnload(benchmark::State& state) {
    if (!g_ready) {
        state.SkipWithError("the modules did not start");
        return;
    }
    ResourceCache* cache = ResourceCache::Instance();
    VisualWorld3D* world = VisualWorld3D::Instance();
    PhysWorld* physics = PhysWorld::Instance();
    AudioWorld3D* audio = AudioWorld3D::Instance();
    VisualStaticScene scene;
    for (auto _ : state) {
        for (int i = 0; i < Rounds; ++i) {
            if (!cache->load_package("demo-level") || !scene.build("level") ||
                !physics->assign_clipmesh("level/ground", "world", 20)) {
                state.SkipWithError("the demo level's package did not load");
                return;
            }
            scene.apply_environment(*world);
            audio->clear_ambients();
            audio->load_scene("demo-level");
            audio->clear_ambients();
            physics->release_clipmesh();
            scene.unload();
            cache->unload_package("demo-level");
        }
    }
    state.SetItemsProcessed(i64(state.iterations()) * Rounds);
}
BENCHMARK(BM_DirectLoadUnload)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
