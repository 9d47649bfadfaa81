// The render device's reset, its presentation and the recovery of a lost device.
#include "Driver/video/video_RenderDX9.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mt/mt_Thread.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_TextureDX9.h"

namespace {

constexpr const char* Channel = "RenderDX9";
// How long each frame waits while the device stays lost.
constexpr u32 LostDeviceSleepMs = 100;

void core_sleep(u32 ms) {
    Thread::sleep(ms);
}

} // namespace

RenderDX9::SleepFunction RenderDX9::s_sleep = &core_sleep;

void RenderDX9::set_sleep_function(SleepFunction sleep) {
    s_sleep = sleep ? sleep : &core_sleep;
}

bool RenderDX9::reset(u32 width, u32 height, bool fullscreen) {
    if (!ASSERT(_d3d_device) || !_present_params)
        return false;
    D3DPRESENT_PARAMETERS& p = *_present_params;
    p.Windowed = fullscreen ? FALSE : TRUE;
    p.BackBufferFormat = fullscreen ? D3DFMT_A8R8G8B8 : D3DFMT_UNKNOWN;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    // Reset writes back what it chose; the stored parameters stay as asked.
    D3DPRESENT_PARAMETERS copy = p;

    IndexBufferDX9::release_all_for_reset();
    VertexBufferDX9::release_all_for_reset();
    TextureDX9::release_all_for_reset();
    // The device's own surfaces go with the reset: their wrappers are made again on demand, of the new size.
    drop_surface_wrappers();
    _render_target = nullptr;

    const HRESULT hr = _d3d_device->Reset(&copy);
    const bool reset_done = SUCCEEDED(hr);
    if (reset_done) {
        for (TextureStage& stage : _cur_tex)
            stage.applied = 0;
        reapply_states();
        Log::note(Channel, "device reset (backbuf is %ix%i)\n", i32(width), i32(height));
    } else {
        Log::error(Channel, "failed to reset device:\n%s\n", Direct3D9::error_text(hr));
    }

    IndexBufferDX9::restore_all();
    VertexBufferDX9::restore_all();
    TextureDX9::restore_all();
    if (reset_done)
        Core::Instance()->set_fullscreen(fullscreen);
    return reset_done;
}

bool RenderDX9::resize(u32 width, u32 height) {
    if (!_present_params)
        return false;
    return reset(width, height, !_present_params->Windowed);
}

bool RenderDX9::present() {
    if (!ASSERT(_d3d_device) || !_present_params)
        return false;
    if (_device_lost) {
        const HRESULT level = _d3d_device->TestCooperativeLevel();
        if (level == D3DERR_DEVICENOTRESET) {
            resize(_present_params->BackBufferWidth, _present_params->BackBufferHeight);
            _device_lost = 0;
            return false;
        }
        if (level != D3D_OK) {
            s_sleep(LostDeviceSleepMs);
            return false;
        }
        // Back already (a reset made meanwhile): this frame presents.
        _device_lost = 0;
    }
    const HRESULT hr = _d3d_device->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) {
        Log::error(Channel, "present() failed:\n%s\n", Direct3D9::error_text(hr));
        if (hr == D3DERR_DEVICELOST)
            _device_lost = 1;
    }
    hand_over_stats();
    return SUCCEEDED(hr);
}
