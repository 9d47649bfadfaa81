// A debug-draw frame of 100,000 world-space lines on a 256 x 256 back buffer, on the OpenGL backend (Mesa's
// llvmpipe, LP_NUM_THREADS=2, SDL's offscreen driver): 100,000 DbgDraw::line calls and DbgDraw::render (the
// batch unlocked, set up and drawn with one call) against the same vertices drawn by direct GL 3.3 calls on the
// device's context: the vertices written into a plain array, one upload into a buffer object made once, one
// glDrawArrays, through a GLSL pair equivalent to the module's line shaders (four dot products with the rows of
// the view-projection; the vertex colour), the rows holding the placement the device adds to the module's program
// (D3D9's half-pixel offset and the turn for GL's lower-left origin), so both sides draw the same pixels and clip
// the same lines. Every iteration ends with glFinish on both sides.
//
// The batch's buffers grow to hold the frame during warm-up frames outside the timed loop (each doubling waits
// two renders), so nothing is allocated per frame on either side.
#include "Engine/DebugDraw/dbg_Draw.h"

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_GL.h"
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include "BenchGL.h"
#include "BenchMain.h"
#include "BenchVideo.h"

#include <vector>

namespace {

constexpr u32 Size = 256;
constexpr u32 Lines = 100000;

struct LineVertex {
    f32 x, y, z;
    u32 colour;
};

// The frame's lines in clip space (the view and projection are identities).
Vector3 g_from[Lines], g_to[Lines];
u32 g_colour[Lines];
LineVertex g_plain[Lines * 2];

constexpr const char* DirectVertex = "#version 120\n"
                                     "attribute vec3 position;\n"
                                     "attribute vec4 colour;\n"
                                     "uniform vec4 rows[4];\n"
                                     "void main()\n"
                                     "{\n"
                                     "\tvec4 p = vec4(position, 1.0);\n"
                                     "\tgl_Position = vec4(dot(p, rows[0]), dot(p, rows[1]), dot(p, rows[2]), "
                                     "dot(p, rows[3]));\n"
                                     "\tgl_FrontColor = colour;\n"
                                     "}\n";
constexpr const char* DirectPixel = "#version 120\n"
                                    "void main() { gl_FragColor = gl_Color; }\n";

struct Setup {
    HWND window = nullptr;
    DataTree tree;
    d3d9::GLBackend* backend = nullptr;
    d3d9::GL gl;
    GLuint program = 0, buffer = 0;
    bool ready = false;
} g;

void draw_frame(RenderDX9* render) {
    render->begin();
    for (u32 i = 0; i < Lines; ++i)
        DbgDraw::line(g_from[i], g_to[i], g_colour[i]);
    DbgDraw::render(render, Matrix4(), Matrix4());
    render->end();
}

bool prepare_direct() {
    d3d9::GL& gl = g.gl;
    if (!g.backend || !g.backend->make_current() || !gl.load())
        return false;
    g.program = bench::link_glsl_pair(gl, DirectVertex, DirectPixel, {"position", "colour"});
    if (!g.program)
        return false;
    gl.GenBuffers(1, &g.buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, g.buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(g_plain)), nullptr, GL_STREAM_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    for (u32 i = 0; i < Lines; ++i) {
        const f32 a = f32(i % 997) / 498.5f - 1.0f, b = f32((i * 7) % 991) / 495.5f - 1.0f;
        g_from[i] = {a, b, 0.5f};
        g_to[i] = {-b, a, 0.5f};
        g_colour[i] = 0xFF000000u | ((i * 0x010307u) & 0xFFFFFF);
    }
    DataTree::Node* const video = bench::open_video_window("Tarvos DbgDraw Bench", "dd", Size, g.window, g.tree);
    d3d9::select_backend(d3d9::backendOpenGL);
    const bool ok = g.window && VideoSystem::Instance()->initialize(video);
    d3d9::select_backend(d3d9::backendNull);
    RenderDX9* device = ok ? VideoSystem::Instance()->render() : nullptr;
    if (!device)
        return;
    g.backend = d3d9::GLBackend::of(device->d3d_device());
    DbgDraw::initialize(device);
    // Warm-up: frames until the world batch holds the whole frame, the shaders translated.
    for (int frame = 0; frame < 40 && DbgDraw::batch_view(DbgDraw::batchLine3D).size <= Lines * 2 * 16; ++frame)
        draw_frame(device);
    draw_frame(device);
    g.ready = prepare_direct() && DbgDraw::batch_view(DbgDraw::batchLine3D).size > Lines * 2 * 16;
}

void tear_down() {
    DbgDraw::uninitialize();
    if (VideoSystem::Instance()->is_initialized())
        VideoSystem::Instance()->uninitialize();
    ResourceCache::Instance()->unload_all_packages();
}

void dbgdraw_lines_on_gl(benchmark::State& state) {
    if (!g.ready || !g.backend->make_current()) {
        state.SkipWithError("no DbgDraw on the OpenGL backend");
        return;
    }
    RenderDX9* render = VideoSystem::Instance()->render();
    for (auto _ : state) {
        draw_frame(render);
        g.gl.Finish();
    }
    state.SetItemsProcessed(i64(state.iterations()) * Lines);
}

// The direct side inside a scene of the device, so that it draws into the device's back buffer with its
// viewport; the device's program and buffer binding are given back afterwards.
void direct_gl_calls(benchmark::State& state) {
    if (!g.ready || !g.backend->make_current()) {
        state.SkipWithError("no direct GL program");
        return;
    }
    d3d9::GL& gl = g.gl;
    RenderDX9* render = VideoSystem::Instance()->render();
    render->begin();
    GLint program = 0, buffer = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    gl.UseProgram(g.program);
    // The placement the device gives the module's lines: D3D9's pixel centres (x moved by half a pixel, 1 / W in
    // clip space) and rows turned for GL's lower-left origin (y' = 1 / H - y), so that both sides put the lines on
    // the same pixels and the draw clips the same ones at the edges of the window.
    const f32 rows[16] = {1, 0, 0, 1.0f / f32(Size), 0, -1, 0, 1.0f / f32(Size), 0, 0, 1, 0, 0, 0, 0, 1};
    gl.Uniform4fv(gl.GetUniformLocation(g.program, "rows"), 4, rows);
    gl.BindBuffer(GL_ARRAY_BUFFER, g.buffer);
    for (GLuint a = 0; a < 2; ++a)
        gl.EnableVertexAttribArray(a);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<const void*>(0));
    gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(LineVertex),
                           reinterpret_cast<const void*>(12));
    for (auto _ : state) {
        for (u32 i = 0; i < Lines; ++i) {
            g_plain[2 * i] = {g_from[i].x, g_from[i].y, g_from[i].z, g_colour[i]};
            g_plain[2 * i + 1] = {g_to[i].x, g_to[i].y, g_to[i].z, g_colour[i]};
        }
        gl.BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizeof(g_plain)), g_plain);
        gl.DrawArrays(GL_LINES, 0, GLsizei(Lines * 2));
        gl.Finish();
    }
    gl.UseProgram(GLuint(program));
    gl.BindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
    render->end();
    state.SetItemsProcessed(i64(state.iterations()) * Lines);
}

BENCHMARK(dbgdraw_lines_on_gl)->Unit(benchmark::kMicrosecond);
BENCHMARK(direct_gl_calls)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const int result = bench::run_gl(argc, argv, prepare);
    tear_down();
    return result;
}
