// The Direct3D object, the backend table and Direct3DCreate9.
#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "Core/base/Log.h"

#include <cstdlib>
#include <cstring>

// The stand-in's own identifiers: distinct values, not the platform's.
const IID IID_IDirect3DResource9 = {0x7A9D3D01, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDirect3DBaseTexture9 = {0x7A9D3D02, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDirect3DTexture9 = {0x7A9D3D03, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDirect3DCubeTexture9 = {0x7A9D3D04, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDirect3DSurface9 = {0x7A9D3D05, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDirect3DVertexBuffer9 = {0x7A9D3D06, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDirect3DIndexBuffer9 = {0x7A9D3D07, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";

struct BackendEntry {
    const char* name;
    Backend* (*create)(); // null: not built
};

// Indexed by BackendKind.
constexpr BackendEntry s_backends[] = {
    {"null", &create_null_backend},
    {"opengl", &create_gl_backend},
};
static_assert(sizeof(s_backends) / sizeof(s_backends[0]) == backendCount, "an entry for every backend");

BackendKind s_selected = backendNull;

} // namespace

namespace {

int s_send_all_state = -1; // -1: not read from the environment yet

} // namespace

void set_send_all_state(bool on) {
    s_send_all_state = on ? 1 : 0;
}

bool send_all_state() {
    if (s_send_all_state < 0) {
        const char* value = std::getenv("TARVOS_D3D9_SEND_ALL_STATE");
        s_send_all_state = value && std::strcmp(value, "1") == 0 ? 1 : 0;
    }
    return s_send_all_state == 1;
}

void select_backend(BackendKind kind) {
    if (kind >= backendCount) {
        Log::warning(Channel, "select_backend: %u is not a backend\n", kind);
        return;
    }
    s_selected = kind;
}

BackendKind selected_backend() {
    return s_selected;
}

const char* backend_name(BackendKind kind) {
    return kind < backendCount ? s_backends[kind].name : "?";
}

void script_device_loss(IDirect3DDevice9* device, u32 lost_answers) {
    if (!device) {
        Log::warning(Channel, "script_device_loss: no device\n");
        return;
    }
    static_cast<Device*>(device)->script_loss(lost_answers);
}

// ---- the Direct3D object ----

Direct3D::~Direct3D() {
    delete _backend;
}

HRESULT Direct3D::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return refuse_call("Direct3D9::QueryInterface", "no out pointer");
    *out = nullptr;
    if (!(iid == IID_IUnknown))
        return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IUnknown*>(this);
    return S_OK;
}

ULONG Direct3D::Release() {
    if (_refs == 0) {
        Log::warning(Channel, "Release of a Direct3D object that holds no reference\n");
        return 0;
    }
    if (--_refs)
        return _refs;
    delete this;
    return 0;
}

UINT Direct3D::GetAdapterCount() {
    CallRecord call(_backend, methodGetAdapterCount);
    return call.count(_backend->adapter_count());
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
    CallRecord call(_backend, methodGetAdapterIdentifier);
    call.u(adapter).hex(flags);
    if (call.injected())
        return call.result();
    AdapterInfo info;
    if (!_backend->adapter(adapter, info))
        return call.refuse("adapter %u past the last of %u", adapter, _backend->adapter_count());
    if (!identifier)
        return call.refuse("no identifier to fill");
    *identifier = info.identifier;
    return call.finish(D3D_OK);
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    CallRecord call(_backend, methodGetAdapterModeCount);
    call.u(adapter).u(format);
    AdapterInfo info;
    u32 count = 0;
    if (_backend->adapter(adapter, info))
        for (u32 i = 0; i < info.mode_count; ++i)
            count += info.modes[i].Format == format;
    return call.count(count);
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    CallRecord call(_backend, methodEnumAdapterModes);
    call.u(adapter).u(format).u(mode);
    if (call.injected())
        return call.result();
    AdapterInfo info;
    if (!_backend->adapter(adapter, info))
        return call.refuse("adapter %u past the last of %u", adapter, _backend->adapter_count());
    if (!out)
        return call.refuse("no mode to fill");
    u32 seen = 0;
    for (u32 i = 0; i < info.mode_count; ++i) {
        if (info.modes[i].Format != format)
            continue;
        if (seen++ == mode) {
            *out = info.modes[i];
            return call.finish(D3D_OK);
        }
    }
    return call.refuse("mode %u past the %u modes of format %u", mode, seen, format);
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    CallRecord call(_backend, methodGetAdapterDisplayMode);
    call.u(adapter);
    if (call.injected())
        return call.result();
    AdapterInfo info;
    if (!_backend->adapter(adapter, info))
        return call.refuse("adapter %u past the last of %u", adapter, _backend->adapter_count());
    if (!mode)
        return call.refuse("no mode to fill");
    *mode = info.current;
    return call.finish(D3D_OK);
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    CallRecord call(_backend, methodGetAdapterCaps);
    call.u(adapter).u(type);
    if (call.injected())
        return call.result();
    AdapterInfo info;
    if (!_backend->adapter(adapter, info))
        return call.refuse("adapter %u past the last of %u", adapter, _backend->adapter_count());
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)
        return call.refuse("device type %u is neither HAL nor REF", type);
    if (!caps)
        return call.refuse("no caps to fill");
    *caps = info.caps;
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    return call.finish(D3D_OK);
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    CallRecord call(_backend, methodCreateDevice);
    call.u(adapter).u(type).pointer(focus_window).hex(behavior).pointer(parameters);
    if (device)
        *device = nullptr;
    if (call.injected())
        return call.result();
    if (!device)
        return call.refuse("no out pointer for the device");
    if (!parameters)
        return call.refuse("no present parameters");
    if (adapter >= _backend->adapter_count())
        return call.refuse("adapter %u past the last of %u", adapter, _backend->adapter_count());
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)
        return call.refuse("device type %u is neither HAL nor REF", type);
    const DWORD processing = behavior & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                         D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return call.refuse("behavior 0x%08X names not exactly one kind of vertex processing", behavior);
    if (_device)
        return call.refuse("this Direct3D object has a device already");
    Device* made = new Device(*this, adapter, type, behavior, focus_window);
    const HRESULT opened = made->open(call, *parameters);
    if (FAILED(opened)) {
        made->Release();
        return call.finish(opened);
    }
    _device = made;
    *device = made;
    return call.finish(D3D_OK);
}

} // namespace d3d9

IDirect3D9* Direct3DCreate9(UINT sdk_version) {
    using namespace d3d9;
    if (FAILED(take_failure(methodDirect3DCreate9)))
        return nullptr;
    if (sdk_version != D3D_SDK_VERSION) {
        Log::warning(Channel, "Direct3DCreate9: SDK version %u, this is %u\n", sdk_version, D3D_SDK_VERSION);
        return nullptr;
    }
    const BackendEntry& entry = s_backends[s_selected];
    if (!entry.create) {
        Log::error(Channel, "Direct3DCreate9: the \"%s\" backend is not built\n", entry.name);
        return nullptr;
    }
    Backend* backend = entry.create();
    if (!backend) {
        Log::error(Channel, "Direct3DCreate9: the \"%s\" backend could not start\n", entry.name);
        return nullptr;
    }
    return new Direct3D(backend);
}
