// One frame of the program's stage at 1280 x 720, from begin to present, as the program draws it (the demo
// level, the triangle and the quad, the debug drawing and the post effect through VideoSystem's RenderDX9 and its
// state cache, the Direct3D 9 stand-in's core and the OpenGL backend, with the content packages the build
// writes), against the same GL calls replayed: the GL calls of one steady frame, recorded through the backend's
// table of entry points with the memory they read, issued through the real entry points (BenchGLRecord.h).
// Before timing, the replay must draw the frame's picture: the frame's back buffer is read back, filled with
// another colour, the calls are replayed and it is read back again; the two pictures must agree within 2/255
// in every channel, or the program reports the difference and stops.
//
// Both run on SDL's offscreen driver with Mesa's llvmpipe and LP_NUM_THREADS=2, in the same context; every
// iteration ends with glFinish on both sides, so that the rasteriser's work of the frame is inside it. The
// comparison is the main thread's CPU time per frame (the CPU column), ours against the replay; wall time is
// reported too. Neither side allocates per frame: the stage keeps its buffers and the record its copies.
#include "Core/app/Core.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Shell/_MainPCScene.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/d3d9/d3d9_GLHook.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include "BenchGL.h"
#include "BenchGLRecord.h"
#include "BenchMain.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#ifndef TARVOS_BENCH_DATA_DIR
#error "the benchmark needs TARVOS_BENCH_DATA_DIR and TARVOS_BENCH_PACKAGE_DIR"
#endif

namespace {

constexpr u32 Width = 1280;
constexpr u32 Height = 720;
// Warm-up frames: llvmpipe compiles each program's code at its first draws, and the stage makes its targets.
constexpr int WarmUpFrames = 8;

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

struct Bench {
    HWND window = nullptr;
    SceneStage stage;
    d3d9::GLBackend* gl = nullptr;
    bench::GLRecorder recorder;
    bool ready = false;
} g_bench;

bool open_stage() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = "Tarvos Smoke Frame Bench";
    RegisterClassExA(&wc);
    g_bench.window = CreateWindowExA(0, wc.lpszClassName, "smoke frame", WS_POPUP, 0, 0, Width, Height, nullptr,
                                     nullptr, nullptr, nullptr);
    if (!g_bench.window)
        return false;
    Core* core = Core::Instance();
    WindowServices services;
    services.client_size = &win32::client_size;
    core->set_window_services(services);
    core->set_window(g_bench.window, 0);
    core->set_window(g_bench.window, 1);
    d3d9::select_backend(d3d9::backendOpenGL);
    ResourceCache::Instance()->initialize();
    ResourceCache::Instance()->search_paths().add(TARVOS_BENCH_PACKAGE_DIR);
    if (!VideoSystem::Instance()->initialize(nullptr) || !VideoSystem::Instance()->render())
        return false;
    g_bench.stage.initialize();
    g_bench.gl = d3d9::GLBackend::of(VideoSystem::Instance()->render()->d3d_device());
    return g_bench.gl && g_bench.gl->make_current();
}

// Records one steady frame and checks that its replay draws the same picture; false, with the reason on
// stderr, otherwise.
bool record_and_check() {
    d3d9::GL* table = d3d9::gl_entry_points(VideoSystem::Instance()->render()->d3d_device());
    if (!table) {
        std::fprintf(stderr, "bench_smoke_frame: the device has no GL entry points\n");
        return false;
    }
    bench::GLRecorder& recorder = g_bench.recorder;
    for (int i = 0; i < WarmUpFrames; ++i)
        g_bench.stage.draw();
    recorder.attach(*table);
    recorder.start();
    g_bench.stage.draw();
    recorder.stop();
    recorder.detach();
    const d3d9::GL& gl = recorder.real();
    gl.Finish();
    if (!recorder.problem().empty()) {
        std::fprintf(stderr, "bench_smoke_frame: the frame cannot be replayed: %s\n", recorder.problem().c_str());
        return false;
    }
    const GLuint picture = recorder.picture_framebuffer();
    const GLint w = recorder.presented_width(), h = recorder.presented_height();
    if (!picture || w != GLint(Width) || h != GLint(Height)) {
        std::fprintf(stderr, "bench_smoke_frame: the frame presented no %u x %u back buffer (%d x %d)\n", Width, Height,
                     w, h);
        return false;
    }
    std::vector<u8> drawn, replayed;
    recorder.read_pixels(picture, w, h, drawn);
    const GLfloat magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    recorder.fill(picture, magenta);
    recorder.replay();
    gl.Finish();
    recorder.read_pixels(picture, w, h, replayed);
    u32 differing = 0, worst = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const u32 d = u32(std::abs(int(drawn[i]) - int(replayed[i])));
        worst = d > worst ? d : worst;
        differing += d > 2;
    }
    std::fprintf(stderr,
                 "bench_smoke_frame: %zu calls recorded; the replay %s the frame (%u channels off by more "
                 "than 2/255, at most %u)\n",
                 recorder.calls(), differing ? "does NOT draw" : "draws", differing, worst);
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR)
        std::fprintf(stderr, "bench_smoke_frame: the replay flags GL error 0x%04X\n", error);
    return differing == 0 && error == GL_NO_ERROR;
}

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    // The stage reads its scene from the working directory, as the program does from data/.
    if (chdir(TARVOS_BENCH_DATA_DIR) != 0 || !open_stage()) {
        std::fprintf(stderr, "bench_smoke_frame: no stage on the OpenGL backend\n");
        return;
    }
    g_bench.ready = record_and_check();
}

void stage_frame(benchmark::State& state) {
    if (!g_bench.ready || !g_bench.gl->make_current()) {
        state.SkipWithError("no stage, or a replay that differs");
        return;
    }
    auto finish = g_bench.recorder.real().Finish;
    for (auto _ : state) {
        g_bench.stage.draw();
        finish();
    }
}

void replayed_gl_calls(benchmark::State& state) {
    if (!g_bench.ready || !g_bench.gl->make_current()) {
        state.SkipWithError("no stage, or a replay that differs");
        return;
    }
    auto finish = g_bench.recorder.real().Finish;
    for (auto _ : state) {
        g_bench.recorder.replay();
        finish();
    }
}

BENCHMARK(stage_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(replayed_gl_calls)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (!bench::initialize(argc, argv, bench::DefaultRepetitions, false))
        return 1;
    prepare();
    if (!g_bench.ready)
        return 1;
    bench::pin_measuring_thread();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.stage.uninitialize();
    VideoSystem::Instance()->uninitialize();
    return 0;
}
