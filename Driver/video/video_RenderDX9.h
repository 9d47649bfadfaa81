// RenderDX9: the engine's render device over Direct3D 9. One object, made by the video system, owns the
// Direct3D object and its device and offers the rest of the engine 86 virtual operations, in a fixed slot
// order (the destructor is slot 0), for everything drawing needs.
//
// Failed device calls are logged as errors on channel "RenderDX9", in the form of the failed call, a
// colon, a line break and the result code's text (Direct3D9::error_text), and the operation returns
// false or null. Everything here belongs to the main thread.
//
// Render, sampler and texture-stage states go through a cache of 101 entries: a setter only records the
// wanted value (a value already wanted changes nothing), and the draws send the entries that changed
// (flush_states, flush_stage_states). While a state block records, the setters send their states at once
// and leave the cache alone, so that the block captures them.
//
// Except for shader constants and render targets, which reach the device at once, the selections (matrices,
// declaration, shaders, streams, index buffer, textures) are only recorded; each draw sends them: the
// declaration, the shaders and (for indexed draws) the index buffer at every draw, a stream only after it
// was set again, a texture stage only after its texture changed. Each draw is counted in the frame
// statistics (frame_stats), which present hands over to FrameStats and zeroes.
//
// Sections of the implementation: video_RenderDX9.cpp (life, capabilities), video_RenderDX9_device.cpp
// (device creation, configuration, display modes, shutdown), video_RenderDX9_frame.cpp (viewports, scissor,
// clears, scenes), video_RenderDX9_select.cpp (matrices, factories, shaders, constants, streams, textures,
// render targets), video_RenderDX9_draw.cpp (the draws and their statistics), video_RenderDX9_reset.cpp (reset,
// lost device, present), video_RenderDX9_states.cpp (the state cache and its setters),
// video_RenderDX9_defaults.cpp (the built-in default shaders and the white texture).
#pragma once

#include "Core/ct/Array.h"
#include "Core/da/da_Tree.h"
#include "Core/math/Color4.h"
#include "Core/math/Matrix4.h"
#include "Driver/video/video_Types.h"
#include "Platform/d3d9/d3d9_Interfaces.h"

#include <cstdint>

class FragmentShaderDX9;
class IndexBufferDX9;
class StateBlockDX9;
class Texture;
class TextureDX9;
class VertexBufferDX9;
class VertexDeclDX9;
class VertexProgDX9;

// The indices of the capability bytes (caps()); each byte is 0 or 1, and those not named stay 0.
enum RenderCaps : u32 {
    capsFullscreenGamma = 0, // Caps2 has D3DCAPS2_FULLSCREENGAMMA
    capsAlphaCompare = 1,    // AlphaCmpCaps is neither exactly D3DPCMPCAPS_ALWAYS nor exactly D3DPCMPCAPS_NEVER
    capsAlphaLess = 4,       // AlphaCmpCaps has D3DPCMPCAPS_LESS
    capsAlphaEqual = 5,
    capsAlphaLessEqual = 6,
    capsAlphaGreater = 7,
    capsAlphaNotEqual = 8,
    capsAlphaGreaterEqual = 9,
    capsCubeMap = 18,       // TextureCaps has D3DPTEXTURECAPS_CUBEMAP
    capsCubeMapPow2 = 19,   // TextureCaps has D3DPTEXTURECAPS_CUBEMAP_POW2
    capsMipCubeMap = 20,    // TextureCaps has D3DPTEXTURECAPS_MIPCUBEMAP
    capsAutoGenMipMap = 21, // Caps2 has D3DCAPS2_CANAUTOGENMIPMAP
    capsCount = 22
};

class RenderDX9 {
public:
    static constexpr u32 MaxStages = 8;
    static constexpr u32 MaxStreams = 2;
    static constexpr u32 FrameStatCount = 6;
    static constexpr u32 RenderEntryCount = 21;
    static constexpr u32 StageEntryCount = 10;

    // The counters of frame_stats, in their order.
    enum FrameStat : u32 {
        frameDraws = 0,    // every draw call
        frameIndexedDraws, // indexed_primitive
        frameBufferDraws,  // primitive
        frameMemoryDraws,  // primitive_up and indexed_primitive_up
        frameTriangles,    // the primitive count of triangle lists, strips and fans
        frameTextureBinds  // each texture bound to a stage
    };

    // Passed as a vertex declaration, vertex program or fragment shader, selects the built-in default.
    static constexpr uintptr_t DefaultMarker = 0xFFFFFFFE;
    template <class T> static T* default_marker() { return reinterpret_cast<T*>(DefaultMarker); }
    // The texture of a stage never set; like null, it binds no texture.
    static constexpr uintptr_t UnsetMarker = 8;
    static Texture* unset_texture() { return reinterpret_cast<Texture*>(UnsetMarker); }

    // The sleep of a frame while the device is lost (100 ms each); null restores the core's Thread::sleep.
    using SleepFunction = void (*)(u32 ms);
    static void set_sleep_function(SleepFunction sleep);

    // Every member empty or zero; the present parameters allocated and zeroed; each texture stage holds
    // the unset marker with its applied flag set. No Direct3D call is made.
    RenderDX9();
    RenderDX9(const RenderDX9&) = delete;
    RenderDX9& operator=(const RenderDX9&) = delete;

    // The size and full-screen state every later initialisation uses in place of the configuration's
    // back-buffer size and Core's full-screen flag; the mode's refresh rate and format are not used. Set
    // by the application from its video settings before the modules initialise.
    static void set_default_display_mode(const DisplayMode& mode, bool fullscreen);
    // The mode set last; set is false until the first call (and after clear_default_display_mode).
    struct DefaultDisplayMode {
        u32 width;
        u32 height;
        bool fullscreen;
        bool set;
    };
    static const DefaultDisplayMode& default_display_mode() { return s_default_display_mode; }
    static void clear_default_display_mode() { s_default_display_mode = {}; }

    // Takes over a Direct3D object and a device made on it (either may be null, and both are released with
    // this object): reads the capability bytes from the device and starts the state cache at its initial
    // values, every entry dirty, with the default depth states, so that the first draw sends the whole
    // table. Any device held before is released first, after the defaults made on it (destroy_defaults).
    void attach_device(IDirect3D9* d3d, IDirect3DDevice9* device);

    // The state cache as the draws and the texture binding use it.
    // Sends the dirty render entries, then applies the selected state block (below).
    void flush_states();
    // Sends the dirty stage entries, stage 0 to 7, then applies the selected state block: a selected block
    // that is not the one applied last is applied and becomes the last applied, whether or not the apply
    // succeeded. A block changes device states without updating the cache.
    void flush_stage_states();
    // After a successful device reset: the default depth states, then every render entry and, for each
    // stage 0 to 7, its four texture-stage entries and then its six sampler entries, each sent once
    // whether dirty or not. An entry whose send fails is dirty afterwards, so the next draw sends it again.
    void reapply_states();
    // The block the setters record into: while it is set they send their states at once and leave the
    // cache alone. begin_state_block and end_state_block set and clear it. The render owns the block
    // while it records: a block still recording when the device goes is destroyed with it.
    void set_recording_block(StateBlockDX9* block) { _recording_block = block; }
    StateBlockDX9* recording_block() const { return _recording_block; }
    // The white texture of override_texture (video_RenderDX9_textures.cpp): made on this render's device,
    // 8x8 A8R8G8B8 with every byte 0xFF, unless one exists (true then too); destroyed, null afterwards.
    bool create_white_texture();
    static void destroy_white_texture();

    // The built-in defaults, a step of initialize: the default vertex declaration "Default:vdecl",
    // vertex program "Default:vprog" and fragment shader "Default:fshader" (position and colour, the
    // position transformed by the matrix in vertex constants 3 to 6), each loaded from a built-in record,
    // and the white texture (create_white_texture). A default whose load fails is destroyed and stays
    // null. Defaults made before are destroyed first. True when all four exist.
    bool create_defaults();
    // A step of uninitialize (and of the destructor): unloads and destroys the three defaults, in that
    // order, clearing those that were current, and destroys the white texture when this render's device
    // made it.
    void destroy_defaults();
    VertexDeclDX9* default_vertex_decl() const { return _default_vdecl; }
    VertexProgDX9* default_vertex_prog() const { return _default_vprog; }
    FragmentShaderDX9* default_fragment_shader() const { return _default_fshader; }

    // A new, empty block of the name on the device, not recording: what the "Driver3DState" pool loads a
    // package record into. The caller owns it. Without a device, the assertion "_d3d_device" and null.
    StateBlockDX9* create_state_block(const char* name);
    // The key (StringUtil::hash of the class name) of the render class the video system made this
    // render as; 0 for a render made directly.
    u32 class_key() const { return _class_key; }
    void set_class_key(u32 key) { _class_key = key; }

    // ---- the interface, in slot order ----
    // Slot 0. Destroys the defaults and releases the device and the Direct3D object still held.
    virtual ~RenderDX9();
    // Slots 1 to 5: device set-up and reset.
    // Creates the device from the "render" configuration node (null: every default) and the display
    // settings: keys use_nv_perfhud and vsync (bools, false) and backbuffer_size {width, height}
    // (numbers, used only when both are there; the main window's client size otherwise). A GPU without
    // hardware transform and lighting must be one of the known Intel chips, which get software vertex
    // processing. A full-screen size that no display mode of the adapter has is a fatal error. With the
    // device come the built-in defaults (made current) and the white texture, and the state cache starts
    // anew. On failure false, with what had been made released again; the statistics counters are
    // registered (once per process) either way.
    virtual bool initialize(DataTree::Node* node);
    // Destroys the defaults and the white texture and releases the device (in full screen after resetting
    // it to the screen size) and the Direct3D object; harmless without them. True.
    virtual bool uninitialize();
    // Resets the device to a back buffer of that size, windowed or full screen (A8R8G8B8 then): every
    // default-pool buffer and texture is released before and made again after, whatever the outcome; the
    // wrappers of the device's back buffer and depth-stencil surface are dropped (render_target and
    // depth_stencil wrap the new ones). On success every texture stage binds again at the next draw, the
    // state cache is sent whole, "device reset (backbuf is %ix%i)\n" is logged and Core takes the
    // full-screen state. The other selections are kept.
    virtual bool reset(u32 width, u32 height, bool fullscreen);
    // reset in the current mode.
    virtual bool resize(u32 width, u32 height);
    // The capsCount capability bytes, all 0 until a device was attached.
    virtual const u8* caps() const;
    // Slots 6 to 15: viewports, clears, scenes, presentation. These go straight to the device, past the
    // state cache; without a device they assert "_d3d_device" and return false, except set_scissor,
    // which then sends nothing and returns true.
    virtual bool set_viewport(const Viewport& viewport);
    // The viewport at the position with the size, depth range 0 to 1.
    virtual bool set_viewport(const ViewportPosition& position, const ViewportSize& size);
    // The device's viewport; out is left alone when it cannot be read.
    virtual bool get_viewport(Viewport& out);
    // All four 0 turns the scissor test off; any other rectangle turns it on, covering exactly its
    // width x height pixels from (x, y). True.
    virtual bool set_scissor(const ScissorRect& rect);
    // Colour (a D3DCOLOR) and depth; the stencil buffer is never cleared.
    virtual bool clear(u32 colour, f32 depth);
    // The colour only; the depth buffer keeps its contents.
    virtual bool clear(u32 colour);
    // The depth only; the colour keeps its contents.
    virtual bool clear_z(f32 depth);
    // Opens the scene (asserting "!_scene_begun"); the scene counts as open even when BeginScene failed.
    virtual bool begin();
    // Closes the scene (asserting "_scene_begun") and adds one to "rhi'scene-count", also when EndScene
    // failed.
    virtual bool end();
    // Presents the frame; true when it was presented. After every Present, failed or not, the frame
    // statistics go to FrameStats and start again at 0. A Present that reports the device lost starts the
    // recovery: each later frame sleeps 100 ms while the device stays lost and presents nothing, the frame
    // at which it can be reset resets it at the current size and mode, and the next one presents again;
    // meanwhile the statistics keep growing. False for every frame not presented.
    virtual bool present();
    // Slot 16 (state setter: D3DRS_FILLMODE).
    virtual bool set_fill_mode(u32 fill_mode);
    // Slots 17 to 22: matrices, 16 floats row by row, the identity after initialisation. No device call
    // uses them but the transformation the draws send for the default vertex program: projection x view x
    // world, row by row into vertex constants 3 to 6.
    virtual const Matrix4* world_matrix() const;
    virtual const Matrix4* view_matrix() const;
    virtual const Matrix4* proj_matrix() const;
    virtual void set_world_matrix(const Matrix4& matrix);
    virtual void set_view_matrix(const Matrix4& matrix);
    virtual void set_proj_matrix(const Matrix4& matrix);
    // Slots 23 to 29: factories; the caller owns what they return. Nothing is made on the device yet.
    // Without a device, the assertion "_d3d_device" and null.
    virtual VertexDeclDX9* create_vertex_decl(const char* name);
    virtual VertexProgDX9* create_vertex_prog(const char* name);
    virtual FragmentShaderDX9* create_fragment_shader(const char* name);
    virtual VertexBufferDX9* create_vertex_buffer(const char* name);
    virtual IndexBufferDX9* create_index_buffer(const char* name);
    virtual TextureDX9* create_texture(const char* name);
    virtual TextureDX9* create_dynamic_texture(const char* name);
    // Slots 30 to 45: shaders, constants, streams, textures.
    // The selections of a declaration, program or shader record the object (the default marker: the
    // built-in default; null or a handle that names nothing: none) and answer true.
    // The constant setters send 4 floats per register at once; false when the device refuses.
    // A stream of MaxStreams or more is refused with an error (true all the same); otherwise the stream
    // is sent at the next draw from buffers even when nothing changed. A texture stage of MaxStages or
    // more is the assertion "stage < (sizeof(_cur_tex)/sizeof(_cur_tex[0]))" and false, nothing changed;
    // a texture that differs from the stage's is bound at the next draw (a handle that names nothing
    // unbinds the stage). apply_textures binds the changed stages now and flushes the stage states.
    virtual bool set_vertex_decl(VertexDecl_ref decl);
    virtual bool set_vertex_decl(VertexDeclDX9* decl);
    virtual bool set_vertex_prog(VertexProg_ref prog);
    virtual bool set_vertex_prog(VertexProgDX9* prog);
    virtual bool set_vs_const_f(u32 start, const f32* data, u32 count);
    virtual bool set_fragment_shader(FragmentShaderDX9* shader, i32 ignored);
    virtual bool set_fragment_shader(FragmentShader_ref shader, i32 ignored);
    virtual bool set_fragment_shader(FragmentShader_ref shader);
    virtual bool set_fragment_shader(FragmentShaderDX9* shader);
    virtual bool set_ps_const_f(u32 start, const f32* data, u32 count);
    virtual bool set_stream_source(u32 stream, VertexBufferDX9* buffer, u32 offset, u32 stride);
    virtual bool set_stream_source(u32 stream, VertexBufferDX9* buffer, u32 stride);
    virtual bool set_index_buffer(IndexBufferDX9* buffer);
    virtual bool set_texture(u32 stage, Texture_ref texture);
    virtual bool set_texture(u32 stage, Texture* texture);
    virtual bool apply_textures();
    // Slots 46 to 48: state blocks. begin_state_block calls BeginStateBlock and makes a block of the name
    // the recording block (false, with "BeginStateBlock failed:\n%s\n", when the device refuses; a block
    // recording already then stays the recording block). end_state_block ends the recording into the
    // block and hands it to the caller, who owns it; without a recording block, or when the device
    // refuses, the error "end_state_block without begin_state_block\n" and null, the recording block
    // kept. set_state_block only selects the block (null for none) that the next flush applies; true.
    virtual bool begin_state_block(const char* name);
    virtual StateBlockDX9* end_state_block();
    virtual bool set_state_block(StateBlockDX9* block);

    // Slots 49 to 70: the state setters. Values are Direct3D 9's own (D3DCMPFUNC, D3DBLEND, D3DCULL,
    // D3DSHADEMODE, D3DFOGMODE, D3DTEXTUREFILTERTYPE, D3DTEXTUREADDRESS) and pass through unchanged; floats
    // go to the device as their bit patterns. Each returns true, except: while a block records, the result
    // of the device calls (a setter of two states sends the second only when the first succeeded); while
    // the fog-mode lock is set, false from set_fog_vertex_mode and set_range_fog; a stage of MaxStages or
    // more is the assertion "stage < MaxStages" and false, with nothing changed or sent.
    virtual bool set_z_enable(bool enable);
    virtual bool set_z_write(bool enable);
    virtual bool set_z_func(u32 func);
    virtual bool set_depth_bias(f32 bias);
    virtual bool set_alpha_blend(bool enable);
    virtual bool set_blend_func(u32 source, u32 dest);
    virtual bool set_cull_mode(u32 mode);
    virtual bool set_alpha_test(bool enable);
    virtual bool set_alpha_func(u32 func, u32 reference);
    virtual bool set_lighting(bool enable);
    virtual bool set_shade_mode(u32 mode);
    virtual bool set_fog_enable(bool enable);
    // Locks the fog vertex mode to mode (0 releases the lock and keeps the wanted mode). A locked mode
    // becomes the wanted one, sent at the next flush even while a block records. True.
    virtual bool set_fog_mode(u32 mode);
    virtual bool set_fog_vertex_mode(u32 mode);
    virtual bool set_range_fog(bool enable);
    virtual bool set_fog_range(f32 start, f32 end);
    // Packs the colour as alpha << 24 | red << 16 | green << 8 | blue, each component times 255 truncated
    // toward zero, without clamping: components are expected in 0 to 1 (Color4's constructor clamps; set
    // the members directly to pass others). A scaled component wraps modulo 2^32; NaN and infinities
    // count as 0.
    virtual bool set_fog_color(const Color4& colour);
    virtual bool set_filter(u32 stage, u32 min_filter, u32 mag_filter);
    virtual bool set_mip_filter(u32 stage, u32 filter);
    virtual bool set_address(u32 stage, u32 address_u, u32 address_v);
    virtual bool set_mip_lod_bias(u32 stage, f32 bias);
    // While a block records, all four elements are sent, each failure logged; the result is the fourth's.
    virtual bool set_bump_env_matrix(u32 stage, f32 m00, f32 m01, f32 m10, f32 m11);

    // Slots 71 to 76: render targets and depth-stencil, which reach the device at once.
    // render_target: the current render target; the first call after initialisation or a reset wraps the
    // device's render target 0 (the back buffer). The set_render_target operations make the texture (a
    // face: D3DCUBEMAP_FACES) current and bind it, answering the binding's result; a missing texture (null,
    // or a handle that names nothing) is refused with an error and false, the current one kept.
    // depth_stencil: the current depth-stencil; without one, the device's surface is wrapped and becomes
    // current. set_depth_stencil makes the texture current and binds it; null unbinds the device's.
    // The wrappers of the device's own surfaces belong to the render; they go with every reset and with
    // the device.
    virtual TextureDX9* render_target();
    virtual bool set_render_target_face(TextureDX9* cube, u32 face);
    virtual bool set_render_target(Texture_ref texture);
    virtual bool set_render_target(TextureDX9* texture);
    virtual TextureDX9* depth_stencil();
    virtual bool set_depth_stencil(TextureDX9* texture);
    // Slots 77 to 81: draws and their statistics. Each draw sends the declaration, the vertex program
    // and the fragment shader (null ones as null), the default transformation when the default
    // declaration and program are current, the streams set again (draws from buffers), the index buffer
    // (indexed_primitive), the changed texture stages and the dirty states, then draws. A failed device
    // call is logged and the draw goes on; the draw itself is counted even when it fails. Counts are
    // primitive counts; kinds are D3DPRIMITIVETYPE values. The user-memory draws assert a count other
    // than 0 ("count") and refuse 0.
    virtual bool primitive_up(u32 kind, u32 count, const void* vertices, u32 stride);
    virtual bool indexed_primitive_up(u32 kind, u32 count, const void* vertices, u32 stride, u32 vertex_count,
                                      const u16* indices);
    virtual bool primitive(u32 kind, u32 count, u32 start_vertex);
    virtual bool indexed_primitive(u32 kind, u32 count, i32 base_vertex, u32 vertex_count);
    virtual const u32* frame_stats() const;
    // Slots 82 to 85. override_texture: the 8x8 white texture, null while there is none.
    virtual TextureDX9* override_texture();
    virtual IDirect3DDevice9* d3d_device() const;
    // Does nothing.
    virtual void reserved();
    virtual u32 display_modes(Array<DisplayMode>& out);

private:
    // One cached state.
    enum EntryKind : u32 { entryRender = 0, entrySampler = 1, entryStage = 2 };
    struct StateEntry {
        u32 kind;
        u32 stage;
        u32 state; // D3DRENDERSTATETYPE, D3DSAMPLERSTATETYPE or D3DTEXTURESTAGESTATETYPE
        u32 wanted;
        u8 dirty;
    };
    struct StreamRecord {
        u8 applied;
        VertexBufferDX9* buffer;
        u32 stride;
        u32 offset;
    };
    struct TextureStage {
        Texture* texture;
        u8 applied;
    };

    void read_caps();
    void drop_surface_wrappers();

    // video_RenderDX9_select.cpp
    void apply_streams();
    void apply_texture_stages();
    bool set_render_target_texture(TextureDX9* texture);

    // video_RenderDX9_draw.cpp
    void prepare_draw(bool from_buffers, bool indexed);
    void send_default_transform();
    void count_draw(u32 kind, u32 count, FrameStat counter);
    void hand_over_stats();

    // video_RenderDX9_device.cpp: the steps of initialize.
    bool create_device(DataTree::Node* node);
    bool choose_vertex_processing(const D3DADAPTER_IDENTIFIER9& identifier, DWORD& behavior);
    void read_debug_runtime();
    void fill_present_parameters(u32 width, u32 height, bool vsync);
    void choose_adapter(bool use_perfhud, D3DDEVTYPE& type);
    void build_display_modes();
    bool choose_fullscreen_format();
    void log_adapter();
    void clear_bindings();
    void release_device();
    void drop_recording_block();
    static void register_stat_counters();

    // video_RenderDX9_states.cpp
    void init_render_states();
    void init_stage_states();
    void set_default_depth_states();
    bool apply_state_entry(StateEntry& entry);
    HRESULT send_entry(const StateEntry& entry, u32 value);
    // Sends the dirty ones of the entries when marked says some may be; marked stays set while one is.
    void flush_entries(StateEntry* entries, u32 count, bool& marked);
    void mark_dirty(StateEntry& entry) {
        entry.dirty = 1;
        (entry.kind == entryRender ? _render_marked : _stage_marked) = true;
    }
    void apply_selected_block();
    bool recording() const { return _recording_block != nullptr; }
    bool send_now(const StateEntry& entry, u32 value);
    bool set_entry(StateEntry& entry, u32 value);
    bool set_entries(StateEntry& first, u32 first_value, StateEntry& second, u32 second_value);
    bool stage_accepted(u32 stage) const;

    u32 _class_key = 0;
    IDirect3D9* _d3d = nullptr;
    IDirect3DDevice9* _d3d_device = nullptr;
    u32 _adapter = 0;
    Matrix4 _world, _view, _proj;
    VertexDeclDX9* _cur_vdecl = nullptr;
    VertexProgDX9* _cur_vprog = nullptr;
    FragmentShaderDX9* _cur_fshader = nullptr;
    VertexDeclDX9* _default_vdecl = nullptr;
    VertexProgDX9* _default_vprog = nullptr;
    FragmentShaderDX9* _default_fshader = nullptr;
    StreamRecord _streams[MaxStreams] = {};
    IndexBufferDX9* _index_buffer = nullptr;
    TextureStage _cur_tex[MaxStages] = {};
    StateBlockDX9* _recording_block = nullptr;
    StateBlockDX9* _selected_block = nullptr;
    StateBlockDX9* _applied_block = nullptr;
    StateEntry _render_entries[RenderEntryCount] = {};
    StateEntry _stage_entries[MaxStages][StageEntryCount] = {};
    bool _render_marked = true; // some render entry may be dirty
    bool _stage_marked = true;  // some stage entry may be dirty
    u32 _frame_stats[FrameStatCount] = {};
    TextureDX9* _back_buffer = nullptr;
    TextureDX9* _render_target = nullptr;
    TextureDX9* _depth_stencil = nullptr;
    TextureDX9* _own_depth_stencil = nullptr; // the wrapper of the device's depth-stencil surface
    u32 _fog_mode_lock = 0;
    D3DPRESENT_PARAMETERS* _present_params = nullptr;
    u8 _debug_runtime = 0;
    u8 _caps[capsCount] = {};
    Array<DisplayMode> _display_modes;
    u8 _device_lost = 0;
    u8 _scene_begun : 1 = 0;

    static DefaultDisplayMode s_default_display_mode;
    static TextureDX9* s_white_texture;
    static SleepFunction s_sleep;
    // The FrameStats indices of the seven counters, in registration order (StatIndex); ~0u until
    // registered.
    enum StatIndex : u32 {
        statScenes = 0,
        statDraws,
        statTriangles,
        statIndexedDraws,
        statBufferDraws,
        statMemoryDraws,
        statTextureBinds
    };
    static u32 s_stat_counters[FrameStatCount + 1];
};
