// The render device's draw calls and their per-frame statistics.
#include "Driver/video/video_RenderDX9.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_ShadersDX9.h"

namespace {

constexpr const char* Channel = "RenderDX9";

bool is_triangles(u32 kind) {
    return kind == D3DPT_TRIANGLELIST || kind == D3DPT_TRIANGLESTRIP || kind == D3DPT_TRIANGLEFAN;
}

} // namespace

// What every draw sends before the Direct3D draw; failures are logged and never stop the draw.
void RenderDX9::prepare_draw(bool from_buffers, bool indexed) {
    if (_cur_vdecl) {
        _cur_vdecl->set();
    } else {
        const HRESULT hr = _d3d_device->SetVertexDeclaration(nullptr);
        if (FAILED(hr))
            Log::error(Channel, "SetVertexDeclaration failed:\n%s\n", Direct3D9::error_text(hr));
    }
    if (_cur_vprog) {
        _cur_vprog->set();
    } else {
        const HRESULT hr = _d3d_device->SetVertexShader(nullptr);
        if (FAILED(hr))
            Log::error(Channel, "SetVertexShader( NULL ) failed:\n%s\n", Direct3D9::error_text(hr));
    }
    if (_cur_fshader) {
        _cur_fshader->set();
    } else {
        const HRESULT hr = _d3d_device->SetPixelShader(nullptr);
        if (FAILED(hr))
            Log::error(Channel, "SetPixelShader( NULL ) failed:\n%s\n", Direct3D9::error_text(hr));
    }
    if (_cur_vdecl && _cur_vdecl == _default_vdecl && _cur_vprog && _cur_vprog == _default_vprog)
        send_default_transform();
    if (from_buffers)
        apply_streams();
    if (indexed) {
        if (_index_buffer) {
            _index_buffer->set();
        } else {
            const HRESULT hr = _d3d_device->SetIndices(nullptr);
            if (FAILED(hr))
                Log::error(Channel, "SetIndices failed:\n%s\n", Direct3D9::error_text(hr));
        }
    }
    apply_texture_stages();
    flush_states();
    flush_stage_states();
}

// projection x view x world, its rows in vertex constants 3 to 6.
void RenderDX9::send_default_transform() {
    Matrix4 view_world, transform;
    Matrix4::multiply(&view_world, _view, _world);
    Matrix4::multiply(&transform, _proj, view_world);
    const HRESULT hr = _d3d_device->SetVertexShaderConstantF(3, transform.m, 4);
    if (FAILED(hr))
        Log::error(Channel, "failed to set VS-const:\n%s\n", Direct3D9::error_text(hr));
}

void RenderDX9::count_draw(u32 kind, u32 count, FrameStat counter) {
    ++_frame_stats[frameDraws];
    ++_frame_stats[counter];
    if (is_triangles(kind))
        _frame_stats[frameTriangles] += count;
}

bool RenderDX9::primitive_up(u32 kind, u32 count, const void* vertices, u32 stride) {
    if (!ASSERT(_d3d_device) || !ASSERT(count))
        return false;
    prepare_draw(false, false);
    const HRESULT hr = _d3d_device->DrawPrimitiveUP(D3DPRIMITIVETYPE(kind), count, vertices, stride);
    if (FAILED(hr))
        Log::error(Channel, "primitive_up() failed:\n%s\n", Direct3D9::error_text(hr));
    // A draw from memory leaves the device's stream 0 unset: it is sent again at the next draw from buffers.
    _streams[0].applied = 0;
    count_draw(kind, count, frameMemoryDraws);
    return SUCCEEDED(hr);
}

bool RenderDX9::indexed_primitive_up(u32 kind, u32 count, const void* vertices, u32 stride, u32 vertex_count,
                                     const u16* indices) {
    if (!ASSERT(_d3d_device) || !ASSERT(count))
        return false;
    prepare_draw(false, false);
    const HRESULT hr = _d3d_device->DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE(kind), 0, vertex_count, count, indices,
                                                           D3DFMT_INDEX16, vertices, stride);
    if (FAILED(hr))
        Log::error(Channel, "indexed_primitive_up() failed:\n%s\n", Direct3D9::error_text(hr));
    _streams[0].applied = 0;
    count_draw(kind, count, frameMemoryDraws);
    return SUCCEEDED(hr);
}

bool RenderDX9::primitive(u32 kind, u32 count, u32 start_vertex) {
    if (!ASSERT(_d3d_device))
        return false;
    prepare_draw(true, false);
    const HRESULT hr = _d3d_device->DrawPrimitive(D3DPRIMITIVETYPE(kind), start_vertex, count);
    if (FAILED(hr))
        Log::error(Channel, "primitive() failed:\n%s\n", Direct3D9::error_text(hr));
    count_draw(kind, count, frameBufferDraws);
    return SUCCEEDED(hr);
}

bool RenderDX9::indexed_primitive(u32 kind, u32 count, i32 base_vertex, u32 vertex_count) {
    if (!ASSERT(_d3d_device))
        return false;
    prepare_draw(true, true);
    const HRESULT hr =
        _d3d_device->DrawIndexedPrimitive(D3DPRIMITIVETYPE(kind), base_vertex, 0, vertex_count, 0, count);
    if (FAILED(hr))
        Log::error(Channel, "indexed_primitive() failed:\n%s\n", Direct3D9::error_text(hr));
    count_draw(kind, count, frameIndexedDraws);
    return SUCCEEDED(hr);
}

const u32* RenderDX9::frame_stats() const {
    return _frame_stats;
}

// The six counters to FrameStats, in their order, then zeroed.
void RenderDX9::hand_over_stats() {
    static constexpr StatIndex targets[FrameStatCount] = {statDraws,       statIndexedDraws, statBufferDraws,
                                                          statMemoryDraws, statTriangles,    statTextureBinds};
    for (u32 i = 0; i < FrameStatCount; ++i) {
        FrameStats::set(s_stat_counters[targets[i]], _frame_stats[i], 0);
        _frame_stats[i] = 0;
    }
}
