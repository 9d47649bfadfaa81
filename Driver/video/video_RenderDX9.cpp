#include "Driver/video/video_RenderDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_StateBlockDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include <new>

namespace {

constexpr const char* Channel = "RenderDX9";

} // namespace

RenderDX9::DefaultDisplayMode RenderDX9::s_default_display_mode = {};
TextureDX9* RenderDX9::s_white_texture = nullptr;
u32 RenderDX9::s_stat_counters[FrameStatCount + 1] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

RenderDX9::RenderDX9() : _present_params(new (std::nothrow) D3DPRESENT_PARAMETERS()) {
    if (!_present_params)
        Log::error(Channel, "out of memory for the present parameters\n");
    for (TextureStage& stage : _cur_tex)
        stage = {unset_texture(), 1};
}

// No declaration, program or shader selected, no streams or index buffer, every stage unset and applied,
// no render target or depth-stencil (the wrappers were dropped with the device before).
void RenderDX9::clear_bindings() {
    _cur_vdecl = nullptr;
    _cur_vprog = nullptr;
    _cur_fshader = nullptr;
    for (StreamRecord& stream : _streams)
        stream = {0, nullptr, 0, 0};
    _index_buffer = nullptr;
    for (TextureStage& stage : _cur_tex)
        stage = {unset_texture(), 1};
    _back_buffer = nullptr;
    _render_target = nullptr;
    _depth_stencil = nullptr;
    _own_depth_stencil = nullptr;
}

// The wrappers of the device's own surfaces hold references to them: they go before the device does and
// before every reset.
void RenderDX9::drop_surface_wrappers() {
    if (_render_target == _back_buffer)
        _render_target = nullptr;
    delete _back_buffer;
    _back_buffer = nullptr;
    if (_depth_stencil == _own_depth_stencil)
        _depth_stencil = nullptr;
    delete _own_depth_stencil;
    _own_depth_stencil = nullptr;
}

RenderDX9::~RenderDX9() {
    attach_device(nullptr, nullptr);
    delete _present_params;
}

void RenderDX9::attach_device(IDirect3D9* d3d, IDirect3DDevice9* device) {
    if (_d3d_device != device) {
        drop_surface_wrappers();
        destroy_defaults();
    }
    if (_d3d_device && _d3d_device != device)
        _d3d_device->Release();
    if (_d3d && _d3d != d3d)
        _d3d->Release();
    if (_d3d_device != device)
        drop_recording_block();
    _d3d = d3d;
    _d3d_device = device;
    _recording_block = _selected_block = _applied_block = nullptr;
    if (!device)
        return;
    read_caps();
    init_render_states();
    init_stage_states();
    set_default_depth_states();
}

void RenderDX9::read_caps() {
    D3DCAPS9 caps = {};
    const HRESULT hr = _d3d_device->GetDeviceCaps(&caps);
    if (FAILED(hr)) {
        Log::error(Channel, "GetDeviceCaps failed:\n%s\n", Direct3D9::error_text(hr));
        return;
    }
    const DWORD alpha = caps.AlphaCmpCaps;
    _caps[capsFullscreenGamma] = (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA) != 0;
    _caps[capsAlphaCompare] = alpha != D3DPCMPCAPS_ALWAYS && alpha != D3DPCMPCAPS_NEVER;
    _caps[capsAlphaLess] = (alpha & D3DPCMPCAPS_LESS) != 0;
    _caps[capsAlphaEqual] = (alpha & D3DPCMPCAPS_EQUAL) != 0;
    _caps[capsAlphaLessEqual] = (alpha & D3DPCMPCAPS_LESSEQUAL) != 0;
    _caps[capsAlphaGreater] = (alpha & D3DPCMPCAPS_GREATER) != 0;
    _caps[capsAlphaNotEqual] = (alpha & D3DPCMPCAPS_NOTEQUAL) != 0;
    _caps[capsAlphaGreaterEqual] = (alpha & D3DPCMPCAPS_GREATEREQUAL) != 0;
    _caps[capsCubeMap] = (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) != 0;
    _caps[capsCubeMapPow2] = (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) != 0;
    _caps[capsMipCubeMap] = (caps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0;
    _caps[capsAutoGenMipMap] = (caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) != 0;
}

const u8* RenderDX9::caps() const {
    return _caps;
}

IDirect3DDevice9* RenderDX9::d3d_device() const {
    return _d3d_device;
}

// ---- state blocks ----

bool RenderDX9::begin_state_block(const char* name) {
    if (!ASSERT(_d3d_device))
        return false;
    const HRESULT hr = _d3d_device->BeginStateBlock();
    if (FAILED(hr)) {
        Log::error(Channel, "BeginStateBlock failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    StateBlockDX9* block = new (std::nothrow) StateBlockDX9(name, _d3d_device);
    if (!block) {
        Log::error(Channel, "out of memory for state block \"%s\"\n", name ? name : "");
        IDirect3DStateBlock9* unused = nullptr;
        if (SUCCEEDED(_d3d_device->EndStateBlock(&unused)) && unused)
            unused->Release();
        return false;
    }
    drop_recording_block();
    _recording_block = block;
    return true;
}

StateBlockDX9* RenderDX9::end_state_block() {
    if (!_recording_block || !_recording_block->end_recording()) {
        Log::error(Channel, "end_state_block without begin_state_block\n");
        return nullptr;
    }
    StateBlockDX9* block = _recording_block;
    _recording_block = nullptr;
    return block;
}

StateBlockDX9* RenderDX9::create_state_block(const char* name) {
    if (!ASSERT(_d3d_device))
        return nullptr;
    return new (std::nothrow) StateBlockDX9(name, _d3d_device);
}

void RenderDX9::drop_recording_block() {
    delete _recording_block;
    _recording_block = nullptr;
}

void RenderDX9::reserved() {}
