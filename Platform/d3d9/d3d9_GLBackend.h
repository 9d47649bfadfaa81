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
// - GL's error flag is checked after each call but draws and unlocks, whose errors the next clear, copy,
//   read-back, Present or check_gl takes (each is checked at once too while the state cache sends
//   everything); every error is logged and counted (gl_errors()).
// - The device state is the core's, read at each clear and draw for what changed since the last one; every
//   GL state call goes through one state cache (d3d9_GLState.h), which drops a call that sets the value GL
//   has, with a debug switch that sends everything (set_send_all_gl_state, TARVOS_GL_SEND_ALL_STATE=1).
//
// The adapter: identifier and capabilities from a probe context made when the backend starts (the
// description is GL_RENDERER, the driver GL_VERSION, the driver version the last dotted number of
// GL_VERSION, vendor and device ids 0); caps report hardware transform and lighting, cube maps with
// mip-maps, automatic mip-maps and every alpha compare. Display modes are SDL's of display 0, all listed
// as X8R8G8B8 (SDL's modes carry no alpha).
//
// Capture: keep_presented_frames keeps a copy of every frame Present shows; write_presented_frame writes
// the last one into a PNG. With the environment variable TARVOS_CAPTURE naming a file, frames are kept
// from the device's creation on and the last one is written there when the device goes. A capture asked for with
// request_frame_capture (d3d9_Control.h) is written at the next Present.
//
// Draws keep D3D9's raster conventions: clip space has a lower-left origin with depth 0 to 1, and every vertex program
// ends with D3D9's half-pixel offset (x += w / viewport width, y = w / viewport height - y), so pixel centres sit where
// D3D9 puts them and D3D's top row stays in row 0; GL therefore sees D3D's clockwise triangles as counter-clockwise.
// Buffers are GL buffers filled from the core's bytes: the range each unlock names, nothing after a read-only lock;
// user-memory vertices and indices stream through ring buffers. Declaration elements feed the vertex program's inputs
// of the same usage and usage index (D3DCOLOR read as BGRA, UBYTE4 as unnormalised floats, FLOAT16 as half floats;
// UDEC3 and DEC3N are refused at creation). Shaders are translated to GLSL at creation; each pair of vertex and pixel
// shader is linked into one GL program at its first draw and kept; a program uploads the constant registers it reads
// when they changed, with the code's `def` values in place of the registers it defines. A draw without a vertex or
// pixel shader uses a stand-in for the fixed-function stages at their defaults: positions pass through, the colour is
// the vertex colour (white without one) while LIGHTING is off and black while it is on, times a 2D texture bound to
// stage 0 (at texture coordinate set 0) with the texture's alpha.
//
// Render states GL acts on: CULLMODE, FILLMODE, ALPHABLENDENABLE, SRCBLEND, DESTBLEND, BLENDOP, the alpha
// test (compatibility profile's glAlphaFunc, which applies to GLSL programs too; the reference over 255),
// ZENABLE, ZFUNC (D3D's compare functions 1 to 8 in the order of GL's), ZWRITEENABLE, DEPTHBIAS (a polygon
// offset of the bias over the depth format's smallest step), COLORWRITEENABLE, STENCILWRITEMASK,
// SCISSORTESTENABLE, and LIGHTING for the stand-in. Every other state is kept by the core; the first value
// off its default that GL does not act on is noted once per device (fog and stencil parameters through
// FOGENABLE and STENCILENABLE).
//
// Targets: each pair of colour target and depth stencil drawn into gets a framebuffer of its own, made when
// first used and kept until either surface goes; a colour target is the back buffer's texture or a level
// (cube face) of a render-target texture of any colour format GL renders, the float formats included.
// StretchRect blits whole rectangles (linear or nearest), GetRenderTargetData reads the target into the
// system-memory surface in the format's own byte order.
//
// Textures are GL textures of D3D's formats (D3DCOLOR formats as BGRA, X8 formats and the channels a float format lacks
// sampled as 1 through swizzles, DXT1/3/5 as S3TC), with D3D's top row in row 0 and cube faces in D3D's order, so
// coordinates pass unchanged. Every level (or face) is uploaded from the core's bytes at creation and at each unlock of
// a lock that was not read-only; automatic mip-maps are made again before the next draw after level 0 changed.
// System-memory textures have no GL texture. Stages are texture units; each has one GL sampler object built from its
// sampler states (MIPFILTER none: no mip-maps; MAXMIPLEVEL the most detailed level read), and the BUMPENVMAT states
// fill the bump-matrix slots of the pixel shaders' texbem samplers. Shader model 1 pixel shaders are translated for the
// kinds of the bound textures (2D or cube) and translated again at a draw after a kind changed.
//
// Sections of the implementation: d3d9_GLBackend.cpp (start, adapter, device life, present, capture),
// d3d9_GLBackend_targets.cpp (surfaces, framebuffers, viewport, scissor, clears, read-back),
// d3d9_GLBackend_buffers.cpp (vertex and index buffers, declarations, ring buffers), d3d9_GLBackend_programs.cpp
// (shaders, programs, constants, stand-ins), d3d9_GLBackend_textures.cpp (textures, samplers, bump matrices),
// d3d9_GLBackend_draw.cpp (raster states and draws).
#pragma once

#include "Platform/d3d9/d3d9_Backend.h"
#include "Platform/d3d9/d3d9_GL.h"
#include "Platform/d3d9/d3d9_GLState.h"
#include "Platform/d3d9/d3d9_ShaderTranslator.h"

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

// The framebuffer of one colour target and one depth stencil (the depth stencil may be null), made when
// the pair is first drawn into, copied or read from and kept until either surface goes.
struct GLTargetPair {
    const Surface* colour = nullptr;
    const Object* colour_owner = nullptr; // the colour surface's texture, or the surface itself
    const Surface* depth = nullptr;
    GLuint fbo = 0;
    bool complete = false;
};

// A vertex or index buffer's GL buffer.
struct GLBuffer {
    GLuint buffer = 0;
};

// One declaration element as GL reads it.
struct GLElement {
    u32 stream = 0;
    u32 offset = 0;
    u32 usage = 0;
    u32 usage_index = 0;
    GLint size = 0; // components, or GL_BGRA
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
};

struct GLDeclaration {
    static constexpr u32 MaxElements = 64;
    u32 count = 0;
    GLElement elements[MaxElements];
};

// A shader's translation and GL shader object; the stand-ins have no translation.
struct GLShader {
    ShaderStage stage = shaderStageVertex;
    GLuint shader = 0;
    ShaderTranslation translation;
    BoundTextureKinds kinds; // what a shader model 1 pixel shader was translated for
    bool translated = false;
};

// A texture's GL texture (its Object::backend_data): 2D for textures, a cube map for cube textures.
struct GLTexture {
    GLuint texture = 0;
    GLenum target = 0;
    GLenum internal = 0, format = 0, type = 0; // upload format; format 0 for compressed ones
    bool compressed = false;
    bool mip_stale = false; // automatic mip-maps to make again before the next draw that reads it
};

// One linked (or failed) pair of vertex and pixel shader; null shaders are the stand-ins.
struct GLProgram {
    static constexpr u32 MaxInputs = 16;
    const Object* vertex = nullptr;
    const Object* pixel = nullptr;
    GLuint program = 0;
    bool failed = false;
    const GLShader* vs = nullptr;
    const GLShader* ps = nullptr;
    GLint vs_floats = -1, ps_floats = -1, pixel_offset = -1;
    GLint stand_in_textured = -1; // the stand-in's uniform; 1 while stage 0 has a 2D texture
    GLint textured = -1;          // its value as last set
    u32 vs_generation = 0, ps_generation = 0, viewport_generation = 0, bump_generation = 0;
    // The vertex program's inputs, at attribute locations 0, 1, ...
    u32 input_count = 0;
    u32 input_usage[MaxInputs] = {};
    u32 input_index[MaxInputs] = {};
};

// A GL buffer that user-memory draws write forward into, orphaned when it wraps.
struct GLRing {
    GLuint buffer = 0;
    GLenum target = 0;
    u32 size = 0;
    u32 used = 0;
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
    // The table of entry points through which the backend makes every GL call, loaded when the device opens;
    // a test or benchmark may wrap its entries while the device is open.
    GL& entry_points() { return _gl; }
    // The state cache's debug switch: while on, every state call reaches GL (and GL's error flag is checked
    // after every draw and unlock). On from the device's creation when the environment variable
    // TARVOS_GL_SEND_ALL_STATE is "1".
    void set_send_all_gl_state(bool on) { _cache.set_send_all(on); }
    bool send_all_gl_state() const { return _cache.send_all(); }
    // After GL calls made on the device's context by another hand: the next clear or draw sets the whole
    // state again, as after the device's creation.
    void forget_gl_state();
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
    HRESULT open_device(u32 adapter, const D3DPRESENT_PARAMETERS& parameters, HWND focus_window,
                        const DeviceState& state) override;
    HRESULT reset_device(const D3DPRESENT_PARAMETERS& parameters) override;
    void close_device() override;
    HRESULT present() override;
    HRESULT create_object(Object& object) override;
    void destroy_object(Object& object) override;
    void lock(Object&, DWORD) override {}
    void unlock(Object& object, const LockRange& range) override;
    HRESULT stretch_rect(Surface& source, const RECT& source_rect, Surface& dest, const RECT& dest_rect,
                         D3DTEXTUREFILTERTYPE filter) override;
    HRESULT read_render_target(Surface& render_target, Surface& dest) override;
    void begin_scene() override {}
    void end_scene() override {}
    void clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil,
               const StateChanges& changes) override;
    HRESULT draw(const DrawCall& draw, const StateChanges& changes) override;

private:
    friend GL* gl_entry_points(IDirect3DDevice9* device); // d3d9_GLHook.h

    // What later parts of the backend render; each is noted once per device.
    enum NotRendered : u32 { notStandIn = 1 };

    GLBackend() = default;

    // d3d9_GLBackend.cpp
    bool probe();
    // The check of GL's error flag after draws and unlocks: made only while the cache sends everything;
    // otherwise the next clear, present or check_gl takes their errors.
    u32 check_often(const char* where);
    HRESULT apply_window_mode(const D3DPRESENT_PARAMETERS& parameters);
    void apply_swap_interval(UINT interval);
    bool keep_frame(Surface& back_buffer);
    void drop_kept_frame();
    void not_rendered(u32 what, const char* text);

    // d3d9_GLBackend_targets.cpp
    HRESULT make_surface(Surface& surface);
    void drop_surface(Surface& surface);
    // The GL texture level (or cube face) behind a colour target; false for a surface without one.
    bool colour_attachment(const Surface& surface, GLuint& texture, GLenum& target, GLint& level) const;
    // The framebuffer of the pair, made at its first use; null when GL cannot make it (logged once).
    const GLTargetPair* target_pair(const Surface* colour, const Surface* depth);
    // Binds the framebuffer of the current render target and depth stencil for a draw or a clear; false
    // when it cannot be drawn into.
    bool apply_targets();
    // The pairs of a surface or texture that goes.
    void drop_target_pairs(const Object& gone);
    void drop_all_target_pairs();
    // The framebuffer a colour surface is copied or read from; 0 when it has none.
    GLuint colour_fbo(const Surface& surface);
    // After a draw, clear or copy into a surface: automatic mip-maps of its texture are made again.
    void level_written(const Surface& surface);
    void apply_viewport();
    void apply_scissor_state();
    void apply_write_masks();

    // d3d9_GLBackend_buffers.cpp
    HRESULT make_buffer(Object& object, u32 length, const u8* bytes, bool dynamic);
    HRESULT make_declaration(VertexDeclaration& declaration);
    void drop_buffer(Object& object);
    // Writes bytes into the ring at an offset aligned to 16; false when GL gives no room.
    bool ring_write(GLRing& ring, const void* bytes, u32 size, u32& offset);
    void drop_rings();

    // d3d9_GLBackend_programs.cpp
    HRESULT make_shader(Object& object, ShaderStage stage, const DWORD* code, u32 tokens);
    void drop_shader(Object& object);
    GLShader* stand_in(ShaderStage stage);
    // The kinds of the textures bound now (2D for no texture).
    BoundTextureKinds bound_kinds() const;
    // Translates the bound pixel shader again when it depends on the bound kinds and they changed.
    void retranslate_pixel_shader();
    void drop_programs_of(const Object& object);
    // The linked program of the bound shaders, made at its first use; null when it does not link.
    GLProgram* program_for_draw();
    void upload_constants(GLProgram& program);
    void drop_programs();

    // d3d9_GLBackend_textures.cpp
    HRESULT make_texture(Object& object);
    void drop_texture(Object& object);
    // Uploads one level (or face) of a texture from the core's bytes: the rows of blocks from first_row to
    // end_row of one made at creation, the whole level otherwise.
    void upload_level(Surface& surface, u32 first_row = 0, u32 end_row = ~0u);
    // Binds every bound texture to its stage's unit and its stage's sampler object, as draws read them.
    void bind_textures();
    void build_sampler(u32 stage);
    // The stage's BUMPENVMAT states into its bump-matrix slots.
    void apply_bump_matrix(u32 stage);
    void drop_samplers();

    // d3d9_GLBackend_draw.cpp
    // Renders the state the pending changes name, and clears them.
    void apply_state();
    void apply_render_state(u32 state);
    void apply_raster_state(u32 state);
    // Notes once per device a state GL does not act on, the first time it leaves its default.
    void note_kept_state(u32 state, DWORD value);
    bool bind_inputs(const GLProgram& program, const DrawCall& draw, u32 vertex_offset);
    GL _gl;
    GLStateCache _cache{_gl};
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
    GLuint _draw_fbo = 0; // the framebuffer bound for draws: the current pair's once applied
    Array<GLTargetPair> _target_pairs;
    bool _targets_stale = true; // the current pair is to be bound before the next draw or clear
    bool _targets_complete = false;
    Bits<RenderStateLimit> _noted_states;
    Surface* _back_buffer = nullptr;
    // The core's state, read at clears and draws, and the changes not yet rendered.
    static const DeviceState s_no_state;
    const DeviceState* _state = &s_no_state;
    StateChanges _pending;
    bool _window_gone_logged = false;
    u32 _not_rendered_logged = 0;

    u32 _vs_generation = 1, _ps_generation = 1, _viewport_generation = 1;
    Array<float> _upload; // the packed constants of one upload
    Array<GLProgram> _programs;
    u32 _last_program = ~0u;
    GLShader* _stand_ins[2] = {};
    // Textures and samplers, by stage.
    GLuint _sampler_objects[16] = {};
    u32 _samplers_stale = ~0u; // bit per stage whose sampler object is to be built from its states
    u32 _textures_stale = ~0u; // bit per stage whose texture is to be bound
    bool _mips_stale = false;  // a texture's automatic mip-maps are to be made again
    float _bump[8][6] = {};    // BUMPENVMAT00, 01, 10, 11, LSCALE, LOFFSET per stage
    u32 _bump_generation = 1;
    GLRing _vertex_ring = {0, GL_ARRAY_BUFFER, 0, 0};
    GLRing _index_ring = {0, GL_ELEMENT_ARRAY_BUFFER, 0, 0};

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
