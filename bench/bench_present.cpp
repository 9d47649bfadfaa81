// Present of a 1280 x 720 back buffer through the Direct3D 9 stand-in (the core's call, the OpenGL
// backend's flipped blit into the window and the swap) against the same blit and swap issued directly on a
// context and framebuffer of our own, in the same run, the measuring thread pinned to one core once both contexts
// exist (their rasteriser threads keep every processor of the process). Both run on SDL's offscreen
// driver with Mesa's llvmpipe and LP_NUM_THREADS=2, into windows of the back buffer's size; every
// iteration ends with glFinish on both sides, so that the rasteriser's work of the frame is inside it.
// Nothing is allocated per frame on either side.
#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include "BenchGL.h"

#include <SDL.h>

namespace {

constexpr UINT Width = 1280;
constexpr UINT Height = 720;

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

struct Through {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    d3d9::GLBackend* gl = nullptr;
};

struct Direct {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    d3d9::GL gl;
    GLuint texture = 0;
    GLuint fbo = 0;
};

Through g_through;
Direct g_direct;

void prepare_through() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = "Tarvos Present Bench";
    RegisterClassExA(&wc);
    g_through.window = CreateWindowExA(0, wc.lpszClassName, "present", WS_POPUP, 0, 0, Width, Height, nullptr, nullptr,
                                       nullptr, nullptr);
    d3d9::select_backend(d3d9::backendOpenGL);
    g_through.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!g_through.window || !g_through.d3d)
        return;
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = Width;
    p.BackBufferHeight = Height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (g_through.d3d->CreateDevice(0, D3DDEVTYPE_HAL, g_through.window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                    &g_through.device) != D3D_OK)
        return;
    g_through.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0);
    g_through.gl = d3d9::GLBackend::of(g_through.device);
}

// The same objects the backend makes for its back buffer: an RGB8 texture in a framebuffer, a D16
// renderbuffer beside it.
void prepare_direct() {
    g_direct.window = SDL_CreateWindow("direct", 0, 0, Width, Height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!g_direct.window)
        return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    g_direct.context = SDL_GL_CreateContext(g_direct.window);
    d3d9::GL& gl = g_direct.gl;
    if (!g_direct.context || !gl.load())
        return;
    SDL_GL_SetSwapInterval(0);
    gl.GenTextures(1, &g_direct.texture);
    gl.BindTexture(GL_TEXTURE_2D, g_direct.texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, Width, Height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    GLuint depth = 0;
    gl.GenRenderbuffers(1, &depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, Width, Height);
    gl.GenFramebuffers(1, &g_direct.fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, g_direct.fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_direct.texture, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Finish();
}

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    prepare_through();
    prepare_direct();
}

void present_through_device(benchmark::State& state) {
    if (!g_through.gl || !g_through.gl->make_current()) {
        state.SkipWithError("no device on the OpenGL backend");
        return;
    }
    auto finish = g_direct.gl.Finish;
    for (auto _ : state) {
        if (g_through.device->Present(nullptr, nullptr, nullptr, nullptr) != D3D_OK) {
            state.SkipWithError("Present failed");
            return;
        }
        finish();
    }
}

void blit_and_swap_directly(benchmark::State& state) {
    d3d9::GL& gl = g_direct.gl;
    if (!g_direct.fbo || SDL_GL_MakeCurrent(g_direct.window, g_direct.context) != 0) {
        state.SkipWithError("no GL context of our own");
        return;
    }
    for (auto _ : state) {
        gl.Disable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g_direct.fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.BlitFramebuffer(0, 0, Width, Height, 0, Height, Width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(g_direct.window);
        gl.BindFramebuffer(GL_FRAMEBUFFER, g_direct.fbo);
        gl.Finish();
    }
}

BENCHMARK(present_through_device)->Unit(benchmark::kMicrosecond);
BENCHMARK(blit_and_swap_directly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run_gl(argc, argv, prepare);
}
