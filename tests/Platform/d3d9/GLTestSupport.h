// What the OpenGL backend's tests share: a window and a device on the OpenGL backend, the read-back of its
// back buffer and depth buffer, the GL entry points a test calls itself, and the reference images of the
// target script (tests/reference/d3d9_targets.py) from a list of operations that the device runs too; the
// draws of the state script (tests/reference/d3d9_states.py) as the device and the script read them.
//
// Operations, one a string: "viewport X Y W H MINZ MAXZ", "scissor LEFT TOP RIGHT BOTTOM",
// "scissor_test 0|1", "clear FLAGS 0xAARRGGBB Z STENCIL [X1 Y1 X2 Y2]..." (D3D's flags and rectangles).
#pragma once

#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "tools/shader_tools.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef TARVOS_REFERENCE_DIR
#error "the tests need TARVOS_REFERENCE_DIR"
#endif

namespace d3d9_test {

inline D3DPRESENT_PARAMETERS gl_parameters(UINT width, UINT height, D3DFORMAT format = D3DFMT_UNKNOWN,
                                           D3DFORMAT depth = D3DFMT_D16) {
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = format;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = depth;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

inline LRESULT gl_test_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// A popup window of the windows layer whose client area is window_width x window_height at (x, y).
inline HWND make_gl_window(int window_width, int window_height, int x = 0, int y = 0) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = gl_test_proc;
    wc.lpszClassName = "Tarvos GL Test";
    RegisterClassExA(&wc); // registered already after the first
    return CreateWindowExA(0, "Tarvos GL Test", "Tarvos GL Test", WS_POPUP, x, y, window_width, window_height, nullptr,
                           nullptr, nullptr, nullptr);
}

// The back buffer of a device, read through GetRenderTargetData into a system-memory copy.
inline test::Image read_back_colour(IDirect3DDevice9* device) {
    test::Image image;
    IDirect3DSurface9* target = nullptr;
    if (device->GetRenderTarget(0, &target) != D3D_OK)
        return image;
    D3DSURFACE_DESC desc = {};
    target->GetDesc(&desc);
    IDirect3DTexture9* copy = nullptr;
    IDirect3DSurface9* level = nullptr;
    D3DLOCKED_RECT locked = {};
    if (device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr) ==
            D3D_OK &&
        copy->GetSurfaceLevel(0, &level) == D3D_OK && device->GetRenderTargetData(target, level) == D3D_OK &&
        level->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        image = test::image_from_bgra(static_cast<const u8*>(locked.pBits), desc.Width, desc.Height,
                                      u32(locked.Pitch), desc.Format == D3DFMT_X8R8G8B8);
        level->UnlockRect();
    }
    if (level)
        level->Release();
    if (copy)
        copy->Release();
    target->Release();
    return image;
}

// The depth buffer of a device on the OpenGL backend, as grey.
inline test::Image read_back_depth(IDirect3DDevice9* device, d3d9::GLBackend* gl) {
    IDirect3DSurface9* depth = nullptr;
    if (!gl || device->GetDepthStencilSurface(&depth) != D3D_OK)
        return {};
    D3DSURFACE_DESC desc = {};
    depth->GetDesc(&desc);
    std::vector<float> values(size_t(desc.Width) * desc.Height);
    const bool read = gl->read_depth(depth, values.data(), u32(values.size()));
    depth->Release();
    return read ? test::image_from_depth(values.data(), desc.Width, desc.Height) : test::Image{};
}

// A device on the OpenGL backend in its own window. It goes with the rig, and the windows layer shuts down.
class GLRig {
public:
    explicit GLRig(D3DPRESENT_PARAMETERS parameters = gl_parameters(64, 48), int window_width = 64,
                   int window_height = 48, int x = 0, int y = 0)
        : params(parameters) {
        d3d9::clear_failures();
        window = make_gl_window(window_width, window_height, x, y);
        d3d9::select_backend(d3d9::backendOpenGL);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        d3d9::select_backend(d3d9::backendNull);
        if (d3d && window)
            created =
                d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device);
        gl = d3d9::GLBackend::of(device);
    }
    ~GLRig() {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        win32::shutdown();
    }
    GLRig(const GLRig&) = delete;
    GLRig& operator=(const GLRig&) = delete;

    bool ready() const { return device && gl && created == D3D_OK; }

    test::Image read_back() const { return read_back_colour(device); }
    test::Image read_depth() const { return read_back_depth(device, gl); }

    D3DPRESENT_PARAMETERS params;
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    d3d9::GLBackend* gl = nullptr;
    HRESULT created = E_FAIL;
};

// What the GL fixtures share: the test's log, a rig, the objects the test made (released last first when it
// ends) and the check that GL flagged no error.
class GLFixture : public testing::Test {
protected:
    void TearDown() override { close(); }

    // Releases the objects, checks GL's errors and lets the rig go.
    void close() {
        release_all();
        if (rig && rig->gl) {
            rig->gl->check_gl("the test's end");
            EXPECT_EQ(rig->gl->gl_errors(), 0u) << log_errors();
        }
        rig.reset();
    }

    void release_all() {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            (*it)->Release();
        objects.clear();
    }

    // The errors and warnings logged so far.
    std::string log_errors() {
        std::string text;
        for (const std::string& line : log.lines())
            if (line.rfind("error|", 0) == 0 || line.rfind("warning|", 0) == 0)
                text += line;
        return text;
    }

    template <class T> T* keep(T* object) {
        if (object)
            objects.push_back(object);
        return object;
    }

    test::LogSession log;
    std::unique_ptr<GLRig> rig;
    std::vector<IUnknown*> objects;
};

// An entry point of the current GL context, for the tests' own queries.
template <class F> F gl_function(const char* name) {
    return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// Runs the operations on the device; false, with the failing operation in the test's failures, otherwise.
inline bool run_ops(IDirect3DDevice9* device, const std::vector<std::string>& ops) {
    for (const std::string& op : ops) {
        std::istringstream in(op);
        std::string kind;
        in >> kind;
        HRESULT result = E_FAIL;
        if (kind == "viewport") {
            D3DVIEWPORT9 v = {};
            in >> v.X >> v.Y >> v.Width >> v.Height >> v.MinZ >> v.MaxZ;
            result = device->SetViewport(&v);
        } else if (kind == "scissor") {
            RECT r = {};
            in >> r.left >> r.top >> r.right >> r.bottom;
            result = device->SetScissorRect(&r);
        } else if (kind == "scissor_test") {
            DWORD on = 0;
            in >> on;
            result = device->SetRenderState(D3DRS_SCISSORTESTENABLE, on);
        } else if (kind == "clear") {
            DWORD flags = 0, stencil = 0;
            std::string colour;
            float z = 0;
            in >> flags >> colour >> z >> stencil;
            std::vector<D3DRECT> rects;
            D3DRECT r = {};
            while (in >> r.x1 >> r.y1 >> r.x2 >> r.y2)
                rects.push_back(r);
            result = device->Clear(DWORD(rects.size()), rects.empty() ? nullptr : rects.data(), flags,
                                   D3DCOLOR(std::stoul(colour, nullptr, 16)), z, stencil);
        }
        if (result != D3D_OK) {
            ADD_FAILURE() << "\"" << op << "\" gave 0x" << std::hex << u32(result);
            return false;
        }
    }
    return true;
}

// The operations as the reference script reads them: one JSON array each.
inline std::string ops_json(const std::vector<std::string>& ops) {
    std::string out = "[";
    for (const std::string& op : ops) {
        std::istringstream in(op);
        std::string kind, word;
        in >> kind;
        std::vector<std::string> values, rect_values;
        for (int i = 0; kind == "clear" && i < 4 && in >> word; ++i)
            values.push_back(i == 1 ? std::to_string(std::stoul(word, nullptr, 16)) : word);
        while (in >> word)
            (kind == "clear" ? rect_values : values).push_back(word);
        out += (out.size() > 1 ? ",[\"" : "[\"") + kind + "\"";
        for (const std::string& v : values)
            out += "," + v;
        if (kind == "clear") {
            out += ",[";
            for (size_t i = 0; i < rect_values.size(); i += 4)
                out += std::string(i ? "," : "") + "[" + rect_values[i] + "," + rect_values[i + 1] + "," +
                       rect_values[i + 2] + "," + rect_values[i + 3] + "]";
            out += "]";
        }
        out += "]";
    }
    return out + "]";
}

struct TargetCase {
    std::string name;
    UINT width, height;
    const char* format; // "X8R8G8B8" or "A8R8G8B8"
    const char* depth;  // "D16", "D24X8" or "D24S8"
    const char* output; // "colour" or "depth"
    std::vector<std::string> ops;
};

// Writes the reference image of every case into folder/<name>.png; false when the script fails.
inline bool make_references(const std::vector<TargetCase>& cases, const std::string& folder) {
    std::string json = "{\"cases\":[";
    for (size_t i = 0; i < cases.size(); ++i) {
        const TargetCase& c = cases[i];
        json += std::string(i ? "," : "") + "{\"name\":\"" + c.name + "\",\"width\":" + std::to_string(c.width) +
                ",\"height\":" + std::to_string(c.height) + ",\"format\":\"" + c.format + "\",\"depth\":\"" + c.depth +
                "\",\"output\":\"" + c.output + "\",\"ops\":" + ops_json(c.ops) + "}";
    }
    json += "]}";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string cases_path = folder + "/cases.json";
    std::ofstream(cases_path) << json;
    return test::run_command("/usr/bin/python3 " TARVOS_REFERENCE_DIR "/d3d9_targets.py '" + cases_path + "' '" +
                             folder + "'");
}

inline D3DFORMAT format_named(const char* name) {
    const std::string n = name;
    if (n == "A8R8G8B8")
        return D3DFMT_A8R8G8B8;
    if (n == "D24X8")
        return D3DFMT_D24X8;
    if (n == "D24S8")
        return D3DFMT_D24S8;
    if (n == "D16")
        return D3DFMT_D16;
    return D3DFMT_X8R8G8B8;
}

// ImageMagick's noise image of the size, read back from its PNG (alpha 255).
inline bool noise_image(const std::string& name, u32 width, u32 height, test::Image& out) {
    const std::string path = test::cwd() + "/" + name + ".png";
    return test::run_command("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                             " xc: -seed 42 +noise Random -alpha off -define png:color-type=6 '" + path + "'") &&
           test::load_png(path, out);
}

// Writes the cases for the texture script (tests/reference/d3d9_textures.py) and runs it; the references land in
// folder/<name>.png.
inline bool make_texture_references(const std::vector<std::string>& cases, const std::string& folder) {
    std::string json = "{\"cases\":[";
    for (size_t i = 0; i < cases.size(); ++i)
        json += (i ? "," : "") + cases[i];
    json += "]}";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/textures.json";
    std::ofstream(path) << json;
    return test::run_command("/usr/bin/python3 " TARVOS_REFERENCE_DIR "/d3d9_textures.py '" + path + "' '" + folder +
                             "'");
}

// The little-endian bytes of 32-bit floats.
inline std::vector<u8> floats_bytes(std::initializer_list<float> values) {
    std::vector<u8> out;
    for (float f : values) {
        u8 b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// ---- scenes of the state script (tests/reference/d3d9_states.py) ----

constexpr UINT StateSize = 64;

// A vertex in the target's pixels with its depth before the viewport's range.
struct StateVertex {
    float x, y, z;
    u32 colour;
};

struct StateDraw {
    std::vector<StateVertex> vertices; // a triangle list
    DWORD cull = D3DCULL_NONE;
    DWORD src = 0, dest = 0; // blend factors; 0: blending off
    DWORD zenable = TRUE, zfunc = D3DCMP_LESSEQUAL, zwrite = TRUE;
    float bias = 0;
    float min_z = 0, max_z = 1;
    const RECT* scissor = nullptr;
    DWORD alpha_func = 0, alpha_ref = 0; // 0: alpha test off
    bool ramp = false;                   // alpha from the ramp texture
};

struct StateCase {
    std::string name;
    std::vector<StateDraw> draws;
    u32 clear = 0xFF000000;
    float clear_z = 1;
    bool d16 = false;           // on a D16 surface of its own, else the automatic D24S8
    bool depth_output = false;  // the reference is the depth buffer
    bool through_block = false; // the states of each draw reach the device through a state block
};

inline StateDraw state_draw(std::vector<StateVertex> vertices) {
    StateDraw s;
    s.vertices = std::move(vertices);
    return s;
}

inline std::vector<StateVertex> state_rect(float left, float top, float right, float bottom, float z, u32 colour) {
    return {{left, top, z, colour}, {right, top, z, colour},    {right, bottom, z, colour},
            {left, top, z, colour}, {right, bottom, z, colour}, {left, bottom, z, colour}};
}

inline std::vector<u8> ramp_bytes() {
    std::vector<u8> ramp(StateSize);
    for (u32 x = 0; x < StateSize; ++x)
        ramp[x] = u8(x * 4 + 3);
    return ramp;
}

inline std::string state_json(const std::vector<StateCase>& cases) {
    std::string json = "{\"cases\":[";
    for (size_t i = 0; i < cases.size(); ++i) {
        const StateCase& c = cases[i];
        json += std::string(i ? "," : "") + "{\"name\":\"" + c.name + "\",\"width\":64,\"height\":64," +
                "\"format\":\"A8R8G8B8\",\"depth\":\"" + (c.d16 ? "D16" : "D24S8") +
                "\",\"clear\":" + std::to_string(c.clear) + ",\"clear_z\":" + std::to_string(c.clear_z) +
                ",\"output\":\"" + (c.depth_output ? "depth" : "colour") + "\",\"draws\":[";
        for (size_t d = 0; d < c.draws.size(); ++d) {
            const StateDraw& s = c.draws[d];
            char head[512];
            std::snprintf(head, sizeof(head),
                          "{\"type\":4,\"cull\":%u,\"zenable\":%u,\"zfunc\":%u,\"zwrite\":%u,\"bias\":%.9g,"
                          "\"viewport\":[%.9g,%.9g]",
                          s.cull, s.zenable, s.zfunc, s.zwrite, double(s.bias), double(s.min_z), double(s.max_z));
            json += std::string(d ? "," : "") + head;
            json += s.src ? ",\"blend\":[" + std::to_string(s.src) + "," + std::to_string(s.dest) + "]" : "";
            if (s.alpha_func)
                json += ",\"alphatest\":[" + std::to_string(s.alpha_func) + "," + std::to_string(s.alpha_ref) + "]";
            if (s.scissor)
                json += ",\"scissor\":[" + std::to_string(s.scissor->left) + "," + std::to_string(s.scissor->top) +
                        "," + std::to_string(s.scissor->right) + "," + std::to_string(s.scissor->bottom) + "]";
            if (s.ramp) {
                json += ",\"alpha_ramp\":[";
                for (u8 a : ramp_bytes())
                    json += (json.back() == '[' ? "" : ",") + std::to_string(a);
                json += "]";
            }
            json += ",\"vertices\":[";
            for (size_t k = 0; k < s.vertices.size(); ++k) {
                char v[96];
                std::snprintf(v, sizeof(v), "%s[%.9g,%.9g,%.9g,%u]", k ? "," : "", double(s.vertices[k].x),
                              double(s.vertices[k].y), double(s.vertices[k].z), s.vertices[k].colour);
                json += v;
            }
            json += "]}";
        }
        json += "]}";
    }
    return json + "]}";
}

inline bool make_state_references(const std::vector<StateCase>& cases, const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/states.json";
    std::ofstream(path) << state_json(cases);
    return test::run_command("/usr/bin/python3 " TARVOS_REFERENCE_DIR "/d3d9_states.py '" + path + "' '" + folder +
                             "'");
}

// Shader byte code from assembly (the content tools' assembler); empty, with a failure, when it does not
// assemble.
inline std::vector<u32> assembled(const std::string& source, bool pixel) {
    std::vector<u32> tokens;
    std::string error;
    EXPECT_TRUE(shader_tools::assemble(
        source, pixel ? shader_tools::shaderClassFragmentShader : shader_tools::shaderClassVertexProg, tokens, error))
        << error;
    return tokens;
}

// What the device reads: clip-space positions, the colour and the texture coordinates of the pixel.
struct StateDeviceVertex {
    float x, y, z;
    u32 colour;
    float u, v;
};

inline const D3DVERTEXELEMENT9 s_state_decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                                 {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                                 {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                                 D3DDECL_END()};

inline const char* const StateVS = "vs_1_1\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\n"
                                   "mov oPos, v0\nmov oD0, v1\nmov oT0, v2\n";
inline const char* const StatePS = "ps_2_0\ndcl v0\nmov oC0, v0\n";
// The colour's red, green and blue with the texture's alpha.
inline const char* const StateRampPS =
    "ps_2_0\ndcl v0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov r0.xyz, v0\nmov oC0, r0\n";

// "target_scene": two gouraud triangles at depth 0.3 in front of a rectangle at 0.6 that they partly hide, on a
// D16 depth stencil.
inline StateCase depth_scene() {
    StateDraw triangle = state_draw(
        {{6.01f, 42.48f, 0.3f, 0xFFFF0000}, {58.81f, 43.9f, 0.3f, 0xFF00FF00}, {30.4f, 61.66f, 0.3f, 0xFF0000FF}});
    StateDraw triangle2 = state_draw(
        {{4.1f, 6.17f, 0.3f, 0xFFFFFF00}, {40.78f, 10.37f, 0.3f, 0xFF00FFFF}, {10.65f, 58.64f, 0.3f, 0xFFFF00FF}});
    StateDraw behind = state_draw(state_rect(16, 8, 60, 50, 0.6f, 0xFF808080));
    StateCase scene = {"target_scene", {triangle, triangle2, behind}, 0xFF102040};
    scene.d16 = true;
    return scene;
}

// The vertices as a draw on a target of that size reads them; texture coordinates are the pixel's own.
inline std::vector<StateDeviceVertex> device_vertices(const std::vector<StateVertex>& vertices, UINT width,
                                                      UINT height) {
    std::vector<StateDeviceVertex> out;
    for (const StateVertex& v : vertices)
        out.push_back({v.x * 2.0f / float(width) - 1.0f, 1.0f - v.y * 2.0f / float(height), v.z, v.colour,
                       (v.x + 0.5f) / float(width), (v.y + 0.5f) / float(height)});
    return out;
}

} // namespace d3d9_test
