// One frame of the program's placeholder scene at 1280 x 720, from begin to present: through the stage the
// program draws it with (VideoSystem's RenderDX9 and its state cache, the Direct3D 9 stand-in's core and the
// OpenGL backend, with the content package the build writes), against the same GL calls issued directly on a
// context and framebuffer of our own: the clear, the Gouraud triangle and the textured quad from user memory
// through a ring buffer with two programs of our own, then the flipped blit into the window and the swap.
// Both run on SDL's offscreen driver with Mesa's llvmpipe and LP_NUM_THREADS=2; every iteration ends with
// glFinish on both sides, so that the rasteriser's work of the frame is inside it. The result is reported
// in milliseconds per frame (wall clock) for both.
#include "Core/app/Core.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Shell/_MainPCScene.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include "BenchGL.h"
#include "BenchMain.h"

#include <SDL.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#ifndef TARVOS_BENCH_DATA_DIR
#error "the benchmark needs TARVOS_BENCH_DATA_DIR and TARVOS_BENCH_PACKAGE_DIR"
#endif

namespace {

constexpr u32 Width = 1280;
constexpr u32 Height = 720;
constexpr u32 RingBytes = 1u << 16;

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

struct Through {
    HWND window = nullptr;
    SceneStage stage;
    d3d9::GLBackend* gl = nullptr;
} g_through;

struct Direct {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    d3d9::GL gl;
    GLuint fbo = 0;
    GLuint colour_program = 0, texture_program = 0;
    GLuint texture = 0;
    GLuint ring = 0;
    u32 used = 0;
    SceneNumbers scene;
} g_direct;

void prepare_through() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = "Tarvos Smoke Frame Bench";
    RegisterClassExA(&wc);
    g_through.window = CreateWindowExA(0, wc.lpszClassName, "smoke frame", WS_POPUP, 0, 0, Width, Height, nullptr,
                                       nullptr, nullptr, nullptr);
    if (!g_through.window)
        return;
    Core* core = Core::Instance();
    WindowServices services;
    services.client_size = &win32::client_size;
    core->set_window_services(services);
    core->set_window(g_through.window, 0);
    core->set_window(g_through.window, 1);
    d3d9::select_backend(d3d9::backendOpenGL);
    ResourceCache::Instance()->initialize();
    ResourceCache::Instance()->search_paths().add(TARVOS_BENCH_PACKAGE_DIR);
    if (!VideoSystem::Instance()->initialize(nullptr) || !VideoSystem::Instance()->render())
        return;
    g_through.stage.initialize();
    g_through.gl = d3d9::GLBackend::of(VideoSystem::Instance()->render()->d3d_device());
}

// Pixels of the back buffer to clip space, with the half-pixel offset D3D's pixel centres need and D3D's
// top row in row 0 of the framebuffer.
constexpr const char* ToClip = "uniform vec2 size;\n"
                               "vec4 to_clip(vec4 p) {\n"
                               "\treturn vec4((2.0 * p.x + 1.0) / size.x - 1.0, (2.0 * p.y + 1.0) / size.y - 1.0,\n"
                               "\t            p.z, 1.0);\n"
                               "}\n";

void prepare_direct() {
    g_direct.window = SDL_CreateWindow("direct", 0, 0, Width, Height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!g_direct.window)
        return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    g_direct.context = SDL_GL_CreateContext(g_direct.window);
    d3d9::GL& gl = g_direct.gl;
    if (!g_direct.context || !gl.load() || !read_scene(TARVOS_BENCH_DATA_DIR "/smoke-scene.json", g_direct.scene))
        return;
    SDL_GL_SetSwapInterval(0);
    // The back buffer as the backend makes it: an RGB8 texture and a D16 renderbuffer in a framebuffer.
    GLuint colour = 0, depth = 0;
    gl.GenTextures(1, &colour);
    gl.BindTexture(GL_TEXTURE_2D, colour);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, Width, Height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.GenRenderbuffers(1, &depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, Width, Height);
    gl.GenFramebuffers(1, &g_direct.fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, g_direct.fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // The quad's texture: the texels of the package's DDS (32-bit, after its 128-byte header).
    std::ifstream in(TARVOS_BENCH_PACKAGE_DIR "/../data/smoke-quad.dds", std::ios::binary);
    const std::vector<char> dds((std::istreambuf_iterator<char>(in)), {});
    const SceneNumbers& s = g_direct.scene;
    if (dds.size() < 128 + size_t(s.quad_width) * s.quad_height * 4)
        return;
    gl.GenTextures(1, &g_direct.texture);
    gl.BindTexture(GL_TEXTURE_2D, g_direct.texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(s.quad_width), GLsizei(s.quad_height), 0, GL_BGRA,
                  GL_UNSIGNED_BYTE, dds.data() + 128);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const std::string colour_vs = std::string("#version 120\nattribute vec4 position;\nattribute vec4 extra;\n") +
                                  ToClip + "void main() { gl_Position = to_clip(position); gl_FrontColor = extra; }\n";
    const std::string texture_vs = std::string("#version 120\nattribute vec4 position;\nattribute vec4 extra;\n") +
                                   ToClip +
                                   "varying vec2 uv;\n"
                                   "void main() { gl_Position = to_clip(position); uv = extra.xy; }\n";
    g_direct.colour_program = bench::link_glsl_pair(
        gl, colour_vs.c_str(), "#version 120\nvoid main() { gl_FragColor = gl_Color; }\n", {"position", "extra"});
    g_direct.texture_program = bench::link_glsl_pair(gl, texture_vs.c_str(),
                                                     "#version 120\nuniform sampler2D image;\nvarying vec2 uv;\n"
                                                     "void main() { gl_FragColor = texture2D(image, uv); }\n",
                                                     {"position", "extra"});
    gl.GenBuffers(1, &g_direct.ring);
    gl.BindBuffer(GL_ARRAY_BUFFER, g_direct.ring);
    gl.BufferData(GL_ARRAY_BUFFER, RingBytes, nullptr, GL_STREAM_DRAW);
    gl.Finish();
}

void direct_frame();

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    // The stage reads its scene from the working directory, as the program does from data/.
    if (chdir(TARVOS_BENCH_DATA_DIR) != 0)
        return;
    prepare_through();
    prepare_direct();
    // A few frames on each side first: llvmpipe compiles each program's code at its first draws.
    for (int i = 0; i < 5; ++i) {
        if (g_through.gl && g_through.gl->make_current()) {
            g_through.stage.draw();
            g_direct.gl.Finish();
        }
        if (g_direct.colour_program && g_direct.texture_program &&
            SDL_GL_MakeCurrent(g_direct.window, g_direct.context) == 0) {
            g_direct.gl.EnableVertexAttribArray(0);
            g_direct.gl.EnableVertexAttribArray(1);
            g_direct.gl.Enable(GL_DEPTH_TEST);
            direct_frame();
        }
    }
}

void frame_through_video_system(benchmark::State& state) {
    if (!g_through.gl || !g_through.gl->make_current()) {
        state.SkipWithError("no video system on the OpenGL backend");
        return;
    }
    auto finish = g_direct.gl.Finish;
    for (auto _ : state) {
        g_through.stage.draw();
        finish();
    }
}

// Writes the vertices into the ring buffer and points attributes 0 and 1 at them (three floats of position,
// then four normalised bytes or two floats).
template <class V> void stream(d3d9::GL& gl, const V* vertices, u32 count, GLint size, GLenum type, GLboolean norm) {
    const u32 bytes = u32(sizeof(V) * count);
    gl.BindBuffer(GL_ARRAY_BUFFER, g_direct.ring);
    if (g_direct.used + bytes > RingBytes) {
        gl.BufferData(GL_ARRAY_BUFFER, RingBytes, nullptr, GL_STREAM_DRAW);
        g_direct.used = 0;
    }
    gl.BufferSubData(GL_ARRAY_BUFFER, g_direct.used, bytes, vertices);
    const uintptr_t at = g_direct.used;
    g_direct.used += (bytes + 15) & ~15u;
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<const void*>(at));
    gl.VertexAttribPointer(1, size, type, norm, sizeof(V), reinterpret_cast<const void*>(at + 12));
}

struct ColourVertex {
    f32 x, y, z;
    u32 colour;
};
struct QuadVertex {
    f32 x, y, z, u, v;
};

// One frame of the direct side, from the scene's numbers.
void direct_frame() {
    d3d9::GL& gl = g_direct.gl;
    const SceneNumbers& s = g_direct.scene;
    ColourVertex triangle[3];
    for (u32 i = 0; i < 3; ++i)
        triangle[i] = {s.triangle[i].x, s.triangle[i].y, 0.5f, s.triangle[i].colour};
    const f32 left = s.quad_left - 0.5f, top = s.quad_top - 0.5f;
    const f32 right = left + f32(s.quad_width), bottom = top + f32(s.quad_height);
    const QuadVertex quad[4] = {
        {left, top, 0.5f, 0, 0}, {right, top, 0.5f, 1, 0}, {left, bottom, 0.5f, 0, 1}, {right, bottom, 0.5f, 1, 1}};
    gl.BindFramebuffer(GL_FRAMEBUFFER, g_direct.fbo);
    gl.Viewport(0, 0, Width, Height);
    gl.ClearColor(f32((s.clear >> 16) & 0xFF) / 255.0f, f32((s.clear >> 8) & 0xFF) / 255.0f,
                  f32(s.clear & 0xFF) / 255.0f, 1.0f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.UseProgram(g_direct.colour_program);
    gl.Uniform2f(gl.GetUniformLocation(g_direct.colour_program, "size"), f32(Width), f32(Height));
    stream(gl, triangle, 3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.UseProgram(g_direct.texture_program);
    gl.Uniform2f(gl.GetUniformLocation(g_direct.texture_program, "size"), f32(Width), f32(Height));
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, g_direct.texture);
    gl.Uniform1i(gl.GetUniformLocation(g_direct.texture_program, "image"), 0);
    stream(gl, quad, 4, 2, GL_FLOAT, GL_FALSE);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g_direct.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.BlitFramebuffer(0, 0, Width, Height, 0, Height, Width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(g_direct.window);
    gl.Finish();
}

void same_gl_calls_directly(benchmark::State& state) {
    if (!g_direct.colour_program || !g_direct.texture_program ||
        SDL_GL_MakeCurrent(g_direct.window, g_direct.context) != 0) {
        state.SkipWithError("no GL context of our own");
        return;
    }
    for (auto _ : state)
        direct_frame();
}

BENCHMARK(frame_through_video_system)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(same_gl_calls_directly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const int result = bench::run(argc, argv, prepare);
    g_through.stage.uninitialize();
    VideoSystem::Instance()->uninitialize();
    return result;
}
