// The render device's creation from the configuration and the display settings, its display modes and
// its shutdown.
#include "Driver/video/video_RenderDX9.h"

#include "Core/app/Core.h"
#include "Core/app/FrameStats.h"
#include "Core/app/linux/win32_Registry.h"
#include "Core/base/Log.h"
#include "Core/da/da_ConfigValues.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_PixelFormat.h"
#include "Driver/video/video_TextureDX9.h"
#include "Platform/win32/win32_Window.h"

#include <cstring>

namespace {

constexpr const char* Channel = "RenderDX9";

// The Intel chips without hardware transform and lighting that run with software vertex processing.
constexpr DWORD IntelVendor = 0x8086;
constexpr DWORD KnownChips[] = {0x2572, 0x2582, 0x2792, 0x2592, 0x2776, 0x2772, 0x27A6, 0x27A2,
                                0x29A3, 0x29A2, 0x2A03, 0x2A02, 0x3577, 0x2562, 0x3582, 0x2782};

bool known_chip(const D3DADAPTER_IDENTIFIER9& identifier) {
    if (identifier.VendorId != IntelVendor)
        return false;
    for (DWORD chip : KnownChips)
        if (identifier.DeviceId == chip)
            return true;
    return false;
}

// The formats of the display-mode list, in the order they are listed and tried for full screen.
constexpr D3DFORMAT ModeFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};

bool same_mode(const DisplayMode& a, const DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.refresh_rate == b.refresh_rate && a.format == b.format;
}

struct StatName {
    const char* name;
    const char* label;
};
// In registration order, which StatIndex follows.
constexpr StatName StatNames[] = {{"rhi'scene-count", "scene"}, {"rhi'prim-count", "prim"}, {"rhi'poly-count", "poly"},
                                  {"rhi'dip-count", "dip"},     {"rhi'dp-count", "dp"},     {"rhi'dpup-count", "dpup"},
                                  {"rhi'sttx", "sttx"}};

} // namespace

void RenderDX9::set_default_display_mode(const DisplayMode& mode, bool fullscreen) {
    s_default_display_mode = {mode.width, mode.height, fullscreen, true};
}

bool RenderDX9::initialize(DataTree::Node* node) {
    const bool created = create_device(node);
    if (!created)
        release_device();
    _device_lost = 0;
    register_stat_counters();
    _scene_begun = 0;
    return created;
}

bool RenderDX9::create_device(DataTree::Node* node) {
    if (!_present_params) {
        Log::error(Channel, "no present parameters\n");
        return false;
    }
    release_device();
    _d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!_d3d) {
        Log::error(Channel, "failed to create Direct3D object\n");
        return false;
    }

    Core* core = Core::Instance();
    u32 width = 640, height = 480;
    core->window_size(1, width, height);
    const ConfigValues config = ConfigValues::asserting();
    bool use_perfhud = false, vsync = false;
    config.read_bool(node, "use_nv_perfhud", use_perfhud);
    config.read_bool(node, "vsync", vsync);
    u32 configured_width = 0, configured_height = 0;
    const DataTree::Node* size = node ? node->find_child("backbuffer_size") : nullptr;
    const bool has_width = config.read_u32(size, "width", configured_width);
    const bool has_height = config.read_u32(size, "height", configured_height);
    if (has_width && has_height) {
        width = configured_width;
        height = configured_height;
        Log::note(Channel, "using %ux%u back-buffer\n", width, height);
    }
    if (s_default_display_mode.set) {
        width = s_default_display_mode.width;
        height = s_default_display_mode.height;
        Log::note(Channel, "using %ux%u back-buffer (via def.display-mode)\n", width, height);
    }

    D3DADAPTER_IDENTIFIER9 identifier = {};
    _d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier);
    Log::note(Channel, "vendor-id : %04X  device-id : %04X\n", identifier.VendorId, identifier.DeviceId);
    DWORD behavior = 0;
    if (!choose_vertex_processing(identifier, behavior))
        return false;
    read_debug_runtime();
    fill_present_parameters(width, height, vsync);

    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    choose_adapter(use_perfhud, type);
    build_display_modes();
    if (!_present_params->Windowed && !choose_fullscreen_format())
        return false;

    const HRESULT hr =
        _d3d->CreateDevice(_adapter, type, static_cast<HWND>(core->window(1)), behavior, _present_params, &_d3d_device);
    if (FAILED(hr)) {
        _d3d_device = nullptr;
        Log::error(Channel, "failed to create device:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    log_adapter();
    read_caps();
    _world.set_identity();
    _view.set_identity();
    _proj.set_identity();
    clear_bindings();
    create_defaults();
    _cur_vdecl = _default_vdecl;
    _cur_vprog = _default_vprog;
    _cur_fshader = _default_fshader;
    init_render_states();
    init_stage_states();
    set_default_depth_states();
    _recording_block = _selected_block = _applied_block = nullptr;
    return true;
}

bool RenderDX9::choose_vertex_processing(const D3DADAPTER_IDENTIFIER9& identifier, DWORD& behavior) {
    D3DCAPS9 caps = {};
    const HRESULT hr = _d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    if (FAILED(hr)) {
        Log::error(Channel, "failed to get device caps:\n%s\n", Direct3D9::error_text(hr));
        if (!known_chip(identifier)) {
            Log::error(Channel, "failed to identify GPU\n");
            return false;
        }
        behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        return true;
    }
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        return true;
    }
    if (!known_chip(identifier)) {
        Log::error(Channel, "GPU does not meet minimum specs: Intel(R) 845G or Hardware T&L chip required\n");
        return false;
    }
    behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    return true;
}

// The machine-wide switch of the Direct3D debug runtime: the DWORD "LoadDebugRuntime" set to 1.
void RenderDX9::read_debug_runtime() {
    _debug_runtime = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Direct3D", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD value = 0;
        DWORD size = sizeof(value);
        if (RegQueryValueExA(key, "LoadDebugRuntime", nullptr, nullptr, reinterpret_cast<u8*>(&value), &size) ==
                ERROR_SUCCESS &&
            size == sizeof(value) && value == 1)
            _debug_runtime = 1;
        RegCloseKey(key);
    }
    Log::note(Channel, "using %s DirectX runtime\n", _debug_runtime ? "debug" : "retail");
}

void RenderDX9::fill_present_parameters(u32 width, u32 height, bool vsync) {
    const bool core_fullscreen = Core::Instance()->is_fullscreen();
    const bool fullscreen = s_default_display_mode.set ? s_default_display_mode.fullscreen : core_fullscreen;
    D3DPRESENT_PARAMETERS& p = *_present_params;
    p = {};
    p.Windowed = fullscreen ? FALSE : TRUE;
    p.BackBufferFormat = core_fullscreen ? D3DFMT_A8R8G8B8 : D3DFMT_UNKNOWN;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

void RenderDX9::choose_adapter(bool use_perfhud, D3DDEVTYPE& type) {
    _adapter = D3DADAPTER_DEFAULT;
    type = D3DDEVTYPE_HAL;
    if (!use_perfhud)
        return;
    const UINT count = _d3d->GetAdapterCount();
    for (UINT i = 0; i < count; ++i) {
        D3DADAPTER_IDENTIFIER9 identifier = {};
        if (FAILED(_d3d->GetAdapterIdentifier(i, 0, &identifier)))
            continue;
        if (!strcmp(identifier.Description, "NVIDIA NVPerfHUD") || !strcmp(identifier.Description, "NVIDIA PerfHUD")) {
            _adapter = i;
            type = D3DDEVTYPE_REF;
            return;
        }
    }
}

// Appends the adapter's modes not listed yet (the list is never emptied) and logs the whole list.
void RenderDX9::build_display_modes() {
    for (D3DFORMAT format : ModeFormats) {
        const UINT count = _d3d->GetAdapterModeCount(_adapter, format);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode = {};
            if (FAILED(_d3d->EnumAdapterModes(_adapter, format, i, &mode)))
                continue;
            const DisplayMode record = {mode.Width, mode.Height, u32(mode.Format), mode.RefreshRate};
            bool listed = false;
            for (const DisplayMode& known : _display_modes)
                listed = listed || same_mode(known, record);
            if (!listed)
                _display_modes.push_back(record);
        }
    }
    Log::write("supported display modes:\n");
    for (D3DFORMAT format : ModeFormats) {
        Log::write("  %s :\n", PixelFormat::name(format));
        for (const DisplayMode& mode : _display_modes)
            if (mode.format == u32(format))
                Log::write("    %ux%u @ %uHz\n", mode.width, mode.height, mode.refresh_rate);
    }
}

bool RenderDX9::choose_fullscreen_format() {
    D3DPRESENT_PARAMETERS& p = *_present_params;
    for (D3DFORMAT format : ModeFormats)
        for (const DisplayMode& mode : _display_modes)
            if (mode.format == u32(format) && mode.width == p.BackBufferWidth && mode.height == p.BackBufferHeight) {
                p.BackBufferFormat = format;
                return true;
            }
    Log::fatal(Channel, "invalid/unsuported display mode %ux%u\n", p.BackBufferWidth, p.BackBufferHeight);
    return false;
}

void RenderDX9::log_adapter() {
    D3DADAPTER_IDENTIFIER9 identifier = {};
    if (FAILED(_d3d->GetAdapterIdentifier(_adapter, 0, &identifier)))
        return;
    identifier.DeviceName[sizeof(identifier.DeviceName) - 1] = 0;
    identifier.Description[sizeof(identifier.Description) - 1] = 0;
    const u32 high = u32(identifier.DriverVersion.HighPart), low = identifier.DriverVersion.LowPart;
    Log::write("Adapter[%u]:\n  %s \"%s\"\n", _adapter, identifier.DeviceName, identifier.Description);
    Log::write("  Driver %u.%u.%u.%u\n", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
}

// The wrappers of the device's surfaces, the defaults and the white texture made on the device, the
// device, then the Direct3D object.
void RenderDX9::release_device() {
    drop_recording_block();
    if (_d3d_device) {
        drop_surface_wrappers();
        destroy_defaults();
        _d3d_device->Release();
        _d3d_device = nullptr;
    }
    if (_d3d) {
        _d3d->Release();
        _d3d = nullptr;
    }
}

void RenderDX9::register_stat_counters() {
    if (s_stat_counters[statScenes] != ~0u)
        return;
    for (u32 i = 0; i <= FrameStatCount; ++i)
        s_stat_counters[i] = u32(FrameStats::register_counter(StatNames[i].name, StatNames[i].label, -1));
}

bool RenderDX9::uninitialize() {
    if (_d3d_device && _present_params && !_present_params->Windowed) {
        _present_params->BackBufferWidth = u32(GetSystemMetrics(SM_CXSCREEN));
        _present_params->BackBufferHeight = u32(GetSystemMetrics(SM_CYSCREEN));
        IndexBufferDX9::release_all_for_reset();
        VertexBufferDX9::release_all_for_reset();
        TextureDX9::release_all_for_reset();
        drop_surface_wrappers();
        _render_target = nullptr;
        _d3d_device->Reset(_present_params);
    }
    release_device();
    _cur_vdecl = nullptr;
    _cur_vprog = nullptr;
    _recording_block = nullptr;
    _applied_block = nullptr;
    Log::note(Channel, "uninitialized\n");
    return true;
}

u32 RenderDX9::display_modes(Array<DisplayMode>& out) {
    out.clear();
    for (const DisplayMode& mode : _display_modes) {
        bool seen = false;
        for (const DisplayMode& kept : out)
            seen = seen || (kept.width == mode.width && kept.height == mode.height);
        if (seen)
            continue;
        u32 at = out.count();
        for (u32 i = 0; i < out.count(); ++i)
            if (out[i].height > mode.height && out[i].width > mode.width) {
                at = i;
                break;
            }
        out.insert_raw(at, 1, &mode);
    }
    return out.count();
}
