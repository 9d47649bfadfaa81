// The recording null backend: draws nothing, and lets tests read what reached it. It keeps a log of every
// call (call, arguments, result) with its text, the changes its last clear or draw read and the range of
// its last unlock, counts of scenes, clears, draws and presents, and reports scripted adapters; the device
// state it reads is the core's. Resource contents are the core's storage,
// read through the helpers below; put_pixels stands in for rendering into a render target. Bytes that
// change under a D3DLOCK_READONLY lock are reported as a warning at the unlock.
#pragma once

#include "Platform/d3d9/d3d9_Backend.h"

namespace d3d9 {

constexpr u32 NullMaxModes = 32;
constexpr u32 NullMaxAdapters = 8;
constexpr u32 NullMaxCalls = 65536; // calls past these are counted, not kept

struct NullAdapter {
    D3DADAPTER_IDENTIFIER9 identifier;
    D3DCAPS9 caps;
    D3DDISPLAYMODE current;
    D3DDISPLAYMODE modes[NullMaxModes];
    u32 mode_count;
};

struct NullCall {
    Call call;
    char text[192]; // written at the call's first read, empty until then
};

class NullBackend final : public Backend {
public:
    // The adapter the null backends report unless scripted otherwise: a hardware transform-and-lighting
    // adapter with shader model 3, 4096x4096 textures and six X8R8G8B8 modes up to 1920x1080 at 60 Hz.
    static NullAdapter default_adapter();
    // The adapters of null backends made from now on (1 to NullMaxAdapters); reset_adapters returns to
    // the default one. False, with a warning, for a count outside that range.
    static bool script_adapters(const NullAdapter* adapters, u32 count);
    static void reset_adapters();

    // The null backend behind a Direct3D object or device of this stand-in; null for other backends.
    static NullBackend* of(IDirect3D9* d3d);
    static NullBackend* of(IDirect3DDevice9* device);

    // The bytes of a surface, vertex buffer or index buffer as the core keeps them; null for null.
    static u8* bytes_of(IDirect3DSurface9* surface, u32* pitch = nullptr);
    static u8* bytes_of(IDirect3DVertexBuffer9* buffer, u32* size = nullptr);
    static u8* bytes_of(IDirect3DIndexBuffer9* buffer, u32* size = nullptr);
    // The bytes of one level of a texture (face 0) or of a cube face (D3DCUBEMAP_FACES), rows pitch bytes
    // apart (rows of 4x4 blocks for the block-compressed formats), size bytes in all; null, with pitch and
    // size 0, for a null texture or a face or level it does not have.
    static u8* level_bytes(IDirect3DBaseTexture9* texture, u32 face, u32 level, u32* pitch = nullptr,
                           u32* size = nullptr);
    // Writes rows of pixels (pitch bytes apart) into a render target, as rendering would. False, with a
    // warning, for a surface that is not a render target.
    static bool put_pixels(IDirect3DSurface9* render_target, const void* pixels, u32 pitch);

    NullBackend();
    ~NullBackend() override;

    // The call log.
    u32 call_count() const { return _calls_kept; }
    u32 calls_seen() const { return _calls_seen; }
    // The call at index; an empty record past the count.
    const Call& call(u32 index) const;
    // The call at index as text; empty past the count.
    const char* call_text(u32 index) const;
    void clear_calls() { _calls_kept = 0; }
    void set_logging(bool on) { _logging = on; }
    // Read-only locks keep a copy of the bytes to report a change at the unlock (on by default); benchmarks
    // that measure the core alone turn it off with the call log.
    void set_readonly_checks(bool on) { _readonly_checks = on; }

    // What reached the backend, and the device state it reads (all zero while no device is open).
    bool device_open() const { return _open; }
    const D3DPRESENT_PARAMETERS& parameters() const { return _parameters; }
    DWORD render_state(u32 state) const { return state < RenderStateLimit ? _state->render[state] : 0; }
    DWORD sampler_state(u32 sampler, u32 type) const;
    DWORD stage_state(u32 stage, u32 type) const;
    Object* texture(u32 sampler) const { return sampler < SamplerCount ? _state->textures[sampler] : nullptr; }
    const StreamSource& stream(u32 stream) const { return _state->streams[stream < StreamCount ? stream : 0]; }
    IndexBuffer* indices() const { return _state->indices; }
    VertexDeclaration* declaration() const { return _state->declaration; }
    VertexShader* vertex_shader() const { return _state->vertex_shader; }
    PixelShader* pixel_shader() const { return _state->pixel_shader; }
    const float* constants(bool vertex, u32 reg) const;
    const D3DVIEWPORT9& viewport() const { return _state->viewport; }
    const RECT& scissor() const { return _state->scissor; }
    Surface* render_target() const { return _state->render_target; }
    Surface* depth_stencil() const { return _state->depth_stencil; }
    // The changes the last clear or draw read, and how many clears and draws read any.
    const StateChanges& last_changes() const { return _last_changes; }
    u32 change_reads() const { return _change_reads; }
    // The range the last unlock handed back.
    const LockRange& last_unlock() const { return _last_unlock; }
    u32 objects() const { return _objects; }
    u32 scenes() const { return _scenes; }
    u32 clears() const { return _clears; }
    u32 draws() const { return _draws; }
    u32 presents() const { return _presents; }
    u32 readonly_violations() const { return _readonly_violations; }

    // Backend
    BackendKind kind() const override { return backendNull; }
    u32 adapter_count() const override { return _adapter_count; }
    bool adapter(u32 index, AdapterInfo& out) const override;
    HRESULT open_device(u32 adapter, const D3DPRESENT_PARAMETERS& parameters, HWND focus_window,
                        const DeviceState& state) override;
    HRESULT reset_device(const D3DPRESENT_PARAMETERS& parameters) override;
    void close_device() override;
    HRESULT present() override;
    HRESULT create_object(Object& object) override;
    void destroy_object(Object& object) override;
    void lock(Object& object, DWORD flags) override;
    void unlock(Object& object, const LockRange& range) override;
    HRESULT stretch_rect(Surface& source, const RECT& source_rect, Surface& dest, const RECT& dest_rect,
                         D3DTEXTUREFILTERTYPE filter) override;
    HRESULT read_render_target(Surface& render_target, Surface& dest) override;
    void begin_scene() override { ++_scenes; }
    void end_scene() override {}
    void clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil,
               const StateChanges& changes) override;
    HRESULT draw(const DrawCall& draw, const StateChanges& changes) override;
    void on_call(const Call& call) override;

private:
    struct Snapshot {
        Object* object;
        u8* bytes;
        u32 size;
    };

    NullAdapter _adapters[NullMaxAdapters];
    u32 _adapter_count = 0;
    mutable Array<NullCall> _calls; // grown in doubling steps; the first _calls_kept entries hold calls
    u32 _calls_kept = 0;
    u32 _calls_seen = 0;
    bool _calls_capped = false;
    bool _logging = true;
    bool _readonly_checks = true;
    bool _open = false;
    D3DPRESENT_PARAMETERS _parameters = {};
    static const DeviceState s_no_state;
    const DeviceState* _state = &s_no_state;
    StateChanges _last_changes;
    u32 _change_reads = 0;
    LockRange _last_unlock = {};
    Array<Snapshot> _snapshots;
    u32 _objects = 0;
    u32 _scenes = 0;
    u32 _clears = 0;
    u32 _draws = 0;
    u32 _presents = 0;
    u32 _readonly_violations = 0;
};

// The entry of the backend table.
Backend* create_null_backend();

} // namespace d3d9
