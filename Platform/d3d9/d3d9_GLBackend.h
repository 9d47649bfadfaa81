// The OpenGL backend: renders the device core's calls with OpenGL 3.3 (compatibility profile) on Mesa,
// through a context that SDL makes on the device window.
//
// Rules it keeps for every target:
// - The back buffer is a framebuffer object of the present parameters' size and format (with the
//   automatic depth stencil beside it), whatever the window's size. Present blits it into the window,
//   scaled to the window's size, and swaps; the presentation interval becomes the swap interval; a
//   full-screen device puts the window into SDL's full-screen mode at the back buffer's size.
// - Every target keeps D3D's top row in row 0, and clip space maps to it with D3D's depth range
//   (ARB_clip_control: upper-left origin, depth 0 to 1); viewports and scissor rectangles therefore pass
//   with D3D's coordinates, and the viewport's MinZ and MaxZ are the depth range.
// - Clear without rectangles clears the viewport, intersected with the scissor rectangle while the
//   scissor test is on; rectangles are clipped the same way. Clears ignore the write masks, as D3D's do.
// - GL has no device loss; the core's scripted loss drives the same cycle here.
// - After each call GL's error flag is checked; every error is logged and counted (gl_errors()).
//
// The adapter: identifier and capabilities from a probe context made when the backend starts (the
// description is GL_RENDERER, the driver GL_VERSION, the driver version the last dotted number of
// GL_VERSION, vendor and device ids 0); caps report hardware transform and lighting, cube maps with
// mip-maps, automatic mip-maps and every alpha compare. Display modes are SDL's of display 0, all listed
// as X8R8G8B8 (SDL's modes carry no alpha).
//
// Capture: keep_presented_frames keeps a copy of every frame Present shows; write_presented_frame writes
// the last one into a PNG. With the environment variable TARVOS_CAPTURE naming a file, frames are kept
// from the device's creation on and the last one is written there when the device goes.
//
// Sections of the implementation: d3d9_GLBackend.cpp (start, adapter, device life, present, capture),
// d3d9_GLTargets.cpp (surfaces, framebuffers, viewport, scissor, clears, read-back).
#pragma once

#include "Platform/d3d9/d3d9_Backend.h"
#include "Platform/d3d9/d3d9_GL.h"

struct SDL_Window;

namespace d3d9 {

constexpr u32 GLMaxModes = 64;

// The GL objects of a surface that is no texture level (its Object::backend_data): a colour target is a
// texture, a depth stencil a renderbuffer; each has a framebuffer of its own to read it from.
struct GLSurface {
    GLuint texture = 0;
    GLuint renderbuffer = 0;
    GLuint read_fbo = 0;
    GLenum format = 0;     // the internal format
    GLenum attachment = 0; // GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT or GL_DEPTH_STENCIL_ATTACHMENT
};

class GLBackend final : public Backend {
public:
    // The backend after a probe context has shown that OpenGL 3.3 with ARB_clip_control can be made on
    // this video driver; null, with an error on channel "Direct3D9", otherwise.
    static GLBackend* create();

    // The OpenGL backend behind a Direct3D object or device of this stand-in; null for other backends.
    static GLBackend* of(IDirect3D9* d3d);
    static GLBackend* of(IDirect3DDevice9* device);

    ~GLBackend() override;

    // GL errors taken since the device opened (each one also logged).
    u32 gl_errors() const { return _gl.errors; }
    // Takes the errors GL has flagged now, as after each call; returns how many.
    u32 check_gl(const char* where);
    // The device's context is current on its window; false when the device is closed or its window gone.
    bool make_current();
    // The SDL window the device renders into; null while no device is open.
    SDL_Window* window() const;

    // From now on, each Present keeps a copy of the frame it shows (off: the copy goes).
    void keep_presented_frames(bool on);
    // Writes the last kept frame into a PNG file (RGBA, 8 bits a channel, top row first). False, with a
    // warning, when no frame has been kept or the file cannot be written.
    bool write_presented_frame(const char* path);
    // The depth values of a depth-stencil surface of this device, 0 to 1, width * height of them from the
    // top row. False, with a warning, for another surface or a count that differs.
    bool read_depth(IDirect3DSurface9* surface, float* out, u32 count);

    // Backend
    BackendKind kind() const override { return backendOpenGL; }
    u32 adapter_count() const override { return 1; }
    bool adapter(u32 index, AdapterInfo& out) const override;
    HRESULT open_device(u32 adapter, const D3DPRESENT_PARAMETERS& parameters, HWND focus_window) override;
    HRESULT reset_device(const D3DPRESENT_PARAMETERS& parameters) override;
    void close_device() override;
    HRESULT present() override;
    HRESULT create_object(Object& object) override;
    void destroy_object(Object& object) override;
    void lock(Object&, DWORD) override {}
    void unlock(Object&) override {}
    HRESULT stretch_rect(Surface& source, const RECT& source_rect, Surface& dest, const RECT& dest_rect,
                         D3DTEXTUREFILTERTYPE filter) override;
    HRESULT read_render_target(Surface& render_target, Surface& dest) override;
    void set_render_state(u32 state, DWORD value) override;
    void set_sampler_state(u32, u32, DWORD) override {}
    void set_stage_state(u32, u32, DWORD) override {}
    void set_texture(u32, Object*) override {}
    void set_stream(u32, VertexBuffer*, u32, u32) override {}
    void set_indices(IndexBuffer*) override {}
    void set_declaration(VertexDeclaration*) override {}
    void set_vertex_shader(VertexShader*) override {}
    void set_pixel_shader(PixelShader*) override {}
    void set_constants(bool, u32, const float*, u32) override {}
    void set_viewport(const D3DVIEWPORT9& viewport) override;
    void set_scissor(const RECT& rect) override;
    void set_render_target(u32 index, Surface* surface) override;
    void set_depth_stencil(Surface* surface) override;
    void begin_scene() override {}
    void end_scene() override {}
    void clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    void draw(const DrawCall& draw) override;

private:
    // What later parts of the backend render; each is noted once per device.
    enum NotRendered : u32 { notDraws = 1, notStretchRect = 2, notTextureTargets = 4 };

    GLBackend() = default;

    // d3d9_GLBackend.cpp
    bool probe();
    HRESULT apply_window_mode(const D3DPRESENT_PARAMETERS& parameters);
    void apply_swap_interval(UINT interval);
    bool keep_frame(Surface& back_buffer);
    void drop_kept_frame();
    void not_rendered(u32 what, const char* text);

    // d3d9_GLTargets.cpp
    HRESULT make_surface(Surface& surface);
    void drop_surface(Surface& surface);
    void attach_colour(Surface* surface);
    void attach_depth(Surface* surface);
    void apply_scissor_state();
    void apply_write_masks();

    GL _gl;
    bool _video = false; // holds a reference of SDL's video
    // The adapter.
    D3DADAPTER_IDENTIFIER9 _identifier = {};
    D3DCAPS9 _caps = {};
    D3DDISPLAYMODE _current = {};
    D3DDISPLAYMODE _modes[GLMaxModes] = {};
    u32 _mode_count = 0;

    // The device.
    HWND _window = nullptr;
    void* _context = nullptr; // SDL_GLContext
    D3DPRESENT_PARAMETERS _parameters = {};
    GLuint _draw_fbo = 0;
    Surface* _back_buffer = nullptr;
    Surface* _render_target = nullptr;
    Surface* _depth_stencil = nullptr;
    D3DVIEWPORT9 _viewport = {};
    RECT _scissor = {};
    DWORD _render[RenderStateLimit] = {};
    bool _window_gone_logged = false;
    u32 _not_rendered_logged = 0;

    // The kept copy of the last presented frame.
    bool _keep = false;
    bool _kept = false;
    GLuint _kept_texture = 0;
    GLuint _kept_fbo = 0;
    u32 _kept_width = 0;
    u32 _kept_height = 0;
    GLenum _kept_format = 0;
    char _capture_path[1024] = {};
};

// The entry of the backend table.
Backend* create_gl_backend();

} // namespace d3d9
