// What the video driver's tests share: a render device over a device on the Direct3D 9 stand-in's null
// backend, the texts of the calls it logs, the errors logged on a channel, and float bit patterns.
#pragma once

#include "Core/app/Core.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_StateBlockDX9.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace video_test {

// A RenderDX9 that took over a Direct3D object and a 256x128 windowed device on the null backend, made
// with the given capabilities (the null backend's default adapter's otherwise). Nothing may leak when it
// goes.
class RenderRig {
public:
    explicit RenderRig(const D3DCAPS9* caps = nullptr) {
        d3d9::clear_failures();
        d3d9::select_backend(d3d9::backendNull);
        if (caps) {
            d3d9::NullAdapter adapter = d3d9::NullBackend::default_adapter();
            adapter.caps = *caps;
            d3d9::NullBackend::script_adapters(&adapter, 1);
        }
        leaks_before = d3d9::leaked_objects();
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        IDirect3DDevice9* device = nullptr;
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 256;
        p.BackBufferHeight = 128;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D16;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (d3d)
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
        if (caps)
            d3d9::NullBackend::reset_adapters();
        null = d3d9::NullBackend::of(device);
        render = std::make_unique<RenderDX9>();
        render->attach_device(d3d, device);
    }
    ~RenderRig() {
        render.reset();
        d3d9::clear_failures();
        EXPECT_EQ(d3d9::leaked_objects(), leaks_before);
    }
    RenderRig(const RenderRig&) = delete;
    RenderRig& operator=(const RenderRig&) = delete;

    bool ready() const { return render && null && render->d3d_device(); }
    IDirect3DDevice9* device() const { return render->d3d_device(); }

    // Sends what the first draw would, then forgets the calls so far.
    void settle() {
        render->flush_states();
        render->flush_stage_states();
        null->clear_calls();
    }
    // The two flushes of a draw; the calls they made, the log forgotten afterwards.
    std::vector<std::string> draw_calls() {
        const u32 first = null->call_count();
        render->flush_states();
        render->flush_stage_states();
        return calls_since(first);
    }
    std::vector<std::string> calls_since(u32 first) const {
        std::vector<std::string> out;
        for (u32 i = first; i < null->call_count(); ++i)
            out.push_back(null->call_text(i));
        null->clear_calls();
        return out;
    }

    std::unique_ptr<RenderDX9> render;
    d3d9::NullBackend* null = nullptr;
    u32 leaks_before = 0;
};

// The client size Core reports for the main window while an InitRig lives.
inline u32 g_client_size[2] = {320, 200};
inline bool client_size_of(void*, u32& width, u32& height) {
    width = g_client_size[0];
    height = g_client_size[1];
    return true;
}
// What Core holds as the main window (slot 1) while an InitRig lives.
inline int g_main_window = 0;

// The null backend and Core's main window of width x height, for tests of the modules that make the render
// themselves. When it goes, Core's windows and the injected failures are restored and nothing may leak: a rig
// declares it first, so that it goes after everything the rig made.
class NullVideoSession {
public:
    explicit NullVideoSession(u32 width = 320, u32 height = 200) {
        d3d9::clear_failures();
        d3d9::select_backend(d3d9::backendNull);
        leaks_before = d3d9::leaked_objects();
        g_client_size[0] = width;
        g_client_size[1] = height;
        WindowServices services;
        services.client_size = &client_size_of;
        Core::Instance()->set_window_services(services);
        Core::Instance()->set_window(&g_main_window, 1);
    }
    ~NullVideoSession() {
        Core::Instance()->set_window_services(WindowServices());
        Core::Instance()->set_window(nullptr, 1);
        d3d9::clear_failures();
        EXPECT_EQ(d3d9::leaked_objects(), leaks_before);
    }
    NullVideoSession(const NullVideoSession&) = delete;
    NullVideoSession& operator=(const NullVideoSession&) = delete;

    u32 leaks_before = 0;
};

// A RenderDX9 made through initialize on the null backend: the adapters given (the default adapter
// otherwise), Core's main window with the client size given and Core's full-screen flag. Uninitialises
// the render and restores Core, the adapters and the injected failures when it goes; nothing may leak.
class InitRig {
public:
    explicit InitRig(const std::vector<d3d9::NullAdapter>& adapters = {}, u32 width = 320, u32 height = 200,
                     bool fullscreen = false) {
        d3d9::clear_failures();
        d3d9::select_backend(d3d9::backendNull);
        if (!adapters.empty())
            d3d9::NullBackend::script_adapters(adapters.data(), u32(adapters.size()));
        leaks_before = d3d9::leaked_objects();
        g_client_size[0] = width;
        g_client_size[1] = height;
        Core* core = Core::Instance();
        WindowServices services;
        services.client_size = &client_size_of;
        core->set_window_services(services);
        core->set_window(&g_main_window, 1);
        core->set_fullscreen(fullscreen);
    }
    ~InitRig() {
        render.uninitialize();
        Core* core = Core::Instance();
        core->set_window_services(WindowServices());
        core->set_window(nullptr, 1);
        core->set_fullscreen(false);
        d3d9::NullBackend::reset_adapters();
        d3d9::clear_failures();
        EXPECT_EQ(d3d9::leaked_objects(), leaks_before);
    }
    InitRig(const InitRig&) = delete;
    InitRig& operator=(const InitRig&) = delete;

    bool initialize(DataTree::Node* node = nullptr) {
        const bool ok = render.initialize(node);
        null = d3d9::NullBackend::of(render.d3d_device());
        return ok;
    }
    // The text of the device's creation call, "" without a device.
    std::string create_call() const {
        for (u32 i = 0; null && i < null->call_count(); ++i)
            if (std::string(null->call_text(i)).rfind("Direct3D9::CreateDevice(", 0) == 0)
                return null->call_text(i);
        return "";
    }

    RenderDX9 render;
    d3d9::NullBackend* null = nullptr;
    u32 leaks_before = 0;
};

// The call-log texts of successful state calls.
inline std::string rs(u32 state, u32 value, const char* result = "D3D_OK") {
    char text[96];
    StringUtil::format(text, sizeof(text), "SetRenderState(%u, 0x%08X) = %s", state, value, result);
    return text;
}
inline std::string ss(u32 sampler, u32 type, u32 value, const char* result = "D3D_OK") {
    char text[96];
    StringUtil::format(text, sizeof(text), "SetSamplerState(%u, %u, 0x%08X) = %s", sampler, type, value, result);
    return text;
}
inline std::string tss(u32 stage, u32 type, u32 value, const char* result = "D3D_OK") {
    char text[96];
    StringUtil::format(text, sizeof(text), "SetTextureStageState(%u, %u, 0x%08X) = %s", stage, type, value, result);
    return text;
}

// The errors logged on the channel since the log was last cleared.
inline std::vector<std::string> errors(test::LogSession& log, const std::string& channel) {
    std::vector<std::string> out;
    const std::string prefix = "error|" + channel + "|";
    for (const std::string& line : log.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

// The call-log texts from index first on, with the objects' serial numbers left out ("#7" becomes "#");
// the log is forgotten afterwards.
inline std::vector<std::string> unnumbered_calls(d3d9::NullBackend& null, u32 first = 0) {
    static const std::regex serial("#[0-9]+");
    std::vector<std::string> out;
    for (u32 i = first; i < null.call_count(); ++i)
        out.push_back(std::regex_replace(std::string(null.call_text(i)), serial, "#"));
    null.clear_calls();
    return out;
}

// How many of the texts begin with the prefix.
inline u32 count_prefixed(const std::vector<std::string>& texts, const std::string& prefix) {
    u32 n = 0;
    for (const std::string& text : texts)
        n += text.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

inline u32 bits(f32 value) {
    u32 out;
    memcpy(&out, &value, sizeof(out));
    return out;
}

} // namespace video_test
