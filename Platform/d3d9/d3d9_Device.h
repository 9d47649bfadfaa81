// The device core: one class that does Direct3D 9's bookkeeping over a backend. It keeps the objects and
// their counts, the state with its documented defaults, the rules (a refused call returns
// D3DERR_INVALIDCALL, logs "<call>: <rule>\n" as a warning on channel "Direct3D9" and changes nothing),
// state blocks, injected failures, the scripted device loss and the leak report. Every call reaches the
// backend only after its checks, so no backend reads outside an object's storage or the caller's memory
// that the call names. For the stand-in's own sources.
//
// Sections of the implementation: d3d9_Device.cpp (life, reset, loss, present, leaks), d3d9_Device_resources.cpp
// (creation calls), d3d9_Device_state.cpp (state calls and state blocks), d3d9_Device_draw.cpp (scenes, clears,
// draws, render targets).
#pragma once

#include "Platform/d3d9/d3d9_Backend.h"

namespace d3d9 {

class Device;

// The Direct3D object: the adapters of its backend and at most one device at a time.
class Direct3D final : public IDirect3D9 {
public:
    explicit Direct3D(Backend* backend) : _backend(backend) {}
    ~Direct3D();
    Backend* backend() const { return _backend; }
    void device_gone() { _device = nullptr; }

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++_refs; }
    ULONG Release() override;

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

private:
    Backend* _backend;
    u32 _refs = 1;
    Device* _device = nullptr;
};

namespace detail {
// The methods whose injected failures remain; written by the failure table alone.
extern u32 armed_methods;
} // namespace detail

// True while some method has an injected failure to come; calls look no further while none has.
inline bool failures_armed() {
    return detail::armed_methods != 0;
}

// One call in progress: its arguments for the call log, an injected failure, a refusal with its warning.
// A backend that hears calls hears of the call when the record goes; for any other the record keeps no more
// than the method and the result.
class CallRecord {
public:
    CallRecord(Backend* backend, Method method)
        : _backend(backend && backend->hears_calls() ? backend : nullptr), _method(method) {}
    ~CallRecord() {
        if (_backend)
            hand_over();
    }
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

    CallRecord& u(u64 value) { return arg(argUint, value); }
    CallRecord& i(i64 value) { return arg(argInt, u64(value)); }
    CallRecord& hex(u64 value) { return arg(argHex, value); }
    CallRecord& f(float value);
    CallRecord& object(const Object* object) {
        return _backend ? arg(argObject, object ? object->serial() : 0) : *this;
    }
    CallRecord& pointer(const void* memory) { return arg(argPointer, memory ? 1 : 0); }

    // True when an injected failure takes this call; result() is then its code.
    bool injected() { return failures_armed() && take_injected(); }
    // Logs "<call>: <rule>\n" as a warning and returns D3DERR_INVALIDCALL.
    HRESULT refuse(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    HRESULT finish(HRESULT result) { return _result = result; }
    u32 count(u32 value) {
        _returns_count = true;
        _result = HRESULT(value);
        return value;
    }
    HRESULT result() const { return _result; }

private:
    CallRecord& arg(ArgKind kind, u64 value) {
        if (_backend && _arg_count < MaxCallArgs)
            _args[_arg_count++] = {kind, value};
        return *this;
    }
    bool take_injected();
    // The call as the backend hears it.
    void hand_over();

    Backend* _backend; // null unless the backend hears calls
    Method _method;
    HRESULT _result = D3D_OK;
    bool _returns_count = false;
    u32 _arg_count = 0;
    CallArg _args[MaxCallArgs]; // the first _arg_count are written
};

class Device final : public IDirect3DDevice9 {
public:
    Device(Direct3D& d3d, u32 adapter, D3DDEVTYPE type, DWORD behavior, HWND focus_window);
    ~Device();

    // Opens the backend's device and makes the implicit surfaces and the default state; the parameters get
    // the values chosen. Refusals go to the creating call.
    HRESULT open(CallRecord& call, D3DPRESENT_PARAMETERS& parameters);

    Backend* backend() const { return _backend; }
    const D3DCAPS9& caps() const { return _caps; }
    const DeviceState& state() const { return _state; }
    bool lost() const { return _lost; }
    bool recording() const { return _recording != nullptr; }
    void script_loss(u32 lost_answers);

    // Bookkeeping of the objects: every object made joins the list; one at count 0 goes through destroy.
    u32 next_serial() { return ++_serial; }
    void link(Object& object);
    void unlink(Object& object);
    void destroy(Object& object);
    bool owns(const Object* object) const { return object && object->device() == this; }

    // The state changes behind the calls and state blocks: the state and the device's references change,
    // and the change is marked for the backend's next clear or draw.
    void put_render_state(u32 state, DWORD value);
    void put_sampler_state(u32 sampler, u32 type, DWORD value);
    void put_stage_state(u32 stage, u32 type, DWORD value);
    void put_texture(u32 sampler, Object* texture);
    void put_stream(u32 stream, VertexBuffer* buffer, u32 offset, u32 stride);
    void put_indices(IndexBuffer* buffer);
    void put_declaration(VertexDeclaration* declaration);
    void put_vertex_shader(VertexShader* shader);
    void put_pixel_shader(PixelShader* shader);
    void put_constants(bool vertex, u32 start, const float* data, u32 count);
    void put_viewport(const D3DVIEWPORT9& viewport);
    void put_scissor(const RECT& rect);
    void apply_block(const StateBlock& block);
    // The setters of one bound object (declaration, shaders, index buffer): refused for another device's
    // object, recorded while a state block records, otherwise put into the state.
    template <class Object>
    HRESULT set_bound(Method method, Object* object, const char* what, void (StateBlock::*record)(Object*),
                      void (Device::*put)(Object*));

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++_refs; }
    ULONG Release() override;

    // d3d9_Device.cpp
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty_region) override;

    // d3d9_Device_resources.cpp
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;

    // d3d9_Device_draw.cpp
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                        const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT vertex_count,
                                 UINT start_index, UINT primitive_count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT primitive_count,
                                   const void* indices, D3DFORMAT index_format, const void* vertices,
                                   UINT stride) override;

    // d3d9_Device_state.cpp
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(IDirect3DStateBlock9** block) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;

private:
    // d3d9_Device.cpp
    HRESULT check_parameters(CallRecord& call, D3DPRESENT_PARAMETERS& parameters);
    HRESULT make_implicit_surfaces(const D3DPRESENT_PARAMETERS& parameters);
    void drop_implicit_surfaces();
    void set_defaults();
    // The changes the backend's next clear or draw reads, taken from the marks (all of them while
    // send_all_state is on).
    const StateChanges& take_changes();
    void changes_read() { _changed.clear(); }
    void drop_bindings();
    const Object* default_pool_holdout() const;
    void report_leaks();

    // d3d9_Device_resources.cpp
    HRESULT check_texture(CallRecord& call, u32 width, u32 height, u32& levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, bool cube);
    template <class T> HRESULT admit(CallRecord& call, T* object, bool allocated);
    template <class Interface>
    HRESULT create_shader(Method method, ObjectKind kind, const char* what, u32 version_kind, const DWORD* function,
                          Interface** shader);

    // d3d9_Device_draw.cpp
    HRESULT check_draw(CallRecord& call, D3DPRIMITIVETYPE type, u32 primitive_count, u32& vertex_count);
    HRESULT check_streams(CallRecord& call, u64 first_vertex, u64 vertex_count);
    void put_render_target(u32 index, Surface* surface);
    void put_depth_stencil(Surface* surface);
    void target_bounds(D3DVIEWPORT9& viewport, RECT& scissor) const;

    Direct3D& _d3d;
    Backend* _backend;
    u32 _adapter;
    D3DDEVTYPE _type;
    DWORD _behavior;
    HWND _focus_window;
    D3DPRESENT_PARAMETERS _parameters = {};
    D3DCAPS9 _caps = {};
    u32 _refs = 1;
    u32 _serial = 0;
    bool _open = false;

    Object* _objects = nullptr; // the list of every object made, oldest first
    Object* _last_object = nullptr;
    Surface* _back_buffer = nullptr;
    Surface* _auto_depth_stencil = nullptr;
    DeviceState _state = {};
    StateChanges _changed; // since the backend's last clear or draw
    StateBlock* _recording = nullptr;

    bool _in_scene = false;
    bool _loss_pending = false;
    bool _lost = false;
    u32 _lost_answers = 0;
};

// The count of leaked objects, kept with the injected failures (d3d9_Device_calls.cpp).
void count_leaks(u32 count);
// The next injected failure of the method, or S_OK.
HRESULT take_failure(Method method);

} // namespace d3d9
