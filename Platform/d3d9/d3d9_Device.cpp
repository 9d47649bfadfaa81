// The device's life: creation, the implicit surfaces, defaults, reset, the scripted loss, present and the
// leak report.
#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_Formats.h"

#include "Core/base/Log.h"

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";

bool interval_documented(UINT interval) {
    switch (interval) {
    case D3DPRESENT_INTERVAL_DEFAULT:
    case D3DPRESENT_INTERVAL_ONE:
    case D3DPRESENT_INTERVAL_TWO:
    case D3DPRESENT_INTERVAL_THREE:
    case D3DPRESENT_INTERVAL_FOUR:
    case D3DPRESENT_INTERVAL_IMMEDIATE:
        return true;
    default:
        return false;
    }
}

} // namespace

Device::Device(Direct3D& d3d, u32 adapter, D3DDEVTYPE type, DWORD behavior, HWND focus_window)
    : _d3d(d3d), _backend(d3d.backend()), _adapter(adapter), _type(type), _behavior(behavior),
      _focus_window(focus_window) {
    _d3d.AddRef();
    AdapterInfo info;
    if (_backend->adapter(adapter, info)) {
        _caps = info.caps;
        _caps.DeviceType = type;
        _caps.AdapterOrdinal = adapter;
    }
}

Device::~Device() {
    if (StateBlock* recording = _recording) {
        _recording = nullptr;
        recording->release();
    }
    drop_bindings();
    report_leaks();
    if (_open)
        _backend->close_device();
    _d3d.device_gone();
    _d3d.Release();
}

HRESULT Device::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return refuse_call("QueryInterface", "no out pointer");
    *out = nullptr;
    if (!(iid == IID_IUnknown))
        return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IUnknown*>(this);
    return S_OK;
}

ULONG Device::Release() {
    if (_refs == 0) {
        Log::warning(Channel, "Release of a device that holds no reference\n");
        return 0;
    }
    if (--_refs)
        return _refs;
    delete this;
    return 0;
}

// ---- objects ----

void Device::link(Object& object) {
    object.previous = _last_object;
    object.next = nullptr;
    if (_last_object)
        _last_object->next = &object;
    else
        _objects = &object;
    _last_object = &object;
}

void Device::unlink(Object& object) {
    if (object.previous)
        object.previous->next = object.next;
    else if (_objects == &object)
        _objects = object.next;
    if (object.next)
        object.next->previous = object.previous;
    else if (_last_object == &object)
        _last_object = object.previous;
    object.next = object.previous = nullptr;
}

void Device::destroy(Object& object) {
    unlink(object);
    _backend->destroy_object(object);
    delete &object;
}

void Device::report_leaks() {
    u32 leaks = 0;
    while (Object* object = _objects) {
        unlink(*object);
        _backend->destroy_object(*object);
        object->backend_data = nullptr;
        if (object->implicit() && object->refs() == 0) {
            delete object;
            continue;
        }
        char text[256];
        object->describe(text, sizeof(text));
        Log::warning(Channel, "leaked %s with %u reference%s\n", text, object->refs(), object->refs() == 1 ? "" : "s");
        ++leaks;
        object->orphan();
    }
    if (leaks) {
        Log::warning(Channel, "%u object%s still referenced when the device went\n", leaks, leaks == 1 ? "" : "s");
        count_leaks(leaks);
    }
}

const Object* Device::default_pool_holdout() const {
    for (const Object* object = _objects; object; object = object->next) {
        if (object->implicit()) {
            if (object->refs() > 0)
                return object;
            continue;
        }
        if (object->pool() == D3DPOOL_DEFAULT && object->refs() > object->device_refs())
            return object;
    }
    return nullptr;
}

// ---- creation and reset ----

HRESULT Device::check_parameters(CallRecord& call, D3DPRESENT_PARAMETERS& p) {
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0)
        return call.refuse("a back buffer of %ux%u (the window's size is not taken here)", p.BackBufferWidth,
                           p.BackBufferHeight);
    if (p.BackBufferWidth > _caps.MaxTextureWidth || p.BackBufferHeight > _caps.MaxTextureHeight)
        return call.refuse("a back buffer of %ux%u over the largest %ux%u", p.BackBufferWidth, p.BackBufferHeight,
                           _caps.MaxTextureWidth, _caps.MaxTextureHeight);
    if (p.BackBufferCount > D3DPRESENT_BACK_BUFFERS_MAX)
        return call.refuse("%u back buffers, at most %u", p.BackBufferCount, D3DPRESENT_BACK_BUFFERS_MAX);
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE)
        return call.refuse("multisampling (type %u) is outside the subset", p.MultiSampleType);
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return call.refuse("swap effect %u is not documented", p.SwapEffect);
    if (!interval_documented(p.PresentationInterval))
        return call.refuse("presentation interval 0x%08X is not documented", p.PresentationInterval);
    AdapterInfo adapter;
    if (!_backend->adapter(_adapter, adapter))
        return call.refuse("adapter %u is gone", _adapter);
    if (p.Windowed) {
        if (p.FullScreen_RefreshRateInHz != 0)
            return call.refuse("a full-screen refresh rate of %u Hz for a window", p.FullScreen_RefreshRateInHz);
        if (p.BackBufferFormat == D3DFMT_UNKNOWN)
            p.BackBufferFormat = adapter.current.Format;
    }
    const FormatInfo* format = format_info(p.BackBufferFormat);
    if (!format || !format->back_buffer)
        return call.refuse("back-buffer format %u is not a back-buffer format", p.BackBufferFormat);
    if (!p.Windowed) {
        const D3DFORMAT shown = display_format(p.BackBufferFormat);
        bool listed = false;
        for (u32 i = 0; i < adapter.mode_count && !listed; ++i) {
            const D3DDISPLAYMODE& mode = adapter.modes[i];
            listed = mode.Format == shown && mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight &&
                     (p.FullScreen_RefreshRateInHz == 0 || mode.RefreshRate == p.FullScreen_RefreshRateInHz);
        }
        if (!listed)
            return call.refuse("full screen at %ux%u %s is not a mode of adapter %u", p.BackBufferWidth,
                               p.BackBufferHeight, format->name, _adapter);
    }
    if (p.EnableAutoDepthStencil) {
        const FormatInfo* depth = format_info(p.AutoDepthStencilFormat);
        if (!depth || !depth->depth)
            return call.refuse("automatic depth-stencil format %u is not a depth format", p.AutoDepthStencilFormat);
    }
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    return D3D_OK;
}

HRESULT Device::make_implicit_surfaces(const D3DPRESENT_PARAMETERS& p) {
    _back_buffer = new Surface(this, nullptr, p.BackBufferFormat, p.BackBufferWidth, p.BackBufferHeight,
                               D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0, 0);
    _back_buffer->set_implicit();
    link(*_back_buffer);
    if (!_back_buffer->allocate())
        return E_OUTOFMEMORY;
    HRESULT made = _backend->create_object(*_back_buffer);
    if (FAILED(made))
        return made;
    if (p.EnableAutoDepthStencil) {
        _auto_depth_stencil = new Surface(this, nullptr, p.AutoDepthStencilFormat, p.BackBufferWidth,
                                          p.BackBufferHeight, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, 0, 0);
        _auto_depth_stencil->set_implicit();
        link(*_auto_depth_stencil);
        if (!_auto_depth_stencil->allocate())
            return E_OUTOFMEMORY;
        made = _backend->create_object(*_auto_depth_stencil);
    }
    return made;
}

void Device::drop_implicit_surfaces() {
    for (Surface** surface : {&_back_buffer, &_auto_depth_stencil}) {
        if (*surface)
            destroy(**surface);
        *surface = nullptr;
    }
}

void Device::drop_bindings() {
    for (u32 sampler = 0; sampler < SamplerCount; ++sampler)
        put_texture(sampler, nullptr);
    for (u32 stream = 0; stream < StreamCount; ++stream)
        put_stream(stream, nullptr, 0, 0);
    put_indices(nullptr);
    put_declaration(nullptr);
    put_vertex_shader(nullptr);
    put_pixel_shader(nullptr);
    put_render_target(0, nullptr);
    put_depth_stencil(nullptr);
}

void Device::set_defaults() {
    const bool auto_depth = _parameters.EnableAutoDepthStencil != FALSE;
    u32 count = 0;
    const u32* states = render_state_list(count);
    for (u32 i = 0; i < count; ++i)
        _state.render[states[i]] = render_state_default(states[i], auto_depth);
    states = sampler_state_list(count);
    for (u32 sampler = 0; sampler < SamplerCount; ++sampler)
        for (u32 i = 0; i < count; ++i)
            _state.sampler[sampler][states[i]] = sampler_state_default(states[i]);
    states = stage_state_list(count);
    for (u32 stage = 0; stage < StageCount; ++stage)
        for (u32 i = 0; i < count; ++i)
            _state.stage[stage][states[i]] = stage_state_default(stage, states[i]);
    for (auto& constant : _state.vs_constants)
        constant[0] = constant[1] = constant[2] = constant[3] = 0.0f;
    for (auto& constant : _state.ps_constants)
        constant[0] = constant[1] = constant[2] = constant[3] = 0.0f;
    _state.render_target = _back_buffer;
    _state.depth_stencil = _auto_depth_stencil;
    target_bounds(_state.viewport, _state.scissor);
}

HRESULT Device::open(CallRecord& call, D3DPRESENT_PARAMETERS& parameters) {
    D3DPRESENT_PARAMETERS chosen = parameters;
    HRESULT result = check_parameters(call, chosen);
    if (FAILED(result))
        return result;
    result = _backend->open_device(_adapter, chosen, _focus_window, _state);
    if (FAILED(result))
        return result;
    _open = true;
    _parameters = chosen;
    result = make_implicit_surfaces(chosen);
    if (FAILED(result))
        return result;
    set_defaults();
    _changed.set_all();
    parameters = chosen;
    return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    CallRecord call(_backend, methodReset);
    call.pointer(parameters);
    if (call.injected())
        return call.result();
    if (!parameters)
        return call.refuse("no present parameters");
    if (_lost && _lost_answers)
        return call.finish(D3DERR_DEVICELOST);
    if (_recording)
        return call.refuse("a state block is recording");
    D3DPRESENT_PARAMETERS chosen = *parameters;
    const HRESULT checked = check_parameters(call, chosen);
    if (FAILED(checked))
        return checked;
    if (const Object* holdout = default_pool_holdout()) {
        char text[256];
        holdout->describe(text, sizeof(text));
        return call.refuse("Reset while a default-pool resource lives: %s", text);
    }
    drop_bindings();
    drop_implicit_surfaces();
    const HRESULT reset = _backend->reset_device(chosen);
    if (SUCCEEDED(reset))
        _parameters = chosen;
    const HRESULT made = make_implicit_surfaces(_parameters);
    set_defaults();
    _in_scene = false;
    if (FAILED(reset) || FAILED(made)) {
        _lost = true;
        _lost_answers = 0;
        return call.finish(FAILED(reset) ? reset : made);
    }
    _lost = false;
    _changed.set_all();
    *parameters = chosen;
    return call.finish(D3D_OK);
}

// ---- loss and presentation ----

void Device::script_loss(u32 lost_answers) {
    _loss_pending = true;
    _lost_answers = lost_answers;
}

HRESULT Device::TestCooperativeLevel() {
    CallRecord call(_backend, methodTestCooperativeLevel);
    if (call.injected())
        return call.result();
    if (!_lost)
        return call.finish(D3D_OK);
    if (_lost_answers) {
        --_lost_answers;
        return call.finish(D3DERR_DEVICELOST);
    }
    return call.finish(D3DERR_DEVICENOTRESET);
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND window, const void* dirty_region) {
    CallRecord call(_backend, methodPresent);
    call.pointer(source).pointer(dest).pointer(window).pointer(dirty_region);
    if (call.injected())
        return call.result();
    if (_lost)
        return call.finish(D3DERR_DEVICELOST);
    if (_loss_pending) {
        _loss_pending = false;
        _lost = true;
        return call.finish(D3DERR_DEVICELOST);
    }
    return call.finish(_backend->present());
}

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
    CallRecord call(_backend, methodGetDirect3D);
    if (call.injected()) {
        if (d3d)
            *d3d = nullptr;
        return call.result();
    }
    if (!d3d)
        return call.refuse("no out pointer");
    _d3d.AddRef();
    *d3d = &_d3d;
    return call.finish(D3D_OK);
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    CallRecord call(_backend, methodGetDeviceCaps);
    if (call.injected())
        return call.result();
    if (!caps)
        return call.refuse("no caps to fill");
    *caps = _caps;
    return call.finish(D3D_OK);
}

} // namespace d3d9
