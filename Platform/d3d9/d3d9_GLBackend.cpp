// The OpenGL backend's start, adapter, device life, presentation and capture.
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_Device.h"

#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Platform/win32/win32_Support.h"

#include <SDL.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";
constexpr const char* CaptureVariable = "TARVOS_CAPTURE";
constexpr const char* SendAllVariable = "TARVOS_GL_SEND_ALL_STATE";

// The capture request_frame_capture asked for, empty when none waits.
char s_requested_capture[1024] = {};

void set_context_attributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
}

bool has_extension(const GL& gl, const char* name) {
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* extension = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// "4.5 (Compatibility Profile) Mesa 22.3.6" gives 22.3.6.0: the last group of dotted numbers, in the
// four 16-bit parts of a driver version, most significant first.
LARGE_INTEGER driver_version(const char* version) {
    u32 parts[4] = {};
    u32 found = 0;
    for (const char* p = version; p && *p;) {
        if (*p < '0' || *p > '9') {
            ++p;
            continue;
        }
        u32 group[4] = {};
        u32 count = 0;
        while (*p >= '0' && *p <= '9') {
            u32 value = 0;
            while (*p >= '0' && *p <= '9') {
                value = value * 10 + u32(*p - '0');
                if (value > 0xFFFF)
                    value = 0xFFFF;
                ++p;
            }
            if (count < 4)
                group[count++] = value;
            if (*p != '.' || p[1] < '0' || p[1] > '9')
                break;
            ++p;
        }
        if (count >= 2) {
            std::memcpy(parts, group, sizeof(parts));
            found = count;
        }
    }
    if (found == 0)
        return {0, 0};
    return {DWORD((parts[2] << 16) | parts[3]), LONG((parts[0] << 16) | parts[1])};
}

int swap_interval(UINT interval) {
    switch (interval) {
    case D3DPRESENT_INTERVAL_IMMEDIATE:
        return 0;
    case D3DPRESENT_INTERVAL_TWO:
        return 2;
    case D3DPRESENT_INTERVAL_THREE:
        return 3;
    case D3DPRESENT_INTERVAL_FOUR:
        return 4;
    default: // ONE and DEFAULT
        return 1;
    }
}

} // namespace

Backend* create_gl_backend() {
    return GLBackend::create();
}

GLBackend* GLBackend::of(IDirect3D9* d3d) {
    if (!d3d)
        return nullptr;
    Backend* backend = static_cast<Direct3D*>(d3d)->backend();
    return backend->kind() == backendOpenGL ? static_cast<GLBackend*>(backend) : nullptr;
}

GLBackend* GLBackend::of(IDirect3DDevice9* device) {
    if (!device)
        return nullptr;
    Backend* backend = static_cast<Device*>(device)->backend();
    return backend->kind() == backendOpenGL ? static_cast<GLBackend*>(backend) : nullptr;
}

// ---- start and adapter ----

GLBackend* GLBackend::create() {
    if (!win32::start_video())
        return nullptr;
    GLBackend* backend = new GLBackend();
    // Our own reference: the video stays while this backend lives, whatever the windows layer does.
    backend->_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!backend->_video) {
        Log::error(Channel, "OpenGL backend: SDL's video does not start: %s\n", SDL_GetError());
        delete backend;
        return nullptr;
    }
    if (!backend->probe()) {
        delete backend;
        return nullptr;
    }
    return backend;
}

bool GLBackend::probe() {
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        Log::error(Channel, "OpenGL backend: no OpenGL window on the \"%s\" video driver: %s\n",
                   SDL_GetCurrentVideoDriver(), SDL_GetError());
        return false;
    }
    set_context_attributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        Log::error(Channel, "OpenGL backend: no OpenGL 3.3 compatibility context: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        return false;
    }
    bool usable = _gl.load();
    if (usable) {
        GLint major = 0, minor = 0;
        _gl.GetIntegerv(GL_MAJOR_VERSION, &major);
        _gl.GetIntegerv(GL_MINOR_VERSION, &minor);
        const char* version = reinterpret_cast<const char*>(_gl.GetString(GL_VERSION));
        const char* renderer = reinterpret_cast<const char*>(_gl.GetString(GL_RENDERER));
        if (major * 10 + minor < 33) {
            Log::error(Channel, "OpenGL backend: OpenGL %d.%d, 3.3 needed\n", major, minor);
            usable = false;
        } else if (major * 10 + minor < 45 && !has_extension(_gl, "GL_ARB_clip_control")) {
            Log::error(Channel, "OpenGL backend: OpenGL %d.%d without ARB_clip_control\n", major, minor);
            usable = false;
        }
        StringUtil::format(_identifier.Driver, sizeof(_identifier.Driver), "%s", version ? version : "");
        StringUtil::format(_identifier.Description, sizeof(_identifier.Description), "%s", renderer ? renderer : "");
        StringUtil::format(_identifier.DeviceName, sizeof(_identifier.DeviceName), "\\\\.\\DISPLAY1");
        _identifier.DriverVersion = driver_version(version);
        GLint texture_size = 0, renderbuffer_size = 0, attributes = 0;
        _gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &texture_size);
        _gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer_size);
        _gl.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        const DWORD largest = DWORD(texture_size < renderbuffer_size ? texture_size : renderbuffer_size);
        _caps.DeviceType = D3DDEVTYPE_HAL;
        _caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
        _caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        _caps.AlphaCmpCaps = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                             D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
        _caps.TextureCaps = D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
        _caps.MaxTextureWidth = largest;
        _caps.MaxTextureHeight = largest;
        _caps.MaxPrimitiveCount = 0xFFFFFF;
        _caps.MaxVertexIndex = 0xFFFFFF;
        _caps.MaxStreams = attributes < 16 ? DWORD(attributes) : 16;
        _caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
        _caps.MaxVertexShaderConst = 256;
        _caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
        _caps.NumSimultaneousRTs = 1;
        usable = _gl.check("the adapter probe") == 0 && usable;
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    if (!usable)
        return false;

    SDL_DisplayMode desktop = {};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        _current = {UINT(desktop.w), UINT(desktop.h), UINT(desktop.refresh_rate), D3DFMT_X8R8G8B8};
    else
        _current = {0, 0, 0, D3DFMT_X8R8G8B8};
    const int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes && _mode_count < GLMaxModes; ++i) {
        SDL_DisplayMode mode = {};
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            continue;
        const D3DDISPLAYMODE listed = {UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate), D3DFMT_X8R8G8B8};
        bool seen = false;
        for (u32 j = 0; j < _mode_count && !seen; ++j)
            seen = _modes[j].Width == listed.Width && _modes[j].Height == listed.Height &&
                   _modes[j].RefreshRate == listed.RefreshRate;
        if (!seen)
            _modes[_mode_count++] = listed;
    }
    return true;
}

bool GLBackend::adapter(u32 index, AdapterInfo& out) const {
    if (index != 0)
        return false;
    out = {_identifier, _caps, _current, _modes, _mode_count};
    return true;
}

GLBackend::~GLBackend() {
    if (_context)
        close_device();
    if (_video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---- the device ----

const DeviceState GLBackend::s_no_state = {};

SDL_Window* GLBackend::window() const {
    return _context ? win32::sdl_window(_window) : nullptr;
}

bool GLBackend::make_current() {
    if (!_context)
        return false;
    SDL_Window* window = win32::sdl_window(_window);
    if (!window) {
        if (!_window_gone_logged)
            Log::error(Channel, "OpenGL backend: the device window is gone; nothing is rendered\n");
        _window_gone_logged = true;
        return false;
    }
    if (SDL_GL_GetCurrentContext() == _context && SDL_GL_GetCurrentWindow() == window)
        return true;
    if (SDL_GL_MakeCurrent(window, _context) != 0) {
        Log::error(Channel, "OpenGL backend: the context cannot be made current: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void GLBackend::forget_gl_state() {
    _cache.forget();
    _pending.set_all();
    _samplers_stale = _textures_stale = ~0u;
    _targets_stale = true;
    for (GLProgram& program : _programs)
        program.textured = -1;
}

u32 GLBackend::check_often(const char* where) {
    return _cache.send_all() ? _gl.check(where) : 0;
}

u32 GLBackend::check_gl(const char* where) {
    return make_current() ? _gl.check(where) : 0;
}

HRESULT GLBackend::open_device(u32, const D3DPRESENT_PARAMETERS& parameters, HWND focus_window,
                               const DeviceState& state) {
    const HWND target = parameters.hDeviceWindow ? parameters.hDeviceWindow : focus_window;
    SDL_Window* window = win32::sdl_window(target);
    if (!window) {
        Log::error(Channel, "CreateDevice: no window to render into\n");
        return D3DERR_INVALIDCALL;
    }
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        Log::error(Channel, "CreateDevice: the window was made without OpenGL\n");
        return D3DERR_NOTAVAILABLE;
    }
    set_context_attributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        Log::error(Channel, "CreateDevice: no OpenGL 3.3 compatibility context: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    if (!_gl.load()) {
        SDL_GL_DeleteContext(context);
        return D3DERR_NOTAVAILABLE;
    }
    _window = target;
    _context = context;
    _state = &state;
    _pending.clear();
    _window_gone_logged = false;
    _not_rendered_logged = 0;
    // The context is new: its state is GL's defaults, which the cache does not assume.
    _cache.forget();
    const char* send_all = std::getenv(SendAllVariable);
    _cache.set_send_all(send_all && std::strcmp(send_all, "1") == 0);
    _samplers_stale = _textures_stale = ~0u;
    _mips_stale = false;
    // With the vertex programs' epilogue, D3D's top row is row 0 (see the header).
    _gl.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    _gl.FrontFace(GL_CCW);
    _draw_fbo = 0;
    _targets_stale = true;
    _noted_states = {};
    const HRESULT mode = apply_window_mode(parameters);
    if (FAILED(mode)) {
        close_device();
        return mode;
    }
    apply_swap_interval(parameters.PresentationInterval);
    _parameters = parameters;
    const char* capture = std::getenv(CaptureVariable);
    if (capture && *capture) {
        StringUtil::format(_capture_path, sizeof(_capture_path), "%s", capture);
        _keep = true;
    }
    _gl.check("CreateDevice");
    return D3D_OK;
}

HRESULT GLBackend::reset_device(const D3DPRESENT_PARAMETERS& parameters) {
    if (!make_current())
        return D3DERR_INVALIDCALL;
    const HRESULT mode = apply_window_mode(parameters);
    if (FAILED(mode))
        return mode;
    apply_swap_interval(parameters.PresentationInterval);
    _parameters = parameters;
    _gl.check("Reset");
    return D3D_OK;
}

void GLBackend::close_device() {
    if (!_context)
        return;
    if (make_current()) {
        if (_capture_path[0] && _kept && write_presented_frame(_capture_path))
            Log::note(Channel, "the last presented frame is in \"%s\"\n", _capture_path);
        drop_kept_frame();
        drop_programs();
        drop_rings();
        drop_samplers();
        if (_parameters.Windowed == FALSE)
            SDL_SetWindowFullscreen(win32::sdl_window(_window), 0);
        drop_all_target_pairs();
        _gl.check("the device's end");
    }
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    _context = nullptr;
    _window = nullptr;
    _draw_fbo = 0;
    _target_pairs.clear();
    _kept_texture = _kept_fbo = 0;
    _keep = _kept = false;
    _capture_path[0] = 0;
    _back_buffer = nullptr;
    _state = &s_no_state;
    _pending.clear();
}

HRESULT GLBackend::apply_window_mode(const D3DPRESENT_PARAMETERS& parameters) {
    SDL_Window* window = win32::sdl_window(_window);
    if (!window)
        return D3DERR_INVALIDCALL;
    if (parameters.Windowed) {
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) && SDL_SetWindowFullscreen(window, 0) != 0) {
            Log::error(Channel, "the window does not leave full screen: %s\n", SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }
    SDL_DisplayMode mode = {SDL_PIXELFORMAT_RGB888, int(parameters.BackBufferWidth), int(parameters.BackBufferHeight),
                            int(parameters.FullScreen_RefreshRateInHz), nullptr};
    if (SDL_SetWindowDisplayMode(window, &mode) != 0 || SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
        Log::error(Channel, "the window does not go full screen at %ux%u: %s\n", parameters.BackBufferWidth,
                   parameters.BackBufferHeight, SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

void GLBackend::apply_swap_interval(UINT interval) {
    const int wanted = swap_interval(interval);
    if (SDL_GL_SetSwapInterval(wanted) != 0)
        Log::note(Channel, "swap interval %d is not available here (%s)\n", wanted, SDL_GetError());
}

HRESULT GLBackend::present() {
    if (!_back_buffer || !make_current())
        return D3DERR_INVALIDCALL;
    SDL_Window* window = win32::sdl_window(_window);
    const GLSurface* back = static_cast<const GLSurface*>(_back_buffer->backend_data);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    const GLint w = GLint(_back_buffer->width()), h = GLint(_back_buffer->height());
    _cache.enable(GL_SCISSOR_TEST, false);
    _cache.bind_framebuffer(GL_READ_FRAMEBUFFER, back->read_fbo);
    _cache.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Row 0 of the back buffer is the window's top row.
    _gl.BlitFramebuffer(0, 0, w, h, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                        width == w && height == h ? GL_NEAREST : GL_LINEAR);
    const bool requested = s_requested_capture[0] != 0;
    if (_keep || requested)
        _kept = keep_frame(*_back_buffer);
    if (requested) {
        if (write_presented_frame(s_requested_capture))
            Log::note(Channel, "the presented frame is in \"%s\"\n", s_requested_capture);
        s_requested_capture[0] = 0;
        if (!_keep)
            drop_kept_frame();
    }
    SDL_GL_SwapWindow(window);
    _cache.bind_framebuffer(GL_FRAMEBUFFER, _draw_fbo);
    apply_scissor_state();
    return _gl.check("Present") ? D3DERR_DRIVERINTERNALERROR : D3D_OK;
}

// ---- capture ----

void request_frame_capture(const char* path) {
    StringUtil::format(s_requested_capture, sizeof(s_requested_capture), "%s", path ? path : "");
}

void GLBackend::keep_presented_frames(bool on) {
    _keep = on;
    if (!on && make_current())
        drop_kept_frame();
}

bool GLBackend::keep_frame(Surface& back_buffer) {
    const GLSurface* back = static_cast<const GLSurface*>(back_buffer.backend_data);
    const u32 w = back_buffer.width(), h = back_buffer.height();
    if (!_kept_fbo || _kept_width != w || _kept_height != h || _kept_format != back->format) {
        drop_kept_frame();
        _gl.GenTextures(1, &_kept_texture);
        _cache.active_texture(0);
        _cache.bind_texture(GL_TEXTURE_2D, _kept_texture);
        _gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(back->format), GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       nullptr);
        // Unit 0 holds it now: the next draw binds stage 0's texture again.
        _textures_stale |= 1;
        _gl.GenFramebuffers(1, &_kept_fbo);
        _cache.bind_framebuffer(GL_DRAW_FRAMEBUFFER, _kept_fbo);
        _gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _kept_texture, 0);
        _kept_width = w;
        _kept_height = h;
        _kept_format = back->format;
    }
    _cache.bind_framebuffer(GL_READ_FRAMEBUFFER, back->read_fbo);
    _cache.bind_framebuffer(GL_DRAW_FRAMEBUFFER, _kept_fbo);
    _gl.BlitFramebuffer(0, 0, GLint(w), GLint(h), 0, 0, GLint(w), GLint(h), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    _cache.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    return true;
}

void GLBackend::drop_kept_frame() {
    if (_kept_fbo) {
        _gl.DeleteFramebuffers(1, &_kept_fbo);
        _cache.framebuffer_deleted(_kept_fbo);
    }
    if (_kept_texture) {
        _gl.DeleteTextures(1, &_kept_texture);
        _cache.texture_deleted(_kept_texture);
    }
    _kept_fbo = _kept_texture = 0;
    _kept_width = _kept_height = 0;
    _kept = false;
}

bool GLBackend::write_presented_frame(const char* path) {
    if (!path || !_kept || !make_current()) {
        Log::warning(Channel, "write_presented_frame: no presented frame has been kept\n");
        return false;
    }
    const u64 bytes = u64(_kept_width) * _kept_height * 4;
    u8* pixels = static_cast<u8*>(MemoryManager::std_allocator()->alloc(bytes));
    if (!pixels) {
        Log::warning(Channel, "write_presented_frame: no memory for %ux%u pixels\n", _kept_width, _kept_height);
        return false;
    }
    _cache.bind_framebuffer(GL_READ_FRAMEBUFFER, _kept_fbo);
    _cache.pixel_store(GL_PACK_ALIGNMENT, 1);
    _gl.ReadPixels(0, 0, GLsizei(_kept_width), GLsizei(_kept_height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    _cache.bind_framebuffer(GL_READ_FRAMEBUFFER, _draw_fbo);
    const bool read = _gl.check("write_presented_frame") == 0;
    const bool written =
        read && stbi_write_png(path, int(_kept_width), int(_kept_height), 4, pixels, int(_kept_width * 4)) != 0;
    MemoryManager::std_allocator()->free(pixels);
    if (!written)
        Log::warning(Channel, "write_presented_frame: \"%s\" cannot be written\n", path);
    return written;
}

// ---- what later parts of the backend render ----

void GLBackend::not_rendered(u32 what, const char* text) {
    if (_not_rendered_logged & what)
        return;
    _not_rendered_logged |= what;
    Log::note(Channel, "OpenGL backend: %s not rendered yet\n", text);
}

} // namespace d3d9
