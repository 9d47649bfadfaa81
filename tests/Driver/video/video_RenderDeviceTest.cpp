// The render device's creation from the configuration and the display settings, the minimum-hardware
// check, the adapter choice, the display modes, the statistics counters and the shutdown.
#include "VideoTestSupport.h"

#include "Core/app/FrameStats.h"
#include "Core/app/linux/win32_Registry.h"
#include "Core/da/da_Tree.h"
#include "Platform/win32/win32_Window.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using video_test::InitRig;

// The "render" node of a configuration: vsync and perfhud when given, and a backbuffer_size child with
// the sizes that are not negative.
struct RenderConfig {
    explicit RenderConfig(int vsync = -1, int width = -1, int height = -1, int perfhud = -1) {
        tree.create_root();
        const i32 id = tree.add_node(0, "render");
        node = tree.node(u32(id));
        if (vsync >= 0)
            tree.add_attribute(u32(id), "vsync")->set_bool(vsync != 0);
        if (perfhud >= 0)
            tree.add_attribute(u32(id), "use_nv_perfhud")->set_bool(perfhud != 0);
        if (width >= 0 || height >= 0) {
            const i32 size = tree.add_node(u32(id), "backbuffer_size");
            if (width >= 0)
                tree.add_attribute(u32(size), "width")->set_number(f32(width));
            if (height >= 0)
                tree.add_attribute(u32(size), "height")->set_number(f32(height));
        }
    }
    DataTree tree;
    DataTree::Node* node = nullptr;
};

// The default adapter with the modes given (format, width, height, refresh rate).
d3d9::NullAdapter adapter_with_modes(std::initializer_list<D3DDISPLAYMODE> modes) {
    d3d9::NullAdapter adapter = d3d9::NullBackend::default_adapter();
    adapter.mode_count = 0;
    for (const D3DDISPLAYMODE& mode : modes)
        adapter.modes[adapter.mode_count++] = mode;
    return adapter;
}

std::vector<std::string> logged_calls(const d3d9::NullBackend& null) {
    std::vector<std::string> out;
    for (u32 i = 0; i < null.call_count(); ++i)
        out.push_back(null.call_text(i));
    return out;
}

std::vector<std::string> notes(test::LogSession& log) {
    std::vector<std::string> out;
    const std::string prefix = "note|RenderDX9|";
    for (const std::string& line : log.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

struct ParamsCase {
    const char* name;
    bool core_fullscreen;
    int vsync, width, height; // of the configuration; -1: absent, and no node at all when all are -1
    BOOL windowed;
    D3DFORMAT format; // as the device took it
    UINT back_width, back_height, interval;
    std::vector<std::string> size_notes;
};

TEST(RenderDX9Initialize, TheConfigurationAndTheDisplaySettingsGiveThePresentParameters) {
    // The window's display format is R5G6B5, which the render never asks for itself: a windowed back
    // buffer of that format shows that D3DFMT_UNKNOWN was asked for.
    d3d9::NullAdapter adapter = d3d9::NullBackend::default_adapter();
    adapter.current.Format = D3DFMT_R5G6B5;
    const UINT immediate = D3DPRESENT_INTERVAL_IMMEDIATE, one = D3DPRESENT_INTERVAL_ONE;
    const ParamsCase cases[] = {
        {"no node", false, -1, -1, -1, TRUE, D3DFMT_R5G6B5, 320, 200, immediate, {}},
        {"an empty node", false, -2, -1, -1, TRUE, D3DFMT_R5G6B5, 320, 200, immediate, {}},
        {"vsync", false, 1, -1, -1, TRUE, D3DFMT_R5G6B5, 320, 200, one, {}},
        {"vsync off", false, 0, -1, -1, TRUE, D3DFMT_R5G6B5, 320, 200, immediate, {}},
        {"both sizes", false, -1, 800, 600, TRUE, D3DFMT_R5G6B5, 800, 600, immediate, {"using 800x600 back-buffer\n"}},
        {"only the width", false, -1, 800, -1, TRUE, D3DFMT_R5G6B5, 320, 200, immediate, {}},
        {"only the height", false, -1, -1, 600, TRUE, D3DFMT_R5G6B5, 320, 200, immediate, {}},
        {"full screen at a listed size",
         true,
         -1,
         1024,
         768,
         FALSE,
         D3DFMT_X8R8G8B8,
         1024,
         768,
         immediate,
         {"using 1024x768 back-buffer\n"}},
        {"full screen with vsync",
         true,
         1,
         640,
         480,
         FALSE,
         D3DFMT_X8R8G8B8,
         640,
         480,
         one,
         {"using 640x480 back-buffer\n"}},
    };
    test::LogSession log;
    for (const ParamsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RenderConfig> config;
        if (c.vsync == -2)
            config = std::make_unique<RenderConfig>();
        else if (c.vsync != -1 || c.width != -1 || c.height != -1)
            config = std::make_unique<RenderConfig>(c.vsync, c.width, c.height);
        InitRig rig({adapter}, 320, 200, c.core_fullscreen);
        log.clear();
        ASSERT_TRUE(rig.initialize(config ? config->node : nullptr));
        ASSERT_TRUE(rig.null);
        const D3DPRESENT_PARAMETERS& p = rig.null->parameters();
        EXPECT_EQ(p.Windowed, c.windowed);
        EXPECT_EQ(p.BackBufferFormat, c.format);
        EXPECT_EQ(p.BackBufferWidth, c.back_width);
        EXPECT_EQ(p.BackBufferHeight, c.back_height);
        EXPECT_EQ(p.PresentationInterval, c.interval);
        EXPECT_EQ(p.BackBufferCount, 1u);
        EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
        EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
        EXPECT_EQ(p.Flags, 0u);
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
        EXPECT_EQ(p.hDeviceWindow, nullptr);
        // Adapter 0, the HAL device, hardware vertex processing, the main window as the focus window.
        EXPECT_EQ(rig.create_call(), "Direct3D9::CreateDevice(0, 1, ptr, 0x00000040, ptr) = D3D_OK");
        std::vector<std::string> size_notes;
        for (const std::string& note : notes(log))
            if (note.rfind("using ", 0) == 0 && note.find("back-buffer") != std::string::npos)
                size_notes.push_back(note);
        EXPECT_EQ(size_notes, c.size_notes);
    }
}

// A wrongly typed key is the getter's assertion and leaves the default.
TEST(RenderDX9Initialize, AWronglyTypedKeyAssertsAndKeepsTheDefault) {
    test::LogSession log;
    test::AssertRecorder asserts;
    RenderConfig config;
    config.tree.add_attribute(u32(config.node->id()), "vsync")->set_number(1.0f);
    const i32 size = config.tree.add_node(u32(config.node->id()), "backbuffer_size");
    config.tree.add_attribute(u32(size), "width")->set_bool(true);
    config.tree.add_attribute(u32(size), "height")->set_number(600.0f);
    InitRig rig;
    ASSERT_TRUE(rig.initialize(config.node));
    EXPECT_TRUE(asserts.fired("_type == typeBool"));
    EXPECT_TRUE(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"));
    EXPECT_EQ(rig.null->parameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(rig.null->parameters().BackBufferWidth, 320u);
    EXPECT_EQ(rig.null->parameters().BackBufferHeight, 200u);
}

TEST(RenderDX9Initialize, FullScreenTakesTheFirstFormatThatListsTheSize) {
    struct Case {
        const char* name;
        std::vector<D3DDISPLAYMODE> modes;
        D3DFORMAT expected;
    };
    const Case cases[] = {
        {"1024x768 only in X8R8G8B8",
         {{800, 600, 60, D3DFMT_A8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}},
         D3DFMT_X8R8G8B8},
        {"1024x768 in both", {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_A8R8G8B8}}, D3DFMT_A8R8G8B8},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3d9::NullAdapter adapter = d3d9::NullBackend::default_adapter();
        adapter.mode_count = 0;
        for (const D3DDISPLAYMODE& mode : c.modes)
            adapter.modes[adapter.mode_count++] = mode;
        RenderConfig config(-1, 1024, 768);
        InitRig rig({adapter}, 320, 200, true);
        ASSERT_TRUE(rig.initialize(config.node));
        EXPECT_EQ(rig.null->parameters().Windowed, FALSE);
        EXPECT_EQ(rig.null->parameters().BackBufferFormat, c.expected);
    }
}

// The default display mode is class-wide and cannot be unset, so each case runs in a child process;
// so does the fatal error, which ends its process.
struct ChildRun {
    int status = -1;
    std::string output; // standard output, and standard error when asked for
};

ChildRun run_in_child(const std::function<int()>& body, bool with_stderr = false) {
    std::fflush(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        if (with_stderr)
            dup2(fds[1], 2);
        close(fds[1]);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    close(fds[1]);
    ChildRun run;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
        run.output.append(buffer, size_t(n));
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, &run.status, 0);
    return run;
}

TEST(RenderDX9Initialize, ADefaultDisplayModeOverridesTheConfiguredSizeAndCoresFullScreenState) {
    struct Case {
        const char* name;
        DisplayMode mode;
        bool mode_fullscreen, core_fullscreen;
        const char* expected;
    };
    // The refresh rate and format of the mode are not used.
    const Case cases[] = {
        {"full screen over a windowed Core",
         {1024, 768, D3DFMT_R5G6B5, 85},
         true,
         false,
         "windowed=0 format=22 1024x768\n"
         "using 800x600 back-buffer\n"
         "using 1024x768 back-buffer (via def.display-mode)\n"},
        // Core's flag still picks the back-buffer format.
        {"windowed over a full-screen Core",
         {640, 480, D3DFMT_X8R8G8B8, 60},
         false,
         true,
         "windowed=1 format=21 640x480\n"
         "using 800x600 back-buffer\n"
         "using 640x480 back-buffer (via def.display-mode)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = run_in_child([&c] {
            test::LogSession log;
            RenderDX9::set_default_display_mode(c.mode, c.mode_fullscreen);
            RenderConfig config(-1, 800, 600);
            InitRig rig({}, 320, 200, c.core_fullscreen);
            if (!rig.initialize(config.node))
                return 1;
            const D3DPRESENT_PARAMETERS& p = rig.null->parameters();
            std::printf("windowed=%d format=%u %ux%u\n", p.Windowed, p.BackBufferFormat, p.BackBufferWidth,
                        p.BackBufferHeight);
            for (const std::string& note : notes(log))
                if (note.find("back-buffer") != std::string::npos)
                    std::printf("%s", note.c_str());
            return 0;
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
        EXPECT_EQ(run.output, c.expected);
    }
}

TEST(RenderDX9Initialize, AFullScreenSizeWithoutADisplayModeEndsTheProcess) {
    const ChildRun run = run_in_child(
        [] {
            test::LogSession log;
            RenderConfig config(-1, 1600, 1200);
            InitRig rig({}, 320, 200, true);
            rig.initialize(config.node);
            return 0; // not reached
        },
        true);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 13) << run.output;
    EXPECT_NE(run.output.find("invalid/unsuported display mode 1600x1200\n"), std::string::npos) << run.output;
}

struct HardwareCase {
    const char* name;
    DWORD vendor, device;
    bool hardware_tl, caps_fail;
    const char* behavior; // the CreateDevice flags; null: initialisation fails
    std::vector<std::string> errors;
};

TEST(RenderDX9Initialize, TheMinimumHardwareCheckPicksTheVertexProcessing) {
    const std::string caps_error =
        "failed to get device caps:\nAn undetermined error occurred inside the Direct3D subsystem\n";
    const HardwareCase cases[] = {
        {"hardware T&L", 0x10DE, 0x0191, true, false, "0x00000040", {}},
        {"Intel 0x2562 without T&L", 0x8086, 0x2562, false, false, "0x00000020", {}},
        {"Intel 0x2A02 without T&L", 0x8086, 0x2A02, false, false, "0x00000020", {}},
        {"Intel 0x2782, the last of the list", 0x8086, 0x2782, false, false, "0x00000020", {}},
        {"Intel 0x2562 with T&L", 0x8086, 0x2562, true, false, "0x00000040", {}},
        {"another vendor with 0x2562",
         0x1002,
         0x2562,
         false,
         false,
         nullptr,
         {"GPU does not meet minimum specs: Intel(R) 845G or Hardware T&L chip required\n"}},
        {"an unknown Intel chip",
         0x8086,
         0x2563,
         false,
         false,
         nullptr,
         {"GPU does not meet minimum specs: Intel(R) 845G or Hardware T&L chip required\n"}},
        {"unreadable caps, a known chip", 0x8086, 0x2562, true, true, "0x00000020", {caps_error}},
        {"unreadable caps, another GPU", 0x10DE, 0x0191, true, true, nullptr, {caps_error, "failed to identify GPU\n"}},
    };
    test::LogSession log;
    for (const HardwareCase& c : cases) {
        SCOPED_TRACE(c.name);
        d3d9::NullAdapter adapter = d3d9::NullBackend::default_adapter();
        adapter.identifier.VendorId = c.vendor;
        adapter.identifier.DeviceId = c.device;
        adapter.caps.DevCaps = c.hardware_tl ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
        InitRig rig({adapter});
        if (c.caps_fail) {
            ASSERT_TRUE(d3d9::inject_failure(d3d9::methodGetAdapterCaps, 1, E_FAIL));
        }
        log.clear();
        const bool ok = rig.initialize();
        EXPECT_EQ(ok, c.behavior != nullptr);
        EXPECT_EQ(video_test::errors(log, "RenderDX9"), c.errors);
        char vendor_note[64];
        std::snprintf(vendor_note, sizeof(vendor_note), "vendor-id : %04X  device-id : %04X\n", c.vendor, c.device);
        const std::vector<std::string> logged = notes(log);
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged[0], vendor_note);
        if (c.behavior)
            EXPECT_EQ(rig.create_call(),
                      std::string("Direct3D9::CreateDevice(0, 1, ptr, ") + c.behavior + ", ptr) = D3D_OK");
        else
            EXPECT_EQ(rig.render.d3d_device(), nullptr);
    }
}

TEST(RenderDX9Initialize, ThePerfHudAdapterIsUsedOnlyWhenAskedForAndPresent) {
    d3d9::NullAdapter plain = d3d9::NullBackend::default_adapter();
    d3d9::NullAdapter perfhud = plain;
    std::snprintf(perfhud.identifier.Description, sizeof(perfhud.identifier.Description), "NVIDIA PerfHUD");
    d3d9::NullAdapter nvperfhud = plain;
    std::snprintf(nvperfhud.identifier.Description, sizeof(nvperfhud.identifier.Description), "NVIDIA NVPerfHUD");
    d3d9::NullAdapter near_miss = plain;
    std::snprintf(near_miss.identifier.Description, sizeof(near_miss.identifier.Description), "NVIDIA PerfHUD 2");
    struct Case {
        const char* name;
        std::vector<d3d9::NullAdapter> adapters;
        bool use_perfhud;
        const char* device; // adapter and device type of CreateDevice
    };
    const Case cases[] = {
        {"asked for, none there", {plain, near_miss}, true, "0, 1"},
        {"asked for, second adapter", {plain, perfhud}, true, "1, 2"},
        {"asked for, the NVPerfHUD name", {plain, plain, nvperfhud}, true, "2, 2"},
        {"asked for, the first of two", {plain, nvperfhud, perfhud}, true, "1, 2"},
        {"not asked for", {plain, perfhud}, false, "0, 1"},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderConfig config(-1, -1, -1, c.use_perfhud ? 1 : 0);
        InitRig rig(c.adapters);
        ASSERT_TRUE(rig.initialize(config.node));
        EXPECT_EQ(rig.create_call(),
                  std::string("Direct3D9::CreateDevice(") + c.device + ", ptr, 0x00000040, ptr) = D3D_OK");
    }
}

std::vector<std::pair<u32, u32>> sizes_of(RenderDX9& render) {
    Array<DisplayMode> modes;
    const u32 count = render.display_modes(modes);
    std::vector<std::pair<u32, u32>> out;
    for (const DisplayMode& mode : modes)
        out.push_back({mode.width, mode.height});
    EXPECT_EQ(count, out.size());
    return out;
}

TEST(RenderDX9DisplayModes, DistinctSizesInTheOrderOfTheInsertionRule) {
    struct Case {
        const char* name;
        std::vector<D3DDISPLAYMODE> modes;
        std::vector<std::pair<u32, u32>> sizes;
    };
    const Case cases[] = {
        {"two refresh rates and a smaller size",
         {{800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8}},
         {{640, 480}, {800, 600}}},
        {"the same size in both formats",
         {{1024, 768, 60, D3DFMT_A8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}},
         {{1024, 768}}},
        // 1024x768 is not smaller than 1280x720 both ways, so it goes after it; 640x480 goes first.
        {"wide before square",
         {{1280, 720, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8}},
         {{640, 480}, {1280, 720}, {1024, 768}}},
        // The A8R8G8B8 modes come first in the list, whatever the adapter's order.
        {"formats in list order",
         {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1280, 720, 60, D3DFMT_A8R8G8B8}},
         {{1280, 720}, {1024, 768}}},
        {"no modes", {}, {}},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3d9::NullAdapter adapter = d3d9::NullBackend::default_adapter();
        adapter.mode_count = 0;
        for (const D3DDISPLAYMODE& mode : c.modes)
            adapter.modes[adapter.mode_count++] = mode;
        InitRig rig({adapter});
        ASSERT_TRUE(rig.initialize());
        EXPECT_EQ(sizes_of(rig.render), c.sizes);
    }
}

TEST(RenderDX9DisplayModes, TheListIsLoggedAndEachInitialisationAppendsWhatIsMissing) {
    test::LogSession log;
    RenderDX9 render;
    {
        InitRig rig({adapter_with_modes(
            {{800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_A8R8G8B8}})});
        log.clear();
        ASSERT_TRUE(render.initialize(nullptr));
        EXPECT_EQ(log.raw_text(), "supported display modes:\n"
                                  "  A8R8G8B8 :\n"
                                  "    640x480 @ 60Hz\n"
                                  "  X8R8G8B8 :\n"
                                  "    800x600 @ 60Hz\n"
                                  "    800x600 @ 75Hz\n"
                                  "Adapter[0]:\n"
                                  "  \\\\.\\DISPLAY1 \"Tarvos null adapter\"\n"
                                  "  Driver 9.0.1.0\n");
        EXPECT_TRUE(render.uninitialize());
    }
    {
        InitRig rig({adapter_with_modes({{1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}})});
        log.clear();
        ASSERT_TRUE(render.initialize(nullptr));
        const std::string text = log.raw_text();
        EXPECT_EQ(text.substr(0, text.find("Adapter[")), "supported display modes:\n"
                                                         "  A8R8G8B8 :\n"
                                                         "    640x480 @ 60Hz\n"
                                                         "  X8R8G8B8 :\n"
                                                         "    800x600 @ 60Hz\n"
                                                         "    800x600 @ 75Hz\n"
                                                         "    1024x768 @ 60Hz\n");
        EXPECT_EQ(sizes_of(render), (std::vector<std::pair<u32, u32>>{{640, 480}, {800, 600}, {1024, 768}}));
        EXPECT_TRUE(render.uninitialize());
    }
}

TEST(RenderDX9Initialize, TheNotesAndTheAdapterLines) {
    d3d9::NullAdapter adapter = d3d9::NullBackend::default_adapter();
    adapter.identifier.VendorId = 0x10DE;
    adapter.identifier.DeviceId = 0x0A2B;
    adapter.identifier.DriverVersion = {0x0003FFFE, 0x00080011}; // 8.17.3.65534
    std::snprintf(adapter.identifier.DeviceName, sizeof(adapter.identifier.DeviceName), "\\\\.\\DISPLAY2");
    std::snprintf(adapter.identifier.Description, sizeof(adapter.identifier.Description), "Some GPU");
    test::LogSession log;
    InitRig rig({adapter});
    log.clear();
    ASSERT_TRUE(rig.initialize());
    const std::vector<std::string> expected = {"vendor-id : 10DE  device-id : 0A2B\n",
                                               "using retail DirectX runtime\n"};
    EXPECT_EQ(notes(log), expected);
    const std::string text = log.raw_text();
    EXPECT_EQ(text.substr(text.find("Adapter[")),
              "Adapter[0]:\n  \\\\.\\DISPLAY2 \"Some GPU\"\n  Driver 8.17.3.65534\n");
    log.clear();
    EXPECT_TRUE(rig.render.uninitialize());
    EXPECT_EQ(notes(log), std::vector<std::string>{"uninitialized\n"});
}

void set_debug_runtime_value(DWORD type, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Direct3D", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "LoadDebugRuntime", 0, type, reinterpret_cast<const u8*>(&value), sizeof(value)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(RenderDX9Initialize, TheDebugRuntimeValueOfTheRegistry) {
    struct Case {
        const char* name;
        DWORD value;
        const char* note;
    };
    const Case cases[] = {
        {"1", 1, "using debug DirectX runtime\n"},
        {"0", 0, "using retail DirectX runtime\n"},
        {"2", 2, "using retail DirectX runtime\n"},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_debug_runtime_value(REG_DWORD, c.value);
        InitRig rig;
        log.clear();
        ASSERT_TRUE(rig.initialize());
        EXPECT_EQ(notes(log).at(1), c.note);
    }
    set_debug_runtime_value(REG_DWORD, 0);
}

// The FrameStats index of each counter name, in table order.
std::vector<std::string> counter_names() {
    std::vector<std::string> out;
    for (u32 i = 0; i < FrameStats::count(); ++i)
        out.push_back(FrameStats::name(i));
    return out;
}

TEST(RenderDX9Initialize, FailuresReleaseWhatWasMadeAndStillRegisterTheCounters) {
    struct Case {
        const char* name;
        d3d9::Method method;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"no Direct3D object", d3d9::methodDirect3DCreate9, {"failed to create Direct3D object\n"}},
        {"no device",
         d3d9::methodCreateDevice,
         {"failed to create device:\nAn undetermined error occurred inside the Direct3D subsystem\n"}},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            InitRig rig;
            ASSERT_TRUE(d3d9::inject_failure(c.method, 1, E_FAIL));
            log.clear();
            EXPECT_FALSE(rig.initialize());
            EXPECT_EQ(video_test::errors(log, "RenderDX9"), c.errors);
            EXPECT_EQ(rig.render.d3d_device(), nullptr);
            // Uninitialising afterwards is harmless, and a later initialisation succeeds.
            EXPECT_TRUE(rig.render.uninitialize());
            EXPECT_TRUE(rig.initialize());
        }
        // The seven counters, in their order, once however often initialisation ran.
        const std::vector<std::string> names = counter_names();
        const std::vector<std::string> seven = {"rhi'scene-count", "rhi'prim-count", "rhi'poly-count", "rhi'dip-count",
                                                "rhi'dp-count",    "rhi'dpup-count", "rhi'sttx"};
        const auto first = std::find(names.begin(), names.end(), seven[0]);
        ASSERT_NE(first, names.end());
        ASSERT_GE(size_t(names.end() - first), seven.size());
        EXPECT_EQ(std::vector<std::string>(first, first + long(seven.size())), seven);
        EXPECT_EQ(std::count(names.begin(), names.end(), seven[0]), 1);
        const u32 index = u32(first - names.begin());
        EXPECT_STREQ(FrameStats::label(index), "scene");
        EXPECT_STREQ(FrameStats::label(index + 6), "sttx");
        EXPECT_EQ(FrameStats::reset_group(index), -1);
    }
}

TEST(RenderDX9Initialize, TheDefaultsAreMadeAndTheStateCacheStartsAsOnATakenOverDevice) {
    test::LogSession log;
    InitRig rig;
    EXPECT_EQ(rig.render.override_texture(), nullptr);
    ASSERT_TRUE(rig.initialize());
    EXPECT_NE(rig.render.override_texture(), nullptr);
    EXPECT_NE(rig.render.default_vertex_decl(), nullptr);
    EXPECT_NE(rig.render.default_vertex_prog(), nullptr);
    EXPECT_NE(rig.render.default_fragment_shader(), nullptr);
    EXPECT_TRUE(video_test::errors(log, "RenderDX9").empty());
    rig.null->clear_calls();
    rig.render.flush_states();
    rig.render.flush_stage_states();
    const std::vector<std::string> sent = logged_calls(*rig.null);
    EXPECT_NE(std::find(sent.begin(), sent.end(), video_test::rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)), sent.end());
    video_test::RenderRig taken_over;
    ASSERT_TRUE(taken_over.ready());
    EXPECT_EQ(taken_over.draw_calls(), sent);
    // Initialising again replaces the device and its defaults; nothing of the first stays behind.
    ASSERT_TRUE(rig.initialize());
    EXPECT_NE(rig.render.override_texture(), nullptr);
    EXPECT_TRUE(rig.render.uninitialize());
    EXPECT_EQ(rig.render.override_texture(), nullptr);
    EXPECT_EQ(rig.render.default_vertex_decl(), nullptr);
    EXPECT_EQ(rig.render.default_vertex_prog(), nullptr);
    EXPECT_EQ(rig.render.default_fragment_shader(), nullptr);
}

TEST(RenderDX9Uninitialize, FullScreenResetsTheDeviceToTheScreenSizeFirst) {
    const u32 screen_width = u32(GetSystemMetrics(SM_CXSCREEN)), screen_height = u32(GetSystemMetrics(SM_CYSCREEN));
    ASSERT_GT(screen_width, 0u);
    test::LogSession log;
    InitRig rig(
        {adapter_with_modes({{640, 480, 60, D3DFMT_X8R8G8B8}, {screen_width, screen_height, 60, D3DFMT_X8R8G8B8}})},
        320, 200, true);
    RenderConfig config(-1, 640, 480);
    ASSERT_TRUE(rig.initialize(config.node));
    // Keep the objects past the release, to read what reached the backend.
    IDirect3DDevice9* device = rig.render.d3d_device();
    IDirect3D9* d3d = nullptr;
    ASSERT_EQ(device->GetDirect3D(&d3d), D3D_OK);
    device->AddRef();
    rig.null->clear_calls();
    EXPECT_TRUE(rig.render.uninitialize());
    EXPECT_EQ(rig.render.d3d_device(), nullptr);
    EXPECT_EQ(logged_calls(*rig.null), std::vector<std::string>{"Reset(ptr) = D3D_OK"});
    EXPECT_EQ(rig.null->parameters().BackBufferWidth, screen_width);
    EXPECT_EQ(rig.null->parameters().BackBufferHeight, screen_height);
    EXPECT_EQ(rig.null->parameters().Windowed, FALSE);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

} // namespace
