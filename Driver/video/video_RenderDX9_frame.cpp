// The framing operations of the render device: viewports, the scissor rectangle, clears and scenes.
#include "Driver/video/video_RenderDX9.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/video/video_Direct3D9.h"

namespace {

constexpr const char* Channel = "RenderDX9";

} // namespace

bool RenderDX9::set_viewport(const Viewport& viewport) {
    if (!ASSERT(_d3d_device))
        return false;
    const D3DVIEWPORT9 v = {viewport.x, viewport.y, viewport.width, viewport.height, viewport.min_z, viewport.max_z};
    const HRESULT hr = _d3d_device->SetViewport(&v);
    if (FAILED(hr)) {
        Log::error(Channel, "set_viewport() failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool RenderDX9::set_viewport(const ViewportPosition& position, const ViewportSize& size) {
    const Viewport viewport = {u32(position.x), u32(position.y), u32(size.width), u32(size.height), 0.0f, 1.0f};
    return set_viewport(viewport);
}

bool RenderDX9::get_viewport(Viewport& out) {
    if (!ASSERT(_d3d_device))
        return false;
    D3DVIEWPORT9 v = {};
    const HRESULT hr = _d3d_device->GetViewport(&v);
    if (FAILED(hr)) {
        Log::error(Channel, "get_viewport() failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    out = {v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ};
    return true;
}

// Direct3D's rectangle leaves out its right column and bottom row, so they lie one past the last pixel
// covered.
bool RenderDX9::set_scissor(const ScissorRect& rect) {
    if (!_d3d_device)
        return true;
    if (rect.x == 0 && rect.y == 0 && rect.width == 0 && rect.height == 0) {
        _d3d_device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        return true;
    }
    _d3d_device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    const RECT r = {rect.x, rect.y, LONG(u32(rect.x) + u32(rect.width)), LONG(u32(rect.y) + u32(rect.height))};
    _d3d_device->SetScissorRect(&r);
    return true;
}

bool RenderDX9::clear(u32 colour, f32 depth) {
    if (!ASSERT(_d3d_device))
        return false;
    const HRESULT hr = _d3d_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, depth, 0);
    if (FAILED(hr)) {
        Log::error(Channel, "clear() failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool RenderDX9::clear(u32 colour) {
    if (!ASSERT(_d3d_device))
        return false;
    const HRESULT hr = _d3d_device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 0.0f, 0);
    if (FAILED(hr)) {
        Log::error(Channel, "clear() failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool RenderDX9::clear_z(f32 depth) {
    if (!ASSERT(_d3d_device))
        return false;
    const HRESULT hr = _d3d_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, depth, 0);
    if (FAILED(hr)) {
        Log::error(Channel, "clear_z() failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool RenderDX9::begin() {
    if (!ASSERT(_d3d_device))
        return false;
    ASSERT(!_scene_begun);
    const HRESULT hr = _d3d_device->BeginScene();
    if (FAILED(hr))
        Log::error(Channel, "begin() failed:\n%s\n", Direct3D9::error_text(hr));
    _scene_begun = 1;
    return SUCCEEDED(hr);
}

bool RenderDX9::end() {
    if (!ASSERT(_d3d_device))
        return false;
    ASSERT(_scene_begun);
    const HRESULT hr = _d3d_device->EndScene();
    if (FAILED(hr))
        Log::error(Channel, "end() failed:\n%s\n", Direct3D9::error_text(hr));
    FrameStats::add(s_stat_counters[statScenes], 1, 0);
    _scene_begun = 0;
    return SUCCEEDED(hr);
}
