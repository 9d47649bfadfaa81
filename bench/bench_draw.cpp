// 1,000 user-memory draws of two triangles (a 24 x 24 pixel square of a 256 x 256 back buffer) with a
// texture change and a blend change between draws, through the Direct3D 9 stand-in (the core's checks and
// the OpenGL backend: default vertex program and fragment shader, the default declaration) against the same
// GL calls issued directly on the same context: the blend function, the vertices written into a ring
// buffer, the two attribute pointers and the draw. Every iteration ends with glFinish on both sides, so the
// rasteriser's work (Mesa's llvmpipe, LP_NUM_THREADS=2, SDL's offscreen driver) is inside it. The texture
// change binds the other of two 8 x 8 textures on both sides. Beside them, the core alone on the null
// backend (call log off), per draw. Nothing is allocated per draw on any side.
#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/d3d9/d3d9_NullBackend.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include "BenchGL.h"
#include "BenchMain.h"

#include <SDL.h>

namespace {

constexpr UINT Size = 256;
constexpr u32 Draws = 1000;
constexpr u32 RingBytes = 1u << 20;

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

struct Vertex {
    float x, y, z;
    u32 colour;
};

// The squares of the draws, along a diagonal, in clip space.
Vertex g_vertices[Draws][6];

const DWORD s_vs[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A,
                      0x900F0001, 0x00000014, 0x800F0009, 0x90E40000, 0xA0E40003, 0x00000001,
                      0xC00F0000, 0x80E40009, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF};
const DWORD s_ps[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};
const D3DVERTEXELEMENT9 s_decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                    D3DDECL_END()};

struct Setup {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* textures[2] = {};
};

Setup g_gl, g_null;
d3d9::GLBackend* g_backend = nullptr;

// The direct side's own objects on the device's context.
struct Direct {
    d3d9::GL gl;
    GLuint program = 0;
    GLuint ring = 0;
    GLuint textures[2] = {};
    u32 used = 0;
} g_direct;

bool prepare_device(Setup& s, HWND window) {
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = Size;
    p.BackBufferHeight = Size;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    s.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!s.d3d ||
        s.d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &s.device) != D3D_OK)
        return false;
    IDirect3DDevice9* d = s.device;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    if (d->CreateVertexShader(s_vs, &vs) != D3D_OK || d->CreatePixelShader(s_ps, &ps) != D3D_OK ||
        d->CreateVertexDeclaration(s_decl, &decl) != D3D_OK)
        return false;
    d->SetVertexShader(vs);
    d->SetPixelShader(ps);
    d->SetVertexDeclaration(decl);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    d->SetVertexShaderConstantF(3, identity, 4);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (IDirect3DTexture9*& texture : s.textures)
        if (d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK)
            return false;
    return true;
}

constexpr const char* DirectVertex = "#version 120\n"
                                     "attribute vec4 position;\n"
                                     "attribute vec4 colour;\n"
                                     "uniform vec2 offset;\n"
                                     "void main()\n"
                                     "{\n"
                                     "\tgl_Position = position;\n"
                                     "\tgl_Position.x += offset.x * gl_Position.w;\n"
                                     "\tgl_Position.y = offset.y * gl_Position.w - gl_Position.y;\n"
                                     "\tgl_FrontColor = colour;\n"
                                     "}\n";
constexpr const char* DirectPixel = "#version 120\nvoid main() { gl_FragColor = gl_Color; }\n";

void prepare_direct() {
    d3d9::GL& gl = g_direct.gl;
    if (!g_backend || !g_backend->make_current() || !gl.load())
        return;
    g_direct.program = bench::link_glsl_pair(gl, DirectVertex, DirectPixel, {"position", "colour"});
    gl.GenBuffers(1, &g_direct.ring);
    gl.BindBuffer(GL_ARRAY_BUFFER, g_direct.ring);
    gl.BufferData(GL_ARRAY_BUFFER, RingBytes, nullptr, GL_STREAM_DRAW);
    const u32 texels[64] = {};
    gl.GenTextures(2, g_direct.textures);
    for (GLuint texture : g_direct.textures) {
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    for (u32 i = 0; i < Draws; ++i) {
        const float x = -0.9f + float(i % 40) * 0.04f, y = -0.9f + float(i % 37) * 0.045f, w = 0.1875f;
        const u32 colour = 0x80000000u | (i * 0x010307u & 0xFFFFFF);
        const Vertex square[6] = {{x, y, 0.5f, colour}, {x + w, y, 0.5f, colour},     {x + w, y + w, 0.5f, colour},
                                  {x, y, 0.5f, colour}, {x + w, y + w, 0.5f, colour}, {x, y + w, 0.5f, colour}};
        std::copy(square, square + 6, g_vertices[i]);
    }
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = "Tarvos Draw Bench";
    RegisterClassExA(&wc);
    HWND window =
        CreateWindowExA(0, wc.lpszClassName, "draw", WS_POPUP, 0, 0, Size, Size, nullptr, nullptr, nullptr, nullptr);
    d3d9::select_backend(d3d9::backendOpenGL);
    if (window && prepare_device(g_gl, window))
        g_backend = d3d9::GLBackend::of(g_gl.device);
    d3d9::select_backend(d3d9::backendNull);
    if (prepare_device(g_null, nullptr))
        if (d3d9::NullBackend* null = d3d9::NullBackend::of(g_null.device))
            null->set_logging(false);
    prepare_direct();
}

// One frame's draws through the device.
bool draw_frame(IDirect3DDevice9* d, IDirect3DTexture9* const* textures) {
    d->BeginScene();
    for (u32 i = 0; i < Draws; ++i) {
        d->SetTexture(0, textures[i & 1]);
        d->SetRenderState(D3DRS_SRCBLEND, i & 1 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
        if (d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, g_vertices[i], sizeof(Vertex)) != D3D_OK)
            return false;
    }
    d->EndScene();
    return true;
}

void draws_through_device(benchmark::State& state) {
    if (!g_backend || !g_backend->make_current()) {
        state.SkipWithError("no device on the OpenGL backend");
        return;
    }
    auto finish = g_direct.gl.Finish;
    for (auto _ : state) {
        if (!draw_frame(g_gl.device, g_gl.textures)) {
            state.SkipWithError("a draw failed");
            return;
        }
        finish();
    }
    state.SetItemsProcessed(i64(state.iterations()) * Draws);
}

void same_gl_calls_directly(benchmark::State& state) {
    d3d9::GL& gl = g_direct.gl;
    if (!g_direct.program || !g_backend->make_current()) {
        state.SkipWithError("no GL program of our own");
        return;
    }
    GLint device_program = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &device_program);
    gl.UseProgram(g_direct.program);
    gl.Uniform2f(gl.GetUniformLocation(g_direct.program, "offset"), 1.0f / Size, 1.0f / Size);
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    for (auto _ : state) {
        for (u32 i = 0; i < Draws; ++i) {
            gl.ActiveTexture(GL_TEXTURE0);
            gl.BindTexture(GL_TEXTURE_2D, g_direct.textures[i & 1]);
            gl.BlendFunc(i & 1 ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            gl.BindBuffer(GL_ARRAY_BUFFER, g_direct.ring);
            if (g_direct.used + sizeof(g_vertices[i]) > RingBytes) {
                gl.BufferData(GL_ARRAY_BUFFER, RingBytes, nullptr, GL_STREAM_DRAW);
                g_direct.used = 0;
            }
            gl.BufferSubData(GL_ARRAY_BUFFER, g_direct.used, sizeof(g_vertices[i]), g_vertices[i]);
            const uintptr_t at = g_direct.used;
            g_direct.used += (sizeof(g_vertices[i]) + 15) & ~15u;
            gl.BindBuffer(GL_ARRAY_BUFFER, g_direct.ring);
            gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(at));
            gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                   reinterpret_cast<const void*>(at + 12));
            gl.DrawArrays(GL_TRIANGLES, 0, 6);
        }
        gl.Finish();
    }
    // The device's program again; its state cache no longer knows what GL holds, so its next draw sends it all.
    gl.UseProgram(GLuint(device_program));
    g_backend->forget_gl_state();
    state.SetItemsProcessed(i64(state.iterations()) * Draws);
}

void draws_through_core_on_null_backend(benchmark::State& state) {
    if (!g_null.device) {
        state.SkipWithError("no device on the null backend");
        return;
    }
    for (auto _ : state)
        if (!draw_frame(g_null.device, g_null.textures)) {
            state.SkipWithError("a draw failed");
            return;
        }
    state.SetItemsProcessed(i64(state.iterations()) * Draws);
}

BENCHMARK(draws_through_device)->Unit(benchmark::kMicrosecond);
BENCHMARK(same_gl_calls_directly)->Unit(benchmark::kMicrosecond);
BENCHMARK(draws_through_core_on_null_backend)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run_gl(argc, argv, prepare);
}
