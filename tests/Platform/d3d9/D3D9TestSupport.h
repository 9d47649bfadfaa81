// What the Direct3D 9 stand-in's tests share: a device on the null backend inside a recording log
// session, present parameters, the warnings the device logged, and a comparison of whole device states.
#pragma once

#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace d3d9_test {

inline D3DPRESENT_PARAMETERS windowed(UINT width, UINT height, bool depth = true) {
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_UNKNOWN;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = depth ? TRUE : FALSE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

// A Direct3D object and a device of 256x128 on the null backend; both go (and nothing may leak) with it.
class Rig {
public:
    explicit Rig(D3DPRESENT_PARAMETERS parameters = windowed(256, 128)) : params(parameters) {
        d3d9::clear_failures();
        d3d9::select_backend(d3d9::backendNull);
        leaks_before = d3d9::leaked_objects();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (d3d)
            created =
                d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device);
        null = d3d9::NullBackend::of(device);
    }
    ~Rig() {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        d3d9::clear_failures();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    d3d9::Device& core() const { return *static_cast<d3d9::Device*>(device); }
    bool ready() const { return device && null && created == D3D_OK; }

    D3DPRESENT_PARAMETERS params;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    d3d9::NullBackend* null = nullptr;
    HRESULT created = E_FAIL;
    u32 leaks_before = 0;
};

// The texts of the warnings logged on channel "Direct3D9" since the log was last cleared.
inline std::vector<std::string> warnings(test::LogSession& log) {
    std::vector<std::string> out;
    const std::string prefix = "warning|Direct3D9|";
    for (const std::string& line : log.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

// Field by field, so that padding never counts.
inline bool same_state(const d3d9::DeviceState& a, const d3d9::DeviceState& b) {
    bool same = !memcmp(a.render, b.render, sizeof(a.render)) && !memcmp(a.sampler, b.sampler, sizeof(a.sampler)) &&
                !memcmp(a.stage, b.stage, sizeof(a.stage)) && !memcmp(a.textures, b.textures, sizeof(a.textures)) &&
                a.indices == b.indices && a.declaration == b.declaration && a.vertex_shader == b.vertex_shader &&
                a.pixel_shader == b.pixel_shader && !memcmp(a.vs_constants, b.vs_constants, sizeof(a.vs_constants)) &&
                !memcmp(a.ps_constants, b.ps_constants, sizeof(a.ps_constants));
    for (u32 i = 0; i < d3d9::StreamCount; ++i)
        same = same && a.streams[i].buffer == b.streams[i].buffer && a.streams[i].offset == b.streams[i].offset &&
               a.streams[i].stride == b.streams[i].stride;
    same = same && a.viewport.X == b.viewport.X && a.viewport.Y == b.viewport.Y &&
           a.viewport.Width == b.viewport.Width && a.viewport.Height == b.viewport.Height &&
           a.viewport.MinZ == b.viewport.MinZ && a.viewport.MaxZ == b.viewport.MaxZ;
    return same && a.scissor.left == b.scissor.left && a.scissor.top == b.scissor.top &&
           a.scissor.right == b.scissor.right && a.scissor.bottom == b.scissor.bottom;
}

// The call log's texts from index first on.
inline std::vector<std::string> call_texts(const d3d9::NullBackend& null, u32 first = 0) {
    std::vector<std::string> out;
    for (u32 i = first; i < null.call_count(); ++i)
        out.push_back(null.call_text(i));
    return out;
}

inline float bits_float(DWORD bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace d3d9_test
